#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbLinetypeTable.h"
#include "KvDbLinetypeTableImpl.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbLinetypeTableRecordImpl.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDwgTestDatabase.h"
#include "KvTestHostAppServices.h"
#include "KvTestSupport.h"

namespace kvdblinetypedwgtest {

namespace {

using Dash = KvGiLinetypeElement;

class WarningHost : public KvTestHostAppServices {
 public:
  void reportWarningTextInGroup(const char*, const KvString& text) override {
    warnings.push_back(text.toAnsi());
  }
  std::vector<std::string> warnings;
};

// The fields of a linetype record as they stand in a file.
struct RawDash {
  double length;
  uint16_t shapeField;
  KvGeVector2d offset;
  double scale, rotation;
  uint16_t flags;
  uint64_t style;
};
struct RawLinetype {
  KvString description;
  double patternLength;
  uint8_t alignment;
  std::vector<RawDash> dashes;
  std::vector<uint8_t> area;
};

Dash textDash(const KvString& text, KvDbObjectId style) {
  Dash d;
  d.length = -0.5;
  d.flags = Dash::kText;
  d.text = text;
  d.styleId = style.stub();
  d.shapeScale = 0.1;
  d.shapeRotation = 0.25;
  d.shapeOffset = KvGeVector2d(-0.1, 0.05);
  return d;
}

Dash plainDash(double length, uint16_t flags = 0) {
  Dash d;
  d.length = length;
  d.flags = flags;
  return d;
}

class LinetypeDwg : public KvDwgDatabaseTest {
 protected:
  void SetUp() override {
    KvDwgDatabaseTest::SetUp();
    database->databaseImpl()->hostServices_ = &host;
    table = database->addObject(KvDbLinetypeTable::createInstance().get(), KvDbObjectId(),
                                KvDbHandle(0x10));
    database->databaseImpl()->header_.ids.linetypeTable = table;
    style = add(0x11);
  }
  KvDbObjectId addLinetype(const KvString& name, const std::vector<Dash>& dashes,
                           uint8_t flags = 0) {
    const KvDbLinetypeTableRecordPtr r = KvDbLinetypeTableRecord::createInstance();
    r->putName(name);
    r->recordImpl()->flags_ = flags;
    for (const Dash& d : dashes)
      r->linetypeImpl()->elements().pushBack(d);
    // As the readers do: the length is summed from the dashes.
    r->linetypeImpl()->setPatternLength(0.0);
    r->linetypeImpl()->description_ = KvString(u"Gas line");
    return KvDbSymbolTable::cast(table.openOrThrow(KvDb::openForWriting).get())->addRecord(r.get());
  }
  void write(KvDbObjectId id, KvDb::DwgVersion version, KvArray<uint8_t>& bytes) {
    controller->setVersion(version, 0);
    KvDwgTestFileStream out;
    out.setController(controller.get());
    out.setCurrentObject(id);
    out.attachForWrite(bytes);
    id.openOrThrow()->writeToDwgFiler(out);
    out.finishWrite();
  }
  void read(KvDbObjectId id, const KvArray<uint8_t>& bytes) {
    KvDwgTestFileStream in;
    in.setController(controller.get());
    in.setCurrentObject(id);
    in.attachArrayForRead(bytes);
    id.openOrThrow(KvDb::openForWriting)->readFromDwgFiler(in);
  }
  KvDbObjectId readNew(const KvArray<uint8_t>& bytes) {
    const KvDbObjectId copy = database->addObject(KvDbLinetypeTableRecord::createInstance().get());
    read(copy, bytes);
    return copy;
  }
  // A scratch record that stands in for the record base's fields.
  KvDbSymbolTableRecordPtr scratch() {
    const KvDbObjectId id = database->addObject(
        KvDbSymbolTableRecord::cast(KvDbSymbolTableRecord::createInstance().get()).get());
    return KvDbSymbolTableRecord::cast(id.openOrThrow(KvDb::openForWriting).get());
  }
  RawLinetype parse(const KvArray<uint8_t>& bytes, size_t areaBytes) {
    KvDwgTestFileStream in;
    in.setController(controller.get());
    in.attachArrayForRead(bytes);
    scratch()->KvDbSymbolTableRecord::readDwgFields(in);
    RawLinetype raw;
    raw.description = in.readString();
    raw.patternLength = in.readDouble();
    raw.alignment = in.readUInt8();
    const int count = in.readUInt8();
    for (int i = 0; i < count; ++i) {
      RawDash d;
      d.length = in.readDouble();
      d.shapeField = uint16_t(in.readInt16());
      d.offset = in.readVector2d();
      d.scale = in.readDouble();
      d.rotation = in.readDouble();
      d.flags = uint16_t(in.readInt16());
      uint8_t code = 0;
      d.style = uint64_t(in.readHandleRef(code));
      EXPECT_EQ(code, 5);
      raw.dashes.push_back(d);
    }
    raw.area.resize(areaBytes);
    if (areaBytes) in.readBytes(raw.area.data(), uint32_t(areaBytes));
    return raw;
  }
  // A record's fields written by hand after a record base: hostile offsets and counts.
  KvArray<uint8_t> craft(KvDb::DwgVersion version, uint8_t recordFlags,
                         const std::vector<RawDash>& dashes, const std::vector<uint8_t>& area) {
    controller->setVersion(version, 0);
    KvArray<uint8_t> bytes;
    KvDwgTestFileStream out;
    out.setController(controller.get());
    out.attachForWrite(bytes);
    const KvDbSymbolTableRecordPtr base = scratch();
    base->recordImpl()->name_ = KvString(u"Crafted");
    base->recordImpl()->flags_ = recordFlags;
    base->KvDbSymbolTableRecord::writeDwgFields(out);
    out.writeString(KvString());
    out.writeDouble(0.0);
    out.writeUInt8('A');
    out.writeUInt8(uint8_t(dashes.size()));
    for (const RawDash& d : dashes) {
      out.writeDouble(d.length);
      out.writeInt16(int16_t(d.shapeField));
      out.writeVector2d(d.offset);
      out.writeDouble(d.scale);
      out.writeDouble(d.rotation);
      out.writeInt16(int16_t(d.flags));
      out.writeHardPointerRef(d.style ? style : KvDbObjectId());
    }
    if (!area.empty()) out.writeBytes(area.data(), uint32_t(area.size()));
    out.finishWrite();
    return bytes;
  }
  // Reads crafted fields into a new record, the way the object reader does after its header.
  KvDbObjectId readFieldsNew(const KvArray<uint8_t>& bytes) {
    const KvDbObjectId copy = database->addObject(KvDbLinetypeTableRecord::createInstance().get());
    KvDwgTestFileStream in;
    in.setController(controller.get());
    in.setCurrentObject(copy);
    in.attachArrayForRead(bytes);
    copy.openOrThrow(KvDb::openForWriting)->readDwgFields(in);
    return copy;
  }
  static KvDbLinetypeTableRecordPtr open(KvDbObjectId id) {
    return KvDbLinetypeTableRecord::query(id.openOrThrow().get());
  }
  void expectSameDashes(KvDbObjectId a, KvDbObjectId b) {
    const KvDbLinetypeTableRecordImpl* x = open(a)->linetypeImpl();
    const KvDbLinetypeTableRecordImpl* y = open(b)->linetypeImpl();
    ASSERT_EQ(x->elementCount(), y->elementCount());
    for (int32_t i = 0; i < x->elementCount(); ++i) {
      SCOPED_TRACE(i);
      const Dash& p = x->elementAt(i);
      const Dash& q = y->elementAt(i);
      EXPECT_EQ(p.length, q.length);
      EXPECT_EQ(p.flags, q.flags);
      EXPECT_EQ((p.flags & Dash::kShape) ? p.shapeNumber : 0, q.shapeNumber);
      EXPECT_EQ(p.shapeOffset.x, q.shapeOffset.x);
      EXPECT_EQ(p.shapeOffset.y, q.shapeOffset.y);
      EXPECT_EQ(p.shapeScale, q.shapeScale);
      EXPECT_EQ(p.shapeRotation, q.shapeRotation);
      EXPECT_EQ(p.text, q.text);
      EXPECT_EQ(p.styleId, q.styleId);
    }
    EXPECT_EQ(x->description_, y->description_);
    EXPECT_EQ(x->alignment_, y->alignment_);
  }

  WarningHost host;
  KvDbObjectId table, style;
};

TEST_F(LinetypeDwg, TextAreasOfR2000AndR2007) {
  Dash shape = plainDash(0.0, Dash::kShape | Dash::kAbsoluteRotation);
  shape.shapeNumber = 131;
  shape.styleId = style.stub();
  const KvDbObjectId id = addLinetype(
      KvString(u"Gas"), {plainDash(0.5), textDash(KvString(u"AB"), style), plainDash(-0.25),
                         textDash(KvString(u"C\u00e9"), style), shape});
  const struct {
    KvDb::DwgVersion version;
    size_t area;
    bool wide;
  } kCases[] = {{KvDb::kDwgAC1015, 256, false}, {KvDb::kDwgAC1021, 512, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.version));
    KvArray<uint8_t> bytes;
    write(id, c.version, bytes);
    const RawLinetype raw = parse(bytes, c.area);
    ASSERT_EQ(raw.dashes.size(), 5u);
    EXPECT_EQ(raw.patternLength, 1.75);
    EXPECT_EQ(raw.dashes[1].shapeField, 0);
    EXPECT_EQ(raw.dashes[3].shapeField, 3);  // after "AB" and its terminator, bytes or units
    EXPECT_EQ(raw.dashes[4].shapeField, 131);
    EXPECT_EQ(raw.dashes[1].style, uint64_t(style.handle()));
    EXPECT_EQ(raw.dashes[0].style, 0u);
    const std::vector<uint8_t> expected =
        c.wide ? std::vector<uint8_t>{'A', 0, 'B', 0, 0, 0, 'C', 0, 0xE9, 0, 0, 0}
               : std::vector<uint8_t>{'A', 'B', 0, 'C', 0xE9, 0};
    EXPECT_EQ(std::vector<uint8_t>(raw.area.begin(), raw.area.begin() + ptrdiff_t(expected.size())),
              expected);
    EXPECT_EQ(std::count(raw.area.begin(), raw.area.end(), 0),
              ptrdiff_t(c.area - expected.size() + (c.wide ? 8 : 2)));
    expectSameDashes(id, readNew(bytes));
  }
}

TEST_F(LinetypeDwg, TextAreaPresenceFollowsTheVersion) {
  const KvDbObjectId plain = addLinetype(KvString(u"Dashed"), {plainDash(0.5), plainDash(-0.25)});
  KvArray<uint8_t> bytes;
  write(plain, KvDb::kDwgAC1018, bytes);
  const RawLinetype raw = parse(bytes, 256);
  EXPECT_EQ(std::count(raw.area.begin(), raw.area.end(), 0), 256);
  expectSameDashes(plain, readNew(bytes));
  write(plain, KvDb::kDwgAC1024, bytes);
  EXPECT_LT(bytes.length(), 256);  // no 512-byte area without text
  expectSameDashes(plain, readNew(bytes));
}

TEST_F(LinetypeDwg, R2007AreaIsWrittenEvenWhenNoTextFits) {
  KvString longText;
  for (int i = 0; i < 300; ++i)
    longText += u'x';
  const KvDbObjectId id = addLinetype(KvString(u"Long"), {textDash(longText, style)});
  KvArray<uint8_t> bytes;
  write(id, KvDb::kDwgAC1021, bytes);
  const RawLinetype raw = parse(bytes, 512);
  EXPECT_EQ(std::count(raw.area.begin(), raw.area.end(), 0), 512);
  const KvDbObjectId copy = readNew(bytes);
  EXPECT_EQ(open(copy)->dashCount(), 1);
  EXPECT_TRUE(open(copy)->fetchTextAt(0).isEmpty());
}

TEST_F(LinetypeDwg, TextOffsetsStayInsideTheArea) {
  const struct {
    KvDb::DwgVersion version;
    uint16_t offset;
    const char* text;
  } kCases[] = {
      {KvDb::kDwgAC1015, 254, "ZZ"},  // no terminator: ends with the area
      {KvDb::kDwgAC1015, 256, ""},    // outside
      {KvDb::kDwgAC1021, 255, "Z"},   // the last unit
      {KvDb::kDwgAC1021, 4000, ""},   // far outside
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.offset);
    const bool wide = c.version > KvDb::kDwgAC1018;
    const std::vector<uint8_t> area(wide ? 512 : 256, wide ? 0 : 'Z');
    std::vector<uint8_t> filled = area;
    if (wide)
      for (size_t i = 0; i < filled.size(); i += 2)
        filled[i] = 'Z';
    const KvArray<uint8_t> bytes =
        craft(c.version, 0, {{-1.0, c.offset, {}, 1.0, 0.0, Dash::kText, 1}}, filled);
    const KvDbObjectId id = readFieldsNew(bytes);
    EXPECT_EQ(open(id)->fetchTextAt(0).toAnsi(), std::string(c.text));
    EXPECT_EQ(open(id)->linetypeImpl()->elementAt(0).shapeNumber, 0);
  }
}

TEST_F(LinetypeDwg, MoreThan255DashesAreCutWithAWarning) {
  std::vector<Dash> many;
  for (int i = 0; i < 300; ++i)
    many.push_back(plainDash(i % 2 ? -0.5 : 0.5));
  const KvDbObjectId id = addLinetype(KvString(u"Many"), many);
  KvArray<uint8_t> bytes;
  write(id, KvDb::kDwgAC1015, bytes);
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_NE(host.warnings[0].find("Many"), std::string::npos);
  EXPECT_EQ(open(readNew(bytes))->dashCount(), 255);
}

TEST_F(LinetypeDwg, Flag8StaysInDwgFiles) {
  const KvDbObjectId id = addLinetype(KvString(u"Upright"), {plainDash(0.5, 9), plainDash(-0.5)});
  {
    KvDbObjectPtr o = id.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(o.get())->downgradeForSave(o.get(), 0, KvDb::kDwgAC1024);
  }
  EXPECT_TRUE(open(id)->extensionDictionaryId().isNull());
  KvArray<uint8_t> bytes;
  write(id, KvDb::kDwgAC1024, bytes);
  EXPECT_EQ(parse(bytes, 0).dashes[0].flags, 9);
  expectSameDashes(id, readNew(bytes));
}

TEST_F(LinetypeDwg, CopyFilersKeepEveryDash) {
  std::vector<Dash> many;
  for (int i = 0; i < 300; ++i)
    many.push_back(i == 7 ? textDash(KvString(u"long text beyond any area"), style)
                          : plainDash(0.25 * i));
  Dash shape = plainDash(0.0, Dash::kShape);
  shape.shapeNumber = 12;
  shape.styleId = style.stub();
  many.push_back(shape);
  const KvDbObjectId id = addLinetype(KvString(u"Copied"), many);
  KvArray<uint8_t> bytes;
  KvDwgTestStream out;
  out.attachForWrite(bytes);
  id.openOrThrow()->writeDwgFields(out);
  out.finishWrite();
  const KvDbObjectId copy = database->addObject(KvDbLinetypeTableRecord::createInstance().get());
  KvDwgTestStream in;
  in.attachArrayForRead(bytes);
  copy.openOrThrow(KvDb::openForWriting)->readDwgFields(in);
  expectSameDashes(id, copy);
}

TEST_F(LinetypeDwg, DependentRecordsWithUnstyledDashes) {
  const std::vector<RawDash> dashes = {{-1.0, 4, {}, 1.0, 0.0, Dash::kShape, 0}};
  // Without audit information, and with one that does not fix: erased.
  for (bool withAudit : {false, true}) {
    KvDbAuditInfo audit;
    controller->setAuditInfo(withAudit ? &audit : nullptr);
    const KvDbObjectId id =
        readFieldsNew(craft(KvDb::kDwgAC1015, 0x10, dashes, std::vector<uint8_t>(256)));
    EXPECT_TRUE(id.objectErased());
    EXPECT_EQ(audit.numErrors(), withAudit ? 1 : 0);
  }
  // A fixing audit renames the record and drops its dashes.
  KvDbAuditInfo fixing;
  fixing.setFixErrors(true);
  controller->setAuditInfo(&fixing);
  const KvDbObjectId id =
      readFieldsNew(craft(KvDb::kDwgAC1015, 0x10, dashes, std::vector<uint8_t>(256)));
  controller->setAuditInfo(nullptr);
  EXPECT_FALSE(id.objectErased());
  EXPECT_EQ(open(id)->dashCount(), 0);
  EXPECT_NE(kvdbRecordNameOf(id).firstChars(7), KvString(u"Crafted"));
  EXPECT_NE(kvdbRecordNameOf(id).indexOf(id.handle().toHexText().c_str()), -1)
      << kvdbRecordNameOf(id).toAnsi() << " " << id.handleText().toAnsi();
  EXPECT_EQ(fixing.numErrors(), 1);
  EXPECT_EQ(fixing.numFixes(), 1);
}

TEST_F(LinetypeDwg, TableKeepsItsSlotsAsHardOwners) {
  KvDbObjectId ids[3];
  const char16_t* names[] = {u"ByBlock", u"ByLayer", u"Continuous"};
  for (int i = 0; i < 3; ++i)
    ids[i] = addLinetype(KvString(names[i]), {});
  KvArray<uint8_t> bytes;
  write(table, KvDb::kDwgAC1015, bytes);
  const KvDbObjectId copy = database->addObject(KvDbLinetypeTable::createInstance().get());
  read(copy, bytes);
  const KvSmartPtr<KvDbLinetypeTable> t = KvDbLinetypeTable::query(copy.openOrThrow().get());
  EXPECT_EQ(t->byBlockIdRef(), ids[0]);
  EXPECT_EQ(t->byLayerIdRef(), ids[1]);
  EXPECT_EQ(t->tableImpl()->items_, std::vector<KvDbObjectId>{ids[2]});
}

}  // namespace

}  // namespace kvdblinetypedwgtest

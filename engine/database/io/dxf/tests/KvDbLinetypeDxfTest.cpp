#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvDbLinetypeTable.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbLinetypeTableRecordImpl.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbXrecord.h"
#include "KvDxfTestFiles.h"
#include "KvResBuf.h"
#include "KvTestHostAppServices.h"
#include "KvTestSupport.h"

namespace kvdblinetypedxftest {

namespace {

using Groups = std::vector<std::pair<int, std::string>>;
using Dash = KvGiLinetypeElement;

class RecordingHost : public KvTestHostAppServices {
 public:
  void reportWarningTextInGroup(const char*, const KvString& text) override {
    warnings.push_back(text.toAnsi());
  }
  std::vector<std::string> warnings;
};

Dash plainDash(double length, uint16_t flags = 0) {
  Dash d;
  d.length = length;
  d.flags = flags;
  return d;
}

class LinetypeDxf : public ::testing::Test {
 protected:
  // The runtime and the core module run for the whole test program (KvDxfTestFiles.cpp).
  void SetUp() override {
    database = newDatabase();
    table = newTable(database.get());
    style = database->addObject(KvDbXrecord::createInstance().get());
  }
  KvSmartPtr<KvDbDatabase> newDatabase() {
    KvSmartPtr<KvDbDatabase> d =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    d->databaseImpl()->hostServices_ = &host;
    return d;
  }
  static KvDbObjectId newTable(KvDbDatabase* d) {
    const KvDbObjectId id = d->addObject(KvDbLinetypeTable::createInstance().get());
    d->databaseImpl()->header_.ids.linetypeTable = id;
    return id;
  }
  KvDbObjectId addLinetype(const KvString& name, const std::vector<Dash>& dashes) {
    const KvDbLinetypeTableRecordPtr r = KvDbLinetypeTableRecord::createInstance();
    r->putName(name);
    for (const Dash& d : dashes)
      r->linetypeImpl()->elements().pushBack(d);
    r->linetypeImpl()->setPatternLength(0.0);
    r->linetypeImpl()->description_ = KvString(u"- - -");
    return KvDbSymbolTable::cast(table.openOrThrow(KvDb::openForWriting).get())->addRecord(r.get());
  }
  void addStandard() {
    addLinetype(KvString(u"ByBlock"), {});
    addLinetype(KvString(u"ByLayer"), {});
    addLinetype(KvString(u"Continuous"), {});
  }
  std::string write(KvDb::DwgVersion version) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    writer = KvDbDxfWriter::createInstance();
    writer->setStream(stream.get());
    writer->attachDatabase(database.get(), nullptr);
    writer->setVersion(version, 0);
    KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
    filer->setController(writer.get());
    table.openOrThrow()->writeDxf(*filer);
    filer->writeString(0, KvString(u"EOF"));
    return kvTestStreamBytes(*stream);
  }
  Groups groupsOf(const std::string& text) {
    const KvSmartPtr<KvMemoryStream> stream = kvTestStreamOf(text);
    KvSmartPtr<KvDbAsciiDxfFilerImpl> filer =
        kvTestFiler<KvDbAsciiDxfFilerImpl>(stream.get(), KvDb::kDwgAC1015);
    Groups groups;
    for (;;) {
      const int code = filer->nextGroupCode();
      KvString value;
      filer->readString(value);
      std::string t = value.toAnsi();
      t.erase(0, t.find_first_not_of(' '));
      if (code == 0 && t == "EOF") break;
      groups.emplace_back(code, t);
    }
    return groups;
  }
  // Reads a table written by write() (its group 0 "TABLE" skipped) into the table of a database.
  KvResult read(KvDbDatabase* into, KvDbObjectId intoTable, std::string text,
                KvDb::DwgVersion version) {
    // Written files end their lines with CR LF; the reader takes both.
    const size_t table = text.find("TABLE");
    if (table != std::string::npos && table < 12) text.erase(0, text.find('\n', table) + 1);
    const size_t eof = text.rfind("EOF");
    if (eof != std::string::npos) text.erase(text.rfind("  0", eof));
    const KvSmartPtr<KvMemoryStream> stream = kvTestStreamOf(text + "  0\nEOF\n");
    loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(into, nullptr);
    loader->setVersion(version, 0);
    loader->setCurrentObjectId(intoTable);
    KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
    filer->setController(loader.get());
    return intoTable.openOrThrow(KvDb::openForWriting)->readDxf(*filer);
  }
  static KvDbLinetypeTableRecordPtr openNamed(KvDbObjectId t, const char16_t* name) {
    const KvDbSymbolTableRecordPtr r =
        KvDbSymbolTable::cast(t.openOrThrow().get())->openRecord(KvString(name));
    return KvDbLinetypeTableRecord::query(r.get());
  }
  static std::vector<int> countsOf(const Groups& groups, int code) {
    std::vector<int> out;
    for (const auto& g : groups)
      if (g.first == code) out.push_back(std::stoi(g.second));
    return out;
  }

  RecordingHost host;
  KvSmartPtr<KvDbDatabase> database;
  KvSmartPtr<KvDbDxfWriter> writer;
  KvSmartPtr<KvDbDxfLoader> loader;
  KvDbObjectId table, style;
};

TEST_F(LinetypeDxf, RoundTripKeepsEveryDashField) {
  addStandard();
  Dash text = plainDash(-0.2, Dash::kText | Dash::kAbsoluteRotation);
  text.text = KvString(u"GAS");
  text.shapeScale = 0.1;
  text.shapeRotation = 0.5;
  text.shapeOffset = KvGeVector2d(-0.1, 0.05);
  text.styleId = style.stub();
  Dash shape = plainDash(0.0, Dash::kShape);
  shape.shapeNumber = 131;
  shape.shapeScale = 2.0;
  shape.styleId = style.stub();
  addLinetype(KvString(u"Gas"), {plainDash(0.5), text, shape, plainDash(-0.25)});
  const std::string file = write(KvDb::kDwgAC1015);

  const KvSmartPtr<KvDbDatabase> other = newDatabase();
  const KvDbObjectId copy = newTable(other.get());
  ASSERT_EQ(read(other.get(), copy, file, KvDb::kDwgAC1015), eOk);
  const KvDbLinetypeTableRecordPtr a = openNamed(table, u"Gas");
  const KvDbLinetypeTableRecordPtr b = openNamed(copy, u"Gas");
  ASSERT_TRUE(b);
  ASSERT_EQ(b->dashCount(), 4);
  EXPECT_NEAR(b->fetchPatternLength(), a->fetchPatternLength(), 1e-12);
  EXPECT_EQ(b->fetchDescription(), a->fetchDescription());
  EXPECT_EQ(b->fetchAlignment(), 'A');
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Dash& p = a->linetypeImpl()->elementAt(i);
    const Dash& q = b->linetypeImpl()->elementAt(i);
    EXPECT_EQ(p.length, q.length);
    EXPECT_EQ(p.flags, q.flags);
    EXPECT_EQ(b->fetchShapeNumberAt(i), a->fetchShapeNumberAt(i));
    EXPECT_EQ(p.shapeScale, q.shapeScale);
    EXPECT_NEAR(p.shapeRotation, q.shapeRotation, 1e-12);
    EXPECT_EQ(p.shapeOffset.x, q.shapeOffset.x);
    EXPECT_EQ(p.shapeOffset.y, q.shapeOffset.y);
    EXPECT_EQ(p.text, q.text);
    EXPECT_EQ(KvDbObjectId(p.styleId).handle(), KvDbObjectId(q.styleId).handle());
  }
  // The slots were filled through addRecord, not the name index.
  const KvSmartPtr<KvDbLinetypeTable> t = KvDbLinetypeTable::query(copy.openOrThrow().get());
  EXPECT_EQ(kvdbRecordNameOf(t->byBlockIdRef()), KvString(u"ByBlock"));
  EXPECT_EQ(kvdbRecordNameOf(t->byLayerIdRef()), KvString(u"ByLayer"));
}

TEST_F(LinetypeDxf, SlotsComeFirstAndStayOutOfRelease12) {
  addLinetype(KvString(u"Continuous"), {});
  addLinetype(KvString(u"ByLayer"), {});
  addLinetype(KvString(u"ByBlock"), {});
  auto names = [this](KvDb::DwgVersion version) {
    std::vector<std::string> out;
    for (const auto& g : groupsOf(write(version)))
      if (g.first == 2) out.push_back(g.second);
    return out;
  };
  EXPECT_EQ(names(KvDb::kDwgAC1015),
            (std::vector<std::string>{"LTYPE", "ByBlock", "ByLayer", "Continuous"}));
  EXPECT_EQ(names(KvDb::kDwgAC1009), (std::vector<std::string>{"LTYPE", "Continuous"}));
}

// Every DXF linetype holds at most 12 dashes: the save names each linetype that loses some, and
// not one that fits.
TEST_F(LinetypeDxf, FourteenDashesBecomeTwelve) {
  std::vector<Dash> dashes;
  for (int i = 0; i < 14; ++i)
    dashes.push_back(plainDash(i % 2 ? -0.5 : 0.25 * (i + 1)));
  addLinetype(KvString(u"Many"), dashes);
  addLinetype(KvString(u"Twelve"), std::vector<Dash>(dashes.begin(), dashes.begin() + 12));
  const struct {
    KvDb::DwgVersion version;
    const char* said;
  } cases[] = {{KvDb::kDwgAC1015, "Linetype Many: DXF keeps the first 12 of its 14 dashes"},
               {KvDb::kDwgAC1032, "Linetype Many: DXF keeps the first 12 of its 14 dashes"},
               {KvDb::kDwgAC1009, "Linetype Many: Release 12 keeps the first 12 of its 14 dashes"}};
  for (const auto& c : cases) {
    const KvDb::DwgVersion version = c.version;
    SCOPED_TRACE(int(version));
    host.warnings.clear();
    const std::string file = write(version);
    EXPECT_EQ(host.warnings, std::vector<std::string>{c.said});
    const Groups groups = groupsOf(file);
    // Many's 12 and Twelve's 12.
    EXPECT_EQ(countsOf(groups, 73), (std::vector<int>{12, 12}));
    EXPECT_EQ(std::count_if(groups.begin(), groups.end(), [](auto& g) { return g.first == 49; }),
              24);
    const KvSmartPtr<KvDbDatabase> other = newDatabase();
    const KvDbObjectId t = newTable(other.get());
    ASSERT_EQ(read(other.get(), t, file, version), eOk);
    const char16_t* name = version == KvDb::kDwgAC1009 ? u"MANY" : u"Many";
    ASSERT_TRUE(openNamed(t, name));
    EXPECT_EQ(openNamed(t, name)->dashCount(), 12);
    EXPECT_EQ(openNamed(t, name)->fetchDashLengthAt(10), 2.75);
  }
}

TEST_F(LinetypeDxf, Group73OnlyReservesRoom) {
  std::string text =
      "  2\nLTYPE\n 70\n1\n  0\nLTYPE\n  5\n20\n330\n0\n100\nAcDbSymbolTableRecord\n"
      "100\nAcDbLinetypeTableRecord\n  2\nLong\n 70\n0\n  3\n\n 72\n65\n 73\n500\n 40\n0.0\n";
  for (int i = 0; i < 130; ++i)
    text += " 49\n0.5\n 74\n0\n";
  text += "  0\nENDTAB\n";
  ASSERT_EQ(read(database.get(), table, text, KvDb::kDwgAC1015), eOk);
  EXPECT_EQ(openNamed(table, u"Long")->dashCount(), 130);
  EXPECT_EQ(openNamed(table, u"Long")->fetchPatternLength(), 65.0);
}

TEST_F(LinetypeDxf, Release12LengthsFollowGroup73AndExtraLengthsAreIgnored) {
  const struct {
    const char* lengths;
    int dashes;
    double pattern;
    size_t warnings;
  } kCases[] = {
      {" 73\n2\n 40\n0.0\n 49\n0.5\n 49\n-0.25\n", 2, 0.75, 0},
      {" 73\n2\n 40\n0.0\n 49\n0.5\n 49\n-0.25\n 49\n0.1\n", 2, 0.75, 1},
      {" 49\n0.5\n 73\n1\n 40\n2.0\n 49\n0.5\n", 1, 0.5, 1},
      {" 73\n3\n 40\n0.0\n 49\n0.5\n", 1, 0.5, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.lengths);
    host.warnings.clear();
    const KvSmartPtr<KvDbDatabase> other = newDatabase();
    const KvDbObjectId t = newTable(other.get());
    const std::string text = std::string(
                                 "  2\nLTYPE\n 70\n1\n  0\nLTYPE\n  2\nDASHED\n 70\n0\n"
                                 "  3\n__ __\n 72\n65\n") +
                             c.lengths + "  0\nENDTAB\n";
    ASSERT_EQ(read(other.get(), t, text, KvDb::kDwgAC1009), eOk);
    const KvDbLinetypeTableRecordPtr r = openNamed(t, u"DASHED");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->dashCount(), c.dashes);
    EXPECT_EQ(r->fetchPatternLength(), c.pattern);
    EXPECT_EQ(r->fetchDescription(), KvString(u"__ __"));
    EXPECT_EQ(host.warnings.size(), c.warnings);
  }
}

TEST_F(LinetypeDxf, Flag8TravelsThroughR2010DxfAndComesBack) {
  const KvDbObjectId id =
      addLinetype(KvString(u"Upright"), {plainDash(0.5, 9), plainDash(-0.5), plainDash(0.5, 8)});
  {
    KvDbObjectPtr o = id.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(o.get())->downgradeForSave(o.get(), 1, KvDb::kDwgAC1024);
  }
  // The conversion marks the objects as done for this save; the writer below is a new save.
  for (KvDbObjectId converted : {id, id.openOrThrow()->extensionDictionaryId()})
    converted.stub()->clearFlags(KvDbStubFlags::kConvertedForSave);
  const KvDbObjectId dictionaryId = id.openOrThrow()->extensionDictionaryId();
  ASSERT_FALSE(dictionaryId.isNull());
  KvDbObjectId xrecordId;
  {
    const KvDbDictionaryPtr d = KvDbDictionary::cast(dictionaryId.openOrThrow().get());
    xrecordId = d->idFor(KvString(u"ACAD_XREC_ROUNDTRIP"));
    const KvSmartPtr<KvDbXrecord> x = KvDbXrecord::cast(xrecordId.openOrThrow().get());
    const KvResBufPtr chain = x->dataChain(database.get());
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->groupCode(), 102);
    EXPECT_EQ(chain->stringValue(), KvString(u"ACAD_ROUNDTRIP_2011_LINETYPE"));
    const KvResBufPtr data = chain->nextInChain();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->groupCode(), 310);
    const KvBinaryData bytes = data->byteArrayValue();
    const std::vector<uint8_t> expected = {4, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);
  }
  const std::string file = write(KvDb::kDwgAC1024);
  EXPECT_EQ(countsOf(groupsOf(file), 74), (std::vector<int>{1, 0, 0})) << file;

  // Another drawing reads the table. The OBJECTS section is not read here: the copy gets the
  // round-trip data of the original's xrecord in an extension dictionary of its own.
  const KvSmartPtr<KvDbDatabase> other = newDatabase();
  const KvDbObjectId copyTable = newTable(other.get());
  ASSERT_EQ(read(other.get(), copyTable, file, KvDb::kDwgAC1024), eOk);
  const KvDbObjectId copy =
      KvDbSymbolTable::cast(copyTable.openOrThrow().get())->fetchRecordId(KvString(u"Upright"));
  ASSERT_FALSE(copy.isNull());
  EXPECT_EQ(
      KvDbLinetypeTableRecord::query(copy.openOrThrow().get())->linetypeImpl()->elementAt(0).flags,
      1);
  KvDbObjectId copyXrecord;
  {
    KvDbObjectPtr o = copy.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(o.get())->setExtensionDictionary(KvDbObjectId());
    const KvSmartPtr<KvDbXrecord> x = o->openExtensionXrecord(KvString(u"ACAD_XREC_ROUNDTRIP"), 1);
    const KvResBufPtr chain =
        KvDbXrecord::cast(xrecordId.openOrThrow().get())->dataChain(database.get());
    x->storeResBufChain(chain.get(), other.get());
    copyXrecord = KvDbObjectImpl::of(x.get())->id_;
  }
  {
    KvDbObjectPtr o = copy.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(o.get())->upgradeAfterLoad(o.get(), 1, KvDb::kDwgAC1024);
  }
  const KvDbLinetypeTableRecordPtr r = openNamed(copyTable, u"Upright");
  EXPECT_EQ(r->linetypeImpl()->elementAt(0).flags, 9);
  EXPECT_EQ(r->linetypeImpl()->elementAt(1).flags, 0);
  EXPECT_EQ(r->linetypeImpl()->elementAt(2).flags, 8);
  EXPECT_TRUE(copyXrecord.objectErased());
  EXPECT_TRUE(r->extensionDictionaryId().isNull());
}

TEST_F(LinetypeDxf, RoundTripCountIsBoundedByItsBytes) {
  const KvDbObjectId id =
      addLinetype(KvString(u"Bounded"), {plainDash(0.5), plainDash(-0.5), plainDash(0.5)});
  {
    KvDbObjectPtr o = id.openOrThrow(KvDb::openForWriting);
    const KvSmartPtr<KvDbXrecord> x = o->openExtensionXrecord(KvString(u"ACAD_XREC_ROUNDTRIP"), 1);
    // The count claims 1000 integers; the chunk holds two, then one byte too few for a third.
    const KvResBufPtr marker = KvResBuf::createWithString(102, u"ACAD_ROUNDTRIP_2011_LINETYPE");
    const KvResBufPtr data = KvResBuf::create(310);
    data->storeByteArray(KvBinaryData{0xE8, 0x03, 0, 0, 9, 0, 0, 0, 1, 0, 0});
    const KvResBufPtr rest = KvResBuf::createWithString(1, u"kept");
    marker->linkNext(data.get());
    data->linkNext(rest.get());
    x->storeResBufChain(marker.get(), database.get());
    KvDbObjectImpl::of(o.get())->upgradeAfterLoad(o.get(), 1, KvDb::kDwgAC1024);
  }
  const KvDbLinetypeTableRecordPtr r = KvDbLinetypeTableRecord::query(id.openOrThrow().get());
  EXPECT_EQ(r->linetypeImpl()->elementAt(0).flags, 9);
  EXPECT_EQ(r->linetypeImpl()->elementAt(1).flags, 0);
  // What else the xrecord held stays.
  const KvDbDictionaryPtr d = KvDbDictionary::cast(r->extensionDictionaryId().openOrThrow().get());
  const KvSmartPtr<KvDbXrecord> x =
      KvDbXrecord::cast(d->idFor(KvString(u"ACAD_XREC_ROUNDTRIP")).openOrThrow().get());
  const KvResBufPtr chain = x->dataChain(database.get());
  ASSERT_TRUE(chain);
  EXPECT_EQ(chain->groupCode(), 1);
  EXPECT_FALSE(chain->nextInChain());
}

}  // namespace

}  // namespace kvdblinetypedxftest

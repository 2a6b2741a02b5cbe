// Release 12 family DWG files made here byte by byte from the file layout, read by the R12
// loader into a drawing whose entities and records are then checked field by field; damaged
// copies fail with errors that name the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDb2dPolyline.h"
#include "KvDbAbstractViewTableRecord.h"
#include "KvDbArc.h"
#include "KvDbAttribute.h"
#include "KvDbBlockReference.h"
#include "KvDbAttributeDefinition.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDxfFilerClasses.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbEntitiesTestRuntime.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLine.h"
#include "KvDbObjectIterator.h"
#include "KvDbObjectsModule.h"
#include "KvDbRawHeader.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableRecord.h"
#include "KvDbViewportTable.h"
#include "KvDbViewportTableRecord.h"
#include "KvGePoint2d.h"
#include "KvDbText.h"
#include "KvDwgCrc.h"
#include "KvDwgFileClasses.h"
#include "KvDwgR12FileLoader.h"
#include "KvDwgR12Format.h"
#include "KvDwgR12Recover.h"
#include "KvDwgR12TestFile.h"
#include "KvFakeSystemServices.h"
#include "KvGiClasses.h"
#include "KvMemoryStream.h"
#include "KvResBuf.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"
#include "KvTestPaths.h"

namespace kvdwgr12loadertest {

namespace {

namespace fmt = KvDwgR12Format;
using namespace KvDwgR12TestFile;
constexpr double kPi = 3.14159265358979323846;

// Record helpers.
Record line(double x1, double y1, double z1, double x2, double y2, double z2) {
  Record r;
  r.kind = fmt::kLine;
  r.body.pt(x1, y1, z1).pt(x2, y2, z2);
  return r;
}

// --- the fixture -------------------------------------------------------------------------------

class NamedStream : public KvMemoryStreamImpl<KvMemoryStream> {
 public:
  KvString sourceName() const override { return name; }
  KvString name;
};

KvSmartPtr<NamedStream> streamOf(const std::string& bytes) {
  KvSmartPtr<NamedStream> s(new KvRxObjectImpl<NamedStream>(), kvAdopt);
  s->name = KvString(u"old-plan.dwg");
  if (!bytes.empty()) s->writeBytes(bytes.data(), uint32_t(bytes.size()));
  s->moveTo(0, KvStreamBuf::kBegin);
  return s;
}

// The host's meter as the load drives it: what it shows, its limit, its steps and its return.
class RecordingMeter : public KvDbHostAppProgressMeter {
 public:
  void start(const KvString& text) override {
    log.push_back(std::string("start ") + text.toAnsi());
  }
  void stop() override { log.push_back("stop"); }
  // A step counts only under the limit the steps are measured against.
  void meterProgress() override { steps += limit == 100; }
  void setLimit(int32_t max) override { limit = max; }
  std::vector<std::string> log;
  int32_t limit = 0;
  int steps = 0;
};

class WarningHost : public KvTestHostAppServices {
 public:
  void reportWarningTextInGroup(const char*, const KvString& text) override {
    warnings.push_back(text.toAnsi());
  }
  KvDbHostAppProgressMeter* progressMeter() override { return &meter; }
  void releaseProgressMeter(KvDbHostAppProgressMeter*) override { meter.log.push_back("released"); }
  std::vector<std::string> warnings;
  RecordingMeter meter;
};

class DwgR12Loader : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(
        kvdbStartEntitiesTestRuntime(&services, {kvdbObjectsModuleName, kvdbEntitiesModuleName}));
    kvdbRegisterDxfFilerClasses();
    if (!KvDwgR12Loader::staticClass()) {
      kvdbRegisterDwgFileClasses();
      registeredDwg_ = true;
    }
  }
  void TearDown() override {
    if (registeredDwg_) kvdbUnregisterDwgFileClasses();
    kvdbUnregisterDxfFilerClasses();
    kvdbStopEntitiesTestRuntime();
  }

  KvSmartPtr<KvDbDatabase> load(const std::string& bytes,
                                KvSmartPtr<KvDwgR12Loader>* keep = nullptr) {
    KvSmartPtr<KvDbDatabase> db =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    db->databaseImpl()->hostServices_ = &host;
    const KvSmartPtr<NamedStream> stream = streamOf(bytes);
    const KvSmartPtr<KvDwgR12Loader> loader = KvDwgR12Loader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(db.get(), nullptr);
    if (keep) *keep = loader;
    return db;
  }
  // The error a load raises, eOk when it loads.
  KvResult loadError(const std::string& bytes, std::string* text = nullptr) {
    try {
      load(bytes);
    } catch (const KvError& e) {
      if (text) *text = e.fullText().toAnsi();
      return e.resultCode();
    }
    return eOk;
  }

  template <class T>
  static KvSmartPtr<T> open(KvDbDatabase* db, uint64_t handle) {
    const KvDbObjectId id = db->getObjectIdByHandle(KvDbHandle(handle));
    if (id.isNull()) return KvSmartPtr<T>();
    return T::cast(id.openOrThrow(KvDb::openForReading).get());
  }
  static std::vector<std::string> recordNames(KvDbDatabase* db, KvDbObjectId tableId) {
    std::vector<std::string> names;
    const auto table = KvDbSymbolTable::query(tableId.openOrThrow(KvDb::openForReading).get());
    for (auto it = table->newIterator(); !it->done(); it->step())
      names.push_back(it->openRecord(KvDb::openForReading)->fetchName().toAnsi());
    (void)db;
    return names;
  }

  static std::vector<KvSmartPtr<KvDbEntity>> entitiesOf(KvDbObjectId blockId) {
    const auto block = KvDbBlockTableRecord::query(blockId.openOrThrow(KvDb::openForReading).get());
    std::vector<KvSmartPtr<KvDbEntity>> out;
    for (KvDbObjectId id = block->nextEntityId(KvDbObjectId()); !id.isNull();
         id = block->nextEntityId(id))
      out.push_back(KvDbEntity::cast(id.openOrThrow(KvDb::openForReading).get()));
    return out;
  }

  KvFakeSystemServices services;
  WarningHost host;
  bool registeredDwg_ = false;
};

// A drawing with two layers, two linetypes, a text style, two applications and a block.
R12File sampleFile(const char* version = "AC1009") {
  R12File f(version);
  f.record(fmt::kLinetypeTable, 0, "CONTINUOUS",
           Bytes().text("Solid line", 48).i8('A').i8(0).d(0.0));
  f.record(fmt::kLinetypeTable, 0, "DASHED",
           Bytes().text("__ __", 48).i8('A').i8(2).d(0.75).d(0.5).d(-0.25));
  f.record(fmt::kLayerTable, 0, "0", Bytes().i16(7).i16(0));
  f.record(fmt::kLayerTable, 0, "WALLS", Bytes().i16(-3).i16(1));
  f.record(fmt::kStyleTable, 0, "STANDARD",
           Bytes().d(0.0).d(1.0).d(0.0).i8(0).d(0.2).text("txt", 64).text("", 64));
  if (f.number() > 13) {
    f.record(fmt::kAppIdTable, 0, "ACAD");
    f.record(fmt::kAppIdTable, 0, "APP1");
  }
  Record attdef;
  attdef.kind = fmt::kAttDef;
  attdef.body.pt(0.0, 0.0).d(1.0).str("def").str("Prompt?").str("TAG").i8(0);
  f.block("DOOR", {line(0, 0, 0, 0, 2, 0), attdef});
  return f;
}

TEST_F(DwgR12Loader, ReadsEachEntityKindFieldByField) {
  R12File f = sampleFile();
  // Handles on, seed 0x100 (stored most significant byte first): the records keep theirs.
  f.headerInt16(0x4EC, 1);
  f.headerInt16(0x4F4, 0x0001);
  Record l = line(1, 2, 3, 4, 5, 6);
  l.layer = 1;
  l.color = 1;
  l.linetype = 1;
  l.handle = 0x1F3;
  l.xdata =
      Bytes().i8(1).i16(1).i8(0).i8(2).i8('h').i8('i').i8(3).i16(1).i8(70).i16(7).i8(40).d(2.5);
  f.entity(l);
  Record flat;
  flat.kind = fmt::kLine;
  flat.flags = fmt::kHasElevation;  // points without z
  flat.handle = 0x20;
  flat.body.pt(0, 0).pt(1, 1);
  f.entity(flat);
  Record circle;
  circle.kind = fmt::kCircle;
  circle.hasElevation = true;
  circle.elevation = 3.0;
  circle.handle = 0x21;
  circle.body.pt(1, 2).d(4.0);
  f.entity(circle);
  Record arc;
  arc.kind = fmt::kArc;
  arc.handle = 0x22;
  arc.body.pt(5, 5).d(-2.0).d(0.0).d(kPi / 2);
  f.entity(arc);
  Record text;
  text.kind = fmt::kText;
  text.handle = 0x23;
  text.opts = 0x01 | 0x08;  // rotation and style
  text.body.pt(1, 1).d(2.5).str("Hello").d(kPi / 4).i8(0);
  f.entity(text);
  Record insert;
  insert.kind = fmt::kInsert;
  insert.flags = fmt::kAttributesFollow;
  insert.handle = 0x24;
  insert.opts = 0x01;
  insert.body.i16(0).pt(10, 20).d(2.0);
  f.entity(insert);
  Record attrib;
  attrib.kind = fmt::kAttrib;
  attrib.handle = 0x25;
  attrib.body.pt(10, 20).d(1.0).str("V").str("TAG").i8(0);
  f.entity(attrib);
  Record seqend;
  seqend.kind = fmt::kSequenceEnd;
  seqend.body.i32(0);
  f.entity(seqend);
  Record polyline;
  polyline.kind = fmt::kPolyline;
  polyline.handle = 0x26;
  polyline.opts = 0x01;
  polyline.body.i8(1);  // closed
  f.entity(polyline);
  for (int i = 0; i < 3; ++i) {
    Record vertex;
    vertex.kind = fmt::kVertex;
    vertex.opts = 0x04;
    vertex.body.pt(i, i * i).d(i == 1 ? 0.5 : 0.0);
    f.entity(vertex);
  }
  f.entity(seqend);
  Record paper = line(0, 0, 0, 9, 9, 0);
  paper.handle = 0x27;
  paper.paperSpace = true;
  f.entity(paper);

  KvSmartPtr<KvDwgR12Loader> loader;
  KvSmartPtr<KvDbDatabase> db;
  try {
    db = load(f.build(), &loader);
  } catch (const KvError& e) {
    FAIL() << e.fullText().toAnsi();
  }

  const auto first = open<KvDbLine>(db.get(), 0x1F3);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->fetchStartPoint(), KvGePoint3d(1, 2, 3));
  EXPECT_EQ(first->fetchEndPoint(), KvGePoint3d(4, 5, 6));
  EXPECT_EQ(first->fetchLayerName().toAnsi(), std::string("WALLS"));
  EXPECT_EQ(first->fetchColorIndex(), 1);
  EXPECT_EQ(first->fetchLinetypeName().toAnsi(), std::string("DASHED"));
  const KvResBufPtr xdata = first->xDataFor(KvString(u"APP1"));
  ASSERT_TRUE(xdata);
  std::vector<std::pair<int, std::string>> items;
  for (KvResBufPtr rb = xdata; rb; rb = rb->nextInChain()) {
    const int code = rb->groupCode();
    items.push_back({code, code == 1070   ? std::to_string(rb->int16Value())
                           : code == 1040 ? std::to_string(rb->doubleValue())
                                          : rb->stringValue().toAnsi()});
  }
  const std::vector<std::pair<int, std::string>> expected = {
      {1001, "APP1"}, {1000, "hi"}, {1003, "WALLS"}, {1070, "7"}, {1040, std::to_string(2.5)}};
  EXPECT_EQ(items, expected);

  const auto flatLine = open<KvDbLine>(db.get(), 0x20);
  ASSERT_TRUE(flatLine);
  EXPECT_EQ(flatLine->fetchEndPoint(), KvGePoint3d(1, 1, 0));
  const auto c = open<KvDbCircle>(db.get(), 0x21);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->fetchCenter(), KvGePoint3d(1, 2, 3));
  EXPECT_EQ(c->fetchRadius(), 4.0);
  const auto a = open<KvDbArc>(db.get(), 0x22);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->fetchRadius(), 0.0);  // a negative radius reads as 0
  EXPECT_NEAR(a->fetchEndAngle(), kPi / 2, 1e-12);
  const auto t = open<KvDbText>(db.get(), 0x23);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->fetchTextString().toAnsi(), std::string("Hello"));
  EXPECT_EQ(t->fetchPosition(), KvGePoint3d(1, 1, 0));
  EXPECT_EQ(t->fetchHeight(), 2.5);
  EXPECT_NEAR(t->fetchRotation(), kPi / 4, 1e-12);
  const auto ref = open<KvDbBlockReference>(db.get(), 0x24);
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->fetchPosition(), KvGePoint3d(10, 20, 0));
  EXPECT_EQ(ref->fetchScaleFactors()[0], 2.0);
  const auto door =
      KvDbBlockTableRecord::cast(ref->blockRecordId().openOrThrow(KvDb::openForReading).get());
  EXPECT_EQ(door->fetchName().toAnsi(), std::string("DOOR"));
  const auto attribute = open<KvDbAttribute>(db.get(), 0x25);
  ASSERT_TRUE(attribute);
  EXPECT_EQ(attribute->ownerObjectId(), ref->id());
  EXPECT_EQ(attribute->fetchTextString().toAnsi(), std::string("V"));
  const auto pline = open<KvDb2dPolyline>(db.get(), 0x26);
  ASSERT_TRUE(pline);
  bool closed = false;
  EXPECT_EQ(pline->curveIsClosed(closed), eOk);
  EXPECT_TRUE(closed);
  const auto paperLine = open<KvDbLine>(db.get(), 0x27);
  ASSERT_TRUE(paperLine);
  EXPECT_EQ(paperLine->ownerObjectId(), db->paperSpaceBlockId());
  EXPECT_EQ(first->ownerObjectId(), db->modelSpaceBlockId());

  // The walk counted what it read.
  const std::vector<int32_t>& counts = loader->entityCounts();
  EXPECT_EQ(counts[fmt::kLine], 4);  // three in the entity list, one in the block
  EXPECT_EQ(counts[fmt::kVertex], 3);
}

// Attribute definitions mark the block that defines them; one drawn in model space marks
// nothing, as a space is no block another drawing inserts.
TEST_F(DwgR12Loader, OnlyABlockDefinitionIsMarkedAsHoldingAttributeDefinitions) {
  R12File f = sampleFile();
  Record attdef;
  attdef.kind = fmt::kAttDef;
  attdef.handle = 0x30;
  attdef.body.pt(2.0, 2.0).d(1.0).str("free").str("Where?").str("LOOSE").i8(0);
  f.entity(attdef);
  const KvSmartPtr<KvDbDatabase> db = load(f.build());
  ASSERT_TRUE(open<KvDbAttributeDefinition>(db.get(), 0x30));
  const auto space =
      KvDbBlockTableRecord::query(db->modelSpaceBlockId().openOrThrow(KvDb::openForReading).get());
  ASSERT_TRUE(space);
  EXPECT_FALSE(space->hasAttributeDefinitions());
  const auto blocks = KvDbSymbolTable::query(db->blockTableId().openOrThrow().get());
  const auto door = KvDbBlockTableRecord::query(
      blocks->fetchRecordId(KvString(u"DOOR")).openOrThrow(KvDb::openForReading).get());
  ASSERT_TRUE(door);
  EXPECT_TRUE(door->hasAttributeDefinitions());
}

TEST_F(DwgR12Loader, OlderVersionsReadTheirOwnRecordLayouts) {
  // Before AC1005 lines are flat at the record's elevation and linetypes are one byte; before
  // AC1007 records carry no check value.
  for (const char* version : {"AC1004", "AC1006"}) {
    SCOPED_TRACE(version);
    R12File f = sampleFile(version);
    Record l;
    l.kind = fmt::kLine;
    l.layer = 1;
    l.linetype = 1;
    l.hasElevation = f.number() < 12;
    l.elevation = 2.5;
    if (f.number() < 12)
      l.body.pt(1, 2).pt(3, 4);
    else
      l.body.pt(1, 2, 2.5).pt(3, 4, 2.5);
    f.entity(l);
    const KvSmartPtr<KvDbDatabase> db = load(f.build());
    const auto entities = entitiesOf(db->modelSpaceBlockId());
    ASSERT_EQ(entities.size(), 1u);
    const auto read = KvDbLine::cast(entities[0].get());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->fetchStartPoint(), KvGePoint3d(1, 2, 2.5));
    EXPECT_EQ(read->fetchEndPoint(), KvGePoint3d(3, 4, 2.5));
    EXPECT_EQ(read->fetchLinetypeName().toAnsi(), std::string("DASHED"));
    EXPECT_EQ(db->fileVersion(), KvDb::DwgVersion(f.number()));
  }
}

TEST_F(DwgR12Loader, MakesNamesUniqueAndPrunesRecordsNobodyRefersTo) {
  R12File f = sampleFile();
  f.record(fmt::kLayerTable, 0, "WALLS", Bytes().i16(1).i16(0));  // index 2: repeated
  f.record(fmt::kLayerTable, 0, "", Bytes().i16(2).i16(0));       // 3: nameless
  f.record(fmt::kLayerTable, fmt::kRecordKeptIfReferenced, "GONE", Bytes().i16(3).i16(0));
  f.record(fmt::kLayerTable, fmt::kRecordKeptIfReferenced, "KEPT", Bytes().i16(4).i16(0));
  Record l = line(0, 0, 0, 1, 0, 0);
  l.layer = 5;
  f.entity(l);
  const KvSmartPtr<KvDbDatabase> db = load(f.build());
  std::vector<std::string> names = recordNames(db.get(), db->layerTableId());
  std::sort(names.begin(), names.end());
  const std::vector<std::string> expected = {"$TEMP_REC3", "0", "KEPT", "WALLS", "WALLS_2"};
  EXPECT_EQ(names, expected);
  const auto repairs = std::count_if(
      host.warnings.begin(), host.warnings.end(),
      [](const std::string& w) { return w.find("Duplicate record name") != std::string::npos; });
  EXPECT_EQ(repairs, 1);
}

// A file without a table refers to the records every drawing has.
TEST_F(DwgR12Loader, AFileWithoutTablesNamesTheDefaultRecords) {
  R12File f;
  Record l = line(0, 0, 0, 1, 1, 0);
  l.handle = 0x70;
  l.linetype = 0;
  f.entity(l);
  const KvSmartPtr<KvDbDatabase> db = load(f.build());
  const auto read = open<KvDbLine>(db.get(), 0x70);
  ASSERT_TRUE(read);
  EXPECT_EQ(std::string(read->fetchLayerName().toAnsi()), "0");
  EXPECT_EQ(read->fetchLinetypeName().compareIgnoringCase(KvString(u"Continuous")), 0)
      << read->fetchLinetypeName().toAnsi();
}

// Members of a sequence belong to the owner that opened it: a polyline left open at the end of
// the section keeps the vertices it had, and attributes after an insert that announced none are
// left out, with the entities after them read on.
TEST_F(DwgR12Loader, SequencesTakeOnlyTheMembersTheirOwnerOpened) {
  const auto vertex = [](double x) {
    Record v;
    v.kind = fmt::kVertex;
    v.body.pt(x, x);
    return v;
  };
  const auto countOf = [](KvDbObjectIteratorPtr it) {
    int n = 0;
    for (it->start(); !it->done(); it->step()) ++n;
    return n;
  };
  {
    SCOPED_TRACE("open polyline");
    R12File f = sampleFile();
    Record polyline;
    polyline.kind = fmt::kPolyline;
    polyline.handle = 0x50;
    f.entity(polyline);
    f.entity(vertex(1.0));
    f.entity(vertex(2.0));
    host.warnings.clear();
    const KvSmartPtr<KvDbDatabase> db = load(f.build());
    const auto read = open<KvDb2dPolyline>(db.get(), 0x50);
    ASSERT_TRUE(read);
    EXPECT_EQ(countOf(read->vertexIterator()), 2);
    EXPECT_EQ(std::count_if(host.warnings.begin(), host.warnings.end(),
                            [](const std::string& w) {
                              return w.find("without its end") != std::string::npos;
                            }),
              1);
  }
  {
    SCOPED_TRACE("attributes nobody announced");
    R12File f = sampleFile();
    Record insert;
    insert.kind = fmt::kInsert;
    insert.handle = 0x60;
    insert.body.i16(0).pt(1.0, 1.0);
    f.entity(insert);
    Record attrib;
    attrib.kind = fmt::kAttrib;
    attrib.handle = 0x61;
    attrib.body.pt(1.0, 1.0).d(1.0).str("V").str("TAG").i8(0);
    f.entity(attrib);
    Record after = line(3, 3, 0, 4, 4, 0);
    after.handle = 0x62;
    f.entity(after);
    const KvSmartPtr<KvDbDatabase> db = load(f.build());
    const auto reference = open<KvDbBlockReference>(db.get(), 0x60);
    ASSERT_TRUE(reference);
    EXPECT_EQ(countOf(reference->attributeIterator()), 0);
    EXPECT_FALSE(open<KvDbAttribute>(db.get(), 0x61));
    EXPECT_TRUE(open<KvDbLine>(db.get(), 0x62));
  }
}

// Records that came from an external reference stay only while VISRETAIN keeps them; a block
// definition kept only when referenced is never read, referenced or not.
TEST_F(DwgR12Loader, VisretainKeepsExternalReferenceRecordsAndOptionalBlocksStayUnread) {
  const uint8_t kFromXref = fmt::kRecordXrefDependent;
  for (const int visRetain : {0, 1}) {
    SCOPED_TRACE(visRetain);
    R12File f = sampleFile();
    f.headerInt16(0x6BB, visRetain);
    // Marked only by its flag: the file's mark is enough, the name need not say so.
    f.record(fmt::kLayerTable, kFromXref, "OLDWALLS", Bytes().i16(5).i16(0));
    f.block("SPARE", {line(7, 7, 0, 8, 8, 0)}, fmt::kRecordKeptIfReferenced);
    Record insert;
    insert.kind = fmt::kInsert;
    insert.handle = 0x40;
    insert.body.i16(1).pt(0.0, 0.0);
    f.entity(insert);
    const KvSmartPtr<KvDbDatabase> db = load(f.build());
    const auto layers = KvDbSymbolTable::query(db->layerTableId().openOrThrow().get());
    const KvDbObjectId dependent = layers->fetchRecordId(KvString(u"OLDWALLS"), true);
    EXPECT_EQ(!dependent.isNull() && !dependent.objectErased(), visRetain != 0);
    const auto blocks = KvDbSymbolTable::query(db->blockTableId().openOrThrow().get());
    const KvDbObjectId spare = blocks->fetchRecordId(KvString(u"SPARE"));
    ASSERT_FALSE(spare.isNull());
    EXPECT_TRUE(entitiesOf(spare).empty());
  }
}

// Names as the loader gives them to the records before they join their tables, by position in
// the file: nameless records numbered by their position, repeated names suffixed with it until
// free (the record kept only when referenced gives way, without a word), viewport configurations
// left repeated, and each repair of two records that both stay reported once.
TEST_F(DwgR12Loader, RecordNamesAreCompletedAndMadeUniqueInFileOrder) {
  struct Named {
    uint8_t flags;
    std::string name;
  };
  const uint8_t kOptional = fmt::kRecordKeptIfReferenced;
  const struct {
    const char* what;
    int kind;
    std::vector<Named> records;
    std::vector<std::string> names;
    int reports;
  } cases[] = {
      {"a name repeated at position 7",
       fmt::kLayerTable,
       {{0, "0"}, {0, "A"}, {0, "B"}, {0, "WALL"}, {0, "C"}, {0, "D"}, {0, "E"}, {0, "WALL"}},
       {"0", "A", "B", "WALL", "C", "D", "E", "WALL_7"},
       1},
      {"the suffixed name taken too",
       fmt::kLayerTable,
       {{0, "0"}, {0, "WALL"}, {0, "WALL_7"}, {0, "B"}, {0, "C"}, {0, "D"}, {0, "E"}, {0, "WALL"}},
       {"0", "WALL", "WALL_7", "B", "C", "D", "E", "WALL_7_7"},
       1},
      {"names differing in case only",
       fmt::kLayerTable,
       {{0, "0"}, {0, "Wall"}, {0, "WALL"}},
       {"0", "Wall", "WALL_2"},
       1},
      {"nameless records",
       fmt::kLayerTable,
       {{0, "0"}, {0, "A"}, {0, ""}, {0, "B"}, {0, "C"}, {0, ""}},
       {"0", "A", "$TEMP_REC2", "B", "C", "$TEMP_REC5"},
       0},
      {"an earlier record kept only when referenced gives way",
       fmt::kLayerTable,
       {{0, "0"}, {kOptional, "WALL"}, {0, "WALL"}},
       {"0", "WALL_2", "WALL"},
       0},
      {"a later record kept only when referenced gives way",
       fmt::kLayerTable,
       {{0, "0"}, {0, "WALL"}, {kOptional, "WALL"}},
       {"0", "WALL", "WALL_2"},
       0},
      {"the name an earlier repair gave, repeated",
       fmt::kLayerTable,
       {{0, "0"}, {kOptional, "WALL"}, {0, "WALL"}, {0, "WALL_2"}},
       {"0", "WALL_2_3", "WALL", "WALL_2"},
       0},
      {"viewport configurations",
       fmt::kVportTable,
       {{0, ""}, {0, ""}, {0, "*ACTIVE"}, {0, "*ACTIVE"}},
       {"$TEMP_REC0", "$TEMP_REC1", "*ACTIVE", "*ACTIVE"},
       0},
      {"text styles",
       fmt::kStyleTable,
       {{0, "STANDARD"}, {0, "STANDARD"}, {0, ""}},
       {"STANDARD", "STANDARD_1", "$TEMP_REC2"},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    R12File f("AC1009");
    if (c.kind != fmt::kLayerTable) f.record(fmt::kLayerTable, 0, "0", Bytes().i16(7).i16(0));
    for (const Named& r : c.records) {
      Bytes fields;
      if (c.kind == fmt::kLayerTable) fields.i16(7).i16(0);
      if (c.kind == fmt::kStyleTable)
        fields.d(0.0).d(1.0).d(0.0).i8(0).d(0.2).text("txt", 64).text("", 64);
      f.record(c.kind, r.flags, r.name, fields);
    }
    host.warnings.clear();
    KvSmartPtr<KvDwgR12Loader> loader;
    load(f.build(), &loader);
    std::vector<std::string> names;
    for (const R12TableRecord& r : loader->table(c.kind).records) names.push_back(r.name);
    EXPECT_EQ(names, c.names);
    const auto repairs = std::count_if(
        host.warnings.begin(), host.warnings.end(),
        [](const std::string& w) { return w.find("Duplicate record name") != std::string::npos; });
    EXPECT_EQ(repairs, c.reports);
  }
  // The warning names the record's class and the name both records had.
  R12File f("AC1009");
  f.record(fmt::kLayerTable, 0, "0", Bytes().i16(7).i16(0));
  f.record(fmt::kLayerTable, 0, "0", Bytes().i16(7).i16(0));
  host.warnings.clear();
  load(f.build());
  EXPECT_NE(std::find(host.warnings.begin(), host.warnings.end(),
                      "AcDbLayerTableRecord: Duplicate record name \"0\" - Repaired"),
            host.warnings.end());
}

// Nameless blocks become anonymous blocks of names of their own, which no later record is given.
TEST_F(DwgR12Loader, NamelessBlocksBecomeAnonymousBlocks) {
  R12File f = sampleFile();
  f.block("", {line(0, 0, 0, 1, 1, 0)});
  f.block("*U3", {line(0, 0, 0, 2, 2, 0)});
  f.block("", {line(0, 0, 0, 3, 3, 0)});
  host.warnings.clear();
  KvSmartPtr<KvDwgR12Loader> loader;
  load(f.build(), &loader);
  std::vector<std::pair<std::string, bool>> blocks;
  for (const R12TableRecord& r : loader->table(fmt::kBlockTable).records)
    blocks.push_back({r.name, (r.flags & 0x01) != 0});
  const std::vector<std::pair<std::string, bool>> expected = {
      {"DOOR", false}, {"*U1", true}, {"*U3", false}, {"*U4", true}};
  EXPECT_EQ(blocks, expected);
  for (const std::string& w : host.warnings)
    EXPECT_EQ(w.find("Duplicate record name"), std::string::npos) << w;
}

// A view record's render mode, which Release 12 DXF has no group for, reaches the view; a mode
// past the six there are becomes none, and a file older than AC1005 has no such field.
TEST_F(DwgR12Loader, ViewsTakeTheRenderModeOfTheirRecords) {
  const struct {
    const char* version;
    int stored;
    int mode;
  } cases[] = {
      {"AC1009", 0, 0}, {"AC1009", 3, 3}, {"AC1009", 6, 6},
      {"AC1009", 7, 0}, {"AC1009", -1, 0}, {"AC1004", 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + std::to_string(c.stored));
    R12File f = sampleFile(c.version);
    Bytes fields;
    fields.d(10.0).pt(5.0, 6.0).d(20.0).pt(0.0, 0.0, 1.0);
    if (f.number() >= 12)
      fields.i16(0).pt(1.0, 2.0, 3.0).d(50.0).d(0.0).d(0.0).d(0.0).i16(c.stored);
    f.record(fmt::kViewTable, 0, "FRONT", fields);
    const KvSmartPtr<KvDbDatabase> db = load(f.build());
    const auto views = KvDbSymbolTable::query(db->viewTableId().openOrThrow().get());
    ASSERT_TRUE(views);
    const auto view = KvSmartPtr<KvDbAbstractViewTableRecord>::queryFrom(
        views->fetchRecordId(KvString(u"FRONT")).openOrThrow().get());
    ASSERT_TRUE(view);
    EXPECT_EQ(int(view->fetchRenderMode()), c.mode);
    EXPECT_EQ(view->fetchViewHeight(), 10.0);
  }
}

// A layer colour outside 1..255 becomes 7 and is reported, off or on; a record kept only when
// referenced takes 7 without a word; the sign says off in every case.
TEST_F(DwgR12Loader, LayerColoursOutsideTheRangeAreRepairedAndReported) {
  const struct {
    int stored;
    uint8_t flags;
    int color;
    bool off;
    bool reported;
  } cases[] = {
      {3, 0, 3, false, false},  {-3, 0, 3, true, false},
      {300, 0, 7, false, true}, {0, 0, 7, false, true},
      {-300, 0, 7, true, true}, {-5, fmt::kRecordKeptIfReferenced, 7, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    R12File f = sampleFile();
    f.record(fmt::kLayerTable, c.flags, "PAINTED", Bytes().i16(c.stored).i16(0));
    Record l = line(0, 0, 0, 1, 0, 0);
    l.layer = 2;
    f.entity(l);
    host.warnings.clear();
    const KvSmartPtr<KvDbDatabase> db = load(f.build());
    const auto layers = KvDbSymbolTable::query(db->layerTableId().openOrThrow().get());
    const auto layer =
        KvDbLayerTableRecord::cast(layers->fetchRecordId(KvString(u"PAINTED")).openOrThrow().get());
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->fetchColor().indexValue(), c.color);
    EXPECT_EQ(layer->isOff(), c.off);
    const bool reported = std::any_of(host.warnings.begin(), host.warnings.end(), [](auto& w) {
      return w.find("Color index") != std::string::npos;
    });
    EXPECT_EQ(reported, c.reported) << ::testing::PrintToString(host.warnings);
  }
}

// A jump back into what was read is refused (app/tests/KvDwgR12RecordReadTest.cpp).
TEST_F(DwgR12Loader, FollowsAJumpIntoTheExtraSection) {
  R12File f = sampleFile();
  f.headerInt16(0x4EC, 1);
  f.headerInt16(0x4F4, 0x0001);
  Record first = line(0, 0, 0, 1, 0, 0);
  first.handle = 0x30;
  f.entity(first);
  f.entityBytes(Bytes().i8(fmt::kJump).i8(0).i16(8).i32(int64_t(fmt::kJumpToExtras)));
  Record second = line(0, 0, 0, 2, 0, 0);
  second.handle = 0x31;
  f.extraBytes(f.encode(second));
  const KvSmartPtr<KvDbDatabase> db = load(f.build());
  EXPECT_TRUE(open<KvDbLine>(db.get(), 0x30));
  EXPECT_TRUE(open<KvDbLine>(db.get(), 0x31));
  EXPECT_EQ(entitiesOf(db->modelSpaceBlockId()).size(), 2u);
}

// The header check value recomputed, so that a change behind it is what the reader meets.
std::string withHeaderCrc(std::string bytes) {
  std::vector<uint8_t> b(bytes.begin(), bytes.end());
  if (b.size() < fmt::kHeaderCrcOffset + 2) return bytes;
  put16(b, fmt::kHeaderCrcOffset,
        kvdbCrc16(0, b.data(), fmt::kHeaderCrcOffset) ^ fmt::kHeaderCrcXor);
  return std::string(b.begin(), b.end());
}

// Header values whose reading depends on the version: PSLTSCALE and TREEDEPTH exist from
// AC1009 on (a TREEDEPTH of 0 meaning 3020), and the menu name runs on into its second field.
TEST_F(DwgR12Loader, HeaderValuesFollowTheirVersionRules) {
  const struct {
    const char* version;
    int psltscale;
    int treeDepth;
    bool psltscaleRead;
    int treeDepthRead;
  } cases[] = {
      {"AC1009", 0, 2000, false, 2000},
      {"AC1009", 1, 0, true, 3020},
      {"AC1008", 1, 2000, false, 3020},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + std::to_string(c.treeDepth));
    R12File f = sampleFile(c.version);
    f.headerInt16(0x156, c.psltscale);
    f.headerInt16(0x158, c.treeDepth);
    // "ABCDEFGHIJKLMNO" in the first menu field, "PQ" in the second.
    const std::string first = "ABCDEFGHIJKLMNO";
    for (size_t i = 0; i + 1 < first.size(); i += 2)
      f.headerInt16(0x194 + i, uint8_t(first[i]) | (uint8_t(first[i + 1]) << 8));
    f.headerInt16(0x194 + 14, 'O' | ('\0' << 8));
    f.headerInt16(0x1FC, 'P' | ('Q' << 8));
    const KvSmartPtr<KvDbDatabase> db = load(f.build());
    EXPECT_EQ(db->fetchPSLTSCALE(), c.psltscaleRead);
    EXPECT_EQ(db->fetchTREEDEPTH(), c.treeDepthRead);
    EXPECT_EQ(std::string(db->fetchMENUNAME().toAnsi()), "ABCDEFGHIJKLMNOPQ");
  }
}

// Every header field that goes straight into a variable, each given a value other than its
// default at its own offset of one AC1009 header: a field read at the wrong place or with the
// wrong width moves every value behind it. Fields left out of the pokes are zero in the file,
// which is itself not the default of those marked so.
TEST_F(DwgR12Loader, EveryHeaderFieldIsReadFromItsOwnOffset) {
  const auto highHalf = [](double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return int(bits >> 48);  // values whose low six bytes are zero
  };
  using Vars = KvDbHeaderVariables;
  enum Width { kInt, kReal, kZero };
  const struct {
    const char* name;
    size_t offset;
    Width width;
    double value;
    std::function<double(const Vars&)> read;
  } rows[] = {
      {"INSBASE x", 0x05E, kReal, 2.5, [](const Vars& h) { return h.vars.INSBASE.x; }},
      {"INSBASE z", 0x06E, kReal, 3.5, [](const Vars& h) { return h.vars.INSBASE.z; }},
      {"PLINEGEN", 0x076, kInt, 1, [](const Vars& h) { return double(h.vars.PLINEGEN); }},
      {"EXTMIN x", 0x078, kReal, 1.5, [](const Vars& h) { return h.vars.EXTMIN.x; }},
      {"EXTMIN z", 0x088, kReal, 0.5, [](const Vars& h) { return h.vars.EXTMIN.z; }},
      {"EXTMAX x", 0x090, kReal, 6.5, [](const Vars& h) { return h.vars.EXTMAX.x; }},
      {"EXTMAX z", 0x0A0, kReal, 4.5, [](const Vars& h) { return h.vars.EXTMAX.z; }},
      {"LIMMIN x", 0x0A8, kReal, 0.25, [](const Vars& h) { return h.vars.LIMMIN.x; }},
      {"LIMMIN y", 0x0B0, kReal, 0.75, [](const Vars& h) { return h.vars.LIMMIN.y; }},
      {"LIMMAX x", 0x0B8, kReal, 24.0, [](const Vars& h) { return h.vars.LIMMAX.x; }},
      {"LIMMAX y", 0x0C0, kReal, 18.0, [](const Vars& h) { return h.vars.LIMMAX.y; }},
      {"ORTHOMODE", 0x128, kInt, 1, [](const Vars& h) { return double(h.vars.ORTHOMODE); }},
      {"REGENMODE", 0x12A, kZero, 0, [](const Vars& h) { return double(h.vars.REGENMODE); }},
      {"FILLMODE", 0x12C, kZero, 0, [](const Vars& h) { return double(h.vars.FILLMODE); }},
      {"QTEXTMODE", 0x12E, kInt, 1, [](const Vars& h) { return double(h.vars.QTEXTMODE); }},
      {"LTSCALE", 0x132, kReal, 2.5, [](const Vars& h) { return h.vars.LTSCALE; }},
      {"TEXTSIZE", 0x13A, kReal, 0.75, [](const Vars& h) { return h.vars.TEXTSIZE; }},
      {"TRACEWID", 0x142, kReal, 0.125, [](const Vars& h) { return h.vars.TRACEWID; }},
      {"LUNITS", 0x164, kInt, 4, [](const Vars& h) { return double(h.vars.LUNITS); }},
      {"LUPREC", 0x166, kInt, 6, [](const Vars& h) { return double(h.vars.LUPREC); }},
      {"SKETCHINC", 0x17A, kReal, 0.25, [](const Vars& h) { return h.vars.SKETCHINC; }},
      {"FILLETRAD", 0x182, kReal, 1.5, [](const Vars& h) { return h.vars.FILLETRAD; }},
      {"AUNITS", 0x18A, kInt, 3, [](const Vars& h) { return double(h.vars.AUNITS); }},
      {"AUPREC", 0x18C, kInt, 2, [](const Vars& h) { return double(h.vars.AUPREC); }},
      {"ATTMODE", 0x192, kInt, 2, [](const Vars& h) { return double(h.vars.ATTMODE); }},
      {"DIMSCALE", 0x1A3, kReal, 2.5, [](const Vars& h) { return h.dim.dimscale; }},
      {"DIMASZ", 0x1AB, kReal, 0.375, [](const Vars& h) { return h.dim.dimasz; }},
      {"DIMEXO", 0x1B3, kReal, 0.125, [](const Vars& h) { return h.dim.dimexo; }},
      {"DIMDLI", 0x1BB, kReal, 0.5, [](const Vars& h) { return h.dim.dimdli; }},
      {"DIMEXE", 0x1C3, kReal, 0.25, [](const Vars& h) { return h.dim.dimexe; }},
      {"DIMTP", 0x1CB, kReal, 0.0625, [](const Vars& h) { return h.dim.dimtp; }},
      {"DIMTM", 0x1D3, kReal, 0.03125, [](const Vars& h) { return h.dim.dimtm; }},
      {"DIMTXT", 0x1DB, kReal, 0.75, [](const Vars& h) { return h.dim.dimtxt; }},
      {"DIMCEN", 0x1E3, kReal, 1.25, [](const Vars& h) { return h.dim.dimcen; }},
      {"DIMTSZ", 0x1EB, kReal, 0.1875, [](const Vars& h) { return h.dim.dimtsz; }},
      {"DIMLIM", 0x1F4, kInt, 1, [](const Vars& h) { return double(h.dim.dimlim); }},
      {"DIMTIH", 0x1F5, kZero, 0, [](const Vars& h) { return double(h.dim.dimtih); }},
      {"DIMTOH", 0x1F6, kZero, 0, [](const Vars& h) { return double(h.dim.dimtoh); }},
      {"DIMSE1", 0x1F7, kInt, 1, [](const Vars& h) { return double(h.dim.dimse1); }},
      {"DIMSE2", 0x1F8, kInt, 1, [](const Vars& h) { return double(h.dim.dimse2); }},
      {"DIMTAD", 0x1F9, kInt, 2, [](const Vars& h) { return double(h.dim.dimtad); }},
      {"LIMCHECK", 0x1FA, kInt, 1, [](const Vars& h) { return double(h.vars.LIMCHECK); }},
      {"ELEVATION", 0x229, kReal, 1.25, [](const Vars& h) { return h.vars.ELEVATION; }},
      {"THICKNESS", 0x231, kReal, 0.5, [](const Vars& h) { return h.vars.THICKNESS; }},
      {"DIMZIN", 0x2E5, kInt, 3, [](const Vars& h) { return double(h.dim.dimzin); }},
      {"DIMRND", 0x2E6, kReal, 0.25, [](const Vars& h) { return h.dim.dimrnd; }},
      {"DIMDLE", 0x2EE, kReal, 0.375, [](const Vars& h) { return h.dim.dimdle; }},
      {"CECOLOR", 0x31B, kInt, 3,
       [](const Vars& h) { return double(h.vars.CECOLOR.indexValue()); }},
      {"USRTIMER", 0x33F, kZero, 0, [](const Vars& h) { return double(h.vars.USRTIMER); }},
      {"SKPOLY", 0x343, kInt, 1, [](const Vars& h) { return double(h.vars.SKPOLY); }},
      {"ANGBASE", 0x353, kReal, 0.5, [](const Vars& h) { return h.vars.ANGBASE; }},
      {"ANGDIR", 0x35B, kInt, 1, [](const Vars& h) { return double(h.vars.ANGDIR); }},
      {"PDMODE", 0x35D, kInt, 3, [](const Vars& h) { return double(h.vars.PDMODE); }},
      {"PDSIZE", 0x35F, kReal, 0.25, [](const Vars& h) { return h.vars.PDSIZE; }},
      {"PLINEWID", 0x367, kReal, 0.125, [](const Vars& h) { return h.vars.PLINEWID; }},
      {"USERI1", 0x36F, kInt, 11, [](const Vars& h) { return double(h.vars.USERI1); }},
      {"USERI5", 0x377, kInt, 15, [](const Vars& h) { return double(h.vars.USERI5); }},
      {"USERR1", 0x379, kReal, 1.5, [](const Vars& h) { return h.vars.USERR1; }},
      {"USERR5", 0x399, kReal, 5.5, [](const Vars& h) { return h.vars.USERR5; }},
      {"DIMALT", 0x3A1, kInt, 1, [](const Vars& h) { return double(h.dim.dimalt); }},
      {"DIMALTD", 0x3A2, kInt, 3, [](const Vars& h) { return double(h.dim.dimaltd); }},
      {"DIMASO", 0x3A3, kZero, 0, [](const Vars& h) { return double(h.vars.DIMASO); }},
      {"DIMSHO", 0x3A4, kZero, 0, [](const Vars& h) { return double(h.vars.DIMSHO); }},
      {"DIMALTF", 0x3C5, kReal, 2.5, [](const Vars& h) { return h.dim.dimaltf; }},
      {"DIMLFAC", 0x3CD, kReal, 0.5, [](const Vars& h) { return h.dim.dimlfac; }},
      {"SPLINESEGS", 0x3D5, kInt, 12, [](const Vars& h) { return double(h.vars.SPLINESEGS); }},
      {"SPLFRAME", 0x3D7, kInt, 1, [](const Vars& h) { return double(h.vars.SPLFRAME); }},
      {"CHAMFERA", 0x3DD, kReal, 0.25, [](const Vars& h) { return h.vars.CHAMFERA; }},
      {"CHAMFERB", 0x3E5, kReal, 0.75, [](const Vars& h) { return h.vars.CHAMFERB; }},
      {"MIRRTEXT", 0x3ED, kZero, 0, [](const Vars& h) { return double(h.vars.MIRRTEXT); }},
      {"UCSORG x", 0x3FB, kReal, 2.5, [](const Vars& h) { return h.vars.UCSORG.x; }},
      {"UCSORG z", 0x40B, kReal, 1.5, [](const Vars& h) { return h.vars.UCSORG.z; }},
      {"UCSXDIR y", 0x41B, kReal, 1.0, [](const Vars& h) { return h.vars.UCSXDIR.y; }},
      {"UCSYDIR x", 0x42B, kReal, -1.0, [](const Vars& h) { return h.vars.UCSYDIR.x; }},
      {"DIMTOFL", 0x47D, kInt, 1, [](const Vars& h) { return double(h.dim.dimtofl); }},
      {"DIMSAH", 0x4C0, kInt, 1, [](const Vars& h) { return double(h.dim.dimsah); }},
      {"DIMTIX", 0x4C1, kInt, 1, [](const Vars& h) { return double(h.dim.dimtix); }},
      {"DIMSOXD", 0x4C2, kInt, 1, [](const Vars& h) { return double(h.dim.dimsoxd); }},
      {"DIMTVP", 0x4C3, kReal, 0.5, [](const Vars& h) { return h.dim.dimtvp; }},
      {"SURFU", 0x4F6, kInt, 10, [](const Vars& h) { return double(h.vars.SURFU); }},
      {"SURFV", 0x4F8, kInt, 11, [](const Vars& h) { return double(h.vars.SURFV); }},
      {"SURFTYPE", 0x4FA, kInt, 5, [](const Vars& h) { return double(h.vars.SURFTYPE); }},
      {"SURFTAB1", 0x4FC, kInt, 12, [](const Vars& h) { return double(h.vars.SURFTAB1); }},
      {"SURFTAB2", 0x4FE, kInt, 13, [](const Vars& h) { return double(h.vars.SURFTAB2); }},
      {"SPLINETYPE", 0x50C, kInt, 5, [](const Vars& h) { return double(h.vars.SPLINETYPE); }},
      {"DIMCLRD", 0x531, kInt, 1, [](const Vars& h) { return double(h.dim.dimclrd.indexValue()); }},
      {"DIMCLRE", 0x533, kInt, 2, [](const Vars& h) { return double(h.dim.dimclre.indexValue()); }},
      {"DIMCLRT", 0x535, kInt, 4, [](const Vars& h) { return double(h.dim.dimclrt.indexValue()); }},
      {"SHADEDGE", 0x537, kInt, 1, [](const Vars& h) { return double(h.vars.SHADEDGE); }},
      {"SHADEDIF", 0x539, kInt, 50, [](const Vars& h) { return double(h.vars.SHADEDIF); }},
      {"UNITMODE", 0x53B, kInt, 1, [](const Vars& h) { return double(h.vars.UNITMODE); }},
      {"first unnamed real", 0x53F, kReal, 2.5, [](const Vars& h) { return h.dwg.reservedReal1; }},
      {"fourth unnamed real", 0x557, kReal, 4.5, [](const Vars& h) { return h.dwg.reservedReal4; }},
      {"DIMTFAC", 0x5DF, kReal, 0.75, [](const Vars& h) { return h.dim.dimtfac; }},
      {"PUCSORG x", 0x5E7, kReal, 3.5, [](const Vars& h) { return h.vars.PUCSORG.x; }},
      {"PUCSXDIR y", 0x607, kReal, 1.0, [](const Vars& h) { return h.vars.PUCSXDIR.y; }},
      {"PUCSYDIR x", 0x617, kReal, -1.0, [](const Vars& h) { return h.vars.PUCSYDIR.x; }},
      {"TILEMODE", 0x631, kZero, 0, [](const Vars& h) { return double(h.vars.TILEMODE); }},
      {"PLIMCHECK", 0x633, kInt, 1, [](const Vars& h) { return double(h.vars.PLIMCHECK); }},
      {"PEXTMIN x", 0x637, kReal, 0.5, [](const Vars& h) { return h.vars.PEXTMIN.x; }},
      {"PEXTMAX x", 0x64F, kReal, 8.5, [](const Vars& h) { return h.vars.PEXTMAX.x; }},
      {"PLIMMIN y", 0x66F, kReal, 0.25, [](const Vars& h) { return h.vars.PLIMMIN.y; }},
      {"PLIMMAX x", 0x677, kReal, 36.0, [](const Vars& h) { return h.vars.PLIMMAX.x; }},
      {"PINSBASE z", 0x697, kReal, 1.75, [](const Vars& h) { return h.vars.PINSBASE.z; }},
      {"MAXACTVP", 0x6A9, kInt, 32, [](const Vars& h) { return double(h.vars.MAXACTVP); }},
      {"DIMGAP", 0x6AB, kReal, 0.125, [](const Vars& h) { return h.dim.dimgap; }},
      {"PELEVATION", 0x6B3, kReal, 0.5, [](const Vars& h) { return h.vars.PELEVATION; }},
      {"VISRETAIN", 0x6BB, kZero, 0, [](const Vars& h) { return double(h.vars.VISRETAIN); }},
  };
  R12File f = sampleFile();
  for (const auto& row : rows) {
    if (row.width == kInt) f.headerInt16(row.offset, int(row.value));
    if (row.width == kReal) f.headerInt16(row.offset + 6, highHalf(row.value));
  }
  const KvSmartPtr<KvDbDatabase> db = load(f.build());
  const Vars& h = kvdbRawHeader(db.get());
  const Vars fresh;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.read(h), row.value);
    EXPECT_NE(row.read(fresh), row.value) << "the default would pass unread";
  }
}

// The header's table indices become records after the tables are read: CELTYPE's two marks by
// version, an index of the LTYPE or LAYER table, and an index no record has, which leaves the
// default (ByLayer, layer "0").
TEST_F(DwgR12Loader, HeldTableIndicesNameTheirRecords) {
  const struct {
    const char* version;
    int celtype;
    int clayer;
    const char* linetype;
    const char* layer;
  } cases[] = {
      {"AC1009", 32766, 1, "BYBLOCK", "WALLS"},
      {"AC1009", 32767, 0, "BYLAYER", "0"},
      {"AC1009", -1, 5, "BYLAYER", "0"},
      {"AC1009", 1, -1, "DASHED", "0"},
      {"AC1009", 9, 1, "BYLAYER", "WALLS"},
      {"AC1009", 255, 1, "BYLAYER", "WALLS"},
      {"AC1006", 255, 1, "BYBLOCK", "WALLS"},
      {"AC1006", 256, 1, "BYLAYER", "WALLS"},
      {"AC1006", 1, 1, "DASHED", "WALLS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " CELTYPE " + std::to_string(c.celtype) +
                 " CLAYER " + std::to_string(c.clayer));
    R12File f = sampleFile(c.version);
    f.headerInt16(0x31D, c.celtype);
    f.headerInt16(0x14A, c.clayer);
    const KvSmartPtr<KvDbDatabase> db = load(f.build());
    const KvDbHeaderVariables& h = kvdbRawHeader(db.get());
    const auto nameOf = [](KvDbObjectId id) {
      if (id.isNull()) return std::string("(none)");
      const auto record = KvDbSymbolTableRecord::cast(id.openOrThrow(KvDb::openForReading).get());
      std::string name = record->fetchName().toAnsi();
      for (char& ch : name) ch = char(std::toupper(uint8_t(ch)));
      return name;
    };
    EXPECT_EQ(nameOf(h.vars.CELTYPE), c.linetype);
    EXPECT_EQ(nameOf(h.vars.CLAYER), c.layer);
  }
  // TEXTSTYLE by its index likewise.
  R12File f = sampleFile();
  f.record(fmt::kStyleTable, 0, "NOTES",
           Bytes().d(0.0).d(1.0).d(0.0).i8(0).d(0.2).text("romans", 64).text("", 64));
  f.headerInt16(0x18E, 1);
  const KvSmartPtr<KvDbDatabase> db = load(f.build());
  const auto style = KvDbSymbolTableRecord::cast(
      kvdbRawHeader(db.get()).vars.TEXTSTYLE.openOrThrow(KvDb::openForReading).get());
  EXPECT_EQ(std::string(style->fetchName().toAnsi()), "NOTES");
}

// A load into a drawing that has been changed starts from the defaults of a new one, all but
// its code page: what the file's version does not hold is not the drawing's earlier value, and
// a file without a code page, or with 0 or the system's 46, keeps the drawing's.
TEST_F(DwgR12Loader, TheHeaderStartsFromTheDefaultsButKeepsTheCodePage) {
  for (const int codePage : {-1, 0, 46}) {
    SCOPED_TRACE(codePage);
    R12File f = codePage < 0 ? R12File("AC1002", 104) : R12File("AC1009");
    f.record(fmt::kLayerTable, 0, "0", Bytes().i16(7).i16(0));
    if (codePage >= 0) f.headerInt16(0x3F9, codePage);
    KvSmartPtr<KvDbDatabase> db =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    db->databaseImpl()->hostServices_ = &host;
    KvDbHeaderVariables& before = kvdbRawHeader(db.get());
    const int32_t ownCodePage = before.vars.DWGCODEPAGE == 29 ? 31 : 29;
    before.vars.DWGCODEPAGE = ownCodePage;
    before.vars.USERI1 = 9;
    before.vars.CMLSCALE = 7.0;
    before.dim.dimalt = true;
    const KvSmartPtr<NamedStream> stream = streamOf(f.build());
    const KvSmartPtr<KvDwgR12Loader> loader = KvDwgR12Loader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(db.get(), nullptr);
    const KvDbHeaderVariables& h = kvdbRawHeader(db.get());
    EXPECT_EQ(h.vars.DWGCODEPAGE, ownCodePage);
    EXPECT_EQ(h.vars.USERI1, 0);
    EXPECT_EQ(h.vars.CMLSCALE, KvDbHeader::Variables().CMLSCALE);
    if (codePage < 0) EXPECT_FALSE(h.dim.dimalt);
  }
}

// Every viewport value of the header, at its own offset, makes the active viewport record that
// the file's VPORT table lacks; a negative VIEWSIZE fails the load.
TEST_F(DwgR12Loader, EveryViewportFieldOfTheHeaderMakesTheActiveRecord) {
  const auto highHalf = [](double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return int(bits >> 48);
  };
  using Record = KvDbViewportTableRecord;
  enum Width { kInt, kReal };
  const struct {
    const char* name;
    size_t offset;
    Width width;
    double value;
    std::function<double(const Record&)> read;
  } rows[] = {
      {"VIEWCTR y", 0x0D0, kReal, 4.5, [](const Record& r) { return r.fetchCenterPoint().y; }},
      {"VIEWSIZE", 0x0E0, kReal, 42.0, [](const Record& r) { return r.fetchViewHeight(); }},
      {"SNAPMODE", 0x0E8, kInt, 1, [](const Record& r) { return double(r.fetchSnapOn()); }},
      {"SNAPUNIT x", 0x0EA, kReal, 0.25, [](const Record& r) { return r.fetchSnapIncrements().x; }},
      {"SNAPUNIT y", 0x0F2, kReal, 0.75, [](const Record& r) { return r.fetchSnapIncrements().y; }},
      {"SNAPBASE y", 0x102, kReal, 1.5, [](const Record& r) { return r.fetchSnapBase().y; }},
      {"SNAPANG", 0x10A, kReal, 0.5, [](const Record& r) { return r.fetchSnapAngle(); }},
      {"SNAPSTYLE", 0x112, kInt, 1, [](const Record& r) { return double(r.fetchIsometricSnap()); }},
      {"SNAPISOPAIR", 0x114, kInt, 2, [](const Record& r) { return double(r.fetchSnapIsoPair()); }},
      {"GRIDMODE", 0x116, kInt, 1, [](const Record& r) { return double(r.fetchGridOn()); }},
      {"GRIDUNIT y", 0x120, kReal, 2.5, [](const Record& r) { return r.fetchGridIncrements().y; }},
      {"VIEWDIR x", 0x239, kReal, 1.0, [](const Record& r) { return r.fetchViewDirection().x; }},
      {"FASTZOOM", 0x341, kInt, 0, [](const Record& r) { return double(r.fetchFastZoom()); }},
      {"TARGET z", 0x453, kReal, 3.5, [](const Record& r) { return r.fetchTarget().z; }},
      {"LENSLENGTH", 0x45B, kReal, 36.0, [](const Record& r) { return r.fetchLensLength(); }},
      {"VIEWTWIST", 0x463, kReal, 0.25, [](const Record& r) { return r.fetchViewTwist(); }},
      {"FRONTZ", 0x46B, kReal, 5.5, [](const Record& r) { return r.fetchFrontClipDistance(); }},
      {"BACKZ", 0x473, kReal, -2.5, [](const Record& r) { return r.fetchBackClipDistance(); }},
      {"UCSICON bit 1", 0x50E, kInt, 2, [](const Record& r) {
         return double(r.fetchIconOn() * 1 + r.fetchIconAtOrigin() * 2);
       }},
  };
  R12File f = sampleFile();
  for (const auto& row : rows) {
    if (row.width == kInt) f.headerInt16(row.offset, int(row.value));
    else f.headerInt16(row.offset + 6, highHalf(row.value));
  }
  const KvSmartPtr<KvDbDatabase> db = load(f.build());
  const auto viewports = KvDbViewportTable::query(db->viewportTableId().openOrThrow().get());
  ASSERT_TRUE(viewports);
  const auto active = KvDbViewportTableRecord::query(
      viewports->activeViewportId().openOrThrow(KvDb::openForReading).get());
  ASSERT_TRUE(active);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.read(*active), row.value);
  }
  R12File negative = sampleFile();
  negative.headerInt16(0x0E0 + 6, highHalf(-1.0));
  std::string text;
  EXPECT_EQ(loadError(negative.build(), &text), eInvalidInput) << text;
}

// The dates of the header are a day number and the milliseconds of the day, the milliseconds
// taken as at most the day's last; DIMTOL, the field before DIMLIM, is read on its own.
TEST_F(DwgR12Loader, HeaderDatesKeepTheirMillisecondsWithinTheDay) {
  R12File f = sampleFile();
  f.headerInt16(0x1F3, 1);       // DIMTOL
  f.headerInt16(0x32F, 2);       // TDINDWG: day 2
  f.headerInt16(0x333, 0xFFFF);  // and more milliseconds than a day has
  f.headerInt16(0x335, 0xFFFF);
  f.headerInt16(0x337, 3);       // TDUSRTIMER: day 3
  f.headerInt16(0x33B, 43200000 & 0xFFFF);  // and half a day
  f.headerInt16(0x33D, 43200000 >> 16);
  const KvSmartPtr<KvDbDatabase> db = load(f.build());
  const KvDbHeaderVariables& h = kvdbRawHeader(db.get());
  EXPECT_EQ(h.vars.TDINDWG.julianDay(), 2u);
  EXPECT_GE(h.vars.TDINDWG.msecPastMidnight(), 86399990u);
  EXPECT_EQ(h.vars.TDUSRTIMER.julianDay(), 3u);
  EXPECT_EQ(h.vars.TDUSRTIMER.msecPastMidnight(), 43200000u);
  EXPECT_TRUE(h.dim.dimtol);
  EXPECT_FALSE(h.dim.dimlim);
}

// The user variables exist from version 10 or an extent above 104 on, DIMALT from version 10.
TEST_F(DwgR12Loader, UserVariablesAndDimaltFollowTheVersionAndExtent) {
  const struct {
    const char* version;
    int16_t extent;
    int16_t useri1;
    bool dimalt;
  } cases[] = {
      {"AC1002", 104, 0, false},
      {"AC1002", 105, 7, false},
      {"AC1003", 104, 7, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + std::to_string(c.extent));
    R12File f(c.version, c.extent);
    f.record(fmt::kLayerTable, 0, "0", Bytes().i16(7).i16(0));
    f.headerInt16(0x36F, 7);     // USERI1
    f.headerInt16(0x3A1, 0x01);  // DIMALT on, DIMALTD 0
    const KvSmartPtr<KvDbDatabase> db = load(f.build());
    EXPECT_EQ(db->fetchUSERI1(), c.useri1);
    EXPECT_EQ(kvdbRawHeader(db.get()).dim.dimalt != 0, c.dimalt);
  }
}

// MIRRTEXT is taken from an extent of 81 on; versions 12 and 13 take an extent below 160 as 160.
TEST_F(DwgR12Loader, MirrtextFollowsTheExtentAsTheVersionReadsIt) {
  const struct {
    const char* version;
    int16_t extent;
    bool mirrtext;
  } cases[] = {
      {"AC1004", 81, false},  // taken
      {"AC1004", 80, true},   // not taken: the default stays
      {"AC1005", 80, false},  // version 12: read as extent 160
      {"AC1006", 80, false},  // version 13 likewise
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + std::to_string(c.extent));
    R12File f(c.version, c.extent);
    f.record(fmt::kLayerTable, 0, "0", Bytes().i16(7).i16(0));
    f.headerInt16(0x3ED, 0);  // MIRRTEXT off
    const KvSmartPtr<KvDbDatabase> db = load(f.build());
    EXPECT_EQ(db->fetchMIRRTEXT(), c.mirrtext);
  }
}

// The header's view values make the active viewport only when the file's VPORT table has none;
// a snap spacing with a zero side is no spacing and leaves the default.
TEST_F(DwgR12Loader, TheHeadersViewValuesOnlyMakeAMissingActiveViewport) {
  const auto highHalf = [](double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return int(bits >> 48);  // values whose low six bytes are zero
  };
  for (const bool fileHasActive : {false, true}) {
    SCOPED_TRACE(fileHasActive);
    R12File f = sampleFile();
    f.headerInt16(0xC8 + 6, highHalf(3.0));   // VIEWCTR x
    f.headerInt16(0xD0 + 6, highHalf(4.0));   // VIEWCTR y
    f.headerInt16(0xE0 + 6, highHalf(42.0));  // VIEWSIZE
    f.headerInt16(0xEA + 6, highHalf(0.25));  // SNAPUNIT x; y stays 0
    if (fileHasActive)
      f.record(fmt::kVportTable, 0, "*ACTIVE",
               Bytes().pt(0.0, 0.0).pt(1.0, 1.0).pt(0.0, 0.0, 0.0).pt(0.0, 0.0, 1.0).d(0.0)
                   .d(7.0).pt(1.0, 2.0).d(1.0));
    const KvSmartPtr<KvDbDatabase> db = load(f.build());
    const auto viewports = KvDbViewportTable::query(db->viewportTableId().openOrThrow().get());
    ASSERT_TRUE(viewports);
    const auto active = KvDbViewportTableRecord::query(
        viewports->activeViewportId().openOrThrow(KvDb::openForReading).get());
    ASSERT_TRUE(active);
    EXPECT_EQ(active->fetchViewHeight(), fileHasActive ? 7.0 : 42.0);
    EXPECT_EQ(active->fetchCenterPoint(),
              fileHasActive ? KvGePoint2d(1.0, 2.0) : KvGePoint2d(3.0, 4.0));
    EXPECT_NE(active->fetchSnapIncrements().x, 0.25);
  }
}

// What the layout leaves to the header's extent and version: the check value only at extent
// 205, the high halves of the first counts only above version 10, the extra section behind the
// blocks when its start is 0, and a record of kind 255 that ends its section.
TEST_F(DwgR12Loader, TheLayoutFollowsTheHeadersExtentAndVersion) {
  const auto withByte = [](std::string bytes, size_t at, uint8_t value) {
    bytes[at] = char(value);
    return bytes;
  };
  const auto highCount = [&](const char* version) {
    R12File f = sampleFile(version);
    Record l = line(0, 0, 0, 1, 0, 0);
    l.layer = 1;
    f.entity(l);
    // The LAYER descriptor's count at 54 + 2: 2 records, and 5 in its high half.
    return withHeaderCrc(withByte(f.build(), 54 + 4, 5));
  };
  const auto extrasAtZero = [] {
    R12File f = sampleFile();
    f.entity(line(0, 0, 0, 1, 0, 0));
    f.entityBytes(Bytes().i8(fmt::kJump).i8(0).i16(8).i32(int64_t(fmt::kJumpToExtras)));
    f.extraBytes(f.encode(line(0, 0, 0, 2, 0, 0)));
    std::string bytes = f.build();
    for (int i = 0; i < 4; ++i) bytes[36 + size_t(i)] = 0;
    return withHeaderCrc(bytes);
  };
  const auto endMark = [] {
    R12File f = sampleFile();
    f.entity(line(0, 0, 0, 1, 0, 0));
    f.entityBytes(Bytes().i8(0xFF));
    f.entity(line(0, 0, 0, 2, 0, 0));
    return f.build();
  };
  // A jump without the extras bit in the entity section names a file offset: the line between
  // it and its target is passed over.
  const auto jumpWithin = [] {
    R12File f = sampleFile();
    const Bytes first = f.encode(line(0, 0, 0, 1, 0, 0));
    const Bytes skipped = f.encode(line(0, 0, 0, 5, 0, 0));
    const size_t entitiesStart = fmt::kHeaderCrcOffset + 2 + 16;
    f.entityBytes(first);
    f.entityBytes(Bytes().i8(fmt::kJump).i8(0).i16(8).i32(
        int64_t(entitiesStart + first.size() + 8 + skipped.size())));
    f.entityBytes(skipped);
    f.entity(line(0, 0, 0, 3, 0, 0));
    return f.build();
  };
  const auto wrongCheck = [](int16_t extent) {
    R12File f("AC1009", extent);
    f.record(fmt::kLayerTable, 0, "0", Bytes().i16(7).i16(0));
    f.entity(line(0, 0, 0, 1, 0, 0));
    std::string bytes = f.build();
    bytes[fmt::kHeaderCrcOffset] = char(bytes[fmt::kHeaderCrcOffset] ^ 0x5A);
    return bytes;
  };
  const struct {
    const char* name;
    std::string bytes;
    KvResult result;
    size_t lines;
  } cases[] = {
      {"wrong check value at extent 205", wrongCheck(205), eDwgCRCError, 0},
      {"wrong check value at extent 204", wrongCheck(204), eOk, 1},
      {"high count half in AC1003", highCount("AC1003"), eOk, 1},
      {"high count half in AC1004", highCount("AC1004"), eBadDwgFile, 0},
      {"extras start 0", extrasAtZero(), eOk, 2},
      {"a record of kind 255", endMark(), eOk, 1},
      {"a jump within the entity section", jumpWithin(), eOk, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    const KvResult result = loadError(c.bytes, &text);
    EXPECT_EQ(result, c.result) << text;
    if (result != eOk || c.result != eOk) continue;
    const KvSmartPtr<KvDbDatabase> db = load(c.bytes);
    size_t lines = 0;
    for (const auto& e : entitiesOf(db->modelSpaceBlockId()))
      if (KvSmartPtr<KvDbLine>::queryFrom(e.get())) ++lines;
    EXPECT_EQ(lines, c.lines);
  }
}

TEST_F(DwgR12Loader, DamagedFilesFailCleanlyNamingTheFile) {
  R12File f = sampleFile();
  Record l = line(0, 0, 0, 1, 1, 1);
  l.handle = 0x40;
  f.entity(l);
  const std::string good = f.build();
  const size_t entities = f.entitiesStart;
  struct Case {
    const char* what;
    std::function<std::string()> bytes;
    KvResult expected;
  };
  const std::vector<Case> cases = {
      {"cut inside the header", [&] { return good.substr(0, 900); }, eEndOfFile},
      {"cut inside the entity section", [&] { return good.substr(0, entities + 10); }, eBadDwgFile},
      {"a layer count that lies",
       [&] {
         std::string b = good;
         b[54 + 2] = char(0xFF);
         b[54 + 3] = char(0xFF);
         b[54 + 4] = char(0xFF);
         b[54 + 5] = char(0x3F);
         return withHeaderCrc(b);
       },
       eBadDwgFile},
      {"an entity length past its section",
       [&] {
         std::string b = good;
         b[entities + 2] = char(0xFF);
         b[entities + 3] = char(0x7F);
         return b;
       },
       eInvalidInput},
      {"an entity kind that does not exist",
       [&] {
         std::string b = good;
         b[entities] = char(5);
         return b;
       },
       eIllegalEntityType},
      {"a wrong entity check value",
       [&] {
         std::string b = good;
         b[entities + 20] = char(b[entities + 20] ^ 0x10);
         return b;
       },
       eDwgCRCError},
      {"a wrong header check value",
       [&] {
         std::string b = good;
         b[0x132] = char(b[0x132] ^ 1);
         return b;
       },
       eDwgCRCError},
      {"an early version", [&] { return "AC2.10" + good.substr(6); }, eUnsupportedEarlyDwgVersion},
      {"a later version", [&] { return "AC1010" + good.substr(6); }, eBadDwgFile},
      {"not a DWG file", [&] { return std::string("hello"); }, eBadDwgFile},
      {"a text with a negative length",
       [&] {
         R12File t = sampleFile();
         Record text;
         text.kind = fmt::kText;
         text.body.pt(0, 0).d(1.0).i16(-1);
         t.entity(text);
         return t.build();
       },
       eDwgObjectImproperlyRead},
      {"a layer index the table lacks",
       [&] {
         R12File t = sampleFile();
         Record bad = line(0, 0, 0, 1, 1, 1);
         bad.layer = 40;
         t.entity(bad);
         return t.build();
       },
       eInvalidIndex},
      {"an entity that ends before its fields",
       [&] {
         R12File t = sampleFile();
         Record cut;
         cut.kind = fmt::kCircle;
         cut.body.pt(0, 0);
         t.entity(cut);
         return t.build();
       },
       eDwgObjectImproperlyRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text;
    EXPECT_EQ(loadError(c.bytes(), &text), c.expected) << text;
    EXPECT_NE(text.find("old-plan.dwg"), std::string::npos) << text;
  }
  // Every prefix of a good file fails cleanly or loads, never crashes or hangs.
  for (size_t n = 0; n < good.size(); n += 97)
    loadError(good.substr(0, n));
}

TEST_F(DwgR12Loader, TheIoModuleChoosesTheLoaderForEveryReleaseTwelveVersion) {
  for (const char* version : {"AC1001", "AC1004", "AC1006", "AC1009"}) {
    SCOPED_TRACE(version);
    std::string head(version);
    head.resize(64, '\0');
    const KvSmartPtr<NamedStream> stream = streamOf(head);
    const KvDbOpenedLoader opened = kvdbOpenDrawingLoader(stream.get(), false);
    EXPECT_TRUE(dynamic_cast<KvDwgR12Loader*>(opened.loader.get()));
  }
}

// The meter shows the load's own message, runs to 100 and steps about 100 times over the entity,
// block and extra sections together, whether a plain load or a recovery reads the file.
TEST_F(DwgR12Loader, TheMeterStepsAboutAHundredTimesOverTheEntitySections) {
  R12File f = sampleFile();
  std::vector<Record> door;
  for (int i = 0; i < 60; ++i)
    door.push_back(line(0, 0, 0, i, 1, 0));
  f.block("WINDOW", door);
  for (int i = 0; i < 300; ++i)
    f.entity(line(0, 0, 0, i, 2, 0));
  f.entityBytes(Bytes().i8(fmt::kJump).i8(0).i16(8).i32(int64_t(fmt::kJumpToExtras)));
  for (int i = 0; i < 100; ++i)
    f.extraBytes(f.encode(line(0, 0, 0, i, 3, 0)));
  const std::string bytes = f.build();
  const struct {
    bool recovering;
    const char* shown;
  } cases[] = {{false, "start Loading .dwg file..."}, {true, "start Recovering .dwg file..."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    host.meter = RecordingMeter();
    KvSmartPtr<KvDbDatabase> db =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    db->databaseImpl()->hostServices_ = &host;
    const KvSmartPtr<NamedStream> stream = streamOf(bytes);
    KvDbAuditInfo audit;
    KvSmartPtr<KvDbFilerController> loader;
    if (c.recovering) {
      loader = KvDwgR12Recover::createInstance();
      loader->setAuditInfo(&audit);
    } else {
      loader = KvDwgR12Loader::createInstance();
    }
    loader->setStream(stream.get());
    loader->attachDatabase(db.get(), nullptr);
    EXPECT_EQ(entitiesOf(db->modelSpaceBlockId()).size(), 400u);
    const std::vector<std::string> expected = {c.shown, "stop", "released"};
    EXPECT_EQ(host.meter.log, expected);
    EXPECT_GE(host.meter.steps, 95);
    EXPECT_LE(host.meter.steps, 100);
  }
}

// A load that fails gives the meter back as well.
TEST_F(DwgR12Loader, AFailedLoadStopsTheMeter) {
  R12File f = sampleFile();
  Record bad = line(0, 0, 0, 1, 0, 0);
  bad.layer = 40;  // names no layer of the two
  f.entity(bad);
  EXPECT_EQ(loadError(f.build()), eInvalidIndex);
  const std::vector<std::string> expected = {"start Loading .dwg file...", "stop", "released"};
  EXPECT_EQ(host.meter.log, expected);
}

// The Release 12 family drawings of the development corpus (never copied into the project):
// every entity the record walk read is in the drawing, kind by kind. Skipped without the corpus.
TEST_F(DwgR12Loader, CorpusDrawingsHoldEveryEntityTheWalkRead) {
  const std::filesystem::path folder =
      std::filesystem::path(kvDxfProbePath()).parent_path().parent_path() / ".." / "shared" /
      "corpus-dev" / "dwg";
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no development corpus";
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 6 && name.compare(0, 5, "AC100") == 0 && name[5] >= '1' && name[5] <= '9')
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  // Record kinds and the classes the drawing holds them as.
  auto kindOf = [](const std::string& c) -> int {
    if (c == "AcDbLine") return fmt::kLine;
    if (c == "AcDbPoint") return fmt::kPoint;
    if (c == "AcDbCircle") return fmt::kCircle;
    if (c == "AcDbText") return fmt::kText;
    if (c == "AcDbArc") return fmt::kArc;
    if (c == "AcDbTrace") return fmt::kTrace;
    if (c == "AcDbSolid") return fmt::kSolid;
    if (c == "AcDbBlockReference" || c == "AcDbMInsertBlock") return fmt::kInsert;
    if (c == "AcDbAttributeDefinition") return fmt::kAttDef;
    if (c == "AcDb2dPolyline" || c == "AcDb3dPolyline" || c == "AcDbPolygonMesh" ||
        c == "AcDbPolyFaceMesh")
      return fmt::kPolyline;
    if (c == "AcDbFace") return fmt::kFace3d;
    if (c.find("Dimension") != std::string::npos) return fmt::kDimension;
    if (c == "AcDbViewport") return fmt::kViewport;
    return 0;
  };
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    KvSmartPtr<KvDwgR12Loader> loader;
    const KvSmartPtr<KvDbDatabase> db = load(bytes, &loader);
    std::map<int, int> read;
    const std::vector<int32_t>& counts = loader->entityCounts();
    for (const int kind : {1, 2, 3, 7, 8, 9, 11, 14, 15, 19, 22, 23, 24})
      if (counts[size_t(kind)]) read[kind] = counts[size_t(kind)];
    if (counts[fmt::kLine3d]) read[fmt::kLine] += counts[fmt::kLine3d];
    std::map<int, int> held;
    const auto blocks = KvDbSymbolTable::query(db->blockTableId().openOrThrow().get());
    for (auto it = blocks->newIterator(); !it->done(); it->step())
      for (const auto& entity : entitiesOf(it->recordId()))
        if (const int kind = kindOf(entity->dynamicClass()->className().toAnsi())) ++held[kind];
    EXPECT_EQ(held, read);
    std::string summary;
    for (const auto& [kind, n] : read)
      summary += " " + std::to_string(kind) + ":" + std::to_string(n);
    std::cout << "[ corpus   ] " << path.filename().string() << ": kind:count" << summary << "\n";
  }
}

}  // namespace

}  // namespace kvdwgr12loadertest

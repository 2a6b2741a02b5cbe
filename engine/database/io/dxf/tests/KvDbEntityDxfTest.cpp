#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvDbEntity.h"
#include "KvDbEntityImpl.h"
#include "KvDbRecordingHost.h"
#include "KvDbTestEntity.h"
#include "KvDxfTestFiles.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvTestSupport.h"

namespace kvdbentitydxftest {

namespace {

using Groups = std::vector<std::pair<int, std::string>>;

std::string narrow(const KvString& s) {
  std::string out;
  for (int32_t i = 0; i < s.length(); ++i)
    out += char(s.charAt(i));
  return out;
}

class EntityDxf : public ::testing::Test {
 protected:
  // The runtime and the core module run for the whole test program (KvDxfTestFiles.cpp).
  void SetUp() override {
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    database->databaseImpl()->hostServices_ = &host;
    drawing = std::make_unique<KvDbTestDrawing>(database.get());
  }
  void TearDown() override {
    drawing.reset();
    loader = nullptr;
    writer = nullptr;
    database = nullptr;
  }
  KvDbObjectId addEntity(KvDbObjectId owner) {
    return database->addObject(KvDbTestEntity::create().get(), owner);
  }
  static KvDbEntityImpl* implOf(KvDbObjectId id) {
    return KvDbEntityImpl::of(KvDbEntity::cast(id.openOrThrow().get()).get());
  }
  KvSmartPtr<KvDbAsciiDxfFilerImpl> writerFiler(KvStreamBuf* stream, KvDb::DwgVersion version) {
    writer = KvDbDxfWriter::createInstance();
    writer->setStream(stream);
    writer->attachDatabase(database.get(), nullptr);
    writer->setVersion(version, 0);
    KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
    filer->setController(writer.get());
    return filer;
  }
  // Every group after the object's own, each value as its text.
  Groups entityGroups(const std::string& text, bool fromMarker = true) {
    const KvSmartPtr<KvMemoryStream> stream = kvTestStreamOf(text);
    KvSmartPtr<KvDbAsciiDxfFilerImpl> filer =
        kvTestFiler<KvDbAsciiDxfFilerImpl>(stream.get(), KvDb::kDwgAC1015);
    Groups groups;
    bool started = !fromMarker;
    while (true) {
      const int code = filer->nextGroupCode();
      KvString value;
      filer->readString(value);
      std::string t = narrow(value);
      t.erase(0, t.find_first_not_of(' '));
      if (code == 0 && t == "EOF") break;
      if (code == 100 && t == "AcDbEntity") started = true;
      if (started) groups.emplace_back(code, t);
    }
    return groups;
  }
  std::string write(KvDbObjectId id, KvDb::DwgVersion version) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = writerFiler(stream.get(), version);
    id.openOrThrow()->writeDxf(*filer);
    filer->writeString(0, KvString(u"EOF"));
    return kvTestStreamBytes(*stream);
  }
  KvResult read(KvDbObjectId id, const std::string& text, KvDbAuditInfo* audit = nullptr) {
    const KvSmartPtr<KvMemoryStream> stream = kvTestStreamOf(text + "  0\nEOF\n");
    loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(database.get(), nullptr);
    loader->setVersion(KvDb::kDwgAC1015, 0);
    loader->setCurrentObjectId(id);
    loader->setAuditInfo(audit);
    KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
    filer->setController(loader.get());
    return id.openOrThrow(KvDb::openForWriting)->readDxf(*filer);
  }

  KvDbRecordingHost host;
  KvSmartPtr<KvDbDatabase> database;
  std::unique_ptr<KvDbTestDrawing> drawing;
  KvSmartPtr<KvDbDxfWriter> writer;
  KvSmartPtr<KvDbDxfLoader> loader;
};

TEST_F(EntityDxf, CommonGroupsFollowTheVersion) {
  const KvDbObjectId id = addEntity(drawing->modelSpace);
  {
    KvDbEntityImpl* e = implOf(id);
    e->layerId_ = drawing->walls;
    e->linetypeId_ = drawing->continuous;
    e->color_.assignColorIndex(1);
    e->transparency_ = 0x0200007F;
    e->lineWeightIndex_ = 11;
    e->entityFlags_ = KvDbEntityFlags::kNoReceiveShadows;
  }
  const Groups head = {{100, "AcDbEntity"}, {8, "Walls"}};
  const struct {
    KvDb::DwgVersion version;
    Groups tail;
  } kCases[] = {
      {KvDb::kDwgAC1012, {{6, "CONTINUOUS"}, {62, "1"}}},
      {KvDb::kDwgAC1014, {{6, "CONTINUOUS"}, {62, "1"}}},
      {KvDb::kDwgAC1015, {{6, "Continuous"}, {62, "1"}, {370, "50"}}},
      {KvDb::kDwgAC1018, {{6, "Continuous"}, {62, "1"}, {440, "33554559"}, {370, "50"}}},
      {KvDb::kDwgAC1021,
       {{6, "Continuous"}, {62, "1"}, {440, "33554559"}, {370, "50"}, {284, "1"}}},
      {KvDb::kDwgAC1032,
       {{6, "Continuous"}, {62, "1"}, {440, "33554559"}, {370, "50"}, {284, "1"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.version));
    Groups expected = head;
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(entityGroups(write(id, c.version)), expected);
  }
  // R12 and older hold only the classic entity classes: this one writes nothing there.
  EXPECT_TRUE(entityGroups(write(id, KvDb::kDwgAC1009), false).empty());
}

TEST_F(EntityDxf, PaperSpaceInvisibilityAndPlotStyleGroups) {
  const KvDbObjectId id = addEntity(drawing->paperSpace);
  {
    KvDbEntityImpl* e = implOf(id);
    e->entityFlags_ = KvDbEntityFlags::kInvisible;
    e->linetypeScale_ = 2.0;
    e->plotStyleType_ = 2;
  }
  const Groups expected = {{100, "AcDbEntity"}, {67, "1"},   {8, "0"},
                           {60, "1"},           {48, "2.0"}, {380, "2"}};
  EXPECT_EQ(entityGroups(write(id, KvDb::kDwgAC1015)), expected);
}

TEST_F(EntityDxf, CustomClassesCarryTheirGraphics) {
  KvRxClassDescription d;
  d.name = KvString(u"KvTestCustomEntity");
  d.parent = KvDbEntity::staticClass();
  d.dxfClassName = KvString(u"KVTESTCUSTOM");
  KvRxClass* custom = kvrxRegisterClass(d);
  database->addDrawingClass(custom, false);
  KvDbObjectId id;
  {
    const auto e = KvDbTestEntity::create();
    e->ownClass = custom;
    id = database->addObject(e.get(), drawing->modelSpace);
  }
  const uint8_t bytes[] = {0xAB, 0x01, 0xFF};
  std::copy(bytes, bytes + 3, implOf(id)->graphicsBuffer(3));
  const struct {
    KvDb::DwgVersion version;
    int countCode;
  } kCases[] = {{KvDb::kDwgAC1021, 92}, {KvDb::kDwgAC1024, 160}};
  for (const auto& c : kCases) {
    const Groups groups = entityGroups(write(id, c.version));
    ASSERT_GE(groups.size(), 2u);
    EXPECT_EQ(groups[groups.size() - 2], (std::pair<int, std::string>{c.countCode, "3"}));
    EXPECT_EQ(groups.back(), (std::pair<int, std::string>{310, "AB01FF"}));
  }
  // Read back, the chunks become the stored graphics.
  const KvDbObjectId copy = addEntity(drawing->modelSpace);
  implOf(copy)->graphicsBuffer(0);
  ASSERT_EQ(read(copy, "100\nAcDbEntity\n  8\n0\n 92\n3\n310\nAB01FF\n"), eOk);
  const KvArray<uint8_t>& g = implOf(copy)->graphicsData();
  EXPECT_EQ(std::vector<uint8_t>(g.begin(), g.end()), std::vector<uint8_t>(bytes, bytes + 3));
  static_cast<KvDbTestEntity*>(id.openOrThrow().get())->ownClass = nullptr;
  kvrxUnregisterClass(custom);
}

TEST_F(EntityDxf, ReadingFindsPaddedLayersAndMovesBetweenSpaces) {
  const KvDbObjectId id = addEntity(KvDbObjectId());
  const std::string text =
      "330\n" + narrow(drawing->modelSpace.handle().toHexText()) +
      "\n100\nAcDbEntity\n 67\n1\n  8\n  Walls \n  6\nDASHED\n 62\n3\n 48\n2.5\n 60\n1\n"
      "370\n35\n440\n33554559\n284\n2\n380\n2\n";
  ASSERT_EQ(read(id, text), eOk);
  const KvDbEntityImpl* e = implOf(id);
  EXPECT_EQ(id.openOrThrow()->ownerObjectId(), drawing->paperSpace);
  EXPECT_EQ(e->layerId_, drawing->walls);
  EXPECT_EQ(e->linetypeId_, drawing->dashed);
  EXPECT_EQ(e->color_.indexValue(), 3);
  EXPECT_EQ(e->linetypeScale_, 2.5);
  EXPECT_TRUE(e->entityFlags_ & KvDbEntityFlags::kInvisible);
  EXPECT_EQ(kvdbEntityLineWeightFromIndex(e->lineWeightIndex_), 35);
  EXPECT_EQ(e->transparency_, 0x0200007Fu);
  EXPECT_EQ(e->entityFlags_ & KvDbEntityFlags::kShadowBits, 2);
  EXPECT_EQ(e->plotStyleType_, 2);
  EXPECT_EQ(e->setFlags_, KvDbEntitySetFlags::kAllFromFile);

  // An owner in paper space without group 67 ends up in model space.
  const KvDbObjectId other = addEntity(KvDbObjectId());
  ASSERT_EQ(read(other, "330\n" + narrow(drawing->paperSpace.handle().toHexText()) +
                            "\n100\nAcDbEntity\n  8\n0\n"),
            eOk);
  EXPECT_EQ(other.openOrThrow()->ownerObjectId(), drawing->modelSpace);
}

TEST_F(EntityDxf, UnknownNamesAreResolvedOrRepaired) {
  // A linetype the table lacks becomes ByLayer, reported to the audit.
  KvDbRecordingAudit audit;
  audit.setFixErrors(true);
  const KvDbObjectId id = addEntity(drawing->modelSpace);
  ASSERT_EQ(read(id, "100\nAcDbEntity\n  8\nGhost\n  6\nNOSUCH\n", &audit), eOk);
  EXPECT_EQ(implOf(id)->linetypeId_, drawing->byLayer);
  ASSERT_EQ(audit.errors.size(), 1u);
  EXPECT_NE(
      audit.errors[0].find("LineType name \"NOSUCH\"|Invalid|Set to default LineType \"ByLayer\""),
      std::string::npos)
      << audit.errors[0];

  // The missing layer waits for the end of the load.
  EXPECT_TRUE(implOf(id)->layerId_.isNull());
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  if (classes && classes->lookup(KvString(u"AcDbLayerTableRecord")).get()) {
    loader->runDxfLoadResolvers();
    EXPECT_EQ(kvdbRecordNameOf(implOf(id)->layerId_), KvString(u"Ghost"));
    return;
  }
  // Without the layer record class the host is told and the entity stays on layer "0".
  loader->runDxfLoadResolvers();
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_NE(host.warnings[0].find("AcDbLayerTableRecord is not registered"), std::string::npos);
  EXPECT_TRUE(implOf(id)->layerId_.isNull());

  // A layer that exists when the resolver runs is taken; an erased entity is left alone.
  const KvDbObjectId later = addEntity(drawing->modelSpace);
  const KvDbObjectId gone = addEntity(drawing->modelSpace);
  ASSERT_EQ(read(later, "100\nAcDbEntity\n  8\nLate\n"), eOk);
  KvSmartPtr<KvDbDxfLoader> first = loader;
  ASSERT_EQ(read(gone, "100\nAcDbEntity\n  8\nLate\n"), eOk);
  const KvDbObjectId late =
      KvDbTestDrawing::addRecord(database.get(), drawing->layerTable, u"Late");
  gone.openOrThrow(KvDb::openForWriting)->setErased(true);
  first->runDxfLoadResolvers();
  loader->runDxfLoadResolvers();
  EXPECT_EQ(implOf(later)->layerId_, late);
}

// One load reads many entities naming the same layers, and remembers what it found: after
// every change to the table the layer read must still be the one the table's own search gives.
TEST_F(EntityDxf, LayersFoundByNameFollowChangesToTheTableDuringOneLoad) {
  loader = KvDbDxfLoader::createInstance();
  loader->attachDatabase(database.get(), nullptr);
  loader->setVersion(KvDb::kDwgAC1015, 0);
  auto change = [&](const std::string& what) {
    if (what.empty() || what == "add") return;
    const KvDbObjectPtr open = drawing->walls.openOrThrow(KvDb::openForWriting);
    KvDbSymbolTableRecord* walls = KvDbSymbolTableRecord::cast(open.get()).get();
    if (what == "rename") walls->putName(KvString(u"Gone"));
    if (what == "rename back") walls->putName(KvString(u"Walls"));
    if (what == "erase") EXPECT_EQ(walls->setErased(true), eOk);
  };
  auto tableSearch = [&](const char16_t* name) {
    return KvDbSymbolTable::cast(drawing->layerTable.openOrThrow().get())
        ->fetchRecordId(KvString(name));
  };
  KvDbObjectId second;
  // What the read must give besides agreeing with the search: 'W' the first Walls record, '-'
  // nothing yet, 'S' the second, '?' whichever of the two the table prefers.
  struct Step {
    const char* change;
    const char16_t* name;
    char expected;
  };
  const Step steps[] = {
      {"", u"Walls", 'W'},       {"", u"WALLS", 'W'}, {"", u"Walls", 'W'},
      {"rename", u"Walls", '-'}, {"", u"Gone", 'W'},  {"rename back", u"Walls", 'W'},
      {"add", u"Walls", '?'},    {"", u"walls", '?'}, {"erase", u"Walls", 'S'},
      {"", u"WALLS", 'S'},       {"", u"Gone", '-'},
  };
  for (const Step& step : steps) {
    change(step.change);
    if (std::string(step.change) == "add")
      second = KvDbTestDrawing::addRecord(database.get(), drawing->layerTable, u"walls",
                                          KvDbLayerTableRecord::staticClass());
    // Each name is read by several entities so that all but the first meet what was remembered.
    for (int copy = 0; copy < 3; ++copy) {
      const KvDbObjectId id = addEntity(drawing->modelSpace);
      const KvSmartPtr<KvMemoryStream> stream = kvTestStreamOf(
          "100\nAcDbEntity\n  8\n" + narrow(KvString(step.name)) + "\n  0\nEOF\n");
      loader->setStream(stream.get());
      loader->setCurrentObjectId(id);
      KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
      filer->setController(loader.get());
      ASSERT_EQ(id.openOrThrow(KvDb::openForWriting)->readDxf(*filer), eOk);
      // A name the table lacks waits for the end of the load (the null id meanwhile).
      const KvDbObjectId layer = implOf(id)->layerId_;
      const std::string where =
          "after \"" + std::string(step.change) + "\", reading " + narrow(KvString(step.name));
      EXPECT_EQ(layer, tableSearch(step.name)) << where;
      if (step.expected == 'W') EXPECT_EQ(layer, drawing->walls) << where;
      if (step.expected == '-') EXPECT_TRUE(layer.isNull()) << where;
      if (step.expected == 'S') EXPECT_EQ(layer, second) << where;
      if (step.expected == '?') EXPECT_TRUE(layer == drawing->walls || layer == second) << where;
    }
  }
}

TEST_F(EntityDxf, Release12FieldsArePlainGroups) {
  const KvDbObjectId id = addEntity(drawing->paperSpace);
  {
    KvDbEntityImpl* e = implOf(id);
    e->linetypeId_ = drawing->continuous;
    e->color_.assignColorIndex(2);
  }
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(1024);
  KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = writerFiler(stream.get(), KvDb::kDwgAC1009);
  id.openOrThrow()->writeR12DxfFields(*filer);
  filer->writeString(0, KvString(u"EOF"));
  const Groups expected = {
      {5, narrow(id.handle().toHexText())}, {67, "1"}, {8, "0"}, {6, "CONTINUOUS"}, {62, "2"}};
  EXPECT_EQ(entityGroups(kvTestStreamBytes(*stream), false), expected);
}

// An entity that counts the opens of its kind, standing for a polyline between its vertices and
// their block.
class CountedOwner : public KvDbTestEntity {
 public:
  static KvSmartPtr<CountedOwner> create() {
    return KvSmartPtr<CountedOwner>(new CountedOwner(), kvAdopt);
  }
  KvResult openHook(KvDb::OpenMode mode) override {
    ++opens;
    return KvDbEntity::openHook(mode);
  }
  static inline int opens = 0;
};

TEST_F(EntityDxf, Release12SpaceOfAnOwnedEntityIsFoundWithoutOpeningItsOwners) {
  const KvDbObjectId otherBlock = database->addObject(KvDbTestOwner::create().get());
  struct Case {
    const char* name;
    KvDbObjectId above;  // what owns the owner
    bool erasedOwner;
    bool paper;
    int opens;  // of the owner's hook, by the walk
  };
  const Case cases[] = {
      {"owner in paper space", drawing->paperSpace, false, true, 0},
      {"owner in model space", drawing->modelSpace, false, false, 0},
      {"owner in another block", otherBlock, false, false, 0},
      // An erased owner is refused as before its hook, and the refusal ends the walk in no space.
      {"erased owner in paper space", drawing->paperSpace, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId owner = database->addObject(CountedOwner::create().get(), c.above);
    const KvDbObjectId id = addEntity(owner);
    if (c.erasedOwner)
      ASSERT_EQ(owner.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(1024);
    KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = writerFiler(stream.get(), KvDb::kDwgAC1009);
    const KvDbObjectPtr entity = id.openOrThrow();
    CountedOwner::opens = 0;
    entity->writeR12DxfFields(*filer);
    EXPECT_EQ(CountedOwner::opens, c.opens);
    filer->writeString(0, KvString(u"EOF"));
    Groups expected = {{5, narrow(id.handle().toHexText())}, {8, "0"}};
    if (c.paper) expected.insert(expected.begin() + 1, {67, "1"});
    EXPECT_EQ(entityGroups(kvTestStreamBytes(*stream), false), expected);
  }
}

}  // namespace

}  // namespace kvdbentitydxftest

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryWithDefault.h"
#include "KvDbDwgClassMap.h"
#include "KvDbEnsureDefaults.h"
#include "KvDbEntitiesModule.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLayerTableRecordImpl.h"
#include "KvDbLinetypeTable.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbObjectsTestRuntime.h"
#include "KvDbPlaceHolder.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbUndoFiler.h"
#include "KvDbViewportTable.h"
#include "KvGiModule.h"
#include "KvTestSupport.h"

namespace kvdbdefaultcontentstest {

namespace {

// Stands in for the entities module: records the multileader style checks.
class StyleCheckingModule : public KvDbEntitiesModule {
 public:
  void onLoad() override {}
  void onUnload() override {}
  void auditDatabase(KvDbDatabase*, KvDbAuditInfo*) override {}
  std::unique_ptr<KvAuditInfo> newAuditInfo() override { return nullptr; }
  void ensureCurrentMLeaderStyle(KvDbDatabase* database, KvDbAuditInfo* info) override {
    checks.push_back({database, info});
  }
  std::vector<std::pair<KvDbDatabase*, KvDbAuditInfo*>> checks;
};

// Stands in for the dimension-block recompute module: counts its loads.
class RecomputeStandIn : public KvRxModule {
 public:
  void onLoad() override { ++loads; }
  void onUnload() override {}
  static inline int loads = 0;
};

// The dimension style table, registered under its DWG type as its own class would be, so that
// the tables after it get their handles and the ensured defaults find it.
class DimStyleTableImpl : public KvDbSymbolTableImpl {
 public:
  bool acceptsRecordClass(const KvRxClass*) const override { return true; }
  KvString tableDxfName() const override { return KvString(u"DIMSTYLE"); }
};
class DimStyleTable : public KvDbSymbolTable {
 public:
  DimStyleTable() : KvDbSymbolTable(new DimStyleTableImpl()) {}
  KvRxClass* dynamicClass() const override {
    return kvdbBuiltinClass(KvDbBuiltinType::kDimStyleTable);
  }
  static KvRxObjectPtr make() { return KvRxObjectPtr(new DimStyleTable(), kvAdopt); }
};

struct Report {
  KvString name, value, validation, defaultText;
  bool operator==(const Report&) const = default;
};
void PrintTo(const Report& r, std::ostream* os) {
  *os << testing::PrintToString(r.name) << " " << testing::PrintToString(r.value) << " "
      << testing::PrintToString(r.validation) << " " << testing::PrintToString(r.defaultText);
}
class RecordingAuditInfo : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString& name, const KvString& value, const KvString& validation,
                      const KvString& defaultValue) override {
    reports.push_back({name, value, validation, defaultValue});
  }
  std::vector<Report> reports;
};

class DefaultContents : public ::testing::Test {
 protected:
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kKvGiModuleName, kvgiModuleEntry},
      {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
      {kvdbEntitiesModuleName, KvRxStaticModule<StyleCheckingModule>::entry},
      {u"RecomputeDimBlock", KvRxStaticModule<RecomputeStandIn>::entry},
      {nullptr, nullptr},
  };
  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbObjectsModuleName)).get(), nullptr);
    kvdbRegisterBuiltinClass(KvDbBuiltinType::kDimStyleTable, &DimStyleTable::make,
                             KvDbSymbolTable::staticClass());
  }
  void TearDown() override {
    kvdbUnregisterBuiltinClass(KvDbBuiltinType::kDimStyleTable);
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxDynamicLinker()->closeModule(KvString(kvdbObjectsModuleName));
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  static KvSmartPtr<KvDbDatabase> newDrawing(int32_t measurement) {
    KvSmartPtr<KvDbDatabase> db =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    db->createDefaultObjects(measurement);
    return db;
  }
  static StyleCheckingModule& entities() {
    return dynamic_cast<StyleCheckingModule&>(
        *kvrxLoadModuleByName(KvString(kvdbEntitiesModuleName)));
  }
  static KvDbSymbolTablePtr openTable(KvDbObjectId id) {
    return KvDbSymbolTable::cast(id.openOrThrow(KvDb::openForReading).get());
  }
  static KvDbObjectId entryOf(KvDbObjectId dictionary, const KvChar* key) {
    return KvDbDictionary::cast(dictionary.openOrThrow(KvDb::openForReading).get())
        ->idFor(KvString(key));
  }
  static KvDbObjectId linetype(KvDbDatabase* db, const KvChar* name) {
    return openTable(db->linetypeTableId())->fetchRecordId(KvString(name));
  }
  static KvDbObjectId blockBeginOf(KvDbObjectId block) {
    return KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForReading).get())
        ->blockBeginId();
  }
  static KvDbObjectId blockEndOf(KvDbObjectId block) {
    return KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForReading).get())->blockEndId();
  }
  // The ordinary linetype records in table order.
  static std::vector<KvString> linetypeNames(KvDbDatabase* db) {
    std::vector<KvString> names;
    for (KvDbObjectId id : openTable(db->linetypeTableId())->tableImpl()->items_)
      if (!id.objectErased()) names.push_back(kvdbRecordNameOf(id));
    return names;
  }

  KvFakeSystemServices services;
};

TEST_F(DefaultContents, NewDrawingObjectsTakeTheFormatsHandles) {
  const KvSmartPtr<KvDbDatabase> db = newDrawing(1);
  const KvDbHeader::DatabaseIds& ids = db->databaseImpl()->header_.ids;
  const KvDbObjectId named = ids.namedObjectsDictionary;
  const KvDbObjectId plotStyles = entryOf(named, u"ACAD_PLOTSTYLENAME");
  const KvDbObjectId regApps = ids.regAppTable;
  struct Slot {
    uint64_t handle;
    KvDbObjectId expected;  // null: no object has the handle
  };
  const Slot slots[] = {
      {0x1, ids.blockTable},
      {0x2, ids.layerTable},
      {0x3, ids.textStyleTable},
      {0x4, KvDbObjectId()},
      {0x5, ids.linetypeTable},
      {0x6, ids.viewTable},
      {0x7, ids.ucsTable},
      {0x8, ids.viewportTable},
      {0x9, regApps},
      {0xA, ids.dimStyleTable},
      {0xB, ids.vxTable},
      {0xC, named},
      {0xD, entryOf(named, u"ACAD_GROUP")},
      {0xE, plotStyles},
      {0xF, entryOf(plotStyles, u"Normal")},
      {0x10, kvdbZeroLayerId(db.get())},
      {0x11, openTable(ids.textStyleTable)->fetchRecordId(KvString(u"Standard"))},
      {0x12, openTable(regApps)->fetchRecordId(KvString(u"ACAD"))},
      {0x13, KvDbObjectId()},
      {0x14, db->byBlockLinetypeId()},
      {0x15, db->byLayerLinetypeId()},
      {0x16, db->continuousLinetypeId()},
      {0x17, entryOf(named, u"ACAD_MLINESTYLE")},
      {0x18, KvDbObjectId()},  // the "Standard" multiline style's place
      {0x19, entryOf(named, u"ACAD_PLOTSETTINGS")},
      {0x1A, entryOf(named, u"ACAD_LAYOUT")},
      {0x1B, ids.paperSpaceBlock},
      {0x1C, blockBeginOf(ids.paperSpaceBlock)},
      {0x1D, blockEndOf(ids.paperSpaceBlock)},
      {0x1E, entryOf(entryOf(named, u"ACAD_LAYOUT"), u"Layout1")},
      {0x1F, ids.modelSpaceBlock},
      {0x20, blockBeginOf(ids.modelSpaceBlock)},
      {0x21, blockEndOf(ids.modelSpaceBlock)},
      {0x22, entryOf(entryOf(named, u"ACAD_LAYOUT"), u"Model")},
  };
  for (const Slot& s : slots) {
    SCOPED_TRACE(testing::Message() << "handle 0x" << std::hex << s.handle);
    const KvDbObjectId found = db->getObjectIdByHandle(KvDbHandle(s.handle));
    EXPECT_EQ(found, s.expected);
    if (!s.expected.isNull()) {
      EXPECT_FALSE(found.isNull());
    }
  }
  EXPECT_EQ(ids.dimStyleTable.handle().value(), 0xAu);
  // A second paper space block follows, named by the block table.
  const auto second =
      KvDbBlockTableRecord::query(db->getObjectIdByHandle(KvDbHandle(0x23)).openOrThrow().get());
  ASSERT_NE(second.get(), nullptr);
  EXPECT_NE(second->fetchName(), KvString(u"*Model_Space"));
  EXPECT_EQ(kvdbRecordNameOf(ids.modelSpaceBlock), KvString(u"*Model_Space"));
  EXPECT_EQ(kvdbRecordNameOf(ids.paperSpaceBlock), KvString(u"*Paper_Space"));
  // HANDSEED stays above every handle given out.
  const KvDbObjectId active =
      KvDbViewportTable::query(ids.viewportTable.openOrThrow(KvDb::openForReading).get())
          ->activeViewportId();
  ASSERT_FALSE(active.isNull());
  EXPECT_GT(db->nextHandleSeed().value(), active.handle().value());
}

// Visual styles come before the materials, so every visual style has a lower handle than every
// material, whichever measurement.
TEST_F(DefaultContents, VisualStylesTakeTheirHandlesBeforeTheMaterials) {
  for (const int32_t measurement : {0, 1}) {
    SCOPED_TRACE(measurement);
    const KvSmartPtr<KvDbDatabase> db = newDrawing(measurement);
    const KvDbObjectId named = db->databaseImpl()->header_.ids.namedObjectsDictionary;
    auto handlesIn = [&](const KvChar* key) {
      std::vector<uint64_t> handles;
      const KvDbObjectId dictionary = entryOf(named, key);
      if (dictionary.isNull()) return handles;
      const KvDbDictionaryPtr d = KvDbDictionary::cast(dictionary.openOrThrow().get());
      for (auto it = d->createIterator(); !it->atEnd(); it->advance())
        handles.push_back(it->id().handle().value());
      return handles;
    };
    const std::vector<uint64_t> styles = handlesIn(u"ACAD_VISUALSTYLE");
    const std::vector<uint64_t> materials = handlesIn(u"ACAD_MATERIAL");
    ASSERT_FALSE(styles.empty());
    ASSERT_EQ(materials.size(), 3u);
    EXPECT_LT(*std::max_element(styles.begin(), styles.end()),
              *std::min_element(materials.begin(), materials.end()));
  }
}

TEST_F(DefaultContents, MeasurementChoosesTheStandardStyleHeights) {
  struct Case {
    int32_t measurement;
    double lastHeight;
  };
  for (const Case& c : {Case{1, 2.5}, Case{0, 0.2}}) {
    SCOPED_TRACE(c.measurement);
    const KvSmartPtr<KvDbDatabase> db = newDrawing(c.measurement);
    const KvDbHeader::Variables& vars = db->databaseImpl()->header_.vars;
    EXPECT_EQ(vars.MEASUREMENT, c.measurement);
    const KvDbObjectId standard =
        openTable(db->textStyleTableId())->fetchRecordId(KvString(u"Standard"));
    const auto style = KvDbTextStyleTableRecord::query(standard.openOrThrow().get());
    EXPECT_EQ(style->fetchPriorSize(), c.lastHeight);
    EXPECT_EQ(style->fetchTextSize(), 0.0);
    EXPECT_EQ(style->fetchWidthFactor(), 1.0);
    EXPECT_EQ(style->fetchObliqueAngle(), 0.0);
    EXPECT_FALSE(style->isBackwards());
    EXPECT_FALSE(style->isUpsideDown());
    EXPECT_EQ(style->fetchFileName(), KvString(u"txt"));
    EXPECT_EQ(vars.TEXTSTYLE, standard);
    EXPECT_EQ(db->databaseImpl()->header_.dim.dimtxsty, standard);
    EXPECT_EQ(vars.CLAYER, kvdbZeroLayerId(db.get()));
    EXPECT_EQ(vars.CELTYPE, db->byLayerLinetypeId());
  }
}

TEST_F(DefaultContents, StandardRecordsAndDictionariesAreWired) {
  const KvSmartPtr<KvDbDatabase> db = newDrawing(0);
  const KvDbObjectId plotStyles = entryOf(db->namedObjectsDictionaryId(), u"ACAD_PLOTSTYLENAME");
  const auto withDefault =
      KvDbDictionaryWithDefault::cast(plotStyles.openOrThrow(KvDb::openForReading).get());
  const KvDbObjectId normal = entryOf(plotStyles, u"Normal");
  EXPECT_EQ(withDefault->defaultId(), normal);
  EXPECT_TRUE(normal.openOrThrow()->dynamicClass()->derivesFrom(KvDbPlaceHolder::staticClass()));
  const auto layer = KvDbLayerTableRecord::query(kvdbZeroLayerId(db.get()).openOrThrow().get());
  EXPECT_EQ(layer->fetchPlotStyleNameId(), normal);
  const auto continuous =
      KvDbLinetypeTableRecord::query(db->continuousLinetypeId().openOrThrow().get());
  EXPECT_EQ(continuous->fetchName(), KvString(u"Continuous"));
  EXPECT_EQ(continuous->fetchDescription(), KvString(u"Solid line"));
  EXPECT_EQ(linetypeNames(db.get()), (std::vector<KvString>{KvString(u"Continuous")}));

  const KvDbHeader::Variables& vars = db->databaseImpl()->header_.vars;
  EXPECT_EQ(vars.TDUUPDATE.julianDay(), vars.TDUCREATE.julianDay());
  EXPECT_EQ(vars.TDUUPDATE.msecPastMidnight(), vars.TDUCREATE.msecPastMidnight() + 1);

  ASSERT_EQ(entities().checks.size(), 1u);
  EXPECT_EQ(entities().checks[0].first, db.get());
  EXPECT_EQ(entities().checks[0].second, nullptr);
}

TEST_F(DefaultContents, PlotStyleNameDictionaryIsMadeWithItsNormalDefaultWithoutUndo) {
  const KvSmartPtr<KvDbDatabase> db = newDrawing(0);
  const KvDbObjectId named = db->namedObjectsDictionaryId();
  const KvDbObjectId original = db->plotStyleNameDictionaryId(false);
  EXPECT_EQ(original, entryOf(named, u"ACAD_PLOTSTYLENAME"));

  // Removed from the named objects dictionary and erased: without create nothing comes back.
  {
    const KvDbDictionaryPtr dictionary =
        KvDbDictionary::cast(named.openOrThrow(KvDb::openForWriting).get());
    ASSERT_EQ(dictionary->removeKey(KvString(u"ACAD_PLOTSTYLENAME")), original);
    ASSERT_EQ(original.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  }
  EXPECT_TRUE(db->plotStyleNameDictionaryId(false).isNull());

  db->startUndoStep();
  const size_t recordsBefore = db->databaseImpl()->undoFiler_->recordCount();
  const KvDbObjectId made = db->plotStyleNameDictionaryId(true);
  ASSERT_FALSE(made.isNull());
  EXPECT_NE(made, original);
  EXPECT_EQ(entryOf(named, u"ACAD_PLOTSTYLENAME"), made);
  EXPECT_EQ(db->plotStyleNameDictionaryId(false), made);
  const auto withDefault =
      KvDbDictionaryWithDefault::cast(made.openOrThrow(KvDb::openForReading).get());
  const KvDbObjectId normal = entryOf(made, u"Normal");
  EXPECT_EQ(withDefault->entryCount(), 1);
  EXPECT_EQ(withDefault->defaultId(), normal);
  EXPECT_TRUE(normal.openOrThrow()->dynamicClass()->derivesFrom(KvDbPlaceHolder::staticClass()));
  EXPECT_EQ(db->databaseImpl()->undoFiler_->recordCount(), recordsBefore);

  // A drawing without a named objects dictionary has no plot style names, even when asked to
  // make them.
  const KvSmartPtr<KvDbDatabase> bare =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  EXPECT_TRUE(bare->plotStyleNameDictionaryId(true).isNull());
}

TEST_F(DefaultContents, ANewDrawingLoadsTheDimensionBlockRecomputeAndALoadDoesNot) {
  const struct {
    const char* what;
    bool loading;
    int loads;
  } cases[] = {
      // A file being read brings its dimension blocks; the reader decides on the recompute.
      {"loading a file", true, 0},
      {"new drawing", false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecomputeStandIn::loads = 0;
    KvSmartPtr<KvDbDatabase> db =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    db->databaseImpl()->isLoadingFlag_ = c.loading;
    db->createDefaultObjects(0);
    db->databaseImpl()->isLoadingFlag_ = false;
    EXPECT_EQ(RecomputeStandIn::loads, c.loads);
    EXPECT_EQ(kvrxDynamicLinker()->findModule(KvString(u"RecomputeDimBlock")) != nullptr,
              c.loads > 0);
  }
}

TEST_F(DefaultContents, LoadingADwgFileLeavesTheFilesOwnRecordsToIt) {
  KvSmartPtr<KvDbDatabase> db =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  KvDbDatabaseImpl* impl = db->databaseImpl();
  impl->isLoadingFlag_ = true;
  impl->readFormat_ = 0;
  impl->loadingVersion_ = KvDb::DwgVersion(16);
  impl->header_.vars.INSUNITS = 4;
  db->createDefaultObjects(1);
  impl->isLoadingFlag_ = false;
  EXPECT_EQ(kvdbRecordNameOf(db->modelSpaceBlockId()), KvString(u"$MODEL_SPACE"));
  EXPECT_EQ(kvdbRecordNameOf(db->paperSpaceBlockId()), KvString(u"$PAPER_SPACE"));
  EXPECT_TRUE(kvdbZeroLayerId(db.get()).isNull());
  EXPECT_TRUE(openTable(db->textStyleTableId())->fetchRecordId(KvString(u"Standard")).isNull());
  EXPECT_TRUE(openTable(db->regAppTableId())->fetchRecordId(KvString(u"ACAD")).isNull());
  EXPECT_TRUE(db->continuousLinetypeId().isNull());
  EXPECT_FALSE(db->byBlockLinetypeId().isNull());
  EXPECT_FALSE(db->byLayerLinetypeId().isNull());
  EXPECT_EQ(impl->header_.vars.INSUNITS, 0);
  EXPECT_TRUE(impl->header_.vars.CLAYER.isNull());
  // While loading, neither the active viewport nor the entities module's check.
  EXPECT_TRUE(KvDbViewportTable::query(db->viewportTableId().openOrThrow().get())
                  ->activeViewportId()
                  .isNull());
  EXPECT_TRUE(entities().checks.empty());
}

TEST_F(DefaultContents, EnsuringWithoutABlockTableIsRefused) {
  const KvSmartPtr<KvDbDatabase> db = newDrawing(0);
  db->databaseImpl()->header_.ids.blockTable = KvDbObjectId();
  RecordingAuditInfo info;
  EXPECT_EQ(errorRaisedBy([&] { kvdbEnsureDefaultContents(db->databaseImpl(), &info, true); }),
            eMissingSymbolTable);
  EXPECT_TRUE(info.reports.empty());
}

TEST_F(DefaultContents, MissingContinuousIsReportedAndMadeWhenFixing) {
  for (bool fixing : {false, true}) {
    SCOPED_TRACE(fixing);
    // A drawing read from a file that has no "Continuous" (the record cannot be erased).
    KvSmartPtr<KvDbDatabase> db =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    db->databaseImpl()->isLoadingFlag_ = true;
    db->databaseImpl()->readFormat_ = 0;
    db->createDefaultObjects(0);
    db->databaseImpl()->isLoadingFlag_ = false;
    ASSERT_TRUE(linetype(db.get(), u"Continuous").isNull());
    RecordingAuditInfo info;
    info.setFixErrors(fixing);
    kvdbEnsureDefaultRecords(db.get(), &info, false);
    const Report expected{KvString(u"AcDbLinetypeTable"), KvString(u"LineType Continuous missing"),
                          KvString(), KvString(u"Created")};
    ASSERT_FALSE(info.reports.empty());
    EXPECT_EQ(info.reports[0], expected);
    const KvDbObjectId made = linetype(db.get(), u"Continuous");
    EXPECT_EQ(made.isNull(), !fixing);
    if (fixing) {
      EXPECT_EQ(db->continuousLinetypeId(), made);
      EXPECT_EQ(KvDbLinetypeTableRecord::query(made.openOrThrow().get())->fetchDescription(),
                KvString(u"Solid line"));
      EXPECT_GE(info.numFixes(), 1);
    } else {
      EXPECT_EQ(info.numFixes(), 0);
    }
  }
}

TEST_F(DefaultContents, RecordsAFileLeftOutAreReportedInOrderAndMadeWhenFixing) {
  for (bool fixing : {false, true}) {
    SCOPED_TRACE(fixing);
    KvSmartPtr<KvDbDatabase> db =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    KvDbDatabaseImpl* impl = db->databaseImpl();
    impl->isLoadingFlag_ = true;
    impl->readFormat_ = 0;
    db->createDefaultObjects(1);
    impl->isLoadingFlag_ = false;
    // As the file's header gives them; a new style takes TEXTSIZE as its last height.
    impl->header_.vars.MEASUREMENT = 1;
    impl->header_.vars.TEXTSIZE = 2.5;
    RecordingAuditInfo info;
    info.setFixErrors(fixing);
    kvdbEnsureDefaultRecords(db.get(), &info, false);
    std::vector<KvString> values;
    for (const Report& r : info.reports)
      values.push_back(r.value);
    // The application table's own report about "ACAD" comes last.
    ASSERT_EQ(values.size(), 5u);
    values.pop_back();
    EXPECT_EQ(values, (std::vector<KvString>{KvString(u"LineType Continuous missing"),
                                             KvString(u"TextStyle Standard missing"),
                                             KvString(u"DimensionStyle Standard missing"),
                                             KvString(u"Viewport *Active missing")}));
    // Everything but the dimension style, whose class is not here, is made when fixing.
    EXPECT_EQ(info.numFixes(), fixing ? 4 : 0);
    const KvDbObjectId standard =
        openTable(db->textStyleTableId())->fetchRecordId(KvString(u"Standard"));
    EXPECT_EQ(standard.isNull(), !fixing);
    EXPECT_EQ(impl->header_.vars.TEXTSTYLE, standard);
    EXPECT_EQ(impl->header_.dim.dimtxsty, standard);
    if (fixing) {
      const auto style = KvDbTextStyleTableRecord::query(standard.openOrThrow().get());
      EXPECT_EQ(style->fetchPriorSize(), 2.5);
      EXPECT_EQ(style->fetchFileName(), KvString(u"txt"));
    }
    EXPECT_EQ(KvDbViewportTable::query(db->viewportTableId().openOrThrow().get())
                  ->activeViewportId()
                  .isNull(),
              !fixing);
    EXPECT_EQ(openTable(db->regAppTableId())->fetchRecordId(KvString(u"ACAD")).isNull(), !fixing);
  }
}

TEST_F(DefaultContents, ContinuousFoundSecondIsReportedAndMovedFirst) {
  for (bool fixing : {false, true}) {
    SCOPED_TRACE(fixing);
    const KvSmartPtr<KvDbDatabase> db = newDrawing(0);
    {
      const KvSmartPtr<KvDbLinetypeTableRecord> dashed = KvDbLinetypeTableRecord::createInstance();
      dashed->putName(KvString(u"DASHED"));
      const KvDbSymbolTablePtr table =
          KvDbSymbolTable::cast(db->linetypeTableId().openOrThrow(KvDb::openForWriting).get());
      table->moveRecordToFront(table->addRecord(dashed.get()));
    }
    ASSERT_EQ(linetypeNames(db.get()),
              (std::vector<KvString>{KvString(u"DASHED"), KvString(u"Continuous")}));
    RecordingAuditInfo info;
    info.setFixErrors(fixing);
    kvdbEnsureDefaultRecords(db.get(), &info, !fixing);
    ASSERT_FALSE(info.reports.empty());
    EXPECT_EQ(info.reports[0], (Report{KvString(u"AcDbLinetypeTable"),
                                       KvString(u"LineType Continuous has invalid index 1"),
                                       KvString(u"Not 0"), KvString(u"Set to 0")}));
    EXPECT_EQ(linetypeNames(db.get()).front(), KvString(fixing ? u"Continuous" : u"DASHED"));
  }
}

TEST_F(DefaultContents, CompleteDrawingNeedsNoRepairBeyondTheMissingClasses) {
  const KvSmartPtr<KvDbDatabase> db = newDrawing(1);
  RecordingAuditInfo info;
  info.setFixErrors(true);
  kvdbEnsureDefaultContents(db->databaseImpl(), &info, true);
  // Only what this program cannot make yet: a dimension style and the multiline style.
  std::vector<KvString> values;
  for (const Report& r : info.reports)
    values.push_back(r.value);
  EXPECT_EQ(values, (std::vector<KvString>{KvString(u"DimensionStyle Standard missing"),
                                           KvString(u"MLineStyle Standard missing")}));
  EXPECT_EQ(info.numFixes(), 0);
}

// A standard dictionary the drawing lacks is named by the audit and, when fixing, made and
// counted, so that the conversion's audit line says so; a load makes sure of it quietly, as it
// brings a drawing of a version without it up to the later ones.
TEST_F(DefaultContents, AMissingStandardDictionaryIsNamedAndCountedOnlyByTheAudit) {
  for (const char16_t* key : {u"ACAD_GROUP", u"ACAD_PLOTSETTINGS", u"ACAD_PLOTSTYLENAME"})
    for (const int way : {0, 1, 2}) {
      const bool fixing = way != 0;
      const bool load = way == 2;
      SCOPED_TRACE(std::string(KvString(key).toAnsi()) + (load ? " load" : fixing ? " fixing" : " dry"));
      const KvSmartPtr<KvDbDatabase> db = newDrawing(0);
      const KvDbObjectId named = db->namedObjectsDictionaryId();
      {
        const KvDbDictionaryPtr dictionary =
            KvDbDictionary::cast(named.openOrThrow(KvDb::openForWriting).get());
        const KvDbObjectId held = dictionary->removeKey(KvString(key));
        ASSERT_FALSE(held.isNull());
        ASSERT_EQ(held.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
      }
      RecordingAuditInfo info;
      info.setFixErrors(fixing);
      if (load)
        kvdbEnsureDefaultDictionaries(db.get(), &info, true);
      else
        kvdbEnsureDefaultContents(db->databaseImpl(), &info, fixing);
      std::vector<KvString> reported;
      for (const Report& r : info.reports)
        if (r.value.indexOf(u"dictionary missing") >= 0) reported.push_back(r.value);
      if (load)
        EXPECT_TRUE(reported.empty());
      else
        EXPECT_EQ(reported, std::vector<KvString>{KvString(key) + u" dictionary missing"});
      // The multiline style "Standard", whose class is not here, is reported and not made.
      EXPECT_EQ(info.numFixes(), way == 1 ? 1 : 0);
      const KvDbObjectId made = entryOf(named, key);
      EXPECT_EQ(made.isNull() || made.objectErased(), !fixing);
    }
}

}  // namespace

}  // namespace kvdbdefaultcontentstest

// The audit of the common entity properties, of block references (scale factors, erased and
// missing blocks) and of the multiple insert's grid, on drawings with the real modules and their
// default contents; and the transformed copies of block references.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbAuditController.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockReferenceImpl.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbEntitiesTestRuntime.h"
#include "KvDbEntityAudit.h"
#include "KvDbEntityImpl.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLine.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbMInsertBlock.h"
#include "KvDbMaterial.h"
#include "KvDbObjectsModule.h"
#include "KvDbScaleList.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvFakeSystemServices.h"
#include "KvGeMatrix3d.h"
#include "KvGiClasses.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace kvdbentityaudittest {

namespace {

using Scale = std::array<double, 3>;

// The report lines as "value|validation|fix".
class RecordingAudit : public KvDbAuditInfo {
 public:
  explicit RecordingAudit(bool fixing) { setFixErrors(fixing); }
  void printErrorText(const KvString& name, const KvString& value, const KvString& validation,
                      const KvString& fix) override {
    names.push_back(name.toAnsi());
    lines.push_back(std::string(value.toAnsi()) + "|" + validation.toAnsi() + "|" + fix.toAnsi());
  }
  std::vector<std::string> names;
  std::vector<std::string> lines;
};

class EntityAudit : public ::testing::Test {
 public:
  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(
        kvdbStartEntitiesTestRuntime(&services, {kvdbEntitiesModuleName, kvdbObjectsModuleName}));
    newDrawing();
  }
  void TearDown() override {
    db = nullptr;
    kvdbStopEntitiesTestRuntime();
  }

  void newDrawing() {
    db = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    db->createDefaultObjects(0);
  }

  template <class T>
  static KvSmartPtr<T> open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvSmartPtr<T>::queryFrom(id.openOrThrow(mode).get());
  }
  KvSmartPtr<KvDbSymbolTable> table(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return open<KvDbSymbolTable>(id, mode);
  }
  KvDbObjectId addToModelSpace(KvDbEntity* entity) {
    return open<KvDbBlockTableRecord>(db->modelSpaceBlockId(), KvDb::openForWriting)
        ->addEntity(entity);
  }
  KvDbObjectId addLine() {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putEndPoint(KvGePoint3d(1, 2, 0));
    return addToModelSpace(line.get());
  }
  KvDbObjectId addRecord(KvDbObjectId tableId, KvDbSymbolTableRecord* record,
                         const char16_t* name) {
    record->putName(KvString(name));
    return table(tableId, KvDb::openForWriting)->addRecord(record);
  }
  KvDbObjectId addMaterial(const char16_t* name) {
    const KvSmartPtr<KvDbMaterial> material =
        KvDbMaterial::cast(KvDbMaterial::staticClass()->newInstance().get());
    return open<KvDbDictionary>(db->materialDictionaryId(true), KvDb::openForWriting)
        ->store(KvString(name), material.get());
  }
  KvDbObjectId addBlock(const char16_t* name) {
    return addRecord(db->blockTableId(), KvDbBlockTableRecord::createInstance().get(), name);
  }
  template <class T = KvDbBlockReference>
  KvDbObjectId addReference(KvDbObjectId block) {
    const KvSmartPtr<T> reference = T::createInstance();
    reference->putBlockRecordId(block);
    return addToModelSpace(reference.get());
  }
  int32_t blockCount() {
    int32_t n = 0;
    for (auto it = table(db->blockTableId())->newIterator(); !it->done(); it->step())
      ++n;
    return n;
  }

  // The object audited alone, opened as the audit opens it.
  static void audit(KvDbObjectId id, KvAuditInfo& info) {
    id.openOrThrow(info.isFixing() ? KvDb::openForWriting : KvDb::openForReading)
        ->auditObject(info);
  }

  KvFakeSystemServices services;
  KvSmartPtr<KvDbDatabase> db;
};

// --- common entity properties -------------------------------------------------------------------

struct PropertyCase {
  const char* what;
  // Damages the line (open for write) in the drawing of the test.
  std::function<void(EntityAudit&, KvDbLine&)> damage;
  std::string line;  // the report, "value|validation|fix"
  // Holds for the line after the audit with fixing.
  std::function<void(EntityAudit&, const KvDbLine&)> repaired;
};

KvDbObjectId recordOf(KvDbObjectId tableId, const char16_t* name) {
  return KvSmartPtr<KvDbSymbolTable>::queryFrom(tableId.openOrThrow().get())
      ->fetchRecordId(KvString(name));
}

const std::vector<PropertyCase>& propertyCases() {
  static const std::vector<PropertyCase> cases = {
      {"linetype scale below 0", [](EntityAudit&, KvDbLine& l) { l.putLinetypeScale(-2.5); },
       "LinetypeScale - -2.5|Not >0|Set to 1",
       [](EntityAudit&, const KvDbLine& l) { EXPECT_EQ(l.fetchLinetypeScale(), 1.0); }},
      {"linetype scale 0", [](EntityAudit&, KvDbLine& l) { l.putLinetypeScale(0.0); },
       "LinetypeScale - 0|Not >0|Set to 1",
       [](EntityAudit&, const KvDbLine& l) { EXPECT_EQ(l.fetchLinetypeScale(), 1.0); }},
      {"colour none", [](EntityAudit&, KvDbLine& l) { l.putColorIndex(257); },
       "Color index 257|Not 1..255, ByBlock, or ByLayer|Set to ByLayer",
       [](EntityAudit&, const KvDbLine& l) { EXPECT_EQ(l.fetchColorIndex(), 256); }},
      {"erased layer",
       [](EntityAudit& t, KvDbLine& l) {
         const KvDbObjectId gone = t.addRecord(
             t.db->layerTableId(), KvDbLayerTableRecord::createInstance().get(), u"Gone");
         ASSERT_EQ(l.putLayerId(gone), eOk);
         t.open<KvDbObject>(gone, KvDb::openForWriting)->setErased(true);
       },
       "",  // the handle differs by drawing: checked apart
       [](EntityAudit& t, const KvDbLine& l) {
         EXPECT_EQ(l.layerObjectId(), recordOf(t.db->layerTableId(), u"0"));
       }},
      {"erased linetype",
       [](EntityAudit& t, KvDbLine& l) {
         const KvDbObjectId gone = t.addRecord(
             t.db->linetypeTableId(), KvDbLinetypeTableRecord::createInstance().get(), u"GONE");
         l.putLinetypeId(gone);
         t.open<KvDbObject>(gone, KvDb::openForWriting)->setErased(true);
       },
       "",
       [](EntityAudit& t, const KvDbLine& l) {
         EXPECT_EQ(l.fetchLinetypeId(), t.db->byLayerLinetypeId());
       }},
      {"plot style not in ACAD_PLOTSTYLENAME",
       [](EntityAudit& t, KvDbLine& l) {
         // Any live object stands for a plot style the dictionary does not hold.
         KvDbEntityImpl::of(&l)->putPlotStyleName(3, t.db->layerTableId(), false);
       },
       "",
       [](EntityAudit&, const KvDbLine& l) {
         EXPECT_EQ(l.fetchPlotStyleNameType(), 0);
         EXPECT_TRUE(KvDbEntityImpl::of(&l)->plotStyleId().isNull());
       }},
      {"material outside ACAD_MATERIAL",
       [](EntityAudit& t, KvDbLine& l) {
         const KvSmartPtr<KvDbMaterial> loose =
             KvDbMaterial::cast(KvDbMaterial::staticClass()->newInstance().get());
         l.putMaterialId(t.db->addObject(loose.get()));
       },
       "",
       [](EntityAudit& t, const KvDbLine& l) {
         EXPECT_EQ(l.fetchMaterialId(), t.db->byLayerMaterialId());
         EXPECT_EQ(KvDbEntityImpl::of(&l)->materialKind(), 0);
       }},
      {"material id naming a table",
       [](EntityAudit& t, KvDbLine& l) {
         // An object that stays in memory, of another class.
         KvDbEntityImpl::of(&l)->putStoredMaterialId(t.db->layerTableId());
       },
       "",
       [](EntityAudit& t, const KvDbLine& l) {
         EXPECT_EQ(l.fetchMaterialId(), t.db->byLayerMaterialId());
         EXPECT_EQ(KvDbEntityImpl::of(&l)->materialKind(), 0);
       }},
      {"erased material of ACAD_MATERIAL",
       [](EntityAudit& t, KvDbLine& l) {
         const KvDbObjectId steel = t.addMaterial(u"Steel");
         ASSERT_EQ(l.putMaterialId(steel), eOk);
         t.open<KvDbObject>(steel, KvDb::openForWriting)->setErased(true);
       },
       "",
       [](EntityAudit& t, const KvDbLine& l) {
         EXPECT_EQ(l.fetchMaterialId(), t.db->byLayerMaterialId());
         EXPECT_EQ(KvDbEntityImpl::of(&l)->materialKind(), 0);
       }},
  };
  return cases;
}

TEST_F(EntityAudit, CommonPropertiesAreReportedAndRepairedOnlyWhenFixing) {
  for (const PropertyCase& c : propertyCases()) {
    for (const bool fixing : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (fixing ? " fixing" : " checking"));
      newDrawing();
      const KvDbObjectId id = addLine();
      c.damage(*this, *open<KvDbLine>(id, KvDb::openForWriting));
      const std::vector<uint8_t> before = [&] {
        // The line's own state: a check without fixing must leave it as it was.
        const KvSmartPtr<KvDbLine> l = open<KvDbLine>(id);
        return std::vector<uint8_t>{uint8_t(l->fetchColorIndex() & 0xFF),
                                    uint8_t(l->fetchPlotStyleNameType())};
      }();
      RecordingAudit info(fixing);
      audit(id, info);
      ASSERT_EQ(info.lines.size(), c.what == std::string("colour none") ? 2u : 1u);
      if (!c.line.empty()) {
        EXPECT_EQ(info.lines[0], c.line);
      }
      EXPECT_EQ(info.numErrors(), 1);
      EXPECT_EQ(info.numFixes(), fixing ? 1 : 0);
      const KvSmartPtr<KvDbLine> l = open<KvDbLine>(id);
      if (fixing) {
        c.repaired(*this, *l);
        // Repaired is repaired: the next audit finds nothing.
        RecordingAudit again(true);
        audit(id, again);
        EXPECT_EQ(again.lines, std::vector<std::string>());
        EXPECT_EQ(again.numErrors(), 0);
      } else {
        EXPECT_EQ(uint8_t(l->fetchColorIndex() & 0xFF), before[0]);
        EXPECT_EQ(uint8_t(l->fetchPlotStyleNameType()), before[1]);
      }
    }
  }
}

// The whole pass walks every entity's own fields: a huge real of the entity base or of the line,
// and an extension dictionary that names another owner, are each one finding of the pass, mended
// only when fixing (the real to 0, the owner to the line), whichever way the walk reaches them.
TEST_F(EntityAudit, TheWholePassFindsHugeRealsAndWrongOwnersOfEveryEntity) {
  const struct {
    const char* what;
    std::function<void(EntityAudit&, KvDbLine&)> damage;
    // Whether the damage is still there.
    std::function<bool(EntityAudit&, const KvDbLine&)> damaged;
  } kCases[] = {
      {"huge linetype scale",
       [](EntityAudit&, KvDbLine& l) { l.entityImpl()->linetypeScale_ = 1e100; },
       [](EntityAudit&, const KvDbLine& l) {
         EXPECT_TRUE(l.fetchLinetypeScale() == 1e100 || l.fetchLinetypeScale() == 0);
         return l.fetchLinetypeScale() != 0;
       }},
      {"huge start point",
       [](EntityAudit&, KvDbLine& l) { l.putStartPoint(KvGePoint3d(-1e100, 2, 3)); },
       [](EntityAudit&, const KvDbLine& l) {
         const KvGePoint3d p = l.fetchStartPoint();
         EXPECT_TRUE(p.x == -1e100 || p.x == 0);
         EXPECT_EQ(p.y, 2);
         EXPECT_EQ(p.z, 3);
         return p.x != 0;
       }},
      {"extension dictionary of another owner",
       [](EntityAudit& t, KvDbLine& l) {
         l.ensureExtensionDictionary();
         l.extensionDictionaryId()
             .openOrThrow(KvDb::openForWriting)
             ->assignOwnerId(t.db->modelSpaceBlockId());
       },
       [](EntityAudit&, const KvDbLine& l) {
         return l.extensionDictionaryId().openOrThrow()->ownerObjectId() != l.id();
       }},
  };
  for (const bool fixing : {false, true}) {
    // What the pass finds in the same drawing with a sound line: the default contents may have
    // findings of their own.
    newDrawing();
    addLine();
    RecordingAudit sound(fixing);
    kvdbAuditDatabase(db.get(), sound);
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.what) + (fixing ? " fixing" : " checking"));
      newDrawing();
      const KvDbObjectId id = addLine();
      c.damage(*this, *open<KvDbLine>(id, KvDb::openForWriting));
      ASSERT_TRUE(c.damaged(*this, *open<KvDbLine>(id)));
      RecordingAudit info(fixing);
      kvdbAuditDatabase(db.get(), info);
      EXPECT_EQ(info.numErrors(), sound.numErrors() + 1);
      EXPECT_EQ(info.numFixes(), sound.numFixes() + (fixing ? 1 : 0));
      EXPECT_EQ(info.lines.size(), sound.lines.size() + 1);
      EXPECT_EQ(c.damaged(*this, *open<KvDbLine>(id)), !fixing);
    }
  }
}

// A material named by its kind alone, or stored as an entry of ACAD_MATERIAL, is sound; one of
// the standard materials erased leaves the entities naming it by their kind reported.
TEST_F(EntityAudit, MaterialsNamedByKindOrByStoredEntryAuditClean) {
  struct Case {
    const char* what;
    uint8_t kind;
    const char16_t* stored;  // entry of ACAD_MATERIAL stored in the entity, or none
  };
  const Case cases[] = {
      {"ByLayer by kind", 0, nullptr},      {"ByBlock by kind", 1, nullptr},
      {"Global by kind", 2, nullptr},       {"Global stored", 2, u"Global"},
      {"own material stored", 0, u"Brick"},
  };
  for (const Case& c : cases) {
    for (const bool fixing : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (fixing ? " fixing" : " checking"));
      newDrawing();
      const KvDbObjectId brick = addMaterial(u"Brick");
      const KvDbObjectId id = addLine();
      KvDbObjectId stored;
      if (c.stored) {
        const KvSmartPtr<KvDbDictionary> materials =
            open<KvDbDictionary>(db->materialDictionaryId(false));
        stored = materials->idFor(KvString(c.stored));
        ASSERT_FALSE(stored.isNull());
      }
      {
        const KvSmartPtr<KvDbLine> l = open<KvDbLine>(id, KvDb::openForWriting);
        KvDbEntityImpl::of(l.get())->putStoredMaterialId(stored);
        KvDbEntityImpl::of(l.get())->setMaterialKind(c.kind);
      }
      for (int pass = 0; pass < 2; ++pass) {
        RecordingAudit info(fixing);
        audit(id, info);
        EXPECT_EQ(info.lines, std::vector<std::string>());
        EXPECT_EQ(info.numErrors(), 0);
      }
      const KvSmartPtr<KvDbLine> l = open<KvDbLine>(id);
      EXPECT_EQ(KvDbEntityImpl::of(l.get())->materialId(), stored);
      EXPECT_EQ(KvDbEntityImpl::of(l.get())->materialKind(), c.kind);
      EXPECT_FALSE(brick.isNull());
    }
  }
}

// The class of a sound material, once found, is not taken for that of every object named next:
// in one drawing, whatever order the entities come in, the one naming an object of another
// class as its material is reported and the others are not.
TEST_F(EntityAudit, AMaterialOfAnotherClassIsReportedBesideSoundOnes) {
  const auto putMaterial = [&](KvDbObjectId line, KvDbObjectId material) {
    const KvSmartPtr<KvDbLine> l = open<KvDbLine>(line, KvDb::openForWriting);
    KvDbEntityImpl::of(l.get())->putStoredMaterialId(material);
    KvDbEntityImpl::of(l.get())->setMaterialKind(0);
  };
  for (const bool strangerFirst : {false, true}) {
    SCOPED_TRACE(strangerFirst ? "the stranger first" : "sound ones first");
    newDrawing();
    const KvDbObjectId brick = addMaterial(u"Brick");
    // An entry of ACAD_MATERIAL, so that its class alone makes it wrong.
    const KvDbObjectId oddity =
        open<KvDbDictionary>(db->materialDictionaryId(false), KvDb::openForWriting)
            ->store(KvString(u"Oddity"), KvDbDictionary::createInstance().get());
    ASSERT_FALSE(oddity.isNull());
    const KvDbObjectId byKind = addLine(), stored = addLine(), stranger = addLine();
    putMaterial(byKind, KvDbObjectId());
    putMaterial(stored, brick);
    putMaterial(stranger, oddity);
    const KvDbObjectId order[] = {strangerFirst ? stranger : byKind, stored,
                                  strangerFirst ? byKind : stranger, stored, stranger};
    std::vector<size_t> reported;
    for (const KvDbObjectId& id : order) {
      RecordingAudit info(false);
      audit(id, info);
      reported.push_back(info.lines.size());
      EXPECT_EQ(info.numErrors(), id == stranger ? 1 : 0);
    }
    const std::vector<size_t> expected =
        strangerFirst ? std::vector<size_t>{1, 0, 0, 0, 1} : std::vector<size_t>{0, 0, 1, 0, 1};
    EXPECT_EQ(reported, expected);
  }
}

TEST_F(EntityAudit, AStandardEntryThatIsNoMaterialIsReportedForTheKindThatNamesIt) {
  struct Case {
    uint8_t kind;
    const char16_t* name;
  };
  for (const Case c : {Case{1, u"ByBlock"}, Case{2, u"Global"}}) {
    SCOPED_TRACE(KvString(c.name).toAnsi());
    newDrawing();
    const KvDbObjectId id = addLine();
    {
      const KvSmartPtr<KvDbLine> l = open<KvDbLine>(id, KvDb::openForWriting);
      KvDbEntityImpl::of(l.get())->putStoredMaterialId(KvDbObjectId());
      KvDbEntityImpl::of(l.get())->setMaterialKind(c.kind);
    }
    // The standard entry's place taken by an object of another class.
    KvDbObjectId stranger;
    {
      const KvSmartPtr<KvDbDictionary> materials =
          open<KvDbDictionary>(db->materialDictionaryId(false), KvDb::openForWriting);
      ASSERT_FALSE(materials->removeKey(KvString(c.name)).isNull());
      stranger = materials->store(KvString(c.name), KvDbDictionary::createInstance().get());
    }
    ASSERT_FALSE(stranger.isNull());
    RecordingAudit info(true);
    audit(id, info);
    ASSERT_EQ(info.lines.size(), 1u);
    EXPECT_NE(info.lines[0].find(stranger.handleText().toAnsi()), std::string::npos)
        << info.lines[0];
    EXPECT_EQ(info.numFixes(), 1);
    const KvSmartPtr<KvDbLine> l = open<KvDbLine>(id);
    EXPECT_EQ(l->fetchMaterialId(), db->byLayerMaterialId());
    EXPECT_EQ(KvDbEntityImpl::of(l.get())->materialKind(), 0);
  }
}

TEST_F(EntityAudit, APlotStyleByIdWithoutAnIdIsTheDefaultEntry) {
  const KvDbObjectId id = addLine();
  KvDbEntityImpl::of(open<KvDbLine>(id, KvDb::openForWriting).get())
      ->putPlotStyleName(3, KvDbObjectId(), false);
  RecordingAudit info(true);
  audit(id, info);
  EXPECT_EQ(info.lines, std::vector<std::string>());
  EXPECT_EQ(info.numErrors(), 0);
  const KvSmartPtr<KvDbLine> l = open<KvDbLine>(id);
  EXPECT_EQ(l->fetchPlotStyleNameType(), 3);
  const KvSmartPtr<KvDbDictionary> styles =
      open<KvDbDictionary>(db->plotStyleNameDictionaryId(false));
  EXPECT_EQ(styles->keyOfId(l->fetchPlotStyleNameId()), KvString(u"Normal"));
}

TEST_F(EntityAudit, ReferencesThatDoNotOpenAreNamedByHandle) {
  const KvDbObjectId id = addLine();
  const KvDbObjectId gone =
      addRecord(db->layerTableId(), KvDbLayerTableRecord::createInstance().get(), u"Gone");
  {
    const KvSmartPtr<KvDbLine> l = open<KvDbLine>(id, KvDb::openForWriting);
    ASSERT_EQ(l->putLayerId(gone), eOk);
    KvDbEntityImpl::of(l.get())->putPlotStyleName(3, db->layerTableId(), false);
  }
  open<KvDbObject>(gone, KvDb::openForWriting)->setErased(true);
  RecordingAudit info(false);
  audit(id, info);
  const std::string layerHandle = gone.handleText().toAnsi();
  const std::string styleHandle = db->layerTableId().handleText().toAnsi();
  EXPECT_EQ(info.lines, (std::vector<std::string>{
                            "PlotStyleName Id " + styleHandle + "|Invalid|Set to ByLayer",
                            "Layer Id " + layerHandle + "|Invalid|Set to default Layer \"0\""}));
  EXPECT_EQ(info.numErrors(), 2);
  // Without fixing the entity keeps its ids.
  EXPECT_EQ(open<KvDbLine>(id)->layerObjectId(), gone);
  // The report names the entity.
  for (const std::string& name : info.names)
    EXPECT_EQ(name, std::string(open<KvDbLine>(id)->dynamicClass()->className().toAnsi()) +
                        id.handleText().toAnsi());
}

TEST_F(EntityAudit, ColorChecksPassZeroTo256AndRepairTheRest) {
  const struct {
    int16_t index;
    bool passes;
  } cases[] = {{0, true}, {7, true}, {256, true}, {257, false}, {-1, false}, {300, false}};
  for (const auto& c : cases) {
    for (const bool fixing : {false, true}) {
      SCOPED_TRACE(std::to_string(c.index) + (fixing ? " fixing" : ""));
      RecordingAudit info(fixing);
      int16_t index = c.index;
      EXPECT_EQ(kvdbAuditColorIndex(index, info, nullptr), c.passes);
      EXPECT_EQ(index, c.passes || !fixing ? c.index : 256);
      EXPECT_EQ(info.numErrors(), c.passes ? 0 : 1);
      EXPECT_EQ(info.numFixes(), c.passes || !fixing ? 0 : 1);
      if (!c.passes) {
        ASSERT_EQ(info.names.size(), 1u);
        EXPECT_EQ(info.names[0], "");  // no object, no name
      }
    }
  }
  // Colour values that the colour class can hold pass, whatever their method.
  RecordingAudit info(true);
  KvCmColor indexed, rgb, byLayer;
  indexed.setIndexColor(255);
  rgb.assignRgb(1, 2, 3);
  byLayer.setIndexColor(256);
  for (KvCmColor* color : {&indexed, &rgb, &byLayer}) {
    const uint32_t before = color->packedColor();
    EXPECT_TRUE(kvdbAuditColorValueCall(*color, info, nullptr));
    EXPECT_EQ(color->packedColor(), before);
  }
  EXPECT_EQ(info.numErrors(), 0);
}

// --- block references ---------------------------------------------------------------------------

TEST_F(EntityAudit, ScaleFactorsOutOfRangeAreRepairedWhetherOrNotFixing) {
  const struct {
    Scale stored;
    Scale audited;
    bool repaired;
  } cases[] = {
      {{0, 2, 1e100}, {1, 2, 1}, true},
      {{1e-15, 1, 1}, {1, 1, 1}, true},
      {{1.1e-15, 1, 1}, {1.1e-15, 1, 1}, false},
      {{-3, 1, -1e98}, {-3, 1, -1e98}, false},
  };
  const KvDbObjectId block = addBlock(u"DOOR");
  for (const auto& c : cases) {
    for (const bool fixing : {false, true}) {
      SCOPED_TRACE(std::to_string(c.stored[0]) + (fixing ? " fixing" : ""));
      const KvDbObjectId id = addReference(block);
      open<KvDbBlockReference>(id, KvDb::openForWriting)->referenceImpl()->scale_ = c.stored;
      RecordingAudit info(fixing);
      audit(id, info);
      EXPECT_EQ(open<KvDbBlockReference>(id)->fetchScaleFactors(), c.audited);
      EXPECT_EQ(info.numErrors(), c.repaired ? 1 : 0);
      EXPECT_EQ(info.numFixes(), c.repaired ? 1 : 0);
      if (c.repaired) {
        ASSERT_EQ(info.lines.size(), 1u);
        EXPECT_EQ(info.lines[0].substr(info.lines[0].find('|')),
                  "|Scale must have no zero components|1.0");
      }
    }
  }
  RecordingAudit info(true);
  const KvDbObjectId id = addReference(block);
  open<KvDbBlockReference>(id, KvDb::openForWriting)->referenceImpl()->scale_ = {0, 2, 1e100};
  audit(id, info);
  EXPECT_EQ(info.lines,
            std::vector<std::string>{
                "Scale has zero component (0 2 1e+100)|Scale must have no zero components|1.0"});
}

// An object taking a reference's identity takes its place in the block's list of references
// only as a reference to the same block; any other leaves the id out of that list.
TEST_F(EntityAudit, TheBlockListFollowsAReferencesIdentityToItsTaker) {
  enum class Taker { kLine, kSameBlock, kOtherBlock };
  const struct {
    Taker taker;
    int inA, inB;  // how often the id is listed by block A and by block B afterwards
  } kCases[] = {{Taker::kLine, 0, 0}, {Taker::kSameBlock, 1, 0}, {Taker::kOtherBlock, 0, 1}};
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(n);
    const std::u16string suffix(1, char16_t(u'0' + n++));
    const KvDbObjectId a = addBlock((u"A" + suffix).c_str());
    const KvDbObjectId b = addBlock((u"B" + suffix).c_str());
    const KvDbObjectId id = addReference(a);
    {
      const KvSmartPtr<KvDbBlockReference> giver = open<KvDbBlockReference>(id, KvDb::openForWriting);
      KvSmartPtr<KvDbEntity> taker;
      if (c.taker == Taker::kLine) {
        taker = KvDbLine::createInstance();
      } else {
        const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::createInstance();
        reference->putBlockRecordId(c.taker == Taker::kSameBlock ? a : b);
        taker = reference;
      }
      giver->passIdentityTo(taker.get(), false, false);
    }
    auto listed = [&](KvDbObjectId block) {
      KvArray<KvDbObjectId> ids;
      open<KvDbBlockTableRecord>(block, KvDb::openForWriting)->blockReferenceIds(ids);
      int count = 0;
      for (int32_t i = 0; i < ids.length(); ++i)
        count += ids[i] == id;
      return count;
    };
    EXPECT_EQ(listed(a), c.inA);
    EXPECT_EQ(listed(b), c.inB);
  }
}

// Each layout roots a search in the key order of the layout dictionary ("Layout1" before
// "Model"), so the reference of a cycle that is removed is the one that closes it as seen from
// the paper space here, not from the model space.
TEST_F(EntityAudit, ACycleOfBlocksIsBrokenWhereTheLayoutsInKeyOrderMeetIt) {
  for (const bool fixing : {false, true}) {
    SCOPED_TRACE(fixing);
    newDrawing();
    const KvDbObjectId a = addBlock(u"A");
    const KvDbObjectId b = addBlock(u"B");
    addReference(a);
    auto referenceIn = [&](KvDbObjectId container, KvDbObjectId block) {
      const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::createInstance();
      reference->putBlockRecordId(block);
      return open<KvDbBlockTableRecord>(container, KvDb::openForWriting)->addEntity(reference.get());
    };
    referenceIn(db->paperSpaceBlockId(), b);
    const KvDbObjectId aToB = referenceIn(a, b);
    const KvDbObjectId bToA = referenceIn(b, a);
    RecordingAudit info(fixing);
    kvdbAuditDatabase(db.get(), info);
    std::vector<std::string> cyclic;
    for (const std::string& line : info.lines)
      if (line.find("is cyclic") != std::string::npos) cyclic.push_back(line);
    EXPECT_EQ(cyclic, std::vector<std::string>{"Reference to Block B is cyclic|Invalid|Removed"});
    EXPECT_EQ(aToB.objectErased(), fixing);
    EXPECT_FALSE(bToA.objectErased());
  }
}

// An audit that fixes leaves the drawing with a scale list: one it emptied of entries of the
// wrong class gets the default scales. An audit that only reports changes nothing.
TEST_F(EntityAudit, AFixingAuditGivesAnEmptiedScaleListTheDefaultScales) {
  for (const bool fixing : {false, true}) {
    SCOPED_TRACE(fixing);
    newDrawing();
    const KvDbObjectId listId = db->scaleListDictionaryId(false);
    ASSERT_FALSE(listId.isNull());
    {
      const KvSmartPtr<KvDbDictionary> list = open<KvDbDictionary>(listId, KvDb::openForWriting);
      std::vector<KvDbObjectId> scales;
      for (auto it = list->createIterator(); !it->atEnd(); it->advance())
        scales.push_back(it->id());
      for (const KvDbObjectId& id : scales)
        id.openOrThrow(KvDb::openForWriting)->setErased(true);
      list->store(KvString(u"NOSCALE"), KvDbDictionary::createInstance().get());
    }
    RecordingAudit info(fixing);
    kvdbAuditDatabase(db.get(), info);
    int32_t live = 0;
    std::vector<std::string> keys;
    for (auto it = open<KvDbDictionary>(listId)->createIterator(); !it->atEnd(); it->advance()) {
      ++live;
      keys.push_back(it->key().toAnsi());
    }
    if (fixing) {
      EXPECT_EQ(live, kvdbDefaultScaleCount);
      EXPECT_EQ(std::count(keys.begin(), keys.end(), "NOSCALE"), 0);
    } else {
      EXPECT_EQ(keys, std::vector<std::string>{"NOSCALE"});
    }
  }
}

TEST_F(EntityAudit, AnErasedBlockIsUnErasedWhenFixing) {
  for (const bool fixing : {false, true}) {
    SCOPED_TRACE(fixing);
    newDrawing();
    const KvDbObjectId block = addBlock(u"DOOR");
    const KvDbObjectId id = addReference(block);
    // As a file holds it: erased, its object still there (an erase without undo would drop it).
    block.stub()->setFlags(KvDbStubFlags::kErased);
    RecordingAudit info(fixing);
    audit(id, info);
    const std::string description =
        "AcDbBlockTableRecord" + std::string(block.handleText().toAnsi());
    EXPECT_EQ(info.lines, std::vector<std::string>{"BlockTableRecord " + description +
                                                   " is erased|Invalid|UnErased"});
    EXPECT_EQ(info.numErrors(), 1);
    EXPECT_EQ(info.numFixes(), fixing ? 1 : 0);
    EXPECT_EQ(block.objectErased(), !fixing);
    EXPECT_EQ(open<KvDbBlockReference>(id)->blockRecordId(), block);
    if (fixing) {
      // The reference is listed with its block again.
      KvArray<KvDbObjectId> references;
      open<KvDbBlockTableRecord>(block)->blockReferenceIds(references);
      EXPECT_EQ(references.length(), 1);
    }
  }
}

TEST_F(EntityAudit, AMissingBlockIsCreatedOnceUnderTheGeneratedName) {
  for (const bool fixing : {false, true}) {
    SCOPED_TRACE(fixing);
    newDrawing();
    const KvDbObjectId id = addReference(KvDbObjectId());
    const int32_t blocks = blockCount();
    RecordingAudit info(fixing);
    audit(id, info);
    EXPECT_EQ(info.lines, std::vector<std::string>{"BlockTableRecord (0)|Invalid|Created"});
    EXPECT_EQ(info.numErrors(), 1);
    EXPECT_EQ(info.numFixes(), fixing ? 1 : 0);
    EXPECT_EQ(blockCount(), blocks + (fixing ? 1 : 0));
    const KvDbObjectId made = open<KvDbBlockReference>(id)->blockRecordId();
    if (!fixing) {
      EXPECT_TRUE(made.isNull());
      continue;
    }
    ASSERT_FALSE(made.isNull());
    const std::string name = open<KvDbBlockTableRecord>(made)->fetchName().toAnsi();
    EXPECT_EQ(name.rfind("$VZ_AUDIT_GENERATED_", 0), 0u) << name;
    // A second audit finds the block and makes no other.
    RecordingAudit again(true);
    audit(id, again);
    EXPECT_EQ(again.numErrors(), 0);
    EXPECT_EQ(blockCount(), blocks + 1);
    // Another reference without block finds the record made for the null id.
    const KvDbObjectId other = addReference(KvDbObjectId());
    RecordingAudit third(true);
    audit(other, third);
    EXPECT_EQ(third.numErrors(), 1);
    EXPECT_EQ(open<KvDbBlockReference>(other)->blockRecordId(), made);
    EXPECT_EQ(blockCount(), blocks + 1);
  }
}

TEST_F(EntityAudit, ADanglingIdOfTheBlockTableGetsTheNewRecordAndTheReferenceKeepsIt) {
  const KvDbObjectId dangling = db->getObjectIdByHandle(KvDbHandle(0x7A7A), true);
  ASSERT_FALSE(dangling.isNull());
  table(db->blockTableId(), KvDb::openForWriting)->tableImpl()->appendLoadedItem(dangling);
  const KvDbObjectId id = addReference(KvDbObjectId());
  open<KvDbBlockReference>(id, KvDb::openForWriting)->referenceImpl()->blockRecordId_ = dangling;
  RecordingAudit info(true);
  audit(id, info);
  EXPECT_EQ(info.numErrors(), 1);
  EXPECT_EQ(open<KvDbBlockReference>(id)->blockRecordId(), dangling);
  const KvSmartPtr<KvDbBlockTableRecord> made = open<KvDbBlockTableRecord>(dangling);
  ASSERT_NE(made.get(), nullptr);
  const std::string name = made->fetchName().toAnsi();
  EXPECT_NE(name.find("7A7A"), std::string::npos) << name;
  EXPECT_EQ(made->ownerObjectId(), db->blockTableId());
  // The table finds the record under its name.
  EXPECT_EQ(table(db->blockTableId())->fetchRecordId(made->fetchName()), dangling);
}

TEST_F(EntityAudit, MultipleInsertCountsBelowOneAreReportedAndSetToOne) {
  const KvDbObjectId block = addBlock(u"DOOR");
  const struct {
    int16_t rows, columns;
    std::vector<std::string> lines;
  } cases[] = {
      {0, 0, {"Number of rows (0)|Not >0|Set to 1", "Number of columns (0)|Not >0|Set to 1"}},
      {-4, 3, {"Number of rows (-4)|Not >0|Set to 1"}},
      {2, 3, {}},
  };
  for (const auto& c : cases) {
    for (const bool fixing : {false, true}) {
      SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.columns) +
                   (fixing ? " fixing" : ""));
      const KvDbObjectId id = addReference<KvDbMInsertBlock>(block);
      {
        const KvSmartPtr<KvDbMInsertBlock> m = open<KvDbMInsertBlock>(id, KvDb::openForWriting);
        m->putRowCount(c.rows);
        m->putColumnCount(c.columns);
      }
      RecordingAudit info(fixing);
      audit(id, info);
      EXPECT_EQ(info.lines, c.lines);
      EXPECT_EQ(info.numErrors(), int32_t(c.lines.size()));
      EXPECT_EQ(info.numFixes(), fixing ? int32_t(c.lines.size()) : 0);
      const KvSmartPtr<KvDbMInsertBlock> m = open<KvDbMInsertBlock>(id);
      EXPECT_EQ(m->fetchRowCount(), fixing && c.rows < 1 ? 1 : c.rows);
      EXPECT_EQ(m->fetchColumnCount(), fixing && c.columns < 1 ? 1 : c.columns);
    }
  }
}

// --- transformed copies -------------------------------------------------------------------------

TEST_F(EntityAudit, TransformedCopiesMoveTheInsertAndScaleTheGrid) {
  const KvDbObjectId block = addBlock(u"DOOR");
  KvGeMatrix3d mirror;
  mirror.entry[0][0] = -1.0;
  const struct {
    const char* what;
    KvGeMatrix3d matrix;
    KvGePoint3d position;
    double rowSpacing, columnSpacing;
  } cases[] = {
      {"scale 2", KvGeMatrix3d::uniformScaleMatrix(2.0), {2, 4, 0}, 6, 10},
      {"mirror in x", mirror, {-1, 2, 0}, 3, -5},
      {"move", KvGeMatrix3d::translationMatrix(KvGeVector3d(5, 0, 0)), {6, 2, 0}, 3, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id = addReference<KvDbMInsertBlock>(block);
    {
      const KvSmartPtr<KvDbMInsertBlock> m = open<KvDbMInsertBlock>(id, KvDb::openForWriting);
      m->putPosition(KvGePoint3d(1, 2, 0));
      m->putRowCount(2);
      m->putColumnCount(4);
      m->putRowSpacing(3);
      m->putColumnSpacing(5);
    }
    const KvSmartPtr<KvDbMInsertBlock> source = open<KvDbMInsertBlock>(id);
    KvSmartPtr<KvDbEntity> copy;
    ASSERT_EQ(source->referenceImpl()->transformedCopyBody(source.get(), c.matrix, copy), eOk);
    const KvSmartPtr<KvDbMInsertBlock> m = KvDbMInsertBlock::cast(copy.get());
    ASSERT_NE(m.get(), nullptr);
    EXPECT_TRUE(m->fetchPosition().isEqualTo(c.position)) << m->fetchPosition().x;
    EXPECT_DOUBLE_EQ(m->fetchRowSpacing(), c.rowSpacing);
    EXPECT_DOUBLE_EQ(m->fetchColumnSpacing(), c.columnSpacing);
    EXPECT_EQ(m->fetchRowCount(), 2);
    EXPECT_EQ(m->fetchColumnCount(), 4);
    EXPECT_EQ(m->blockRecordId(), block);
    // The source stays as it was.
    EXPECT_DOUBLE_EQ(source->fetchColumnSpacing(), 5);
    EXPECT_TRUE(source->fetchPosition().isEqualTo(KvGePoint3d(1, 2, 0)));
  }
  // A plain reference gives a plain reference; a matrix with skewed axes is refused.
  const KvDbObjectId plain = addReference(block);
  const KvSmartPtr<KvDbBlockReference> r = open<KvDbBlockReference>(plain);
  KvSmartPtr<KvDbEntity> copy;
  ASSERT_EQ(r->referenceImpl()->transformedCopyBody(
                r.get(), KvGeMatrix3d::translationMatrix(KvGeVector3d(0, 0, 7)), copy),
            eOk);
  EXPECT_EQ(copy->dynamicClass(), KvDbBlockReference::staticClass());
  EXPECT_DOUBLE_EQ(KvDbBlockReference::cast(copy.get())->fetchPosition().z, 7.0);
  KvGeMatrix3d skew;
  skew.entry[0][1] = 0.5;
  EXPECT_NE(r->referenceImpl()->transformedCopyBody(r.get(), skew, copy), eOk);
  EXPECT_EQ(copy.get(), nullptr);
}

TEST_F(EntityAudit, CurrentScaleFactorsAreTheOwnWithoutContextData) {
  const KvDbObjectId id = addReference(addBlock(u"DOOR"));
  open<KvDbBlockReference>(id, KvDb::openForWriting)->putScaleFactors(2, 3, 4);
  EXPECT_EQ(open<KvDbBlockReference>(id)->referenceImpl()->currentScaleFactors(), (Scale{2, 3, 4}));
}

}  // namespace

}  // namespace kvdbentityaudittest

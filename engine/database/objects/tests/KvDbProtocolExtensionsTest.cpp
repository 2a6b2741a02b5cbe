#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvAbstractViewPE.h"
#include "KvDbBaseProtocolExtensions.h"
#include "KvDbBlockTable.h"
#include "KvDbDatabasePE.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLayoutTestSupport.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbLinetypeTableRecordImpl.h"
#include "KvDbMaterial.h"
#include "KvDbObjectContext.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTables.h"
#include "KvDbViewTableRecord.h"
#include "KvDbVisualStyle.h"
#include "KvGiLinetype.h"
#include "KvGiMaterialTraitsTaker.h"
#include "KvTestSupport.h"

namespace kvdbprotocolextensionstest {

namespace {

// An annotation scale that reports a fixed number of paper units per drawing unit.
class FixedScale : public KvDbObjectContext {
 public:
  explicit FixedScale(double scale) : scale_(scale) {}
  KvString fetchName() const override { return KvString(u"Fixed"); }
  KvResult putName(const KvString&) override { return eNotApplicable; }
  KvDbObjectId uniqueIdentifier() const override { return KvDbObjectId(); }
  KvString collectionName() const override { return KvString(kvdbAnnotationScalesCollection); }
  KvResult getScale(double& scale) const override {
    scale = scale_;
    return eOk;
  }

 private:
  double scale_;
};

// A collection whose current context is the one it was given.
class OneScaleCollection : public KvDbObjectContextCollection {
 public:
  explicit OneScaleCollection(KvDbObjectContext* current) : current_(current) {}
  KvString fetchName() const override { return KvString(kvdbAnnotationScalesCollection); }
  KvDbObjectContextPtr currentContext() override { return current_; }
  KvResult putCurrentContext(const KvDbObjectContext*) override { return eNotApplicable; }
  KvResult addContext(KvDbObjectContext*) override { return eNotApplicable; }
  KvResult removeContext(const KvString&) override { return eNotApplicable; }
  KvResult lockContext(const KvDbObjectContext*) override { return eNotApplicable; }
  KvResult unlockContext() override { return eNotApplicable; }
  bool fetchLockFlag() const override { return false; }
  KvDbObjectContextPtr fetchContext(const KvString&) const override { return current_; }
  bool hasContext(const KvString&) const override { return true; }
  KvSmartPtr<KvDbObjectContextCollectionIterator> newIterator() const override { return nullptr; }

 private:
  KvDbObjectContextPtr current_;
};

class BaseExtensions : public KvDbLayoutTest {
 protected:
  void SetUp() override {
    KvDbLayoutTest::SetUp();
    layers = extensionOf<KvDbBaseLayerPE>(51);
    blocks = extensionOf<KvDbBaseBlockPE>(49);
    databases = KvDbBaseDatabasePE::cast(database.get());
    layouts = KvDbBaseLayoutPE::cast(openLayout(layoutNamed(u"Layout1")).get());
    plotSettings = KvDbSetBasePlotSettingsPE::cast(openLayout(layoutNamed(u"Layout1")).get());
  }
  void TearDown() override {
    layers = nullptr;
    blocks = nullptr;
    databases = nullptr;
    layouts = nullptr;
    plotSettings = nullptr;
    KvDbLayoutTest::TearDown();
  }
  template <class PE>
  static KvSmartPtr<PE> extensionOf(uint16_t type) {
    return KvSmartPtr<PE>(
        static_cast<PE*>(kvdbBuiltinClass(type)->getExtension(PE::staticClass()).get()));
  }
  KvDbObjectId layerZero() const {
    return KvDbSymbolTable::cast(database->layerTableId().openOrThrow().get())
        ->fetchRecordId(KvString(u"0"));
  }
  // A linetype of the drawing with the dashes of the given lengths, the second one rotated
  // absolutely.
  KvDbObjectId addDashedLinetype(const std::vector<double>& dashes) {
    const KvDbLinetypeTableRecordPtr record = KvDbLinetypeTableRecord::createInstance();
    record->putName(KvString(u"Dashed"));
    KvDbLinetypeTableRecordImpl* impl = KvDbLinetypeTableRecordImpl::of(record.get());
    for (size_t i = 0; i < dashes.size(); ++i) {
      KvGiLinetypeElement dash;
      dash.length = dashes[i];
      if (i == 1) dash.flags = KvGiLinetypeElement::kAbsoluteRotation;
      append(impl->elements(), dash);
    }
    impl->setPatternLength(0.0);
    return KvDbSymbolTable::cast(
               database->linetypeTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(record.get());
  }

  // A view of the view table, centred at the target, not a paper-space view.
  KvDbObjectId addView(const KvChar* name, const KvGePoint3d& target, double width, double height,
                       bool paper = false) {
    const KvSmartPtr<KvDbViewTableRecord> view = KvDbViewTableRecord::createInstance();
    view->putName(KvString(name));
    KvAbstractViewPE::cast(view.get())
        ->putView(view.get(), target, KvGeVector3d(0, 0, 1), KvGeVector3d(0, 1, 0), width, height,
                  false, KvGeVector2d(0, 0));
    view->putPaperSpaceView(paper);
    return KvDbSymbolTable::cast(database->viewTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(view.get());
  }
  KvDbObjectId modelLayout() const {
    return KvDbBlockTableRecord::query(modelBlock().openOrThrow().get())->owningLayoutId();
  }
  static KvSmartPtr<KvDbDatabase> newDrawing() {
    KvSmartPtr<KvDbDatabase> drawing =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    drawing->createDefaultObjects(0);
    return drawing;
  }

  KvSmartPtr<KvDbBaseLayerPE> layers;
  KvSmartPtr<KvDbBaseBlockPE> blocks;
  KvSmartPtr<KvDbBaseDatabasePE> databases;
  KvSmartPtr<KvDbBaseLayoutPE> layouts;
  KvSmartPtr<KvDbSetBasePlotSettingsPE> plotSettings;
};

// A linetype description with something in every field the extensions reset.
KvGiLinetype filledDescription(uint32_t flags) {
  KvGiLinetype linetype;
  append(linetype.elements(), KvGiLinetypeElement());
  linetype.setPatternLength(7.0);
  linetype.setPatternFlags(flags);
  return linetype;
}

std::vector<double> xyz(const KvGePoint3d& p) { return {p.x, p.y, p.z}; }

}  // namespace

TEST_F(BaseExtensions, TheCoreAttachesTheLayerAndBlockExtensions) {
  ASSERT_NE(layers.get(), nullptr);
  ASSERT_NE(blocks.get(), nullptr);
  const KvDbObjectPtr layer = layerZero().openOrThrow();
  EXPECT_EQ(KvDbBaseLayerPE::cast(layer.get()).get(), layers.get());
  for (const KvRxClass* c :
       {KvDbBaseDatabasePE::staticClass(), KvDbBaseVisualStylePE::staticClass(),
        KvDbBaseMaterialPE::staticClass(), KvDbBaseBlockRefPE::staticClass(),
        KvDbBaseLayoutPE::staticClass(), KvDbSetBasePlotSettingsPE::staticClass(),
        KvDbBaseSortEntsPE::staticClass(), KvDbBaseLongTransactionPE::staticClass()})
    EXPECT_NE(c, nullptr);
}

TEST_F(BaseExtensions, SettingALayerFlagLeavesTheLayerInTheModeItCameIn) {
  for (const KvDb::OpenMode mode : {KvDb::openForReading, KvDb::openForWriting}) {
    for (const bool frozen : {false, true}) {
      const KvDbObjectId id = layerZero();
      const KvDbObjectPtr layer = id.openOrThrow(mode);
      if (frozen)
        layers->setFrozen(layer.get(), true);
      else
        layers->setOff(layer.get(), true);
      EXPECT_EQ(layer->isOpenForWrite(), mode == KvDb::openForWriting);
      EXPECT_TRUE(frozen ? layers->isFrozen(layer.get()) : layers->isOff(layer.get()));
      if (frozen)
        layers->setFrozen(layer.get(), false);
      else
        layers->setOff(layer.get(), false);
      EXPECT_FALSE(layers->isFrozen(layer.get()));
      EXPECT_FALSE(layers->isOff(layer.get()));
    }
  }
  EXPECT_EQ(layers->layerName(layerZero().openOrThrow().get()), KvString(u"0"));
}

TEST_F(BaseExtensions, ANullLayerGivesTheNeutralAnswers) {
  KvGiLinetype linetype = filledDescription(0x7);
  EXPECT_TRUE(layers->layerName(nullptr).isEmpty());
  EXPECT_FALSE(layers->isOff(nullptr));
  EXPECT_FALSE(layers->isFrozen(nullptr));
  EXPECT_NO_THROW(layers->setOff(nullptr, true));
  EXPECT_NO_THROW(layers->setFrozen(nullptr, true));
  EXPECT_FALSE(layers->fillGiLinetype(nullptr, linetype));
  EXPECT_EQ(linetype.elementCount(), 1);
  EXPECT_EQ(linetype.storedPatternLength(), 7.0);
}

TEST_F(BaseExtensions, ObjectsOfAnotherClassAreRefused) {
  const KvDbObjectPtr block = database->modelSpaceBlockId().openOrThrow();
  const KvDbObjectPtr layer = layerZero().openOrThrow();
  KvGiLinetype linetype;
  EXPECT_EQ(errorRaisedBy([&] { layers->layerName(block.get()); }), eNotThatKindOfClass);
  EXPECT_EQ(errorRaisedBy([&] { layers->setOff(block.get(), true); }), eNotThatKindOfClass);
  EXPECT_EQ(errorRaisedBy([&] { layers->fillGiLinetype(block.get(), linetype); }),
            eNotThatKindOfClass);
  EXPECT_EQ(errorRaisedBy([&] { blocks->blockName(layer.get()); }), eNotThatKindOfClass);
  EXPECT_EQ(errorRaisedBy([&] { blocks->isAnonymous(layer.get()); }), eNotThatKindOfClass);
}

TEST_F(BaseExtensions, ANullBlockIsANullObjectPointer) {
  EXPECT_EQ(errorRaisedBy([&] { blocks->blockName(nullptr); }), eNullObjectPointer);
  EXPECT_EQ(errorRaisedBy([&] { blocks->isEntityListChanged(nullptr); }), eNullObjectPointer);
  EXPECT_EQ(errorRaisedBy([&] { blocks->layoutId(nullptr); }), eNullObjectPointer);
  EXPECT_EQ(errorRaisedBy([&] { blocks->xrefDatabase(nullptr); }), eNullObjectPointer);
}

TEST_F(BaseExtensions, TheLayerLinetypeIsCopiedUnscaledWithTheBlockAndLayerFlagsKept) {
  const KvDbObjectId dashed = addDashedLinetype({2.0, -1.0, 0.0});
  {
    const KvDbObjectPtr layer = layerZero().openOrThrow(KvDb::openForWriting);
    KvDbLayerTableRecord::cast(layer.get())->putLinetypeId(dashed);
  }
  KvGiLinetype linetype = filledDescription(0x3 | KvGiLinetype::kPatternLengthValid);
  ASSERT_TRUE(layers->fillGiLinetype(layerZero().openOrThrow().get(), linetype));
  ASSERT_EQ(linetype.elementCount(), 3);
  EXPECT_EQ(linetype.elementAt(0).length, 2.0);
  EXPECT_EQ(linetype.elementAt(1).length, -1.0);
  EXPECT_EQ(linetype.elementAt(1).flags, KvGiLinetypeElement::kAbsoluteRotation);
  EXPECT_EQ(linetype.elementAt(2).flags, 0);
  EXPECT_EQ(linetype.storedPatternLength(), 3.0);
  EXPECT_EQ(linetype.patternFlags(), 0x3u);
}

TEST_F(BaseExtensions, AContinuousLayerGivesNoPatternAtAll) {
  KvGiLinetype linetype = filledDescription(KvGiLinetype::kPatternLengthValid);
  ASSERT_TRUE(layers->fillGiLinetype(layerZero().openOrThrow().get(), linetype));
  EXPECT_EQ(linetype.elementCount(), 0);
  EXPECT_EQ(linetype.storedPatternLength(), 0.0);
  EXPECT_EQ(linetype.patternFlags() & KvGiLinetype::kPatternLengthValid, 0u);
}

TEST_F(BaseExtensions, BlocksAnswerTheirNameKindAndEntityListChange) {
  const KvDbObjectPtr model = database->modelSpaceBlockId().openOrThrow();
  EXPECT_EQ(blocks->blockName(model.get()), KvString(u"*Model_Space"));
  EXPECT_FALSE(blocks->isAnonymous(model.get()));
  EXPECT_FALSE(blocks->isExternalReference(model.get()));
  EXPECT_EQ(blocks->xrefDatabase(model.get()), nullptr);
  EXPECT_EQ(blocks->layoutId(model.get()),
            KvDbBlockTableRecord::query(model.get())->owningLayoutId());

  const KvDbBlockTableRecordPtr block = KvDbBlockTableRecord::createInstance();
  block->putName(KvString(u"Part"));
  const KvDbObjectId id =
      KvDbSymbolTable::cast(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
          ->addRecord(block.get());
  EXPECT_FALSE(blocks->isEntityListChanged(id.openOrThrow().get()));
  KvDbBlockTableRecord::query(id.openOrThrow(KvDb::openForWriting).get())
      ->addEntity(KvDbTestEntity::create().get());
  EXPECT_TRUE(blocks->isEntityListChanged(id.openOrThrow().get()));
}

TEST_F(BaseExtensions, TheLayerIteratorWrapperOpensEachLiveRecord) {
  const KvDbSymbolTablePtr table =
      KvDbSymbolTable::cast(database->layerTableId().openOrThrow().get());
  const KvSmartPtr<KvRxIterator> it =
      KvRxObjectImpl<SymbolTableIteratorWrapper>::createObject(table->newIterator(true, true));
  auto* wrapper = static_cast<SymbolTableIteratorWrapper*>(it.get());
  ASSERT_FALSE(wrapper->done());
  EXPECT_EQ(layers->layerName(wrapper->object().get()), KvString(u"0"));
  EXPECT_FALSE(wrapper->next());
  EXPECT_TRUE(wrapper->done());
  EXPECT_EQ(wrapper->object().get(), nullptr);
}

// ---- the database extension --------------------------------------------------------------------

TEST_F(BaseExtensions, TheObjectsModuleAttachesTheDatabaseLayoutStyleAndMaterialExtensions) {
  ASSERT_NE(databases.get(), nullptr);
  ASSERT_NE(layouts.get(), nullptr);
  ASSERT_NE(plotSettings.get(), nullptr);
  EXPECT_NE(
      KvDbVisualStyle::staticClass()->getExtension(KvDbBaseVisualStylePE::staticClass()).get(),
      nullptr);
  EXPECT_NE(KvDbMaterial::staticClass()->getExtension(KvDbBaseMaterialPE::staticClass()).get(),
            nullptr);
}

TEST_F(BaseExtensions, NamedViewsOfALayoutGiveTheirNamesAndTwoCornersEach) {
  addView(u"Front", KvGePoint3d(1, 2, 3), 10, 4);
  addView(u"Sheet", KvGePoint3d(0, 0, 0), 2, 2, true);
  KvArray<KvString> names;
  KvArray<KvGePoint3d> corners;
  databases->namedViewsOfLayout(database.get(), names, corners, modelLayout());
  ASSERT_EQ(names.length(), 1);
  EXPECT_EQ(names[0], KvString(u"Front"));
  ASSERT_EQ(corners.length(), 2);
  EXPECT_EQ(xyz(corners[0]), (std::vector<double>{6, 4, 0}));
  EXPECT_EQ(xyz(corners[1]), (std::vector<double>{-4, 0, 0}));

  // A paper layout collects neither: no view is linked to it.
  databases->namedViewsOfLayout(database.get(), names, corners, layoutNamed(u"Layout1"));
  EXPECT_EQ(names.length(), 1);
  EXPECT_EQ(corners.length(), 2);
}

TEST_F(BaseExtensions, TheDatabaseLinetypeIsScaledByTheAnnotationScaleInModelSpace) {
  const KvDbObjectContextManagerPtr manager = database->contextManager();
  ASSERT_TRUE(manager);
  ASSERT_EQ(manager->contextCollection(KvString(kvdbAnnotationScalesCollection)), nullptr);
  const KvSmartPtr<KvDbObjectContext> half = KvRxObjectImpl<FixedScale>::createObject(0.5);
  const KvSmartPtr<KvDbObjectContextCollection> scales =
      KvRxObjectImpl<OneScaleCollection>::createObject(half.get());
  ASSERT_EQ(
      manager->registerContextCollection(KvString(kvdbAnnotationScalesCollection), scales.get()),
      eOk);
  const KvDbObjectId dashed = addDashedLinetype({2.0});
  const struct {
    bool msltscale;
    double dash;
  } kCases[] = {{true, 4.0}, {false, 2.0}};
  ASSERT_TRUE(database->fetchTILEMODE());
  for (const auto& c : kCases) {
    database->assignMSLTSCALE(c.msltscale);
    KvGiLinetype linetype = filledDescription(0x3);
    ASSERT_TRUE(databases->fillGiLinetype(nullptr, dashed, linetype));
    ASSERT_EQ(linetype.elementCount(), 1);
    EXPECT_EQ(linetype.elementAt(0).length, c.dash) << c.msltscale;
    EXPECT_EQ(linetype.storedPatternLength(), c.dash) << c.msltscale;
    EXPECT_EQ(linetype.patternFlags(), 0u) << c.msltscale;
  }
}

TEST_F(BaseExtensions, TheByLayerAndByBlockLinetypesSetTheirFlags) {
  const struct {
    KvDbObjectId id;
    uint32_t flags;
    bool opened;
  } kCases[] = {{database->byLayerLinetypeId(), 0x2, true},
                {database->byBlockLinetypeId(), 0x1, true},
                {database->continuousLinetypeId(), 0x0, true},
                {KvDbObjectId(), 0x1, false}};
  for (const auto& c : kCases) {
    KvGiLinetype linetype = filledDescription(0x1 | KvGiLinetype::kPatternLengthValid);
    EXPECT_EQ(databases->fillGiLinetype(nullptr, c.id, linetype), c.opened);
    EXPECT_EQ(linetype.patternFlags(), c.flags);
    EXPECT_EQ(linetype.elementCount(), 0);
    EXPECT_EQ(linetype.storedPatternLength(), 0.0);
  }
}

TEST_F(BaseExtensions, MaterialsAreNumberedInEachDrawingOnItsOwn) {
  const KvGiMaterialTraitsTaker taker;
  for (int drawing = 0; drawing < 2; ++drawing) {
    const KvSmartPtr<KvDbDatabase> db = newDrawing();
    const auto materials = KvDbBaseMaterialPE::cast(db->globalMaterialId().openOrThrow().get());
    ASSERT_TRUE(materials);
    EXPECT_TRUE(materials->isStandardMaterial(db->globalMaterialId().openOrThrow().get()));
    for (const KvChar* expected : {u"Material_1", u"Material_2"}) {
      KvDbObjectId id;
      ASSERT_EQ(databases->createMaterial(id, nullptr, db.get(), &taker, nullptr, nullptr), eOk);
      const KvDbObjectPtr material = id.openOrThrow();
      EXPECT_EQ(materials->materialName(material.get()), KvString(expected)) << drawing;
      EXPECT_FALSE(materials->isStandardMaterial(material.get()));
    }
  }
  KvDbObjectId id;
  const KvDbObjectPtr layer = layerZero().openOrThrow();
  EXPECT_EQ(databases->createMaterial(id, database.get(), layer.get(), &taker, nullptr, nullptr),
            eInvalidInput);
  // The traits' anonymous flag goes to the material as every other property does.
  for (const bool anonymous : {false, true}) {
    KvGiMaterialTraitsTaker traits;
    traits.assignAnonymous(anonymous);
    ASSERT_EQ(databases->createMaterial(id, nullptr, database.get(), &traits, nullptr, nullptr),
              eOk);
    const auto made = KvDbMaterial::cast(id.openOrThrow().get());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->fetchAnonymous(), anonymous);
  }
  EXPECT_EQ(errorRaisedBy([&] {
              databases->createMaterial(id, database.get(), nullptr, &taker, nullptr, nullptr);
            }),
            eNullObjectPointer);
}

TEST_F(BaseExtensions, AMaterialTakesTheTraitValues) {
  KvGiMaterialTraitsTaker taker;
  KvGiMaterialTraitsData& traits = taker.data();
  traits.opacityPercentage = 0.25;
  traits.refractionIndex = 1.5;
  traits.twoSided = false;
  traits.globalIllumination = 1;
  KvDbObjectId id;
  ASSERT_EQ(databases->createMaterial(id, nullptr, database.get(), &taker, nullptr, nullptr), eOk);
  const KvSmartPtr<KvDbMaterial> material = KvDbMaterial::cast(id.openOrThrow().get());
  double opacity = 0, index = 0;
  KvGiMaterialChannelMap map;
  material->fetchOpacity(opacity, map);
  material->fetchRefraction(index, map);
  EXPECT_EQ(opacity, 0.25);
  EXPECT_EQ(index, 1.5);
  EXPECT_FALSE(material->fetchTwoSided());
  EXPECT_EQ(material->fetchGlobalIlluminationMode(), 1);
}

// A face without material whose mapping or colour needs a material of its own asks for one
// without a taker: what it gets is what a default taker would give, not an untouched material
// (whose gloss, refraction index and channel flags differ from the taker's defaults).
TEST_F(BaseExtensions, AMaterialWithoutATakerHasTheDefaultTakersProperties) {
  const KvGiMaterialTraitsData defaults;
  KvDbObjectId id;
  ASSERT_EQ(databases->createMaterial(id, nullptr, database.get(), nullptr, nullptr, nullptr), eOk);
  const KvSmartPtr<KvDbMaterial> material = KvDbMaterial::cast(id.openOrThrow().get());
  ASSERT_TRUE(material);
  KvGiMaterialColor color;
  KvGiMaterialChannelMap map;
  double gloss = -1, index = -1, opacity = -1;
  material->fetchSpecular(color, map, gloss);
  material->fetchRefraction(index, map);
  material->fetchOpacity(opacity, map);
  EXPECT_EQ(gloss, defaults.specularGloss);
  EXPECT_EQ(index, defaults.refractionIndex);
  EXPECT_EQ(opacity, defaults.opacityPercentage);
  EXPECT_EQ(material->fetchChannelFlags(), int32_t(defaults.channelFlags));
  EXPECT_EQ(material->fetchFinalGatherMode(), defaults.finalGather);
  EXPECT_EQ(material->fetchAmbient(), defaults.ambientColor);
  EXPECT_EQ(KvDbBaseMaterialPE::cast(material.get())->materialName(material.get()),
            KvString(u"Material_1"));
}

// What a material records into a taker is what a material made from that taker holds: every
// property travels, and the closing factor tells the Global material from the others.
TEST_F(BaseExtensions, AMaterialCopiedThroughATakerKeepsEveryProperty) {
  KvDbObjectId sourceId;
  ASSERT_EQ(databases->createMaterial(sourceId, nullptr, database.get(), nullptr, nullptr, nullptr),
            eOk);
  {
    const KvSmartPtr<KvDbMaterial> m =
        KvDbMaterial::cast(sourceId.openOrThrow(KvDb::openForWriting).get());
    KvGiMaterialColor ambient, diffuse, specular;
    ambient.color = KvCmEntityColor(0xC2102030);
    diffuse.color = KvCmEntityColor(0xC2405060);
    diffuse.factor = 0.75;
    specular.method = 1;
    specular.color = KvCmEntityColor(0xC2708090);
    KvGiMaterialChannelMap bump;
    bump.blendFactor = 0.3;
    m->putAmbient(ambient);
    m->putDiffuse(diffuse, KvGiMaterialChannelMap());
    m->putSpecular(specular, KvGiMaterialChannelMap(), 0.125);
    m->putOpacity(0.4, KvGiMaterialChannelMap());
    m->putBump(bump);
    m->putRefraction(1.33, KvGiMaterialChannelMap());
    m->putTranslucence(0.2);
    m->putSelfIllumination(0.6);
    m->putReflectivity(0.7);
    m->putIlluminationModel(1);
    m->putChannelFlags(0x15);
    m->putMode(1);
    m->putColorBleedScale(50);
    m->putIndirectBumpScale(60);
    m->putReflectanceScale(70);
    m->putTransmittanceScale(80);
    m->putTwoSided(false);
    m->putLuminanceMode(2);
    m->putLuminance(12.5);
    m->putGlobalIlluminationMode(1);
    m->putFinalGatherMode(2);
  }
  const KvDbObjectPtr source = sourceId.openOrThrow();
  KvGiMaterialTraitsTaker taker;
  source->applyTraits(&taker);
  EXPECT_EQ(taker.getFurtherRealI(), 0.96);
  KvDbObjectId copyId;
  ASSERT_EQ(databases->createMaterial(copyId, nullptr, database.get(), &taker, nullptr, nullptr),
            eOk);
  ASSERT_NE(copyId, sourceId);
  const KvSmartPtr<KvDbMaterial> a = KvDbMaterial::cast(source.get());
  const KvSmartPtr<KvDbMaterial> b = KvDbMaterial::cast(copyId.openOrThrow().get());
  EXPECT_EQ(KvDbBaseMaterialPE::cast(b.get())->materialName(b.get()), KvString(u"Material_2"));
  KvGiMaterialColor ca, cb;
  KvGiMaterialChannelMap ma, mb;
  double da = 0, db = 0;
  EXPECT_EQ(a->fetchAmbient(), b->fetchAmbient());
  a->fetchDiffuse(ca, ma);
  b->fetchDiffuse(cb, mb);
  EXPECT_EQ(ca, cb);
  EXPECT_EQ(cb.factor, 0.75);
  a->fetchSpecular(ca, ma, da);
  b->fetchSpecular(cb, mb, db);
  EXPECT_EQ(ca, cb);
  EXPECT_EQ(db, 0.125);
  a->fetchOpacity(da, ma);
  b->fetchOpacity(db, mb);
  EXPECT_EQ(db, 0.4);
  a->fetchRefraction(da, ma);
  b->fetchRefraction(db, mb);
  EXPECT_EQ(db, 1.33);
  EXPECT_EQ(b->fetchBump(), a->fetchBump());
  EXPECT_EQ(b->fetchBump().blendFactor, 0.3);
  const struct {
    const char* what;
    double source, copy;
  } kScalars[] = {
      {"translucence", a->fetchTranslucence(), b->fetchTranslucence()},
      {"self-illumination", a->fetchSelfIllumination(), b->fetchSelfIllumination()},
      {"reflectivity", a->fetchReflectivity(), b->fetchReflectivity()},
      {"illumination model", double(a->fetchIlluminationModel()),
       double(b->fetchIlluminationModel())},
      {"channel flags", double(a->fetchChannelFlags()), double(b->fetchChannelFlags())},
      {"mode", double(a->fetchMode()), double(b->fetchMode())},
      {"colour bleed", a->fetchColorBleedScale(), b->fetchColorBleedScale()},
      {"indirect bump", a->fetchIndirectBumpScale(), b->fetchIndirectBumpScale()},
      {"reflectance", a->fetchReflectanceScale(), b->fetchReflectanceScale()},
      {"transmittance", a->fetchTransmittanceScale(), b->fetchTransmittanceScale()},
      {"two-sided", double(a->fetchTwoSided()), double(b->fetchTwoSided())},
      {"luminance mode", double(a->fetchLuminanceMode()), double(b->fetchLuminanceMode())},
      {"luminance", a->fetchLuminance(), b->fetchLuminance()},
      {"global illumination", double(a->fetchGlobalIlluminationMode()),
       double(b->fetchGlobalIlluminationMode())},
      {"final gather", double(a->fetchFinalGatherMode()), double(b->fetchFinalGatherMode())},
  };
  for (const auto& c : kScalars) EXPECT_EQ(c.copy, c.source) << c.what;
  // The source was given values other than a new material's, so equality says they travelled.
  EXPECT_EQ(b->fetchChannelFlags(), 0x15);
  EXPECT_EQ(b->fetchFinalGatherMode(), 2);
  EXPECT_FALSE(b->fetchTwoSided());

  KvGiMaterialTraitsTaker global;
  database->globalMaterialId().openOrThrow()->applyTraits(&global);
  EXPECT_EQ(global.getFurtherRealI(), -0.1);
}

TEST_F(BaseExtensions, TheLayoutIteratorWalksTheLayoutsInTabOrder) {
  // Two layouts, the paper one stored first.
  const KvDbObjectId layout2 = layoutNamed(u"Layout2");
  layoutDictionary(KvDb::openForWriting)->removeKey(KvString(u"Layout2"));
  layout2.openOrThrow(KvDb::openForWriting)->setErased(true);
  openLayout(layoutNamed(u"Layout1"), KvDb::openForWriting)->putTabOrder(1);
  const KvSmartPtr<KvRxIterator> it = databases->newLayoutIterator(database.get());
  auto* layoutsIt = static_cast<KvDbLayoutIterator*>(it.get());
  std::vector<std::string> names;
  std::vector<bool> answers;
  for (int i = 0; i < 3; ++i) {
    if (const KvRxObjectPtr layout = layoutsIt->object())
      names.push_back(layouts->layoutName(layout.get()).toAnsi());
    answers.push_back(layoutsIt->next());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Model", "Layout1"}));
  EXPECT_EQ(answers, (std::vector<bool>{false, false, true}));
}

TEST_F(BaseExtensions, TheLayerIteratorOfTheDatabaseStartsAtLayerZero) {
  const KvSmartPtr<KvRxIterator> it = databases->newLayerIterator(database.get());
  ASSERT_FALSE(it->finished());
  EXPECT_EQ(layers->layerName(it->currentObject().get()), KvString(u"0"));
}

TEST_F(BaseExtensions, VisualStylesAreNamedByTheirDictionaryKeys) {
  const KvSmartPtr<KvRxIterator> it = databases->newVisualStyleIterator(database.get());
  int count = 0;
  for (; !it->finished(); it->advance()) {
    const KvRxObjectPtr style = it->currentObject();
    const auto styles = KvDbBaseVisualStylePE::cast(style.get());
    const KvString name = styles->visualStyleName(style.get());
    EXPECT_FALSE(name.isEmpty());
    EXPECT_EQ(databases->visualStyleIdByName(database.get(), name),
              KvDbObject::cast(style.get())->id());
    ++count;
  }
  EXPECT_GT(count, 0);
  EXPECT_TRUE(databases->visualStyleIdByName(database.get(), KvString(u"NoSuchStyle")).isNull());
}

TEST_F(BaseExtensions, LayoutsAreFoundByNameAndTheViewportTableRecordShowsModelSpace) {
  const KvDbObjectId layout1 = layoutNamed(u"Layout1");
  EXPECT_EQ(databases->layoutIdByName(database.get(), KvString(u"Layout1")), layout1);
  EXPECT_EQ(databases->modelLayoutId(database.get()), modelLayout());
  EXPECT_EQ(databases->currentLayoutId(database.get()), modelLayout());
  const KvRxObjectPtr opened = databases->openLayoutByName(database.get(), KvString(u"Layout1"));
  ASSERT_TRUE(opened);
  EXPECT_EQ(KvDbObject::cast(opened.get())->id(), layout1);
  const KvDbObjectId active = KvDbSymbolTable::cast(database->viewportTableId().openOrThrow().get())
                                  ->fetchRecordId(KvString(u"*Active"));
  EXPECT_EQ(databases->layoutOfViewportObject(database.get(), active), modelLayout());
  EXPECT_TRUE(databases->layoutOfViewportObject(database.get(), layerZero()).isNull());
}

TEST_F(BaseExtensions, PlainQuestionsAnswerFromTheDatabaseAndTheStub) {
  const KvDbObjectId layer = layerZero();
  EXPECT_EQ(databases->handleOf(layer), layer.handle().value());
  EXPECT_EQ(databases->databaseOf(layer), database.get());
  EXPECT_EQ(databases->ownerOf(layer), database->layerTableId());
  EXPECT_EQ(databases->handleOf(KvDbObjectId()), 0u);
  EXPECT_EQ(databases->objectIdByHandle(database.get(), layer.handle().value()), layer);
  EXPECT_EQ(databases->objectIdOf(layer.openOrThrow().get()), layer);
  EXPECT_TRUE(databases->objectIdOf(nullptr).isNull());
  EXPECT_EQ(databases->modelSpaceBlockId(database.get()), modelBlock());
  EXPECT_EQ(databases->paperSpaceBlockId(database.get()), paperBlock());
  EXPECT_EQ(databases->measurement(database.get()), database->fetchMEASUREMENT());
  EXPECT_EQ(databases->insertionUnits(database.get()), database->fetchINSUNITS());
  EXPECT_EQ(databases->fingerprintGuid(database.get()), database->fetchFINGERPRINTGUID());
  int16_t color = -7;
  database->assignOBSCUREDCOLOR(3);
  database->assignOBSCUREDLTYPE(5);
  EXPECT_EQ(databases->obscuredLineSettings(database.get(), color), 5u);
  EXPECT_EQ(color, 3);
  color = -7;
  EXPECT_EQ(databases->obscuredLineSettings(layer.openOrThrow().get(), color), 0u);
  EXPECT_EQ(color, -7);
}

TEST_F(BaseExtensions, OpeningForWriteAndBackThroughTheDatabaseExtension) {
  const KvRxObjectPtr layer = databases->openObject(layerZero(), true);
  ASSERT_TRUE(layer);
  EXPECT_TRUE(KvDbObject::cast(layer.get())->isOpenForWrite());
  databases->downgradeToRead(layer.get());
  EXPECT_FALSE(KvDbObject::cast(layer.get())->isOpenForWrite());
  EXPECT_FALSE(databases->upgradeToWrite(databases.get()));
  EXPECT_FALSE(databases->openObjectForRead(KvDbObjectId()));
  EXPECT_EQ(errorRaisedBy([&] { databases->notImplemented(); }), eNotImplementedYet);
}

TEST_F(BaseExtensions, NullArgumentsGetNeutralAnswersWhereTheyHaveOne) {
  EXPECT_TRUE(databases->trueQuery(nullptr));
  EXPECT_FALSE(databases->isProxy(nullptr));
  EXPECT_FALSE(databases->falseQuery(nullptr));
  EXPECT_EQ(databases->nullQuery(database.get()), nullptr);
  EXPECT_NO_THROW(databases->setMultiThreadedRender(nullptr, 1));
  databases->setMultiThreadedRender(database.get(), 1);
  EXPECT_EQ(database->currentMultiThreadMode(), 2);
  databases->setMultiThreadedRender(database.get(), 0x100);
  EXPECT_EQ(database->currentMultiThreadMode(), 0);
  int16_t color = 9;
  EXPECT_EQ(databases->obscuredLineSettings(nullptr, color), 0u);
  EXPECT_EQ(color, 9);
}

TEST_F(BaseExtensions, DatabaseOperationsRefuseNullAndOtherClasses) {
  const KvDbObjectPtr layer = layerZero().openOrThrow();
  KvArray<KvString> names;
  KvArray<KvGePoint3d> corners;
  const std::vector<std::pair<const char*, std::function<void(KvRxObject*)>>> kCalls = {
      {"fileNameOf", [&](KvRxObject* o) { databases->fileNameOf(o); }},
      {"namedViewsOfLayout",
       [&](KvRxObject* o) { databases->namedViewsOfLayout(o, names, corners, modelLayout()); }},
      {"newLayerIterator", [&](KvRxObject* o) { databases->newLayerIterator(o); }},
      {"newLayoutIterator", [&](KvRxObject* o) { databases->newLayoutIterator(o); }},
      {"newVisualStyleIterator", [&](KvRxObject* o) { databases->newVisualStyleIterator(o); }},
      {"layoutIdByName", [&](KvRxObject* o) { databases->layoutIdByName(o, KvString(u"Model")); }},
      {"modelLayoutId", [&](KvRxObject* o) { databases->modelLayoutId(o); }},
      {"measurement", [&](KvRxObject* o) { databases->measurement(o); }},
      {"undo", [&](KvRxObject* o) { databases->undo(o); }},
      {"setCurrentLayoutByName",
       [&](KvRxObject* o) { databases->setCurrentLayoutByName(o, KvString(u"Model")); }},
  };
  for (const auto& [name, callOf] : kCalls) {
    const auto& call = callOf;  // clang 14 cannot capture a structured binding
    EXPECT_EQ(errorRaisedBy([&] { call(nullptr); }), eNullObjectPointer) << name;
    EXPECT_EQ(errorRaisedBy([&] { call(layer.get()); }), eNotThatKindOfClass) << name;
  }
  EXPECT_EQ(errorRaisedBy([&] {
              databases->setCurrentLayoutByName(database.get(), KvString(u"NoSuchLayout"));
            }),
            eSetFailed);
}

// ---- layouts and plot settings -----------------------------------------------------------------

TEST_F(BaseExtensions, SettersUpgradeALayoutOpenForReadButTheCustomScaleDoesNot) {
  const KvDbLayoutPtr layout = openLayout(layoutNamed(u"Layout1"));
  ASSERT_FALSE(layout->isOpenForWrite());
  EXPECT_EQ(errorRaisedBy([&] { plotSettings->setCustomScale(layout.get(), 1.0, 2.0); }),
            eNotOpenForWrite);
  EXPECT_FALSE(layout->isOpenForWrite());
  EXPECT_EQ(plotSettings->setPlotRotation(layout.get(), 1), eOk);
  EXPECT_TRUE(layout->isOpenForWrite());
  EXPECT_EQ(plotSettings->setCustomScale(layout.get(), 1.0, 2.0), eOk);
  double numerator = 0, denominator = 0;
  layouts->customScale(layout.get(), numerator, denominator);
  EXPECT_EQ(numerator, 1.0);
  EXPECT_EQ(denominator, 2.0);
  EXPECT_EQ(layouts->plotRotation(layout.get()), 1);
}

TEST_F(BaseExtensions, PlotSettingsWrittenAreReadBack) {
  const KvDbLayoutPtr layout = openLayout(layoutNamed(u"Layout1"), KvDb::openForWriting);
  KvRxObject* l = layout.get();
  EXPECT_EQ(plotSettings->setPaperMargins(l, 1, 2, 3, 4), eOk);
  EXPECT_EQ(plotSettings->setPaperSize(l, 210, 297), eOk);
  EXPECT_EQ(plotSettings->setCanonicalMediaName(l, KvString(u"ISO_A4")), eOk);
  EXPECT_EQ(plotSettings->setPlotOrigin(l, KvGePoint2d(5, 6)), eOk);
  EXPECT_EQ(plotSettings->setPlotPaperUnits(l, 1), eOk);
  EXPECT_EQ(plotSettings->setPlotType(l, 4), eOk);
  EXPECT_EQ(plotSettings->setPlotWindow(l, 7, 8, 9, 10), eOk);
  EXPECT_EQ(plotSettings->setPlotLayoutFlags(l, 0x82), eOk);
  EXPECT_EQ(plotSettings->setStandardScale(l, 2.5), eOk);
  EXPECT_EQ(plotSettings->setStandardScaleType(l, 0), eOk);
  double a = 0, b = 0, c = 0, d = 0;
  EXPECT_EQ(layouts->leftMargin(l), 1);
  EXPECT_EQ(layouts->bottomMargin(l), 2);
  EXPECT_EQ(layouts->rightMargin(l), 3);
  EXPECT_EQ(layouts->topMargin(l), 4);
  layouts->paperSize(l, a, b);
  layouts->paperSizeAgain(l, c, d);
  EXPECT_EQ((std::vector<double>{a, b}), (std::vector<double>{210, 297}));
  EXPECT_EQ((std::vector<double>{c, d}), (std::vector<double>{a, b}));
  EXPECT_EQ(layouts->canonicalMediaName(l), KvString(u"ISO_A4"));
  layouts->plotOrigin(l, a, b);
  EXPECT_EQ((std::vector<double>{a, b}), (std::vector<double>{5, 6}));
  int32_t result = -1;
  EXPECT_EQ(layouts->plotPaperUnitsResult(l, result), eOk);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(layouts->plotTypeResult(l, result), eOk);
  EXPECT_EQ(result, 4);
  layouts->plotWindow(l, a, b, c, d);
  EXPECT_EQ((std::vector<double>{a, b, c, d}), (std::vector<double>{7, 8, 9, 10}));
  EXPECT_TRUE(layouts->printsLineweights(l));
  EXPECT_TRUE(layouts->showsPlotStyles(l));
  EXPECT_FALSE(layouts->usesStandardScale(l));
  layouts->standardScale(l, a);
  EXPECT_EQ(a, 2.5);
  EXPECT_EQ(layouts->standardScaleType(l), 0);
}

TEST_F(BaseExtensions, OutOfRangePlotValuesAreRefusedAndNothingChanges) {
  const KvDbLayoutPtr layout = openLayout(layoutNamed(u"Layout1"), KvDb::openForWriting);
  KvRxObject* l = layout.get();
  EXPECT_EQ(plotSettings->setPlotRotation(l, 4), eInvalidInput);
  EXPECT_EQ(plotSettings->setPlotPaperUnits(l, 3), eInvalidInput);
  EXPECT_EQ(plotSettings->setPlotType(l, 6), eInvalidInput);
  EXPECT_EQ(plotSettings->setCustomScale(l, 1.0, 0.0), eInvalidInput);
  EXPECT_EQ(plotSettings->setStandardScale(l, -1.0), eInvalidInput);
  EXPECT_EQ(layouts->plotRotation(l), 0);
  EXPECT_EQ(layouts->plotType(l), 5);
}

TEST_F(BaseExtensions, LayoutsAnswerNameKindBlockAndExtents) {
  const KvDbLayoutPtr model = openLayout(modelLayout());
  const KvDbLayoutPtr paper = openLayout(layoutNamed(u"Layout1"));
  EXPECT_EQ(layouts->layoutName(model.get()), KvString(u"Model"));
  EXPECT_TRUE(layouts->isModelLayout(model.get()));
  EXPECT_FALSE(layouts->isModelLayout(paper.get()));
  EXPECT_EQ(layouts->layoutBlockId(paper.get()), paperBlock());
  EXPECT_EQ(layouts->psLtScale(paper.get()), paper->fetchPsltscale());
  EXPECT_TRUE(layouts->isOverallViewportMissing(paper.get()));
  KvGePoint3d minimum, maximum;
  EXPECT_FALSE(layouts->layoutExtents(model.get(), minimum, maximum));
  EXPECT_EQ(xyz(minimum), xyz(database->fetchEXTMIN()));
  EXPECT_EQ(layouts->layoutExtents(paper.get(), minimum, maximum),
            paper->fetchExtMin().x <= paper->fetchExtMax().x);
  EXPECT_EQ(xyz(maximum), xyz(paper->fetchExtMax()));
  KvGeExtents3d box;
  EXPECT_EQ(layouts->blockExtents(paper.get(), box), eInvalidExtents);
}

TEST_F(BaseExtensions, LayoutExtensionsRefuseNullAndOtherClasses) {
  const KvDbObjectPtr layer = layerZero().openOrThrow();
  for (KvRxObject* object :
       {static_cast<KvRxObject*>(nullptr), static_cast<KvRxObject*>(layer.get())}) {
    const KvResult expected = object ? eNotThatKindOfClass : eNullObjectPointer;
    EXPECT_EQ(errorRaisedBy([&] { layouts->layoutName(object); }), expected);
    EXPECT_EQ(errorRaisedBy([&] { layouts->plotType(object); }), expected);
    EXPECT_EQ(errorRaisedBy([&] { plotSettings->setPlotRotation(object, 1); }), expected);
    EXPECT_EQ(errorRaisedBy([&] { plotSettings->setCustomScale(object, 1, 1); }), expected);
    int32_t type = -1;
    EXPECT_EQ(layouts->plotTypeResult(object, type), expected);
    EXPECT_EQ(type, -1);
  }
}

TEST_F(BaseExtensions, StyleAndMaterialExtensionsGiveNeutralAnswersForNull) {
  const auto styles = KvSmartPtr<KvDbBaseVisualStylePE>(static_cast<KvDbBaseVisualStylePE*>(
      KvDbVisualStyle::staticClass()->getExtension(KvDbBaseVisualStylePE::staticClass()).get()));
  const auto materials = KvSmartPtr<KvDbBaseMaterialPE>(static_cast<KvDbBaseMaterialPE*>(
      KvDbMaterial::staticClass()->getExtension(KvDbBaseMaterialPE::staticClass()).get()));
  EXPECT_TRUE(styles->visualStyleName(nullptr).isEmpty());
  EXPECT_FALSE(styles->isInternalUseOnly(nullptr));
  EXPECT_TRUE(materials->materialName(nullptr).isEmpty());
  EXPECT_FALSE(materials->isStandardMaterial(nullptr));
  const KvDbObjectPtr layer = layerZero().openOrThrow();
  EXPECT_EQ(errorRaisedBy([&] { styles->visualStyleName(layer.get()); }), eNotThatKindOfClass);
  EXPECT_EQ(errorRaisedBy([&] { materials->materialName(layer.get()); }), eNotThatKindOfClass);
  const KvSmartPtr<KvDbVisualStyle> loose = KvDbVisualStyle::createInstance();
  // A visual style that no dictionary holds has no name to give.
  EXPECT_EQ(errorRaisedBy([&] { styles->visualStyleName(loose.get()); }), eInvalidOwnerObject);
}

}  // namespace kvdbprotocolextensionstest

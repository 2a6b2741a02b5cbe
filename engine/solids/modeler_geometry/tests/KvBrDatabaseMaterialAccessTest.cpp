// The filler's material and colour helper over real drawing databases, reaching them only through
// the runtime service the "ModelerGeometry" module provides.
#include "KvBrDatabaseMaterialAccess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "KvBaseMaterialAndColorHelper.h"
#include "KvBrEntity.h"
#include "KvBrepBuilderFiller.h"
#include "KvCmEntityColor.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbMaterial.h"
#include "KvDbObjectsModule.h"
#include "KvFakeSystemServices.h"
#include "KvGeMatrix3d.h"
#include "KvGiClasses.h"
#include "KvGiMapper.h"
#include "KvGiMaterialTraitsTaker.h"
#include "KvGiModule.h"
#include "KvIBrEntity.h"
#include "KvModelerGeometryModule.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvString.h"
#include "KvTestHostAppServices.h"

namespace kvbrdatabasematerialaccesstest {

namespace {

const KvRxStaticModuleRecord kMaterialAccessModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
    {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
    {kvModelerGeometryModuleName, kvModelerGeometryModuleEntry},
    {nullptr, nullptr},
};

// A face that answers the material, mapping and colour it is given.
class MaterialAccessFace final : public KvIBrFace {
 public:
  bool fillNurbSurface(KvGeNurbSurface&) const override { return false; }
  KvGeSurface* createSurface() const override { return nullptr; }
  bool getSurfaceKind(KvGeEntityKind&) const override { return false; }
  bool isSameSenseAsSurface() const override { return true; }
  KvIBrShell* owningShell() const override { return nullptr; }
  KvIBrLoop* stepLoop(KvIBrLoop*, KvIBrLoop*& current) const override { return current = nullptr; }
  bool getTrueColor(uint32_t& c) const override {
    if (!hasTrue) return false;
    c = trueColor;
    return true;
  }
  bool getMaterialHandle(uint64_t& h) const override {
    if (handle == 0) return false;
    h = handle;
    return true;
  }
  bool getMaterialName(KvString& n) const override {
    if (name.empty()) return false;
    n = KvString(name.c_str());
    return true;
  }
  bool getMaterialMapping(KvGeMatrix3d& m, uint8_t& p, uint8_t& t, uint8_t& a) const override {
    if (!hasMapping) return false;
    m = KvGeMatrix3d::translationMatrix(KvGeVector3d(4, 5, 6));
    p = 2, t = 3, a = 1;
    return true;
  }
  bool hasTrue = false, hasMapping = false;
  uint32_t trueColor = 0;
  uint64_t handle = 0;
  std::u16string name;
};

KvBrFace materialAccessFaceHandle(MaterialAccessFace* face) {
  KvBrFace handle;
  handle.setImplementation(face);
  return handle;
}

uintptr_t materialAccessValue(KvDbObjectId id) { return reinterpret_cast<uintptr_t>(id.stub()); }

class MaterialAccess : public testing::Test {
 protected:
  // Materials are taken as drawables, which needs the graphics classes.
  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    kvrxSetStaticModuleTable(kMaterialAccessModules);
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    // Held, so that closing unused modules takes away only the modeller's.
    for (const KvChar* name : {kKvGiModuleName, kvdbObjectsModuleName, kvdbEntitiesModuleName}) {
      kept_.push_back(kvrxLoadModuleByName(KvString(name)));
      ASSERT_NE(kept_.back().get(), nullptr);
    }
    modeller_ = kvrxLoadModuleByName(KvString(kvModelerGeometryModuleName));
    ASSERT_NE(modeller_.get(), nullptr);
    source_ = newDrawing();
    target_ = newDrawing();
  }
  void TearDown() override {
    source_ = nullptr;
    target_ = nullptr;
    modeller_ = nullptr;
    kept_.clear();
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  KvSmartPtr<KvDbDatabase> newDrawing() {
    KvSmartPtr<KvDbDatabase> db =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    db->databaseImpl()->hostServices_ = &host_;
    db->createDefaultObjects(0);
    return db;
  }
  // A material "Brass" of the source with properties other than a new material's.
  KvDbObjectId addBrass() {
    const KvSmartPtr<KvDbMaterial> brass = KvDbMaterial::createInstance();
    KvGiMaterialColor diffuse;
    diffuse.color = KvCmEntityColor(0xC2B08D57);
    diffuse.factor = 0.8;
    brass->putDiffuse(diffuse, KvGiMaterialChannelMap());
    brass->putOpacity(0.35, KvGiMaterialChannelMap());
    brass->putReflectivity(0.45);
    brass->putTwoSided(false);
    const KvDbDictionaryPtr dictionary = KvDbDictionary::cast(
        source_->materialDictionaryId(true).openOrThrow(KvDb::openForWriting).get());
    return dictionary->store(KvString(u"Brass"), brass.get());
  }
  KvSmartPtr<KvDbMaterial> materialOf(uintptr_t id) {
    return KvDbMaterial::cast(KvDbObjectId(reinterpret_cast<KvDbStub*>(id)).openOrThrow().get());
  }
  KvBrepBuilderFillerParams betweenDrawings() const {
    KvBrepBuilderFillerParams params;
    params.sourceKind = kDbKindDrawing;
    params.targetKind = kDbKindDrawing;
    params.sourceDatabase = KvRxObjectPtr(source_.get());
    params.targetDatabase = KvRxObjectPtr(target_.get());
    return params;
  }

  std::vector<KvSmartPtr<KvRxModule>> kept_;
  KvSmartPtr<KvRxModule> modeller_;
  KvSmartPtr<KvDbDatabase> source_;
  KvSmartPtr<KvDbDatabase> target_;

 private:
  KvTestHostAppServices host_;
  KvFakeSystemServices services_;
};

struct MaterialAccessAppearance {
  KvResult result = eOk;
  uintptr_t material = 0;
  KvGiMapper mapping;
  bool hasMapping = false;
  KvCmEntityColor color;
  bool hasColor = false;
};

MaterialAccessAppearance materialAccessAppearanceOf(KvBaseMaterialAndColorHelper& helper,
                                                    MaterialAccessFace& face) {
  MaterialAccessAppearance out;
  out.result = helper.faceAppearance(materialAccessFaceHandle(&face), out.material, out.mapping,
                                     out.hasMapping, out.color, out.hasColor);
  return out;
}

}  // namespace

// Between two drawings the face's material, named by handle on one face and by name on the
// other, is one source material: it is made once in the target, as "Material_1" with the
// source's properties, and the second face gets the cached material.
TEST_F(MaterialAccess, ASourceMaterialIsCopiedIntoTheTargetOnce) {
  const KvDbObjectId brass = addBrass();
  KvBaseMaterialAndColorHelper helper;
  ASSERT_EQ(helper.prepare(betweenDrawings()), eOk);
  EXPECT_EQ(helper.transferFlags(), 7u);
  EXPECT_TRUE(helper.sameKind());
  ASSERT_NE(helper.context(), nullptr);

  MaterialAccessFace byHandle;
  byHandle.handle = brass.handleValue().value();
  const MaterialAccessAppearance first = materialAccessAppearanceOf(helper, byHandle);
  ASSERT_EQ(first.result, eOk);
  ASSERT_NE(first.material, 0u);
  ASSERT_EQ(helper.materialCache().length(), 1);
  EXPECT_EQ(helper.materialCache()[0].sourceMaterial, materialAccessValue(brass));
  EXPECT_EQ(helper.materialCache()[0].targetMaterial, first.material);

  const KvSmartPtr<KvDbMaterial> made = materialOf(first.material);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->owningDatabase(), target_.get());
  EXPECT_EQ(made->fetchName(), KvString(u"Material_1"));
  EXPECT_EQ(KvDbDictionary::cast(target_->materialDictionaryId(false).openOrThrow().get())
                ->idFor(KvString(u"Material_1")),
            KvDbObjectId(reinterpret_cast<KvDbStub*>(first.material)));
  KvGiMaterialColor diffuse;
  KvGiMaterialChannelMap map;
  double opacity = 0;
  made->fetchDiffuse(diffuse, map);
  made->fetchOpacity(opacity, map);
  EXPECT_EQ(diffuse.color.color(), 0xC2B08D57u);
  EXPECT_EQ(diffuse.factor, 0.8);
  EXPECT_EQ(opacity, 0.35);
  EXPECT_EQ(made->fetchReflectivity(), 0.45);
  EXPECT_FALSE(made->fetchTwoSided());

  MaterialAccessFace byName;
  byName.name = u"brass";  // dictionary keys ignore case
  const MaterialAccessAppearance second = materialAccessAppearanceOf(helper, byName);
  ASSERT_EQ(second.result, eOk);
  EXPECT_EQ(second.material, first.material);
  EXPECT_EQ(helper.materialCache().length(), 1);
  EXPECT_TRUE(KvDbDictionary::cast(target_->materialDictionaryId(false).openOrThrow().get())
                  ->idFor(KvString(u"Material_2"))
                  .isNull());

  // With flags 7 the face colour and mapping pass as they are and leave the key alone: the same
  // material with them still finds the cached one.
  byHandle.hasTrue = true;
  byHandle.trueColor = 0xC2010203u;
  byHandle.hasMapping = true;
  const MaterialAccessAppearance third = materialAccessAppearanceOf(helper, byHandle);
  ASSERT_EQ(third.result, eOk);
  EXPECT_EQ(third.material, first.material);
  EXPECT_TRUE(third.hasColor);
  EXPECT_EQ(third.color.color(), 0xC2010203u);
  EXPECT_TRUE(third.hasMapping);
  EXPECT_EQ(helper.materialCache().length(), 1);
}

// A modeller body into the drawing: both ends are the drawing and everything passes through,
// the material as the drawing's own id.
TEST_F(MaterialAccess, AModellerBodyIntoTheDrawingPassesEverythingThrough) {
  const KvDbObjectId brass = addBrass();
  KvBaseMaterialAndColorHelper helper;
  KvBrepBuilderFillerParams params;
  params.sourceKind = kDbKindModeler;
  params.targetKind = kDbKindDrawing;
  params.targetDatabase = KvRxObjectPtr(source_.get());
  ASSERT_EQ(helper.prepare(params), eOk);
  EXPECT_EQ(helper.sourceDatabase(), source_.get());
  EXPECT_EQ(helper.targetDatabase(), source_.get());
  EXPECT_EQ(helper.transferFlags(), 7u);

  const struct {
    const char* what;
    uint64_t handle;
    std::u16string name;
    uintptr_t expected;
  } kCases[] = {
      {"by handle", brass.handleValue().value(), u"", materialAccessValue(brass)},
      {"by name", 0, u"Brass", materialAccessValue(brass)},
      {"the handle wins over the name", brass.handleValue().value(), u"Global",
       materialAccessValue(brass)},
      {"the standard material by name", 0, u"Global",
       materialAccessValue(source_->globalMaterialId())},
      // A handle of something that is not a material resolves to no material.
      {"a handle of a layer table", source_->layerTableId().handleValue().value(), u"", 0},
      {"an unknown name", 0, u"Pewter", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    MaterialAccessFace face;
    face.handle = c.handle;
    face.name = c.name;
    face.hasTrue = true;
    face.trueColor = 0xC2405060u;
    face.hasMapping = true;
    const MaterialAccessAppearance got = materialAccessAppearanceOf(helper, face);
    ASSERT_EQ(got.result, eOk);
    EXPECT_EQ(got.material, c.expected);
    ASSERT_TRUE(got.hasMapping);
    EXPECT_EQ(got.mapping.projection, 2);
    EXPECT_EQ(got.mapping.uTiling, 3);
    EXPECT_EQ(got.mapping.vTiling, 3);
    EXPECT_EQ(got.mapping.autoTransform, 1);
    EXPECT_EQ(got.mapping.transform, KvGeMatrix3d::translationMatrix(KvGeVector3d(4, 5, 6)));
    ASSERT_TRUE(got.hasColor);
    EXPECT_EQ(got.color.color(), 0xC2405060u);
  }
  EXPECT_EQ(helper.materialCache().length(), 0);
  EXPECT_TRUE(KvDbDictionary::cast(source_->materialDictionaryId(false).openOrThrow().get())
                  ->idFor(KvString(u"Material_1"))
                  .isNull());
}

// A helper that keeps colours as they are between databases, so that a colour goes into the
// cache key when the flags do not pass it.
class MaterialAccessColorKeeper : public KvBaseMaterialAndColorHelper {
 protected:
  KvResult convertColor(const KvCmEntityColor& source, KvCmEntityColor& target) override {
    target = source;
    return eOk;
  }
};

// Without passing flags a face that has only a colour needs a material of its own in the target:
// it is made from the default taker's properties, once per colour.
TEST_F(MaterialAccess, AColourWithoutMaterialMakesADefaultMaterialOncePerColour) {
  MaterialAccessColorKeeper helper;
  KvBrepBuilderFillerParams params = betweenDrawings();
  params.targetKind = kDbKindBuildingModel;
  ASSERT_EQ(helper.prepare(params), eOk);
  ASSERT_EQ(helper.transferFlags(), 0u);
  const KvGiMaterialTraitsData defaults;
  const uint32_t colours[] = {0xC2FF0000u, 0xC200FF00u, 0xC2FF0000u};
  uintptr_t made[3] = {};
  for (int i = 0; i < 3; ++i) {
    MaterialAccessFace face;
    face.hasTrue = true;
    face.trueColor = colours[i];
    const MaterialAccessAppearance got = materialAccessAppearanceOf(helper, face);
    ASSERT_EQ(got.result, eOk) << i;
    EXPECT_FALSE(got.hasColor) << "the colour went into the material";
    made[i] = got.material;
  }
  ASSERT_NE(made[0], 0u);
  ASSERT_NE(made[1], 0u);
  EXPECT_NE(made[0], made[1]);
  EXPECT_EQ(made[2], made[0]);
  ASSERT_EQ(helper.materialCache().length(), 2);
  EXPECT_EQ(helper.materialCache()[1].color.color(), 0xC200FF00u);
  const KvSmartPtr<KvDbMaterial> first = materialOf(made[0]);
  EXPECT_EQ(first->owningDatabase(), target_.get());
  EXPECT_EQ(first->fetchName(), KvString(u"Material_1"));
  EXPECT_EQ(materialOf(made[1])->fetchName(), KvString(u"Material_2"));
  KvGiMaterialColor color;
  KvGiMaterialChannelMap map;
  double gloss = -1;
  first->fetchSpecular(color, map, gloss);
  EXPECT_EQ(gloss, defaults.specularGloss);
  EXPECT_EQ(first->fetchChannelFlags(), int32_t(defaults.channelFlags));
  EXPECT_EQ(first->fetchAmbient(), defaults.ambientColor);
}

// A material id that no longer opens cannot be copied: eNullObjectPointer, nothing made.
TEST_F(MaterialAccess, AMaterialThatDoesNotOpenAnswers20) {
  const KvDbObjectId brass = addBrass();
  ASSERT_EQ(brass.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  // The face names no material, so the helper's default stands for it.
  KvBaseMaterialAndColorHelper helper(materialAccessValue(brass));
  ASSERT_EQ(helper.prepare(betweenDrawings()), eOk);
  MaterialAccessFace face;
  const MaterialAccessAppearance got = materialAccessAppearanceOf(helper, face);
  EXPECT_EQ(got.result, eNullObjectPointer);
  EXPECT_EQ(helper.materialCache().length(), 0);
  EXPECT_TRUE(KvDbDictionary::cast(target_->materialDictionaryId(false).openOrThrow().get())
                  ->idFor(KvString(u"Material_1"))
                  .isNull());
}

// The helper finds the databases only while the module provides its service: unloaded, it
// answers eNotInitializedYet as a helper with no database services does; loaded again, it works.
TEST_F(MaterialAccess, WithoutTheModuleTheHelperAnswers255) {
  const KvDbObjectId brass = addBrass();
  MaterialAccessFace face;
  face.handle = brass.handleValue().value();
  ASSERT_TRUE(kvrxServiceDictionary()->containsKey(KvString(kvBrMaterialDatabaseAccessService)));
  modeller_ = nullptr;
  kvrxDynamicLinker()->closeUnusedModules();
  ASSERT_FALSE(kvrxServiceDictionary()->containsKey(KvString(kvBrMaterialDatabaseAccessService)));
  {
    KvBaseMaterialAndColorHelper helper;
    EXPECT_EQ(helper.prepare(betweenDrawings()), eNotInitializedYet);
    EXPECT_EQ(helper.context(), nullptr);
    EXPECT_EQ(materialAccessAppearanceOf(helper, face).result, eOk)
        << "both databases were stored, so faces are asked; no context, no material";
  }
  modeller_ = kvrxLoadModuleByName(KvString(kvModelerGeometryModuleName));
  ASSERT_NE(modeller_.get(), nullptr);
  KvBaseMaterialAndColorHelper helper;
  ASSERT_EQ(helper.prepare(betweenDrawings()), eOk);
  const MaterialAccessAppearance got = materialAccessAppearanceOf(helper, face);
  ASSERT_EQ(got.result, eOk);
  EXPECT_NE(got.material, 0u);
}

// The service answers only for objects that carry the database extension.
TEST_F(MaterialAccess, TheServiceServesDrawingsOnly) {
  KvStaticRxObject<KvBrDatabaseMaterialAccess> access;
  EXPECT_TRUE(access.servesDatabase(source_.get()));
  const KvDbObjectPtr layerTable = source_->layerTableId().openOrThrow();
  EXPECT_FALSE(access.servesDatabase(layerTable.get()));
  EXPECT_FALSE(access.servesDatabase(nullptr));
  EXPECT_EQ(access.newGiContext(layerTable.get()).get(), nullptr);
  EXPECT_EQ(access.openObject(source_.get(), 0).get(), nullptr);
  uintptr_t id = 99;
  const KvGiMaterialTraitsTaker taker;
  EXPECT_EQ(access.createMaterial(layerTable.get(), source_.get(), taker, nullptr, nullptr, id),
            eNotInitializedYet);
  EXPECT_EQ(id, 99u);
}

// An id goes back to the handle its object is named by in its own database: the handle's lookup
// then gives the same id again. No id, or an id of another database, names nothing.
TEST_F(MaterialAccess, AnIdGoesBackToItsObjectsHandleInItsOwnDatabase) {
  const KvDbObjectId brass = addBrass();
  KvStaticRxObject<KvBrDatabaseMaterialAccess> access;
  const struct {
    const char* what;
    KvRxObject* database;
    uintptr_t id;
    uint64_t expected;
  } kCases[] = {
      {"a material", source_.get(), materialAccessValue(brass), brass.handleValue().value()},
      {"the standard material", source_.get(), materialAccessValue(source_->globalMaterialId()),
       source_->globalMaterialId().handleValue().value()},
      {"no id", source_.get(), 0, 0},
      {"an id of another database", target_.get(), materialAccessValue(brass), 0},
      {"no database", nullptr, materialAccessValue(brass), 0},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(access.materialHandleOfId(c.database, c.id), c.expected) << c.what;
  const KvRxObjectPtr context = access.newGiContext(source_.get());
  ASSERT_NE(context.get(), nullptr);
  EXPECT_EQ(access.materialIdOfHandle(*context, access.materialHandleOfId(source_.get(),
                                                                         materialAccessValue(brass))),
            materialAccessValue(brass));
}

}  // namespace kvbrdatabasematerialaccesstest

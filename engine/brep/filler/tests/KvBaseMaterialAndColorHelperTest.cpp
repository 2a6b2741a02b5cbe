// The material and colour helper over faces and edges made here and databases that record what
// the helper asks of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "KvBaseMaterialAndColorHelper.h"
#include "KvBrException.h"
#include "KvBrEntity.h"
#include "KvBrepBuilderFiller.h"
#include "KvGeMatrix3d.h"
#include "KvGiClasses.h"
#include "KvGiDrawable.h"
#include "KvGiMaterialTraits.h"
#include "KvGiMaterialTraitsTaker.h"
#include "KvIBrEntity.h"
#include "KvRxClass.h"
#include "KvRxVoidStore.h"
#include "KvString.h"

namespace {

class HelperFace final : public KvIBrFace {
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
    if (!hasHandle) return false;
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
    m = matrix;
    p = 2, t = 3, a = 4;
    return true;
  }
  bool hasTrue = false, hasHandle = false, hasMapping = false;
  uint32_t trueColor = 0;
  uint64_t handle = 0;
  std::u16string name;
  KvGeMatrix3d matrix;
};

class HelperEdge final : public KvIBrEdge {
 public:
  KvIBrVertex* startVertex() const override { return nullptr; }
  KvIBrVertex* endVertex() const override { return nullptr; }
  KvGeEntityKind curveKind() const override { return kExternalCurve3d; }
  KvResult getCurve(KvGeCurve3d*& c) const override {
    c = nullptr;
    return eDegenerateGeometry;
  }
  KvGeCurve3d* createCurve() const override { return nullptr; }
  bool fillNurbCurve(KvGeNurbCurve3d&) const override { return false; }
  bool isSameSenseAsCurve() const override { return true; }
  KvIBrCoedge* stepCoedge(KvIBrCoedge*, KvIBrCoedge*& current) const override {
    return current = nullptr;
  }
  bool getColorIndex(uint16_t& i) const override {
    if (index < 0) return false;
    i = uint16_t(index);
    return true;
  }
  int32_t index = -1;
};

// A material object: it applies an ambient colour factor of its own to the traits it is given.
class HelperMaterial : public KvGiDrawable {
 public:
  HelperMaterial() = default;
  explicit HelperMaterial(double factor) : factor_(factor) {}
  bool isStored() const override { return true; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }

 protected:
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override {
    KvGiMaterialColor ambient;
    ambient.factor = factor_;
    static_cast<KvGiMaterialTraits*>(traits)->assignAmbient(ambient);
    return 0;
  }

 private:
  double factor_ = 1.0;
};

// What the helper asked of the databases.
struct HelperDatabases : KvBrMaterialDatabaseAccess {
  KvRxObjectPtr newGiContext(KvRxObject* database) const override {
    ++contexts;
    return kvrxCreateVoidStore(database);
  }
  uintptr_t materialIdOfHandle(KvRxObject&, uint64_t handle) const override {
    return uintptr_t(handle) + 1000;
  }
  uintptr_t materialIdOfName(KvRxObject&, const KvString&) const override { return 77; }
  KvRxObjectPtr openObject(KvRxObject*, uintptr_t id) const override {
    auto found = materials.find(id);
    return found == materials.end() ? KvRxObjectPtr() : found->second;
  }
  uint64_t materialHandleOfId(KvRxObject*, uintptr_t id) const override {
    return id >= 1000 ? uint64_t(id) - 1000 : 0;
  }
  KvResult createMaterial(KvRxObject* target, KvRxObject* source,
                          const KvGiMaterialTraitsTaker& taker, const KvGiMapper* mapping,
                          const KvCmEntityColor* color, uintptr_t& id) const override {
    KvGiMaterialColor ambient;
    taker.getAmbient(ambient);
    created.push_back({target, source, ambient.factor, mapping != nullptr, color != nullptr});
    id = givesId ? 5000 + created.size() : 0;
    return createResult;
  }
  KvResult createResult = eOk;
  bool givesId = true;
  struct Created {
    KvRxObject* target;
    KvRxObject* source;
    double ambientFactor;
    bool withMapping, withColor;
  };
  std::map<uintptr_t, KvRxObjectPtr> materials;
  mutable std::vector<Created> created;
  mutable int32_t contexts = 0;
};

// A helper whose databases are the ones above; optionally one that converts colours by adding
// one to the red channel.
class HelperUnderTest : public KvBaseMaterialAndColorHelper {
 public:
  explicit HelperUnderTest(HelperDatabases* databases, bool converts = false,
                           uintptr_t defaultMaterial = 0)
      : KvBaseMaterialAndColorHelper(defaultMaterial), databases_(databases), converts_(converts) {}
  // The defaults no helper of the system sets, for helpers that want every face or edge to carry one.
  void giveDefaults(const KvGiMapper& mapping, uint32_t faceColor, uint32_t edgeColor) {
    useDefaultMapping_ = true;
    defaultMapping_ = mapping;
    useDefaultFaceColor_ = true;
    defaultFaceColor_ = KvCmEntityColor(faceColor);
    useDefaultEdgeColor_ = true;
    defaultEdgeColor_ = KvCmEntityColor(edgeColor);
  }
  uintptr_t existing = 0;  // what findMaterial answers
  std::vector<uintptr_t> createdTargets;

 protected:
  const KvBrMaterialDatabaseAccess* databaseAccess(const KvRxObject* database) const override {
    return database ? databases_ : nullptr;
  }
  KvResult convertColor(const KvCmEntityColor& source, KvCmEntityColor& target) override {
    if (!converts_) return KvBaseMaterialAndColorHelper::convertColor(source, target);
    target = KvCmEntityColor(source.color() + 0x10000u);
    return eOk;
  }
  uintptr_t findMaterial(const KvBrMaterialCacheEntry&) override { return existing; }
  void materialCreated(const KvBrMaterialCacheEntry& entry) override {
    createdTargets.push_back(entry.targetMaterial);
  }

 private:
  HelperDatabases* databases_;
  bool converts_;
};

template <class Handle>
Handle helperHandleOn(KvIBrEntity* implementation) {
  Handle h;
  h.setImplementation(implementation);
  return h;
}

class KvBaseMaterialAndColorHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KvRxModule::registerClass();
    KvRxOverrule::registerClass();
    kvgiRegisterClasses();
  }
  void TearDown() override {
    kvgiUnregisterClasses();
    KvRxOverrule::unregisterClass();
    KvRxModule::unregisterClass();
  }
  KvRxObjectPtr drawing{kvrxCreateVoidStore(nullptr)};
  KvRxObjectPtr other{kvrxCreateVoidStore(nullptr)};
};

}  // namespace

TEST_F(KvBaseMaterialAndColorHelperTest, PrepareFindsBothEndsAndTheTransferFlagsByKind) {
  const struct {
    int32_t sourceKind, targetKind;
    bool sourceGiven, targetGiven;
    KvResult result;
    uint32_t flags;
  } cases[] = {
      // A modeller body to the drawing: both ends are the drawing, everything passes.
      {kDbKindModeler, kDbKindDrawing, false, true, eOk, 7},
      {kDbKindDrawing, kDbKindModeler, true, false, eOk, 7},
      {kDbKindModeler, kDbKindModeler, true, true, eNotApplicable, 0},
      {kDbKindNone, kDbKindDrawing, true, true, eNotInitializedYet, 0},
      {kDbKindDrawing, kDbKindNone, true, true, eNotInitializedYet, 0},
      // The modeller as source with no target database: nothing to read from.
      {kDbKindModeler, kDbKindDrawing, true, false, eNotInitializedYet, 0},
      {kDbKindDesignFile, kDbKindBuildingModel, true, true, eOk, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.sourceKind) + " to " + std::to_string(c.targetKind));
    HelperDatabases databases;
    HelperUnderTest helper(&databases);
    KvBrepBuilderFillerParams params;
    params.sourceKind = c.sourceKind;
    params.targetKind = c.targetKind;
    if (c.sourceGiven) params.sourceDatabase = drawing;
    if (c.targetGiven) params.targetDatabase = c.sourceGiven ? other : drawing;
    EXPECT_EQ(helper.prepare(params), c.result);
    if (c.result != eOk) continue;
    EXPECT_EQ(helper.transferFlags(), c.flags);
    ASSERT_NE(helper.context(), nullptr);
    EXPECT_EQ(databases.contexts, 1);
    // The context is made over the source end.
    EXPECT_EQ(static_cast<KvRxVoidStore*>(helper.context())->data(), helper.sourceDatabase());
    if (c.sourceKind == kDbKindModeler || c.targetKind == kDbKindModeler)
      EXPECT_EQ(helper.sourceDatabase(), helper.targetDatabase());
  }
  // Without database services the helper cannot be prepared.
  KvBaseMaterialAndColorHelper plain;
  KvBrepBuilderFillerParams params;
  params.sourceKind = kDbKindModeler;
  params.targetKind = kDbKindDrawing;
  params.targetDatabase = drawing;
  EXPECT_EQ(plain.prepare(params), eNotInitializedYet);
}

TEST_F(KvBaseMaterialAndColorHelperTest, SameDatabasePassesMaterialMappingAndColour) {
  HelperDatabases databases;
  HelperUnderTest helper(&databases);
  KvBrepBuilderFillerParams params;
  params.sourceKind = kDbKindModeler;
  params.targetKind = kDbKindDrawing;
  params.targetDatabase = drawing;
  ASSERT_EQ(helper.prepare(params), eOk);
  HelperFace face;
  face.hasHandle = true;
  face.handle = 0x2A;
  face.hasMapping = true;
  face.matrix = KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 2, 3));
  face.hasTrue = true;
  face.trueColor = 0xC2102030u;
  uintptr_t material = 0;
  KvGiMapper mapping;
  bool hasMapping = false, hasColor = false;
  KvCmEntityColor color;
  EXPECT_EQ(helper.faceAppearance(helperHandleOn<KvBrFace>(&face), material, mapping, hasMapping,
                                  color, hasColor),
            eOk);
  EXPECT_EQ(material, uintptr_t(0x2A + 1000));
  ASSERT_TRUE(hasMapping);
  EXPECT_EQ(mapping.projection, 2);
  // The face's single tiling value serves both directions.
  EXPECT_EQ(mapping.uTiling, 3);
  EXPECT_EQ(mapping.vTiling, 3);
  EXPECT_EQ(mapping.autoTransform, 4);
  EXPECT_EQ(mapping.transform, face.matrix);
  ASSERT_TRUE(hasColor);
  EXPECT_EQ(color.color(), 0xC2102030u);
  EXPECT_TRUE(databases.created.empty());
  // A face with nothing: material 0, the default mapping, no flags.
  HelperFace bare;
  EXPECT_EQ(helper.faceAppearance(helperHandleOn<KvBrFace>(&bare), material, mapping, hasMapping,
                                  color, hasColor),
            eOk);
  EXPECT_EQ(material, 0u);
  EXPECT_EQ(mapping, KvGiMapper());
  EXPECT_FALSE(hasMapping);
  EXPECT_FALSE(hasColor);
  EXPECT_EQ(color.color(), 0xC8000000u);
  // Edges take their colours as they are.
  HelperEdge edge;
  edge.index = 5;
  EXPECT_EQ(helper.edgeColor(helperHandleOn<KvBrEdge>(&edge), color, hasColor), eOk);
  EXPECT_TRUE(hasColor);
  EXPECT_TRUE(color.isByACI());
  EXPECT_EQ(color.indexValue(), 5);
}

TEST_F(KvBaseMaterialAndColorHelperTest, DifferentDatabasesCreateEachCombinationOnce) {
  HelperDatabases databases;
  databases.materials[0x2A + 1000] = KvRxObjectImpl<HelperMaterial>::createObject(0.25);
  HelperUnderTest helper(&databases, true);
  KvBrepBuilderFillerParams params;
  params.sourceKind = kDbKindDesignFile;
  params.targetKind = kDbKindBuildingModel;
  params.sourceDatabase = drawing;
  params.targetDatabase = other;
  ASSERT_EQ(helper.prepare(params), eOk);
  ASSERT_EQ(helper.transferFlags(), 0u);
  HelperFace withMaterial;
  withMaterial.hasHandle = true;
  withMaterial.handle = 0x2A;
  withMaterial.hasTrue = true;
  withMaterial.trueColor = 0xC2000001u;
  HelperFace colourOnly;
  colourOnly.hasTrue = true;
  colourOnly.trueColor = 0xC2000002u;
  HelperFace mappingOnly;
  mappingOnly.hasMapping = true;
  mappingOnly.matrix = KvGeMatrix3d::translationMatrix(KvGeVector3d(0, 0, 5));
  const struct {
    HelperFace* face;
    uintptr_t material;
    size_t createdAfter;
  } steps[] = {
      {&withMaterial, 5001, 1},
      {&colourOnly, 5002, 2},
      // The same combinations again: the cache answers, nothing more is created.
      {&withMaterial, 5001, 2},
      {&colourOnly, 5002, 2},
      {&mappingOnly, 5003, 3},
      {&mappingOnly, 5003, 3},
  };
  for (const auto& s : steps) {
    uintptr_t material = 0;
    KvGiMapper mapping;
    bool hasMapping = true, hasColor = true;
    KvCmEntityColor color;
    ASSERT_EQ(helper.faceAppearance(helperHandleOn<KvBrFace>(s.face), material, mapping, hasMapping,
                                    color, hasColor),
              eOk);
    EXPECT_EQ(material, s.material);
    // The colour went into the new material, not to the face.
    EXPECT_FALSE(hasColor);
    EXPECT_FALSE(hasMapping);
    EXPECT_EQ(databases.created.size(), s.createdAfter);
  }
  ASSERT_EQ(helper.materialCache().length(), 3);
  EXPECT_EQ(helper.materialCache()[2].mapping.transform, mappingOnly.matrix);
  EXPECT_TRUE(databases.created[2].withMapping);
  EXPECT_FALSE(databases.created[2].withColor);
  EXPECT_EQ(helper.materialCache()[0].color.color(), 0xC2010001u);
  // The material made from a source material carries what that material applied; the one made
  // for a colour alone gets a taker of default values, never none.
  EXPECT_EQ(databases.created[0].ambientFactor, 0.25);
  EXPECT_EQ(databases.created[1].ambientFactor, KvGiMaterialColor().factor);
  EXPECT_TRUE(databases.created[1].withColor);
  EXPECT_FALSE(databases.created[1].withMapping);
  EXPECT_EQ(databases.created[0].target, other.get());
  EXPECT_EQ(databases.created[0].source, drawing.get());
  // Edges get no colour without the edge bit.
  HelperEdge edge;
  edge.index = 3;
  KvCmEntityColor color;
  bool hasColor = true;
  EXPECT_EQ(helper.edgeColor(helperHandleOn<KvBrEdge>(&edge), color, hasColor), eOk);
  EXPECT_FALSE(hasColor);
}

TEST_F(KvBaseMaterialAndColorHelperTest, FailuresOfTheMaterialPathAreReturned) {
  HelperDatabases databases;
  KvBrepBuilderFillerParams params;
  params.sourceKind = kDbKindDesignFile;
  params.targetKind = kDbKindBuildingModel;
  params.sourceDatabase = drawing;
  params.targetDatabase = other;
  uintptr_t material = 0;
  KvGiMapper mapping;
  bool hasMapping = false, hasColor = false;
  KvCmEntityColor color;
  // The base helper converts no colours between databases.
  {
    HelperUnderTest helper(&databases);
    ASSERT_EQ(helper.prepare(params), eOk);
    HelperFace face;
    face.hasTrue = true;
    face.trueColor = 0xC2000003u;
    EXPECT_EQ(helper.faceAppearance(helperHandleOn<KvBrFace>(&face), material, mapping, hasMapping,
                                    color, hasColor),
              eNotImplementedYet);
    EXPECT_FALSE(hasColor);
  }
  // A material id that does not open, then one that opens as an object that is no drawable:
  // both are answered, neither raises.
  {
    HelperUnderTest helper(&databases);
    ASSERT_EQ(helper.prepare(params), eOk);
    HelperFace face;
    face.name = u"Steel";
    EXPECT_EQ(helper.faceAppearance(helperHandleOn<KvBrFace>(&face), material, mapping, hasMapping,
                                    color, hasColor),
              eNullObjectPointer);
    databases.materials[77] = kvrxCreateVoidStore(nullptr);
    EXPECT_EQ(helper.faceAppearance(helperHandleOn<KvBrFace>(&face), material, mapping, hasMapping,
                                    color, hasColor),
              eNullObjectPointer);
    EXPECT_TRUE(databases.created.empty());
    databases.materials.erase(77);
  }
  // Not prepared: neither database.
  HelperUnderTest unprepared(&databases);
  HelperFace face;
  EXPECT_EQ(unprepared.faceAppearance(helperHandleOn<KvBrFace>(&face), material, mapping,
                                      hasMapping, color, hasColor),
            eNotInitializedYet);
  HelperEdge edge;
  EXPECT_EQ(unprepared.edgeColor(helperHandleOn<KvBrEdge>(&edge), color, hasColor),
            eNotInitializedYet);
}

TEST_F(KvBaseMaterialAndColorHelperTest, ColourHelperServesOnlyTheDrawingAndModellerPair) {
  const struct {
    int32_t source, target;
    KvResult result;
  } cases[] = {{kDbKindDrawing, kDbKindModeler, eOk},
               {kDbKindModeler, kDbKindDrawing, eOk},
               {kDbKindModeler, kDbKindModeler, eNotApplicable},
               {kDbKindDrawing, kDbKindDrawing, eNotApplicable},
               {kDbKindNone, kDbKindModeler, eNotApplicable}};
  for (const auto& c : cases) {
    KvBaseColorHelper helper;
    KvBrepBuilderFillerParams params;
    params.sourceKind = c.source;
    params.targetKind = c.target;
    EXPECT_EQ(helper.prepare(params), c.result) << c.source << " " << c.target;
  }
  KvBaseColorHelper helper;
  HelperFace face;
  face.hasTrue = true;
  face.trueColor = 0xC2FF0000u;
  face.hasHandle = true;
  uintptr_t material = 9;
  KvGiMapper mapping;
  mapping.projection = 3;
  bool hasMapping = false, hasColor = false;
  KvCmEntityColor color;
  EXPECT_EQ(helper.faceAppearance(helperHandleOn<KvBrFace>(&face), material, mapping, hasMapping,
                                  color, hasColor),
            eOk);
  EXPECT_EQ(material, 0u);
  EXPECT_EQ(mapping, KvGiMapper());
  EXPECT_TRUE(hasColor);
  EXPECT_EQ(color.color(), 0xC2FF0000u);
  HelperEdge edge;
  edge.index = 7;
  EXPECT_EQ(helper.edgeColor(helperHandleOn<KvBrEdge>(&edge), color, hasColor), eOk);
  EXPECT_TRUE(hasColor);
  EXPECT_EQ(color.indexValue(), 7);
}

namespace {

struct HelperFaceAnswer {
  KvResult result = eOk;
  uintptr_t material = 0;
  KvGiMapper mapping;
  bool hasMapping = false;
  KvCmEntityColor color;
  bool hasColor = false;
};

HelperFaceAnswer helperAsk(KvBaseMaterialAndColorHelper& helper, HelperFace& face) {
  HelperFaceAnswer a;
  a.result = helper.faceAppearance(helperHandleOn<KvBrFace>(&face), a.material, a.mapping,
                                   a.hasMapping, a.color, a.hasColor);
  return a;
}

}  // namespace

TEST_F(KvBaseMaterialAndColorHelperTest, EdgeColoursAreConvertedOnlyBetweenKinds) {
  const struct {
    int32_t sourceKind;
    bool converts;
    bool sameKind;
    KvResult result;
    uint32_t color;
  } cases[] = {
      // Two drawings: the same kind, the colour as it is.
      {kDbKindDrawing, false, true, eOk, KvCmEntityColor(0xC3000006u).color()},
      // Another kind into a drawing: the helper's conversion, which the base helper lacks.
      {kDbKindDesignFile, true, false, eOk, KvCmEntityColor(0xC3000006u).color() + 0x10000u},
      {kDbKindDesignFile, false, false, eNotImplementedYet, 0xC8000000u},
  };
  for (const auto& c : cases) {
    HelperDatabases databases;
    HelperUnderTest helper(&databases, c.converts);
    KvBrepBuilderFillerParams params;
    params.sourceKind = c.sourceKind;
    params.targetKind = kDbKindDrawing;
    params.sourceDatabase = drawing;
    params.targetDatabase = other;
    ASSERT_EQ(helper.prepare(params), eOk);
    EXPECT_EQ(helper.transferFlags(), 7u);
    EXPECT_EQ(helper.sameKind(), c.sameKind);
    HelperEdge edge;
    edge.index = 6;
    KvCmEntityColor color;
    bool hasColor = false;
    EXPECT_EQ(helper.edgeColor(helperHandleOn<KvBrEdge>(&edge), color, hasColor), c.result)
        << c.sourceKind;
    EXPECT_TRUE(hasColor);
    if (c.result == eOk) EXPECT_EQ(color.color(), c.color) << c.sourceKind;
    // With everything passed through, a face with only a mapping and a colour needs no material.
    HelperFace face;
    face.hasMapping = true;
    face.hasTrue = true;
    face.trueColor = 0xC2000009u;
    const HelperFaceAnswer a = helperAsk(helper, face);
    EXPECT_EQ(a.result, eOk);
    EXPECT_EQ(a.material, 0u);
    EXPECT_TRUE(a.hasMapping);
    EXPECT_EQ(a.mapping.uTiling, 3);
    EXPECT_TRUE(a.hasColor);
    EXPECT_EQ(a.color.color(), 0xC2000009u);
    EXPECT_TRUE(databases.created.empty());
    EXPECT_TRUE(helper.materialCache().isEmpty());
  }
}

TEST_F(KvBaseMaterialAndColorHelperTest, PrepareAgainReplacesTheContextAndKeepsTheCache) {
  HelperDatabases databases;
  HelperUnderTest helper(&databases, true);
  KvBrepBuilderFillerParams params;
  params.sourceKind = kDbKindDesignFile;
  params.targetKind = kDbKindBuildingModel;
  params.sourceDatabase = drawing;
  params.targetDatabase = other;
  ASSERT_EQ(helper.prepare(params), eOk);
  HelperFace face;
  face.hasTrue = true;
  face.trueColor = 0xC2000004u;
  ASSERT_EQ(helperAsk(helper, face).material, 5001u);
  ASSERT_EQ(helper.prepare(params), eOk);
  EXPECT_EQ(databases.contexts, 2);
  EXPECT_EQ(helper.materialCache().length(), 1);
  EXPECT_EQ(helperAsk(helper, face).material, 5001u) << "answered from the kept cache";
  EXPECT_EQ(databases.created.size(), 1u);
  // A failing prepare still lets the context go.
  params.targetKind = kDbKindNone;
  EXPECT_EQ(helper.prepare(params), eNotInitializedYet);
  EXPECT_EQ(helper.context(), nullptr);
}

TEST_F(KvBaseMaterialAndColorHelperTest, MaterialsComeByHandleBeforeNameElseTheDefault) {
  HelperDatabases databases;
  HelperUnderTest helper(&databases, false, 42);
  KvBrepBuilderFillerParams params;
  params.sourceKind = kDbKindModeler;
  params.targetKind = kDbKindDrawing;
  params.targetDatabase = drawing;
  ASSERT_EQ(helper.prepare(params), eOk);
  HelperFace both;
  both.hasHandle = true;
  both.handle = 3;
  both.name = u"Steel";
  EXPECT_EQ(helperAsk(helper, both).material, 1003u);
  HelperFace named;
  named.name = u"Steel";
  EXPECT_EQ(helperAsk(helper, named).material, 77u);
  HelperFace bare;
  EXPECT_EQ(helperAsk(helper, bare).material, 42u);
  // Without a context (a prepare that stopped short) every face has the default material.
  KvBrepBuilderFillerParams twoModellers = params;
  twoModellers.sourceKind = kDbKindModeler;
  twoModellers.targetKind = kDbKindModeler;
  ASSERT_EQ(helper.prepare(twoModellers), eNotApplicable);
  EXPECT_EQ(helperAsk(helper, both).material, 42u);
}

TEST_F(KvBaseMaterialAndColorHelperTest, DefaultMappingAndColoursFillWhatTheElementsLack) {
  HelperDatabases databases;
  HelperUnderTest helper(&databases);
  KvBrepBuilderFillerParams params;
  params.sourceKind = kDbKindModeler;
  params.targetKind = kDbKindDrawing;
  params.targetDatabase = drawing;
  ASSERT_EQ(helper.prepare(params), eOk);
  KvGiMapper mapping;
  mapping.projection = 4;
  mapping.vTiling = 2;
  helper.giveDefaults(mapping, 0xC2000102u, 0xC3000009u);
  HelperFace bare;
  const HelperFaceAnswer a = helperAsk(helper, bare);
  ASSERT_TRUE(a.hasMapping);
  EXPECT_EQ(a.mapping, mapping);
  ASSERT_TRUE(a.hasColor);
  EXPECT_EQ(a.color.color(), 0xC2000102u);
  // The face's own values come first.
  HelperFace own;
  own.hasMapping = true;
  own.hasTrue = true;
  own.trueColor = 0xC2000001u;
  const HelperFaceAnswer b = helperAsk(helper, own);
  EXPECT_EQ(b.mapping.projection, 2);
  EXPECT_EQ(b.color.color(), 0xC2000001u);
  HelperEdge edge;
  KvCmEntityColor color;
  bool hasColor = false;
  EXPECT_EQ(helper.edgeColor(helperHandleOn<KvBrEdge>(&edge), color, hasColor), eOk);
  ASSERT_TRUE(hasColor);
  EXPECT_EQ(color.color(), 0xC3000009u);
}

TEST_F(KvBaseMaterialAndColorHelperTest, FoundCreatedAndFailedMaterialsFollowTheirSteps) {
  KvBrepBuilderFillerParams params;
  params.sourceKind = kDbKindDesignFile;
  params.targetKind = kDbKindBuildingModel;
  params.sourceDatabase = drawing;
  params.targetDatabase = other;
  HelperFace near;
  near.hasMapping = true;
  near.matrix = KvGeMatrix3d::translationMatrix(KvGeVector3d(0, 0, 5));
  HelperFace nearer = near;
  nearer.matrix = KvGeMatrix3d::translationMatrix(KvGeVector3d(0, 0, 5 + 1e-13));
  HelperFace apart = near;
  apart.matrix = KvGeMatrix3d::translationMatrix(KvGeVector3d(0, 0, 5.001));
  {
    // A material the helper finds in the target is used and remembered; nothing is created.
    HelperDatabases databases;
    HelperUnderTest helper(&databases);
    ASSERT_EQ(helper.prepare(params), eOk);
    helper.existing = 900;
    EXPECT_EQ(helperAsk(helper, near).material, 900u);
    ASSERT_EQ(helper.materialCache().length(), 1);
    EXPECT_EQ(helper.materialCache()[0].targetMaterial, 900u);
    EXPECT_TRUE(databases.created.empty());
    EXPECT_TRUE(helper.createdTargets.empty());
  }
  {
    // Created ones are announced; matrices within the tolerance share one entry.
    HelperDatabases databases;
    HelperUnderTest helper(&databases);
    ASSERT_EQ(helper.prepare(params), eOk);
    EXPECT_EQ(helperAsk(helper, near).material, 5001u);
    EXPECT_EQ(helperAsk(helper, nearer).material, 5001u);
    EXPECT_EQ(helperAsk(helper, apart).material, 5002u);
    EXPECT_EQ(helper.createdTargets, (std::vector<uintptr_t>{5001u, 5002u}));
  }
  {
    // A failed creation is returned and remembered nowhere; so is one that gave no id.
    HelperDatabases databases;
    databases.createResult = eOutOfMemory;
    HelperUnderTest helper(&databases);
    ASSERT_EQ(helper.prepare(params), eOk);
    EXPECT_EQ(helperAsk(helper, near).result, eOutOfMemory);
    EXPECT_TRUE(helper.materialCache().isEmpty());
    databases.createResult = eOk;
    databases.givesId = false;
    const HelperFaceAnswer a = helperAsk(helper, near);
    EXPECT_EQ(a.result, eOk);
    EXPECT_EQ(a.material, 0u);
    EXPECT_TRUE(helper.materialCache().isEmpty());
    EXPECT_TRUE(helper.createdTargets.empty());
  }
}

TEST_F(KvBaseMaterialAndColorHelperTest, AFaceWithoutImplementationRaisesThroughTheHelper) {
  HelperDatabases databases;
  HelperUnderTest helper(&databases);
  KvBrepBuilderFillerParams params;
  params.sourceKind = kDbKindModeler;
  params.targetKind = kDbKindDrawing;
  params.targetDatabase = drawing;
  ASSERT_EQ(helper.prepare(params), eOk);
  uintptr_t material = 0;
  KvGiMapper mapping;
  bool hasMapping = false, hasColor = false;
  KvCmEntityColor color;
  try {
    helper.faceAppearance(KvBrFace(), material, mapping, hasMapping, color, hasColor);
    ADD_FAILURE() << "no throw";
  } catch (const KvBrException& e) {
    EXPECT_EQ(e.status(), kBrMissingTopology);
  }
  // The colour-only helper leaves hasMapping as the caller had it.
  KvBaseColorHelper colours;
  HelperFace face;
  hasMapping = true;
  colours.faceAppearance(helperHandleOn<KvBrFace>(&face), material, mapping, hasMapping, color,
                         hasColor);
  EXPECT_TRUE(hasMapping);
  EXPECT_FALSE(hasColor);
}

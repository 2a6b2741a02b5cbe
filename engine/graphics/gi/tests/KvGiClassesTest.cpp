#include "KvGiClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvResult.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestSupport.h"

namespace kvgiclassestest {

using ClassGetter = KvRxClass* (*)();
using ClassFunction = void (*)();

struct ClassRow {
  const char* registeredName;
  ClassGetter staticClass;
  ClassGetter parent;
  ClassFunction registerClass;
  ClassFunction unregisterClass;
};

template <class C, class Parent>
ClassRow row(const char* registeredName) {
  return {registeredName, &C::staticClass, &Parent::staticClass, &C::registerClass,
          &C::unregisterClass};
}

// In the order of the runtime start-up, each class with the parent it must be registered under.
const std::vector<ClassRow> kClasses = {
    row<KvGiContext, KvRxObject>("KvGiContext"),
    row<KvGiMetafile, KvRxObject>("KvGiMetafile"),
    row<KvGiRasterImage, KvRxObject>("KvGiRasterImage"),
    row<KvGiRasterImageParam, KvGiRasterImage>("KvGiRasterImageParam"),
    row<KvRasterConvertPE, KvRxObject>("KvRasterConvertPE"),
    row<KvRasterProcessingServices, KvRxModule>("KvRasterProcessingServices"),
    row<KvGiCommonDraw, KvRxObject>("KvGiCommonDraw"),
    row<KvGiWorldDraw, KvGiCommonDraw>("KvGiWorldDraw"),
    row<KvGiViewportDraw, KvGiCommonDraw>("KvGiViewportDraw"),
    row<KvGiGeometry, KvRxObject>("KvGiGeometry"),
    row<KvGiViewportGeometry, KvGiGeometry>("KvGiViewportGeometry"),
    row<KvGiWorldGeometry, KvGiGeometry>("KvGiWorldGeometry"),
    row<KvGiDrawable, KvRxObject>("AcGiDrawable"),
    row<KvGiDrawableTraits, KvRxObject>("KvGiDrawableTraits"),
    row<KvGiSubEntityTraits, KvGiDrawableTraits>("KvGiSubEntityTraits"),
    row<KvGiMaterialTraits, KvGiDrawableTraits>("KvGiMaterialTraits"),
    row<KvGiLayerTraits, KvGiDrawableTraits>("KvGiLayerTraits"),
    row<KvGiLinetypeTraits, KvGiDrawableTraits>("KvGiLinetypeTraits"),
    row<KvGiTextStyleTraits, KvGiDrawableTraits>("KvGiTextStyleTraits"),
    row<KvGiLightTraits, KvGiDrawableTraits>("KvGiLightTraits"),
    row<KvGiViewportTraits, KvGiDrawableTraits>("KvGiViewportTraits"),
    row<KvGiVisualStyleTraits, KvGiDrawableTraits>("KvGiVisualStyleTraits"),
    row<KvGiStandardLightTraits, KvGiLightTraits>("KvGiStandardLightTraits"),
    row<KvGiPointLightTraits, KvGiStandardLightTraits>("KvGiPointLightTraits"),
    row<KvGiSpotLightTraits, KvGiStandardLightTraits>("KvGiSpotLightTraits"),
    row<KvGiDistantLightTraits, KvGiStandardLightTraits>("KvGiDistantLightTraits"),
    row<KvGiWebLightTraits, KvGiPointLightTraits>("KvGiWebLightTraits"),
    row<KvGiRenderEnvironmentTraits, KvGiDrawableTraits>("KvGiRenderEnvironmentTraits"),
    row<KvGiRenderSettingsTraits, KvGiDrawableTraits>("KvGiRenderSettingsTraits"),
    row<KvGiMentalRayRenderSettingsTraits, KvGiRenderSettingsTraits>(
        "KvGiMentalRayRenderSettingsTraits"),
    row<KvGiRapidRTRenderSettingsTraits, KvGiRenderSettingsTraits>(
        "KvGiRapidRTRenderSettingsTraits"),
    row<KvGiSolidBackgroundTraits, KvGiDrawableTraits>("KvGiSolidBackgroundTraits"),
    row<KvGiGradientBackgroundTraits, KvGiDrawableTraits>("KvGiGradientBackgroundTraits"),
    row<KvGiImageBackgroundTraits, KvGiDrawableTraits>("KvGiImageBackgroundTraits"),
    row<KvGiGroundPlaneBackgroundTraits, KvGiDrawableTraits>("KvGiGroundPlaneBackgroundTraits"),
    row<KvGiSkyBackgroundTraits, KvGiDrawableTraits>("KvGiSkyBackgroundTraits"),
    row<KvGiIBLBackgroundTraits, KvGiDrawableTraits>("KvGiIBLBackgroundTraits"),
    row<KvGiViewport, KvRxObject>("KvGiViewport"),
    row<KvGiSelfGdiDrawable, KvRxObject>("KvGiSelfGdiDrawable"),
    row<KvGiMaterialTexture, KvRxObject>("KvGiMaterialTexture"),
    row<KvGiImageTexture, KvGiMaterialTexture>("KvGiImageTexture"),
    row<KvGiImageFileTexture, KvGiImageTexture>("KvGiImageFileTexture"),
    row<KvGiRasterImageTexture, KvGiImageTexture>("KvGiRasterImageTexture"),
    row<KvGiRasterImageFileTexture, KvGiImageFileTexture>("KvGiRasterImageFileTexture"),
    row<KvGiProceduralTexture, KvGiMaterialTexture>("KvGiProceduralTexture"),
    row<KvGiWoodTexture, KvGiProceduralTexture>("KvGiWoodTexture"),
    row<KvGiMarbleTexture, KvGiProceduralTexture>("KvGiMarbleTexture"),
    row<KvGiVariant, KvRxObject>("KvGiVariant"),
    row<KvGiGenericTexture, KvGiProceduralTexture>("KvGiGenericTexture"),
    row<KvGiFaceStyle, KvRxObject>("KvGiFaceStyle"),
    row<KvGiEdgeStyle, KvRxObject>("KvGiEdgeStyle"),
    row<KvGiDisplayStyle, KvRxObject>("KvGiDisplayStyle"),
    row<KvGiVisualStyle, KvRxObject>("KvGiVisualStyle"),
    row<KvGiToneOperatorParameters, KvRxObject>("KvGiToneOperatorParameters"),
    row<KvGiPhotographicExposureParameters, KvGiToneOperatorParameters>(
        "KvGiPhotographicExposureParameters"),
    row<KvGiFill, KvRxObject>("KvGiFill"),
    row<KvGiHatchPattern, KvGiFill>("KvGiHatchPattern"),
    row<KvGiDrawableOverrule, KvRxOverrule>("KvGiDrawableOverrule"),
    row<KvGiLightTraitsVpDep, KvGiDrawableTraits>("KvGiLightTraitsVpDep"),
    row<KvGiPointCloudReceiver, KvRxObject>("KvGiPointCloudReceiver"),
};

// The order of the runtime shutdown.
const std::vector<ClassGetter> kUnregistrationOrder = {
    &KvGiDrawableOverrule::staticClass,
    &KvGiContext::staticClass,
    &KvGiMetafile::staticClass,
    &KvGiRasterImageParam::staticClass,
    &KvGiRasterImage::staticClass,
    &KvRasterConvertPE::staticClass,
    &KvRasterProcessingServices::staticClass,
    &KvGiCommonDraw::staticClass,
    &KvGiWorldDraw::staticClass,
    &KvGiViewportDraw::staticClass,
    &KvGiGeometry::staticClass,
    &KvGiViewportGeometry::staticClass,
    &KvGiWorldGeometry::staticClass,
    &KvGiDrawable::staticClass,
    &KvGiMaterialTraits::staticClass,
    &KvGiLayerTraits::staticClass,
    &KvGiLinetypeTraits::staticClass,
    &KvGiTextStyleTraits::staticClass,
    &KvGiVisualStyleTraits::staticClass,
    &KvGiViewportTraits::staticClass,
    &KvGiWebLightTraits::staticClass,
    &KvGiPointLightTraits::staticClass,
    &KvGiSpotLightTraits::staticClass,
    &KvGiDistantLightTraits::staticClass,
    &KvGiStandardLightTraits::staticClass,
    &KvGiLightTraits::staticClass,
    &KvGiLightTraitsVpDep::staticClass,
    &KvGiPointCloudReceiver::staticClass,
    &KvGiRenderEnvironmentTraits::staticClass,
    &KvGiRenderSettingsTraits::staticClass,
    &KvGiMentalRayRenderSettingsTraits::staticClass,
    &KvGiRapidRTRenderSettingsTraits::staticClass,
    &KvGiSolidBackgroundTraits::staticClass,
    &KvGiGradientBackgroundTraits::staticClass,
    &KvGiImageBackgroundTraits::staticClass,
    &KvGiGroundPlaneBackgroundTraits::staticClass,
    &KvGiSkyBackgroundTraits::staticClass,
    &KvGiIBLBackgroundTraits::staticClass,
    &KvGiSubEntityTraits::staticClass,
    &KvGiDrawableTraits::staticClass,
    &KvGiViewport::staticClass,
    &KvGiSelfGdiDrawable::staticClass,
    &KvGiMaterialTexture::staticClass,
    &KvGiImageTexture::staticClass,
    &KvGiImageFileTexture::staticClass,
    &KvGiRasterImageTexture::staticClass,
    &KvGiRasterImageFileTexture::staticClass,
    &KvGiProceduralTexture::staticClass,
    &KvGiWoodTexture::staticClass,
    &KvGiMarbleTexture::staticClass,
    &KvGiVariant::staticClass,
    &KvGiGenericTexture::staticClass,
    &KvGiFaceStyle::staticClass,
    &KvGiEdgeStyle::staticClass,
    &KvGiDisplayStyle::staticClass,
    &KvGiVisualStyle::staticClass,
    &KvGiPhotographicExposureParameters::staticClass,
    &KvGiToneOperatorParameters::staticClass,
    &KvGiHatchPattern::staticClass,
    &KvGiFill::staticClass,
};

std::string nameOf(const KvRxClass* c) {
  if (!c) return "null";
  std::u16string_view s = c->className().view();
  return std::string(s.begin(), s.end());
}

size_t rowOf(ClassGetter getter) {
  auto it = std::find_if(kClasses.begin(), kClasses.end(),
                         [getter](const ClassRow& r) { return r.staticClass == getter; });
  EXPECT_NE(it, kClasses.end());
  return size_t(std::distance(kClasses.begin(), it));
}

// The rows of the classes that row i derives from, by the table's parents, itself included.
std::vector<size_t> expectedLineage(size_t i) {
  std::vector<size_t> lineage{i};
  for (ClassGetter parent = kClasses[i].parent;;) {
    auto it = std::find_if(kClasses.begin(), kClasses.end(),
                           [parent](const ClassRow& r) { return r.staticClass == parent; });
    if (it == kClasses.end()) break;
    lineage.push_back(size_t(std::distance(kClasses.begin(), it)));
    parent = it->parent;
  }
  return lineage;
}

void expectEveryClassRegisteredBelowItsParent() {
  for (size_t i = 0; i < kClasses.size(); ++i) {
    const ClassRow& r = kClasses[i];
    SCOPED_TRACE(r.registeredName);
    const KvRxClass* c = r.staticClass();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(nameOf(c), r.registeredName);
    ASSERT_NE(r.parent(), nullptr);
    EXPECT_EQ(nameOf(c->parentClass()), nameOf(r.parent()));
    EXPECT_EQ(c->parentClass(), r.parent());
    EXPECT_TRUE(c->derivesFrom(KvRxObject::staticClass()));

    const std::vector<size_t> lineage = expectedLineage(i);
    for (size_t j = 0; j < kClasses.size(); ++j) {
      const bool ancestor = std::find(lineage.begin(), lineage.end(), j) != lineage.end();
      EXPECT_EQ(c->derivesFrom(kClasses[j].staticClass()), ancestor)
          << "ancestor " << kClasses[j].registeredName;
    }
  }
}

void expectRegistered(const std::vector<bool>& registered) {
  for (size_t i = 0; i < kClasses.size(); ++i)
    EXPECT_EQ(kClasses[i].staticClass() != nullptr, registered[i]) << kClasses[i].registeredName;
}

class KvGiClassesTest : public ::testing::Test {
 protected:
  // The runtime registers these parents before the graphics interface registers its classes.
  void SetUp() override {
    KvRxModule::registerClass();
    KvRxOverrule::registerClass();
  }
  void TearDown() override {
    unregisterWhatIsRegistered();
    KvRxOverrule::unregisterClass();
    KvRxModule::unregisterClass();
  }
  static void unregisterWhatIsRegistered() {
    for (const ClassRow& r : kClasses)
      if (r.staticClass()) r.unregisterClass();
  }
};

TEST_F(KvGiClassesTest, RegistersEveryClassUnderItsNameBelowItsParent) {
  ASSERT_EQ(kClasses.size(), kUnregistrationOrder.size());
  kvgiRegisterClasses();
  expectEveryClassRegisteredBelowItsParent();
}

TEST_F(KvGiClassesTest, RegisteringAgainRaisesAndKeepsTheFirstClasses) {
  kvgiRegisterClasses();
  std::vector<KvRxClass*> first;
  for (const ClassRow& r : kClasses)
    first.push_back(r.staticClass());

  EXPECT_EQ(errorRaisedBy(kvgiRegisterClasses), eExtendedError);
  for (size_t i = 0; i < kClasses.size(); ++i) {
    EXPECT_EQ(errorRaisedBy(kClasses[i].registerClass), eExtendedError)
        << kClasses[i].registeredName;
    EXPECT_EQ(kClasses[i].staticClass(), first[i]) << kClasses[i].registeredName;
  }
}

// A class registered beforehand stops the registration at its place in the order.
TEST_F(KvGiClassesTest, RegistersInStartUpOrder) {
  for (size_t stop = 0; stop < kClasses.size(); ++stop) {
    SCOPED_TRACE(kClasses[stop].registeredName);
    kClasses[stop].registerClass();
    KvRxClass* early = kClasses[stop].staticClass();

    EXPECT_EQ(errorRaisedBy(kvgiRegisterClasses), eExtendedError);
    std::vector<bool> expected(kClasses.size(), false);
    for (size_t i = 0; i <= stop; ++i)
      expected[i] = true;
    expectRegistered(expected);
    EXPECT_EQ(kClasses[stop].staticClass(), early);

    unregisterWhatIsRegistered();
  }
}

// A class unregistered beforehand stops the unregistration at its place in the order.
TEST_F(KvGiClassesTest, UnregistersInShutdownOrder) {
  for (size_t stop = 0; stop < kUnregistrationOrder.size(); ++stop) {
    const size_t stopRow = rowOf(kUnregistrationOrder[stop]);
    SCOPED_TRACE(kClasses[stopRow].registeredName);
    kvgiRegisterClasses();
    kClasses[stopRow].unregisterClass();

    EXPECT_EQ(errorRaisedBy(kvgiUnregisterClasses), eNotInitializedYet);
    std::vector<bool> expected(kClasses.size(), false);
    for (size_t k = stop + 1; k < kUnregistrationOrder.size(); ++k)
      expected[rowOf(kUnregistrationOrder[k])] = true;
    expectRegistered(expected);

    unregisterWhatIsRegistered();
  }
}

TEST_F(KvGiClassesTest, UnregisteringEmptiesEverySlotAndRegisteringAgainWorks) {
  kvgiRegisterClasses();
  kvgiUnregisterClasses();
  expectRegistered(std::vector<bool>(kClasses.size(), false));
  // The runtime's own classes are not the graphics interface's to remove.
  EXPECT_NE(KvRxModule::staticClass(), nullptr);
  EXPECT_NE(KvRxOverrule::staticClass(), nullptr);

  kvgiRegisterClasses();
  expectEveryClassRegisteredBelowItsParent();
  kvgiUnregisterClasses();
  expectRegistered(std::vector<bool>(kClasses.size(), false));
}

TEST_F(KvGiClassesTest, UnregisteringWhatIsNotRegisteredRaises) {
  EXPECT_EQ(errorRaisedBy(kvgiUnregisterClasses), eNotInitializedYet);
  for (const ClassRow& r : kClasses)
    EXPECT_EQ(errorRaisedBy(r.unregisterClass), eNotInitializedYet) << r.registeredName;
  expectRegistered(std::vector<bool>(kClasses.size(), false));
}

// Implementations that only need to exist: nothing calls their operations.
class IdleWorldDraw : public KvGiWorldDraw {
 public:
  int32_t regenKind() const override { return 0; }
  bool regenAborted() const override { return false; }
  KvGiSubEntityTraits& traits() const override { std::abort(); }
  KvGiGeometry& anyGeometry() const override { std::abort(); }
  bool whileDragging() const override { return false; }
  double deviationFor(int32_t, const KvGePoint3d&) const override { return 0; }
  uint32_t isolineCount() const override { return 0; }
  KvGiContext* drawContext() const override { return nullptr; }
  const KvGiPathNode* currentPath() const override { return nullptr; }
  bool displaySilhouettes() const override { return false; }
  KvGiWorldGeometry& worldGeometry() const override { std::abort(); }
};

class IdleDrawable : public KvGiDrawable {
 public:
  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0; }
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

TEST_F(KvGiClassesTest, ObjectsAnswerForTheirClassAndAncestorsOnly) {
  kvgiRegisterClasses();
  KvStaticRxObject<IdleWorldDraw> worldDraw;
  KvStaticRxObject<IdleDrawable> drawable;
  KvStaticRxObject<KvGiMetafile> geometry;  // any object serves as the extension
  EXPECT_EQ(worldDraw.dynamicClass(), KvGiWorldDraw::staticClass());
  EXPECT_EQ(drawable.dynamicClass(), KvGiDrawable::staticClass());

  // A protocol extension on a parent class answers for the children too.
  KvGiCommonDraw::staticClass()->addExtension(KvGiGeometry::staticClass(), &geometry);

  struct Case {
    const KvRxObject* object;
    ClassGetter asked;
    const KvRxObject* expected;
  };
  const Case cases[] = {
      {&worldDraw, &KvGiWorldDraw::staticClass, &worldDraw},
      {&worldDraw, &KvGiCommonDraw::staticClass, &worldDraw},
      {&worldDraw, &KvRxObject::staticClass, &worldDraw},
      {&worldDraw, &KvGiViewportDraw::staticClass, nullptr},
      {&worldDraw, &KvGiGeometry::staticClass, &geometry},
      {&worldDraw, &KvGiWorldGeometry::staticClass, nullptr},
      {&drawable, &KvGiDrawable::staticClass, &drawable},
      {&drawable, &KvRxObject::staticClass, &drawable},
      {&drawable, &KvGiDrawableTraits::staticClass, nullptr},
      {&drawable, &KvGiGeometry::staticClass, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.object->extensionFor(c.asked()), c.expected)
        << nameOf(c.object->dynamicClass()) << " asked for " << nameOf(c.asked());
  }
  EXPECT_EQ(worldDraw.extensionFor(nullptr), nullptr);
  EXPECT_EQ(drawable.extensionFor(nullptr), nullptr);

  KvGiCommonDraw::staticClass()->removeExtension(KvGiGeometry::staticClass());
}

// The image-file texture is made through its class object and carries its file name; two are
// equal by name, case counting; it copies only from image-file textures.
TEST_F(KvGiClassesTest, ImageFileTexturesAreMadeByTheirClassAndCompareByName) {
  KvResult raised = eOk;
  try {
    KvGiImageFileTexture::createInstance();
  } catch (const KvError& e) {
    raised = e.resultCode();
  }
  EXPECT_EQ(raised, eNotInitializedYet) << "no class, no texture";

  kvgiRegisterClasses();
  const KvGiImageFileTexturePtr a = KvGiImageFileTexture::createInstance();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->dynamicClass(), KvGiImageFileTexture::staticClass());
  EXPECT_TRUE(a->sourceFileName().isEmpty());
  a->setSourceFileName(KvString(u"Sky.png"));
  const KvGiImageFileTexturePtr b =
      KvGiImageFileTexture::cast(KvGiImageFileTexture::staticClass()->newInstance().get());
  ASSERT_TRUE(b);
  b->setSourceFileName(KvString(u"sky.png"));
  EXPECT_FALSE(a->equals(b.get()));
  EXPECT_FALSE(a->equals(nullptr));
  b->assignFrom(a.get());
  EXPECT_EQ(b->sourceFileName(), KvString(u"Sky.png"));
  EXPECT_TRUE(a->equals(b.get()));
  EXPECT_TRUE(KvGiImageTexture::query(a.get()));
  EXPECT_TRUE(KvGiMaterialTexture::query(a.get()));

  KvStaticRxObject<KvGiMetafile> other;
  raised = eOk;
  try {
    b->assignFrom(&other);
  } catch (const KvError& e) {
    raised = e.resultCode();
  }
  EXPECT_EQ(raised, eNotApplicable);
  EXPECT_EQ(b->sourceFileName(), KvString(u"Sky.png")) << "a refused copy changes nothing";
}

TEST_F(KvGiClassesTest, CreatableClassesMakeCountedInstancesOfTheirOwnClass) {
  kvgiRegisterClasses();
  struct Creatable {
    const char* name;
    ClassGetter staticClass;
    KvRxObjectPtr (*create)();
  };
  const Creatable rows[] = {
      {"KvGiImageFileTexture", &KvGiImageFileTexture::staticClass,
       [] { return KvRxObjectPtr(KvGiImageFileTexture::createInstance()); }},
      {"KvGiRasterImageTexture", &KvGiRasterImageTexture::staticClass,
       [] { return KvRxObjectPtr(KvGiRasterImageTexture::createInstance()); }},
      {"KvGiRasterImageFileTexture", &KvGiRasterImageFileTexture::staticClass,
       [] { return KvRxObjectPtr(KvGiRasterImageFileTexture::createInstance()); }},
      {"KvGiWoodTexture", &KvGiWoodTexture::staticClass,
       [] { return KvRxObjectPtr(KvGiWoodTexture::createInstance()); }},
      {"KvGiMarbleTexture", &KvGiMarbleTexture::staticClass,
       [] { return KvRxObjectPtr(KvGiMarbleTexture::createInstance()); }},
      {"KvGiGenericTexture", &KvGiGenericTexture::staticClass,
       [] { return KvRxObjectPtr(KvGiGenericTexture::createInstance()); }},
      {"KvGiToneOperatorParameters", &KvGiToneOperatorParameters::staticClass,
       [] { return KvRxObjectPtr(KvGiToneOperatorParameters::createInstance()); }},
      {"KvGiPhotographicExposureParameters", &KvGiPhotographicExposureParameters::staticClass,
       [] { return KvRxObjectPtr(KvGiPhotographicExposureParameters::createInstance()); }},
  };
  for (const Creatable& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_NE(r.staticClass(), nullptr);
    const KvRxObjectPtr made = r.create();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->dynamicClass(), r.staticClass());
    EXPECT_EQ(made->referenceCount(), 1) << "the smart pointer holds the only reference";
    const KvRxObjectPtr viaClass = r.staticClass()->newInstance();
    ASSERT_TRUE(viaClass);
    EXPECT_EQ(viaClass->dynamicClass(), r.staticClass());
    EXPECT_EQ(viaClass->referenceCount(), 1);
    EXPECT_NE(viaClass.get(), made.get());
  }
}

}  // namespace kvgiclassestest

TEST(KvGiClassesRuntime, TheRuntimeStartRegistersThemInTheClassDictionary) {
  KvFakeSystemServices services;
  kvgiInstallClassRegistration();
  ASSERT_TRUE(kvrxStartRuntime(&services));
  KvRxDictionaryPtr classes = kvrxClassDictionary();
  EXPECT_EQ(classes->lookup(KvString(u"AcGiDrawable")).get(), KvGiDrawable::staticClass());
  EXPECT_TRUE(KvGiDrawableOverrule::staticClass()->derivesFrom(KvRxOverrule::staticClass()));
  kvrxStopRuntime();
  EXPECT_EQ(KvGiDrawable::staticClass(), nullptr);
  EXPECT_FALSE(KvGiDrawableOverrule::staticClass());
  kvrxSetGraphicsClassRegistration(nullptr, nullptr);
}

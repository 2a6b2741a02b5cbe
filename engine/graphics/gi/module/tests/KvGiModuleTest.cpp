#include "KvGiModule.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "KvFakeSystemServices.h"
#include "KvGiClasses.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiGeometry.h"
#include "KvGiModuleClasses.h"
#include "KvGiOrthoClipperImpl.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiTextExtentsService.h"
#include "KvGiTextStyle.h"
#include "KvMtAllocator.h"
#include "KvPsLinetypes.h"
#include "KvSmallBlockAllocators.h"
#include "KvResult.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvSiModule.h"
#include "KvTestSupport.h"
#include "KvThreadRegistry.h"

namespace kvgimoduletest {

namespace {

const KvRxStaticModuleRecord kModules[] = {{kKvGiModuleName, &kvgiModuleEntry}, {nullptr, nullptr}};

class KvGiModuleTest : public ::testing::Test {
 protected:
  // The runtime start-up registers the graphics classes that some of the module's classes
  // derive from.
  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&system_));
  }
  void TearDown() override {
    while (kvgiModule())
      kvgiReleaseModule();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  static bool linkerHasModule() {
    return bool(kvrxDynamicLinker()->findModule(KvString(kKvGiModuleName)));
  }
  static void expectOneDefaultDash() {
    const KvArray<KvGiLinetypeDash>* dashes = kvgiDefaultDashes();
    ASSERT_NE(dashes, nullptr);
    ASSERT_EQ(dashes->length(), 1);
    const KvGiLinetypeDash& d = (*dashes)[0];
    EXPECT_EQ(d.value1 + d.value2 + d.value3 + d.value6 + d.value7, 0.0);
    EXPECT_EQ(d.value4 + d.value5 + d.value8, 0u);
    EXPECT_TRUE(d.text.isEmpty());
  }

  KvFakeSystemServices system_;
};

TEST_F(KvGiModuleTest, StaysLoadedUntilTheLastReferenceIsGivenBack) {
  EXPECT_EQ(kvgiModule(), nullptr);
  EXPECT_EQ(kvgiDefaultDashes(), nullptr);

  kvgiAcquireModule();
  KvGiModuleObject* module = kvgiModule();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->moduleName(), KvString(u"VZ_Gi.dll"));
  EXPECT_EQ(module->referenceCount(), 1);
  EXPECT_FALSE(module->rasterProcessor()) << "no raster module is linked";
  expectOneDefaultDash();
  EXPECT_TRUE(linkerHasModule());

  kvgiAcquireModule();
  EXPECT_EQ(kvgiModule(), module);
  EXPECT_EQ(module->referenceCount(), 2);

  kvgiReleaseModule();
  EXPECT_EQ(kvgiModule(), module);
  EXPECT_EQ(module->referenceCount(), 1);
  EXPECT_TRUE(linkerHasModule());

  kvgiReleaseModule();
  EXPECT_EQ(kvgiModule(), nullptr);
  EXPECT_EQ(kvgiDefaultDashes(), nullptr);
  EXPECT_FALSE(linkerHasModule());
  EXPECT_EQ(errorRaisedBy(kvgiReleaseModule), eNotInitializedYet);
}

TEST_F(KvGiModuleTest, LoadsAgainAfterAnUnloadAndByName) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    kvgiAcquireModule();
    expectOneDefaultDash();
    EXPECT_NE(kvgiTextExtentsService(), nullptr);
    EXPECT_NE(KvGiXform::staticClass(), nullptr);
    // The plot-style linetype table has its lock, and builds its records only when asked.
    EXPECT_TRUE(KvPsLinetypes::instance(0).hasParts(0));
    EXPECT_FALSE(KvPsLinetypes::instance(0).hasParts(KvPsLinetypes::kRecords));
    EXPECT_EQ(KvPsLinetypes::instance(KvPsLinetypes::kRecords).records().length(), 31);
    kvgiReleaseModule();
    EXPECT_EQ(kvgiDefaultDashes(), nullptr);
    EXPECT_EQ(kvgiTextExtentsService(), nullptr);
    EXPECT_FALSE(KvPsLinetypes::instance(0).hasParts(0)) << "every part released";
    EXPECT_TRUE(KvPsLinetypes::instance(0).records().isEmpty());
  }

  // Loaded by name as any linked module.
  KvSmartPtr<KvRxModule> byName = kvrxDynamicLinker()->openModule(KvString(kKvGiModuleName), false);
  ASSERT_TRUE(byName);
  EXPECT_EQ(byName.get(), kvgiModule());
  expectOneDefaultDash();
  kvgiAcquireModule();
  EXPECT_EQ(byName->referenceCount(), 2);
  byName = nullptr;
  kvgiReleaseModule();
  EXPECT_EQ(kvgiModule(), nullptr);
}

// The module's classes with their parents, in registration order.
const std::pair<const char16_t*, const char16_t*> kModuleClasses[] = {
    {u"KvGiHlrResults", u"KvRxObject"},
    {u"KvGiConveyorNode", u"KvRxObject"},
    {u"KvGiLinetypeApplier", u"KvRxObject"},
    {u"KvGiConveyorEmbranchment", u"KvGiConveyorNode"},
    {u"KvGiExtAccum", u"KvGiConveyorNode"},
    {u"KvGiHLRemover", u"KvGiConveyorNode"},
    {u"KvGiLinetyper", u"KvGiConveyorNode"},
    {u"KvGiModelToViewProc", u"KvRxObject"},
    {u"KvGiModelSection", u"KvGiConveyorNode"},
    {u"KvGiSectionGeometryMap", u"KvRxObject"},
    {u"KvGiSectionGeometryManager", u"KvRxObject"},
    {u"KvGiOrthoClipper", u"KvGiConveyorNode"},
    {u"KvGiOrthoPrismIntersector", u"KvGiConveyorNode"},
    {u"KvGiOrthoClipperEx", u"KvGiOrthoClipper"},
    {u"KvGiSectionGeometryOutput", u"KvRxObject"},
    {u"KvGiCuttedGeometryOutput", u"KvRxObject"},
    {u"KvGiClippedGeometryConnector", u"KvGiConveyorNode"},
    {u"KvGiPerspectivePreprocessor", u"KvGiConveyorNode"},
    {u"KvGiRectIntersDetector", u"KvGiConveyorNode"},
    {u"KvGiSelector", u"KvGiConveyorNode"},
    {u"KvGiSpatialFilter", u"KvRxObject"},
    {u"KvGiXform", u"KvGiConveyorNode"},
    {u"KvGiMetafiler", u"KvGiConveyorNode"},
    {u"KvGiGeometryMetafile", u"KvRxObject"},
    {u"KvGiPolyline", u"KvRxObject"},
    {u"KvGiSelectProc", u"KvGiConveyorNode"},
    {u"KvGiPlotGenerator", u"KvGiConveyorNode"},
    {u"KvGiProceduralGeneratorPE", u"KvRxObject"},
    {u"KvGiProceduralGenerator", u"KvRxObject"},
    {u"KvGiMaterialTextureData", u"KvRxObject"},
    {u"KvGiDefaultMaterialTextureDataImpl", u"KvGiMaterialTextureData"},
    {u"KvGiMaterialTextureLoadPE", u"KvRxObject"},
    {u"KvGiMaterialTextureLoaderExt", u"KvRxObject"},
    {u"KvGiMaterialTextureManager", u"KvRxObject"},
    {u"KvGiMaterialTextureEntry", u"KvRxObject"},
    {u"KvGiMaterialItem", u"KvRxObject"},
    {u"KvGiMaterialRenderItem", u"KvGiMaterialItem"},
    {u"KvGiMapperItemEntry", u"KvRxObject"},
    {u"KvGiMapperItem", u"KvRxObject"},
    {u"KvGiMapperRenderItem", u"KvGiMapperItem"},
    {u"KvGiNoiseGenerator", u"KvRxObject"},
    {u"KvGiRasterImageLoaderPE", u"KvRxObject"},
    {u"KvGiRasterImageLoader", u"KvRxObject"},
    {u"KvGiXYProjector", u"KvGiConveyorNode"},
    {u"KvGiPlaneProjector", u"KvGiConveyorNode"},
    {u"KvGiXformOptimizer", u"KvGiConveyorNode"},
    {u"KvGiTranslationXform", u"KvGiXformOptimizer"},
    {u"KvGiDgLinetypeTraits", u"KvGiDrawableTraits"},
    {u"KvGiDgLinetyper", u"KvGiLinetyper"},
    {u"KvGiLinetypeRedir", u"KvGiDgLinetyper"},
    {u"KvGiContextualColors", u"KvRxObject"},
    {u"KvGiContextualColorsImpl", u"KvGiContextualColors"},
    {u"KvGiContextualColorsRedir", u"KvGiContextualColors"},
    {u"KvGiTransientManager", u"KvRxObject"},
    {u"KvGiTransientManagerPE", u"KvRxObject"},
    {u"KvGiGeometryRecorderPlayer", u"KvRxObject"},
    {u"KvGiPointCloud", u"KvRxObject"},
    {u"KvGiPointCloudFilter", u"KvRxObject"},
    {u"KvGiPointCloudExtentsReceiver", u"KvGiPointCloudReceiver"},
    {u"KvGiPointCloudXformFilter", u"KvGiPointCloudFilter"},
    {u"KvGiCollideProc", u"KvGiConveyorNode"},
    {u"KvGiBrep", u"KvRxObject"},
    {u"KvGiProgressiveMesh", u"KvRxObject"},
    {u"KvGiProgressiveMeshEx", u"KvRxObject"},
    {u"KvGiShellToolkit", u"KvRxObject"},
};

KvRxClass* classNamed(const char16_t* name) {
  return static_cast<KvRxClass*>(kvrxClassDictionary()->lookup(KvString(name)).get());
}

TEST_F(KvGiModuleTest, RegistersItsClassesWhileLoaded) {
  const uint32_t before = kvrxClassDictionary()->entryCount();
  kvgiAcquireModule();
  // Its 65 classes, the 6 value types of the material traits' enumerations, and the class of
  // the spatial index module that it loads.
  EXPECT_EQ(kvrxClassDictionary()->entryCount(), before + 65 + 6 + 1);
  EXPECT_NE(kvsiModule(), nullptr);
  EXPECT_NE(classNamed(u"KvSiSpatialIndex"), nullptr);
  for (const auto& [name, parent] : kModuleClasses) {
    SCOPED_TRACE(testing::PrintToString(KvString(name)));
    KvRxClass* c = classNamed(name);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->parentClass(), nullptr);
    EXPECT_EQ(c->parentClass()->className(), KvString(parent));
  }
  // The hidden-line results' pseudo-constructor makes nothing; the nodes of the drawing
  // pipeline and the recorder player are made by their classes as soon as the module is loaded.
  EXPECT_TRUE(KvGiHlrResults::staticClass()->newInstance().isNull());
  for (KvRxClass* c : {KvGiXform::staticClass(), KvGiTranslationXform::staticClass(),
                       KvGiExtAccum::staticClass(), KvGiConveyorEmbranchment::staticClass(),
                       KvGiModelToViewProc::staticClass(), KvGiMetafiler::staticClass(),
                       KvGiGeometryMetafile::staticClass(),
                       KvGiGeometryRecorderPlayer::staticClass(), KvGiHLRemover::staticClass()}) {
    SCOPED_TRACE(testing::PrintToString(c->className()));
    KvRxObjectPtr made = c->newInstance();
    ASSERT_FALSE(made.isNull());
    EXPECT_TRUE(made->isKindOf(c));
  }

  kvgiReleaseModule();
  EXPECT_EQ(kvrxClassDictionary()->entryCount(), before);
  EXPECT_EQ(kvsiModule(), nullptr) << "given back with the unload";
  for (const auto& [name, parent] : kModuleClasses)
    EXPECT_EQ(classNamed(name), nullptr);
  EXPECT_EQ(KvGiConveyorNode::staticClass(), nullptr);
}

// The classes the module registers as interfaces only: their class objects make nothing.
const char16_t* const kNotCreatable[] = {
    u"KvGiConveyorNode",          u"KvGiSectionGeometryMap",   u"KvGiSectionGeometryManager",
    u"KvGiPolyline",              u"KvGiProceduralGeneratorPE", u"KvGiMaterialTextureData",
    u"KvGiMaterialTextureLoadPE", u"KvGiMaterialTextureLoaderExt", u"KvGiRasterImageLoaderPE",
    u"KvGiXformOptimizer",        u"KvGiDgLinetypeTraits",     u"KvGiContextualColors",
    u"KvGiTransientManager",      u"KvGiTransientManagerPE",   u"KvGiPointCloud",
    u"KvGiPointCloudFilter",      u"KvGiBrep",                 u"KvGiProgressiveMesh",
    u"KvGiShellToolkit",
};

// The creatable classes of the graphics interface core and of the clipping, linetype,
// plot-style, material and mesh libraries, mapper items included.
const char16_t* const kCreatableHere[] = {
    u"KvGiConveyorEmbranchment",  u"KvGiExtAccum",
    u"KvGiXform",                 u"KvGiMetafiler",
    u"KvGiGeometryMetafile",      u"KvGiTranslationXform",
    u"KvGiContextualColorsImpl",  u"KvGiContextualColorsRedir",
    u"KvGiGeometryRecorderPlayer", u"KvGiModelToViewProc",
    u"KvGiHLRemover",             u"KvGiModelSection",
    u"KvGiOrthoClipper",          u"KvGiOrthoPrismIntersector",
    u"KvGiOrthoClipperEx",        u"KvGiSectionGeometryOutput",
    u"KvGiCuttedGeometryOutput",  u"KvGiClippedGeometryConnector",
    u"KvGiRectIntersDetector",    u"KvGiSelector",
    u"KvGiSpatialFilter",         u"KvGiPointCloudExtentsReceiver",
    u"KvGiPointCloudXformFilter", u"KvGiPerspectivePreprocessor",
    u"KvGiNoiseGenerator",        u"KvGiProceduralGenerator",
    u"KvGiRasterImageLoader",     u"KvGiSelectProc",
    u"KvGiCollideProc",           u"KvGiLinetypeApplier",
    u"KvGiLinetyper",             u"KvGiDgLinetyper",
    u"KvGiLinetypeRedir",         u"KvGiPlotGenerator",
    u"KvGiXYProjector",           u"KvGiPlaneProjector",
    u"KvGiDefaultMaterialTextureDataImpl", u"KvGiMaterialTextureEntry",
    u"KvGiMaterialItem",          u"KvGiMaterialRenderItem",
    u"KvGiMaterialTextureManager", u"KvGiMapperItemEntry",
    u"KvGiMapperItem",            u"KvGiMapperRenderItem",
    u"KvGiProgressiveMeshEx",
};

TEST_F(KvGiModuleTest, ClassesAreCreatableWhereTheyShouldBe) {
  kvgiAcquireModule();
  for (const char16_t* name : kNotCreatable) {
    SCOPED_TRACE(testing::PrintToString(KvString(name)));
    KvRxClass* c = classNamed(name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(errorRaisedBy([c] { c->newInstance(); }), eNotApplicable);
  }
  for (const char16_t* name : kCreatableHere) {
    SCOPED_TRACE(testing::PrintToString(KvString(name)));
    KvRxClass* c = classNamed(name);
    ASSERT_NE(c, nullptr);
    const KvRxObjectPtr made = c->newInstance();
    ASSERT_FALSE(made.isNull());
    EXPECT_TRUE(made->isKindOf(c));
    EXPECT_EQ(made->referenceCount(), 1);
  }
  kvgiReleaseModule();
}

// A clipper made through its class by name is the working node: a line across its rectangle
// comes out cut at the edges, one wholly outside not at all.
TEST_F(KvGiModuleTest, AClipperMadeByItsClassClips) {
  kvgiAcquireModule();
  const KvRxObjectPtr made = classNamed(u"KvGiOrthoClipper")->newInstance();
  auto* clipper = dynamic_cast<KvGiOrthoClipperImpl*>(made.get());
  ASSERT_NE(clipper, nullptr);
  {
    kvgi_pipeline_test::Context context;
    kvgi_pipeline_test::Sink sink;
    KvGiConveyorEntryPoint entry;
    clipper->setDrawContext(&context);
    clipper->outputSide().attachDestination(sink);
    clipper->inputSide().attachSource(entry);
    clipper->setBoundary(KvArray<KvGePoint2d>{{0, 0}, {10, 4}}, false, 0, false, 0);
    const struct {
      KvGePoint3d from, to;
      size_t segments;
      double startX, endX;
    } cases[] = {{{-5, 2, 0}, {15, 2, 0}, 1, 0, 10},
                 {{3, 2, 0}, {15, 2, 0}, 1, 3, 10},
                 {{-5, 9, 0}, {15, 9, 0}, 0, 0, 0}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.from.x * 100 + c.from.y);
      sink.out.clear();
      const KvGePoint3d line[] = {c.from, c.to};
      entry.destination().polylineProc(2, line, nullptr, nullptr, -1);
      ASSERT_EQ(sink.out.size(), c.segments);
      if (!c.segments) continue;
      ASSERT_EQ(sink.out[0].points.size(), 2u);
      EXPECT_NEAR(sink.out[0].points[0].x, c.startX, 1e-9);
      EXPECT_NEAR(sink.out[0].points[1].x, c.endX, 1e-9);
    }
    clipper->inputSide().detachSource(entry);
    clipper->setDrawContext(nullptr);
  }
  kvgiReleaseModule();
}

TEST_F(KvGiModuleTest, UnloadStopsAtTheFirstClassThatIsMissing) {
  kvgiAcquireModule();
  KvGiModuleObject* module = kvgiModule();
  KvGiPointCloud::unregisterClass();  // fifth in the unload order
  EXPECT_EQ(errorRaisedBy([&] { module->onUnload(); }), eNotInitializedYet);
  EXPECT_EQ(KvGiPointCloudFilter::staticClass(), nullptr) << "the ones before it went";
  EXPECT_NE(KvGiGeometryRecorderPlayer::staticClass(), nullptr) << "the ones after it stay";
  EXPECT_EQ(kvgiModule(), module) << "the steps after the classes are not done";
  // Registering what is still registered raises at the first such class.
  EXPECT_EQ(errorRaisedBy([&] { module->onLoad(); }), eExtendedError);
  for (auto f : kvgiModuleClassRemovals()) {
    try {
      f();
    } catch (const KvError&) {
    }
  }
  module->onLoad();
  EXPECT_NE(KvGiShellToolkit::staticClass(), nullptr);
}

// Draws every character as a unit square side by side, raised by the style's size, and ends
// after the last one.
struct SquareText : KvStaticRxObject<KvGiDummyContext<KvGiContext>> {
  void drawTextLocal(KvGiCommonDraw* draw, KvGePoint3d& end, const KvChar*, int32_t length,
                     const KvGiTextStyle* style, uint32_t) override {
    const double lift = style ? style->textHeight() : 0.0;
    for (int32_t i = 0; i < length; ++i) {
      const KvGePoint3d square[5] = {{double(i), lift, 0},
                                     {i + 1.0, lift, 0},
                                     {i + 1.0, lift + 1, 0},
                                     {double(i), lift + 1, 0},
                                     {double(i), lift, 0}};
      draw->anyGeometry().emitPolyline(5, square, nullptr, -1);
    }
    end = KvGePoint3d(double(length), 0, 0);
  }
};

TEST_F(KvGiModuleTest, TextsAreMeasuredByDrawingThemOnceTheModuleIsLoaded) {
  kvgiAcquireModule();
  ASSERT_NE(kvgiTextExtentsService(), nullptr);
  SquareText context;
  struct Case {
    const char16_t* text;
    double size;
    KvGiTextExtentsValue expected;
  } const cases[] = {{u"abc", 0.0, {0, 0, 3, 1, 3, 0}},
                     {u"abcd", 2.0, {0, 2, 4, 3, 4, 0}},
                     {u"abc", 2.0, {0, 2, 3, 3, 3, 0}},  // after a longer text: measured afresh
                     {u"", 0.0, {0, 0, 0, 0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::char_traits<char16_t>::length(c.text) * 10 + int(c.size));
    KvGiTextStyle style;
    style.assignTextHeight(c.size);
    KvGiTextExtentsValue value;
    const int32_t length = int32_t(std::char_traits<char16_t>::length(c.text));
    kvgiTextExtents(context, style, c.text, length, 0, value, nullptr);
    EXPECT_DOUBLE_EQ(value.minX, c.expected.minX);
    EXPECT_DOUBLE_EQ(value.minY, c.expected.minY);
    EXPECT_DOUBLE_EQ(value.maxX, c.expected.maxX);
    EXPECT_DOUBLE_EQ(value.maxY, c.expected.maxY);
    EXPECT_DOUBLE_EQ(value.endX, c.expected.endX);
  }
  kvgiReleaseModule();
}

TEST_F(KvGiModuleTest, ThreadAnnouncementsReachTheTextExtentsService) {
  kvgiAcquireModule();
  KvGiTextExtentsService* service = kvgiTextExtentsService();
  ASSERT_NE(service, nullptr);
  EXPECT_FALSE(kvrxActiveThreads().attachReactor(kvgiThreadCounterReactor())) << "linked once";

  struct Case {
    uint32_t flags;
    bool told;
  } const cases[] = {{0x4, true}, {0x2, true}, {0x6, true}, {0x1, false}, {0x0, false}};
  uint32_t id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    ++id;
    kvrxActiveThreads().registerThreads(1, &id, c.flags);
    EXPECT_EQ(service->entryOfThread(id) != nullptr, c.told);
    kvrxActiveThreads().unregisterThreads(1, &id);
    EXPECT_EQ(service->entryOfThread(id), nullptr);
  }
  KvGiThreadCounterReactor* reactor = kvgiThreadCounterReactor();
  reactor->threadsRegistered(3, nullptr, 0x6);
  EXPECT_EQ(service->threadCount(), 0) << "no ids, no change";
  // The reactor's own operations route the same way.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    ++id;
    reactor->threadsCounterIncreased(1, &id, c.flags);
    EXPECT_EQ(service->entryOfThread(id) != nullptr, c.told);
    reactor->threadsCounterDecreased(1, nullptr, c.flags);
    EXPECT_EQ(service->entryOfThread(id) != nullptr, c.told) << "no ids, nothing withdrawn";
    reactor->threadsCounterDecreased(1, &id, c.flags);
    EXPECT_EQ(service->entryOfThread(id), nullptr);
  }
  EXPECT_EQ(service->threadCount(), 0);

  kvgiReleaseModule();
  EXPECT_EQ(kvgiTextExtentsService(), nullptr);
  EXPECT_TRUE(kvrxActiveThreads().attachReactor(reactor)) << "unlinked by the unload";
  kvrxActiveThreads().detachReactor(reactor);
}

// The load builds four multithreaded chunk allocators, which hear of the threads announced for
// them (flag 0x2) and of their end; the unload destroys them.
TEST_F(KvGiModuleTest, AllocatorsLiveWithTheModuleAndHearOfThreads) {
  EXPECT_EQ(kvgiAllocators(), nullptr);
  kvgiAcquireModule();
  KvMtAllocatorSet* set = kvgiAllocators();
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->size(), 4u);
  std::vector<MtAllocator*> fronts;
  for (size_t i = 0; i < set->size(); ++i) {
    auto* front = dynamic_cast<MtAllocator*>(&(*set)[i]);
    ASSERT_NE(front, nullptr) << i;
    fronts.push_back(front);
  }
  const uint32_t ids[] = {501, 502};
  const struct {
    uint32_t flags;
    bool told;
  } cases[] = {{0x4, false}, {0x1, false}, {0x2, true}, {0x6, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    kvrxActiveThreads().registerThreads(2, ids, c.flags);
    for (MtAllocator* front : fronts) {
      EXPECT_EQ(front->sharedAllocator()->threadId(), c.told ? ids[0] : 0u);
      EXPECT_EQ(front->allocatorCount(), c.told ? 2u : 1u);
    }
    kvrxActiveThreads().unregisterThreads(2, ids);
    for (MtAllocator* front : fronts) EXPECT_EQ(front->sharedAllocator()->threadId(), 0u);
  }
  // A block comes from the set and goes back to it.
  void* block = (*set)[0].alloc(48);
  ASSERT_NE(block, nullptr);
  (*set)[0].free(block);
  kvgiReleaseModule();
  EXPECT_EQ(kvgiAllocators(), nullptr);
  kvgiAcquireModule();
  EXPECT_NE(kvgiAllocators(), nullptr) << "built again by the next load";
  kvgiReleaseModule();
}

// The spatial index module is held by reference: one loaded before the graphics interface stays
// loaded after it.
TEST_F(KvGiModuleTest, SpatialIndexModuleIsHeldByReference) {
  ASSERT_NE(kvsiLoadModule(), nullptr);
  kvgiAcquireModule();
  kvgiReleaseModule();
  EXPECT_NE(kvsiModule(), nullptr);
  EXPECT_NE(classNamed(u"KvSiSpatialIndex"), nullptr);
  kvsiReleaseModule();
  EXPECT_EQ(kvsiModule(), nullptr);
}

TEST(KvGiModule, ReleasingWithoutAModuleRaises) {
  EXPECT_EQ(kvgiModule(), nullptr);
  EXPECT_EQ(errorRaisedBy(kvgiReleaseModule), eNotInitializedYet);
  EXPECT_EQ(errorRaisedBy(kvgiAcquireModule), eNotInitializedYet) << "no runtime is running";
}

}  // namespace

}  // namespace kvgimoduletest

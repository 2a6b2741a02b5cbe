#include "KvDbRootModule.h"

#include <gtest/gtest.h>

#include "KvFallbackFont.h"
#include "KvGiDefaultContext.h"

#include <string>
#include <vector>

#include "KvDbCoreModule.h"
#include "KvDbFontServices.h"
#include "KvDbTextIterator.h"
#include "KvDbTextIteratorService.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeHeapPool.h"
#include "KvGePoint3d.h"
#include "KvGiClasses.h"
#include "KvGiContext.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiConveyorGeometry.h"
#include "KvGiModule.h"
#include "KvGiTextStyle.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestSupport.h"
#include "KvTrueTypeFontWin.h"

namespace kvdbrootmoduletest {

namespace {

// Follows the linker: which modules load and unload, in order.
class LinkerLog : public KvRxDLinkerReactor {
 public:
  void moduleLoaded(KvRxModule* module) override {
    events.push_back("loaded " + std::string(module->loadName().toAnsi()));
  }
  void moduleUnloaded(const KvString& name) override {
    events.push_back("unloaded " + std::string(name.toAnsi()));
  }
  std::vector<std::string> events;
};

class KvDbRootModuleTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // With and without a row in the static module table: the entry serves when there is none.
    kvrxSetStaticModuleTable(GetParam() ? kModules : kNoModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    log = KvSmartPtr<LinkerLog>(new KvRxObjectImpl<LinkerLog>(), kvAdopt);
    kvrxDynamicLinker()->attachReactor(log.get());
  }
  void TearDown() override {
    kvrxDynamicLinker()->detachReactor(log.get());
    log = nullptr;
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }

  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kvDbRootModuleName, kvDbRootModuleEntry},
      {nullptr, nullptr},
  };
  static constexpr KvRxStaticModuleRecord kNoModules[] = {{nullptr, nullptr}};
  KvFakeSystemServices services;
  KvSmartPtr<LinkerLog> log;
};

}  // namespace

TEST_P(KvDbRootModuleTest, StaysLoadedWhileAnyAcquisitionHoldsIt) {
  EXPECT_EQ(kvDbRootModule(), nullptr);
  KvRxModule* first = kvDbRootModuleAcquire();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(kvDbRootModule(), first);
  EXPECT_EQ(first->loadName(), KvString(kvDbRootModuleName));
  EXPECT_EQ(kvDbRootModuleAcquire(), first);
  EXPECT_EQ(first->referenceCount(), 2);

  kvDbRootModuleRelease();
  EXPECT_EQ(kvDbRootModule(), first);
  EXPECT_EQ(first->referenceCount(), 1);
  EXPECT_EQ(log->events, std::vector<std::string>{"loaded VZ_DbRoot.dll"});

  kvDbRootModuleRelease();
  EXPECT_EQ(kvDbRootModule(), nullptr);
  EXPECT_EQ(log->events,
            (std::vector<std::string>{"loaded VZ_DbRoot.dll", "unloaded VZ_DbRoot.dll"}));

  // Released once too often.
  EXPECT_EQ(errorRaisedBy(kvDbRootModuleRelease), eNotInitializedYet);
  // And it can be acquired afresh.
  EXPECT_NE(kvDbRootModuleAcquire(), nullptr);
  kvDbRootModuleRelease();
  EXPECT_EQ(kvDbRootModule(), nullptr);
}

TEST_P(KvDbRootModuleTest, ProvidesTheTextIteratorMakerWhileLoaded) {
  EXPECT_EQ(kvdbTextIteratorMaker().get(), nullptr);
  kvDbRootModuleAcquire();
  {
    const KvSmartPtr<KvDbTextIteratorMaker> maker = kvdbTextIteratorMaker();
    ASSERT_NE(maker.get(), nullptr);
    KvGiTextStyle style;
    const KvRxObjectPtr made = maker->newTextIterator(nullptr, u"ABC", 2, false, style);
    auto* it = dynamic_cast<KvDbTextIterator*>(made.get());
    ASSERT_NE(it, nullptr);
    std::vector<KvChar> characters;
    for (KvChar c = it->nextChar(); c != 0 && characters.size() < 8; c = it->nextChar())
      characters.push_back(c);
    EXPECT_EQ(characters, (std::vector<KvChar>{u'A', u'B'}));
  }
  kvDbRootModuleRelease();
  EXPECT_EQ(kvdbTextIteratorMaker().get(), nullptr);
}

// A drawing context without font metrics measures through the module: the fallback font's
// advance of 0.6 height per Latin character and a whole height for a CJK one, scaled by the
// width factor; before the load and after the unload it measures nothing.
TEST_P(KvDbRootModuleTest, ContextsMeasureTextWithGlyphMetricsWhileLoaded) {
  KvGiTextStyle style;
  style.assignTextHeight(2.0);
  style.assignWidthFactor(0.5);
  KvGePoint3d low(7, 7, 7), high(8, 8, 8), end(9, 9, 9);
  kvgiDummyContext().textBox(style, u"AB\u4E2D", 3, 0, low, high, &end);
  EXPECT_EQ(high, KvGePoint3d(8, 8, 8));
  EXPECT_EQ(end, KvGePoint3d(9, 9, 9));

  kvDbRootModuleAcquire();
  // A context without metrics of its own measures as the default context does, from the
  // glyphs of the style's fonts.
  KvGePoint3d glyphLow, glyphHigh, glyphEnd;
  if (!kvdbMeasureTextWithFonts(style, u"AB\u4E2D", 3, 0, glyphLow, glyphHigh, &glyphEnd))
    KvFallbackFont::textBox(style, u"AB\u4E2D", 3, glyphLow, glyphHigh, &glyphEnd);
  kvgiDummyContext().textBox(style, u"AB\u4E2D", 3, 0, low, high, &end);
  EXPECT_GT(high.x, 0.0);
  EXPECT_GT(end.x, 0.0);
  EXPECT_EQ(low, glyphLow);
  EXPECT_EQ(high, glyphHigh);
  EXPECT_EQ(end, glyphEnd);
  kvgiDummyContext().textBox(style, u"", 0, 0, low, high, nullptr);
  EXPECT_EQ(high, KvGePoint3d());
  kvDbRootModuleRelease();

  high = end = KvGePoint3d(5, 5, 5);
  kvgiDummyContext().textBox(style, u"AB", 2, 0, low, high, &end);
  EXPECT_EQ(high, KvGePoint3d(5, 5, 5));
  EXPECT_EQ(end, KvGePoint3d(5, 5, 5));
}

// The module's classes are in the class dictionary from its start to its end; it registers no
// value types of its own, so none of their names appears at any time.
TEST_P(KvDbRootModuleTest, ItsClassesComeAndGoWithIt) {
  const char16_t* const classes[] = {
      u"KvShxFont",           u"KvShxBigFont",         u"KvTrueTypeFontWin",
      u"KvTrueTypeEngineWin", u"KvGiDefaultContext",   u"KvDbFontServices",
      u"KvDbEntityHyperlinkPE", u"KvOleItemHandler",   u"KvOleItemHandlerBase",
      u"KvOleItemInitStream", u"KvGiSelfGiDrawablePE"};
  const char16_t* const valueTypes[] = {u"KVRECT", u"KvGeQuaternion", u"KvGiMrTileOrder",
                                        u"KvGiMaterialColor", u"KvDb::UnitsValue"};
  const auto present = [](const char16_t* name) {
    const KvRxDictionaryPtr dictionary = kvrxClassDictionary();
    return dictionary && dictionary->containsKey(KvString(name));
  };
  for (const char16_t* name : classes)
    EXPECT_FALSE(present(name));
  kvDbRootModuleAcquire();
  for (const char16_t* name : classes)
    EXPECT_TRUE(present(name)) << KvString(name).toAnsi();
  for (const char16_t* name : valueTypes)
    EXPECT_FALSE(present(name));
  kvDbRootModuleRelease();
  for (const char16_t* name : classes)
    EXPECT_FALSE(present(name)) << KvString(name).toAnsi();
  for (const char16_t* name : valueTypes)
    EXPECT_FALSE(present(name));
}

namespace {

class CountingGeometry : public KvGiEmptyGeometry {
 public:
  void polylineProc(int32_t, const KvGePoint3d*, const KvGeVector3d*, const KvGeVector3d*,
                    intptr_t) override {
    ++polylines;
  }
  int polylines = 0;
};

}  // namespace

// A database's drawing context has no fonts of its own: it draws text and measures shapes with
// the glyphs the root module's renderer gives, while the module is loaded.
TEST_P(KvDbRootModuleTest, DatabaseContextsDrawTextWithTheGlyphsWhileLoaded) {
  const auto drawn = [] {
    KvGiContextForDbDatabase context;
    KvGiTextStyle style;
    style.assignFontFile(u"lost.shx");
    style.assignTextHeight(2.0);
    CountingGeometry geometry;
    context.drawText(&geometry, KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), u"IL",
                     2, false, &style, nullptr);
    context.drawShape(&geometry, KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), 'I',
                      &style, nullptr);
    KvGePoint3d low, high(-1, -1, -1);
    context.shapeExtentsBox(style, 'I', low, high);
    return std::make_pair(geometry.polylines, high.y);
  };
  EXPECT_EQ(drawn(), std::make_pair(0, -1.0));
  kvDbRootModuleAcquire();
  // The missing font is the built-in simple font: 'I' one stroke, 'L' one polyline.
  const auto loaded = drawn();
  EXPECT_EQ(loaded.first, 3);
  EXPECT_NEAR(loaded.second, 2.0, 1e-12);  // the capital's top at the text height
  kvDbRootModuleRelease();
  EXPECT_EQ(drawn(), std::make_pair(0, -1.0));
}

// The font services and the TrueType engine are in the root dictionary from the start to the
// end, with the font table; a second acquisition keeps them.
TEST_P(KvDbRootModuleTest, FontServicesLiveFromStartToEnd) {
  KvRxDictionary* root = kvrxRootDictionary();
  ASSERT_NE(root, nullptr);
  const auto present = [&] {
    const bool engine = root->containsKey(KvString(u"TT_FONT_ENGINE"));
    const bool fonts = root->containsKey(KvString(u"KvDbFontServices"));
    EXPECT_EQ(engine, fonts);
    EXPECT_EQ(engine, kvFontTableGlobal() != nullptr);
    return engine;
  };
  EXPECT_FALSE(present());
  kvDbRootModuleAcquire();
  EXPECT_TRUE(present());
  EXPECT_TRUE(KvDbFontServices::cast(root->lookup(KvString(u"KvDbFontServices")).get()));
  EXPECT_TRUE(KvTrueTypeEngine::cast(root->lookup(KvString(u"TT_FONT_ENGINE")).get()));
  kvDbRootModuleAcquire();
  kvDbRootModuleRelease();
  EXPECT_TRUE(present());
  kvDbRootModuleRelease();
  EXPECT_FALSE(present());
  EXPECT_EQ(KvTrueTypeFontWin::staticClass(), nullptr);
  EXPECT_EQ(KvDbFontServices::staticClass(), nullptr);
}

TEST_P(KvDbRootModuleTest, LastReleaseGivesThePooledGeometryMemoryBack) {
  KvGeHeapPool pool(32);
  if (!kvgeHeapPoolingOn() || !pool.isRegistered()) GTEST_SKIP() << "geometry pooling is off";
  kvDbRootModuleAcquire();
  kvDbRootModuleAcquire();
  void* nodes[3];
  for (void*& node : nodes)
    node = pool.allocate(32);
  pool.release(nodes[0]);
  pool.release(nodes[1]);

  kvDbRootModuleRelease();
  EXPECT_EQ(pool.freeCount(), 2) << "still loaded: released nodes stay for reuse";
  kvDbRootModuleRelease();
  EXPECT_EQ(pool.freeCount(), 0);
  EXPECT_EQ(pool.usedCount(), 1) << "a node in use is never purged";
  pool.release(nodes[2]);
}

INSTANTIATE_TEST_SUITE_P(TableRow, KvDbRootModuleTest, ::testing::Bool());

TEST(KvDbRootModuleObject, TheCoreHoldsItWhileTheHostListsIt) {
  kvgiInstallClassRegistration();
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kKvGiModuleName, kvgiModuleEntry},
      {kvDbRootModuleName, kvDbRootModuleEntry},
      {nullptr, nullptr},
  };
  static constexpr KvRxStaticModuleRecord kCoreOnly[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kKvGiModuleName, kvgiModuleEntry},
      {nullptr, nullptr},
  };
  KvFakeSystemServices services;
  for (const KvRxStaticModuleRecord* table : {kModules, kCoreOnly}) {
    const bool listed = table == kModules;
    kvrxSetStaticModuleTable(table);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbCoreModuleName)).get(), nullptr);
    EXPECT_EQ(kvDbRootModule() != nullptr, listed);
    kvrxDynamicLinker()->closeModule(KvString(kvdbCoreModuleName));
    EXPECT_EQ(kvDbRootModule(), nullptr) << "the core's end releases the root module";
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
}

TEST(KvDbRootModuleObject, StartAndEndPairUp) {
  KvRxStaticModule<KvDbRootModuleObject> module{KvString(kvDbRootModuleName)};
  EXPECT_EQ(errorRaisedBy([&] { module.onUnload(); }), eNotInitializedYet);
  module.onLoad();
  EXPECT_EQ(errorRaisedBy([&] { module.onLoad(); }), eExtendedError);
  module.onUnload();
  EXPECT_EQ(errorRaisedBy([&] { module.onUnload(); }), eNotInitializedYet);
  module.onLoad();
  module.onUnload();
}

TEST(KvDbRootModuleObject, ReleaseWithoutRuntimeIsRefused) {
  EXPECT_EQ(errorRaisedBy(kvDbRootModuleRelease), eNotInitializedYet);
}

}  // namespace kvdbrootmoduletest

#include <gtest/gtest.h>

#include <cstdint>

#include "KvFakeSystemServices.h"
#include "KvGiClasses.h"
#include "KvGiContextualColors.h"
#include "KvGiHatchPattern.h"
#include "KvGiModule.h"
#include "KvResult.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestSupport.h"

namespace kvgicontextualcolorstest {

namespace {

const KvRxStaticModuleRecord kModules[] = {{kKvGiModuleName, &kvgiModuleEntry}, {nullptr, nullptr}};

uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return 0xC2000000u | r << 16 | g << 8 | b; }
uint32_t aci(int16_t index) {
  KvCmEntityColor c;
  c.assignColorIndex(index);
  return c.color();
}

class KvGiContextualColorsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&system_));
    kvgiAcquireModule();
  }
  void TearDown() override {
    while (kvgiModule())
      kvgiReleaseModule();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  // Made through the class, as the database's graphics context makes it.
  static KvSmartPtr<KvGiContextualColorsImpl> newColors() {
    return KvSmartPtr<KvGiContextualColorsImpl>::fromObject(
        KvGiContextualColorsImpl::staticClass()->newInstance().get());
  }
  static KvSmartPtr<KvGiContextualColorsRedir> newRedir() {
    return KvSmartPtr<KvGiContextualColorsRedir>::fromObject(
        KvGiContextualColorsRedir::staticClass()->newInstance().get());
  }

  KvFakeSystemServices system_;
};

}  // namespace

TEST_F(KvGiContextualColorsTest, DefaultSetsFollowTheContext) {
  const struct {
    int32_t context;
    uint32_t c0, c2, c3, c5, c14;
    bool s2;
  } cases[] = {
      {0, rgb(73, 79, 105), rgb(71, 77, 93), rgb(32, 105, 160), aci(153), aci(153), true},
      {1, rgb(157, 176, 234), rgb(157, 176, 234), aci(153), rgb(102, 102, 153), rgb(166, 202, 240),
       false},
      {2, rgb(220, 220, 220), aci(7), aci(7), aci(153), rgb(166, 202, 240), true},
      {3, rgb(230, 230, 230), aci(7), aci(153), rgb(102, 102, 153), rgb(166, 202, 240), true},
      {4, rgb(157, 176, 234), rgb(140, 140, 140), aci(153), rgb(102, 102, 153), rgb(166, 202, 240),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.context);
    const auto colors = newColors();
    colors->setContext(c.context);
    // The context alone changes nothing.
    EXPECT_EQ(colors->colorAt(0).color(), 0u);
    colors->setDefaultColors();
    EXPECT_EQ(colors->context(), c.context);
    EXPECT_EQ(colors->colorAt(0).color(), c.c0);
    EXPECT_EQ(colors->colorAt(2).color(), c.c2);
    EXPECT_EQ(colors->colorAt(3).color(), c.c3);
    EXPECT_EQ(colors->colorAt(5).color(), c.c5);
    EXPECT_EQ(colors->colorAt(7).color(), c.c5);
    EXPECT_EQ(colors->colorAt(8).color(), rgb(255, 229, 0));
    EXPECT_EQ(colors->colorAt(9).color(), aci(43));
    EXPECT_EQ(colors->colorAt(11).color(), aci(1));
    EXPECT_EQ(colors->colorAt(13).color(), rgb(255, 102, 102));
    EXPECT_EQ(colors->colorAt(14).color(), c.c14);
    EXPECT_FALSE(colors->switchAt(0));
    EXPECT_FALSE(colors->switchAt(1));
    EXPECT_EQ(colors->switchAt(2), c.s2);
  }
  for (const int32_t context : {-1, 5}) {
    const auto colors = newColors();
    colors->setContext(context);
    colors->setDefaultColors();
    for (int32_t i = 0; i < KvGiContextualColors::kColorCount; ++i)
      EXPECT_EQ(colors->colorAt(i).color(), 0u) << context << " " << i;
    EXPECT_FALSE(colors->switchAt(2));
  }
}

TEST_F(KvGiContextualColorsTest, FlagsAreSetAndClearedByMask) {
  const auto colors = newColors();
  colors->setFlag(0x6, true);
  colors->setFlag(0x2, false);
  EXPECT_TRUE(colors->flag(0x4));
  EXPECT_FALSE(colors->flag(0x2));
  EXPECT_TRUE(colors->flag(0x7));
  EXPECT_FALSE(colors->flag(0x1));
}

TEST_F(KvGiContextualColorsTest, IndicesOutsideTheTableAreRefused) {
  const auto colors = newColors();
  colors->setColorAt(14, KvCmEntityColor(rgb(1, 2, 3)));
  for (const int32_t index : {-1, 15, 1000}) {
    EXPECT_EQ(errorRaisedBy([&] { colors->colorAt(index); }), eInvalidIndex) << index;
    EXPECT_EQ(errorRaisedBy([&] { colors->setColorAt(index, KvCmEntityColor(1)); }), eInvalidIndex);
  }
  for (const int32_t index : {-1, 3}) {
    EXPECT_EQ(errorRaisedBy([&] { colors->switchAt(index); }), eInvalidIndex) << index;
    EXPECT_EQ(errorRaisedBy([&] { colors->setSwitchAt(index, true); }), eInvalidIndex);
  }
  EXPECT_EQ(colors->colorAt(14).color(), rgb(1, 2, 3));
}

TEST_F(KvGiContextualColorsTest, AssignmentCopiesColoursAndSwitchesOnly) {
  const auto source = newColors();
  source->setContext(0);
  source->setDefaultColors();
  source->setFlag(0x1, true);
  const auto target = newColors();
  target->setContext(3);
  target->setFlag(0x8, true);
  target->assignFrom(source.get());
  for (int32_t i = 0; i < KvGiContextualColors::kColorCount; ++i)
    EXPECT_EQ(target->colorAt(i), source->colorAt(i)) << i;
  EXPECT_TRUE(target->switchAt(2));
  EXPECT_EQ(target->context(), 3);
  EXPECT_TRUE(target->flag(0x8));
  EXPECT_FALSE(target->flag(0x1));

  // Another kind of object, or none, changes nothing.
  EXPECT_EQ(errorRaisedBy([&] { target->assignFrom(nullptr); }), eNotApplicable);
  const KvRxObjectPtr fill = KvGiFill::staticClass()->newInstance();
  ASSERT_FALSE(fill.isNull());
  EXPECT_EQ(errorRaisedBy([&] { target->assignFrom(fill.get()); }), eNotApplicable);
  EXPECT_EQ(target->colorAt(0).color(), rgb(73, 79, 105));
}

TEST_F(KvGiContextualColorsTest, RedirectorReadsItsCurrentTarget) {
  const auto redir = newRedir();
  EXPECT_EQ(redir->redirection(), nullptr);
  EXPECT_EQ(errorRaisedBy([&] { redir->colorAt(0); }), eNullObjectPointer);
  EXPECT_EQ(errorRaisedBy([&] { redir->flag(1); }), eNullObjectPointer);

  const auto first = newColors();
  first->setContext(1);
  first->setDefaultColors();
  const auto second = newColors();
  second->setContext(2);
  second->setDefaultColors();

  redir->setRedirection(first.get());
  EXPECT_EQ(redir->redirection(), first.get());
  EXPECT_EQ(redir->colorAt(2).color(), rgb(157, 176, 234));
  redir->setFlag(0x10, true);
  EXPECT_TRUE(first->flag(0x10));
  redir->setRedirection(second.get());
  EXPECT_EQ(redir->colorAt(2).color(), aci(7));
  EXPECT_TRUE(redir->switchAt(2));
  EXPECT_FALSE(redir->flag(0x10));
}

TEST_F(KvGiContextualColorsTest, CameraColoursAreTheLastThreeEntriesAlsoThroughARedirector) {
  const auto colours = newColors();
  // Every entry distinct, so that a getter reading the wrong entry shows.
  for (int32_t i = 0; i < KvGiContextualColors::kColorCount; ++i)
    colours->setColorAt(i, KvCmEntityColor(0xC2000000u | uint32_t(0x10 * (i + 1))));
  const auto redir = newRedir();
  redir->setRedirection(colours.get());
  for (const KvGiContextualColors* c :
       {static_cast<const KvGiContextualColors*>(colours.get()),
        static_cast<const KvGiContextualColors*>(redir.get())}) {
    EXPECT_EQ(c->cameraBodyColor().color(), 0xC2000000u | 0xD0u);
    EXPECT_EQ(c->cameraFrustumColor().color(), 0xC2000000u | 0xE0u);
    EXPECT_EQ(c->cameraClipColor().color(), 0xC2000000u | 0xF0u);
  }
  colours->setContext(1);
  colours->setDefaultColors();
  EXPECT_EQ(redir->cameraBodyColor().color(), rgb(51, 102, 255));
  EXPECT_EQ(redir->cameraFrustumColor().color(), rgb(255, 102, 102));
  EXPECT_EQ(redir->cameraClipColor().color(), rgb(166, 202, 240));
  redir->setRedirection(nullptr);
  EXPECT_EQ(errorRaisedBy([&] { redir->cameraBodyColor(); }), eNullObjectPointer);
}

TEST_F(KvGiContextualColorsTest, TheItemsNotNamedAboveFollowTheirSets) {
  // Colours 1, 4, 6, 10 and 12 of contexts 0 to 4.
  const uint32_t expected[5][5] = {
      {rgb(50, 55, 72), rgb(255, 229, 0), aci(153), rgb(32, 105, 160), rgb(32, 105, 160)},
      {rgb(157, 176, 234), aci(153), rgb(102, 102, 153), rgb(255, 229, 0), rgb(51, 102, 255)},
      {rgb(202, 202, 202), aci(7), aci(153), rgb(255, 229, 0), rgb(51, 102, 255)},
      {rgb(215, 215, 215), aci(153), rgb(102, 102, 153), rgb(255, 229, 0), rgb(51, 102, 255)},
      {rgb(157, 176, 234), aci(153), rgb(102, 102, 153), rgb(255, 229, 0), rgb(51, 102, 255)},
  };
  const int32_t items[5] = {1, 4, 6, 10, 12};
  for (int32_t context = 0; context < 5; ++context) {
    const auto colors = newColors();
    colors->setContext(context);
    colors->setDefaultColors();
    for (int32_t k = 0; k < 5; ++k)
      EXPECT_EQ(colors->colorAt(items[k]).color(), expected[context][k])
          << "context " << context << " colour " << items[k];
  }
}

TEST_F(KvGiContextualColorsTest, ARedirectorHoldsOneReferenceToItsTarget) {
  const auto target = newColors();
  const int32_t before = target->referenceCount();
  {
    const auto redir = newRedir();
    redir->setRedirection(target.get());
    redir->setRedirection(target.get());
    EXPECT_EQ(target->referenceCount(), before + 1);
  }
  EXPECT_EQ(target->referenceCount(), before) << "released with the redirector";
}

}  // namespace kvgicontextualcolorstest

#include <gtest/gtest.h>

#include <vector>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGsViewWrapperMinimalImpl.h"
#include "KvGsViewportDisplayLimits.h"
#include "KvRxRuntime.h"

namespace kvgsviewportdisplaylimitstest {

namespace {

using Limits = KvGsViewportDisplayLimits;

constexpr KvGsDCRectDouble kDevice{0, 0, 1000, 800};

// The viewport views of one paper layout: index 0 is the paper view, which the placement
// passes over; every other view starts as a displayed viewport that was shown.
class DisplayLimits : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kvrxStartRuntime(&system_)); }
  void TearDown() override {
    views_.clear();
    kvrxStopRuntime();
  }

  void makeViews(int32_t count) {
    for (int32_t i = 0; i < count; ++i) addView(KvGsDCRectDouble{10.0 * i, 10, 10.0 * i + 50, 60});
  }
  void addView(const KvGsDCRectDouble& rect) {
    const auto view = KvGsViewWrapperMinimalImpl::createNew();
    view->assignScreenRect(rect);
    views_.push_back(view);
    states_.push_back(Limits::kShown);
  }
  // One placement as the paper helper runs it.
  void place(Limits& limits, int32_t maxActvp, bool plotting = false) {
    limits.prepare(int32_t(views_.size()), plotting, kDevice, maxActvp);
    for (size_t i = 1; i < views_.size(); ++i)
      limits.registerView(int32_t(i), views_[i].get(), &states_[i]);
    limits.evaluate();
  }
  std::vector<bool> shown() const {
    std::vector<bool> result;
    for (size_t i = 1; i < views_.size(); ++i) result.push_back(views_[i]->isViewVisible());
    return result;
  }

  std::vector<KvSmartPtr<KvGsViewWrapperMinimalImpl>> views_;
  std::vector<uint32_t> states_;

 private:
  KvFakeSystemServices system_;
};

TEST_F(DisplayLimits, MaxActvpFourShowsThreeViewportViewsInIndexOrder) {
  makeViews(7);  // the paper view and six viewport views
  Limits limits;
  place(limits, 4);
  EXPECT_EQ(shown(), (std::vector<bool>{true, true, true, false, false, false}));
  EXPECT_EQ(limits.maxActive, 4);
  EXPECT_FALSE(limits.isInitial());
  for (size_t i = 1; i < states_.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ((states_[i] & Limits::kBeyondLimit) != 0, i > 3);
    EXPECT_EQ((states_[i] & Limits::kShown) != 0, i <= 3);
    EXPECT_NE(states_[i] & Limits::kOnceEligible, 0u);
  }
  // A second placement with nothing changed shows and hides the same.
  place(limits, 4);
  EXPECT_EQ(shown(), (std::vector<bool>{true, true, true, false, false, false}));
  // A larger MAXACTVP asks for a new assignment.
  place(limits, 6);
  EXPECT_EQ(shown(), (std::vector<bool>{true, true, true, true, true, false}));
}

TEST_F(DisplayLimits, AViewAddedAfterTheFirstPlacementTakesAPlaceAhead) {
  makeViews(4);
  Limits limits;
  place(limits, 3);
  EXPECT_EQ(shown(), (std::vector<bool>{true, true, false}));
  // The helper marks a view appended after the first evaluation with priority.
  addView(KvGsDCRectDouble{300, 10, 360, 60});
  states_.back() |= Limits::kPriority;
  limits.requestReevaluation();
  place(limits, 3);
  // The new view comes first; the last of the earlier ones within the limit loses its place.
  EXPECT_EQ(shown(), (std::vector<bool>{true, false, false, true}));
}

TEST_F(DisplayLimits, PlotGenerationDoesNotLimitTheNumberOfViews) {
  makeViews(7);
  Limits limits;
  place(limits, 4, true);
  EXPECT_EQ(shown(), std::vector<bool>(6, true));
  EXPECT_EQ(limits.mode, 1);
}

TEST_F(DisplayLimits, OffDeviceSmallAndSwitchedOffViewsAreHidden) {
  struct Case {
    const char* name;
    KvGsDCRectDouble rect;
    uint32_t extraState;
    bool shown;
  };
  const Case cases[] = {
      {"inside", {100, 100, 200, 200}, 0, true},
      {"wholly right of the device", {1001, 100, 1100, 200}, 0, false},
      {"wholly below the device", {100, -300, 200, -1}, 0, false},
      {"touching the device's edge", {1000, 100, 1100, 200}, 0, true},
      {"nine units wide", {100, 100, 109, 200}, 0, false},
      {"ten units wide", {100, 100, 110, 200}, 0, true},
      {"switched off", {100, 100, 200, 200}, Limits::kNotDisplayed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    views_.clear();
    states_.clear();
    makeViews(1);
    addView(c.rect);
    states_.back() |= c.extraState;
    Limits limits;
    place(limits, 0);
    EXPECT_EQ(views_[1]->isViewVisible(), c.shown);
    EXPECT_EQ((states_[1] & Limits::kShown) != 0, c.shown);
  }
}

TEST_F(DisplayLimits, AViewBroughtBackOntoTheDeviceIsShownAgain) {
  makeViews(1);
  addView(KvGsDCRectDouble{2000, 100, 2100, 200});
  Limits limits;
  place(limits, 0);
  EXPECT_FALSE(views_[1]->isViewVisible());
  views_[1]->assignScreenRect(KvGsDCRectDouble{100, 100, 200, 200});
  place(limits, 0);
  EXPECT_TRUE(views_[1]->isViewVisible());
}

TEST_F(DisplayLimits, RulesChangeByKindTargetAndState) {
  struct Case {
    const char* name;
    int32_t kind;
    uint32_t targets;
    int32_t state, value;
    uint32_t screen, plot;
    int32_t screenMin, plotMin;
  };
  const Case cases[] = {
      {"track small on screen without hiding", 2, 0x1, 1, 20, 0xf7, 0xcf, 20, 10},
      {"stop tracking off-screen views everywhere", 1, 0x3, 0, 0, 0xfc, 0xcc, 10, 10},
      {"hide beyond MAXACTVP in plots", 4, 0x2, 3, 0, 0xff, 0xff, 10, 10},
      {"an unknown kind changes nothing", 3, 0x3, 3, 5, 0xff, 0xcf, 10, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Limits limits;
    limits.setViewportDisplayLimit(c.kind, c.targets, c.state, c.value);
    EXPECT_EQ(limits.screenFlags, c.screen);
    EXPECT_EQ(limits.plotFlags, c.plot);
    EXPECT_EQ(limits.screenMinSize, c.screenMin);
    EXPECT_EQ(limits.plotMinSize, c.plotMin);
  }
}

TEST_F(DisplayLimits, APlacementAnswersItsRequestAndRecountsWhatItsViewsCarry) {
  makeViews(4);
  Limits limits;
  place(limits, 3);
  // The evaluation that reassigned the places clears the request and the initial state in both
  // rule words.
  EXPECT_EQ(limits.screenFlags & (Limits::kReevaluate | Limits::kInitial), 0u);
  EXPECT_EQ(limits.plotFlags & (Limits::kReevaluate | Limits::kInitial), 0u);
  // What the registered views carry is counted afresh at each placement.
  states_[2] |= Limits::kPriority;
  place(limits, 3);
  EXPECT_NE(limits.screenFlags & Limits::kSomePriority, 0u);
  EXPECT_EQ(limits.screenFlags & Limits::kSomeNotYetEligible, 0u);
  states_[2] &= ~uint32_t(Limits::kPriority);
  states_[3] &= ~uint32_t(Limits::kOnceEligible | Limits::kOffScreen | Limits::kTooSmall);
  limits.prepare(int32_t(views_.size()), false, kDevice, 3);
  EXPECT_EQ(limits.screenFlags & (Limits::kSomePriority | Limits::kSomeNotYetEligible), 0u);
  for (size_t i = 1; i < views_.size(); ++i)
    limits.registerView(int32_t(i), views_[i].get(), &states_[i]);
  EXPECT_EQ(limits.screenFlags & Limits::kSomePriority, 0u);
  EXPECT_NE(limits.screenFlags & Limits::kSomeNotYetEligible, 0u);
  limits.evaluate();
}

TEST_F(DisplayLimits, RulesThatTrackNothingReadNoDeviceAndClearWhatTheyNoLongerTrack) {
  makeViews(1);
  addView(KvGsDCRectDouble{2000, 100, 2100, 200});
  addView(KvGsDCRectDouble{100, 100, 105, 200});
  Limits limits;
  place(limits, 0);
  ASSERT_NE(states_[1] & Limits::kOffScreen, 0u);
  ASSERT_NE(states_[2] & Limits::kTooSmall, 0u);
  EXPECT_EQ(limits.deviceRect, kDevice);
  // Off-screen and small views untracked: their bits go, the device is not read again, and the
  // views are shown.
  limits.setViewportDisplayLimit(1, 0x1, 0, 0);
  limits.setViewportDisplayLimit(2, 0x1, 0, 10);
  const KvGsDCRectDouble elsewhere{0, 0, 50, 50};
  limits.prepare(int32_t(views_.size()), false, elsewhere, 0);
  EXPECT_EQ(limits.deviceRect, kDevice);
  for (size_t i = 1; i < views_.size(); ++i)
    limits.registerView(int32_t(i), views_[i].get(), &states_[i]);
  limits.evaluate();
  EXPECT_EQ(states_[1] & Limits::kOffScreen, 0u);
  EXPECT_EQ(states_[2] & Limits::kTooSmall, 0u);
  EXPECT_EQ(shown(), (std::vector<bool>{true, true}));
  // Without MAXACTVP tracked a new value is not taken over and asks for nothing.
  limits.setViewportDisplayLimit(4, 0x1, 0, 0);
  limits.prepare(int32_t(views_.size()), false, kDevice, 5);
  EXPECT_EQ(limits.maxActive, 0);
  EXPECT_EQ(limits.screenFlags & Limits::kReevaluate, 0u);
}

TEST_F(DisplayLimits, HeldBackViewsTakeTheLeftPlacesBeyondTheLimitFirstThenTheHiddenOnes) {
  makeViews(2);
  addView(KvGsDCRectDouble{2000, 10, 2050, 60});  // off the device
  makeViews(1);
  // The first viewport view was beyond the limit before; the second lies off the device.
  const uint32_t seen = Limits::kShown | Limits::kOnceEligible;
  states_[1] = seen | Limits::kBeyondLimit;
  states_[2] = seen;
  states_[3] = seen;
  Limits limits;
  place(limits, 3);
  // Two places: the plain view first, then the one that was beyond the limit; the view off the
  // device comes last and is beyond the limit.
  EXPECT_EQ(states_[3] & Limits::kBeyondLimit, 0u);
  EXPECT_EQ(states_[1] & Limits::kBeyondLimit, 0u);
  EXPECT_NE(states_[2] & Limits::kBeyondLimit, 0u);
}

TEST_F(DisplayLimits, RegisteringPastThePreparedCountIsRefused) {
  makeViews(2);
  Limits limits;
  limits.prepare(2, false, kDevice, 0);
  EXPECT_THROW(limits.registerView(2, views_[1].get(), &states_[1]), KvError);
}

TEST_F(DisplayLimits, ViewsShownBeforeKeepTheirPlacesAheadOfViewsNeverEligible) {
  makeViews(5);  // the paper view and four viewport views
  // All four displayed; the first two were never seen eligible, the last two were.
  states_[1] = states_[2] = Limits::kShown;
  states_[3] = states_[4] = Limits::kOnceEligible | Limits::kShown;
  Limits limits;
  place(limits, 3);
  // In index order the first two would take the two places; the earlier-shown ones keep them.
  EXPECT_EQ(shown(), (std::vector<bool>{false, false, true, true}));
  EXPECT_NE(states_[1] & Limits::kBeyondLimit, 0u);
  EXPECT_EQ(states_[4] & Limits::kBeyondLimit, 0u);
}

TEST_F(DisplayLimits, AViewWhoseVisibilityDiffersIsShownOrHiddenAgainWhenAskedToCompare) {
  struct Case {
    const char* name;
    uint32_t state;
    bool visibleBefore;
    bool visibleAfter;
  };
  const Case cases[] = {
      {"shown, hidden behind its back, compared", Limits::kShown | Limits::kCompareVisibility,
       false, true},
      {"shown, hidden behind its back, not compared", Limits::kShown, false, false},
      {"switched off, shown behind its back, compared",
       Limits::kNotDisplayed | Limits::kCompareVisibility, true, false},
      {"switched off, shown behind its back, not compared", Limits::kNotDisplayed, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    views_.clear();
    states_.clear();
    makeViews(2);
    states_[1] = c.state;
    if (c.visibleBefore)
      views_[1]->showView();
    else
      views_[1]->hideView();
    Limits limits;
    place(limits, 0);
    EXPECT_EQ(views_[1]->isViewVisible(), c.visibleAfter);
    EXPECT_EQ(states_[1] & Limits::kCompareVisibility, 0u);
  }
}

TEST_F(DisplayLimits, InPlotGenerationOffDeviceViewsAreHiddenByThePlotRules) {
  makeViews(1);
  addView(KvGsDCRectDouble{2000, 100, 2100, 200});
  addView(KvGsDCRectDouble{100, 100, 105, 200});
  Limits limits;
  place(limits, 0, true);
  EXPECT_EQ(shown(), (std::vector<bool>{false, false}));
  // Plot rules that track without hiding leave both shown.
  limits.setViewportDisplayLimit(1, 0x2, 1, 0);
  limits.setViewportDisplayLimit(2, 0x2, 1, 10);
  place(limits, 0, true);
  EXPECT_EQ(shown(), (std::vector<bool>{true, true}));
  EXPECT_NE(states_[1] & Limits::kOffScreen, 0u);
  EXPECT_NE(states_[2] & Limits::kTooSmall, 0u);
}

}  // namespace

}  // namespace kvgsviewportdisplaylimitstest

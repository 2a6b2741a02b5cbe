// The display of a device's views on pool threads: which views are collected, when the plan
// declines, how views are cut into groups and grouped so that overlapping views never run side
// by side, the 2-pixel slack of the overlap test, an abort stopping a run of views, and groups
// displayed on pool threads with their models, and the database their drawables are stored in,
// in multithreaded display.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "KvError.h"
#include "KvGiContext.h"
#include "KvGiDrawable.h"
#include "KvGsBaseModel.h"
#include "KvGsBaseVectorizeDevice.h"
#include "KvGsDisplayMTPlan.h"
#include "KvGsMtContextImpl.h"
#include "KvGsMtServices.h"
#include "KvGsNodeUpdateContext.h"
#include "KvGsViewImpl.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxObject.h"
#include "KvThreadPool.h"

namespace kvgsdisplaymtplantest {

namespace {

class PlanDevice : public KvGsBaseVectorizeDevice {};

// A drawing context that reports an abort once the plan has drawn as many views as told.
class AbortingContext : public KvGiDummyContext<KvGiContext> {
 public:
  std::atomic<int> drawn{0};
  int abortAfter = 1 << 30;
  bool regenAborted() const override { return drawn.load() >= abortAfter; }
};

struct Draw {
  KvGsViewImpl* view;
  std::thread::id thread;
  bool modelsInMtDisplay;
  bool deviceInThreads;
};

class RecordingPlan : public DisplayMTPlan {
 public:
  RecordingPlan(KvGsBaseVectorizeDevice* device, KvRxThreadPoolService* pool,
                AbortingContext* context)
      : DisplayMTPlan(device, pool), context_(context) {}

  uint32_t limit = 1;
  std::set<const KvGsViewImpl*> overlapGrouping;
  const KvGsViewImpl* throwsOn = nullptr;
  std::vector<Draw> draws;
  // Views of one group wait here until all of them are drawing, so that they run side by side.
  int meetCount = 0;

  std::vector<KvGsViewImpl*> drawOrder() const {
    std::vector<KvGsViewImpl*> order;
    for (const Draw& d : draws)
      order.push_back(d.view);
    return order;
  }

 protected:
  void drawView(KvGsViewImpl* view) override {
    bool inMt = !models.empty();
    for (KvGsBaseModel* model : models)
      inMt = inMt && model->isDisplayingMultithreaded();
    {
      const std::lock_guard<std::mutex> hold(lock_);
      draws.push_back({view, std::this_thread::get_id(), inMt, displayingInThreads()});
    }
    if (meetCount > 1 && displayingInThreads()) {
      std::unique_lock<std::mutex> hold(lock_);
      ++arrived_;
      met_.notify_all();
      // Bounded: a queue that lent fewer threads fails the test instead of hanging it.
      met_.wait_for(hold, std::chrono::seconds(10), [&] { return arrived_ % meetCount == 0; });
    }
    if (context_) context_->drawn.fetch_add(1);
    if (view == throwsOn) throw KvError(eInvalidInput);
  }
  uint32_t regenThreadLimit(const KvGsViewImpl*) const override { return limit; }
  bool groupsByOverlap(const KvGsViewImpl* view) const override {
    if (viewsChooseGrouping) return DisplayMTPlan::groupsByOverlap(view);
    return overlapGrouping.count(view) != 0;
  }

 public:
  // The views' own layout flags decide the grouping, as on a device.
  bool viewsChooseGrouping = false;

 protected:

 private:
  AbortingContext* context_;
  std::mutex lock_;
  std::condition_variable met_;
  int arrived_ = 0;
};

class GsDisplayMTPlan : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = KvRxObjectImpl<PlanDevice>::createObject();
    // Given as devices usually give it: y grows downward.
    device_->assignOutputRect({0, 400, 400, 0});
    context_ = KvRxObjectImpl<AbortingContext>::createObject();
    device_->assignUserContext(context_.get());
  }
  void TearDown() override {
    if (poolModule_) poolModule_->destroyModule();
    kvrxSetThreadPoolSize(0);
  }

  KvRxThreadPoolService* pool(int32_t threads) {
    kvrxSetThreadPoolSize(threads);
    if (!poolModule_) poolModule_ = kvrxThreadPoolModuleEntry(KvString(kvrxThreadPoolModuleName));
    return dynamic_cast<KvRxThreadPoolService*>(poolModule_);
  }

  KvGsViewImpl* addView(const KvGsDCRectDouble& rect) {
    const KvSmartPtr<KvGsViewImpl> view = KvGsViewImpl::createNew();
    view->assignScreenRect(rect);
    device_->appendView(view.get());
    views_.push_back(view);
    return view.get();
  }

  KvSmartPtr<PlanDevice> device_;
  KvSmartPtr<AbortingContext> context_;
  std::vector<KvSmartPtr<KvGsViewImpl>> views_;
  KvRxModule* poolModule_ = nullptr;
};

TEST_F(GsDisplayMTPlan, WithoutAPoolEveryViewIsDisplayedOnTheCallingThreadInDeviceOrder) {
  std::vector<KvGsViewImpl*> shown;
  for (int i = 0; i < 4; ++i)
    shown.push_back(addView({100.0 * i, 0, 100.0 * i + 90, 90}));
  RecordingPlan plan(device_.get(), nullptr, context_.get());
  plan.limit = 4;
  EXPECT_TRUE(plan.run());
  EXPECT_EQ(plan.drawOrder(), shown);
  for (const Draw& d : plan.draws)
    EXPECT_EQ(d.thread, std::this_thread::get_id());
  EXPECT_TRUE(plan.groups.empty());
  EXPECT_EQ(plan.displayThreads(), 0u);
}

TEST_F(GsDisplayMTPlan, OnlyViewsToDrawOnTheOutputAreCollectedTheOthersOnlyTakeTheirFlags) {
  struct Case {
    std::string name;
    KvGsDCRectDouble rect;
    bool hidden, upToDate;
    bool collected;
    uint32_t flags;  // with a context that reports an abort throughout
  };
  const Case cases[] = {
      {"on the output", {10, 10, 100, 100}, false, false, true, 0x3},
      {"reversed corners on the output", {100, 100, 10, 10}, false, false, true, 0x3},
      {"hidden", {10, 10, 100, 100}, true, false, false, 0x3},
      {"off the output", {500, 10, 600, 100}, false, false, false, 0x3},
      {"no width", {50, 10, 50, 100}, false, false, false, 0x3},
      {"up to date", {10, 10, 100, 100}, false, true, false, 0x0},
  };
  context_->abortAfter = 0;
  std::vector<KvGsViewImpl*> expected;
  for (const Case& c : cases) {
    KvGsViewImpl* view = addView(c.rect);
    if (c.hidden) view->hideView();
    if (c.upToDate) view->markUpToDate();
    if (c.collected) expected.push_back(view);
  }
  RecordingPlan plan(device_.get(), nullptr, context_.get());
  plan.collectViews();
  EXPECT_EQ(plan.views, expected);
  EXPECT_TRUE(plan.draws.empty());
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Collected views are displayed later; the others have their flags already.
    const uint32_t now = cases[i].collected ? 0u : cases[i].flags;
    EXPECT_EQ(plan.displayFlags(views_[i].get()), now) << cases[i].name;
  }
}

TEST_F(GsDisplayMTPlan, PrepareClampsTheThreadsAndCutsTheViewsIntoGroups) {
  struct Case {
    int views;
    uint32_t limit;
    int32_t poolThreads;
    bool prepared;
    std::vector<uint32_t> groups;
  };
  const Case cases[] = {
      {2, 3, 4, true, {2}},    {1, 4, 4, false, {}},       {3, 1, 4, false, {}},
      {3, 4, 1, false, {}},    {5, 2, 4, true, {2, 2, 1}}, {4, 8, 3, true, {3, 1}},
      {6, 3, 8, true, {3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.views) + " views, limit " + std::to_string(c.limit) + ", pool " +
                 std::to_string(c.poolThreads));
    KvRxThreadPoolService* service = pool(c.poolThreads);
    ASSERT_NE(service, nullptr);
    RecordingPlan plan(device_.get(), service, context_.get());
    plan.limit = c.limit;
    for (int i = 0; i < c.views; ++i)
      plan.views.push_back(addView({10.0 * i, 0, 10.0 * i + 5, 5}));
    EXPECT_EQ(plan.prepare(), c.prepared);
    EXPECT_EQ(plan.groups, c.groups);
    if (c.prepared) {
      const uint32_t threads = std::min<uint32_t>(c.limit, uint32_t(c.poolThreads));
      EXPECT_EQ(plan.threads, threads);
      EXPECT_EQ(plan.displayThreads(), std::min<uint32_t>(threads, uint32_t(c.views)));
      uint32_t total = 0;
      for (uint32_t g : c.groups)
        total += g;
      EXPECT_EQ(total, uint32_t(c.views));
    }
  }
}

// A device that may oversubscribe its processors (its third multithreading flag) clamps the
// threads to the machine's hardware threads instead of the pool's.
TEST_F(GsDisplayMTPlan, AnOversubscribingDeviceClampsToTheHardwareThreads) {
  KvRxThreadPoolService* service = pool(2);
  ASSERT_NE(service, nullptr);
  const uint32_t hardware = uint32_t(service->hardwareThreadCount());
  ASSERT_GT(hardware, 2u) << "the case needs a machine of more threads than the pool lends";
  for (const bool oversubscribe : {false, true}) {
    SCOPED_TRACE(oversubscribe);
    device_->assignMtFlags(oversubscribe ? KvGsBaseVectorizeDevice::kMtOversubscribe : 0);
    RecordingPlan plan(device_.get(), service, context_.get());
    plan.limit = 64;
    for (int i = 0; i < 8; ++i)
      plan.views.push_back(addView({10.0 * i, 0, 10.0 * i + 5, 5}));
    ASSERT_TRUE(plan.prepare());
    EXPECT_EQ(plan.threads, oversubscribe ? std::min(64u, hardware) : 2u);
  }
}

// Value 2 of a view's layout flags asks for the overlap grouping: on the first view it sets the
// first view apart, on the last as well the last.
TEST_F(GsDisplayMTPlan, TheViewsLayoutFlagTwoAsksForTheOverlapGrouping) {
  KvRxThreadPoolService* service = pool(4);
  ASSERT_NE(service, nullptr);
  const struct {
    uint32_t firstFlags, lastFlags;
    std::vector<uint32_t> groups;
  } cases[] = {{0, 0, {4}}, {1, 2, {4}}, {2, 0, {1, 3}}, {2, 2, {1, 2, 1}}, {3, 6, {1, 2, 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.firstFlags) + "/" + std::to_string(c.lastFlags));
    RecordingPlan plan(device_.get(), service, context_.get());
    plan.limit = 4;
    plan.viewsChooseGrouping = true;
    for (int i = 0; i < 4; ++i)
      plan.views.push_back(addView({10.0 * i, 0, 10.0 * i + 5, 5}));
    plan.views.front()->assignLayoutFlags(c.firstFlags);
    plan.views.back()->assignLayoutFlags(c.lastFlags);
    ASSERT_TRUE(plan.prepare());
    EXPECT_EQ(plan.groups, c.groups);
  }
}

TEST_F(GsDisplayMTPlan, OverlapNeedsMoreThanTwoPixelsBothWays) {
  struct Case {
    std::string name;
    KvGsDCRectDouble a, b;
    bool overlap;
  };
  const Case cases[] = {
      {"touching", {0, 0, 100, 100}, {100, 0, 200, 100}, false},
      {"2 wide", {0, 0, 100, 100}, {98, 0, 198, 100}, false},
      {"3 wide", {0, 0, 100, 100}, {97, 0, 197, 100}, true},
      {"3 wide, 2 high", {0, 0, 100, 100}, {97, 98, 197, 198}, false},
      {"3 by 3", {0, 0, 100, 100}, {97, 97, 197, 197}, true},
      {"inside", {0, 0, 100, 100}, {10, 10, 20, 20}, true},
      {"beyond the output", {380, 0, 500, 100}, {403, 0, 600, 100}, false},
      {"reversed corners", {100, 100, 0, 0}, {197, 197, 97, 97}, true},
  };
  for (const Case& c : cases) {
    RecordingPlan plan(device_.get(), nullptr, context_.get());
    plan.views = {addView(c.a), addView(c.b)};
    std::vector<uint8_t> marks;
    EXPECT_EQ(plan.overlapMatrix(0, 2, marks), c.overlap) << c.name;
    ASSERT_EQ(marks.size(), 4u);
    EXPECT_EQ(marks[1], c.overlap ? 1 : 0) << c.name;
    EXPECT_EQ(marks[0] + marks[2] + marks[3], 0) << c.name;
  }
}

TEST_F(GsDisplayMTPlan, AClipOutlineNarrowsTheRectangleTheOverlapIsTestedOn) {
  RecordingPlan plan(device_.get(), nullptr, context_.get());
  KvGsViewImpl* a = addView({0, 0, 100, 100});
  KvGsViewImpl* b = addView({50, 50, 150, 150});
  plan.views = {a, b};
  std::vector<uint8_t> marks;
  EXPECT_TRUE(plan.overlapMatrix(0, 2, marks));
  // b shows only its lower right corner: (120, 120) to (150, 150).
  const KvArray<int32_t> counts{4};
  const KvArray<KvGsDCPoint> outline{{120, 120}, {150, 120}, {150, 150}, {120, 150}};
  b->assignClipRegion(counts, outline);
  EXPECT_FALSE(plan.overlapMatrix(0, 2, marks));
  const KvGsDCRect clipped = plan.clippedScreenRect(b);
  EXPECT_EQ(clipped, (KvGsDCRect{120, 120, 150, 150}));
}

// The view numbers of each group in display order, numbered by device order.
std::vector<std::vector<int>> groupsByNumber(const DisplayMTPlan& plan,
                                             const std::vector<KvGsViewImpl*>& numbered) {
  std::vector<std::vector<int>> out;
  size_t at = 0;
  for (uint32_t size : plan.groups) {
    std::vector<int> group;
    for (uint32_t i = 0; i < size && at < plan.views.size(); ++i, ++at)
      group.push_back(
          int(std::find(numbered.begin(), numbered.end(), plan.views[at]) - numbered.begin()));
    out.push_back(group);
  }
  return out;
}

TEST_F(GsDisplayMTPlan, OverlapGroupingKeepsOverlappingViewsApartAndTheFirstViewAlone) {
  struct Case {
    std::string name;
    std::vector<KvGsDCRectDouble> rects;
    bool lastApart;
    uint32_t threads;
    std::vector<std::vector<int>> groups;
  };
  const Case cases[] = {
      // Five viewports on a sheet: 1 and 2 overlap.
      {"two of five overlap",
       {{0, 0, 400, 400},
        {0, 0, 100, 100},
        {50, 50, 150, 150},
        {200, 0, 300, 100},
        {0, 200, 100, 300}},
       false,
       4,
       {{0}, {1, 3, 4}, {2}}},
      // 3 covers 2, which is still to be displayed when 1's group forms.
      {"a chain of overlaps",
       {{0, 0, 400, 400},
        {0, 0, 100, 100},
        {50, 50, 150, 150},
        {120, 120, 220, 220},
        {300, 300, 390, 390}},
       false,
       4,
       {{0}, {1, 4}, {2}, {3}}},
      {"groups held to the threads",
       {{0, 0, 400, 400},
        {0, 0, 100, 100},
        {50, 50, 150, 150},
        {200, 0, 300, 100},
        {0, 200, 100, 300}},
       false,
       2,
       {{0}, {1, 3}, {2, 4}}},
      {"no overlap: cut in order",
       {{0, 0, 400, 400}, {0, 0, 100, 100}, {200, 0, 300, 100}, {0, 200, 100, 300}},
       false,
       2,
       {{0}, {1, 2}, {3}}},
      {"the last view set apart",
       {{0, 0, 400, 400},
        {0, 0, 100, 100},
        {50, 50, 150, 150},
        {200, 0, 300, 100},
        {0, 0, 400, 400}},
       true,
       4,
       {{0}, {1, 3}, {2}, {4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingPlan plan(device_.get(), nullptr, context_.get());
    std::vector<KvGsViewImpl*> numbered;
    for (const KvGsDCRectDouble& r : c.rects)
      numbered.push_back(addView(r));
    plan.views = numbered;
    plan.threads = c.threads;
    plan.overlapGrouping = {numbered.front()};
    if (c.lastApart) plan.overlapGrouping.insert(numbered.back());
    plan.groupByOverlap();
    const auto groups = groupsByNumber(plan, numbered);
    EXPECT_EQ(groups, c.groups);
    // Whatever the grouping, no two views of a group overlap by the rectangles themselves.
    for (const auto& group : groups) {
      EXPECT_LE(group.size(), c.threads);
      for (size_t i = 0; i < group.size(); ++i) {
        for (size_t j = i + 1; j < group.size(); ++j) {
          const KvGsDCRect a = plan.clippedScreenRect(numbered[size_t(group[i])]);
          const KvGsDCRect b = plan.clippedScreenRect(numbered[size_t(group[j])]);
          const int64_t w = int64_t(std::min(a.xMax, b.xMax)) - std::max(a.xMin, b.xMin);
          const int64_t h = int64_t(std::min(a.yMax, b.yMax)) - std::max(a.yMin, b.yMin);
          EXPECT_FALSE(w > 2 && h > 2) << group[i] << " beside " << group[j];
        }
      }
    }
  }
}

TEST_F(GsDisplayMTPlan, AnAbortStopsARunBeforeItsRemainingViews) {
  struct Case {
    int abortAfter;
    size_t drawn;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {10, 3}};
  for (const Case& c : cases) {
    RecordingPlan plan(device_.get(), nullptr, context_.get());
    context_->drawn = 0;
    context_->abortAfter = c.abortAfter;
    plan.views = {addView({0, 0, 10, 10}), addView({20, 0, 30, 10}), addView({40, 0, 50, 10})};
    plan.displayRange(0, 3);
    ASSERT_EQ(plan.draws.size(), c.drawn) << c.abortAfter;
    for (size_t i = 0; i < c.drawn; ++i) {
      EXPECT_EQ(plan.draws[i].view, plan.views[i]);
      // The view that met the abort carries it in its flags.
      const bool abortSeen = int(i) + 1 >= c.abortAfter;
      EXPECT_EQ(plan.displayFlags(plan.views[i]), abortSeen ? 0x3u : 0u) << i;
    }
  }
}

TEST_F(GsDisplayMTPlan, AGroupRunsOnPoolThreadsWithItsModelsInMultithreadedDisplay) {
  KvRxThreadPoolService* service = pool(3);
  ASSERT_NE(service, nullptr);
  const KvSmartPtr<KvGsBaseModel> shared = KvGsBaseModel::createNew();
  const KvSmartPtr<KvGsBaseModel> own = KvGsBaseModel::createNew();
  std::vector<KvGsViewImpl*> shown;
  for (int i = 0; i < 4; ++i) {
    KvGsViewImpl* view = addView({100.0 * i, 0, 100.0 * i + 90, 90});
    KvGsViewImpl::RootEntry root;
    root.model = KvSmartPtr<KvGsModel>(i == 3 ? own.get() : shared.get());
    view->roots().push_back(root);
    view->roots().push_back(KvGsViewImpl::RootEntry{});  // a root without a model
    shown.push_back(view);
  }
  RecordingPlan plan(device_.get(), service, context_.get());
  plan.limit = 3;
  plan.meetCount = 3;
  EXPECT_TRUE(plan.run());
  EXPECT_EQ(plan.groups, (std::vector<uint32_t>{3, 1}));
  ASSERT_EQ(plan.draws.size(), 4u);
  std::multiset<KvGsViewImpl*> drawn(plan.views.begin(), plan.views.end());
  EXPECT_EQ(drawn, std::multiset<KvGsViewImpl*>(shown.begin(), shown.end()));
  std::set<std::thread::id> groupThreads;
  for (size_t i = 0; i < 3; ++i) {
    const Draw& d = plan.draws[i];
    EXPECT_NE(d.thread, std::this_thread::get_id());
    EXPECT_TRUE(d.modelsInMtDisplay);
    EXPECT_TRUE(d.deviceInThreads);
    groupThreads.insert(d.thread);
  }
  // The three met inside their draws, so each had a thread of its own.
  EXPECT_EQ(groupThreads.size(), 3u);
  // The last view alone, on the calling thread, after the group's procedure ended.
  EXPECT_EQ(plan.draws[3].thread, std::this_thread::get_id());
  EXPECT_FALSE(plan.draws[3].modelsInMtDisplay);
  EXPECT_FALSE(plan.draws[3].deviceInThreads);
  EXPECT_EQ(plan.models.size(), 2u);
  EXPECT_FALSE(shared->isDisplayingMultithreaded());
  EXPECT_FALSE(own->isDisplayingMultithreaded());
  EXPECT_FALSE(plan.displayingInThreads());
}

TEST_F(GsDisplayMTPlan, AFailureOnAPoolThreadReachesTheCallerAfterTheWholeGroup) {
  KvRxThreadPoolService* service = pool(3);
  ASSERT_NE(service, nullptr);
  RecordingPlan plan(device_.get(), service, context_.get());
  plan.views = {addView({0, 0, 10, 10}), addView({20, 0, 30, 10}), addView({40, 0, 50, 10})};
  plan.throwsOn = plan.views[1];
  int32_t code = 0;
  try {
    plan.displayGroupMT(0, 3);
  } catch (const KvError& e) {
    code = e.resultCode();
  }
  EXPECT_EQ(code, eInvalidInput);
  EXPECT_EQ(plan.draws.size(), 3u);
  EXPECT_FALSE(plan.displayingInThreads());
}

// A database object as the graphics system sees one, and a drawable stored in it.
class DmpDatabase : public KvRxObject {};
class DmpStoredDrawable : public KvGiDrawable {
 public:
  bool isStored() const override { return database != nullptr; }
  KvGiObjectId storedId() const override { return nullptr; }
  KvRxObject* storedDatabase() const override { return database; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }
  KvRxObject* database = nullptr;

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0; }
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

// What the database switcher was asked, with what the views and models stood at then.
struct DmpSwitch {
  KvRxObject* database;
  bool on;
  int drawnBefore;
  bool modelInMtDisplay;
};
struct DmpSwitchLog {
  std::mutex lock;
  std::vector<DmpSwitch> calls;
  bool accepts = true;
  AbortingContext* context = nullptr;
  KvGsBaseModel* model = nullptr;
};
DmpSwitchLog& dmpSwitchLog() {
  static DmpSwitchLog log;
  return log;
}
bool dmpRecordSwitch(KvRxObject* database, bool on) {
  DmpSwitchLog& log = dmpSwitchLog();
  const std::lock_guard<std::mutex> hold(log.lock);
  log.calls.push_back({database, on, log.context ? log.context->drawn.load() : -1,
                       log.model && log.model->isDisplayingMultithreaded()});
  return log.accepts;
}

TEST_F(GsDisplayMTPlan, AGroupsDatabaseDrawsForSeveralThreadsInsideItsModelsMultithreadedDisplay) {
  KvRxThreadPoolService* service = pool(3);
  ASSERT_NE(service, nullptr);
  const KvSmartPtr<DmpDatabase> database = KvRxObjectImpl<DmpDatabase>::createObject();
  struct Case {
    const char* what;
    bool stored, accepts;
    size_t calls;
  };
  const Case cases[] = {
      {"a stored drawable, the database accepts", true, true, 2},
      {"a stored drawable, the database refuses", true, false, 1},
      {"no drawable stored in a database", false, true, 0},
  };
  const KvGsDatabaseMtRendering saved = kvgsDatabaseMtRendering();
  kvgsAssignDatabaseMtRendering(&dmpRecordSwitch);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
    const KvSmartPtr<DmpStoredDrawable> drawable =
        KvRxObjectImpl<DmpStoredDrawable>::createObject();
    drawable->database = c.stored ? database.get() : nullptr;
    RecordingPlan plan(device_.get(), service, context_.get());
    plan.limit = 3;
    for (int i = 0; i < 3; ++i) {
      KvGsViewImpl::RootEntry root;
      root.model = KvSmartPtr<KvGsModel>(model.get());
      // The first view's root is drawn past any database; the second's is stored.
      if (i == 1) root.drawable = KvSmartPtr<KvGiDrawable>(drawable.get());
      plan.views.push_back(addView({100.0 * i, 0, 100.0 * i + 90, 90}));
      plan.views.back()->roots().push_back(root);
    }
    {
      DmpSwitchLog& log = dmpSwitchLog();
      const std::lock_guard<std::mutex> hold(log.lock);
      log.calls.clear();
      log.accepts = c.accepts;
      log.context = context_.get();
      log.model = model.get();
    }
    context_->drawn.store(0);
    plan.displayGroupMT(0, 3);
    EXPECT_EQ(plan.draws.size(), 3u);
    DmpSwitchLog& log = dmpSwitchLog();
    const std::lock_guard<std::mutex> hold(log.lock);
    ASSERT_EQ(log.calls.size(), c.calls);
    if (c.calls >= 1) {
      // On before any view of the group is drawn, the model already displaying for threads.
      EXPECT_EQ(log.calls[0].database, database.get());
      EXPECT_TRUE(log.calls[0].on);
      EXPECT_EQ(log.calls[0].drawnBefore, 0);
      EXPECT_TRUE(log.calls[0].modelInMtDisplay);
    }
    if (c.calls == 2) {
      // Off after the whole group, before the model leaves its multithreaded display.
      EXPECT_EQ(log.calls[1].database, database.get());
      EXPECT_FALSE(log.calls[1].on);
      EXPECT_EQ(log.calls[1].drawnBefore, 3);
      EXPECT_TRUE(log.calls[1].modelInMtDisplay);
    }
    EXPECT_FALSE(model->isDisplayingMultithreaded());
    log.context = nullptr;
    log.model = nullptr;
  }
  kvgsAssignDatabaseMtRendering(saved);
}

}  // namespace

// A device whose update may hand its views to the plan: it says whether it can draw views side
// by side and how many threads its views may regenerate on, and records where each view is
// displayed.
class HandOverDevice : public KvGsBaseVectorizeDevice {
 public:
  bool together = true;
  uint32_t threads = 3;
  bool supportsMtDisplay() const override { return together; }
  uint32_t viewRegenThreads() const override { return threads; }
  void displayView(KvGsView* view, bool draw) override {
    {
      const std::lock_guard<std::mutex> hold(lock);
      shownOn.push_back(std::this_thread::get_id());
    }
    if (auto* impl = dynamic_cast<KvGsViewImpl*>(view); impl && draw) impl->markUpToDate();
  }
  std::mutex lock;
  std::vector<std::thread::id> shownOn;
};

TEST_F(GsDisplayMTPlan, TheDeviceUpdateHandsItsViewsToThePoolOnlyWhenEverythingAllowsIt) {
  KvRxThreadPoolService* service = pool(3);
  ASSERT_NE(service, nullptr);
  struct Case {
    const char* what;
    bool enabled, together;
    uint32_t flags, threads;
    int views;
    bool onPool;
  };
  constexpr uint32_t kBoth =
      KvGsBaseVectorizeDevice::kMtRegeneration | KvGsBaseVectorizeDevice::kMtDisplay;
  const Case cases[] = {
      {"everything allows it", true, true, kBoth, 3, 3, true},
      {"not switched on", false, true, kBoth, 3, 3, false},
      {"a device that cannot draw views together", true, false, kBoth, 3, 3, false},
      {"no display flag", true, true, KvGsBaseVectorizeDevice::kMtRegeneration, 3, 3, false},
      {"no regeneration flag: the views allow one thread", true, true,
       KvGsBaseVectorizeDevice::kMtDisplay, 3, 3, false},
      {"one thread allowed", true, true, kBoth, 1, 3, false},
      {"a single view", true, true, kBoth, 3, 1, false},
  };
  kvgsAssignThreadPoolService(service);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kvgsEnableMtRegeneration(c.enabled);
    const KvSmartPtr<HandOverDevice> device = KvRxObjectImpl<HandOverDevice>::createObject();
    device->assignOutputRect({0, 400, 400, 0});
    device->assignUserContext(context_.get());
    device->together = c.together;
    device->threads = c.threads;
    device->assignMtFlags(c.flags);
    std::vector<KvSmartPtr<KvGsViewImpl>> views;
    for (int i = 0; i < c.views; ++i) {
      // Made by the device, so that each view knows it.
      views.push_back(
          KvSmartPtr<KvGsViewImpl>(dynamic_cast<KvGsViewImpl*>(device->makeView(nullptr).get())));
      ASSERT_TRUE(views.back());
      views.back()->assignScreenRect({100.0 * i, 0, 100.0 * i + 90, 90});
      device->appendView(views.back().get());
    }
    device->update(nullptr);
    ASSERT_EQ(device->shownOn.size(), size_t(c.views)) << "every view is displayed once";
    for (const std::thread::id& id : device->shownOn)
      EXPECT_EQ(id != std::this_thread::get_id(), c.onPool);
    for (const auto& view : views)
      EXPECT_TRUE(view->isUpToDate());
    EXPECT_TRUE(device->isUpToDate());
  }
  kvgsEnableMtRegeneration(false);
  kvgsAssignThreadPoolService(nullptr);
}

TEST_F(GsDisplayMTPlan, AViewMayRegenerateOnTheThreadsItsDeviceAllowsWhileItsRegenerationIsOn) {
  const KvSmartPtr<HandOverDevice> device = KvRxObjectImpl<HandOverDevice>::createObject();
  const KvSmartPtr<KvGsViewImpl> view(dynamic_cast<KvGsViewImpl*>(device->makeView(nullptr).get()));
  ASSERT_TRUE(view);
  device->appendView(view.get());
  struct Case {
    uint32_t flags, threads, limit;
  };
  const Case cases[] = {{0, 4, 1},
                        {KvGsBaseVectorizeDevice::kMtDisplay, 4, 1},
                        {KvGsBaseVectorizeDevice::kMtRegeneration, 4, 4},
                        {KvGsBaseVectorizeDevice::kMtRegeneration, 2, 2},
                        // A device that allows none still leaves the calling thread.
                        {KvGsBaseVectorizeDevice::kMtRegeneration, 0, 1}};
  for (const Case& c : cases) {
    device->assignMtFlags(c.flags);
    device->threads = c.threads;
    EXPECT_EQ(view->regenThreadLimit(), c.limit) << c.flags << " " << c.threads;
  }
  EXPECT_EQ(KvGsViewImpl::createNew()->regenThreadLimit(), 1u) << "a view without a device";
}

}  // namespace kvgsdisplaymtplantest

#include "KvGsDisplayMTPlan.h"

#include <algorithm>

#include "KvGiContext.h"
#include "KvGiDrawable.h"
#include "KvGsBaseModel.h"
#include "KvGsBaseVectorizeDevice.h"
#include "KvGsMtServices.h"
#include "KvGsNodeUpdateContext.h"
#include "KvGsViewImpl.h"

namespace {

KvGsDCRect normalizedRect(const KvGsDCRect& r) {
  return {std::min(r.xMin, r.xMax), std::min(r.yMin, r.yMax), std::max(r.xMin, r.xMax),
          std::max(r.yMin, r.yMax)};
}

KvGsDCRect intersectionOf(const KvGsDCRect& a, const KvGsDCRect& b) {
  return {std::max(a.xMin, b.xMin), std::max(a.yMin, b.yMin), std::min(a.xMax, b.xMax),
          std::min(a.yMax, b.yMax)};
}

// Widths in 64 bits: rectangles may span the whole 32-bit range.
int64_t widthOf(const KvGsDCRect& r) { return int64_t(r.xMax) - r.xMin; }
int64_t heightOf(const KvGsDCRect& r) { return int64_t(r.yMax) - r.yMin; }
bool isEmptyRect(const KvGsDCRect& r) { return widthOf(r) <= 0 || heightOf(r) <= 0; }

}  // namespace

DisplayMTPlan::DisplayMTPlan(KvGsBaseVectorizeDevice* device, KvRxThreadPoolService* pool)
    : device(device), pool_(pool) {}

uint32_t DisplayMTPlan::regenThreadLimit(const KvGsViewImpl* view) const {
  return view ? view->regenThreadLimit() : 1;
}

bool DisplayMTPlan::groupsByOverlap(const KvGsViewImpl* view) const {
  return view && (view->layoutFlags() & KvGsViewImpl::kOverlapGroupingLayout);
}

bool DisplayMTPlan::aborted() const {
  const KvGiContext* context = device ? device->userContext() : nullptr;
  return context && context->regenAborted();
}

uint32_t DisplayMTPlan::displayFlags(const KvGsViewImpl* view) const {
  const std::lock_guard<std::mutex> hold(flagsLock_);
  const auto at = displayFlags_.find(view);
  return at != displayFlags_.end() ? at->second : 0;
}

KvGsDCRect DisplayMTPlan::clippedScreenRect(const KvGsViewImpl* view) const {
  KvGsDCRect rect = normalizedRect(view->getScreenRectInt());
  if (device)
    rect = intersectionOf(rect, normalizedRect(kvGsRectFromDoubles(device->outputRect())));
  KvArray<int32_t> counts;
  KvArray<KvGsDCPoint> points;
  view->getClipRegion(counts, points);
  if (!points.isEmpty()) {
    KvGsDCRect outline{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const KvGsDCPoint& p : points) {
      outline.xMin = std::min(outline.xMin, p.x);
      outline.yMin = std::min(outline.yMin, p.y);
      outline.xMax = std::max(outline.xMax, p.x);
      outline.yMax = std::max(outline.yMax, p.y);
    }
    rect = intersectionOf(rect, outline);
  }
  return rect;
}

void DisplayMTPlan::collectViews() {
  views.clear();
  if (!device) return;
  const int32_t count = device->viewCount();
  for (int32_t i = 0; i < count; ++i) {
    auto* view = dynamic_cast<KvGsViewImpl*>(device->viewByIndex(i));
    if (!view || view->isUpToDate()) continue;
    if (view->isViewVisible() && !isEmptyRect(clippedScreenRect(view)))
      views.push_back(view);
    else
      displayView(view, false);
  }
}

void DisplayMTPlan::cutIntoGroups(size_t count) {
  const size_t size = std::max<uint32_t>(threads, 1);
  for (size_t done = 0; done < count; done += size)
    groups.push_back(uint32_t(std::min(size, count - done)));
}

bool DisplayMTPlan::prepare() {
  groups.clear();
  if (!pool_ || views.size() <= 1) return false;
  // A device that may oversubscribe its processors counts the machine's hardware threads.
  const bool oversubscribe =
      device && (device->mtFlags() & KvGsBaseVectorizeDevice::kMtOversubscribe);
  const uint32_t processors = uint32_t(
      std::max(oversubscribe ? pool_->hardwareThreadCount() : pool_->threadCount(), 1));
  threads = std::min(regenThreadLimit(views.front()), processors);
  const size_t t = std::min<size_t>(views.size(), threads);
  if (t <= 1) return false;
  // Kept with the display, which stands for its device while it lasts.
  displayThreads_ = uint32_t(t);
  if (groupsByOverlap(views.front()))
    groupByOverlap();
  else
    cutIntoGroups(views.size());
  return true;
}

bool DisplayMTPlan::overlapMatrix(size_t first, size_t count, std::vector<uint8_t>& marks) const {
  marks.assign(count * count, 0);
  std::vector<KvGsDCRect> rects;
  rects.reserve(count);
  for (size_t i = 0; i < count; ++i)
    rects.push_back(clippedScreenRect(views[first + i]));
  bool any = false;
  for (size_t i = 0; i < count; ++i) {
    for (size_t j = i + 1; j < count; ++j) {
      const KvGsDCRect common = intersectionOf(rects[i], rects[j]);
      if (widthOf(common) > kOverlapSlack && heightOf(common) > kOverlapSlack) {
        marks[i * count + j] = 1;
        any = true;
      }
    }
  }
  return any;
}

void DisplayMTPlan::groupByOverlap() {
  groups.clear();
  if (views.empty()) return;
  groups.push_back(1);
  const bool lastApart = views.size() > 1 && groupsByOverlap(views.back());
  const size_t middleCount = views.size() - 1 - (lastApart ? 1 : 0);
  std::vector<uint8_t> overlaps;
  if (!overlapMatrix(1, middleCount, overlaps)) {
    cutIntoGroups(middleCount);
  } else {
    const auto overlap = [&](size_t a, size_t b) {
      return overlaps[std::min(a, b) * middleCount + std::max(a, b)] != 0;
    };
    const size_t size = std::max<uint32_t>(threads, 1);
    // 0: not grouped yet; otherwise the number of the group that took the view.
    std::vector<size_t> takenBy(middleCount, 0);
    std::vector<KvGsViewImpl*> order{views.front()};
    size_t groupNumber = 0;
    for (size_t open = 0; open < middleCount; ++open) {
      if (takenBy[open]) continue;
      ++groupNumber;
      takenBy[open] = groupNumber;
      std::vector<size_t> members{open};
      for (size_t k = open + 1; k < middleCount && members.size() < size; ++k) {
        if (takenBy[k] || overlap(open, k)) continue;
        // A view never runs beside an earlier view it covers that is still to be displayed.
        bool clear = true;
        for (size_t between = open + 1; between < k && clear; ++between)
          if ((!takenBy[between] || takenBy[between] == groupNumber) && overlap(between, k))
            clear = false;
        if (!clear) continue;
        takenBy[k] = groupNumber;
        members.push_back(k);
      }
      for (size_t m : members)
        order.push_back(views[1 + m]);
      groups.push_back(uint32_t(members.size()));
    }
    if (lastApart) order.push_back(views.back());
    views = std::move(order);
  }
  if (lastApart) groups.push_back(1);
}

void DisplayMTPlan::displayView(KvGsViewImpl* view, bool draw) {
  if (!view) return;
  if (draw) drawView(view);
  uint32_t flags = 0;
  if (aborted()) flags |= kAbortSeenFirst;
  if (aborted()) flags |= kAbortSeenSecond;
  const std::lock_guard<std::mutex> hold(flagsLock_);
  displayFlags_[view] = flags;
}

// The device keeps no display counter here (nothing counts the views it displays), so there is
// none to clear before and after a range or a group.
void DisplayMTPlan::displayRange(size_t start, size_t count) {
  const size_t end = std::min(views.size(), start + count);
  for (size_t i = start; i < end; ++i) {
    if (aborted()) break;
    displayView(views[i], true);
  }
}

void DisplayMTPlan::displayGroupMT(size_t start, size_t count) {
  const size_t end = std::min(views.size(), start + count);
  if (start >= end) return;
  // The mark lives with the display: the device keeps no flags word of its own that it could
  // be read from.
  const bool wasInThreads = displayingInThreads_.exchange(true);
  const KvSmartPtr<KvApcQueue> queue = pool_ ? pool_->newQueue(int32_t(end - start)) : nullptr;
  std::exception_ptr failure;
  if (queue) {
    DisplayMTProc proc(*this, uint32_t(end - start));
    for (size_t p = start; p < end; ++p)
      queue->queueRun(&proc, intptr_t(p));
    queue->wait();
    failure = proc.failure();
  }
  displayingInThreads_.store(wasInThreads);
  // A pool that lends no threads must not leave the group undisplayed.
  if (!queue) displayRange(start, end - start);
  if (failure) std::rethrow_exception(failure);
}

bool DisplayMTPlan::run() {
  collectViews();
  if (!prepare()) {
    for (KvGsViewImpl* view : views)
      displayView(view, true);
    return true;
  }
  size_t start = 0;
  for (uint32_t size : groups) {
    if (size == 1)
      displayRange(start, 1);
    else
      displayGroupMT(start, size);
    start += size;
  }
  return true;
}

DisplayMTProc::DisplayMTProc(DisplayMTPlan& plan, uint32_t count) : plan_(plan), count_(count) {
  if (plan_.models.empty()) {
    for (KvGsViewImpl* view : plan_.views) {
      for (const KvGsViewImpl::RootEntry& root : view->roots()) {
        auto* model = dynamic_cast<KvGsBaseModel*>(root.model.get());
        if (model &&
            std::find(plan_.models.begin(), plan_.models.end(), model) == plan_.models.end())
          plan_.models.push_back(model);
      }
    }
  }
  for (KvGsBaseModel* model : plan_.models)
    model->beginMultithreadedDisplay();
  try {
    switchDatabase();
  } catch (...) {
    // No destructor follows a constructor that throws: the models are let go of here.
    for (KvGsBaseModel* model : plan_.models)
      model->endMultithreadedDisplay();
    throw;
  }
}

void DisplayMTProc::switchDatabase() {
  const KvGsDatabaseMtRendering switcher = kvgsDatabaseMtRendering();
  if (!switcher) return;
  // The database is the one the views' drawables are stored in: the graphics system reaches a
  // database only as an object of the drawables it draws.
  for (KvGsViewImpl* view : plan_.views) {
    for (const KvGsViewImpl::RootEntry& root : view->roots()) {
      KvSmartPtr<KvGiDrawable> drawable = root.drawable;
      if (!drawable && root.drawableId && view->userContext())
        drawable = view->userContext()->openDrawable(root.drawableId);
      KvRxObject* database = drawable ? drawable->storedDatabase() : nullptr;
      if (!database) continue;
      if (switcher(database, true)) switchedDatabase_ = database;
      return;
    }
  }
}

DisplayMTProc::~DisplayMTProc() {
  if (switchedDatabase_)
    if (const KvGsDatabaseMtRendering switcher = kvgsDatabaseMtRendering())
      switcher(switchedDatabase_, false);
  for (KvGsBaseModel* model : plan_.models)
    model->endMultithreadedDisplay();
}

void DisplayMTProc::run(intptr_t position) {
  if (position < 0 || size_t(position) >= plan_.views.size()) return;
  // Nothing may escape a pool thread: the first failure waits for the calling thread.
  try {
    plan_.displayView(plan_.views[size_t(position)], true);
  } catch (...) {
    const std::lock_guard<std::mutex> hold(failureLock_);
    if (!failure_) failure_ = std::current_exception();
  }
}

std::exception_ptr DisplayMTProc::failure() const {
  const std::lock_guard<std::mutex> hold(failureLock_);
  return failure_;
}

namespace {
// The device draws each view as its own update would.
class DeviceDisplayPlan : public DisplayMTPlan {
 public:
  using DisplayMTPlan::DisplayMTPlan;

 protected:
  void drawView(KvGsViewImpl* view) override { device->displayView(view, true); }
};
}  // namespace

void kvgsDisplayViewsMT(KvGsBaseVectorizeDevice& device) {
  KvGsMtServices* services = device.mtServices();
  DeviceDisplayPlan plan(&device, services ? services->pool() : nullptr);
  plan.run();
}

#include "KvGsViewportDisplayLimits.h"

#include <algorithm>

#include "KvRaise.h"

namespace {

constexpr uint32_t kAnyHidingState = 0x7;
constexpr uint32_t kAnyLimitState = 0xf;
constexpr uint32_t kSeenOrPriority = 0x30;

}  // namespace

void KvGsViewportDisplayLimits::setViewportDisplayLimit(int32_t kind, uint32_t targets,
                                                        int32_t state, int32_t value) {
  uint32_t track = 0, hide = 0;
  switch (kind) {
    case 1: track = kTrackOffScreen, hide = kHideOffScreen; break;
    case 2: track = kTrackSmall, hide = kHideSmall; break;
    case 4: track = kTrackMaxActive, hide = kHideBeyondMax; break;
    default: return;
  }
  const auto apply = [&](uint32_t& flags, int32_t& minSize) {
    flags = state != 0 ? flags | track : flags & ~track;
    flags = state == 3 ? flags | hide : flags & ~hide;
    if (kind == 2) minSize = value;
  };
  if (targets & 0x1) apply(screenFlags, screenMinSize);
  if (targets & 0x2) apply(plotFlags, plotMinSize);
}

void KvGsViewportDisplayLimits::prepare(int32_t n, bool plotGeneration,
                                        const KvGsDCRectDouble& device, int32_t lastMaxActvp) {
  mode = plotGeneration ? 1 : 0;
  uint32_t& flags = currentFlags();
  if (flags & kTrackOffScreen) deviceRect = device;
  if ((flags & kTrackMaxActive) && maxActive != lastMaxActvp) {
    requestReevaluation();
    maxActive = lastMaxActvp;
  }
  entries_.assign(size_t(std::max(0, n)), Entry());
  flags &= ~uint32_t(kSomePriority | kSomeNotYetEligible);
}

void KvGsViewportDisplayLimits::registerView(int32_t index, KvGsView* view, uint32_t* state) {
  if (index < 0 || size_t(index) >= entries_.size()) kvThrowError(eInvalidIndex);
  entries_[size_t(index)] = Entry{view, state};
  uint32_t& flags = currentFlags();
  uint32_t& s = *state;
  if (flags & (kTrackOffScreen | kTrackSmall)) {
    const KvGsDCRectDouble r = view->getScreenRect();
    const double minX = std::min(r.xMin, r.xMax), maxX = std::max(r.xMin, r.xMax);
    const double minY = std::min(r.yMin, r.yMax), maxY = std::max(r.yMin, r.yMax);
    if (flags & kTrackOffScreen) {
      const double devMinX = std::min(deviceRect.xMin, deviceRect.xMax);
      const double devMaxX = std::max(deviceRect.xMin, deviceRect.xMax);
      const double devMinY = std::min(deviceRect.yMin, deviceRect.yMax);
      const double devMaxY = std::max(deviceRect.yMin, deviceRect.yMax);
      const bool off = devMinX > maxX || devMaxX < minX || devMinY > maxY || devMaxY < minY;
      s = off ? s | kOffScreen : s & ~uint32_t(kOffScreen);
    }
    if (flags & kTrackSmall) {
      const double size = currentMinSize();
      const bool small = size > maxX - minX || size > maxY - minY;
      s = small ? s | kTooSmall : s & ~uint32_t(kTooSmall);
    }
  }
  if (!(flags & kTrackOffScreen)) s &= ~uint32_t(kOffScreen);
  if (!(flags & kTrackSmall)) s &= ~uint32_t(kTooSmall);
  if (s & kPriority) flags |= kSomePriority;
  if (!(s & kOnceEligible)) flags |= kSomeNotYetEligible;
}

void KvGsViewportDisplayLimits::assignBeyondLimit() {
  const bool tracked = ((screenFlags | plotFlags) & kTrackMaxActive) != 0;
  const int64_t limit =
      tracked && maxActive != 0 ? maxActive : int64_t(entries_.size());
  // The passes choose by the states as they were before this walk changes them.
  std::vector<uint32_t> before(entries_.size(), 0);
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].state) before[i] = *entries_[i].state;
  int64_t k = 0;
  const auto reach = [&](size_t i) {
    uint32_t& s = *entries_[i].state;
    s = k < limit - 1 ? s & ~uint32_t(kBeyondLimit) : s | kBeyondLimit;
    ++k;
  };
  bool skippedHeld = false;
  if (currentFlags() & kSomePriority)
    for (size_t i = entries_.size(); i-- > 0;)
      if (entries_[i].state && (before[i] & kPriority) && !(before[i] & kAnyLimitState)) reach(i);
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (!entries_[i].state) continue;
    if (before[i] & kAnyLimitState)
      skippedHeld = true;
    else if (!(before[i] & kPriority))
      reach(i);
  }
  if (skippedHeld) {
    for (size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].state && (before[i] & kBeyondLimit) && !(before[i] & kAnyHidingState))
        reach(i);
    for (size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].state && (before[i] & kAnyHidingState)) reach(i);
  }
  screenFlags &= ~uint32_t(kInitial | kReevaluate);
  plotFlags &= ~uint32_t(kInitial | kReevaluate);
}

void KvGsViewportDisplayLimits::keepEarlierViewsAhead() {
  int64_t a = 0, b = 0, c = 0;
  for (const Entry& e : entries_) {
    if (!e.state) continue;
    const uint32_t s = *e.state;
    if ((s & kBeyondLimit) && (s & kSeenOrPriority)) ++a;
    if ((s & kBeyondLimit) && !(s & kSeenOrPriority)) ++b;
    if (!(s & kSeenOrPriority)) ++c;
  }
  if (a == 0 || b >= c) return;
  const int64_t k = std::min(a, c - b);
  int64_t cleared = 0, set = 0;
  const size_t n = entries_.size();
  for (size_t step = 0; step < n && (cleared < k || set < k); ++step) {
    if (cleared < k)
      if (uint32_t* s = entries_[step].state;
          s && (*s & kSeenOrPriority) && (*s & kBeyondLimit)) {
        *s &= ~uint32_t(kBeyondLimit);
        ++cleared;
      }
    if (set < k)
      if (uint32_t* s = entries_[n - 1 - step].state;
          s && !(*s & kSeenOrPriority) && !(*s & kBeyondLimit)) {
        *s |= kBeyondLimit;
        ++set;
      }
  }
}

void KvGsViewportDisplayLimits::evaluate() {
  if ((screenFlags | plotFlags) & kReevaluate) assignBeyondLimit();
  const uint32_t flags = currentFlags();
  if (flags & kSomeNotYetEligible) keepEarlierViewsAhead();
  uint32_t hideMask = kNotDisplayed;
  if (flags & kHideOffScreen) hideMask |= kOffScreen;
  if (flags & kHideSmall) hideMask |= kTooSmall;
  if (flags & kHideBeyondMax) hideMask |= kBeyondLimit;
  for (const Entry& e : entries_) {
    if (!e.view || !e.state) continue;
    uint32_t& s = *e.state;
    if (!(s & (kOffScreen | kTooSmall))) s |= kOnceEligible;
    const bool visible = (s & hideMask) == 0;
    const bool compare = (s & kCompareVisibility) && e.view->isViewVisible() != visible;
    if (visible) {
      if (!(s & kShown) || compare) e.view->showView();
      s |= kShown;
    } else {
      if ((s & kShown) || compare) e.view->hideView();
      s &= ~uint32_t(kShown);
    }
    s &= ~uint32_t(kCompareVisibility);
  }
}

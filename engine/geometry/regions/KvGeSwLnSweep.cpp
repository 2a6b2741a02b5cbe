#include "KvGeSwLnSweep.h"

#include <algorithm>
#include <cmath>

#include "KvError.h"

bool kvgeIsStrictlyBetween(double a, double v, double b, const KvGeSwLnTolerances& tol) {
  const double t1 = tol.t1;
  if (std::fabs(a - b) <= t1 && std::fabs(a - v) <= t1) return true;
  return (a < v - t1 && v < b - t1) || (v < a - t1 && b < v - t1);
}

double KvGeSwLnSegment::yAt(double x) const {
  if (x < x0) return y0;
  if (x > x1) return y1;
  return y0 + (x - x0) * slope;
}

bool KvGeSwLnSegment::intersectWith(const KvGeSwLnSegment& other, KvGePoint2d& point,
                                    const KvGeSwLnTolerances& tol) const {
  const double ax = x1 - x0, ay = y1 - y0;
  const double bx = other.x1 - other.x0, by = other.y1 - other.y0;
  const double f = ay * bx - ax * by;
  if (f == 0.0) return false;
  if (f * f / (bx * bx + by * by) / (ax * ax + ay * ay) <= tol.t0 * tol.t0) return false;
  const double u = (bx * (other.y0 - y0) - by * (other.x0 - x0)) / f;
  const double x = x0 + u * ax, y = y0 + u * ay;
  if (!kvgeIsStrictlyBetween(x0, x, x1, tol) || !kvgeIsStrictlyBetween(y0, y, y1, tol) ||
      !kvgeIsStrictlyBetween(other.x0, x, other.x1, tol) ||
      !kvgeIsStrictlyBetween(other.y0, y, other.y1, tol))
    return false;
  point = KvGePoint2d(x, y);
  return true;
}

bool KvGeSwLnSegment::isCollinearWith(const KvGeSwLnSegment& other, double t0) const {
  if (std::fabs(slope - other.slope) > t0) return false;
  return std::fabs((y0 - slope * x0) - (other.y0 - other.slope * other.x0)) <= t0;
}

// --- events -------------------------------------------------------------------------------------

void KvGeSwLnEvent::addSegment(int32_t kind, int32_t index, int32_t second) {
  if (!set_) {
    const auto held = [this](int32_t i) { return i == first_ || (kind_ == kCrossing && i == second_); };
    if (held(index) && (kind != kCrossing || held(second))) return;
    set_ = true;
    addEntry(first_, kind_);
    if (kind_ == kCrossing) addEntry(second_, kind_);
  }
  addEntry(index, kind);
  if (kind == kCrossing) addEntry(second, kind);
}

void KvGeSwLnEvent::addEntry(int32_t index, int32_t kind) {
  Entry* data = heap_.empty() ? inline_ : heap_.data();
  const Entry* at = std::lower_bound(data, data + count_, index,
                                     [](const Entry& e, int32_t i) { return e.first < i; });
  if (at != data + count_ && at->first == index) return;
  const size_t position = size_t(at - data);
  if (heap_.empty() && count_ < kInline) {
    std::copy_backward(inline_ + position, inline_ + count_, inline_ + count_ + 1);
    inline_[position] = {index, kind};
  } else {
    if (heap_.empty()) heap_.assign(inline_, inline_ + count_);
    heap_.insert(heap_.begin() + long(position), {index, kind});
  }
  ++count_;
}

void KvGeSwLnEvent::eraseSegments(const std::vector<int32_t>& sortedIndices) {
  Entry* data = heap_.empty() ? inline_ : heap_.data();
  Entry* kept = std::remove_if(data, data + count_, [&](const Entry& e) {
    return std::binary_search(sortedIndices.begin(), sortedIndices.end(), e.first);
  });
  count_ = int32_t(kept - data);
  if (!heap_.empty()) heap_.resize(size_t(count_));
  // An emptied heap means the entries are inline again: there are none.
}

bool KvGeSwLnEvent::extremeSlopes(const KvArray<KvGeSwLnSegment>& segments, int32_t& top,
                                  int32_t& bottom) const {
  top = bottom = -1;
  for (const auto& [index, kind] : entries()) {
    if (kind == kEnd) continue;
    const double s = segments[index].slope;
    if (top < 0 || s > segments[top].slope) top = index;
    if (bottom < 0 || s < segments[bottom].slope) bottom = index;
  }
  return top >= 0;
}

bool KvGeSwLnEventQueue::Less::operator()(const Point& a, const Point& b) const {
  if (b.x - a.x > eps) return true;
  return std::fabs(a.x - b.x) < eps && b.y - a.y > eps;
}

KvGeSwLnEventQueue::iterator KvGeSwLnEventQueue::find(double x, double y) {
  const Point p{x, y};
  const auto first = initial_.begin() + long(head_);
  const auto inArray = std::lower_bound(first, initial_.end(), p,
                                        [this](const Value& v, const Point& q) { return less(v.first, q); });
  // The first event not below the point in the merged order.
  const iterator it(this, size_t(inArray - initial_.begin()), later_.lower_bound(p));
  if (it == end() || less(p, it->first)) return end();
  return it;
}

KvGeSwLnEventQueue::iterator KvGeSwLnEventQueue::insert(double x, double y, const KvGeSwLnEvent& event) {
  return {this, initial_.size(), later_.emplace_hint(later_.lower_bound(Point{x, y}), Point{x, y}, event)};
}

void KvGeSwLnEventQueue::erase(iterator it) {
  if (!it.fromArray()) {
    later_.erase(it.later_);
    return;
  }
  if (it.position_ != head_) throw KvError(eInvalidIndex, "Only the first event of the sweep can be taken");
  ++head_;
}

void KvGeSwLnEventQueue::clear() {
  initial_.clear();
  head_ = 0;
  later_.clear();
}

namespace {

// Ends of segments before the events are formed: a code is 2 * index + kind, which orders the
// ends as segment order with each start before its end. A chain's vertex, where one segment
// ends and the next starts at the very same point, is held once with both codes (the smaller
// first): the two would fall into one event anyway, the sort has half the work, and the vertices
// come in the chain's order, in long rising and falling runs.
struct SegmentEnd {
  static constexpr uint32_t kNone = UINT32_MAX;
  double x;
  uint32_t code;
  uint32_t other = kNone;
};

constexpr auto byAbscissa = [](const SegmentEnd& p, const SegmentEnd& q) {
  return p.x != q.x ? p.x < q.x : p.code < q.code;
};

// Sorts by abscissa, then code (a total order: every code is one end's). A boundary is a chain of
// segments, so its ends come in long runs that rise or fall: those are found and merged, which
// beats sorting them afresh; ends without such runs are sorted the usual way.
void sortByAbscissa(std::vector<SegmentEnd>& ends) {
  const size_t n = ends.size();
  std::vector<size_t> bounds{0};
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    if (j < n && byAbscissa(ends[j], ends[i])) {
      while (j < n && byAbscissa(ends[j], ends[j - 1])) ++j;
      std::reverse(ends.begin() + long(i), ends.begin() + long(j));
    } else {
      while (j < n && !byAbscissa(ends[j], ends[j - 1])) ++j;
    }
    bounds.push_back(j);
    i = j;
  }
  if (bounds.size() <= 2) return;
  if (bounds.size() - 1 > n / 8) {
    std::sort(ends.begin(), ends.end(), byAbscissa);
    return;
  }
  std::vector<SegmentEnd> merged(n);
  std::vector<size_t> next;
  while (bounds.size() > 2) {
    next.assign(1, 0);
    for (size_t k = 0; k + 1 < bounds.size(); k += 2) {
      const auto from = [&](size_t b) { return ends.begin() + long(bounds[b]); };
      if (k + 2 < bounds.size()) {
        std::merge(from(k), from(k + 1), from(k + 1), from(k + 2), merged.begin() + long(bounds[k]), byAbscissa);
        next.push_back(bounds[k + 2]);
      } else {
        std::copy(from(k), from(k + 1), merged.begin() + long(bounds[k]));
        next.push_back(bounds[k + 1]);
      }
    }
    ends.swap(merged);
    bounds.swap(next);
  }
}

}  // namespace

void KvGeSwLnEventQueue::build(const KvArray<KvGeSwLnSegment>& segments) {
  clear();
  const auto yOf = [&](const SegmentEnd& e) {
    const KvGeSwLnSegment& s = segments[int32_t(e.code >> 1)];
    return (e.code & 1) != 0 ? s.y1 : s.y0;
  };
  std::vector<SegmentEnd> ends;
  ends.reserve(2 * size_t(segments.length()));
  // The elements of the previous segment's two ends, while it is the one before.
  size_t previous[2] = {SIZE_MAX, SIZE_MAX};
  int32_t previousIndex = -1;
  for (int32_t i = 0; i < segments.length(); ++i) {
    const KvGeSwLnSegment& s = segments[i];
    if (s.isVertical()) continue;
    size_t mine[2];
    for (uint32_t kind = 0; kind < 2; ++kind) {
      const double x = kind == 0 ? s.x0 : s.x1, y = kind == 0 ? s.y0 : s.y1;
      const uint32_t code = 2 * uint32_t(i) + kind;
      size_t shared = SIZE_MAX;
      if (i > 0 && previousIndex == i - 1)
        for (size_t e : previous)
          if (ends[e].other == SegmentEnd::kNone && ends[e].x == x && yOf(ends[e]) == y) shared = e;
      if (shared != SIZE_MAX) {
        ends[shared].other = code;
        mine[kind] = shared;
      } else {
        mine[kind] = ends.size();
        ends.push_back({x, code});
      }
    }
    previous[0] = mine[0];
    previous[1] = mine[1];
    previousIndex = i;
  }
  // By x, ties in segment order; each run below is then sorted by y and that order.
  sortByAbscissa(ends);
  const size_t n = ends.size();
  size_t events = 0;
  for (size_t k = 0; k < n; ++k)
    if (k == 0 || ends[k].x != ends[k - 1].x || yOf(ends[k]) != yOf(ends[k - 1])) ++events;
  initial_.reserve(events);
  const auto at = [&](size_t k) { return ends.begin() + long(k); };
  std::vector<uint32_t> codes;
  // Grouping by runs gives the events of adding the ends one by one only where every two ends
  // of a group are equal within eps and every two of different groups are not: where equality
  // runs on from end to end further than eps, adding them one by one decides.
  bool clustersApart = true;
  size_t runStart = 0;
  while (runStart < n) {
    // A run of abscissas, each less than eps from the one before: the order compares their
    // ordinates, so within the run the events go by y.
    size_t runEnd = runStart + 1;
    while (runEnd < n && ends[runEnd].x - ends[runEnd - 1].x < eps_) ++runEnd;
    if (!(ends[runEnd - 1].x - ends[runStart].x < eps_) ||
        (runEnd < n && !(ends[runEnd].x - ends[runEnd - 1].x > eps_)))
      clustersApart = false;
    if (runEnd - runStart > 1)
      std::sort(at(runStart), at(runEnd), [&](const SegmentEnd& p, const SegmentEnd& q) {
        const double yp = yOf(p), yq = yOf(q);
        return yp != yq ? yp < yq : p.code < q.code;
      });
    size_t g = runStart;
    while (g < runEnd) {
      // Ordinates within eps of the group's lowest are one point, whose event the earliest end
      // made.
      const double low = yOf(ends[g]);
      size_t h = g + 1;
      while (h < runEnd && yOf(ends[h]) - low <= eps_) ++h;
      if (h < runEnd && !(yOf(ends[h]) - yOf(ends[h - 1]) > eps_)) clustersApart = false;
      codes.clear();
      for (size_t k = g; k < h; ++k) {
        codes.push_back(ends[k].code);
        if (ends[k].other != SegmentEnd::kNone) codes.push_back(ends[k].other);
      }
      // Nearly every group is one vertex of a chain, its two codes held in order already.
      if (!std::is_sorted(codes.begin(), codes.end())) std::sort(codes.begin(), codes.end());
      // The earliest end's point is the event's; the ends held with it share it.
      size_t key = g;
      for (size_t k = g; k < h; ++k)
        if (ends[k].code == codes.front()) key = k;
      initial_.emplace_back(Point{ends[key].x, yOf(ends[key])},
                            KvGeSwLnEvent(int32_t(codes[0] & 1), int32_t(codes[0] >> 1), -1));
      KvGeSwLnEvent& event = initial_.back().second;
      for (size_t k = 1; k < codes.size(); ++k)
        event.addSegment(int32_t(codes[k] & 1), int32_t(codes[k] >> 1), -1);
      g = h;
    }
    runStart = runEnd;
  }
  if (!clustersApart) buildOneByOne(segments);
}

void KvGeSwLnEventQueue::buildOneByOne(const KvArray<KvGeSwLnSegment>& segments) {
  Later events(Less{eps_});
  const auto add = [&](double x, double y, int32_t kind, int32_t index) {
    const Point p{x, y};
    const auto it = events.lower_bound(p);
    if (it != events.end() && !less(p, it->first))
      it->second.addSegment(kind, index, -1);
    else
      events.emplace_hint(it, p, KvGeSwLnEvent(kind, index, -1));
  };
  for (int32_t i = 0; i < segments.length(); ++i) {
    const KvGeSwLnSegment& s = segments[i];
    if (s.isVertical()) continue;
    add(s.x0, s.y0, KvGeSwLnEvent::kStart, i);
    add(s.x1, s.y1, KvGeSwLnEvent::kEnd, i);
  }
  initial_.clear();
  initial_.reserve(events.size());
  for (auto& [point, event] : events) initial_.emplace_back(point, std::move(event));
}

// --- status -------------------------------------------------------------------------------------

bool KvGeSwLnStatus::lessByTie(const KvGeSwLnSegment& A, const KvGeSwLnSegment& B, double yA,
                               double yB) const {
  double e = tol_.t1;
  const auto same = [](double px, double py, double qx, double qy) {
    const double dx = px - qx, dy = py - qy;
    return dx * dx + dy * dy <= 1e-32;
  };
  if ((same(A.x0, A.y0, B.x0, B.y0) && std::fabs(A.x0 - sweepX_) < 1e-5) ||
      (same(A.x1, A.y1, B.x1, B.y1) && std::fabs(A.x1 - sweepX_) < 1e-5))
    e = tol_.t1 / 4.0;
  if (yB - yA > e) return true;
  if (yA - yB > e) return false;
  const double h = sweepY_;
  double d;
  if (yA - h > e && yB - h > e)
    d = A.slope - B.slope;
  else if (h - yA > e && h - yB > e)
    d = B.slope - A.slope;
  else
    d = direction_ == 1 ? B.slope - A.slope : A.slope - B.slope;
  return d > tol_.t0;
}

namespace {

// The first position of [from, to) at which `holds` does, the status's order making it hold at
// every position after that one too; to where it holds at none.
template <class Holds>
int32_t firstPositionWhere(int32_t from, int32_t to, Holds holds) {
  while (from < to) {
    const int32_t mid = from + (to - from) / 2;
    if (holds(mid))
      to = mid;
    else
      from = mid + 1;
  }
  return from;
}

}  // namespace

int32_t KvGeSwLnStatus::upperBound(int32_t segment, int32_t from, int32_t to) const {
  return firstPositionWhere(from, to,
                            [&](int32_t p) { return less(segment, entries_[size_t(p)]); });
}

int32_t KvGeSwLnStatus::insert(int32_t segment) {
  if (isApart()) {
    // The first entry more than t1 above the new one, by heights alone. When the entry below it
    // lies more than t1 below the new one, no entry ties with it: the order compares it below
    // every entry from there on and above every one before, so the search by the order ends at
    // the same place, and the new entry leaves every two neighbours apart.
    const double y = (*segments_)[segment].yAt(sweepX_);
    const int32_t lo =
        firstPositionWhere(0, size(), [&](int32_t p) { return heightOf(p) - y > tol_.t1; });
    if (lo == 0 || y - heightOf(lo - 1) > tol_.t1) {
      entries_.insert(entries_.begin() + lo, segment);
      lastInserted_ = lo;
      return lo;
    }
  }
  const int32_t at = upperBound(segment, 0, size());
  entries_.insert(entries_.begin() + at, segment);
  apartAt_ = kUnknown;
  lastInserted_ = at;
  return at;
}

bool KvGeSwLnStatus::reorder() {
  const size_t n = entries_.size();
  // Apart by more than t1 at an abscissa, a and c with b between are apart by more than 2 t1
  // there (the rounded difference of the heights keeps that bound), so erasing never brings two
  // entries closer than the check found.
  if (isApart()) return false;
  if (n < 2) {
    apartAt_ = sweepX_;
    return false;
  }
  // less(entries_[k], entries_[k - 1]) for each k, each height computed once.
  bool inOrder = true, apart = true;
  double yBelow = (*segments_)[entries_[0]].yAt(sweepX_);
  for (size_t k = 1; k < n; ++k) {
    const int32_t a = entries_[k], b = entries_[k - 1];
    const KvGeSwLnSegment& A = (*segments_)[a];
    const double yA = A.yAt(sweepX_), yB = yBelow;
    yBelow = yA;
    if (a == b) {
      apart = false;
      if (0.0 > tol_.t0) {
        inOrder = false;
        break;
      }
      continue;
    }
    if (yB - yA > tol_.t1) {
      inOrder = false;
      break;
    }
    if (yA - yB > tol_.t1) continue;
    apart = false;
    if (lessByTie(A, (*segments_)[b], yA, yB)) {
      inOrder = false;
      break;
    }
  }
  if (inOrder) {
    if (apart) apartAt_ = sweepX_;
    return false;
  }
  apartAt_ = kUnknown;
  std::vector<int32_t> kept, taken;
  kept.reserve(entries_.size());
  for (int32_t e : entries_) {
    if (!kept.empty() && less(e, kept.back()))
      taken.push_back(e);
    else
      kept.push_back(e);
  }
  if (taken.empty()) return false;
  entries_.swap(kept);
  // Each insertion starts its search at the previous one when that is where it belongs.
  int32_t hint = -1;
  for (int32_t e : taken) {
    int32_t at;
    if (hint >= 0 && hint < size() && !less(e, entries_[size_t(hint)]))
      at = upperBound(e, hint, size());
    else
      at = upperBound(e, 0, size());
    entries_.insert(entries_.begin() + at, e);
    hint = at;
  }
  ++repairs_;
  return true;
}

int32_t KvGeSwLnStatus::findSegment(int32_t segment) {
  if (isApart()) {
    // Every entry below the segment's lies more than t1 below it, every entry above it higher:
    // the search by the order finds it at once where it is, and no repair is called for where it
    // is not. Apart, no segment is held twice: an entry that holds it is where it is, and the
    // segment an event has just inserted is looked for next.
    if (lastInserted_ < size() && entries_[size_t(lastInserted_)] == segment) return lastInserted_;
    const double y = (*segments_)[segment].yAt(sweepX_);
    const int32_t lo =
        firstPositionWhere(0, size(), [&](int32_t p) { return !(y - heightOf(p) > tol_.t1); });
    return lo < size() && entries_[size_t(lo)] == segment ? lo : -1;
  }
  for (int32_t attempt = 0; attempt < 2; ++attempt) {
    const int32_t lo = firstPositionWhere(
        0, size(), [&](int32_t p) { return !less(entries_[size_t(p)], segment); });
    for (int32_t p = lo; p < size() && !less(segment, entries_[size_t(p)]); ++p)
      if (entries_[size_t(p)] == segment) return p;
    if (attempt == 0 && !reorder()) break;
  }
  for (int32_t p = 0; p < size(); ++p)
    if (entries_[size_t(p)] == segment) return p;
  return -1;
}

void KvGeSwLnStatus::eraseFlagged(const std::vector<uint8_t>& flagBySegment) {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [&](int32_t e) { return flagBySegment[size_t(e)] != 0; }),
                 entries_.end());
}

int32_t KvGeSwLnStatus::groupBottom(int32_t p) const {
  // Apart, every entry compares above its predecessor: each is a group and a run of its own.
  if (isApart()) return p;
  while (p > 0 && !less(entries_[size_t(p - 1)], entries_[size_t(p)])) --p;
  return p;
}

int32_t KvGeSwLnStatus::groupTop(int32_t p) const {
  if (isApart()) return p;
  while (p + 1 < size() && !less(entries_[size_t(p)], entries_[size_t(p + 1)])) ++p;
  return p;
}

int32_t KvGeSwLnStatus::runEnd(int32_t p) const {
  if (isApart()) return p;
  int32_t q = p;
  while (q + 1 < size() && !less(entries_[size_t(p)], entries_[size_t(q + 1)])) ++q;
  return q;
}

// --- the sweep ----------------------------------------------------------------------------------

namespace {

constexpr double kLowest = -DBL_MAX;

class SweepRun {
 public:
  SweepRun(KvGeSwLnEventCatcher& catcher, KvArray<KvGeSwLnSegment>& segments,
           const KvGeSwLnTolerances& tol)
      : catcher_(catcher),
        segments_(segments),
        tol_(tol),
        queue_(tol.t1 / 10.0),
        status_(segments, tol),
        collected_(size_t(segments.length()), 0) {}

  void run();

 private:
  const KvGeSwLnSegment& seg(int32_t i) const { return segments_[i]; }
  void buildEvents();
  void thinCoincidentSegments();
  void snapEventAbscissas();
  void handleSingle(const KvGeSwLnEvent& d);
  void handleSet(const KvGeSwLnEvent& d);
  void testCrossing(int32_t i, int32_t j);
  void testCrossingsBetween(int32_t g, int32_t h);
  void appendCrossing(int32_t lower, int32_t upper, const KvGePoint2d& p) {
    crossings_.push_back({lower, upper, p.x, p.y});
  }
  void queueCrossings(const KvGeSwLnEventQueue::Point& current);

  KvGeSwLnEventCatcher& catcher_;
  KvArray<KvGeSwLnSegment>& segments_;
  KvGeSwLnTolerances tol_;
  KvGeSwLnEventQueue queue_;
  KvGeSwLnStatus status_;
  std::vector<KvGeSwLnCrossing> crossings_;
  std::vector<uint8_t> collected_;
  // The segments collected at the set event at hand, kept to spare an allocation per event.
  std::vector<int32_t> marked_;
  // Crossings queued before the event being handled: tolerant acceptance allows a few, a run of
  // them without end means the sweep is going round in circles.
  int64_t backwards_ = 0;
  int64_t backwardLimit_ = 0;
};

void SweepRun::buildEvents() {
  for (int32_t i = 0; i < segments_.length(); ++i) {
    const KvGeSwLnSegment& s = seg(i);
    if (!std::isfinite(s.x0) || !std::isfinite(s.y0) || !std::isfinite(s.x1) || !std::isfinite(s.y1))
      throw KvError(eInvalidInput, "A sweep segment has a coordinate that is not finite");
  }
  queue_.build(segments_);
}

void SweepRun::thinCoincidentSegments() {
  const double eps = queue_.eps();
  std::vector<int32_t> starts;
  for (auto& [point, event] : queue_) {
    if (!event.isSet() || event.entries().size() <= 10) continue;
    starts.clear();
    for (const auto& [index, kind] : event.entries())
      if (kind == KvGeSwLnEvent::kStart) starts.push_back(index);
    // Sorted by end abscissa, then, within each run of abscissas less than eps apart, by end
    // ordinate: ends equal within eps lie together even where others of different ordinates
    // fall between them by exact abscissa. Stable, so each group keeps its index order.
    std::stable_sort(starts.begin(), starts.end(),
                     [this](int32_t a, int32_t b) { return seg(a).x1 < seg(b).x1; });
    for (size_t r = 0; r < starts.size();) {
      size_t e = r + 1;
      while (e < starts.size() && seg(starts[e]).x1 - seg(starts[e - 1]).x1 <= eps) ++e;
      std::stable_sort(starts.begin() + long(r), starts.begin() + long(e),
                       [this](int32_t a, int32_t b) { return seg(a).y1 < seg(b).y1; });
      r = e;
    }
    std::vector<int32_t> thinned;
    size_t g = 0;
    while (g < starts.size()) {
      size_t h = g + 1;
      while (h < starts.size() && std::fabs(seg(starts[h]).x1 - seg(starts[g]).x1) <= eps &&
             std::fabs(seg(starts[h]).y1 - seg(starts[g]).y1) <= eps)
        ++h;
      const size_t count = h - g;
      if (count >= 3) {
        std::vector<int32_t> group(starts.begin() + long(g), starts.begin() + long(h));
        std::sort(group.begin(), group.end());
        const size_t keep = count % 2 == 1 ? 1 : 2;
        thinned.insert(thinned.end(), group.begin() + long(keep), group.end());
      }
      g = h;
    }
    std::sort(thinned.begin(), thinned.end());
    event.eraseSegments(thinned);
  }
}

void SweepRun::snapEventAbscissas() {
  const double eps = queue_.eps();
  bool first = true;
  double previous = 0.0;
  for (auto& [point, event] : queue_) {
    if (!first && std::fabs(point.x - previous) <= eps) {
      point.x = previous;
      const auto snap = [&](int32_t index, int32_t kind) {
        KvGeSwLnSegment& s = segments_.writableAt(index);
        if (kind == KvGeSwLnEvent::kStart) s.x0 = previous;
        if (kind == KvGeSwLnEvent::kEnd) s.x1 = previous;
      };
      if (event.isSet())
        for (const auto& [index, kind] : event.entries()) snap(index, kind);
      else
        snap(event.first(), event.kind());
    }
    previous = point.x;
    first = false;
  }
}

void SweepRun::testCrossing(int32_t i, int32_t j) {
  KvGePoint2d p;
  if (!seg(i).intersectWith(seg(j), p, tol_)) return;
  const double px = status_.sweepX(), py = status_.sweepY(), t1 = tol_.t1;
  if (!(p.x - px > t1 || (std::fabs(p.x - px) < t1 && p.y - py > t1))) return;
  // Just before the crossing: by height when the two are apart there, else by slope (the
  // larger slope comes from below). Heights one t1 left of the point differ by the slope
  // difference times t1, which stays under t1 for all but the steepest pairs.
  const double below = seg(j).yAt(p.x - t1) - seg(i).yAt(p.x - t1);
  const bool iBelow = below > t1 || (below >= -t1 && seg(i).slope > seg(j).slope);
  if (iBelow)
    appendCrossing(i, j, p);
  else
    appendCrossing(j, i, p);
}

void SweepRun::testCrossingsBetween(int32_t g, int32_t h) {
  const int32_t gEnd = status_.runEnd(g), hEnd = status_.runEnd(h);
  for (int32_t a = g; a <= gEnd; ++a)
    for (int32_t b = h; b <= hEnd; ++b) testCrossing(status_.at(a), status_.at(b));
}

void SweepRun::handleSingle(const KvGeSwLnEvent& d) {
  const int32_t s = d.first();
  switch (d.kind()) {
    case KvGeSwLnEvent::kStart: {
      status_.setDirection(1);
      const int32_t at = status_.insert(s);
      KvGePoint2d p;
      for (int32_t q = at + 1; q < status_.size(); ++q) {
        if (q > at + 1 && status_.less(status_.at(q - 1), status_.at(q))) break;
        if (seg(s).intersectWith(seg(status_.at(q)), p, tol_)) appendCrossing(s, status_.at(q), p);
      }
      for (int32_t q = at - 1; q >= 0; --q) {
        if (q < at - 1 && status_.less(status_.at(q), status_.at(q + 1))) break;
        if (seg(status_.at(q)).intersectWith(seg(s), p, tol_)) appendCrossing(status_.at(q), s, p);
      }
      break;
    }
    case KvGeSwLnEvent::kEnd: {
      const int32_t at = status_.findSegment(s);
      if (at < 0) break;
      const int32_t lo = status_.groupBottom(at), hi = status_.groupTop(at);
      if (lo > 0 && hi + 1 < status_.size()) {
        const int32_t below = status_.at(lo - 1);
        for (int32_t q = hi + 1, end = status_.runEnd(hi + 1); q <= end; ++q)
          testCrossing(below, status_.at(q));
      }
      status_.eraseAt(at);
      break;
    }
    default: {
      int32_t i = s, j = d.second();
      int32_t pi = status_.findSegment(i);
      int32_t pj = status_.findSegment(j);
      if (pi >= 0 && status_.at(pi) != i) pi = status_.findSegment(i);
      if (pi >= 0 && pj >= 0) {
        // The status knows which of the two lies below; the neighbours are tested from there.
        if (pi > pj) {
          std::swap(pi, pj);
          const int32_t k = i;
          i = j;
          j = k;
        }
        if (pj + 1 < status_.size()) testCrossing(i, status_.at(pj + 1));
        if (pi > 0) testCrossing(j, status_.at(pi - 1));
        status_.swapAt(pi, pj);
      }
      status_.setDirection(1);
      break;
    }
  }
}

void SweepRun::handleSet(const KvGeSwLnEvent& d) {
  bool allEnds = true;
  for (const auto& [index, kind] : d.entries())
    if (kind != KvGeSwLnEvent::kEnd) allEnds = false;

  // collectStatusEntries: marked by segment, so that a repair while locating them does no harm.
  std::vector<int32_t>& marked = marked_;
  marked.clear();
  for (const auto& [index, kind] : d.entries()) {
    if (kind == KvGeSwLnEvent::kStart) continue;
    if (status_.findSegment(index) >= 0 && !collected_[size_t(index)]) {
      collected_[size_t(index)] = 1;
      marked.push_back(index);
    }
  }
  const auto isCollected = [this](int32_t position) { return collected_[size_t(status_.at(position))] != 0; };

  int32_t below = -1, above = -1;
  bool bothNeighbours = false;
  if (allEnds && !marked.empty()) {
    // findOuterNeighbours
    int32_t lowest = -1, highest = -1;
    for (int32_t p = 0; p < status_.size(); ++p)
      if (isCollected(p)) {
        if (lowest < 0) lowest = p;
        highest = p;
      }
    int32_t cur = status_.groupBottom(lowest);
    while (cur > 0) {
      cur = status_.groupBottom(cur - 1);
      if (!isCollected(cur)) {
        below = status_.at(cur);
        break;
      }
    }
    cur = status_.groupTop(highest);
    while (cur + 1 < status_.size()) {
      cur = status_.groupTop(cur + 1);
      if (!isCollected(cur)) {
        above = status_.at(cur);
        break;
      }
    }
    bothNeighbours = below >= 0 && above >= 0;
  }

  if (!marked.empty()) {
    status_.eraseFlagged(collected_);
    for (int32_t e : marked) collected_[size_t(e)] = 0;
  }
  status_.setDirection(1);
  if (!bothNeighbours) status_.reorder();

  // A crossing goes back in only for a segment that was there: one that is not (its end passed
  // within the tolerance) would otherwise stay in the status for good.
  for (int32_t e : marked) collected_[size_t(e)] = 1;
  for (const auto& [index, kind] : d.entries())
    if (kind == KvGeSwLnEvent::kStart || (kind == KvGeSwLnEvent::kCrossing && collected_[size_t(index)]))
      status_.insert(index);
  for (int32_t e : marked) collected_[size_t(e)] = 0;

  int32_t top = -1, bottom = -1;
  if (d.extremeSlopes(segments_, top, bottom)) {
    const int32_t pt = status_.findSegment(top);
    // One segment is both at a vertex where one starts; an entry once found is where it is.
    const int32_t pb = bottom == top && pt >= 0 ? pt : status_.findSegment(bottom);
    if (pt >= 0) {
      const int32_t g = status_.groupTop(pt);
      if (g + 1 < status_.size()) testCrossingsBetween(g + 1, pt);
    }
    const int32_t pb2 = pb >= 0 && status_.at(pb) == bottom ? pb : status_.findSegment(bottom);
    if (pb2 >= 0) {
      const int32_t gb = status_.groupBottom(pb2);
      if (gb > 0) testCrossingsBetween(pb2, status_.groupBottom(gb - 1));
    }
  } else if (bothNeighbours) {
    const int32_t pa = status_.findSegment(below);
    const int32_t pc = status_.findSegment(above);
    if (pa >= 0 && pc >= 0) testCrossingsBetween(pa, pc);
  }
}

void SweepRun::queueCrossings(const KvGeSwLnEventQueue::Point& current) {
  for (const KvGeSwLnCrossing& c : crossings_) {
    const int32_t i = c.lower, j = c.upper;
    auto it = queue_.find(c.x, c.y);
    if (it != queue_.end()) {
      it->second.addSegment(KvGeSwLnEvent::kCrossing, i, j);
    } else {
      if (queue_.less(KvGeSwLnEventQueue::Point{c.x, c.y}, current) && ++backwards_ > backwardLimit_)
        throw KvError(eInvalidInput, "The sweep over the boundary does not come to an end");
      it = queue_.insert(c.x, c.y, KvGeSwLnEvent(KvGeSwLnEvent::kCrossing, i, j));
    }
    KvGeSwLnEvent& event = it->second;
    // Collinear overlaps of i and of j cross at the same point: one event lists all the pairs.
    const int32_t pi = status_.findSegment(i);
    const int32_t pj = status_.findSegment(j);
    if (pi < 0 || pj < 0) continue;
    KvGePoint2d p;
    for (int32_t q = pi - 1; q >= 0 && seg(status_.at(q)).isCollinearWith(seg(i), tol_.t0); --q)
      if (seg(status_.at(q)).intersectWith(seg(j), p, tol_))
        event.addSegment(KvGeSwLnEvent::kCrossing, status_.at(q), j);
    for (int32_t q = pj + 1; q < status_.size() && seg(status_.at(q)).isCollinearWith(seg(j), tol_.t0);
         ++q) {
      const int32_t cSeg = status_.at(q);
      if (seg(i).intersectWith(seg(cSeg), p, tol_)) event.addSegment(KvGeSwLnEvent::kCrossing, i, cSeg);
      for (int32_t r = pi - 1; r >= 0 && seg(status_.at(r)).isCollinearWith(seg(i), tol_.t0); --r)
        if (seg(status_.at(r)).intersectWith(seg(cSeg), p, tol_))
          event.addSegment(KvGeSwLnEvent::kCrossing, status_.at(r), cSeg);
    }
  }
}

void SweepRun::run() {
  buildEvents();
  thinCoincidentSegments();
  snapEventAbscissas();
  status_.setDirection(0);
  backwardLimit_ = 16 * int64_t(segments_.length()) + 1024;
  while (!queue_.isEmpty()) {
    auto it = queue_.begin();
    const KvGeSwLnEventQueue::Point point = it->first;
    status_.setSweepPoint(point.x, kLowest);
    // Two segments that start a few units in the last place apart can pass each other closer to
    // an end than a crossing is reported; the catcher reads the order across the whole slab, so
    // it is repaired at the slab's end first (ties still compare as before their meeting point).
    status_.reorder();
    catcher_.onEvent(KvGePoint2d(point.x, point.y), status_, it->second, queue_);
    status_.setSweepPoint(point.x, point.y);
    status_.setDirection(0);
    status_.reorder();
    crossings_.clear();
    crossings_.reserve(2);
    // Handled before its crossings are queued, which may add to this very event.
    const KvGeSwLnEvent& data = it->second;
    if (data.isSet())
      handleSet(data);
    else
      handleSingle(data);
    queueCrossings(point);
    queue_.erase(it);
  }
  status_.clear();
  queue_.clear();
}

}  // namespace

void KvGeSwLnSweep::run(KvGeSwLnEventCatcher& catcher, KvArray<KvGeSwLnSegment>& segments,
                        const KvGeSwLnTolerances& tol) {
  SweepRun(catcher, segments, tol).run();
}

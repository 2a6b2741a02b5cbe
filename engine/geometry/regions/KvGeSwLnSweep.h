// A left-to-right sweep line over plane segments: it keeps the vertical order of the segments the
// line crosses, finds their crossings on the way and shows every event point, with that order,
// to a catcher. Everything is tolerant: nearly equal abscissas snap together, ties in the order
// are settled by slopes on the side of the sweep point where they lie, and the order is repaired
// at every event instead of being trusted.
#ifndef KV_GE_SW_LN_SWEEP_H
#define KV_GE_SW_LN_SWEEP_H

#include <cfloat>
#include <cstdint>
#include <limits>
#include <map>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "KvArray.h"
#include "KvGePoint2d.h"

// (t0, t1): t0 the slope and collinearity tolerance, t1 the y tolerance of the order and the
// acceptance tolerance of crossings.
struct KvGeSwLnTolerances {
  double t0 = 1e-10;
  double t1 = 1e-10;
};

// True when v lies strictly between a and b, more than t1 from both; a range not longer than t1
// holds every v within t1 of a.
bool kvgeIsStrictlyBetween(double a, double v, double b, const KvGeSwLnTolerances& tol);

struct KvGeSwLnSegment {
  // Marks a segment without extent along the sweep axis; such segments take no part.
  static constexpr double kVertical = DBL_MAX;

  double x0 = 0.0, y0 = 0.0;  // the start, left of the end
  double x1 = 0.0, y1 = 0.0;
  double slope = 0.0;

  // y0 left of the segment, y1 right of it.
  double yAt(double x) const;
  bool isVertical() const { return slope == kVertical; }
  // The crossing point when the two cross in both interiors (more than t1 from every end) and
  // are not nearly parallel.
  bool intersectWith(const KvGeSwLnSegment& other, KvGePoint2d& point,
                     const KvGeSwLnTolerances& tol) const;
  // Slopes and intercepts within t0.
  bool isCollinearWith(const KvGeSwLnSegment& other, double t0) const;
};

// One event point's data: a start (kind 0), an end (1) or a crossing (2) of one or two segments,
// or, once a second segment meets the point, the set of all of them by segment index.
class KvGeSwLnEvent {
 public:
  enum Kind : int32_t { kStart = 0, kEnd = 1, kCrossing = 2 };
  using Entry = std::pair<int32_t, int32_t>;

  KvGeSwLnEvent() = default;
  KvGeSwLnEvent(int32_t kind, int32_t first, int32_t second)
      : first_(first), second_(second), kind_(int8_t(kind)) {}

  void addSegment(int32_t kind, int32_t index, int32_t second);
  bool isSet() const { return set_; }
  // The single form.
  int32_t kind() const { return kind_; }
  int32_t first() const { return first_; }
  int32_t second() const { return second_; }
  // The set form: (segment index, kind) by increasing index (the first kind given for an index
  // stays). Nearly every set is a vertex where one segment ends and the next starts, so two
  // entries live inside the event and only a crowded point takes the heap.
  std::span<const Entry> entries() const {
    return {heap_.empty() ? inline_ : heap_.data(), size_t(count_)};
  }
  // Erases the entries of the given segments (sorted by index).
  void eraseSegments(const std::vector<int32_t>& sortedIndices);
  // Among the entries of kind 0 or 2, the segments of the largest and the smallest slope; false
  // when there is none.
  bool extremeSlopes(const KvArray<KvGeSwLnSegment>& segments, int32_t& top, int32_t& bottom) const;

 private:
  static constexpr int32_t kInline = 2;
  int32_t first_ = -1;
  int32_t second_ = -1;
  int32_t count_ = 0;
  int8_t kind_ = kStart;
  bool set_ = false;
  void addEntry(int32_t index, int32_t kind);

  Entry inline_[kInline] = {};
  // Every entry, once more than kInline are held.
  std::vector<Entry> heap_;
};

// Event points in sweep order with the point tolerance eps: x first, then y. A key's x may be
// moved within eps of its neighbour (the snapping), which keeps that order.
//
// The ends of the segments are known before the sweep starts: they are sorted once into an array
// that the sweep consumes from its front. Only the crossings found on the way go into a tree; an
// iterator walks both in the one order.
class KvGeSwLnEventQueue {
 public:
  struct Point {
    mutable double x;
    double y;
  };
  struct Less {
    double eps;
    bool operator()(const Point& a, const Point& b) const;
  };
  using Value = std::pair<const Point, KvGeSwLnEvent>;
  using Later = std::map<Point, KvGeSwLnEvent, Less>;
  template <bool Const>
  class Iterator {
   public:
    using Queue = std::conditional_t<Const, const KvGeSwLnEventQueue, KvGeSwLnEventQueue>;
    using Tree = std::conditional_t<Const, Later::const_iterator, Later::iterator>;
    using Reference = std::conditional_t<Const, const Value&, Value&>;
    Iterator() = default;
    Iterator(Queue* queue, size_t position, Tree later) : queue_(queue), position_(position), later_(later) {}
    operator Iterator<true>() const { return {queue_, position_, later_}; }

    Reference operator*() const {
      return fromArray() ? queue_->initial_[position_] : *later_;
    }
    auto operator->() const { return &**this; }
    Iterator& operator++() {
      if (fromArray())
        ++position_;
      else
        ++later_;
      return *this;
    }
    bool operator==(const Iterator& other) const {
      return position_ == other.position_ && later_ == other.later_;
    }
    bool operator!=(const Iterator& other) const { return !(*this == other); }
    // The array's event comes first unless the tree's is below it.
    bool fromArray() const {
      return position_ < queue_->initial_.size() &&
             (later_ == queue_->later_.end() || !queue_->less(later_->first, queue_->initial_[position_].first));
    }

   private:
    friend class KvGeSwLnEventQueue;
    Queue* queue_ = nullptr;
    size_t position_ = 0;
    Tree later_{};
  };
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  explicit KvGeSwLnEventQueue(double eps) : eps_(eps), later_(Less{eps}) {}

  bool less(const Point& a, const Point& b) const { return Less{eps_}(a, b); }
  // Forms the events of the ends of the segments that are not vertical: an end joins the event
  // it equals within eps (the one of the earliest end of the group, in segment order with each
  // start before its end, keeps its point), as if each were looked up and added in that order.
  // Replaces whatever the queue held.
  void build(const KvArray<KvGeSwLnSegment>& segments);
  // The event equal to the point within eps, or end().
  iterator find(double x, double y);
  iterator insert(double x, double y, const KvGeSwLnEvent& event);
  iterator begin() { return {this, head_, later_.begin()}; }
  iterator end() { return {this, initial_.size(), later_.end()}; }
  const_iterator begin() const { return {this, head_, later_.begin()}; }
  const_iterator end() const { return {this, initial_.size(), later_.end()}; }
  bool isEmpty() const { return head_ == initial_.size() && later_.empty(); }
  size_t size() const { return initial_.size() - head_ + later_.size(); }
  // Only the first event of the array can go; any event of the tree can.
  void erase(iterator it);
  void clear();
  double eps() const { return eps_; }

 private:
  // build's events where ends cluster wider than eps: each end looked up and added in turn.
  void buildOneByOne(const KvArray<KvGeSwLnSegment>& segments);

  double eps_;
  std::vector<Value> initial_;
  size_t head_ = 0;
  Later later_;
};

// The segments the sweep line crosses, bottom to top. The order reads the sweep point, so it
// moves as the sweep goes: the entries live in a plain array searched by that order, and every
// event repairs the array (reorder) before it is searched. No container here trusts the order
// to stay put between two calls; only a repair that found every two neighbours apart in height
// is trusted at the same abscissa, where heights alone decide. The segments must not change
// while the status holds entries.
class KvGeSwLnStatus {
 public:
  KvGeSwLnStatus(const KvArray<KvGeSwLnSegment>& segments, const KvGeSwLnTolerances& tol)
      : segments_(&segments), tol_(tol) {}

  // A below B at the sweep point. Inline for the sweep's searches; the height of a segment is
  // computed out of line, in the geometry library's own floating-point mode.
  bool less(int32_t a, int32_t b) const {
    // Equal heights, equal slopes: what the tie comes to for a segment and itself.
    if (a == b) return 0.0 > tol_.t0;
    const KvGeSwLnSegment& A = (*segments_)[a];
    const KvGeSwLnSegment& B = (*segments_)[b];
    const double yA = A.yAt(sweepX_), yB = B.yAt(sweepX_);
    // Apart by more than t1 the heights decide whatever the tie tolerance: nearly every
    // comparison ends here.
    if (yB - yA > tol_.t1) return true;
    if (yA - yB > tol_.t1) return false;
    return lessByTie(A, B, yA, yB);
  }

  void setSweepPoint(double x, double y) {
    sweepX_ = x;
    sweepY_ = y;
  }
  double sweepX() const { return sweepX_; }
  double sweepY() const { return sweepY_; }
  // 0 before the event point, 1 after it.
  void setDirection(int32_t direction) { direction_ = direction; }
  int32_t direction() const { return direction_; }

  int32_t size() const { return int32_t(entries_.size()); }
  bool isEmpty() const { return entries_.empty(); }
  int32_t at(int32_t position) const { return entries_[size_t(position)]; }
  const std::vector<int32_t>& entries() const { return entries_; }
  const KvArray<KvGeSwLnSegment>& segments() const { return *segments_; }

  // After the entries that do not compare above it; the position it took.
  int32_t insert(int32_t segment);
  // Erasing keeps every two remaining neighbours at least as far apart as before.
  void eraseAt(int32_t position) { entries_.erase(entries_.begin() + position); }
  // Erases every entry whose segment is flagged (flags indexed by segment), keeping the rest in
  // their order.
  void eraseFlagged(const std::vector<uint8_t>& flagBySegment);
  void swapAt(int32_t a, int32_t b) {
    std::swap(entries_[size_t(a)], entries_[size_t(b)]);
    apartAt_ = kUnknown;
  }
  // Takes out every entry that compares below its predecessor and inserts it again; true when
  // anything moved.
  bool reorder();
  // The position of the segment's entry: by the order, then after a repair, then by a full scan;
  // -1 when it is not there.
  int32_t findSegment(int32_t segment);

  // The bottom and top of the tie group holding a position (a run in which no entry compares
  // above its predecessor).
  int32_t groupBottom(int32_t position) const;
  int32_t groupTop(int32_t position) const;
  // The last position of the run that starts at a position: entries up to the first that
  // compares above the run's first.
  int32_t runEnd(int32_t position) const;
  void clear() {
    entries_.clear();
    apartAt_ = kUnknown;
  }
  // How many repairs moved something; lets a caller know its positions went stale.
  int64_t repairs() const { return repairs_; }

 private:
  int32_t upperBound(int32_t segment, int32_t from, int32_t to) const;
  // Whether every two neighbours are apart at the sweep abscissa (a segment equal to itself
  // compares below itself under a negative slope tolerance, which no height settles; under a
  // point tolerance below 0, or none, a segment's own height lies apart from itself).
  bool isApart() const { return sweepX_ == apartAt_ && !(0.0 > tol_.t0) && tol_.t1 >= 0.0; }
  double heightOf(int32_t position) const {
    return (*segments_)[entries_[size_t(position)]].yAt(sweepX_);
  }
  bool lessByTie(const KvGeSwLnSegment& A, const KvGeSwLnSegment& B, double yA, double yB) const;

  static constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();

  const KvArray<KvGeSwLnSegment>* segments_;
  KvGeSwLnTolerances tol_;
  // The sweep abscissa at which every two neighbours were last found apart in height by more
  // than t1 (NaN when they were not, or the entries changed since other than by erasing). There
  // the heights alone decide the order, whatever the sweep point's ordinate and direction, so a
  // repair at the same abscissa has nothing to do; an event repairs three times at one abscissa.
  double apartAt_ = kUnknown;
  // The position the last insertion took (it may have moved since).
  int32_t lastInserted_ = 0;
  double sweepX_ = 0.0;
  double sweepY_ = 0.0;
  int32_t direction_ = 0;
  int64_t repairs_ = 0;
  std::vector<int32_t> entries_;
};

// A crossing found during the pass: lower and upper as the two lie just before it.
struct KvGeSwLnCrossing {
  int32_t lower = -1;
  int32_t upper = -1;
  double x = 0.0;
  double y = 0.0;
};

// Shown every event point, before the status takes the event in: the status then lists the
// segments that cross the slab from the previous event's abscissa to this one.
class KvGeSwLnEventCatcher {
 public:
  virtual ~KvGeSwLnEventCatcher() = default;
  virtual void onEvent(const KvGePoint2d& point, const KvGeSwLnStatus& status,
                       const KvGeSwLnEvent& event, const KvGeSwLnEventQueue& queue) = 0;
};

class KvGeSwLnSweep {
 public:
  // The segments' end abscissas may be snapped in place. Raises KvError(eInvalidInput) for a
  // non-finite coordinate and when the tolerant crossings would lead the sweep round in circles.
  static void run(KvGeSwLnEventCatcher& catcher, KvArray<KvGeSwLnSegment>& segments,
                  const KvGeSwLnTolerances& tol);
};

#endif  // KV_GE_SW_LN_SWEEP_H

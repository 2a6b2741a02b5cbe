// The sweep line over plane segments: the order of events, the status it shows at each one
// (checked against the segments' heights in the slab, computed here), tolerant snapping, thinning
// of coincident stacks and the grouping of collinear crossings.
#include "KvGeSwLnSweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "KvError.h"

namespace kvgeswlnsweeptest {

namespace {

KvGeSwLnSegment segment(double xa, double ya, double xb, double yb) {
  if (xb < xa) {
    std::swap(xa, xb);
    std::swap(ya, yb);
  }
  KvGeSwLnSegment s;
  s.x0 = xa;
  s.y0 = ya;
  s.x1 = xb;
  s.y1 = yb;
  s.slope = xa == xb ? KvGeSwLnSegment::kVertical : (yb - ya) / (xb - xa);
  return s;
}

struct Seen {
  KvGePoint2d point;
  std::vector<int32_t> status;
  bool set = false;
  int32_t kind = -1, first = -1, second = -1;
  std::vector<std::pair<int32_t, int32_t>> entries;  // (segment, kind)
};

class Recorder : public KvGeSwLnEventCatcher {
 public:
  void onEvent(const KvGePoint2d& point, const KvGeSwLnStatus& status, const KvGeSwLnEvent& event,
               const KvGeSwLnEventQueue&) override {
    Seen s;
    s.point = point;
    s.status = status.entries();
    s.set = event.isSet();
    s.kind = event.kind();
    s.first = event.first();
    s.second = event.second();
    for (const auto& [i, k] : event.entries()) s.entries.emplace_back(i, k);
    seen.push_back(s);
  }
  std::vector<Seen> seen;
};

std::vector<Seen> sweep(KvArray<KvGeSwLnSegment>& segments, double t0 = 1e-10, double t1 = 1e-10) {
  Recorder r;
  KvGeSwLnSweep::run(r, segments, {t0, t1});
  return r.seen;
}

bool mentions(const Seen& s, int32_t index) {
  if (!s.set) return s.first == index || (s.kind == 2 && s.second == index);
  for (const auto& [i, k] : s.entries)
    if (i == index) return true;
  return false;
}

}  // namespace

TEST(KvGeSwLnSweep, VerticalSegmentsTakeNoPart) {
  KvArray<KvGeSwLnSegment> square{segment(0, 0, 1, 0), segment(1, 0, 1, 1), segment(1, 1, 0, 1),
                                  segment(0, 1, 0, 0)};
  const std::vector<Seen> seen = sweep(square);
  ASSERT_EQ(seen.size(), 4u);
  for (const Seen& s : seen) {
    EXPECT_FALSE(mentions(s, 1));
    EXPECT_FALSE(mentions(s, 3));
    for (int32_t e : s.status) EXPECT_TRUE(e == 0 || e == 2);
  }
}

TEST(KvGeSwLnSweep, CrossingSwapsTheTwoInTheStatus) {
  // 0 rises, 1 falls; they cross at (2, 2).
  KvArray<KvGeSwLnSegment> two{segment(0, 0, 4, 4), segment(0.5, 3.5, 4.5, -0.5)};
  const std::vector<Seen> seen = sweep(two);
  ASSERT_EQ(seen.size(), 5u);
  const int32_t kinds[5] = {0, 0, 2, 1, 1};
  for (size_t k = 0; k < 5; ++k) {
    EXPECT_FALSE(seen[k].set) << k;
    EXPECT_EQ(seen[k].kind, kinds[k]) << k;
  }
  EXPECT_NEAR(seen[2].point.x, 2.0, 1e-12);
  EXPECT_NEAR(seen[2].point.y, 2.0, 1e-12);
  EXPECT_EQ(seen[2].first, 0);  // the lower one just before the crossing
  EXPECT_EQ(seen[2].second, 1);
  EXPECT_EQ(seen[2].status, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(seen[3].status, (std::vector<int32_t>{1, 0}));
}

TEST(KvGeSwLnSweep, AStartingSegmentIsTestedAgainstTheWholeTieGroupAboveIt) {
  // 0 and 1 run level 5e-4 apart, a tie under t1 = 1e-3 that is not collinear; 2 starts below
  // them and crosses 0 at (4, 1) and 1 at (4.001, 1.0005), nearer to the first crossing than t1,
  // so only the test made when 2 starts finds the second.
  KvArray<KvGeSwLnSegment> three{segment(0, 1, 10, 1), segment(0, 1.0005, 10, 1.0005),
                                 segment(2, 0, 8, 3)};
  const std::vector<Seen> seen = sweep(three, 1e-10, 1e-3);
  int32_t crossings = 0;
  for (const Seen& s : seen) {
    if (s.set || s.kind != 2) continue;
    ++crossings;
    EXPECT_EQ(s.first, 2);
  }
  EXPECT_EQ(crossings, 2);
  bool second = false;
  for (const Seen& s : seen)
    second = second || (!s.set && s.kind == 2 && s.second == 1 && std::fabs(s.point.x - 4.001) < 1e-9);
  EXPECT_TRUE(second);
}

TEST(KvGeSwLnSweep, SharedStartsGoInBySlopeSmallerBelow) {
  // All start at the origin; the next event is at x = 1 for every one.
  KvArray<KvGeSwLnSegment> fan{segment(0, 0, 1, 3), segment(0, 0, 1, -1), segment(0, 0, 1, 1),
                               segment(0, 0, 1, 0)};
  const std::vector<Seen> seen = sweep(fan);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[1].status, (std::vector<int32_t>{1, 3, 2, 0}));
}

TEST(KvGeSwLnSweep, StacksOfCoincidentStartsAreThinnedAtCrowdedPoints) {
  struct Case {
    int32_t identical;  // copies of one segment
    int32_t others;     // other segments starting at the same point
    size_t expected;    // entries in the status after the point
  } cases[] = {{3, 8, 1 + 8}, {4, 8, 2 + 8}, {5, 8, 1 + 8}, {3, 7, 3 + 7}, {4, 6, 4 + 6}};
  for (const Case& c : cases) {
    KvArray<KvGeSwLnSegment> s;
    for (int32_t k = 0; k < c.identical; ++k) s.pushBack(segment(0, 0, 10, 5));
    for (int32_t k = 0; k < c.others; ++k) s.pushBack(segment(0, 0, 1 + k, -1.0 - k));
    const std::vector<Seen> seen = sweep(s);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[1].status.size(), c.expected) << c.identical << " " << c.others;
  }
}

TEST(KvGeSwLnSweep, CoincidentStartsAreGroupedByEndsEqualWithinTheTolerance) {
  // Eleven segments from the origin: three end within eps of (10, 5), two within eps of
  // (10, 0), their end abscissas interleaved a tenth of eps apart, six end elsewhere. The three
  // are one group, thinned to the first; the two are too few to thin.
  const double eps = 1e-10 / 10.0, d = 0.1 * eps;
  KvArray<KvGeSwLnSegment> s{segment(0, 0, 10, 5), segment(0, 0, 10 + d, 0),
                             segment(0, 0, 10 + 2 * d, 5), segment(0, 0, 10 + 3 * d, 0),
                             segment(0, 0, 10 + 4 * d, 5)};
  for (int32_t k = 0; k < 6; ++k) s.pushBack(segment(0, 0, 1 + k, -1.0 - k));
  const std::vector<Seen> seen = sweep(s);
  ASSERT_GE(seen.size(), 2u);
  std::vector<int32_t> status = seen[1].status;
  std::sort(status.begin(), status.end());
  EXPECT_EQ(status, (std::vector<int32_t>{0, 1, 3, 5, 6, 7, 8, 9, 10}));
}

TEST(KvGeSwLnSweep, NearlyEqualAbscissasSnapToTheFirstOfTheirRun) {
  const double t1 = 1e-6, eps = t1 / 10.0;
  KvArray<KvGeSwLnSegment> s{segment(0, 0, 5, 0), segment(0.4 * eps, 1, 5, 1),
                             segment(0.8 * eps, 2, 5, 2)};
  const std::vector<Seen> seen = sweep(s, 1e-10, t1);
  ASSERT_EQ(seen.size(), 6u);
  for (size_t k = 0; k < 3; ++k) EXPECT_EQ(seen[k].point.x, 0.0) << k;
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(s[k].x0, 0.0) << k;
}

TEST(KvGeSwLnSweep, CollinearOverlapsCrossedByAThirdMakeOneEvent) {
  // 0 and 1 overlap on y = x; 2 crosses both at (3, 3).
  KvArray<KvGeSwLnSegment> s{segment(0, 0, 5, 5), segment(1, 1, 6, 6), segment(0, 6, 6, 0)};
  const std::vector<Seen> seen = sweep(s);
  int32_t crossings = 0;
  for (const Seen& e : seen) {
    if (std::fabs(e.point.x - 3.0) > 1e-9) continue;
    ++crossings;
    ASSERT_TRUE(e.set);
    EXPECT_EQ(e.entries, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}, {1, 2}, {2, 2}}));
  }
  EXPECT_EQ(crossings, 1);
}

TEST(KvGeSwLnSweep, SegmentsEndingTogetherLetTheirOuterNeighboursMeet) {
  // 3 and 4 end at (2, 1); 0 below rises, 1 above falls, and they cross at (2.4, 1), right of
  // the point: only the end event brings the two together.
  KvArray<KvGeSwLnSegment> s{segment(0, -1, 6, 4), segment(0, 3, 6, -2), segment(9, 9, 10, 9),
                             segment(0, 0.8, 2, 1), segment(0, 1.2, 2, 1)};
  const std::vector<Seen> seen = sweep(s);
  bool crossed = false;
  for (const Seen& e : seen)
    if (!e.set && e.kind == 2 && std::fabs(e.point.x - 2.4) < 1e-9) crossed = true;
  EXPECT_TRUE(crossed);
}

TEST(KvGeSwLnSweep, StatusFollowsTheHeightsInEverySlabOfRandomSegments) {
  // The status shown at each event must list exactly the segments spanning the slab that ends
  // there, ordered by their heights in its middle. The order of two segments flips at their
  // crossing, so an order kept by a container that never re-sorts goes wrong here.
  std::mt19937 random(20261231);
  std::uniform_real_distribution<double> coord(-100.0, 100.0);
  for (int32_t round = 0; round < 40; ++round) {
    KvArray<KvGeSwLnSegment> s;
    const int32_t n = 4 + round;
    for (int32_t k = 0; k < n; ++k) s.pushBack(segment(coord(random), coord(random), coord(random), coord(random)));
    const KvArray<KvGeSwLnSegment> original = s;
    const std::vector<Seen> seen = sweep(s, 1e-12, 1e-9);
    for (size_t e = 1; e < seen.size(); ++e) {
      const double a = seen[e - 1].point.x, b = seen[e].point.x;
      if (b - a < 1e-6) continue;
      const double mid = (a + b) / 2.0;
      std::vector<std::pair<double, int32_t>> expected;
      for (int32_t k = 0; k < n; ++k) {
        const KvGeSwLnSegment& g = original[k];
        if (g.x0 < mid && mid < g.x1) expected.emplace_back(g.y0 + (mid - g.x0) * (g.y1 - g.y0) / (g.x1 - g.x0), k);
      }
      std::sort(expected.begin(), expected.end());
      std::vector<int32_t> order;
      for (const auto& [y, k] : expected) order.push_back(k);
      ASSERT_EQ(seen[e].status, order) << "round " << round << " event " << e;
    }
  }
}

TEST(KvGeSwLnSweep, AnOrderTheToleranceHidesIsRepairedBeforeTheSlabIsShown) {
  // Steep 1 starts 1e-9 after shallow 0, 4e-10 below it: more than the y tolerance, so it goes in
  // below. It passes 0 some 6e-11 later, too near its start for a crossing to be reported, and
  // lies above it across the slab that ends where 1 ends (corners of loops drawn apart by a few
  // units in the last place meet like this).
  const double startY = 0.77e-9 - 4e-10;
  KvArray<KvGeSwLnSegment> two{segment(0, 0, 10, 7.7), segment(1e-9, startY, 1, startY + 7.8 * (1 - 1e-9))};
  const std::vector<Seen> seen = sweep(two);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[2].status, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(seen[3].status, (std::vector<int32_t>{0}));
}

namespace {

// The queue built at once must hold the events that looking each end up in segment order (each
// start before its end) and adding it would give.
void expectEventsAsAddedOneByOne(const KvArray<KvGeSwLnSegment>& s, double eps,
                                 const std::string& label) {
  const KvGeSwLnEventQueue::Less less{eps};
  std::map<KvGeSwLnEventQueue::Point, KvGeSwLnEvent, KvGeSwLnEventQueue::Less> expected(less);
  const auto add = [&](double x, double y, int32_t kind, int32_t index) {
    const KvGeSwLnEventQueue::Point p{x, y};
    auto it = expected.lower_bound(p);
    if (it != expected.end() && !less(p, it->first))
      it->second.addSegment(kind, index, -1);
    else
      expected.emplace_hint(it, p, KvGeSwLnEvent(kind, index, -1));
  };
  for (int32_t i = 0; i < s.length(); ++i) {
    if (s[i].isVertical()) continue;
    add(s[i].x0, s[i].y0, KvGeSwLnEvent::kStart, i);
    add(s[i].x1, s[i].y1, KvGeSwLnEvent::kEnd, i);
  }
  KvGeSwLnEventQueue queue(eps);
  queue.build(s);
  ASSERT_EQ(queue.size(), expected.size()) << label;
  auto want = expected.begin();
  for (const auto& [point, event] : queue) {
    ASSERT_EQ(point.x, want->first.x) << label;
    ASSERT_EQ(point.y, want->first.y) << label;
    ASSERT_EQ(event.isSet(), want->second.isSet()) << label;
    if (event.isSet()) {
      const std::vector<std::pair<int32_t, int32_t>> got(event.entries().begin(), event.entries().end());
      const std::vector<std::pair<int32_t, int32_t>> wanted(want->second.entries().begin(),
                                                            want->second.entries().end());
      EXPECT_EQ(got, wanted) << label;
    } else {
      EXPECT_EQ(event.kind(), want->second.kind()) << label;
      EXPECT_EQ(event.first(), want->second.first()) << label;
    }
    ++want;
  }
}

}  // namespace

TEST(KvGeSwLnSweep, EventsFormedAtOnceEqualTheEndsAddedOneByOne) {
  // Ends on a unit grid, moved by a few tenths of the point tolerance or left exact, so that the
  // ends of one grid point are equal within it and all others far apart: ends with the same x
  // but for a tenth of eps and different heights interleave when sorted by exact x. Moved by up
  // to 1.35 eps, the ends of one grid point form clusters wider than eps, where equality within
  // eps runs on from end to end but does not hold between the cluster's extremes.
  const double t1 = 1e-6, eps = t1 / 10.0;
  std::mt19937 random(3117);
  std::uniform_int_distribution<int32_t> cell(0, 4), nudge(-3, 3);
  for (const double spread : {0.1, 0.45}) {
    const auto coordinate = [&] { return double(cell(random)) + spread * eps * double(nudge(random)); };
    for (int32_t round = 0; round < 30; ++round) {
      KvArray<KvGeSwLnSegment> s;
      for (int32_t k = 0; k < 12 + 4 * round; ++k) {
        const double xa = coordinate(), ya = coordinate(), xb = coordinate(), yb = coordinate();
        // Chains too: a segment from the previous one's end, at the very same point.
        if (k % 3 != 0 && !s.isEmpty())
          s.pushBack(segment(s.last().x1, s.last().y1, xb, yb));
        else
          s.pushBack(segment(xa, ya, xb, yb));
      }
      expectEventsAsAddedOneByOne(s, eps, "spread " + std::to_string(spread) + " round " +
                                              std::to_string(round));
    }
  }
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> starts;  // each segment runs from here to (5, 1 + k)
  } cases[] = {
      {"abscissas 0.9 eps apart in a row", {{0, 0}, {0.9 * eps, 0}, {1.8 * eps, 0}}},
      {"ordinates 0.9 eps apart, the middle first", {{0, 0.9 * eps}, {0, 0}, {0, 1.8 * eps}}},
      {"ordinates 0.9 eps apart in a row", {{0, 0}, {0, 0.9 * eps}, {0, 1.8 * eps}}},
      {"abscissas exactly eps apart", {{0, 0}, {eps, 0}}},
      {"ordinates exactly eps apart", {{0, 0}, {0, eps}}},
  };
  for (const Case& c : cases) {
    KvArray<KvGeSwLnSegment> s;
    for (size_t k = 0; k < c.starts.size(); ++k)
      s.pushBack(segment(c.starts[k].first, c.starts[k].second, 5, 1 + double(k)));
    expectEventsAsAddedOneByOne(s, eps, c.name);
  }
}

TEST(KvGeSwLnSweep, NonFiniteCoordinatesAreRefused) {
  for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
    KvArray<KvGeSwLnSegment> s{segment(0, 0, 1, 1), segment(0, 1, bad, 0)};
    Recorder r;
    EXPECT_THROW(KvGeSwLnSweep::run(r, s, {1e-10, 1e-10}), KvError);
  }
}

TEST(KvGeSwLnSweep, StrictlyBetweenKeepsEndsOut) {
  const KvGeSwLnTolerances tol{1e-10, 1e-3};
  struct Case {
    double a, v, b;
    bool expected;
  } cases[] = {{0, 0.5, 1, true},     {0, 0.0005, 1, false}, {0, 0.9995, 1, false},
               {1, 0.5, 0, true},     {0, 1.5, 1, false},    {0, 0.0004, 0.0008, true},
               {0, 0.002, 0.0008, false}};
  for (const Case& c : cases) EXPECT_EQ(kvgeIsStrictlyBetween(c.a, c.v, c.b, tol), c.expected) << c.v;
  KvGePoint2d p;
  // Touching at an end is no crossing; crossing inside is.
  EXPECT_FALSE(segment(0, 0, 1, 1).intersectWith(segment(1, 1, 2, 0), p, {1e-10, 1e-10}));
  EXPECT_TRUE(segment(0, 0, 2, 2).intersectWith(segment(0, 2, 2, 0), p, {1e-10, 1e-10}));
  EXPECT_NEAR(p.x, 1.0, 1e-15);
  EXPECT_NEAR(p.y, 1.0, 1e-15);
  EXPECT_FALSE(segment(0, 0, 2, 2).intersectWith(segment(0, 1, 2, 3), p, {1e-10, 1e-10}));
  // A crossing at a sine of about 0.01: nearly parallel under t0 = 0.1, a crossing under 0.005.
  EXPECT_FALSE(segment(0, 0, 2, 0).intersectWith(segment(0, -0.01, 2, 0.01), p, {0.1, 1e-10}));
  EXPECT_TRUE(segment(0, 0, 2, 0).intersectWith(segment(0, -0.01, 2, 0.01), p, {0.005, 1e-10}));
  EXPECT_NEAR(p.x, 1.0, 1e-12);
  // Within t1 of an end of either segment, and clear of both ends.
  EXPECT_FALSE(segment(0, 0, 1, 1).intersectWith(segment(0.9995, 0, 0.9995, 5), p, {1e-10, 1e-3}));
  EXPECT_FALSE(segment(0.9995, -5, 0.9995, 0.9998).intersectWith(segment(0, 0, 2, 2), p,
                                                                 {1e-10, 1e-3}));
  EXPECT_TRUE(segment(0.9995, -5, 0.9995, 5).intersectWith(segment(0, 0, 2, 2), p, {1e-10, 1e-3}));
}

TEST(KvGeSwLnSweep, StatusOrderSettlesTiesBySlopeOnTheSideOfTheSweepPoint) {
  const double big = 1.7976931348623157e308;
  KvArray<KvGeSwLnSegment> s{
      segment(0, 0, 10, 10),          // 0: slope 1
      segment(0, 0, 10, -10),         // 1: slope -1
      segment(0, 5, 10, 5),           // 2: slope 0, meets 0 at (5, 5)
      segment(0, 0, 1e-3, 1),         // 3: slope 1000 from the origin
      segment(0, 0, 1e-3, -1),        // 4: slope -1000 from the origin
      segment(-1e-3, 1, 0, 0),        // 5: slope -1000 into the origin
      segment(-1e-3, -1, 0, 0),       // 6: slope 1000 into the origin
      segment(0, 0, 1, 10),           // 7: slope 10 from the origin
      segment(0, 0, 1, -10),          // 8: slope -10 from the origin
  };
  const KvGeSwLnTolerances tol{1e-10, 1e-3};
  struct Case {
    const char* name;
    double x, y;
    int32_t direction, a, b;
    bool below;
  } cases[] = {
      {"apart by height", 5, 0, 0, 1, 0, true},
      {"tie above the sweep point: larger slope below", 5, -big, 0, 0, 2, true},
      {"tie above the sweep point, reversed", 5, -big, 0, 2, 0, false},
      {"tie below the sweep point: smaller slope below", 5, big, 0, 0, 2, false},
      {"tie below the sweep point, reversed", 5, big, 0, 2, 0, true},
      {"tie at the sweep point before it", 5, 5, 0, 0, 2, true},
      {"tie at the sweep point after it", 5, 5, 1, 0, 2, false},
      {"after it, reversed", 5, 5, 1, 2, 0, true},
      // 6e-4 apart: a tie under t1, apart under t1 / 4 next to a shared end.
      {"shared start next to the sweep abscissa", 3e-7, -big, 0, 4, 3, true},
      {"shared start, reversed", 3e-7, -big, 0, 3, 4, false},
      {"shared end next to the sweep abscissa", -3e-7, big, 0, 6, 5, true},
      {"shared start 3e-5 from the sweep abscissa", 3e-5, -big, 0, 8, 7, false},
  };
  for (const Case& c : cases) {
    KvGeSwLnStatus status(s, tol);
    status.setSweepPoint(c.x, c.y);
    status.setDirection(c.direction);
    EXPECT_EQ(status.less(c.a, c.b), c.below) << c.name;
  }
}

// The status's order under a negative point tolerance (t1 < 0): two entries 2 apart at the sweep
// abscissa compare apart, and each is found where it is, whether or not a repair at this abscissa
// has gone before (the repair finds them in order and moves nothing).
TEST(KvGeSwLnSweep, StatusFindsEntriesUnderNegativeTolerance) {
  KvArray<KvGeSwLnSegment> s{segment(0, 0, 10, 0), segment(0, 2, 10, 2)};
  const KvGeSwLnTolerances tol{1e-10, -1.0};
  for (int32_t repairFirst = 0; repairFirst < 2; ++repairFirst) {
    KvGeSwLnStatus status(s, tol);
    status.setSweepPoint(5, 0);
    EXPECT_EQ(status.insert(0), 0);
    EXPECT_EQ(status.insert(1), 1);
    if (repairFirst) EXPECT_FALSE(status.reorder());
    EXPECT_EQ(status.findSegment(0), 0) << repairFirst;
    EXPECT_EQ(status.findSegment(1), 1) << repairFirst;
  }
}

}  // namespace kvgeswlnsweeptest

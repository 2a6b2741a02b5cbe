#include "KvGeContourNesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeCurve2d.h"
#include "KvGeLine2d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGeVector2d.h"

namespace {

// Contours made of owned curves, handed to the classifier as borrowed chains.
class ContourSet {
 public:
  int32_t polygon(const std::vector<KvGePoint2d>& points) {
    KvArray<const KvGeCurve2d*> chain;
    for (size_t i = 0; i < points.size(); ++i) {
      owned_.push_back(std::make_unique<KvGeLineSeg2d>(points[i], points[(i + 1) % points.size()]));
      chain.pushBack(owned_.back().get());
    }
    contours_.pushBack(chain);
    return contours_.length() - 1;
  }
  int32_t box(double x0, double y0, double x1, double y1, bool clockwise = false) {
    return clockwise ? polygon({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}})
                     : polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
  }
  int32_t circle(const KvGePoint2d& centre, double radius, bool clockwise = false) {
    owned_.push_back(std::make_unique<KvGeCircArc2d>(centre, radius, 0.0, 2 * std::numbers::pi,
                                                     KvGeVector2d::kXAxis, clockwise));
    KvArray<const KvGeCurve2d*> chain;
    chain.pushBack(owned_.back().get());
    contours_.pushBack(chain);
    return contours_.length() - 1;
  }
  const KvGeContourNesting::Contours& contours() const { return contours_; }

 private:
  std::vector<std::unique_ptr<KvGeCurve2d>> owned_;
  KvGeContourNesting::Contours contours_;
};

std::vector<std::vector<int32_t>> groupsOf(const KvGeContourNesting& n) {
  std::vector<std::vector<int32_t>> out;
  for (const KvArray<int32_t>& g : n.getGroups()) out.emplace_back(g.begin(), g.end());
  return out;
}

using Groups = std::vector<std::vector<int32_t>>;

// The code a message error carries (its own is the extended-error code).
KvResult codeOf(const KvError& e) {
  return e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
}

TEST(KvGeContourNesting, NestingTable) {
  struct Case {
    const char* name;
    void (*make)(ContourSet&);
    Groups groups;
    std::vector<bool> outer;
    std::vector<bool> innerInside;
  };
  const Case cases[] = {
      {"one contour", [](ContourSet& s) { s.box(0, 0, 1, 1); }, {{0}}, {true}, {true}},
      {"square, hole, island",
       [](ContourSet& s) {
         s.box(0, 0, 10, 10);
         s.box(2, 2, 8, 8, true);
         s.box(4, 4, 6, 6);
       },
       {{0, 1}, {2}},
       {true, false, true},
       {true, false, true}},
      {"two outers, each with a hole",
       [](ContourSet& s) {
         s.box(0, 0, 4, 4);
         s.box(10, 0, 14, 4);
         s.circle({12, 2}, 1);
         s.circle({2, 2}, 1, true);
       },
       {{0, 3}, {1, 2}},
       {true, true, false, false},
       {true, true, true, false}},
      // The hole's start (2, 0) lies on the outer contour: on the boundary does not contain.
      {"a hole touching its outer at its start",
       [](ContourSet& s) {
         s.box(0, 0, 10, 10);
         s.polygon({{2, 0}, {5, 3}, {8, 0.5}});
       },
       {{0}, {1}},
       {true, true},
       {true, false}},
      // B's start lies in A: B is A's hole. C's start lies in both (depth 2): a group of its
      // own. D's start lies only in B, whose depth is 1, not 0: D joins no group and stays
      // outer.
      {"overlapping contours",
       [](ContourSet& s) {
         s.box(0, 0, 10, 10);
         s.box(5, 5, 15, 15);
         s.box(7, 7, 8, 8);
         s.box(12, 12, 13, 13);
       },
       {{0, 1}, {2}},
       {true, false, true, true},
       {true, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContourSet set;
    c.make(set);
    KvGeContourNesting n;
    n.setContours(set.contours());
    n.run();
    EXPECT_EQ(groupsOf(n), c.groups);
    for (size_t i = 0; i < c.outer.size(); ++i) {
      EXPECT_EQ(n.isOuter(int32_t(i)), c.outer[i]) << i;
      EXPECT_EQ(n.innerPointInside(int32_t(i)), c.innerInside[i]) << i;
    }
  }
}

TEST(KvGeContourNesting, OrientationChangesOnlyTheInnerPointFlag) {
  for (const bool clockwise : {false, true}) {
    ContourSet set;
    set.box(0, 0, 10, 10, clockwise);
    set.box(3, 3, 6, 6, !clockwise);
    KvGeContourNesting n;
    n.setContours(set.contours());
    n.run();
    EXPECT_EQ(groupsOf(n), (Groups{{0, 1}})) << clockwise;
    EXPECT_EQ(n.innerPointInside(0), !clockwise);
    EXPECT_EQ(n.innerPointInside(1), clockwise);
  }
}

TEST(KvGeContourNesting, AHoleJoinsTheFirstContainerOneLevelUp) {
  // The last contour starts inside A, C and D; C and D both lie at depth 2, and C comes first.
  ContourSet set;
  set.box(0, 0, 100, 100);                         // A
  set.box(10, 10, 50, 50);                         // B, in A
  set.box(20, 20, 80, 42);                         // C, starts in A and B
  set.polygon({{30, 45}, {85, 32}, {85, 45}});     // D, starts in A and B
  set.polygon({{60, 41}, {61, 41}, {60.5, 41.5}});  // starts in A, C and D
  KvGeContourNesting n;
  n.setContours(set.contours());
  n.run();
  EXPECT_EQ(groupsOf(n), (Groups{{0, 1}, {2, 4}, {3}}));
  EXPECT_FALSE(n.isOuter(4));
}

TEST(KvGeContourNesting, TheToleranceDecidesWhatTouchesTheBoundary) {
  // The inner square starts 0.1 inside the outer one: contained at the default tolerance, on the
  // boundary (and so not contained) once the tolerance exceeds that gap.
  const struct {
    double tolerance;
    Groups groups;
  } cases[] = {{0.0, {{0, 1}}}, {0.5, {{0}, {1}}}};
  for (const auto& c : cases) {
    ContourSet set;
    set.box(0, 0, 10, 10);
    set.box(0.1, 0.1, 5, 5);
    KvGeContourNesting n;
    n.setContours(set.contours());
    if (c.tolerance > 0) n.setTolerance(c.tolerance);
    n.run();
    EXPECT_EQ(groupsOf(n), c.groups) << c.tolerance;
  }
}

TEST(KvGeContourNesting, Errors) {
  ContourSet set;
  set.box(0, 0, 1, 1);
  set.box(2, 2, 3, 3);
  KvGeContourNesting n;
  n.setContours(set.contours());
  KvGeContourNesting::Intervals intervals;
  KvArray<KvGeParamInterval> four, three;
  for (int32_t k = 0; k < 4; ++k) four.pushBack(KvGeParamInterval(0.0, 1.0));
  for (int32_t k = 0; k < 3; ++k) three.pushBack(KvGeParamInterval(0.0, 1.0));
  intervals.pushBack(four);
  intervals.pushBack(three);
  n.setIntervals(intervals);
  try {
    n.run();
    FAIL() << "a contour with one interval too few was nested";
  } catch (const KvError& e) {
    EXPECT_EQ(codeOf(e), eInvalidInput);
    EXPECT_EQ(std::string(e.description().toAnsi()), "Nb contours is different from nb intervals");
  }
  // The first contour's flags were computed before the error; the groups were not.
  EXPECT_TRUE(n.getGroups().isEmpty());
  EXPECT_TRUE(n.innerPointInside(0));
  for (const bool outerQuery : {true, false})
    for (const int32_t bad : {-1, 2}) {
      try {
        if (outerQuery)
          n.isOuter(bad);
        else
          n.innerPointInside(bad);
        ADD_FAILURE() << bad << (outerQuery ? " outer" : " inner point");
      } catch (const KvError& e) {
        EXPECT_EQ(codeOf(e), eInvalidInput);
        EXPECT_EQ(std::string(e.description().toAnsi()), "Invalid contour index");
      }
    }
}

TEST(KvGeContourNesting, ContoursWithoutAnInnerPointOrAStartAreRefused) {
  // The first curve of the square an endless line, bounded only by its interval: the region has
  // an inside, the curve no start point.
  const KvGeLine2d bottom(KvGePoint2d(0, 0), KvGeVector2d(1, 0));
  const KvGeLineSeg2d right(KvGePoint2d(1, 0), KvGePoint2d(1, 1));
  const KvGeLineSeg2d top(KvGePoint2d(1, 1), KvGePoint2d(0, 1));
  const KvGeLineSeg2d left(KvGePoint2d(0, 1), KvGePoint2d(0, 0));
  const struct {
    const char* name;
    std::vector<const KvGeCurve2d*> chain;
    bool withIntervals;
    KvResult code;
    const char* message;
  } cases[] = {
      {"endless first curve", {&bottom, &right, &top, &left}, true, eInfinite, "No start point"},
      // A chain with a missing curve has no inner point to offer.
      {"a missing curve", {&right, nullptr, &left}, false, eGeneralModelingFailure,
       "Inner point generation failed"},
      {"no curves", {}, false, eInvalidInput, "Contour 0 has no curves"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeContourNesting::Contours contours;
    KvArray<const KvGeCurve2d*> chain;
    for (const KvGeCurve2d* curve : c.chain) chain.pushBack(curve);
    contours.pushBack(chain);
    KvGeContourNesting n;
    n.setContours(contours);
    if (c.withIntervals) {
      KvGeContourNesting::Intervals intervals;
      KvArray<KvGeParamInterval> own;
      for (const KvGeCurve2d* curve : c.chain) {
        KvGeParamInterval i;
        curve->getInterval(i);
        own.pushBack(curve == &bottom ? KvGeParamInterval(0.0, 1.0) : i);
      }
      intervals.pushBack(own);
      n.setIntervals(intervals);
    }
    try {
      n.run();
      ADD_FAILURE() << "nested";
    } catch (const KvError& e) {
      EXPECT_EQ(codeOf(e), c.code);
      if (c.message) EXPECT_EQ(std::string(e.description().toAnsi()), c.message);
    }
  }
}

TEST(KvGeContourNesting, IntervalsRestrictTheCurves) {
  // A circle's curve handed with the interval of its upper half closes with a chord: the half
  // disc is a contour whose start is the arc's start at (1, 0).
  const KvGeCircArc2d circle(KvGePoint2d(0, 0), 1.0, 0.0, 2 * std::numbers::pi,
                             KvGeVector2d::kXAxis, false);
  const KvGeLineSeg2d chord(KvGePoint2d(-1, 0), KvGePoint2d(1, 0));
  ContourSet set;
  set.box(-2, -0.5, 2, 2);
  KvGeContourNesting::Contours contours = set.contours();
  KvArray<const KvGeCurve2d*> half;
  half.pushBack(&circle);
  half.pushBack(&chord);
  contours.pushBack(half);
  KvGeContourNesting::Intervals intervals;
  KvArray<KvGeParamInterval> boxRanges, halfRanges;
  for (int32_t k = 0; k < 4; ++k) boxRanges.pushBack(KvGeParamInterval(0.0, 1.0));
  halfRanges.pushBack(KvGeParamInterval(0.0, std::numbers::pi));
  halfRanges.pushBack(KvGeParamInterval(0.0, 1.0));
  intervals.pushBack(boxRanges);
  intervals.pushBack(halfRanges);
  KvGeContourNesting n;
  n.setContours(contours);
  n.setIntervals(intervals);
  n.run();
  // (1, 0) lies inside the box: the half disc is its hole, and winds positively.
  EXPECT_EQ(groupsOf(n), (Groups{{0, 1}}));
  EXPECT_TRUE(n.innerPointInside(1));
}

// Seeded random nested squares and circles: the depth of each contour, counted in the test by
// which contours' shapes hold its start, decides holes and groups.
TEST(KvGeContourNesting, SeededRandomNestsAgreeWithTheirDepths) {
  std::mt19937 rng(20261231);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int32_t trial = 0; trial < 20; ++trial) {
    SCOPED_TRACE(trial);
    struct Shape {
      bool round;
      KvGePoint2d centre;
      double size;  // half side or radius
      KvGePoint2d start;
    };
    std::vector<Shape> shapes;
    ContourSet set;
    // Towers of concentric shapes at separate places, each level a little smaller.
    const int32_t towers = 1 + int32_t(unit(rng) * 3);
    for (int32_t t = 0; t < towers; ++t) {
      const KvGePoint2d centre(30.0 * t, 5.0 * unit(rng));
      const int32_t levels = 1 + int32_t(unit(rng) * 4);
      double size = 12.0;
      for (int32_t l = 0; l < levels; ++l) {
        const bool round = unit(rng) < 0.5, clockwise = unit(rng) < 0.5;
        if (round) {
          set.circle(centre, size, clockwise);
          shapes.push_back({true, centre, size, centre + KvGeVector2d(size, 0)});
        } else {
          set.box(centre.x - size, centre.y - size, centre.x + size, centre.y + size, clockwise);
          shapes.push_back({false, centre, size, centre + KvGeVector2d(-size, -size)});
        }
        size *= 0.5 + 0.2 * unit(rng);
      }
    }
    auto holds = [](const Shape& s, const KvGePoint2d& p) {
      const KvGeVector2d d = p - s.centre;
      return s.round ? d.length() < s.size - 1e-6
                     : std::fabs(d.x) < s.size - 1e-6 && std::fabs(d.y) < s.size - 1e-6;
    };
    KvGeContourNesting n;
    n.setContours(set.contours());
    n.run();
    const int32_t count = int32_t(shapes.size());
    std::vector<int32_t> depth(size_t(count), 0);
    for (int32_t i = 0; i < count; ++i)
      for (int32_t e = 0; e < count; ++e)
        if (e != i && holds(shapes[size_t(e)], shapes[size_t(i)].start)) ++depth[size_t(i)];
    Groups expected;
    for (int32_t g = 0; g < count; ++g) {
      EXPECT_EQ(n.isOuter(g), depth[size_t(g)] % 2 == 0) << g;
      if (depth[size_t(g)] % 2 != 0) continue;
      std::vector<int32_t> group{g};
      // Concentric towers: the direct hole is the next level of the same tower.
      if (g + 1 < count && depth[size_t(g + 1)] == depth[size_t(g)] + 1) group.push_back(g + 1);
      expected.push_back(group);
    }
    EXPECT_EQ(groupsOf(n), expected);
  }
}

}  // namespace

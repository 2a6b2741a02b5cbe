#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvGeCircArc3d.h"
#include "KvMdGraphTestBuilder.h"
#include "KvMdIntersectionGraphValidator.h"
#include "KvMdOptionRecords.h"

namespace {

using P = KvGePoint3d;
using kvmdgraphtest::GraphBuilder;
using kvmdgraphtest::PlacedCube;

// The messages of the collision family, in order: the other families look at the same crafted
// graphs and find faults of their own there.
std::vector<std::string> collisionMessages(KvMdIntersectionGraph& graph,
                                           const KvMdGraphValidatorOptions& options) {
  KvMdIntersectionGraphValidator validator(options);
  validator.setGraph(&graph);
  validator.run();
  std::vector<std::string> found;
  for (const KvMdGraphValidationError& e : validator.errors()) {
    const std::string text(e.message.toAnsi());
    if (text.find(" collides with ") != std::string::npos ||
        text.find(" duplicates ") != std::string::npos ||
        text.find(" intersects with ") != std::string::npos)
      found.push_back(text);
  }
  return found;
}

KvMdGraphValidatorOptions collisionOptions(double tolPt = 1e-10) {
  KvMdGraphValidatorOptions options;
  options.tol3d = KvGeTolerance{tolPt, tolPt};
  return options;
}

TEST(KvMdGraphCollisionChecks, PointsCollideUpToExactlyThePointTolerance) {
  const PlacedCube a(P(0, 0, 0)), b(P(5, 5, 5));
  struct Case {
    P second;
    std::vector<std::string> expected;
  };
  // 0.5 and 0.25 are exact, so the distance is exactly the tolerance.
  const std::vector<Case> cases = {
      {P(1, 1, 1), {"p0 collides with p1 with distance 0 < 0.5"}},
      {P(1.5, 1, 1), {"p0 collides with p1 with distance 0.5 < 0.5"}},
      {P(1.25, 1.25, 1), {"p0 collides with p1 with distance 0.35355 < 0.5"}},
      {P(1.5000001, 1, 1), {}},
  };
  for (const Case& c : cases) {
    GraphBuilder g;
    g.point(a.faces[0], b.faces[0], P(1, 1, 1));
    g.point(a.faces[1], b.faces[1], c.second);
    EXPECT_EQ(collisionMessages(g.finish(), collisionOptions(0.5)), c.expected) << c.second.x;
  }
}

TEST(KvMdGraphCollisionChecks, PointsOnCurvesCollideUnlessTheyEndTheCurve) {
  const PlacedCube a(P(0, 0, 0)), b(P(5, 5, 5));
  struct Case {
    bool isolatedChecked;
    bool pointIsStart;
    bool pointHasCurves;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {true, false, false, {"p2 collides with c0 at 0.25 in [0; 1]"}},
      {false, false, false, {}},
      {false, false, true, {"p2 collides with c0 at 0.25 in [0; 1]"}},
      {true, true, false, {}},
  };
  for (const Case& c : cases) {
    GraphBuilder g;
    KvMdIntersectionPoint* s = g.point(a.faces[0], b.faces[0], P(0, 0, 0));
    KvMdIntersectionPoint* e = g.point(a.faces[0], b.faces[0], P(4, 0, 0));
    KvMdIntersectionPoint* q = g.point(a.faces[0], b.faces[0], P(1, 0, 0));
    // As the start, the point begins the curve; s then lies a unit before it.
    g.segment(a.faces[0], b.faces[0], c.pointIsStart ? P(1, 0, 0) : P(0, 0, 0), P(4, 0, 0),
              c.pointIsStart ? q : s, e);
    if (c.pointHasCurves) g.segment(a.faces[1], b.faces[1], P(1, 0, 0), P(1, 5, 0), q, nullptr);
    KvMdGraphValidatorOptions options = collisionOptions();
    options.checkIsolatedIntersectionPoints = c.isolatedChecked;
    std::vector<std::string> found = collisionMessages(g.finish(), options);
    EXPECT_EQ(found, c.expected) << c.isolatedChecked << c.pointIsStart << c.pointHasCurves;
  }
}

TEST(KvMdGraphCollisionChecks, CurvesAlongEachOtherDuplicateAndCurvesAcrossIntersect) {
  const PlacedCube a(P(0, 0, 0)), b(P(5, 5, 5));
  {
    // Between the same two points, the second running the other way.
    GraphBuilder g;
    KvMdIntersectionPoint* p = g.point(a.faces[0], b.faces[0], P(0, 0, 0));
    KvMdIntersectionPoint* q = g.point(a.faces[0], b.faces[0], P(2, 0, 0));
    g.segment(a.faces[0], b.faces[0], P(0, 0, 0), P(2, 0, 0), p, q);
    g.segment(a.faces[1], b.faces[1], P(2, 0, 0), P(0, 0, 0), q, p);
    EXPECT_EQ(collisionMessages(g.finish(), collisionOptions()),
              std::vector<std::string>{"curve1 duplicates 0"});
  }
  {
    // No end points at all: the ends agree (both null) and the duplicate test runs.
    GraphBuilder g;
    g.segment(a.faces[0], b.faces[0], P(0, 0, 0), P(2, 0, 0), nullptr, nullptr);
    g.segment(a.faces[1], b.faces[1], P(0, 0, 0), P(2, 0, 0), nullptr, nullptr);
    EXPECT_EQ(collisionMessages(g.finish(), collisionOptions()),
              std::vector<std::string>{"curve1 duplicates 0"});
  }
  {
    // The same ends, but an arc bulging away from the segment: no duplicate, and they meet only
    // at their ends.
    GraphBuilder g;
    KvMdIntersectionPoint* p = g.point(a.faces[0], b.faces[0], P(0, 0, 0));
    KvMdIntersectionPoint* q = g.point(a.faces[0], b.faces[0], P(2, 0, 0));
    g.segment(a.faces[0], b.faces[0], P(0, 0, 0), P(2, 0, 0), p, q);
    g.curve(a.faces[1], b.faces[1],
            std::make_shared<KvGeCircArc3d>(P(0, 0, 0), P(1, 1, 0), P(2, 0, 0)), 0.0,
            std::numbers::pi, p, q);
    std::vector<std::string> found = collisionMessages(g.finish(), collisionOptions());
    EXPECT_TRUE(found.empty()) << found.front();
  }
  {
    // Crossing in their interiors, then a third curve sharing only an end with the first.
    GraphBuilder g;
    KvMdIntersectionPoint* p = g.point(a.faces[0], b.faces[0], P(0, 0, 0));
    g.segment(a.faces[0], b.faces[0], P(0, 0, 0), P(2, 0, 0), p, nullptr);
    g.segment(a.faces[1], b.faces[1], P(1, -1, 0), P(1, 1, 0), nullptr, nullptr);
    g.segment(a.faces[2], b.faces[2], P(0, 0, 0), P(0, 3, 0), p, nullptr);
    EXPECT_EQ(collisionMessages(g.finish(), collisionOptions()),
              std::vector<std::string>{"curve1 intersects with curve0"});
  }
}

TEST(KvMdGraphCollisionChecks, RecordsNameBothElementsAndFollowTheLiveListsNotTheIds) {
  const PlacedCube a(P(0, 0, 0)), b(P(5, 5, 5));
  GraphBuilder g;
  // A removed point keeps its id slot: the live list shifts, and messages use live indices.
  KvMdIntersectionPoint* gone = g.point(a.faces[0], b.faces[0], P(9, 9, 9));
  KvMdIntersectionPoint* p = g.point(a.faces[0], b.faces[0], P(1, 1, 1));
  KvMdIntersectionPoint* q = g.point(a.faces[1], b.faces[1], P(1, 1, 1));
  KvMdIntersectionGraph::removeElement(gone);
  KvMdIntersectionGraph& graph = g.finish();
  KvMdIntersectionGraphValidator validator(collisionOptions());
  validator.setGraph(&graph);
  EXPECT_FALSE(validator.run());
  bool seen = false;
  for (const KvMdGraphValidationError& e : validator.errors())
    if (std::string(e.message.toAnsi()) == "p0 collides with p1 with distance 0 < 1e-10") {
      seen = true;
      ASSERT_EQ(e.elements.length(), 2);
      EXPECT_EQ(e.elements[0], p);
      EXPECT_EQ(e.elements[1], q);
    }
  EXPECT_TRUE(seen);
}

TEST(KvMdGraphCollisionChecks, NothingIsMeasuredWithDistanceChecksOff) {
  const PlacedCube a(P(0, 0, 0)), b(P(5, 5, 5));
  GraphBuilder g;
  g.point(a.faces[0], b.faces[0], P(1, 1, 1));
  g.point(a.faces[1], b.faces[1], P(1, 1, 1));
  KvMdGraphValidatorOptions options = collisionOptions();
  options.checkDistancesMode = 0;
  EXPECT_TRUE(collisionMessages(g.finish(), options).empty());
}

}  // namespace

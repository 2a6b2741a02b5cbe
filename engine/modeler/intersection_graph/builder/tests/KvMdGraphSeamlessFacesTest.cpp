// A box against bodies whose faces wrap a closed direction of their surfaces: a whole sphere
// (one face without loops), a seamless cone (its base circle the only loop) and a seamless
// cylinder band (its two rims open in the parameter plane). Each cut is a set of circles on the
// box's faces, traced whole and passed by the graph validator.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvGeCurve3d.h"
#include "KvGeVector3d.h"
#include "KvMdGraphBuilderTestSupport.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"

namespace {

using P3 = KvGePoint3d;
using V3 = KvGeVector3d;

// A circle of the cut: its centre, the normal of its plane and its radius.
struct SeamlessCircle {
  P3 centre;
  V3 normal;
  double radius;

  // The distance of q from the circle.
  double offBy(const P3& q) const {
    const V3 d = q - centre;
    const double height = d.dotProduct(normal);
    const double across = (d - normal * height).length();
    return std::hypot(height, across - radius);
  }
};

struct SeamlessCase {
  const char* name;
  std::unique_ptr<KvMdBody> (*make)();
  std::vector<SeamlessCircle> circles;
};

std::unique_ptr<KvMdBody> sphereOnTheBoxsFace() { return kvmdtest::makeSphere(0.5, P3(2, 1, 1)); }
std::unique_ptr<KvMdBody> sphereThroughEveryFace() {
  return kvmdtest::makeSphere(1.2, P3(1, 1, 1));
}
// Base disc at z = -0.5, apex at z = 1.5 on the axis x = y = 1: radius 0.75 at z = 0.
std::unique_ptr<KvMdBody> coneThroughTheBottom() {
  return kvmdgbtest::moved(kvmdtest::makeSeamlessCone(1.0, 2.0), V3(1, 1, -0.5));
}
std::unique_ptr<KvMdBody> bandThroughBottomAndTop() {
  return kvmdgbtest::moved(kvmdtest::makeSeamlessCylinder(0.5, 4.0), V3(1, 1, -1));
}

// The validator's messages with the search for missed face/face intersections switched on.
std::string findingsWithMissedCheck(KvMdIntersectionGraph& graph, KvMdBody* side0,
                                    KvMdBody* side1) {
  KvMdGraphValidatorOptions options;
  options.setTol3d(KvGeTolerance{1e-10, 1e-6});
  options.checkMissedFaceIntersections = true;
  KvMdIntersectionGraphValidator validator(options);
  validator.setGraph(&graph, KvArray<KvMdTopology*>{side0}, KvArray<KvMdTopology*>{side1});
  validator.run();
  std::string text;
  for (const KvMdGraphValidationError& error : validator.errors())
    text += std::string(error.message.toAnsi()) + "\n";
  return text;
}

std::vector<SeamlessCase> seamlessCases() {
  const double across = std::sqrt(1.2 * 1.2 - 1.0);
  std::vector<SeamlessCircle> sixFaces;
  for (int32_t axis = 0; axis < 3; ++axis)
    for (const double at : {0.0, 2.0}) {
      P3 centre(1, 1, 1);
      V3 normal(0, 0, 0);
      (axis == 0 ? centre.x : axis == 1 ? centre.y : centre.z) = at;
      (axis == 0 ? normal.x : axis == 1 ? normal.y : normal.z) = 1.0;
      sixFaces.push_back({centre, normal, across});
    }
  std::vector<SeamlessCase> cases;
  cases.push_back(
      {"sphere on the face x = 2", sphereOnTheBoxsFace, {{P3(2, 1, 1), V3(1, 0, 0), 0.5}}});
  cases.push_back({"sphere through all six faces", sphereThroughEveryFace, sixFaces});
  cases.push_back({"seamless cone through the bottom",
                   coneThroughTheBottom,
                   {{P3(1, 1, 0), V3(0, 0, 1), 0.75}}});
  cases.push_back({"seamless band through bottom and top",
                   bandThroughBottomAndTop,
                   {{P3(1, 1, 0), V3(0, 0, 1), 0.5}, {P3(1, 1, 2), V3(0, 0, 1), 0.5}}});
  return cases;
}

TEST(KvMdGraphSeamlessFaces, ABoxCutsCirclesOutOfFacesThatWrapAClosedDirection) {
  constexpr int32_t kSamples = 24;
  for (const SeamlessCase& c : seamlessCases()) {
    SCOPED_TRACE(c.name);
    const auto box = kvmdtest::makeBox(2, 2, 2);
    const auto body = c.make();
    kvmdgbtest::GraphRun run;
    run.run(box.get(), body.get());
    const KvMdIntersectionGraph& graph = run.graph;
    EXPECT_EQ(graph.surfaceElementCount(), 0);
    // Every curve lies whole on one of the circles; together they run once around each.
    std::vector<double> covered(c.circles.size(), 0.0);
    for (int32_t i = 0; i < graph.curveElementCount(); ++i) {
      const KvMdIntersectionCurve* curve = graph.curveElement(i);
      EXPECT_STREQ(curve->elemType, "cFF");
      const P3 mid = curve->curve3d->evalPoint(0.5 * (curve->range[0] + curve->range[1]));
      size_t on = 0;
      for (size_t k = 1; k < c.circles.size(); ++k)
        if (c.circles[k].offBy(mid) < c.circles[on].offBy(mid)) on = k;
      for (int32_t s = 0; s <= kSamples; ++s) {
        const double t = curve->range[0] + (curve->range[1] - curve->range[0]) * s / kSamples;
        EXPECT_LT(c.circles[on].offBy(curve->curve3d->evalPoint(t)), 1e-6) << "curve " << i;
      }
      covered[on] += curve->curve3d->length(curve->range[0], curve->range[1]);
      // Closed: both ends sit on points of the graph on the same circle.
      for (const KvMdIntersectionPoint* end : curve->endpoints) {
        ASSERT_NE(end, nullptr) << "curve " << i;
        EXPECT_LT(c.circles[on].offBy(end->position), 1e-6);
      }
    }
    for (size_t k = 0; k < c.circles.size(); ++k)
      EXPECT_NEAR(covered[k], 2 * std::numbers::pi * c.circles[k].radius, 1e-5) << "circle " << k;
    EXPECT_EQ(kvmdgbtest::graphFindings(run.graph, 1e-6, box.get(), body.get()), "");
    EXPECT_EQ(findingsWithMissedCheck(run.graph, box.get(), body.get()), "");
  }
}

// The graph these cuts used to give, an empty one, is reported by the search for missed
// intersections once the wrapping face's box reaches the box it meets.
TEST(KvMdGraphSeamlessFaces, AnEmptyGraphOfAWrappingFacesCutIsReportedMissed) {
  const struct {
    const char* name;
    std::unique_ptr<KvMdBody> (*make)();
    int32_t pairs;
  } cases[] = {{"cone", coneThroughTheBottom, 1},
               {"band", bandThroughBottomAndTop, 2},
               {"sphere on one face", sphereOnTheBoxsFace, 1},
               {"sphere through all six faces", sphereThroughEveryFace, 6}};
  for (const auto& c : cases) {
    const auto box = kvmdtest::makeBox(2, 2, 2);
    const auto body = c.make();
    KvMdIntersectionGraph empty;
    const std::string found = findingsWithMissedCheck(empty, box.get(), body.get());
    int32_t lines = 0;
    for (size_t at = found.find("Missed intersection of Face "); at != std::string::npos;
         at = found.find("Missed intersection of Face ", at + 1))
      ++lines;
    EXPECT_EQ(lines, c.pairs) << c.name << ": " << found;
  }
}

// The same cuts with the sides exchanged: the wrapping face is then side 0 of every face pair.
TEST(KvMdGraphSeamlessFaces, TheCutIsTheSameWithTheSidesExchanged) {
  for (const SeamlessCase& c : seamlessCases()) {
    SCOPED_TRACE(c.name);
    const auto box = kvmdtest::makeBox(2, 2, 2);
    const auto body = c.make();
    kvmdgbtest::GraphRun forward, exchanged;
    forward.run(box.get(), body.get());
    exchanged.run(body.get(), box.get());
    ASSERT_GT(forward.graph.curveElementCount(), 0);
    EXPECT_EQ(exchanged.graph.curveElementCount(), forward.graph.curveElementCount());
    EXPECT_EQ(exchanged.graph.pointElementCount(), forward.graph.pointElementCount());
    double lengths[2] = {0.0, 0.0};
    for (int32_t side = 0; side < 2; ++side) {
      const KvMdIntersectionGraph& g = side == 0 ? forward.graph : exchanged.graph;
      for (int32_t i = 0; i < g.curveElementCount(); ++i) {
        const KvMdIntersectionCurve* curve = g.curveElement(i);
        lengths[side] += curve->curve3d->length(curve->range[0], curve->range[1]);
      }
    }
    EXPECT_NEAR(lengths[1], lengths[0], 1e-5);
    EXPECT_EQ(kvmdgbtest::graphFindings(exchanged.graph, 1e-6, body.get(), box.get()), "");
  }
}

// A box that only comes near: the sphere and the cone stay clear of it, so nothing is cut.
TEST(KvMdGraphSeamlessFaces, WrappingFacesClearOfTheBoxGiveAnEmptyGraph) {
  const auto box = kvmdtest::makeBox(2, 2, 2);
  const auto sphere = kvmdtest::makeSphere(0.5, P3(2.6, 1, 1));
  const auto cone = kvmdgbtest::moved(kvmdtest::makeSeamlessCone(1.0, 2.0), V3(1, 1, -2.5));
  for (KvMdBody* body : {sphere.get(), cone.get()}) {
    kvmdgbtest::GraphRun run;
    run.run(box.get(), body);
    EXPECT_TRUE(run.graph.isEmpty());
  }
}

}  // namespace

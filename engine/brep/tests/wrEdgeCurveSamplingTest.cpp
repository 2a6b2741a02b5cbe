// The 3D samples of one edge: counts and flags by curve kind and mode, the knots of NURBS
// curves, the chord refinement by the longest edge, and edges that ask for too many samples.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "AcisFile.h"
#include "KvArray.h"
#include "KvBrBrep.h"
#include "KvBrEntity.h"
#include "KvBrTraverser.h"
#include "KvGeCircArc3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "wrBrepTopology.h"
#include "wrDrawContext.h"

namespace {

constexpr double kCurveSamplingPi = std::numbers::pi;

struct CurveSampling {
  KvArray<KvGePoint3d> vertices;
  wrBrepTopology topology{&vertices};
  wrEdgeEntry entry;

  bool run(const wrDrawContext& context, const KvGeCurve3d& curve, double start, double end) {
    return topology.sampleEdge(context, KvBrEdge(), curve, entry, start, end, nullptr, nullptr,
                               nullptr);
  }

  // Every sample names a vertex of its own that is the curve's point at the sample's parameter.
  void expectOnCurve(const KvGeCurve3d& curve) const {
    ASSERT_EQ(entry.samples.length(), entry.parameters.length());
    for (int32_t i = 0; i < entry.samples.length(); ++i) {
      const int32_t v = entry.samples[i].vertexIndex;
      ASSERT_GE(v, 0);
      ASSERT_LT(v, vertices.length());
      EXPECT_LT(vertices[v].distanceTo(curve.evalPoint(entry.parameters[i])), 1e-9) << i;
      EXPECT_EQ(entry.samples[i].auxIndex, 0);
    }
  }
};

KvGeNurbCurve3d quadraticWithOneInnerKnot() {
  const double knots[] = {0, 0, 0, 1, 2, 2, 2};
  KvArray<KvGePoint3d> points;
  for (const KvGePoint3d& p :
       {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 2, 0), KvGePoint3d(3, 2, 1), KvGePoint3d(4, 0, 1)})
    points.pushBack(p);
  return KvGeNurbCurve3d(2, KvGeKnotSequence(7, knots, 1e-10), points, false);
}

}  // namespace

TEST(wrEdgeCurveSampling, GridModeCountsFollowCurveKindAndSegmentCount) {
  const KvGeLineSeg3d line(KvGePoint3d(0, 0, 0), KvGePoint3d(3, 4, 0));
  const KvGeCircArc3d circle(KvGePoint3d(1, 1, 1), KvGeVector3d(0, 0, 1), 2.0);
  const KvGeNurbCurve3d nurbs = quadraticWithOneInnerKnot();
  const double turn = 2 * kCurveSamplingPi;
  const struct {
    const char* name;
    const KvGeCurve3d* curve;
    double start, end;
    int32_t segments;
    std::vector<double> parameters;
    int32_t innerFlags;
  } cases[] = {
      // A segment always has its two ends, whatever count is asked.
      {"line, no count", &line, 0.0, 1.0, 0, {0.0, 1.0}, 0},
      {"line, count 40", &line, 0.0, 1.0, 40, {0.0, 1.0}, 0},
      // A count below 6 is raised to 6: evenly spaced from start to end.
      {"circle, count 3",
       &circle,
       0.0,
       turn,
       3,
       {0.0, turn / 5, 2 * turn / 5, 3 * turn / 5, 4 * turn / 5, turn},
       wrEdgeSample::kGrid},
      {"circle, count 7",
       &circle,
       0.0,
       turn,
       7,
       {0.0, turn / 6, 2 * turn / 6, 3 * turn / 6, 4 * turn / 6, 5 * turn / 6, turn},
       wrEdgeSample::kGrid},
      // start, the inner knot, end: 3 parameters, and floor(3 / 2 + 0.5) = 2 more in each span.
      {"nurbs, count 3",
       &nurbs,
       0.0,
       2.0,
       3,
       {0.0, 1.0 / 3, 2.0 / 3, 1.0, 4.0 / 3, 5.0 / 3, 2.0},
       wrEdgeSample::kGrid},
      // Spans of unequal length get the same number of further parameters.
      {"nurbs piece, count 3",
       &nurbs,
       0.25,
       2.0,
       3,
       {0.25, 0.5, 0.75, 1.0, 4.0 / 3, 5.0 / 3, 2.0},
       wrEdgeSample::kGrid},
      // floor(9 / 2 + 0.5) = 5 further parameters in each span.
      {"nurbs, count 12",
       &nurbs,
       0.0,
       2.0,
       12,
       {0.0, 1.0 / 6, 2.0 / 6, 3.0 / 6, 4.0 / 6, 5.0 / 6, 1.0, 7.0 / 6, 8.0 / 6, 9.0 / 6, 10.0 / 6,
        11.0 / 6, 2.0},
       wrEdgeSample::kGrid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wrDrawContext context;
    context.edgeSegmentCount = c.segments;
    CurveSampling s;
    ASSERT_TRUE(s.run(context, *c.curve, c.start, c.end));
    ASSERT_EQ(s.entry.parameters.length(), int32_t(c.parameters.size()));
    for (size_t i = 0; i < c.parameters.size(); ++i) {
      EXPECT_NEAR(s.entry.parameters[int32_t(i)], c.parameters[i], 1e-12) << i;
      EXPECT_EQ(s.entry.samples[int32_t(i)].flags, c.innerFlags) << i;
    }
    s.expectOnCurve(*c.curve);
    // Each sample got a vertex of its own.
    EXPECT_EQ(s.vertices.length(), s.entry.samples.length());
  }
}

TEST(wrEdgeCurveSampling, GridModeWithoutCountTakesTheCurvesOwnSampling) {
  const KvGeCircArc3d circle(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 5.0);
  wrDrawContext context;
  CurveSampling s;
  ASSERT_TRUE(s.run(context, circle, 0.0, kCurveSamplingPi));
  KvArray<KvGePoint3d> own;
  KvArray<double> ownParams;
  circle.getSamplePoints(0.0, kCurveSamplingPi, 0.0, own, &ownParams);
  ASSERT_GT(own.length(), 2);
  ASSERT_EQ(s.entry.samples.length(), own.length());
  for (int32_t i = 0; i < own.length(); ++i) {
    EXPECT_EQ(s.entry.samples[i].flags, 0);
    EXPECT_DOUBLE_EQ(s.entry.parameters[i], ownParams[i]);
  }
  s.expectOnCurve(circle);
}

TEST(wrEdgeCurveSampling, GridModeCountsStepLimitedFacesAsSixGridSamples) {
  // The cylinder side limits its u step, so its circles take six grid samples whatever count
  // the context asks for; the caps alone would not limit them.
  ACIS::File cylinder;
  cylinder.buildFrustum(2.0, 1.0, 1.0, 1.0);
  KvBrBrep brep;
  brep.setImplementation(cylinder.brepFile());
  wrDrawContext context;
  context.edgeSegmentCount = 25;
  wrFaceTable faces;
  faces.collectFaces(brep, &context);
  ASSERT_EQ(faces.size(), 3);
  KvArray<KvGePoint3d> vertices;
  wrBrepTopology topology(&vertices);
  topology.faceTable = &faces;
  KvBrBrepEdgeTraverser edges;
  ASSERT_EQ(edges.startOnBrep(brep), kBrOk);
  int32_t circles = 0;
  for (; !edges.isDone(); edges.advance()) {
    const KvBrEdge edge = edges.currentEdge();
    const std::unique_ptr<KvGeCurve3d> curve(edge.createCurve());
    ASSERT_NE(curve, nullptr);
    EXPECT_FALSE(topology.edgeFacesHaveNoStepLimit(edge, nullptr));
    wrEdgeEntry entry;
    ASSERT_TRUE(topology.sampleEdge(context, edge, *curve, entry, 0.0, 2 * kCurveSamplingPi,
                                    nullptr, nullptr, nullptr));
    ASSERT_EQ(entry.samples.length(), 6);
    for (int32_t i = 0; i < 6; ++i) {
      EXPECT_EQ(entry.samples[i].flags, wrEdgeSample::kGrid);
      EXPECT_NEAR(entry.parameters[i], 2 * kCurveSamplingPi * i / 5, 1e-12);
    }
    ++circles;
  }
  EXPECT_EQ(circles, 2);
  // Without the side face in the table, nothing limits the steps.
  wrFaceTable none;
  topology.faceTable = &none;
  ASSERT_EQ(edges.rewind(), kBrOk);
  EXPECT_TRUE(topology.edgeFacesHaveNoStepLimit(edges.currentEdge(), nullptr));
}

TEST(wrEdgeCurveSampling, SeamMarkingModeSplitsChordsLongerThanTheLimit) {
  const KvGeLineSeg3d unit(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  const struct {
    double limit;
    int32_t count;
  } cases[] = {
      // 1 -> 0.5 -> 0.25: five points, each chord exactly at the limit.
      {0.25, 5},
      {0.3, 5},
      {0.24, 9},
      {2.0, 2},
      // A limit of no length asks for no refinement.
      {0.0, 2},
      {1e-300, 2},
      {-1.0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    wrDrawContext context;
    context.viewDependent = 1;
    context.maxEdgeLength = c.limit;
    CurveSampling s;
    ASSERT_TRUE(s.run(context, unit, 0.0, 1.0));
    ASSERT_EQ(s.entry.samples.length(), c.count);
    s.expectOnCurve(unit);
    for (int32_t i = 0; i < c.count; ++i) {
      // Chords halve evenly: the parameters are the multiples of 1 / (count - 1).
      EXPECT_NEAR(s.entry.parameters[i], double(i) / (c.count - 1), 1e-12);
      const bool end = i == 0 || i == c.count - 1;
      EXPECT_EQ(s.entry.samples[i].flags, end ? wrEdgeSample::kGrid : wrEdgeSample::kInserted);
      if (i > 0 && c.limit > 1e-10) {
        const double chord = s.vertices[s.entry.samples[i].vertexIndex].distanceTo(
            s.vertices[s.entry.samples[i - 1].vertexIndex]);
        EXPECT_LE(chord, c.limit + 1e-12);
      }
    }
  }
}

TEST(wrEdgeCurveSampling, SeamMarkingModeKeepsMinimumCountsOfCurvedEdges) {
  // A deviation as large as the circle returns only a few points of the curve's own sampling:
  // the minimum count refills it evenly, six for a curve closed or nearly so, four otherwise.
  const KvGeCircArc3d full(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 1.0);
  const struct {
    double start, end;
    int32_t minimum;
  } cases[] = {
      {0.0, 2 * kCurveSamplingPi, 6},
      {0.0, kCurveSamplingPi / 2, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.minimum);
    KvGeCircArc3d arc = full;
    arc.setInterval(KvGeParamInterval(c.start, c.end));
    wrDrawContext context;
    context.viewDependent = 1;
    context.deviation = 100.0;
    CurveSampling s;
    ASSERT_TRUE(s.run(context, arc, c.start, c.end));
    ASSERT_EQ(s.entry.samples.length(), c.minimum);
    for (int32_t i = 0; i < c.minimum; ++i)
      EXPECT_NEAR(s.entry.parameters[i], c.start + i * (c.end - c.start) / (c.minimum - 1), 1e-12);
    EXPECT_EQ(s.entry.samples[0].flags, wrEdgeSample::kGrid);
    EXPECT_EQ(s.entry.samples[c.minimum - 1].flags, wrEdgeSample::kGrid);
    EXPECT_EQ(s.entry.samples[1].flags, 0);
    s.expectOnCurve(arc);
  }
}

TEST(wrEdgeCurveSampling, EdgesDemandingTooManySamplesFailBoundedly) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const KvGeLineSeg3d unit(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  const KvGeLineSeg3d huge(KvGePoint3d(-1e300, 0, 0), KvGePoint3d(1e300, 0, 0));
  const KvGeLineSeg3d infinite(KvGePoint3d(0, 0, 0), KvGePoint3d(inf, 0, 0));
  const KvGeLineSeg3d notANumber(KvGePoint3d(nan, 0, 0), KvGePoint3d(1, nan, 0));
  const KvGeCircArc3d point(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 0.0);
  const struct {
    const char* name;
    const KvGeCurve3d* curve;
    uint8_t viewDependent;
    double limit;
    int32_t segments;
    // 1 sampled, 0 refused, -1 either, as long as it ends.
    int ok;
  } cases[] = {
      // 100000 chords of 1e-5 are needed.
      {"fine limit", &unit, 1, 1e-5, 0, 0},
      {"1e300 coordinates", &huge, 1, 1.0, 0, 0},
      {"infinite end", &infinite, 1, 1.0, 0, -1},
      {"infinite end, grid", &infinite, 0, 0.0, 0, -1},
      // Chords that are no number are never longer than the limit.
      {"NaN ends", &notANumber, 1, 1.0, 0, 1},
      {"zero radius", &point, 1, 1.0, 0, 1},
      {"zero radius, grid", &point, 0, 0.0, 0, 1},
      {"count past the limit", &point, 0, 0.0, 50001, 0},
      {"count at the limit", &point, 0, 0.0, 50000, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wrDrawContext context;
    context.viewDependent = c.viewDependent;
    context.maxEdgeLength = c.limit;
    context.edgeSegmentCount = c.segments;
    CurveSampling s;
    const bool sampled =
        s.run(context, *c.curve, 0.0, c.curve == &point ? 2 * kCurveSamplingPi : 1.0);
    if (c.ok >= 0) EXPECT_EQ(sampled, c.ok == 1);
    EXPECT_LE(s.entry.samples.length(), wrBrepTopology::kMaxEdgeSamples);
    EXPECT_LE(s.vertices.length(), wrBrepTopology::kMaxEdgeSamples + 2);
    if (sampled) {
      EXPECT_GE(s.entry.samples.length(), 1);
      EXPECT_EQ(s.entry.samples.length(), s.entry.parameters.length());
    }
  }
}
TEST(wrEdgeCurveSampling, ShortArcsOfTheirTwoEndsOnlyGetTheirMiddle) {
  // The curve's own sampling of a short arc gives its two ends; the arc keeps its middle too.
  for (const double sweep : {1e-6, 0.1}) {
    SCOPED_TRACE(sweep);
    KvGeCircArc3d arc(KvGePoint3d(1, 2, 3), KvGeVector3d(0, 0, 1), 2.0);
    arc.setInterval(KvGeParamInterval(0.5, 0.5 + sweep));
    KvArray<KvGePoint3d> own;
    arc.getSamplePoints(0.5, 0.5 + sweep, 0.0, own);
    ASSERT_EQ(own.length(), 2);
    wrDrawContext context;
    CurveSampling s;
    ASSERT_TRUE(s.run(context, arc, 0.5, 0.5 + sweep));
    ASSERT_EQ(s.entry.samples.length(), 3);
    EXPECT_DOUBLE_EQ(s.entry.parameters[1], 0.5 + sweep / 2);
    for (const wrEdgeSample& sample : s.entry.samples)
      EXPECT_EQ(sample.flags, 0);
    s.expectOnCurve(arc);
  }
}

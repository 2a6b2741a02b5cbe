// The extended ortho clipper node and the model-to-view processor that places it, with a
// recording destination: primitives keep their kind and come out cut by the boundary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "KvGeBoundBlock3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeLine3d.h"
#include "KvGiPolyline.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvError.h"
#include "KvFlatMemStream.h"
#include "KvRxRuntime.h"
#include "KvMemoryStream.h"
#include "KvFakeSystemServices.h"
#include "KvGiAbstractClipBoundary.h"
#include "KvGiClipBoundary.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiModelToViewProcImpl.h"
#include "KvGiOrthoClipperExImpl.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiRasterImage.h"
#include "KvGiTextStyle.h"

namespace kvgiorthoclipperextest {

using kvgi_pipeline_test::Primitive;
using kvgi_pipeline_test::Sink;

double shellArea(const Primitive& p) {
  double area = 0.0;
  for (size_t i = 0; i < p.faces.size();) {
    const int32_t n = p.faces[i];
    const int32_t m = std::abs(n);
    double twice = 0.0;
    for (int32_t k = 0; k < m; ++k) {
      const KvGePoint3d& a = p.points[size_t(p.faces[i + 1 + k])];
      const KvGePoint3d& b = p.points[size_t(p.faces[i + 1 + (k + 1) % m])];
      twice += a.x * b.y - b.x * a.y;
    }
    area += std::fabs(twice) / 2 * (n < 0 ? -1 : 1);
    i += size_t(m) + 1;
  }
  return area;
}

struct Node {
  Node() : clipper(KvRxObjectImpl<KvGiOrthoClipperExImpl>::createObject()) {
    clipper->setDrawContext(&context);
    clipper->outputSide().attachDestination(sink);
    clipper->inputSide().attachSource(entry);
  }
  ~Node() { clipper->inputSide().detachSource(entry); }
  // An L-shaped boundary: [0, 10] x [0, 4] and [0, 4] x [0, 10].
  void pushL(bool inverted = false) {
    clipper->pushPolygonStage({{{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}}, inverted,
                              nullptr, false, 0, false, 0);
  }
  KvGiConveyorGeometry& in() { return entry.destination(); }
  kvgi_pipeline_test::Context context;
  Sink sink;
  KvGiConveyorEntryPoint entry;
  KvSmartPtr<KvGiOrthoClipperExImpl> clipper;
};

TEST(OrthoClipperEx, PrimitivesKeepTheirKindAndAreCutByTheBoundary) {
  Node node;
  // No stage: the node is out of the chain.
  EXPECT_EQ(&node.in(), &static_cast<KvGiConveyorGeometry&>(node.sink));
  node.pushL();
  EXPECT_NE(&node.in(), &static_cast<KvGiConveyorGeometry&>(node.sink));

  const KvGePoint3d across[] = {{-2, 7, 1}, {12, 7, 1}};
  node.in().polylineProc(2, across, nullptr, nullptr, 5);
  ASSERT_EQ(node.sink.out.size(), 1u);
  EXPECT_EQ(node.sink.out[0].kind, "polyline");
  ASSERT_EQ(node.sink.out[0].points.size(), 2u);
  EXPECT_NEAR(node.sink.out[0].points[0].x, 0.0, 1e-12);
  EXPECT_NEAR(node.sink.out[0].points[1].x, 4.0, 1e-12);
  EXPECT_EQ(node.sink.out[0].points[1].z, 1.0);
  EXPECT_EQ(node.sink.out[0].marker, 5);
  EXPECT_EQ(node.clipper->clipStatus(), 8);

  node.sink.out.clear();
  node.clipper->resetClipStatus();
  const KvGePoint3d inside[] = {{1, 1, 0}, {2, 1, 0}, {2, 2, 0}};
  node.in().polylineProc(3, inside, nullptr, nullptr, 0);
  ASSERT_EQ(node.sink.out.size(), 1u);
  EXPECT_EQ(node.sink.out[0].points.size(), 3u);
  EXPECT_EQ(node.clipper->clipStatus(), 0);

  node.sink.out.clear();
  const KvGePoint3d square[] = {{-1, -1, 0}, {11, -1, 0}, {11, 11, 0}, {-1, 11, 0}};
  node.in().polygonProc(4, square, nullptr, nullptr);
  ASSERT_EQ(node.sink.out.size(), 1u);
  EXPECT_EQ(node.sink.out[0].kind, "shell");
  EXPECT_EQ(node.sink.out[0].points.size(), 6u);
  EXPECT_EQ(node.sink.out[0].faces.size(), 7u);
  EXPECT_NEAR(shellArea(node.sink.out[0]), 64.0, 1e-9);

  // A shell of two triangles covering [-1, 11]²: one face per piece, the L's area in total.
  node.sink.out.clear();
  const int32_t faces[] = {3, 0, 1, 2, 3, 0, 2, 3};
  node.in().shellProc(4, square, 8, faces, nullptr, nullptr, nullptr);
  ASSERT_EQ(node.sink.out.size(), 1u);
  EXPECT_EQ(node.sink.out[0].kind, "shell");
  EXPECT_NEAR(shellArea(node.sink.out[0]), 64.0, 1e-9);

  // Wholly outside: removed, and the status says so.
  node.sink.out.clear();
  node.clipper->resetClipStatus();
  const KvGePoint3d away[] = {{20, 20, 0}, {30, 20, 0}};
  node.in().polylineProc(2, away, nullptr, nullptr, 0);
  EXPECT_TRUE(node.sink.out.empty());
  EXPECT_EQ(node.clipper->clipStatus(), 16);

  // Disabled, the node is transparent.
  node.clipper->disable();
  node.in().polylineProc(2, away, nullptr, nullptr, 0);
  EXPECT_EQ(node.sink.out.size(), 1u);
  node.clipper->enable();
  EXPECT_TRUE(node.clipper->popClipStage());
  EXPECT_FALSE(node.clipper->popClipStage());
}

// Vertices that a boundary keeps say nothing of the edges between them unless what it keeps is
// convex: a segment between two arms of an L, or across the hole of an inverted boundary, loses
// its middle, and a triangle within the L's arms loses its corner in the notch.
TEST(OrthoClipperEx, EdgesBetweenKeptVerticesAreCutByABoundaryThatIsNotConvex) {
  using Loop = std::vector<KvGePoint2d>;
  const Loop kL = {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}};
  const Loop kSquare = {{4, 4}, {6, 4}, {6, 6}, {4, 6}};
  const Loop kBig = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const struct {
    const char* what;
    Loop boundary;
    bool inverted;
    KvGePoint3d from, to;
    std::vector<std::pair<KvGePoint3d, KvGePoint3d>> pieces;
  } cases[] = {
      {"across the notch of an L", kL, false, {8, 2, 0}, {2, 8, 0},
       {{{8, 2, 0}, {6, 4, 0}}, {{4, 6, 0}, {2, 8, 0}}}},
      {"across an inverted square", kSquare, true, {0, 5, 0}, {10, 5, 0},
       {{{0, 5, 0}, {4, 5, 0}}, {{6, 5, 0}, {10, 5, 0}}}},
      {"inside a convex square", kBig, false, {8, 2, 0}, {2, 8, 0}, {{{8, 2, 0}, {2, 8, 0}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Node node;
    node.clipper->pushPolygonStage({c.boundary}, c.inverted, nullptr, false, 0, false, 0);
    const KvGePoint3d line[] = {c.from, c.to};
    node.in().polylineProc(2, line, nullptr, nullptr, 0);
    ASSERT_EQ(node.sink.out.size(), c.pieces.size());
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      ASSERT_EQ(node.sink.out[i].points.size(), 2u);
      EXPECT_LE(node.sink.out[i].points[0].distanceTo(c.pieces[i].first), 1e-9) << i;
      EXPECT_LE(node.sink.out[i].points[1].distanceTo(c.pieces[i].second), 1e-9) << i;
    }
  }
  Node node;
  node.pushL();
  const KvGePoint3d triangle[] = {{1, 1, 0}, {8, 1, 0}, {1, 8, 0}};
  node.in().polygonProc(3, triangle, nullptr, nullptr);
  double area = 0.0;
  for (const Primitive& p : node.sink.out) {
    ASSERT_EQ(p.kind, "shell");
    area += shellArea(p);
  }
  // 24.5 less the corner (4,4), (5,4), (4,5) in the notch.
  EXPECT_NEAR(area, 24.0, 1e-9);
}

TEST(OrthoClipperEx, MalformedShellsAndMeshesAreDropped) {
  Node node;
  node.pushL();
  const KvGePoint3d pts[] = {{-1, -1, 0}, {11, -1, 0}, {11, 11, 0}, {-1, 11, 0}};
  const struct {
    const char* name;
    std::vector<int32_t> faces;
  } kCases[] = {
      {"index past the vertices", {3, 0, 1, 7}},
      {"negative index", {3, 0, -1, 2}},
      {"count past the list", {5, 0, 1, 2}},
  };
  for (const auto& c : kCases) {
    node.in().shellProc(4, pts, static_cast<int32_t>(c.faces.size()), c.faces.data(), nullptr,
                        nullptr, nullptr);
    EXPECT_TRUE(node.sink.out.empty()) << c.name;
  }
  // Rows × columns overflowing 32 bits.
  node.in().meshProc(0x10000, 0x10001, pts, nullptr, nullptr, nullptr);
  EXPECT_TRUE(node.sink.out.empty());
}

TEST(OrthoClipperEx, LimitsAlongTheAxisCutAnInfiniteLineToOneSegment) {
  Node node;
  // The stage's z axis runs along world x: limits 1 and 3 become two parallel planes.
  const KvGeMatrix3d toWorld = KvGeMatrix3d::alignmentMatrix(
      KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), KvGeVector3d(0, 0, 1),
      KvGePoint3d(0, 0, 0), KvGeVector3d(0, 1, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0));
  node.clipper->pushPolygonStage({{{-100, -100}, {100, -100}, {100, 100}, {-100, 100}}}, false,
                                 &toWorld, true, 1.0, true, 3.0);
  node.in().xlineProc2(KvGePoint3d(0, 5, 5), KvGeVector3d(2, 0, 0));
  ASSERT_EQ(node.sink.out.size(), 1u);
  EXPECT_EQ(node.sink.out[0].kind, "polyline");
  ASSERT_EQ(node.sink.out[0].points.size(), 2u);
  EXPECT_NEAR(node.sink.out[0].points[0].x, 1.0, 1e-12);
  EXPECT_NEAR(node.sink.out[0].points[1].x, 3.0, 1e-12);
}

TEST(ModelToViewProc, BoundariesClipWhatIsDrawnUntilTheyAreLeft) {
  KvSmartPtr<KvGiModelToViewProcImpl> proc =
      KvRxObjectImpl<KvGiModelToViewProcImpl>::createObject();
  kvgi_pipeline_test::Context context;
  Sink sink;
  KvGiConveyorEntryPoint entry;
  proc->setDrawContext(&context);
  proc->output().attachDestination(sink);
  proc->modelInput().attachSource(entry);
  try {
    proc->popClipBoundary();
    ADD_FAILURE() << "leaving without a boundary";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotApplicable);
  }
  const KvGePoint3d line[] = {{-5, 1, 0}, {5, 1, 0}};

  // The first boundary lies away from everything drawn: the chain is installed and discards.
  KvGiClipBoundary away;
  away.points.pushBack(KvGePoint2d(100, 100));
  away.points.pushBack(KvGePoint2d(100, 100));  // no area
  proc->pushClipBoundary(&away, nullptr);
  EXPECT_TRUE(proc->isAllClippedAway());
  entry.destination().polylineProc(2, line, nullptr, nullptr, 0);
  EXPECT_TRUE(sink.out.empty());
  proc->pushClipBoundary(&away, nullptr);  // absorbed: only counted
  proc->popClipBoundary();
  proc->popClipBoundary();
  EXPECT_FALSE(proc->isClipping());
  entry.destination().polylineProc(2, line, nullptr, nullptr, 0);
  EXPECT_EQ(sink.out.size(), 1u);

  // A rectangle [0, 2] x [0, 2]: the line keeps x in [0, 2]; status partly clipped.
  sink.out.clear();
  KvGiClipBoundary box;
  box.points.pushBack(KvGePoint2d(0, 0));
  box.points.pushBack(KvGePoint2d(2, 2));
  proc->pushClipBoundary(&box, nullptr);
  entry.destination().polylineProc(2, line, nullptr, nullptr, 0);
  ASSERT_EQ(sink.out.size(), 1u);
  EXPECT_NEAR(sink.out[0].points[0].x, 0.0, 1e-12);
  EXPECT_NEAR(sink.out[0].points[1].x, 2.0, 1e-12);
  EXPECT_EQ(proc->clipStatus(false, true), 1);
  const KvGePoint3d far[] = {{50, 50, 0}, {60, 50, 0}};
  entry.destination().polylineProc(2, far, nullptr, nullptr, 0);
  EXPECT_EQ(proc->clipStatus(false, false), 2);
  proc->popClipBoundary();
  EXPECT_EQ(proc->clipStatus(false, false), 0);
  proc->modelInput().detachSource(entry);
}

// Several contours of an extended boundary clip together by the even-odd rule: a square
// [0, 10]^2 with a hole [4, 6]^2, in a clip space shifted by (100, 0) from the model. A count
// list that runs past its points keeps the contours before it; none left falls back to the
// record's own polygon.
TEST(ModelToViewProc, ExtendedBoundariesClipByAllTheirContours) {
  KvSmartPtr<KvGiModelToViewProcImpl> proc =
      KvRxObjectImpl<KvGiModelToViewProcImpl>::createObject();
  kvgi_pipeline_test::Context context;
  Sink sink;
  KvGiConveyorEntryPoint entry;
  proc->setDrawContext(&context);
  proc->output().attachDestination(sink);
  proc->modelInput().attachSource(entry);
  const KvArray<KvGePoint2d> square{{100, 0}, {110, 0}, {110, 10}, {100, 10}};
  const KvArray<KvGePoint2d> hole{{104, 4}, {106, 4}, {106, 6}, {104, 6}};
  KvArray<KvGePoint2d> both = square;
  both.appendArray(hole);
  const struct {
    const char* name;
    KvArray<int32_t> counts;
    KvArray<KvGePoint2d> points;
    std::vector<std::pair<double, double>> kept;  // x ranges of y = 5 in the model
  } cases[] = {
      {"square with a hole", {4, 4}, both, {{0, 4}, {6, 10}}},
      {"a hole marked by its sign", {4, -4}, both, {{0, 4}, {6, 10}}},
      {"count past the points", {4, 9}, both, {{0, 10}}},
      {"nothing usable: the record", {-1}, both, {{2, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvGiClipBoundary record;
    record.points = KvArray<KvGePoint2d>{{102, 0}, {103, 10}};
    record.clipSpaceTransform = KvGeMatrix3d::translationMatrix(KvGeVector3d(100, 0, 0));
    KvGiExtendedClipBoundary extended(c.counts, c.points);
    ASSERT_EQ(extended.clone()->clipKind(), KvGiAbstractClipBoundary::kViewportExtended);
    proc->pushClipBoundary(&record, &extended);
    sink.out.clear();
    const KvGePoint3d line[] = {{-5, 5, 0}, {15, 5, 0}};
    entry.destination().polylineProc(2, line, nullptr, nullptr, 0);
    std::vector<std::pair<double, double>> kept;
    for (const Primitive& p : sink.out)
      for (size_t i = 0; i + 1 < p.points.size(); ++i)
        kept.emplace_back(std::min(p.points[i].x, p.points[i + 1].x),
                          std::max(p.points[i].x, p.points[i + 1].x));
    std::sort(kept.begin(), kept.end());
    ASSERT_EQ(kept.size(), c.kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
      EXPECT_NEAR(kept[i].first, c.kept[i].first, 1e-9);
      EXPECT_NEAR(kept[i].second, c.kept[i].second, 1e-9);
    }
    proc->popClipBoundary();
  }
  proc->modelInput().detachSource(entry);
}

// Records arcs too.
struct ArcSink : Sink {
  struct Arc {
    KvGePoint3d centre;
    double radius, sweep;
    KvGeVector3d normal, start;
  };
  void circArcProc(const KvGePoint3d& c, double r, const KvGeVector3d& n, const KvGeVector3d& s,
                   double sweep, int32_t arcType, const KvGeVector3d*) override {
    EXPECT_EQ(arcType, 0);
    arcs.push_back({c, r, sweep, n, s});
  }
  void ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d* ends, int32_t arcType,
                    const KvGeVector3d* extrusion) override {
    ellipses.push_back(arc);
    Sink::ellipArcProc(arc, ends, arcType, extrusion);
  }
  struct Dots {
    int32_t count;
    KvGePoint3d start;
    KvGeVector3d step;
  };
  void rowOfDotsProc(int32_t count, const KvGePoint3d& start, const KvGeVector3d& step) override {
    rows.push_back({count, start, step});
  }
  void polypointProc(int32_t count, const KvGePoint3d* points, const KvCmEntityColor* colors,
                     const KvCmTransparency*, const KvGeVector3d*, const KvGeVector3d*,
                     const intptr_t* markers, int32_t) override {
    for (int32_t i = 0; i < count; ++i) {
      dots.push_back(points[i]);
      dotMarkers.push_back(markers ? markers[i] : -1);
      dotColors.push_back(colors ? colors[i].red() : -1);
    }
    ++pointCalls;
  }
  void nurbsProc(const KvGeNurbCurve3d& c) override {
    ++splines;
    pieces.push_back(c);
  }
  std::vector<KvGeNurbCurve3d> pieces;
  int splines = 0;
  std::vector<Arc> arcs;
  std::vector<KvGeEllipArc3d> ellipses;
  std::vector<Dots> rows;
  std::vector<KvGePoint3d> dots;
  std::vector<intptr_t> dotMarkers;
  std::vector<int> dotColors;
  int pointCalls = 0;
};

bool insideL(double x, double y) {
  return (x > 0 && x < 10 && y > 0 && y < 4) || (x > 0 && x < 4 && y > 0 && y < 10);
}

TEST(OrthoClipperEx, CirclesAndArcsComeOutAsArcs) {
  kvgi_pipeline_test::Context context;
  ArcSink sink;
  KvGiConveyorEntryPoint entry;
  KvSmartPtr<KvGiOrthoClipperExImpl> clipper = KvRxObjectImpl<KvGiOrthoClipperExImpl>::createObject();
  clipper->setDrawContext(&context);
  clipper->outputSide().attachDestination(sink);
  clipper->inputSide().attachSource(entry);
  clipper->pushPolygonStage({{{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}}, false, nullptr,
                            false, 0, false, 0);
  EXPECT_FALSE(clipper->analyticClipping());
  clipper->setAnalyticClipping(true);
  EXPECT_TRUE(clipper->analyticClipping());
  const KvGeVector3d z(0, 0, 1);
  // About the reflex corner: the quarter between +x and +y lies outside.
  entry.destination().circleProc(KvGePoint3d(4, 4, 0), 3, z, nullptr);
  ASSERT_EQ(sink.arcs.size(), 1u);
  EXPECT_TRUE(sink.out.empty());
  const ArcSink::Arc& a = sink.arcs[0];
  EXPECT_NEAR(a.sweep, 1.5 * M_PI, 1e-12);
  EXPECT_NEAR(a.radius, 3.0, 1e-12);
  EXPECT_NEAR(a.centre.distanceTo(KvGePoint3d(4, 4, 0)), 0.0, 1e-12);
  const KvGeVector3d startDir = a.start * (1.0 / a.start.length());
  EXPECT_NEAR(startDir.x, 0.0, 1e-12);
  EXPECT_NEAR(startDir.y, a.normal.z > 0 ? 1.0 : -1.0, 1e-12);
  EXPECT_EQ(clipper->clipStatus(), 8);

  // An arc run backwards (negative sweep) through both arms and the corner between them: one
  // arc, lying inside.
  sink.arcs.clear();
  entry.destination().circArcProc(KvGePoint3d(6, 6, 0), 4, z, KvGeVector3d(1, 0, 0), -2 * M_PI + 0.1,
                                  0, nullptr);
  ASSERT_EQ(sink.arcs.size(), 1u);
  double total = 0;
  for (const ArcSink::Arc& arc : sink.arcs) {
    const KvGeCircArc3d back(arc.centre, arc.normal, arc.start, arc.radius, 0, arc.sweep);
    for (double f : {0.01, 0.5, 0.99}) {
      const KvGePoint3d p = back.evalPoint(f * arc.sweep);
      EXPECT_TRUE(insideL(p.x, p.y)) << p.x << " " << p.y;
    }
    total += arc.sweep;
  }
  // Independently: the circle's share inside the L, by sampling (the missing 0.1 of the turn
  // starts at angle 0, which lies outside).
  int in = 0;
  const int n = 200000;
  for (int k = 0; k < n; ++k) {
    const double t = -(2 * M_PI - 0.1) * (k + 0.5) / n;
    if (insideL(6 + 4 * std::cos(t), 6 + 4 * std::sin(t))) ++in;
  }
  EXPECT_NEAR(total, (2 * M_PI - 0.1) * in / n, 1e-4);

  // Wholly inside passes in its own form; wholly outside is dropped.
  sink.arcs.clear();
  clipper->resetClipStatus();
  entry.destination().circleProc(KvGePoint3d(2, 2, 0), 1, z, nullptr);
  ASSERT_EQ(sink.out.size(), 1u);
  EXPECT_EQ(sink.out[0].kind, "circle");
  entry.destination().circleProc(KvGePoint3d(8, 8, 0), 1, z, nullptr);
  EXPECT_EQ(sink.out.size(), 1u);
  EXPECT_TRUE(sink.arcs.empty());
  EXPECT_EQ(clipper->clipStatus(), 8);

  // An ellipse across the horizontal arm's end keeps its own kind.
  sink.out.clear();
  const KvGeEllipArc3d ellipse(KvGePoint3d(10, 2, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), 3, 1);
  entry.destination().ellipArcProc(ellipse, nullptr, 0, nullptr);
  ASSERT_EQ(sink.ellipses.size(), 1u);
  const KvGeEllipArc3d& left = sink.ellipses[0];
  EXPECT_NEAR(left.endAng() - left.startAng(), M_PI, 1e-12);
  const KvGePoint3d mid = left.evalPoint((left.startAng() + left.endAng()) / 2);
  EXPECT_NEAR(mid.x, 7.0, 1e-12);
  EXPECT_NEAR(mid.y, 2.0, 1e-12);

  // Clipped by their tessellation, curves that are cut come out as the polylines left of it,
  // every point on the circle and inside the L; one that is not cut still passes as it came.
  clipper->setAnalyticClipping(false);
  sink.out.clear();
  sink.arcs.clear();
  sink.ellipses.clear();
  entry.destination().circleProc(KvGePoint3d(4, 4, 0), 3, z, nullptr);
  EXPECT_TRUE(sink.arcs.empty());
  ASSERT_FALSE(sink.out.empty());
  for (const Primitive& p : sink.out) {
    EXPECT_EQ(p.kind, "polyline");
    for (const KvGePoint3d& q : p.points) {
      EXPECT_NEAR(q.distanceTo(KvGePoint3d(4, 4, 0)), 3.0, 0.05);
      EXPECT_TRUE(insideL(q.x, q.y) || std::fabs(q.x - 4) < 1e-9 || std::fabs(q.y - 4) < 1e-9)
          << q.x << " " << q.y;
    }
  }
  sink.out.clear();
  entry.destination().circleProc(KvGePoint3d(2, 2, 0), 1, z, nullptr);
  ASSERT_EQ(sink.out.size(), 1u);
  EXPECT_EQ(sink.out[0].kind, "circle");
  sink.out.clear();
  entry.destination().ellipArcProc(ellipse, nullptr, 0, nullptr);
  EXPECT_TRUE(sink.ellipses.empty());
  EXPECT_FALSE(sink.out.empty());
  clipper->inputSide().detachSource(entry);
}

// A circle that the fill rule fills is an area: even with analytic clipping on it is never cut
// as a curve, its face is clipped instead; unfilled, the same circle comes out as an arc.
TEST(OrthoClipperEx, FilledCirclesAreNeverClippedAsCurves) {
  for (int32_t fillType : {2, 1}) {
    SCOPED_TRACE(fillType);
    kvgi_pipeline_test::Context context;
    context.traits_.data.fillType = fillType;
    ArcSink sink;
    KvGiConveyorEntryPoint entry;
    KvSmartPtr<KvGiOrthoClipperExImpl> clipper =
        KvRxObjectImpl<KvGiOrthoClipperExImpl>::createObject();
    clipper->setDrawContext(&context);
    clipper->outputSide().attachDestination(sink);
    clipper->inputSide().attachSource(entry);
    clipper->pushPolygonStage({{{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}}, false,
                              nullptr, false, 0, false, 0);
    clipper->setAnalyticClipping(true);
    entry.destination().circleProc(KvGePoint3d(4, 4, 0), 3, KvGeVector3d(0, 0, 1), nullptr);
    if (fillType == 1) {
      EXPECT_TRUE(sink.arcs.empty());
      ASSERT_FALSE(sink.out.empty());
      for (const Primitive& p : sink.out) EXPECT_EQ(p.kind, "shell");
    } else {
      EXPECT_EQ(sink.arcs.size(), 1u);
    }
    EXPECT_EQ(clipper->clipStatus(), 8);
    clipper->inputSide().detachSource(entry);
  }
}

TEST(OrthoClipperEx, DotsAndPointsStayWhatTheyAre) {
  struct Case {
    std::vector<KvGePoint2d> boundary;
    int32_t count;
    KvGePoint3d start;
    KvGeVector3d step;
    std::vector<std::pair<int32_t, double>> rows;  // count and x of the first dot
  };
  const std::vector<KvGePoint2d> ell = {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}};
  const std::vector<KvGePoint2d> halfPlane = {{-100, -100}, {4.5, -100}, {4.5, 100}, {-100, 100}};
  const Case cases[] = {
      {halfPlane, 11, {0, 0, 0}, {1, 0, 0}, {{5, 0.0}}},           // x <= 4.5 keeps five
      {ell, 15, {-2, 7, 0}, {1, 0, 0}, {{5, 0.0}}},                // dots on the boundary stay
      {ell, 15, {-2, 2, 0}, {1, 0, 0}, {{11, 0.0}}},
      {ell, 8, {12, 2, 0}, {-2, 0, 0}, {{6, 10.0}}},               // backwards, both ends on edges
      {ell, 5, {1, 1, 0}, {0.5, 0, 0}, {{5, 1.0}}},                // wholly inside: as it came
      {ell, 5, {20, 20, 0}, {1, 0, 0}, {}},
  };
  for (const Case& k : cases) {
    kvgi_pipeline_test::Context context;
    ArcSink sink;
    KvGiConveyorEntryPoint entry;
    KvSmartPtr<KvGiOrthoClipperExImpl> clipper =
        KvRxObjectImpl<KvGiOrthoClipperExImpl>::createObject();
    clipper->setDrawContext(&context);
    clipper->outputSide().attachDestination(sink);
    clipper->inputSide().attachSource(entry);
    clipper->pushPolygonStage({k.boundary}, false, nullptr, false, 0, false, 0);
    entry.destination().rowOfDotsProc(k.count, k.start, k.step);
    ASSERT_EQ(sink.rows.size(), k.rows.size()) << k.count << " from " << k.start.x;
    for (size_t i = 0; i < k.rows.size(); ++i) {
      EXPECT_EQ(sink.rows[i].count, k.rows[i].first);
      EXPECT_NEAR(sink.rows[i].start.x, k.rows[i].second, 1e-12);
      EXPECT_EQ(sink.rows[i].step.x, k.step.x);
    }
    EXPECT_TRUE(sink.out.empty());
    clipper->inputSide().detachSource(entry);
  }

  // Points keep their markers and colours; those outside go.
  kvgi_pipeline_test::Context context;
  ArcSink sink;
  KvGiConveyorEntryPoint entry;
  KvSmartPtr<KvGiOrthoClipperExImpl> clipper = KvRxObjectImpl<KvGiOrthoClipperExImpl>::createObject();
  clipper->setDrawContext(&context);
  clipper->outputSide().attachDestination(sink);
  clipper->inputSide().attachSource(entry);
  clipper->pushPolygonStage({ell}, false, nullptr, false, 0, false, 0);
  const KvGePoint3d pts[] = {{1, 1, 0}, {7, 7, 0}, {9, 3, 5}, {3, 9, 0}, {-1, 2, 0}};
  const intptr_t markers[] = {10, 11, 12, 13, 14};
  KvCmEntityColor colors[5];
  for (int i = 0; i < 5; ++i)
    colors[i].assignRgb(static_cast<uint8_t>(20 + i), 0, 0);
  entry.destination().polypointProc(5, pts, colors, nullptr, nullptr, nullptr, markers, 3);
  EXPECT_EQ(sink.pointCalls, 1);
  ASSERT_EQ(sink.dots.size(), 3u);
  EXPECT_EQ(sink.dotMarkers, (std::vector<intptr_t>{10, 12, 13}));
  EXPECT_EQ(sink.dotColors, (std::vector<int>{20, 22, 23}));
  EXPECT_EQ(clipper->clipStatus(), 8);
  clipper->inputSide().detachSource(entry);
}

TEST(OrthoClipperEx, PlaneStagesKeepTheSideTheirNormalsPointTo) {
  auto plane = [](KvGePoint3d p, KvGeVector3d n) {
    KvGiClipPlaneDesc d;
    d.point = p;
    d.normal = n;
    return d;
  };
  // Stretched along x: the plane x + y >= 0 of the stage's space is x / 2 + y >= 0 here.
  const KvGeMatrix3d stretch = KvGeMatrix3d::scaleMatrix(KvGeScale3d(2, 1, 1));
  struct Case {
    std::vector<KvGiClipPlaneDesc> planes;
    const KvGeMatrix3d* transform;
    KvGePoint3d from, to;
    std::vector<KvGePoint3d> kept;  // none: dropped
  };
  const Case cases[] = {
      {{plane({1, 0, 0}, {1, 0, 0}), plane({0, 3, 0}, {0, -1, 0})}, nullptr, {0, 0, 0}, {4, 4, 0},
       {{1, 1, 0}, {3, 3, 0}}},
      {{plane({0, 0, 0}, {1, 1, 0})}, &stretch, {-4, 1, 0}, {4, 1, 0}, {{-2, 1, 0}, {4, 1, 0}}},
      {{plane({5, 0, 0}, {1, 0, 0}), plane({1, 0, 0}, {-1, 0, 0})}, nullptr, {0, 0, 0}, {9, 0, 0}, {}},
      {{plane({0, 0, 2}, {0, 0, -3})}, nullptr, {0, 0, 0}, {0, 0, 8}, {{0, 0, 0}, {0, 0, 2}}},
  };
  for (const Case& k : cases) {
    Node node;
    node.clipper->pushPlanesStage(k.planes, k.transform, 0);
    const KvGePoint3d line[] = {k.from, k.to};
    node.in().polylineProc(2, line, nullptr, nullptr, 0);
    if (k.kept.empty()) {
      EXPECT_TRUE(node.sink.out.empty());
      EXPECT_EQ(node.clipper->clipStatus(), 16);
    } else {
      ASSERT_EQ(node.sink.out.size(), 1u);
      ASSERT_EQ(node.sink.out[0].points.size(), 2u);
      for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(node.sink.out[0].points[i].distanceTo(k.kept[i]), 0.0, 1e-12) << k.from.x;
    }
    EXPECT_TRUE(node.clipper->popClipStage());
    EXPECT_FALSE(node.clipper->popClipStage());
  }
  // A disabled stage clips nothing until it goes.
  Node node;
  node.clipper->pushPlanesStage({plane({1, 0, 0}, {1, 0, 0})}, nullptr,
                                KvGiOrthoClipperExImpl::kStageDisabled);
  const KvGePoint3d line[] = {{0, 0, 0}, {4, 4, 0}};
  node.in().polylineProc(2, line, nullptr, nullptr, 0);
  ASSERT_EQ(node.sink.out.size(), 1u);
  EXPECT_EQ(node.sink.out[0].points[0].x, 0.0);
  EXPECT_FALSE(node.clipper->isAllClipped());
}

// Splines stay splines: whole inside, gone outside, cut into spline pieces that cover the
// curve's visible points across a notch.
TEST(OrthoClipperEx, SplinesInsidePassWholeOutsideGoAndCrossingAreCut) {
  struct Case {
    std::vector<KvGePoint3d> control;
    int splines;
  };
  const Case cases[] = {
      {{{1, 1, 0}, {3, 3.5, 0}, {6, 0.5, 0}, {9, 3, 0}}, 1},   // in the lower arm
      {{{6, 6, 0}, {8, 9, 0}, {9, 6, 0}, {12, 8, 0}}, 0},      // in the notch
      {{{1, 1, 0}, {3, 8, 0}, {8, 8, 0}, {9, 1, 0}}, 2},       // over the notch
  };
  auto visible = [](const KvGePoint3d& q) {
    return q.x >= 0 && q.y >= 0 && q.x <= 10 && q.y <= 10 && (q.x <= 4 || q.y <= 4);
  };
  for (const Case& k : cases) {
    kvgi_pipeline_test::Context context;
    ArcSink sink;
    KvGiConveyorEntryPoint entry;
    KvSmartPtr<KvGiOrthoClipperExImpl> clipper =
        KvRxObjectImpl<KvGiOrthoClipperExImpl>::createObject();
    clipper->setDrawContext(&context);
    clipper->setAnalyticClipping(true);
    clipper->outputSide().attachDestination(sink);
    clipper->inputSide().attachSource(entry);
    clipper->pushPolygonStage({{{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}}, false,
                              nullptr, false, 0, false, 0);
    const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
    const KvGeNurbCurve3d spline(3, 8, knots, 4, k.control.data(), nullptr);
    entry.destination().nurbsProc(spline);
    EXPECT_EQ(sink.splines, k.splines) << k.control[1].y;
    EXPECT_TRUE(sink.out.empty()) << k.control[1].y;
    // Every visible point of the curve lies on a piece, and every piece is visible.
    for (int i = 0; i <= 400; ++i) {
      const KvGePoint3d q = spline.evalPoint(i / 400.0);
      const bool inside = visible(q);
      bool near = false;
      for (const KvGeNurbCurve3d& piece : sink.pieces)
        for (int j = 0; j <= 400 && !near; ++j) {
          const KvGePoint3d r =
              piece.evalPoint(piece.startParam() + (piece.endParam() - piece.startParam()) * j / 400.0);
          near = r.distanceTo(q) < 0.05;
        }
      const double margin = std::min({std::fabs(q.x - 4), std::fabs(q.y - 4), q.x, q.y});
      if (margin > 0.1) EXPECT_EQ(near, inside) << k.control[1].y << " at " << i;
    }
    for (const KvGeNurbCurve3d& piece : sink.pieces)
      for (int j = 1; j < 20; ++j) {
        const KvGePoint3d r =
            piece.evalPoint(piece.startParam() + (piece.endParam() - piece.startParam()) * j / 20.0);
        EXPECT_TRUE(visible(KvGePoint3d(r.x + 1e-9, r.y + 1e-9, 0)) ||
                    visible(KvGePoint3d(r.x - 1e-9, r.y - 1e-9, 0)));
      }
    clipper->inputSide().detachSource(entry);
  }
}

// Records a shell with its edge and face attributes.
struct ShellSink : Sink {
  void shellProc(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                 const KvGiVertexData*) override {
    ++shells;
    points.assign(vertices, vertices + vertexCount);
    faces.assign(faceList, faceList + faceListSize);
    int32_t edges = 0;
    for (int32_t i = 0; i < faceListSize; i += std::abs(faceList[i]) + 1)
      edges += std::abs(faceList[i]);
    edgeColors.clear();
    visibility.clear();
    faceColors.clear();
    if (edgeData && edgeData->colors()) edgeColors.assign(edgeData->colors(), edgeData->colors() + edges);
    if (edgeData && edgeData->visibility())
      visibility.assign(edgeData->visibility(), edgeData->visibility() + edges);
    int32_t outers = 0;
    for (int32_t i = 0; i < faceListSize; i += std::abs(faceList[i]) + 1)
      outers += faceList[i] > 0;
    if (faceData && faceData->colors) faceColors.assign(faceData->colors, faceData->colors + outers);
  }
  int shells = 0;
  std::vector<KvGePoint3d> points;
  std::vector<int32_t> faces;
  std::vector<int16_t> edgeColors;
  std::vector<uint8_t> visibility;
  std::vector<int16_t> faceColors;
};

TEST(OrthoClipperEx, ClippedShellsKeepTheirAttributesAndHideTheCut) {
  kvgi_pipeline_test::Context context;
  ShellSink sink;
  KvGiConveyorEntryPoint entry;
  KvSmartPtr<KvGiOrthoClipperExImpl> clipper = KvRxObjectImpl<KvGiOrthoClipperExImpl>::createObject();
  clipper->setDrawContext(&context);
  clipper->outputSide().attachDestination(sink);
  clipper->inputSide().attachSource(entry);
  clipper->pushPolygonStage({{{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}}, false, nullptr,
                            false, 0, false, 0);
  // A inside, B over the reflex corner, C in the notch.
  const KvGePoint3d v[] = {{1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0},
                           {3, 2, 0}, {7, 2, 0}, {7, 6, 0}, {3, 6, 0},
                           {6, 6, 0}, {9, 6, 0}, {9, 9, 0}, {6, 9, 0}};
  const int32_t faceList[] = {4, 0, 1, 2, 3, 4, 4, 5, 6, 7, 4, 8, 9, 10, 11};
  int16_t edgeColors[12];
  for (int i = 0; i < 12; ++i)
    edgeColors[i] = static_cast<int16_t>(100 + i);
  const int16_t faceColors[] = {1, 2, 3};
  KvGiEdgeData edges;
  edges.setColors(edgeColors);
  KvGiFaceData faceData;
  faceData.colors = faceColors;
  entry.destination().shellProc(12, v, 15, faceList, &edges, &faceData, nullptr);
  ASSERT_EQ(sink.shells, 1);
  EXPECT_EQ(sink.faceColors, (std::vector<int16_t>{1, 2}));
  // Area by face: A whole (4) and the L-shaped rest of B (10).
  std::vector<double> areas;
  size_t edge = 0;
  int invisible = 0;
  for (size_t i = 0; i < sink.faces.size(); i += size_t(std::abs(sink.faces[i])) + 1) {
    const int32_t m = std::abs(sink.faces[i]);
    double twice = 0;
    for (int32_t k = 0; k < m; ++k) {
      const KvGePoint3d& a = sink.points[size_t(sink.faces[i + 1 + k])];
      const KvGePoint3d& b = sink.points[size_t(sink.faces[i + 1 + (k + 1) % m])];
      twice += a.x * b.y - b.x * a.y;
      // The input edge that holds this edge, found from the geometry: every input edge of the
      // face is tried.
      int found = -1;
      for (int e = 0; e < 12; ++e) {
        const int face = e / 4;
        const KvGePoint3d& p = v[faceList[face * 5 + 1 + e % 4]];
        const KvGePoint3d& q = v[faceList[face * 5 + 1 + (e + 1) % 4]];
        auto on = [&](const KvGePoint3d& x) {
          const KvGeVector3d d = q - p, w = x - p;
          const double cross = d.x * w.y - d.y * w.x;
          const double t = d.dotProduct(w) / d.dotProduct(d);
          return std::fabs(cross) < 1e-9 && t > -1e-9 && t < 1 + 1e-9;
        };
        if (on(a) && on(b)) found = e;
      }
      ASSERT_LT(edge, sink.visibility.size());
      if (found < 0) {
        EXPECT_EQ(sink.visibility[edge], 0) << "an edge along the boundary is drawn";
        EXPECT_EQ(sink.edgeColors[edge], 7);
        ++invisible;
      } else {
        EXPECT_EQ(sink.visibility[edge], 1);
        EXPECT_EQ(sink.edgeColors[edge], 100 + found);
      }
      ++edge;
    }
    areas.push_back(twice / 2);
  }
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_NEAR(areas[0], 4.0, 1e-12);
  EXPECT_NEAR(areas[1], 10.0, 1e-12);
  EXPECT_EQ(invisible, 2);
  // The kept square's corners are shared, not repeated.
  EXPECT_LE(sink.points.size(), 4u + 6u);
  EXPECT_EQ(clipper->clipStatus(), 8);

  // Removing one face whole is a change too: the rest comes out without it.
  sink.shells = 0;
  const int32_t twoFaces[] = {4, 0, 1, 2, 3, 4, 8, 9, 10, 11};
  entry.destination().shellProc(12, v, 10, twoFaces, nullptr, nullptr, nullptr);
  ASSERT_EQ(sink.shells, 1);
  EXPECT_EQ(sink.faces.size(), 5u);
  EXPECT_EQ(sink.points.size(), 4u);
  clipper->inputSide().detachSource(entry);
}

// A 3 x 3 mesh over [0, 6] x [0, 6] whose corner cell the L cuts: every mesh edge is drawn once
// in what is left, by the cells that keep it, with its own colour; cut edges are invisible.
TEST(OrthoClipperEx, ClippedMeshesDrawEachEdgeOnceWithItsAttributes) {
  kvgi_pipeline_test::Context context;
  ShellSink sink;
  KvGiConveyorEntryPoint entry;
  KvSmartPtr<KvGiOrthoClipperExImpl> clipper = KvRxObjectImpl<KvGiOrthoClipperExImpl>::createObject();
  clipper->setDrawContext(&context);
  clipper->outputSide().attachDestination(sink);
  clipper->inputSide().attachSource(entry);
  clipper->pushPolygonStage({{{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}}, false, nullptr,
                            false, 0, false, 0);
  std::vector<KvGePoint3d> grid;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      grid.emplace_back(3.0 * c, 3.0 * r, 0.0);
  // The mesh's edges, numbered row edges first, then column edges.
  std::vector<std::pair<KvGePoint3d, KvGePoint3d>> meshEdges;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 2; ++c)
      meshEdges.emplace_back(grid[size_t(r * 3 + c)], grid[size_t(r * 3 + c + 1)]);
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 2; ++r)
      meshEdges.emplace_back(grid[size_t(r * 3 + c)], grid[size_t((r + 1) * 3 + c)]);
  int16_t colors[12];
  for (int i = 0; i < 12; ++i)
    colors[i] = static_cast<int16_t>(200 + i);
  KvGiEdgeData edges;
  edges.setColors(colors);
  entry.destination().meshProc(3, 3, grid.data(), &edges, nullptr, nullptr);
  ASSERT_EQ(sink.shells, 1);
  std::vector<double> drawn(12, 0.0);
  size_t edge = 0;
  for (size_t i = 0; i < sink.faces.size(); i += size_t(std::abs(sink.faces[i])) + 1) {
    const int32_t m = std::abs(sink.faces[i]);
    for (int32_t k = 0; k < m; ++k, ++edge) {
      const KvGePoint3d& a = sink.points[size_t(sink.faces[i + 1 + k])];
      const KvGePoint3d& b = sink.points[size_t(sink.faces[i + 1 + (k + 1) % m])];
      if (!sink.visibility[edge]) continue;
      const int e = sink.edgeColors[edge] - 200;
      ASSERT_GE(e, 0);
      ASSERT_LT(e, 12);
      // The drawn edge lies on the mesh edge whose colour it carries.
      const KvGePoint3d& p = meshEdges[size_t(e)].first;
      const KvGePoint3d& q = meshEdges[size_t(e)].second;
      for (const KvGePoint3d* x : {&a, &b}) {
        const KvGeVector3d d = q - p, w = *x - p;
        EXPECT_NEAR(d.x * w.y - d.y * w.x, 0.0, 1e-9);
      }
      drawn[size_t(e)] += a.distanceTo(b);
    }
  }
  for (int e = 0; e < 12; ++e) {
    // The part of the mesh edge inside the L, by sampling.
    const KvGePoint3d& p = meshEdges[size_t(e)].first;
    const KvGePoint3d& q = meshEdges[size_t(e)].second;
    int in = 0;
    for (int k = 0; k < 3000; ++k) {
      const KvGePoint3d x = p + (q - p) * ((k + 0.5) / 3000);
      in += (x.x <= 4 || x.y <= 4) ? 1 : 0;
    }
    EXPECT_NEAR(drawn[size_t(e)], 3.0 * in / 3000, 2e-3) << "mesh edge " << e;
  }
  clipper->inputSide().detachSource(entry);
}

TEST(OrthoClipperEx, ABoundaryWhollyOutsideTheActiveOnesClipsEverything) {
  struct Case {
    std::vector<KvGePoint2d> second;
    bool inverted;
    bool allClipped;
  };
  const Case cases[] = {
      {{{6, 6}, {9, 6}, {9, 9}, {6, 9}}, false, true},      // in the notch
      {{{20, 0}, {30, 0}, {30, 5}}, false, true},           // far away
      {{{2, 2}, {3, 2}, {3, 3}, {2, 3}}, false, false},     // inside
      {{{3, 3}, {6, 3}, {6, 6}, {3, 6}}, false, false},     // over the reflex corner
      {{{6, 6}, {9, 6}, {9, 9}, {6, 9}}, true, false},      // inverted: keeps the L
  };
  const KvGePoint3d inside[] = {{1, 1, 0}, {2, 1, 0}};
  for (const Case& k : cases) {
    Node node;
    node.pushL();
    EXPECT_FALSE(node.clipper->isAllClipped());
    node.clipper->pushPolygonStage({k.second}, k.inverted, nullptr, false, 0, false, 0);
    EXPECT_EQ(node.clipper->isAllClipped(), k.allClipped) << k.second[0].x;
    node.in().polylineProc(2, inside, nullptr, nullptr, 0);
    // A segment of the L outside the inner square: drawn only when the inner one is inverted.
    const bool drawn = !node.sink.out.empty();
    EXPECT_EQ(drawn, k.inverted || (!k.allClipped && k.second[0].x <= 1)) << k.second[0].x;
    node.sink.out.clear();
    EXPECT_TRUE(node.clipper->popClipStage());
    EXPECT_FALSE(node.clipper->isAllClipped());
    node.in().polylineProc(2, inside, nullptr, nullptr, 0);
    EXPECT_EQ(node.sink.out.size(), 1u);
  }
}

// Planes already active bound the new boundary's prism too: a plane along the sweep with the
// boundary wholly behind it, or limits across the sweep that leave no depth, clip everything.
TEST(OrthoClipperEx, ABoundaryThatTheActivePlanesLeaveNothingOfClipsEverything) {
  auto plane = [](KvGePoint3d p, KvGeVector3d n) {
    KvGiClipPlaneDesc d;
    d.point = p;
    d.normal = n;
    return d;
  };
  struct Case {
    const char* what;
    std::vector<std::vector<KvGiClipPlaneDesc>> stages;
    bool allClipped;
    double z;  // of a segment inside the square, drawn unless all is clipped
  };
  const Case cases[] = {
      {"behind a plane along the sweep", {{plane({20, 0, 0}, {1, 0, 0})}}, true, 0},
      {"before a plane along the sweep", {{plane({20, 0, 0}, {-1, 0, 0})}}, false, 0},
      {"between limits that leave a depth", {{plane({0, 0, 5}, {0, 0, 1}), plane({0, 0, 8}, {0, 0, -1})}},
       false, 6},
      {"between limits of two stages that leave none",
       {{plane({0, 0, 5}, {0, 0, 1})}, {plane({0, 0, 3}, {0, 0, -1})}}, true, 4},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Node node;
    for (const auto& planes : k.stages) node.clipper->pushPlanesStage(planes, nullptr, 0);
    EXPECT_FALSE(node.clipper->isAllClipped());
    node.clipper->pushPolygonStage({{{0, 0}, {4, 0}, {4, 4}, {0, 4}}}, false, nullptr, false, 0,
                                   false, 0);
    EXPECT_EQ(node.clipper->isAllClipped(), k.allClipped);
    const KvGePoint3d inside[] = {{1, 1, k.z}, {2, 1, k.z}};
    node.in().polylineProc(2, inside, nullptr, nullptr, 0);
    EXPECT_EQ(node.sink.out.size(), k.allClipped ? 0u : 1u);
    EXPECT_TRUE(node.clipper->popClipStage());
    EXPECT_FALSE(node.clipper->isAllClipped());
  }
}

// The area of a convex polygon cut to another convex polygon (both counter-clockwise).
double convexOverlap(std::vector<KvGePoint2d> subject, const std::vector<KvGePoint2d>& clip) {
  for (size_t i = 0; i < clip.size() && !subject.empty(); ++i) {
    const KvGePoint2d& a = clip[i];
    const KvGePoint2d& b = clip[(i + 1) % clip.size()];
    auto side = [&](const KvGePoint2d& p) {
      return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    };
    std::vector<KvGePoint2d> next;
    for (size_t k = 0; k < subject.size(); ++k) {
      const KvGePoint2d& p = subject[k];
      const KvGePoint2d& q = subject[(k + 1) % subject.size()];
      const double sp = side(p), sq = side(q);
      if (sp >= 0) next.push_back(p);
      if ((sp >= 0) != (sq >= 0)) {
        const double t = sp / (sp - sq);
        next.emplace_back(p.x + t * (q.x - p.x), p.y + t * (q.y - p.y));
      }
    }
    subject.swap(next);
  }
  double twice = 0;
  for (size_t k = 0; k < subject.size(); ++k) {
    const KvGePoint2d& p = subject[k];
    const KvGePoint2d& q = subject[(k + 1) % subject.size()];
    twice += p.x * q.y - q.x * p.y;
  }
  return twice / 2;
}

// What one shell or mesh came out as.
struct ShellOut {
  int shells = 0, meshes = 0;
  std::vector<KvGePoint3d> points;
  std::vector<int32_t> faces;
  std::vector<int16_t> faceColors, edgeColors;
  std::vector<uint8_t> visibility;
  size_t vertexBlocks = 0;  // blocks of vertex records the clip space needed
};

// A shell of G x G unit squares (row by row, face i coloured i, edge j coloured j % 200) clipped
// by a convex boundary with budgets of one batch and of several: the outputs are the same field
// by field, keep the input's face order, and each face keeps the area of its square inside the
// boundary.
TEST(OrthoClipperEx, ShellsOverTheBudgetAreClippedInBatchesInFaceOrder) {
  constexpr int G = 20;
  std::vector<KvGePoint3d> vertices;
  for (int r = 0; r <= G; ++r)
    for (int c = 0; c <= G; ++c) vertices.emplace_back(c, r, 0);
  std::vector<int32_t> faceList;
  std::vector<int16_t> faceColors, edgeColors;
  for (int r = 0; r < G; ++r)
    for (int c = 0; c < G; ++c) {
      const int32_t i = r * (G + 1) + c;
      faceList.insert(faceList.end(), {4, i, i + 1, i + G + 2, i + G + 1});
      faceColors.push_back(static_cast<int16_t>(r * G + c));
    }
  for (int e = 0; e < 4 * G * G; ++e) edgeColors.push_back(static_cast<int16_t>(e % 200));
  struct Case {
    const char* what;
    std::vector<KvGePoint2d> boundary;
    bool wholeOutput;  // the shell is visible as it is
  };
  const Case cases[] = {
      {"rows below 7.5: kept, then cut, then removed", {{-1, -1}, {21, -1}, {21, 7.5}, {-1, 7.5}},
       false},
      {"rows above 7.5: removed, then cut, then kept", {{-1, 7.5}, {21, 7.5}, {21, 21}, {-1, 21}},
       false},
      {"rows 5 to 12 exactly: removed, kept, removed", {{-1, 5}, {21, 5}, {21, 12}, {-1, 12}},
       false},
      {"a diamond", {{10, 1.5}, {18.5, 10}, {10, 18.5}, {1.5, 10}}, false},
      {"all of it", {{-1, -1}, {21, -1}, {21, 21}, {-1, 21}}, true},
  };
  auto run = [&](const Case& k, uint32_t budgetBytes, bool mesh) {
    kvgi_pipeline_test::Context context;
    struct Out : Sink {
      void shellProc(int32_t vertexCount, const KvGePoint3d* v, int32_t faceListSize,
                     const int32_t* f, const KvGiEdgeData* ed, const KvGiFaceData* fd,
                     const KvGiVertexData*) override {
        ++got.shells;
        got.points.assign(v, v + vertexCount);
        got.faces.assign(f, f + faceListSize);
        int32_t edges = 0, outers = 0;
        for (int32_t i = 0; i < faceListSize; i += std::abs(f[i]) + 1) {
          edges += std::abs(f[i]);
          outers += f[i] > 0;
        }
        if (ed && ed->colors()) got.edgeColors.assign(ed->colors(), ed->colors() + edges);
        if (ed && ed->visibility())
          got.visibility.assign(ed->visibility(), ed->visibility() + edges);
        if (fd && fd->colors) got.faceColors.assign(fd->colors, fd->colors + outers);
      }
      void meshProc(int32_t, int32_t, const KvGePoint3d*, const KvGiEdgeData*,
                    const KvGiFaceData*, const KvGiVertexData*) override {
        ++got.meshes;
      }
      ShellOut got;
    } sink;
    KvGiConveyorEntryPoint entry;
    KvSmartPtr<KvGiOrthoClipperExImpl> clipper =
        KvRxObjectImpl<KvGiOrthoClipperExImpl>::createObject();
    clipper->setDrawContext(&context);
    clipper->outputSide().attachDestination(sink);
    clipper->inputSide().attachSource(entry);
    if (budgetBytes) clipper->setMemoryLimit(0, budgetBytes);
    clipper->pushPolygonStage({k.boundary}, false, nullptr, false, 0, false, 0);
    KvGiEdgeData edges;
    edges.setColors(edgeColors.data());
    KvGiFaceData faces;
    faces.colors = faceColors.data();
    if (mesh)
      entry.destination().meshProc(G + 1, G + 1, vertices.data(), &edges, &faces, nullptr);
    else
      entry.destination().shellProc(static_cast<int32_t>(vertices.size()), vertices.data(),
                                    static_cast<int32_t>(faceList.size()), faceList.data(),
                                    &edges, &faces, nullptr);
    clipper->inputSide().detachSource(entry);
    sink.got.vertexBlocks = clipper->clipSpace().vertexPool().blockCount();
    return sink.got;
  };
  for (const Case& k : cases) {
    for (bool mesh : {false, true}) {
      const ShellOut one = run(k, 0, mesh);
      if (k.wholeOutput) {
        // The input itself goes on, in its own kind, whatever the budget.
        for (uint32_t bytes : {0u, 100u * 112u}) {
          const ShellOut whole = bytes ? run(k, bytes, mesh) : one;
          EXPECT_EQ(whole.meshes, mesh ? 1 : 0) << k.what;
          EXPECT_EQ(whole.shells, mesh ? 0 : 1) << k.what;
          if (!mesh) {
            EXPECT_EQ(whole.faces, faceList) << k.what;
            EXPECT_EQ(whole.points, vertices) << k.what;
          }
        }
        continue;
      }
      ASSERT_EQ(one.shells, 1) << k.what;
      // Each face's area is that of its square inside the boundary, in face order.
      std::vector<double> want(size_t(G * G));
      for (int r = 0; r < G; ++r)
        for (int c = 0; c < G; ++c)
          want[size_t(r * G + c)] =
              convexOverlap({{double(c), double(r)}, {c + 1.0, double(r)}, {c + 1.0, r + 1.0},
                             {double(c), r + 1.0}},
                            k.boundary);
      std::vector<double> got(size_t(G * G), 0.0);
      size_t outer = 0;
      int last = -1;
      for (size_t i = 0; i < one.faces.size(); i += size_t(std::abs(one.faces[i])) + 1) {
        ASSERT_GT(one.faces[i], 0) << k.what;
        ASSERT_LT(outer, one.faceColors.size());
        const int face = one.faceColors[outer++];
        EXPECT_GE(face, last) << k.what << ": faces out of order";
        last = face;
        Primitive p;
        p.points = one.points;
        p.faces.assign(one.faces.begin() + long(i),
                       one.faces.begin() + long(i) + std::abs(one.faces[i]) + 1);
        got[size_t(face)] += shellArea(p);
      }
      for (size_t f = 0; f < want.size(); ++f)
        EXPECT_NEAR(got[f], want[f], 1e-9) << k.what << " face " << f << (mesh ? " (mesh)" : "");
      // Batches of 100 and of 230 vertices (25 and 58 faces) give the same shell as one batch.
      for (uint32_t units : {100u, 230u}) {
        const ShellOut some = run(k, units * 112, mesh);
        ASSERT_EQ(some.shells, 1) << k.what << " " << units;
        EXPECT_EQ(some.faces, one.faces) << k.what << " " << units;
        EXPECT_EQ(some.faceColors, one.faceColors) << k.what << " " << units;
        EXPECT_EQ(some.edgeColors, one.edgeColors) << k.what << " " << units;
        EXPECT_EQ(some.visibility, one.visibility) << k.what << " " << units;
        // The records in use are bounded by the batch, not by the shell.
        EXPECT_LT(some.vertexBlocks, one.vertexBlocks) << k.what << " " << units;
        if (units == 100) EXPECT_LE(some.vertexBlocks, 3u) << k.what << " " << one.vertexBlocks;
        ASSERT_EQ(some.points.size(), one.points.size()) << k.what << " " << units;
        for (size_t i = 0; i < one.points.size(); ++i)
          EXPECT_EQ(some.points[i], one.points[i]) << k.what << " " << units << " " << i;
      }
    }
  }
}

TEST(OrthoClipperEx, MemoryBudgetIsKeptInUnitsOfOneVertexRecord) {
  Node node;
  EXPECT_EQ(node.clipper->memoryLimit(0), 468114u * 112u);
  node.clipper->setMemoryLimit(0, 5000);
  EXPECT_EQ(node.clipper->memoryLimit(0), 11200u);
  node.clipper->setMemoryLimit(0, 1000 * 112 + 111);
  EXPECT_EQ(node.clipper->memoryLimit(0), 1000u * 112u);
  try {
    node.clipper->setMemoryLimit(1, 5000);
    ADD_FAILURE() << "kind 1 accepted";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidIndex);
  }
  EXPECT_EQ(node.clipper->memoryLimit(0), 1000u * 112u);
  try {
    node.clipper->memoryLimit(1);
    ADD_FAILURE() << "kind 1 read";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidIndex);
  }
}

// Polygons cut by the boundary come out as the shell of what is left, with the traits saying a
// polygon is passing while it is sent; a closing point that repeats the first is dropped first;
// an extruded polygon is a closed prism whose edges are each drawn once, by its caps and by one
// side per upright edge, while the edges made along the boundary are invisible.
TEST(OrthoClipperEx, CutPolygonsAndPrismsComeOutAsShells) {
  struct Seg {
    KvGePoint3d a, b;
  };
  auto same = [](const Seg& s, const Seg& t) {
    return (s.a.distanceTo(t.a) < 1e-9 && s.b.distanceTo(t.b) < 1e-9) ||
           (s.a.distanceTo(t.b) < 1e-9 && s.b.distanceTo(t.a) < 1e-9);
  };
  struct Case {
    const char* what;
    std::vector<KvGePoint3d> points;
    bool extruded;
    const char* kind;
    double area;               // of the shell's faces, or 0
    std::vector<Seg> visible;  // every visible edge of the shell, once each
  };
  const Case cases[] = {
      {"a square over the L's long arm's end", {{8, 1, 0}, {12, 1, 0}, {12, 3, 0}, {8, 3, 0}},
       false, "shell", 4.0,
       {{{8, 1, 0}, {10, 1, 0}}, {{8, 3, 0}, {8, 1, 0}}, {{10, 3, 0}, {8, 3, 0}}}},
      {"the same square closed on its first point",
       {{8, 1, 0}, {12, 1, 0}, {12, 3, 0}, {8, 3, 0}, {8, 1, 0}, {8, 1, 0}}, false, "shell", 4.0,
       {{{8, 1, 0}, {10, 1, 0}}, {{8, 3, 0}, {8, 1, 0}}, {{10, 3, 0}, {8, 3, 0}}}},
      {"the square as a prism two high", {{8, 1, 0}, {12, 1, 0}, {12, 3, 0}, {8, 3, 0}}, true,
       "shell", 0.0,
       {{{8, 1, 0}, {10, 1, 0}}, {{8, 3, 0}, {8, 1, 0}}, {{10, 3, 0}, {8, 3, 0}},
        {{8, 1, 2}, {10, 1, 2}}, {{8, 3, 2}, {8, 1, 2}}, {{10, 3, 2}, {8, 3, 2}},
        {{8, 1, 0}, {8, 1, 2}}, {{8, 3, 0}, {8, 3, 2}}}},
      {"three points closing on the first: a line", {{-2, 1, 0}, {8, 1, 0}, {-2, 1, 0}}, false,
       "polyline", 0.0, {}},
      {"inside the L: the polygon itself", {{1, 1, 0}, {3, 1, 0}, {3, 3, 0}}, false, "polygon",
       0.0, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    kvgi_pipeline_test::Context context;
    struct Out : Sink {
      void shellProc(int32_t vertexCount, const KvGePoint3d* v, int32_t faceListSize,
                     const int32_t* f, const KvGiEdgeData* ed, const KvGiFaceData* fd,
                     const KvGiVertexData* vd) override {
        Sink::shellProc(vertexCount, v, faceListSize, f, ed, fd, vd);
        flagsSeen = traits ? traits->getDrawFlags() : 0;
        visibility.clear();
        int32_t edges = 0;
        for (int32_t i = 0; i < faceListSize; i += std::abs(f[i]) + 1) edges += std::abs(f[i]);
        if (ed && ed->visibility()) visibility.assign(ed->visibility(), ed->visibility() + edges);
      }
      KvGiSubEntityTraits* traits = nullptr;
      uint32_t flagsSeen = 0;
      std::vector<uint8_t> visibility;
    } sink;
    sink.traits = &context.traits();
    KvGiConveyorEntryPoint entry;
    KvSmartPtr<KvGiOrthoClipperExImpl> clipper =
        KvRxObjectImpl<KvGiOrthoClipperExImpl>::createObject();
    clipper->setDrawContext(&context);
    clipper->outputSide().attachDestination(sink);
    clipper->inputSide().attachSource(entry);
    clipper->pushPolygonStage({{{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}}, false,
                              nullptr, false, 0, false, 0);
    const KvGeVector3d up(0, 0, 2);
    context.traits().assignDrawFlags(0x4);
    entry.destination().polygonProc(static_cast<int32_t>(k.points.size()), k.points.data(),
                                    nullptr, k.extruded ? &up : nullptr);
    clipper->inputSide().detachSource(entry);
    EXPECT_EQ(context.traits().getDrawFlags(), 0x4u) << "the flag is put back";
    ASSERT_EQ(sink.out.size(), 1u);
    const Primitive& p = sink.out[0];
    EXPECT_EQ(p.kind, k.kind);
    if (p.kind == "polyline") {
      ASSERT_EQ(p.points.size(), 2u);
      EXPECT_LE(p.points[0].distanceTo(KvGePoint3d(0, 1, 0)), 1e-9);
      EXPECT_LE(p.points[1].distanceTo(KvGePoint3d(8, 1, 0)), 1e-9);
    }
    if (p.kind != "shell") continue;
    EXPECT_EQ(sink.flagsSeen, 0x4u | KvGiGeometrySimplifier::kDrawPolygonPassing);
    if (k.area > 0) EXPECT_NEAR(shellArea(p), k.area, 1e-9);
    // Each visible edge is one of the expected edges, and each expected edge is drawn once.
    std::vector<int> drawn(k.visible.size(), 0);
    size_t e = 0;
    for (size_t i = 0; i < p.faces.size(); i += size_t(std::abs(p.faces[i])) + 1) {
      const int32_t m = std::abs(p.faces[i]);
      for (int32_t j = 0; j < m; ++j, ++e) {
        const Seg s{p.points[size_t(p.faces[i + 1 + j])],
                    p.points[size_t(p.faces[i + 1 + (j + 1) % m])]};
        ASSERT_LT(e, sink.visibility.size());
        if (!sink.visibility[e]) continue;
        bool known = false;
        for (size_t w = 0; w < k.visible.size(); ++w)
          if (same(s, k.visible[w])) {
            ++drawn[w];
            known = true;
          }
        EXPECT_TRUE(known) << "a visible edge from " << s.a.x << "," << s.a.y << "," << s.a.z
                           << " to " << s.b.x << "," << s.b.y << "," << s.b.z;
      }
    }
    for (size_t w = 0; w < k.visible.size(); ++w) EXPECT_EQ(drawn[w], 1) << "edge " << w;
  }
}

// Loop modes decide which loops are holes: nesting (mode 1, given by hand for each case), the
// signs (2), the orientation (3, 4); the region is where outers outnumber the holes around a
// point. Merged loops are read by the even-odd rule (5) or folded in order, a loop of the first
// one's kind uniting and one of the other kind taking away (6). Checked point by point and by
// lines drawn across the stage, whose pieces must end where the reading of the loops changes.
TEST(OrthoClipperEx, LoopModesDecideTheHolesOfAPolygonStage) {
  using Loop = std::vector<KvGePoint2d>;
  auto square = [](double x0, double y0, double x1, double y1, bool clockwise) {
    Loop l = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    if (clockwise) std::reverse(l.begin(), l.end());
    return l;
  };
  struct Case {
    const char* what;
    std::vector<Loop> loops;
    std::vector<int32_t> signs;
    std::vector<int> nestedHole;  // of the loops the stage keeps
  };
  const Case cases[] = {
      {"an outer square and a concentric hole", {square(0, 0, 10, 10, false), square(2, 2, 8, 8, false)},
       {1, -1}, {0, 1}},
      {"an outer square and a concentric clockwise hole",
       {square(0, 0, 10, 10, false), square(2, 2, 8, 8, true)}, {1, -1}, {0, 1}},
      {"the hole listed first", {square(2, 2, 8, 8, true), square(0, 0, 10, 10, false)}, {-1, 1}, {1, 0}},
      {"two overlapping squares", {square(0, 0, 4, 4, false), square(3, 3, 7, 7, false)}, {1, 1}, {0, 0}},
      {"three nested squares",
       {square(0, 0, 10, 10, false), square(2, 2, 8, 8, false), square(4, 4, 6, 6, false)},
       {1, -1, 1}, {0, 1, 0}},
      {"a clockwise hole and an island beside it",
       {square(0, 0, 10, 10, false), square(2, 2, 4, 4, true), square(6, 6, 8, 8, false)},
       {1, -1, 1}, {0, 1, 1}},
      {"a hole that lies outside", {square(0, 0, 10, 10, false), square(2, 2, 8, 8, false),
                                    square(12, 0, 14, 2, false)},
       {1, -1, -1}, {0, 1, 0}},
      {"a hole between two overlapping outers",
       {square(0, 0, 6, 6, false), square(2, 2, 8, 8, true), square(4, 4, 10, 10, false)},
       {1, -1, 1}, {0, 0, 0}},
      {"one loop crossing itself", {{{0, 0}, {6, 6}, {6, 0}, {0, 6}}}, {1}, {0}},
      {"corners, a stray point and a clockwise square",
       {{{5, 5}, {1, 1}}, {{9, 9}}, square(3, 0, 9, 3, true)}, {1, 1, 1}, {0, 0}},
  };
  auto contains = [](const Loop& loop, const KvGePoint2d& q) {
    bool in = false;
    for (size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++)
      if ((loop[i].y > q.y) != (loop[j].y > q.y) &&
          q.x < loop[i].x + (loop[j].x - loop[i].x) * (q.y - loop[i].y) / (loop[j].y - loop[i].y))
        in = !in;
    return in;
  };
  for (const Case& k : cases) {
    // The loops as the stage reads them: corners made a rectangle, single points dropped.
    std::vector<Loop> loops;
    std::vector<int32_t> signs;
    for (size_t i = 0; i < k.loops.size(); ++i) {
      if (k.loops[i].size() < 2) continue;
      const Loop& l = k.loops[i];
      loops.push_back(l.size() == 2 ? square(std::min(l[0].x, l[1].x), std::min(l[0].y, l[1].y),
                                             std::max(l[0].x, l[1].x), std::max(l[0].y, l[1].y),
                                             false)
                                    : l);
      signs.push_back(k.signs[i]);
    }
    ASSERT_EQ(k.nestedHole.size(), loops.size()) << k.what;
    for (int32_t mode = 0; mode <= 6; ++mode)
      for (bool inverted : {false, true}) {
        SCOPED_TRACE(testing::Message() << k.what << ", mode " << mode << (inverted ? ", inverted" : ""));
        std::vector<int> hole(loops.size(), 0);
        for (size_t i = 0; i < loops.size(); ++i) {
          double twice = 0;
          for (size_t a = 0; a < loops[i].size(); ++a) {
            const KvGePoint2d& p = loops[i][a];
            const KvGePoint2d& q = loops[i][(a + 1) % loops[i].size()];
            twice += p.x * q.y - q.x * p.y;
          }
          if (mode == 1) hole[i] = k.nestedHole[i];
          if (mode == 2 || mode == 6) hole[i] = signs[i] < 0;
          if (mode == 3 || mode == 4) hole[i] = twice <= 0;
        }
        auto wanted = [&](const KvGePoint2d& q) {
          bool in = false;
          if ((mode == 5 || mode == 6) && signs[0] < 0) {
            // Merged loops are read as the first loop's kind: all holes, nothing is kept.
          } else if (mode == 5 || loops.size() == 1) {
            for (const Loop& l : loops) in = in != contains(l, q);
          } else if (mode == 6) {
            in = contains(loops[0], q);
            for (size_t i = 1; i < loops.size(); ++i)
              if (contains(loops[i], q)) in = signs[i] > 0;
          } else {
            int winding = 0;
            for (size_t i = 0; i < loops.size(); ++i)
              if (contains(loops[i], q)) winding += hole[i] ? -1 : 1;
            in = winding > 0;
          }
          return in != inverted;
        };
        Node node;
        node.clipper->pushPolygonStage(k.loops, k.signs, mode, inverted, nullptr, false, 0, false, 0);
        int checked = 0;
        for (double x = -0.875; x < 15; x += 0.25)
          for (double y = -0.875; y < 11; y += 0.25) {
            bool onEdge = false;
            for (const Loop& l : loops)
              for (size_t a = 0; a < l.size() && !onEdge; ++a) {
                const KvGePoint2d& p = l[a];
                const KvGePoint2d& q = l[(a + 1) % l.size()];
                const double dx = q.x - p.x, dy = q.y - p.y;
                const double t = std::max(0.0, std::min(1.0, ((x - p.x) * dx + (y - p.y) * dy) /
                                                                 (dx * dx + dy * dy)));
                onEdge = std::hypot(p.x + t * dx - x, p.y + t * dy - y) < 1e-6;
              }
            if (onEdge) continue;
            ASSERT_EQ(node.clipper->checkPointVisibility(KvGePoint3d(x, y, 0)) == 1, wanted({x, y}))
                << "at " << x << ", " << y;
            ++checked;
          }
        EXPECT_GT(checked, 2000);
        // Lines across: the pieces kept are the runs between the crossings with the loops' edges
        // whose middles the reading keeps.
        for (double y = -0.63; y < 11; y += 0.5) {
          std::vector<double> cuts = {-1.0, 15.0};
          for (const Loop& l : loops)
            for (size_t a = 0; a < l.size(); ++a) {
              const KvGePoint2d& p = l[a];
              const KvGePoint2d& q = l[(a + 1) % l.size()];
              if ((p.y > y) != (q.y > y)) cuts.push_back(p.x + (q.x - p.x) * (y - p.y) / (q.y - p.y));
            }
          std::sort(cuts.begin(), cuts.end());
          std::vector<std::pair<double, double>> want;
          for (size_t c = 0; c + 1 < cuts.size(); ++c) {
            if (cuts[c + 1] - cuts[c] < 1e-9 || !wanted({(cuts[c] + cuts[c + 1]) / 2, y})) continue;
            if (!want.empty() && std::fabs(want.back().second - cuts[c]) < 1e-9)
              want.back().second = cuts[c + 1];
            else
              want.emplace_back(cuts[c], cuts[c + 1]);
          }
          node.sink.out.clear();
          const KvGePoint3d across[] = {{-1, y, 0}, {15, y, 0}};
          node.in().polylineProc(2, across, nullptr, nullptr, 5);
          std::vector<std::pair<double, double>> got;
          for (const Primitive& p : node.sink.out) {
            ASSERT_EQ(p.kind, "polyline");
            ASSERT_GE(p.points.size(), 2u);
            got.emplace_back(std::min(p.points.front().x, p.points.back().x),
                             std::max(p.points.front().x, p.points.back().x));
          }
          std::sort(got.begin(), got.end());
          ASSERT_EQ(got.size(), want.size()) << "line y = " << y;
          for (size_t w = 0; w < want.size(); ++w) {
            EXPECT_NEAR(got[w].first, want[w].first, 1e-9) << "line y = " << y;
            EXPECT_NEAR(got[w].second, want[w].second, 1e-9) << "line y = " << y;
          }
        }
      }
  }
}

// An image is cut by its boundary and stays an image: one image of the same picture per piece,
// its boundary in image coordinates, holes bridged into it.
TEST(OrthoClipperEx, RasterImagesComeOutAsImagesOfWhatIsLeft) {
  KvSmartPtr<KvGiRasterImageBuffer> picture = KvGiRasterImageBuffer::createNew();
  picture->setSize(10, 6);
  struct Images : Sink {
    void rasterImageProc(const KvGePoint3d& o, const KvGeVector3d&, const KvGeVector3d&,
                         const KvGiRasterImage* image, int32_t count, const KvGePoint2d* b, bool,
                         double, double, double) override {
      seen.push_back(image);
      origins.push_back(o);
      boundaries.emplace_back(b, b + count);
    }
    std::vector<const KvGiRasterImage*> seen;
    std::vector<KvGePoint3d> origins;
    std::vector<std::vector<KvGePoint2d>> boundaries;
  };
  auto area = [](const std::vector<KvGePoint2d>& p) {
    double twice = 0;
    for (size_t i = 0; i < p.size(); ++i)
      twice += p[i].x * p[(i + 1) % p.size()].y - p[(i + 1) % p.size()].x * p[i].y;
    return std::fabs(twice) / 2;
  };
  // The image covers world x 0.5 .. 10.5, y -0.5 .. 5.5 (image x = world x - 0.5,
  // image y = 5.5 - world y).
  struct Case {
    const char* what;
    std::vector<KvGePoint2d> boundary;  // in image coordinates; none: the whole image
    std::vector<std::vector<KvGePoint2d>> stage;
    bool inverted;
    int images;           // -1: the input itself
    double area;          // of the boundary sent, in pixels
  };
  const Case cases[] = {
      {"the right half", {}, {{{5.5, -10}, {20, -10}, {20, 10}, {5.5, 10}}}, false, 1, 30.0},
      {"corners, a quarter", {{0, 0}, {4, 2}}, {{{-5, 3.5}, {2.5, 3.5}, {2.5, 9}, {-5, 9}}}, false, 1,
       4.0},
      {"a hole in the middle", {}, {{{4.5, 1.5}, {6.5, 1.5}, {6.5, 3.5}, {4.5, 3.5}}}, true, 1,
       56.0},
      {"split in two", {}, {{{4.5, -10}, {6.5, -10}, {6.5, 10}, {4.5, 10}}}, true, 2, 48.0},
      {"wholly inside", {}, {{{-5, -5}, {20, -5}, {20, 20}, {-5, 20}}}, false, -1, 0.0},
      {"wholly outside", {}, {{{30, 30}, {40, 30}, {40, 40}, {30, 40}}}, false, 0, 0.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    kvgi_pipeline_test::Context context;
    Images sink;
    KvGiConveyorEntryPoint entry;
    KvSmartPtr<KvGiOrthoClipperExImpl> clipper =
        KvRxObjectImpl<KvGiOrthoClipperExImpl>::createObject();
    clipper->setDrawContext(&context);
    clipper->outputSide().attachDestination(sink);
    clipper->inputSide().attachSource(entry);
    clipper->pushPolygonStage(k.stage, k.inverted, nullptr, false, 0, false, 0);
    entry.destination().rasterImageProc(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0),
                                        KvGeVector3d(0, 1, 0), picture.get(),
                                        static_cast<int32_t>(k.boundary.size()),
                                        k.boundary.empty() ? nullptr : k.boundary.data(), false,
                                        50, 50, 0);
    clipper->inputSide().detachSource(entry);
    if (k.images < 0) {
      ASSERT_EQ(sink.seen.size(), 1u);
      EXPECT_TRUE(sink.boundaries[0].empty()) << "the input itself";
      continue;
    }
    ASSERT_EQ(int(sink.seen.size()), k.images);
    double total = 0;
    for (size_t i = 0; i < sink.seen.size(); ++i) {
      EXPECT_EQ(sink.seen[i], picture.get());
      EXPECT_EQ(sink.origins[i], KvGePoint3d(0, 0, 0));
      total += area(sink.boundaries[i]);
      // Every boundary point lies on the image and where the stage keeps it.
      for (const KvGePoint2d& p : sink.boundaries[i]) {
        EXPECT_GE(p.x, -1e-9);
        EXPECT_LE(p.x, 10 + 1e-9);
        EXPECT_GE(p.y, -1e-9);
        EXPECT_LE(p.y, 6 + 1e-9);
      }
    }
    EXPECT_NEAR(total, k.area, 1e-9);
  }
}

// Text is clipped by what it is drawn as (here the box of quick text, one unit per character):
// inside it goes on as text, outside it goes, across the boundary it goes on as the pieces of
// its tessellation that are left, and the status says which.
TEST(OrthoClipperEx, TextPassesWholeOrAsWhatIsLeftOfItsTessellation) {
  struct QuickText : KvGiDummyContext<KvGiContext> {
    bool quickTextEnabled() const override { return true; }
    void textBox(const KvGiTextStyle&, const KvChar*, int32_t length, uint32_t, KvGePoint3d& mn,
                 KvGePoint3d& mx, KvGePoint3d* end) override {
      mn = KvGePoint3d(0, 0, 0);
      mx = KvGePoint3d(length, 1, 0);
      if (end) *end = mx;
    }
  };
  struct Texts : Sink {
    void textProc(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&, const KvChar*,
                  int32_t, bool, const KvGiTextStyle*, const KvGeVector3d*) override {
      ++texts;
    }
    void textProc2(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&, const KvChar*,
                   int32_t, bool, const KvGiTextStyle*, const KvGeVector3d*,
                   const KvGePoint3d*) override {
      ++texts;
    }
    int texts = 0;
  };
  struct Case {
    const char* what;
    KvGePoint3d at;
    int texts;
    double area;  // of what is left of the box, when cut
    int32_t status;
  };
  const Case cases[] = {
      {"inside the L", {1, 1, 0}, 1, 0.0, 0},
      {"in the notch", {6, 6, 0}, 0, 0.0, 16},
      {"across the arm's end", {8, 1, 0}, 0, 2.0, 8},
      {"over the reflex corner", {3, 3.5, 0}, 0, 2.5, 8},
  };
  for (bool second : {false, true})
    for (const Case& k : cases) {
      SCOPED_TRACE(testing::Message() << k.what << (second ? " (second form)" : ""));
      kvgi_pipeline_test::Context context;
      KvStaticRxObject<QuickText> quick;
      context.drawContext_ = &quick;
      Texts sink;
      KvGiConveyorEntryPoint entry;
      KvSmartPtr<KvGiOrthoClipperExImpl> clipper =
          KvRxObjectImpl<KvGiOrthoClipperExImpl>::createObject();
      clipper->setDrawContext(&context);
      clipper->outputSide().attachDestination(sink);
      clipper->inputSide().attachSource(entry);
      clipper->pushPolygonStage({{{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}}, false,
                                nullptr, false, 0, false, 0);
      const KvGiTextStyle style;
      const KvChar text[] = u"ABCD";
      if (second)
        entry.destination().textProc2(k.at, KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), text, 4,
                                      false, &style, nullptr, nullptr);
      else
        entry.destination().textProc(k.at, KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), text, 4,
                                     false, &style, nullptr);
      clipper->inputSide().detachSource(entry);
      EXPECT_EQ(sink.texts, k.texts);
      EXPECT_EQ(clipper->clipStatus(), k.status);
      double area = 0;
      for (const Primitive& p : sink.out) {
        EXPECT_EQ(p.kind, "shell");
        area += shellArea(p);
        for (const KvGePoint3d& q : p.points)
          EXPECT_TRUE(q.x >= -1e-9 && q.y >= -1e-9 && (q.x <= 4 + 1e-9 || q.y <= 4 + 1e-9));
      }
      EXPECT_NEAR(area, k.area, 1e-9);
      if (k.texts) EXPECT_TRUE(sink.out.empty()) << "text sent whole and as pieces";
    }
}

// A limit read as NaN makes no plane (the clip space refuses one) and an infinite one leaves
// all or nothing; the loops still clip, and a finite limit beside them still holds.
TEST(OrthoClipperEx, LimitsThatAreNotFiniteAreLeftOut) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double lower, upper;
    bool atFive, atZero;  // whether (5, 5, z) is visible
  };
  for (const Case& k : {Case{nan, nan, true, true}, Case{-inf, inf, true, true},
                        Case{nan, 2.0, false, true}, Case{inf, 7.0, false, false},
                        Case{1.0, -inf, false, false}}) {
    SCOPED_TRACE(testing::Message() << k.lower << " " << k.upper);
    Node node;
    node.clipper->pushPolygonStage({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, false, nullptr, true,
                                   k.lower, true, k.upper);
    EXPECT_EQ(node.clipper->checkPointVisibility(KvGePoint3d(5, 5, 5)), k.atFive ? 1 : -1);
    EXPECT_EQ(node.clipper->checkPointVisibility(KvGePoint3d(5, 5, 0)), k.atZero ? 1 : -1);
    EXPECT_EQ(node.clipper->checkPointVisibility(KvGePoint3d(15, 5, 0)), -1);
  }
  // A loop with a coordinate that is not finite bounds nothing; the other loops still clip.
  Node node;
  node.clipper->pushPolygonStage({{{0, 0}, {10, 0}, {nan, 10}, {0, 10}},
                                  {{20, 0}, {30, 0}, {30, 10}, {20, 10}}},
                                 false, nullptr, false, 0, false, 0);
  EXPECT_EQ(node.clipper->checkPointVisibility(KvGePoint3d(5, 5, 0)), -1);
  EXPECT_EQ(node.clipper->checkPointVisibility(KvGePoint3d(25, 5, 0)), 1);
}

// Shells as they arrive, with what the tests of swept bands and replayed pieces look at: edge
// visibilities, vertex normals and the draw flags in force when each shell came.
struct ShellsSeen : Sink {
  explicit ShellsSeen(const kvgi_pipeline_test::Context* context = nullptr) : context(context) {}
  struct Shell {
    std::vector<KvGePoint3d> points;
    std::vector<int32_t> faces;
    std::vector<uint8_t> visibility;
    std::vector<KvGeVector3d> normals;
    uint32_t drawFlags = 0;
  };
  void shellProc(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData* edgeData, const KvGiFaceData* f,
                 const KvGiVertexData* vertexData) override {
    Sink::shellProc(vertexCount, vertices, faceListSize, faceList, edgeData, f, vertexData);
    Shell s;
    s.points.assign(vertices, vertices + vertexCount);
    s.faces.assign(faceList, faceList + faceListSize);
    int32_t edges = 0;
    for (int32_t i = 0; i < faceListSize; i += std::abs(faceList[i]) + 1)
      edges += std::abs(faceList[i]);
    if (edgeData && edgeData->visibility())
      s.visibility.assign(edgeData->visibility(), edgeData->visibility() + edges);
    if (vertexData && vertexData->normals)
      s.normals.assign(vertexData->normals, vertexData->normals + vertexCount);
    if (context) s.drawFlags = context->traits_.data.drawFlags;
    shells.push_back(s);
  }
  void ttfPolyDrawProc(int32_t, const KvGePoint3d*, int32_t, const int32_t*, const uint8_t*,
                       const KvGiFaceData*) override {
    ++glyphs;
  }
  const kvgi_pipeline_test::Context* context;
  std::vector<Shell> shells;
  int glyphs = 0;
};

// The area of every face of a shell, whatever plane it lies in (Newell's normal).
double faceArea3d(const ShellsSeen::Shell& s) {
  double area = 0.0;
  for (size_t i = 0; i < s.faces.size(); i += size_t(std::abs(s.faces[i])) + 1) {
    const int32_t m = std::abs(s.faces[i]);
    KvGeVector3d twice;
    for (int32_t k = 0; k < m; ++k) {
      const KvGePoint3d& a = s.points[size_t(s.faces[i + 1 + size_t(k)])];
      const KvGePoint3d& b = s.points[size_t(s.faces[i + 1 + size_t((k + 1) % m)])];
      twice += KvGeVector3d(a.x, a.y, a.z).cross(KvGeVector3d(b.x, b.y, b.z));
    }
    area += twice.length() / 2 * (s.faces[i] < 0 ? -1 : 1);
  }
  return area;
}

// A polyline swept along its extrusion is a band of faces. Cut by the boundary it comes out as
// one shell of what is left: every upright edge where two faces meet is drawn by one face only,
// edges made along the boundary are not drawn, and in the shaded modes the band carries vertex
// normals smooth across its joints (the two ends of a closed band meet too). Visible as a whole
// it goes on as the polyline it was.
TEST(OrthoClipperEx, ExtrudedPolylinesAreClippedAsTheBandTheySweep) {
  const double r = std::sqrt(0.5);
  struct Case {
    const char* what;
    std::vector<KvGePoint3d> points;
    KvGeVector3d extrusion;
    int32_t renderMode;
    double area;                   // of what is left of the band
    std::vector<KvGePoint2d> joints;  // uprights that two faces of the band share
    // Expected at input points, with the number of shell vertices there (each input point
    // and its swept copy; a closed band's first and last points coincide).
    std::vector<std::tuple<KvGePoint2d, KvGeVector3d, int>> normals;
  };
  const Case cases[] = {
      {"open, cut at x = 0, flat",
       {{-2, 2, 0}, {6, 2, 0}, {6, 8, 0}},
       {0, 0, 3},
       0,
       36.0,
       {{6, 2}},
       {}},
      {"open, cut at x = 0, shaded",
       {{-2, 2, 0}, {6, 2, 0}, {6, 8, 0}},
       {0, 0, 3},
       4,
       36.0,
       {{6, 2}},
       {{{6, 2}, {r, -r, 0}, 2}, {{6, 8}, {1, 0, 0}, 2}}},
      {"closed ring, cut at x = 10, shaded",
       {{2, 2, 0}, {12, 2, 0}, {12, 8, 0}, {2, 8, 0}, {2, 2, 0}},
       {0, 0, 1},
       6,
       8 + 6 + 8,
       {{2, 2}, {2, 8}},
       {{{2, 2}, {-r, -r, 0}, 4}, {{2, 8}, {-r, r, 0}, 2}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    kvgi_pipeline_test::Context context;
    ShellsSeen sink(&context);
    KvGiConveyorEntryPoint entry;
    KvSmartPtr<KvGiOrthoClipperExImpl> clipper =
        KvRxObjectImpl<KvGiOrthoClipperExImpl>::createObject();
    clipper->setDrawContext(&context);
    clipper->setRenderMode(k.renderMode);
    clipper->outputSide().attachDestination(sink);
    clipper->inputSide().attachSource(entry);
    clipper->pushPolygonStage({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, false, nullptr, false, 0,
                              false, 0);
    entry.destination().polylineProc(int32_t(k.points.size()), k.points.data(), nullptr,
                                     &k.extrusion, 3);
    clipper->inputSide().detachSource(entry);
    EXPECT_EQ(clipper->clipStatus(), 8);
    ASSERT_EQ(sink.out.size(), 1u);
    ASSERT_EQ(sink.shells.size(), 1u);
    const ShellsSeen::Shell& s = sink.shells[0];
    EXPECT_NEAR(faceArea3d(s), k.area, 1e-9);
    for (const KvGePoint3d& p : s.points)
      EXPECT_TRUE(p.x >= -1e-9 && p.x <= 10 + 1e-9 && p.y >= -1e-9 && p.y <= 10 + 1e-9);
    ASSERT_FALSE(s.visibility.empty());
    // Walk every edge of every face: uprights at a joint are drawn once over all faces, edges on
    // the boundary never, every other edge of the band always.
    std::vector<int> drawnAtJoint(k.joints.size(), 0);
    size_t edge = 0;
    for (size_t i = 0; i < s.faces.size(); i += size_t(std::abs(s.faces[i])) + 1) {
      const int32_t m = std::abs(s.faces[i]);
      for (int32_t e = 0; e < m; ++e, ++edge) {
        const KvGePoint3d& a = s.points[size_t(s.faces[i + 1 + size_t(e)])];
        const KvGePoint3d& b = s.points[size_t(s.faces[i + 1 + size_t((e + 1) % m)])];
        const bool visible = s.visibility[edge] != kvgiEdgeInvisible;
        const bool upright = std::fabs(a.x - b.x) < 1e-9 && std::fabs(a.y - b.y) < 1e-9;
        const bool onBoundary = upright && (std::fabs(a.x) < 1e-9 || std::fabs(a.x - 10) < 1e-9);
        bool joint = false;
        for (size_t j = 0; j < k.joints.size(); ++j)
          if (upright && std::fabs(a.x - k.joints[j].x) < 1e-9 &&
              std::fabs(a.y - k.joints[j].y) < 1e-9) {
            joint = true;
            drawnAtJoint[j] += visible ? 1 : 0;
          }
        if (onBoundary) EXPECT_FALSE(visible) << "edge along the boundary at x " << a.x;
        if (!onBoundary && !joint) EXPECT_TRUE(visible) << "edge " << edge;
      }
    }
    for (size_t j = 0; j < k.joints.size(); ++j)
      EXPECT_EQ(drawnAtJoint[j], 1) << "joint " << j;
    if (k.normals.empty()) {
      EXPECT_TRUE(s.normals.empty());
      continue;
    }
    ASSERT_EQ(s.normals.size(), s.points.size());
    for (const auto& expected : k.normals) {
      const KvGePoint2d& at = std::get<0>(expected);
      const KvGeVector3d& normal = std::get<1>(expected);
      int seen = 0;
      for (size_t v = 0; v < s.points.size(); ++v)
        if (std::fabs(s.points[v].x - at.x) < 1e-9 && std::fabs(s.points[v].y - at.y) < 1e-9) {
          ++seen;
          EXPECT_NEAR(s.normals[v].x, normal.x, 1e-12);
          EXPECT_NEAR(s.normals[v].y, normal.y, 1e-12);
          EXPECT_NEAR(s.normals[v].z, normal.z, 1e-12);
        }
      EXPECT_EQ(seen, std::get<2>(expected)) << "at " << at.x << ", " << at.y;
    }
  }
}

// Visible as a whole, a swept polyline goes on as it came (one point as well); wholly outside it
// goes; a swept point across a limit is cut to the segment that is left.
TEST(OrthoClipperEx, ExtrudedPolylinesWholeOutsideAndAsSegments) {
  Node node;
  node.clipper->pushPolygonStage({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, false, nullptr, false, 0,
                                 true, 2.0);
  const KvGeVector3d up(0, 0, 1), tall(0, 0, 5);
  const KvGePoint3d inside[] = {{1, 1, 0}, {5, 1, 0}, {5, 5, 0}};
  node.in().polylineProc(3, inside, nullptr, &up, 7);
  ASSERT_EQ(node.sink.out.size(), 1u);
  EXPECT_EQ(node.sink.out[0].kind, "polyline");
  EXPECT_EQ(node.sink.out[0].points.size(), 3u);
  EXPECT_TRUE(node.sink.out[0].hasExtrusion);
  EXPECT_EQ(node.sink.out[0].marker, 7);
  EXPECT_EQ(node.clipper->clipStatus(), 0);

  node.sink.out.clear();
  node.clipper->resetClipStatus();
  const KvGePoint3d outside[] = {{20, 1, 0}, {25, 1, 0}, {25, 5, 0}};
  node.in().polylineProc(3, outside, nullptr, &up, 7);
  EXPECT_TRUE(node.sink.out.empty());
  EXPECT_EQ(node.clipper->clipStatus(), 16);

  node.clipper->resetClipStatus();
  const KvGePoint3d one[] = {{3, 3, 0}};
  node.in().polylineProc(1, one, nullptr, &up, 7);
  ASSERT_EQ(node.sink.out.size(), 1u);
  EXPECT_EQ(node.sink.out[0].points.size(), 1u);
  EXPECT_TRUE(node.sink.out[0].hasExtrusion);

  node.sink.out.clear();
  node.in().polylineProc(1, one, nullptr, &tall, 7);
  ASSERT_EQ(node.sink.out.size(), 1u);
  const Primitive& p = node.sink.out[0];
  EXPECT_FALSE(p.hasExtrusion);
  ASSERT_EQ(p.points.size(), 2u);
  EXPECT_NEAR(p.points[0].z, 0.0, 1e-12);
  EXPECT_NEAR(p.points[1].z, 2.0, 1e-9);
  EXPECT_NEAR(p.points[1].x, 3.0, 1e-12);
  EXPECT_EQ(node.clipper->clipStatus(), 8);

  node.sink.out.clear();
  const KvGePoint3d high[] = {{3, 3, 4}};
  node.in().polylineProc(1, high, nullptr, &up, 7);
  EXPECT_TRUE(node.sink.out.empty());
}

// Pieces of a tessellation kept aside are played on with the traits they were made under: the
// faces of cut text arrive with the polygon-passing flag that was set around them, and the
// traits are as they were once the text is done.
TEST(OrthoClipperEx, PiecesPlayedOnCarryTheTraitsTheyWereMadeUnder) {
  struct QuickText : KvGiDummyContext<KvGiContext> {
    bool quickTextEnabled() const override { return true; }
    void textBox(const KvGiTextStyle&, const KvChar*, int32_t length, uint32_t, KvGePoint3d& mn,
                 KvGePoint3d& mx, KvGePoint3d* end) override {
      mn = KvGePoint3d(0, 0, 0);
      mx = KvGePoint3d(length, 1, 0);
      if (end) *end = mx;
    }
  };
  kvgi_pipeline_test::Context context;
  KvStaticRxObject<QuickText> quick;
  context.drawContext_ = &quick;
  context.traits_.data.drawFlags = 0x4;
  ShellsSeen sink(&context);
  KvGiConveyorEntryPoint entry;
  KvSmartPtr<KvGiOrthoClipperExImpl> clipper =
      KvRxObjectImpl<KvGiOrthoClipperExImpl>::createObject();
  clipper->setDrawContext(&context);
  clipper->outputSide().attachDestination(sink);
  clipper->inputSide().attachSource(entry);
  clipper->pushPolygonStage({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, false, nullptr, false, 0,
                            false, 0);
  const KvGiTextStyle style;
  const KvChar text[] = u"ABCD";
  entry.destination().textProc(KvGePoint3d(8, 1, 0), KvGeVector3d(1, 0, 0),
                               KvGeVector3d(0, 1, 0), text, 4, false, &style, nullptr);
  clipper->inputSide().detachSource(entry);
  ASSERT_FALSE(sink.shells.empty());
  double area = 0;
  for (const ShellsSeen::Shell& s : sink.shells) {
    EXPECT_EQ(s.drawFlags, 0x4u | KvGiGeometrySimplifier::kDrawPolygonPassing);
    area += faceArea3d(s);
  }
  EXPECT_NEAR(area, 2.0, 1e-9);
  EXPECT_EQ(context.traits_.data.drawFlags, 0x4u);
  EXPECT_EQ(clipper->clipStatus(), 8);
}

// Glyph outlines are clipped by the faces the simplifier makes of them: inside they go on as the
// outline they were, outside they go, across the boundary as the faces of what is left.
TEST(OrthoClipperEx, GlyphOutlinesPassWholeOrAsWhatIsLeft) {
  struct Case {
    const char* what;
    double dx;
    int glyphs;
    double area;
    int32_t status;
  };
  const Case cases[] = {
      {"inside", 3, 1, 0.0, 0},
      {"outside", 20, 0, 0.0, 16},
      {"across x = 10", 9, 0, 1.0, 8},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    kvgi_pipeline_test::Context context;
    ShellsSeen sink(&context);
    KvGiConveyorEntryPoint entry;
    KvSmartPtr<KvGiOrthoClipperExImpl> clipper =
        KvRxObjectImpl<KvGiOrthoClipperExImpl>::createObject();
    clipper->setDrawContext(&context);
    clipper->outputSide().attachDestination(sink);
    clipper->inputSide().attachSource(entry);
    clipper->pushPolygonStage({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, false, nullptr, false, 0,
                              false, 0);
    // A square outline 2 x 1 with a square hole 0.5 x 0.5 in it, as a font would give it.
    const KvGePoint3d v[] = {{k.dx, 1, 0},          {k.dx + 2, 1, 0},    {k.dx + 2, 2, 0},
                             {k.dx, 2, 0},          {k.dx + 0.25, 1.25, 0}, {k.dx + 0.25, 1.75, 0},
                             {k.dx + 0.75, 1.75, 0}, {k.dx + 0.75, 1.25, 0}};
    const int32_t faces[] = {4, 0, 1, 2, 3, -4, 4, 5, 6, 7};
    entry.destination().ttfPolyDrawProc(8, v, 10, faces, nullptr, nullptr);
    clipper->inputSide().detachSource(entry);
    EXPECT_EQ(sink.glyphs, k.glyphs);
    EXPECT_EQ(clipper->clipStatus(), k.status);
    double area = 0;
    for (const ShellsSeen::Shell& s : sink.shells) area += faceArea3d(s);
    // Across x = 10 the part x in [9, 10] is left, the hole lying wholly within it.
    EXPECT_NEAR(area, k.area > 0 ? 1.0 - 0.25 : 0.0, 1e-9);
  }
}

// A face standing along the sweep meets the boundary in a line of the cross-section; it is cut
// into the strips over the pieces of that line the boundary keeps (the L here, whose notch
// splits a line across both arms), with the cut edges hidden.
TEST(OrthoClipperEx, UprightFacesAreCutIntoTheStripsTheBoundaryKeeps) {
  struct Case {
    const char* what;
    KvGePoint2d from, to;
    double keptLength;  // of the line from → to inside the L
    int pieces;
  };
  const Case cases[] = {
      {"across the long arm", {-2, 2}, {12, 2}, 10.0, 1},
      {"through the notch, above the arm", {-2, 6}, {12, 6}, 4.0, 1},
      {"wholly inside", {1, 1}, {3, 3}, 0.0, 0},
      {"wholly in the notch", {5, 5}, {9, 9}, 0.0, 0},
      {"across both arms and the notch", {1, 11}, {11, 1}, 2 * std::sqrt(8.0), 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    kvgi_pipeline_test::Context context;
    ShellsSeen sink(&context);
    KvGiConveyorEntryPoint entry;
    KvSmartPtr<KvGiOrthoClipperExImpl> clipper =
        KvRxObjectImpl<KvGiOrthoClipperExImpl>::createObject();
    clipper->setDrawContext(&context);
    clipper->outputSide().attachDestination(sink);
    clipper->inputSide().attachSource(entry);
    clipper->pushPolygonStage({{{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}}, false,
                              nullptr, false, 0, false, 0);
    const KvGePoint3d v[] = {{k.from.x, k.from.y, 0}, {k.to.x, k.to.y, 0},
                             {k.to.x, k.to.y, 2}, {k.from.x, k.from.y, 2}};
    const int32_t faces[] = {4, 0, 1, 2, 3};
    const uint8_t visible[] = {kvgiEdgeVisible, kvgiEdgeVisible, kvgiEdgeVisible,
                               kvgiEdgeVisible};
    KvGiEdgeData edges;
    edges.setVisibility(visible);
    entry.destination().shellProc(4, v, 5, faces, &edges, nullptr, nullptr);
    clipper->inputSide().detachSource(entry);
    const double length = k.from.distanceTo(k.to);
    if (k.pieces == 0) {
      // Whole: inside it goes on as it came, in the notch it goes.
      const bool inside = k.from.x < 4;
      ASSERT_EQ(sink.shells.size(), inside ? 1u : 0u);
      if (inside) EXPECT_NEAR(faceArea3d(sink.shells[0]), 2 * length, 1e-9);
      EXPECT_EQ(clipper->clipStatus(), inside ? 0 : 16);
      continue;
    }
    EXPECT_EQ(clipper->clipStatus(), 8);
    ASSERT_EQ(sink.shells.size(), 1u);
    const ShellsSeen::Shell& s = sink.shells[0];
    int faceCount = 0;
    for (size_t i = 0; i < s.faces.size(); i += size_t(std::abs(s.faces[i])) + 1) ++faceCount;
    EXPECT_EQ(faceCount, k.pieces);
    EXPECT_NEAR(faceArea3d(s), 2 * k.keptLength, 1e-9);
    // Every vertex stays on the face's plane and inside the L (its boundary included).
    for (const KvGePoint3d& p : s.points) {
      const double across = (k.to.x - k.from.x) * (p.y - k.from.y) -
                            (k.to.y - k.from.y) * (p.x - k.from.x);
      EXPECT_NEAR(across, 0.0, 1e-9);
      EXPECT_TRUE(p.x >= -1e-9 && p.y >= -1e-9 && (p.x <= 4 + 1e-9 || p.y <= 4 + 1e-9) &&
                  p.x <= 10 + 1e-9 && p.y <= 10 + 1e-9);
    }
    // Upright edges made at the boundary are hidden; the top and bottom edges stay drawn.
    size_t edge = 0;
    for (size_t i = 0; i < s.faces.size(); i += size_t(std::abs(s.faces[i])) + 1) {
      const int32_t m = std::abs(s.faces[i]);
      for (int32_t e = 0; e < m; ++e, ++edge) {
        const KvGePoint3d& a = s.points[size_t(s.faces[i + 1 + size_t(e)])];
        const KvGePoint3d& b = s.points[size_t(s.faces[i + 1 + size_t((e + 1) % m)])];
        const bool upright = std::fabs(a.x - b.x) < 1e-9 && std::fabs(a.y - b.y) < 1e-9;
        ASSERT_LT(edge, s.visibility.size());
        EXPECT_EQ(s.visibility[edge] != kvgiEdgeInvisible, !upright) << "edge " << edge;
      }
    }
  }
}

// A boundary of planes makes one stage of its limits and planes. With a section or cut
// description that does not ask to clip as well, the stage serves only those outputs: it is
// pushed disabled and takes part in clipping while its output has a destination; the empty
// geometry takes it out again. Its planes collect sections or cut as described, with the
// section tolerance given.
TEST(OrthoClipperEx, PlaneBoundariesServeTheirOutputsOrClipAsWell) {
  enum Wake { kNone, kSection, kCut };
  struct Case {
    const char* what;
    std::optional<KvGiPlanesClipBoundary::Description> section, cut;
    bool enabledAtPush;
    Wake wake;  // the output whose destination brings a disabled stage in
  };
  using D = KvGiPlanesClipBoundary::Description;
  const D plain{0, 1e-10};
  const D tolerant{KvGiPlanesClipBoundary::kSectionToleranceGiven, 0.25};
  const D clips{KvGiPlanesClipBoundary::kAlsoClips, 1e-10};
  const Case cases[] = {
      {"planes only", std::nullopt, std::nullopt, true, kNone},
      {"sections only", plain, std::nullopt, false, kSection},
      {"sections with their tolerance", tolerant, std::nullopt, false, kSection},
      {"cuts only, woken by the cut output", std::nullopt, plain, false, kCut},
      {"sections only, woken by the cut output", plain, std::nullopt, false, kCut},
      {"sections that also clip", clips, std::nullopt, true, kNone},
      {"sections and cuts, the cut also clips", plain, clips, true, kNone},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Node node;
    KvGiClipBoundary boundary;
    boundary.points.pushBack(KvGePoint2d(0, 0));
    boundary.clipBack = true;
    boundary.backClipZ = -5;
    KvGiPlanesClipBoundary planes;
    // Keep x <= 4.
    planes.planePoints.pushBack(KvGePoint3d(4, 0, 0));
    planes.planeNormals.pushBack(KvGeVector3d(-1, 0, 0));
    planes.section = k.section;
    planes.cut = k.cut;
    EXPECT_EQ(planes.clone()->clipKind(), KvGiAbstractClipBoundary::kPlanes);
    node.clipper->pushClipBoundary(boundary, &planes, nullptr);
    int32_t planeCount = -1, loops = -1;
    ASSERT_TRUE(node.clipper->clipStageInfo(0, &planeCount, &loops));
    EXPECT_EQ(planeCount, 2);
    EXPECT_EQ(loops, 0);
    EXPECT_THROW(node.clipper->clipStageInfo(1, nullptr, nullptr), KvError);
    EXPECT_EQ(node.clipper->isStageSectioning(0), k.section.has_value());
    EXPECT_EQ(node.clipper->isStageCutting(0), k.cut.has_value());
    EXPECT_THROW(node.clipper->isStageEnabled(1), KvError);
    // The limit keeps the default section tolerance; the boundary's own plane takes the one
    // given.
    int sectioning = 0, tolerant = 0;
    for (ExClip::ClipShape* s = node.clipper->clipSpace().firstShape(); s; s = s->nextShape()) {
      if (!s->isSectioning()) continue;
      ++sectioning;
      const ExClip::ToleranceSetting& t = s->sectionToleranceSetting();
      if (t.mode == 1 && t.value == 0.25) ++tolerant;
      else EXPECT_TRUE(t.mode == 0 && t.value == 1e-10);
    }
    const bool given =
        k.section && (k.section->flags & KvGiPlanesClipBoundary::kSectionToleranceGiven);
    EXPECT_EQ(sectioning, k.section ? 2 : 0);
    EXPECT_EQ(tolerant, given ? 1 : 0);

    const KvGePoint3d across[] = {{0, 1, 0}, {8, 1, 0}};
    auto drawnTo = [&]() {
      node.sink.out.clear();
      node.in().polylineProc(2, across, nullptr, nullptr, -1);
      if (node.sink.out.size() != 1 || node.sink.out[0].points.size() != 2) return -1.0;
      return node.sink.out[0].points[1].x;
    };
    EXPECT_EQ(node.clipper->isStageEnabled(0), k.enabledAtPush);
    EXPECT_NEAR(drawnTo(), k.enabledAtPush ? 4.0 : 8.0, 1e-12);
    if (k.wake == kNone) continue;
    Sink side;
    KvGiConveyorOutput& output =
        k.wake == kSection ? node.clipper->sectionOutput() : node.clipper->cuttingOutput();
    const uint32_t spaceFlag = k.wake == kSection ? ExClip::ClipSpace::kSectioningOn
                                                  : ExClip::ClipSpace::kCuttingOn;
    output.attachDestination(side);
    EXPECT_EQ(&output.destination(), &static_cast<KvGiConveyorGeometry&>(side));
    EXPECT_NE(node.clipper->clipSpace().flags() & spaceFlag, 0u);
    EXPECT_TRUE(node.clipper->isStageEnabled(0));
    EXPECT_NEAR(drawnTo(), 4.0, 1e-12);
    output.attachDestination(kvgiEmptyGeometry());
    EXPECT_EQ(node.clipper->clipSpace().flags() & spaceFlag, 0u);
    EXPECT_FALSE(node.clipper->isStageEnabled(0));
    EXPECT_NEAR(drawnTo(), 8.0, 1e-12);
    // Pushed while the output is wanted, such a stage clips from the start.
    output.attachDestination(side);
    node.clipper->pushClipBoundary(boundary, &planes, nullptr);
    EXPECT_TRUE(node.clipper->isStageEnabled(1));
    output.attachDestination(kvgiEmptyGeometry());
  }
}

// The other descriptions beside a boundary: an inverted one keeps the outside of its own
// polygon; an extended one clips by all its contours, its holes found by nesting, or by the
// signs of the counts when one is negative; a count running past the points ends the contours.
TEST(OrthoClipperEx, BoundaryDescriptionsDecideTheStage) {
  KvGiClipBoundary boundary;
  for (const KvGePoint2d& p : {KvGePoint2d(-100, -100), KvGePoint2d(100, 100)})
    boundary.points.pushBack(p);
  KvArray<KvGePoint2d> square, ring;
  for (const KvGePoint2d& p :
       {KvGePoint2d(0, 0), KvGePoint2d(10, 0), KvGePoint2d(10, 10), KvGePoint2d(0, 10)})
    square.pushBack(p);
  for (const KvGePoint2d& p : {KvGePoint2d(0, 0), KvGePoint2d(10, 0), KvGePoint2d(10, 10),
                               KvGePoint2d(0, 10), KvGePoint2d(6, 6), KvGePoint2d(9, 6),
                               KvGePoint2d(9, 9), KvGePoint2d(6, 9)})
    ring.pushBack(p);
  auto counts = [](std::initializer_list<int32_t> c) {
    KvArray<int32_t> a;
    for (int32_t v : c) a.pushBack(v);
    return a;
  };
  const KvGiInvertedClipBoundary inverted(square);
  const KvGiExtendedClipBoundary nested(counts({4, 4}), ring);
  const KvGiExtendedClipBoundary signedHole(counts({4, -4}), ring);
  // By their signs the outer square is the hole and the inner one the outer: nowhere do outers
  // outnumber holes outside the inner square, and inside it they are even.
  const KvGiExtendedClipBoundary signsReversed(counts({-4, 4}), ring);
  const KvGiExtendedClipBoundary pastTheEnd(counts({4, 9}), ring);
  struct Case {
    const char* what;
    const KvGiAbstractClipBoundary* described;
    bool atCorner, inHole, outside;  // (1, 1), (7.5, 7.5), (50, 50)
  };
  const Case cases[] = {
      {"none: the record's rectangle", nullptr, true, true, true},
      {"inverted", &inverted, false, false, true},
      {"extended, nested", &nested, true, false, false},
      {"extended, signed hole", &signedHole, true, false, false},
      {"extended, signs reversed", &signsReversed, false, false, false},
      {"extended, a count past the points", &pastTheEnd, true, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Node node;
    node.clipper->pushClipBoundary(boundary, k.described, nullptr);
    EXPECT_EQ(node.clipper->checkPointVisibility(KvGePoint3d(1, 1, 0)), k.atCorner ? 1 : -1);
    EXPECT_EQ(node.clipper->checkPointVisibility(KvGePoint3d(7.5, 7.5, 0)), k.inHole ? 1 : -1);
    EXPECT_EQ(node.clipper->checkPointVisibility(KvGePoint3d(50, 50, 0)), k.outside ? 1 : -1);
  }
}

// A boundary of planes pushed on the processor clips in the boundary's clip space, so its planes
// follow the clip transform; with a section description only it waits for a section output.
TEST(ModelToViewProc, PlaneBoundariesClipInTheirClipSpace) {
  for (bool sectionOnly : {false, true}) {
    SCOPED_TRACE(sectionOnly ? "sections only" : "planes");
    KvSmartPtr<KvGiModelToViewProcImpl> proc =
        KvRxObjectImpl<KvGiModelToViewProcImpl>::createObject();
    kvgi_pipeline_test::Context context;
    Sink sink;
    KvGiConveyorEntryPoint entry;
    proc->setDrawContext(&context);
    proc->output().attachDestination(sink);
    proc->modelInput().attachSource(entry);
    KvGiClipBoundary record;
    // Clip space is the model moved by 100 along x: the plane x = 104 there is x = 4 here.
    record.clipSpaceTransform = KvGeMatrix3d::translationMatrix(KvGeVector3d(100, 0, 0));
    KvGiPlanesClipBoundary planes;
    planes.planePoints.pushBack(KvGePoint3d(104, 0, 0));
    planes.planeNormals.pushBack(KvGeVector3d(-1, 0, 0));
    if (sectionOnly) planes.section = KvGiPlanesClipBoundary::Description{};
    proc->pushClipBoundary(&record, &planes);
    const KvGePoint3d line[] = {{-5, 5, 0}, {15, 5, 0}};
    entry.destination().polylineProc(2, line, nullptr, nullptr, 0);
    ASSERT_EQ(sink.out.size(), 1u);
    ASSERT_EQ(sink.out[0].points.size(), 2u);
    EXPECT_NEAR(sink.out[0].points[0].x, -5.0, 1e-9);
    EXPECT_NEAR(sink.out[0].points[1].x, sectionOnly ? 15.0 : 4.0, 1e-9);
    proc->popClipBoundary();
    proc->modelInput().detachSource(entry);
  }
}

// What the first stage is reports the kind of boundary the node clips by.
TEST(OrthoClipperEx, TheFirstStageTellsTheKindOfBoundary) {
  using Loops = std::vector<std::vector<KvGePoint2d>>;
  const Loops square = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
  const Loops two = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{20, 0}, {30, 0}, {30, 10}, {20, 10}}};
  struct Case {
    const char* what;
    int stage;  // 0 none, 1 polygon, 2 inverted polygon, 3 two loops, 4 planes only
    int32_t kind;
    bool inverted, extended;
  };
  const Case cases[] = {
      {"no stage", 0, 0, false, false},      {"a polygon", 1, 0, false, false},
      {"inverted", 2, 1, true, false},       {"two loops", 3, 2, false, true},
      {"planes only", 4, 4, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Node node;
    if (k.stage == 1 || k.stage == 2)
      node.clipper->pushPolygonStage(square, k.stage == 2, nullptr, false, 0, false, 0);
    if (k.stage == 3) node.clipper->pushPolygonStage(two, false, nullptr, false, 0, false, 0);
    if (k.stage == 4) {
      KvGiClipPlaneDesc plane;
      plane.normal = KvGeVector3d(1, 0, 0);
      node.clipper->pushPlanesStage({plane}, nullptr, 0);
    }
    EXPECT_EQ(node.clipper->boundaryKind(), k.kind);
    EXPECT_EQ(node.clipper->isInverted(), k.inverted);
    EXPECT_EQ(node.clipper->isExtended(), k.extended);
    EXPECT_EQ(node.clipper->hasSingleStage(), k.stage != 0);
    // A second stage leaves the first one's kind and makes the stack more than one.
    node.clipper->pushPolygonStage(square, false, nullptr, false, 0, false, 0);
    EXPECT_EQ(node.clipper->boundaryKind(), k.stage == 0 ? 0 : k.kind);
    EXPECT_EQ(node.clipper->hasSingleStage(), k.stage == 0);
  }
}

// Text the node is told to leave alone passes as it came, even where the stages keep nothing.
TEST(OrthoClipperEx, TextLeftUnclippedPassesWhatever) {
  struct Texts : Sink {
    void textProc(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&, const KvChar*,
                  int32_t, bool, const KvGiTextStyle*, const KvGeVector3d*) override {
      ++texts;
    }
    void textProc2(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&, const KvChar*,
                   int32_t, bool, const KvGiTextStyle*, const KvGeVector3d*,
                   const KvGePoint3d*) override {
      ++texts;
    }
    int texts = 0;
  };
  for (bool unclipped : {false, true}) {
    SCOPED_TRACE(unclipped ? "unclipped" : "clipped");
    kvgi_pipeline_test::Context context;
    Texts sink;
    KvSmartPtr<KvGiOrthoClipperExImpl> clipper =
        KvRxObjectImpl<KvGiOrthoClipperExImpl>::createObject();
    clipper->setDrawContext(&context);
    clipper->outputSide().attachDestination(sink);
    clipper->pushPolygonStage({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, false, nullptr, false, 0,
                              false, 0);
    clipper->pushPolygonStage({{{20, 0}, {30, 0}, {30, 10}, {20, 10}}}, false, nullptr, false, 0,
                              false, 0);
    ASSERT_TRUE(clipper->isAllClipped());
    clipper->setTextUnclipped(unclipped);
    const KvGiTextStyle style;
    const KvChar text[] = u"AB";
    clipper->textProc(KvGePoint3d(50, 50, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), text,
                      2, false, &style, nullptr);
    clipper->textProc2(KvGePoint3d(50, 50, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                       text, 2, false, &style, nullptr, nullptr);
    EXPECT_EQ(sink.texts, unclipped ? 2 : 0);
    EXPECT_EQ(clipper->clipStatus(), unclipped ? 0 : 16);
  }
}

// Bounding blocks and spheres are classified against the L: a block or sphere inside leaves a
// query's status alone and is visible, one in the notch is hidden, one across the boundary is
// crossing. All clipped away, everything is hidden; without stages everything is visible.
TEST(OrthoClipperEx, BoundingBlocksAndSpheresAreClassified) {
  struct Case {
    const char* what;
    KvGePoint3d base;
    double size;
    int32_t visibility;
    uint32_t status;
  };
  const Case cases[] = {
      {"inside the long arm", {1, 1, 0}, 2, 1, 0},
      {"in the notch", {6, 6, 0}, 2, -1, 0x18},
      {"across the arm's end", {9, 1, 0}, 2, 0, 0x08},
      {"over the reflex corner", {3, 3, 0}, 2, 0, 0x08},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Node node;
    const KvGeBoundBlock3d block(k.base, KvGeVector3d(k.size, 0, 0), KvGeVector3d(0, k.size, 0),
                                 KvGeVector3d(0, 0, k.size));
    EXPECT_EQ(node.clipper->checkBoundBlockVisibility(block), 1) << "no stages";
    node.pushL();
    KvGeBoundBlock3d queried = block;
    uint32_t status = 0x100;
    node.clipper->boundaryBlockProc(queried, status);
    EXPECT_EQ(status, 0x100 | k.status);
    EXPECT_EQ(node.clipper->checkBoundBlockVisibility(block), k.visibility);
    const KvGePoint3d centre = k.base + KvGeVector3d(k.size, k.size, k.size) * 0.5;
    EXPECT_EQ(node.clipper->checkSphereVisibility(centre, k.size / 2), k.visibility);
    // A stage wholly outside the L leaves nothing visible.
    node.clipper->pushPolygonStage({{{20, 20}, {30, 20}, {30, 30}}}, false, nullptr, false, 0,
                                   false, 0);
    ASSERT_TRUE(node.clipper->isAllClipped());
    status = 0;
    node.clipper->boundaryBlockProc(queried, status);
    EXPECT_EQ(status, 0x18u);
    EXPECT_EQ(node.clipper->checkBoundBlockVisibility(block), -1);
    EXPECT_EQ(node.clipper->checkSphereVisibility(centre, k.size / 2), -1);
  }
}

// A lightweight polyline over a table of straight segments, in the plane z = 0.
class Pline : public KvStaticRxObject<KvGiPolyline> {
 public:
  std::vector<KvGePoint2d> v;
  double width = 0.0;
  bool closed = false;
  // The segment that is a half circle bulging to the right of its chord (none: -1).
  int32_t arcAt = -1;
  int32_t vertexCount() const override { return int32_t(v.size()); }
  bool isClosedChain() const override { return closed; }
  KvGeVector3d normal() const override { return KvGeVector3d(0, 0, 1); }
  double thickness() const override { return 0.0; }
  double constantWidth() const override { return width; }
  bool hasVertexWidths() const override { return false; }
  bool hasLinetypeGeneration() const override { return false; }
  double elevation() const override { return 0.0; }
  SegmentType segmentType(int32_t i) const override {
    if (i >= vertexCount()) return kEmpty;
    if (!closed && i == vertexCount() - 1) return kPoint;
    return i == arcAt ? kArc : kLine;
  }
  const KvGePoint2d& end(int32_t i) const { return v[size_t(i + 1) % v.size()]; }
  void lineSegment3dAt(int32_t i, KvGeLineSeg3d& s) const override {
    s.set(KvGePoint3d(v[size_t(i)].x, v[size_t(i)].y, 0), KvGePoint3d(end(i).x, end(i).y, 0));
  }
  void lineSegment2dAt(int32_t i, KvGeLineSeg2d& s) const override { s.set(v[size_t(i)], end(i)); }
  KvGePoint2d arcMiddle(int32_t i) const {
    const KvGePoint2d& a = v[size_t(i)];
    const KvGePoint2d& b = end(i);
    return KvGePoint2d((a.x + b.x) / 2 + (b.y - a.y) / 2, (a.y + b.y) / 2 - (b.x - a.x) / 2);
  }
  void arcSegment3dAt(int32_t i, KvGeCircArc3d& arc) const override {
    const KvGePoint2d m = arcMiddle(i);
    arc.set(KvGePoint3d(v[size_t(i)].x, v[size_t(i)].y, 0), KvGePoint3d(m.x, m.y, 0),
            KvGePoint3d(end(i).x, end(i).y, 0));
  }
  void arcSegment2dAt(int32_t i, KvGeCircArc2d& arc) const override {
    arc.set(v[size_t(i)], arcMiddle(i), end(i));
  }
  void point2dAt(int32_t i, KvGePoint2d& p) const override { p = v[size_t(i)]; }
  double bulgeAt(int32_t i) const override { return i == arcAt ? -1.0 : 0.0; }
  void widthsAt(int32_t, double& s, double& e) const override { s = e = width; }
};

// Lightweight polylines are clipped by what they are drawn as: visible as a whole they go on
// as the polyline they came as; across the boundary as what is left of their drawing (lines,
// or the faces of a wide one), all of it inside; outside they go.
TEST(OrthoClipperEx, LightweightPolylinesPassWholeOrAsWhatIsLeft) {
  struct Plines : Sink {
    void plineProc(const KvGiPolyline&, const KvGeMatrix3d*, uint32_t, uint32_t) override {
      ++plines;
    }
    int plines = 0;
  };
  struct Case {
    const char* what;
    std::vector<KvGePoint2d> v;
    double width;
    int plines;
    const char* pieces;  // the kind the pieces come as, or null
    int32_t status;
  };
  const Case cases[] = {
      {"inside", {{1, 1}, {3, 1}, {3, 3}}, 0.0, 1, nullptr, 0},
      {"in the notch", {{6, 6}, {8, 6}, {8, 8}}, 0.0, 0, nullptr, 16},
      {"across the notch", {{2, 8}, {8, 8}, {8, 2}}, 0.0, 0, "polyline", 8},
      {"wide, across the arm's end", {{8, 2}, {12, 2}}, 1.0, 0, "shell", 8},
      {"wide, inside", {{1, 2}, {8, 2}}, 1.0, 1, nullptr, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    kvgi_pipeline_test::Context context;
    Plines sink;
    KvSmartPtr<KvGiOrthoClipperExImpl> clipper =
        KvRxObjectImpl<KvGiOrthoClipperExImpl>::createObject();
    clipper->setDrawContext(&context);
    clipper->outputSide().attachDestination(sink);
    clipper->pushPolygonStage({{{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}}, false,
                              nullptr, false, 0, false, 0);
    Pline p;
    p.v = k.v;
    p.width = k.width;
    clipper->plineProc(p, nullptr, 0, 0);
    EXPECT_EQ(sink.plines, k.plines);
    EXPECT_EQ(clipper->clipStatus(), k.status);
    if (!k.pieces) {
      EXPECT_TRUE(sink.out.empty());
      continue;
    }
    ASSERT_FALSE(sink.out.empty());
    for (const Primitive& piece : sink.out) {
      EXPECT_EQ(piece.kind, k.pieces);
      for (const KvGePoint3d& q : piece.points)
        EXPECT_TRUE(q.x >= -1e-9 && q.y >= -1e-9 && q.x <= 10 + 1e-9 && q.y <= 10 + 1e-9 &&
                    (q.x <= 4 + 1e-9 || q.y <= 4 + 1e-9))
            << q.x << " " << q.y;
    }
  }
}

// Lightweight polylines of straight segments are clipped as the polyline of their vertices: the
// pieces keep the input's vertices, their length inside the L is what sampling the segments
// asked for finds there, and each piece carries the marker of the segment it starts in (first
// segment + index + 1). Asked for per-segment output, each segment of a piece goes on alone
// after the traits take its segment's marker (flushed with flag 0x80). A polyline with an arc
// is clipped by its drawing instead.
TEST(OrthoClipperEx, LightweightPolylinesOfLinesAreClippedExactlyWithTheirMarkers) {
  struct Case {
    const char* what;
    std::vector<KvGePoint2d> v;
    bool closed;
    uint32_t first, end;
    uint32_t contextFlags;
    int32_t arcAt;
  };
  const std::vector<KvGePoint2d> across = {{2, 8}, {8, 8}, {8, 2}, {12, 2}, {12, 1}};
  const std::vector<KvGePoint2d> ring = {{2, 2}, {8, 2}, {8, 8}, {2, 8}};
  const Case cases[] = {
      {"open, pieces", across, false, 0, 0, 0, -1},
      {"open, per segment", across, false, 0, 0, 0x40, -1},
      {"open, per segment, flushed", across, false, 0, 0, 0xC0, -1},
      {"closed, pieces", ring, true, 0, 0, 0, -1},
      {"closed, per segment", ring, true, 0, 0, 0x40, -1},
      {"segments 1 and 2 of 4", across, false, 1, 3, 0, -1},
      {"segments 1 to the end, per segment", across, false, 1, 0, 0x40, -1},
      {"with an arc", across, false, 0, 0, 0, 1},
  };
  auto inside = [](double x, double y) {
    return x >= 0 && y >= 0 && ((x <= 10 && y <= 4) || (x <= 4 && y <= 10));
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Node node;
    node.context.flags = k.contextFlags;
    node.pushL();
    Pline p;
    p.v = k.v;
    p.closed = k.closed;
    p.arcAt = k.arcAt;
    const int32_t n = int32_t(k.v.size());
    const int32_t segments = k.closed ? n : n - 1;
    const int32_t last = k.end == 0 ? segments : int32_t(k.end);
    node.clipper->plineProc(p, nullptr, k.first, k.end);
    ASSERT_FALSE(node.sink.out.empty());
    EXPECT_EQ(node.clipper->clipStatus(), 8);
    for (const Primitive& piece : node.sink.out)
      for (const KvGePoint3d& q : piece.points)
        EXPECT_TRUE(inside(q.x + 1e-9, q.y + 1e-9) || inside(q.x - 1e-9, q.y - 1e-9))
            << q.x << " " << q.y;
    if (k.arcAt >= 0) {
      // Drawn as its tessellation: some point lies on none of the chords.
      bool offChord = false;
      for (const Primitive& piece : node.sink.out)
        for (const KvGePoint3d& q : piece.points) {
          bool on = false;
          for (int32_t s = 0; s < segments; ++s) {
            const KvGeVector3d d = KvGePoint3d(p.end(s).x, p.end(s).y, 0) -
                                   KvGePoint3d(k.v[size_t(s)].x, k.v[size_t(s)].y, 0);
            const KvGeVector3d e = q - KvGePoint3d(k.v[size_t(s)].x, k.v[size_t(s)].y, 0);
            on = on || d.cross(e).length() <= 1e-9 * d.length();
          }
          offChord = offChord || !on;
        }
      EXPECT_TRUE(offChord);
      continue;
    }
    // The segment of the requested ones that holds the point, with its parameter below 1.
    auto segmentOf = [&](const KvGePoint3d& q, const KvGePoint3d* other) {
      for (int32_t s = int32_t(k.first); s < last; ++s) {
        const KvGePoint3d a(k.v[size_t(s)].x, k.v[size_t(s)].y, 0);
        const KvGePoint3d b(p.end(s).x, p.end(s).y, 0);
        const KvGeVector3d d = b - a;
        const double t = (q - a).dotProduct(d) / d.dotProduct(d);
        if (d.cross(q - a).length() > 1e-9 * d.length() || t < -1e-12 || t >= 1 - 1e-12) continue;
        if (other && d.cross(*other - a).length() > 1e-9 * d.length()) continue;
        return s;
      }
      return -1;
    };
    // Inside length by sampling the requested segments.
    double expected = 0.0;
    for (int32_t s = int32_t(k.first); s < last; ++s) {
      const KvGePoint2d a = k.v[size_t(s)], b = p.end(s);
      const int samples = 20000;
      int in = 0;
      for (int j = 0; j < samples; ++j) {
        const double t = (j + 0.5) / samples;
        in += inside(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)) ? 1 : 0;
      }
      expected += a.distanceTo(b) * in / samples;
    }
    double length = 0.0;
    const bool perSegment = (k.contextFlags & 0x40) != 0;
    for (size_t i = 0; i < node.sink.out.size(); ++i) {
      const Primitive& piece = node.sink.out[i];
      EXPECT_EQ(piece.kind, "polyline");
      for (size_t j = 1; j < piece.points.size(); ++j)
        length += piece.points[j].distanceTo(piece.points[j - 1]);
      for (size_t j = 1; j + 1 < piece.points.size(); ++j) {
        bool vertex = false;
        for (const KvGePoint2d& w : k.v) vertex = vertex || KvGePoint3d(w.x, w.y, 0).isEqualTo(piece.points[j]);
        EXPECT_TRUE(vertex);
      }
      if (perSegment) {
        ASSERT_EQ(piece.points.size(), 2u);
        EXPECT_EQ(piece.marker, -1);
        ASSERT_EQ(node.context.traits_.markers.size(), node.sink.out.size());
        EXPECT_EQ(node.context.traits_.markers[i],
                  segmentOf(piece.points[0], &piece.points[1]) + 1);
      } else {
        EXPECT_EQ(piece.marker, segmentOf(piece.points[0], nullptr) + 1);
      }
    }
    EXPECT_NEAR(length, expected, 2e-3 * expected);
    EXPECT_EQ(node.context.flushes,
              (k.contextFlags & 0x80) ? int32_t(node.sink.out.size()) : 0);
    if (!perSegment) EXPECT_TRUE(node.context.traits_.markers.empty());
  }
}

// In the shaded modes a cut mesh that brings no normals carries the mesh's own: on a tilted
// plane every vertex left from the input has the plane's normal, one way for all of them.
TEST(OrthoClipperEx, CutMeshesCarryVertexNormalsInTheShadedModes) {
  for (int32_t mode : {0, 4, 6}) {
    SCOPED_TRACE(mode);
    kvgi_pipeline_test::Context context;
    ShellsSeen sink(&context);
    KvSmartPtr<KvGiOrthoClipperExImpl> clipper =
        KvRxObjectImpl<KvGiOrthoClipperExImpl>::createObject();
    clipper->setDrawContext(&context);
    clipper->setRenderMode(mode);
    clipper->outputSide().attachDestination(sink);
    clipper->pushPolygonStage({{{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}}, false,
                              nullptr, false, 0, false, 0);
    // A 4 x 4 grid over [1, 9]² on the plane z = x.
    std::vector<KvGePoint3d> grid;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) grid.emplace_back(1 + c * 8.0 / 3, 1 + r * 8.0 / 3, 1 + c * 8.0 / 3);
    clipper->meshProc(4, 4, grid.data(), nullptr, nullptr, nullptr);
    EXPECT_EQ(clipper->clipStatus(), 8);
    ASSERT_EQ(sink.shells.size(), 1u);
    const ShellsSeen::Shell& s = sink.shells[0];
    if (mode == 0) {
      EXPECT_TRUE(s.normals.empty());
      continue;
    }
    ASSERT_EQ(s.normals.size(), s.points.size());
    const KvGeVector3d plane = KvGeVector3d(-1, 0, 1) * std::sqrt(0.5);
    int fromInput = 0;
    double sign = 0;
    for (size_t v = 0; v < s.points.size(); ++v) {
      bool input = false;
      for (const KvGePoint3d& g : grid) input = input || g.distanceTo(s.points[v]) < 1e-9;
      if (!input) continue;
      ++fromInput;
      const double along = s.normals[v].dotProduct(plane);
      EXPECT_NEAR(std::fabs(along), 1.0, 1e-9);
      if (sign == 0) sign = along;
      EXPECT_GT(along * sign, 0.0);
    }
    EXPECT_GT(fromInput, 0);
  }
}

// Shells as they arrive with all their vertex data.
struct ShellDataSeen : Sink {
  struct Shell {
    std::vector<KvGePoint3d> points;
    std::vector<KvGeVector3d> normals;
    std::vector<KvCmEntityColor> colors;
    std::vector<KvGePoint3d> coords;
  };
  void shellProc(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData* edgeData, const KvGiFaceData* f,
                 const KvGiVertexData* vertexData) override {
    Sink::shellProc(vertexCount, vertices, faceListSize, faceList, edgeData, f, vertexData);
    Shell s;
    s.points.assign(vertices, vertices + vertexCount);
    if (vertexData && vertexData->normals)
      s.normals.assign(vertexData->normals, vertexData->normals + vertexCount);
    if (vertexData && vertexData->trueColors)
      s.colors.assign(vertexData->trueColors, vertexData->trueColors + vertexCount);
    if (vertexData && vertexData->mappingCoords)
      s.coords.assign(vertexData->mappingCoords, vertexData->mappingCoords + vertexCount);
    shells.push_back(s);
  }
  std::vector<Shell> shells;
};

// A tilted mesh with a colour ramp, one normal and texture coordinates, all given per vertex,
// cut by a concave and by a convex boundary: every vertex of the rebuilt shell, corners of the
// boundary inside a face among them, carries the mesh's values at its place.
TEST(OrthoClipperEx, CutMeshesCarryTheirVertexDataToEveryNewVertex) {
  const std::vector<std::vector<KvGePoint2d>> boundaries[] = {
      {{{1.5, 1.5}, {8.5, 2.5}, {7.5, 8.5}, {4.5, 4.5}, {2.5, 8.5}}},
      {{{5, 0.5}, {9.5, 5}, {5, 9.5}, {0.5, 5}}},
  };
  const KvGeVector3d normal = KvGeVector3d(-0.3, 0.2, 1.0) * (1.0 / std::sqrt(0.09 + 0.04 + 1.0));
  auto red = [](double x) { return 20.0 + 20.0 * x; };
  auto green = [](double y) { return 200.0 - 15.0 * y; };
  auto coord = [](double x, double y) { return KvGePoint3d(0.1 * x + 0.02 * y, 0.1 * y - 0.05 * x, 0.5); };
  for (const auto& boundary : boundaries) {
    kvgi_pipeline_test::Context context;
    ShellDataSeen sink;
    KvSmartPtr<KvGiOrthoClipperExImpl> clipper =
        KvRxObjectImpl<KvGiOrthoClipperExImpl>::createObject();
    clipper->setDrawContext(&context);
    clipper->setRenderMode(4);
    clipper->outputSide().attachDestination(sink);
    clipper->pushPolygonStage(boundary, false, nullptr, false, 0, false, 0);
    // An 11 x 11 grid of 10 x 10 faces over [0, 10]² on the plane z = 0.3 x - 0.2 y + 1.
    std::vector<KvGePoint3d> grid;
    std::vector<KvGeVector3d> normals;
    std::vector<KvCmEntityColor> colors;
    std::vector<KvGePoint3d> coords;
    for (int r = 0; r <= 10; ++r)
      for (int c = 0; c <= 10; ++c) {
        grid.emplace_back(c, r, 0.3 * c - 0.2 * r + 1.0);
        normals.push_back(normal);
        KvCmEntityColor colour;
        colour.assignRgb(uint8_t(red(c)), uint8_t(green(r)), 9);
        colors.push_back(colour);
        coords.push_back(coord(c, r));
      }
    KvGiVertexData data;
    data.normals = normals.data();
    data.trueColors = colors.data();
    data.mappingCoords = coords.data();
    clipper->meshProc(11, 11, grid.data(), nullptr, nullptr, &data);
    EXPECT_EQ(clipper->clipStatus(), 8);
    ASSERT_EQ(sink.shells.size(), 1u);
    const ShellDataSeen::Shell& s = sink.shells[0];
    ASSERT_EQ(s.normals.size(), s.points.size());
    ASSERT_EQ(s.colors.size(), s.points.size());
    ASSERT_EQ(s.coords.size(), s.points.size());
    for (size_t v = 0; v < s.points.size(); ++v) {
      const KvGePoint3d& p = s.points[v];
      SCOPED_TRACE(testing::Message() << "at " << p.x << ", " << p.y);
      EXPECT_NEAR(p.z, 0.3 * p.x - 0.2 * p.y + 1.0, 1e-9);
      EXPECT_NEAR(s.normals[v].x, normal.x, 1e-9);
      EXPECT_NEAR(s.normals[v].y, normal.y, 1e-9);
      EXPECT_NEAR(s.normals[v].z, normal.z, 1e-9);
      // Colours travel as bytes: within one step of the ramp.
      EXPECT_NEAR(s.colors[v].red(), red(p.x), 1.0);
      EXPECT_NEAR(s.colors[v].green(), green(p.y), 1.0);
      EXPECT_EQ(s.colors[v].blue(), 9);
      EXPECT_LE(s.coords[v].distanceTo(coord(p.x, p.y)), 1e-9);
    }
  }
}

// Vertex colours travel only as red, green and blue: a vertex colour given by index (or by
// layer) carries no such values, and its vertices in the cut shell are black.
TEST(OrthoClipperEx, VertexColoursNotGivenAsRgbComeOutBlack) {
  kvgi_pipeline_test::Context context;
  ShellDataSeen sink;
  KvSmartPtr<KvGiOrthoClipperExImpl> clipper =
      KvRxObjectImpl<KvGiOrthoClipperExImpl>::createObject();
  clipper->setDrawContext(&context);
  clipper->outputSide().attachDestination(sink);
  clipper->pushPolygonStage({{{-1, -1}, {5, -1}, {5, 11}, {-1, 11}}}, false, nullptr, false, 0,
                            false, 0);
  const KvGePoint3d square[] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  const int32_t faces[] = {4, 0, 1, 2, 3};
  KvCmEntityColor colours[4];
  colours[0].assignRgb(200, 100, 50);
  colours[1] = KvCmEntityColor((uint32_t(KvCmEntityColor::kByACI) << 24) | 5u);
  colours[2] = KvCmEntityColor((uint32_t(KvCmEntityColor::kByACI) << 24) | 5u);
  colours[3].assignRgb(200, 100, 50);
  KvGiVertexData data;
  data.trueColors = colours;
  clipper->shellProc(4, square, 5, faces, nullptr, nullptr, &data);
  ASSERT_EQ(sink.shells.size(), 1u);
  const ShellDataSeen::Shell& s = sink.shells[0];
  ASSERT_EQ(s.colors.size(), s.points.size());
  for (size_t v = 0; v < s.points.size(); ++v) {
    SCOPED_TRACE(testing::Message() << "at " << s.points[v].x << ", " << s.points[v].y);
    if (s.points[v].x < 1e-9) {
      EXPECT_EQ(s.colors[v].red(), 200);
      EXPECT_EQ(s.colors[v].green(), 100);
      EXPECT_EQ(s.colors[v].blue(), 50);
    } else {
      // On the cut, between an RGB vertex and one by index: half way to black.
      const bool onCut = std::fabs(s.points[v].x - 5) < 1e-9;
      EXPECT_TRUE(onCut);
      EXPECT_NEAR(s.colors[v].red(), 100, 1.0);
      EXPECT_NEAR(s.colors[v].green(), 50, 1.0);
      EXPECT_NEAR(s.colors[v].blue(), 25, 1.0);
    }
  }
}

// The clip log runs through the node: a stage of planes collecting sections logs each plane's
// section switch with its tolerance (record 8: the shape, on, mode and value), and a stopped log
// grows no more.
TEST(OrthoClipperEx, TheClipLogRecordsTheSectionSwitchOfEachPlane) {
  std::vector<uint8_t> block(1 << 16, 0xEE);
  auto stream = KvFlatMemStream::createNew(block.data(), block.size(), 0);
  Node node;
  EXPECT_FALSE(node.clipper->isClipLogActive());
  node.clipper->startClipLog(stream.get());
  EXPECT_TRUE(node.clipper->isClipLogActive());
  KvGiClipPlaneDesc plane;
  plane.point = KvGePoint3d(4, 0, 0);
  plane.normal = KvGeVector3d(-1, 0, 0);
  plane.sectionTolerance = ExClip::ToleranceSetting{0.25, 1};
  node.clipper->pushPlanesStage({plane}, nullptr, KvGiOrthoClipperExImpl::kStageSections);
  ExClip::ClipShape* shape = node.clipper->clipSpace().firstShape();
  ASSERT_NE(shape, nullptr);
  ASSERT_TRUE(shape->isSectioning());
  std::vector<uint8_t> record(25);
  const int32_t opcode = 8, mode = 1;
  const int64_t id = static_cast<int64_t>(reinterpret_cast<intptr_t>(shape));
  const double value = 0.25;
  std::memcpy(record.data(), &opcode, 4);
  std::memcpy(record.data() + 4, &id, 8);
  record[12] = 1;
  std::memcpy(record.data() + 13, &mode, 4);
  std::memcpy(record.data() + 17, &value, 8);
  const size_t written = static_cast<size_t>(stream->position());
  EXPECT_NE(std::search(block.begin(), block.begin() + std::ptrdiff_t(written), record.begin(),
                        record.end()),
            block.begin() + std::ptrdiff_t(written));
  node.clipper->stopClipLog();
  EXPECT_FALSE(node.clipper->isClipLogActive());
  const size_t stopped = static_cast<size_t>(stream->position());
  node.clipper->pushPlanesStage({plane}, nullptr, 0);
  EXPECT_EQ(static_cast<size_t>(stream->position()), stopped);
}

// An extruded point is the segment it sweeps: cut by the limits it comes out starting at the
// first visible position and extruded only as far as it stays visible, with its own marker; a
// point wholly outside goes; a set wholly visible goes on as it came.
TEST(OrthoClipperEx, ExtrudedPointsAreCutToTheirVisibleSpans) {
  struct Points : Sink {
    void polypointProc(int32_t count, const KvGePoint3d* p, const KvCmEntityColor*,
                       const KvCmTransparency*, const KvGeVector3d*, const KvGeVector3d* e,
                       const intptr_t* m, int32_t) override {
      ++calls;
      for (int32_t i = 0; i < count; ++i) {
        points.push_back(p[i]);
        extrusions.push_back(e ? e[i] : KvGeVector3d());
        markers.push_back(m ? m[i] : -1);
      }
    }
    int calls = 0;
    std::vector<KvGePoint3d> points;
    std::vector<KvGeVector3d> extrusions;
    std::vector<intptr_t> markers;
  };
  struct Expected {
    KvGePoint3d at;
    KvGeVector3d extrusion;
    intptr_t marker;
  };
  struct Case {
    const char* what;
    std::vector<KvGePoint3d> points;
    std::vector<KvGeVector3d> extrusions;
    std::vector<Expected> out;
    int32_t status;
  };
  const Case cases[] = {
      {"cut by both limits and outside",
       {{1, 1, 0}, {20, 1, 0}, {2, 2, -3}},
       {{0, 0, 5}, {0, 0, 1}, {0, 0, 10}},
       {{{1, 1, 0}, {0, 0, 2}, 10}, {{2, 2, -1}, {0, 0, 3}, 12}},
       8},
      {"wholly visible", {{1, 1, 0}, {3, 3, 1}}, {{0, 0, 1}, {1, 0, 0}},
       {{{1, 1, 0}, {0, 0, 1}, 10}, {{3, 3, 1}, {1, 0, 0}, 11}}, 0},
      {"wholly outside", {{1, 1, 5}, {20, 1, 0}}, {{0, 0, 1}, {0, 0, 1}}, {}, 16},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    kvgi_pipeline_test::Context context;
    Points sink;
    KvSmartPtr<KvGiOrthoClipperExImpl> clipper =
        KvRxObjectImpl<KvGiOrthoClipperExImpl>::createObject();
    clipper->setDrawContext(&context);
    clipper->outputSide().attachDestination(sink);
    clipper->pushPolygonStage({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, false, nullptr, true, -1,
                              true, 2);
    std::vector<intptr_t> markers;
    for (size_t i = 0; i < k.points.size(); ++i) markers.push_back(intptr_t(10 + i));
    clipper->polypointProc(int32_t(k.points.size()), k.points.data(), nullptr, nullptr, nullptr,
                           k.extrusions.data(), markers.data(), 3);
    EXPECT_EQ(clipper->clipStatus(), k.status);
    EXPECT_EQ(sink.calls, k.out.empty() ? 0 : 1);
    ASSERT_EQ(sink.points.size(), k.out.size());
    for (size_t i = 0; i < k.out.size(); ++i) {
      EXPECT_LE(sink.points[i].distanceTo(k.out[i].at), 1e-9) << i;
      EXPECT_LE((sink.extrusions[i] - k.out[i].extrusion).length(), 1e-9) << i;
      EXPECT_EQ(sink.markers[i], k.out[i].marker);
    }
  }
}

// Setting a boundary replaces every stage by one; reading it back gives the loops it clips by
// (the same corners, a rectangle for two points) and the limits it was given.
TEST(OrthoClipperEx, BoundariesSetReplaceTheStagesAndReadBack) {
  using P = KvGePoint2d;
  const std::vector<P> ring = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {6, 6}, {9, 6}, {9, 9}, {6, 9}};
  struct Case {
    const char* what;
    bool extended, normalise, inverted;
    std::vector<int32_t> counts;
    std::vector<P> points;
    std::vector<P> corners;  // expected, as a set
    size_t loops;
    bool atCorner, inHole, outside;  // (1, 1), (7.5, 7.5), (50, 50)
  };
  const Case cases[] = {
      {"extended, nested", true, false, false, {4, 4}, ring, ring, 2, true, false, false},
      {"extended, merged", true, true, false, {4, 4}, ring, ring, 2, true, false, false},
      {"extended, signed, merged", true, true, false, {4, -4}, ring, ring, 2, true, false, false},
      {"extended, a count past the points", true, false, false, {4, 9}, ring,
       {ring.begin(), ring.begin() + 4}, 1, true, true, false},
      {"a rectangle by two corners", false, false, false, {}, {{10, 10}, {0, 0}},
       {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1, true, true, false},
      {"inverted", false, false, true, {}, {ring.begin(), ring.begin() + 4},
       {ring.begin(), ring.begin() + 4}, 1, false, false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Node node;
    node.pushL();
    node.pushL();
    const KvGiClipZLimits limits{true, -2.0, true, 3.0};
    if (k.extended)
      node.clipper->setExtendedBoundary(k.normalise, k.counts, k.points, limits);
    else
      node.clipper->setInvertedBoundary(k.inverted, k.points, limits);
    EXPECT_EQ(node.clipper->numClipStages(), 1);
    EXPECT_EQ(node.clipper->checkPointVisibility(KvGePoint3d(1, 1, 0)), k.atCorner ? 1 : -1);
    EXPECT_EQ(node.clipper->checkPointVisibility(KvGePoint3d(7.5, 7.5, 0)), k.inHole ? 1 : -1);
    EXPECT_EQ(node.clipper->checkPointVisibility(KvGePoint3d(50, 50, 0)), k.outside ? 1 : -1);
    EXPECT_EQ(node.clipper->checkPointVisibility(KvGePoint3d(1, 1, 2.5)), k.atCorner ? 1 : -1);
    EXPECT_EQ(node.clipper->checkPointVisibility(KvGePoint3d(1, 1, 3.5)), -1);
    std::vector<int32_t> counts;
    std::vector<P> points;
    KvGiClipZLimits back;
    node.clipper->extendedBoundary(counts, points, back);
    EXPECT_TRUE(back.clipLower && back.clipUpper);
    EXPECT_EQ(back.lower, -2.0);
    EXPECT_EQ(back.upper, 3.0);
    ASSERT_EQ(counts.size(), k.loops);
    int32_t total = 0;
    for (int32_t c : counts) {
      EXPECT_GT(c, 0);
      total += c;
    }
    ASSERT_EQ(size_t(total), points.size());
    ASSERT_EQ(points.size(), k.corners.size());
    for (const P& p : points) {
      bool known = false;
      for (const P& q : k.corners) known = known || p.distanceTo(q) < 1e-9;
      EXPECT_TRUE(known) << p.x << " " << p.y;
    }
    bool inverted = !k.inverted;
    std::vector<P> first;
    node.clipper->invertedBoundary(inverted, first, back);
    EXPECT_EQ(inverted, k.inverted);
    EXPECT_EQ(first.size(), size_t(counts[0]));
    EXPECT_EQ(node.clipper->isExtended(), k.loops > 1);
  }
  // Without stages there is nothing to read.
  Node node;
  std::vector<int32_t> counts{1};
  std::vector<P> points{{1, 1}};
  KvGiClipZLimits back{true, 1, true, 1};
  node.clipper->extendedBoundary(counts, points, back);
  EXPECT_TRUE(counts.empty() && points.empty());
  EXPECT_FALSE(back.clipLower || back.clipUpper);
}

// System services that create files in memory and remember how they were asked for.
class MemoryFiles : public KvFakeSystemServices {
 public:
  KvSmartPtr<KvStreamBuf> createFile(const KvString& name, uint32_t access, uint32_t share,
                                     uint32_t creation) override {
    ++created;
    lastAccess = access, lastShare = share, lastCreation = creation;
    if (name == KvString(u"/no/such/folder/clip.log")) return {};
    stream = KvMemoryStream::createNew(4096);
    return KvSmartPtr<KvStreamBuf>(stream.get());
  }
  KvSmartPtr<KvMemoryStream> stream;
  int created = 0;
  uint32_t lastAccess = 0, lastShare = 0, lastCreation = 0;
};

// The processor's clip log is a file created anew for writing: it starts with the log's
// signature, records the boundaries pushed while it is open, and stops growing once closed. A
// file that cannot be created leaves no log open.
TEST(ModelToViewProc, TheClipLogGoesToAFileCreatedAnew) {
  MemoryFiles files;
  ASSERT_TRUE(kvrxStartRuntime(&files));
  {
    KvSmartPtr<KvGiModelToViewProcImpl> proc =
        KvRxObjectImpl<KvGiModelToViewProcImpl>::createObject();
    kvgi_pipeline_test::Context context;
    proc->setDrawContext(&context);
    EXPECT_FALSE(proc->openClipLog(KvString(u"/no/such/folder/clip.log")));
    EXPECT_FALSE(proc->isClipLogOpen());
    ASSERT_TRUE(proc->openClipLog(KvString(u"/logs/clip.log")));
    EXPECT_TRUE(proc->isClipLogOpen());
    EXPECT_EQ(files.lastAccess, 0x40000000u);
    EXPECT_EQ(files.lastShare, 0x20u);
    EXPECT_EQ(files.lastCreation, 2u);
    // A second open while one is held creates nothing.
    EXPECT_TRUE(proc->openClipLog(KvString(u"/logs/other.log")));
    EXPECT_EQ(files.created, 2);
    const uint64_t started = files.stream->size();
    EXPECT_GE(started, 4u);
    files.stream->moveTo(0, KvStreamBuf::kBegin);
    uint8_t signature[4] = {};
    files.stream->readBytes(signature, 4);
    EXPECT_EQ(std::memcmp(signature, "ECL0", 4), 0);
    KvGiClipBoundary record;
    record.points = KvArray<KvGePoint2d>{{0, 0}, {10, 10}};
    proc->pushClipBoundary(&record, nullptr);
    const uint64_t pushed = files.stream->size();
    EXPECT_GT(pushed, started);
    proc->closeClipLog();
    EXPECT_FALSE(proc->isClipLogOpen());
    // Closing writes the log's end record, and nothing comes after it.
    const uint64_t closed = files.stream->size();
    EXPECT_GT(closed, pushed);
    proc->popClipBoundary();
    proc->pushClipBoundary(&record, nullptr);
    EXPECT_EQ(files.stream->size(), closed);
    proc->popClipBoundary();
    // Open again and let the processor go with the log open.
    ASSERT_TRUE(proc->openClipLog(KvString(u"/logs/clip.log")));
  }
  kvrxStopRuntime();
}

}  // namespace kvgiorthoclipperextest

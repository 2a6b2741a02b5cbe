// Isolines of whole bodies: every drawn point on its face's surface and inside the face, the
// faces' markers, the counts that give no isolines, loopless faces drawn over their whole
// parameter rectangle, the boundary segments and the strokes outside the range.
#include "wrDrawBrep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <vector>

#include "AcisFile.h"
#include "KvBrBrep.h"
#include "KvBrTraverser.h"
#include "KvAcisFixtures.h"
#include "KvBrepRendererImpl.h"
#include "KvGeExtents3d.h"
#include "KvGePlane.h"
#include "KvGeSurface.h"
#include "KvGiBaseVectorizer.h"
#include "KvGiPipelineTestSupport.h"
#include "wrFaceTessellator.h"
#include "wrTestAdapters.h"

namespace wrdrawbreptest {

namespace {

constexpr double kDriverPi = std::numbers::pi;

// Sample points of every curve primitive with the selection marker in force.
class DriverSink : public KvGiEmptyGeometry {
 public:
  explicit DriverSink(KvGiBaseVectorizer& v) : v_(v) {}
  void polylineProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d*,
                    const KvGeVector3d*, intptr_t) override {
    add(std::vector<KvGePoint3d>(points, points + count));
  }
  void circleProc(const KvGePoint3d& c, double r, const KvGeVector3d& n,
                  const KvGeVector3d*) override {
    const KvGeVector3d k = n * (1.0 / n.length());
    const KvGeVector3d any = k.anyPerpendicular();
    const KvGeVector3d s = any * (r / any.length());
    add(turn(c, s, k, 2 * kDriverPi));
  }
  void circArcProc(const KvGePoint3d& c, double, const KvGeVector3d& n, const KvGeVector3d& s,
                   double sweep, int32_t, const KvGeVector3d*) override {
    add(turn(c, s, n * (1.0 / n.length()), sweep));
  }
  void circle3ptProc(const KvGePoint3d& a, const KvGePoint3d& b, const KvGePoint3d& c,
                     const KvGeVector3d*) override {
    add({a, b, c});
  }
  void circArc3ptProc(const KvGePoint3d& a, const KvGePoint3d& b, const KvGePoint3d& c, int32_t,
                      const KvGeVector3d*) override {
    add({a, b, c});
  }

  std::map<intptr_t, std::vector<KvGePoint3d>> pointsByMarker;
  int primitives = 0;

 private:
  static std::vector<KvGePoint3d> turn(const KvGePoint3d& c, const KvGeVector3d& s,
                                       const KvGeVector3d& k, double sweep) {
    std::vector<KvGePoint3d> out;
    for (int i = 0; i <= 16; ++i) {
      const double t = sweep * i / 16;
      out.push_back(c + s * std::cos(t) + k.cross(s) * std::sin(t));
    }
    return out;
  }
  void add(std::vector<KvGePoint3d> points) {
    ++primitives;
    auto& all = pointsByMarker[v_.selectionMarker()];
    all.insert(all.end(), points.begin(), points.end());
  }
  KvGiBaseVectorizer& v_;
};

class DriverBodies : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    vectorizer_.outputFace().attachDestination(sink_);
    vectorizer_.beginDrawing();
  }
  void TearDown() override { vectorizer_.endDrawing(); }

  // The body's faces' surfaces in traversal order.
  static std::vector<std::unique_ptr<KvGeSurface>> surfacesOf(const KvBrBrep& brep) {
    std::vector<std::unique_ptr<KvGeSurface>> out;
    KvBrBrepFaceTraverser faces;
    EXPECT_EQ(faces.startOnBrep(brep), kBrOk);
    for (; !faces.isDone(); faces.advance()) out.emplace_back(faces.currentFace().createSurface());
    return out;
  }
  // Every drawn point lies on the surface of the face its marker names.
  void expectOnFaces(const KvBrBrep& brep, double tolerance) {
    const auto surfaces = surfacesOf(brep);
    for (const auto& [marker, points] : sink_.pointsByMarker) {
      ASSERT_EQ((marker - 1) % 4, 0) << marker;
      const size_t face = size_t((marker - 1) / 4 - 1);
      ASSERT_LT(face, surfaces.size()) << marker;
      for (const KvGePoint3d& p : points)
        EXPECT_NEAR(surfaces[face]->distanceTo(p), 0.0, tolerance) << marker;
    }
  }

  kvgi_pipeline_test::Runtime runtime_;
  KvGiBaseVectorizer vectorizer_;
  DriverSink sink_{vectorizer_};
};

}  // namespace

// A 2 x 4 x 6 box with four isolines each way: every face draws, markers 5, 9, ... 25; every point
// lies on its face's plane inside the face, and all of them together span the box.
TEST_F(DriverBodies, BoxIsolinesLieInsideTheirFacesAndSpanTheBox) {
  ACIS::File box;
  box.buildBox(2.0, 4.0, 6.0);
  KvBrBrep brep;
  brep.setImplementation(box.brepFile());
  wrDrawBrep driver(4, 4, true, false);
  driver.drawIsolines(brep, &vectorizer_.worldDraw());
  std::vector<intptr_t> markers;
  for (const auto& entry : sink_.pointsByMarker) markers.push_back(entry.first);
  EXPECT_EQ(markers, (std::vector<intptr_t>{5, 9, 13, 17, 21, 25}));
  expectOnFaces(brep, 1e-9);
  KvGeExtents3d span;
  for (const auto& [marker, points] : sink_.pointsByMarker)
    for (const KvGePoint3d& p : points) {
      EXPECT_LE(std::fabs(p.x), 1.0 + 1e-9);
      EXPECT_LE(std::fabs(p.y), 2.0 + 1e-9);
      EXPECT_LE(std::fabs(p.z), 3.0 + 1e-9);
      span.include(p);
    }
  EXPECT_TRUE(span.minPoint.isEqualTo(KvGePoint3d(-1, -2, -3), KvGeTolerance{1e-9, 1e-9}));
  EXPECT_TRUE(span.maxPoint.isEqualTo(KvGePoint3d(1, 2, 3), KvGeTolerance{1e-9, 1e-9}));
}

// The renderer's extents come from these isolines: the box's own box.
TEST_F(DriverBodies, TheRenderersExtentsOfABoxAreTheBox) {
  ACIS::File box;
  box.buildBox(2.0, 4.0, 6.0);
  KvBrBrep brep;
  brep.setImplementation(box.brepFile());
  KvBrepRendererImpl renderer;
  renderer.setBrep(&brep);
  KvGeExtents3d extents;
  ASSERT_TRUE(renderer.extents(extents, 6));
  EXPECT_TRUE(extents.minPoint.isEqualTo(KvGePoint3d(-1, -2, -3), KvGeTolerance{1e-9, 1e-9}));
  EXPECT_TRUE(extents.maxPoint.isEqualTo(KvGePoint3d(1, 2, 3), KvGeTolerance{1e-9, 1e-9}));
}

// A sphere's extents are the cube around it: the equator and the meridians reach its sides.
TEST_F(DriverBodies, TheRenderersExtentsOfASphereAreTheCubeAroundIt) {
  ACIS::File ball;
  ball.buildSphere(2.0);
  KvBrBrep brep;
  brep.setImplementation(ball.brepFile());
  KvBrepRendererImpl renderer;
  renderer.setBrep(&brep);
  KvGeExtents3d extents;
  ASSERT_TRUE(renderer.extents(extents, 6));
  EXPECT_TRUE(extents.minPoint.isEqualTo(KvGePoint3d(-2, -2, -2), KvGeTolerance{1e-9, 1e-9}));
  EXPECT_TRUE(extents.maxPoint.isEqualTo(KvGePoint3d(2, 2, 2), KvGeTolerance{1e-9, 1e-9}));
}

// A face for which no adapter can be made (it has no surface) draws nothing but keeps its
// number: the faces after it carry 13, 17, ...
TEST_F(DriverBodies, AFaceWithoutAdapterConsumesItsMarker) {
  std::string text = kvacisfixtures::boxesSat(1);
  const std::string second = " $68 forward single";
  const size_t at = text.find(second);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, second.size(), " $-1 forward single");
  ACIS::File box;
  ASSERT_TRUE(box.readFromBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                nullptr, 1, nullptr, false));
  KvBrBrep brep;
  brep.setImplementation(box.brepFile());
  wrDrawBrep driver(4, 4, true, false);
  driver.drawIsolines(brep, &vectorizer_.worldDraw());
  std::vector<intptr_t> markers;
  for (const auto& entry : sink_.pointsByMarker) markers.push_back(entry.first);
  EXPECT_EQ(markers, (std::vector<intptr_t>{5, 13, 17, 21, 25}));
}

// Counts of 0 from the drawing give no face isolines; nothing without a draw.
TEST_F(DriverBodies, NoCountsNoIsolines) {
  ACIS::File box;
  box.buildBox(1.0, 1.0, 1.0);
  KvBrBrep brep;
  brep.setImplementation(box.brepFile());
  wrDrawBrep none(0, 0, false, false);
  none.drawIsolines(brep, &vectorizer_.worldDraw());
  EXPECT_EQ(sink_.primitives, 0);
  // With the drawing's own count a plane has no isolines either way: the box's faces are not
  // cut and draw nothing, while a cylinder's side, whose count stands, draws.
  wrDrawBrep drawingCount(4, 4, false, false);
  drawingCount.drawIsolines(brep, &vectorizer_.worldDraw());
  EXPECT_EQ(sink_.primitives, 0);
  ACIS::File cylinder;
  cylinder.buildFrustum(4.0, 1.5, 1.5, 1.5);
  KvBrBrep round;
  round.setImplementation(cylinder.brepFile());
  sink_.pointsByMarker.clear();
  drawingCount.drawIsolines(round, &vectorizer_.worldDraw());
  EXPECT_EQ(sink_.pointsByMarker.size(), 1u) << "the side only, not the two caps";
  sink_.primitives = 0;
  wrDrawBrep some(4, 4, true, false);
  some.drawIsolines(brep, nullptr);
  EXPECT_EQ(sink_.primitives, 0);
}

// Faces without loops (the document's whole sphere and torus) are their whole surfaces: their
// isolines are drawn over the whole parameter rectangle and lie on the surface.
TEST_F(DriverBodies, LooplessFacesDrawOverTheirWholeSurface) {
  for (const bool sphere : {true, false}) {
    SCOPED_TRACE(sphere ? "sphere" : "torus");
    sink_.pointsByMarker.clear();
    ACIS::File body;
    if (sphere)
      body.buildSphere(2.0);
    else
      body.buildTorus(5.0, 1.5);
    KvBrBrep brep;
    brep.setImplementation(body.brepFile());
    wrDrawBrep driver(6, 6, true, false);
    driver.drawIsolines(brep, &vectorizer_.worldDraw());
    ASSERT_EQ(sink_.pointsByMarker.size(), 1u);
    EXPECT_EQ(sink_.pointsByMarker.begin()->first, 5);
    expectOnFaces(brep, 1e-9);
    KvGeExtents3d span;
    for (const KvGePoint3d& p : sink_.pointsByMarker.begin()->second) span.include(p);
    const double reach = sphere ? 2.0 : 6.5;
    EXPECT_NEAR(span.maxPoint.x - span.minPoint.x, 2 * reach, 0.05 * reach)
        << "the isolines go all the way round";
  }
}

// A cylinder's side crosses its seam and its caps are discs; a frustum narrows to a smaller cap:
// every face draws, and every point lies on its face within the faces' heights.
TEST_F(DriverBodies, CylindersAndFrustumsDrawEveryFaceOnItsSurface) {
  for (const double top : {1.5, 0.5}) {
    SCOPED_TRACE(top);
    sink_.pointsByMarker.clear();
    ACIS::File body;
    body.buildFrustum(4.0, 1.5, 1.5, top);
    KvBrBrep brep;
    brep.setImplementation(body.brepFile());
    wrDrawBrep driver(8, 8, true, false);
    driver.drawIsolines(brep, &vectorizer_.worldDraw());
    EXPECT_EQ(sink_.pointsByMarker.size(), 3u) << "side and two caps";
    expectOnFaces(brep, 1e-9);
    for (const auto& [marker, points] : sink_.pointsByMarker)
      for (const KvGePoint3d& p : points) {
        EXPECT_LE(std::fabs(p.z), 2.0 + 1e-9);
        EXPECT_LE(std::hypot(p.x, p.y), 1.5 + 1e-9);
      }
  }
}

// Boundary segments: trailing copies of the first point left out, collinear runs along a
// parameter line merged, the loop closed; short loops give none.
TEST(WrDrawBrepBoundary, SegmentsMergeRunsAlongParameterLines) {
  wrtest::SharedAdapter<KvGePlane> plane(new KvGePlane());
  KvArray<KvGePoint3d> points;
  wrNodePool nodes;
  wrFaceTessellator tess(&plane, &points, nullptr, &nodes);
  auto loop = [&](std::vector<KvGePoint2d> uv) {
    stLoop2d& l = tess.beginLoop();
    for (const KvGePoint2d& p : uv) l.nodes.pushBack(nodes.allocateNode(p, wrEdgeSample()));
  };
  loop({{0, 0}, {0, 1}, {0, 2}, {1, 1}, {0, 0}, {5e-9, 0}});
  loop({{3, 3}, {4, 3}, {3, 3}});
  loop({{5, 0}, {6, 0}, {7, 0}, {7, 1}, {6, 1}, {5, 1}});
  KvArray<KvGeLineSeg2d> segments;
  KvArray<int32_t> ids;
  wrDrawBrep::buildBoundarySegments(segments, ids, tess);
  ASSERT_EQ(segments.length(), 3 + 4);
  EXPECT_EQ(ids, (KvArray<int32_t>{0, 0, 0, 2, 2, 2, 2}));
  KvGePoint2d a, b;
  segments[0].pointAtStart(a);
  segments[0].pointAtEnd(b);
  EXPECT_TRUE(a.isEqualTo(KvGePoint2d(0, 0)));
  EXPECT_TRUE(b.isEqualTo(KvGePoint2d(0, 2))) << "three points on u = 0 are one segment";
  segments[2].pointAtEnd(b);
  EXPECT_TRUE(b.isEqualTo(KvGePoint2d(0, 0))) << "closed back to the first point";
}

// A stroke 0.02 outside a bounded range goes, one 0.005 outside stays; an unbounded side bounds
// nothing.
TEST(WrDrawBrepBoundary, StrokesOutsideTheRangeAreDropped) {
  auto bounded = std::make_unique<KvGePlane>();
  ASSERT_TRUE(bounded->setEnvelope(KvGeParamInterval(0.0, 1.0), KvGeParamInterval(0.0, 1.0)));
  wrtest::SharedAdapter<KvGePlane> plane(bounded.release());
  KvArray<KvGeLineSeg2d> strokes{KvGeLineSeg2d(KvGePoint2d(1.02, 0), KvGePoint2d(1.02, 1)),
                                 KvGeLineSeg2d(KvGePoint2d(1.005, 0), KvGePoint2d(1.005, 1)),
                                 KvGeLineSeg2d(KvGePoint2d(0.5, -0.02), KvGePoint2d(0.5, 1)),
                                 KvGeLineSeg2d(KvGePoint2d(0.5, 0), KvGePoint2d(0.5, 1))};
  wrDrawBrep::dropStrokesOutsideRange(strokes, plane);
  ASSERT_EQ(strokes.length(), 2);
  KvGePoint2d p;
  strokes[0].pointAtStart(p);
  EXPECT_EQ(p.x, 1.005);
  wrtest::SharedAdapter<KvGePlane> open(new KvGePlane());
  KvArray<KvGeLineSeg2d> far{KvGeLineSeg2d(KvGePoint2d(50, 50), KvGePoint2d(50, 60))};
  wrDrawBrep::dropStrokesOutsideRange(far, open);
  EXPECT_EQ(far.length(), 1);
}

}  // namespace wrdrawbreptest

// Edges drawn by the renderer's three edge modes: which edges, as which primitives, with which
// selection markers and colours.
#include "wrEdgeDrawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "AcisFile.h"
#include "KvBrBrep.h"
#include "KvBrepRendererImpl.h"
#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGiBaseVectorizer.h"
#include "KvGiPipelineTestSupport.h"
#include "KvIBrEntity.h"

namespace wredgedrawingtest {

namespace {

// Every curve primitive with the selection marker and true colour in force when it came.
struct DrawnEdge {
  std::string kind;
  std::vector<KvGePoint3d> points;
  double radius = 0.0;
  intptr_t marker = 0;
  KvCmEntityColor color;
};

class EdgeSink : public KvGiEmptyGeometry {
 public:
  explicit EdgeSink(KvGiBaseVectorizer& v) : v_(v) {}
  void polylineProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d*,
                    const KvGeVector3d*, intptr_t) override {
    add("polyline", std::vector<KvGePoint3d>(points, points + count));
  }
  void circleProc(const KvGePoint3d& c, double r, const KvGeVector3d&,
                  const KvGeVector3d*) override {
    add("circle", {c}).radius = r;
  }
  void circArc3ptProc(const KvGePoint3d& a, const KvGePoint3d& b, const KvGePoint3d& c,
                      int32_t, const KvGeVector3d*) override {
    add("arc3", {a, b, c});
  }
  void ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d* ends, int32_t,
                    const KvGeVector3d*) override {
    std::vector<KvGePoint3d> points;
    if (ends) points = {ends[0], ends[1]};
    add("ellipse", points).radius = arc.majorRadius();
  }
  void nurbsProc(const KvGeNurbCurve3d&) override { add("nurbs", {}); }

  std::vector<DrawnEdge> out;

 private:
  DrawnEdge& add(const char* kind, std::vector<KvGePoint3d> points) {
    out.push_back({kind, std::move(points), 0.0, v_.selectionMarker(),
                   v_.effectiveTraits().trueColor});
    return out.back();
  }
  KvGiBaseVectorizer& v_;
};

// Two wire edges and no face: a line from the origin to (2, 0, 0) and a half circle of radius 1
// on to (4, 0, 0) through (3, -1, 0).
const char* const kWireBody =
    "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n"
    "body $-1 -1 $-1 $-1 $1 $-1 #\r\n"
    "wire $-1 -1 $-1 $-1 $2 $0 $-1 out #\r\n"
    "coedge $-1 -1 $-1 $3 $3 $-1 $4 forward $1 $-1 #\r\n"
    "coedge $-1 -1 $-1 $2 $2 $-1 $5 forward $1 $-1 #\r\n"
    "edge $-1 -1 $-1 $6 0 $7 2 $2 $8 forward @7 unknown #\r\n"
    "edge $-1 -1 $-1 $7 0 $9 3.141592653589793 $3 $10 forward @7 unknown #\r\n"
    "vertex $-1 -1 $-1 $4 $11 #\r\n"
    "vertex $-1 -1 $-1 $4 $12 #\r\n"
    "straight-curve $-1 -1 $-1 0 0 0 1 0 0 I I #\r\n"
    "vertex $-1 -1 $-1 $5 $13 #\r\n"
    "ellipse-curve $-1 -1 $-1 3 0 0 0 0 1 -1 0 0 1 I I #\r\n"
    "point $-1 -1 $-1 0 0 0 #\r\n"
    "point $-1 -1 $-1 2 0 0 #\r\n"
    "point $-1 -1 $-1 4 0 0 #\r\n"
    "End-of-ACIS-data \r\n";

class EdgeDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    vectorizer_.outputFace().attachDestination(sink_);
    vectorizer_.beginDrawing();
  }
  void TearDown() override { vectorizer_.endDrawing(); }

  KvBrBrep brepOf(ACIS::File& file) {
    KvBrBrep brep;
    brep.setImplementation(file.brepFile());
    return brep;
  }
  static bool readWires(ACIS::File& file) {
    const std::string text = kWireBody;
    return file.readFromBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr,
                              1, nullptr, false);
  }
  std::vector<intptr_t> markers() const {
    std::vector<intptr_t> out;
    for (const DrawnEdge& e : sink_.out) out.push_back(e.marker);
    return out;
  }

  kvgi_pipeline_test::Runtime runtime_;
  KvGiBaseVectorizer vectorizer_;
  EdgeSink sink_{vectorizer_};
};

// An edge whose curve is of a kind without a primitive of its own (it reports itself external):
// its curve is an arc the test knows, and it has no vertices.
class SampledEdge final : public KvIBrEdge {
 public:
  KvIBrVertex* startVertex() const override { return nullptr; }
  KvIBrVertex* endVertex() const override { return nullptr; }
  KvGeEntityKind curveKind() const override { return kExternalCurve3d; }
  KvResult getCurve(KvGeCurve3d*& curve) const override {
    curve = createCurve();
    return eOk;
  }
  KvGeCurve3d* createCurve() const override {
    return new KvGeCircArc3d(KvGePoint3d(1, 2, 3), KvGeVector3d(0, 1, 1), KvGeVector3d(1, 0, 0),
                             2.5, 0.3, 2.9);
  }
  bool fillNurbCurve(KvGeNurbCurve3d&) const override { return false; }
  bool isSameSenseAsCurve() const override { return true; }
  KvIBrCoedge* stepCoedge(KvIBrCoedge*, KvIBrCoedge*& current) const override {
    return current = nullptr;
  }
};

}  // namespace

// A curve of a kind without its own primitive is sampled with the deviation into one polyline
// whose every point lies on the curve.
TEST_F(EdgeDrawing, CurvesWithoutAPrimitiveAreSampledOntoTheCurve) {
  SampledEdge impl;
  KvBrEdge edge;
  edge.setImplementation(&impl);
  const std::unique_ptr<KvGeCurve3d> curve(impl.createCurve());
  const auto& arc = static_cast<const KvGeCircArc3d&>(*curve);
  for (const double deviation : {0.1, 1e-3}) {
    sink_.out.clear();
    wrDrawEdge(edge, vectorizer_.worldDraw().anyGeometry(), deviation);
    ASSERT_EQ(sink_.out.size(), 1u);
    ASSERT_EQ(sink_.out[0].kind, "polyline");
    const std::vector<KvGePoint3d>& points = sink_.out[0].points;
    ASSERT_GE(points.size(), 3u);
    for (const KvGePoint3d& p : points) {
      const KvGeVector3d v = p - arc.center();
      EXPECT_NEAR(v.length(), 2.5, 1e-9) << "on the circle";
      EXPECT_NEAR(v.dotProduct(arc.normal()), 0.0, 1e-9) << "in its plane";
    }
    EXPECT_TRUE(points.front().isEqualTo(arc.evalPoint(0.3), KvGeTolerance{1e-9, 1e-9}));
    EXPECT_TRUE(points.back().isEqualTo(arc.evalPoint(2.9), KvGeTolerance{1e-9, 1e-9}));
    // Chords within the deviation: the sagitta of each step.
    for (size_t k = 1; k < points.size(); ++k) {
      const double chord = points[k].distanceTo(points[k - 1]);
      EXPECT_LE(2.5 - std::sqrt(2.5 * 2.5 - chord * chord / 4), deviation + 1e-12);
    }
  }
}

namespace {

template <class Element>
Element* ellipRingStep(const std::vector<Element*>& ring, Element* start, Element*& current) {
  if (!start) return current = ring.empty() ? nullptr : ring.front();
  Element* at = current ? current : start;
  for (size_t i = 0; i + 1 < ring.size(); ++i)
    if (ring[i] == at) return current = ring[i + 1];
  return current = start;
}

// An edge of the elliptic kind whose curve has two equal radii of 2 about the origin: the whole
// ellipse, or its upper half; it has no vertices.
class RoundEllipseEdge final : public KvIBrEdge {
 public:
  explicit RoundEllipseEdge(bool whole) : whole_(whole) {}
  KvIBrVertex* startVertex() const override { return nullptr; }
  KvIBrVertex* endVertex() const override { return nullptr; }
  KvGeEntityKind curveKind() const override { return kEllipArc3d; }
  KvResult getCurve(KvGeCurve3d*& curve) const override {
    curve = createCurve();
    return eOk;
  }
  KvGeCurve3d* createCurve() const override {
    return new KvGeEllipArc3d(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                              2.0, 2.0, 0.0, whole_ ? 2.0 * std::numbers::pi : std::numbers::pi);
  }
  bool fillNurbCurve(KvGeNurbCurve3d&) const override { return false; }
  bool isSameSenseAsCurve() const override { return true; }
  KvIBrCoedge* stepCoedge(KvIBrCoedge*, KvIBrCoedge*& current) const override {
    return current = nullptr;
  }

 private:
  bool whole_;
};

class RoundEllipseCoedge final : public KvIBrCoedge {
 public:
  KvIBrEdge* edge() const override { return edge_; }
  KvIBrLoop* loop() const override { return loop_; }
  void stepPartner(KvIBrCoedge* start, KvIBrCoedge*& current) const override {
    current = start ? start : const_cast<RoundEllipseCoedge*>(this);
  }
  KvIBrEdge* edge_ = nullptr;
  KvIBrLoop* loop_ = nullptr;
};

class RoundEllipseLoop final : public KvIBrLoop {
 public:
  KvIBrFace* owningFace() const override { return face_; }
  KvIBrCoedge* stepCoedge(KvIBrCoedge* start, KvIBrCoedge*& current) const override {
    return ellipRingStep(coedges_, start, current);
  }
  KvIBrVertex* stepVertex(KvIBrVertex*, KvIBrVertex*& current) const override {
    return current = nullptr;
  }
  KvIBrCoedge* coedgeOfEdge(const KvIBrEdge* edge) const override {
    return coedge_->edge() == edge ? coedge_ : nullptr;
  }
  KvGeCurve2d* createParamCurve(const KvIBrCoedge*) const override { return nullptr; }
  bool fillParamNurbCurve(const KvIBrCoedge*, KvGeNurbCurve2d&) const override { return false; }
  KvGeCurve3d* createEdgeCurve(const KvIBrCoedge* coedge) const override {
    return coedge ? coedge->edge()->createCurve() : nullptr;
  }
  bool fillEdgeNurbCurve(const KvIBrCoedge*, KvGeNurbCurve3d&) const override { return false; }
  bool isCoedgeSameSense(const KvIBrCoedge*) const override { return true; }
  KvIBrFace* face_ = nullptr;
  KvIBrCoedge* coedge_ = nullptr;
  std::vector<KvIBrCoedge*> coedges_;
};

class RoundEllipseFace final : public KvIBrFace {
 public:
  bool fillNurbSurface(KvGeNurbSurface&) const override { return false; }
  KvGeSurface* createSurface() const override { return nullptr; }
  bool getSurfaceKind(KvGeEntityKind& kind) const override {
    kind = kPlane;
    return true;
  }
  bool isSameSenseAsSurface() const override { return true; }
  KvIBrShell* owningShell() const override { return nullptr; }
  KvIBrLoop* stepLoop(KvIBrLoop* start, KvIBrLoop*& current) const override {
    return ellipRingStep(loops_, start, current);
  }
  std::vector<KvIBrLoop*> loops_;
};

class RoundEllipseFile final : public KvIBrFile {
 public:
  KvIBrComplex* stepComplex(KvIBrComplex*, KvIBrComplex*& current) const override {
    return current = nullptr;
  }
  KvIBrEdge* stepEdge(KvIBrEdge* start, KvIBrEdge*& current) const override {
    return ellipRingStep(edges_, start, current);
  }
  KvIBrFace* stepFace(KvIBrFace* start, KvIBrFace*& current) const override {
    return ellipRingStep(faces_, start, current);
  }
  KvIBrShell* stepShell(KvIBrShell*, KvIBrShell*& current) const override {
    return current = nullptr;
  }
  KvIBrVertex* stepVertex(KvIBrVertex*, KvIBrVertex*& current) const override {
    return current = nullptr;
  }
  KvIBrBrep* stepBrep(KvIBrBrep*, KvIBrBrep*& current) const override { return current = nullptr; }
  std::vector<KvIBrEdge*> edges_;
  std::vector<KvIBrFace*> faces_;
};

// One face with one loop of one coedge on the edge.
struct RoundEllipseBody {
  explicit RoundEllipseBody(bool whole) : edge(whole) {
    coedge.edge_ = &edge;
    coedge.loop_ = &loop;
    loop.face_ = &face;
    loop.coedge_ = &coedge;
    loop.coedges_ = {&coedge};
    face.loops_ = {&loop};
    file.edges_ = {&edge};
    file.faces_ = {&face};
  }
  KvBrBrep brep() {
    KvBrBrep b;
    b.setImplementation(&file);
    return b;
  }
  RoundEllipseEdge edge;
  RoundEllipseCoedge coedge;
  RoundEllipseLoop loop;
  RoundEllipseFace face;
  RoundEllipseFile file;
};

}  // namespace

// An edge of the elliptic kind with equal radii is drawn by the loop mode as the circle it is (a
// circle when whole, else a three-point arc through its middle), by the every-edge mode as an
// elliptical arc.
TEST_F(EdgeDrawing, ARoundEllipseIsCircularAlongLoopsAndElliptic) {
  for (const bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "whole" : "half");
    RoundEllipseBody body(whole);
    const KvBrBrep brep = body.brep();
    sink_.out.clear();
    wrDrawLoopEdges(brep, &vectorizer_.worldDraw());
    ASSERT_EQ(sink_.out.size(), 1u);
    if (whole) {
      EXPECT_EQ(sink_.out[0].kind, "circle");
      EXPECT_NEAR(sink_.out[0].radius, 2.0, 1e-12);
    } else {
      ASSERT_EQ(sink_.out[0].kind, "arc3");
      const KvGeTolerance near{1e-9, 1e-9};
      EXPECT_TRUE(sink_.out[0].points[0].isEqualTo(KvGePoint3d(2, 0, 0), near));
      EXPECT_TRUE(sink_.out[0].points[1].isEqualTo(KvGePoint3d(0, 2, 0), near));
      EXPECT_TRUE(sink_.out[0].points[2].isEqualTo(KvGePoint3d(-2, 0, 0), near));
    }
    sink_.out.clear();
    wrDrawAllEdges(brep, &vectorizer_.worldDraw());
    ASSERT_EQ(sink_.out.size(), 1u);
    EXPECT_EQ(sink_.out[0].kind, "ellipse");
    EXPECT_NEAR(sink_.out[0].radius, 2.0, 1e-12);
    EXPECT_TRUE(sink_.out[0].points.empty()) << "without end points";
  }
}

// Mode 2 on a box: its twelve edges once each as two-point polylines on the box, with running
// markers 6, 10, 14, ... in traversal order; mode 4 draws nothing of a body of faces.
TEST_F(EdgeDrawing, EveryEdgeOnceWithRunningMarkers) {
  ACIS::File box;
  box.buildBox(2.0, 4.0, 6.0);
  const KvBrBrep brep = brepOf(box);
  wrDrawAllEdges(brep, &vectorizer_.worldDraw());
  ASSERT_EQ(sink_.out.size(), 12u);
  for (size_t k = 0; k < sink_.out.size(); ++k) {
    const DrawnEdge& e = sink_.out[k];
    EXPECT_EQ(e.kind, "polyline");
    EXPECT_EQ(e.marker, intptr_t(6 + 4 * k));
    ASSERT_EQ(e.points.size(), 2u);
    for (const KvGePoint3d& p : e.points) {
      EXPECT_NEAR(std::fabs(p.x), 1.0, 1e-12);
      EXPECT_NEAR(std::fabs(p.y), 2.0, 1e-12);
      EXPECT_NEAR(std::fabs(p.z), 3.0, 1e-12);
    }
    const KvGeVector3d along = e.points[1] - e.points[0];
    const int axes = (along.x != 0.0) + (along.y != 0.0) + (along.z != 0.0);
    EXPECT_EQ(axes, 1) << "an edge of the box runs along one axis";
  }
  sink_.out.clear();
  wrDrawFreeEdges(brep, &vectorizer_.worldDraw());
  EXPECT_TRUE(sink_.out.empty());
  wrDrawAllEdges(brep, nullptr);
  EXPECT_TRUE(sink_.out.empty()) << "nothing without a draw";
}

// Mode 8 on a box draws each edge once per face, with the edge's marker by its place among the
// body's edges; the first edge of the body has 6.
TEST_F(EdgeDrawing, LoopEdgesAreDrawnOncePerFace) {
  ACIS::File box;
  box.buildBox(2.0, 4.0, 6.0);
  const KvBrBrep brep = brepOf(box);
  wrDrawAllEdges(brep, &vectorizer_.worldDraw());
  const std::vector<DrawnEdge> once = sink_.out;
  sink_.out.clear();
  wrDrawLoopEdges(brep, &vectorizer_.worldDraw());
  ASSERT_EQ(sink_.out.size(), 24u);
  for (size_t k = 0; k < once.size(); ++k) {
    int seen = 0;
    for (const DrawnEdge& e : sink_.out) {
      const bool same = (e.points[0].isEqualTo(once[k].points[0]) &&
                         e.points[1].isEqualTo(once[k].points[1])) ||
                        (e.points[0].isEqualTo(once[k].points[1]) &&
                         e.points[1].isEqualTo(once[k].points[0]));
      if (!same) continue;
      ++seen;
      EXPECT_EQ(e.marker, once[k].marker) << "the edge's place among the body's edges";
    }
    EXPECT_EQ(seen, 2) << k;
  }
}

// A full circle is a circle primitive, in every mode.
TEST_F(EdgeDrawing, ClosedCirclesAreCircles) {
  ACIS::File cylinder;
  cylinder.buildFrustum(4.0, 1.5, 1.5, 1.5);
  const KvBrBrep brep = brepOf(cylinder);
  wrDrawAllEdges(brep, &vectorizer_.worldDraw());
  int circles = 0;
  for (const DrawnEdge& e : sink_.out)
    if (e.kind == "circle") {
      ++circles;
      EXPECT_NEAR(e.radius, 1.5, 1e-12);
    }
  EXPECT_EQ(circles, 2);
  sink_.out.clear();
  wrDrawLoopEdges(brep, &vectorizer_.worldDraw());
  circles = 0;
  for (const DrawnEdge& e : sink_.out) circles += e.kind == "circle";
  EXPECT_EQ(circles, 4) << "each circle from its cap and from the side";
}

// A wire body: mode 4 draws both edges with markers 10 and 18 (the running marker grows for
// every edge, and once more for a drawn one without a marker); the half circle is a three-point
// arc whose middle point is the arc's middle, or an elliptical arc where its curve is an ellipse.
TEST_F(EdgeDrawing, FreeEdgesOfAWireBody) {
  ACIS::File wires;
  ASSERT_TRUE(readWires(wires));
  const KvBrBrep brep = brepOf(wires);
  wrDrawFreeEdges(brep, &vectorizer_.worldDraw());
  ASSERT_EQ(sink_.out.size(), 2u);
  EXPECT_EQ(markers(), (std::vector<intptr_t>{10, 18}));
  EXPECT_EQ(sink_.out[0].kind, "polyline");
  ASSERT_EQ(sink_.out[0].points.size(), 2u);
  EXPECT_TRUE(sink_.out[0].points[1].isEqualTo(KvGePoint3d(2, 0, 0)));
  const DrawnEdge& half = sink_.out[1];
  if (half.kind == "arc3") {
    ASSERT_EQ(half.points.size(), 3u);
    EXPECT_TRUE(half.points[0].isEqualTo(KvGePoint3d(2, 0, 0), KvGeTolerance{1e-9, 1e-9}));
    EXPECT_TRUE(half.points[1].isEqualTo(KvGePoint3d(3, -1, 0), KvGeTolerance{1e-9, 1e-9}));
    EXPECT_TRUE(half.points[2].isEqualTo(KvGePoint3d(4, 0, 0), KvGeTolerance{1e-9, 1e-9}));
  } else {
    EXPECT_EQ(half.kind, "ellipse");
    EXPECT_NEAR(half.radius, 1.0, 1e-12);
  }
  sink_.out.clear();
  wrDrawAllEdges(brep, &vectorizer_.worldDraw());
  EXPECT_EQ(markers(), (std::vector<intptr_t>{6, 10}));
  sink_.out.clear();
  wrDrawLoopEdges(brep, &vectorizer_.worldDraw());
  EXPECT_TRUE(sink_.out.empty()) << "no face, no loop";
}

// A colour on an edge holds while the edge is drawn and the one before is restored after; a none
// colour changes nothing.
TEST_F(EdgeDrawing, ColourScopesSetAndRestore) {
  KvGiSubEntityTraits& traits = vectorizer_.worldDraw().traits();
  const KvCmEntityColor before(0xC2102030u);
  traits.assignTrueColor(before);
  {
    const wrColorScope scope(traits, KvCmEntityColor(0xC2AABBCCu));
    EXPECT_EQ(traits.getTrueColor(), KvCmEntityColor(0xC2AABBCCu));
  }
  EXPECT_EQ(traits.getTrueColor(), before);
  for (const uint32_t none : {0xC8000000u, 0xC3000101u}) {
    const wrColorScope scope(traits, KvCmEntityColor(none));
    EXPECT_EQ(traits.getTrueColor(), before) << std::hex << none;
  }
  EXPECT_FALSE(wrColorScope::isColor(KvCmEntityColor(0xC3000101u)));
  EXPECT_TRUE(wrColorScope::isColor(KvCmEntityColor(0xC3000100u)));
}

// The B-rep's transform is pushed for the drawing and popped after; the identity is not pushed.
TEST_F(EdgeDrawing, TransformScopesPushOnlyRealTransforms) {
  KvGiGeometry& geometry = vectorizer_.worldDraw().anyGeometry();
  KvGeMatrix3d twice;
  twice.entry[0][0] = twice.entry[1][1] = twice.entry[2][2] = 2.0;
  {
    const wrTransformScope scope(twice, &geometry);
    EXPECT_TRUE(geometry.modelToWorldMatrix().isEqualTo(twice));
    const wrTransformScope identity(KvGeMatrix3d::kIdentity, &geometry);
    EXPECT_TRUE(geometry.modelToWorldMatrix().isEqualTo(twice));
  }
  EXPECT_TRUE(geometry.modelToWorldMatrix().isEqualTo(KvGeMatrix3d::kIdentity));
  const wrTransformScope none(twice, nullptr);
}

// The renderer's edge modes reach these drawers through its standard drivers.
TEST_F(EdgeDrawing, TheRendererDrawsEdgeModesThroughItsStandardDrivers) {
  ACIS::File box;
  box.buildBox(1.0, 1.0, 1.0);
  const KvBrBrep brep = brepOf(box);
  KvBrepRendererImpl renderer;
  renderer.setBrep(&brep);
  ASSERT_TRUE(renderer.draw(vectorizer_.worldDraw(), KvBrepRenderer::kEdges, nullptr));
  EXPECT_EQ(sink_.out.size(), 12u);
  sink_.out.clear();
  ASSERT_TRUE(renderer.draw(vectorizer_.worldDraw(), KvBrepRenderer::kFaceEdges, nullptr));
  EXPECT_EQ(sink_.out.size(), 24u);
  sink_.out.clear();
  ASSERT_TRUE(renderer.draw(vectorizer_.viewportDraw(), KvBrepRenderer::kEdges, nullptr));
  EXPECT_TRUE(sink_.out.empty()) << "edges are drawn into world draws only";
}

}  // namespace wredgedrawingtest

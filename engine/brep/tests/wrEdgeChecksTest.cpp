// The edge queries the renderer shares: parameter ranges of edges on their curves, curve periods,
// moving parameter pairs into a parameter curve's interval, and the direction test of parameter
// curves with their reversal.
#include "wrEdgeChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

#include "AcisFile.h"
#include "KvBrBrep.h"
#include "KvBrEntity.h"
#include "KvBrTraverser.h"
#include "KvGeCircArc3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeSurface.h"
#include "KvIBrEntity.h"

namespace wredgecheckstest {

namespace {

constexpr double kChecksTwoPi = 2.0 * std::numbers::pi;

double degrees(double d) { return d * std::numbers::pi / 180.0; }

class ChecksVertex final : public KvIBrVertex {
 public:
  explicit ChecksVertex(const KvGePoint3d& p) : at(p) {}
  void getPoint(KvGePoint3d& point) const override { point = at; }
  KvIBrEdge* stepEdge(KvIBrEdge*, KvIBrEdge*& current) const override { return current = nullptr; }
  KvIBrLoop* stepLoop(KvIBrLoop*, KvIBrLoop*& current) const override { return current = nullptr; }
  bool getParamInLoop(KvGePoint2d&, const KvIBrLoop*) const override { return false; }
  KvGePoint3d at;
};

// An edge on a unit circle in the xy plane (or on a given line) between two vertices.
class ChecksEdge final : public KvIBrEdge {
 public:
  KvIBrVertex* startVertex() const override { return from; }
  KvIBrVertex* endVertex() const override { return to; }
  KvGeEntityKind curveKind() const override { return kind; }
  KvResult getCurve(KvGeCurve3d*& curve) const override {
    curve = createCurve();
    return eOk;
  }
  KvGeCurve3d* createCurve() const override {
    if (shape == Shape::nurbsLine) {
      const double knots[] = {0, 0, 1, 1};
      const KvGePoint3d points[] = {{0, 0, 0}, {1, 0, 0}};
      return new KvGeNurbCurve3d(1, 4, knots, 2, points, nullptr);
    }
    if (kind == kLineSeg3d || shape == Shape::line)
      return new KvGeLineSeg3d(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
    return new KvGeCircArc3d(KvGePoint3d(), KvGeVector3d(0, 0, 1), 1.0);
  }
  bool fillNurbCurve(KvGeNurbCurve3d&) const override { return false; }
  bool isSameSenseAsCurve() const override { return sameSense; }
  KvIBrCoedge* stepCoedge(KvIBrCoedge*, KvIBrCoedge*& current) const override {
    return current = nullptr;
  }
  ChecksVertex* from = nullptr;
  ChecksVertex* to = nullptr;
  KvGeEntityKind kind = kCircArc3d;
  bool sameSense = true;
  // The curve handed out, by the kind unless set.
  enum class Shape { byKind, line, nurbsLine };
  Shape shape = Shape::byKind;
};

KvGePoint3d onCircle(double angle) { return KvGePoint3d(std::cos(angle), std::sin(angle), 0.0); }

// A degree-1 parameter curve over [0, 2 pi] through the plane's parameters of the circle's points,
// counter-clockwise (with the circle) or clockwise, moved in the plane by the offset.
KvGeNurbCurve2d circlePcurve(const KvGePlane& plane, bool withCircle, KvGeVector2d offset) {
  constexpr int kSegments = 256;
  KvArray<double> knots;
  KvArray<KvGePoint2d> points;
  knots.pushBack(0.0);
  for (int k = 0; k <= kSegments; ++k) {
    const double t = kChecksTwoPi * k / kSegments;
    knots.pushBack(t);
    points.pushBack(plane.paramOf(onCircle(withCircle ? t : -t)) + offset);
  }
  knots.pushBack(kChecksTwoPi);
  return KvGeNurbCurve2d(1, KvGeKnotSequence(knots, 1e-12), points);
}

class ChecksCoedge final : public KvIBrCoedge {
 public:
  KvIBrEdge* edge() const override { return owner; }
  KvIBrLoop* loop() const override { return inLoop; }
  void stepPartner(KvIBrCoedge*, KvIBrCoedge*& current) const override { current = nullptr; }
  KvIBrEdge* owner = nullptr;
  KvIBrLoop* inLoop = nullptr;
};

// A loop of one coedge on the given edge, with the given parameter curve (none when null).
class ChecksLoop final : public KvIBrLoop {
 public:
  explicit ChecksLoop(KvIBrEdge* edge) {
    coedge.owner = edge;
    coedge.inLoop = this;
  }
  KvIBrFace* owningFace() const override { return face; }
  KvIBrCoedge* stepCoedge(KvIBrCoedge* start, KvIBrCoedge*& current) const override {
    return current = start ? nullptr : const_cast<ChecksCoedge*>(&coedge);
  }
  KvIBrVertex* stepVertex(KvIBrVertex*, KvIBrVertex*& current) const override {
    return current = nullptr;
  }
  KvIBrCoedge* coedgeOfEdge(const KvIBrEdge*) const override { return nullptr; }
  KvGeCurve2d* createParamCurve(const KvIBrCoedge*) const override { return nullptr; }
  bool fillParamNurbCurve(const KvIBrCoedge*, KvGeNurbCurve2d& curve) const override {
    if (!pcurve) return false;
    curve = *pcurve;
    return true;
  }
  KvGeCurve3d* createEdgeCurve(const KvIBrCoedge*) const override { return nullptr; }
  bool fillEdgeNurbCurve(const KvIBrCoedge*, KvGeNurbCurve3d&) const override { return false; }
  bool isCoedgeSameSense(const KvIBrCoedge*) const override { return true; }
  KvIBrFace* face = nullptr;
  const KvGeNurbCurve2d* pcurve = nullptr;
  ChecksCoedge coedge;
};

class ChecksFace final : public KvIBrFace {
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
    return current = start ? nullptr : loop;
  }
  KvIBrLoop* loop = nullptr;
};

}  // namespace

// A closed edge covers the whole circle; an arc across the seam keeps its start below a turn and
// lifts its end; an edge against its curve takes its vertices the other way round.
TEST(WrEdgeChecks, EdgeRangesOnCircles) {
  const struct {
    double from, to;
    bool sameSense;
    double start, end;
  } rows[] = {
      {0.0, 0.0, true, 0.0, kChecksTwoPi},
      {degrees(350), degrees(10), true, 6.10865238198, 6.45771823238},
      {degrees(10), degrees(80), true, degrees(10), degrees(80)},
      {degrees(80), degrees(10), false, degrees(10), degrees(80)},
      {degrees(270), degrees(90), true, degrees(270), degrees(450)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.from << " " << row.to);
    ChecksVertex a(onCircle(row.from)), b(onCircle(row.to));
    ChecksEdge impl;
    impl.from = &a;
    impl.to = &b;
    impl.sameSense = row.sameSense;
    KvBrEdge edge;
    edge.setImplementation(&impl);
    const std::unique_ptr<KvGeCurve3d> curve(impl.createCurve());
    double start = -1, end = -1;
    ASSERT_TRUE(edgeParamRange(edge, *curve, start, end));
    EXPECT_NEAR(start, row.start, 1e-9);
    EXPECT_NEAR(end, row.end, 1e-9);
  }
}

// Ends of a closed edge on a NURBS curve are kept within the knots, the start winning; on an
// external or surface curve the end is kept within the interval instead.
TEST(WrEdgeChecks, EdgeRangesAcrossTheEndOfOtherCurves) {
  const struct {
    const char* name;
    KvGeEntityKind kind;
    ChecksEdge::Shape shape;
    double start, end;
  } rows[] = {
      {"NURBS", kNurbCurve3d, ChecksEdge::Shape::nurbsLine, 0.8, 1.3},
      {"external", kExternalCurve3d, ChecksEdge::Shape::line, -0.2, 0.3},
      {"surface curve", kSurfaceCurve2dTo3d, ChecksEdge::Shape::line, -0.2, 0.3},
      {"other kinds unchanged", kLineSeg3d, ChecksEdge::Shape::line, 0.8, 0.3},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ChecksVertex a(KvGePoint3d(0.8, 0, 0)), b(KvGePoint3d(0.3, 0, 0));
    ChecksEdge impl;
    impl.from = &a;
    impl.to = &b;
    impl.kind = row.kind;
    impl.shape = row.shape;
    KvBrEdge edge;
    edge.setImplementation(&impl);
    const std::unique_ptr<KvGeCurve3d> curve(impl.createCurve());
    double start = -1, end = -1;
    ASSERT_TRUE(edgeParamRange(edge, *curve, start, end));
    EXPECT_NEAR(start, row.start, 1e-9);
    EXPECT_NEAR(end, row.end, 1e-9);
  }
}

// The positions of both vertices, or false (outputs untouched) when one is missing or the edge
// has no implementation to ask.
TEST(WrEdgeChecks, EdgeEndPointsNeedBothVertices) {
  ChecksVertex a(KvGePoint3d(1, 2, 3)), b(KvGePoint3d(4, 5, 6));
  const struct {
    const char* name;
    ChecksVertex* from;
    ChecksVertex* to;
    bool implemented;
    bool found;
  } rows[] = {
      {"both", &a, &b, true, true},
      {"no start", nullptr, &b, true, false},
      {"no end", &a, nullptr, true, false},
      {"no implementation", &a, &b, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ChecksEdge impl;
    impl.from = row.from;
    impl.to = row.to;
    KvBrEdge edge;
    if (row.implemented) edge.setImplementation(&impl);
    KvGePoint3d start(-1, -1, -1), end(-1, -1, -1);
    EXPECT_EQ(edgeEndPoints(edge, &start, &end), row.found);
    EXPECT_EQ(start, row.found ? a.at : KvGePoint3d(-1, -1, -1));
    EXPECT_EQ(end, row.found ? b.at : KvGePoint3d(-1, -1, -1));
    EXPECT_EQ(edgeEndPoints(edge, nullptr, nullptr), row.found);
  }
}

// Vertices the curve cannot place (NaN) end the shifts at once.
TEST(WrEdgeChecks, NonFiniteVertexPositionsDoNotHang) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  ChecksVertex a(KvGePoint3d(nan, 0, 0)), b(onCircle(1.0));
  ChecksEdge impl;
  impl.from = &a;
  impl.to = &b;
  KvBrEdge edge;
  edge.setImplementation(&impl);
  const std::unique_ptr<KvGeCurve3d> curve(impl.createCurve());
  double start = 0, end = 0;
  EXPECT_TRUE(edgeParamRange(edge, *curve, start, end));
}

TEST(WrEdgeChecks, CurvePeriods) {
  double period = -7.0;
  const KvGeCircArc3d circle(KvGePoint3d(), KvGeVector3d(0, 0, 1), 2.0);
  EXPECT_TRUE(curvePeriod(circle, &period));
  EXPECT_EQ(period, kChecksTwoPi);

  const double knots[] = {0, 0, 0, 1, 2, 3, 3, 3};
  const KvGePoint3d closed[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.00005, 0, 0}};
  const KvGeNurbCurve3d loop(2, 8, knots, 5, closed, nullptr);
  period = -7.0;
  EXPECT_TRUE(curvePeriod(loop, &period));
  EXPECT_EQ(period, 3.0);
  const KvGePoint3d open[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.01, 0, 0}};
  const KvGeNurbCurve3d hook(2, 8, knots, 5, open, nullptr);
  period = -7.0;
  EXPECT_FALSE(curvePeriod(hook, &period));
  EXPECT_EQ(period, 3.0) << "the knot span either way";

  const KvGeLineSeg3d line(KvGePoint3d(), KvGePoint3d(1, 2, 3));
  period = -7.0;
  EXPECT_FALSE(curvePeriod(line, &period));
  EXPECT_EQ(period, -7.0) << "left untouched";
  EXPECT_TRUE(curvePeriod(circle, nullptr));
}

TEST(WrEdgeChecks, PairsMoveByWholePeriodsIntoTheInterval) {
  const KvGePlane plane(KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  const KvGeNurbCurve2d pcurve = circlePcurve(plane, true, KvGeVector2d(0, 0));
  const struct {
    double period, a, b, margin, a2, b2;
  } rows[] = {
      {0.0, -6.0, -5.0, 0.0, -6.0, -5.0},
      {5e-8, -6.0, -5.0, 0.0, -6.0, -5.0},
      {kChecksTwoPi, -6.0, -5.0, 0.0, kChecksTwoPi - 6.0, kChecksTwoPi - 5.0},
      {kChecksTwoPi, 20.0, 21.0, 0.0, 20.0 - 3 * kChecksTwoPi, 21.0 - 3 * kChecksTwoPi},
      {kChecksTwoPi, -1e-8, 1.0, 0.0, -1e-8, 1.0},
      {kChecksTwoPi, -5.0, -4.5, 0.5, kChecksTwoPi - 5.0, kChecksTwoPi - 4.5},
      // A pair that fits nowhere ends where the last move put it.
      {kChecksTwoPi, 0.1, 1.0, 0.5, 0.1, 1.0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.period << " " << row.a);
    double a = row.a, b = row.b;
    shiftPairIntoInterval(pcurve, row.period, a, b, row.margin);
    EXPECT_NEAR(a, row.a2, 1e-12);
    EXPECT_NEAR(b, row.b2, 1e-12);
    if (row.margin == 0.0) EXPECT_NEAR(pairShift(pcurve, row.period, row.a, row.b), row.a - a, 1e-12);
  }
  double a = std::numeric_limits<double>::infinity(), b = 1.0;
  shiftPairIntoInterval(pcurve, kChecksTwoPi, a, b, 0.0);
  EXPECT_TRUE(std::isinf(a)) << "no period moves infinity";
}

// A parameter curve with the edge is taken as it is; one against it is reversed once and then
// taken; one elsewhere on the surface is refused and stays reversed.
TEST(WrEdgeChecks, ParameterCurvesRunWithTheEdgeOrAreReversedOnce) {
  const KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  ChecksVertex seam(onCircle(0.0));
  ChecksEdge impl;
  impl.from = impl.to = &seam;
  KvBrEdge edge;
  edge.setImplementation(&impl);
  const std::unique_ptr<KvGeCurve3d> circle(impl.createCurve());

  KvGeNurbCurve2d with = circlePcurve(plane, true, KvGeVector2d(0, 0));
  const KvGePoint2d withStart = with.evalPoint(0.5);
  EXPECT_TRUE(pcurveMatchesEdge(edge, *circle, with, plane));
  EXPECT_TRUE(with.evalPoint(0.5).isEqualTo(withStart)) << "not reversed";

  KvGeNurbCurve2d against = circlePcurve(plane, false, KvGeVector2d(0, 0));
  EXPECT_TRUE(pcurveMatchesEdge(edge, *circle, against, plane));
  KvGeParamInterval range;
  against.getInterval(range);
  EXPECT_NEAR(range.lowerBound, -kChecksTwoPi, 1e-12);
  EXPECT_NEAR(range.upperBound, 0.0, 1e-12);
  EXPECT_NEAR(plane.evalPoint(against.evalPoint(-kChecksTwoPi + 1.0)).distanceTo(onCircle(1.0)),
              0.0, 1e-3)
      << "after the reversal it runs with the circle";

  KvGeNurbCurve2d elsewhere = circlePcurve(plane, true, KvGeVector2d(5, 0));
  EXPECT_FALSE(pcurveMatchesEdge(edge, *circle, elsewhere, plane));
  elsewhere.getInterval(range);
  EXPECT_NEAR(range.upperBound, 0.0, 1e-12) << "left reversed";
}

TEST(WrEdgeChecks, ReversingKeepsThePointsOnNegatedParameters) {
  const KvGePlane plane(KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  KvGeNurbCurve2d curve = circlePcurve(plane, true, KvGeVector2d(1, 2));
  const KvGeNurbCurve2d before = curve;
  reverseNurbsCurve2d(curve);
  for (double t : {0.0, 0.3, 2.0, kChecksTwoPi})
    EXPECT_TRUE(curve.evalPoint(-t).isEqualTo(before.evalPoint(t))) << t;
  KvGeNurbCurve2d empty;
  EXPECT_NO_THROW(reverseNurbsCurve2d(empty));
  // A curve with fit data cannot be reversed.
  KvGeNurbCurve2d fitted = curve;
  KvArray<KvGePoint2d> fit;
  for (const KvGePoint2d& q : {KvGePoint2d(0, 0), KvGePoint2d(1, 1), KvGePoint2d(2, 0)})
    fit.pushBack(q);
  fitted.setFitData(3, fit, kvgeDefaultTolerance);
  ASSERT_GT(fitted.numFitPoints(), 0);
  try {
    reverseNurbsCurve2d(fitted);
    ADD_FAILURE() << "reversed a curve with fit data";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eGeneralModelingFailure);
  }
}

TEST(WrEdgeChecks, EnvelopeTestsSkipClosedDirections) {
  const KvGePlane plane(KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  EXPECT_TRUE(uvInsideEnvelope(plane, KvGePoint2d(1e9, -1e9))) << "an unbounded plane";
  KvGePlane bounded = plane;
  ASSERT_TRUE(bounded.setEnvelope(KvGeParamInterval(0.0, 1.0), KvGeParamInterval(0.0, 2.0)));
  EXPECT_TRUE(uvInsideEnvelope(bounded, KvGePoint2d(1.0 + 5e-9, -5e-9)));
  EXPECT_FALSE(uvInsideEnvelope(bounded, KvGePoint2d(1.0 + 2e-8, 1.0)));
  EXPECT_FALSE(uvInsideEnvelope(bounded, KvGePoint2d(0.5, 2.1)));
}

// A coedge whose parameter curve runs with its edge is usable (status 0); one elsewhere on the
// surface, or one whose test raises (a fitted curve cannot be reversed), is not (status 3013).
TEST(WrEdgeChecks, CoedgeParameterCurvesAreCheckedAgainstTheirEdges) {
  const KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  ChecksVertex seam(onCircle(0.0));
  ChecksEdge edgeImpl;
  edgeImpl.from = edgeImpl.to = &seam;
  const KvGeNurbCurve2d with = circlePcurve(plane, true, KvGeVector2d(0, 0));
  const KvGeNurbCurve2d elsewhere = circlePcurve(plane, true, KvGeVector2d(5, 0));
  KvGeNurbCurve2d fitted = elsewhere;
  KvArray<KvGePoint2d> fit;
  for (const KvGePoint2d& q : {KvGePoint2d(5, 0), KvGePoint2d(6, 1), KvGePoint2d(7, 0)})
    fit.pushBack(q);
  fitted.setFitData(3, fit, kvgeDefaultTolerance);
  const struct {
    const char* name;
    const KvGeNurbCurve2d* pcurve;
    bool usable;
    KvBrErrorStatus status;
  } rows[] = {
      {"with the edge", &with, true, kBrOk},
      {"elsewhere", &elsewhere, false, kBrNotApplicable},
      {"a raising test", &fitted, false, kBrNotApplicable},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ChecksLoop loopImpl(&edgeImpl);
    loopImpl.pcurve = row.pcurve;
    ChecksFace faceImpl;
    faceImpl.loop = &loopImpl;
    loopImpl.face = &faceImpl;
    KvBrFace face;
    face.setImplementation(&faceImpl);
    KvGeNurbCurve2d scratch;
    EXPECT_EQ(allCoedgePcurvesMatch(face, plane, scratch), row.usable);
    KvBrFaceLoopTraverser loops;
    ASSERT_EQ(loops.startOnFace(face), kBrOk);
    KvBrLoopEdgeTraverser coedges;
    ASSERT_EQ(coedges.startOnLoop(loops.currentLoop()), kBrOk);
    const std::unique_ptr<KvGeCurve3d> circle(edgeImpl.createCurve());
    for (const KvGeCurve3d* given : {static_cast<const KvGeCurve3d*>(nullptr),
                                     static_cast<const KvGeCurve3d*>(circle.get())}) {
      KvBrErrorStatus status = kBrWrongObjectType;
      EXPECT_EQ(checkCoedgePcurve(coedges, coedges.currentEdge(), given, plane, scratch, &status),
                row.usable);
      EXPECT_EQ(status, row.status);
    }
  }
}

// A box made by the document has no parameter curves: no coedge of it has one to test, and the
// status is left as it was.
TEST(WrEdgeChecks, CoedgesWithoutParameterCurvesAreNotUsable) {
  ACIS::File box;
  box.buildBox(1.0, 2.0, 3.0);
  KvBrBrep brep;
  brep.setImplementation(box.brepFile());
  KvBrBrepFaceTraverser faces;
  ASSERT_EQ(faces.startOnBrep(brep), kBrOk);
  const std::unique_ptr<KvGeSurface> surface(faces.currentFace().createSurface());
  ASSERT_NE(surface, nullptr);
  KvGeNurbCurve2d scratch;
  EXPECT_FALSE(allCoedgePcurvesMatch(faces.currentFace(), *surface, scratch));
  KvBrFaceLoopTraverser loops;
  ASSERT_EQ(loops.startOnFace(faces.currentFace()), kBrOk);
  KvBrLoopEdgeTraverser coedges;
  ASSERT_EQ(coedges.startOnLoop(loops.currentLoop()), kBrOk);
  KvBrErrorStatus status = kBrWrongObjectType;
  EXPECT_FALSE(
      checkCoedgePcurve(coedges, coedges.currentEdge(), nullptr, *surface, scratch, &status));
  EXPECT_EQ(status, kBrWrongObjectType);
}

}  // namespace wredgecheckstest

// The search for the curve parameter at which an edge crosses the seam of a closed surface,
// checked against a dense scan of the same edge, and the free-form test of a loop's face.
#include "wrSeamSearch.h"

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
#include "KvGeCylinder.h"
#include "KvGeExternalSurface.h"
#include "KvGeLineSeg2d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeTorus.h"
#include "KvIBrEntity.h"
#include "KvIGeExternalSurface.h"
#include "wrTestAdapters.h"

namespace wrseamsearchtest {

namespace {

constexpr double kSeamPi = std::numbers::pi;
constexpr double kSeamInf = std::numeric_limits<double>::infinity();

using SeamCylinder = wrtest::SharedAdapter<KvGeCylinder>;
using SeamTorus = wrtest::SharedAdapter<KvGeTorus>;

std::unique_ptr<SeamCylinder> seamCylinder() {
  return std::make_unique<SeamCylinder>(
      new KvGeCylinder(1.0, KvGePoint3d(), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                       KvGeParamInterval(-5.0, 5.0), 0.0, 2.0 * kSeamPi));
}

std::unique_ptr<SeamTorus> seamTorus() {
  return std::make_unique<SeamTorus>(new KvGeTorus(4.0, 1.0, KvGePoint3d(), KvGeVector3d(0, 0, 1),
                                                   KvGeVector3d(1, 0, 0), 0.0, 2.0 * kSeamPi,
                                                   -kSeamPi, kSeamPi));
}

// The parameter of the first sample, in a scan of count steps from a to b, at which the
// coordinate leaves the half of the range it started on by more than half a period: the scan's
// bracket of the seam crossing.
struct SeamScan {
  double before = 0.0;
  double after = 0.0;
  bool found = false;
};

SeamScan scanForSeam(wrSurface& surface, const KvGeCurve3d& curve, int direction, double a,
                     double b, const KvGeParamInterval& range) {
  const int count = 200000;
  const double period = range.upperBound - range.lowerBound;
  KvGePoint2d uv;
  surface.paramOf(uv, curve.evalPoint(a), 0.0);
  double previous = direction == 0 ? uv.x : uv.y;
  double previousT = a;
  for (int k = 1; k <= count; ++k) {
    const double t = a + (b - a) * k / count;
    surface.paramOf(uv, curve.evalPoint(t), 0.0);
    const double c = direction == 0 ? uv.x : uv.y;
    if (std::fabs(c - previous) > period / 2) return {previousT, t, true};
    previous = c;
    previousT = t;
  }
  return {};
}

// The coordinate's distance from the nearer end of the range.
double seamDistance(double c, const KvGeParamInterval& range) {
  return std::min(std::fabs(c - range.lowerBound), std::fabs(c - range.upperBound));
}

struct SeamCase {
  const char* name;
  bool torus;
  int direction;
  // The circle: centre, normal, reference direction, radius, its angles from a to b.
  KvGePoint3d centre;
  KvGeVector3d normal;
  KvGeVector3d reference;
  double radius;
  double a;
  double b;
};

}  // namespace

// Circles across the seam of a cylinder (its angle is v; both ways round) and across each seam of a
// torus: the search ends on a point whose coordinate is within 1e-6 of the seam, inside the bracket
// a dense scan of the same edge finds, and the point it reports is the curve's point at its
// parameter.
TEST(WrFindSeamCrossing, MeetsTheSeamWhereADenseScanBracketsIt) {
  const double tubeU = 0.7;
  const KvGePoint3d tubeCentre(4.0 * std::cos(tubeU), 4.0 * std::sin(tubeU), 0.0);
  const KvGeVector3d tubeNormal(-std::sin(tubeU), std::cos(tubeU), 0.0);
  const KvGeVector3d tubeOut(std::cos(tubeU), std::sin(tubeU), 0.0);
  const SeamCase cases[] = {
      {"cylinder, angle rising", false, 1, KvGePoint3d(0, 0, 1), KvGeVector3d(0, 0, 1),
       KvGeVector3d(1, 0, 0), 1.0, 6.2, 2.0 * kSeamPi + 0.1},
      {"cylinder, angle falling", false, 1, KvGePoint3d(0, 0, -2), KvGeVector3d(0, 0, -1),
       KvGeVector3d(1, 0, 0), 1.0, -0.3, 0.45},
      {"cylinder, long arc", false, 1, KvGePoint3d(0, 0, 3), KvGeVector3d(0, 0, 1),
       KvGeVector3d(1, 0, 0), 1.0, 4.0, 2.0 * kSeamPi + 2.5},
      {"torus, around the axis", true, 1, KvGePoint3d(0, 0, std::sin(0.3)), KvGeVector3d(0, 0, 1),
       KvGeVector3d(1, 0, 0), 4.0 + std::cos(0.3), 2.9, 3.6},
      {"torus, around the tube", true, 0, tubeCentre, tubeNormal, tubeOut, 1.0, 5.8,
       2.0 * kSeamPi + 0.6},
  };
  for (const SeamCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<wrSurfaceImpl> surface;
    if (c.torus)
      surface = seamTorus();
    else
      surface = seamCylinder();
    const KvGeCircArc3d arc(c.centre, c.normal, c.reference, c.radius, c.a, c.b);
    // The arc's own parameters run from its start angle: a and b are its ends.
    const double a = arc.startAngle();
    const double b = arc.endAngle();
    KvGeParamInterval u, v;
    surface->geSurface()->getEnvelope(u, v);
    const KvGeParamInterval& range = c.direction == 0 ? u : v;
    const SeamScan scan = scanForSeam(*surface, arc, c.direction, a, b, range);
    ASSERT_TRUE(scan.found) << "the arc crosses the seam";

    KvGePoint2d start;
    surface->paramOf(start, arc.evalPoint(a), 0.0);
    const double startC = c.direction == 0 ? start.x : start.y;
    const bool above = startC >= (range.lowerBound + range.upperBound) / 2;
    KvGePoint2d uv;
    double t = 0.0;
    KvGePoint3d point;
    ASSERT_TRUE(wrFindSeamCrossing(c.direction, a, b, arc, nullptr, 0.0, *surface, range, above, uv,
                                   t, point, 0.0));
    EXPECT_LE(seamDistance(c.direction == 0 ? uv.x : uv.y, range), 1e-6);
    EXPECT_GE(t, scan.before - 1e-6);
    EXPECT_LE(t, scan.after + 1e-6);
    EXPECT_TRUE(point.isEqualTo(arc.evalPoint(t), KvGeTolerance{1e-12, 1e-12}));
  }
}

// Through a parameter curve read at the curve parameter less the shift: the line of angle
// v = 6.2 + s on the cylinder, s = t - 6.2, crosses the seam at t = 2 pi, where the edge's own
// circle does.
TEST(WrFindSeamCrossing, ReadsTheParameterCurveAtTheShiftedParameter) {
  auto surface = seamCylinder();
  const KvGeCircArc3d arc(KvGePoint3d(0, 0, 1), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 1.0,
                          6.2, 6.6);
  const KvGeLineSeg2d line(KvGePoint2d(1.0, 6.2), KvGePoint2d(1.0, 7.2));
  KvGeParamInterval u, v;
  surface->geSurface()->getEnvelope(u, v);
  KvGePoint2d uv;
  double t = 0.0;
  KvGePoint3d point;
  ASSERT_TRUE(
      wrFindSeamCrossing(1, 6.2, 6.6, arc, &line, 6.2, *surface, v, true, uv, t, point, 0.0));
  EXPECT_NEAR(t, 2.0 * kSeamPi, 1e-6);
  EXPECT_LE(seamDistance(uv.y, v), 1e-6);
  EXPECT_EQ(uv.x, 1.0) << "the parameter curve's height, not an inversion's";
}

// Samples too close together, an arc that never reaches the seam, a direction without a finite
// period and hostile parameters: false, and every call returns.
TEST(WrFindSeamCrossing, RefusesWhatHasNoCrossingToFind) {
  auto surface = seamCylinder();
  const KvGeCircArc3d arc(KvGePoint3d(0, 0, 1), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 1.0,
                          0.0, 2.0 * kSeamPi);
  KvGeParamInterval u, v;
  surface->geSurface()->getEnvelope(u, v);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Refused {
    const char* name;
    double a, b;
    KvGeParamInterval range;
    bool above;
  };
  const Refused cases[] = {
      {"a and b 5e-11 apart", 1.0, 1.0 + 5e-11, v, false},
      {"no crossing between", 1.0, 2.0, v, false},
      {"unbounded range", 6.0, 6.5, KvGeParamInterval(), true},
      {"zero period", 6.0, 6.5, KvGeParamInterval(1.0, 1.0), true},
      {"reversed range", 6.0, 6.5, KvGeParamInterval(2.0 * kSeamPi, 0.0), true},
      {"NaN range", 6.0, 6.5, KvGeParamInterval(nan, 2.0 * kSeamPi), true},
      {"NaN a", nan, 6.5, v, true},
      {"infinite b", 6.0, kSeamInf, v, true},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    KvGePoint2d uv;
    double t = 0.0;
    KvGePoint3d point;
    EXPECT_FALSE(wrFindSeamCrossing(1, c.a, c.b, arc, nullptr, 0.0, *surface, c.range, c.above, uv,
                                    t, point, 0.0));
  }
  // Parameters far out on the circle give no usable answer, but the search returns, and an
  // answer it does give is a point at the seam.
  for (const double scale : {1e300, 1e200, 1e15}) {
    SCOPED_TRACE(scale);
    KvGePoint2d uv;
    double t = 0.0;
    KvGePoint3d point;
    if (wrFindSeamCrossing(1, -scale, scale / 3, arc, nullptr, 0.0, *surface, v, true, uv, t, point,
                           0.0))
      EXPECT_LE(seamDistance(uv.y, v), 1e-6);
  }
}

namespace {

class SeamFace final : public KvIBrFace {
 public:
  bool fillNurbSurface(KvGeNurbSurface&) const override { return false; }
  KvGeSurface* createSurface() const override {
    if (!surface) return nullptr;
    // A plain surface holding a copy of the implementation, as the document hands them out.
    auto* copy = new KvGeExternalBoundedSurface();
    static_cast<KvGeEntity3d&>(*copy) = *surface;
    return copy;
  }
  bool getSurfaceKind(KvGeEntityKind& out) const override {
    out = kind;
    return readable;
  }
  bool isSameSenseAsSurface() const override { return true; }
  KvIBrShell* owningShell() const override { return nullptr; }
  KvIBrLoop* stepLoop(KvIBrLoop*, KvIBrLoop*& current) const override { return current = nullptr; }

  KvGeEntityKind kind = kPlane;
  bool readable = true;
  std::unique_ptr<KvGeSurface> surface;
};

class SeamEdge final : public KvIBrEdge {
 public:
  KvIBrVertex* startVertex() const override { return nullptr; }
  KvIBrVertex* endVertex() const override { return nullptr; }
  KvGeEntityKind curveKind() const override { return kLineSeg3d; }
  KvResult getCurve(KvGeCurve3d*& curve) const override {
    curve = nullptr;
    return eDegenerateGeometry;
  }
  KvGeCurve3d* createCurve() const override { return nullptr; }
  bool fillNurbCurve(KvGeNurbCurve3d&) const override { return false; }
  bool isSameSenseAsCurve() const override { return true; }
  KvIBrCoedge* stepCoedge(KvIBrCoedge*, KvIBrCoedge*& current) const override {
    return current = nullptr;
  }
};

class SeamCoedge final : public KvIBrCoedge {
 public:
  KvIBrEdge* edge() const override { return owner; }
  KvIBrLoop* loop() const override { return inLoop; }
  void stepPartner(KvIBrCoedge*, KvIBrCoedge*& current) const override { current = nullptr; }
  KvIBrEdge* owner = nullptr;
  KvIBrLoop* inLoop = nullptr;
};

// A loop of one coedge on its face.
class SeamLoop final : public KvIBrLoop {
 public:
  SeamLoop() {
    coedge.owner = &edge;
    coedge.inLoop = this;
  }
  KvIBrFace* owningFace() const override { return face; }
  KvIBrCoedge* stepCoedge(KvIBrCoedge* start, KvIBrCoedge*& current) const override {
    return current = start ? nullptr : const_cast<SeamCoedge*>(&coedge);
  }
  KvIBrVertex* stepVertex(KvIBrVertex*, KvIBrVertex*& current) const override {
    return current = nullptr;
  }
  KvIBrCoedge* coedgeOfEdge(const KvIBrEdge*) const override { return nullptr; }
  KvGeCurve2d* createParamCurve(const KvIBrCoedge*) const override { return nullptr; }
  bool fillParamNurbCurve(const KvIBrCoedge*, KvGeNurbCurve2d&) const override { return false; }
  KvGeCurve3d* createEdgeCurve(const KvIBrCoedge*) const override { return nullptr; }
  bool fillEdgeNurbCurve(const KvIBrCoedge*, KvGeNurbCurve3d&) const override { return false; }
  bool isCoedgeSameSense(const KvIBrCoedge*) const override { return true; }

  KvIBrFace* face = nullptr;
  SeamEdge edge;
  SeamCoedge coedge;
};

// A trimmed surface of another system that answers only what it bounds: 0 an analytic
// surface, 1 a NURBS surface, 2 the interface's default (it cannot say).
class SeamTrimmed final : public KvIGeExtBoundedSurface {
 public:
  explicit SeamTrimmed(int says) : says_(says) {}
  int32_t externalSurfaceKind() const override { return 0; }
  bool isPlane() const override { return false; }
  bool isSphere() const override { return false; }
  bool isCylinder() const override { return false; }
  bool isCone() const override { return says_ == 0; }
  bool isEllipCylinder() const override { return false; }
  bool isEllipCone() const override { return false; }
  bool isTorus() const override { return false; }
  bool isNurbs() const override {
    return says_ == 2 ? KvIGeExtBoundedSurface::isNurbs() : says_ == 1;
  }
  bool isDefined() const override { return true; }
  bool isOwnerOfSurface() const override { return true; }
  void getEnvelope(KvGeParamInterval& u, KvGeParamInterval& v) const override {
    u = KvGeParamInterval(0.0, 1.0);
    v = KvGeParamInterval(0.0, 1.0);
  }
  bool isClosedInU(const KvGeTolerance&) const override { return false; }
  bool isClosedInV(const KvGeTolerance&) const override { return false; }
  KvGePoint3d evalPoint(const KvGePoint2d& uv, int32_t, KvArray<KvGeVector3d>&,
                        KvGeVector3d&) const override {
    return evalPoint(uv);
  }
  KvGePoint3d evalPoint(const KvGePoint2d& uv, int32_t, KvArray<KvGeVector3d>&) const override {
    return evalPoint(uv);
  }
  KvGePoint3d evalPoint(const KvGePoint2d& uv) const override { return KvGePoint3d(uv.x, uv.y, 0); }
  KvGePoint2d paramOf(const KvGePoint3d& p, const KvGeTolerance&) const override {
    return KvGePoint2d(p.x, p.y);
  }
  bool isNormalFlipped() const override { return false; }
  bool isOn(const KvGePoint3d&, KvGePoint2d&, const KvGeTolerance&) const override { return false; }
  KvGePoint3d closestPointTo(const KvGePoint3d& p, const KvGeTolerance&) const override {
    return p;
  }
  double distanceTo(const KvGePoint3d&, const KvGeTolerance&) const override { return 0.0; }
  void flipNormal() override {}
  void getClosestPointTo(const KvGePoint3d&, KvGePointOnSurface&,
                         const KvGeTolerance&) const override {}
  int32_t kind() const override { return kExternalBoundedSurface; }
  bool isOfKind(int32_t k) const override { return k == kExternalBoundedSurface; }
  KvIGeExtSurface* copy() const override { return new SeamTrimmed(says_); }
  void getBaseSurface(KvGeExternalSurface&) const override {}
  void getBaseSurface(KvGeSurface*& base) const override { base = nullptr; }
  bool isExternalSurface() const override { return false; }
  int32_t numContours() const override { return 0; }
  void getContours(KvArray<int32_t>&, KvArray<KvGeCurve2d*>&) const override {}

 private:
  int says_;
};

}  // namespace

// By the kind of the face's surface; a trimmed external surface by the surface it bounds; a face
// whose kind cannot be read is taken for free-form. The mapping tolerance follows, and the
// answer is always false.
TEST(WrIsFreeFormLoopFace, ByTheKindOfTheFacesSurface) {
  struct FormCase {
    const char* name;
    KvGeEntityKind kind;
    bool readable;
    // A trimmed external surface over: -1 nothing, else what SeamTrimmed answers.
    int bounds;
    bool freeForm;
  };
  const FormCase cases[] = {
      {"plane", kPlane, true, -1, false},
      {"cylinder", kCylinder, true, -1, false},
      {"sphere", kSphere, true, -1, false},
      {"torus", kTorus, true, -1, false},
      {"NURBS", kNurbSurface, true, -1, true},
      {"external", kExternalSurface, true, -1, true},
      {"kind unreadable", kPlane, false, -1, true},
      {"trimmed cone", kExternalBoundedSurface, true, 0, false},
      {"trimmed NURBS", kExternalBoundedSurface, true, 1, true},
      {"trimmed, cannot say", kExternalBoundedSurface, true, 2, false},
      {"trimmed, no surface", kExternalBoundedSurface, true, -1, false},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.name);
    SeamFace face;
    face.kind = c.kind;
    face.readable = c.readable;
    if (c.bounds >= 0) {
      SeamTrimmed trimmed(c.bounds);
      face.surface = std::make_unique<KvGeExternalBoundedSurface>(
          static_cast<KvIGeExtSurface*>(&trimmed), kExternalInterface, true);
    }
    SeamLoop loop;
    loop.face = &face;
    KvBrLoop handle;
    handle.setImplementation(&loop);
    KvBrLoopEdgeTraverser traverser;
    ASSERT_EQ(traverser.startOnLoop(handle), kBrOk);
    EXPECT_EQ(wrIsFreeFormLoopFace(traverser), c.freeForm);
    double tolerance = -1.0;
    EXPECT_FALSE(wrLoopMappingTolerance(traverser, tolerance));
    EXPECT_EQ(tolerance, c.freeForm ? 1e-8 : 0.0);
  }
}

// The loops of a box and of a torus made by the document lie on analytic faces: no tolerance.
TEST(WrIsFreeFormLoopFace, DocumentSolidsHaveAnalyticFaces) {
  for (const bool torus : {false, true}) {
    SCOPED_TRACE(torus);
    ACIS::File file;
    if (torus)
      file.buildTorus(5.0, 1.0);
    else
      file.buildBox(1.0, 2.0, 3.0);
    KvBrBrep brep;
    brep.setImplementation(file.brepFile());
    KvBrBrepFaceTraverser faces;
    ASSERT_EQ(faces.startOnBrep(brep), kBrOk);
    int loopsSeen = 0;
    for (int guard = 0; !faces.isDone() && guard < 100; ++guard, faces.advance()) {
      KvBrFaceLoopTraverser loops;
      if (loops.startOnFace(faces.currentFace()) != kBrOk) continue;
      for (int inner = 0; !loops.isDone() && inner < 100; ++inner, loops.advance()) {
        KvBrLoopEdgeTraverser coedges;
        if (coedges.startOnLoop(loops.currentLoop()) != kBrOk) continue;
        ++loopsSeen;
        double tolerance = -1.0;
        wrLoopMappingTolerance(coedges, tolerance);
        EXPECT_EQ(tolerance, 0.0);
      }
    }
    if (!torus) EXPECT_EQ(loopsSeen, 6);
  }
}

}  // namespace wrseamsearchtest

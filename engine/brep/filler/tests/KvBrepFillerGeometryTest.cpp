// The filler's geometry take-over on curves and surfaces made here: closed arcs turned to start at
// their vertex, open arcs and NURBS curves trimmed to their vertices, ellipses with the larger
// radius as the major one, parameter curves matched to their 3D curves.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>

#include "KvBrEntity.h"
#include "KvBrepFillerCollector.h"
#include "KvGeCircArc3d.h"
#include "KvGeCylinder.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEllipCone.h"
#include "KvGeEllipCylinder.h"
#include "KvGeExternalCurve3d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGePlane.h"
#include "KvIBrEntity.h"

namespace {

constexpr double kGeoPi = std::numbers::pi;

class GeoVertex final : public KvIBrVertex {
 public:
  explicit GeoVertex(const KvGePoint3d& p) : at(p) {}
  void getPoint(KvGePoint3d& point) const override { point = at; }
  KvIBrEdge* stepEdge(KvIBrEdge*, KvIBrEdge*& c) const override { return c = nullptr; }
  KvIBrLoop* stepLoop(KvIBrLoop*, KvIBrLoop*& c) const override { return c = nullptr; }
  bool getParamInLoop(KvGePoint2d&, const KvIBrLoop*) const override { return false; }
  KvGePoint3d at;
};

// An edge over a copy of a curve, between two vertices.
class GeoEdge final : public KvIBrEdge {
 public:
  GeoEdge(const KvGeCurve3d& curve, const KvGePoint3d& s, const KvGePoint3d& e)
      : curve_(curve.copy()), start_(s), end_(e) {}
  KvIBrVertex* startVertex() const override { return const_cast<GeoVertex*>(&start_); }
  KvIBrVertex* endVertex() const override { return const_cast<GeoVertex*>(&end_); }
  KvGeEntityKind curveKind() const override { return KvGeEntityKind(curve_->kind()); }
  KvResult getCurve(KvGeCurve3d*& c) const override {
    c = createCurve();
    return eOk;
  }
  KvGeCurve3d* createCurve() const override {
    return static_cast<KvGeCurve3d*>(curve_->copy().release());
  }
  bool fillNurbCurve(KvGeNurbCurve3d&) const override { return false; }
  bool isSameSenseAsCurve() const override { return true; }
  KvIBrCoedge* stepCoedge(KvIBrCoedge*, KvIBrCoedge*& c) const override { return c = nullptr; }
  KvBrEdge handle() const {
    KvBrEdge h;
    h.setImplementation(const_cast<GeoEdge*>(this));
    return h;
  }

 private:
  std::unique_ptr<KvGeEntity3d> curve_;
  GeoVertex start_, end_;
};

struct GeoCollector {
  explicit GeoCollector(uint32_t flags = 0) { params.flags = flags; }
  KvBrepBuilderFillerParams params;
  KvBrepFillerCollector collector{params, nullptr};
};

KvGePoint3d geoStartOf(const KvGeCurve3d& c) {
  KvGePoint3d p;
  EXPECT_TRUE(c.hasStartPoint(p));
  return p;
}

KvGePoint3d geoEndOf(const KvGeCurve3d& c) {
  KvGePoint3d p;
  EXPECT_TRUE(c.hasEndPoint(p));
  return p;
}

// The largest distance of the curve's points, sampled along it, from the reference curve.
double geoDeviation(const KvGeCurve3d& curve, const KvGeCurve3d& reference) {
  KvGeParamInterval range;
  curve.getInterval(range);
  double worst = 0;
  for (int32_t i = 0; i <= 40; ++i) {
    const KvGePoint3d p =
        curve.evalPoint(range.lowerBound + (range.upperBound - range.lowerBound) * i / 40);
    worst = std::max(worst, reference.distanceTo(p));
  }
  return worst;
}

}  // namespace

TEST(KvBrepFillerGeometry, ClosedCircleTurnsToStartAtItsVertex) {
  const KvGeCircArc3d circle(KvGePoint3d(1, 2, 0), KvGeVector3d(0, 0, 1), 2.0);
  const struct {
    KvGePoint3d vertex;
    double turn;
  } cases[] = {
      // A quarter turn counter-clockwise about the normal.
      {KvGePoint3d(1, 4, 0), kGeoPi / 2},
      {KvGePoint3d(1, 0, 0), 3 * kGeoPi / 2},
      // Already at its start: nothing to do.
      {KvGePoint3d(3, 2, 0), 0.0},
  };
  for (const auto& c : cases) {
    GeoCollector g;
    GeoEdge edge(circle, c.vertex, c.vertex);
    KvBrepFillerCurve curve;
    ASSERT_EQ(g.collector.prepareEdgeCurve(edge.handle(), curve), eOk);
    ASSERT_EQ(curve->kind(), kCircArc3d);
    EXPECT_LE(geoStartOf(*curve).distanceTo(c.vertex), 1e-9);
    KvGeParamInterval interval;
    curve->getInterval(interval);
    EXPECT_NEAR(interval.lowerBound, 0.0, 1e-12);
    EXPECT_NEAR(interval.upperBound, 2 * kGeoPi, 1e-12);
    // The curve is the same circle, and its parameterisation kept: no parameter curve changes.
    EXPECT_LE(geoDeviation(*curve, circle), 1e-9);
    EXPECT_TRUE(g.collector.modifiedCurves.empty());
    // The turn is measured about the normal: the point at parameter pi/2 has turned with it.
    const KvGePoint3d expected =
        KvGePoint3d(1, 2, 0) +
        KvGeVector3d(2 * std::cos(c.turn + kGeoPi / 2), 2 * std::sin(c.turn + kGeoPi / 2), 0);
    EXPECT_LE(curve->evalPoint(kGeoPi / 2).distanceTo(expected), 1e-9);
  }
}

TEST(KvBrepFillerGeometry, AnExternalEdgeCurveGivesWayToItsNativeCurve) {
  KvGeCircArc3d arc(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 2.0, 0.0,
                    kGeoPi / 2);
  KvGeLineSeg3d line(KvGePoint3d(0, 0, 0), KvGePoint3d(3, 4, 0));
  const struct {
    const char* name;
    KvGeCurve3d* native;
    int32_t kind;
  } cases[] = {{"arc over the same range", &arc, kCircArc3d},
               {"line segment", &line, kLineSeg3d}};
  for (const auto& c : cases) {
    const KvGeExternalCurve3d external(c.native, true);
    ASSERT_EQ(external.kind(), kExternalCurve3d) << c.name;
    const GeoEdge edge(external, geoStartOf(*c.native), geoEndOf(*c.native));
    GeoCollector g;
    const KvBrepFillerCurve taken = g.collector.takeEdgeCurve(edge.handle());
    ASSERT_NE(taken, nullptr) << c.name;
    EXPECT_EQ(taken->kind(), c.kind) << c.name;
    EXPECT_LT(geoDeviation(*taken, *c.native), 1e-9) << c.name;
  }
}

TEST(KvBrepFillerGeometry, OpenArcBecomesANurbsCurveFromItsStartVertex) {
  const KvGeCircArc3d arc(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 1.0,
                          0.0, kGeoPi);
  const KvGePoint3d s(std::cos(0.5), std::sin(0.5), 0), e(std::cos(2.5), std::sin(2.5), 0);
  GeoCollector g;
  GeoEdge edge(arc, s, e);
  KvBrepFillerCurve curve;
  ASSERT_EQ(g.collector.prepareEdgeCurve(edge.handle(), curve), eOk);
  ASSERT_EQ(curve->kind(), kNurbCurve3d);
  EXPECT_LE(geoStartOf(*curve).distanceTo(s), 1e-6);
  // The same length of arc from the new start, on the same circle.
  const KvGeCircArc3d full(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 1.0);
  EXPECT_LE(geoDeviation(*curve, full), 1e-6);
  EXPECT_LE(
      geoEndOf(*curve).distanceTo(KvGePoint3d(std::cos(0.5 + kGeoPi), std::sin(0.5 + kGeoPi), 0)),
      1e-6);
  EXPECT_EQ(g.collector.modifiedCurves.count(curve.get()), 1u);
  // Vertices the curve does not reach at all: an unbounded line cannot be corrected.
  GeoEdge unbounded(KvGeLine3d(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0)), s, e);
  EXPECT_EQ(g.collector.prepareEdgeCurve(unbounded.handle(), curve), eOk);
  EXPECT_EQ(curve->kind(), kLine3d);
}

TEST(KvBrepFillerGeometry, ClosedNurbsCurveRejoinsAtItsVertex) {
  const KvGeCircArc3d circle(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 1.0);
  std::unique_ptr<KvGeNurbCurve3d> nurbs(kvgeCurveToNurbs(&circle, kvgeDefaultTolerance, false));
  ASSERT_NE(nurbs, nullptr);
  KvGeParamInterval range;
  nurbs->getInterval(range);
  const struct {
    double at;
    bool changed;
  } cases[] = {{0.5, true}, {0.0, false}, {0.25, true}};
  for (const auto& c : cases) {
    // A vertex 0.0005 along from the curve's start counts as at its start.
    const double t = c.changed ? range.lowerBound + c.at * (range.upperBound - range.lowerBound)
                               : range.lowerBound + 0.0005;
    const KvGePoint3d v = nurbs->evalPoint(t);
    GeoCollector g;
    GeoEdge edge(*nurbs, v, v);
    KvBrepFillerCurve curve;
    ASSERT_EQ(g.collector.prepareEdgeCurve(edge.handle(), curve), eOk);
    EXPECT_EQ(g.collector.modifiedCurves.size(), c.changed ? 1u : 0u) << c.at;
    if (!c.changed) continue;
    EXPECT_LE(geoStartOf(*curve).distanceTo(v), 1e-6);
    EXPECT_LE(geoEndOf(*curve).distanceTo(v), 1e-6);
    EXPECT_LE(geoDeviation(*curve, circle), 1e-6);
  }
}

TEST(KvBrepFillerGeometry, EllipsesKeepTheLargerRadiusAsMajorUnderNormalization) {
  const struct {
    double major, minor;
    bool exchanged;
  } cases[] = {{1.0, 2.0, true}, {1.0, 1.0, false}, {3.0, 1.0, false}};
  for (const auto& c : cases) {
    const KvGeEllipArc3d arc(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                             c.major, c.minor, 0.25, 2.0);
    const KvGePoint3d s = arc.evalPoint(0.25);
    const KvGePoint3d e = arc.evalPoint(2.0);
    for (uint32_t flags : {0u, uint32_t(KvBrepBuilderFillerParams::kNormalizeEllipses)}) {
      GeoCollector g(flags);
      GeoEdge edge(arc, s, e);
      KvBrepFillerCurve curve;
      ASSERT_EQ(g.collector.prepareEdgeCurve(edge.handle(), curve), eOk);
      ASSERT_EQ(curve->kind(), kEllipArc3d);
      KvGeEllipArc3d result;
      static_cast<KvGeEntity3d&>(result) = *curve;
      const bool swap = c.exchanged && flags != 0;
      EXPECT_NEAR(result.majorRadius(), swap ? c.minor : c.major, 1e-12);
      EXPECT_NEAR(result.minorRadius(), swap ? c.major : c.minor, 1e-12);
      EXPECT_NEAR(result.startAng(), swap ? 0.25 - kGeoPi / 2 : 0.25, 1e-12);
      // The same points of the same ellipse.
      EXPECT_LE(geoDeviation(*curve, arc), 1e-9);
      EXPECT_LE(geoStartOf(*curve).distanceTo(s), 1e-9);
      EXPECT_EQ(g.collector.modifiedCurves.size(), swap ? 1u : 0u);
    }
  }
}

TEST(KvBrepFillerGeometry, ParameterCurveOverNoRangeIsAnInvalidCurve) {
  GeoCollector g;
  const KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  const KvGeLineSeg3d line(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  // A 2D NURBS curve whose interval collapsed to one parameter.
  const KvGeLineSeg2d segment(KvGePoint2d(0, 0), KvGePoint2d(1, 0));
  KvBrepFillerParamCurve p(kvgeCurve2dToNurbs(&segment, kvgeDefaultTolerance, true));
  ASSERT_NE(p, nullptr);
  KvGeParamInterval range;
  p->getInterval(range);
  // The geometry library builds no curve over a single parameter, but an interval may be set
  // to one afterwards.
  KvBrepFillerParamCurve collapsed(kvgeCurve2dToNurbs(&segment, kvgeDefaultTolerance, true));
  collapsed->setInterval(KvGeParamInterval(range.lowerBound, range.lowerBound));
  KvGeParamInterval none;
  collapsed->getInterval(none);
  ASSERT_EQ(none.lowerBound, none.upperBound);
  EXPECT_EQ(g.collector.adjustParamCurve(plane, line, collapsed), eInvalidCurve);
  EXPECT_EQ(KvBrepFillerCollector::reparameterize(collapsed, 0.0, 1.0), eInvalidCurve);
  // A target range of no length cannot be mapped to either.
  EXPECT_EQ(KvBrepFillerCollector::reparameterize(p, 2.0, 2.0), eInvalidCurve);
  EXPECT_EQ(KvBrepFillerCollector::reparameterize(p, 0.0, std::nan("")), eInvalidCurve);
  // A curve that is no NURBS curve is not re-parameterised.
  KvBrepFillerParamCurve line2d = std::make_shared<KvGeLineSeg2d>(segment);
  EXPECT_EQ(KvBrepFillerCollector::reparameterize(line2d, 0.0, 1.0), eNotImplementedYet);
  // A sound one is: the knots scale, the points stay.
  const KvGePoint2d mid =
      p->evalPoint(range.lowerBound + 0.3 * (range.upperBound - range.lowerBound));
  ASSERT_EQ(KvBrepFillerCollector::reparameterize(p, 10.0, 15.0), eOk);
  p->getInterval(range);
  EXPECT_NEAR(range.lowerBound, 10.0, 1e-12);
  EXPECT_NEAR(range.upperBound, 15.0, 1e-12);
  EXPECT_LE(p->evalPoint(11.5).distanceTo(mid), 1e-9);
}

TEST(KvBrepFillerGeometry, PeriodicShiftCountsWholePeriodsAtOnce) {
  GeoCollector g;
  const KvGeCylinder cylinder(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), KvGeParamInterval(0.0, 2.0), -kGeoPi, kGeoPi);
  KvGeParamInterval u, v;
  cylinder.getEnvelope(u, v);
  // Along the axis in u, around it in v.
  ASSERT_TRUE(cylinder.isClosedInV());
  ASSERT_FALSE(cylinder.isClosedInU());
  const double period = v.upperBound - v.lowerBound;
  // A parameter curve across the middle of the side: v in [0.5, 1.5].
  const KvGeLineSeg2d curve(KvGePoint2d(1.0, 0.5), KvGePoint2d(1.0, 1.5));
  const double far[] = {1.0 + 3 * period, 1.0 - 7 * period, 1.0 + 1e12 * period, 0.75};
  for (double y : far) {
    const auto started = std::chrono::steady_clock::now();
    const KvGePoint2d moved = g.collector.intoPeriodicRange(cylinder, curve, KvGePoint2d(1.0, y));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    // Moved by whole periods only, into the curve's range.
    const double turns = (y - moved.y) / period;
    EXPECT_NEAR(turns, std::round(turns), 1e-3 * std::max(1.0, std::fabs(turns)));
    if (std::fabs(y) < 1e6) {
      EXPECT_GE(moved.y, 0.5 - 1e-9);
      EXPECT_LE(moved.y, 1.5 + 1e-9);
    }
    EXPECT_EQ(moved.x, 1.0);
  }
  // Not closed in u: u is never moved.
  const KvGePoint2d high = g.collector.intoPeriodicRange(cylinder, curve, KvGePoint2d(50.0, 1.0));
  EXPECT_EQ(high.x, 50.0);
}

TEST(KvBrepFillerGeometry, ParameterCurvesFollowTheRangeAndDirectionOfTheirCurve) {
  GeoCollector g(KvBrepBuilderFillerParams::kMatchParamCurveRanges);
  const KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  std::unique_ptr<KvGeNurbSurface> nurbsPlane(
      kvgeSurfaceToNurbs(&plane, kvgeDefaultTolerance, false));
  ASSERT_NE(nurbsPlane, nullptr);
  // The 3D curve runs over [0, 5]; the parameter curves over their own ranges, one backwards.
  const KvGeLineSeg3d line(KvGePoint3d(1, 1, 0), KvGePoint3d(4, 2, 0));
  KvGeParamInterval lineRange;
  line.getInterval(lineRange);
  const struct {
    KvGePoint2d from, to;
  } cases[] = {{KvGePoint2d(1, 1), KvGePoint2d(4, 2)}, {KvGePoint2d(4, 2), KvGePoint2d(1, 1)}};
  for (const auto& c : cases) {
    const KvGeLineSeg2d segment(c.from, c.to);
    KvBrepFillerParamCurve p(kvgeCurve2dToNurbs(&segment, kvgeDefaultTolerance, true));
    ASSERT_EQ(g.collector.fitParamCurve(*nurbsPlane, line, p), eOk);
    ASSERT_NE(p, nullptr);
    KvGeParamInterval range;
    p->getInterval(range);
    EXPECT_NEAR(range.lowerBound, lineRange.lowerBound, 1e-9);
    EXPECT_NEAR(range.upperBound, lineRange.upperBound, 1e-9);
    // Through the surface, the parameter curve's ends are the line's ends in the line's order.
    EXPECT_LE(nurbsPlane->evalPoint(p->evalPoint(range.lowerBound)).distanceTo(geoStartOf(line)),
              1e-6);
    EXPECT_LE(nurbsPlane->evalPoint(p->evalPoint(range.upperBound)).distanceTo(geoEndOf(line)),
              1e-6);
  }
  // A curve projected onto a NURBS surface: its image lies on the 3D curve.
  KvBrepFillerParamCurve projected;
  ASSERT_EQ(g.collector.projectParamCurve(*nurbsPlane, line, projected), eOk);
  ASSERT_NE(projected, nullptr);
  EXPECT_EQ(projected->kind(), kNurbCurve2d);
  KvGeParamInterval range;
  projected->getInterval(range);
  for (int32_t i = 0; i <= 10; ++i) {
    const KvGePoint3d on = nurbsPlane->evalPoint(
        projected->evalPoint(range.lowerBound + (range.upperBound - range.lowerBound) * i / 10));
    EXPECT_LE(line.distanceTo(on), 1e-6);
  }
}

namespace {

// The largest distance of the surface's points, on a grid over its envelope, from the other.
double geoSurfaceDeviation(const KvGeSurface& surface, const KvGeSurface& reference) {
  KvGeParamInterval u, v;
  surface.getEnvelope(u, v);
  double worst = 0;
  for (int32_t i = 0; i <= 8; ++i)
    for (int32_t j = 0; j <= 8; ++j) {
      const KvGePoint3d p =
          surface.evalPoint(KvGePoint2d(u.lowerBound + (u.upperBound - u.lowerBound) * i / 8,
                                        v.lowerBound + (v.upperBound - v.lowerBound) * j / 8));
      worst = std::max(worst, reference.distanceTo(p));
    }
  return worst;
}

}  // namespace

TEST(KvBrepFillerGeometry, EllipticalCylindersAndConesKeepTheirPointsWhenNormalized) {
  const KvGeVector3d axis(0, 0, 1), major(1, 0, 0);
  const KvGeEllipCylinder cylinder(3.0, 1.0, KvGePoint3d(1, 2, 3), axis, major,
                                   KvGeParamInterval(0.0, 2.0), 0.3, 2.5);
  const KvGeEllipCone cone(std::sqrt(0.5), std::sqrt(0.5), KvGePoint3d(0, 0, 0), 2.5, 1.0, axis,
                           major, KvGeParamInterval(0.0, 1.0), -1.0, 1.5);
  const KvGeSurface* cases[] = {&cylinder, &cone};
  for (const KvGeSurface* original : cases) {
    SCOPED_TRACE(original->kind());
    GeoCollector g(KvBrepBuilderFillerParams::kNormalizeEllipses);
    KvBrepFillerSurface surface(static_cast<KvGeSurface*>(original->copy().release()));
    g.collector.normalizeSurface(surface);
    ASSERT_EQ(surface->kind(), original->kind());
    double majorRadius = 0, minorRadius = 0;
    if (surface->kind() == kEllipCylinder) {
      KvGeEllipCylinder c;
      static_cast<KvGeEntity3d&>(c) = *surface;
      majorRadius = c.majorRadius(), minorRadius = c.minorRadius();
      double s = 0, e = 0;
      c.getAngles(s, e);
      EXPECT_NEAR(s, 0.3 - kGeoPi / 2, 1e-12);
    } else {
      KvGeEllipCone c;
      static_cast<KvGeEntity3d&>(c) = *surface;
      majorRadius = c.majorRadius(), minorRadius = c.minorRadius();
      KvGePoint3d before, after;
      cone.apexPoint(before);
      c.apexPoint(after);
      EXPECT_LE(before.distanceTo(after), 1e-9);
    }
    EXPECT_NEAR(majorRadius, 3.0 - 0.5 * (surface->kind() == kEllipCone), 1e-12);
    EXPECT_NEAR(minorRadius, 1.0, 1e-12);
    // The same surface, point for point both ways.
    EXPECT_LE(geoSurfaceDeviation(*surface, *original), 1e-9);
    EXPECT_LE(geoSurfaceDeviation(*original, *surface), 1e-9);
    // Without the flag nothing changes.
    GeoCollector plain;
    KvBrepFillerSurface kept(static_cast<KvGeSurface*>(original->copy().release()));
    const KvGeSurface* before = kept.get();
    plain.collector.normalizeSurface(kept);
    EXPECT_EQ(kept.get(), before);
  }
}

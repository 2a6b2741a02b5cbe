#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCylinder.h"
#include "KvGeGraphPairIntersector.h"
#include "KvGeIntersectionGraph.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeRegion.h"
#include "KvGeRevolvedSurface.h"
#include "KvGeSphere.h"
#include "KvGeSurface.h"
#include "KvGeUvBox.h"

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
using P2 = KvGePoint2d;

constexpr double kGpPi = std::numbers::pi;

// A graph that keeps its elements in plain records and writes every call it receives into a
// log, in order, so that a test sees what the intersector asked and made.
struct GpElement : KvGeGraphElement {
  struct Coedge {
    std::shared_ptr<const KvGeCurve2d> curve;
    KvGeRange range{1e100, -1e100};
    bool reversed = false;
    KvGeVector2d shift;
  };
  int32_t kind = 0;
  P position;
  double tolerance = 0.0;
  std::vector<P2> params[2];
  std::shared_ptr<const KvGeCurve3d> curve;
  KvGeRange interval{1e100, -1e100};
  bool reversed = false;
  std::vector<Coedge> coedges[2];
  KvGeGraphElement* ends[2] = {nullptr, nullptr};
  std::vector<KvGeGraphElement*> curvesAt;
  std::vector<KvGeGraphElement*> members;
  uint8_t material[2][2] = {{0, 0}, {0, 0}};
};

GpElement* gpEl(const KvGeGraphElement* e) {
  return static_cast<GpElement*>(const_cast<KvGeGraphElement*>(e));
}

class GpGraph : public KvGeIntersectionGraph {
 public:
  std::vector<std::unique_ptr<GpElement>> elements;
  std::vector<std::string> log;

  GpElement* make(int32_t kind) {
    elements.push_back(std::make_unique<GpElement>());
    elements.back()->kind = kind;
    return elements.back().get();
  }
  // Known elements, made without logging.
  GpElement* knownPoint(const P& at, double tolerance, std::vector<P2> side0 = {},
                        std::vector<P2> side1 = {}) {
    GpElement* e = make(kPoint);
    e->position = at;
    e->tolerance = tolerance;
    e->params[0] = std::move(side0);
    e->params[1] = std::move(side1);
    return e;
  }
  // The writes of the log only (the calls that create or change something).
  std::vector<std::string> writes() const {
    std::vector<std::string> out;
    for (const std::string& s : log)
      if (s.rfind("get ", 0) != 0) out.push_back(s);
    return out;
  }
  int32_t count(const std::string& call) const {
    int32_t n = 0;
    for (const std::string& s : log)
      n += s == call;
    return n;
  }

  KvGeGraphElement* createPoint() override {
    log.push_back("createPoint");
    return make(kPoint);
  }
  KvGeGraphElement* createCurve() override {
    log.push_back("createCurve");
    return make(kCurve);
  }
  KvGeGraphElement* createSurface() override {
    log.push_back("createSurface");
    return make(kSurface);
  }
  void setPointPosition(KvGeGraphElement* point, const P& position) override {
    log.push_back("setPointPosition");
    gpEl(point)->position = position;
  }
  void addPointParameter(KvGeGraphElement* point, int32_t side, const P2& p) override {
    log.push_back("addPointParameter " + std::to_string(side));
    gpEl(point)->params[side].push_back(p);
  }
  void registerCurveAtPoint(KvGeGraphElement* point, KvGeGraphElement* curve) override {
    log.push_back("registerCurveAtPoint");
    gpEl(point)->curvesAt.push_back(curve);
  }
  void setCurve3d(KvGeGraphElement* curve, std::shared_ptr<const KvGeCurve3d> geometry,
                  const KvGeRange& interval, bool reversed) override {
    log.push_back("setCurve3d");
    gpEl(curve)->curve = std::move(geometry);
    gpEl(curve)->interval = interval;
    gpEl(curve)->reversed = reversed;
  }
  void setParamCurve(KvGeGraphElement* curve, int32_t side,
                     std::shared_ptr<const KvGeCurve2d> geometry, const KvGeRange& interval,
                     bool reversed) override {
    log.push_back("setParamCurve " + std::to_string(side));
    GpElement::Coedge c{std::move(geometry), interval, reversed, KvGeVector2d(0, 0)};
    auto& list = gpEl(curve)->coedges[side];
    if (list.empty())
      list.push_back(c);
    else
      list[0] = c;
  }
  void setCurveEnd(KvGeGraphElement* curve, int32_t end, KvGeGraphElement* point) override {
    log.push_back("setCurveEnd " + std::to_string(end));
    gpEl(curve)->ends[end] = point;
  }
  void addCurveToSurface(KvGeGraphElement* surface, KvGeGraphElement* curve) override {
    log.push_back("addCurveToSurface");
    gpEl(surface)->members.push_back(curve);
  }
  void setPointTolerance(KvGeGraphElement* point, double tolerance) override {
    log.push_back("setPointTolerance");
    gpEl(point)->tolerance = tolerance;
  }
  int32_t kind(const KvGeGraphElement* e) const override { return gpEl(e)->kind; }
  double pointTolerance(const KvGeGraphElement* e) const override {
    const_cast<GpGraph*>(this)->log.push_back("get pointTolerance");
    return gpEl(e)->tolerance;
  }
  P pointPosition(const KvGeGraphElement* e) const override { return gpEl(e)->position; }
  int32_t pointParameterCount(const KvGeGraphElement* e, int32_t side) const override {
    return int32_t(gpEl(e)->params[side].size());
  }
  P2 pointParameter(const KvGeGraphElement* e, int32_t side, int32_t index) const override {
    return gpEl(e)->params[side].at(size_t(index));
  }
  const KvGeCurve3d* curve3d(const KvGeGraphElement* e, KvGeRange& interval,
                             bool& reversed) const override {
    interval = gpEl(e)->interval;
    reversed = gpEl(e)->reversed;
    return gpEl(e)->curve.get();
  }
  int32_t coedgeCount(const KvGeGraphElement* e, int32_t side) const override {
    return int32_t(gpEl(e)->coedges[side].size());
  }
  const KvGeCurve2d* coedge(const KvGeGraphElement* e, int32_t side, int32_t index,
                            KvGeRange& range, bool& reversed, KvGeVector2d& shift) const override {
    const GpElement::Coedge& c = gpEl(e)->coedges[side].at(size_t(index));
    range = c.range;
    reversed = c.reversed;
    shift = c.shift;
    return c.curve.get();
  }
  KvGeGraphElement* curveEnd(const KvGeGraphElement* e, int32_t end) const override {
    return gpEl(e)->ends[end];
  }
  void materialSides(const KvGeGraphElement* e, int32_t side, uint8_t flags[2]) const override {
    flags[0] = gpEl(e)->material[side][0];
    flags[1] = gpEl(e)->material[side][1];
  }
};

std::vector<GpElement*> gpOfKind(const KvArray<KvGeGraphElement*>& results, int32_t kind) {
  std::vector<GpElement*> out;
  for (KvGeGraphElement* e : results)
    if (gpEl(e)->kind == kind) out.push_back(gpEl(e));
  return out;
}

KvGeRange gpDomain(const KvGeCurve3d& curve) {
  KvGeParamInterval interval;
  curve.getInterval(interval);
  return {interval.boundedBelow ? interval.lowerBound : -1e100,
          interval.boundedAbove ? interval.upperBound : 1e100};
}

// A face over the whole uv box of a surface: one counter-clockwise rectangle of 2d segments.
std::unique_ptr<KvGeRegion> gpFace(const KvGeSurface& surface, const KvGeRange& u,
                                   const KvGeRange& v) {
  auto region = std::make_unique<KvGeRegion>();
  region->surface = &surface;
  const P2 corners[4] = {P2(u.lowerBound, v.lowerBound), P2(u.upperBound, v.lowerBound),
                         P2(u.upperBound, v.upperBound), P2(u.lowerBound, v.upperBound)};
  KvArray<const KvGeCurve2d*> loop;
  KvArray<const KvGeCurve3d*> loop3d;
  KvArray<KvGeRange> ranges3d;
  KvArray<bool> reversed3d;
  for (int32_t i = 0; i < 4; ++i) {
    auto edge = std::make_unique<KvGeLineSeg2d>(corners[i], corners[(i + 1) % 4]);
    loop.pushBack(edge.get());
    region->ownedCurves2d.push_back(std::move(edge));
    // Edges 1 and 3 keep u, 0 and 2 keep v; 2 and 3 run back along their iso curves.
    const bool constantU = i % 2 == 1;
    const KvGeRange& along = constantU ? v : u;
    std::unique_ptr<KvGeCurve3d> iso(
        surface.makeIsoCurve(constantU, constantU ? corners[i].x : corners[i].y,
                             KvGeParamInterval(along.lowerBound, along.upperBound)));
    EXPECT_TRUE(iso);
    loop3d.pushBack(iso.get());
    ranges3d.pushBack(along);
    reversed3d.pushBack(i >= 2);
    region->ownedCurves3d.push_back(std::move(iso));
  }
  region->curves2d.pushBack(loop);
  region->curves3d.pushBack(loop3d);
  region->ranges3d.pushBack(ranges3d);
  region->reversed3d.pushBack(reversed3d);
  return region;
}

// A surface with its box and a face over it.
struct GpFaceSide {
  std::shared_ptr<KvGeSurface> surface;
  KvGeRange u;
  KvGeRange v;
  std::shared_ptr<KvGeRegion> region;
};

GpFaceSide gpFaceOf(std::shared_ptr<KvGeSurface> surface, KvGeRange u, KvGeRange v) {
  GpFaceSide side{std::move(surface), u, v, nullptr};
  side.region = gpFace(*side.surface, u, v);
  return side;
}

GpFaceSide gpPlaneFace(const P& origin, const V& uAxis, const V& vAxis, KvGeRange u, KvGeRange v) {
  return gpFaceOf(std::make_shared<KvGePlane>(origin, uAxis, vAxis), u, v);
}

// A sphere's face between the latitudes -1.4 and 1.4, all around: the face's edges keep clear of
// the poles.
GpFaceSide gpSphereFace(double radius, const P& centre) {
  return gpFaceOf(std::make_shared<KvGeSphere>(radius, centre, V(0, 0, 1), V(1, 0, 0), -kGpPi / 2,
                                               kGpPi / 2, -kGpPi, kGpPi),
                  {-1.4, 1.4}, {-kGpPi, kGpPi});
}

GpFaceSide gpEnvelopeFace(std::shared_ptr<KvGeSurface> surface) {
  KvGeParamInterval eu, ev;
  surface->getEnvelope(eu, ev);
  return gpFaceOf(std::move(surface), {eu.lowerBound, eu.upperBound},
                  {ev.lowerBound, ev.upperBound});
}

void gpSetFace(KvGeGraphPairIntersector& x, int32_t side, const GpFaceSide& f) {
  x.setSurfaceElement(side, f.surface.get(), KvGeParamInterval(f.u.lowerBound, f.u.upperBound),
                      KvGeParamInterval(f.v.lowerBound, f.v.upperBound), f.region.get());
}

// --- independent oracles -----------------------------------------------------------------

// The parameters s of o + s d (d unit) at distance r from the line through c along a (unit).
std::vector<double> gpLineQuadricRoots(const P& o, const V& d, const P& c, const V& a, double r,
                                       bool sphere) {
  V w = o - c;
  V dd = d;
  if (!sphere) {
    w = w - a * w.dotProduct(a);
    dd = d - a * d.dotProduct(a);
  }
  const double qa = dd.dotProduct(dd), qb = 2.0 * w.dotProduct(dd), qc = w.dotProduct(w) - r * r;
  const double disc = qb * qb - 4.0 * qa * qc;
  if (disc < 0.0 || qa == 0.0) return {};
  return {(-qb - std::sqrt(disc)) / (2.0 * qa), (-qb + std::sqrt(disc)) / (2.0 * qa)};
}

// The crossings of two circles in the plane z = 0.
std::vector<P> gpCircleCircle(const P& c0, double r0, const P& c1, double r1) {
  const double d = c0.distanceTo(c1);
  if (d > r0 + r1 || d < std::fabs(r0 - r1) || d == 0.0) return {};
  const double a = (r0 * r0 - r1 * r1 + d * d) / (2.0 * d);
  const double h = std::sqrt(std::max(0.0, r0 * r0 - a * a));
  const V e = (c1 - c0) * (1.0 / d);
  const P m = c0 + e * a;
  const V n(-e.y, e.x, 0.0);
  return {m + n * h, m - n * h};
}

bool gpHasNear(const std::vector<GpElement*>& points, const P& p, double reach) {
  for (const GpElement* e : points)
    if (e->position.distanceTo(p) <= reach) return true;
  return false;
}

// --- edge / edge -------------------------------------------------------------------------

struct GpEdgePair {
  const char* name;
  std::shared_ptr<KvGeCurve3d> a;
  std::shared_ptr<KvGeCurve3d> b;
  std::vector<P> expected;
};

std::vector<GpEdgePair> gpEdgePairs() {
  std::vector<GpEdgePair> rows;
  rows.push_back({"perpendicular segments",
                  std::make_shared<KvGeLineSeg3d>(P(-2, 0, 0), P(2, 0, 0)),
                  std::make_shared<KvGeLineSeg3d>(P(0.5, -2, 0), P(0.5, 2, 0)),
                  {P(0.5, 0, 0)}});
  rows.push_back({"skew segments",
                  std::make_shared<KvGeLineSeg3d>(P(-2, 0, 0), P(2, 0, 0)),
                  std::make_shared<KvGeLineSeg3d>(P(0, -2, 1), P(0, 2, 1)),
                  {}});
  {
    const double y = 0.5;
    std::vector<P> hits;
    for (double s : gpLineQuadricRoots(P(-3, y, 0), V(1, 0, 0), P(0, 0, 0), V(0, 0, 1), 1.0, false))
      hits.push_back(P(-3 + s, y, 0));
    rows.push_back({"segment through a circle",
                    std::make_shared<KvGeLineSeg3d>(P(-3, y, 0), P(3, y, 0)),
                    std::make_shared<KvGeCircArc3d>(P(0, 0, 0), V(0, 0, 1), 1.0), hits});
  }
  rows.push_back({"two circles", std::make_shared<KvGeCircArc3d>(P(0, 0, 0), V(0, 0, 1), 1.0),
                  std::make_shared<KvGeCircArc3d>(P(1.2, 0.3, 0), V(0, 0, 1), 0.8),
                  gpCircleCircle(P(0, 0, 0), 1.0, P(1.2, 0.3, 0), 0.8)});
  return rows;
}

TEST(KvGeGraphPairIntersector, EdgeCrossingsAreThePointsOfIndependentMath) {
  for (const GpEdgePair& row : gpEdgePairs()) {
    GpGraph graph;
    KvGeGraphPairIntersector x;
    x.setTolerance({1e-10, 1e-9});
    x.setCurveElement(0, row.a.get(), gpDomain(*row.a));
    x.setCurveElement(1, row.b.get(), gpDomain(*row.b));
    x.setGraph(&graph, {});
    ASSERT_TRUE(x.run()) << row.name;
    KvArray<KvGeGraphElement*> results;
    x.getResults(results);
    const std::vector<GpElement*> points = gpOfKind(results, KvGeIntersectionGraph::kPoint);
    ASSERT_EQ(points.size(), row.expected.size()) << row.name;
    EXPECT_EQ(results.length(), int32_t(row.expected.size())) << row.name;
    for (const P& p : row.expected)
      EXPECT_TRUE(gpHasNear(points, p, 1e-8)) << row.name;
    for (const GpElement* e : points) {
      ASSERT_EQ(e->params[0].size(), 1u) << row.name;
      ASSERT_EQ(e->params[1].size(), 1u) << row.name;
      EXPECT_LT(row.a->evalPoint(e->params[0][0].x).distanceTo(e->position), 1e-8) << row.name;
      EXPECT_LT(row.b->evalPoint(e->params[1][0].x).distanceTo(e->position), 1e-8) << row.name;
      // A transversal crossing is about a tolerance wide on each curve.
      EXPECT_GE(e->tolerance, 0.0) << row.name;
      EXPECT_LT(e->tolerance, 1e-6) << row.name;
    }
  }
}

TEST(KvGeGraphPairIntersector, ANewPointIsMadeInTheGraphsOrderOfCalls) {
  GpGraph graph;
  const KvGeLineSeg3d a(P(-2, 0, 0), P(2, 0, 0));
  const KvGeLineSeg3d b(P(0, -2, 0), P(0, 2, 0));
  KvGeGraphPairIntersector x;
  x.setCurveElement(0, &a, gpDomain(a));
  x.setCurveElement(1, &b, gpDomain(b));
  x.setGraph(&graph, {});
  ASSERT_TRUE(x.run());
  const std::vector<std::string> expected = {"createPoint", "setPointPosition",
                                             "addPointParameter 0", "addPointParameter 1",
                                             "setPointTolerance"};
  EXPECT_EQ(graph.writes(), expected);
}

TEST(KvGeGraphPairIntersector, KnownPointsWithinReachAreReusedAndFartherOnesAreNot) {
  // The crossing at the origin of two perpendicular segments is about tol wide, so a known
  // point reaches tol + its tolerance + about tol.
  const double tol = 1e-6;
  struct Row {
    double ownTolerance;
    double factor;  // of tol + ownTolerance
    bool reused;
  } rows[] = {{0.0, 0.9, true},
              {1e-5, 0.9, true},
              {0.0, 3.0, false},
              {1e-5, 3.0, false},
              {1e-4, 0.5, true}};
  for (const Row& row : rows) {
    GpGraph graph;
    const V offset = V(1, 1, 1) * (1.0 / std::sqrt(3.0)) * (row.factor * (tol + row.ownTolerance));
    GpElement* known =
        graph.knownPoint(P(0, 0, 0) + offset, row.ownTolerance, {P2(0.5, 0)}, {P2(0.5, 0)});
    const KvGeLineSeg3d a(P(-2, 0, 0), P(2, 0, 0));
    const KvGeLineSeg3d b(P(0, -2, 0), P(0, 2, 0));
    KvGeGraphPairIntersector x;
    x.setTolerance({1e-10, tol});
    x.setCurveElement(0, &a, gpDomain(a));
    x.setCurveElement(1, &b, gpDomain(b));
    x.setGraph(&graph, {known});
    ASSERT_TRUE(x.run());
    EXPECT_EQ(graph.count("createPoint"), row.reused ? 0 : 1)
        << row.ownTolerance << " " << row.factor;
    EXPECT_EQ(x.results().length(), row.reused ? 0 : 1);
  }
}

TEST(KvGeGraphPairIntersector, NearbyPointsAreFoundByReachAndTheEarlierWinsATie) {
  const double tol = 1e-6;
  GpGraph graph;
  const KvGeLineSeg3d a(P(-2, 0, 0), P(2, 0, 0));
  const KvGeLineSeg3d b(P(0, -2, 0), P(0, 2, 0));
  GpElement* first = graph.knownPoint(P(5, 0, 0) + V(0, 2e-6, 0), 1e-6);
  GpElement* second = graph.knownPoint(P(5, 0, 0) + V(0, -2e-6, 0), 1e-6);
  KvGeGraphPairIntersector x;
  x.setTolerance({1e-10, tol});
  x.setCurveElement(0, &a, gpDomain(a));
  x.setCurveElement(1, &b, gpDomain(b));
  x.setGraph(&graph, {first, second});
  ASSERT_TRUE(x.run());
  ASSERT_EQ(x.results().length(), 1);
  KvGeGraphElement* made = x.results()[0];
  // A point of this run reaches tol only, whatever its own tolerance.
  EXPECT_EQ(x.findNearbyPoint(P(0.9 * tol, 0, 0), 0.0, true, true), made);
  EXPECT_EQ(x.findNearbyPoint(P(1.1 * tol, 0, 0), 0.0, false, true), nullptr);
  EXPECT_EQ(x.findNearbyPoint(P(0.9 * tol, 0, 0), 0.0, true, false), nullptr);
  // Equal distances to two known points: the first in the known array.
  EXPECT_EQ(x.findNearbyPoint(P(5, 0, 0), 0.0, true, true), first);
  // The extra reach counts for known points: 3.5e-6 away needs more than tol + 1e-6.
  EXPECT_EQ(x.findNearbyPoint(P(5, 2e-6 + 3.5e-6, 0), 0.0, true, true), nullptr);
  EXPECT_EQ(x.findNearbyPoint(P(5, 2e-6 + 3.5e-6, 0), 2e-6, true, true), first);
  // The nearer of two within reach wins.
  EXPECT_EQ(x.findNearbyPoint(P(5, -1e-6, 0), 0.0, true, true), second);
}

TEST(KvGeGraphPairIntersector, OverlappingSegmentsGiveOneCurveHookedToTheKnownEnds) {
  GpGraph graph;
  const KvGeLineSeg3d a(P(0, 0, 0), P(4, 0, 0));
  const KvGeLineSeg3d b(P(6, 0, 0), P(1, 0, 0));
  GpElement* p1 = graph.knownPoint(P(1, 0, 0), 0.0, {P2(0.25, 0)}, {P2(1, 0)});
  GpElement* p4 = graph.knownPoint(P(4, 0, 0), 0.0, {P2(1, 0)}, {P2(0.4, 0)});
  KvGeGraphPairIntersector x;
  x.setCurveElement(0, &a, gpDomain(a));
  x.setCurveElement(1, &b, gpDomain(b));
  x.setGraph(&graph, {p1, p4});
  ASSERT_TRUE(x.run());
  const std::vector<GpElement*> curves = gpOfKind(x.results(), KvGeIntersectionGraph::kCurve);
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_TRUE(gpOfKind(x.results(), KvGeIntersectionGraph::kPoint).empty());
  const GpElement* c = curves[0];
  ASSERT_TRUE(c->curve);
  EXPECT_LT(c->curve->evalPoint(c->interval.lowerBound).distanceTo(P(1, 0, 0)), 1e-9);
  EXPECT_LT(c->curve->evalPoint(c->interval.upperBound).distanceTo(P(4, 0, 0)), 1e-9);
  EXPECT_EQ(c->ends[0], p1);
  EXPECT_EQ(c->ends[1], p4);
  ASSERT_EQ(c->coedges[0].size(), 1u);
  ASSERT_EQ(c->coedges[1].size(), 1u);
  EXPECT_TRUE(c->coedges[1][0].reversed);
  EXPECT_FALSE(c->coedges[0][0].reversed);
  // Edges have no parameter curves: each side holds the overlap's range on its own curve.
  EXPECT_FALSE(c->coedges[0][0].curve);
  EXPECT_FALSE(c->coedges[1][0].curve);
  EXPECT_EQ(c->coedges[0][0].range.lowerBound, c->interval.lowerBound);
  EXPECT_EQ(c->coedges[0][0].range.upperBound, c->interval.upperBound);
  const KvGeRange& on1 = c->coedges[1][0].range;
  ASSERT_LT(on1.lowerBound, on1.upperBound);
  EXPECT_NEAR(b.evalPoint(on1.lowerBound).distanceTo(P(4, 0, 0)), 0.0, 1e-9);
  EXPECT_NEAR(b.evalPoint(on1.upperBound).distanceTo(P(1, 0, 0)), 0.0, 1e-9);
  ASSERT_EQ(p1->curvesAt.size(), 1u);
  EXPECT_EQ(p1->curvesAt[0], c);
  ASSERT_EQ(p4->curvesAt.size(), 1u);
}

TEST(KvGeGraphPairIntersector, AFaceGivenFirstOrAFaceWithoutRegionDoesNothing) {
  GpGraph graph;
  const KvGeLineSeg3d a(P(0, 0, -1), P(0, 0, 1));
  const GpFaceSide floor = gpPlaneFace(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), {-5, 5}, {-5, 5});
  KvGeGraphPairIntersector x;
  gpSetFace(x, 0, floor);
  x.setCurveElement(1, &a, gpDomain(a));
  x.setGraph(&graph, {});
  EXPECT_FALSE(x.run());
  KvGeGraphPairIntersector y;
  y.setCurveElement(0, &a, gpDomain(a));
  y.setSurfaceElement(1, floor.surface.get(), KvGeParamInterval(-5.0, 5.0),
                      KvGeParamInterval(-5.0, 5.0), nullptr);
  y.setGraph(&graph, {});
  EXPECT_FALSE(y.run());
  EXPECT_TRUE(graph.log.empty());
}

// --- edge / face -------------------------------------------------------------------------

TEST(KvGeGraphPairIntersector, EdgeFaceHitsAreThePointsOfIndependentMath) {
  const P o(-3, 0.4, 0.3);
  const V d = V(1, 0.1, -0.05) * (1.0 / V(1, 0.1, -0.05).length());
  const double length = 6.0;
  struct Row {
    const char* name;
    GpFaceSide face;
    std::vector<double> roots;
  };
  std::vector<Row> rows;
  {
    const V n(1, 0.2, 0.3);
    const P at(0.5, 0, 0);
    rows.push_back(
        {"plane",
         gpPlaneFace(at, V(0, 1, 0).cross(n) * (1.0 / V(0, 1, 0).cross(n).length()),
                     n.cross(V(0, 1, 0).cross(n)) * (1.0 / n.cross(V(0, 1, 0).cross(n)).length()),
                     {-10, 10}, {-10, 10}),
         {(at - o).dotProduct(n) / d.dotProduct(n)}});
  }
  rows.push_back({"sphere", gpSphereFace(1.5, P(0.2, 0, 0)),
                  gpLineQuadricRoots(o, d, P(0.2, 0, 0), V(0, 0, 1), 1.5, true)});
  rows.push_back(
      {"cylinder",
       gpEnvelopeFace(std::make_shared<KvGeCylinder>(1.2, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0),
                                                     KvGeParamInterval(-5.0, 5.0), -kGpPi, kGpPi)),
       gpLineQuadricRoots(o, d, P(0, 0, 0), V(0, 0, 1), 1.2, false)});
  for (const Row& row : rows) {
    GpGraph graph;
    const KvGeLineSeg3d edge(o, o + d * length);
    KvGeGraphPairIntersector x;
    x.setTolerance({1e-10, 1e-9});
    x.setCurveElement(0, &edge, gpDomain(edge));
    gpSetFace(x, 1, row.face);
    x.setGraph(&graph, {});
    ASSERT_TRUE(x.run()) << row.name;
    const std::vector<GpElement*> points = gpOfKind(x.results(), KvGeIntersectionGraph::kPoint);
    std::vector<P> expected;
    for (double s : row.roots)
      if (s >= 0.0 && s <= length) expected.push_back(o + d * s);
    ASSERT_FALSE(expected.empty()) << row.name;
    ASSERT_EQ(points.size(), expected.size()) << row.name;
    for (const P& p : expected)
      EXPECT_TRUE(gpHasNear(points, p, 1e-8)) << row.name;
    for (const GpElement* e : points) {
      ASSERT_EQ(e->params[1].size(), 1u) << row.name;
      EXPECT_LT(row.face.surface->evalPoint(e->params[1][0]).distanceTo(e->position), 1e-8)
          << row.name;
      EXPECT_LT(edge.evalPoint(e->params[0][0].x).distanceTo(e->position), 1e-8) << row.name;
    }
  }
}

TEST(KvGeGraphPairIntersector, AnEdgeInTheFaceIsCutAtAKnownPointAndKeepsOpenEndsElsewhere) {
  const GpFaceSide floor = gpPlaneFace(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), {-20, 20}, {-20, 20});
  const KvGeLineSeg3d edge(P(0, 1, 0), P(10, 1, 0));
  for (const bool withKnown : {false, true}) {
    GpGraph graph;
    KvArray<KvGeGraphElement*> known;
    GpElement* middle = nullptr;
    if (withKnown) {
      middle = graph.knownPoint(P(4, 1, 0), 0.0, {P2(0.4, 0)}, {P2(4, 1)});
      known.append(middle);
    }
    KvGeGraphPairIntersector x;
    x.setCurveElement(0, &edge, gpDomain(edge));
    gpSetFace(x, 1, floor);
    x.setGraph(&graph, known);
    ASSERT_TRUE(x.run());
    const std::vector<GpElement*> curves = gpOfKind(x.results(), KvGeIntersectionGraph::kCurve);
    ASSERT_EQ(curves.size(), withKnown ? 2u : 1u);
    double covered = 0.0;
    for (const GpElement* c : curves) {
      const P lo = c->curve->evalPoint(c->interval.lowerBound);
      const P hi = c->curve->evalPoint(c->interval.upperBound);
      covered += lo.distanceTo(hi);
      // The edge side has no parameter curve, only the piece of the edge.
      ASSERT_EQ(c->coedges[0].size(), 1u);
      EXPECT_FALSE(c->coedges[0][0].curve);
      EXPECT_EQ(c->coedges[0][0].range.lowerBound, c->interval.lowerBound);
      EXPECT_EQ(c->coedges[0][0].range.upperBound, c->interval.upperBound);
      EXPECT_FALSE(c->coedges[0][0].reversed);
      // The face side's parameter curve runs along the edge.
      ASSERT_EQ(c->coedges[1].size(), 1u);
      const GpElement::Coedge& ce = c->coedges[1][0];
      ASSERT_TRUE(ce.curve);
      for (int32_t k = 0; k <= 4; ++k) {
        const double s = ce.range.lowerBound + (ce.range.upperBound - ce.range.lowerBound) * k / 4;
        const P onFace = floor.surface->evalPoint(ce.curve->evalPoint(s));
        EXPECT_LT(std::fabs(onFace.y - 1.0) + std::fabs(onFace.z), 1e-9);
        EXPECT_GE(onFace.x, -1e-9);
        EXPECT_LE(onFace.x, 10 + 1e-9);
      }
      for (int32_t end = 0; end < 2; ++end) {
        const P at = end == 0 ? lo : hi;
        if (withKnown && at.distanceTo(P(4, 1, 0)) < 1e-9)
          EXPECT_EQ(c->ends[end], middle);
        else
          EXPECT_EQ(c->ends[end], nullptr);
      }
    }
    EXPECT_NEAR(covered, 10.0, 1e-9);
    if (middle) EXPECT_EQ(middle->curvesAt.size(), 2u);
  }
}

TEST(KvGeGraphPairIntersector, AnArcOnHalfACylinderFaceIsCutAtAKnownPointInThatHalf) {
  // The circle of radius 2 about z lies on the cylinder; the face holds the angles from -pi/2 to
  // pi/2 only, and a known point sits at angle 0.
  const GpFaceSide half = gpEnvelopeFace(
      std::make_shared<KvGeCylinder>(2.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0),
                                     KvGeParamInterval(-5.0, 5.0), -kGpPi / 2, kGpPi / 2));
  const KvGeCircArc3d circle(P(0, 0, 0), V(0, 0, 1), 2.0);
  GpGraph graph;
  GpElement* known = graph.knownPoint(P(2, 0, 0), 0.0, {P2(0, 0)}, {});
  KvGeGraphPairIntersector x;
  x.setCurveElement(0, &circle, gpDomain(circle));
  gpSetFace(x, 1, half);
  x.setGraph(&graph, {known});
  ASSERT_TRUE(x.run());
  const std::vector<GpElement*> curves = gpOfKind(x.results(), KvGeIntersectionGraph::kCurve);
  ASSERT_EQ(curves.size(), 2u);
  std::vector<P> ends;
  for (const GpElement* c : curves) {
    const P lo = c->curve->evalPoint(c->interval.lowerBound);
    const P hi = c->curve->evalPoint(c->interval.upperBound);
    ends.push_back(lo);
    ends.push_back(hi);
    // A quarter circle each.
    EXPECT_NEAR(lo.distanceTo(hi), 2.0 * std::sqrt(2.0), 1e-8);
    const P mid = c->curve->evalPoint(0.5 * (c->interval.lowerBound + c->interval.upperBound));
    EXPECT_GT(mid.x, 0.0);
    EXPECT_NEAR(std::hypot(mid.x, mid.y), 2.0, 1e-12);
    EXPECT_TRUE(c->ends[0] == known || c->ends[1] == known);
  }
  std::vector<GpElement*> asPoints;
  for (const P& p : ends)
    asPoints.push_back(graph.knownPoint(p, 0.0));
  for (const P& p : {P(0, 2, 0), P(0, -2, 0), P(2, 0, 0)})
    EXPECT_TRUE(gpHasNear(asPoints, p, 1e-8));
  EXPECT_EQ(known->curvesAt.size(), 2u);
}

TEST(KvGeGraphPairIntersector, TheStretchAKnownCurveCoversMakesNoCurveElement) {
  const GpFaceSide floor = gpPlaneFace(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), {-20, 20}, {-20, 20});
  const KvGeLineSeg3d edge(P(0, 1, 0), P(10, 1, 0));
  GpGraph graph;
  GpElement* cover = graph.make(KvGeIntersectionGraph::kCurve);
  cover->curve = std::make_shared<KvGeLineSeg3d>(P(2, 1, 0), P(5, 1, 0));
  cover->interval = gpDomain(*cover->curve);
  KvGeGraphPairIntersector x;
  x.setCurveElement(0, &edge, gpDomain(edge));
  gpSetFace(x, 1, floor);
  x.setGraph(&graph, {cover});
  ASSERT_TRUE(x.run());
  const std::vector<GpElement*> curves = gpOfKind(x.results(), KvGeIntersectionGraph::kCurve);
  ASSERT_EQ(curves.size(), 2u);
  const double expected[2][2] = {{0, 2}, {5, 10}};
  for (int32_t k = 0; k < 2; ++k) {
    EXPECT_NEAR(curves[size_t(k)]->curve->evalPoint(curves[size_t(k)]->interval.lowerBound).x,
                expected[k][0], 1e-9);
    EXPECT_NEAR(curves[size_t(k)]->curve->evalPoint(curves[size_t(k)]->interval.upperBound).x,
                expected[k][1], 1e-9);
  }
}

// --- generic fallbacks -------------------------------------------------------------------

std::shared_ptr<KvGeCurve3d> gpNurbsOf(const KvGeCurve3d& curve) {
  return std::shared_ptr<KvGeCurve3d>(kvgeConvertCurve3dToNurbs(curve, {1e-10, 1e-10}, true));
}

TEST(KvGeGraphPairIntersector, KnownPointsWithTooManyParametersFailTheFallbacks) {
  const KvGeCircArc3d arc(P(0, 0, 0), V(0, 0, 1), 1.0);
  const KvGeLineSeg3d seg(P(-2, 0.3, 0), P(2, 0.3, 0));
  const std::shared_ptr<KvGeCurve3d> nurbArc = gpNurbsOf(arc);
  const std::shared_ptr<KvGeCurve3d> nurbSeg = gpNurbsOf(seg);
  ASSERT_TRUE(nurbArc && nurbSeg);
  const KvGePlane plane(P(0, 0, 0), V(1, 0, 0), V(0, 0, 1));
  const std::shared_ptr<KvGeSurface> nurbPlane(kvgeConvertSurfaceBoxToNurbs(
      plane, KvGeUvBox{KvGeParamInterval(-3.0, 3.0), KvGeParamInterval(-3.0, 3.0)}, {1e-10, 1e-10},
      true));
  ASSERT_TRUE(nurbPlane);
  const GpFaceSide face = gpEnvelopeFace(nurbPlane);
  struct Row {
    const char* name;
    bool face;
    int32_t side0;
    int32_t side1;
    bool fails;
  } rows[] = {{"edge pair, 3 on side 0", false, 3, 1, true},
              {"edge pair, 3 on side 1", false, 1, 3, true},
              {"edge pair, 2 and 2", false, 2, 2, false},
              {"edge face, 3 on the edge", true, 3, 1, true},
              {"edge face, 5 on the face", true, 1, 5, true},
              {"edge face, 4 on the face (a seam)", true, 2, 4, false}};
  for (const Row& row : rows) {
    GpGraph graph;
    std::vector<P2> s0, s1;
    for (int32_t k = 0; k < row.side0; ++k)
      s0.push_back(P2(0.1 * k, 0));
    for (int32_t k = 0; k < row.side1; ++k)
      s1.push_back(row.face ? P2(0.1 * k, 0.2) : P2(0.1 * k, 0));
    GpElement* known = graph.knownPoint(P(7, 7, 7), 0.0, s0, s1);
    KvGeGraphPairIntersector x;
    x.setCurveElement(0, nurbArc.get(), gpDomain(*nurbArc));
    if (row.face)
      gpSetFace(x, 1, face);
    else
      x.setCurveElement(1, nurbSeg.get(), gpDomain(*nurbSeg));
    x.setGraph(&graph, {known});
    if (row.fails) {
      try {
        x.run();
        ADD_FAILURE() << row.name;
      } catch (const KvError& e) {
        const auto& previous = e.context()->previous();
        EXPECT_EQ(previous ? previous->resultCode() : e.resultCode(), eGeneralModelingFailure)
            << row.name;
        EXPECT_NE(std::string(e.fullText().toAnsi()).find("Too many params"), std::string::npos)
            << row.name;
      }
    } else {
      bool ran = false;
      try {
        ran = x.run();
      } catch (const KvError& e) {
        ADD_FAILURE() << row.name << ": " << e.fullText().toAnsi();
      }
      EXPECT_TRUE(ran) << row.name;
    }
  }
}

TEST(KvGeGraphPairIntersector, TheGenericEdgeFallbacksFindTheCrossings) {
  const KvGeCircArc3d arc(P(0, 0, 0), V(0, 0, 1), 1.0);
  const KvGeLineSeg3d seg(P(-2, 0.3, 0), P(2, 0.3, 0));
  const std::shared_ptr<KvGeCurve3d> nurbArc = gpNurbsOf(arc);
  const std::shared_ptr<KvGeCurve3d> nurbSeg = gpNurbsOf(seg);
  ASSERT_TRUE(nurbArc && nurbSeg);
  {
    GpGraph graph;
    KvGeGraphPairIntersector x;
    x.setCurveElement(0, nurbArc.get(), gpDomain(*nurbArc));
    x.setCurveElement(1, nurbSeg.get(), gpDomain(*nurbSeg));
    x.setGraph(&graph, {});
    ASSERT_TRUE(x.run());
    const std::vector<GpElement*> points = gpOfKind(x.results(), KvGeIntersectionGraph::kPoint);
    ASSERT_EQ(points.size(), 2u);
    for (const double sx : {-1.0, 1.0})
      EXPECT_TRUE(gpHasNear(points, P(sx * std::sqrt(1 - 0.09), 0.3, 0), 1e-7));
  }
  {
    // The arc against the plane y = 0.3 as a NURBS face: the same two points.
    const KvGePlane plane(P(0, 0.3, 0), V(1, 0, 0), V(0, 0, 1));
    const std::shared_ptr<KvGeSurface> nurbPlane(kvgeConvertSurfaceBoxToNurbs(
        plane, KvGeUvBox{KvGeParamInterval(-3.0, 3.0), KvGeParamInterval(-3.0, 3.0)},
        {1e-10, 1e-10}, true));
    ASSERT_TRUE(nurbPlane);
    const GpFaceSide face = gpEnvelopeFace(nurbPlane);
    GpGraph graph;
    KvGeGraphPairIntersector x;
    x.setCurveElement(0, nurbArc.get(), gpDomain(*nurbArc));
    gpSetFace(x, 1, face);
    x.setGraph(&graph, {});
    ASSERT_TRUE(x.run());
    const std::vector<GpElement*> points = gpOfKind(x.results(), KvGeIntersectionGraph::kPoint);
    ASSERT_EQ(points.size(), 2u);
    for (const double sx : {-1.0, 1.0})
      EXPECT_TRUE(gpHasNear(points, P(sx * std::sqrt(1 - 0.09), 0.3, 0), 1e-7));
    for (const GpElement* e : points)
      EXPECT_LT(nurbPlane->evalPoint(e->params[1][0]).distanceTo(e->position), 1e-7);
  }
}

TEST(KvGeGraphPairIntersector, TheGenericFallbacksMakeEveryPointTheyFindEvenNearAKnownOne) {
  // A known vertex (no parameters, so it seeds nothing) sits on one crossing with a wide
  // tolerance; the closed forms would reuse it, the subdivision fallbacks make their own point.
  const KvGeCircArc3d arc(P(0, 0, 0), V(0, 0, 1), 1.0);
  const KvGeLineSeg3d seg(P(-2, 0.3, 0), P(2, 0.3, 0));
  const std::shared_ptr<KvGeCurve3d> nurbArc = gpNurbsOf(arc);
  const std::shared_ptr<KvGeCurve3d> nurbSeg = gpNurbsOf(seg);
  ASSERT_TRUE(nurbArc && nurbSeg);
  const KvGePlane plane(P(0, 0.3, 0), V(1, 0, 0), V(0, 0, 1));
  const std::shared_ptr<KvGeSurface> nurbPlane(kvgeConvertSurfaceBoxToNurbs(
      plane, KvGeUvBox{KvGeParamInterval(-3.0, 3.0), KvGeParamInterval(-3.0, 3.0)},
      {1e-10, 1e-10}, true));
  ASSERT_TRUE(nurbPlane);
  const GpFaceSide face = gpEnvelopeFace(nurbPlane);
  const P crossing(std::sqrt(1 - 0.09), 0.3, 0);
  for (const bool onFace : {false, true}) {
    GpGraph graph;
    GpElement* known = graph.knownPoint(crossing, 1e-3);
    KvGeGraphPairIntersector x;
    x.setCurveElement(0, nurbArc.get(), gpDomain(*nurbArc));
    if (onFace)
      gpSetFace(x, 1, face);
    else
      x.setCurveElement(1, nurbSeg.get(), gpDomain(*nurbSeg));
    x.setGraph(&graph, {known});
    ASSERT_TRUE(x.run()) << onFace;
    const std::vector<GpElement*> points = gpOfKind(x.results(), KvGeIntersectionGraph::kPoint);
    ASSERT_EQ(points.size(), 2u) << onFace;
    EXPECT_TRUE(gpHasNear(points, crossing, 1e-7)) << onFace;
    EXPECT_EQ(graph.count("createPoint"), 2) << onFace;
  }
}

TEST(KvGeGraphPairIntersector, AGenericOverlapEndsOnTheKnownPointsItWasSeededWith) {
  const KvGeLineSeg3d a(P(0, 0, 0), P(4, 0, 0));
  const KvGeLineSeg3d b(P(1, 0, 0), P(6, 0, 0));
  const std::shared_ptr<KvGeCurve3d> na = gpNurbsOf(a);
  const std::shared_ptr<KvGeCurve3d> nb = gpNurbsOf(b);
  ASSERT_TRUE(na && nb);
  GpGraph graph;
  auto paramOn = [](const KvGeCurve3d& c, const P& p) {
    double t = 0.0;
    c.closestPointTo(p, t, nullptr);
    return t;
  };
  GpElement* p1 = graph.knownPoint(P(1, 0, 0), 0.0, {P2(paramOn(*na, P(1, 0, 0)), 0)},
                                   {P2(paramOn(*nb, P(1, 0, 0)), 0)});
  GpElement* p4 = graph.knownPoint(P(4, 0, 0), 0.0, {P2(paramOn(*na, P(4, 0, 0)), 0)},
                                   {P2(paramOn(*nb, P(4, 0, 0)), 0)});
  KvGeGraphPairIntersector x;
  x.setCurveElement(0, na.get(), gpDomain(*na));
  x.setCurveElement(1, nb.get(), gpDomain(*nb));
  x.setGraph(&graph, {p1, p4});
  ASSERT_TRUE(x.run());
  const std::vector<GpElement*> curves = gpOfKind(x.results(), KvGeIntersectionGraph::kCurve);
  ASSERT_EQ(curves.size(), 1u);
  const GpElement* c = curves[0];
  EXPECT_LT(c->curve->evalPoint(c->interval.lowerBound).distanceTo(P(1, 0, 0)), 1e-8);
  EXPECT_LT(c->curve->evalPoint(c->interval.upperBound).distanceTo(P(4, 0, 0)), 1e-8);
  EXPECT_EQ(c->ends[0], p1);
  EXPECT_EQ(c->ends[1], p4);
  EXPECT_EQ(p1->curvesAt.size(), 1u);
  EXPECT_EQ(p4->curvesAt.size(), 1u);
  ASSERT_EQ(c->coedges[0].size(), 1u);
  ASSERT_EQ(c->coedges[1].size(), 1u);
  EXPECT_EQ(c->coedges[0][0].range.lowerBound, c->interval.lowerBound);
  EXPECT_EQ(c->coedges[0][0].range.upperBound, c->interval.upperBound);
  const KvGeRange& on1 = c->coedges[1][0].range;
  const double e0 = nb->evalPoint(on1.lowerBound).distanceTo(P(1, 0, 0));
  const double e1 = nb->evalPoint(on1.upperBound).distanceTo(P(4, 0, 0));
  EXPECT_LT(e0, 1e-8);
  EXPECT_LT(e1, 1e-8);
  EXPECT_FALSE(c->coedges[1][0].reversed);
}

// --- face / face -------------------------------------------------------------------------

// Distance of a point from a surface, computed here from the surface's definition.
using GpDistance = double (*)(const P&);

double gpDistFloor(const P& p) { return std::fabs(p.z); }
double gpDistWallX1(const P& p) { return std::fabs(p.x - 1.0); }
double gpDistPlaneZHalf(const P& p) { return std::fabs(p.z - 0.5); }
double gpDistPlaneY1(const P& p) { return std::fabs(p.y - 1.0); }
double gpDistUnitSphere(const P& p) { return std::fabs(p.distanceTo(P(0, 0, 0)) - 1.0); }
double gpDistShiftedSphere(const P& p) { return std::fabs(p.distanceTo(P(1, 0, 0)) - 1.0); }
double gpDistCylinderZ2(const P& p) { return std::fabs(std::hypot(p.x, p.y) - 2.0); }

TEST(KvGeGraphPairIntersector, FaceCurvesLieOnBothSurfacesAndHaveTheExpectedLength) {
  auto sphereAt = [](const P& c) { return gpSphereFace(1.0, c); };
  struct Row {
    const char* name;
    GpFaceSide a;
    GpFaceSide b;
    GpDistance da;
    GpDistance db;
    double length;
  };
  const double circle = 2 * kGpPi * std::sqrt(0.75);
  std::vector<Row> rows = {
      {"plane, plane", gpPlaneFace(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), {-5, 5}, {-5, 5}),
       gpPlaneFace(P(1, 0, 0), V(0, 1, 0), V(0, 0, 1), {-3, 3}, {-5, 5}), gpDistFloor, gpDistWallX1,
       6.0},
      {"plane, sphere", gpPlaneFace(P(0, 0, 0.5), V(1, 0, 0), V(0, 1, 0), {-5, 5}, {-5, 5}),
       sphereAt(P(0, 0, 0)), gpDistPlaneZHalf, gpDistUnitSphere, circle},
      {"plane, cylinder", gpPlaneFace(P(0, 1, 0), V(1, 0, 0), V(0, 0, 1), {-5, 5}, {-10, 10}),
       gpEnvelopeFace(std::make_shared<KvGeCylinder>(2.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0),
                                                     KvGeParamInterval(-5.0, 5.0), -kGpPi, kGpPi)),
       gpDistPlaneY1, gpDistCylinderZ2, 20.0},
      {"sphere, sphere", sphereAt(P(0, 0, 0)), sphereAt(P(1, 0, 0)), gpDistUnitSphere,
       gpDistShiftedSphere, circle},
  };
  for (const Row& row : rows) {
    GpGraph graph;
    KvGeGraphPairIntersector x;
    x.setTolerance({1e-10, 1e-9});
    gpSetFace(x, 0, row.a);
    gpSetFace(x, 1, row.b);
    x.setGraph(&graph, {});
    ASSERT_TRUE(x.run()) << row.name;
    const std::vector<GpElement*> curves = gpOfKind(x.results(), KvGeIntersectionGraph::kCurve);
    ASSERT_FALSE(curves.empty()) << row.name;
    double length = 0.0;
    for (const GpElement* c : curves) {
      ASSERT_TRUE(c->curve) << row.name;
      P previous = c->curve->evalPoint(c->interval.lowerBound);
      constexpr int32_t kSamples = 64;
      for (int32_t k = 0; k <= kSamples; ++k) {
        const double t = c->interval.lowerBound +
                         (c->interval.upperBound - c->interval.lowerBound) * k / kSamples;
        const P p = c->curve->evalPoint(t);
        EXPECT_LT(row.da(p), 1e-7) << row.name;
        EXPECT_LT(row.db(p), 1e-7) << row.name;
        length += p.distanceTo(previous);
        previous = p;
      }
      const GpFaceSide* sides[2] = {&row.a, &row.b};
      const GpDistance dists[2] = {row.da, row.db};
      for (int32_t side = 0; side < 2; ++side) {
        ASSERT_EQ(c->coedges[side].size(), 1u) << row.name;
        const GpElement::Coedge& ce = c->coedges[side][0];
        ASSERT_TRUE(ce.curve) << row.name;
        for (int32_t k = 0; k <= 8; ++k) {
          const double s =
              ce.range.lowerBound + (ce.range.upperBound - ce.range.lowerBound) * k / 8;
          const P q = sides[side]->surface->evalPoint(ce.curve->evalPoint(s));
          EXPECT_LT(dists[1 - side](q), 1e-6) << row.name << " side " << side;
        }
      }
    }
    EXPECT_NEAR(length, row.length, 1e-3 * row.length) << row.name;
  }
}

TEST(KvGeGraphPairIntersector, AFaceCurveIsCutAtAKnownPointAndItsPiecesHookOntoIt) {
  const GpFaceSide floor = gpPlaneFace(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), {-5, 5}, {-5, 5});
  const GpFaceSide wall = gpPlaneFace(P(1, 0, 0), V(0, 1, 0), V(0, 0, 1), {-3, 3}, {-5, 5});
  GpGraph graph;
  GpElement* known = graph.knownPoint(P(1, 0.5, 0), 0.0, {P2(1, 0.5)}, {P2(0.5, 0)});
  KvGeGraphPairIntersector x;
  gpSetFace(x, 0, floor);
  gpSetFace(x, 1, wall);
  x.setGraph(&graph, {known});
  ASSERT_TRUE(x.run());
  const std::vector<GpElement*> curves = gpOfKind(x.results(), KvGeIntersectionGraph::kCurve);
  ASSERT_EQ(curves.size(), 2u);
  // Both pieces share the one intersection curve, which the graph now holds.
  EXPECT_EQ(curves[0]->curve.get(), curves[1]->curve.get());
  double length = 0.0;
  int32_t atKnown = 0;
  for (const GpElement* c : curves) {
    const P ends[2] = {c->curve->evalPoint(c->interval.lowerBound),
                       c->curve->evalPoint(c->interval.upperBound)};
    length += ends[0].distanceTo(ends[1]);
    for (int32_t end = 0; end < 2; ++end) {
      if (ends[end].distanceTo(P(1, 0.5, 0)) < 1e-9) {
        EXPECT_EQ(c->ends[end], known);
        ++atKnown;
      } else {
        // The far ends lie on the wall's edges, 6 apart: they stay open.
        EXPECT_EQ(c->ends[end], nullptr);
        EXPECT_NEAR(std::fabs(ends[end].y), 3.0, 1e-9);
      }
    }
  }
  EXPECT_EQ(atKnown, 2);
  EXPECT_NEAR(length, 6.0, 1e-9);
  EXPECT_EQ(known->curvesAt.size(), 2u);
  EXPECT_TRUE(gpOfKind(x.results(), KvGeIntersectionGraph::kPoint).empty());
}

TEST(KvGeGraphPairIntersector, TouchingSpheresMeetInOnePointUnlessItIsKnown) {
  const GpFaceSide a = gpSphereFace(1.0, P(0, 0, 0));
  const GpFaceSide b = gpSphereFace(1.0, P(2, 0, 0));
  for (const bool withKnown : {false, true}) {
    GpGraph graph;
    KvArray<KvGeGraphElement*> known;
    if (withKnown) known.append(graph.knownPoint(P(1, 0, 5e-10), 0.0));
    KvGeGraphPairIntersector x;
    x.setTolerance({1e-10, 1e-9});
    gpSetFace(x, 0, a);
    gpSetFace(x, 1, b);
    x.setGraph(&graph, known);
    ASSERT_TRUE(x.run());
    const std::vector<GpElement*> points = gpOfKind(x.results(), KvGeIntersectionGraph::kPoint);
    if (withKnown) {
      EXPECT_TRUE(x.results().isEmpty());
      continue;
    }
    ASSERT_EQ(points.size(), 1u);
    EXPECT_LT(points[0]->position.distanceTo(P(1, 0, 0)), 1e-8);
    ASSERT_EQ(points[0]->params[0].size(), 1u);
    ASSERT_EQ(points[0]->params[1].size(), 1u);
    EXPECT_LT(a.surface->evalPoint(points[0]->params[0][0]).distanceTo(P(1, 0, 0)), 1e-8);
    EXPECT_LT(b.surface->evalPoint(points[0]->params[1][0]).distanceTo(P(1, 0, 0)), 1e-8);
  }
}

std::shared_ptr<KvGeSurface> gpNurbsPlane(const P& origin, const V& u, const V& v) {
  const KvGePlane plane(origin, u, v);
  return std::shared_ptr<KvGeSurface>(kvgeConvertSurfaceBoxToNurbs(
      plane, KvGeUvBox{KvGeParamInterval(-3.0, 3.0), KvGeParamInterval(-3.0, 3.0)}, {1e-10, 1e-10},
      true));
}

// A bicubic Bezier dome over [0, 1]^2: its control points sit at (i / 3, j / 3), so x = u and
// y = v, and its height is the Bernstein sum of the heights below.
constexpr double kGpDome[4][4] = {{0, 0, 0, 0}, {0, 1, 1.2, 0}, {0, 0.9, 1, 0}, {0, 0, 0, 0}};

double gpDomeHeight(double x, double y) {
  auto bernstein = [](int32_t i, double t) {
    const double c[4] = {1, 3, 3, 1};
    return c[i] * std::pow(t, i) * std::pow(1 - t, 3 - i);
  };
  double z = 0.0;
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t j = 0; j < 4; ++j)
      z += kGpDome[i][j] * bernstein(i, x) * bernstein(j, y);
  return z;
}

std::shared_ptr<KvGeSurface> gpDome() {
  KvArray<P> net;
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t j = 0; j < 4; ++j)
      net.append(P(i / 3.0, j / 3.0, kGpDome[i][j]));
  const double k[] = {0, 0, 0, 0, 1, 1, 1, 1};
  return std::make_shared<KvGeNurbSurface>(3, 3, 0, 0, 4, 4, net, KvArray<double>(),
                                           KvGeKnotSequence(8, k, 1e-9),
                                           KvGeKnotSequence(8, k, 1e-9));
}

TEST(KvGeGraphPairIntersector, FreeFormFacesAreTracedAndTooManyParamsFailTheTrace) {
  const double level = 0.25;
  const std::shared_ptr<KvGeSurface> flat = gpNurbsPlane(P(0, 0, level), V(1, 0, 0), V(0, 1, 0));
  ASSERT_TRUE(flat);
  const GpFaceSide f0 = gpEnvelopeFace(gpDome());
  const GpFaceSide f1 = gpEnvelopeFace(flat);
  {
    GpGraph graph;
    KvGeGraphPairIntersector x;
    x.setTolerance({1e-10, 1e-8});
    gpSetFace(x, 0, f0);
    gpSetFace(x, 1, f1);
    x.setGraph(&graph, {});
    ASSERT_TRUE(x.run());
    const std::vector<GpElement*> curves = gpOfKind(x.results(), KvGeIntersectionGraph::kCurve);
    ASSERT_FALSE(curves.empty());
    for (const GpElement* c : curves) {
      for (int32_t k = 0; k <= 32; ++k) {
        const P p = c->curve->evalPoint(c->interval.lowerBound +
                                        (c->interval.upperBound - c->interval.lowerBound) * k / 32);
        EXPECT_LT(std::fabs(p.z - level), 1e-6);
        EXPECT_LT(std::fabs(gpDomeHeight(p.x, p.y) - p.z), 1e-6);
      }
      for (int32_t side = 0; side < 2; ++side)
        ASSERT_EQ(c->coedges[side].size(), 1u);
    }
  }
  struct Row {
    int32_t pairs;
    bool fails;
  } rows[] = {{4, false}, {5, true}};
  for (const Row& row : rows) {
    GpGraph graph;
    std::vector<P2> uvs;
    for (int32_t k = 0; k < row.pairs; ++k)
      uvs.push_back(P2(0.1 * k, 0.0));
    GpElement* known = graph.knownPoint(P(0.0, 0.0, level), 0.0, uvs, {P2(0.0, 0.0)});
    KvGeGraphPairIntersector x;
    x.setTolerance({1e-10, 1e-8});
    gpSetFace(x, 0, f0);
    gpSetFace(x, 1, f1);
    x.setGraph(&graph, {known});
    if (row.fails) {
      try {
        x.run();
        ADD_FAILURE() << row.pairs;
      } catch (const KvError& e) {
        EXPECT_NE(std::string(e.fullText().toAnsi()).find("Too many params"), std::string::npos);
      }
    } else {
      EXPECT_NO_THROW(x.run()) << row.pairs;
    }
  }
}

// The parameters of a point on a face's surface, twice where it lies on a seam of the face's
// box (once at each side), as the modeller keeps a vertex on a closed face.
std::vector<P2> gpFaceParams(const GpFaceSide& face, const P& p) {
  std::vector<P2> out;
  const P2 uv = face.surface->paramOf(p);
  out.push_back(uv);
  const KvGeRange* boxes[2] = {&face.u, &face.v};
  for (int32_t k = 0; k < 2; ++k) {
    const double value = k == 0 ? uv.x : uv.y;
    for (const double bound : {boxes[k]->lowerBound, boxes[k]->upperBound}) {
      const double other =
          bound == boxes[k]->lowerBound ? boxes[k]->upperBound : boxes[k]->lowerBound;
      const P2 moved = k == 0 ? P2(other, uv.y) : P2(uv.x, other);
      if (std::fabs(value - bound) < 1e-9 && face.surface->evalPoint(moved).distanceTo(p) < 1e-9)
        out.push_back(moved);
    }
  }
  return out;
}

// What the builder knows when it reaches a face pair: the points where the edges of each face
// cross the other face, found by edge/face pairs of this intersector, with their parameters on
// both faces.
KvArray<KvGeGraphElement*> gpBoundaryPoints(GpGraph& graph, const GpFaceSide& a,
                                            const GpFaceSide& b, const KvGeTolerance& tol) {
  KvArray<KvGeGraphElement*> found;
  const GpFaceSide* faces[2] = {&a, &b};
  for (int32_t f = 0; f < 2; ++f) {
    const KvGeRegion& region = *faces[f]->region;
    for (int32_t e = 0; e < region.curves3d[0].length(); ++e) {
      const KvGeCurve3d* edge = region.curves3d[0][e];
      KvGeGraphPairIntersector x;
      x.setTolerance(tol);
      x.setCurveElement(0, edge, region.ranges3d[0][e]);
      gpSetFace(x, 1, *faces[1 - f]);
      x.setGraph(&graph, found);
      EXPECT_TRUE(x.run());
      for (KvGeGraphElement* r : x.results())
        if (gpEl(r)->kind == KvGeIntersectionGraph::kPoint) found.append(r);
    }
  }
  for (KvGeGraphElement* r : found) {
    GpElement* p = gpEl(r);
    p->params[0] = gpFaceParams(a, p->position);
    p->params[1] = gpFaceParams(b, p->position);
  }
  return found;
}

TEST(KvGeGraphPairIntersector, CrossingCylindersOfTwoRadiiAreTracedIntoTwoLoops) {
  // The cylinder of radius 1 about x and that of radius 0.8 about y meet in two loops, one on
  // each side of y = 0; there is no closed form, so the trace answers.
  const GpFaceSide a = gpEnvelopeFace(std::make_shared<KvGeCylinder>(
      1.0, P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), KvGeParamInterval(-3.0, 3.0), -kGpPi, kGpPi));
  const GpFaceSide b = gpEnvelopeFace(std::make_shared<KvGeCylinder>(
      0.8, P(0, 0, 0), V(0, 1, 0), V(0, 0, 1), KvGeParamInterval(-3.0, 3.0), -kGpPi, kGpPi));
  GpGraph graph;
  const KvArray<KvGeGraphElement*> known = gpBoundaryPoints(graph, a, b, {1e-10, 1e-8});
  // The loop on the side y < 0 crosses the seam of face 0 (the line y = -1, z = 0) twice, and
  // both loops cross the seam of face 1 (the line x = 0, z = -0.8).
  ASSERT_EQ(known.length(), 4);
  std::vector<GpElement*> knownPoints;
  for (KvGeGraphElement* e : known)
    knownPoints.push_back(gpEl(e));
  for (const P& p : {P(0.8, -1, 0), P(-0.8, -1, 0), P(0, 0.6, -0.8), P(0, -0.6, -0.8)})
    EXPECT_TRUE(gpHasNear(knownPoints, p, 1e-7));
  KvGeGraphPairIntersector x;
  x.setTolerance({1e-10, 1e-8});
  gpSetFace(x, 0, a);
  gpSetFace(x, 1, b);
  x.setGraph(&graph, known);
  ASSERT_TRUE(x.run());
  const std::vector<GpElement*> curves = gpOfKind(x.results(), KvGeIntersectionGraph::kCurve);
  ASSERT_FALSE(curves.empty());
  bool sides[2] = {false, false};
  double length = 0.0;
  for (const GpElement* c : curves) {
    for (int32_t k = 0; k <= 256; ++k) {
      const P p = c->curve->evalPoint(c->interval.lowerBound +
                                      (c->interval.upperBound - c->interval.lowerBound) * k / 256);
      EXPECT_LT(std::fabs(std::hypot(p.y, p.z) - 1.0), 1e-6);
      EXPECT_LT(std::fabs(std::hypot(p.x, p.z) - 0.8), 1e-6);
      sides[p.y > 0 ? 1 : 0] = true;
      if (k > 0)
        length += p.distanceTo(
            c->curve->evalPoint(c->interval.lowerBound +
                                (c->interval.upperBound - c->interval.lowerBound) * (k - 1) / 256));
    }
    // Every traced curve ends on the known seam points, not on new ones.
    for (int32_t end = 0; end < 2; ++end)
      EXPECT_TRUE(known.contains(c->ends[end]));
    for (int32_t side = 0; side < 2; ++side)
      ASSERT_EQ(c->coedges[side].size(), 1u);
  }
  EXPECT_TRUE(sides[0] && sides[1]);
  EXPECT_TRUE(gpOfKind(x.results(), KvGeIntersectionGraph::kPoint).empty());
  // Each loop is (0.8 cos t, +-sqrt(1 - 0.64 sin^2 t), 0.8 sin t): its length by a fine sum.
  double oracle = 0.0;
  auto loopPoint = [](double t) {
    return P(0.8 * std::cos(t), std::sqrt(1 - 0.64 * std::sin(t) * std::sin(t)), 0.8 * std::sin(t));
  };
  for (int32_t k = 0; k < 20000; ++k)
    oracle += loopPoint(2 * kGpPi * k / 20000).distanceTo(loopPoint(2 * kGpPi * (k + 1) / 20000));
  EXPECT_NEAR(length, 2 * oracle, 1e-3 * oracle);
}

TEST(KvGeGraphPairIntersector, ARevolvedFaceIsSearchedOnItsNurbsFormAndTracedOnItself) {
  // The profile x = 1.5 + 0.5 z (a cubic with its control points on the line) turned about z
  // meets the flat face z = 0.25 in the circle of radius 1.625; no closed form takes a
  // revolved surface against a free-form one.
  KvArray<P> controls;
  for (int32_t k = 0; k < 4; ++k) {
    const double z = -1.0 + 2.0 * k / 3.0;
    controls.append(P(1.5 + 0.5 * z, 0, z));
  }
  const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
  const KvGeNurbCurve3d profile(3, 8, knots, 4, controls.data(), nullptr);
  const auto revolved =
      std::make_shared<KvGeRevolvedSurface>(profile, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0));
  const GpFaceSide turned = gpEnvelopeFace(revolved);
  const GpFaceSide flat = gpEnvelopeFace(gpNurbsPlane(P(0, 0, 0.25), V(1, 0, 0), V(0, 1, 0)));
  GpGraph graph;
  const KvArray<KvGeGraphElement*> known = gpBoundaryPoints(graph, turned, flat, {1e-10, 1e-8});
  KvGeGraphPairIntersector x;
  x.setTolerance({1e-10, 1e-8});
  gpSetFace(x, 0, turned);
  gpSetFace(x, 1, flat);
  x.setGraph(&graph, known);
  ASSERT_TRUE(x.run());
  const std::vector<GpElement*> curves = gpOfKind(x.results(), KvGeIntersectionGraph::kCurve);
  ASSERT_FALSE(curves.empty());
  double length = 0.0;
  for (const GpElement* c : curves) {
    P previous = c->curve->evalPoint(c->interval.lowerBound);
    for (int32_t k = 0; k <= 256; ++k) {
      const P p = c->curve->evalPoint(c->interval.lowerBound +
                                      (c->interval.upperBound - c->interval.lowerBound) * k / 256);
      EXPECT_LT(std::fabs(p.z - 0.25), 1e-6);
      EXPECT_LT(std::fabs(std::hypot(p.x, p.y) - 1.625), 1e-6);
      length += p.distanceTo(previous);
      previous = p;
    }
    // The parameter curve on the revolved face is in the face's own parameters.
    ASSERT_EQ(c->coedges[0].size(), 1u);
    const GpElement::Coedge& ce = c->coedges[0][0];
    for (int32_t k = 0; k <= 8; ++k) {
      const P q = revolved->evalPoint(ce.curve->evalPoint(
          ce.range.lowerBound + (ce.range.upperBound - ce.range.lowerBound) * k / 8));
      EXPECT_LT(std::fabs(q.z - 0.25), 1e-6);
    }
  }
  EXPECT_NEAR(length, 2 * kGpPi * 1.625, 1e-3);
}

// Open curve elements from a common hub, made as a face/face run would make them.
GpElement* gpSpoke(GpGraph& graph, const P& hub, const V& direction) {
  GpElement* c = graph.make(KvGeIntersectionGraph::kCurve);
  c->curve = std::make_shared<KvGeLineSeg3d>(hub, hub + direction);
  c->interval = gpDomain(*c->curve);
  for (int32_t side = 0; side < 2; ++side)
    c->coedges[side].push_back({std::make_shared<KvGeLineSeg2d>(
                                    P2(hub.x, hub.y), P2(hub.x + direction.x, hub.y + direction.y)),
                                KvGeRange{0, 1}, false, KvGeVector2d(0, 0)});
  return c;
}

TEST(KvGeGraphPairIntersector, FreeCurveEndsAreJoinedInTwosAndFours) {
  const double tol = 1e-6;
  // (ends meeting at the hub, points made, ends joined; the first end stays open when its
  // group is neither two nor four)
  struct Row {
    int32_t spokes;
    int32_t pointsMade;
    int32_t joined;
    bool firstOpen;
  } rows[] = {
      {1, 0, 0, true}, {2, 1, 2, false}, {3, 1, 2, true}, {4, 1, 4, false}, {5, 1, 4, true}};
  const GpFaceSide floor = gpPlaneFace(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), {-9, 9}, {-9, 9});
  for (const Row& row : rows) {
    GpGraph graph;
    KvGeGraphPairIntersector x;
    x.setTolerance({1e-10, tol});
    gpSetFace(x, 0, floor);
    gpSetFace(x, 1, floor);
    x.setGraph(&graph, {});
    std::vector<GpElement*> spokes;
    for (int32_t k = 0; k < row.spokes; ++k) {
      const double angle = 2 * kGpPi * k / row.spokes + 0.1;
      // The hubs lie within 0.4 tol of the first, and of each other.
      const P hub(0.2 * tol * std::cos(3.0 * k), 0.2 * tol * std::sin(3.0 * k), 0);
      spokes.push_back(gpSpoke(graph, hub, V(std::cos(angle), std::sin(angle), 0) * 3.0));
      x.addResult(spokes.back());
    }
    x.mergeFreeCurveEnds();
    const std::vector<GpElement*> points = gpOfKind(x.results(), KvGeIntersectionGraph::kPoint);
    ASSERT_EQ(int32_t(points.size()), row.pointsMade) << row.spokes;
    int32_t joined = 0;
    for (const GpElement* s : spokes) {
      joined += s->ends[0] != nullptr;
      // The far ends lie 3 apart and stay open.
      EXPECT_EQ(s->ends[1], nullptr) << row.spokes;
    }
    EXPECT_EQ(joined, row.joined) << row.spokes;
    EXPECT_EQ(spokes[0]->ends[0] == nullptr, row.firstOpen) << row.spokes;
    if (!points.empty()) {
      EXPECT_EQ(int32_t(points[0]->curvesAt.size()), row.joined);
      // The point takes the position and parameters of the first end of its group.
      const GpElement* lead = row.firstOpen ? spokes[1] : spokes[0];
      EXPECT_LT(points[0]->position.distanceTo(lead->curve->evalPoint(0.0)), 1e-15);
      ASSERT_EQ(points[0]->params[0].size(), 1u);
      EXPECT_LT(points[0]->params[0][0].distanceTo(
                    P2(lead->curve->evalPoint(0.0).x, lead->curve->evalPoint(0.0).y)),
                1e-15);
    }
  }
}

// --- coincident faces --------------------------------------------------------------------

// A known edge of the plane z = 0 from a to b, drawn on both faces in the plane's own
// coordinates, with the material flags of each face (left, right of a -> b).
GpElement* gpKnownEdge(GpGraph& graph, const P2& a, const P2& b, uint8_t left0, uint8_t right0,
                       uint8_t left1, uint8_t right1) {
  GpElement* e = graph.make(KvGeIntersectionGraph::kCurve);
  e->curve = std::make_shared<KvGeLineSeg3d>(P(a.x, a.y, 0), P(b.x, b.y, 0));
  e->interval = gpDomain(*e->curve);
  for (int32_t side = 0; side < 2; ++side)
    e->coedges[side].push_back(
        {std::make_shared<KvGeLineSeg2d>(a, b), KvGeRange{0, 1}, false, KvGeVector2d(0, 0)});
  e->material[0][0] = left0;
  e->material[0][1] = right0;
  e->material[1][0] = left1;
  e->material[1][1] = right1;
  return e;
}

TEST(KvGeGraphPairIntersector, OverlappingFacesOfOnePlaneBecomeOneSurfaceElement) {
  const std::shared_ptr<KvGeSurface> plane =
      std::make_shared<KvGePlane>(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
  const GpFaceSide f0 = gpFaceOf(plane, {0, 4}, {0, 4});
  const GpFaceSide f1 = gpFaceOf(plane, {2, 6}, {0, 4});
  GpGraph graph;
  // Face 1's left side x = 2 runs inside face 0; face 0's right side x = 4 inside face 1.
  GpElement* inner1 = gpKnownEdge(graph, P2(2, 0), P2(2, 4), 1, 1, 0, 1);
  GpElement* inner0 = gpKnownEdge(graph, P2(4, 0), P2(4, 4), 1, 0, 1, 1);
  KvGeGraphPairIntersector x;
  gpSetFace(x, 0, f0);
  gpSetFace(x, 1, f1);
  x.setGraph(&graph, {inner1, inner0});
  ASSERT_TRUE(x.run());
  ASSERT_EQ(x.results().length(), 1);
  const GpElement* s = gpEl(x.results()[0]);
  EXPECT_EQ(s->kind, KvGeIntersectionGraph::kSurface);
  EXPECT_EQ(s->members, (std::vector<KvGeGraphElement*>{inner1, inner0}));
  EXPECT_TRUE(x.detectCoincidentFaces());
}

TEST(KvGeGraphPairIntersector, FacesOfOnePlaneThatOnlyTouchMakeNoSurfaceElement) {
  const std::shared_ptr<KvGeSurface> plane =
      std::make_shared<KvGePlane>(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
  const GpFaceSide f0 = gpFaceOf(plane, {0, 2}, {0, 4});
  const GpFaceSide f1 = gpFaceOf(plane, {2, 6}, {0, 4});
  GpGraph graph;
  GpElement* shared = gpKnownEdge(graph, P2(2, 0), P2(2, 4), 1, 0, 0, 1);
  KvGeGraphPairIntersector x;
  gpSetFace(x, 0, f0);
  gpSetFace(x, 1, f1);
  x.setGraph(&graph, {shared});
  EXPECT_FALSE(x.detectCoincidentFaces());
  // Flags that claim material on both sides send probes, whose midpoints then leave face 0.
  shared->material[0][1] = 1;
  shared->material[1][0] = 1;
  EXPECT_FALSE(x.detectCoincidentFaces());
  EXPECT_EQ(graph.count("createSurface"), 0);
}

TEST(KvGeGraphPairIntersector, AKnownSurfaceElementDecidesCoincidenceAtOnce) {
  const GpFaceSide f0 = gpPlaneFace(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), {0, 4}, {0, 4});
  const GpFaceSide f1 = gpPlaneFace(P(0, 0, 1), V(1, 0, 0), V(0, 1, 0), {0, 4}, {0, 4});
  GpGraph graph;
  GpElement* surface = graph.make(KvGeIntersectionGraph::kSurface);
  KvGeGraphPairIntersector x;
  gpSetFace(x, 0, f0);
  gpSetFace(x, 1, f1);
  x.setGraph(&graph, {surface});
  ASSERT_TRUE(x.run());
  EXPECT_TRUE(x.results().isEmpty());
  EXPECT_TRUE(graph.log.empty());
}

TEST(KvGeGraphPairIntersector, NormalsAreComparedWhereTheSurfacesMeet) {
  const GpFaceSide up = gpPlaneFace(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), {0, 4}, {0, 4});
  const GpFaceSide down = gpPlaneFace(P(0, 0, 0), V(0, 1, 0), V(1, 0, 0), {0, 4}, {0, 4});
  const GpFaceSide above = gpPlaneFace(P(0, 0, 1), V(1, 0, 0), V(0, 1, 0), {0, 4}, {0, 4});
  GpGraph graph;
  struct Row {
    const GpFaceSide* other;
    int32_t expected;
  } rows[] = {{&up, 1}, {&down, -1}, {&above, 0}};
  for (const Row& row : rows) {
    KvGeGraphPairIntersector x;
    gpSetFace(x, 0, up);
    gpSetFace(x, 1, *row.other);
    x.setGraph(&graph, {});
    EXPECT_EQ(x.compareNormals(0, P2(1, 2)), row.expected);
  }
}

// --- hostile input -----------------------------------------------------------------------

TEST(KvGeGraphPairIntersector, InputThatIsNotFiniteIsRefusedWithoutWork) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const KvGeLineSeg3d seg(P(-2, 0, 0), P(2, 0, 0));
  const KvGeLineSeg3d far(P(1e300, 0, 0), P(1e300, 1, 0));
  const KvGeCircArc3d wild(P(0, 0, 0), V(0, 0, 1), 1e300);
  const GpFaceSide floor = gpPlaneFace(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), {-5, 5}, {-5, 5});
  struct Row {
    const char* name;
    KvGeTolerance tolerance;
    const KvGeCurve3d* other;
    KvGeRange range;
    bool withGraph;
  } rows[] = {
      {"NaN tolerance", {1e-10, nan}, &seg, {0, 1}, true},
      {"infinite tolerance", {inf, 1e-10}, &seg, {0, 1}, true},
      {"NaN range", {1e-10, 1e-10}, &seg, {nan, 1}, true},
      {"infinite range", {1e-10, 1e-10}, &seg, {0, inf}, true},
      {"range beyond 1e100", {1e-10, 1e-10}, &seg, {0, 1e300}, true},
      {"curve at 1e300", {1e-10, 1e-10}, &far, {0, 1}, true},
      {"circle of radius 1e300", {1e-10, 1e-10}, &wild, {0, 1}, true},
      {"no graph", {1e-10, 1e-10}, &seg, {0, 1}, false},
  };
  for (const Row& row : rows) {
    for (const bool face : {false, true}) {
      GpGraph graph;
      KvGeGraphPairIntersector x;
      x.setTolerance(row.tolerance);
      x.setCurveElement(0, row.other, row.range);
      if (face)
        gpSetFace(x, 1, floor);
      else
        x.setCurveElement(1, &seg, {0, 1});
      x.setGraph(row.withGraph ? &graph : nullptr, {});
      EXPECT_FALSE(x.run()) << row.name << " face " << face;
      EXPECT_TRUE(graph.log.empty()) << row.name;
    }
  }
  // A face whose box is not finite.
  GpGraph graph;
  KvGeGraphPairIntersector x;
  x.setCurveElement(0, &seg, {0, 1});
  x.setSurfaceElement(1, floor.surface.get(), KvGeParamInterval(nan, 1.0),
                      KvGeParamInterval(0.0, 1.0), floor.region.get());
  x.setGraph(&graph, {});
  EXPECT_FALSE(x.run());
  EXPECT_THROW(x.setCurveElement(2, &seg, {0, 1}), KvError);
  // An empty range is decided: it meets nothing.
  KvGeGraphPairIntersector empty;
  empty.setCurveElement(0, &seg, {1, 0});
  empty.setCurveElement(1, &seg, {0, 1});
  empty.setGraph(&graph, {});
  EXPECT_TRUE(empty.run());
  EXPECT_TRUE(empty.results().isEmpty());
  EXPECT_TRUE(graph.log.empty());
}

}  // namespace

#include "KvGeRegionConstructions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCylinder.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeRegion.h"
#include "KvGeRegionIndicator.h"
#include "KvGeSphere.h"

namespace {

constexpr double kHalfPi = std::numbers::pi / 2;

int32_t classifyIn(const KvGeRegionInterface& region, const KvGePoint2d& uv, double tol3 = 0.0) {
  KvGeRegionIndicator indicator;
  indicator.setRegion(&region);
  indicator.setTolerance2d(1e-9);
  indicator.setTolerance({1e-10, tol3});
  return indicator.classifyPoint(uv);
}

// Every edge's start, read from its 2d data through the surface and from its 3d data.
void expectEdgesAgreeIn2dAnd3d(const KvGeRegion& region, double tolerance) {
  int32_t loops = 0;
  const KvGeSurface* surface = region.getSurface(loops);
  for (int32_t i = 0; i < loops; ++i) {
    const KvGeLoopHandle loop = region.getLoop(i);
    bool loopReversed = false;
    int32_t n = 0;
    region.getLoopProps(loop, loopReversed, n);
    for (int32_t e = 0; e < n; ++e) {
      const KvGeCurve2d* c2 = nullptr;
      const KvGeCurve3d* c3 = nullptr;
      KvGeRange r2{}, r3{};
      bool rev2 = false, rev3 = false;
      KvGeVector2d d;
      region.getCurveProps2d(loop, e, c2, r2, rev2, d);
      region.getCurveProps3d(loop, e, c3, r3, rev3, nullptr);
      ASSERT_NE(c2, nullptr);
      ASSERT_NE(c3, nullptr);
      for (const bool atStart : {true, false}) {
        const KvGePoint2d uv = c2->evalPoint((atStart != rev2) ? r2.lowerBound : r2.upperBound) + d;
        const KvGePoint3d a = surface->evalPoint(uv);
        const KvGePoint3d b = c3->evalPoint((atStart != rev3) ? r3.lowerBound : r3.upperBound);
        EXPECT_LT(a.distanceTo(b), tolerance) << "loop " << i << " edge " << e << " start " << atStart;
      }
    }
  }
}

// A square with a square hole on the XY plane, with 3d curves, tolerances and vertices.
struct HoledSquare {
  KvGeLineSeg2d outer2d[4] = {KvGeLineSeg2d(KvGePoint2d(0, 0), KvGePoint2d(4, 0)),
                              KvGeLineSeg2d(KvGePoint2d(4, 0), KvGePoint2d(4, 4)),
                              KvGeLineSeg2d(KvGePoint2d(4, 4), KvGePoint2d(0, 4)),
                              KvGeLineSeg2d(KvGePoint2d(0, 4), KvGePoint2d(0, 0))};
  KvGeLineSeg2d hole2d[4] = {KvGeLineSeg2d(KvGePoint2d(1, 1), KvGePoint2d(1, 2)),
                             KvGeLineSeg2d(KvGePoint2d(1, 2), KvGePoint2d(2, 2)),
                             KvGeLineSeg2d(KvGePoint2d(2, 2), KvGePoint2d(2, 1)),
                             KvGeLineSeg2d(KvGePoint2d(2, 1), KvGePoint2d(1, 1))};
  KvGeLineSeg3d outer3d[4] = {KvGeLineSeg3d(KvGePoint3d(0, 0, 0), KvGePoint3d(4, 0, 0)),
                              KvGeLineSeg3d(KvGePoint3d(4, 0, 0), KvGePoint3d(4, 4, 0)),
                              KvGeLineSeg3d(KvGePoint3d(4, 4, 0), KvGePoint3d(0, 4, 0)),
                              KvGeLineSeg3d(KvGePoint3d(0, 4, 0), KvGePoint3d(0, 0, 0))};
  KvGeRegion region;
  HoledSquare() {
    region.surface = &KvGePlane::worldXYPlane;
    region.curves2d.pushBack(KvArray<const KvGeCurve2d*>{&outer2d[0], &outer2d[1], &outer2d[2], &outer2d[3]});
    region.curves2d.pushBack(KvArray<const KvGeCurve2d*>{&hole2d[0], &hole2d[1], &hole2d[2], &hole2d[3]});
  }
  void add3d() {
    region.curves3d.pushBack(KvArray<const KvGeCurve3d*>{&outer3d[0], &outer3d[1], &outer3d[2], &outer3d[3]});
    region.curveTolerances.pushBack(KvArray<double>{1e-4, 2e-4, 3e-4, 4e-4});
    region.displacements2d.pushBack(KvArray<KvGeVector2d>{{0, 0}, {0, 0}, {0, 0}, {0, 0}});
    region.displacements2d.pushBack(KvArray<KvGeVector2d>{{0, 0}, {0, 0}, {0.5, 0}, {0, 0}});
    region.reversed2d.pushBack(KvArray<bool>{false, false, false, false});
    region.reversed2d.pushBack(KvArray<bool>{false, true, false, false});
  }
};

// Compares what two regions answer, query by query.
void expectSameAnswers(const KvGeRegionInterface& a, const KvGeRegionInterface& b,
                       bool sameCurves) {
  int32_t na = 0, nb = 0;
  a.getSurface(na);
  b.getSurface(nb);
  ASSERT_EQ(na, nb);
  for (int32_t i = 0; i < na; ++i) {
    bool ra = false, rb = false;
    int32_t ma = 0, mb = 0;
    a.getLoopProps(a.getLoop(i), ra, ma);
    b.getLoopProps(b.getLoop(i), rb, mb);
    ASSERT_EQ(ma, mb);
    EXPECT_EQ(ra, rb);
    for (int32_t e = 0; e < ma; ++e) {
      const KvGeCurve2d *ca = nullptr, *cb = nullptr;
      KvGeRange ga{}, gb{};
      bool va = false, vb = false;
      KvGeVector2d da, db;
      a.getCurveProps2d(a.getLoop(i), e, ca, ga, va, da);
      b.getCurveProps2d(b.getLoop(i), e, cb, gb, vb, db);
      if (sameCurves) EXPECT_EQ(ca, cb);
      else EXPECT_TRUE(ca != cb && ca->isEqualTo(*cb));
      EXPECT_EQ(ga.lowerBound, gb.lowerBound);
      EXPECT_EQ(ga.upperBound, gb.upperBound);
      EXPECT_EQ(va, vb);
      EXPECT_EQ(da.x, db.x);
      const KvGeCurve3d *ta = nullptr, *tb = nullptr;
      double ea = -1, eb = -2;
      a.getCurveProps3d(a.getLoop(i), e, ta, ga, va, &ea);
      b.getCurveProps3d(b.getLoop(i), e, tb, gb, vb, &eb);
      if (sameCurves || !ta) EXPECT_EQ(ta, tb);
      else EXPECT_TRUE(tb && ta != tb && ta->isEqualTo(*tb));
      EXPECT_EQ(ga.lowerBound, gb.lowerBound);
      EXPECT_EQ(ga.upperBound, gb.upperBound);
      EXPECT_EQ(va, vb);
      EXPECT_EQ(ea, eb);
      KvGePoint3d pa, pb;
      a.getVertexProps(a.getLoop(i), e, pa, &ea);
      b.getVertexProps(b.getLoop(i), e, pb, &eb);
      EXPECT_EQ(pa.x, pb.x);
      EXPECT_EQ(pa.y, pb.y);
      EXPECT_EQ(ea, eb);
    }
  }
}

}  // namespace

TEST(KvGeRegionConstructions, ACopyAnswersEveryQueryAsItsSource) {
  HoledSquare source;
  source.add3d();
  source.region.pointInRegion3d = true;
  for (const bool copyGeometry : {false, true}) {
    std::unique_ptr<KvGeRegion> copy(kvgeCopyRegion(&source.region, copyGeometry));
    ASSERT_TRUE(copy);
    expectSameAnswers(source.region, *copy, !copyGeometry);
    EXPECT_TRUE(copy->isPointInRegion3dEnabled());
    EXPECT_EQ(copy->ownedCurves2d.size(), copyGeometry ? 8u : 0u);
    EXPECT_EQ(copy->ownedCurves3d.size(), copyGeometry ? 4u : 0u);
    EXPECT_EQ(copy->ownedSurface != nullptr, copyGeometry);
    // The hole's 3d entries are missing in the source; the copy holds them as null.
    EXPECT_EQ(copy->curves3d.length(), 2);
    if (copyGeometry) EXPECT_THROW(KvGeRegion{*copy}, KvError);
    // Copied again, through the copy: the same answers.
    std::unique_ptr<KvGeRegion> again(kvgeCopyRegion(copy.get(), false));
    expectSameAnswers(*copy, *again, true);
  }
  EXPECT_EQ(kvgeCopyRegion(nullptr, false), nullptr);

  // Without 3d curves the copy's 3d arrays stay empty: its 3d queries answer from the 2d data.
  HoledSquare flat;
  std::unique_ptr<KvGeRegion> copy(kvgeCopyRegion(&flat.region, false));
  EXPECT_TRUE(copy->curves3d.isEmpty());
  EXPECT_TRUE(copy->ranges3d.isEmpty());
  EXPECT_TRUE(copy->reversed3d.isEmpty());
  EXPECT_FALSE(copy->ranges2d.isEmpty());
  EXPECT_EQ(classifyIn(*copy, {3, 3}), 0);
  EXPECT_EQ(classifyIn(*copy, {1.5, 1.5}), 1);
}

TEST(KvGeRegionConstructions, OneLoopTakenAloneKeepsOrReversesItsOrientation) {
  HoledSquare source;
  const struct {
    int32_t loop;
    bool reverse;
    KvGePoint2d point;
    double winding;
  } cases[] = {
      {0, false, {1.5, 1.5}, 1.0},  // the hole is gone
      {0, true, {1.5, 1.5}, -1.0},
      {1, false, {1.5, 1.5}, -1.0},  // the hole alone turns clockwise
      {1, true, {1.5, 1.5}, 1.0},
      {1, false, {3, 3}, 0.0},
  };
  for (const auto& c : cases) {
    std::unique_ptr<KvGeRegion> loop(kvgeRegionFromLoop(&source.region, c.loop, c.reverse, false));
    ASSERT_TRUE(loop);
    int32_t n = 0;
    loop->getSurface(n);
    EXPECT_EQ(n, 1);
    // The 3d arrays are kept, every entry null.
    EXPECT_EQ(loop->curves3d.length(), 1);
    EXPECT_EQ(loop->curves3d[0].length(), 4);
    EXPECT_TRUE(kvgeAllNestedEqual(loop->curves3d, static_cast<const KvGeCurve3d*>(nullptr)));
    KvGeRegionIndicator indicator;
    indicator.setRegion(loop.get());
    bool boundary = false;
    EXPECT_NEAR(indicator.windingValue(c.point, boundary), c.winding, 1e-12) << c.loop << c.reverse;
  }
  EXPECT_EQ(kvgeRegionFromLoop(nullptr, 0, false, false), nullptr);
  EXPECT_EQ(kvgeRegionFromLoop(&source.region, -1, false, false), nullptr);
  EXPECT_EQ(kvgeRegionFromLoop(&source.region, 2, false, false), nullptr);
  std::unique_ptr<KvGeRegion> owned(kvgeRegionFromLoop(&source.region, 1, false, true));
  EXPECT_EQ(owned->ownedCurves2d.size(), 4u);
  EXPECT_NE(owned->surface, source.region.surface);
}

TEST(KvGeRegionConstructions, BoxRegionsOfCylinderBandsAndSphereCaps) {
  const KvGeCylinder cylinder(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                              KvGeParamInterval(0.0, 3.0), -std::numbers::pi, std::numbers::pi);
  const KvGeSphere sphere(1.5, KvGePoint3d(1, 1, 1), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          -kHalfPi, kHalfPi, -std::numbers::pi, std::numbers::pi);
  KvGeUvBox cylinderBox, sphereBox;
  cylinder.getEnvelope(cylinderBox);
  sphere.getEnvelope(sphereBox);
  // The cap above latitude 0.5 (u is the sphere's latitude): its top side is the pole.
  KvGeUvBox cap = sphereBox;
  cap.u = KvGeParamInterval(0.5, kHalfPi);
  const struct {
    const char* what;
    const KvGeSurface* surface;
    KvGeUvBox box;
    int32_t edges;
    KvGePoint2d inside, outside;
  } cases[] = {
      {"cylinder band", &cylinder, cylinderBox, 4,
       {0.5 * (cylinderBox.u.lowerBound + cylinderBox.u.upperBound), 0.5 * (cylinderBox.v.lowerBound + cylinderBox.v.upperBound)},
       {cylinderBox.u.lowerBound - 0.1, cylinderBox.v.lowerBound - 0.1}},
      {"whole sphere", &sphere, sphereBox, 2, {0.0, 0.0}, {2.0, 0.0}},
      {"sphere cap", &sphere, cap, 3, {1.2, 3.0}, {0.4, 0.0}},
  };
  for (const auto& c : cases) {
    std::unique_ptr<KvGeRegion> region(kvgeRegionFromSurfaceBox(c.surface, kvgeDefaultTolerance, &c.box));
    ASSERT_TRUE(region) << c.what;
    bool reversed = true;
    int32_t n = 0;
    region->getLoopProps(region->getLoop(0), reversed, n);
    EXPECT_FALSE(reversed);
    EXPECT_EQ(n, c.edges) << c.what;
    EXPECT_EQ(region->ownedCurves3d.size(), 4u);
    expectEdgesAgreeIn2dAnd3d(*region, 1e-9);
    EXPECT_EQ(classifyIn(*region, c.inside), 0) << c.what;
    EXPECT_EQ(classifyIn(*region, c.outside), 1) << c.what;
    // Through the surface: within 1e-3 of an edge in model space is on it.
    EXPECT_EQ(classifyIn(*region, c.inside, 1e-3), 0) << c.what;
  }
  // The band's lower edge, 1e-4 away in model space.
  std::unique_ptr<KvGeRegion> band(kvgeRegionFromSurfaceBox(&cylinder, kvgeDefaultTolerance, nullptr));
  const KvGePoint2d nearEdge(0.3, cylinderBox.v.lowerBound + 1e-4);
  EXPECT_EQ(classifyIn(*band, nearEdge, 1e-3), 2);
  EXPECT_EQ(classifyIn(*band, nearEdge, 1e-5), 0);

  EXPECT_EQ(kvgeRegionFromSurfaceBox(nullptr, kvgeDefaultTolerance, nullptr), nullptr);
  KvGeUvBox open = cylinderBox;
  open.v = KvGeParamInterval();
  EXPECT_EQ(kvgeRegionFromSurfaceBox(&cylinder, kvgeDefaultTolerance, &open), nullptr);
}

TEST(KvGeRegionConstructions, AFlippedSurfaceGivesAClockwiseLoopFlaggedReversed) {
  KvGeCylinder cylinder(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                        KvGeParamInterval(0.0, 3.0), -std::numbers::pi, std::numbers::pi);
  cylinder.flipNormal();
  KvGeUvBox box;
  cylinder.getEnvelope(box);
  std::unique_ptr<KvGeRegion> region(kvgeRegionFromSurfaceBox(&cylinder, kvgeDefaultTolerance, nullptr));
  ASSERT_TRUE(region);
  bool reversed = false;
  int32_t n = 0;
  region->getLoopProps(region->getLoop(0), reversed, n);
  EXPECT_TRUE(reversed);
  ASSERT_EQ(n, 4);
  for (int32_t e = 0; e < 4; ++e) EXPECT_TRUE(region->reversed2d[0][e]);
  // Each edge's 3d curve starts where its 2d curve does, as on an unflipped surface.
  expectEdgesAgreeIn2dAnd3d(*region, 1e-9);
  KvGeRegionIndicator indicator;
  indicator.setRegion(region.get());
  bool boundary = false;
  const KvGePoint2d middle(0.5 * (box.u.lowerBound + box.u.upperBound), 1.5);
  EXPECT_NEAR(indicator.windingValue(middle, boundary), 1.0, 1e-12);
  EXPECT_EQ(indicator.classifyPoint(middle), 0);
}

TEST(KvGeRegionConstructions, ARegionMovedOntoAnotherSurfaceProjectsItsEdges) {
  // A box region of a plane, moved onto a parallel plane whose parameters are shifted.
  const KvGePlane from(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  KvGeUvBox box{KvGeParamInterval(0.0, 2.0), KvGeParamInterval(0.0, 1.0)};
  std::unique_ptr<KvGeRegion> source(kvgeRegionFromSurfaceBox(&from, kvgeDefaultTolerance, &box));
  ASSERT_TRUE(source);
  auto* onto = new KvGePlane(KvGePoint3d(-1, -1, 5), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  std::unique_ptr<KvGeRegion> moved(kvgeRegionOnSurface(source.get(), onto, true, kvgeDefaultTolerance));
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->surface, onto);
  EXPECT_EQ(moved->ownedSurface.get(), onto);
  EXPECT_EQ(moved->ownedCurves2d.size(), 4u);
  EXPECT_EQ(classifyIn(*moved, {2.5, 1.5}), 0);
  EXPECT_EQ(classifyIn(*moved, {0.5, 0.5}), 1);
  EXPECT_EQ(classifyIn(*moved, {3.0, 1.5}), 2);
  // Each projected edge lies 5 below its 3d curve, start for start.
  for (int32_t e = 0; e < 4; ++e) {
    const bool rev = moved->reversed2d[0][e];
    const KvGeRange r2 = moved->ranges2d[0][e];
    const KvGeRange r3 = moved->ranges3d[0][e];
    const KvGePoint3d a = onto->evalPoint(moved->curves2d[0][e]->evalPoint(rev ? r2.upperBound : r2.lowerBound));
    const KvGePoint3d b = moved->curves3d[0][e]->evalPoint(moved->reversed3d[0][e] ? r3.upperBound : r3.lowerBound);
    EXPECT_NEAR(a.distanceTo(b), 5.0, 1e-9) << e;
  }

  // Failures delete an owned surface exactly once (the sanitizers watch) and give null.
  KvGeLine3d unbounded(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0));
  KvGeRegion withLine;
  withLine.surface = &from;
  withLine.curves2d = source->curves2d;
  withLine.curves3d.pushBack(KvArray<const KvGeCurve3d*>{&unbounded, &unbounded, &unbounded, &unbounded});
  withLine.ranges3d.pushBack(KvArray<KvGeRange>{{-1e100, 1e100}, {-1e100, 1e100}, {-1e100, 1e100}, {-1e100, 1e100}});
  HoledSquare without3d;
  const KvGeRegionInterface* failing[] = {&withLine, &without3d.region, nullptr};
  // An unbounded line has no closed-form image on a cylinder, and the interpolated one needs a
  // bounded range.
  for (const KvGeRegionInterface* s : failing)
    EXPECT_EQ(kvgeRegionOnSurface(s, new KvGeCylinder(1.0, KvGePoint3d(0, 0, 0),
                                                      KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                                                      KvGeParamInterval(-5.0, 5.0), 0.0, 6.0),
                                  true, kvgeDefaultTolerance),
              nullptr);
  // Edges given in parameters alone are drawn on the old surface first: on the XY plane, the
  // point (u, v, 0) of each parameter-space point.
  const KvGePlane kept;
  const std::unique_ptr<KvGeRegion> drawn(kvgeRegionOnSurface(
      &without3d.region, const_cast<KvGePlane*>(&kept), false, kvgeDefaultTolerance));
  ASSERT_NE(drawn, nullptr);
  ASSERT_EQ(drawn->curves3d.length(), 2);
  for (int32_t l = 0; l < 2; ++l)
    for (int32_t e = 0; e < 4; ++e) {
      const KvGeLineSeg2d& given = l == 0 ? without3d.outer2d[e] : without3d.hole2d[e];
      const KvGeCurve3d* c3 = drawn->curves3d[l][e];
      ASSERT_NE(c3, nullptr) << l << " " << e;
      for (const double t : {0.0, 0.3, 1.0}) {
        const KvGePoint2d q = given.evalPoint(t);
        EXPECT_LE(c3->distanceTo(KvGePoint3d(q.x, q.y, 0.0)), 1e-9) << l << " " << e;
      }
    }
  EXPECT_EQ(kvgeRegionOnSurface(source.get(), nullptr, true, kvgeDefaultTolerance), nullptr);
}

TEST(KvGeRegionConstructions, AShiftedEdgeMovedOntoAnotherSurfaceLiesWhereItsCurveProjects) {
  // The box region of a plane with its first edge stored one "period" (5 in v) away and shifted
  // back by its displacement: the same face. Moved onto a parallel plane, every edge lies where
  // its 3d curve projects, the old shift dropped.
  const KvGePlane from(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  KvGeUvBox box{KvGeParamInterval(0.0, 2.0), KvGeParamInterval(0.0, 1.0)};
  std::unique_ptr<KvGeRegion> source(kvgeRegionFromSurfaceBox(&from, kvgeDefaultTolerance, &box));
  ASSERT_TRUE(source);
  ASSERT_EQ(source->curves2d.length(), 1);
  ASSERT_EQ(source->curves2d[0].length(), 4);
  KvArray<KvGeVector2d> shifts;
  for (int32_t e = 0; e < 4; ++e)
    shifts.pushBack(KvGeVector2d(0, 0));
  {
    const KvGeCurve2d* first = source->curves2d[0][0];
    const KvGeRange r = source->ranges2d.length() > 0 ? source->ranges2d[0][0]
                                                       : KvGeRange{0.0, 1.0};
    const KvGeVector2d down(0, -5);
    auto shifted = std::make_unique<KvGeLineSeg2d>(first->evalPoint(r.lowerBound) + down,
                                                   first->evalPoint(r.upperBound) + down);
    KvGeParamInterval own;
    shifted->getInterval(own);
    source->curves2d.writableAt(0).writableAt(0) = shifted.get();
    if (source->ranges2d.length() > 0)
      source->ranges2d.writableAt(0).writableAt(0) = KvGeRange{own.lowerBound, own.upperBound};
    source->ownedCurves2d.push_back(std::move(shifted));
    shifts.writableAt(0) = KvGeVector2d(0, 5);
  }
  source->displacements2d.clear();
  source->displacements2d.pushBack(shifts);
  // The source is still the box: its inside and outside as before the shift.
  EXPECT_EQ(classifyIn(*source, {1.0, 0.5}), 0);
  EXPECT_EQ(classifyIn(*source, {1.0, -0.5}), 1);
  auto* onto = new KvGePlane(KvGePoint3d(-1, -1, 5), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  std::unique_ptr<KvGeRegion> moved(
      kvgeRegionOnSurface(source.get(), onto, true, kvgeDefaultTolerance));
  ASSERT_TRUE(moved);
  for (int32_t e = 0; e < 4; ++e) {
    const KvGeCurve2d* curve = nullptr;
    KvGeRange range;
    bool reversed = false;
    KvGeVector2d displacement;
    moved->getCurveProps2d(moved->getLoop(0), e, curve, range, reversed, displacement);
    const KvGeRange r3 = moved->ranges3d[0][e];
    const KvGeCurve3d* edge3d = moved->curves3d[0][e];
    for (int32_t k = 0; k <= 4; ++k) {
      const double s = range.lowerBound + (range.upperBound - range.lowerBound) * k / 4;
      const KvGePoint3d a = onto->evalPoint(curve->evalPoint(s) + displacement);
      const KvGePoint3d b = edge3d->closestPointTo(a + KvGeVector3d(0, 0, -5));
      EXPECT_NEAR(a.distanceTo(b), 5.0, 1e-9) << e << " " << k;
    }
    EXPECT_LT(r3.lowerBound, r3.upperBound);
  }
  EXPECT_EQ(classifyIn(*moved, {2.5, 1.5}), 0);
  EXPECT_EQ(classifyIn(*moved, {2.5, 0.5}), 1);
}

TEST(KvGeRegionConstructions, ARegionMovedOntoMirroredParametersKeepsItsInside) {
  // The box x in [0, 2], y in [0, 1] of the plane z = 0, moved onto planes over it whose
  // parameters run as the old ones or mirrored (u along y, v along x; u along -x): the loops run
  // the same way in space, and the face's inside and outside stay where they are.
  const KvGePlane from(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  KvGeUvBox box{KvGeParamInterval(0.0, 2.0), KvGeParamInterval(0.0, 1.0)};
  std::unique_ptr<KvGeRegion> source(kvgeRegionFromSurfaceBox(&from, kvgeDefaultTolerance, &box));
  ASSERT_TRUE(source);
  struct {
    const char* name;
    KvGeVector3d uAxis, vAxis;
  } const cases[] = {{"same", KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0)},
                     {"axes exchanged", KvGeVector3d(0, 1, 0), KvGeVector3d(1, 0, 0)},
                     {"u turned", KvGeVector3d(-1, 0, 0), KvGeVector3d(0, 1, 0)},
                     {"both turned", KvGeVector3d(-1, 0, 0), KvGeVector3d(0, -1, 0)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* onto = new KvGePlane(KvGePoint3d(0, 0, 3), c.uAxis, c.vAxis);
    std::unique_ptr<KvGeRegion> moved(
        kvgeRegionOnSurface(source.get(), onto, true, kvgeDefaultTolerance));
    ASSERT_TRUE(moved);
    // Points of space over the face and beside it, classified by their new parameters.
    const KvGePoint3d inside[] = {{1.0, 0.5, 3}, {0.2, 0.9, 3}, {1.9, 0.1, 3}};
    const KvGePoint3d outside[] = {{3.0, 0.5, 3}, {1.0, -0.5, 3}, {-0.5, 0.5, 3}};
    for (const KvGePoint3d& p : inside) EXPECT_EQ(classifyIn(*moved, onto->paramOf(p)), 0);
    for (const KvGePoint3d& p : outside) EXPECT_EQ(classifyIn(*moved, onto->paramOf(p)), 1);
  }
}

// A curve that only approximates the surface's own (a tolerant edge, an approximated
// intersection curve) comes no nearer than it stands off: its edge projects within the edge's
// tolerance where the region holds one, and the caller's tolerance governs the others.
TEST(KvGeRegionConstructions, AnEdgeStandingOffTheSurfaceProjectsWithinItsOwnTolerance) {
  const KvGeCircArc3d arc(KvGePoint3d(0, 0, 1), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          1.0 + 1e-5, 0.0, std::numbers::pi / 2);
  const KvGeNurbCurve3d curve(arc);
  KvGeParamInterval interval;
  curve.getInterval(interval);
  const struct {
    double own;  // 0: the region holds no tolerance
    bool projects;
  } cases[] = {{0.0, false}, {1e-7, false}, {1e-4, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.own);
    KvGeRegion source;
    source.loopReversed.pushBack(false);
    source.curves2d.pushBack(KvArray<const KvGeCurve2d*>{nullptr});
    source.curves3d.pushBack(KvArray<const KvGeCurve3d*>{&curve});
    source.ranges3d.pushBack(KvArray<KvGeRange>{{interval.lowerBound, interval.upperBound}});
    if (c.own > 0.0) source.curveTolerances.pushBack(KvArray<double>{c.own});
    auto* onto = new KvGeCylinder(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                  KvGeVector3d(1, 0, 0), KvGeParamInterval(-5.0, 5.0), 0.0,
                                  2 * std::numbers::pi);
    std::unique_ptr<KvGeRegion> moved(
        kvgeRegionOnSurface(&source, onto, true, KvGeTolerance{1e-10, 1e-6}));
    ASSERT_EQ(moved != nullptr, c.projects);
    if (!moved) continue;
    const KvGeRange r2 = moved->ranges2d[0][0];
    for (int k = 0; k <= 100; ++k) {
      const double s = r2.lowerBound + (r2.upperBound - r2.lowerBound) * k / 100.0;
      const KvGePoint3d on = onto->evalPoint(moved->curves2d[0][0]->evalPoint(s));
      EXPECT_NEAR(std::hypot(on.x, on.y), 1.0, 1e-12);
      EXPECT_LE(on.distanceTo(curve.evalPoint(s)), c.own) << s;
    }
  }
}

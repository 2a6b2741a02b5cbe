#include "KvGeRegion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"
#include "KvGeTolerance.h"
#include "KvGeUvBox.h"
#include "KvGeExtents3d.h"

namespace {

KvResult regionErrorCode(const KvError& e) {
  return e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
}

template <class T>
KvArray<T> filled(int32_t n, const T& value) {
  KvArray<T> a;
  a.resize(n, value);
  return a;
}

std::string regionErrorText(const KvError& e) { return std::string(e.fullText().toAnsi()); }

// A unit square loop in the plane z = 0 whose 2d curves the region borrows.
struct SquareRegion {
  std::vector<std::unique_ptr<KvGeLineSeg2d>> segments;
  KvGeRegion region;

  explicit SquareRegion(double gap = 0.0) {
    const KvGePoint2d corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    KvArray<const KvGeCurve2d*> loop;
    for (int i = 0; i < 4; ++i) {
      // With a gap every edge stops short of the next corner.
      const KvGePoint2d a = corners[i];
      const KvGePoint2d b = corners[(i + 1) % 4];
      const KvGePoint2d end(b.x - gap * (b.x - a.x), b.y - gap * (b.y - a.y));
      segments.push_back(std::make_unique<KvGeLineSeg2d>(a, end));
      loop.pushBack(segments.back().get());
    }
    region.curves2d.pushBack(loop);
    region.surface = &KvGePlane::worldXYPlane;
  }
};

// A region that answers only the five operations every region must give, as the modeller's
// face regions answer more: the rest come from the interface.
class BorrowingRegion : public KvGeRegionInterface {
 public:
  explicit BorrowingRegion(const KvGeRegion& inner) : inner_(inner) {}
  const KvGeSurface* getSurface(int32_t& n) const override { return inner_.getSurface(n); }
  KvGeLoopHandle getLoop(int32_t i) const override { return inner_.getLoop(i); }
  void getLoopProps(const KvGeLoopHandle& l, bool& r, int32_t& n) const override {
    inner_.getLoopProps(l, r, n);
  }
  void getCurveProps2d(const KvGeLoopHandle& l, int32_t e, const KvGeCurve2d*& c, KvGeRange& r,
                       bool& rev, KvGeVector2d& d) const override {
    inner_.getCurveProps2d(l, e, c, r, rev, d);
  }
  void adjustDisplacements(const KvGeTolerance&) override {}

 private:
  const KvGeRegion& inner_;
};

}  // namespace

TEST(KvGeRegion, AnEdgeWithout3dCurveAnswersFromIts2dData) {
  SquareRegion square;
  square.region.ranges2d.pushBack(KvArray<KvGeRange>{{0.0, 1.0}, {0.0, 0.5}, {0.0, 1.0}, {0.0, 1.0}});
  square.region.reversed2d.pushBack(KvArray<bool>{false, true, false, false});
  const KvGeLoopHandle loop = square.region.getLoop(0);
  const KvGeCurve3d* curve = reinterpret_cast<const KvGeCurve3d*>(&square);
  KvGeRange range{7, 7};
  bool reversed = false;
  double tolerance = 5.0;
  square.region.getCurveProps3d(loop, 1, curve, range, reversed, &tolerance);
  EXPECT_EQ(curve, nullptr);
  EXPECT_EQ(range.lowerBound, 0.0);
  EXPECT_EQ(range.upperBound, 0.5);
  EXPECT_TRUE(reversed);
  EXPECT_EQ(tolerance, 0.0);

  // With no ranges stored the 2d curve's own interval serves, for both queries.
  SquareRegion plain;
  const KvGeCurve2d* curve2d = nullptr;
  KvGeVector2d displacement(3, 3);
  plain.region.getCurveProps2d(plain.region.getLoop(0), 2, curve2d, range, reversed, displacement);
  EXPECT_EQ(curve2d, plain.segments[2].get());
  EXPECT_EQ(range.lowerBound, 0.0);
  EXPECT_EQ(range.upperBound, 1.0);
  EXPECT_FALSE(reversed);
  EXPECT_EQ(displacement.x, 0.0);
  EXPECT_EQ(displacement.y, 0.0);
  range = {7, 7};
  plain.region.getCurveProps3d(plain.region.getLoop(0), 2, curve, range, reversed, nullptr);
  EXPECT_EQ(range.upperBound, 1.0);
}

TEST(KvGeRegion, ThreeDimensionalDataWinsWherePresentAndFallsThroughWhereMissing) {
  SquareRegion square;
  KvGeLineSeg3d edge0(KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0));
  // Only edge 0 has a 3d curve, range, reversal and tolerance: the inner arrays are short.
  square.region.curves3d.pushBack(KvArray<const KvGeCurve3d*>{&edge0});
  square.region.ranges3d.pushBack(KvArray<KvGeRange>{{0.25, 0.75}});
  square.region.reversed3d.pushBack(KvArray<bool>{true});
  square.region.curveTolerances.pushBack(KvArray<double>{1e-3});
  square.region.reversed2d.pushBack(KvArray<bool>{false, false, true, false});
  const KvGeLoopHandle loop = square.region.getLoop(0);
  const struct {
    int32_t edge;
    const KvGeCurve3d* curve;
    double lower, upper;
    bool reversed;
    double tolerance;
  } cases[] = {
      {0, &edge0, 0.25, 0.75, true, 1e-3},
      {1, nullptr, 0.0, 1.0, false, 0.0},
      {2, nullptr, 0.0, 1.0, true, 0.0},
  };
  for (const auto& c : cases) {
    const KvGeCurve3d* curve = nullptr;
    KvGeRange range{};
    bool reversed = false;
    double tolerance = -1;
    square.region.getCurveProps3d(loop, c.edge, curve, range, reversed, &tolerance);
    EXPECT_EQ(curve, c.curve) << c.edge;
    EXPECT_EQ(range.lowerBound, c.lower) << c.edge;
    EXPECT_EQ(range.upperBound, c.upper) << c.edge;
    EXPECT_EQ(reversed, c.reversed) << c.edge;
    EXPECT_EQ(tolerance, c.tolerance) << c.edge;
  }
}

TEST(KvGeRegion, BadIndicesRaiseTheirErrors) {
  SquareRegion square;
  KvGeRegion& r = square.region;
  const KvGeLoopHandle loop = r.getLoop(0);
  const KvGeCurve3d* c3 = nullptr;
  const KvGeCurve2d* c2 = nullptr;
  KvGeRange range{};
  bool rev = false;
  KvGeVector2d d;
  KvGePoint3d p;
  bool reversed = false;
  int32_t n = 0;
  KvGeLoopHandle foreign = loop;
  foreign.index = 3;
  const struct {
    const char* what;
    std::function<void()> call;
    const char* message;  // null: a plain index error
  } cases[] = {
      {"getLoop(-1)", [&] { r.getLoop(-1); }, nullptr},
      {"getLoop(1)", [&] { r.getLoop(1); }, nullptr},
      {"getLoopProps on a bad loop", [&] { r.getLoopProps(foreign, reversed, n); }, nullptr},
      {"getCurveProps2d edge 4", [&] { r.getCurveProps2d(loop, 4, c2, range, rev, d); }, nullptr},
      {"getCurveProps3d edge 4", [&] { r.getCurveProps3d(loop, 4, c3, range, rev, nullptr); },
       "KvGeRegion::getCurveProps3d invalid loop edge index"},
      {"getCurveProps3d loop 3", [&] { r.getCurveProps3d(foreign, 0, c3, range, rev, nullptr); },
       "KvGeRegion::getCurveProps3d invalid loop edge index"},
      // The vertex after the last is accepted by the estimate but not by the region.
      {"getVertexProps vertex 4", [&] { r.getVertexProps(loop, 4, p, nullptr); },
       "KvGeRegion::getCurveProps3d invalid loop edge index"},
      {"getVertexProps vertex -1", [&] { r.getVertexProps(loop, -1, p, nullptr); },
       "KvGeRegion::getCurveProps3d invalid loop edge index"},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what;
    } catch (const KvError& e) {
      EXPECT_EQ(regionErrorCode(e), eInvalidIndex) << c.what;
      if (c.message)
        EXPECT_NE(regionErrorText(e).find(c.message), std::string::npos) << regionErrorText(e);
    }
  }
  // A per-loop array that is present but short is an index error when consulted.
  r.ranges2d.pushBack(KvArray<KvGeRange>{{0, 1}});
  EXPECT_THROW(r.getCurveProps2d(loop, 2, c2, range, rev, d), KvError);
}

TEST(KvGeRegion, VertexEstimatesMeetInTheMiddleOfTheAdjacentEdges) {
  // Edges stopping 10% short of the next corner: the vertex at corner (1, 0) is estimated from
  // edge 1's start (1, 0) and edge 0's end (0.9, 0).
  SquareRegion square(0.1);
  const KvGeLoopHandle loop = square.region.getLoop(0);
  const struct {
    int32_t vertex;
    double x, y, tolerance;
  } cases[] = {
      {1, 0.95, 0.0, 0.06},
      {2, 1.0, 0.95, 0.06},
      {0, 0.0, 0.05, 0.06},
  };
  for (const auto& c : cases) {
    KvGePoint3d p;
    double tolerance = -1;
    square.region.getVertexProps(loop, c.vertex, p, &tolerance);
    EXPECT_NEAR(p.x, c.x, 1e-12) << c.vertex;
    EXPECT_NEAR(p.y, c.y, 1e-12) << c.vertex;
    EXPECT_NEAR(p.z, 0.0, 1e-12) << c.vertex;
    EXPECT_NEAR(tolerance, c.tolerance, 1e-12) << c.vertex;
  }
  // The interface's own estimate takes the vertex after the last as vertex 0.
  KvGePoint3d p0, p4;
  double t0 = 0, t4 = 0;
  square.region.KvGeRegionInterface::getVertexProps(loop, 4, p4, &t4);
  square.region.getVertexProps(loop, 0, p0, &t0);
  EXPECT_EQ(p0.x, p4.x);
  EXPECT_EQ(p0.y, p4.y);
  EXPECT_EQ(t0, t4);

  // A 3d curve with its tolerance takes part; stored vertices win over the estimate.
  KvGeLineSeg3d lifted(KvGePoint3d(0, 0, 1), KvGePoint3d(1, 0, 1));
  square.region.curves3d.pushBack(KvArray<const KvGeCurve3d*>{&lifted});
  square.region.curveTolerances.pushBack(KvArray<double>{0.5});
  KvGePoint3d p;
  double tolerance = 0;
  square.region.getVertexProps(loop, 1, p, &tolerance);
  EXPECT_NEAR(p.z, 0.5, 1e-12);
  EXPECT_NEAR(p.x, 1.0, 1e-12);
  EXPECT_NEAR(tolerance, 0.6, 1e-12);
  square.region.vertexPoints.pushBack(filled(4, KvGePoint3d(9, 9, 9)));
  square.region.vertexTolerances.pushBack(filled(4, 0.25));
  square.region.getVertexProps(loop, 1, p, &tolerance);
  EXPECT_EQ(p.x, 9.0);
  EXPECT_EQ(tolerance, 0.25);
}

TEST(KvGeRegion, CopiesShareTheCurvesAndRefuseOwnedGeometry) {
  SquareRegion square;
  square.region.vertexPoints.pushBack(filled(4, KvGePoint3d(9, 9, 9)));
  square.region.vertexTolerances.pushBack(filled(4, 0.25));
  square.region.pointInRegion3d = true;
  KvGeRegion copy(square.region);
  int32_t n = 0;
  EXPECT_EQ(copy.getSurface(n), &KvGePlane::worldXYPlane);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(copy.curves2d[0][1], square.segments[1].get());
  EXPECT_TRUE(copy.isPointInRegion3dEnabled());
  // Vertices are not copied: the copy estimates them (the true corner, tolerance 0).
  EXPECT_TRUE(copy.vertexPoints.isEmpty());
  KvGePoint3d p;
  double tolerance = -1;
  copy.getVertexProps(copy.getLoop(0), 1, p, &tolerance);
  EXPECT_EQ(p.x, 1.0);
  EXPECT_EQ(tolerance, 0.0);
  const KvGeRegion& self = copy;
  copy = self;
  EXPECT_EQ(copy.curves2d.length(), 1);

  const struct {
    const char* what;
    std::function<void(KvGeRegion&)> own;
  } owners[] = {
      {"a 2d curve", [](KvGeRegion& r) { r.ownedCurves2d.push_back(std::make_unique<KvGeLineSeg2d>()); }},
      {"a 3d curve", [](KvGeRegion& r) { r.ownedCurves3d.push_back(std::make_unique<KvGeLineSeg3d>()); }},
      {"the surface", [](KvGeRegion& r) { r.ownedSurface = std::make_unique<KvGePlane>(); }},
  };
  for (const auto& o : owners) {
    KvGeRegion owning;
    o.own(owning);
    try {
      KvGeRegion refused(owning);
      ADD_FAILURE() << o.what;
    } catch (const KvError& e) {
      EXPECT_EQ(regionErrorCode(e), eInvalidInput) << o.what;
      EXPECT_NE(regionErrorText(e).find("can't copy region with owned geometry"), std::string::npos);
    }
  }
}

TEST(KvGeRegion, ABoundedCachedBoxIsReturnedWithoutTouchingTheTightBox) {
  SquareRegion square;
  square.region.cachedUvBox = {KvGeParamInterval(0.0, 1.0), KvGeParamInterval(0.0, 2.0)};
  KvGeUvBox box;
  KvGeUvBox tight{KvGeParamInterval(5.0, 6.0), KvGeParamInterval(5.0, 6.0)};
  square.region.getUvBox(box, &tight);
  EXPECT_EQ(box.v.upperBound, 2.0);
  EXPECT_EQ(tight.u.lowerBound, 5.0);
  EXPECT_FALSE(KvGeRegion().cachedUvBox.isBounded());
  EXPECT_FALSE(KvGeRegion().cachedExtents3d.isValidExtents());
}

TEST(KvGeRegion, TheInterfaceDefaultsRefuseWhatARegionTypeDoesNotGive) {
  SquareRegion square;
  BorrowingRegion face(square.region);
  const KvGeCurve3d* c3 = nullptr;
  KvGeRange range{};
  bool rev = false;
  const struct {
    const char* message;
    std::function<void()> call;
  } cases[] = {
      {"KvGeRegion::getCurveProps3d not implemented for this region type",
       [&] { face.getCurveProps3d(face.getLoop(0), 0, c3, range, rev, nullptr); }},
      {"KvMdFaceRegion::enablePointInRegion3d not implemented for this region type",
       [&] { face.enablePointInRegion3d(true); }},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.message;
    } catch (const KvError& e) {
      EXPECT_EQ(regionErrorCode(e), eNotImplementedYet);
      EXPECT_NE(regionErrorText(e).find(c.message), std::string::npos) << regionErrorText(e);
    }
  }
  EXPECT_FALSE(face.isPointInRegion3dEnabled());
}

TEST(KvGeRegion, AnUnboundedCachedBoxIsRecomputedAndFillsTheTightBox) {
  SquareRegion square;
  KvGeUvBox box;
  KvGeUvBox tight{KvGeParamInterval(5.0, 6.0), KvGeParamInterval(5.0, 6.0)};
  square.region.getUvBox(box, &tight);
  EXPECT_TRUE(box.isBounded());
  EXPECT_TRUE(square.region.cachedUvBox.isBounded());
  EXPECT_NEAR(tight.u.lowerBound, 0.0, 1e-9);
  EXPECT_NEAR(tight.v.upperBound, 1.0, 1e-9);
}

TEST(KvGeRegion, TheExtentsCacheServesUntransformedQueriesOnly) {
  // The unit parameter square on a sphere: a patch with finite extents.
  const KvGeSphere sphere(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          -M_PI / 2, M_PI / 2, -M_PI, M_PI);
  SquareRegion square;
  square.region.surface = &sphere;
  KvGeExtents3d plain;
  std::vector<std::unique_ptr<KvGeLineSeg3d>> edges3d;
  KvArray<const KvGeCurve3d*> loop3d;
  for (const auto& segment : square.segments) {
    edges3d.push_back(std::make_unique<KvGeLineSeg3d>(sphere.evalPoint(segment->evalPoint(0.0)),
                                                      sphere.evalPoint(segment->evalPoint(1.0))));
    loop3d.pushBack(edges3d.back().get());
  }
  square.region.curves3d.pushBack(loop3d);
  square.region.getExtents3d(plain, nullptr);
  ASSERT_TRUE(plain.isValidExtents());
  EXPECT_EQ(square.region.cachedExtents3d.maxPoint.x, plain.maxPoint.x);

  // A well formed cache is returned as it stands, even when it no longer fits the loops.
  const KvGeExtents3d stale(KvGePoint3d(-7, -7, -7), KvGePoint3d(7, 7, 7));
  square.region.cachedExtents3d = stale;
  KvGeExtents3d extents;
  square.region.getExtents3d(extents, nullptr);
  EXPECT_EQ(extents.maxPoint.x, 7.0);

  // A transform computes afresh and leaves the cache alone.
  const KvGeMatrix3d shift = KvGeMatrix3d::translationMatrix(KvGeVector3d(10, 0, 0));
  square.region.getExtents3d(extents, &shift);
  EXPECT_NEAR(std::fabs(extents.maxPoint.x - plain.maxPoint.x), 10.0, 1e-9);
  EXPECT_NEAR(extents.maxPoint.y, plain.maxPoint.y, 1e-9);
  EXPECT_EQ(square.region.cachedExtents3d.maxPoint.x, 7.0);
}

TEST(KvGeRegion, DisplacementsAreAdjustedOnceAndOnlyOnASurface) {
  SquareRegion square;
  square.region.surface = nullptr;
  square.region.adjustDisplacements(KvGeTolerance());
  EXPECT_FALSE(square.region.displacementsAdjusted);

  square.region.surface = &KvGePlane::worldXYPlane;
  square.region.adjustDisplacements(KvGeTolerance());
  EXPECT_TRUE(square.region.displacementsAdjusted);

  // A copy keeps the flag, so it does not shift its shared displacements again.
  square.region.displacements2d.clear();
  square.region.displacements2d.pushBack(filled(4, KvGeVector2d(3.0, 0.0)));
  KvGeRegion copy(square.region);
  EXPECT_TRUE(copy.displacementsAdjusted);
  copy.adjustDisplacements(KvGeTolerance());
  EXPECT_EQ(copy.displacements2d[0][2].x, 3.0);
}

// The loop's reversed flag and edge count, the edges' displacements, and the vertex estimate of
// displaced edges, on the region's surface or, without one, on the XY plane.
TEST(KvGeRegion, LoopFlagsAndDisplacementsReachEveryQuery) {
  SquareRegion square;
  square.region.loopReversed.pushBack(true);
  square.region.displacements2d.pushBack(filled(4, KvGeVector2d(2.0, 0.0)));
  const KvGeLoopHandle loop = square.region.getLoop(0);
  bool reversed = false;
  int32_t edges = 0;
  square.region.getLoopProps(loop, reversed, edges);
  EXPECT_TRUE(reversed);
  EXPECT_EQ(edges, 4);
  const KvGeCurve2d* curve = nullptr;
  KvGeRange range{};
  KvGeVector2d displacement;
  square.region.getCurveProps2d(loop, 1, curve, range, reversed, displacement);
  EXPECT_EQ(displacement.x, 2.0);
  const KvGePlane lifted(KvGePoint3d(0, 0, 3), KvGeVector3d(0, 0, 1));
  const struct {
    const KvGeSurface* surface;
    double z;
  } cases[] = {{&lifted, 3.0}, {nullptr, 0.0}};
  for (const auto& c : cases) {
    square.region.surface = c.surface;
    KvGePoint3d p;
    double tolerance = -1;
    square.region.getVertexProps(loop, 1, p, &tolerance);
    EXPECT_NEAR(p.x, 3.0, 1e-12) << c.z;
    EXPECT_NEAR(p.y, 0.0, 1e-12) << c.z;
    EXPECT_NEAR(p.z, c.z, 1e-12);
    EXPECT_NEAR(tolerance, 0.0, 1e-12);
  }
  // A copy shares the flags and displacements.
  const KvGeRegion copy(square.region);
  copy.getLoopProps(copy.getLoop(0), reversed, edges);
  EXPECT_TRUE(reversed);
  copy.getCurveProps2d(copy.getLoop(0), 3, curve, range, reversed, displacement);
  EXPECT_EQ(displacement.x, 2.0);
}

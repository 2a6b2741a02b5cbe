#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "KvGeCircArc3d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePlane.h"
#include "KvGeRegionMassProps.h"

namespace kvgeregionmasspropstest {

namespace {

const KvGeTolerance kSolidTol{1e-10, 1e-6};

// Owns the curves of the loops it hands out.
struct Region {
  std::vector<std::unique_ptr<KvGeCurve3d>> curves;
  KvArray<KvGeRegionLoop> loops;

  template <class C>
  void add(int32_t loop, std::unique_ptr<C> curve) {
    while (loops.length() <= loop) loops.pushBack(KvGeRegionLoop());
    loops.writableAt(loop).pushBack(curve.get());
    curves.push_back(std::move(curve));
  }
  void polygon(int32_t loop, const std::vector<KvGePoint3d>& corners) {
    for (size_t i = 0; i < corners.size(); ++i)
      add(loop, std::make_unique<KvGeLineSeg3d>(corners[i], corners[(i + 1) % corners.size()]));
  }
};

// Independent oracle: the shoelace formula for area and first moments of a plane polygon.
void shoelace(const std::vector<KvGePoint2d>& p, double& area, double& cx, double& cy) {
  area = cx = cy = 0.0;
  for (size_t i = 0; i < p.size(); ++i) {
    const KvGePoint2d& a = p[i];
    const KvGePoint2d& b = p[(i + 1) % p.size()];
    const double k = a.x * b.y - b.x * a.y;
    area += k / 2;
    cx += (a.x + b.x) * k / 6;
    cy += (a.y + b.y) * k / 6;
  }
  cx /= area;
  cy /= area;
}

}  // namespace

TEST(KvGeRegionAreaAndCentroid, UnitSquare) {
  Region r;
  r.polygon(0, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  const KvGePlane plane({0, 0, 0}, {0, 0, 1});
  KvGeRegionAreaCentroid out;
  ASSERT_EQ(kvgeRegionAreaAndCentroid(r.loops, out, &plane, kSolidTol), eOk);
  EXPECT_NEAR(out.area, 1.0, 1e-14);
  EXPECT_TRUE(out.centroid.isEqualTo({0.5, 0.5, 0}, {1e-14, 1e-14}));
  // The same square clockwise, and without a plane: one is fitted to the loop.
  Region reversed;
  reversed.polygon(0, {{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}});
  ASSERT_EQ(kvgeRegionAreaAndCentroid(reversed.loops, out, nullptr, kSolidTol), eOk);
  EXPECT_NEAR(out.area, 1.0, 1e-12);
  EXPECT_TRUE(out.centroid.isEqualTo({0.5, 0.5, 0}, {1e-12, 1e-12}));
}

TEST(KvGeRegionAreaAndCentroid, CirclesByClosedFormAndByNurbs) {
  const KvGePlane plane({0, 0, 0}, {0, 0, 1});
  for (double normalZ : {1.0, -1.0}) {
    const KvGeCircArc3d circle({1, 1, 0}, {0, 0, normalZ}, 2.0);
    Region exact;
    exact.add(0, std::make_unique<KvGeCircArc3d>(circle));
    KvGeRegionAreaCentroid out;
    ASSERT_EQ(kvgeRegionAreaAndCentroid(exact.loops, out, &plane, kSolidTol), eOk);
    EXPECT_NEAR(out.area, 4.0 * std::numbers::pi, 1e-12);
    EXPECT_TRUE(out.centroid.isEqualTo({1, 1, 0}, {1e-12, 1e-12}));
    Region sampled;
    sampled.add(0, std::make_unique<KvGeNurbCurve3d>(circle));
    ASSERT_EQ(kvgeRegionAreaAndCentroid(sampled.loops, out, &plane, kSolidTol), eOk);
    EXPECT_NEAR(out.area, 4.0 * std::numbers::pi, 1e-7);
    EXPECT_TRUE(out.centroid.isEqualTo({1, 1, 0}, {1e-7, 1e-7}));
  }
  // An ellipse in a tilted plane: area pi a b.
  const KvGeVector3d major(1, 0, 1), minor(0, 1, 0);
  Region tilted;
  tilted.add(0, std::make_unique<KvGeEllipArc3d>(KvGePoint3d(3, -2, 5),
                                                 major * (1 / std::sqrt(2.0)), minor, 3.0, 1.5));
  const KvGePlane slanted({0, 0, 2}, major.cross(minor));
  KvGeRegionAreaCentroid out;
  ASSERT_EQ(kvgeRegionAreaAndCentroid(tilted.loops, out, &slanted, kSolidTol), eOk);
  EXPECT_NEAR(out.area, std::numbers::pi * 4.5, 1e-12);
  EXPECT_TRUE(out.centroid.isEqualTo({3, -2, 5}, {1e-12, 1e-12}));
}

TEST(KvGeRegionAreaAndCentroid, HolesSubtractWhicheverWayTheyRun) {
  const KvGePlane plane({0, 0, 0}, {0, 0, 1});
  for (bool holeClockwise : {false, true}) {
    Region r;
    r.polygon(0, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
    std::vector<KvGePoint3d> hole{{2.5, 1, 0}, {3.5, 1, 0}, {3.5, 3, 0}, {2.5, 3, 0}};
    if (holeClockwise) std::reverse(hole.begin(), hole.end());
    r.polygon(1, hole);
    KvGeRegionAreaCentroid out;
    ASSERT_EQ(kvgeRegionAreaAndCentroid(r.loops, out, &plane, kSolidTol), eOk);
    EXPECT_NEAR(out.area, 14.0, 1e-12);
    // (16 * 2 - 2 * 3) / 14 in x: away from the hole; y unchanged.
    EXPECT_NEAR(out.centroid.x, 26.0 / 14.0, 1e-12);
    EXPECT_NEAR(out.centroid.y, 2.0, 1e-12);
  }
}

TEST(KvGeRegionAreaAndCentroid, RandomPolygonsMatchTheShoelaceFormula) {
  std::mt19937 random(45115);
  std::uniform_real_distribution<double> radius(0.5, 3.0), centre(-5.0, 5.0);
  // A tilted plane with its own frame: the polygon is drawn in the frame's coordinates.
  const KvGePoint3d origin(1, 2, 3);
  KvGeVector3d u(1, 1, 0), v(-1, 1, 1);
  u.normalizeGetLength(1e-300);
  v = v - u * v.dotProduct(u);
  v.normalizeGetLength(1e-300);
  const KvGePlane plane(origin, u, v);
  for (int trial = 0; trial < 50; ++trial) {
    // A star-shaped polygon about a random centre, counter-clockwise in the frame.
    const int n = 3 + int(random() % 20);
    const KvGePoint2d c(centre(random), centre(random));
    std::vector<KvGePoint2d> flat;
    std::vector<KvGePoint3d> corners;
    for (int i = 0; i < n; ++i) {
      const double angle = 2.0 * std::numbers::pi * (i + 0.5 * (random() % 100) / 100.0) / n;
      const double r = radius(random);
      flat.push_back({c.x + r * std::cos(angle), c.y + r * std::sin(angle)});
      corners.push_back(origin + u * flat.back().x + v * flat.back().y);
    }
    double area, cx, cy;
    shoelace(flat, area, cx, cy);
    Region region;
    region.polygon(0, corners);
    KvGeRegionAreaCentroid out;
    ASSERT_EQ(kvgeRegionAreaAndCentroid(region.loops, out, &plane, kSolidTol), eOk);
    EXPECT_NEAR(out.area, area, 1e-10 * (1 + area));
    EXPECT_TRUE(out.centroid.isEqualTo(origin + u * cx + v * cy, {1e-9, 1e-9})) << trial;
  }
}

TEST(KvGeRegionAreaAndCentroid, HostileRegionsReturnAnErrorNotNaN) {
  const KvGePlane plane({0, 0, 0}, {0, 0, 1});
  struct Case {
    const char* what;
    KvResult expected;
    void (*build)(Region&);
  };
  const Case cases[] = {
      {"no loops", eInvalidInput, [](Region&) {}},
      {"zero area: a segment there and back", eDegenerateGeometry,
       [](Region& r) { r.polygon(0, {{0, 0, 0}, {3, 1, 0}}); }},
      {"zero area: a collapsed square", eDegenerateGeometry,
       [](Region& r) { r.polygon(0, {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}}); }},
      {"an unbounded line", eInvalidInput,
       [](Region& r) { r.add(0, std::make_unique<KvGeLine3d>(KvGePoint3d(0, 0, 0),
                                                               KvGeVector3d(1, 0, 0))); }},
      // The conversion of an unbounded line leaves the NURBS curve empty: nothing to measure.
      {"a NURBS curve of an unbounded line", eDegenerateGeometry,
       [](Region& r) {
         r.add(0, std::make_unique<KvGeNurbCurve3d>(
                      KvGeLine3d(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0))));
       }},
      {"a loop off the plane", eGeneralModelingFailure,
       [](Region& r) { r.polygon(0, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}}); }},
      {"NaN corners", eInvalidInput,
       [](Region& r) {
         const double bad = std::numeric_limits<double>::quiet_NaN();
         r.polygon(0, {{0, 0, 0}, {bad, 0, 0}, {1, 1, 0}});
       }},
  };
  for (const Case& c : cases) {
    Region r;
    c.build(r);
    KvGeRegionAreaCentroid out{7.0, {7, 7, 7}};
    EXPECT_EQ(kvgeRegionAreaAndCentroid(r.loops, out, &plane, kSolidTol), c.expected) << c.what;
    EXPECT_EQ(out.area, 7.0) << c.what;
  }
  // Without a plane, a loop that fixes none cannot be measured.
  Region line;
  line.polygon(0, {{0, 0, 0}, {3, 1, 0}});
  KvGeRegionAreaCentroid out;
  EXPECT_EQ(kvgeRegionAreaAndCentroid(line.loops, out, nullptr, kSolidTol), eInvalidInput);
}

TEST(KvGeRegionAreaAndCentroid, AreasAreTrueAreasWhateverThePlanesAxes) {
  // The plane's parameters stretch x by 2 and shear y: the square's area and centroid are still
  // those of the square itself.
  const KvGePlane skewed(KvGePoint3d(0, 0, 0), KvGeVector3d(2, 0, 0), KvGeVector3d(1, 3, 0));
  Region r;
  r.polygon(0, {{1, 1, 0}, {3, 1, 0}, {3, 2, 0}, {1, 2, 0}});
  KvGeRegionAreaCentroid out;
  ASSERT_EQ(kvgeRegionAreaAndCentroid(r.loops, out, &skewed, kSolidTol), eOk);
  EXPECT_NEAR(out.area, 2.0, 1e-12);
  EXPECT_LT(out.centroid.distanceTo({2, 1.5, 0}), 1e-12);
}

TEST(KvGeRegionAreaAndCentroid, ALoopEnclosingNothingIsLeftOut) {
  // A segment there and back beside a unit square: it has no inside to nest, and adds nothing.
  const KvGePlane plane({0, 0, 0}, {0, 0, 1});
  Region r;
  r.polygon(0, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  r.polygon(1, {{2, 0, 0}, {3, 1, 0}});
  KvGeRegionAreaCentroid out;
  ASSERT_EQ(kvgeRegionAreaAndCentroid(r.loops, out, &plane, kSolidTol), eOk);
  EXPECT_NEAR(out.area, 1.0, 1e-12);
  EXPECT_LT(out.centroid.distanceTo({0.5, 0.5, 0}), 1e-12);
}

TEST(KvGeRegionAreaAndCentroid, ACurveOfAnotherKindInThePlaneIsNotMeasured) {
  // A composite boundary stays a composite in the plane's parameters: no formula measures it.
  const KvGePlane plane({0, 0, 0}, {0, 0, 1});
  const KvGePoint3d c[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  KvGeCurve3dList sides;
  for (int32_t i = 0; i < 4; ++i)
    sides.push_back(std::make_shared<KvGeLineSeg3d>(c[i], c[(i + 1) % 4]));
  Region r;
  r.add(0, std::make_unique<KvGeCompositeCurve3d>(sides));
  KvGeRegionAreaCentroid out{7.0, {7, 7, 7}};
  EXPECT_EQ(kvgeRegionAreaAndCentroid(r.loops, out, &plane, kSolidTol), eNotImplementedYet);
  EXPECT_EQ(out.area, 7.0);
}

TEST(KvGeRegionAreaAndCentroid, HalfDiscsFindTheirCentroidsOffTheDiameter) {
  // Upper halves closed by their diameters: the centroid lies 4 b / (3 pi) above the centre.
  const KvGePlane plane({0, 0, 0}, {0, 0, 1});
  const double pi = std::numbers::pi;
  struct Case {
    const char* what;
    double a, b;
    double normalZ;  // circles only: the way the arc turns
    bool ellipse;
  } cases[] = {
      {"half ellipse", 3.0, 1.0, 1.0, true},
      {"half circle turning left", 2.0, 2.0, 1.0, false},
      {"half circle turning right", 2.0, 2.0, -1.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Region r;
    const KvGePoint3d centre(1, 1, 0);
    if (c.ellipse) {
      r.add(0, std::make_unique<KvGeEllipArc3d>(centre, KvGeVector3d(1, 0, 0),
                                                KvGeVector3d(0, 1, 0), c.a, c.b, 0.0, pi));
    } else if (c.normalZ > 0) {
      r.add(0, std::make_unique<KvGeCircArc3d>(centre, KvGeVector3d(0, 0, 1),
                                               KvGeVector3d(1, 0, 0), c.a, 0.0, pi));
    } else {
      // From (-a, 0) over the top to (a, 0), turning clockwise seen from +z.
      r.add(0, std::make_unique<KvGeCircArc3d>(centre, KvGeVector3d(0, 0, -1),
                                               KvGeVector3d(-1, 0, 0), c.a, 0.0, pi));
    }
    const KvGePoint3d left(centre.x - c.a, centre.y, 0), right(centre.x + c.a, centre.y, 0);
    if (c.normalZ > 0)
      r.add(0, std::make_unique<KvGeLineSeg3d>(left, right));
    else
      r.add(0, std::make_unique<KvGeLineSeg3d>(right, left));
    KvGeRegionAreaCentroid out;
    ASSERT_EQ(kvgeRegionAreaAndCentroid(r.loops, out, &plane, kSolidTol), eOk);
    EXPECT_NEAR(out.area, pi * c.a * c.b / 2.0, 1e-12);
    EXPECT_NEAR(out.centroid.x, centre.x, 1e-12);
    EXPECT_NEAR(out.centroid.y, centre.y + 4.0 * c.b / (3.0 * pi), 1e-12);
  }
  // A quarter of the ellipse as a sector from its centre: the centroid lies at
  // (4 a / (3 pi), 4 b / (3 pi)) from the centre.
  const KvGePoint3d centre(1, 1, 0);
  Region sector;
  sector.add(0, std::make_unique<KvGeEllipArc3d>(centre, KvGeVector3d(1, 0, 0),
                                                 KvGeVector3d(0, 1, 0), 3.0, 1.0, 0.0, pi / 2));
  sector.add(0, std::make_unique<KvGeLineSeg3d>(KvGePoint3d(1, 2, 0), centre));
  sector.add(0, std::make_unique<KvGeLineSeg3d>(centre, KvGePoint3d(4, 1, 0)));
  KvGeRegionAreaCentroid out;
  ASSERT_EQ(kvgeRegionAreaAndCentroid(sector.loops, out, &plane, kSolidTol), eOk);
  EXPECT_NEAR(out.area, pi * 3.0 / 4.0, 1e-12);
  EXPECT_NEAR(out.centroid.x, 1.0 + 4.0 * 3.0 / (3.0 * pi), 1e-12);
  EXPECT_NEAR(out.centroid.y, 1.0 + 4.0 * 1.0 / (3.0 * pi), 1e-12);
}

}  // namespace kvgeregionmasspropstest

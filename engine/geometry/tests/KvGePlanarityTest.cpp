#include "KvGePlanarity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeLine3d.h"
#include "KvGePlane.h"
#include "KvGeVector3d.h"

namespace kvgeplanaritytest {

namespace {

KvArray<KvGePoint3d> arrayOf(const std::vector<KvGePoint3d>& points) {
  KvArray<KvGePoint3d> array;
  for (const KvGePoint3d& p : points)
    array.append(p);
  return array;
}

TEST(KvGePlanarity, FittingAPlaneReportsDegenerateSets) {
  const KvGePoint3d p(1, 2, 3);
  const struct {
    const char* name;
    std::vector<KvGePoint3d> points;
    bool checkAll;
    KvGe::ErrorCondition status;
  } cases[] = {
      {"no points", {}, false, KvGe::kDegenerateGeometry},
      {"collinear", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, false, KvGe::kDegenerateGeometry},
      {"two equal points", {p, p}, false, KvGe::kSingularPoint},
      {"one point off the plane",
       {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.5}},
       true,
       KvGe::kNonCoplanarGeometry},
      {"the same, unchecked", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.5}}, false, KvGe::kOk},
      {"a square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, true, KvGe::kOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvGePlane plane;
    EXPECT_EQ(kvgeFitPlaneToArray(arrayOf(c.points), plane, kvgeDefaultTolerance, c.checkAll),
              c.status);
  }
  KvGePlane plane;
  EXPECT_EQ(kvgeFitPlane(nullptr, 3, plane, kvgeDefaultTolerance, false),
            KvGe::kDegenerateGeometry);
}

TEST(KvGePlanarity, TheAxisOfLargestExtentPicksTheEndsAndTiesGoToTheLaterAxis) {
  // x and z both extend 10: z decides, so the plane's origin lies halfway up z.
  const KvGePoint3d points[] = {{0, 0, 0}, {10, 0, 0}, {0, 0, 10}, {0, 1, 5}};
  KvGePlane plane;
  ASSERT_EQ(kvgeFitPlane(points, 4, plane, kvgeDefaultTolerance, false), KvGe::kOk);
  EXPECT_TRUE(plane.originPoint().isEqualTo(KvGePoint3d(0, 0, 5)));
}

TEST(KvGePlanarity, TheNormalOfASquareFollowsTheFirstFarthestPoint) {
  // y wins the tie with x; A = (0,0,0), B = (1,1,0); (1,0,0) is the first farthest point.
  const KvGePoint3d square[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  KvGeVector3d normal;
  ASSERT_EQ(kvgeNormalOfPoints(square, 4, &normal, kvgeDefaultTolerance), KvGe::kOk);
  EXPECT_TRUE(normal.equalsComponentwise(KvGeVector3d(0, 0, -1), 1e-12));
  // A normal within the tolerance of +z becomes exactly +z.
  const KvGePoint3d nearlyFlat[] = {{0, 0, 0}, {1, 1, 0}, {0, 1, 1e-12}};
  ASSERT_EQ(kvgeNormalOfPoints(nearlyFlat, 3, &normal, kvgeDefaultTolerance), KvGe::kOk);
  EXPECT_EQ(normal.x, 0.0);
  EXPECT_EQ(normal.y, 0.0);
  EXPECT_EQ(normal.z, 1.0);
  EXPECT_EQ(kvgeNormalOfPoints(square, 4, nullptr, kvgeDefaultTolerance), KvGe::kOk);
  const KvGePoint3d line[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  EXPECT_EQ(kvgeNormalOfPoints(line, 3, &normal, kvgeDefaultTolerance), KvGe::kDegenerateGeometry);
}

TEST(KvGePlanarity, ThePlaneOfCurvesTurnsWithTheirLoop) {
  // Segments are sampled at their starts: the loop (0,0) (1,0) (0,1) runs counter-clockwise
  // seen from +z, although the fit alone gives -z for these points.
  const KvGePoint3d a(0, 0, 2), b(1, 0, 2), c(0, 1, 2);
  const struct {
    const char* name;
    KvGePoint3d p, q, r;
    double normalZ;
  } cases[] = {{"counter-clockwise", a, b, c, 1.0}, {"clockwise", a, c, b, -1.0}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    const KvGeLineSeg3d s1(t.p, t.q), s2(t.q, t.r), s3(t.r, t.p);
    const KvGeCurve3d* curves[] = {&s1, &s2, &s3};
    KvGePlane plane;
    ASSERT_EQ(kvgeCurvesArePlanar(curves, 3, plane, kvgeDefaultTolerance, true), KvGe::kOk);
    EXPECT_NEAR(plane.unitNormal().z, t.normalZ, 1e-12);
    EXPECT_TRUE(plane.isOnPlane(a));
  }
}

TEST(KvGePlanarity, AnOpenChainOfSegmentsHasThePlaneOfItsEndsToo) {
  // Two segments give only two starts; the chain's last end is the third point of the plane. A
  // closed chain has no end of its own to add: its plane is the loop's, as above.
  const KvGePoint3d a(-10, 0, -5), b(0, 0.5, -5), c(10, 0, -5);
  const KvGeLineSeg3d s1(a, b), s2(b, c);
  const KvGeCurve3d* curves[] = {&s1, &s2};
  KvGePlane plane;
  ASSERT_EQ(kvgeCurvesArePlanar(curves, 2, plane, kvgeDefaultTolerance, true), KvGe::kOk);
  EXPECT_NEAR(std::fabs(plane.unitNormal().z), 1.0, 1e-12);
  EXPECT_TRUE(plane.isOnPlane(c));
}

TEST(KvGePlanarity, CurvesOffThePlaneAreFound) {
  const KvGePlane ground(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  const KvGeLineSeg3d flat(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  const KvGeLineSeg3d rising(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 1));
  const KvGeCircArc3d upsideDown(KvGePoint3d(3, 3, 0), KvGeVector3d(0, 0, -1), 1.0);
  const KvGeCircArc3d tilted(KvGePoint3d(3, 3, 0), KvGeVector3d(0, 1, 1), 1.0);
  const KvGeCircArc3d lifted(KvGePoint3d(3, 3, 1), KvGeVector3d(0, 0, 1), 1.0);
  const struct {
    const char* name;
    const KvGeCurve3d* curve;
    KvGe::ErrorCondition status;
  } cases[] = {{"flat segment", &flat, KvGe::kOk},
               {"rising segment", &rising, KvGe::kNonCoplanarGeometry},
               {"arc with the opposite normal", &upsideDown, KvGe::kOk},
               {"tilted arc", &tilted, KvGe::kNonCoplanarGeometry},
               {"lifted arc", &lifted, KvGe::kNonCoplanarGeometry}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvGeCurve3d* curves[] = {&flat, c.curve};
    EXPECT_EQ(kvgeCurvesLieInPlane(curves, 2, ground, kvgeDefaultTolerance), c.status);
    // A plain curve holding a copy of the same implementation is judged alike.
    const std::unique_ptr<KvGeCurve3d> copy = c.curve->copyCurve();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->kind(), c.curve->kind());
    const KvGeCurve3d* copies[] = {&flat, copy.get()};
    EXPECT_EQ(kvgeCurvesLieInPlane(copies, 2, ground, kvgeDefaultTolerance), c.status);
  }
  KvGePlane plane;
  EXPECT_EQ(kvgeCurvesArePlanar(nullptr, 0, plane, kvgeDefaultTolerance, true),
            KvGe::kDegenerateGeometry);
}

TEST(KvGePlanarity, MeshVolumeAddsTheTetrahedraOfItsTriangles) {
  // A unit cube's twelve outward triangles.
  const KvGePoint3d v[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                            {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                            {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  KvArray<KvGePoint3d> mesh;
  for (const auto& f : faces)
    for (int k : f)
      mesh.append(v[k]);
  const KvGePoint3d elsewhere(5, -3, 2);
  for (const KvGePoint3d* origin : {static_cast<const KvGePoint3d*>(nullptr), &elsewhere}) {
    double volume = -1;
    ASSERT_EQ(kvgeMeshVolume(mesh, volume, origin), KvGe::kOk);
    EXPECT_NEAR(volume, 1.0, 1e-12);
  }
  double volume = -1;
  EXPECT_EQ(kvgeMeshVolume(arrayOf({v[0], v[1], v[2], v[3]}), volume, nullptr),
            KvGe::kDegenerateGeometry);
  EXPECT_EQ(volume, 0.0);
  EXPECT_EQ(kvgeMeshVolume(KvArray<KvGePoint3d>(), volume, nullptr), KvGe::kDegenerateGeometry);
  EXPECT_NEAR(kvgeTetrahedronVolume(v[1], v[3], v[4], nullptr), 1.0 / 6.0, 1e-15);
  EXPECT_NEAR(kvgeTetrahedronVolume(v[1], v[3], v[4], &v[0]), 1.0 / 6.0, 1e-15);
}

TEST(KvGePlanarity, CrossSumsGiveTwiceTheSignedArea) {
  const KvArray<KvGePoint3d> open = arrayOf({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}});
  const KvArray<KvGePoint3d> repeated =
      arrayOf({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}, {0, 0, 0}});
  EXPECT_DOUBLE_EQ(kvgePolygonCrossSum(open), 4.0);
  EXPECT_DOUBLE_EQ(kvgePolygonCrossSum(repeated), 4.0);
  KvArray<KvGePoint2d> clockwise;
  for (const KvGePoint2d& p :
       {KvGePoint2d(0, 0), KvGePoint2d(0, 1), KvGePoint2d(2, 1), KvGePoint2d(2, 0)})
    clockwise.append(p);
  EXPECT_DOUBLE_EQ(kvgeClosedPolygonCrossSum(clockwise), -4.0);
  EXPECT_THROW(kvgePolygonCrossSum(KvArray<KvGePoint3d>()), KvError);
  EXPECT_THROW(kvgeClosedPolygonCrossSum(KvArray<KvGePoint2d>()), KvError);
}

}  // namespace

}  // namespace kvgeplanaritytest

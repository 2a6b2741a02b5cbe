#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve3d.h"
#include "KvGeEdgeCurve.h"
#include "KvGeLine3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvMdCheckingServices.h"
#include "KvMdEdgeParameters.h"
#include "KvMdFaceQueries.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"
#include "KvString.h"

namespace {

constexpr double kQueryBoxA = 2.0, kQueryBoxB = 3.0, kQueryBoxC = 5.0;

class KvMdFaceQueriesTest : public ::testing::Test {
 protected:
  void SetUp() override { kvmdInstallCheckingServices(); }
};

struct BoundsCase {
  double lower, upper;
  bool boundedBelow, boundedAbove;
};

TEST_F(KvMdFaceQueriesTest, BoundsBeyondTheMarkersAreOpenSides) {
  const std::vector<BoundsCase> cases = {
      {-1e100, 1e100, false, false}, {0.0, 1e99, true, true},    {-2e99, 5.0, false, true},
      {-1e99, 3.0, true, true},      {4.0, 1.5e99, true, false},
  };
  for (const BoundsCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lower << " " << c.upper);
    const double bounds[2] = {c.lower, c.upper};
    const KvGeParamInterval interval = kvgeIntervalFromBounds(bounds);
    EXPECT_EQ(interval.boundedBelow, c.boundedBelow);
    EXPECT_EQ(interval.boundedAbove, c.boundedAbove);
    if (c.boundedBelow) EXPECT_EQ(interval.lowerBound, c.lower);
    if (c.boundedAbove) EXPECT_EQ(interval.upperBound, c.upper);
    // Bounded on no side, both bound values are 0.
    if (!c.boundedBelow && !c.boundedAbove) {
      EXPECT_EQ(interval.lowerBound, 0.0);
      EXPECT_EQ(interval.upperBound, 0.0);
    }
    EXPECT_EQ(interval.tolerance, 1e-12);
  }
}

// The face of the box on z = c, whose inside is 0 < x < a, 0 < y < b.
KvMdFace* queryTopFace(const KvMdBody& box) { return box.collectFaces()[1]; }

TEST_F(KvMdFaceQueriesTest, OnlyPointsOnTheSurfaceStrictlyInsideTheFaceAreInIt) {
  const auto box = kvmdtest::makeBox(kQueryBoxA, kQueryBoxB, kQueryBoxC);
  KvMdFace* top = queryTopFace(*box);
  struct PointCase {
    KvGePoint3d point;
    double tol;
    bool inside;
  };
  const std::vector<PointCase> cases = {
      {{1.0, 1.5, 5.0}, 1e-9, true},         {{0.1, 2.9, 5.0}, 1e-9, true},
      {{1.0, 1.5, 5.1}, 1e-9, false},        {{1.0, 0.0, 5.0}, 1e-9, false},
      {{0.0, 0.0, 5.0}, 1e-9, false},        {{2.5, 1.5, 5.0}, 1e-9, false},
      {{1.0, 1.5, 5.0 + 1e-4}, 1e-3, true},  {{1.0, 1.5, 5.0 + 1e-4}, 1e-9, false},
      {{1.0, 3.0 - 1e-4, 5.0}, 1e-3, false},
  };
  for (const PointCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << " " << c.point.y << " " << c.point.z);
    EXPECT_EQ(kvmdPointInFace(c.point, c.tol, top), c.inside);
  }
}

TEST_F(KvMdFaceQueriesTest, InnerPointsLieInsideAndANullFaceIsRefused) {
  const auto box = kvmdtest::makeBox(kQueryBoxA, kQueryBoxB, kQueryBoxC);
  for (KvMdFace* face : box->collectFaces()) {
    KvGePoint2d uv;
    ASSERT_TRUE(kvmdFaceInnerPoint(face, uv, nullptr, nullptr, kvgeDefaultTolerance));
    EXPECT_EQ(face->classifyUvPoint(uv, 1e-9), kMdInside);
  }
  // A candidate test that refuses every point leaves the generator without an answer.
  KvGePoint2d uv;
  EXPECT_FALSE(kvmdFaceInnerPoint(
      queryTopFace(*box), uv, [](const KvGePoint2d&, void*) { return false; }, nullptr,
      kvgeDefaultTolerance));
  try {
    kvmdFaceInnerPoint(nullptr, uv, nullptr, nullptr, kvgeDefaultTolerance);
    ADD_FAILURE() << "a null face gave an inner point";
  } catch (const KvError& e) {
    const KvResult code =
        e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
    EXPECT_EQ(code, eGeneralModelingFailure);
    EXPECT_NE(std::string(e.fullText().toAnsi()).find("NULL face"), std::string::npos)
        << e.fullText().toAnsi();
  }
}

TEST_F(KvMdFaceQueriesTest, SectionsStartAtThePointAndRunIntoTheFace) {
  const auto box = kvmdtest::makeBox(kQueryBoxA, kQueryBoxB, kQueryBoxC);
  KvMdFace* top = queryTopFace(*box);
  // The plane x = 1 cuts the top face along x = 1, 0 <= y <= 3.
  const KvGePlane cut(KvGePoint3d(1.0, 0.0, 0.0), KvGeVector3d(1.0, 0.0, 0.0));
  const KvGeTolerance tol{1e-9, 1e-9};
  struct SectionCase {
    KvGePoint3d through;
    KvGePoint3d otherEnd;
  };
  const std::vector<SectionCase> cases = {
      // On the boundary: the cut inside the face ends there.
      {{1.0, 0.0, 5.0}, {1.0, 3.0, 5.0}},
      {{1.0, 3.0, 5.0}, {1.0, 0.0, 5.0}},
  };
  for (const SectionCase& c : cases) {
    std::unique_ptr<KvGeCurve3d> curve(kvmdFaceSectionThroughPoint(top, cut, c.through, tol));
    ASSERT_NE(curve, nullptr);
    KvGeParamInterval interval;
    curve->getInterval(interval);
    ASSERT_TRUE(interval.isBounded());
    const KvGePoint3d a = curve->evalPoint(interval.lowerBound);
    const KvGePoint3d b = curve->evalPoint(interval.upperBound);
    const bool forward = a.distanceTo(c.through) < 1e-9;
    EXPECT_NEAR((forward ? a : b).distanceTo(c.through), 0.0, 1e-9);
    EXPECT_NEAR((forward ? b : a).distanceTo(c.otherEnd), 0.0, 1e-9);
  }
  // Through an inner point no piece of the restricted cut ends there: the cut is trimmed at the
  // point and keeps one side, which begins at the point and lies in the face.
  const KvGePoint3d middle(1.0, 1.2, 5.0);
  std::unique_ptr<KvGeCurve3d> half(kvmdFaceSectionThroughPoint(top, cut, middle, tol));
  ASSERT_NE(half, nullptr);
  KvGeParamInterval interval;
  half->getInterval(interval);
  ASSERT_TRUE(interval.isBounded());
  const KvGePoint3d a = half->evalPoint(interval.lowerBound);
  const KvGePoint3d b = half->evalPoint(interval.upperBound);
  const KvGePoint3d& far = a.distanceTo(middle) < 1e-9 ? b : a;
  EXPECT_NEAR(std::fmin(a.distanceTo(middle), b.distanceTo(middle)), 0.0, 1e-9);
  EXPECT_NEAR(far.x, 1.0, 1e-9);
  EXPECT_NEAR(far.z, 5.0, 1e-9);
  EXPECT_TRUE(std::fabs(far.y) < 1e-9 || std::fabs(far.y - 3.0) < 1e-9) << far.y;
  // A plane that misses the face's surface gives nothing; so does a null face.
  const KvGePlane parallel(KvGePoint3d(0.0, 0.0, 7.0), KvGeVector3d(0.0, 0.0, 1.0));
  EXPECT_EQ(kvmdFaceSectionThroughPoint(top, parallel, middle, tol), nullptr);
  EXPECT_EQ(kvmdFaceSectionThroughPoint(nullptr, cut, middle, tol), nullptr);
}

TEST_F(KvMdFaceQueriesTest, EdgeDirectionsDecidePlanesAndOppositeRuns) {
  KvMdTopologyFactory factory;
  const KvGePoint3d p0(0, 0, 0), p1(2, 0, 0);
  KvMdVertex* v0 = factory.createVertex(p0);
  KvMdVertex* v1 = factory.createVertex(p1);
  const KvGeParamInterval unit(0.0, 1.0);
  KvMdEdge* forward = factory.createEdge(new KvGeLineSeg3d(p0, p1), false, unit, v0, v1);
  KvMdEdge* same = factory.createEdge(new KvGeLineSeg3d(p0, p1), false, unit, v0, v1);
  // The same curve read backwards, and a curve drawn backwards read forwards.
  KvMdEdge* flagged = factory.createEdge(new KvGeLineSeg3d(p0, p1), true, unit, v1, v0);
  KvMdEdge* drawnBack = factory.createEdge(new KvGeLineSeg3d(p1, p0), false, unit, v1, v0);
  EXPECT_FALSE(kvmdEdgesRunOpposite(*forward, *same));
  EXPECT_TRUE(kvmdEdgesRunOpposite(*forward, *flagged));
  EXPECT_TRUE(kvmdEdgesRunOpposite(*forward, *drawnBack));
  EXPECT_FALSE(kvmdEdgesRunOpposite(*flagged, *drawnBack));
  EXPECT_EQ(kvmdEdgeEndPoint(*flagged, 0), p1);
  EXPECT_EQ(kvmdEdgePointAt(*flagged, 0.25), KvGePoint3d(1.5, 0, 0));

  // An end point that is not a number compares as nothing: the edges do not run opposite.
  const KvGePoint3d lost(NAN, 0, 0);
  KvMdVertex* vLost = factory.createVertex(lost);
  KvMdEdge* broken = factory.createEdge(new KvGeLineSeg3d(p1, lost), false, unit, v1, vLost);
  EXPECT_FALSE(kvmdEdgesRunOpposite(*forward, *broken));
  EXPECT_FALSE(kvmdEdgesRunOpposite(*broken, *drawnBack));

  const KvGeParamInterval turn(0.0, 2.0 * M_PI);
  const KvGeVector3d z(0, 0, 1), x(1, 0, 0);
  KvMdEdge* circle =
      factory.createEdge(new KvGeCircArc3d(KvGePoint3d(), z, x, 2.0), false, turn, v1, v1);
  KvMdEdge* circleBack =
      factory.createEdge(new KvGeCircArc3d(KvGePoint3d(), z, x, 2.0), true, turn, v1, v1);
  KvMdEdge* circleOther =
      factory.createEdge(new KvGeCircArc3d(KvGePoint3d(), -z, x, 2.0), false, turn, v1, v1);
  EXPECT_FALSE(kvmdEdgesRunOpposite(*circle, *circle));
  EXPECT_TRUE(kvmdEdgesRunOpposite(*circle, *circleBack));
  EXPECT_TRUE(kvmdEdgesRunOpposite(*circle, *circleOther));

  // The plane through the middle faces against the edge's direction.
  for (KvMdEdge* edge : {forward, flagged}) {
    const std::unique_ptr<KvGePlane> plane(kvmdEdgePlaneAtMidpoint(*edge));
    const double along = edge == forward ? 1.0 : -1.0;
    // One unit along +x from the middle lies one unit behind the plane for the forward edge.
    EXPECT_NEAR(plane->signedDistanceTo(KvGePoint3d(2.0, 0.0, 0.0)), -along, 1e-12);
    EXPECT_NEAR(plane->signedDistanceTo(KvGePoint3d(1.0, 5.0, -3.0)), 0.0, 1e-12);
  }
}

// A prism over a counter-clockwise polygon of the xy plane, z from 0 to 1.
std::vector<kvmdtest::PolygonFace> queryPrismFaces(const std::vector<KvGePoint2d>& polygon) {
  std::vector<kvmdtest::PolygonFace> faces;
  std::vector<KvGePoint3d> bottom, top;
  for (const KvGePoint2d& p : polygon) {
    bottom.emplace_back(p.x, p.y, 0.0);
    top.emplace_back(p.x, p.y, 1.0);
  }
  faces.push_back({KvGeVector3d(0, 0, -1), {bottom}});
  faces.push_back({KvGeVector3d(0, 0, 1), {top}});
  for (size_t k = 0; k < polygon.size(); ++k) {
    const KvGePoint2d a = polygon[k], b = polygon[(k + 1) % polygon.size()];
    faces.push_back({KvGeVector3d(b.y - a.y, a.x - b.x, 0.0),
                     {{KvGePoint3d(a.x, a.y, 0), KvGePoint3d(b.x, b.y, 0), KvGePoint3d(b.x, b.y, 1),
                       KvGePoint3d(a.x, a.y, 1)}}});
  }
  return faces;
}

// The edge of the body along x = y = 1.
const KvMdEdge* queryEdgeAtOneOne(const KvMdBody& body) {
  for (const KvMdEdge* edge : body.collectEdges())
    if (edge->start->point.x == 1 && edge->start->point.y == 1 && edge->end->point.x == 1 &&
        edge->end->point.y == 1)
      return edge;
  return nullptr;
}

TEST_F(KvMdFaceQueriesTest, AFaceAtAnEdgeIsInsideWhereItRunsIntoTheOtherBodysMaterial) {
  // A convex edge (the unit cube: material where x < 1 and y < 1) and a concave one (an L whose
  // missing quadrant is x > 1, y > 1). The probe face leaves the line x = y = 1 at an angle.
  const auto cube = kvmdtest::makePolygonBody({queryPrismFaces(
      {KvGePoint2d(0, 0), KvGePoint2d(1, 0), KvGePoint2d(1, 1), KvGePoint2d(0, 1)})});
  const auto ell = kvmdtest::makePolygonBody(
      {queryPrismFaces({KvGePoint2d(0, 0), KvGePoint2d(2, 0), KvGePoint2d(2, 1), KvGePoint2d(1, 1),
                        KvGePoint2d(1, 2), KvGePoint2d(0, 2)})});
  struct AngleCase {
    const KvMdBody* other;
    double degrees;
    bool decided;
    bool inside;
  };
  const std::vector<AngleCase> cases = {
      {cube.get(), 225, true, true},   {cube.get(), 190, true, true},
      {cube.get(), 260, true, true},   {cube.get(), 45, true, false},
      {cube.get(), 0, true, false},    {cube.get(), 90, true, false},
      {cube.get(), 300, true, false},  {cube.get(), 180, false, false},
      {cube.get(), 270, false, false}, {ell.get(), 45, true, false},
      {ell.get(), 10, true, false},    {ell.get(), 225, true, true},
      {ell.get(), 315, true, true},    {ell.get(), 135, true, true},
      {ell.get(), 0, false, false},
  };
  for (const AngleCase& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.other == cube.get() ? "cube " : "ell ") << c.degrees);
    const double a = c.degrees * M_PI / 180.0;
    const KvGeVector3d d(std::cos(a), std::sin(a), 0.0);
    const KvGePoint3d p0(1, 1, 0), p1(1, 1, 1);
    const auto probe = kvmdtest::makePolygonBody(
        {{kvmdtest::PolygonFace{KvGeVector3d(0, 0, 1).cross(d), {{p0, p1, p1 + d, p0 + d}}}}});
    const KvMdEdge* edge = queryEdgeAtOneOne(*c.other);
    ASSERT_NE(edge, nullptr);
    bool inside = !c.inside;
    EXPECT_EQ(kvmdClassifyFaceAtEdge(probe->collectFaces()[0], edge, kvgeDefaultTolerance, inside),
              c.decided);
    if (c.decided) EXPECT_EQ(inside, c.inside);
  }
}

TEST_F(KvMdFaceQueriesTest, AFaceThatDoesNotReachTheEdgeDecidesNothing) {
  const auto cube = kvmdtest::makePolygonBody({queryPrismFaces(
      {KvGePoint2d(0, 0), KvGePoint2d(1, 0), KvGePoint2d(1, 1), KvGePoint2d(0, 1)})});
  const auto away = kvmdtest::makePolygonBody(
      {{kvmdtest::PolygonFace{KvGeVector3d(0, 1, 0),
                              {{KvGePoint3d(3, 1, 0), KvGePoint3d(3, 1, 1), KvGePoint3d(2, 1, 1),
                                KvGePoint3d(2, 1, 0)}}}}});
  bool inside = true;
  EXPECT_FALSE(kvmdClassifyFaceAtEdge(away->collectFaces()[0], queryEdgeAtOneOne(*cube),
                                      kvgeDefaultTolerance, inside));
  EXPECT_TRUE(inside);
  EXPECT_FALSE(
      kvmdClassifyFaceAtEdge(nullptr, queryEdgeAtOneOne(*cube), kvgeDefaultTolerance, inside));
}

}  // namespace

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "KvError.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeCylinder.h"
#include "KvGeEdgeCurveData.h"
#include "KvGeEdgeVertex.h"
#include "KvGeLine3d.h"
#include "KvGeParamOf.h"
#include "KvGePlane.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"

namespace kvgeedgevertextest {

namespace {

using kvgecurvetest::errorRaisedBy;
using kvgecurvetest::expectNear;
using P = KvGePoint3d;
using V = KvGeVector3d;
using P2 = KvGePoint2d;

// The three coordinate planes x = 0 (parameters y, z), y = 0 (z, x) and z = 0 (x, y).
struct Corner {
  KvGePlane x0{P(0, 0, 0), V(0, 1, 0), V(0, 0, 1)};
  KvGePlane y0{P(0, 0, 0), V(0, 0, 1), V(1, 0, 0)};
  KvGePlane z0{P(0, 0, 0), V(1, 0, 0), V(0, 1, 0)};

  KvGeEdgeVertexData vertex(const P& point, const P2& a, const P2& b, const P2& c) {
    KvGeEdgeVertexData v;
    v.init();
    v.setPoint(point);
    v.addSurfaceParam({&x0, true, a});
    v.addSurfaceParam({&y0, true, b});
    v.addSurfaceParam({&z0, true, c});
    return v;
  }
};

TEST(KvGeEdgeVertex, RecordOperations) {
  Corner c;
  KvGeEdgeVertexData v;
  EXPECT_EQ(v.mode, KvGeEdgeVertexData::kNotClassified);
  EXPECT_EQ(v.tolerance, -1.0);
  EXPECT_EQ(v.addSurfaceParam({&c.x0, false, P2(9, 9)}), 0);
  EXPECT_EQ(v.addSurfaceParam({&c.x0, true, P2(1, 2)}), 1);
  EXPECT_EQ(v.addSurfaceParam({&c.x0, true, P2(3, 4)}), 2);
  P2 uv;
  // The first valid entry of the surface wins; a surface without one is not found.
  ASSERT_TRUE(v.findSurfaceParam(&c.x0, uv));
  expectNear(uv, P2(1, 2), 0.0);
  EXPECT_FALSE(v.findSurfaceParam(&c.y0, uv));
  v.setClassification(KvGeEdgeVertexData::kTolerant, 0.5);
  v.init();
  EXPECT_TRUE(v.surfaceParams.empty());
  EXPECT_EQ(v.tolerance, -1.0);
  EXPECT_EQ(v.mode, 0);
}

TEST(KvGeEdgeVertex, StoredParametersOnThePointMakeItExactWithoutMoving) {
  Corner c;
  KvGeEdgeVertexData v = c.vertex(P(0, 0, 0), P2(0, 0), P2(0, 0), P2(0, 0));
  kvgeRefineEdgeVertex(v, 1e-6);
  EXPECT_EQ(v.mode, KvGeEdgeVertexData::kExact);
  EXPECT_EQ(v.tolerance, 0.0);
  expectNear(v.point, P(0, 0, 0), 0.0);
}

TEST(KvGeEdgeVertex, OneFarEntryIsReprojected) {
  Corner c;
  KvGeEdgeVertexData v = c.vertex(P(0, 0, 0), P2(0, 0), P2(5, 7), P2(0, 0));
  kvgeRefineEdgeVertex(v, 1e-6);
  EXPECT_EQ(v.mode, KvGeEdgeVertexData::kExact);
  expectNear(v.surfaceParams[1].uv, P2(0, 0), 1e-12);
  // The others keep their values exactly.
  expectNear(v.surfaceParams[0].uv, P2(0, 0), 0.0);
  expectNear(v.point, P(0, 0, 0), 0.0);
}

TEST(KvGeEdgeVertex, DisplacedVertexMovesToTheCommonPointOfThreePlanes) {
  Corner c;
  const P off(1e-3, 2e-3, -1e-3);
  // The stored (u, v) are the projections already: only the three-surface solve helps.
  KvGeEdgeVertexData v = c.vertex(off, P2(2e-3, -1e-3), P2(-1e-3, 1e-3), P2(1e-3, 2e-3));
  kvgeRefineEdgeVertex(v, 1e-6);
  EXPECT_EQ(v.mode, KvGeEdgeVertexData::kExact);
  expectNear(v.point, P(0, 0, 0), 1e-14);
  for (const KvGeVertexSurfaceParam& e : v.surfaceParams) expectNear(e.uv, P2(0, 0), 1e-14);
  // The solver itself: false when the surfaces have no common point near the start.
  KvGePlane z1(P(0, 0, 1), V(1, 0, 0), V(0, 1, 0));
  const KvGeVertexSurfaceParam parallel[3] = {
      {&c.z0, true, P2(0, 0)}, {&z1, true, P2(0, 0)}, {&c.x0, true, P2(0, 0)}};
  P2 uv[3];
  P point;
  EXPECT_FALSE(kvgeSolvePointOnThreeSurfaces(P(0, 0, 0.5), parallel, 1.0, uv, point));
  const KvGeVertexSurfaceParam corner[3] = {
      {&c.x0, true, P2(1, 1)}, {&c.y0, true, P2(1, 1)}, {&c.z0, true, P2(1, 1)}};
  EXPECT_TRUE(kvgeSolvePointOnThreeSurfaces(P(1, 1, 1), corner, 10.0, uv, point));
  expectNear(point, P(0, 0, 0), 1e-14);
  // A limit the first surface's point would exceed refuses the solution.
  EXPECT_FALSE(kvgeSolvePointOnThreeSurfaces(P(1, 1, 1), corner, 0.5, uv, point));
}

TEST(KvGeEdgeVertex, AnEntryWithoutParametersTakesItsProjection) {
  // The point is on all three planes; the second entry has no (u, v) yet and gets one.
  Corner c;
  KvGeEdgeVertexData v = c.vertex(P(0, 0, 0), P2(0, 0), P2(0, 0), P2(0, 0));
  v.surfaceParams[1].valid = false;
  v.surfaceParams[1].uv = P2(7, 7);
  kvgeRefineEdgeVertex(v, 1e-6);
  EXPECT_EQ(v.mode, KvGeEdgeVertexData::kExact);
  EXPECT_TRUE(v.surfaceParams[1].valid);
  expectNear(v.surfaceParams[1].uv, P2(0, 0), 1e-15);
}

TEST(KvGeEdgeVertex, AReprojectionStaysInThePeriodOfTheStoredParameters) {
  // The stored angle lies one turn up; the fresh projection is moved next to it.
  const double pi = std::numbers::pi;
  const KvGeCylinder cylinder(1.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0),
                              KvGeParamInterval(-5.0, 5.0), 0.0, 2 * pi);
  KvGeEdgeVertexData v;
  v.setPoint(cylinder.evalPoint(P2(1.0, 0.3)));
  v.addSurfaceParam({&cylinder, true, P2(1.0, 2 * pi + 0.35)});
  kvgeRefineEdgeVertex(v, 1e-6);
  EXPECT_EQ(v.mode, KvGeEdgeVertexData::kExact);
  expectNear(v.surfaceParams[0].uv, P2(1.0, 2 * pi + 0.3), 1e-9);
}

TEST(KvGeEdgeVertex, SurfacePointsThatAgreeMoveTheVertexToThem) {
  // Two planes x = 0 and y = 0 whose stored (u, v) both give the origin, the vertex off to the
  // side: no triple of normals, yet the vertex moves to where the surfaces agree and keeps the
  // stored (u, v).
  Corner c;
  KvGeEdgeVertexData v;
  v.setPoint(P(1e-3, 2e-3, 0));
  v.addSurfaceParam({&c.x0, true, P2(0, 0)});
  v.addSurfaceParam({&c.y0, true, P2(0, 0)});
  kvgeRefineEdgeVertex(v, 1e-6);
  EXPECT_EQ(v.mode, KvGeEdgeVertexData::kExact);
  EXPECT_EQ(v.tolerance, 0.0);
  expectNear(v.point, P(0, 0, 0), 0.0);
  expectNear(v.surfaceParams[0].uv, P2(0, 0), 0.0);
  expectNear(v.surfaceParams[1].uv, P2(0, 0), 0.0);
}

TEST(KvGeEdgeVertex, ACommonPointIsKeptOnlyWhenEverySurfaceComesClearlyNearer) {
  // Three coordinate planes and a fourth surface. Through the origin, the fourth is projected
  // from the moved vertex and everything becomes exact; one at x = 1e-3 would be 1e-3 from the
  // common point, farther than before, and the vertex stays where it was.
  Corner c;
  const double r = std::sqrt(0.5);
  const KvGePlane diagonal(P(0, 0, 0), V(r, r, 0), V(0, 0, 1));
  const KvGePlane x1(P(1e-3, 0, 0), V(0, 1, 0), V(0, 0, 1));
  struct Case {
    const KvGePlane* fourth;
    P point;
    P2 fourthUv;
    bool moves;
  };
  const Case cases[] = {
      {&diagonal, P(1e-3, 2e-3, -1e-3), P2(1.5e-3 / r, -1e-3), true},
      {&x1, P(5e-4, 0, 0), P2(0, 0), false},
  };
  for (const Case& k : cases) {
    const P q = k.point;
    KvGeEdgeVertexData v = c.vertex(q, P2(q.y, q.z), P2(q.z, q.x), P2(q.x, q.y));
    if (!k.moves) v.surfaceParams[0].uv = P2(0, 0);  // the origin, 5e-4 from the vertex
    v.addSurfaceParam({k.fourth, true, k.fourthUv});
    kvgeRefineEdgeVertex(v, 1e-6);
    if (k.moves) {
      EXPECT_EQ(v.mode, KvGeEdgeVertexData::kExact);
      expectNear(v.point, P(0, 0, 0), 1e-14);
      for (const KvGeVertexSurfaceParam& e : v.surfaceParams) expectNear(e.uv, P2(0, 0), 1e-14);
    } else {
      EXPECT_EQ(v.mode, KvGeEdgeVertexData::kTolerant);
      EXPECT_NEAR(v.tolerance, 5e-4, 1e-15);
      expectNear(v.point, q, 0.0);
      expectNear(v.surfaceParams[0].uv, P2(0, 0), 0.0);
    }
  }
}

TEST(KvGeEdgeVertex, NearlyParallelSurfacesAreNotSolvedForACommonPoint) {
  // Three planes through the origin whose normals differ by 0.005: every cross product squared
  // stays below 0.0001, so no triple is chosen and the vertex stays tolerant where it is.
  const KvGePlane flat(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
  const KvGePlane tiltU(P(0, 0, 0), V(1, 0, -0.005), V(0, 1, 0));
  const KvGePlane tiltV(P(0, 0, 0), V(1, 0, 0), V(0, 1, -0.005));
  const P start(0, 0, 1e-3);
  KvGeEdgeVertexData v;
  v.setPoint(start);
  for (const KvGePlane* plane : {&flat, &tiltU, &tiltV})
    v.addSurfaceParam({plane, true, kvgeSurfaceParamOf(*plane, start, KvGeTolerance{}, nullptr)});
  kvgeRefineEdgeVertex(v, 1e-6);
  EXPECT_EQ(v.mode, KvGeEdgeVertexData::kTolerant);
  EXPECT_NEAR(v.tolerance, 1e-3, 1e-7);
  expectNear(v.point, start, 0.0);
}

TEST(KvGeEdgeVertex, NewParametersAreTakenOnlyWhenTheyHalveTheSquaredDistance) {
  // Two parallel planes 2e-3 apart with the point between them: no triple of normals, no common
  // point. The floor's stored (u, v) is s off sideways: its projection (distance 1e-3 instead of
  // sqrt(1e-6 + s^2)) is taken only when that halves the squared distance.
  struct Case {
    double s;
    bool taken;
  };
  for (const Case& k : {Case{5e-4, false}, Case{2e-3, true}}) {
    Corner c;
    const KvGePlane roof(P(0, 0, 2e-3), V(1, 0, 0), V(0, 1, 0));
    KvGeEdgeVertexData v;
    v.setPoint(P(0, 0, 1e-3));
    v.addSurfaceParam({&c.z0, true, P2(k.s, 0)});
    v.addSurfaceParam({&roof, true, P2(0, 0)});
    kvgeRefineEdgeVertex(v, 1e-6);
    EXPECT_EQ(v.mode, KvGeEdgeVertexData::kTolerant) << k.s;
    EXPECT_NEAR(v.tolerance, 1e-3, 1e-15) << k.s;
    expectNear(v.surfaceParams[0].uv, k.taken ? P2(0, 0) : P2(k.s, 0), 1e-15);
    expectNear(v.point, P(0, 0, 1e-3), 0.0);
  }
}

TEST(KvGeEdgeVertex, EdgeEndsOutsideTheToleranceWidenIt) {
  Corner c;
  KvGeLineSeg3d line(P(0, 0, 0), P(10, 0, 0));
  KvGeEdgeCurveData edge;
  edge.setCurve3d(&line, 0.0, 1.0);
  edge.setClassification(KvGeEdgeCurveType::kExact, 0, 0.0);
  struct Case {
    int32_t type;
    double recordTolerance;
    int32_t end;
    double vertexTolerance;
    double expected;  // -1: unchanged
  };
  const Case cases[] = {
      {KvGeEdgeCurveType::kExact, 0.0, 0, 0.0, 0.01},
      {KvGeEdgeCurveType::kExact, 0.0, 0, 0.5, -1},
      {KvGeEdgeCurveType::kTolerant, 0.002, 0, 0.0, 0.012},
      {KvGeEdgeCurveType::kExact, 0.0, 1, 0.0, 10.0 - 0.01},
  };
  for (const Case& k : cases) {
    KvGeEdgeVertexData v;
    v.setPoint(P(0.01, 0, 0));
    v.setClassification(KvGeEdgeVertexData::kExact, k.vertexTolerance);
    edge.setClassification(k.type, 0, k.recordTolerance);
    kvgeWidenVertexTolerance(v, edge, k.end);
    if (k.expected < 0) {
      EXPECT_EQ(v.tolerance, k.vertexTolerance);
      EXPECT_EQ(v.mode, KvGeEdgeVertexData::kExact);
    } else {
      EXPECT_NEAR(v.tolerance, k.expected, 1e-15);
      EXPECT_EQ(v.mode, KvGeEdgeVertexData::kTolerant);
    }
  }
  // An end within 1e-11 of an unclassified vertex counts as meeting it.
  edge.setClassification(KvGeEdgeCurveType::kExact, 0, 0.0);
  KvGeEdgeVertexData near;
  near.init();
  near.setPoint(P(5e-12, 0, 0));
  kvgeWidenVertexTolerance(near, edge, 0);
  EXPECT_EQ(near.mode, KvGeEdgeVertexData::kNotClassified);
  EXPECT_EQ(near.tolerance, -1.0);
}

TEST(KvGeEdgeVertex, HostileInputIsRefusedFirst) {
  Corner c;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  KvGeEdgeVertexData v = c.vertex(P(nan, 0, 0), P2(0, 0), P2(0, 0), P2(0, 0));
  EXPECT_EQ(errorRaisedBy([&] { kvgeRefineEdgeVertex(v, 1e-6); }), eInvalidInput);
  v = c.vertex(P(1e301, 0, 0), P2(0, 0), P2(0, 0), P2(0, 0));
  EXPECT_EQ(errorRaisedBy([&] { kvgeRefineEdgeVertex(v, 1e-6); }), eInvalidInput);
  v = c.vertex(P(0, 0, 0), P2(0, nan), P2(0, 0), P2(0, 0));
  EXPECT_EQ(errorRaisedBy([&] { kvgeRefineEdgeVertex(v, 1e-6); }), eInvalidInput);
  v = c.vertex(P(0, 0, 0), P2(0, 0), P2(0, 0), P2(0, 0));
  EXPECT_EQ(errorRaisedBy([&] { kvgeRefineEdgeVertex(v, nan); }), eInvalidInput);
  EXPECT_EQ(v.mode, KvGeEdgeVertexData::kNotClassified);
}

}  // namespace

}  // namespace kvgeedgevertextest

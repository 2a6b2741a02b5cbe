#include <gtest/gtest.h>

#include <functional>

#include "KvDbArc.h"
#include "KvDbCircle.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbLine.h"
#include "KvDbPoint.h"
#include "KvDbSolid.h"
#include "KvGePlane.h"

namespace kvdbplanequerytest {

namespace {

using PlaneQuery = KvDbEntitiesTest;

TEST_F(PlaneQuery, PlanarEntitiesAnswerTheirPlaneAndPlanarity) {
  const KvGeVector3d n(0, 0.6, 0.8);
  const struct {
    const char* name;
    std::function<KvResult(KvGePlane&, int32_t&)> query;
    KvGePoint3d origin;
    int32_t planarity;
  } kCases[] = {
      {"line",
       [&](KvGePlane& p, int32_t& k) {
         auto e = KvDbLine::createInstance();
         e->putStartPoint(KvGePoint3d(1, 2, 3));
         e->putEndPoint(KvGePoint3d(5, 2, 3));
         e->putNormal(n);
         return e->planeOf(p, k);
       },
       {1, 2, 3},
       2},
      {"circle",
       [&](KvGePlane& p, int32_t& k) {
         auto e = KvDbCircle::createInstance();
         e->putCenter(KvGePoint3d(4, 5, 6));
         e->putNormal(n);
         return e->planeOf(p, k);
       },
       {4, 5, 6},
       1},
      {"arc",
       [&](KvGePlane& p, int32_t& k) {
         auto e = KvDbArc::createInstance();
         e->putCenter(KvGePoint3d(-1, 0, 2));
         e->putNormal(n);
         return e->planeOf(p, k);
       },
       {-1, 0, 2},
       1},
      {"point",
       [&](KvGePlane& p, int32_t& k) {
         auto e = KvDbPoint::createInstance();
         e->putPosition(KvGePoint3d(7, 7, 7));
         e->putNormal(n);
         return e->planeOf(p, k);
       },
       {7, 7, 7},
       2},
      {"solid",
       [&](KvGePlane& p, int32_t& k) {
         auto e = KvDbSolid::createInstance();
         e->putPointAt(0, KvGePoint3d(3, 0, 0));
         e->putNormal(n);
         return e->planeOf(p, k);
       },
       {3, 0, 0},
       1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    KvGePlane plane;
    int32_t planarity = -1;
    ASSERT_EQ(c.query(plane, planarity), eOk);
    EXPECT_EQ(planarity, c.planarity);
    EXPECT_TRUE(plane.isOnPlane(c.origin));
    EXPECT_TRUE(plane.unitNormal().equalsComponentwiseByDefault(n));
  }
}

}  // namespace

}  // namespace kvdbplanequerytest

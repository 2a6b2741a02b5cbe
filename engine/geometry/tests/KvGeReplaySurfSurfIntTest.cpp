#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "KvArray.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCylinder.h"
#include "KvGeLine2d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePlane.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGePolyline2d.h"
#include "KvGeReplaySurfaceInt.h"
#include "KvGeSurfSurfInt.h"
#include "KvGeVector3d.h"

namespace {

using RssP = KvGePoint3d;
using RssUv = KvGePoint2d;

std::string rssText(const KvReplay::Verdict& v) { return std::string(v.message.toAnsi()); }

// The plane z = 0 with (u, v) = (x, y), and x = 0 with (u, v) = (y, z): they meet on the y axis,
// which is u = 0 on the first and v = 0 on the second.
struct RssPlanes {
  KvGePlane floor;
  KvGePlane wall{RssP(0, 0, 0), KvGeVector3d(0, 1, 0), KvGeVector3d(0, 0, 1)};
};

TEST(KvGeReplaySurfSurfInt, RunFindsTheCommonLineAndItValidates) {
  RssPlanes g;
  std::unique_ptr<KvGeReplaySurfSurfInt> op(
      KvGeReplaySurfSurfInt::create(&g.floor, &g.wall, KvGeTolerance{1e-10, 1e-10}));
  op->run();
  EXPECT_TRUE(op->ranWhole);
  EXPECT_TRUE(op->points.empty());
  EXPECT_FALSE(op->haveOverlap);
  ASSERT_EQ(op->intCurve3d.size(), 1u);
  ASSERT_EQ(op->intCurve2d1.size(), 1u);
  ASSERT_EQ(op->intCurve2d2.size(), 1u);
  EXPECT_TRUE(op->intCurve3d[0]->owns() && op->intCurve2d1[0]->owns() &&
              op->intCurve2d2[0]->owns());
  const auto* c = static_cast<const KvGeCurve3d*>(op->intCurve3d[0]->entity3d());
  ASSERT_NE(c, nullptr);
  for (double t : {-2.0, 0.0, 3.0}) {
    const RssP p = c->evalPoint(t);
    EXPECT_NEAR(p.x, 0.0, 1e-9);
    EXPECT_NEAR(p.z, 0.0, 1e-9);
  }
  const KvReplay::Verdict v = op->validate();
  EXPECT_TRUE(v.ok) << rssText(v);
}

TEST(KvGeReplaySurfSurfInt, ApartAndCoincidentPlanes) {
  const KvGePlane floor;
  const KvGePlane above(RssP(0, 0, 1), KvGeVector3d(0, 0, 1));
  std::unique_ptr<KvGeReplaySurfSurfInt> apart(
      KvGeReplaySurfSurfInt::create(&floor, &above, KvGeTolerance{1e-10, 1e-10}));
  apart->run();
  EXPECT_TRUE(apart->ranWhole);
  EXPECT_TRUE(apart->points.empty() && apart->intCurve3d.empty());
  EXPECT_FALSE(apart->haveOverlap);
  EXPECT_TRUE(apart->validate().ok);

  std::unique_ptr<KvGeReplaySurfSurfInt> same(
      KvGeReplaySurfSurfInt::create(&floor, &floor, KvGeTolerance{1e-10, 1e-10}));
  same->run();
  EXPECT_TRUE(same->ranWhole);
  EXPECT_TRUE(same->haveOverlap);

  std::unique_ptr<KvGeReplaySurfSurfInt> none(
      KvGeReplaySurfSurfInt::create(&floor, nullptr, KvGeTolerance{1e-10, 1e-10}));
  none->run();
  EXPECT_FALSE(none->ranWhole);
  EXPECT_EQ(rssText(none->validate()), "NULL input geometry");
}

// Two cylinders of radius 1 about the x and the y axis meet in two closed curves through
// (0, 0, 1) and (0, 0, -1); the intersection gives those two points, then the four curves they
// end. The curves are found after the points, so a run that addressed them from 0 would stop
// at the first point.
double rssOffAxisCylinder(const RssP& p, const KvGeVector3d& axis) {
  const KvGeVector3d d = p.asVector();
  return std::fabs((d - axis * d.dotProduct(axis)).length() - 1.0);
}

TEST(KvGeReplaySurfSurfInt, RunTakesTheCurvesAfterThePoints) {
  const double pi = 3.14159265358979323846;
  const KvGeVector3d xAxis(1, 0, 0), yAxis(0, 1, 0);
  const KvGeCylinder alongX(1.0, RssP(0, 0, 0), xAxis, yAxis, KvGeParamInterval(-5.0, 5.0), -pi,
                            pi);
  const KvGeCylinder alongY(1.0, RssP(0, 0, 0), yAxis, KvGeVector3d(0, 0, 1),
                            KvGeParamInterval(-5.0, 5.0), -pi, pi);
  std::unique_ptr<KvGeReplaySurfSurfInt> op(
      KvGeReplaySurfSurfInt::create(&alongX, &alongY, KvGeTolerance{1e-10, 1e-10}));
  op->run();
  ASSERT_TRUE(op->ranWhole);
  ASSERT_GE(op->points.size(), 1u);
  ASSERT_GE(op->intCurve3d.size(), 1u);
  ASSERT_EQ(op->surface1Params.size(), op->points.size());
  ASSERT_EQ(op->intCurve2d1.size(), op->intCurve3d.size());
  ASSERT_EQ(op->intCurve2d2.size(), op->intCurve3d.size());
  for (size_t i = 0; i < op->points.size(); ++i) {
    const RssP& p = op->points[i];
    EXPECT_LT(rssOffAxisCylinder(p, xAxis), 1e-9) << i;
    EXPECT_LT(rssOffAxisCylinder(p, yAxis), 1e-9) << i;
    // Both cylinders hold a point of the pair only at x = y = 0.
    EXPECT_NEAR(std::fabs(p.z), 1.0, 1e-9) << i;
  }
  // The same entity, asked alone: curve j is its result n + j, and the run kept that curve.
  KvGeSurfSurfInt alone(alongX, alongY, KvGeTolerance{1e-10, 1e-10});
  int32_t status = -1;
  const int32_t n = alone.pointCount(status);
  ASSERT_EQ(size_t(n), op->points.size());
  ASSERT_EQ(size_t(alone.curveCount(status)), op->intCurve3d.size());
  for (size_t j = 0; j < op->intCurve3d.size(); ++j) {
    const auto* kept = static_cast<const KvGeCurve3d*>(op->intCurve3d[j]->entity3d());
    ASSERT_NE(kept, nullptr) << j;
    std::unique_ptr<KvGeCurve3d> same(alone.intersectCurve(n + int32_t(j), status));
    ASSERT_NE(same, nullptr) << j;
    KvGeParamInterval range;
    kept->getInterval(range);
    ASSERT_TRUE(range.boundedBelow && range.boundedAbove) << j;
    for (int k = 0; k <= 8; ++k) {
      const double t = range.lowerBound + (range.upperBound - range.lowerBound) * k / 8;
      const RssP p = kept->evalPoint(t);
      EXPECT_LT(p.distanceTo(same->evalPoint(t)), 1e-12) << j;
      EXPECT_LT(rssOffAxisCylinder(p, xAxis), 1e-7) << j;
      EXPECT_LT(rssOffAxisCylinder(p, yAxis), 1e-7) << j;
    }
  }
  const KvReplay::Verdict v = op->validate();
  EXPECT_TRUE(v.ok) << rssText(v);
}

struct RssCase {
  const char* what;
  std::function<void(KvGeReplaySurfSurfInt&)> spoil;
  const char* message;
};

TEST(KvGeReplaySurfSurfInt, Verdicts) {
  const auto bowed = [] {
    KvArray<RssUv> vertices;
    vertices.pushBack(RssUv(0, 0));
    vertices.pushBack(RssUv(0.5, 0.4));
    vertices.pushBack(RssUv(1, 0));
    return new KvGePolyline2d(vertices);
  };
  const RssCase cases[] = {
      {"as built", [](KvGeReplaySurfSurfInt&) {}, ""},
      {"point on the wall only",
       [](KvGeReplaySurfSurfInt& op) { op.points[0] = RssP(0, 0.5, 0.5); },
       "Point doesn't lie on 1 surface"},
      {"point on the floor only",
       [](KvGeReplaySurfSurfInt& op) { op.points[0] = RssP(0.5, 0.5, 0); },
       "Point doesn't lie on 2 surface"},
      {"first pair off", [](KvGeReplaySurfSurfInt& op) { op.surface1Params[0] = RssUv(0, 0.7); },
       "Intersection point doesn't match with 1 surface parameter"},
      {"second pair off", [](KvGeReplaySurfSurfInt& op) { op.surface2Params[0] = RssUv(0.7, 0); },
       "Intersection point doesn't match with 2 surface parameter"},
      {"short pairs", [](KvGeReplaySurfSurfInt& op) { op.surface2Params.clear(); },
       "Wrong number of intersection parameters"},
      {"missing parameter curve", [](KvGeReplaySurfSurfInt& op) { op.intCurve2d2.clear(); },
       "Wrong number of intersection curves"},
      {"open start on the floor",
       [](KvGeReplaySurfSurfInt& op) {
         op.intCurve2d1.clear();
         op.addIntCurve2d(true, new KvGeLine2d(RssUv(0, 0), KvGeVector2d(0, 1)), true);
       },
       "Beginnings of the 2d and 3d curves doesn't match!"},
      {"longer on the floor",
       [](KvGeReplaySurfSurfInt& op) {
         op.intCurve2d1.clear();
         op.addIntCurve2d(true, new KvGeLineSeg2d(RssUv(0, 0), RssUv(0, 2)), true);
       },
       "Ends of the 2d and 3d curves doesn't match!"},
      {"bowed on the wall",
       [&](KvGeReplaySurfSurfInt& op) {
         op.intCurve2d2.clear();
         op.addIntCurve2d(false, bowed(), true);
       },
       "Sample point of the 2d and 3d curves doesn't match"},
      {"no 3d curve",
       [](KvGeReplaySurfSurfInt& op) {
         op.intCurve3d.clear();
         op.addIntCurve3d(nullptr);
       },
       "NULL 3d intersection curve"},
      {"no curve on the wall",
       [](KvGeReplaySurfSurfInt& op) {
         op.intCurve2d2.clear();
         op.addIntCurve2d(false, nullptr);
       },
       "NULL 2d intersection curve"},
      {"negative tolerance",
       [](KvGeReplaySurfSurfInt& op) {
         op.tolerance = KvGeTolerance{1e-10, -1.0};
       },
       "Negative tolerance"},
  };
  for (const RssCase& k : cases) {
    RssPlanes g;
    std::unique_ptr<KvGeReplaySurfSurfInt> op(
        KvGeReplaySurfSurfInt::create(&g.floor, &g.wall, KvGeTolerance{1e-10, 1e-10}));
    op->points = {RssP(0, 0.5, 0)};
    op->surface1Params = {RssUv(0, 0.5)};
    op->surface2Params = {RssUv(0.5, 0)};
    op->addIntCurve3d(new KvGeLineSeg3d(RssP(0, 0, 0), RssP(0, 1, 0)), true);
    op->addIntCurve2d(true, new KvGeLineSeg2d(RssUv(0, 0), RssUv(0, 1)), true);
    op->addIntCurve2d(false, new KvGeLineSeg2d(RssUv(0, 0), RssUv(1, 0)), true);
    k.spoil(*op);
    const KvReplay::Verdict v = op->validate();
    EXPECT_EQ(v.ok, std::string(k.message).empty()) << k.what;
    EXPECT_EQ(rssText(v), k.message) << k.what;
  }
}

}  // namespace

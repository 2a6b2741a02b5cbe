#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>

#include "AcisEntity.h"
#include "AcisFile.h"
#include "AcisRecordGeometry.h"
#include "AcisTestFiles.h"
#include "KvGeEntityKind.h"
#include "KvGeExternalSurface.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"

namespace {

using ACIS::File;
using ACIS::TableRecord;

const char* const kSplineHeader = "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n";

TableRecord* splineFirstOf(File& file, ACIS::RecordClass kind) {
  for (int32_t i = 0; i < file.recordCount(); ++i)
    if (file.recordAt(i)->isA(kind)) return dynamic_cast<TableRecord*>(file.recordAt(i));
  return nullptr;
}

// A bilinear patch of the points (0,0,0), (1,0,0), (0,1,1), (1,1,1), v row by v row:
// S(u, v) = (u, v, v).
const char* const kSplinePatch =
    "spline-surface $-1 -1 $-1 forward { exactsur full nubs 1 1 open open none none 2 2 0 1 1 1 "
    "0 1 1 1 0 0 0 1 0 0 0 1 1 1 1 1 0 0 0 0 0 0 0 I I I I } I I I I #";

TEST(AcisSplineGeSurface, ApproximatedSplineIsAnExternalSurfaceOverItsNurbs) {
  File file;
  ASSERT_TRUE(acistestfiles::read(
      file, std::string(kSplineHeader) + kSplinePatch + "\r\nEnd-of-ACIS-data \r\n"));
  TableRecord* spline = splineFirstOf(file, ACIS::RecordClass::Surface);
  ASSERT_NE(spline, nullptr);
  const std::unique_ptr<KvGeSurface> surface = ACIS::surfaceOfRecord(*spline);
  ASSERT_NE(surface, nullptr);
  ASSERT_EQ(surface->kind(), kExternalBoundedSurface);
  const auto& external = static_cast<const KvGeExternalBoundedSurface&>(*surface);
  EXPECT_TRUE(external.isNurbs());
  EXPECT_FALSE(external.isPlane());
  const std::unique_ptr<KvGeNurbSurface> nurbs = ACIS::splineApproxNurbs(*spline);
  ASSERT_NE(nurbs, nullptr);
  EXPECT_EQ(nurbs->kind(), kNurbSurface);
  for (int i = 0; i <= 10; ++i)
    for (int j = 0; j <= 10; ++j) {
      const double u = i / 10.0, v = j / 10.0;
      const KvGePoint3d expected(u, v, v);
      EXPECT_LT(surface->evalPoint(KvGePoint2d(u, v)).distanceTo(expected), 1e-12);
      EXPECT_LT(nurbs->evalPoint(KvGePoint2d(u, v)).distanceTo(expected), 1e-12);
    }
  // The surface owns its copy: it outlives the document's data.
  const std::unique_ptr<KvGeSurface> kept = ACIS::surfaceOfRecord(*spline);
  file.clear();
  EXPECT_LT(kept->evalPoint(KvGePoint2d(0.5, 0.5)).distanceTo(KvGePoint3d(0.5, 0.5, 0.5)), 1e-12);
  // Another record has no spline approximation.
  File plane;
  ASSERT_TRUE(acistestfiles::read(
      plane, std::string(kSplineHeader) +
                 "plane-surface $-1 -1 $-1 0 0 0 0 0 1 1 0 0 forward_v I I I I #\r\n"
                 "End-of-ACIS-data \r\n"));
  EXPECT_EQ(ACIS::splineApproxNurbs(*splineFirstOf(plane, ACIS::RecordClass::Surface)), nullptr);
}

TEST(AcisSplineGeSurface, SurfaceOfRevolutionEvaluatesItself) {
  // The straight (1 + u, 0, 2u) turned about z, over u in [0, 1] and v in [0, 6], periodic in v;
  // no approximation is held.
  const std::string rot =
      "spline-surface $-1 -1 $-1 forward { rotsur straight 1 0 0 1 0 2 I I 0 0 0 0 0 1 none "
      "F 0 F 1 F 0 F 6 OPEN PERIODIC NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 } I I I I #";
  File file;
  ASSERT_TRUE(acistestfiles::read(file, kSplineHeader + rot + "\r\nEnd-of-ACIS-data \r\n"));
  TableRecord* spline = splineFirstOf(file, ACIS::RecordClass::Surface);
  ASSERT_NE(spline, nullptr);
  EXPECT_EQ(ACIS::splineApproxNurbs(*spline), nullptr);
  const std::unique_ptr<KvGeSurface> surface = ACIS::surfaceOfRecord(*spline);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->kind(), kExternalBoundedSurface);
  EXPECT_FALSE(static_cast<const KvGeExternalBoundedSurface&>(*surface).isNurbs());
  EXPECT_TRUE(surface->isClosedInV());
  EXPECT_FALSE(surface->isClosedInU());
  for (int i = 0; i <= 8; ++i)
    for (int j = 0; j <= 12; ++j) {
      const double u = i / 8.0, v = 0.02 + 5.9 * j / 12.0;
      const KvGePoint3d expected((1 + u) * std::cos(v), (1 + u) * std::sin(v), 2 * u);
      const KvGePoint3d got = surface->evalPoint(KvGePoint2d(u, v));
      EXPECT_LT(got.distanceTo(expected), 1e-12) << u << " " << v;
      const KvGePoint2d back = surface->paramOf(expected);
      EXPECT_NEAR(back.x, u, 1e-7);
      EXPECT_NEAR(back.y, v, 1e-9);
    }
  // Profiles and axes that make no surface give none, and nothing throws.
  const char* const none[] = {
      "spline-surface $-1 -1 $-1 forward { rotsur null_curve 0 0 0 0 0 1 none F 0 F 1 F 0 F 6 "
      "OPEN PERIODIC NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 } I I I I #",
      "spline-surface $-1 -1 $-1 forward { rotsur straight 1 0 0 1 0 2 I I 0 0 0 0 0 0 none "
      "F 0 F 1 F 0 F 6 OPEN PERIODIC NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 } I I I I #",
  };
  for (const char* record : none) {
    File f;
    ASSERT_TRUE(
        acistestfiles::read(f, kSplineHeader + std::string(record) + "\r\nEnd-of-ACIS-data \r\n"))
        << record;
    EXPECT_EQ(ACIS::surfaceOfRecord(*splineFirstOf(f, ACIS::RecordClass::Surface)), nullptr)
        << record;
  }
}

// The exact NURBS forms of surfaces of revolution, checked against the surfaces they stand for.
TEST(AcisSplineGeSurface, SurfacesOfRevolutionHaveExactNurbs) {
  const std::string tail = " OPEN PERIODIC NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 } I I I I #";
  struct Row {
    const char* what;
    std::string record;
    // The profile point at u and how far a point is off the surface.
    std::function<KvGePoint3d(double)> profile;
    std::function<double(const KvGePoint3d&)> off;
    double u0, u1, v1;
  };
  const auto cone = [](double u) { return KvGePoint3d(1 + u, 0, 2 * u); };
  const auto offCone = [](const KvGePoint3d& p) {
    return std::fabs(std::hypot(p.x, p.y) - (1 + p.z / 2));
  };
  const double twoPi = 2 * std::numbers::pi;
  const Row rows[] = {
      {"cone over the surface's u range",
       "spline-surface $-1 -1 $-1 forward { rotsur straight 1 0 0 1 0 2 I I 0 0 0 0 0 1 none F 0 "
       "F 1 F 0 F 6" +
           tail,
       cone, offCone, 0, 1, 6},
      {"cone run backwards on negated parameters",
       "spline-surface $-1 -1 $-1 forward { rotsur straight 1 0 0 1 0 2 F 0 F 1 0 0 0 0 0 1 none "
       "F -1 F 0 F 0 F 3" +
           tail,
       [&](double u) { return cone(-u); }, offCone, -1, 0, 3},
      {"torus of the circle about (5, 0, 0)",
       "spline-surface $-1 -1 $-1 forward { rotsur ellipse 5 0 0 0 -1 0 1 0 0 1 I I 0 0 0 0 0 1 "
       "none F 0 F 6.2831853071795862 F 0 F 6.2831853071795862" +
           tail,
       [](double u) { return KvGePoint3d(5 + std::cos(u), 0, std::sin(u)); },
       [](const KvGePoint3d& p) {
         return std::fabs(std::hypot(std::hypot(p.x, p.y) - 5, p.z) - 1);
       },
       0, twoPi, twoPi},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    File file;
    ASSERT_TRUE(acistestfiles::read(file, kSplineHeader + r.record + "\r\nEnd-of-ACIS-data \r\n"));
    TableRecord* spline = splineFirstOf(file, ACIS::RecordClass::Surface);
    ASSERT_NE(spline, nullptr);
    KvGeNurbSurface nurbs;
    ASSERT_TRUE(ACIS::splineExactNurbs(*spline, nurbs));
    KvGeParamInterval u, v;
    nurbs.getEnvelope(u, v);
    EXPECT_NEAR(u.lowerBound, r.u0, 1e-12);
    EXPECT_NEAR(u.upperBound, r.u1, 1e-12);
    EXPECT_NEAR(v.lowerBound, 0, 1e-12);
    EXPECT_NEAR(v.upperBound, r.v1, 1e-12);
    for (int i = 0; i <= 10; ++i)
      for (int j = 0; j <= 10; ++j) {
        const KvGePoint3d p =
            nurbs.evalPoint(KvGePoint2d(r.u0 + (r.u1 - r.u0) * i / 10.0, r.v1 * j / 10.0));
        EXPECT_LT(r.off(p), 1e-9) << i << " " << j;
      }
    // At the ends of v the profile stands turned by exactly 0 and the range's end; straights
    // keep their parameters.
    for (int i = 0; i <= 4; ++i) {
      const double t = r.u0 + (r.u1 - r.u0) * i / 4.0;
      const KvGePoint3d start = nurbs.evalPoint(KvGePoint2d(t, 0));
      const KvGePoint3d end = nurbs.evalPoint(KvGePoint2d(t, r.v1));
      EXPECT_NEAR(std::atan2(end.y, end.x) - std::atan2(start.y, start.x),
                  std::remainder(r.v1, twoPi), 1e-9);
      if (std::string(r.what).find("cone") != std::string::npos)
        EXPECT_LT(start.distanceTo(r.profile(t)), 1e-12) << t;
    }
  }
  // The approximation's own surface has no exact form here.
  File patch;
  ASSERT_TRUE(acistestfiles::read(
      patch, std::string(kSplineHeader) + kSplinePatch + "\r\nEnd-of-ACIS-data \r\n"));
  KvGeNurbSurface none;
  EXPECT_FALSE(ACIS::splineExactNurbs(*splineFirstOf(patch, ACIS::RecordClass::Surface), none));
}

TEST(AcisSplineGeSurface, ReversedPCurveRunsOnNegatedParametersMoved) {
  // The 2D line (0, 0) -> (1, 1) reversed, moved by (0.5, 0.25).
  File file;
  ASSERT_TRUE(acistestfiles::read(
      file, std::string(kSplineHeader) + kSplinePatch +
                "\r\npcurve $-1 -1 $-1 0 reversed { exppc nubs 1 open 2 0 1 1 1 0 0 1 1 0 spline "
                "forward { ref 0 } I I I I } 0.5 0.25 #\r\nEnd-of-ACIS-data \r\n"));
  const std::unique_ptr<KvGeNurbCurve2d> curve =
      ACIS::pcurveOf(*splineFirstOf(file, ACIS::RecordClass::PCurve));
  ASSERT_NE(curve, nullptr);
  EXPECT_DOUBLE_EQ(curve->startParam(), -1.0);
  EXPECT_DOUBLE_EQ(curve->endParam(), 0.0);
  for (int k = 0; k <= 10; ++k) {
    const double t = k / 10.0;
    const KvGePoint2d p = curve->evalPoint(-t);
    EXPECT_NEAR(p.x, t + 0.5, 1e-12);
    EXPECT_NEAR(p.y, t + 0.25, 1e-12);
  }
}

}  // namespace

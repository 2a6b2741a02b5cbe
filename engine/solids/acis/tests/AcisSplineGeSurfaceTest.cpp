#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "AcisEntity.h"
#include "AcisFile.h"
#include "AcisRecordGeometry.h"
#include "AcisTestFiles.h"
#include "KvGeEntityKind.h"
#include "KvGeExternalSurface.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbSurface.h"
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

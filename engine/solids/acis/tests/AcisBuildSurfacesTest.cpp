// Surface records made through the build context: analytic surfaces become records that answer
// the same points, a cylinder turned inside out a cone of cosine -1, NURBS surfaces exact spline
// surfaces with subset ranges only where trimmed and the periodic form over the closed one.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "AcisBuildContext.h"
#include "AcisFile.h"
#include "AcisRecordGeometry.h"
#include "AcisTestFiles.h"
#include "KvArray.h"
#include "KvGeCone.h"
#include "KvGeCylinder.h"
#include "KvGeEllipCone.h"
#include "KvGeEllipCylinder.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbSurface.h"
#include "KvGeOffsetSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeSphere.h"
#include "KvGeSurface.h"
#include "KvGeTorus.h"
#include "KvGeVector3d.h"

namespace acisbuildsurfacestest {

using ACIS::AcisBuildContext;
using ACIS::TableRecord;

// Every sample of the library surface lies on the record's surface (samples off the half turn,
// where the nearest-point search on an elliptic section can settle on the far side). The library
// cone of a cone record runs from its base circle to its apex only: its samples are taken on that
// side, which with the base circle fixes the whole cone.
void expectSameSurface(const KvGeSurface& surface, const TableRecord& record, const char* what) {
  const std::unique_ptr<KvGeSurface> back = ACIS::surfaceOfRecord(record);
  ASSERT_NE(back, nullptr) << what;
  KvGeParamInterval u, v;
  surface.getEnvelope(u, v);
  double u0 = u.boundedBelow ? u.lowerBound : -2;
  double u1 = u.boundedAbove ? u.upperBound : 2;
  if (surface.kind() == kCone || surface.kind() == kEllipCone) {
    const double middle = (u0 + u1) / 2;
    const double apex = surface.kind() == kCone
                            ? static_cast<const KvGeCone&>(surface).apexParam()
                            : static_cast<const KvGeEllipCone&>(surface).apexParam();
    (apex < middle ? u1 : u0) = middle;
  }
  const double v0 = v.boundedBelow ? v.lowerBound : -2, v1 = v.boundedAbove ? v.upperBound : 2;
  for (int i = 0; i <= 6; ++i)
    for (int j = 0; j <= 6; ++j) {
      const KvGePoint3d p =
          surface.evalPoint(KvGePoint2d(u0 + (u1 - u0) * i / 6, v0 + (v1 - v0) * (j + 0.3) / 7));
      EXPECT_LT(back->distanceTo(p), 1e-9) << what << " " << i << " " << j;
    }
}

TEST(AcisBuildSurfaces, AnalyticSurfacesBecomeRecordsOnTheSamePoints) {
  AcisBuildContext context;
  const KvGePlane plane(KvGePoint3d(1, 2, 3), KvGeVector3d(0, 1, 1));
  const KvGeSphere sphere(2.0, KvGePoint3d(1, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          -M_PI / 2, M_PI / 2, 0, 2 * M_PI);
  const KvGeCylinder cylinder(1.5, KvGePoint3d(0, 1, 0), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), KvGeParamInterval(-1.0, 1.0), 0, 2 * M_PI);
  const KvGeTorus torus(5, 1, KvGePoint3d(0, 0, 1), KvGeVector3d(0, 0, 1));
  const KvGeCone cone(0.8, 0.6, KvGePoint3d(0, 0, 1), 2.0, KvGeVector3d(0, 0, 1),
                      KvGeVector3d(1, 0, 0), KvGeParamInterval(-1.0, 1.0), 0, 2 * M_PI);
  KvGeCone flipped = cone;
  flipped.flipNormal();
  // A negative cosine: its normal points inside unless turned over.
  const KvGeCone inward(-0.8, 0.6, KvGePoint3d(0, 0, 1), 2.0, KvGeVector3d(0, 0, 1),
                        KvGeVector3d(1, 0, 0), KvGeParamInterval(-1.0, 1.0), 0, 2 * M_PI);
  KvGeCone inwardFlipped = inward;
  inwardFlipped.flipNormal();
  const KvGeCone narrowing(0.8, -0.6, KvGePoint3d(1, 0, 0), 1.5, KvGeVector3d(1, 0, 0),
                           KvGeVector3d(0, 1, 0), KvGeParamInterval(-1.0, 1.0), 0, 2 * M_PI);
  const KvGeEllipCylinder elliptic(1.0, 2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                   KvGeVector3d(1, 0, 0), KvGeParamInterval(0.0, 2.0), 0, 2 * M_PI);
  const KvGeEllipCone ellipticCone(0.8, 0.6, KvGePoint3d(0, 0, 1), 1.0, 2.0, KvGeVector3d(0, 0, 1),
                                   KvGeVector3d(1, 0, 0), KvGeParamInterval(-1.0, 1.0), 0,
                                   2 * M_PI);
  const struct {
    const char* what;
    const KvGeSurface* surface;
    const char* typeName;
  } cases[] = {{"plane", &plane, "plane-surface"},
               {"sphere", &sphere, "sphere-surface"},
               {"cylinder", &cylinder, "cone-surface"},
               {"torus", &torus, "torus-surface"},
               {"cone", &cone, "cone-surface"},
               {"cone inside out", &flipped, "cone-surface"},
               {"cone of negative cosine", &inward, "cone-surface"},
               {"cone of negative cosine turned over", &inwardFlipped, "cone-surface"},
               {"cone narrowing the other way", &narrowing, "cone-surface"},
               {"elliptic cylinder", &elliptic, "cone-surface"},
               {"elliptic cone", &ellipticCone, "cone-surface"}};
  for (const auto& c : cases) {
    KvResult status = eInvalidInput;
    TableRecord* record = context.makeSurface(*c.surface, 1e-6, status);
    ASSERT_NE(record, nullptr) << c.what;
    EXPECT_EQ(status, eOk);
    EXPECT_EQ(record->typeName(700), c.typeName);
    expectSameSurface(*c.surface, *record, c.what);
    // The record's sine and cosine also keep the side the normal points to.
    const std::unique_ptr<KvGeSurface> back = ACIS::surfaceOfRecord(*record);
    ASSERT_NE(back, nullptr) << c.what;
    for (const KvGePoint2d uv : {KvGePoint2d(0.3, 0.7), KvGePoint2d(-0.4, 2.0)}) {
      KvArray<KvGeVector3d> derivatives;
      KvGeVector3d want, got;
      const KvGePoint3d p = c.surface->evalPoint(uv, 1, derivatives, want);
      derivatives.clear();
      back->evalPoint(back->paramOf(p), 1, derivatives, got);
      EXPECT_GT(got.makeUnit().dotProduct(want.makeUnit()), 0.999) << c.what << " " << uv.x;
    }
  }
}

// A plane turned over keeps its points, its parameters and its turned normal.
TEST(AcisBuildSurfaces, APlaneTurnedOverKeepsItsNormal) {
  for (const bool turned : {false, true}) {
    SCOPED_TRACE(turned);
    AcisBuildContext context;
    KvGePlane plane(KvGePoint3d(1, 2, 3), KvGeVector3d(0, 0, 1));
    if (turned) plane.flipNormal();
    KvResult status = eInvalidInput;
    TableRecord* record = context.makeSurface(plane, 1e-6, status);
    ASSERT_NE(record, nullptr);
    const std::unique_ptr<KvGeSurface> back = ACIS::surfaceOfRecord(*record);
    ASSERT_NE(back, nullptr);
    for (const KvGePoint2d uv : {KvGePoint2d(0, 0), KvGePoint2d(0.5, -2), KvGePoint2d(3, 1)}) {
      KvArray<KvGeVector3d> derivatives;
      KvGeVector3d want, got;
      const KvGePoint3d p = plane.evalPoint(uv, 1, derivatives, want);
      derivatives.clear();
      const KvGePoint3d q = back->evalPoint(uv, 1, derivatives, got);
      EXPECT_LT(p.distanceTo(q), 1e-12);
      EXPECT_LT((want - got).length(), 1e-12) << got.x << " " << got.y << " " << got.z;
    }
  }
}

TEST(AcisBuildSurfaces, AnInsideOutCylinderIsAConeOfCosineMinusOne) {
  for (bool outward : {true, false}) {
    AcisBuildContext context;
    KvGeCylinder cylinder(2, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          KvGeParamInterval(0.0, 1.0), 0, 2 * M_PI);
    if (!outward) cylinder.flipNormal();
    ASSERT_EQ(cylinder.hasOuterNormal(), outward);
    KvResult status = eOk;
    TableRecord* cone = context.makeSurface(cylinder, 1e-6, status);
    ASSERT_NE(cone, nullptr);
    EXPECT_EQ(cone->field(6).numbers[0], 0.0);
    EXPECT_EQ(cone->field(7).numbers[0], outward ? 1.0 : -1.0);
    // An elliptic cylinder likewise.
    KvGeEllipCylinder elliptic(1.0, 2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                               KvGeVector3d(1, 0, 0), KvGeParamInterval(0.0, 2.0), 0, 2 * M_PI);
    if (!outward) elliptic.flipNormal();
    ASSERT_EQ(elliptic.hasOuterNormal(), outward);
    TableRecord* ellipticCone = context.makeSurface(elliptic, 1e-6, status);
    ASSERT_NE(ellipticCone, nullptr);
    EXPECT_EQ(ellipticCone->field(6).numbers[0], 0.0);
    EXPECT_EQ(ellipticCone->field(7).numbers[0], outward ? 1.0 : -1.0);
  }
}

TEST(AcisBuildSurfaces, ANegativeUScaleIsItsSizeWithTheUDirectionReversed) {
  // The record keeps the size of the scale and marks u as running the other way; read back, the
  // surface has the same parameters, so every (u, v) names the same point.
  KvGeCylinder cylinder(1.5, KvGePoint3d(0, 1, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                        KvGeParamInterval(-1.0, 1.0), 0, 2 * M_PI);
  KvGeCone cone(0.8, 0.6, KvGePoint3d(0, 0, 1), 2.0, KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                KvGeParamInterval(-1.0, 1.0), 0, 2 * M_PI);
  KvGeEllipCylinder elliptic(1.0, 2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                             KvGeVector3d(1, 0, 0), KvGeParamInterval(0.0, 2.0), 0, 2 * M_PI);
  KvGeEllipCone ellipticCone(0.8, 0.6, KvGePoint3d(0, 0, 1), 1.0, 2.0, KvGeVector3d(0, 0, 1),
                             KvGeVector3d(1, 0, 0), KvGeParamInterval(-1.0, 1.0), 0, 2 * M_PI);
  const struct {
    const char* what;
    KvGeSurface* surface;
    std::function<void(double)> scale;
  } cases[] = {
      {"cylinder", &cylinder, [&](double s) { cylinder.setUScale(s); }},
      {"cone", &cone, [&](double s) { cone.setUScale(s); }},
      {"elliptic cylinder", &elliptic, [&](double s) { elliptic.setUScale(s); }},
      {"elliptic cone", &ellipticCone, [&](double s) { ellipticCone.setUScale(s); }},
  };
  for (const auto& c : cases)
    for (const double scale : {3.0, -3.0}) {
      c.scale(scale);
      AcisBuildContext context;
      KvResult status = eInvalidInput;
      TableRecord* record = context.makeSurface(*c.surface, 1e-6, status);
      ASSERT_NE(record, nullptr) << c.what;
      EXPECT_EQ(record->field(8).numbers[0], 3.0) << c.what;
      EXPECT_EQ(record->field(9).logical, scale < 0) << c.what << " " << scale;
      const std::unique_ptr<KvGeSurface> back = ACIS::surfaceOfRecord(*record);
      ASSERT_NE(back, nullptr) << c.what;
      for (const KvGePoint2d uv : {KvGePoint2d(0.25, 0.5), KvGePoint2d(0.5, 2.0)})
        EXPECT_LT(back->evalPoint(uv).distanceTo(c.surface->evalPoint(uv)), 1e-9)
            << c.what << " " << scale << " " << uv.x;
    }
}

std::string surfaceTokens(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    if (space && (out.empty() || out.back() == ' ')) continue;
    out += space ? ' ' : c;
  }
  return out;
}

// A bicubic patch over [0, 2] x [0, 1]; closed in u when asked (its last u column on its first).
KvGeNurbSurface buildPatch(bool closedU) {
  KvGeKnotSequence u(1e-9), v(1e-9);
  for (double k : {0.0, 0.0, 0.0, 0.0, 1.0, 2.0, 2.0, 2.0, 2.0})
    u.append(k);
  for (double k : {0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0})
    v.append(k);
  KvArray<KvGePoint3d> points;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j)
      points.append(closedU ? KvGePoint3d(std::cos(M_PI * i / 2), std::sin(M_PI * i / 2), j)
                            : KvGePoint3d(i, j, 0.3 * std::sin(i + 2.0 * j)));
  return KvGeNurbSurface(3, 3, KvGe::kOpen, KvGe::kOpen, 5, 4, points, KvArray<double>(), u, v);
}

// A surface of no record kind goes as its NURBS form within the tolerance.
TEST(AcisBuildSurfaces, OtherKindsGoAsTheirNurbsForm) {
  AcisBuildContext context;
  const KvGeNurbSurface patch = buildPatch(false);
  const KvGeOffsetSurface offset(&patch, 0.25);
  ASSERT_NE(offset.kind(), kNurbSurface);
  KvResult status = eInvalidInput;
  TableRecord* record = context.makeSurface(offset, 1e-4, status);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(status, eOk);
  EXPECT_EQ(record->typeName(700), "spline-surface");
  const std::unique_ptr<KvGeSurface> back = ACIS::surfaceOfRecord(*record);
  ASSERT_NE(back, nullptr);
  for (int i = 1; i < 8; ++i)
    for (int j = 1; j < 8; ++j) {
      const KvGePoint3d p = offset.evalPoint(KvGePoint2d(2.0 * i / 8, 1.0 * j / 8));
      EXPECT_LT(back->distanceTo(p), 1e-3) << i << " " << j;
    }
}

TEST(AcisBuildSurfaces, NurbsSurfacesBecomeExactSplinesWithSubsetsOnlyWhereTrimmed) {
  struct Case {
    const char* what;
    bool trimU;
    bool closedU;
    const char* uSubset;  // as written, at the end of the subtype
    bool trimV = false;
    const char* vSubset = nullptr;
  };
  const Case cases[] = {
      {"whole", false, false, nullptr},
      {"half in u", true, false, "F 0 F 1"},
      {"closed in u", false, true, nullptr},
      {"half in v", false, false, nullptr, true, "F 0 F 0.5"},
  };
  for (const Case& c : cases) {
    AcisBuildContext context;
    KvGeNurbSurface patch = buildPatch(c.closedU);
    if (c.trimU) patch.setEnvelope(KvGeParamInterval(0.0, 1.0), KvGeParamInterval(0.0, 1.0));
    if (c.trimV) patch.setEnvelope(KvGeParamInterval(0.0, 2.0), KvGeParamInterval(0.0, 0.5));
    KvResult status = eInvalidInput;
    TableRecord* spline = context.makeSurface(patch, 1e-6, status);
    ASSERT_NE(spline, nullptr) << c.what;
    EXPECT_EQ(status, eOk);
    const std::string text = acistestfiles::write(context.document(), ACIS::kWordText | 700);
    const std::string tokens = surfaceTokens(text);
    EXPECT_NE(tokens.find("exactsur full nubs 3 3 " + std::string(c.closedU ? "closed" : "open") +
                          " open none none"),
              std::string::npos)
        << c.what << "\n"
        << text;
    // Without a trim both subset ranges are unbounded: "I I I I" closes the subtype.
    const bool unbounded = tokens.find("I I I I }") != std::string::npos;
    EXPECT_EQ(unbounded, !c.trimU && !c.trimV) << c.what << "\n" << text;
    if (c.uSubset)
      EXPECT_NE(tokens.find(std::string(" ") + c.uSubset + " I I }"), std::string::npos) << text;
    if (c.vSubset)
      EXPECT_NE(tokens.find(std::string(" I I ") + c.vSubset + " }"), std::string::npos) << text;
    expectSameSurface(patch, *spline, c.what);
    // Written and read back, the spline surface writes the same tokens again (a subtype read
    // at the version it is written in keeps the line breaks it was read with).
    ACIS::File back;
    ASSERT_TRUE(acistestfiles::read(back, text)) << text;
    EXPECT_EQ(surfaceTokens(acistestfiles::write(back, ACIS::kWordText | 700)),
              surfaceTokens(text));
  }
}

// A degree-1 net over u in [0, 2] and v in [0, 1], three columns along u, two rows along v. The
// shape names which u boundaries collapse to a point, or a ring closed along u whose seam
// tangents agree (unevenly spaced knots), which the library reports closed and periodic.
KvGeNurbSurface formPatch(const char* shape) {
  const std::string name(shape);
  KvGeKnotSequence u(1e-9), v(1e-9);
  KvArray<KvGePoint3d> points;
  if (name == "ring") {
    const double x[5] = {0, 1, 1, -1, 0}, y[5] = {0, 0, 1, 0, 0};
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 2; ++j) points.append(KvGePoint3d(x[i], y[i], j));
    for (double k : {0.0, 0.0, 1.0, 2.0, 3.0, 7.0, 7.0}) u.append(k);
    for (double k : {0.0, 0.0, 1.0, 1.0}) v.append(k);
    return KvGeNurbSurface(1, 1, 0, 0, 5, 2, points, KvArray<double>(), u, v);
  }
  const bool low = name == "low" || name == "both", high = name == "high" || name == "both";
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j) {
      const bool pole = (i == 0 && low) || (i == 2 && high);
      points.append(pole ? KvGePoint3d(i, 0.5, 0.2 * i) : KvGePoint3d(i, j, 0.2 * i));
    }
  for (double k : {0.0, 0.0, 1.0, 2.0, 2.0}) u.append(k);
  for (double k : {0.0, 0.0, 1.0, 1.0}) v.append(k);
  return KvGeNurbSurface(1, 1, 0, 0, 3, 2, points, KvArray<double>(), u, v);
}

// The forms and singularities of an exact spline surface are the library surface's properties:
// periodic over closed where both are reported, and a pole at the start, the end or both ends of
// u as "low", "high" or "both".
TEST(AcisBuildSurfaces, SplineFormsAndPolesFollowTheSurfaceProperties) {
  const struct {
    const char* shape;
    const char* words;  // u form, v form, u singularity, v singularity
  } cases[] = {
      {"ring", "periodic open none none"},
      {"low", "open open low none"},
      {"high", "open open high none"},
      {"both", "open open both none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    AcisBuildContext context;
    const KvGeNurbSurface patch = formPatch(c.shape);
    KvResult status = eInvalidInput;
    ASSERT_NE(context.makeSurface(patch, 1e-6, status), nullptr);
    EXPECT_EQ(status, eOk);
    const std::string tokens =
        surfaceTokens(acistestfiles::write(context.document(), ACIS::kWordText | 700));
    EXPECT_NE(tokens.find(std::string("exactsur full nubs 1 1 ") + c.words), std::string::npos)
        << tokens;
  }
  // The spline record is reversed exactly when the library surface's normal is turned over.
  constexpr size_t kSplineReversal = 2;
  for (const bool turned : {false, true}) {
    AcisBuildContext context;
    KvGeNurbSurface patch = formPatch("ring");
    if (turned) patch.flipNormal();
    KvResult status = eInvalidInput;
    TableRecord* spline = context.makeSurface(patch, 1e-6, status);
    ASSERT_NE(spline, nullptr);
    EXPECT_EQ(spline->field(kSplineReversal).logical, turned);
  }
}

}  // namespace acisbuildsurfacestest

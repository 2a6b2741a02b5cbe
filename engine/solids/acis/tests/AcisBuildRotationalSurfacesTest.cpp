// Surface records of surfaces of revolution and of external surfaces made through the build
// context: spun and revolved surfaces become rotational spline surfaces that answer the library
// surface's points and normals and survive SAT and SAB round trips; external surfaces become
// the record of the analytic or NURBS surface they stand for, and anything else their NURBS
// approximation.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "AcisBuildContext.h"
#include "AcisCurve.h"
#include "AcisFile.h"
#include "AcisRecordGeometry.h"
#include "AcisSurfaceAdapters.h"
#include "AcisTestFiles.h"
#include "KvArray.h"
#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeCylinder.h"
#include "KvGeEllipCone.h"
#include "KvGeEllipCylinder.h"
#include "KvGeEntityKind.h"
#include "KvGeExternalSurface.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeRevolvedSurface.h"
#include "KvGeSphere.h"
#include "KvGeTorus.h"
#include "KvGeVector3d.h"

namespace acisbuildrotationalsurfacestest {

using ACIS::AcisBuildContext;
using ACIS::TableRecord;

constexpr double kRotPi = 3.141592653589793;
// The spline record's reversal, after its option integer and the integer of old versions.
constexpr size_t kRotSplineReversal = 2;

std::string rotTokens(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    if (space && (out.empty() || out.back() == ' ')) continue;
    out += space ? ' ' : c;
  }
  return out;
}

// The records' tokens from the spline record on.
std::string rotRecords(const std::string& text) {
  const std::string tokens = rotTokens(text);
  const size_t at = tokens.find("spline-surface");
  return at == std::string::npos ? tokens : tokens.substr(at);
}

KvGeKnotSequence rotKnots(std::initializer_list<double> list) {
  KvGeKnotSequence knots(1e-9);
  for (double k : list)
    knots.append(k);
  return knots;
}

// A cubic profile over [0, 2] that keeps to one side of the z axis.
KvGeNurbCurve3d rotCubicProfile() {
  KvArray<KvGePoint3d> points;
  for (const KvGePoint3d& p :
       {KvGePoint3d(1, 0, 0), KvGePoint3d(2, 0, 0.5), KvGePoint3d(1.5, 0, 1.5),
        KvGePoint3d(2.5, 0, 2), KvGePoint3d(1, 0, 3)})
    points.append(p);
  return KvGeNurbCurve3d(3, rotKnots({0, 0, 0, 0, 1, 2, 2, 2, 2}), points, false);
}

// The point p turned by the angle about the axis through base along the unit axis (Rodrigues).
KvGePoint3d rotTurned(const KvGePoint3d& p, const KvGePoint3d& base, const KvGeVector3d& axis,
                      double angle) {
  const KvGeVector3d w = p - base;
  const KvGeVector3d along = axis * w.dotProduct(axis);
  const KvGeVector3d across = w - along;
  return base + along + across * std::cos(angle) + axis.cross(across) * std::sin(angle);
}

struct RotGrid {
  double u0, u1, v0, v1;
};

RotGrid rotGridOf(const KvGeSurface& surface) {
  KvGeParamInterval u, v;
  surface.getEnvelope(u, v);
  return {u.lowerBound, u.upperBound, v.lowerBound, v.upperBound};
}

// The record answers the library surface's points at a grid of parameters within 1e-9, and its
// normal, turned where the record is reversed, points the library surface's way.
void expectSameRotation(const KvGeSurface& surface, const TableRecord& record, const char* what) {
  const std::unique_ptr<KvGeSurface> back = ACIS::surfaceOfRecord(record);
  ASSERT_NE(back, nullptr) << what;
  const RotGrid g = rotGridOf(surface);
  const double sign = record.field(kRotSplineReversal).logical ? -1.0 : 1.0;
  for (int i = 0; i <= 6; ++i)
    for (int j = 0; j <= 6; ++j) {
      // Inside u so that the normal is defined where a profile end touches the axis.
      const KvGePoint2d uv(g.u0 + (g.u1 - g.u0) * (i + 0.5) / 7.0, g.v0 + (g.v1 - g.v0) * j / 6.0);
      const KvGePoint3d expected = surface.evalPoint(uv);
      EXPECT_LT(back->evalPoint(uv).distanceTo(expected), 1e-9) << what << " " << i << " " << j;
      KvArray<KvGeVector3d> d;
      KvGeVector3d libraryNormal, recordNormal;
      surface.evalPoint(uv, 1, d, libraryNormal);
      back->evalPoint(uv, 1, d, recordNormal);
      EXPECT_GT((recordNormal * sign).dotProduct(libraryNormal), 0.999)
          << what << " " << i << " " << j;
    }
}

struct RotCase {
  const char* what;
  std::unique_ptr<KvGeSurface> surface;
  const char* profileWord;
  // The library's own formula for a point, written independently.
  KvGePoint3d (*formula)(const KvGePoint2d& uv, const KvGeCurve3d& profile);
};

KvGePoint3d spunAboutZThroughOneTwo(const KvGePoint2d& uv, const KvGeCurve3d& profile) {
  return rotTurned(profile.evalPoint(uv.x), KvGePoint3d(1, 2, 0), KvGeVector3d(0, 0, 1), uv.y);
}

// The revolved cases' frame: axis (1, 1, 1) / sqrt 3 through (0.5, -1, 2), reference
// (1, -1, 0) / sqrt 2; the profile's x along the reference, its z along the axis.
KvGePoint3d revolvedInTiltedFrame(const KvGePoint2d& uv, const KvGeCurve3d& profile) {
  const KvGeVector3d a = KvGeVector3d(1, 1, 1) * (1 / std::sqrt(3.0));
  const KvGeVector3d r = KvGeVector3d(1, -1, 0) * (1 / std::sqrt(2.0));
  const KvGePoint3d b(0.5, -1, 2);
  const KvGePoint3d p = profile.evalPoint(uv.x);
  return rotTurned(b + r * p.x + a * p.z, b, a, uv.y);
}

std::vector<RotCase> rotCases() {
  std::vector<RotCase> cases;
  const KvGePoint3d base(1, 2, 0);
  const KvGeVector3d z(0, 0, 1);
  const KvGeNurbCurve3d cubic = rotCubicProfile();
  {
    auto spun = std::make_unique<KvGeSpunSurf>(cubic, base, z);
    spun->setAngles(0.3, 4.0);
    cases.push_back({"spun cubic", std::move(spun), "intcurve", spunAboutZThroughOneTwo});
  }
  {
    auto spun = std::make_unique<KvGeSpunSurf>(
        KvGeLineSeg3d(KvGePoint3d(2, 2, -1), KvGePoint3d(3, 2.5, 1)), base, z);
    spun->flipNormal();
    cases.push_back(
        {"spun segment, normal flipped", std::move(spun), "straight", spunAboutZThroughOneTwo});
  }
  {
    // A quarter circle from the pole to the equator of a sphere about the axis.
    const KvGeCircArc3d arc(base, KvGeVector3d(0, -1, 0), KvGeVector3d(0, 0, 1), 2.0, 0.0,
                            kRotPi / 2);
    cases.push_back({"spun quarter circle", std::make_unique<KvGeSpunSurf>(arc, base, z), "ellipse",
                     spunAboutZThroughOneTwo});
  }
  const KvGeVector3d axis = KvGeVector3d(1, 1, 1) * (1 / std::sqrt(3.0));
  const KvGeVector3d ref = KvGeVector3d(1, -1, 0) * (1 / std::sqrt(2.0));
  const KvGePoint3d origin(0.5, -1, 2);
  {
    auto revolved = std::make_unique<KvGeRevolvedSurface>(cubic, origin, axis, ref);
    revolved->setAngles(-1.0, 2.5);
    cases.push_back({"revolved cubic", std::move(revolved), "intcurve", revolvedInTiltedFrame});
  }
  {
    auto revolved = std::make_unique<KvGeRevolvedSurface>(
        KvGeLineSeg3d(KvGePoint3d(1, 0, 0), KvGePoint3d(2, 0, 2)), origin, axis, ref);
    revolved->flipNormal();
    cases.push_back({"revolved segment, normal flipped", std::move(revolved), "straight",
                     revolvedInTiltedFrame});
  }
  return cases;
}

const KvGeCurve3d& rotProfileOf(const KvGeSurface& surface) {
  return surface.kind() == kSpunSurface
             ? *static_cast<const KvGeSpunSurf&>(surface).profile()
             : *static_cast<const KvGeRevolvedSurface&>(surface).profile();
}

TEST(AcisBuildRotationalSurfaces, SpunAndRevolvedSurfacesBecomeRotationalSplinesOnTheSamePoints) {
  for (const RotCase& c : rotCases()) {
    SCOPED_TRACE(c.what);
    // The library surface is the one the test means: its points follow the formula.
    const RotGrid g = rotGridOf(*c.surface);
    for (int i = 0; i <= 4; ++i) {
      const KvGePoint2d uv(g.u0 + (g.u1 - g.u0) * i / 4, g.v0 + (g.v1 - g.v0) * (4 - i) / 4);
      ASSERT_LT(c.surface->evalPoint(uv).distanceTo(c.formula(uv, rotProfileOf(*c.surface))), 1e-9);
    }
    AcisBuildContext context;
    KvResult status = eInvalidInput;
    TableRecord* record = context.makeSurface(*c.surface, 1e-6, status);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(status, eOk);
    EXPECT_EQ(record->typeName(700), "spline-surface");
    // The document holds the spline record alone: the profile's own record is gone again.
    EXPECT_EQ(context.document().recordCount(), 1);
    const std::string text =
        rotTokens(acistestfiles::write(context.document(), ACIS::kWordText | 700));
    EXPECT_NE(text.find(std::string("{ rotsur ") + c.profileWord + " "), std::string::npos) << text;
    // A NURBS profile stands as an exact intersection curve.
    if (std::string(c.profileWord) == "intcurve")
      EXPECT_NE(text.find("{ rotsur intcurve forward { exactcur full nubs 3 "), std::string::npos)
          << text;
    const std::string newer =
        rotTokens(acistestfiles::write(context.document(), ACIS::kWordText | 21200));
    EXPECT_NE(newer.find(std::string("{ rot_spl_sur 20900 ") + c.profileWord + " "),
              std::string::npos)
        << newer;
    expectSameRotation(*c.surface, *record, c.what);
  }
}

TEST(AcisBuildRotationalSurfaces, RotationalSplinesRoundTripThroughSatAndSab) {
  for (const RotCase& c : rotCases()) {
    SCOPED_TRACE(c.what);
    AcisBuildContext context;
    KvResult status = eInvalidInput;
    ASSERT_NE(context.makeSurface(*c.surface, 1e-6, status), nullptr);
    for (int32_t version : {400, 700, 21200, 21800}) {
      SCOPED_TRACE(version);
      const std::string text = acistestfiles::write(context.document(), ACIS::kWordText | version);
      ACIS::File fromText;
      ASSERT_TRUE(acistestfiles::read(fromText, text)) << text;
      // Read back, the subtype keeps the line breaks it was read with (and a newer document
      // gains its header record); from then on the text stays the same byte for byte.
      const std::string again = acistestfiles::write(fromText, ACIS::kWordText | version);
      EXPECT_EQ(rotRecords(again), rotRecords(text));
      ACIS::File fromAgain;
      ASSERT_TRUE(acistestfiles::read(fromAgain, again));
      EXPECT_EQ(acistestfiles::write(fromAgain, ACIS::kWordText | version), again);
      ACIS::File fromBinary;
      ASSERT_TRUE(acistestfiles::read(
          fromBinary, acistestfiles::write(context.document(), ACIS::kWordBinary | version)));
      EXPECT_EQ(rotRecords(acistestfiles::write(fromBinary, ACIS::kWordText | version)),
                rotRecords(text));
      // The same document whichever way it came back.
      EXPECT_EQ(acistestfiles::write(fromBinary, ACIS::kWordBinary | version),
                acistestfiles::write(fromText, ACIS::kWordBinary | version));
      // What was read back is still the library surface.
      const auto* spline =
          dynamic_cast<const TableRecord*>(fromText.recordAt(fromText.recordCount() - 1));
      ASSERT_NE(spline, nullptr);
      expectSameRotation(*c.surface, *spline, c.what);
    }
  }
}

// A full turn closes the angle, periodically unless a pole stops the derivative across the seam
// (the dome's start on the axis, the pole at the low end of u); part of a turn leaves it open.
TEST(AcisBuildRotationalSurfaces, ClosuresAndPolesComeFromTheSurface) {
  const KvGePoint3d base(0, 0, 0);
  const KvGeCircArc3d arc(base, KvGeVector3d(0, -1, 0), KvGeVector3d(0, 0, 1), 2.0, 0.0,
                          kRotPi / 2);
  const KvGeSpunSurf dome(arc, base, KvGeVector3d(0, 0, 1));
  KvGeSpunSurf wedge(arc, base, KvGeVector3d(0, 0, 1));
  wedge.setAngles(0.0, 1.0);
  const KvGeSpunSurf band(rotCubicProfile(), base, KvGeVector3d(0, 0, 1));
  // From the equator up to the axis, and a half circle from axis to axis.
  const KvGeCircArc3d rising(base, KvGeVector3d(0, -1, 0), KvGeVector3d(1, 0, 0), 2.0, 0.0,
                             kRotPi / 2);
  const KvGeSpunSurf cap(rising, base, KvGeVector3d(0, 0, 1));
  const KvGeCircArc3d half(base, KvGeVector3d(0, -1, 0), KvGeVector3d(0, 0, 1), 2.0, 0.0, kRotPi);
  const KvGeSpunSurf ball(half, base, KvGeVector3d(0, 0, 1));
  const struct {
    const KvGeSurface* surface;
    const char* words;
  } cases[] = {
      {&dome, "OPEN CLOSED SINGULAR_LOW NON_SINGULAR"},
      {&wedge, "OPEN OPEN SINGULAR_LOW NON_SINGULAR"},
      {&band, "OPEN PERIODIC NON_SINGULAR NON_SINGULAR"},
      {&cap, "OPEN CLOSED SINGULAR_HIGH NON_SINGULAR"},
      {&ball, "OPEN CLOSED SINGULAR_BOTH NON_SINGULAR"},
  };
  for (const auto& c : cases) {
    AcisBuildContext context;
    KvResult status = eInvalidInput;
    ASSERT_NE(context.makeSurface(*c.surface, 1e-6, status), nullptr);
    const std::string text =
        rotTokens(acistestfiles::write(context.document(), ACIS::kWordText | 700));
    // The four words after the ranges of the save level "none".
    std::vector<std::string> tokens;
    for (size_t from = 0; from < text.size();) {
      size_t to = text.find(' ', from);
      if (to == std::string::npos) to = text.size();
      tokens.push_back(text.substr(from, to - from));
      from = to + 1;
    }
    std::string words;
    for (size_t k = 0; k < tokens.size(); ++k) {
      if (tokens[k] != "OPEN" && tokens[k] != "CLOSED" && tokens[k] != "PERIODIC" &&
          tokens[k] != "CLOSURE_UNSET")
        continue;
      for (size_t w = k; w < k + 4 && w < tokens.size(); ++w)
        words += (words.empty() ? "" : " ") + tokens[w];
      break;
    }
    EXPECT_EQ(words, c.words) << text;
  }
}

// ---- external surfaces -----------------------------------------------------------------------

// Every sample of the library surface lies on the record's surface.
void expectOnRecord(const KvGeSurface& surface, const TableRecord& record, double tolerance,
                    const char* what) {
  const std::unique_ptr<KvGeSurface> back = ACIS::surfaceOfRecord(record);
  ASSERT_NE(back, nullptr) << what;
  KvGeParamInterval u, v;
  surface.getEnvelope(u, v);
  const double u0 = u.boundedBelow ? u.lowerBound : -2, u1 = u.boundedAbove ? u.upperBound : 2;
  const double v0 = v.boundedBelow ? v.lowerBound : -2, v1 = v.boundedAbove ? v.upperBound : 2;
  for (int i = 0; i <= 5; ++i)
    for (int j = 0; j <= 5; ++j) {
      const KvGePoint3d p = surface.evalPoint(
          KvGePoint2d(u0 + (u1 - u0) * (i + 0.2) / 6, v0 + (v1 - v0) * (j + 0.3) / 7));
      EXPECT_LT(back->distanceTo(p), tolerance) << what << " " << i << " " << j;
    }
}

KvGeNurbSurface rotPatch() {
  KvArray<KvGePoint3d> points;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j)
      points.append(KvGePoint3d(i, j, 0.3 * std::sin(i + 2.0 * j)));
  return KvGeNurbSurface(3, 3, KvGe::kOpen, KvGe::kOpen, 5, 4, points, KvArray<double>(),
                         rotKnots({0, 0, 0, 0, 1, 2, 2, 2, 2}), rotKnots({0, 0, 0, 0, 1, 1, 1, 1}));
}

TEST(AcisBuildRotationalSurfaces, ExternalSurfacesBecomeTheRecordOfTheirAnalyticKind) {
  const KvGePlane plane(KvGePoint3d(1, 2, 3), KvGeVector3d(0, 1, 1));
  const KvGeSphere sphere(2.0, KvGePoint3d(1, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          -kRotPi / 2, kRotPi / 2, 0, 2 * kRotPi);
  const KvGeCylinder cylinder(1.5, KvGePoint3d(0, 1, 0), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), KvGeParamInterval(-1.0, 1.0), 0, 2 * kRotPi);
  const KvGeCone cone(0.8, 0.6, KvGePoint3d(0, 0, 1), 2.0, KvGeVector3d(0, 0, 1),
                      KvGeVector3d(1, 0, 0), KvGeParamInterval(-1.0, 0.0), 0, 2 * kRotPi);
  const KvGeEllipCylinder ellipticCylinder(1.0, 2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                           KvGeVector3d(1, 0, 0), KvGeParamInterval(0.0, 2.0), 0,
                                           2 * kRotPi);
  const KvGeEllipCone ellipticCone(0.8, 0.6, KvGePoint3d(0, 0, 1), 1.0, 2.0, KvGeVector3d(0, 0, 1),
                                   KvGeVector3d(1, 0, 0), KvGeParamInterval(-1.0, 0.0), 0,
                                   2 * kRotPi);
  const KvGeTorus torus(5, 1, KvGePoint3d(0, 0, 1), KvGeVector3d(0, 0, 1));
  const struct {
    const char* what;
    const KvGeSurface* surface;
    const char* typeName;
  } cases[] = {{"plane", &plane, "plane-surface"},
               {"sphere", &sphere, "sphere-surface"},
               {"cylinder", &cylinder, "cone-surface"},
               {"cone", &cone, "cone-surface"},
               {"elliptic cylinder", &ellipticCylinder, "cone-surface"},
               {"elliptic cone", &ellipticCone, "cone-surface"},
               {"torus", &torus, "torus-surface"}};
  for (const auto& c : cases) {
    for (bool bounded : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (bounded ? " bounded" : ""));
      ACIS::ABSurface_ExternalImpl adapter;
      adapter.set(const_cast<KvGeSurface*>(c.surface), nullptr, false);
      const KvGeExternalSurface external(static_cast<KvIGeExtSurface*>(&adapter),
                                         kExternalInterface, true);
      const KvGeExternalBoundedSurface trimmed(static_cast<KvIGeExtSurface*>(&adapter),
                                               kExternalInterface, true);
      const KvGeSurface& asked = bounded ? static_cast<const KvGeSurface&>(trimmed) : external;
      ASSERT_EQ(asked.kind(), bounded ? kExternalBoundedSurface : kExternalSurface);
      AcisBuildContext context;
      KvResult status = eInvalidInput;
      TableRecord* record = context.makeSurface(asked, 1e-6, status);
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(status, eOk);
      EXPECT_EQ(record->typeName(700), c.typeName);
      expectOnRecord(*c.surface, *record, 1e-9, c.what);
    }
  }
}

// A NURBS surface behind an external surface becomes the exact spline of its own net; an
// external surface of neither form goes as its NURBS approximation.
TEST(AcisBuildRotationalSurfaces, ExternalNurbsIsExactAndAnythingElseIsApproximated) {
  const KvGeNurbSurface patch = rotPatch();
  const KvGeSpunSurf spun(rotCubicProfile(), KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  for (bool bounded : {false, true}) {
    SCOPED_TRACE(bounded ? "bounded" : "unbounded");
    ACIS::ABSurface_ExternalImpl nurbsAdapter, spunAdapter;
    nurbsAdapter.set(const_cast<KvGeNurbSurface*>(&patch), nullptr, false);
    spunAdapter.set(const_cast<KvGeSpunSurf*>(&spun), nullptr, false);
    const auto wrap = [&](ACIS::ABSurface_ExternalImpl& adapter) -> std::unique_ptr<KvGeSurface> {
      if (bounded)
        return std::make_unique<KvGeExternalBoundedSurface>(static_cast<KvIGeExtSurface*>(&adapter),
                                                            kExternalInterface, true);
      return std::make_unique<KvGeExternalSurface>(static_cast<KvIGeExtSurface*>(&adapter),
                                                   kExternalInterface, true);
    };
    AcisBuildContext context;
    KvResult status = eInvalidInput;
    TableRecord* exact = context.makeSurface(*wrap(nurbsAdapter), 1e-6, status);
    ASSERT_NE(exact, nullptr);
    EXPECT_EQ(status, eOk);
    const std::unique_ptr<KvGeNurbSurface> net = ACIS::splineApproxNurbs(*exact);
    ASSERT_NE(net, nullptr);
    // The same control points, one for one.
    ASSERT_EQ(net->numControlPointsInU(), 5);
    ASSERT_EQ(net->numControlPointsInV(), 4);
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 4; ++j)
        EXPECT_EQ(net->controlPointAt(i, j), patch.controlPointAt(i, j)) << i << " " << j;

    status = eInvalidInput;
    TableRecord* approximated = context.makeSurface(*wrap(spunAdapter), 1e-4, status);
    ASSERT_NE(approximated, nullptr);
    EXPECT_EQ(status, eOk);
    EXPECT_EQ(approximated->typeName(700), "spline-surface");
    const std::string text =
        rotTokens(acistestfiles::write(context.document(), ACIS::kWordText | 700));
    EXPECT_EQ(text.find("rotsur"), std::string::npos) << text;
    expectOnRecord(spun, *approximated, 1e-3, "spun behind an adapter");
  }
}

// An adapter that says it is a plane whatever it wraps.
class RotPlaneClaimingAdapter : public ACIS::ABSurface_ExternalImpl {
 public:
  bool isPlane() const override { return true; }
};

// The record is made from the surface handed out, never from the answer alone: a sphere behind
// a plane's answer is no plane record but the sphere's approximation.
TEST(AcisBuildRotationalSurfaces, AnAnswerTheHandedOutSurfaceBeliesMakesNoAnalyticRecord) {
  const KvGeSphere sphere(2.0, KvGePoint3d(1, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          -kRotPi / 2, kRotPi / 2, 0, 2 * kRotPi);
  RotPlaneClaimingAdapter adapter;
  adapter.set(const_cast<KvGeSphere*>(&sphere), nullptr, false);
  // Borrowed, so that the wrapper asks this adapter and not a copy of its base class.
  const KvGeExternalSurface external(static_cast<KvIGeExtSurface*>(&adapter), kExternalInterface,
                                     false);
  ASSERT_TRUE(external.isPlane());
  AcisBuildContext context;
  EXPECT_EQ(context.makeSurfaceFromExternal(external, 1e-4), nullptr);
  KvResult status = eInvalidInput;
  TableRecord* record = context.makeSurface(external, 1e-4, status);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(status, eOk);
  EXPECT_EQ(record->typeName(700), "spline-surface");
  expectOnRecord(sphere, *record, 1e-3, "sphere behind a plane's answer");
}

// An external surface that answers nothing and hands out nothing makes no record.
TEST(AcisBuildRotationalSurfaces, AnEmptyExternalSurfaceMakesNoRecord) {
  const KvGeExternalSurface nothing;
  AcisBuildContext context;
  KvResult status = eOk;
  EXPECT_EQ(context.makeSurface(nothing, 1e-6, status), nullptr);
  EXPECT_EQ(status, eInvalidInput);
  EXPECT_EQ(context.document().recordCount(), 0);
}

// A tolerance that is no number makes nothing, not even the profile's record on the way.
TEST(AcisBuildRotationalSurfaces, RefusesAToleranceThatIsNotFinite) {
  const KvGeSpunSurf spun(rotCubicProfile(), KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  for (double tolerance : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    AcisBuildContext context;
    KvResult status = eOk;
    EXPECT_EQ(context.makeSurface(spun, tolerance, status), nullptr);
    EXPECT_EQ(status, eInvalidInput);
    EXPECT_EQ(context.document().recordCount(), 0);
  }
}

}  // namespace acisbuildrotationalsurfacestest
namespace acisbuildrotationalsurfacestest {

// The text from the first exact curve's opening brace to its closing one, with its line breaks
// but not the indent of its depth.
std::string rotExactCurveText(const std::string& text) {
  const size_t from = text.find("{ exact");
  const size_t to = from == std::string::npos ? from : text.find('}', from);
  if (to == std::string::npos) return "(none) " + text;
  std::string lines;
  for (char c : text.substr(from, to + 1 - from))
    if (c != '\t') lines += c;
  return lines;
}

TEST(AcisBuildRotationalSurfaces, AProfileIsWrittenAsTheDocumentWritesThatCurveAnywhere) {
  // The profile is the curve the builder made, not a copy read back from text: its exact curve
  // stands in the surface as it stands in a curve record of its own.
  const KvGeNurbCurve3d cubic = rotCubicProfile();
  ACIS::File single;
  ASSERT_NE(ACIS::Curve::createFromGe(single, cubic, 1e-6), nullptr);
  const KvGeSpunSurf spun(cubic, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  AcisBuildContext context;
  KvResult status = eInvalidInput;
  ASSERT_NE(context.makeSurface(spun, 1e-6, status), nullptr);
  for (int32_t version : {700, 21800}) {
    SCOPED_TRACE(version);
    const std::string own = rotExactCurveText(acistestfiles::write(single, version));
    EXPECT_NE(own.find('\n'), std::string::npos) << own;
    EXPECT_EQ(rotExactCurveText(acistestfiles::write(context.document(), version)), own);
  }
}

}  // namespace acisbuildrotationalsurfacestest

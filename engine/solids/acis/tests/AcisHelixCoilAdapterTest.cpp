#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>

#include "AcisEntity.h"
#include "AcisFile.h"
#include "AcisHelix.h"
#include "AcisRecordGeometry.h"
#include "AcisStreams.h"
#include "AcisSubtype.h"
#include "AcisSurfaceAdapters.h"
#include "AcisTestFiles.h"
#include "KvArray.h"
#include "KvError.h"
#include "KvGeEntityKind.h"
#include "KvGeErrorRecorder.h"
#include "KvGeExternalSurface.h"
#include "KvGeNotImplemented.h"
#include "KvGePlane.h"
#include "KvGePointOnSurface.h"
#include "KvGeSurface.h"
#include "KvString.h"

namespace acishelixcoiladaptertest {

using ACIS::File;
using ACIS::Helix_spl_circ_ExternalImpl;

constexpr double kCoilPi = std::numbers::pi;

// The coil's fields: the helix frame, taper, tube radius and ranges.
struct CoilSpec {
  KvGeVector3d root{1, -2, 0.5};
  KvGeVector3d radius{3, 0, 0};
  KvGeVector3d normal{0, 3, 0};
  KvGeVector3d axis{0, 0, 2};
  double taper = 0.1;
  double rho = 0.5;
  double uLower = -kCoilPi, uUpper = kCoilPi;
  double vLower = 0, vUpper = 4 * kCoilPi;
};

std::string coilNumber(double x) { return ACIS::formatDouble17(x); }
std::string coilVector(const KvGeVector3d& v) {
  return coilNumber(v.x) + " " + coilNumber(v.y) + " " + coilNumber(v.z);
}

std::string coilDocument(const CoilSpec& c, const char* name = "helix_spl_circ") {
  const std::string u = "F " + coilNumber(c.uLower) + " F " + coilNumber(c.uUpper);
  const std::string v = "F " + coilNumber(c.vLower) + " F " + coilNumber(c.vUpper);
  const std::string tail = std::string(name) == "helix_spl_circ" ? coilNumber(c.rho) : "0 0 1";
  return "21500 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n"
         "asmheader $-1 -1 @12 208.0.4.7009 #\r\nbody $-1 -1 $-1 $-1 $-1 $-1 #\r\n"
         "spline-surface $-1 -1 $-1 forward { " +
         std::string(name) + " 21201 " + u + " " + v +
         (std::string(name) == "helix_spl_circ" ? " 0 " : " ") + v + " " + coilVector(c.root) +
         " " + coilVector(c.radius) + " " + coilVector(c.normal) + " " + coilVector(c.axis) + " " +
         coilNumber(c.taper) + " 0 0 1 null_surface null_surface nullbs nullbs " + tail +
         " } I I I I #\r\nEnd-of-ACIS-data \r\n";
}

ACIS::SUBTYPE_OBJECT* coilSubtype(const File& file) {
  const auto* record =
      dynamic_cast<const ACIS::TableRecord*>(file.recordAt(file.recordCount() - 1));
  if (!record) return nullptr;
  for (size_t f = 0; f < record->schema().fields.size(); ++f) {
    const ACIS::FieldValue& v = record->field(f);
    if (v.extra && v.extra->subtype) return v.extra->subtype;
  }
  return nullptr;
}

// The rotation of x by the angle about the unit axis k (Rodrigues).
KvGeVector3d coilRotate(const KvGeVector3d& x, const KvGeVector3d& k, double angle) {
  return x * std::cos(angle) + k.cross(x) * std::sin(angle) +
         k * (k.dotProduct(x) * (1 - std::cos(angle)));
}

// The coil point from its definition: the profile circle in the plane of r and a (normal U)
// about root + r, turned with the helix by v about the axis (the sense that takes r towards U),
// risen by v/2 pi turns and grown along the turned radius by the taper.
KvGePoint3d coilOracle(const CoilSpec& c, double u, double v) {
  const KvGeVector3d k = c.axis * (1 / c.axis.length());
  const KvGeVector3d n = c.normal * (1 / c.normal.length());
  const double handed = k.cross(c.radius).dotProduct(n) > 0 ? 1 : -1;
  const KvGeVector3d onCircle = c.radius + (k * std::cos(u) + n.cross(k) * std::sin(u)) * c.rho;
  const double angle = handed * v;
  return KvGePoint3d(0, 0, 0) + c.root + coilRotate(onCircle, k, angle) +
         c.axis * (v / (2 * kCoilPi)) +
         coilRotate(c.radius, k, angle) * (v * c.taper / (2 * kCoilPi));
}

struct CoilFixture {
  explicit CoilFixture(const CoilSpec& c) : spec(c) {
    EXPECT_TRUE(acistestfiles::read(file, coilDocument(c)));
    subtype = coilSubtype(file);
    EXPECT_NE(subtype, nullptr);
    adapter.set(subtype, nullptr, false);
  }
  CoilSpec spec;
  File file;
  ACIS::SUBTYPE_OBJECT* subtype = nullptr;
  Helix_spl_circ_ExternalImpl adapter;
};

void coilNear(const KvGeVector3d& a, const KvGeVector3d& b, double tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST(AcisHelixCoilAdapter, ClosedInUOnlyOverAFullTurnOfTheCircle) {
  const struct {
    double lower, upper;
    bool closed;
  } cases[] = {{-kCoilPi, kCoilPi, true},
               {0, kCoilPi, false},
               {0, 2 * kCoilPi, true},
               {1, 1 + 2 * kCoilPi - 1e-9, false},
               {-0.5, 3 * kCoilPi, false},
               // A range that runs backwards still spans one turn.
               {kCoilPi, -kCoilPi, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.upper);
    CoilSpec spec;
    spec.uLower = c.lower;
    spec.uUpper = c.upper;
    CoilFixture coil(spec);
    EXPECT_TRUE(coil.adapter.isDefined());
    EXPECT_EQ(coil.adapter.isClosedInU(kvgeDefaultTolerance), c.closed);
    EXPECT_FALSE(coil.adapter.isClosedInV(kvgeDefaultTolerance));
    KvGeParamInterval u, v;
    coil.adapter.getEnvelope(u, v);
    EXPECT_EQ(u.lowerBound, c.lower);
    EXPECT_EQ(u.upperBound, c.upper);
    EXPECT_EQ(v.upperBound, spec.vUpper);
  }
}

TEST(AcisHelixCoilAdapter, PointsAndFirstDerivativesMatchTheCoilAndItsDifferences) {
  CoilSpec left;
  left.normal = KvGeVector3d(0, -3, 0);
  CoilSpec tilted;
  tilted.radius = KvGeVector3d(0, 2, 0);
  tilted.normal = KvGeVector3d(0, 0, 2);
  tilted.axis = KvGeVector3d(1.5, 0, 0);
  tilted.taper = -0.05;
  tilted.rho = 0.3;
  for (const CoilSpec& spec : {CoilSpec(), left, tilted}) {
    CoilFixture coil(spec);
    std::mt19937 random(122);
    std::uniform_real_distribution<double> us(-3, 3), vs(0.1, 4 * kCoilPi - 0.1);
    for (int i = 0; i < 40; ++i) {
      const double u = us(random), v = vs(random);
      SCOPED_TRACE(std::to_string(u) + " " + std::to_string(v));
      KvArray<KvGeVector3d> d;
      KvGeVector3d normal;
      const KvGePoint3d p = coil.adapter.evalPoint(KvGePoint2d(u, v), 1, d, normal);
      coilNear(p - KvGePoint3d(0, 0, 0), coilOracle(spec, u, v) - KvGePoint3d(0, 0, 0), 1e-12);
      ASSERT_EQ(d.length(), 2);
      const double h = 1e-6;
      const KvGeVector3d du =
          (coilOracle(spec, u + h, v) - coilOracle(spec, u - h, v)) * (1 / (2 * h));
      const KvGeVector3d dv =
          (coilOracle(spec, u, v + h) - coilOracle(spec, u, v - h)) * (1 / (2 * h));
      coilNear(d[0], du, 1e-7);
      coilNear(d[1], dv, 1e-7);
      const KvGeVector3d n = du.cross(dv) * (1 / du.cross(dv).length());
      coilNear(normal, n, 1e-7);
      // Order 0 evaluates the same point and leaves no derivatives.
      KvArray<KvGeVector3d> none;
      KvGeVector3d normal0;
      EXPECT_TRUE(coil.adapter.evalPoint(KvGePoint2d(u, v), 0, none, normal0).isEqualTo(p));
      EXPECT_EQ(none.length(), 0);
      coilNear(normal0, normal, 0);
      EXPECT_TRUE(coil.adapter.evalPoint(KvGePoint2d(u, v)).isEqualTo(p));
    }
    // The reversed adapter turns its normal.
    KvArray<KvGeVector3d> d;
    KvGeVector3d forward, reversed;
    coil.adapter.evalPoint(KvGePoint2d(0.3, 1), 1, d, forward);
    coil.adapter.flipNormal();
    EXPECT_TRUE(coil.adapter.isNormalFlipped());
    coil.adapter.evalPoint(KvGePoint2d(0.3, 1), 1, d, reversed);
    coilNear(reversed, -forward, 0);
  }
}

TEST(AcisHelixCoilAdapter, TheParameterOfAnEvaluatedPointIsItsOwn) {
  CoilSpec wide;
  wide.vLower = -2 * kCoilPi;
  wide.vUpper = 6 * kCoilPi;
  for (const CoilSpec& spec : {CoilSpec(), wide}) {
    CoilFixture coil(spec);
    std::mt19937 random(1222);
    std::uniform_real_distribution<double> us(-3, 3), vs(spec.vLower + 0.01, spec.vUpper - 0.01);
    for (int i = 0; i < 60; ++i) {
      const KvGePoint2d uv(us(random), vs(random));
      SCOPED_TRACE(std::to_string(uv.x) + " " + std::to_string(uv.y));
      const KvGePoint3d p = coil.adapter.evalPoint(uv);
      const KvGePoint2d back = coil.adapter.paramOf(p, kvgeDefaultTolerance);
      EXPECT_NEAR(back.x, uv.x, 1e-9);
      EXPECT_NEAR(back.y, uv.y, 1e-9);
      KvGePoint2d on;
      EXPECT_TRUE(coil.adapter.isOn(p, on, kvgeDefaultTolerance));
      // A point off the tube is not on it.
      const KvGePoint3d off = p + KvGeVector3d(0, 0, 0.2);
      EXPECT_FALSE(coil.adapter.isOn(off, on, kvgeDefaultTolerance));
    }
  }
}

std::u16string coilMessage(const std::function<void()>& call) {
  try {
    call();
  } catch (const KvError_GeNotImplemted& e) {
    const KvString d = e.description();
    return std::u16string(d.c_str());
  }
  return u"";
}

TEST(AcisHelixCoilAdapter, AnswersItsKindAndRaisesWhatItDoesNotImplement) {
  CoilFixture coil{CoilSpec()};
  Helix_spl_circ_ExternalImpl& a = coil.adapter;
  EXPECT_EQ(a.externalSurfaceKind(), 0);
  EXPECT_EQ(a.kind(), 48);
  EXPECT_TRUE(a.isOfKind(48));
  EXPECT_FALSE(a.isOfKind(kExternalBoundedSurface));
  for (bool answer : {a.isPlane(), a.isSphere(), a.isCylinder(), a.isCone(), a.isEllipCylinder(),
                      a.isEllipCone(), a.isTorus(), a.isOwnerOfSurface()})
    EXPECT_FALSE(answer);
  EXPECT_THROW(a.isNurbs(), KvResult);
  KvGePoint3d projection;
  EXPECT_FALSE(a.project(KvGePoint3d(0, 0, 0), projection, kvgeDefaultTolerance));
  KvGeSurface* none = nullptr;
  EXPECT_FALSE(a.getGeSurface(none));
  EXPECT_EQ(none, nullptr);

  ACIS::ABSurface_ExternalImpl foreign;
  const KvGePoint3d p(1, 2, 3);
  KvGePointOnSurface onSurface;
  const struct {
    std::function<void()> call;
    const char16_t* method;
  } rows[] = {
      {[&] {
         KvArray<KvGeVector3d> d;
         a.evalPoint(KvGePoint2d(0, 0), 2, d);
       },
       u"ACIS::Helix_spl_circ_ExternalImpl::evalPoint"},
      {[&] { a.closestPointTo(p, kvgeDefaultTolerance); },
       u"ACIS::Helix_spl_circ_ExternalImpl::closestPointTo"},
      {[&] { a.distanceTo(p, kvgeDefaultTolerance); },
       u"ACIS::Helix_spl_circ_ExternalImpl::distanceTo"},
      {[&] { a.getClosestPointTo(p, onSurface, kvgeDefaultTolerance); },
       u"ACIS::Helix_spl_circ_ExternalImpl::getClosestPointTo"},
      {[&] { a = static_cast<const KvIGeExternalSurface&>(foreign); },
       u"ACIS::Helix_spl_circ_ExternalImpl::operator ="},
      {[&] {
         Helix_spl_circ_ExternalImpl other;
         other.set(coil.subtype, nullptr, true);
       },
       u"ACIS::Helix_spl_circ_ExternalImpl::set"},
      {[&] { a.setToOwnSurface(); }, u"ACIS::Helix_spl_circ_ExternalImpl::set"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(coilMessage(r.call), std::u16string(u"Not implemented yet method ") + r.method +
                                       u" for Ge type kExternalSurface");
  EXPECT_FALSE(a.isOwnerOfSurface());

  // A returning handler: the operations go on with their neutral answers.
  KvGeErrorRecorder recorder;
  EXPECT_EQ(a.closestPointTo(p, kvgeDefaultTolerance), KvGePoint3d(0, 0, 0));
  EXPECT_EQ(a.distanceTo(p, kvgeDefaultTolerance), -1.0);
  KvArray<KvGeVector3d> d;
  const KvGePoint3d moved = a.evalPoint(KvGePoint2d(0.5, 1.5), 2, d);
  EXPECT_TRUE(moved.isEqualTo(coilOracle(coil.spec, 0.5, 1.5)));
  EXPECT_EQ(d.length(), 2);
  a.flipNormal();
  a = static_cast<const KvIGeExternalSurface&>(foreign);
  EXPECT_TRUE(a.isNormalFlipped());
  EXPECT_TRUE(a.isDefined());
  EXPECT_EQ(KvGeErrorRecorder::codes().size(), 4u);
}

TEST(AcisHelixCoilAdapter, CopiesAndAssignmentsKeepTheCoilAndFlags) {
  CoilFixture coil{CoilSpec()};
  coil.adapter.flipNormal();
  const std::unique_ptr<KvIGeExtSurface> copied(coil.adapter.copy());
  auto* copy = dynamic_cast<Helix_spl_circ_ExternalImpl*>(copied.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->isNormalFlipped());
  EXPECT_FALSE(copy->isOwnerOfSurface());
  const KvGePoint2d uv(0.25, 2.5);
  EXPECT_TRUE(copy->evalPoint(uv).isEqualTo(coil.adapter.evalPoint(uv)));
  Helix_spl_circ_ExternalImpl assigned;
  EXPECT_FALSE(assigned.isDefined());
  EXPECT_THROW(assigned.evalPoint(uv), KvError);
  assigned = static_cast<const KvIGeExternalSurface&>(coil.adapter);
  EXPECT_TRUE(assigned.isNormalFlipped());
  EXPECT_TRUE(assigned.evalPoint(uv).isEqualTo(coilOracle(coil.spec, 0.25, 2.5)));
}

TEST(AcisHelixCoilAdapter, TheCoilIsABoundedExternalSurfaceTheLineIsNot) {
  CoilFixture coil{CoilSpec()};
  const std::unique_ptr<KvGeSurface> surface = coil.subtype->geSurface();
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->kind(), kExternalBoundedSurface);
  const auto& bounded = static_cast<const KvGeExternalBoundedSurface&>(*surface);
  EXPECT_EQ(bounded.externalSurfaceKind(), 0);
  for (const KvGePoint2d uv : {KvGePoint2d(0, 0), KvGePoint2d(1, 2), KvGePoint2d(-2.5, 11)})
    EXPECT_TRUE(surface->evalPoint(uv).isEqualTo(coilOracle(coil.spec, uv.x, uv.y)));
  // The record's surface is the coil itself.
  const auto* record =
      dynamic_cast<const ACIS::TableRecord*>(coil.file.recordAt(coil.file.recordCount() - 1));
  ASSERT_NE(record, nullptr);
  const std::unique_ptr<KvGeSurface> ofRecord = ACIS::surfaceOfRecord(*record);
  ASSERT_NE(ofRecord, nullptr);
  EXPECT_TRUE(ofRecord->evalPoint(KvGePoint2d(0.7, 5)).isEqualTo(coilOracle(coil.spec, 0.7, 5)));
  // The helix line surface has no library surface of its own.
  File line;
  ASSERT_TRUE(acistestfiles::read(line, coilDocument(CoilSpec(), "helix_spl_line")));
  ACIS::SUBTYPE_OBJECT* lineSubtype = coilSubtype(line);
  ASSERT_NE(lineSubtype, nullptr);
  EXPECT_EQ(lineSubtype->geSurface(), nullptr);
  // Nor has a coil without a tube radius.
  CoilSpec flat;
  flat.rho = 0;
  CoilFixture degenerate(flat);
  EXPECT_EQ(degenerate.subtype->geSurface(), nullptr);
  EXPECT_THROW(degenerate.adapter.evalPoint(KvGePoint2d(0, 0)), KvError);
}

}  // namespace acishelixcoiladaptertest

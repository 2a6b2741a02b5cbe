// What the angular recomputors measure and write: the two-line angle for parallel lines and for
// an arc point on a line, tolerances given in the angle's unit, and the text override.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include "KvAngularDimRecomputor.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbDimVarSet.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvRecomputeDimTestSupport.h"
#include "KvString.h"

namespace kvangulardimtexttest {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTol = 1e-9;

KvGePoint3d pt(double x, double y) { return KvGePoint3d(x, y, 0); }

// Line 1 from p13 to p14, line 2 from p15 to p10, the arc through p16; in the XY plane.
struct TwoLines : Kv2LineAngularDimRecomputor {
  TwoLines(const KvGePoint3d& p13, const KvGePoint3d& p14, const KvGePoint3d& p15,
           const KvGePoint3d& p10, const KvGePoint3d& p16) {
    normal = KvGeVector3d(0, 0, 1);
    sidePoint1 = p13;
    sidePoint2 = p14;
    vertexPoint = p15;
    dimLinePoint = p10;
    arcPoint = p16;
  }
};

std::string angleText(double measurement, const std::function<void(KvDbDimVarSet&)>& change,
                      const char16_t* override = u"") {
  KvDbDimVarSet v;
  v.dimtolj = 0;
  v.dimazin = 0;
  change(v);
  Kv3PointAngularDimRecomputor recomputor;
  recomputor.measurement = measurement;
  recomputor.textOverride = KvString(override);
  KvString out;
  recomputor.composeDimensionText(out, v);
  return std::string(out.toAnsi());
}

class AngularDimMeasure : public KvRecomputeDimTest {};

}  // namespace

// Parallel lines meet nowhere: the vertex is the first line's end when the second line starts or
// ends there, and the angle is 0 or a half turn.
TEST_F(AngularDimMeasure, ParallelLinesMeetAtTheEndOfTheFirst) {
  TwoLines r(pt(0, 0), pt(1, 0), pt(3, 0), pt(1, 0), pt(2, 1));
  KvGePoint3d vertex;
  KvGeVector3d a, b;
  double radius;
  int swaps;
  r.findVertexAndSides(vertex, a, b, radius, swaps);
  EXPECT_EQ(vertex, pt(1, 0));
  EXPECT_NEAR(radius, std::sqrt(2.0), kTol);
  r.computeMeasurement(*KvDbDimStyleTableRecord::createInstance());
  EXPECT_TRUE(std::fabs(r.measurement) < kTol || std::fabs(r.measurement - kPi) < kTol)
      << r.measurement;
  // Not at the first line's end: its start.
  TwoLines other(pt(0, 0), pt(1, 0), pt(3, 2), pt(5, 2), pt(2, 1));
  other.findVertexAndSides(vertex, a, b, radius, swaps);
  EXPECT_EQ(vertex, pt(0, 0));
}

// An arc point on one of the lines is nudged off it (clockwise off the first side found,
// counter-clockwise off the second), so one of the two angles next to that line is measured,
// never 0. Lines along +X and at 60 degrees: an arc point on either line is turned off it into
// the obtuse angle; one between them measures the acute one.
TEST_F(AngularDimMeasure, AnArcPointOnALineMeasuresAnAdjacentAngle) {
  const KvGePoint3d slope = pt(std::cos(kPi / 3), std::sin(kPi / 3));
  const struct {
    KvGePoint3d arc;
    double angle;
  } cases[] = {{pt(2, 0), 2 * kPi / 3},
               {pt(-2, 0), 2 * kPi / 3},
               {pt(2 * slope.x, 2 * slope.y), 2 * kPi / 3},
               {pt(1, 0.5), kPi / 3}};
  for (const auto& c : cases) {
    TwoLines r(pt(0, 0), pt(1, 0), slope, pt(0, 0), c.arc);
    r.computeMeasurement(*KvDbDimStyleTableRecord::createInstance());
    EXPECT_NEAR(r.measurement, c.angle, kTol) << c.arc.x << " " << c.arc.y;
  }
}

// Deviations are given in the angle's unit: a degree for decimal degrees, a radian for radians.
TEST(AngularDimText, TolerancesInTheUnitOfTheAngle) {
  const struct {
    int16_t unit, adec;
    const char* text;
  } cases[] = {
      {0, 0, "45%%d%%p1%%d"},
      {3, 2, "0.79r%%p1.00r"},
      {2, 0, "50g%%p1g"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(angleText(kPi / 4,
                        [&](KvDbDimVarSet& v) {
                          v.dimaunit = c.unit;
                          v.dimadec = c.adec;
                          v.dimtol = 1;
                          v.dimtp = v.dimtm = 1.0;
                        }),
              c.text);
  }
}

// An override without "<>" stands as written, without the DIMTOLJ prefix; each "<>" of one that
// holds it becomes the prefixed measurement.
TEST(AngularDimText, TheOverrideAndTheJustificationPrefix) {
  auto withTolj = [](KvDbDimVarSet& v) {
    v.dimaunit = 0;
    v.dimadec = 0;
    v.dimtolj = 1;
  };
  EXPECT_EQ(angleText(kPi / 4, withTolj, u"abc"), "abc");
  EXPECT_EQ(angleText(kPi / 4, withTolj, u"<> x <>"), "\\A1;45%%d x \\A1;45%%d");
  EXPECT_EQ(angleText(kPi / 4, withTolj), "\\A1;45%%d");
}

}  // namespace kvangulardimtexttest

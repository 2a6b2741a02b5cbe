// What a curve record answers about its own parameterisation: its kind, where it starts and ends,
// whether and by how much it repeats, and the parameter of a point, which must lead back to the
// point the record gives at that parameter.
#include "AcisCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "AcisCurveGeometry.h"
#include "AcisFile.h"
#include "AcisNamedDefinition.h"
#include "AcisStreams.h"
#include "AcisRecordGeometry.h"
#include "AcisTopologyBuilder.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEntityKind.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"

namespace aciscurvequeriestest {

using ACIS::Curve;
using ACIS::File;
using ACIS::TableRecord;

constexpr double kTwoPi = 6.283185307179586;
constexpr double kInf = std::numeric_limits<double>::infinity();

void set3(double* out, double x, double y, double z) { out[0] = x, out[1] = y, out[2] = z; }

// An ellipse centred at (1, 2, 3) in the plane z = 3, major axis 2 along x.
TableRecord* ellipse(File& file, double ratio) {
  TableRecord* r = ACIS::makeRecord(file, "ellipse-curve");
  set3(r->field(1).numbers, 1, 2, 3);
  set3(r->field(2).numbers, 0, 0, 1);
  set3(r->field(3).numbers, 2, 0, 0);
  r->field(4).numbers[0] = ratio;
  return r;
}

TableRecord* straight(File& file, bool bounded) {
  TableRecord* r = ACIS::makeRecord(file, "straight-curve");
  set3(r->field(1).numbers, 1, 0, 0);
  set3(r->field(2).numbers, 0, 2, 0);
  if (bounded) {
    ACIS::Interval& range = r->field(3).interval;
    range.lower = -1.5;
    range.upper = 4;
    range.boundedBelow = range.boundedAbove = true;
  }
  return r;
}

// A cubic over knots [1, 4], made an intersection curve, reversed or not.
TableRecord* intcurve(File& file, bool reversed) {
  const double knots[] = {1, 1, 1, 1, 2.5, 4, 4, 4, 4};
  const KvGePoint3d points[] = {{0, 0, 0}, {1, 2, 0}, {3, 3, 1}, {4, 1, 2}, {6, 0, 2}};
  const KvGeNurbCurve3d nurbs(3, 9, knots, 5, points, nullptr, false);
  TableRecord* r = Curve::createFromGe(file, nurbs, 0.01);
  r->field(1).logical = reversed;
  return r;
}

TEST(AcisCurveQueries, EachRecordAnswersItsKindAndParameterisation) {
  File file;
  file.version = 700;
  struct Case {
    const char* what;
    TableRecord* curve;
    int32_t kind;
    double start, end;
    bool periodic;
    double period;
  };
  const Case cases[] = {
      {"unbounded straight", straight(file, false), 0, -kInf, kInf, false, 0},
      {"bounded straight", straight(file, true), 0, -1.5, 4, false, 0},
      {"ellipse", ellipse(file, 0.5), 1, 0, kTwoPi, true, kTwoPi},
      // Radii 2 and 2 (1 - 1e-12): equal within 1e-10, a circle.
      {"nearly round ellipse", ellipse(file, 1 - 1e-12), 2, 0, kTwoPi, true, kTwoPi},
      {"round ellipse", ellipse(file, 1.0), 2, 0, kTwoPi, true, kTwoPi},
      // Radii 2 and 1.9999999: 1e-7 apart, still an ellipse.
      {"barely oval ellipse", ellipse(file, 1 - 5e-8), 1, 0, kTwoPi, true, kTwoPi},
      {"intersection curve", intcurve(file, false), 3, 1, 4, false, 3},
      // Reversed, the curve runs on negated parameters.
      {"reversed intersection curve", intcurve(file, true), 3, -4, -1, false, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Curve::curveKind(*c.curve), c.kind) << c.what;
    EXPECT_DOUBLE_EQ(Curve::startParam(*c.curve), c.start) << c.what;
    EXPECT_DOUBLE_EQ(Curve::endParam(*c.curve), c.end) << c.what;
    EXPECT_EQ(Curve::isPeriodic(*c.curve), c.periodic) << c.what;
    EXPECT_DOUBLE_EQ(Curve::period(*c.curve), c.period) << c.what;
  }
}

TEST(AcisCurveQueries, TheParameterOfAPointLeadsBackToIt) {
  File file;
  file.version = 700;
  struct Case {
    const char* what;
    TableRecord* curve;
    double t;
  };
  const Case cases[] = {
      {"straight", straight(file, false), -2.25},
      {"ellipse", ellipse(file, 0.5), 4.0},
      {"circle", ellipse(file, 1.0), 0.75},
      {"intersection curve", intcurve(file, false), 3.2},
      {"reversed intersection curve", intcurve(file, true), -1.7},
  };
  for (const Case& c : cases) {
    KvGePoint3d p;
    ASSERT_TRUE(ACIS::curvePointAt(*c.curve, c.t, p)) << c.what;
    EXPECT_NEAR(Curve::paramOf(*c.curve, p), c.t, 1e-7) << c.what;
  }
  // Hand-computed: (1, 0, 0) + t (0, 2, 0) meets (7, 5, -1) nearest at t = 2.5; the ellipse of
  // radii 2 and 1 about (1, 2, 3) has the point (1, 3, 3) at a quarter turn.
  EXPECT_DOUBLE_EQ(Curve::paramOf(*cases[0].curve, KvGePoint3d(7, 5, -1)), 2.5);
  EXPECT_NEAR(Curve::paramOf(*cases[1].curve, KvGePoint3d(1, 3, 3)), kTwoPi / 4, 1e-12);
  // Below the major axis the angle is given in [0, 2 pi), not negative.
  EXPECT_NEAR(Curve::paramOf(*cases[1].curve, KvGePoint3d(1, 1, 3)), 3 * kTwoPi / 4, 1e-12);
}

TEST(AcisCurveQueries, CurvesWithoutParametersAndOtherRecordsThrow) {
  File file;
  file.version = 700;
  struct Case {
    const char* what;
    TableRecord* record;
    int32_t code;
  };
  TableRecord* noDirection = straight(file, false);
  set3(noDirection->field(2).numbers, 0, 0, 0);
  TableRecord* flatEllipse = ellipse(file, 0.0);
  TableRecord* bare = ACIS::makeRecord(file, "intcurve-curve");
  const Case cases[] = {
      {"straight of zero direction", noDirection, 5},
      {"ellipse of zero ratio", flatEllipse, 5},
      {"intersection curve without approximation", bare, 6},
      {"point record", ACIS::makeRecord(file, "point"), 13},
  };
  for (const Case& c : cases) {
    try {
      Curve::paramOf(*c.record, KvGePoint3d(1, 2, 3));
      ADD_FAILURE() << c.what << " gave a parameter";
    } catch (const ACIS::ABException& e) {
      EXPECT_EQ(e.code(), c.code) << c.what;
    }
  }
  EXPECT_EQ(Curve::curveKind(*bare), 3);
  EXPECT_THROW(Curve::startParam(*bare), ACIS::ABException);
  EXPECT_THROW(Curve::period(*bare), ACIS::ABException);
}

// An ellipse definition standing inline is a library circle when its radii agree, an
// elliptical arc otherwise, over its range where that is bounded and a full turn where not.
TEST(AcisCurveQueries, InlineEllipsesOfEqualRadiiAreLibraryCircles) {
  struct Case {
    const char* tokens;
    int32_t kind;
    double start, end;
  } cases[] = {
      {"ellipse 1 2 3 0 0 1 2 0 0 1 I I", kCircArc3d, 0, kTwoPi},
      {"ellipse 1 2 3 0 0 1 2 0 0 -1 I I", kCircArc3d, 0, kTwoPi},
      {"ellipse 1 2 3 0 0 1 2 0 0 1 F 0.5 F 2", kCircArc3d, 0.5, 2},
      {"ellipse 1 2 3 0 0 1 2 0 0 0.5 I I", kEllipArc3d, 0, kTwoPi},
      {"ellipse 1 2 3 0 0 1 2 0 0 0.5 F -1 F 1", kEllipArc3d, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tokens);
    File file;
    ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(c.tokens),
                               std::strlen(c.tokens), 700);
    ACIS::NamedDefinition definition(false);
    definition.read(&file, in);
    const std::unique_ptr<KvGeCurve3d> curve = ACIS::geCurveOf(definition);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->kind(), c.kind);
    KvGeParamInterval range;
    curve->getInterval(range);
    EXPECT_NEAR(range.lowerBound, c.start, 1e-12);
    EXPECT_NEAR(range.upperBound, c.end, 1e-12);
    // The parameter is the angle from the major axis towards normal x major.
    const double ratio = c.kind == kCircArc3d ? 1 : 0.5;
    for (const double t : {c.start, (c.start + c.end) / 2, c.end})
      EXPECT_TRUE(curve->evalPoint(t).isEqualTo(
          KvGePoint3d(1 + 2 * std::cos(t), 2 + 2 * ratio * std::sin(t), 3)))
          << t;
  }
}

}  // namespace aciscurvequeriestest

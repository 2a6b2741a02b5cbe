// What a curve record answers about its own parameterisation: its kind, where it starts and ends,
// whether and by how much it repeats, and the parameter of a point, which must lead back to the
// point the record gives at that parameter.
#include "AcisCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "AcisCurveGeometry.h"
#include "AcisEdgeCurve.h"
#include "AcisFile.h"
#include "AcisNamedDefinition.h"
#include "AcisStreams.h"
#include "AcisRecordGeometry.h"
#include "AcisTestFiles.h"
#include "AcisTopologyBuilder.h"
#include "KvGeCurve3d.h"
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

// A closed cubic over knots [0, 2], its ends 1e-7 apart or at once, but not periodic.
TableRecord* closedIntcurve(File& file, double gap) {
  const double knots[] = {0, 0, 0, 0, 1, 2, 2, 2, 2};
  const KvGePoint3d points[] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {gap, 0, 0}};
  const KvGeNurbCurve3d nurbs(3, 9, knots, 5, points, nullptr, false);
  return Curve::createFromGe(file, nurbs, 0.01);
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
      // An intersection curve repeats when its approximation closes over its knots, within 1e-6.
      {"closed intersection curve", closedIntcurve(file, 0), 3, 0, 2, true, 2},
      {"intersection curve closed within 1e-6", closedIntcurve(file, 1e-7), 3, 0, 2, true, 2},
      {"intersection curve open by 1e-5", closedIntcurve(file, 1e-5), 3, 0, 2, false, 2},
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
  // A curve that holds its subtype but no approximation repeats by nothing; whether it
  // repeats and where it runs it cannot tell.
  File held;
  ASSERT_TRUE(acistestfiles::read(
      held, "700 0 1 0 \r\n1 a 1 b 1 c \r\n1 1e-07 1e-10 \r\n"
            "intcurve-curve $-1 -1 $-1 forward { exactcur none F 0 F 3 OPEN null_surface "
            "null_surface nullbs nullbs I I 0 0 0 I I } I I #\r\nEnd-of-ACIS-data \r\n"));
  const TableRecord* unapproximated = nullptr;
  for (int32_t i = 0; i < held.recordCount(); ++i)
    if (held.recordAt(i)->isA(ACIS::RecordClass::Curve))
      unapproximated = dynamic_cast<const TableRecord*>(held.recordAt(i));
  ASSERT_NE(unapproximated, nullptr);
  EXPECT_EQ(Curve::period(*unapproximated), 0.0);
  for (const auto& query : {std::function<void()>([&] { Curve::isPeriodic(*unapproximated); }),
                            std::function<void()>([&] { Curve::startParam(*unapproximated); })}) {
    try {
      query();
      ADD_FAILURE() << "answered";
    } catch (const ACIS::ABException& e) {
      EXPECT_EQ(e.code(), 6);
    }
  }
}

// An ellipse definition standing inline is a library circle when its radii agree, an
// elliptical arc otherwise, over its range where that is bounded and a full turn where not.
TEST(AcisCurveQueries, InlineEllipsesOfEqualRadiiAreLibraryCircles) {
  struct Case {
    const char* tokens;
    int32_t kind;
    double start, end;
    double ratio;
  } cases[] = {
      {"ellipse 1 2 3 0 0 1 2 0 0 1 I I", kCircArc3d, 0, kTwoPi, 1},
      // A negative ratio turns the minor axis over: the circle runs clockwise seen down z.
      {"ellipse 1 2 3 0 0 1 2 0 0 -1 I I", kCircArc3d, 0, kTwoPi, -1},
      {"ellipse 1 2 3 0 0 1 2 0 0 -1 F 0.5 F 2", kCircArc3d, 0.5, 2, -1},
      {"ellipse 1 2 3 0 0 1 2 0 0 1 F 0.5 F 2", kCircArc3d, 0.5, 2, 1},
      {"ellipse 1 2 3 0 0 1 2 0 0 0.5 I I", kEllipArc3d, 0, kTwoPi, 0.5},
      {"ellipse 1 2 3 0 0 1 2 0 0 0.5 F -1 F 1", kEllipArc3d, -1, 1, 0.5},
      {"ellipse 1 2 3 0 0 1 2 0 0 -0.5 F -1 F 1", kEllipArc3d, -1, 1, -0.5},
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
    // The parameter is the angle from the major axis towards ratio x (normal x major).
    for (const double t : {c.start, (c.start + c.end) / 2, c.end})
      EXPECT_TRUE(curve->evalPoint(t).isEqualTo(
          KvGePoint3d(1 + 2 * std::cos(t), 2 + 2 * c.ratio * std::sin(t), 3)))
          << t;
  }
}

ACIS::Interval range(double lower, double upper) {
  ACIS::Interval i;
  i.lower = lower, i.upper = upper;
  i.boundedBelow = i.boundedAbove = true;
  return i;
}

// An ellipse record as the ellipse maker's curve: rational quadratic on the record's angles over
// the range asked for where it is bounded at both ends, else over [-pi, pi]; its ends are the
// record's points there and every point of it lies on the ellipse.
TEST(AcisCurveQueries, EllipseRecordsMakeTheirNurbsCurves) {
  constexpr double kPi = 3.141592653589793;
  struct Case {
    const char* what;
    double ratio;
    ACIS::Interval asked;
    double start, end;
  } cases[] = {
      {"an ellipse over a bounded range", 0.5, range(0.3, 2.0), 0.3, 2.0},
      // The maker makes one turn at most.
      {"an ellipse over more than a turn", 0.5, range(-1, 7.5), -1, 2 * kPi - 1},
      {"an ellipse unbounded", 0.5, ACIS::Interval(), -kPi, kPi},
      {"an ellipse bounded below only", 0.5, [] {
         ACIS::Interval i;
         i.lower = 1, i.boundedBelow = true;
         return i;
       }(), -kPi, kPi},
      {"a circle", 1, range(-1, 4), -1, 4},
      {"an ellipse of negative ratio", -0.5, range(0.5, 2.5), 0.5, 2.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File file;
    TableRecord* record = ellipse(file, c.ratio);
    KvGeNurbCurve3d nurbs;
    ASSERT_TRUE(ACIS::ellipseMakeNurbs(*record, c.asked, nurbs));
    // The record's own range gives the same curve.
    record->field(5).interval = c.asked;
    const std::unique_ptr<KvGeNurbCurve3d> own = ACIS::ellipseNurbsCurve(*record);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(nurbs.degree(), 2);
    EXPECT_TRUE(nurbs.isRational());
    KvGeParamInterval interval;
    nurbs.getInterval(interval);
    EXPECT_NEAR(interval.lowerBound, c.start, 1e-12);
    EXPECT_NEAR(interval.upperBound, c.end, 1e-12);
    EXPECT_EQ(own->numControlPoints(), nurbs.numControlPoints());
    for (const double t : {c.start, c.end}) {
      KvGePoint3d want;
      ASSERT_TRUE(ACIS::curvePointAt(*record, t, want));
      EXPECT_LE(nurbs.evalPoint(t).distanceTo(want), 1e-9) << t;
    }
    // On the ellipse about (1, 2, 3) of radii 2 and 2 |ratio|, and on the side the ratio turns
    // the minor axis to just after the start.
    for (int i = 0; i <= 16; ++i) {
      const double t = c.start + (c.end - c.start) * i / 16;
      const KvGePoint3d p = nurbs.evalPoint(t);
      EXPECT_NEAR(std::hypot((p.x - 1) / 2, (p.y - 2) / (2 * std::fabs(c.ratio))), 1, 1e-9) << t;
      EXPECT_NEAR(p.z, 3, 1e-12) << t;
      EXPECT_LE(own->evalPoint(t).distanceTo(p), 1e-12) << t;
    }
    const double after = c.start + 0.01;
    KvGePoint3d want;
    ASSERT_TRUE(ACIS::curvePointAt(*record, after, want));
    double at = 0;
    EXPECT_LE(nurbs.closestPointTo(want, at, nullptr).distanceTo(want), 1e-9);
    EXPECT_GT(at, c.start);
    EXPECT_LT(at, c.start + 0.1);
  }
  File file;
  KvGeNurbCurve3d nurbs;
  EXPECT_FALSE(ACIS::ellipseMakeNurbs(*straight(file, true), range(0, 1), nurbs));
  TableRecord* flat = ellipse(file, 0.5);
  set3(flat->field(3).numbers, 0, 0, 0);
  EXPECT_FALSE(ACIS::ellipseMakeNurbs(*flat, range(0, 1), nurbs));
  EXPECT_EQ(ACIS::ellipseNurbsCurve(*flat), nullptr);
}

// A straight record as a NURBS curve: the segment of degree 1 from the root along the direction
// over the range asked for, on the record's own parameters; none over an unbounded range.
TEST(AcisCurveQueries, StraightRecordsMakeTheirNurbsCurvesOverARange) {
  File file;
  TableRecord* line = straight(file, false);
  struct Case {
    const char* what;
    ACIS::Interval asked;
    bool made;
  } cases[] = {
      {"a bounded range", range(-1.5, 4), true},
      {"a range off zero", range(2, 3), true},
      {"an unbounded range", ACIS::Interval(), false},
      {"a range bounded below only", [] {
         ACIS::Interval i;
         i.lower = 1, i.boundedBelow = true;
         return i;
       }(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvGeNurbCurve3d nurbs;
    ASSERT_EQ(ACIS::straightMakeNurbs(*line, c.asked, nurbs), c.made);
    if (!c.made) continue;
    EXPECT_EQ(nurbs.degree(), 1);
    EXPECT_FALSE(nurbs.isRational());
    KvGeParamInterval interval;
    nurbs.getInterval(interval);
    EXPECT_NEAR(interval.lowerBound, c.asked.lower, 1e-12);
    EXPECT_NEAR(interval.upperBound, c.asked.upper, 1e-12);
    // (1, 0, 0) + t (0, 2, 0): the direction's length is the parameter speed.
    for (const double t : {c.asked.lower, 0.5 * (c.asked.lower + c.asked.upper), c.asked.upper})
      EXPECT_LE(nurbs.evalPoint(t).distanceTo(KvGePoint3d(1, 2 * t, 0)), 1e-12) << t;
  }
  KvGeNurbCurve3d nurbs;
  EXPECT_FALSE(ACIS::straightMakeNurbs(*ellipse(file, 0.5), range(0, 1), nurbs));
}

// An intersection curve as a NURBS curve: a copy of its approximation, run backwards with its
// parameters negated when the record is reversed, bounded to the range asked for where that is
// bounded at both ends and whole otherwise.
TEST(AcisCurveQueries, IntersectionCurvesMakeTheirNurbsCurvesFromTheirApproximation) {
  File file;
  TableRecord* forward = intcurve(file, false);
  TableRecord* reversed = intcurve(file, true);
  const std::unique_ptr<KvGeCurve3d> reference = [] {
    const double knots[] = {1, 1, 1, 1, 2.5, 4, 4, 4, 4};
    const KvGePoint3d points[] = {{0, 0, 0}, {1, 2, 0}, {3, 3, 1}, {4, 1, 2}, {6, 0, 2}};
    return std::make_unique<KvGeNurbCurve3d>(3, 9, knots, 5, points, nullptr, false);
  }();
  struct Case {
    const char* what;
    TableRecord* curve;
    ACIS::Interval asked;
    double lower, upper;
    double sign;  // the reference's parameter is sign x t
  } cases[] = {
      {"unbounded", forward, ACIS::Interval(), 1, 4, 1},
      {"bounded", forward, range(2, 3), 2, 3, 1},
      {"reversed, unbounded", reversed, ACIS::Interval(), -4, -1, -1},
      {"reversed, bounded", reversed, range(-3.5, -2), -3.5, -2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvGeNurbCurve3d nurbs;
    ASSERT_TRUE(ACIS::intcurveMakeNurbs(*c.curve, c.asked, nurbs));
    KvGeParamInterval interval;
    nurbs.getInterval(interval);
    EXPECT_NEAR(interval.lowerBound, c.lower, 1e-12);
    EXPECT_NEAR(interval.upperBound, c.upper, 1e-12);
    EXPECT_NEAR(nurbs.knots()[0], c.sign > 0 ? 1 : -4, 1e-12);
    for (const double t : {c.lower, 0.5 * (c.lower + c.upper), c.upper})
      EXPECT_LE(nurbs.evalPoint(t).distanceTo(reference->evalPoint(c.sign * t)), 1e-9) << t;
  }
  KvGeNurbCurve3d nurbs;
  EXPECT_FALSE(ACIS::intcurveMakeNurbs(*ACIS::makeRecord(file, "intcurve-curve"), range(0, 1), nurbs));
  EXPECT_FALSE(ACIS::intcurveMakeNurbs(*straight(file, true), range(0, 1), nurbs));
}

// A negative ratio turns the minor axis over: minor = ratio x (normal x major). An ellipse of
// ratio -0.5 about the origin in z = 0, major axis 2 along x, runs from (2, 0, 0) through
// (0, -1, 0) at a quarter turn; so does its NURBS form, and an edge on it, written back, keeps
// the ellipse, its edge and its vertices as they were read.
TEST(AcisCurveQueries, ANegativeRatioTurnsTheMinorAxisOver) {
  const char* const records[] = {
      "body $-1 -1 $-1 $-1 $-1 $-1 #",
      "vertex $-1 -1 $-1 $5 $3 #",
      "vertex $-1 -1 $-1 $5 $4 #",
      "point $-1 -1 $-1 2 0 0 #",
      "point $-1 -1 $-1 0 -1 0 #",
      "edge $-1 -1 $-1 $1 0 $2 1.5707963267948966 $-1 $6 forward @7 unknown #",
      "ellipse-curve $-1 -1 $-1 0 0 0 0 0 1 2 0 0 -0.5 I I #",
  };
  std::string text = "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n";
  for (const char* r : records)
    text += std::string(r) + "\r\n";
  text += "End-of-ACIS-data \r\n";
  File file;
  ASSERT_TRUE(acistestfiles::read(file, text));
  const int32_t body = file.firstBody()->index();
  auto* curve = dynamic_cast<TableRecord*>(file.recordAt(body + 6));
  auto* edge = dynamic_cast<TableRecord*>(file.recordAt(body + 5));
  ASSERT_NE(curve, nullptr);
  ASSERT_NE(edge, nullptr);
  constexpr double kQuarter = 1.5707963267948966;
  const KvGePoint3d start(2, 0, 0), quarter(0, -1, 0), half(-2, 0, 0), back(0, 1, 0);
  struct At {
    double t;
    KvGePoint3d point;
  } const along[] = {{0, start}, {kQuarter, quarter}, {2 * kQuarter, half}, {3 * kQuarter, back}};
  KvGeNurbCurve3d nurbs;
  ASSERT_TRUE(ACIS::ellipseMakeNurbs(*curve, ACIS::Interval(), nurbs));
  const std::unique_ptr<KvGeCurve3d> edgeCurve = ACIS::makeEdgeGeCurve(*edge, 0);
  ASSERT_NE(edgeCurve, nullptr);
  for (const At& a : along) {
    SCOPED_TRACE(a.t);
    KvGePoint3d point;
    ASSERT_TRUE(ACIS::curvePointAt(*curve, a.t, point));
    EXPECT_LE(point.distanceTo(a.point), 1e-12);
    EXPECT_NEAR(Curve::paramOf(*curve, a.point), a.t, 1e-12);
    EXPECT_LE(edgeCurve->evalPoint(a.t).distanceTo(a.point), 1e-12);
    // The NURBS curve runs over [-pi, pi] through the same points, a half turn ahead of 0.
    const double t = a.t > 3 ? a.t - 4 * kQuarter : a.t;
    EXPECT_LE(nurbs.evalPoint(t).distanceTo(a.point), 1e-9);
  }
  // The edge runs from its start vertex to its end vertex on the turned ellipse.
  KvGeParamInterval interval;
  edgeCurve->getInterval(interval);
  EXPECT_LE(edgeCurve->evalPoint(interval.lowerBound).distanceTo(start), 1e-12);
  EXPECT_LE(edgeCurve->evalPoint(interval.upperBound).distanceTo(quarter), 1e-12);
  const std::string written = acistestfiles::write(file, 700);
  for (const char* r : records)
    EXPECT_NE(written.find(std::string(r) + "\r\n"), std::string::npos) << r << "\n" << written;
}

}  // namespace aciscurvequeriestest

// What a curve record answers about its own parameterisation: its kind, where it starts and ends,
// whether and by how much it repeats, and the parameter of a point, which must lead back to the
// point the record gives at that parameter.
#include "AcisCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "AcisFile.h"
#include "AcisRecordGeometry.h"
#include "AcisTopologyBuilder.h"
#include "KvGeEllipArc3d.h"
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

TEST(AcisCurveQueries, EachRecordAnswersItsKind) {
  File file;
  file.version = 700;
  struct Case {
    const char* what;
    TableRecord* curve;
    int32_t kind;
  };
  const Case cases[] = {
      {"straight", straight(file, false), 0},
      {"ellipse", ellipse(file, 0.5), 1},
      // Radii 2 and 2 (1 - 1e-12): equal within 1e-10, a circle.
      {"nearly round ellipse", ellipse(file, 1 - 1e-12), 2},
      {"round ellipse", ellipse(file, 1.0), 2},
      // Radii 2 and 1.9999999: 1e-7 apart, still an ellipse.
      {"barely oval ellipse", ellipse(file, 1 - 5e-8), 1},
      {"intersection curve", intcurve(file, false), 3},
      {"intersection curve without approximation", ACIS::makeRecord(file, "intcurve-curve"), 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Curve::curveKind(*c.curve), c.kind) << c.what;
  EXPECT_THROW(Curve::curveKind(*ACIS::makeRecord(file, "point")), ACIS::ABException);
}

}  // namespace aciscurvequeriestest

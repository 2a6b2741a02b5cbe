// Curve records made from library curves: each kind becomes its record, which answers the same
// points on the same parameters, in the document and after a write and read back in text and in
// binary.
#include "AcisCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AcisFile.h"
#include "AcisRecordGeometry.h"
#include "AcisTestFiles.h"
#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePoint2d.h"
#include "KvGeKnotSequence.h"
#include "AcisTopologyBuilder.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGePolyline3d.h"

namespace aciscurvefromgetest {

using ACIS::File;
using ACIS::TableRecord;

struct Case {
  const char* what;
  std::function<std::unique_ptr<KvGeCurve3d>()> make;
  const char* typeName;
  // How far the record may stand from the curve (a fitted curve's tolerance).
  double within;
};

std::unique_ptr<KvGeCurve3d> tiltedCircle() {
  return std::make_unique<KvGeCircArc3d>(KvGePoint3d(1, -2, 3), KvGeVector3d(1, 1, 1).unitCopy(),
                                         KvGeVector3d(1, -1, 0).unitCopy(), 2.5, 0.3, 4.0);
}

std::unique_ptr<KvGeCurve3d> ellipseArc() {
  return std::make_unique<KvGeEllipArc3d>(KvGePoint3d(-4, 0.5, 2), KvGeVector3d(0, 1, 0),
                                          KvGeVector3d(0, 0, -1), 3.0, 1.25, -1.0, 2.5);
}

std::unique_ptr<KvGeCurve3d> segmentOffZero() {
  // A segment whose parameters run over [2, 5]: the record must keep them.
  auto line = std::make_unique<KvGeLineSeg3d>(KvGePoint3d(1, 2, 3), KvGeVector3d(0.5, -1, 2));
  line->setInterval(KvGeParamInterval(2.0, 5.0, 1e-12));
  return line;
}

std::unique_ptr<KvGeCurve3d> cubicNurbs() {
  const double knots[] = {0, 0, 0, 0, 1.5, 3, 3, 3, 3};
  const KvGePoint3d points[] = {{0, 0, 0}, {1, 2, 0}, {3, 3, 1}, {4, 1, 2}, {6, 0, 2}};
  return std::make_unique<KvGeNurbCurve3d>(3, 9, knots, 5, points, nullptr, false);
}

std::unique_ptr<KvGeCurve3d> rationalQuarter() {
  // A quarter circle of radius 2 as a rational quadratic.
  const double knots[] = {0, 0, 0, 1, 1, 1};
  const KvGePoint3d points[] = {{2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
  const double weights[] = {1, std::sqrt(0.5), 1};
  return std::make_unique<KvGeNurbCurve3d>(2, 6, knots, 3, points, weights, false);
}

std::unique_ptr<KvGeCurve3d> polyline() {
  const KvGePoint3d points[] = {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {5, 3, 1}};
  return std::make_unique<KvGePolyline3d>(4, points);
}

const Case kCases[] = {
    {"circular arc", tiltedCircle, "ellipse-curve", 1e-9},
    {"elliptical arc", ellipseArc, "ellipse-curve", 1e-9},
    {"line segment", segmentOffZero, "straight-curve", 1e-9},
    {"cubic NURBS curve", cubicNurbs, "intcurve-curve", 1e-9},
    {"rational NURBS curve", rationalQuarter, "intcurve-curve", 1e-9},
    {"polyline", polyline, "intcurve-curve", 0.01},
};

// Seven parameters over the curve's interval, its ends included.
std::vector<double> parametersOf(const KvGeCurve3d& curve) {
  KvGeParamInterval range;
  curve.getInterval(range);
  std::vector<double> at;
  for (int i = 0; i <= 6; ++i)
    at.push_back(range.lowerBound + (range.upperBound - range.lowerBound) * i / 6.0);
  return at;
}

void expectSamePoints(const TableRecord& record, const KvGeCurve3d& curve, double within,
                      const std::string& where) {
  for (double t : parametersOf(curve)) {
    KvGePoint3d got;
    ASSERT_TRUE(ACIS::curvePointAt(record, t, got)) << where << " at " << t;
    const KvGePoint3d want = curve.evalPoint(t);
    EXPECT_LE((got - want).length(), within) << where << " at " << t << ": (" << got.x << ", "
                                             << got.y << ", " << got.z << ") for (" << want.x
                                             << ", " << want.y << ", " << want.z << ")";
  }
}

TEST(AcisCurveFromGe, EachKindBecomesItsRecordOnTheCurvesOwnParameters) {
  for (const Case& c : kCases) {
    const std::unique_ptr<KvGeCurve3d> curve = c.make();
    File file;
    file.version = 700;
    TableRecord* record = ACIS::Curve::createFromGe(file, *curve, 0.01);
    ASSERT_NE(record, nullptr) << c.what;
    EXPECT_STREQ(record->schema().typeName, c.typeName) << c.what;
    expectSamePoints(*record, *curve, c.within, std::string(c.what) + " made");

    // Written and read back, in text at two versions and in binary, the record still answers the
    // curve's points.
    for (int32_t word : {700, 21800, int32_t(ACIS::kWordBinary | 21800)}) {
      const std::string bytes = acistestfiles::write(file, word);
      File back;
      ASSERT_TRUE(acistestfiles::read(back, bytes)) << c.what << " " << word << "\n" << bytes;
      TableRecord* read = nullptr;
      int curves = 0;
      for (int32_t i = 0; i < back.recordCount(); ++i)
        if (back.recordAt(i)->isA(ACIS::RecordClass::Curve)) {
          read = dynamic_cast<TableRecord*>(back.recordAt(i));
          ++curves;
        }
      ASSERT_EQ(curves, 1) << c.what << "\n" << bytes;
      ASSERT_NE(read, nullptr) << c.what;
      EXPECT_STREQ(read->schema().typeName, c.typeName) << c.what;
      expectSamePoints(*read, *curve, c.within,
                       std::string(c.what) + " read back from " + std::to_string(word));
      // A second read and write gives the same bytes: nothing made here is lost or invented.
      // (A read from 21800 holds the header record the first write, from 700, did not.)
      const std::string again = acistestfiles::write(back, word);
      File third;
      ASSERT_TRUE(acistestfiles::read(third, again)) << c.what << " " << word;
      EXPECT_EQ(acistestfiles::write(third, word), again) << c.what << " " << word;
    }
  }
}

TEST(AcisCurveFromGe, ALineSegmentKeepsAnUnboundedRangeAndAnArcTheWholeEllipse) {
  File file;
  file.version = 700;
  TableRecord* line = ACIS::Curve::createFromGe(file, *segmentOffZero(), 0.01);
  TableRecord* arc = ACIS::Curve::createFromGe(file, *ellipseArc(), 0.01);
  const std::string text = acistestfiles::write(file, 700);
  // Both records end on an unbounded range.
  EXPECT_NE(text.find("straight-curve $-1 -1 $-1 1 2 3 0.5 -1 2 I I #"), std::string::npos) << text;
  EXPECT_NE(text.find("ellipse-curve $-1 -1 $-1 -4 0.5 2 "), std::string::npos) << text;
  // The ellipse answers beyond the arc's angles: the record keeps the whole curve.
  KvGePoint3d p;
  ASSERT_TRUE(ACIS::curvePointAt(*arc, 3.5, p));
  const KvGePoint3d want = KvGeEllipArc3d(KvGePoint3d(-4, 0.5, 2), KvGeVector3d(0, 1, 0),
                                          KvGeVector3d(0, 0, -1), 3.0, 1.25)
                               .evalPoint(3.5);
  EXPECT_LE((p - want).length(), 1e-9);
  EXPECT_EQ(ACIS::linkOf(line, 0), nullptr);
}

TEST(AcisCurveFromGe, CurvesWithoutPointsOrRecordsFail) {
  struct Failure {
    const char* what;
    std::function<std::unique_ptr<KvGeCurve3d>()> make;
    int32_t code;
  };
  const Failure failures[] = {
      // An unbounded line gives no sample points to fit.
      {"unbounded line",
       [] { return std::make_unique<KvGeLine3d>(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0)); }, 2},
      // A segment of no length has no direction.
      {"zero segment",
       [] { return std::make_unique<KvGeLineSeg3d>(KvGePoint3d(1, 1, 1), KvGeVector3d(0, 0, 0)); },
       1},
  };
  for (const Failure& f : failures) {
    File file;
    file.version = 700;
    try {
      ACIS::Curve::createFromGe(file, *f.make(), 0.01);
      ADD_FAILURE() << f.what << " made a record";
    } catch (const ACIS::ABException& e) {
      EXPECT_EQ(e.code(), f.code) << f.what;
    } catch (...) {
      // The library may itself refuse the degenerate curve; no record may have been made.
    }
    EXPECT_EQ(file.recordCount(), 0) << f.what;
  }
}

TEST(AcisCurveFromGe, APCurveMadeFromA2dNurbsCurveGivesItBackOnItsSurface) {
  // A quadratic over [0, 2], and the same rational.
  const double knots[] = {0, 0, 0, 1, 2, 2, 2};
  KvArray<KvGePoint2d> points;
  for (const KvGePoint2d& p : {KvGePoint2d(0, 0), KvGePoint2d(1, 2), KvGePoint2d(3, 1),
                               KvGePoint2d(4, 3)})
    points.append(p);
  KvArray<double> weights;
  for (double w : {1.0, 0.5, 2.0, 1.0})
    weights.append(w);
  const KvGeKnotSequence sequence(7, knots, 1e-9);
  const KvGeNurbCurve2d plain(2, sequence, points);
  const KvGeNurbCurve2d rational(2, sequence, points, weights);
  struct Case {
    const char* what;
    const KvGeNurbCurve2d* curve;
    bool reversed;
  };
  const Case cases[] = {
      {"forward", &plain, false}, {"reversed", &plain, true}, {"rational", &rational, false}};
  for (const Case& c : cases) {
    File file;
    file.version = 700;
    TableRecord* plane = ACIS::makeRecord(file, "plane-surface");
    plane->field(2).numbers[2] = 1;
    plane->field(3).numbers[0] = 1;
    TableRecord* pcurve = ACIS::makeRecord(file, "pcurve");
    ACIS::PCurve::setFromNurbs(*pcurve, c.reversed, plane, *c.curve, 0);
    const auto check = [&](const TableRecord& record, const std::string& where) {
      const std::unique_ptr<KvGeNurbCurve2d> got = ACIS::pcurveOf(record);
      ASSERT_NE(got, nullptr) << where;
      for (int i = 0; i <= 8; ++i) {
        const double t = 2.0 * i / 8;
        // Reversed, the curve runs backwards on negated parameters.
        const KvGePoint2d p = got->evalPoint(c.reversed ? -t : t);
        const KvGePoint2d q = c.curve->evalPoint(t);
        EXPECT_NEAR(p.x, q.x, 1e-12) << where << " at " << t;
        EXPECT_NEAR(p.y, q.y, 1e-12) << where << " at " << t;
      }
    };
    check(*pcurve, std::string(c.what) + " made");
    for (int32_t word : {700, int32_t(ACIS::kWordBinary | 21800)}) {
      const std::string bytes = acistestfiles::write(file, word);
      if (word == 700) {
        EXPECT_NE(bytes.find("exppc"), std::string::npos) << bytes;
        // The parameter curve carries the plane's definition.
        EXPECT_NE(bytes.find("plane 0 0 0 0 0 1 1 0 0 forward_v"), std::string::npos) << bytes;
        EXPECT_NE(bytes.find(c.reversed ? "pcurve $-1 -1 $-1 0 reversed" : "pcurve $-1 -1 $-1 0 forward"),
                  std::string::npos)
            << bytes;
      }
      File back;
      ASSERT_TRUE(acistestfiles::read(back, bytes)) << c.what << " " << word;
      TableRecord* read = nullptr;
      for (int32_t i = 0; i < back.recordCount(); ++i)
        if (back.recordAt(i)->recordClass() == ACIS::RecordClass::PCurve)
          read = dynamic_cast<TableRecord*>(back.recordAt(i));
      ASSERT_NE(read, nullptr) << c.what;
      check(*read, std::string(c.what) + " read back from " + std::to_string(word));
    }
  }
  // Only a pcurve record takes one.
  File file;
  TableRecord* curve = ACIS::makeRecord(file, "straight-curve");
  try {
    ACIS::PCurve::setFromNurbs(*curve, false, nullptr, plain, 0);
    ADD_FAILURE() << "a curve record took a parameter curve";
  } catch (const ACIS::ABException& e) {
    EXPECT_EQ(e.code(), 13);
  }
}

}  // namespace aciscurvefromgetest

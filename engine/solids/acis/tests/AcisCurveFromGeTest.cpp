// Curve records made from library curves: each kind becomes its record, which answers the same
// points on the same parameters, in the document and after a write and read back in text and in
// binary.
#include "AcisCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AcisFile.h"
#include "AcisRecordGeometry.h"
#include "AcisTestFiles.h"
#include "AcisTopologyBuilder.h"
#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGePolyline3d.h"
#include "KvGeSurface.h"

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

// A reversed arc keeps its axes and runs its parameter ahead of its angle: the record, whose
// parameter is the angle from its major axis, must still answer the arc's own parameters.
std::unique_ptr<KvGeCurve3d> reversedCircle() {
  std::unique_ptr<KvGeCurve3d> arc = tiltedCircle();
  arc->reverseParam();
  return arc;
}

std::unique_ptr<KvGeCurve3d> reversedRoundEllipse() {
  auto arc = std::make_unique<KvGeEllipArc3d>(KvGePoint3d(2, 1, 0), KvGeVector3d(1, 0, 0),
                                              KvGeVector3d(0, 1, 0), 1.5, 1.5, 0.2, 1.1);
  arc->reverseParam();
  return arc;
}

// No ellipse record has the parameters of a reversed ellipse: its record runs ahead of them by
// the shift the edges on it take.
std::unique_ptr<KvGeCurve3d> reversedEllipse() {
  std::unique_ptr<KvGeCurve3d> arc = ellipseArc();
  arc->reverseParam();
  return arc;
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
    {"reversed circular arc", reversedCircle, "ellipse-curve", 1e-9},
    {"reversed circle-shaped elliptical arc", reversedRoundEllipse, "ellipse-curve", 1e-9},
    {"reversed elliptical arc", reversedEllipse, "ellipse-curve", 1e-9},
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
  const double shift = ACIS::Curve::parameterShift(curve);
  for (double t : parametersOf(curve)) {
    KvGePoint3d got;
    ASSERT_TRUE(ACIS::curvePointAt(record, t + shift, got)) << where << " at " << t;
    const KvGePoint3d want = curve.evalPoint(t);
    EXPECT_LE((got - want).length(), within)
        << where << " at " << t << ": (" << got.x << ", " << got.y << ", " << got.z << ") for ("
        << want.x << ", " << want.y << ", " << want.z << ")";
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
  for (const KvGePoint2d& p :
       {KvGePoint2d(0, 0), KvGePoint2d(1, 2), KvGePoint2d(3, 1), KvGePoint2d(4, 3)})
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
        EXPECT_NE(
            bytes.find(c.reversed ? "pcurve $-1 -1 $-1 0 reversed" : "pcurve $-1 -1 $-1 0 forward"),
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

TEST(AcisCurveFromGe, SplinesTakeOneSubtypeAndPCurvesShareTheirDefinition) {
  // A bilinear patch (points v row by v row) and a pcurve on its own parameter curve.
  const std::string text =
      "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n"
      "spline-surface $-1 -1 $-1 forward { exactsur full nubs 1 1 open open none none 2 2 0 1 1 1 "
      "0 1 1 1 0 0 0 1 0 0 0 1 1 1 1 1 0 0 0 0 0 0 0 I I I I } I I I I #\r\n"
      "pcurve $-1 -1 $-1 0 reversed { exppc nubs 1 open 2 0 1 1 1 0 0 1 1 0 spline forward "
      "{ ref 0 } I I I I } 0.5 0.25 #\r\nEnd-of-ACIS-data \r\n";
  File file;
  ASSERT_TRUE(acistestfiles::read(file, text));
  TableRecord *patch = nullptr, *pcurve = nullptr;
  for (int32_t i = 0; i < file.recordCount(); ++i) {
    auto* r = dynamic_cast<TableRecord*>(file.recordAt(i));
    if (r && r->recordClass() == ACIS::RecordClass::Surface) patch = r;
    if (r && r->recordClass() == ACIS::RecordClass::PCurve) pcurve = r;
  }
  ASSERT_NE(patch, nullptr);
  ASSERT_NE(pcurve, nullptr);
  ACIS::SUBTYPE_OBJECT* subtype = patch->field(3).extra->subtype;
  ASSERT_NE(subtype, nullptr);

  // A second spline on the same subtype, reversed, and a pcurve with the first one's definition.
  TableRecord* spline = ACIS::Spline::create(file, subtype, true);
  TableRecord* copy = ACIS::makeRecord(file, "pcurve");
  ACIS::PCurve::copyDefinition(*pcurve, *copy);
  ACIS::Interval u, v;
  u.lower = -1, u.upper = 2, u.boundedBelow = u.boundedAbove = true;
  ACIS::Surface::setRanges(*spline, u, v);
  ACIS::Interval gotU, gotV;
  ACIS::Surface::getRanges(*spline, gotU, gotV);
  EXPECT_EQ(gotU.upper, 2);
  EXPECT_TRUE(gotU.boundedBelow && !gotV.boundedBelow);
  try {
    ACIS::Spline::setSubtype(*spline, subtype);
    ADD_FAILURE() << "a spline took a second subtype";
  } catch (const ACIS::ABException& e) {
    EXPECT_EQ(e.code(), 6);
  }
  try {
    ACIS::Surface::setRanges(*copy, u, v);
    ADD_FAILURE() << "a pcurve took surface ranges";
  } catch (const ACIS::ABException& e) {
    EXPECT_EQ(e.code(), 13);
  }

  // Written for another version, the shared subtypes are written once and then by reference; the
  // records read back give the same surface and the same 2D curve as the originals.
  const std::string bytes = acistestfiles::write(file, 21800);
  EXPECT_NE(bytes.find("spline-surface $-1 -1 $-1 reversed { ref 0 } F -1 F 2 I I #"),
            std::string::npos)
      << bytes;
  EXPECT_NE(bytes.find("pcurve $-1 -1 $-1 0 reversed { ref 1 } 0.5 0.25 #"), std::string::npos)
      << bytes;
  File back;
  ASSERT_TRUE(acistestfiles::read(back, bytes)) << bytes;
  std::vector<TableRecord*> splines, pcurves;
  for (int32_t i = 0; i < back.recordCount(); ++i) {
    auto* r = dynamic_cast<TableRecord*>(back.recordAt(i));
    if (r && r->recordClass() == ACIS::RecordClass::Surface) splines.push_back(r);
    if (r && r->recordClass() == ACIS::RecordClass::PCurve) pcurves.push_back(r);
  }
  ASSERT_EQ(splines.size(), 2u);
  ASSERT_EQ(pcurves.size(), 2u);
  EXPECT_TRUE(splines[1]->field(2).logical);
  const std::unique_ptr<KvGeSurface> first = ACIS::surfaceOfRecord(*splines[0]);
  const std::unique_ptr<KvGeSurface> second = ACIS::surfaceOfRecord(*splines[1]);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const std::unique_ptr<KvGeNurbCurve2d> original = ACIS::pcurveOf(*pcurves[0]);
  const std::unique_ptr<KvGeNurbCurve2d> copied = ACIS::pcurveOf(*pcurves[1]);
  ASSERT_NE(original, nullptr);
  ASSERT_NE(copied, nullptr);
  for (double t : {-1.0, -0.5, 0.0}) {
    const KvGePoint2d a = original->evalPoint(t), b = copied->evalPoint(t);
    EXPECT_NEAR(a.x, b.x, 1e-12);
    EXPECT_NEAR(a.y, b.y, 1e-12);
    // Moved by the offsets (0.5, 0.25) from the curve (0, 0) to (1, 1), run backwards.
    EXPECT_NEAR(a.x, -t + 0.5, 1e-12);
    EXPECT_NEAR(a.y, -t + 0.25, 1e-12);
    const KvGePoint3d p = first->evalPoint(KvGePoint2d(0.3, -t)),
                      q = second->evalPoint(KvGePoint2d(0.3, -t));
    EXPECT_NEAR((p - q).length(), 0, 1e-12);
  }
}

// A curve of no record of its own is fitted within the given tolerance, but never coarser than a
// thousandth of its extent (the diagonal of its points' box, sqrt(35) for the polyline).
TEST(AcisCurveFromGe, AFittedCurveTakesTheFinerOfTheToleranceAndAThousandthOfItsExtent) {
  const struct {
    double given, kept;
  } cases[] = {{0.01, 0.001 * std::sqrt(35.0)}, {0.002, 0.002}};
  for (const auto& c : cases) {
    File file;
    file.version = 700;
    TableRecord* record = ACIS::Curve::createFromGe(file, *polyline(), c.given);
    ASSERT_NE(record, nullptr) << c.given;
    EXPECT_NEAR(ACIS::Curve::fitTolerance(*record), c.kept, 1e-12) << c.given;
  }
}

// A NURBS curve becomes an exact curve holding it in full, unextended at both ends, with an
// unbounded range of its own.
TEST(AcisCurveFromGe, ANurbsCurveBecomesAnUnextendedExactCurve) {
  File file;
  file.version = 21800;
  ACIS::Curve::createFromGe(file, *cubicNurbs(), 0.01);
  std::istringstream tokens(acistestfiles::write(file, 21800));
  std::string token, all;
  while (tokens >> token)
    all += (all.empty() ? "" : " ") + token;
  EXPECT_NE(all.find("{ exact_int_cur 21500 full nubs 3 open"), std::string::npos) << all;
  EXPECT_NE(all.find("I I UNEXTENDED UNEXTENDED }"), std::string::npos) << all;
}

}  // namespace aciscurvefromgetest

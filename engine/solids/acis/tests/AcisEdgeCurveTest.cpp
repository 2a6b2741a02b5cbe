// The library curves of edges and coedges: the kind each curve record gives, the interval the
// edge spans on its curve, its direction by mode, and the reversal of library curves on negated
// parameters.
#include "AcisEdgeCurve.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AcisFile.h"
#include "AcisTestFiles.h"
#include "KvGeCircArc3d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeCurve3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEntityKind.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

namespace acisedgecurvetest {

using ACIS::File;
using ACIS::TableRecord;

constexpr double kQuarter = 1.5707963267948966;

// Vertices A (1, 0, 0), B (3, 0, 0), C (2, 0, 0), D (0, 1, 0) on a line along x, an ellipse of
// radii 2 and 1 about the origin, a circle of radius 2 and an intersection curve running
// (0, 0, 0) to (4, 0, 0) over [0, 4]; edges on each, and a reversed coedge on the first.
const char* const kRecords[] = {
    "body $-1 -1 $-1 $-1 $-1 $-1 #",
    "vertex $-1 -1 $-1 $14 $6 #",
    "vertex $-1 -1 $-1 $14 $7 #",
    "vertex $-1 -1 $-1 $16 $8 #",
    "vertex $-1 -1 $-1 $16 $9 #",
    "point $-1 -1 $-1 0 0 0 #",
    "point $-1 -1 $-1 1 0 0 #",
    "point $-1 -1 $-1 3 0 0 #",
    "point $-1 -1 $-1 2 0 0 #",
    "point $-1 -1 $-1 0 1 0 #",
    "straight-curve $-1 -1 $-1 0 0 0 1 0 0 I I #",
    "ellipse-curve $-1 -1 $-1 0 0 0 0 0 1 2 0 0 0.5 I I #",
    "ellipse-curve $-1 -1 $-1 0 0 0 0 0 1 2 0 0 1 I I #",
    "intcurve-curve $-1 -1 $-1 forward { exactcur full nubs 1 open 2 0 1 4 1 0 0 0 4 0 0 0 "
    "null_surface null_surface nullbs nullbs I I 0 0 0 I I } I I #",
    "edge $-1 -1 $-1 $1 1 $2 3 $21 $10 forward @7 unknown #",
    "edge $-1 -1 $-1 $2 -3 $1 -1 $-1 $10 reversed @7 unknown #",
    "edge $-1 -1 $-1 $3 0 $4 1.5707963267948966 $-1 $11 forward @7 unknown #",
    "edge $-1 -1 $-1 $4 -1.5707963267948966 $3 0 $-1 $11 reversed @7 unknown #",
    "edge $-1 -1 $-1 $3 0 $3 6.2831853071795862 $-1 $12 forward @7 unknown #",
    "edge $-1 -1 $-1 $1 1 $2 3 $-1 $13 forward @7 unknown #",
    "edge $-1 -1 $-1 $1 0 $1 0 $-1 $-1 forward @7 unknown #",
    "coedge $-1 -1 $-1 $21 $21 $-1 $14 reversed $-1 $-1 #",
};

std::string document() {
  std::string text = "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n";
  for (const char* r : kRecords)
    text += std::string(r) + "\r\n";
  return text + "End-of-ACIS-data \r\n";
}

TableRecord* at(File& file, int i) {
  return dynamic_cast<TableRecord*>(file.recordAt(file.firstBody()->index() + i));
}

void expectEnds(const KvGeCurve3d* curve, const KvGePoint3d& start, const KvGePoint3d& end) {
  ASSERT_NE(curve, nullptr);
  KvGeParamInterval range;
  curve->getInterval(range);
  EXPECT_NEAR(curve->evalPoint(range.lowerBound).distanceTo(start), 0, 1e-12);
  EXPECT_NEAR(curve->evalPoint(range.upperBound).distanceTo(end), 0, 1e-12);
}

TEST(AcisEdgeCurve, EachEdgeGivesItsCurveInCurveAndInEdgeDirection) {
  const KvGePoint3d a(1, 0, 0), b(3, 0, 0), c(2, 0, 0), d(0, 1, 0);
  struct Case {
    int edge;
    const char* what;
    int32_t kind;
    double start, end;  // on the curve
    KvGePoint3d from, to;            // mode 0
    KvGePoint3d edgeFrom, edgeTo;    // mode 1
  } cases[] = {
      {14, "line", kLineSeg3d, 1, 3, a, b, a, b},
      {15, "line, reversed edge", kLineSeg3d, 1, 3, a, b, b, a},
      {16, "ellipse", kEllipArc3d, 0, kQuarter, c, d, c, d},
      {17, "ellipse, reversed edge", kEllipArc3d, 0, kQuarter, c, d, d, c},
      {18, "closed circle", kCircArc3d, 0, 2 * 3.141592653589793, c, c, c, c},
      {19, "intersection curve", kNurbCurve3d, 1, 3, a, b, a, b},
  };
  File file;
  ASSERT_TRUE(acistestfiles::read(file, document()));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TableRecord& edge = *at(file, k.edge);
    EXPECT_EQ(ACIS::edgeCurveKind(edge), k.kind);
    EXPECT_NEAR(ACIS::edgeStartParameter(edge), k.start, 1e-15);
    EXPECT_NEAR(ACIS::edgeEndParameter(edge), k.end, 1e-15);
    EXPECT_FALSE(ACIS::edgeIsDegenerate(edge));
    const std::unique_ptr<KvGeCurve3d> curve = ACIS::makeEdgeGeCurve(edge, 0);
    expectEnds(curve.get(), k.from, k.to);
    const std::unique_ptr<KvGeCurve3d> along = ACIS::makeEdgeGeCurve(edge, 1);
    expectEnds(along.get(), k.edgeFrom, k.edgeTo);
    EXPECT_EQ(ACIS::makeEdgeGeCurve(edge, 2), nullptr);
  }
  // Reversed in edge direction, the interval is the negated one.
  KvGeParamInterval range;
  ACIS::makeEdgeGeCurve(*at(file, 15), 1)->getInterval(range);
  EXPECT_NEAR(range.lowerBound, -3, 1e-15);
  EXPECT_NEAR(range.upperBound, -1, 1e-15);
  // Without curve: no library curve, degenerate when both ends are one vertex.
  TableRecord& bare = *at(file, 20);
  EXPECT_EQ(ACIS::edgeCurveKind(bare), kExternalCurve3d);
  EXPECT_EQ(ACIS::makeEdgeGeCurve(bare, 0), nullptr);
  EXPECT_TRUE(ACIS::edgeIsDegenerate(bare));
  // A reversed coedge runs against its edge.
  const std::unique_ptr<KvGeCurve3d> coedge = ACIS::makeCoedgeGeCurve(*at(file, 21));
  expectEnds(coedge.get(), b, a);
  EXPECT_EQ(ACIS::edgeCoedgeCount(*at(file, 14)), 1);
  EXPECT_EQ(ACIS::edgeCoedgeCount(*at(file, 15)), 0);
}

// A composite curve reverses as its components in reverse order, each reversed: it then runs
// from the last component's end to the first one's start.
TEST(AcisEdgeCurve, ACompositeCurveReversesComponentByComponent) {
  const KvGePoint3d p0(0, 0, 0), p1(1, 0, 0), p2(1, 2, 0);
  KvGeCompositeCurve3d composite(KvGeCurve3dList{std::make_shared<KvGeLineSeg3d>(p0, p1),
                                                 std::make_shared<KvGeLineSeg3d>(p1, p2)});
  ACIS::reverseGeCurve(composite);
  const KvGeCurve3dList& parts = composite.curveList();
  ASSERT_EQ(parts.size(), 2u);
  expectEnds(parts[0].get(), p2, p1);
  expectEnds(parts[1].get(), p1, p0);
  expectEnds(&composite, p2, p0);
}

TEST(AcisEdgeCurve, VertexPositionsByMode) {
  File file;
  ASSERT_TRUE(acistestfiles::read(file, document()));
  const KvGePoint3d a(1, 0, 0), b(3, 0, 0);
  struct Case {
    int edge;
    int32_t mode;
    std::vector<KvGePoint3d> expected;  // empty: false
  } cases[] = {
      {14, 0, {a}}, {14, 1, {b}}, {14, 2, {a}}, {14, 3, {b}}, {14, 6, {a, b}}, {14, 7, {a, b}},
      {15, 0, {b}}, {15, 1, {a}}, {15, 2, {a}}, {15, 3, {b}}, {15, 6, {b, a}}, {15, 7, {a, b}},
      {14, 4, {}},  {14, 5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.edge) + " mode " + std::to_string(c.mode));
    std::vector<KvGePoint3d> out;
    ASSERT_EQ(ACIS::edgeVertexPositions(*at(file, c.edge), c.mode, out), !c.expected.empty());
    ASSERT_EQ(out.size(), c.expected.size());
    for (size_t i = 0; i < out.size(); ++i)
      EXPECT_TRUE(out[i].isEqualTo(c.expected[i])) << i;
  }
  EXPECT_EQ(ACIS::vertexTolerance(*at(file, 1)), 1e-6);
}

// An edge's tolerance: a plain edge's 1e-6, and on an intersection curve, whose library curve is
// its approximation, that plus the approximation's fit tolerance.
TEST(AcisEdgeCurve, AnEdgeOnAnApproximatedCurveWidensItsToleranceByTheFit) {
  std::string text = document();
  const std::string exact = " 4 0 0 0 null_surface";
  const size_t fit = text.find(exact);
  ASSERT_NE(fit, std::string::npos);
  text.replace(fit, exact.size(), " 4 0 0 0.0005 null_surface");
  File file;
  ASSERT_TRUE(acistestfiles::read(file, text));
  EXPECT_EQ(ACIS::edgeTolerance(*at(file, 14)), 1e-6);
  EXPECT_EQ(ACIS::edgeTolerance(*at(file, 16)), 1e-6);
  EXPECT_EQ(ACIS::edgeTolerance(*at(file, 20)), 1e-6);
  EXPECT_DOUBLE_EQ(ACIS::edgeTolerance(*at(file, 19)), 1e-6 + 0.0005);
  // Written back, the fit tolerance is the one read.
  File again;
  ASSERT_TRUE(acistestfiles::read(again, acistestfiles::write(file, 0)));
  EXPECT_DOUBLE_EQ(ACIS::edgeTolerance(*at(again, 19)), 1e-6 + 0.0005);
}

TEST(AcisEdgeCurve, AReversedNurbsCurveRunsBackOnNegatedParameters) {
  const double knots[] = {0, 0, 4, 4};
  const KvGePoint3d points[] = {{0, 0, 0}, {4, 0, 0}};
  struct Case {
    const char* what;
    double trimFrom, trimTo;  // equal: untrimmed
    double lower, upper;
  } cases[] = {{"whole", 0, 0, -4, 0}, {"trimmed", 1, 3, -3, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvGeNurbCurve3d curve(1, 4, knots, 2, points, nullptr, false);
    if (c.trimFrom != c.trimTo) curve.hardTrimByParams(c.trimFrom, c.trimTo);
    ACIS::reverseNurbCurve(curve);
    KvGeParamInterval range;
    curve.getInterval(range);
    EXPECT_NEAR(range.lowerBound, c.lower, 1e-12);
    EXPECT_NEAR(range.upperBound, c.upper, 1e-12);
    // The point at t comes from where the curve was at -t.
    EXPECT_NEAR(curve.evalPoint(c.lower).distanceTo(KvGePoint3d(-c.lower, 0, 0)), 0, 1e-12);
    EXPECT_NEAR(curve.evalPoint(c.upper).distanceTo(KvGePoint3d(-c.upper, 0, 0)), 0, 1e-12);
  }
}

// Segments, circular and elliptical arcs reversed in place run back on negated parameters: the
// interval [a, b] becomes [-b, -a] and the point at t is the one the curve had at -t.
TEST(AcisEdgeCurve, ReversedSegmentsAndArcsRunBackOnNegatedParameters) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<KvGeCurve3d>()> make;
    double lower, upper;
  };
  const Case cases[] = {
      {"a segment", [] {
         auto line = std::make_unique<KvGeLineSeg3d>(KvGePoint3d(1, 2, 3), KvGeVector3d(0, 2, 0));
         line->setInterval(KvGeParamInterval(-0.5, 1.5, 1e-12));
         return std::unique_ptr<KvGeCurve3d>(std::move(line));
       }, -0.5, 1.5},
      {"a circular arc", [] {
         return std::unique_ptr<KvGeCurve3d>(std::make_unique<KvGeCircArc3d>(
             KvGePoint3d(1, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 2.0, 0.25, 2.0));
       }, 0.25, 2.0},
      {"an elliptical arc", [] {
         return std::unique_ptr<KvGeCurve3d>(std::make_unique<KvGeEllipArc3d>(
             KvGePoint3d(0, 1, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), 3.0, 1.0, -1.0,
             2.5));
       }, -1.0, 2.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::unique_ptr<KvGeCurve3d> original = c.make();
    std::unique_ptr<KvGeCurve3d> reversed = c.make();
    ACIS::reverseGeCurve(*reversed);
    EXPECT_EQ(reversed->kind(), original->kind());
    KvGeParamInterval range;
    reversed->getInterval(range);
    EXPECT_NEAR(range.lowerBound, -c.upper, 1e-12);
    EXPECT_NEAR(range.upperBound, -c.lower, 1e-12);
    for (int i = 0; i <= 4; ++i) {
      const double t = c.lower + (c.upper - c.lower) * i / 4;
      EXPECT_LE(reversed->evalPoint(-t).distanceTo(original->evalPoint(t)), 1e-12) << t;
    }
  }
}

}  // namespace acisedgecurvetest

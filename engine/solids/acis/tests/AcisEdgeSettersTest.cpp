// Edges whose links are set one at a time: a vertex set takes the edge and makes the range come
// again from the vertices, in the document, in what is written and in what reads back; and the
// edge's curve filled into a caller's NURBS curve, running between its vertices.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "AcisEdgeCurve.h"
#include "AcisFile.h"
#include "AcisTestFiles.h"
#include "AcisTopologyBuilder.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"

namespace acisedgesetterstest {

using ACIS::File;
using ACIS::TableRecord;
namespace field = ACIS::field;

constexpr double kPi = std::numbers::pi;

TableRecord* straightAlongX(File& file) {
  // Root at the origin, speed 2 along x: the point (x, 0, 0) lies at x / 2.
  TableRecord* curve = ACIS::makeRecord(file, "straight-curve");
  curve->field(2).numbers[0] = 2;
  return curve;
}

TableRecord* circleOfRadius2(File& file) {
  TableRecord* curve = ACIS::makeRecord(file, "ellipse-curve");
  curve->field(2).numbers[2] = 1;  // normal +z
  curve->field(3).numbers[0] = 2;  // major axis along x, radius 2
  curve->field(4).numbers[0] = 1;
  return curve;
}

struct Case {
  const char* what;
  std::function<TableRecord*(File&)> curve;
  KvGePoint3d start, end;
  bool reversed;
  bool setStart;  // which end the new vertex replaces
  KvGePoint3d moved;
  double rangeStart, rangeEnd;  // the range the new vertices give
};

const Case kCases[] = {
    {"line, end moved", straightAlongX, {1, 0, 0}, {3, 0, 0}, false, false, {5, 0, 0}, 0.5, 2.5},
    {"line, start moved", straightAlongX, {1, 0, 0}, {3, 0, 0}, false, true, {-1, 0, 0}, -0.5, 1.5},
    {"reversed line, start moved",
     straightAlongX,
     {3, 0, 0},
     {1, 0, 0},
     true,
     true,
     {5, 0, 0},
     -2.5,
     -0.5},
    {"circle, end moved", circleOfRadius2, {2, 0, 0}, {0, 2, 0}, false, false, {-2, 0, 0}, 0, kPi},
    {"circle, start moved", circleOfRadius2, {0, 2, 0}, {-2, 0, 0}, false, true, {2, 0, 0}, 0, kPi},
};

TableRecord* firstOf(File& file, ACIS::RecordClass kind) {
  for (int32_t i = 0; i < file.recordCount(); ++i)
    if (file.recordAt(i)->isA(kind)) return dynamic_cast<TableRecord*>(file.recordAt(i));
  return nullptr;
}

KvGePoint3d positionOf(ACIS::ENTITY* vertex) {
  auto* point = dynamic_cast<TableRecord*>(ACIS::linkOf(vertex, field::kVertexPoint));
  const double* p = point->field(0).numbers;
  return KvGePoint3d(p[0], p[1], p[2]);
}

TEST(AcisEdgeSetters, AVertexSetTakesTheEdgeAndTheRangeComesFromTheVertices) {
  for (const Case& c : kCases) {
    File file;
    file.version = 700;
    TableRecord* curve = c.curve(file);
    TableRecord* start = ACIS::makeVertexAt(file, c.start);
    TableRecord* end = ACIS::makeVertexAt(file, c.end);
    TableRecord* edge = ACIS::makeEdge(file, curve, start, end, c.reversed);
    TableRecord* moved = ACIS::makeVertexAt(file, c.moved);
    if (c.setStart)
      ACIS::setEdgeStartVertex(*edge, moved);
    else
      ACIS::setEdgeEndVertex(*edge, moved);
    EXPECT_EQ(ACIS::linkOf(moved, field::kVertexEdge), edge) << c.what;
    EXPECT_EQ(ACIS::linkOf(edge, c.setStart ? field::kEdgeStart : field::kEdgeEnd), moved)
        << c.what;
    // The lower and upper end on the curve's own parameters.
    const double lower = c.reversed ? -c.rangeEnd : c.rangeStart;
    const double upper = c.reversed ? -c.rangeStart : c.rangeEnd;
    EXPECT_NEAR(ACIS::edgeStartParameter(*edge), lower, 1e-12) << c.what;
    EXPECT_NEAR(ACIS::edgeEndParameter(*edge), upper, 1e-12) << c.what;

    // A second edge set only before the write: the write itself takes the new range.
    File other;
    other.version = 700;
    TableRecord* curve2 = c.curve(other);
    TableRecord* edge2 = ACIS::makeEdge(other, curve2, ACIS::makeVertexAt(other, c.start),
                                        ACIS::makeVertexAt(other, c.end), c.reversed);
    TableRecord* moved2 = ACIS::makeVertexAt(other, c.moved);
    if (c.setStart)
      ACIS::setEdgeStartVertex(*edge2, moved2);
    else
      ACIS::setEdgeEndVertex(*edge2, moved2);
    ACIS::setEdgeQualifier(*edge2, "convex");
    const std::string text = acistestfiles::write(other, 700);
    File back;
    ASSERT_TRUE(acistestfiles::read(back, text)) << c.what << "\n" << text;
    TableRecord* read = firstOf(back, ACIS::RecordClass::Edge);
    ASSERT_NE(read, nullptr) << c.what;
    EXPECT_NEAR(read->field(field::kEdgeRangeStart).numbers[0], c.rangeStart, 1e-12) << c.what;
    EXPECT_NEAR(read->field(field::kEdgeRangeEnd).numbers[0], c.rangeEnd, 1e-12) << c.what;
    EXPECT_EQ(read->field(7).text, "convex") << c.what;
    ACIS::ENTITY* readMoved = ACIS::linkOf(read, c.setStart ? field::kEdgeStart : field::kEdgeEnd);
    ASSERT_NE(readMoved, nullptr) << c.what;
    EXPECT_EQ(ACIS::linkOf(readMoved, field::kVertexEdge), read) << c.what;
    EXPECT_NEAR((positionOf(readMoved) - c.moved).length(), 0, 1e-12) << c.what;
  }
}

TEST(AcisEdgeSetters, CurveCoedgeAndVertexLinksRefuseOtherKinds) {
  File file;
  file.version = 700;
  TableRecord* curve = straightAlongX(file);
  TableRecord* a = ACIS::makeVertexAt(file, KvGePoint3d(1, 0, 0));
  TableRecord* b = ACIS::makeVertexAt(file, KvGePoint3d(3, 0, 0));
  TableRecord* edge = ACIS::makeEdge(file, nullptr, a, b, false);
  // Without curve the range is none; a curve set later gives it from the vertices once a vertex
  // is set again.
  ACIS::setEdgeCurve(*edge, curve);
  EXPECT_EQ(ACIS::linkOf(edge, field::kEdgeCurve), curve);
  ACIS::setEdgeStartVertex(*edge, a);
  EXPECT_NEAR(ACIS::edgeStartParameter(*edge), 0.5, 1e-12);
  EXPECT_NEAR(ACIS::edgeEndParameter(*edge), 1.5, 1e-12);
  TableRecord* coedge = ACIS::makeCoedge(file, edge, false);
  ACIS::setEdgeCoedge(*edge, nullptr);
  EXPECT_EQ(ACIS::linkOf(edge, field::kEdgeCoedge), nullptr);
  ACIS::setEdgeCoedge(*edge, coedge);
  EXPECT_EQ(ACIS::linkOf(edge, field::kEdgeCoedge), coedge);
  ACIS::setVertexEdge(*a, nullptr);
  EXPECT_EQ(ACIS::linkOf(a, field::kVertexEdge), nullptr);
  ACIS::setVertexEdge(*a, edge);
  EXPECT_EQ(ACIS::linkOf(a, field::kVertexEdge), edge);

  struct Refusal {
    const char* what;
    std::function<void()> set;
  };
  const Refusal refusals[] = {
      {"curve that is a vertex", [&] { ACIS::setEdgeCurve(*edge, a); }},
      {"coedge that is an edge", [&] { ACIS::setEdgeCoedge(*edge, edge); }},
      {"start vertex that is a curve", [&] { ACIS::setEdgeStartVertex(*edge, curve); }},
      {"end vertex that is a coedge", [&] { ACIS::setEdgeEndVertex(*edge, coedge); }},
      {"vertex edge that is a vertex", [&] { ACIS::setVertexEdge(*a, b); }},
      {"qualifier set on a curve", [&] { ACIS::setEdgeQualifier(*curve, "x"); }},
  };
  for (const Refusal& r : refusals) {
    try {
      r.set();
      ADD_FAILURE() << r.what << " was taken";
    } catch (const ACIS::ABException& e) {
      EXPECT_EQ(e.code(), 13) << r.what;
    }
  }
  // Nothing refused changed a link.
  EXPECT_EQ(ACIS::linkOf(edge, field::kEdgeCurve), curve);
  EXPECT_EQ(ACIS::linkOf(edge, field::kEdgeCoedge), coedge);
  EXPECT_EQ(ACIS::linkOf(edge, field::kEdgeStart), a);
  EXPECT_EQ(ACIS::linkOf(edge, field::kEdgeEnd), b);
  EXPECT_EQ(ACIS::linkOf(a, field::kVertexEdge), edge);
}

TEST(AcisEdgeSetters, TheFilledNurbsCurveRunsBetweenTheVerticesInTheModesDirection) {
  for (const Case& c : kCases) {
    File file;
    file.version = 700;
    TableRecord* start = ACIS::makeVertexAt(file, c.start);
    TableRecord* end = ACIS::makeVertexAt(file, c.end);
    TableRecord* edge = ACIS::makeEdge(file, c.curve(file), start, end, c.reversed);
    for (int32_t mode : {0, 1}) {
      KvGeNurbCurve3d target;
      ASSERT_TRUE(ACIS::fillEdgeGeCurve(*edge, target, mode)) << c.what << " mode " << mode;
      KvGeParamInterval range;
      target.getInterval(range);
      ASSERT_TRUE(range.isBounded()) << c.what;
      // Mode 1 runs in edge direction: from the start vertex to the end vertex; mode 0 in curve
      // direction, which for a reversed edge starts at its end vertex.
      const bool fromStart = mode == 1 || !c.reversed;
      EXPECT_NEAR((target.evalPoint(range.lowerBound) - (fromStart ? c.start : c.end)).length(), 0,
                  1e-9)
          << c.what << " mode " << mode;
      EXPECT_NEAR((target.evalPoint(range.upperBound) - (fromStart ? c.end : c.start)).length(), 0,
                  1e-9)
          << c.what << " mode " << mode;
      // Point by point the edge's own library curve, on the same parameters.
      const std::unique_ptr<KvGeCurve3d> own = ACIS::makeEdgeGeCurve(*edge, mode);
      ASSERT_NE(own, nullptr);
      for (int i = 0; i <= 6; ++i) {
        const double t = range.lowerBound + (range.upperBound - range.lowerBound) * i / 6.0;
        EXPECT_NEAR((target.evalPoint(t) - own->evalPoint(t)).length(), 0, 1e-8)
            << c.what << " mode " << mode << " at " << t;
      }
    }
    KvGeNurbCurve3d untouched;
    EXPECT_FALSE(ACIS::fillEdgeGeCurve(*edge, untouched, 2)) << c.what;
  }
  // An edge without curve fills nothing.
  File file;
  file.version = 700;
  TableRecord* bare = ACIS::makeEdge(file, nullptr, ACIS::makeVertexAt(file, KvGePoint3d(0, 0, 0)),
                                     ACIS::makeVertexAt(file, KvGePoint3d(1, 0, 0)), false);
  KvGeNurbCurve3d target;
  EXPECT_FALSE(ACIS::fillEdgeGeCurve(*bare, target, 0));
}

}  // namespace acisedgesetterstest

namespace acisedgesetterstest {

TEST(AcisEdgeSetters, AClosedEdgeSpansOnePeriodWithinTheCurvesNaturalRange) {
  struct ClosedCase {
    const char* what;
    double angle;  // of the edge's one vertex on the circle
    double rangeStart, rangeEnd;
  } cases[] = {
      // From the vertex one period on, then one period back into [0, 2 pi].
      {"vertex at parameter 1", 1.0, 1.0 - 2 * kPi, 1.0},
      {"vertex at parameter 0", 0.0, 0.0, 2 * kPi},
  };
  for (const ClosedCase& c : cases) {
    SCOPED_TRACE(c.what);
    File file;
    file.version = 700;
    TableRecord* curve = circleOfRadius2(file);
    TableRecord* vertex =
        ACIS::makeVertexAt(file, KvGePoint3d(2 * std::cos(c.angle), 2 * std::sin(c.angle), 0));
    TableRecord* edge = ACIS::makeEdge(file, curve, vertex, vertex, false);
    EXPECT_NEAR(ACIS::edgeStartParameter(*edge), c.rangeStart, 1e-12);
    EXPECT_NEAR(ACIS::edgeEndParameter(*edge), c.rangeEnd, 1e-12);
  }
  // A reversed edge on a line: the range on the reversed parameters, the ends on the line's own.
  File file;
  file.version = 700;
  TableRecord* line = straightAlongX(file);
  TableRecord* edge = ACIS::makeEdge(file, line, ACIS::makeVertexAt(file, KvGePoint3d(10, 0, 0)),
                                     ACIS::makeVertexAt(file, KvGePoint3d(4, 0, 0)), true);
  EXPECT_NEAR(edge->field(field::kEdgeRangeStart).numbers[0], -5, 1e-12);
  EXPECT_NEAR(edge->field(field::kEdgeRangeEnd).numbers[0], -2, 1e-12);
  EXPECT_NEAR(ACIS::edgeStartParameter(*edge), 2, 1e-12);
  EXPECT_NEAR(ACIS::edgeEndParameter(*edge), 5, 1e-12);
}

}  // namespace acisedgesetterstest

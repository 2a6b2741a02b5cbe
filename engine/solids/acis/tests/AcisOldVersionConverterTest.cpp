#include "AcisOldVersionConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include "AcisEdgeCurve.h"
#include "AcisEntity.h"
#include "AcisFile.h"
#include "AcisCurveGeometry.h"
#include "AcisRecordGeometry.h"
#include "AcisTopologyBuilder.h"
#include "AcisTestFiles.h"
#include "KvAcisFixtures.h"
#include "KvArray.h"
#include "KvGeCurve3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeSurface.h"

namespace acisoldversionconvertertest {

using ACIS::FieldValue;
using ACIS::File;
using ACIS::SUBTYPE_OBJECT;
using ACIS::TableRecord;
using acistestfiles::read;
using acistestfiles::write;
namespace field = ACIS::field;

std::vector<std::string> oldLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The unit box of the fixtures at 7.0 whose first edge, (0,0,0) to (0,1,0) between the bottom
// face (z = 0) and the face x = 0, runs on a law curve that the modeller marks as a trail
// (which no old version holds), the B-spline given; the edge carries a colour. In the document
// the records stand one place on from the text's numbers, after the header record.
constexpr int32_t kTrailEdge = 40;
constexpr int32_t kTrailCurve = 87;

// With reversedEdge the edge runs against its curve (the B-spline then given from (0,1,0) to
// (0,0,0)); with partnerFirst the edge's first coedge is its reversed one, on the face x = 0.
std::string trailBox(const std::string& bspline, bool reversedEdge = false,
                     bool partnerFirst = false) {
  std::vector<std::string> lines = oldLines(kvacisfixtures::boxesSat(1, true));
  // Three header lines, then the records: the edge is record 39, its curve record 73, its
  // coedges 15 (forward, bottom face) and 35 (reversed).
  std::string& edge = lines[3 + 39];
  EXPECT_EQ(edge, "edge $-1 -1 $-1 $51 0 $54 1 $15 $73 forward @7 unknown #");
  edge.replace(edge.find("$73"), 3, "$86");
  edge.replace(edge.find("$-1"), 3, "$87");
  EXPECT_EQ(lines[3 + 35].substr(0, 42), "coedge $-1 -1 $-1 $36 $38 $15 $39 reversed");
  // Reversed on its curve, the edge's range is the curve's [0, 1] negated and turned.
  if (reversedEdge) edge.replace(edge.find(" 0 $54 1 "), 9, " -1 $54 0 ");
  if (reversedEdge) edge.replace(edge.find("forward"), 7, "reversed");
  if (partnerFirst) edge.replace(edge.find("$15"), 3, "$35");
  lines[0] = "700 88 1 0 ";
  const std::string end = lines.back();
  lines.pop_back();
  lines.push_back(
      "intcurve-curve $-1 -1 $-1 forward { lawintcur full " + bspline +
      " 0 null_surface null_surface nullbs nullbs F 0 F 1 0 0 0 @6 MTRAIL 0 0 } F 0 F 1 #");
  lines.push_back("color-adesk-attrib $-1 -1 $-1 $-1 $39 2 #");
  lines.push_back(end);
  std::string text;
  for (const std::string& l : lines)
    text += l + "\r\n";
  return text;
}

TableRecord* oldRecord(File& file, int32_t i) {
  return dynamic_cast<TableRecord*>(file.recordAt(i));
}

TEST(AcisOldVersionConverter, AnEdgeOffItsFacesBecomesATolerantEdgeWithTolerantCoedges) {
  struct Case {
    const char* what;
    std::string bspline;
    bool tolerantVertices;
  } cases[] = {
      // Bulging 0.01 off both faces at its middle, its ends on the vertices.
      {"a bulge", "nubs 2 open 2 0 2 1 2 0 0 0 -0.02 0.5 -0.02 0 1 0", false},
      // Lifted 0.01 off both faces all along: its ends miss the vertices by 0.01 as well.
      {"a lifted line", "nubs 1 open 2 0 1 1 1 -0.01 0 -0.01 -0.01 1 -0.01", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File file;
    ASSERT_TRUE(read(file, trailBox(c.bspline)));
    EXPECT_EQ(ACIS::collectDowngradeRecords(file, 400).size(), 1u);
    EXPECT_TRUE(ACIS::collectDowngradeRecords(file, 21200).empty());
    const std::string before = write(file, 700);
    const int32_t count = file.recordCount();
    for (const int32_t target : {400, 106}) {
      SCOPED_TRACE(target);
      const std::string written = write(file, target);
      // The source document is as it was.
      EXPECT_EQ(write(file, 700), before);
      File back;
      ASSERT_TRUE(read(back, written));
      // The consistency check of a strict read finds nothing wrong.
      File checked;
      ACIS::ABAuditInfo sink;
      sink.strict = true;
      checked.clock = acistestfiles::fixedTime;
      try {
        EXPECT_TRUE(checked.readFromBytes(reinterpret_cast<const uint8_t*>(written.data()),
                                          written.size(), nullptr, 1, &sink, false));
      } catch (const ACIS::ABException& e) {
        ADD_FAILURE() << "check failed " << e.code() << " " << e.message();
      }
      EXPECT_EQ(sink.errors, 0) << (sink.messages.empty() ? "" : sink.messages[0]);
      // New at the end only what replaces nothing: the two coedges' parameter curves (they had
      // none). A tolerant vertex stands on the point of the vertex it replaces.
      EXPECT_EQ(back.recordCount(), count + 2);
      for (int32_t i = 0; i < back.recordCount(); ++i)
        EXPECT_EQ(back.recordAt(i)->index(), i);
      TableRecord* edge = oldRecord(back, kTrailEdge);
      ASSERT_NE(edge, nullptr);
      ASSERT_TRUE(edge->isA(ACIS::RecordClass::Tedge)) << edge->schema().typeName;
      EXPECT_NEAR(edge->field(field::kTedgeTolerance).numbers[0], 0.01, 1e-6);
      // Its colour went with it.
      const std::vector<TableRecord*> attributes = ACIS::attributeChain(*edge);
      ASSERT_EQ(attributes.size(), 1u);
      EXPECT_EQ(std::string(attributes[0]->schema().typeName), "color-adesk-attrib");
      // One tolerant coedge per coedge, each with its parameter curve, both in the edge's ring.
      int coedges = 0;
      auto* first = dynamic_cast<TableRecord*>(ACIS::linkOf(edge, field::kEdgeCoedge));
      TableRecord* coedge = first;
      do {
        ASSERT_NE(coedge, nullptr);
        EXPECT_TRUE(coedge->isA(ACIS::RecordClass::Tcoedge));
        EXPECT_EQ(ACIS::linkOf(coedge, field::kCoedgeEdge), edge);
        EXPECT_NE(ACIS::linkOf(coedge, field::kCoedgePCurve), nullptr);
        ++coedges;
        coedge = dynamic_cast<TableRecord*>(ACIS::linkOf(coedge, field::kCoedgePartner));
      } while (coedge && coedge != first && coedges < 4);
      EXPECT_EQ(coedges, 2);
      // The vertices are tolerant exactly where the curve's ends miss them, each on the point
      // record its vertex had, and every point stays some vertex's.
      for (const size_t end : {size_t(field::kEdgeStart), size_t(field::kEdgeEnd)}) {
        ACIS::ENTITY* vertex = ACIS::linkOf(edge, end);
        ASSERT_NE(vertex, nullptr);
        EXPECT_EQ(vertex->isA(ACIS::RecordClass::Tvertex), c.tolerantVertices);
        ACIS::ENTITY* point = ACIS::linkOf(vertex, field::kVertexPoint);
        ACIS::ENTITY* was = ACIS::linkOf(ACIS::linkOf(oldRecord(file, kTrailEdge), end),
                                         field::kVertexPoint);
        ASSERT_NE(point, nullptr);
        ASSERT_NE(was, nullptr);
        EXPECT_EQ(point->index(), was->index());
      }
      std::set<ACIS::ENTITY*> standsOn;
      for (int32_t i = 0; i < back.recordCount(); ++i)
        if (back.recordAt(i)->isA(ACIS::RecordClass::Vertex))
          standsOn.insert(ACIS::linkOf(back.recordAt(i), field::kVertexPoint));
      for (int32_t i = 0; i < back.recordCount(); ++i)
        if (back.recordAt(i)->isA(ACIS::RecordClass::Point))
          EXPECT_TRUE(standsOn.count(back.recordAt(i))) << "point " << i << " of no vertex";
      // Nothing of what the version cannot hold is left.
      EXPECT_EQ(written.find("MTRAIL"), std::string::npos);
    }
  }
}

// An edge tolerant already, 0.01 off its faces: left alone when a face step reaches it with a
// tolerance that does not exceed the working one plus its deviation; made tolerant again when
// listed itself or when its tolerance exceeds that.
TEST(AcisOldVersionConverter, ATolerantEdgeIsConvertedWhenListedOrWhenItsToleranceIsWide) {
  struct Case {
    const char* tolerance;
    bool forced;
    bool replaced;
  } cases[] = {
      {"0.001", false, false},
      {"0.5", false, true},
      {"0.001", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tolerance) + (c.forced ? " listed" : " reached"));
    std::string text = trailBox("nubs 2 open 2 0 2 1 2 0 0 0 -0.02 0.5 -0.02 0 1 0");
    const std::string plain = "edge $87 -1 $-1 $51 0 $54 1 $15 $86 forward @7 unknown #";
    const size_t at = text.find(plain);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, plain.size(),
                 "tedge-edge $87 -1 $-1 $51 0 $54 1 $15 $86 forward @7 unknown " +
                     std::string(c.tolerance) + " #");
    File file;
    ASSERT_TRUE(read(file, text));
    TableRecord* edge = oldRecord(file, kTrailEdge);
    ASSERT_TRUE(edge && edge->isA(ACIS::RecordClass::Tedge));
    const int32_t count = file.recordCount();
    ACIS::OldVersionConverter pass(file);
    pass.convertEdge(*edge, nullptr, c.forced);
    TableRecord* now = oldRecord(file, kTrailEdge);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now != edge, c.replaced);
    if (c.replaced) {
      ASSERT_TRUE(now->isA(ACIS::RecordClass::Tedge));
      EXPECT_NEAR(now->field(field::kTedgeTolerance).numbers[0], 0.01, 1e-6);
    } else {
      EXPECT_EQ(file.recordCount(), count);
    }
  }
}

// The lifted edge's ends miss its vertices by 0.01 in x and in z: a start vertex tolerant already keeps its
// record and tolerance when that covers the gap, and is replaced by one of the gap when not.
TEST(AcisOldVersionConverter, ATolerantVertexIsReplacedOnlyWhenTheGapExceedsItsTolerance) {
  for (const char* tolerance : {"0.5", "0.001"}) {
    SCOPED_TRACE(tolerance);
    std::string text = trailBox("nubs 1 open 2 0 1 1 1 -0.01 0 -0.01 -0.01 1 -0.01");
    const std::string plain = "vertex $-1 -1 $-1 $39 $59 #";
    const size_t at = text.find(plain);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, plain.size(),
                 "tvertex-vertex $-1 -1 $-1 $39 $59 " + std::string(tolerance) + " #");
    File file;
    ASSERT_TRUE(read(file, text));
    TableRecord* vertex = dynamic_cast<TableRecord*>(ACIS::linkOf(oldRecord(file, kTrailEdge),
                                                                  field::kEdgeStart));
    ASSERT_TRUE(vertex && vertex->isA(ACIS::RecordClass::Tvertex));
    ACIS::OldVersionConverter pass(file);
    pass.convertEdge(*oldRecord(file, kTrailEdge), nullptr, true);
    auto* now = dynamic_cast<TableRecord*>(ACIS::linkOf(oldRecord(file, kTrailEdge),
                                                        field::kEdgeStart));
    ASSERT_TRUE(now && now->isA(ACIS::RecordClass::Tvertex));
    if (std::string(tolerance) == "0.5") {
      EXPECT_EQ(now, vertex);
      EXPECT_EQ(ACIS::vertexTolerance(*now), 0.5);
    } else {
      EXPECT_NE(now, vertex);
      // The curve starts at (-0.01, 0, -0.01).
      EXPECT_NEAR(ACIS::vertexTolerance(*now), 0.01 * std::sqrt(2.0), 1e-6);
    }
  }
}

TEST(AcisOldVersionConverter, AWordOfTheDocumentsOwnVersionConvertsNothing) {
  File file;
  ASSERT_TRUE(read(file, trailBox("nubs 2 open 2 0 2 1 2 0 0 0 -0.02 0.5 -0.02 0 1 0")));
  EXPECT_EQ(ACIS::collectDowngradeRecords(file, 700).size(), 1u);
  EXPECT_TRUE(ACIS::collectDowngradeRecords(file, 0).empty());
  const std::string own = write(file, 0);
  const std::string converted = write(file, 700);
  EXPECT_NE(own, converted);
  EXPECT_NE(own.find("lawintcur"), std::string::npos);
  EXPECT_EQ(converted.find("lawintcur"), std::string::npos);
}

TEST(AcisOldVersionConverter, AnEdgeOnItsFacesKeepsItsTopologyAndGetsAnExactCurve) {
  File file;
  ASSERT_TRUE(read(file, trailBox("nubs 1 open 2 0 1 1 1 0 0 0 0 1 0")));
  const int32_t count = file.recordCount();
  File back;
  ASSERT_TRUE(read(back, write(file, 400)));
  EXPECT_EQ(back.recordCount(), count);
  TableRecord* edge = oldRecord(back, kTrailEdge);
  ASSERT_NE(edge, nullptr);
  EXPECT_FALSE(edge->isA(ACIS::RecordClass::Tedge));
  // The curve record keeps its number and holds an exact curve.
  EXPECT_EQ(ACIS::linkOf(edge, field::kEdgeCurve), back.recordAt(kTrailCurve));
  const std::string written = write(back, 400);
  EXPECT_NE(written.find("exactcur"), std::string::npos);
  EXPECT_EQ(written.find("MTRAIL"), std::string::npos);
}


double ovcDistanceToCurve(const KvGeCurve3d& curve, const KvGePoint3d& p) {
  KvGeParamInterval range;
  curve.getInterval(range);
  // Brute force over the curve's range: the oracle must not share the converter's projection.
  double best = 1e300;
  for (int i = 0; i <= 2000; ++i) {
    const double t = range.lowerBound + (range.upperBound - range.lowerBound) * i / 2000;
    best = std::min(best, curve.evalPoint(t).distanceTo(p));
  }
  return best;
}

double ovcVertexAllowance(ACIS::ENTITY* vertex) {
  auto* v = dynamic_cast<TableRecord*>(vertex);
  return (v && v->isA(ACIS::RecordClass::Tvertex) ? ACIS::vertexTolerance(*v) : 0.0) + 2e-6;
}

// Each tolerant coedge's parameter curve, over the coedge's range on its face's surface, starts
// at the coedge's start vertex (the edge's end for a reversed coedge), ends at its end vertex and
// stays within the edge's tolerance of the edge's curve; the edge's curve runs from its start
// vertex to its end vertex over the edge's parameters.
void ovcExpectCoedgesFollowTheEdge(TableRecord& edge) {
  const double tolerance = edge.field(field::kTedgeTolerance).numbers[0];
  ACIS::ENTITY* startVertex = ACIS::linkOf(&edge, field::kEdgeStart);
  ACIS::ENTITY* endVertex = ACIS::linkOf(&edge, field::kEdgeEnd);
  const std::unique_ptr<KvGeCurve3d> along = ACIS::makeEdgeGeCurve(edge, 1);
  ASSERT_NE(along, nullptr);
  KvGeParamInterval edgeRange;
  along->getInterval(edgeRange);
  EXPECT_LE(along->evalPoint(edgeRange.lowerBound).distanceTo(ACIS::vertexPosition(startVertex)),
            ovcVertexAllowance(startVertex));
  EXPECT_LE(along->evalPoint(edgeRange.upperBound).distanceTo(ACIS::vertexPosition(endVertex)),
            ovcVertexAllowance(endVertex));
  auto* first = dynamic_cast<TableRecord*>(ACIS::linkOf(&edge, field::kEdgeCoedge));
  TableRecord* coedge = first;
  int seen = 0;
  do {
    ASSERT_NE(coedge, nullptr);
    SCOPED_TRACE(coedge->field(field::kCoedgeSense).logical ? "reversed coedge" : "forward coedge");
    auto* pcurve = dynamic_cast<TableRecord*>(ACIS::linkOf(coedge, field::kCoedgePCurve));
    ASSERT_NE(pcurve, nullptr);
    auto* loop = dynamic_cast<TableRecord*>(ACIS::linkOf(coedge, field::kCoedgeOwner));
    auto* face = loop ? dynamic_cast<TableRecord*>(ACIS::linkOf(loop, field::kLoopFace)) : nullptr;
    auto* surfaceRecord =
        face ? dynamic_cast<TableRecord*>(ACIS::linkOf(face, field::kFaceSurface)) : nullptr;
    ASSERT_NE(surfaceRecord, nullptr);
    const std::unique_ptr<KvGeSurface> surface = ACIS::surfaceOfRecord(*surfaceRecord);
    const std::unique_ptr<KvGeNurbCurve2d> curve2d = ACIS::pcurveOf(*pcurve);
    ASSERT_TRUE(surface && curve2d);
    const double a = coedge->field(field::kTcoedgeRangeStart).numbers[0];
    const double b = coedge->field(field::kTcoedgeRangeEnd).numbers[0];
    EXPECT_LT(a, b);
    KvGeParamInterval own;
    curve2d->getInterval(own);
    EXPECT_GE(a, own.lowerBound - 1e-9);
    EXPECT_LE(b, own.upperBound + 1e-9);
    const bool reversed = coedge->field(field::kCoedgeSense).logical;
    ACIS::ENTITY* from = reversed ? endVertex : startVertex;
    ACIS::ENTITY* to = reversed ? startVertex : endVertex;
    EXPECT_LE(surface->evalPoint(curve2d->evalPoint(a)).distanceTo(ACIS::vertexPosition(from)),
              ovcVertexAllowance(from));
    EXPECT_LE(surface->evalPoint(curve2d->evalPoint(b)).distanceTo(ACIS::vertexPosition(to)),
              ovcVertexAllowance(to));
    for (int i = 1; i < 8; ++i) {
      const KvGePoint2d uv = curve2d->evalPoint(a + (b - a) * i / 8);
      EXPECT_LE(ovcDistanceToCurve(*along, surface->evalPoint(uv)), tolerance + 1e-4);
    }
    ++seen;
    coedge = dynamic_cast<TableRecord*>(ACIS::linkOf(coedge, field::kCoedgePartner));
  } while (coedge && coedge != first && seen < 4);
  EXPECT_EQ(seen, 2);
}

TEST(AcisOldVersionConverter, ReversedEdgesAndCoedgesGetParameterCurvesRunningTheirWay) {
  struct Case {
    const char* what;
    std::string bspline;
    bool reversedEdge;
    bool partnerFirst;
  } cases[] = {
      {"forward edge, bulge", "nubs 2 open 2 0 2 1 2 0 0 0 -0.02 0.5 -0.02 0 1 0", false, false},
      {"reversed edge, bulge", "nubs 2 open 2 0 2 1 2 0 1 0 -0.02 0.5 -0.02 0 0 0", true, false},
      {"forward edge, reversed coedge first, lifted",
       "nubs 1 open 2 0 1 1 1 -0.01 0 -0.01 -0.01 1 -0.01", false, true},
      {"reversed edge, reversed coedge first, lifted",
       "nubs 1 open 2 0 1 1 1 -0.01 1 -0.01 -0.01 0 -0.01", true, true},
      {"reversed edge, reversed coedge first, bulge",
       "nubs 2 open 2 0 2 1 2 0 1 0 -0.02 0.5 -0.02 0 0 0", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File file;
    ASSERT_TRUE(read(file, trailBox(c.bspline, c.reversedEdge, c.partnerFirst)));
    // The source edge is as the case says.
    TableRecord* source = oldRecord(file, kTrailEdge);
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->field(field::kEdgeSense).logical, c.reversedEdge);
    for (const int32_t target : {400, int32_t(ACIS::kWordBinary | 106)}) {
      SCOPED_TRACE(target);
      File back;
      ASSERT_TRUE(read(back, write(file, target)));
      TableRecord* edge = oldRecord(back, kTrailEdge);
      ASSERT_NE(edge, nullptr);
      ASSERT_TRUE(edge->isA(ACIS::RecordClass::Tedge));
      EXPECT_EQ(edge->field(field::kEdgeSense).logical, c.reversedEdge);
      EXPECT_NEAR(edge->field(field::kTedgeTolerance).numbers[0], 0.01, 1e-6);
      ovcExpectCoedgesFollowTheEdge(*edge);
    }
  }
}

// The fixture box with its bottom face (z = 0) on a deformed surface, which no version below
// 21200 holds, whose approximation is the bilinear patch over the unit square with its corner
// (1,1) raised by `lift`: the edges y = 1 and x = 1 then stand off it by up to `lift` while the
// others lie on it. Attributes hang on the surface, on the corner vertex (1,1,0) and on the
// bottom face's coedge along y = 1; the first edge runs on the trail curve. The text is the
// program's own at 21200, edited; the numbers are the document's (the header record first).
constexpr int32_t kOvcBottomFace = 4;
constexpr int32_t kOvcCornerCoedge = 17;
constexpr int32_t kOvcCornerVertex = 54;
constexpr int32_t kOvcBottomPlane = 68;

std::string ovcDeformedBottomBox(double lift, const std::string& trail) {
  File plain;
  EXPECT_TRUE(read(plain, trailBox(trail)));
  std::vector<std::string> lines = oldLines(write(plain, 21200));
  // Three header lines, then one line a record up to the trail curve, which spans several.
  std::string& plane = lines[3 + kOvcBottomPlane];
  EXPECT_EQ(plane.rfind("plane-surface $-1 -1 $-1 0 0 0 0 0 -1", 0), 0u) << plane;
  std::istringstream header(lines[0]);
  int32_t version = 0, count = 0;
  header >> version >> count;
  EXPECT_EQ(version, 21200);
  std::ostringstream z;
  z << lift;
  const std::string transform = "1 0 0 0 1 0 0 0 1 0 0 0 1 no_rotate no_reflect no_shear";
  const std::string patch =
      "nubs 1 1 open open none none 2 2 0 1 1 1 0 1 1 1 0 0 0 1 0 0 0 1 0 1 1 " + z.str() +
      " 0 0 0 0 0 0 0";
  const auto number = [](int32_t n) { return "$" + std::to_string(n); };
  // The new attributes follow the records; the end marker line stays last.
  plane = "spline-surface " + number(count) +
          " -1 $-1 forward { defm_spl_sur 21200 null_surface 7 0 0 0 0 0 1 0.5 0.25 " + transform +
          " 1 0.5 0.25 0.75 full " + patch + " } I I I I #";
  std::string& vertex = lines[3 + kOvcCornerVertex];
  EXPECT_EQ(vertex.rfind("vertex $-1 ", 0), 0u) << vertex;
  vertex.replace(vertex.find("$-1"), 3, number(count + 1));
  std::string& coedge = lines[3 + kOvcCornerCoedge];
  EXPECT_EQ(coedge.rfind("coedge $-1 ", 0), 0u) << coedge;
  coedge.replace(coedge.find("$-1"), 3, number(count + 2));
  const std::string end = lines.back();
  lines.pop_back();
  for (const auto& [owner, colour] : {std::pair{kOvcBottomPlane, 3}, std::pair{kOvcCornerVertex, 4},
                                      std::pair{kOvcCornerCoedge, 5}})
    lines.push_back("color-adesk-attrib $-1 -1 $-1 $-1 " + number(owner) + " " +
                    std::to_string(colour) + " #");
  lines.push_back(end);
  lines[0].replace(0, lines[0].find(' ', 6), "21200 " + std::to_string(count + 3));
  std::string text;
  for (const std::string& l : lines)
    text += l + "\r\n";
  return text;
}

int32_t ovcColour(ACIS::ENTITY* owner) {
  auto* record = dynamic_cast<TableRecord*>(owner);
  if (!record) return -1;
  const std::vector<TableRecord*> chain = ACIS::attributeChain(*record);
  if (chain.size() != 1 || std::string(chain[0]->schema().typeName) != "color-adesk-attrib")
    return -1;
  return chain[0]->field(chain[0]->schema().fields.size() - 1).integer;
}

TEST(AcisOldVersionConverter, AFaceOnADeformedSurfaceTakesItsEdgesDownWithIt) {
  const std::string text = ovcDeformedBottomBox(0.01, "nubs 1 open 2 0 1 1 1 0 0 0 0 1 0");
  File file;
  ASSERT_TRUE(read(file, text));
  const std::string before = write(file, 21200);
  EXPECT_NE(before.find("defm_spl_sur"), std::string::npos);
  EXPECT_TRUE(file.subtypesUnderstood()) << before;
  // Listed: the face for its surface and the trail edge for its curve.
  EXPECT_EQ(ACIS::collectDowngradeRecords(file, 700).size(), 2u);
  for (const int32_t target : {700, 400, int32_t(ACIS::kWordBinary | 106)}) {
    SCOPED_TRACE(target);
    const std::string written = write(file, target);
    EXPECT_EQ(write(file, 21200), before);
    EXPECT_EQ(written.find("defm_spl_sur"), std::string::npos);
    EXPECT_EQ(written.find("MTRAIL"), std::string::npos);
    File checked;
    ACIS::ABAuditInfo sink;
    sink.strict = true;
    checked.clock = acistestfiles::fixedTime;
    try {
      EXPECT_TRUE(checked.readFromBytes(reinterpret_cast<const uint8_t*>(written.data()),
                                        written.size(), nullptr, 1, &sink, false));
    } catch (const ACIS::ABException& e) {
      ADD_FAILURE() << "check failed " << e.code() << " " << e.message();
    }
    EXPECT_EQ(sink.errors, 0) << (sink.messages.empty() ? "" : sink.messages[0]);
    File back;
    ASSERT_TRUE(read(back, written));
    for (int32_t i = 0; i < back.recordCount(); ++i)
      ASSERT_EQ(back.recordAt(i)->index(), i);
    // The face keeps its place and its surface record its number, now a B-spline surface of
    // the patch that carries the surface's colour.
    auto* face = oldRecord(back, kOvcBottomFace);
    ASSERT_TRUE(face && face->isA(ACIS::RecordClass::Face));
    ACIS::ENTITY* surface = ACIS::linkOf(face, field::kFaceSurface);
    ASSERT_EQ(surface, back.recordAt(kOvcBottomPlane));
    EXPECT_EQ(ovcColour(surface), 3);
    const std::unique_ptr<KvGeSurface> patch =
        ACIS::surfaceOfRecord(*dynamic_cast<TableRecord*>(surface));
    ASSERT_NE(patch, nullptr);
    for (const auto& [x, y] : {std::pair{0.25, 0.5}, std::pair{1.0, 1.0}, std::pair{0.5, 0.75}}) {
      const KvGePoint3d p(x, y, 0.01 * x * y);
      EXPECT_LT(p.distanceTo(patch->closestPointTo(p, KvGeTolerance{1e-10, 1e-10})), 1e-7);
    }
    // Of the bottom face's four edges the two that stand off the patch became tolerant, by the
    // lift, with parameter curves running their way; the two on it did not.
    int tolerant = 0;
    auto* loop = dynamic_cast<TableRecord*>(ACIS::linkOf(face, field::kFaceLoop));
    auto* first = dynamic_cast<TableRecord*>(ACIS::linkOf(loop, field::kLoopCoedge));
    TableRecord* coedge = first;
    for (int i = 0; i < 4; ++i) {
      ASSERT_NE(coedge, nullptr);
      auto* edge = dynamic_cast<TableRecord*>(ACIS::linkOf(coedge, field::kCoedgeEdge));
      ASSERT_NE(edge, nullptr);
      const KvGePoint3d a = ACIS::vertexPosition(ACIS::linkOf(edge, field::kEdgeStart));
      const KvGePoint3d b = ACIS::vertexPosition(ACIS::linkOf(edge, field::kEdgeEnd));
      const bool off = (a.x == 1 && b.x == 1) || (a.y == 1 && b.y == 1);
      EXPECT_EQ(edge->isA(ACIS::RecordClass::Tedge), off) << a.x << " " << a.y << " " << b.x
                                                          << " " << b.y;
      if (off && edge->isA(ACIS::RecordClass::Tedge)) {
        ++tolerant;
        EXPECT_NEAR(edge->field(field::kTedgeTolerance).numbers[0], 0.01, 1e-5);
        ovcExpectCoedgesFollowTheEdge(*edge);
      }
      coedge = dynamic_cast<TableRecord*>(ACIS::linkOf(coedge, field::kCoedgeNext));
    }
    EXPECT_EQ(coedge, first);
    EXPECT_EQ(tolerant, 2);
    // The corner both of them end at became one tolerant vertex in its own slot, colour and all;
    // the tolerant coedge along y = 1 kept its coedge's colour.
    ACIS::ENTITY* corner = back.recordAt(kOvcCornerVertex);
    ASSERT_TRUE(corner && corner->isA(ACIS::RecordClass::Tvertex));
    EXPECT_EQ(ovcColour(corner), 4);
    ACIS::ENTITY* cornerCoedge = back.recordAt(kOvcCornerCoedge);
    ASSERT_TRUE(cornerCoedge && cornerCoedge->isA(ACIS::RecordClass::Tcoedge));
    EXPECT_EQ(ovcColour(cornerCoedge), 5);
    // The trail edge lies on the patch and keeps its record, on an exact curve in its curve's slot.
    TableRecord* trail = oldRecord(back, kTrailEdge);
    ASSERT_TRUE(trail && !trail->isA(ACIS::RecordClass::Tedge));
    EXPECT_EQ(ACIS::linkOf(trail, field::kEdgeCurve), back.recordAt(kTrailCurve));
  }
}

// The B-spline surface that replaces a spline surface runs the way the old one did.
TEST(AcisOldVersionConverter, TheNewSplineSurfaceKeepsTheOldOnesReversal) {
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    std::string text = ovcDeformedBottomBox(0.01, "nubs 1 open 2 0 1 1 1 0 0 0 0 1 0");
    const std::string word = " -1 $-1 forward { defm_spl_sur";
    const size_t at = text.find(word);
    ASSERT_NE(at, std::string::npos);
    if (reversed) text.replace(at, word.size(), " -1 $-1 reversed { defm_spl_sur");
    File file;
    ASSERT_TRUE(read(file, text));
    File back;
    ASSERT_TRUE(read(back, write(file, 400)));
    auto* surface = oldRecord(back, kOvcBottomPlane);
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(std::string(surface->schema().typeName), "spline-surface");
    const auto& fields = surface->schema().fields;
    size_t sense = fields.size();
    for (size_t i = 0; i < fields.size() && sense == fields.size(); ++i)
      if (fields[i].kind == ACIS::FieldKind::Logical) sense = i;
    ASSERT_LT(sense, fields.size());
    EXPECT_EQ(surface->field(sense).logical, reversed);
  }
}

TEST(AcisOldVersionConverter, AListedEdgeTheFaceStepPutOnAnExactCurveIsNotConvertedAgain) {
  File work;
  ASSERT_TRUE(read(work, ovcDeformedBottomBox(0.01, "nubs 1 open 2 0 1 1 1 0 0 0 0 1 0")));
  const std::vector<TableRecord*> listed = ACIS::collectDowngradeRecords(work, 400);
  ASSERT_EQ(listed.size(), 2u);
  ASSERT_TRUE(listed[0]->isA(ACIS::RecordClass::Face));
  TableRecord* edge = listed[1];
  ACIS::ENTITY* trail = ACIS::linkOf(edge, field::kEdgeCurve);
  ACIS::OldVersionConverter pass(work);
  pass.convertFace(*listed[0]);
  // The face step gave the edge (which kept its record) an exact curve in the trail's slot.
  ASSERT_EQ(work.recordAt(edge->index()), edge);
  ACIS::ENTITY* exact = ACIS::linkOf(edge, field::kEdgeCurve);
  ASSERT_NE(exact, trail);
  EXPECT_EQ(exact->index(), kTrailCurve);
  const int32_t count = work.recordCount();
  pass.convertEdge(*edge, nullptr, true);
  EXPECT_EQ(ACIS::linkOf(edge, field::kEdgeCurve), exact);
  EXPECT_EQ(work.recordCount(), count);
}

TEST(AcisOldVersionConverter, AListedEdgeTheFaceStepMadeTolerantIsNotConvertedAgain) {
  // The trail edge bulges 0.01 off its faces: the face step makes it tolerant before the list
  // reaches it, which then finds the tolerant edge in its slot and leaves it.
  const std::string text =
      ovcDeformedBottomBox(0.01, "nubs 2 open 2 0 2 1 2 0 0 0 -0.02 0.5 -0.02 0 1 0");
  File work;
  ASSERT_TRUE(read(work, text));
  // The writer's pass by hand: the list by record number, in its order.
  std::vector<int32_t> listed;
  for (TableRecord* record : ACIS::collectDowngradeRecords(work, 400))
    listed.push_back(record->index());
  ASSERT_EQ(listed.size(), 2u);
  const int32_t edgeAt = listed[1];
  ACIS::OldVersionConverter pass(work);
  auto* face = dynamic_cast<TableRecord*>(work.recordAt(listed[0]));
  ASSERT_TRUE(face && face->isA(ACIS::RecordClass::Face));
  pass.convertFace(*face);
  auto* edge = dynamic_cast<TableRecord*>(work.recordAt(edgeAt));
  ASSERT_TRUE(edge && edge->isA(ACIS::RecordClass::Tedge));
  std::vector<ACIS::ENTITY*> records;
  for (int32_t i = 0; i < work.recordCount(); ++i)
    records.push_back(work.recordAt(i));
  const std::string once = write(work, 400);
  // The list's own entry for the edge, and every edge of the document again, change nothing.
  pass.convertEdge(*edge, nullptr, true);
  for (int32_t i = 0; i < work.recordCount(); ++i) {
    auto* record = dynamic_cast<TableRecord*>(work.recordAt(i));
    if (record && record->isA(ACIS::RecordClass::Edge)) pass.convertEdge(*record, nullptr, false);
  }
  ASSERT_EQ(work.recordCount(), int32_t(records.size()));
  for (int32_t i = 0; i < work.recordCount(); ++i)
    EXPECT_EQ(work.recordAt(i), records[size_t(i)]) << i;
  EXPECT_EQ(write(work, 400), once);
}

// The bulging trail box with the bottom face's coedge of the trail edge (record 15 of the text)
// given a pcurve (88) that takes its 2D curve from another intersection curve (89), and a colour
// (90) on that pcurve.
std::string ovcLinkedPcurveBox() {
  std::vector<std::string> lines =
      oldLines(trailBox("nubs 2 open 2 0 2 1 2 0 0 0 -0.02 0.5 -0.02 0 1 0"));
  std::string& coedge = lines[3 + 15];
  EXPECT_EQ(coedge.substr(coedge.size() - 5), "$-1 #") << coedge;
  coedge.replace(coedge.size() - 5, 3, "$88");
  const std::string end = lines.back();
  lines.pop_back();
  lines.push_back("pcurve $90 -1 $-1 1 $89 0 0 #");
  // From (0,0,0) to (0,1,0), its first 2D curve the same line in the bottom plane's (u, v).
  lines.push_back(
      "intcurve-curve $-1 -1 $-1 forward { exactcur full nubs 1 open 2 0 1 1 1 0 0 0 0 1 0 0 "
      "null_surface null_surface nubs 1 open 2 0 1 1 1 0 0 0 -1 nullbs I I 0 0 0 I I } I I #");
  lines.push_back("color-adesk-attrib $-1 -1 $-1 $-1 $88 6 #");
  lines.push_back(end);
  lines[0] = "700 91 1 0 ";
  std::string text;
  for (const std::string& l : lines)
    text += l + "\r\n";
  return text;
}

int ovcCount(const std::string& text, const std::string& word) {
  int n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
    ++n;
  return n;
}

TEST(AcisOldVersionConverter, AnIntersectionCurveCarryingAReplacedPcurveLeavesItsSlot) {
  File file;
  ASSERT_TRUE(read(file, ovcLinkedPcurveBox()));
  // 7.0 itself cannot hold the trail: the source is seen at 21200.
  const std::string before = write(file, 21200);
  ASSERT_EQ(ovcCount(before, "intcurve-curve"), 2) << before;
  const int32_t count = file.recordCount();
  for (const int32_t target : {700, 400, int32_t(ACIS::kWordBinary | 106)}) {
    SCOPED_TRACE(target);
    const std::string written = write(file, target);
    EXPECT_EQ(write(file, 21200), before);
    File checked;
    ACIS::ABAuditInfo sink;
    sink.strict = true;
    checked.clock = acistestfiles::fixedTime;
    try {
      EXPECT_TRUE(checked.readFromBytes(reinterpret_cast<const uint8_t*>(written.data()),
                                        written.size(), nullptr, 1, &sink, false));
    } catch (const ACIS::ABException& e) {
      ADD_FAILURE() << "check failed " << e.code() << " " << e.message();
    }
    EXPECT_EQ(sink.errors, 0) << (sink.messages.empty() ? "" : sink.messages[0]);
    File back;
    ASSERT_TRUE(read(back, written));
    // One pcurve more (the partner had none), the carrying curve gone and its slot closed.
    EXPECT_EQ(back.recordCount(), count);
    for (int32_t i = 0; i < back.recordCount(); ++i)
      ASSERT_EQ(back.recordAt(i)->index(), i);
    const std::string text = write(back, 700);
    EXPECT_EQ(ovcCount(text, "intcurve-curve"), 1) << text;
    EXPECT_EQ(text.find("0 0 0 -1 nullbs"), std::string::npos);
    // The tolerant coedge's own pcurve stands in the old pcurve's slot with its colour.
    auto* edge = oldRecord(back, kTrailEdge);
    ASSERT_TRUE(edge && edge->isA(ACIS::RecordClass::Tedge));
    // The given 2D curve, the straight line, stands off the bulge by 0.01 sqrt 2 at its middle,
    // more than the faces do: the tolerance covers it.
    EXPECT_NEAR(edge->field(field::kTedgeTolerance).numbers[0], 0.01 * std::sqrt(2.0), 1e-4);
    ovcExpectCoedgesFollowTheEdge(*edge);
    ACIS::ENTITY* coedge = back.recordAt(16);
    ASSERT_TRUE(coedge && coedge->isA(ACIS::RecordClass::Tcoedge));
    ACIS::ENTITY* pcurve = ACIS::linkOf(coedge, field::kCoedgePCurve);
    ASSERT_EQ(pcurve, back.recordAt(89));
    EXPECT_EQ(ovcColour(pcurve), 6);
    EXPECT_EQ(ACIS::linkOf(pcurve, 0), nullptr);
  }
}

TEST(AcisOldVersionConverter, TheFaceStepRepointsOwnPcurvesAndChecksOnlyItsFirstLoop) {
  File work;
  ASSERT_TRUE(read(work, ovcDeformedBottomBox(0.01, "nubs 1 open 2 0 1 1 1 0 0 0 0 1 0")));
  auto* face = oldRecord(work, kOvcBottomFace);
  auto* spline = oldRecord(work, kOvcBottomPlane);
  ASSERT_TRUE(face && spline);
  // The bottom face's coedge along y = 0 (1,0,0) -> (0,0,0) gets a pcurve of its own on the
  // deformed surface: in the patch's parameters the line v = 0, u from 1 to 0.
  auto* coedge = oldRecord(work, kOvcCornerCoedge + 2);
  ASSERT_TRUE(coedge && coedge->isA(ACIS::RecordClass::Coedge));
  KvArray<KvGePoint2d> points;
  points.append(KvGePoint2d(0, 0));
  points.append(KvGePoint2d(1, 0));
  const double knots[] = {0.0, 0.0, 1.0, 1.0};
  const KvGeNurbCurve2d line(1, KvGeKnotSequence(knots, 4, 1e-12), points, false);
  TableRecord* own = ACIS::makeCoedgePCurve(*coedge, true, spline, line);
  ASSERT_NE(own, nullptr);
  FieldValue& body = own->field(0);
  ASSERT_TRUE(body.extra && body.extra->subtype);
  ACIS::SUBTYPE_OBJECT* parameterCurve = body.extra->subtype;
  const SUBTYPE_OBJECT* deformed = nullptr;
  for (size_t i = 0; i < spline->schema().fields.size(); ++i)
    if (spline->schema().fields[i].kind == ACIS::FieldKind::Subtype)
      deformed = spline->field(i).extra->subtype;
  ASSERT_NE(deformed, nullptr);
  // The top face's loop becomes the bottom face's second loop: its edges stand 1 off the
  // patch, but only the first loop is the face step's.
  auto* bottomLoop = oldRecord(work, kOvcBottomFace + 6);
  auto* topLoop = oldRecord(work, kOvcBottomFace + 7);
  ASSERT_TRUE(bottomLoop && bottomLoop->isA(ACIS::RecordClass::Loop));
  ASSERT_TRUE(topLoop && topLoop->isA(ACIS::RecordClass::Loop));
  bottomLoop->field(field::kLoopNext).ref.set(topLoop);
  topLoop->field(field::kLoopFace).ref.set(face);
  oldRecord(work, kOvcBottomFace + 1)->field(field::kFaceLoop).ref.set(nullptr);

  ACIS::OldVersionConverter pass(work);
  pass.convertFace(*face);
  auto* made = oldRecord(work, kOvcBottomPlane);
  ASSERT_NE(made, spline);
  const SUBTYPE_OBJECT* exact = nullptr;
  for (size_t i = 0; i < made->schema().fields.size(); ++i)
    if (made->schema().fields[i].kind == ACIS::FieldKind::Subtype)
      exact = made->field(i).extra->subtype;
  ASSERT_TRUE(exact && exact != deformed);
  // The pcurve kept its record and its 2D curve; its parameter curve now lies on the new
  // surface, not on the deformed one.
  EXPECT_EQ(ACIS::linkOf(coedge, field::kCoedgePCurve), own);
  EXPECT_EQ(body.extra->subtype, parameterCurve);
  EXPECT_FALSE(ACIS::setExpParCurSurface(*parameterCurve, deformed, *made));
  EXPECT_TRUE(ACIS::setExpParCurSurface(*parameterCurve, exact, *made));
  const std::unique_ptr<KvGeNurbCurve2d> kept = ACIS::pcurveOf(*own);
  ASSERT_NE(kept, nullptr);
  for (const double t : {-1.0, -0.5, 0.0}) {
    EXPECT_NEAR(kept->evalPoint(t).x, line.evalPoint(-t).x, 1e-12);
    EXPECT_NEAR(kept->evalPoint(t).y, line.evalPoint(-t).y, 1e-12);
  }
  // First loop: the two edges off the patch are tolerant. Second loop: none is.
  int tolerant[2] = {0, 0};
  int loopNumber = 0;
  for (TableRecord* loop : {bottomLoop, topLoop}) {
    auto* first = dynamic_cast<TableRecord*>(ACIS::linkOf(loop, field::kLoopCoedge));
    TableRecord* c = first;
    for (int i = 0; i < 4 && c; ++i) {
      auto* edge = dynamic_cast<TableRecord*>(ACIS::linkOf(c, field::kCoedgeEdge));
      if (edge && edge->isA(ACIS::RecordClass::Tedge)) ++tolerant[loopNumber];
      c = dynamic_cast<TableRecord*>(ACIS::linkOf(c, field::kCoedgeNext));
    }
    EXPECT_EQ(c, first);
    ++loopNumber;
  }
  EXPECT_EQ(tolerant[0], 2);
  EXPECT_EQ(tolerant[1], 0);
}

TEST(AcisOldVersionConverter, APcurveLinkingAReplacedCurveFollowsItToItsReplacement) {
  // The trail edge on its faces; its bottom coedge's pcurve (88) names the trail curve itself,
  // which holds no 2D curve: the pcurve stays and must link the exact curve that replaces it.
  std::vector<std::string> lines = oldLines(trailBox("nubs 1 open 2 0 1 1 1 0 0 0 0 1 0"));
  std::string& coedge = lines[3 + 15];
  coedge.replace(coedge.size() - 5, 3, "$88");
  const std::string end = lines.back();
  lines.pop_back();
  lines.push_back("pcurve $-1 -1 $-1 1 $86 0 0 #");
  lines.push_back(end);
  lines[0] = "700 89 1 0 ";
  std::string text;
  for (const std::string& l : lines)
    text += l + "\r\n";
  File file;
  ASSERT_TRUE(read(file, text));
  for (const int32_t target : {400, int32_t(ACIS::kWordBinary | 106)}) {
    SCOPED_TRACE(target);
    File back;
    ASSERT_TRUE(read(back, write(file, target)));
    EXPECT_EQ(back.recordCount(), file.recordCount());
    ACIS::ENTITY* pcurve = back.recordAt(89);
    ASSERT_TRUE(pcurve && pcurve->isA(ACIS::RecordClass::PCurve));
    EXPECT_EQ(ACIS::linkOf(pcurve, 0), back.recordAt(kTrailCurve));
    EXPECT_EQ(ACIS::linkOf(oldRecord(back, kTrailEdge), field::kEdgeCurve),
              back.recordAt(kTrailCurve));
  }
}

TEST(AcisOldVersionConverter, APcurveOnAnotherCurveOfTheSameSubtypeGetsItsOwnDefinition) {
  // The trail edge on its faces, its curve's subtype holding the 2D curve on the bottom face; the
  // bottom coedge's pcurve (88) takes it through another intersection curve (89) that refers to
  // the same subtype: once the edge's curve is exact, the pcurve holds the 2D curve itself.
  std::vector<std::string> lines = oldLines(trailBox("nubs 1 open 2 0 1 1 1 0 0 0 0 1 0"));
  std::string& trail = lines[lines.size() - 3];
  ASSERT_NE(trail.find("null_surface null_surface nullbs nullbs"), std::string::npos) << trail;
  trail.replace(trail.find("null_surface null_surface nullbs nullbs"), 39,
                "null_surface null_surface nubs 1 open 2 0 1 1 1 0 0 0 -1 nullbs");
  std::string& coedge = lines[3 + 15];
  coedge.replace(coedge.size() - 5, 3, "$88");
  const std::string end = lines.back();
  lines.pop_back();
  lines.push_back("pcurve $-1 -1 $-1 1 $89 0 0 #");
  lines.push_back("intcurve-curve $-1 -1 $-1 forward { ref 0 } I I #");
  lines.push_back(end);
  lines[0] = "700 90 1 0 ";
  std::string text;
  for (const std::string& l : lines)
    text += l + "\r\n";
  File file;
  ASSERT_TRUE(read(file, text));
  ASSERT_EQ(ACIS::linkOf(file.recordAt(89), 0), file.recordAt(90));
  File back;
  ASSERT_TRUE(read(back, write(file, 400)));
  EXPECT_EQ(back.recordCount(), file.recordCount());
  ACIS::ENTITY* pcurve = back.recordAt(89);
  ASSERT_TRUE(pcurve && pcurve->isA(ACIS::RecordClass::PCurve));
  EXPECT_EQ(ACIS::linkOf(pcurve, 0), nullptr);
  const std::unique_ptr<KvGeNurbCurve2d> curve =
      ACIS::pcurveOf(*dynamic_cast<TableRecord*>(pcurve));
  ASSERT_NE(curve, nullptr);
  EXPECT_NEAR(curve->evalPoint(0.0).distanceTo(KvGePoint2d(0, 0)), 0.0, 1e-9);
  EXPECT_NEAR(curve->evalPoint(1.0).distanceTo(KvGePoint2d(0, -1)), 0.0, 1e-9);
}

}  // namespace acisoldversionconvertertest

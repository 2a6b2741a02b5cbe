// Tolerances of tolerant vertices left pending by the data: estimated from the edges, coedges
// and face curves around the vertex when a version is written that needs them, on a triangle
// face whose corner V sits off its edges and off its face by gaps the cases choose.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "AcisFile.h"
#include "AcisTestFiles.h"
#include "AcisRecordGeometry.h"
#include "AcisTolerances.h"
#include "KvGeNurbCurve2d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeSurface.h"

namespace acistolerancestest {

using ACIS::ENTITY;
using ACIS::File;
using ACIS::TableRecord;
namespace field = ACIS::field;

struct Corner {
  double planeZ;     // the face's plane, z = planeZ
  double vertexZ;    // V = (0, 0, vertexZ)
  double edgeBSlope; // edge B reaches V's end at (0, 0, -edgeBSlope)
  double edgeATolerance;
};

// Record positions of the triangle document.
constexpr int kTcoedgeA = 5, kEdgeA = 8, kEdgeB = 9, kVertexV = 11;

std::string number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// A sheet of one triangle V, W1 = (1, 0, 0), W2 = (0, 1, 0) on a plane: edge A (tolerant,
// tolerant coedge with a 2D line on the plane) runs from V along the x axis; edge B from W2 to V
// ends at (0, 0, -slope); edge C joins W1 and W2. V is tolerant with a known tolerance of 0.5.
std::string triangleSat(const Corner& c) {
  const std::string z = number(c.planeZ);
  const char* records[] = {
      "body $-1 -1 $-1 $1 $-1 $-1 #",
      "lump $-1 -1 $-1 $-1 $2 $0 #",
      "shell $-1 -1 $-1 $-1 $-1 $3 $-1 $1 #",
      "face $-1 -1 $-1 $-1 $4 $2 $-1 $17 forward single #",
      "loop $-1 -1 $-1 $-1 $5 $3 #",
      "tcoedge-coedge $-1 -1 $-1 $6 $7 $-1 $8 forward $4 $18 0 1 #",
      "coedge $-1 -1 $-1 $7 $5 $-1 $10 forward $4 $-1 #",
      "coedge $-1 -1 $-1 $5 $6 $-1 $9 forward $4 $-1 #",
      nullptr,  // edge A
      "edge $-1 -1 $-1 $13 0 $11 1 $7 $20 forward @7 unknown #",
      "edge $-1 -1 $-1 $12 0 $13 1 $6 $21 forward @7 unknown #",
      "tvertex-vertex $-1 -1 $-1 $8 $14 0.5 #",
      "vertex $-1 -1 $-1 $8 $15 #",
      "vertex $-1 -1 $-1 $9 $16 #",
      nullptr,  // V's point
      "point $-1 -1 $-1 1 0 0 #",
      "point $-1 -1 $-1 0 1 0 #",
      nullptr,  // the plane
      nullptr,  // the 2D line of coedge A
      "straight-curve $-1 -1 $-1 0 0 0 1 0 0 I I #",
      nullptr,  // edge B's line
      "straight-curve $-1 -1 $-1 1 0 0 -1 1 0 I I #",
  };
  const std::string plane = "0 0 " + z + " 0 0 1 1 0 0 forward_v I I I I";
  std::string text =
      "700 22 1 0 \r\n@33 Kestrel Vector Guild ACIS Builder @12 ACIS 7.00 NT "
      "@24 Wed May 05 14:46:44 2004 \r\n1 9.9999999999999995e-007 1e-010 \r\n";
  for (int i = 0; i < 22; ++i) {
    std::string r = records[i] ? records[i] : "";
    if (i == kEdgeA)
      r = "tedge-edge $-1 -1 $-1 $11 0 $12 1 $5 $19 forward @7 unknown " +
          number(c.edgeATolerance) + " #";
    if (i == 14) r = "point $-1 -1 $-1 0 0 " + number(c.vertexZ) + " #";
    if (i == 17) r = "plane-surface $-1 -1 $-1 " + plane + " #";
    if (i == 18)
      r = "pcurve $-1 -1 $-1 0 forward { exppc nubs 1 open 2 0 1 1 1 0 0 1 0 0 plane " + plane +
          " } 0 0 #";
    if (i == 20)
      r = "straight-curve $-1 -1 $-1 0 1 0 0 -1 " + number(-c.edgeBSlope) + " I I #";
    text += r + "\r\n";
  }
  return text + "End-of-ACIS-data \r\n";
}

// The record at the position the text gives it (the document puts its own header record first).
TableRecord* recordAt(File& file, int i) {
  return dynamic_cast<TableRecord*>(file.recordAt(file.firstBody()->index() + i));
}

ACIS::FieldValue& tolerancesOf(File& file) {
  return recordAt(file, kVertexV)->field(field::kTvertexTolerances);
}

void markPending(File& file) {
  ACIS::FieldValue& v = tolerancesOf(file);
  std::fill(std::begin(v.pending), std::end(v.pending), true);
}

TEST(AcisTolerances, PendingTolerancesAreEstimatedForTheVersionWritten) {
  // Gaps by hand: the tolerant coedge's 2D line meets the plane at (0, 0, planeZ), edges A and B
  // meet V's end at (0, 0, 0) and (0, 0, -slope). First: the largest gap to V + 1e-11. Second:
  // edge A's tolerance + 1e-10 + its gap 0.001, when larger. Third: above 2.5e-7, raised to each
  // plain (or below 1.00001e-6 tolerant) edge's gap + 1e-6.
  struct Case {
    const char* name;
    Corner corner;
    double first, second, third;
  } cases[] = {
      {"the face farthest",
       {-0.002, 0.001, 0, 0.005},
       0.003 + 1e-11,
       0.005 + 1e-10 + 0.001,
       0.005 + 1e-10 + 0.001},
      {"the tolerant edge within the gap",
       {-0.002, 0.001, 0, 0.0005},
       0.003 + 1e-11,
       0.003 + 1e-11,
       0.003 + 1e-11},
      {"a plain edge farthest", {0, 0.001, 0.004, 1e-7}, 0.005 + 1e-11, 0.005 + 1e-11, 0.005001},
      {"no gap", {0, 0, 0, 0.002}, 1e-11, 0.002 + 1e-10, 0.002 + 1e-10},
      {"too small to raise", {0, 0, 0, 1e-8}, 1e-11, 1e-8 + 1e-10, 1e-8 + 1e-10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    File file;
    ASSERT_TRUE(acistestfiles::read(file, triangleSat(c.corner)));
    EXPECT_NEAR(ACIS::firstToleranceEstimate(*recordAt(file, kVertexV)), c.first, 1e-15);
    EXPECT_NEAR(ACIS::secondToleranceEstimate(*recordAt(file, kVertexV), c.first), c.second, 1e-15);
    EXPECT_NEAR(ACIS::raiseByThirdEstimate(*recordAt(file, kVertexV), c.second), c.third, 1e-15);

    // A known tolerance is written as it stands.
    File known;
    ASSERT_TRUE(acistestfiles::read(known, acistestfiles::write(file, 700 | ACIS::kWordText)));
    EXPECT_EQ(tolerancesOf(known).numbers[0], 0.5);
    EXPECT_FALSE(tolerancesOf(known).pending[0]);

    // A pending one is estimated for a version that has no pending mark.
    markPending(file);
    const std::string old = acistestfiles::write(file, 700 | ACIS::kWordText);
    File back;
    ASSERT_TRUE(acistestfiles::read(back, old));
    EXPECT_NEAR(tolerancesOf(back).numbers[0], c.first, 1e-15);
    EXPECT_FALSE(tolerancesOf(back).pending[0]);
    // Binary alike.
    File binary;
    ASSERT_TRUE(acistestfiles::read(binary, acistestfiles::write(file, 700 | ACIS::kWordBinary)));
    EXPECT_NEAR(tolerancesOf(binary).numbers[0], c.first, 1e-15);

    // A newer version gets the later tolerances; the first stays marked pending.
    File newer;
    ASSERT_TRUE(acistestfiles::read(newer, acistestfiles::write(file, 21500 | ACIS::kWordText)));
    EXPECT_TRUE(tolerancesOf(newer).pending[0]);
    EXPECT_FALSE(tolerancesOf(newer).pending[1]);
    EXPECT_FALSE(tolerancesOf(newer).pending[2]);
    EXPECT_NEAR(tolerancesOf(newer).numbers[1], c.second, 1e-15);
    EXPECT_NEAR(tolerancesOf(newer).numbers[2], c.third, 1e-15);
    // Raised to 21200, the one tolerance is estimated too; a document of 21200 keeps its mark.
    File raised;
    const std::string at21200 = acistestfiles::write(file, 21200 | ACIS::kWordText);
    ASSERT_TRUE(acistestfiles::read(raised, at21200));
    EXPECT_FALSE(tolerancesOf(raised).pending[0]);
    EXPECT_NEAR(tolerancesOf(raised).numbers[0], c.first, 1e-15);
    markPending(raised);
    File mark;
    ASSERT_TRUE(acistestfiles::read(mark, acistestfiles::write(raised, 21200 | ACIS::kWordText)));
    EXPECT_TRUE(tolerancesOf(mark).pending[0]);

    // The writes estimated for themselves: the document still holds its pending values.
    for (bool pending : tolerancesOf(file).pending)
      EXPECT_TRUE(pending);
    EXPECT_EQ(acistestfiles::write(file, 700 | ACIS::kWordText), old);
  }
}

TEST(AcisTolerances, VersionFiveLeavesEveryToleranceToBeEstimated) {
  // The triangle as a 5.00 file: strings without "@", records without the history integer and
  // pattern link.
  const Corner corner{-0.002, 0.001, 0, 0.005};
  std::string text = triangleSat(corner);
  text.replace(0, 3, "500");
  text.erase(std::remove(text.begin(), text.end(), '@'), text.end());
  for (size_t at = text.find(" $-1 -1 $-1 "); at != std::string::npos;
       at = text.find(" $-1 -1 $-1 ", at + 1))
    text.replace(at, 12, " $-1 ");
  File file;
  ASSERT_TRUE(acistestfiles::read(file, text));
  EXPECT_TRUE(tolerancesOf(file).pending[0]);
  EXPECT_EQ(tolerancesOf(file).numbers[0], 0.5);
  for (const int32_t version : {500, 700}) {
    SCOPED_TRACE(version);
    File back;
    ASSERT_TRUE(acistestfiles::read(back, acistestfiles::write(file, version | ACIS::kWordText)));
    EXPECT_NEAR(tolerancesOf(back).numbers[0], 0.003 + 1e-11, 1e-15);
  }
  // Without its point the vertex keeps the value it holds.
  recordAt(file, kVertexV)->field(field::kVertexPoint).ref.set(nullptr);
  File kept;
  ASSERT_TRUE(acistestfiles::read(kept, acistestfiles::write(file, 700 | ACIS::kWordText)));
  EXPECT_EQ(tolerancesOf(kept).numbers[0], 0.5);
}

TEST(AcisTolerances, ATolerantCoedgeEndComesFromItsFaceElseFromItsEdge) {
  const Corner corner{-0.002, 0.001, 0, 0.005};
  struct Case {
    const char* name;
    bool dropPCurve, dropCurve;
    KvGePoint3d start, end;
  } cases[] = {
      {"2D line on the plane", false, false, {0, 0, -0.002}, {1, 0, -0.002}},
      {"the edge's line", true, false, {0, 0, 0}, {1, 0, 0}},
      {"nothing to evaluate", true, true, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    File file;
    ASSERT_TRUE(acistestfiles::read(file, triangleSat(corner)));
    TableRecord* coedge = recordAt(file, kTcoedgeA);
    if (c.dropPCurve) coedge->field(field::kCoedgePCurve).ref.set(nullptr);
    if (c.dropCurve) recordAt(file, kEdgeA)->field(field::kEdgeCurve).ref.set(nullptr);
    const KvGePoint3d start = ACIS::tcoedgePointAtEnd(*coedge, false);
    const KvGePoint3d end = ACIS::tcoedgePointAtEnd(*coedge, true);
    EXPECT_NEAR(start.distanceTo(c.start), 0, 1e-12);
    EXPECT_NEAR(end.distanceTo(c.end), 0, 1e-12);
  }
  // A reversed coedge starts where its edge ends.
  File file;
  ASSERT_TRUE(acistestfiles::read(file, triangleSat(corner)));
  TableRecord* coedge = recordAt(file, kTcoedgeA);
  coedge->field(field::kCoedgePCurve).ref.set(nullptr);
  coedge->field(field::kCoedgeSense).logical = true;
  EXPECT_NEAR(ACIS::tcoedgePointAtEnd(*coedge, false).distanceTo(KvGePoint3d(1, 0, 0)), 0, 1e-12);
}

TEST(AcisTolerances, AnEdgeParameterIsWhereItsVertexLiesWhicheverWayTheEdgeRuns) {
  // Edge B runs from W2 (its line's 0) to V (its line's 1); reversed on its line, its stored
  // range is negated, and each vertex keeps its own parameter.
  File file;
  ASSERT_TRUE(acistestfiles::read(file, triangleSat({0, 0, 0, 0.002})));
  TableRecord* edge = recordAt(file, kEdgeB);
  struct Case {
    bool reversed;
    double rangeStart, rangeEnd, atStart, atEnd;
  } cases[] = {{false, 0, 1, 0, 1}, {true, -5, -2, 5, 2}};
  for (const Case& c : cases) {
    edge->field(field::kEdgeSense).logical = c.reversed;
    edge->field(field::kEdgeRangeStart).numbers[0] = c.rangeStart;
    edge->field(field::kEdgeRangeEnd).numbers[0] = c.rangeEnd;
    double t = -1;
    ASSERT_TRUE(ACIS::edgeParameterAtVertex(*edge, false, t));
    EXPECT_EQ(t, c.atStart);
    ASSERT_TRUE(ACIS::edgeParameterAtVertex(*edge, true, t));
    EXPECT_EQ(t, c.atEnd);
  }
  edge->field(field::kEdgeCurve).ref.set(nullptr);
  double t = 0;
  EXPECT_FALSE(ACIS::edgeParameterAtVertex(*edge, false, t));
  // The later estimates measure edges on their curves: one without fails plainly.
  EXPECT_THROW(ACIS::raiseByThirdEstimate(*recordAt(file, kVertexV), 1.0), ACIS::ABException);
}

TEST(AcisTolerances, FaceSurfacesEvaluateInTheParametersOfTheirRecords) {
  // Points by hand from each record's parameterisation.
  const double pi = 3.141592653589793;
  struct Case {
    const char* record;
    double u, v;
    KvGePoint3d expected;
  } cases[] = {
      {"plane-surface $-1 -1 $-1 0 0 1 0 0 1 1 0 0 forward_v I I I I #", 2, 3, {2, 3, 1}},
      {"plane-surface $-1 -1 $-1 0 0 1 0 0 1 1 0 0 reverse_v I I I I #", 2, 3, {2, -3, 1}},
      // u along the axis in units of the u scale, v the angle from the major axis.
      {"cone-surface $-1 -1 $-1 0 0 0 0 0 1 2 0 0 1 I I 0 1 2 forward I I I I #", 1, pi / 2,
       {0, 2, 2}},
      {"cone-surface $-1 -1 $-1 0 0 0 0 0 1 2 0 0 1 I I 0 1 3 forward I I I I #", 1, 0, {2, 0, 3}},
      {"cone-surface $-1 -1 $-1 0 0 0 0 0 1 2 0 0 1 I I 0 1 2 reversed I I I I #", 1, 0,
       {2, 0, -2}},
      // The radius grows by sine x u x scale, the section moves by cosine x u x scale.
      {"cone-surface $-1 -1 $-1 0 0 0 0 0 1 2 0 0 1 I I 0.6 0.8 2 forward I I I I #", 1, 0,
       {3.2, 0, 1.6}},
      // Latitude, then longitude from the origin direction.
      {"sphere-surface $-1 -1 $-1 0 0 0 2 1 0 0 0 0 1 forward_v I I I I #", 0, pi / 2, {0, 2, 0}},
      {"sphere-surface $-1 -1 $-1 0 0 0 2 1 0 0 0 0 1 forward_v I I I I #", pi / 2, 0, {0, 0, 2}},
      {"sphere-surface $-1 -1 $-1 0 0 0 2 1 0 0 0 0 1 reverse_v I I I I #", 0, pi / 2, {0, -2, 0}},
      // An elliptical cylinder of radii 2 and 1 with u scale 2: u = 1 stands 2 up the axis.
      {"cone-surface $-1 -1 $-1 0 0 0 0 0 1 2 0 0 0.5 I I 0 1 2 forward I I I I #", 0, pi / 2,
       {0, 1, 0}},
      {"cone-surface $-1 -1 $-1 0 0 0 0 0 1 2 0 0 0.5 I I 0 1 2 forward I I I I #", 1, 0, {2, 0, 2}},
      // The same section on a cone of sine 0.6: at u = 1 the radii have grown by 0.6 x 2.
      {"cone-surface $-1 -1 $-1 0 0 0 0 0 1 2 0 0 0.5 I I 0.6 0.8 2 forward I I I I #", 1, pi,
       {-3.2, 0, 1.6}},
      {"cone-surface $-1 -1 $-1 0 0 0 0 0 1 2 0 0 0.5 I I 0.6 0.8 2 forward I I I I #", 1, -pi / 2,
       {0, -1.6, 1.6}},
      // The tube's angle, then the angle about the axis.
      {"torus-surface $-1 -1 $-1 0 0 0 0 0 1 3 1 1 0 0 forward_v I I I I #", 0, 0, {4, 0, 0}},
      {"torus-surface $-1 -1 $-1 0 0 0 0 0 1 3 1 1 0 0 forward_v I I I I #", pi / 2, 0, {3, 0, 1}},
      {"torus-surface $-1 -1 $-1 0 0 0 0 0 1 3 1 1 0 0 forward_v I I I I #", 0, pi / 2, {0, 4, 0}},
      // A bilinear patch: the file gives the points v row by v row.
      {"spline-surface $-1 -1 $-1 forward { exactsur full nubs 1 1 open open none none 2 2 0 1 1 1 "
       "0 1 1 1 0 0 0 1 0 0 0 1 1 1 1 1 0 0 0 0 0 0 0 I I I I } I I I I #",
       1, 0, {1, 0, 0}},
      {"spline-surface $-1 -1 $-1 forward { exactsur full nubs 1 1 open open none none 2 2 0 1 1 1 "
       "0 1 1 1 0 0 0 1 0 0 0 1 1 1 1 1 0 0 0 0 0 0 0 I I I I } I I I I #",
       0, 1, {0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    File file;
    ASSERT_TRUE(acistestfiles::read(
        file, "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n" + std::string(c.record) +
                  "\r\nEnd-of-ACIS-data \r\n"));
    TableRecord* surface = nullptr;
    for (int32_t i = 0; i < file.recordCount() && !surface; ++i)
      if (file.recordAt(i)->isA(ACIS::RecordClass::Surface))
        surface = dynamic_cast<TableRecord*>(file.recordAt(i));
    ASSERT_NE(surface, nullptr);
    const std::unique_ptr<KvGeSurface> ge = ACIS::surfaceOfRecord(*surface);
    ASSERT_NE(ge, nullptr);
    EXPECT_NEAR(ge->evalPoint(KvGePoint2d(c.u, c.v)).distanceTo(c.expected), 0, 1e-12);
  }
}

TEST(AcisTolerances, PCurvesGiveThe2dCurvesTheirRecordsHold) {
  // An intersection curve whose 2D curves run (0, 0) to (2, 2) and (5, 5) to (6, 6).
  const std::string core =
      "exactcur full nubs 1 open 2 0 1 1 1 0 0 0 1 0 0 0 null_surface null_surface "
      "nubs 1 open 2 0 1 1 1 0 0 2 2 nubs 1 open 2 0 1 1 1 5 5 6 6 I I 0 0 0 I I";
  const std::string line = "nubs 1 open 2 0 1 1 1 0 0 1 0 0 plane 0 0 0 0 0 1 1 0 0 forward_v I I I I";
  struct Case {
    const char* what;
    std::string pcurve;
    double t;
    bool some;
    double u, v;
  } cases[] = {
      {"its own, moved by the offsets", "0 forward { exppc " + line + " } 0.5 0.25", 1, true, 1.5,
       0.25},
      {"its own, reversed", "0 reversed { exppc " + line + " } 0 0", -0.25, true, 0.25, 0},
      {"the intersection curve's first", "1 $0 0 0", 0.5, true, 1, 1},
      {"the intersection curve's second, moved", "-2 $0 1 0", 0, true, 6, 5},
      {"no 2D curve of that number", "3 $0 0 0", 0, false, 0, 0},
      {"an implicit one on the first surface",
       "0 forward { imppc forward { " + core + " } I I surf1 } 0 0", 0.5, true, 1, 1},
      {"an implicit one on the second surface",
       "0 forward { imppc forward { " + core + " } I I surf2 } 0 0", 1, true, 6, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File file;
    ASSERT_TRUE(acistestfiles::read(
        file, "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\nintcurve-curve $-1 -1 $-1 "
              "forward { " + core + " } I I #\r\npcurve $-1 -1 $-1 " + c.pcurve +
              " #\r\nEnd-of-ACIS-data \r\n"));
    auto* pcurve = dynamic_cast<TableRecord*>(file.recordAt(file.recordCount() - 1));
    ASSERT_NE(pcurve, nullptr);
    const std::unique_ptr<KvGeNurbCurve2d> curve = ACIS::pcurveOf(*pcurve);
    ASSERT_EQ(curve != nullptr, c.some);
    if (!curve) continue;
    const KvGePoint2d p = curve->evalPoint(c.t);
    EXPECT_NEAR(p.x, c.u, 1e-12);
    EXPECT_NEAR(p.y, c.v, 1e-12);
  }
  // A link to a record that is no curve.
  File file;
  ASSERT_TRUE(acistestfiles::read(
      file, "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n"
            "point $-1 -1 $-1 0 0 0 #\r\npcurve $-1 -1 $-1 1 $0 0 0 #\r\nEnd-of-ACIS-data \r\n"));
  auto* pcurve = dynamic_cast<TableRecord*>(file.recordAt(file.recordCount() - 1));
  ASSERT_NE(pcurve, nullptr);
  try {
    ACIS::pcurveOf(*pcurve);
    ADD_FAILURE() << "a pcurve linking a point";
  } catch (const ACIS::ABException& e) {
    EXPECT_EQ(e.code(), 13);
  }
}

}  // namespace acistolerancestest

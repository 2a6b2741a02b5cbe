#include "AcisOldVersionConverter.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "AcisEntity.h"
#include "AcisFile.h"
#include "AcisTestFiles.h"
#include "KvAcisFixtures.h"

namespace acisoldversionconvertertest {

using ACIS::File;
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

std::string trailBox(const std::string& bspline) {
  std::vector<std::string> lines = oldLines(kvacisfixtures::boxesSat(1, true));
  // Three header lines, then the records: the edge is record 39, its curve record 73.
  std::string& edge = lines[3 + 39];
  EXPECT_EQ(edge.rfind("edge $-1 ", 0), 0u);
  edge.replace(edge.find("$73"), 3, "$86");
  edge.replace(edge.find("$-1"), 3, "$87");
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
      // none), and the points of new tolerant vertices.
      EXPECT_EQ(back.recordCount(), count + 2 + (c.tolerantVertices ? 2 : 0));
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
      // The vertices are tolerant exactly where the curve's ends miss them.
      for (const size_t end : {size_t(field::kEdgeStart), size_t(field::kEdgeEnd)}) {
        ACIS::ENTITY* vertex = ACIS::linkOf(edge, end);
        ASSERT_NE(vertex, nullptr);
        EXPECT_EQ(vertex->isA(ACIS::RecordClass::Tvertex), c.tolerantVertices);
      }
      // Nothing of what the version cannot hold is left.
      EXPECT_EQ(written.find("MTRAIL"), std::string::npos);
    }
  }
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

}  // namespace acisoldversionconvertertest

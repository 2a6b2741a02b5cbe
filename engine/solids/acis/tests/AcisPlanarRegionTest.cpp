// Planar regions from closed chains of curves: one face with one loop of one edge per curve, its
// vertices at the curves' starts; a chain that crosses itself is refused before anything changes,
// curves without a common plane leave an empty document.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "AcisEdgeCurve.h"
#include "AcisFile.h"
#include "AcisTestFiles.h"
#include "AcisTopologyBuilder.h"
#include "KvGeCircArc3d.h"
#include "KvGeLine3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

namespace acisplanarregiontest {

using ACIS::File;
using ACIS::TableRecord;
namespace field = ACIS::field;

std::vector<std::unique_ptr<KvGeCurve3d>> regionPolygon(const std::vector<KvGePoint3d>& corners) {
  std::vector<std::unique_ptr<KvGeCurve3d>> out;
  for (size_t i = 0; i < corners.size(); ++i)
    out.push_back(std::make_unique<KvGeLineSeg3d>(corners[i], corners[(i + 1) % corners.size()]));
  return out;
}

std::vector<const KvGeCurve3d*> regionViews(
    const std::vector<std::unique_ptr<KvGeCurve3d>>& curves) {
  std::vector<const KvGeCurve3d*> out;
  for (const auto& c : curves)
    out.push_back(c.get());
  return out;
}

TableRecord* regionFirst(const File& file, ACIS::RecordClass kind) {
  for (int32_t i = 0; i < file.recordCount(); ++i)
    if (file.recordAt(i)->isA(kind)) return dynamic_cast<TableRecord*>(file.recordAt(i));
  return nullptr;
}

void regionExpectConsistent(File& file) {
  const std::string text = acistestfiles::write(file, ACIS::kWordText | 700);
  File back;
  ACIS::ABAuditInfo sink;
  sink.strict = true;
  back.clock = acistestfiles::fixedTime;
  EXPECT_TRUE(back.readFromBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                 nullptr, 1, &sink, false))
      << text;
  EXPECT_TRUE(sink.messages.empty()) << sink.messages.front() << "\n" << text;
}

TEST(AcisPlanarRegion, ASquareChainGivesOneFaceWithOneLoopOfFourEdges) {
  // Squares in several planes, counter-clockwise and clockwise.
  const std::vector<std::vector<KvGePoint3d>> squares = {
      {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}},
      {{0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}},
      {{1, 0, 0}, {1, 3, 0}, {1, 3, 3}, {1, 0, 3}},
      {{0, 0, 0}, {1, 1, 1}, {2, 2, 0}, {1, 1, -1}},
  };
  for (const auto& corners : squares) {
    File file;
    file.version = 700;
    const auto curves = regionPolygon(corners);
    ASSERT_TRUE(file.buildPlanarRegion(regionViews(curves), true));
    EXPECT_EQ(file.faceIds().size(), 1u);
    EXPECT_EQ(file.edgeIds().size(), 4u);
    EXPECT_EQ(file.vertexIds().size(), 4u);
    EXPECT_EQ(file.bodyKind(), 3);
    TableRecord* face = regionFirst(file, ACIS::RecordClass::Face);
    ASSERT_NE(face, nullptr);
    TableRecord* loop = dynamic_cast<TableRecord*>(face->link(field::kFaceLoop));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->link(field::kLoopNext), nullptr);
    EXPECT_EQ(ACIS::loopCoedgeCount(*loop), 4);
    // The loop runs in the order of the curves, each coedge starting at its curve's start.
    TableRecord* coedge = dynamic_cast<TableRecord*>(loop->link(field::kLoopCoedge));
    for (size_t i = 0; i < corners.size(); ++i) {
      TableRecord* edge = dynamic_cast<TableRecord*>(coedge->link(field::kCoedgeEdge));
      EXPECT_FALSE(coedge->field(field::kCoedgeSense).logical);
      EXPECT_EQ(ACIS::vertexPosition(edge->link(field::kEdgeStart)).distanceTo(corners[i]), 0.0);
      coedge = dynamic_cast<TableRecord*>(coedge->link(field::kCoedgeNext));
    }
    // The plane holds every corner.
    TableRecord* plane = dynamic_cast<TableRecord*>(face->link(field::kFaceSurface));
    const double* root = plane->field(1).numbers;
    const double* normal = plane->field(2).numbers;
    for (const KvGePoint3d& p : corners)
      EXPECT_NEAR(
          (p.x - root[0]) * normal[0] + (p.y - root[1]) * normal[1] + (p.z - root[2]) * normal[2],
          0, 1e-12);
    regionExpectConsistent(file);
  }
}

TEST(AcisPlanarRegion, AFigureEightIsRefusedWithTheDocumentUnchanged) {
  File file;
  file.buildBox(1, 2, 3);
  const std::string before = acistestfiles::write(file, ACIS::kWordText | 700);
  const auto curves = regionPolygon({{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}});
  EXPECT_FALSE(file.buildPlanarRegion(regionViews(curves), false));
  EXPECT_EQ(acistestfiles::write(file, ACIS::kWordText | 700), before);
}

// Survey drawings lie millions of units from the origin, where neighbouring doubles are 4.7e-10
// apart: the two arcs of a 0.009 circle meet only to within a few of those steps. They bound a
// region as they do at the origin; a figure eight of the same size still crosses itself.
TEST(AcisPlanarRegion, SmallOutlinesFarFromTheOriginAreJudgedAsAtTheOrigin) {
  const double r = 0.0045;
  struct Case {
    const char* what;
    KvGeVector3d offset;
    bool round;
    bool built;
  } cases[] = {
      {"two half circles at the origin", {0, 0, 0}, true, true},
      {"two half circles far out", {2169103.8257272171, 1509949.4137197583, 0}, true, true},
      {"figure eight at the origin", {0, 0, 0}, false, false},
      {"figure eight far out", {2169103.8257272171, 1509949.4137197583, 0}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvGePoint3d o = KvGePoint3d::kOrigin + c.offset;
    std::vector<std::unique_ptr<KvGeCurve3d>> curves;
    if (c.round) {
      // Each half computes its own centre, as a polyline's bulges do: three doubles apart.
      KvGePoint3d other = o;
      for (int32_t k = 0; k < 3; ++k) {
        other.x = std::nextafter(other.x, 1e300);
        other.y = std::nextafter(other.y, 1e300);
      }
      const KvGeVector3d z(0, 0, 1), x(1, 0, 0);
      curves.push_back(std::make_unique<KvGeCircArc3d>(o, z, x, r, 0.0, M_PI));
      curves.push_back(std::make_unique<KvGeCircArc3d>(other, z, x, r, M_PI, 2 * M_PI));
    } else {
      curves = regionPolygon({o, o + KvGeVector3d(2 * r, 2 * r, 0), o + KvGeVector3d(2 * r, 0, 0),
                              o + KvGeVector3d(0, 2 * r, 0)});
    }
    File file;
    file.version = 700;
    ASSERT_EQ(file.buildPlanarRegion(regionViews(curves), true), c.built);
    if (!c.built) continue;
    EXPECT_EQ(file.faceIds().size(), 1u);
    EXPECT_EQ(file.edgeIds().size(), 2u);
    EXPECT_EQ(file.vertexIds().size(), 2u);
    regionExpectConsistent(file);
  }
}

TEST(AcisPlanarRegion, CurvesWithoutACommonPlaneLeaveAnEmptyDocument) {
  File file;
  file.buildBox(1, 2, 3);
  const auto curves = regionPolygon({{0, 0, 0}, {2, 0, 0}, {2, 2, 1}, {0, 2, 0}});
  EXPECT_FALSE(file.buildPlanarRegion(regionViews(curves), true));
  EXPECT_EQ(file.recordCount(), 0);
}

// Only the check asks every curve to lie in the plane found: without it the plane the curves
// give is taken as it is, as the creator's regions take it.
TEST(AcisPlanarRegion, TheCoplanarCheckIsWhatRefusesACurveOffThePlane) {
  const auto curves = regionPolygon({{0, 0, 0}, {2, 0, 0}, {2, 2, 1e-4}, {0, 2, 0}});
  File checked;
  checked.version = 700;
  EXPECT_FALSE(checked.buildPlanarRegion(regionViews(curves), true));
  EXPECT_EQ(checked.recordCount(), 0);
  File unchecked;
  unchecked.version = 700;
  EXPECT_TRUE(unchecked.buildPlanarRegion(regionViews(curves), false));
  EXPECT_EQ(unchecked.faceIds().size(), 1u);
  EXPECT_EQ(unchecked.edgeIds().size(), 4u);
}

TEST(AcisPlanarRegion, ACircleGivesOneEdgeOnOneVertex) {
  File file;
  file.version = 700;
  const KvGeCircArc3d circle(KvGePoint3d(1, 2, 3), KvGeVector3d(0, 0, 1), 2.0);
  ASSERT_TRUE(file.buildPlanarRegion({&circle}, true));
  EXPECT_EQ(file.faceIds().size(), 1u);
  ASSERT_EQ(file.edgeIds().size(), 1u);
  ASSERT_EQ(file.vertexIds().size(), 1u);
  TableRecord* edge = regionFirst(file, ACIS::RecordClass::Edge);
  EXPECT_EQ(edge->link(field::kEdgeStart), edge->link(field::kEdgeEnd));
  EXPECT_NEAR(ACIS::edgeEndParameter(*edge) - ACIS::edgeStartParameter(*edge), 2 * M_PI, 1e-12);
  regionExpectConsistent(file);
}

}  // namespace acisplanarregiontest

// Loop pieces in the cell tree: cutting at split lines and seams, T-junction points at piece
// ends, the closing of a leaf's pieces into polygons, and hostile segments.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "KvGeCylinder.h"
#include "KvGeParamInterval.h"
#include "wrParamDomain.h"
#include "wrParamGrid.h"

namespace wrcellsegmentstest {

namespace {

constexpr double kSegPi = 3.14159265358979323846;

KvGeParamInterval segRange(double lower, double upper) {
  return KvGeParamInterval(lower, upper, 1e-12);
}

wrLoopVertex segVertex(double u, double v, int32_t source = 0) {
  wrLoopVertex vertex;
  vertex.u = u;
  vertex.v = v;
  vertex.sourceId = source;
  return vertex;
}

// A unit square split once at u = 0.5; child0 is cell 1, child1 cell 2.
wrParamGrid halvedSquare() {
  wrParamGrid grid;
  grid.build(segRange(0, 1), segRange(0, 1), nullptr, -1, nullptr, nullptr);
  grid.splitCell(0, 0, 0.5);
  return grid;
}

struct StoredPiece {
  int32_t cell;
  wrLoopVertex from, to;
  wrCellSegment segment;
};

std::vector<StoredPiece> storedPieces(const wrParamGrid& grid) {
  std::vector<StoredPiece> out;
  for (int32_t c = 0; c < grid.cells.length(); ++c) {
    const wrGridCell& cell = grid.cells[c];
    for (const wrCellSegment& s : cell.segments)
      out.push_back({c, cell.vertices[s.startVertex], cell.vertices[s.endVertex], s});
  }
  return out;
}

bool near2(const wrLoopVertex& a, double u, double v) {
  return std::fabs(a.u - u) < 1e-12 && std::fabs(a.v - v) < 1e-12;
}

wrParamDomain seamDomainU() {
  wrParamDomain domain;
  domain.closedU = true;
  domain.uLower = 0, domain.uUpper = 2 * kSegPi, domain.uPeriod = 2 * kSegPi;
  return domain;
}

}  // namespace

TEST(WrParamGridInsertSegment, InsideOneLeafStoredOnceUnchanged) {
  wrParamGrid grid = halvedSquare();
  grid.insertSegment(segVertex(0.1, 0.2, 3), segVertex(0.4, 0.7, 4), 1, false, 2, 1e-10, -1);
  const auto pieces = storedPieces(grid);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].cell, 1);
  EXPECT_TRUE(near2(pieces[0].from, 0.1, 0.2));
  EXPECT_TRUE(near2(pieces[0].to, 0.4, 0.7));
  EXPECT_EQ(pieces[0].segment.loopIndex, 2);
  EXPECT_EQ(pieces[0].segment.sourceId, 4);
}

TEST(WrParamGridInsertSegment, CrossingASplitLineIsCutThere) {
  const KvGeCylinder cylinder(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), segRange(-10, 10), 0.0, 2 * kSegPi);
  for (const bool want3d : {false, true}) {
    wrParamGrid grid = halvedSquare();
    grid.surface = &cylinder;
    const wrLoopVertex p = segVertex(0.9, 0.1, 5), q = segVertex(0.1, 0.5, 6);
    grid.insertSegment(p, q, 0, want3d, 7, 1e-10, -1);
    const auto pieces = storedPieces(grid);
    ASSERT_EQ(pieces.size(), 2u);
    // Stored from P's side first; the line through P and Q meets u = 0.5 halfway.
    EXPECT_EQ(pieces[0].cell, 1);
    EXPECT_EQ(pieces[1].cell, 2);
    const auto& right = pieces[1].cell == 2 ? pieces[1] : pieces[0];
    const auto& left = pieces[1].cell == 2 ? pieces[0] : pieces[1];
    EXPECT_TRUE(near2(right.from, 0.9, 0.1));
    EXPECT_TRUE(near2(right.to, 0.5, 0.3));
    EXPECT_TRUE(near2(left.from, 0.5, 0.3));
    EXPECT_TRUE(near2(left.to, 0.1, 0.5));
    EXPECT_EQ(right.to.vertexIndex, -1);
    EXPECT_EQ(left.segment.loopIndex, 7);
    EXPECT_EQ(right.segment.loopIndex, 7);
    EXPECT_EQ(right.to.sourceId, 6);
    EXPECT_EQ(right.to.hasPoint3d, want3d);
    EXPECT_EQ(right.to.onEdge, want3d);
    if (want3d) {
      // Halfway along the chord between the two surface points, not on the surface.
      const KvGePoint3d a = cylinder.evalPoint(KvGePoint2d(0.9, 0.1));
      const KvGePoint3d b = cylinder.evalPoint(KvGePoint2d(0.1, 0.5));
      const KvGePoint3d mid((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2);
      EXPECT_LT(right.to.point3d.distanceTo(mid), 1e-12);
    }
    // A cut vertex made along the piece gives no T-junction point.
    for (const wrGridCell& c : grid.cells)
      EXPECT_EQ(c.tJunctions.length(), 0);
  }
}

TEST(WrParamGridInsertSegment, OnTheSplitLineGoesToBothHalves) {
  // Both halves are handed the piece; each keeps it only where it does not run
  // counter-clockwise along its own outline, so the half on the piece's right holds it.
  const struct {
    double fromV, toV;
    int32_t keptIn;
  } rows[] = {{0.2, 0.8, 2}, {0.8, 0.2, 1}};
  for (const auto& row : rows) {
    wrParamGrid grid = halvedSquare();
    grid.insertSegment(segVertex(0.5, row.fromV), segVertex(0.5 + 5e-11, row.toV), 1, false, 0,
                       1e-10, -1);
    const auto pieces = storedPieces(grid);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].cell, row.keptIn);
    EXPECT_EQ(pieces[0].from.u, 0.5);  // snapped onto the line
    EXPECT_EQ(pieces[0].to.u, 0.5);
    EXPECT_EQ(pieces[0].to.v, row.toV);
  }
  // A piece along a seam-free split line between two leaves of one level is the same case one
  // level down: a v split hands it to both of its children.
  wrParamGrid grid = halvedSquare();
  grid.splitCell(1, 1, 0.5);
  grid.insertSegment(segVertex(0.1, 0.5), segVertex(0.4, 0.5), 1, false, 0, 1e-10, -1);
  const auto pieces = storedPieces(grid);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].cell, 3);  // towards growing u along v = 0.5: kept below the line
}

TEST(WrParamGridInsertSegment, EndOnASplitLineBecomesATJunctionOnTheOtherSide) {
  for (const bool onEdge : {false, true}) {
    wrParamGrid grid = halvedSquare();
    grid.splitCell(2, 1, 0.5);  // the right half in two: cells 3 and 4
    wrLoopVertex q = segVertex(0.5 - 4e-11, 0.25);
    q.onEdge = onEdge;
    grid.insertSegment(segVertex(0.2, 0.25), q, 1, false, 0, 1e-10, -1);
    const auto pieces = storedPieces(grid);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].cell, 1);
    EXPECT_EQ(pieces[0].to.u, 0.5);
    EXPECT_EQ(grid.cells[3].tJunctions.length(), onEdge ? 0 : 1);
    EXPECT_EQ(grid.cells[4].tJunctions.length(), 0);
    EXPECT_EQ(grid.cells[1].tJunctions.length(), 0);
    if (!onEdge) {
      EXPECT_EQ(grid.cells[3].tJunctions[0].u, 0.5);
      EXPECT_EQ(grid.cells[3].tJunctions[0].v, 0.25);
    }
  }
}

TEST(WrParamGridInsertSegment, AcrossTheUSeamStoredOnBothSides) {
  const wrParamDomain domain = seamDomainU();
  const struct {
    double pu, qu, pv, qv;
  } rows[] = {{6.0, 6.6, 0.2, 0.8},                             // leaves through uUpper
              {6.6 - 2 * kSegPi, 6.0 - 2 * kSegPi, 0.2, 0.8},   // comes in below uLower
              {6.0 + 4 * kSegPi, 6.6 + 4 * kSegPi, 0.2, 0.8}};  // two periods away
  for (const auto& row : rows) {
    wrParamGrid grid;
    grid.domain = &domain;
    grid.build(segRange(0, 2 * kSegPi), segRange(0, 1), nullptr, -1, nullptr, nullptr);
    grid.insertSegment(segVertex(row.pu, row.pv), segVertex(row.qu, row.qv), 1, false, 0, 1e-10,
                       -1);
    const auto pieces = storedPieces(grid);
    ASSERT_EQ(pieces.size(), 2u) << row.pu;
    const double period = 2 * kSegPi;
    const double pu = row.pu - period * std::floor(row.pu / period);
    const double qu = row.qu - period * std::floor(row.qu / period);
    // Where the straight piece, unwrapped, meets the seam.
    const double unwrappedQ = pu + (row.qu - row.pu);
    const double seam = unwrappedQ > pu ? period : 0.0;
    const double vAtSeam = row.pv + (seam - pu) / (unwrappedQ - pu) * (row.qv - row.pv);
    EXPECT_NEAR(pieces[0].from.u, pu, 1e-9);
    EXPECT_NEAR(pieces[0].to.u, seam, 1e-12);
    EXPECT_NEAR(pieces[1].from.u, period - seam, 1e-12);
    EXPECT_NEAR(pieces[1].to.u, qu, 1e-9);
    EXPECT_NEAR(pieces[0].to.v, vAtSeam, 1e-12);
    EXPECT_EQ(pieces[1].from.v, pieces[0].to.v);
  }
}

TEST(WrParamGridInsertSegment, AcrossTheVSeamOfACylinderWithPoints) {
  const double r = 2.0;
  const KvGeCylinder cylinder(r, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                              segRange(-10, 10), 0.0, 2 * kSegPi);
  wrParamDomain domain;
  domain.closedV = true;
  domain.vLower = 0, domain.vUpper = 2 * kSegPi, domain.vPeriod = 2 * kSegPi;
  wrParamGrid grid;
  grid.domain = &domain;
  grid.surface = &cylinder;
  grid.build(segRange(0, 1), segRange(0, 2 * kSegPi), nullptr, -1, nullptr, nullptr);
  grid.insertSegment(segVertex(0.2, 6.0), segVertex(0.6, 6.8), 1, true, 0, 1e-10, -1);
  const auto pieces = storedPieces(grid);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_NEAR(pieces[0].to.v, 2 * kSegPi, 1e-12);
  EXPECT_NEAR(pieces[1].from.v, 0.0, 1e-12);
  const double t = (2 * kSegPi - 6.0) / 0.8;
  EXPECT_NEAR(pieces[0].to.u, 0.2 + t * 0.4, 1e-12);
  // Both copies of the cut vertex carry one 3D point on the chord of the two ends.
  const KvGePoint3d a = cylinder.evalPoint(KvGePoint2d(0.2, 6.0));
  const KvGePoint3d b = cylinder.evalPoint(KvGePoint2d(0.6, 6.8));
  const KvGePoint3d chord(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z));
  ASSERT_TRUE(pieces[0].to.hasPoint3d && pieces[1].from.hasPoint3d);
  EXPECT_LT(pieces[0].to.point3d.distanceTo(chord), 1e-12);
  EXPECT_LT(pieces[1].from.point3d.distanceTo(chord), 1e-12);
}

TEST(WrParamGridInsertSegment, PiecesOnTheSeamMoveToTheKeptSide) {
  const wrParamDomain domain = seamDomainU();
  const struct {
    double u, fromV, toV, storedU;
  } rows[] = {{0.0, 0.8, 0.2, 2 * kSegPi},  // down along uLower
              {0.0, 0.2, 0.8, 0.0},
              {2 * kSegPi, 0.2, 0.8, 0.0},  // up along uUpper
              {2 * kSegPi, 0.8, 0.2, 2 * kSegPi}};
  for (const auto& row : rows) {
    wrParamGrid grid;
    grid.domain = &domain;
    grid.build(segRange(0, 2 * kSegPi), segRange(0, 1), nullptr, -1, nullptr, nullptr);
    grid.splitCell(0, 0, 3.0);
    grid.insertSegment(segVertex(row.u, row.fromV), segVertex(row.u, row.toV), 1, false, 0, 1e-10,
                       -1);
    const auto pieces = storedPieces(grid);
    // A piece running counter-clockwise along the leaf outline is not stored at all.
    const bool kept = (row.storedU == 0.0) == (row.toV > row.fromV);
    ASSERT_EQ(pieces.size(), kept ? 1u : 0u) << row.u << " " << row.fromV;
    if (kept) {
      EXPECT_EQ(pieces[0].from.u, row.storedU);
      EXPECT_EQ(pieces[0].cell, row.storedU == 0.0 ? 1 : 2);
    }
  }
}

TEST(WrParamGridInsertSegment, HostileSegmentsAndDomainsStayBounded) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double periods[] = {0.0, -1.0, nan, 2 * kSegPi};
  const struct {
    double pu, pv, qu, qv;
  } rows[] = {{nan, 0.5, 0.2, 0.5},      {0.1, inf, 0.2, 0.5},
              {1e300, 0.2, -1e300, 0.8}, {1e300, 0.2, 1e300 + 1e290, 0.8},
              {1e98, 0.2, -1e98, 0.8},   {3e97, 0.3, 3e97 + 5.0, 0.4},
              {-inf, 0.1, 3.0, 0.2},     {0.1, 0.1, 1e-300, 0.9}};
  for (const double period : periods) {
    wrParamDomain domain;
    domain.closedU = domain.closedV = true;
    domain.uLower = domain.vLower = 0;
    domain.uUpper = domain.vUpper = 2 * kSegPi;
    domain.uPeriod = domain.vPeriod = period;
    wrParamGrid grid;
    grid.domain = &domain;
    wrDrawContext context;
    context.maxEdgeLength = 1.0;
    const KvGeCylinder cylinder(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                KvGeVector3d(1, 0, 0), segRange(-10, 10), 0.0, 2 * kSegPi);
    grid.surface = &cylinder;
    grid.build(segRange(0, 2 * kSegPi), segRange(0, 2 * kSegPi), &context, 0, nullptr, nullptr);
    for (const auto& row : rows)
      grid.insertSegment(segVertex(row.pu, row.pv), segVertex(row.qu, row.qv), 1, true, 0, 1e-10,
                         -1);
    const auto pieces = storedPieces(grid);
    // Each piece is cut at most once per split line crossed and twice at the seams.
    EXPECT_LE(pieces.size(), size_t(6 * (grid.cells.length() + 4)));
    for (const auto& piece : pieces) {
      EXPECT_TRUE(std::isfinite(piece.from.u) && std::isfinite(piece.to.v));
    }
  }
  // A tree without cells takes nothing.
  wrParamGrid empty;
  empty.insertSegment(segVertex(0, 0), segVertex(1, 1), 1, false, 0, 1e-10, -1);
  EXPECT_EQ(empty.cells.length(), 0);
}

namespace {

// A unit cell with corners 0 to 3 whose store holds the given pieces.
wrGridCell polygonCell(const std::vector<std::pair<KvGePoint2d, KvGePoint2d>>& pieces,
                       uint8_t loopFlag, const std::vector<int32_t>& loops = {}) {
  wrGridCell cell;
  cell.uMin = 0, cell.vMin = 0, cell.uMax = 1, cell.vMax = 1;
  cell.corner0 = 0, cell.corner1 = 1, cell.corner2 = 2, cell.corner3 = 3;
  for (size_t i = 0; i < pieces.size(); ++i)
    cell.addSegment(segVertex(pieces[i].first.x, pieces[i].first.y, int32_t(10 + i)),
                    segVertex(pieces[i].second.x, pieces[i].second.y, int32_t(20 + i)), loopFlag,
                    loops.empty() ? 0 : loops[i], 1e-10);
  return cell;
}

std::vector<KvGePoint2d> polygonPoints(const KvArray<wrLoopVertex>& polygon) {
  std::vector<KvGePoint2d> out;
  for (const wrLoopVertex& v : polygon)
    out.push_back({v.u, v.v});
  return out;
}

double polygonArea(const std::vector<KvGePoint2d>& p) {
  double twice = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const KvGePoint2d& a = p[i];
    const KvGePoint2d& b = p[(i + 1) % p.size()];
    twice += a.x * b.y - a.y * b.x;
  }
  return twice / 2;
}

}  // namespace

TEST(WrGridCellClosePolygons, OrdersOfTheOutlineWalk) {
  using Pts = std::vector<KvGePoint2d>;
  const struct {
    std::vector<std::pair<KvGePoint2d, KvGePoint2d>> pieces;
    uint8_t flag;
    std::vector<Pts> expected;
    std::vector<std::vector<int32_t>> cornerIndices;  // per expected polygon, -2 for no check
  } rows[] = {
      // Left to right: the part below, the walk turning at corner3 and corner0.
      {{{{0, 0.3}, {1, 0.6}}}, 0, {Pts{{0, 0.3}, {1, 0.6}, {1, 0}, {0, 0}}}, {{-1, -1, 3, 0}}},
      // Right to left: the part above.
      {{{{1, 0.6}, {0, 0.3}}}, 0, {Pts{{1, 0.6}, {0, 0.3}, {0, 1}, {1, 1}}}, {{-1, -1, 1, 2}}},
      // A small closed hole loop: the rectangle first, then the loop.
      {{{{0.4, 0.4}, {0.6, 0.4}}, {{0.6, 0.4}, {0.5, 0.6}}, {{0.5, 0.6}, {0.4, 0.4}}},
       1,
       {Pts{{0, 0}, {0, 1}, {1, 1}, {1, 0}}, Pts{{0.4, 0.4}, {0.6, 0.4}, {0.5, 0.6}}},
       {{0, 1, 2, 3}, {-1, -1, -1}}},
      // The same loop as an outer one: alone.
      {{{{0.4, 0.4}, {0.5, 0.6}}, {{0.5, 0.6}, {0.6, 0.4}}, {{0.6, 0.4}, {0.4, 0.4}}},
       0,
       {Pts{{0.4, 0.4}, {0.5, 0.6}, {0.6, 0.4}}},
       {{-1, -1, -1}}},
      // Two pieces meeting on the boundary join without an extra vertex; the walk runs down
      // side 2 from (1, 0.8) to (1, 0.5) where the second piece starts.
      {{{{0, 0.2}, {1, 0.8}}, {{1, 0.5}, {0, 0.1}}},
       0,
       {Pts{{0, 0.2}, {1, 0.8}, {1, 0.5}, {0, 0.1}}},
       {{-1, -1, -1, -1}}},
      // A piece ending on a corner starts the walk on the side that leaves the corner.
      {{{{0, 0.5}, {1, 1}}}, 0, {Pts{{0, 0.5}, {1, 1}, {1, 0}, {0, 0}}}, {{-1, 2, 3, 0}}},
  };
  for (size_t r = 0; r < std::size(rows); ++r) {
    const auto& row = rows[r];
    const wrGridCell cell = polygonCell(row.pieces, row.flag);
    KvArray<KvArray<wrLoopVertex>> polygons;
    bool single = false;
    ASSERT_TRUE(cell.closePolygons(polygons, &single)) << r;
    ASSERT_EQ(size_t(polygons.length()), row.expected.size()) << r;
    for (size_t p = 0; p < row.expected.size(); ++p) {
      const Pts got = polygonPoints(polygons[int32_t(p)]);
      ASSERT_EQ(got.size(), row.expected[p].size()) << r << "/" << p;
      for (size_t k = 0; k < got.size(); ++k) {
        EXPECT_TRUE(got[k].isEqualTo(row.expected[p][k])) << r << "/" << p << "/" << k;
        const int32_t wanted = row.cornerIndices[p][k];
        if (wanted != -2 && wanted >= 0)
          EXPECT_EQ(polygons[int32_t(p)][int32_t(k)].vertexIndex, wanted) << r << "/" << k;
      }
      // Every polygon of a leaf runs clockwise except the hole loops inside the rectangle.
      const bool hole = row.flag == 1 && p > 0;
      EXPECT_EQ(polygonArea(got) > 0, hole) << r << "/" << p;
    }
    EXPECT_TRUE(single) << r;
  }
}

TEST(WrGridCellClosePolygons, SourceIdsFollowTheLeavingPiece) {
  const wrGridCell cell = polygonCell({{{0, 0.2}, {1, 0.8}}, {{1, 0.5}, {0, 0.1}}}, 0, {4, 9});
  KvArray<KvArray<wrLoopVertex>> polygons;
  bool single = true;
  ASSERT_TRUE(cell.closePolygons(polygons, &single));
  ASSERT_EQ(polygons.length(), 1);
  const KvArray<wrLoopVertex>& p = polygons[0];
  ASSERT_EQ(p.length(), 4);
  EXPECT_EQ(p[0].sourceId, 20);  // the first piece's id (its end's)
  EXPECT_EQ(p[2].sourceId, 21);  // the second piece leaves (1, 0.5)
  EXPECT_FALSE(single);          // two loops in one polygon
}

TEST(WrGridCellClosePolygons, FailuresAndDroppedChains) {
  KvArray<KvArray<wrLoopVertex>> polygons;
  // No pieces.
  EXPECT_FALSE(polygonCell({}, 0).closePolygons(polygons, nullptr));
  EXPECT_EQ(polygons.length(), 0);
  // A chain ending inside the leaf gives no polygon but the call succeeds.
  EXPECT_TRUE(polygonCell({{{0, 0.5}, {0.5, 0.5}}}, 0).closePolygons(polygons, nullptr));
  EXPECT_EQ(polygons.length(), 0);
  // A closed outer loop and an open chain: the chain is dropped, the loop kept.
  EXPECT_TRUE(polygonCell({{{0.1, 0.1}, {0.1, 0.3}},
                           {{0.1, 0.3}, {0.3, 0.1}},
                           {{0.3, 0.1}, {0.1, 0.1}},
                           {{0.6, 0.6}, {0.7, 0.7}}},
                          0)
                  .closePolygons(polygons, nullptr));
  EXPECT_EQ(polygons.length(), 1);
  // A chain from inside the leaf to its outline finds no piece starting on the outline: the walk
  // goes once round and the polygon is dropped.
  EXPECT_TRUE(polygonCell({{{0.5, 0.5}, {1, 0.5}}}, 0).closePolygons(polygons, nullptr));
  EXPECT_EQ(polygons.length(), 0);
  // Two chains across the leaf: with the face on their outer sides, two polygons; with the face
  // between them, one band joined along both sides.
  EXPECT_TRUE(polygonCell({{{0, 0.2}, {1, 0.3}}, {{1, 0.7}, {0, 0.8}}}, 0)
                  .closePolygons(polygons, nullptr));
  ASSERT_EQ(polygons.length(), 2);
  EXPECT_NEAR(polygonArea(polygonPoints(polygons[0])), -0.25, 1e-12);
  EXPECT_NEAR(polygonArea(polygonPoints(polygons[1])), -0.25, 1e-12);
  EXPECT_TRUE(polygonCell({{{1, 0.3}, {0, 0.2}}, {{0, 0.8}, {1, 0.7}}}, 0)
                  .closePolygons(polygons, nullptr));
  ASSERT_EQ(polygons.length(), 1);
  EXPECT_EQ(polygons[0].length(), 4);
  EXPECT_NEAR(polygonArea(polygonPoints(polygons[0])), -0.5, 1e-12);
}

TEST(WrGridCellClosePolygons, TheFirstPolygonStartsAtTheFirstPieceOfAnOuterLoop) {
  // A hole loop stored before a piece of the outer boundary crossing the leaf: the polygon of the
  // outer boundary still comes first, and with an outer piece present no rectangle is added.
  wrGridCell cell;
  cell.uMin = 0, cell.vMin = 0, cell.uMax = 1, cell.vMax = 1;
  cell.corner0 = 0, cell.corner1 = 1, cell.corner2 = 2, cell.corner3 = 3;
  const KvGePoint2d hole[] = {{0.4, 0.6}, {0.6, 0.6}, {0.5, 0.8}};
  for (int32_t i = 0; i < 3; ++i) {
    const KvGePoint2d& to = hole[(i + 1) % 3];
    cell.addSegment(segVertex(hole[i].x, hole[i].y), segVertex(to.x, to.y), 1, 1, 1e-10);
  }
  cell.addSegment(segVertex(0, 0.3), segVertex(1, 0.3), 0, 0, 1e-10);
  KvArray<KvArray<wrLoopVertex>> polygons;
  bool single = false;
  ASSERT_TRUE(cell.closePolygons(polygons, &single));
  ASSERT_EQ(polygons.length(), 2);
  ASSERT_EQ(polygons[0].length(), 4);
  EXPECT_EQ(polygons[0][0].u, 0.0);
  EXPECT_EQ(polygons[0][0].v, 0.3);
  EXPECT_EQ(polygons[0][2].vertexIndex, 3);
  EXPECT_EQ(polygons[0][3].vertexIndex, 0);
  ASSERT_EQ(polygons[1].length(), 3);
  EXPECT_EQ(polygons[1][0].u, 0.4);
  EXPECT_TRUE(single);
}

}  // namespace wrcellsegmentstest

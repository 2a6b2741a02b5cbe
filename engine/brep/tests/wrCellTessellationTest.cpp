// Whole faces through the cell tree: loops distributed into the leaves, leaves closed and
// triangulated, T-junction points put into the neighbouring leaves; the triangles' area is the
// face's, and the mesh has no cracks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <tuple>

#include "KvGeCylinder.h"
#include "KvGeExtents2d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "wrDrawContext.h"
#include "wrParamDomain.h"
#include "wrParamGrid.h"

namespace wrcelltessellationtest {

namespace {

constexpr double kTessPi = 3.14159265358979323846;

KvGeParamInterval tessRange(double lower, double upper) {
  return KvGeParamInterval(lower, upper, 1e-12);
}

KvArray<KvGePoint2d> circleLoop(double cu, double cv, double r, int n, bool clockwise) {
  KvArray<KvGePoint2d> loop;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * kTessPi * (clockwise ? -i : i) / n;
    loop.append(KvGePoint2d(cu + r * std::cos(a), cv + r * std::sin(a)));
  }
  return loop;
}

KvArray<KvGePoint2d> rectLoop(double u0, double v0, double u1, double v1) {
  return KvArray<KvGePoint2d>{{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
}

// Hands every loop segment to the tree as the shaded render does: from vertex i + 1 to vertex i,
// so that the face lies to the right of each piece; hole loops carry the flag 1.
void distributeLoops(wrParamGrid& grid, const KvArray<KvArray<KvGePoint2d>>& loops,
                     const std::vector<bool>& holes) {
  for (int32_t l = 0; l < loops.length(); ++l) {
    const KvArray<KvGePoint2d>& loop = loops[l];
    for (int32_t i = 0; i < loop.length(); ++i) {
      const KvGePoint2d& a = loop[i];
      const KvGePoint2d& b = loop[(i + 1) % loop.length()];
      wrLoopVertex p, q;
      p.u = b.x, p.v = b.y, p.sourceId = (i + 1) % loop.length();
      q.u = a.x, q.v = a.y, q.sourceId = i;
      grid.insertSegment(p, q, holes[size_t(l)] ? 1 : 0, true, l, 1e-10, -1);
    }
  }
}

struct MeshFacts {
  double area = 0.0;       // in model space
  double paramArea = 0.0;  // signed, in the parameter plane
  double paramAbsArea = 0.0;
  int32_t triangles = 0;
  // Edges of the mesh that only one triangle uses, by their parameter end points.
  std::vector<std::pair<KvGePoint2d, KvGePoint2d>> openEdges;
};

MeshFacts meshFacts(const KvArray<int32_t>& faces, const KvArray<wrLoopVertex>& vertices,
                    const KvGeSurface& surface) {
  MeshFacts facts;
  // Vertices welded by position: cut vertices come once per leaf polygon that uses them.
  const auto key = [](const wrLoopVertex& v) {
    return std::make_pair(std::llround(v.u * 1e8), std::llround(v.v * 1e8));
  };
  std::map<std::pair<std::pair<long long, long long>, std::pair<long long, long long>>, int>
      edgeUse;
  std::map<std::pair<std::pair<long long, long long>, std::pair<long long, long long>>,
           std::pair<KvGePoint2d, KvGePoint2d>>
      edgePoints;
  for (int32_t f = 0; f + 3 < faces.length() + 1; f += 4) {
    EXPECT_EQ(faces[f], 3);
    const wrLoopVertex* t[3];
    for (int k = 0; k < 3; ++k) {
      const int32_t index = faces[f + 1 + k];
      EXPECT_GE(index, 0);
      EXPECT_LT(index, vertices.length());
      t[k] = &vertices[index];
    }
    const KvGePoint3d a = wrLoopVertexPoint3d(*t[0], &surface);
    const KvGePoint3d b = wrLoopVertexPoint3d(*t[1], &surface);
    const KvGePoint3d c = wrLoopVertexPoint3d(*t[2], &surface);
    facts.area += 0.5 * (b - a).cross(c - a).length();
    const double signedParam = 0.5 * ((t[1]->u - t[0]->u) * (t[2]->v - t[0]->v) -
                                      (t[1]->v - t[0]->v) * (t[2]->u - t[0]->u));
    facts.paramArea += signedParam;
    facts.paramAbsArea += std::fabs(signedParam);
    ++facts.triangles;
    for (int k = 0; k < 3; ++k) {
      auto ka = key(*t[k]), kb = key(*t[(k + 1) % 3]);
      const KvGePoint2d pa(t[k]->u, t[k]->v), pb(t[(k + 1) % 3]->u, t[(k + 1) % 3]->v);
      if (kb < ka) std::swap(ka, kb);
      ++edgeUse[{ka, kb}];
      edgePoints[{ka, kb}] = {pa, pb};
    }
  }
  for (const auto& [edge, uses] : edgeUse)
    if (uses == 1) facts.openEdges.push_back(edgePoints[edge]);
  return facts;
}

bool onLine(const KvGePoint2d& p, const KvGePoint2d& a, const KvGePoint2d& b) {
  const double du = b.x - a.x, dv = b.y - a.y;
  const double len = std::hypot(du, dv);
  const double cross = std::fabs((p.x - a.x) * dv - (p.y - a.y) * du) / len;
  const double along = ((p.x - a.x) * du + (p.y - a.y) * dv) / (len * len);
  return cross < 1e-9 && along > -1e-9 && along < 1 + 1e-9;
}

// An open edge must lie along one edge of one of the loops.
bool onSomeLoop(const std::pair<KvGePoint2d, KvGePoint2d>& edge,
                const KvArray<KvArray<KvGePoint2d>>& loops) {
  for (const KvArray<KvGePoint2d>& loop : loops)
    for (int32_t i = 0; i < loop.length(); ++i) {
      const KvGePoint2d& a = loop[i];
      const KvGePoint2d& b = loop[(i + 1) % loop.length()];
      if (onLine(edge.first, a, b) && onLine(edge.second, a, b)) return true;
    }
  return false;
}

KvGeExtents2d extentsOf(const KvArray<KvArray<KvGePoint2d>>& loops) {
  KvGeExtents2d box;
  for (const KvArray<KvGePoint2d>& loop : loops)
    for (const KvGePoint2d& p : loop) {
      box.minPoint.x = std::fmin(box.minPoint.x, p.x);
      box.minPoint.y = std::fmin(box.minPoint.y, p.y);
      box.maxPoint.x = std::fmax(box.maxPoint.x, p.x);
      box.maxPoint.y = std::fmax(box.maxPoint.y, p.y);
    }
  return box;
}

}  // namespace

TEST(WrParamGridTessellate, PlaneSquareWithCircularHole) {
  const KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  const double side = 10.0, r = 3.0;
  const int n = 64;
  const KvArray<KvArray<KvGePoint2d>> loops{rectLoop(0, 0, side, side),
                                            circleLoop(5, 5, r, n, true)};
  wrDrawContext context;
  context.maxEdgeLength = 1.5;
  wrParamGrid grid;
  grid.surface = &plane;
  grid.build(tessRange(0, side), tessRange(0, side), &context, -1, nullptr, nullptr);
  grid.propagateTJunctions();
  ASSERT_GT(grid.cells.length(), 64);
  distributeLoops(grid, loops, {false, true});
  const KvGeExtents2d box = extentsOf(loops);
  KvArray<int32_t> faces;
  KvArray<wrLoopVertex> vertices;
  EXPECT_TRUE(grid.tessellate(faces, vertices, loops, &box));
  const MeshFacts facts = meshFacts(faces, vertices, plane);
  // The hole is a regular n-gon: n triangles of area r^2 sin(2 pi / n) / 2.
  const double expected = side * side - 0.5 * n * r * r * std::sin(2 * kTessPi / n);
  EXPECT_NEAR(facts.area, expected, 1e-9);
  // One orientation throughout and no folds.
  EXPECT_NEAR(std::fabs(facts.paramArea), facts.paramAbsArea, 1e-9);
  for (const auto& edge : facts.openEdges)
    EXPECT_TRUE(onSomeLoop(edge, loops))
        << edge.first.x << "," << edge.first.y << " " << edge.second.x << "," << edge.second.y;
}

TEST(WrParamGridTessellate, CylinderSideWithoutLoopsIsWatertight) {
  const double r = 2.0, deviation = 0.01;
  const KvGeCylinder cylinder(r, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                              tessRange(-10, 10), 0.0, 2 * kTessPi);
  wrParamDomain domain;
  domain.closedV = true;
  domain.vLower = 0, domain.vUpper = 2 * kTessPi, domain.vPeriod = 2 * kTessPi;
  wrDrawContext context;
  context.deviation = deviation;
  context.maxEdgeLength = 0.8;  // uneven splits: the axis direction is cut by length only
  wrParamGrid grid;
  grid.surface = &cylinder;
  grid.domain = &domain;
  grid.build(tessRange(0, 3), tessRange(0, 2 * kTessPi), &context, 1, nullptr, nullptr);
  // The refinement splits a cylinder evenly; a few leaves split once more leave their
  // neighbours with line ends on their sides.
  // Every seventh leaf, so that the splits do not hang on how the cells are numbered.
  for (int32_t i = 0, n = grid.cells.length(), leaves = 0; i < n; ++i)
    if (grid.cells[i].isLeaf() && leaves++ % 7 == 0)
      grid.splitCell(i, i % 2,
                     i % 2 == 0 ? (grid.cells[i].uMin + grid.cells[i].uMax) / 2
                                : (grid.cells[i].vMin + grid.cells[i].vMax) / 2);
  grid.propagateTJunctions();
  KvArray<int32_t> faces;
  KvArray<wrLoopVertex> vertices;
  EXPECT_TRUE(grid.tessellate(faces, vertices, KvArray<KvArray<KvGePoint2d>>(), nullptr));
  const MeshFacts facts = meshFacts(faces, vertices, cylinder);
  const double height =
      cylinder.evalPoint(KvGePoint2d(3, 0)).distanceTo(cylinder.evalPoint(KvGePoint2d(0, 0)));
  const double exact = 2 * kTessPi * r * height;
  // An inscribed facet whose chord stays within d of an arc of radius r loses at most about
  // 4/3 d / r of the arc's area.
  EXPECT_LE(facts.area, exact + 1e-9);
  EXPECT_GE(facts.area, exact * (1 - 1.5 * deviation / r));
  EXPECT_NEAR(std::fabs(facts.paramArea), 3 * 2 * kTessPi, 1e-9);
  EXPECT_NEAR(std::fabs(facts.paramArea), facts.paramAbsArea, 1e-9);
  // Cracks would show as open edges inside the domain; only its outline may be open.
  const KvArray<KvArray<KvGePoint2d>> outline{rectLoop(0, 0, 3, 2 * kTessPi)};
  int32_t leavesWithT = 0;
  for (const wrGridCell& c : grid.cells)
    leavesWithT += c.isLeaf() && !c.tJunctions.isEmpty();
  EXPECT_GT(leavesWithT, 0);
  for (const auto& edge : facts.openEdges)
    EXPECT_TRUE(onSomeLoop(edge, outline));
  // The line ends a neighbour received are the very points of the split leaf.
  for (const wrGridCell& c : grid.cells)
    for (const wrLoopVertex& t : c.tJunctions) {
      if (t.vertexIndex < 0) continue;
      bool used = false;
      for (int32_t f = 0; f < faces.length() && !used; f += 4)
        for (int k = 1; k <= 3; ++k)
          used = used || faces[f + k] == t.vertexIndex;
      EXPECT_TRUE(used);
    }
}

TEST(WrParamGridTessellate, CylinderPatchAcrossTheSeam) {
  const double r = 1.5, deviation = 0.005;
  const KvGeCylinder cylinder(r, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                              tessRange(-10, 10), 0.0, 2 * kTessPi);
  wrParamDomain domain;
  domain.closedV = true;
  domain.vLower = 0, domain.vUpper = 2 * kTessPi, domain.vPeriod = 2 * kTessPi;
  wrDrawContext context;
  context.deviation = deviation;
  context.maxEdgeLength = 0.3;
  wrParamGrid grid;
  grid.surface = &cylinder;
  grid.domain = &domain;
  grid.build(tessRange(0, 3), tessRange(0, 2 * kTessPi), &context, 1, nullptr, nullptr);
  grid.propagateTJunctions();
  // One loop from angle 5.5 to 7.0, through the seam; the face's own loops for the test of
  // leaves without pieces are its two sides of the seam.
  const double a0 = 5.5, a1 = 7.0;
  // Sampled along the angle as an edge sampler would, so that points interpolated on its
  // segments stay near the surface.
  KvArray<KvGePoint2d> loop;
  const int steps = 150;
  for (int i = 0; i <= steps; ++i)
    loop.append(KvGePoint2d(2, a0 + (a1 - a0) * i / steps));
  for (int i = 0; i <= steps; ++i)
    loop.append(KvGePoint2d(1, a1 - (a1 - a0) * i / steps));
  distributeLoops(grid, KvArray<KvArray<KvGePoint2d>>{loop}, {false});
  const KvArray<KvArray<KvGePoint2d>> sides{rectLoop(1, a0, 2, 2 * kTessPi),
                                            rectLoop(1, 0, 2, a1 - 2 * kTessPi)};
  const KvGeExtents2d box = extentsOf(sides);
  KvArray<int32_t> faces;
  KvArray<wrLoopVertex> vertices;
  EXPECT_TRUE(grid.tessellate(faces, vertices, sides, &box));
  const MeshFacts facts = meshFacts(faces, vertices, cylinder);
  const double width =
      cylinder.evalPoint(KvGePoint2d(2, 0)).distanceTo(cylinder.evalPoint(KvGePoint2d(1, 0)));
  const double exact = r * (a1 - a0) * width;
  EXPECT_LE(facts.area, exact + 1e-9);
  EXPECT_GE(facts.area, exact * (1 - 1.5 * deviation / r));
  EXPECT_NEAR(std::fabs(facts.paramArea), (a1 - a0) * 1.0, 1e-9);
  EXPECT_NEAR(std::fabs(facts.paramArea), facts.paramAbsArea, 1e-9);
  for (const auto& edge : facts.openEdges) {
    const bool onSeam = (std::fabs(edge.first.y) < 1e-9 && std::fabs(edge.second.y) < 1e-9) ||
                        (std::fabs(edge.first.y - 2 * kTessPi) < 1e-9 &&
                         std::fabs(edge.second.y - 2 * kTessPi) < 1e-9);
    EXPECT_TRUE(onSeam || onSomeLoop(edge, sides));
  }
}

TEST(WrParamGridTessellate, LeafBesideASplitNeighbourTakesItsLineEnd) {
  const KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  wrParamGrid grid;
  grid.surface = &plane;
  grid.build(tessRange(0, 1), tessRange(0, 1), nullptr, -1, nullptr, nullptr);
  grid.splitCell(0, 0, 0.5);
  grid.splitCell(2, 1, 0.5);
  grid.propagateTJunctions();
  KvArray<int32_t> faces;
  KvArray<wrLoopVertex> vertices;
  EXPECT_TRUE(grid.tessellate(faces, vertices, KvArray<KvArray<KvGePoint2d>>(), nullptr));
  // The left leaf is a pentagon: three triangles; each right quarter two.
  EXPECT_EQ(faces.length(), 4 * 7);
  const MeshFacts facts = meshFacts(faces, vertices, plane);
  EXPECT_NEAR(facts.area, 1.0, 1e-12);
  const KvArray<KvArray<KvGePoint2d>> outline{rectLoop(0, 0, 1, 1)};
  EXPECT_EQ(facts.openEdges.size(), 7u);  // the right side is two edges, the others one each
  for (const auto& edge : facts.openEdges)
    EXPECT_TRUE(onSomeLoop(edge, outline));
  // Vertices are the tree's points, shared: nothing was appended.
  EXPECT_EQ(vertices.length(), grid.points.length());
}

TEST(WrParamGridTessellate, LeavesWithoutPiecesByTheirCentres) {
  const KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  wrDrawContext context;
  context.maxEdgeLength = 1.0;  // leaves of exactly 1 x 1
  wrParamGrid grid;
  grid.surface = &plane;
  grid.build(tessRange(0, 4), tessRange(0, 4), &context, -1, nullptr, nullptr);
  // A ring whose loops run between leaf centres; no piece is handed to the tree.
  const KvArray<KvArray<KvGePoint2d>> ring{
      rectLoop(0.2, 0.2, 3.8, 3.8), [] {
        KvArray<KvGePoint2d> hole = rectLoop(1.2, 1.2, 2.8, 2.8);
        return KvArray<KvGePoint2d>{hole[3], hole[2], hole[1], hole[0]};
      }()};
  const KvGeExtents2d box = extentsOf(ring);
  for (const KvGeExtents2d* extents : {&box, static_cast<const KvGeExtents2d*>(nullptr)}) {
    KvArray<int32_t> faces;
    KvArray<wrLoopVertex> vertices;
    EXPECT_TRUE(grid.tessellate(faces, vertices, ring, extents));
    // The twelve outer leaves of the 4 x 4 leaves have their centres in the ring, the four
    // inner ones in the hole.
    EXPECT_EQ(faces.length(), 12 * 2 * 4);
    EXPECT_NEAR(meshFacts(faces, vertices, plane).area, 12.0, 1e-12);
  }
  // A ring box far from the leaves rules every leaf out before any loop is asked.
  KvGeExtents2d away;
  away.minPoint = KvGePoint2d(10, 10);
  away.maxPoint = KvGePoint2d(11, 11);
  KvArray<int32_t> faces;
  KvArray<wrLoopVertex> vertices;
  EXPECT_TRUE(grid.tessellate(faces, vertices, ring, &away));
  EXPECT_EQ(faces.length(), 0);
}

TEST(WrParamGridTessellate, TJunctionOnAPolygonVertexGivesItsIndex) {
  const KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  wrParamGrid grid;
  grid.surface = &plane;
  grid.build(tessRange(0, 1), tessRange(0, 1), nullptr, -1, nullptr, nullptr);
  grid.splitCell(0, 0, 0.5);
  grid.splitCell(2, 1, 0.5);
  grid.propagateTJunctions();
  // The upper half of the square as the face: its lower edge runs along v = 0.5 through the
  // point where the right half's split line ends.
  const KvArray<KvArray<KvGePoint2d>> loops{rectLoop(0, 0.5, 1, 1)};
  distributeLoops(grid, loops, {false});
  KvArray<int32_t> faces;
  KvArray<wrLoopVertex> vertices;
  EXPECT_TRUE(grid.tessellate(faces, vertices, loops, nullptr));
  const MeshFacts facts = meshFacts(faces, vertices, plane);
  EXPECT_NEAR(facts.area, 0.5, 1e-12);
  int32_t splitEnd = -1;
  for (int32_t i = 0; i < grid.points.length(); ++i)
    if (grid.points[i].isEqualTo(KvGePoint2d(0.5, 0.5))) splitEnd = i;
  ASSERT_GE(splitEnd, 0);
  // Every triangle corner at (0.5, 0.5) refers to the tree's own point there.
  for (int32_t f = 0; f < faces.length(); f += 4)
    for (int k = 1; k <= 3; ++k) {
      const wrLoopVertex& v = vertices[faces[f + k]];
      if (std::hypot(v.u - 0.5, v.v - 0.5) < 1e-12) EXPECT_EQ(faces[f + k], splitEnd);
    }
  EXPECT_TRUE(facts.openEdges.size() >= 4u);
  for (const auto& edge : facts.openEdges)
    EXPECT_TRUE(onSomeLoop(edge, loops));
}

TEST(WrParamGridTessellate, ManyVerticesAndHostileLoopsStayBounded) {
  const KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  const int n = 10000;
  const double r = 4.0;
  const KvArray<KvArray<KvGePoint2d>> loops{rectLoop(0, 0, 10, 10), circleLoop(5, 5, r, n, true)};
  wrDrawContext context;
  context.maxEdgeLength = 0.5;
  wrParamGrid grid;
  grid.surface = &plane;
  grid.build(tessRange(0, 10), tessRange(0, 10), &context, -1, nullptr, nullptr);
  grid.propagateTJunctions();
  distributeLoops(grid, loops, {false, true});
  // A loop of points that are no numbers, and one far outside, are dropped by the tree.
  wrLoopVertex bad, far;
  bad.u = std::numeric_limits<double>::quiet_NaN();
  far.u = 1e300;
  grid.insertSegment(bad, far, 0, true, 5, 1e-10, -1);
  KvArray<int32_t> faces;
  KvArray<wrLoopVertex> vertices;
  const KvGeExtents2d box = extentsOf(loops);
  grid.tessellate(faces, vertices, loops, &box);
  const MeshFacts facts = meshFacts(faces, vertices, plane);
  const double expected = 100 - 0.5 * n * r * r * std::sin(2 * kTessPi / n);
  EXPECT_NEAR(facts.area, expected, 1e-6);
  EXPECT_LT(facts.triangles, 4 * (n + grid.cells.length()));
}

}  // namespace wrcelltessellationtest

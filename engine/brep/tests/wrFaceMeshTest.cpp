// The mesh of a face triangulated over the parameter-space graph: triangles of graph nodes made
// here on a plane and a cylinder, received by a recording draw and a render cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "KvBrepRenderCache.h"
#include "KvGeCylinder.h"
#include "KvGeMatrix3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGiMapper.h"
#include "stGraph.h"
#include "wrFaceMesh.h"
#include "wrFaceTessellator.h"
#include "wrParamDomain.h"
#include "wrFakeFace.h"
#include "wrRecordPool.h"
#include "wrShellRecorder.h"
#include "wrTestAdapters.h"

namespace {

// Triangles of graph nodes, each side a graph edge that knows the triangles on it, as the
// triangulation leaves them.
struct MeshGraph {
  wrNodePool nodes;
  wrEdgePool edges;
  KvArray<stLoop2d> triangles;

  stNode* node(double u, double v, int32_t vertexIndex = -1) {
    stNode* n = nodes.allocate();
    n->uv = KvGePoint2d(u, v);
    n->sample.vertexIndex = vertexIndex;
    n->sample.flags = 0x20;
    n->sample.auxIndex = 7;
    return n;
  }
  stEdge* edgeBetween(stNode* a, stNode* b) {
    stEdge* e = nullptr;
    if (a->findFanEdgeTo(b, e)) return e;
    e = createEdge(edges, a, b, stEdge::kUnclassified);
    e->connect(a, b, stEdge::kUnclassified);
    return e;
  }
  // The loop's own edges are linked as boundary before the triangulation adds the inner ones.
  void outline(const std::vector<stNode*>& loop) {
    for (size_t i = 0; i < loop.size(); ++i) {
      stNode* a = loop[i];
      stNode* b = loop[(i + 1) % loop.size()];
      stEdge* e = createEdge(edges, a, b, stEdge::kBoundary);
      e->connect(a, b, stEdge::kBoundary);
    }
  }
  void triangle(stNode* a, stNode* b, stNode* c) {
    const int32_t t = triangles.length();
    stLoop2d loop;
    loop.nodes = {a, b, c};
    triangles.pushBack(loop);
    edgeBetween(a, b)->addTriangle(t);
    edgeBetween(b, c)->addTriangle(t);
    edgeBetween(c, a)->addTriangle(t);
  }
};

using PlaneAdapter = wrtest::SharedAdapter<KvGePlane>;
using CylinderAdapter = wrtest::SharedAdapter<KvGeCylinder>;

// Radius 2 about z, angles from x, heights -10 to 10.
KvGeCylinder* meshCylinder() {
  return new KvGeCylinder(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          KvGeParamInterval(-10.0, 10.0), -M_PI, M_PI);
}

// The sign of the recorded triangle's turn seen along the plane's normal u x v: positive when it
// runs counter-clockwise in the plane's parameters.
double turnInParameters(const wrtest::RecordedShell& shell, size_t t, const KvGePlane& plane) {
  KvGePoint3d origin;
  KvGeVector3d u, v;
  plane.getOriginAndAxes(origin, u, v);
  const KvGePoint3d& a = shell.vertices[size_t(shell.faceList[4 * t + 1])];
  const KvGePoint3d& b = shell.vertices[size_t(shell.faceList[4 * t + 2])];
  const KvGePoint3d& c = shell.vertices[size_t(shell.faceList[4 * t + 3])];
  return (b - a).cross(c - a).dotProduct(u.cross(v));
}

}  // namespace

// A plane turns every triangle clockwise in parameter space, or counter-clockwise once its loops
// were reversed, whichever way the triangulation left them.
TEST(WrFaceMesh, APlaneOrientsEveryTriangleByItsLoopDirection) {
  for (const bool reversed : {false, true}) {
    MeshGraph g;
    stNode* a = g.node(0, 0);
    stNode* b = g.node(1, 0);
    stNode* c = g.node(1, 1);
    stNode* d = g.node(0, 1);
    g.triangle(a, b, c);  // counter-clockwise
    g.triangle(a, d, c);  // clockwise
    PlaneAdapter plane(new KvGePlane());
    plane.loopsReversed = reversed;
    wrtest::FakeFace face;
    wrtest::RecordingDraw draw;
    wrBuildFaceMesh(&draw, g.triangles, face.handle(), plane, KvArray<KvGePoint3d>(), nullptr, 5,
                    1e-12);
    ASSERT_EQ(draw.geometry.shells.size(), 1u);
    const wrtest::RecordedShell& s = draw.geometry.shells[0];
    ASSERT_EQ(s.triangleCount(), 2u);
    for (size_t t = 0; t < 2; ++t) {
      const double turn = turnInParameters(s, t, *plane.surface());
      EXPECT_EQ(turn > 0, reversed) << "reversed " << reversed << " triangle " << t;
    }
    EXPECT_EQ(s.vertices.size(), 4u) << "a node of two triangles is one vertex";
    EXPECT_TRUE(s.hasFaceData);
    EXPECT_EQ(s.faceNormals.size(), 2u) << "a plane's normals go per face";
    EXPECT_FALSE(s.hasVertexData);
  }
}

// A curved face turns its triangles by the face's sense, and the other way once its loops were
// reversed: every triangle ends counter-clockwise in parameters exactly when the two differ.
TEST(WrFaceMesh, ACurvedFaceOrientsItsTrianglesByTheFaceSenseAndTheLoops) {
  for (const uint8_t sameSense : {0, 1}) {
    for (const uint8_t reversed : {0, 1}) {
      MeshGraph g;
      const KvGePoint2d uv[4] = {{0, 0}, {0.5, 0}, {0.5, 1}, {0, 1}};
      stNode* a = g.node(uv[0].x, uv[0].y);
      stNode* b = g.node(uv[1].x, uv[1].y);
      stNode* c = g.node(uv[2].x, uv[2].y);
      stNode* d = g.node(uv[3].x, uv[3].y);
      g.triangle(a, b, c);  // counter-clockwise
      g.triangle(a, d, c);  // clockwise
      CylinderAdapter cylinder(meshCylinder());
      cylinder.faceSameSense = sameSense;
      cylinder.loopsReversed = reversed;
      const bool counterClockwise = wrFaceSense(&cylinder) != (reversed != 0);
      wrtest::FakeFace face;
      wrtest::RecordingDraw draw;
      wrBuildFaceMesh(&draw, g.triangles, face.handle(), cylinder, KvArray<KvGePoint3d>(),
                      nullptr, 5, 1e-12);
      ASSERT_EQ(draw.geometry.shells.size(), 1u);
      const wrtest::RecordedShell& s = draw.geometry.shells[0];
      ASSERT_EQ(s.triangleCount(), 2u);
      // Each vertex back to the parameters of the node it was made for.
      const auto paramsOf = [&](int32_t vertex) {
        for (const KvGePoint2d& p : uv)
          if (s.vertices[size_t(vertex)].distanceTo(cylinder.surface()->evalPoint(p)) < 1e-9)
            return p;
        ADD_FAILURE() << "vertex " << vertex << " is no node";
        return KvGePoint2d();
      };
      for (size_t t = 0; t < 2; ++t) {
        const KvGePoint2d p0 = paramsOf(s.faceList[4 * t + 1]);
        const KvGePoint2d p1 = paramsOf(s.faceList[4 * t + 2]);
        const KvGePoint2d p2 = paramsOf(s.faceList[4 * t + 3]);
        const double area = (p1.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y);
        EXPECT_EQ(area > 0, counterClockwise)
            << "same sense " << int(sameSense) << " reversed " << int(reversed) << " triangle "
            << t;
      }
    }
  }
}

// Points on B-rep edges come from the shared array as they stand (here off the plane, so an
// evaluation would show), once per face however many triangles use them; vertices made for the
// face are numbered after the shared ones on the nodes and the nodes are reset afterwards, while
// shared nodes keep their samples.
TEST(WrFaceMesh, SharedPointsAreTakenAsTheyStandAndLocalNodesReset) {
  MeshGraph g;
  const KvArray<KvGePoint3d> shared = {KvGePoint3d(9, 9, 9), KvGePoint3d(0, 0, 0.5),
                                       KvGePoint3d(2, 0, 0.5)};
  stNode* centre = g.node(1, 1);
  stNode* s1 = g.node(0, 0, 1);
  stNode* s2 = g.node(2, 0, 2);
  stNode* top = g.node(1, 2);
  stNode* left = g.node(-1, 1);
  g.triangle(s1, s2, centre);
  g.triangle(centre, top, left);
  g.triangle(s1, centre, left);
  PlaneAdapter plane(new KvGePlane());
  wrtest::FakeFace face;
  wrtest::RecordingDraw draw;
  wrRenderCache cache;
  wrBuildFaceMesh(&draw, g.triangles, face.handle(), plane, shared, &cache, 9, 1e-12);
  ASSERT_EQ(draw.geometry.shells.size(), 1u);
  const wrtest::RecordedShell& s = draw.geometry.shells[0];
  EXPECT_EQ(s.vertices.size(), 5u) << "centre used three times is one vertex";
  int fromShared = 0;
  for (const KvGePoint3d& p : s.vertices)
    if (p == shared[1] || p == shared[2]) ++fromShared;
  EXPECT_EQ(fromShared, 2);
  for (const stNode* n : {centre, top, left}) {
    EXPECT_EQ(n->sample.vertexIndex, -1);
    EXPECT_EQ(n->sample.flags, 0);
    EXPECT_EQ(n->sample.auxIndex, 0);
  }
  EXPECT_EQ(s1->sample.vertexIndex, 1);
  EXPECT_EQ(s2->sample.vertexIndex, 2);
  EXPECT_EQ(s2->sample.auxIndex, 7) << "shared samples stay";
  ASSERT_EQ(cache.count(), 1u);
  EXPECT_EQ(cache.lastElement().faceMarker, 9);
}

// The narrowest index width that holds the vertex count: up to 254 one byte, beyond two; the
// neighbour buffer follows the edge count the same way.
TEST(WrFaceMesh, IndexWidthsFollowTheVertexAndEdgeCounts) {
  struct Case {
    int32_t triangles;
    int32_t triangleWidth, neighbourWidth;
  };
  for (const Case& c : {Case{84, 3, 3}, Case{85, 2, 2}, Case{90, 2, 2}, Case{100, 2, 2}}) {
    MeshGraph g;
    for (int32_t t = 0; t < c.triangles; ++t)
      g.triangle(g.node(3 * t, 0), g.node(3 * t + 1, 0), g.node(3 * t, 1));
    PlaneAdapter plane(new KvGePlane());
    wrtest::FakeFace face;
    wrRenderCache cache;
    wrBuildFaceMesh(nullptr, g.triangles, face.handle(), plane, KvArray<KvGePoint3d>(), &cache, 5,
                    1e-12);
    ASSERT_EQ(cache.count(), 1u);
    const wrRenderCacheElement& m = cache.lastElement();
    EXPECT_EQ(m.vertices.length(), 3 * c.triangles);
    EXPECT_EQ(m.triangles.width(), c.triangleWidth) << c.triangles;
    EXPECT_EQ(m.neighbours.width(), c.neighbourWidth) << c.triangles;
    EXPECT_EQ(m.neighbours.count(), uint32_t(3 * c.triangles));
  }
}

// A triangle whose area equals the tolerance is degenerate: kept in the cached copy with its
// edge values, left out of the shell drawn at once.
TEST(WrFaceMesh, DegenerateTrianglesStayCachedButAreNotDrawn) {
  MeshGraph g;
  stNode* a = g.node(0, 0);
  stNode* b = g.node(0, -1);
  stNode* c = g.node(1, -1);
  g.outline({a, b, c});
  g.triangle(a, g.node(1, 0), g.node(0, 0.5));  // area 0.25: degenerate at 0.25
  g.triangle(a, b, c);                          // area 0.5
  PlaneAdapter plane(new KvGePlane());
  wrtest::FakeFace face;
  wrtest::RecordingDraw draw;
  wrRenderCache cache;
  wrBuildFaceMesh(&draw, g.triangles, face.handle(), plane, KvArray<KvGePoint3d>(), &cache, 5,
                  0.25);
  ASSERT_EQ(cache.count(), 1u);
  EXPECT_EQ(cache.lastElement().triangles.count(), 6u);
  ASSERT_EQ(draw.geometry.shells.size(), 1u);
  const wrtest::RecordedShell& s = draw.geometry.shells[0];
  ASSERT_EQ(s.triangleCount(), 1u);
  // The triangle drawn is the second: its corners lie at v <= 0.
  for (int k = 1; k <= 3; ++k)
    EXPECT_LE(s.vertices[size_t(s.faceList[size_t(k)])].y, 1e-12);
  EXPECT_EQ(s.edgeVisibility, (std::vector<uint8_t>{1, 1, 1}));
}

// A triangle whose corners land on one point is degenerate however large it is in parameters:
// a row of nodes standing for one pole or apex vertex, or two shared points that coincide. The
// cached copy keeps it; the shell drawn at once holds only triangles with three distinct corners.
TEST(WrFaceMesh, TrianglesCollapsedInSpaceAreNotDrawn) {
  struct Case {
    const char* what;
    int32_t firstIndex, secondIndex;  // shared indices of two corners of the first triangle
    KvGePoint3d second;               // the point at the second index
    size_t drawn;
  };
  const KvGePoint3d apex(0, 0, 3);
  const Case cases[] = {
      {"two corners at one shared vertex", 1, 1, apex, 1},
      {"two shared vertices at one point", 1, 2, apex, 1},
      {"two shared vertices within the default tolerance", 1, 2, apex + KvGeVector3d(0, 5e-11, 0),
       1},
      {"two shared vertices just apart", 1, 2, apex + KvGeVector3d(0, 1e-6, 0), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeshGraph g;
    const KvArray<KvGePoint3d> shared = {KvGePoint3d(9, 9, 9), apex, c.second};
    // Large in parameters: area 1, far above the tolerance.
    g.triangle(g.node(0, 0, c.firstIndex), g.node(2, 0, c.secondIndex), g.node(1, 1));
    g.triangle(g.node(5, 5), g.node(6, 5), g.node(5, 6));
    PlaneAdapter plane(new KvGePlane());
    wrtest::FakeFace face;
    wrtest::RecordingDraw draw;
    wrRenderCache cache;
    wrBuildFaceMesh(&draw, g.triangles, face.handle(), plane, shared, &cache, 5, 1e-12);
    ASSERT_EQ(cache.count(), 1u);
    EXPECT_EQ(cache.lastElement().triangles.count(), 6u);
    ASSERT_EQ(draw.geometry.shells.size(), 1u);
    const wrtest::RecordedShell& s = draw.geometry.shells[0];
    ASSERT_EQ(s.triangleCount(), c.drawn);
    EXPECT_EQ(s.edgeVisibility.size(), 3 * c.drawn);
    for (size_t t = 0; t < s.triangleCount(); ++t) {
      const KvGePoint3d& a = s.vertices[size_t(s.faceList[4 * t + 1])];
      const KvGePoint3d& b = s.vertices[size_t(s.faceList[4 * t + 2])];
      const KvGePoint3d& d = s.vertices[size_t(s.faceList[4 * t + 3])];
      EXPECT_GT((b - a).cross(d - a).length(), 1e-13) << "triangle " << t;
    }
  }
}

// A sliver between two edge points and a node of the face's own that stands on one of them in
// parameters is dropped; the node then is that edge point, so the triangle beyond it still runs
// along the edge and the face meets its neighbour there. A node farther off keeps its own point.
TEST(WrFaceMesh, ANodeOnAnEdgePointBesideADroppedSliverTakesThatPoint) {
  struct SliverCase {
    const char* what;
    double offset;  // the own node's distance from the second edge point, across the edge
    bool merged;
  };
  const SliverCase cases[] = {
      {"a grid node a rounding step off the edge point", 1e-9, true},
      {"a node half the merge distance off", 5e-9, true},
      {"a node clearly apart", 1e-5, false},
  };
  for (const SliverCase& c : cases) {
    SCOPED_TRACE(c.what);
    MeshGraph g;
    const KvGePoint3d first(0, 0, 0), second(1, 0, 0);
    const KvArray<KvGePoint3d> shared = {KvGePoint3d(9, 9, 9), first, second};
    stNode* e1 = g.node(0, 0, 1);
    stNode* e2 = g.node(1, 0, 2);
    stNode* own = g.node(1, c.offset);
    stNode* top = g.node(0.5, 1);
    g.triangle(e1, e2, own);   // area offset / 2: a sliver under the tolerance below
    g.triangle(e1, own, top);  // area 0.5 - offset / 4
    PlaneAdapter plane(new KvGePlane());
    wrtest::FakeFace face;
    wrtest::RecordingDraw draw;
    wrBuildFaceMesh(&draw, g.triangles, face.handle(), plane, shared, nullptr, 5, 1e-4);
    ASSERT_EQ(draw.geometry.shells.size(), 1u);
    const wrtest::RecordedShell& s = draw.geometry.shells[0];
    ASSERT_EQ(s.triangleCount(), 1u);
    std::vector<KvGePoint3d> corners;
    for (int k = 1; k <= 3; ++k)
      corners.push_back(s.vertices[size_t(s.faceList[size_t(k)])]);
    const bool hasFirst = std::find(corners.begin(), corners.end(), first) != corners.end();
    const bool hasSecond = std::find(corners.begin(), corners.end(), second) != corners.end();
    EXPECT_TRUE(hasFirst);
    EXPECT_EQ(hasSecond, c.merged) << "the edge from the first to the second point is drawn";
    if (!c.merged) {
      const KvGePoint3d off(1, c.offset, 0);
      EXPECT_NE(std::find(corners.begin(), corners.end(), off), corners.end());
    }
  }
}

// Loop edges stay boundaries; an inner edge is smooth on a plane and, on a cylinder, a crease
// between two facets that do not lie in one plane. The neighbour entries name the triangle across,
// plus one.
TEST(WrFaceMesh, EdgesAreClassifiedBoundarySmoothOrCrease) {
  for (const bool cylinder : {false, true}) {
    MeshGraph g;
    // Both parameters differ at every corner, so the four points lie in no plane of the cylinder
    // whichever parameter is the angle.
    stNode* a = g.node(0, 0);
    stNode* b = g.node(1, 0.2);
    stNode* c = g.node(0.4, 1);
    stNode* d = g.node(1.3, 1.1);
    g.outline({a, b, d, c});
    g.triangle(a, b, c);
    g.triangle(b, d, c);
    std::unique_ptr<wrSurface> surface;
    if (cylinder)
      surface = std::make_unique<CylinderAdapter>(meshCylinder());
    else
      surface = std::make_unique<PlaneAdapter>(new KvGePlane());
    wrtest::FakeFace face;
    wrtest::RecordingDraw draw;
    wrRenderCache cache;
    wrBuildFaceMesh(&draw, g.triangles, face.handle(), *surface, KvArray<KvGePoint3d>(), &cache, 5,
                    1e-12);
    ASSERT_EQ(draw.geometry.shells.size(), 1u);
    const std::vector<uint8_t>& values = draw.geometry.shells[0].edgeVisibility;
    ASSERT_EQ(values.size(), 6u);
    stEdge* shared = nullptr;
    ASSERT_TRUE(b->findFanEdgeTo(c, shared));
    EXPECT_EQ(shared->kind, cylinder ? stEdge::kCrease : stEdge::kSmooth);
    int boundaries = 0, inner = 0;
    for (uint8_t v : values)
      (v == 1 ? boundaries : inner) += 1;
    EXPECT_EQ(boundaries, 4);
    EXPECT_EQ(inner, 2);
    for (uint8_t v : values)
      if (v != 1) EXPECT_EQ(v, cylinder ? 2 : 0);
    const wrRenderCacheElement& m = cache.lastElement();
    uint32_t across = 0;
    for (uint32_t k = 0; k < 6; ++k) {
      const uint32_t n = m.neighbours.at(k);
      if (n != 0) {
        EXPECT_EQ(n, k < 3 ? 2u : 1u) << k;
        ++across;
      }
    }
    EXPECT_EQ(across, 2u);
    EXPECT_EQ(m.edgeFlags.at(0) + m.edgeFlags.at(1) + m.edgeFlags.at(2) + m.edgeFlags.at(3) +
                  m.edgeFlags.at(4) + m.edgeFlags.at(5),
              cylinder ? 4 + 4 : 4);
  }
}

// Off a plane every vertex carries the surface normal there, turned over when the face's sense
// equals the loops' reversal; the cylinder's outward normal at angle u is (cos u, sin u, 0).
TEST(WrFaceMesh, VertexNormalsAreTheSurfaceNormalsTurnedByTheFaceSense) {
  struct Case {
    uint8_t sameSense, reversed;
    double sign;
  };
  for (const Case& c : {Case{1, 0, 1.0}, Case{1, 1, -1.0}, Case{0, 0, -1.0}, Case{0, 1, 1.0}}) {
    MeshGraph g;
    g.triangle(g.node(0.2, 0), g.node(0.9, 0), g.node(0.5, 1));
    CylinderAdapter cylinder(meshCylinder());
    cylinder.faceSameSense = c.sameSense;
    cylinder.loopsReversed = c.reversed;
    wrtest::FakeFace face;
    wrtest::RecordingDraw draw;
    wrBuildFaceMesh(&draw, g.triangles, face.handle(), cylinder, KvArray<KvGePoint3d>(), nullptr, 5,
                    1e-12);
    ASSERT_EQ(draw.geometry.shells.size(), 1u);
    const wrtest::RecordedShell& s = draw.geometry.shells[0];
    ASSERT_TRUE(s.hasVertexData);
    EXPECT_EQ(s.orientation, -1);
    EXPECT_TRUE(s.faceNormals.empty());
    ASSERT_EQ(s.vertexNormals.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      const KvGePoint3d& p = s.vertices[i];
      EXPECT_NEAR(std::hypot(p.x, p.y), 2.0, 1e-9);
      const KvGeVector3d radial(p.x / 2.0, p.y / 2.0, 0.0);
      const bool reversedNormal = cylinder.surface()->isNormalFlipped();
      const double expected = reversedNormal ? -c.sign : c.sign;
      EXPECT_NEAR(s.vertexNormals[i].dotProduct(radial), expected, 1e-9) << i;
    }
  }
}

// Display flags hide the face's shell and cached copy (visibility 0) and set the draw flags for
// the face only: bit 0x1 of the face moves a set 0x4 to 0x1, its absence a set 0x1 to 0x4.
TEST(WrFaceMesh, DisplayFlagsHideTheFaceAndSetDrawFlagsForItAlone) {
  struct Case {
    uint32_t display;
    uint32_t during;
    uint8_t visible;
    uint32_t before = 0x5;
  };
  // A bit of the draw flags moves only when it is set: with neither 0x1 nor 0x4 in force, none
  // appears.
  for (const Case& c : {Case{0x0, 0x5, 1}, Case{0x1, 0x1, 1}, Case{0x4, 0x4, 0}, Case{0x9, 0x1, 0},
                        Case{0x2, 0x4, 1}, Case{0x1, 0x0, 1, 0x0}, Case{0x2, 0x0, 1, 0x0},
                        Case{0x1, 0x9, 1, 0xC}, Case{0x2, 0xC, 1, 0x9}, Case{0x1, 0x1, 1, 0x1},
                        Case{0x2, 0x4, 1, 0x4}, Case{0x2, 0x20, 1, 0x20}}) {
    MeshGraph g;
    g.triangle(g.node(0, 0), g.node(1, 0), g.node(0, 1));
    PlaneAdapter plane(new KvGePlane());
    wrtest::FakeFace face;
    face.displayFlags = c.display;
    wrtest::RecordingDraw draw;
    draw.traitsRecord.drawFlags = c.before;
    wrRenderCache cache;
    wrBuildFaceMesh(&draw, g.triangles, face.handle(), plane, KvArray<KvGePoint3d>(), &cache, 5,
                    1e-12);
    ASSERT_EQ(draw.geometry.shells.size(), 1u);
    const wrtest::RecordedShell& s = draw.geometry.shells[0];
    EXPECT_EQ(s.traits.drawFlags, c.during) << c.display << " from " << c.before;
    EXPECT_EQ(s.faceVisibility, std::vector<uint8_t>(4, c.visible)) << c.display;
    EXPECT_EQ(cache.lastElement().visible, c.visible) << c.display;
    EXPECT_EQ(draw.traitsRecord.drawFlags, c.before) << "restored after the face";
  }
}

// The face's colour is in force for its shell only; its fill values go with every face-list
// entry.
TEST(WrFaceMesh, TheFaceColourAndFillValuesGoWithTheShell) {
  MeshGraph g;
  g.triangle(g.node(0, 0), g.node(1, 0), g.node(0, 1));
  PlaneAdapter plane(new KvGePlane());
  wrtest::FakeFace face;
  face.color = 0xC2123456;
  face.hasFillValues = true;
  face.fillValues[0] = 1.5;
  face.fillValues[3] = -2.0;
  wrtest::RecordingDraw draw;
  const KvCmEntityColor before(0xC3000001);
  draw.traitsRecord.color = before;
  wrBuildFaceMesh(&draw, g.triangles, face.handle(), plane, KvArray<KvGePoint3d>(), nullptr, 5,
                  1e-12);
  ASSERT_EQ(draw.geometry.shells.size(), 1u);
  const wrtest::RecordedShell& s = draw.geometry.shells[0];
  EXPECT_EQ(s.traits.color, KvCmEntityColor(0xC2123456));
  EXPECT_EQ(draw.traitsRecord.color, before);
  ASSERT_EQ(s.fillA.size(), 4u);
  EXPECT_EQ(s.fillA[3], KvGePoint2d(1.5, 0.0));
  EXPECT_EQ(s.fillB[2].y, -2.0);
}

// The cached copy carries a copy of the material mapper in force, and the face marker; a mapper
// is only taken with both a cache and a draw.
TEST(WrFaceMesh, TheCachedMeshKeepsACopyOfTheMapperInForce) {
  KvGiMapper mapper;
  mapper.projection = 3;
  mapper.uTiling = 2;
  mapper.vTiling = 4;
  mapper.autoTransform = 0;
  mapper.transform = KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 2, 3));
  for (const bool withMapper : {false, true}) {
    MeshGraph g;
    g.triangle(g.node(0, 0), g.node(1, 0), g.node(0, 1));
    PlaneAdapter plane(new KvGePlane());
    wrtest::FakeFace face;
    wrtest::RecordingDraw draw;
    if (withMapper) draw.traitsRecord.assignMapper(&mapper);
    wrRenderCache cache;
    wrBuildFaceMesh(&draw, g.triangles, face.handle(), plane, KvArray<KvGePoint3d>(), &cache, 17,
                    1e-12);
    ASSERT_EQ(cache.count(), 1u) << withMapper;
    const wrRenderCacheElement& cached = cache.lastElement();
    EXPECT_EQ(cached.faceMarker, 17);
    if (!withMapper) {
      EXPECT_FALSE(cached.mapper);
      continue;
    }
    ASSERT_TRUE(cached.mapper);
    EXPECT_TRUE(*cached.mapper == mapper);
    EXPECT_NE(cached.mapper.get(), draw.traitsRecord.getMapper()) << "a copy of its own";
  }
}

// Without draw and cache only the graph learns something; without triangles nothing happens.
TEST(WrFaceMesh, WithoutReceiversOnlyTheGraphChangesAndNoTrianglesGiveNothing) {
  MeshGraph g;
  stNode* a = g.node(0, 0);
  stNode* b = g.node(1, 0);
  g.triangle(a, b, g.node(0, 1));
  PlaneAdapter plane(new KvGePlane());
  wrtest::FakeFace face;
  wrBuildFaceMesh(nullptr, g.triangles, face.handle(), plane, KvArray<KvGePoint3d>(), nullptr, 5,
                  1e-12);
  stEdge* e = nullptr;
  ASSERT_TRUE(a->findFanEdgeTo(b, e));
  EXPECT_EQ(e->kind, stEdge::kSmooth) << "an inner edge of a plane";
  EXPECT_EQ(a->sample.vertexIndex, -1);

  MeshGraph empty;
  wrtest::RecordingDraw draw;
  wrRenderCache cache;
  wrBuildFaceMesh(&draw, empty.triangles, face.handle(), plane, KvArray<KvGePoint3d>(), &cache, 5,
                  1e-12);
  EXPECT_TRUE(cache.isEmpty());
  EXPECT_TRUE(draw.geometry.shells.empty());

  MeshGraph shortOne;
  stLoop2d two;
  two.nodes = {shortOne.node(0, 0), shortOne.node(1, 0)};
  shortOne.triangles.pushBack(two);
  EXPECT_THROW(wrBuildFaceMesh(&draw, shortOne.triangles, face.handle(), plane,
                               KvArray<KvGePoint3d>(), &cache, 5, 1e-12),
               KvError);
}

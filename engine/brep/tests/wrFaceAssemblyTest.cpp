// The assembly of a face tessellated through the cell tree: loop vertices and a shell face list
// made here on a plane and a cylinder, welded, cleared of vertices interpolated on loop segments
// and received by a recording draw and a render cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "KvBrepRenderCache.h"
#include "KvCmEntityColor.h"
#include "KvGeCylinder.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGiMapper.h"
#include "wrFaceMesh.h"
#include "wrFakeFace.h"
#include "wrLoopVertex.h"
#include "wrParamDomain.h"
#include "wrShellRecorder.h"
#include "wrTestAdapters.h"

namespace {

using AssemblyPlane = wrtest::SharedAdapter<KvGePlane>;
using AssemblyCylinder = wrtest::SharedAdapter<KvGeCylinder>;

// A plane whose sides named in the mask collapse to a point, as at a cone's apex.
class CollapsingPlane : public AssemblyPlane {
 public:
  using AssemblyPlane::AssemblyPlane;
  bool isDegenerateSide(uint32_t mask) override { return (mask & collapsed) != 0; }
  uint32_t collapsed = 0;
};

KvGeCylinder* assemblyCylinder() {
  return new KvGeCylinder(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          KvGeParamInterval(-10.0, 10.0), -M_PI, M_PI);
}

wrLoopVertex loopVertex(double u, double v, int32_t sourceId = 0) {
  wrLoopVertex x;
  x.u = u;
  x.v = v;
  x.sourceId = sourceId;
  return x;
}

void addTriangle(KvArray<int32_t>& faces, int32_t a, int32_t b, int32_t c) {
  for (int32_t x : {3, a, b, c})
    faces.pushBack(x);
}

wrParamDomain unitDomain() {
  wrParamDomain d;
  d.uLower = 0.0;
  d.uUpper = 1.0;
  d.vLower = 0.0;
  d.vUpper = 1.0;
  return d;
}

// The welded indices each drawn triangle uses.
std::vector<std::set<int32_t>> drawnTriangles(const wrtest::RecordedShell& s) {
  std::vector<std::set<int32_t>> out;
  for (size_t t = 0; t < s.triangleCount(); ++t)
    out.push_back({s.faceList[4 * t + 1], s.faceList[4 * t + 2], s.faceList[4 * t + 3]});
  return out;
}

KvGeVector3d drawnNormal(const wrtest::RecordedShell& s, size_t t) {
  const KvGePoint3d& a = s.vertices[size_t(s.faceList[4 * t + 1])];
  const KvGePoint3d& b = s.vertices[size_t(s.faceList[4 * t + 2])];
  const KvGePoint3d& c = s.vertices[size_t(s.faceList[4 * t + 3])];
  return (b - a).cross(c - a);
}

}  // namespace

// Copies of one point (a vertex repeated by the cell pieces) weld into one, so that neighbouring
// triangles share their vertices; on a plane every triangle turns the same way about the single
// face normal, shared edges are smooth and the rest boundaries; the cache learns who lies across.
TEST(WrFaceAssembly, CopiesOfAPointWeldAndNeighboursShareThem) {
  KvArray<wrLoopVertex> vertices = {loopVertex(0, 0), loopVertex(1, 0), loopVertex(1, 1),
                                    loopVertex(1, 1), loopVertex(0, 1), loopVertex(0, 0)};
  KvArray<int32_t> faces;
  addTriangle(faces, 0, 1, 2);
  addTriangle(faces, 3, 4, 5);  // counter-clockwise as well
  AssemblyPlane plane(new KvGePlane());
  wrtest::FakeFace face;
  wrtest::RecordingDraw draw;
  wrRenderCache cache;
  ASSERT_TRUE(wrAssembleFace(&draw, vertices, faces, face.handle(), plane, &cache, 5, nullptr,
                             unitDomain()));
  ASSERT_EQ(draw.geometry.shells.size(), 1u);
  const wrtest::RecordedShell& s = draw.geometry.shells[0];
  EXPECT_EQ(s.vertices.size(), 4u);
  const std::vector<std::set<int32_t>> t = drawnTriangles(s);
  ASSERT_EQ(t.size(), 2u);
  std::vector<int32_t> common;
  for (int32_t i : t[0])
    if (t[1].count(i)) common.push_back(i);
  EXPECT_EQ(common.size(), 2u) << "the diagonal's two vertices";
  ASSERT_EQ(s.faceNormals.size(), 2u);
  const KvGeVector3d n = s.faceNormals[0];
  EXPECT_NEAR(n.length(), 1.0, 1e-12);
  for (size_t k = 0; k < 2; ++k)
    EXPECT_GT(drawnNormal(s, k).dotProduct(n), 0.5) << k;
  EXPECT_FALSE(s.hasVertexData && !s.vertexNormals.empty()) << "no vertex normals on a plane";
  std::multiset<uint8_t> values(s.edgeVisibility.begin(), s.edgeVisibility.end());
  EXPECT_EQ(values.count(0), 2u);
  EXPECT_EQ(values.count(1), 4u);
  const wrRenderCacheElement& m = cache.lastElement();
  EXPECT_EQ(m.faceMarker, 5);
  for (uint32_t k = 0; k < 6; ++k) {
    const bool inner = m.edgeFlags.at(k) == 0;
    EXPECT_EQ(m.neighbours.at(k), inner ? (k < 3 ? 2u : 1u) : 0u) << k;
  }
}

// Off a plane the facets wind with the surface normal the vertices carry (turned over when the
// face's sense is reversed), and the edge between two facets in different planes is a crease.
TEST(WrFaceAssembly, CylinderFacetsWindWithTheirVertexNormalsAndMeetInACrease) {
  for (const uint8_t sameSense : {uint8_t(1), uint8_t(0)}) {
    KvArray<wrLoopVertex> vertices = {loopVertex(0, 0), loopVertex(1, 0.2), loopVertex(0.4, 1),
                                      loopVertex(1.3, 1.1)};
    KvArray<int32_t> faces;
    addTriangle(faces, 0, 1, 2);
    addTriangle(faces, 1, 2, 3);  // clockwise: oriented on the way
    AssemblyCylinder cylinder(assemblyCylinder());
    cylinder.faceSameSense = sameSense;
    wrParamDomain domain;
    domain.init(&cylinder);
    wrtest::FakeFace face;
    wrtest::RecordingDraw draw;
    ASSERT_TRUE(wrAssembleFace(&draw, vertices, faces, face.handle(), cylinder, nullptr, 5, nullptr,
                               domain));
    ASSERT_EQ(draw.geometry.shells.size(), 1u);
    const wrtest::RecordedShell& s = draw.geometry.shells[0];
    ASSERT_EQ(s.vertexNormals.size(), 4u);
    EXPECT_EQ(s.orientation, -1);
    for (size_t k = 0; k < s.triangleCount(); ++k) {
      for (int j = 1; j <= 3; ++j) {
        const size_t i = size_t(s.faceList[4 * k + j]);
        EXPECT_GT(drawnNormal(s, k).dotProduct(s.vertexNormals[i]), 0.0) << int(sameSense);
        const KvGePoint3d& p = s.vertices[i];
        const KvGeVector3d radial(p.x / 2.0, p.y / 2.0, 0.0);
        const double outward = cylinder.surface()->isNormalFlipped() ? -1.0 : 1.0;
        EXPECT_NEAR(s.vertexNormals[i].dotProduct(radial), sameSense ? outward : -outward, 1e-9);
      }
    }
    std::multiset<uint8_t> values(s.edgeVisibility.begin(), s.edgeVisibility.end());
    EXPECT_EQ(values.count(2), 2u) << "the shared edge, seen from both sides";
    EXPECT_EQ(values.count(1), 4u);
  }
}

// A vertex made on a loop segment inside a cell (onEdge) goes: the fan around it becomes a
// triangulation of its ring. On a side that collapses to a point it stays.
TEST(WrFaceAssembly, VerticesOnLoopSegmentsAreRemovedUnlessOnACollapsedSide) {
  struct Case {
    const char* name;
    uint32_t collapsed;
    bool removed;
  };
  for (const Case& c : {Case{"plain", 0, true}, Case{"apex side", wrSurface::kLowerV, false}}) {
    // A square ring around a centre at v = 0, the lower side.
    KvArray<wrLoopVertex> vertices = {loopVertex(-1, 0), loopVertex(0, -1), loopVertex(1, 0),
                                      loopVertex(0, 1), loopVertex(0, 0)};
    vertices.writableAt(4).onEdge = true;
    vertices.writableAt(4).hasPoint3d = true;
    vertices.writableAt(4).point3d = KvGePoint3d(0, 0, 0);
    KvArray<int32_t> faces;
    for (int32_t k = 0; k < 4; ++k)
      addTriangle(faces, 4, k, (k + 1) % 4);
    CollapsingPlane plane(new KvGePlane());
    plane.collapsed = c.collapsed;
    wrParamDomain domain = unitDomain();
    domain.vLower = 0.0;
    wrtest::FakeFace face;
    wrtest::RecordingDraw draw;
    ASSERT_TRUE(
        wrAssembleFace(&draw, vertices, faces, face.handle(), plane, nullptr, 5, nullptr, domain))
        << c.name;
    ASSERT_EQ(draw.geometry.shells.size(), 1u);
    const wrtest::RecordedShell& s = draw.geometry.shells[0];
    EXPECT_EQ(s.triangleCount(), c.removed ? 2u : 4u) << c.name;
    bool usesCentre = false;
    for (size_t k = 0; k < s.triangleCount(); ++k)
      for (int j = 1; j <= 3; ++j)
        if (s.vertices[size_t(s.faceList[4 * k + j])] == KvGePoint3d(0, 0, 0)) usesCentre = true;
    EXPECT_EQ(usesCentre, !c.removed) << c.name;
    if (c.removed) {
      EXPECT_EQ(faces.length(), 24) << "two ring triangles appended";
      for (int32_t t = 0; t < 4; ++t)
        EXPECT_EQ(faces[4 * t], 0) << t;
      // The ring's triangles cover the square's area, 2.
      double area = 0.0;
      for (size_t k = 0; k < 2; ++k)
        area += 0.5 * drawnNormal(s, k).length();
      EXPECT_NEAR(area, 2.0, 1e-12);
    }
  }
}

// Two cuts of one cell line, one on each of two straight sides of a strip: taking out the first
// leaves a ring with the second on the chord between its neighbours. That chord runs straight along
// the cylinder's axis, the one a reader of the ring would pick first; the sliver it closes with the
// second cut, a rounding off the side, must not keep that cut, which would stand in the mesh on the
// chord of the face beyond the edge.
TEST(WrFaceAssembly, ACutOnAStraightSideIsTakenOutAfterTheCutBesideIt) {
  for (const double off : {-1e-13, 0.0, 1e-13}) {
    SCOPED_TRACE(off);
    AssemblyCylinder cylinder(assemblyCylinder());
    const KvGeSurface& surface = *cylinder.geSurface();
    // The rectangle u in [0, 2], v in [0, 1]; the cuts of the cell line u = 1 on its sides.
    KvArray<wrLoopVertex> vertices = {loopVertex(0, 0), loopVertex(0, 1), loopVertex(2, 1),
                                      loopVertex(2, 0), loopVertex(1, 1), loopVertex(1, off)};
    for (const int32_t cut : {4, 5}) {
      wrLoopVertex& x = vertices.writableAt(cut);
      x.onEdge = true;
      x.hasPoint3d = true;
      x.point3d = surface.evalPoint(KvGePoint2d(x.u, x.v < 0.5 ? 0.0 : 1.0));
    }
    KvArray<int32_t> faces;
    addTriangle(faces, 4, 0, 1);
    addTriangle(faces, 4, 5, 0);
    addTriangle(faces, 4, 3, 5);
    addTriangle(faces, 4, 2, 3);
    wrParamDomain domain;
    domain.init(&cylinder);
    wrtest::FakeFace face;
    wrtest::RecordingDraw draw;
    ASSERT_TRUE(wrAssembleFace(&draw, vertices, faces, face.handle(), cylinder, nullptr, 5, nullptr,
                               domain));
    ASSERT_EQ(draw.geometry.shells.size(), 1u);
    const wrtest::RecordedShell& shell = draw.geometry.shells[0];
    // The rectangle's corners alone, in two triangles covering it.
    EXPECT_EQ(shell.triangleCount(), 2u);
    EXPECT_EQ(shell.vertices.size(), 4u);
    for (const int32_t cut : {4, 5})
      for (const KvGePoint3d& p : shell.vertices)
        EXPECT_GT(p.distanceTo(vertices[cut].point3d), 1e-6) << "cut " << cut << " kept";
  }
}

// A vertex stays when one of its welded copies lies off the loop segments.
TEST(WrFaceAssembly, AVertexWithOneCopyOffTheSegmentsStays) {
  KvArray<wrLoopVertex> vertices = {loopVertex(-1, 0), loopVertex(0, -1),  loopVertex(1, 0),
                                    loopVertex(0, 1),  loopVertex(0, 0.5), loopVertex(0, 0.5)};
  vertices.writableAt(4).onEdge = true;
  KvArray<int32_t> faces;
  addTriangle(faces, 4, 0, 1);
  addTriangle(faces, 4, 1, 2);
  addTriangle(faces, 5, 2, 3);
  addTriangle(faces, 5, 3, 0);
  AssemblyPlane plane(new KvGePlane());
  wrtest::FakeFace face;
  wrtest::RecordingDraw draw;
  ASSERT_TRUE(wrAssembleFace(&draw, vertices, faces, face.handle(), plane, nullptr, 5, nullptr,
                             unitDomain()));
  EXPECT_EQ(draw.geometry.shells[0].triangleCount(), 4u);
  EXPECT_EQ(draw.geometry.shells[0].vertices.size(), 5u);
}

// Boundary edges carry the identifier of the B-rep edge their first corner's loop edge came
// from, and its colour; a marker missing from the map gives none; inner edges carry 0.
TEST(WrFaceAssembly, BoundaryEdgesCarryTheMarkersAndColoursOfTheirBrepEdges) {
  KvArray<wrLoopVertex> vertices = {loopVertex(0, 0, 31), loopVertex(1, 0, 32),
                                    loopVertex(1, 1, 33), loopVertex(0, 1, 34)};
  KvArray<int32_t> faces;
  addTriangle(faces, 0, 1, 2);
  addTriangle(faces, 0, 2, 3);
  AssemblyPlane plane(new KvGePlane());
  wrtest::FakeFace face;
  wrtest::RecordingDraw draw;
  wrRenderCache cache;
  const wrEdgeColorMap colors = {{31, KvCmEntityColor(0xC2010101)},
                                 {33, KvCmEntityColor(0xC2030303)}};
  ASSERT_TRUE(wrAssembleFace(&draw, vertices, faces, face.handle(), plane, &cache, 5, &colors,
                             unitDomain()));
  const wrtest::RecordedShell& s = draw.geometry.shells[0];
  const wrRenderCacheElement& m = cache.lastElement();
  ASSERT_EQ(m.edgeMarkers.length(), 6);
  ASSERT_EQ(s.edgeColors.size(), 6u);
  std::map<int32_t, int> boundaryMarkers;
  for (int32_t k = 0; k < 6; ++k) {
    const int32_t marker = m.edgeMarkers[k];
    if (s.edgeVisibility[size_t(k)] == 1) {
      ++boundaryMarkers[marker];
      const auto found = colors.find(marker);
      const KvCmEntityColor expected = found == colors.end()
                                           ? KvCmEntityColor(uint32_t(KvCmEntityColor::kNone) << 24)
                                           : found->second;
      EXPECT_EQ(s.edgeColors[size_t(k)], expected) << marker;
    } else {
      EXPECT_EQ(marker, 0);
    }
  }
  EXPECT_EQ(boundaryMarkers, (std::map<int32_t, int>{{31, 1}, {32, 1}, {33, 1}, {34, 1}}))
      << "each side of the square named once, by the vertex it starts at";
}

// Triangles with coincident corners are dropped; a face left with none gives nothing.
TEST(WrFaceAssembly, TrianglesWithCoincidentCornersAreDroppedAndAnEmptyFaceGivesNothing) {
  KvArray<wrLoopVertex> vertices = {loopVertex(0, 0), loopVertex(1, 0), loopVertex(1, 1e-13)};
  KvArray<int32_t> faces;
  addTriangle(faces, 0, 1, 2);
  AssemblyPlane plane(new KvGePlane());
  wrtest::FakeFace face;
  wrtest::RecordingDraw draw;
  wrRenderCache cache;
  EXPECT_FALSE(wrAssembleFace(&draw, vertices, faces, face.handle(), plane, &cache, 5, nullptr,
                              unitDomain()));
  EXPECT_TRUE(cache.isEmpty());
  EXPECT_TRUE(draw.geometry.shells.empty());
  KvArray<int32_t> none;
  EXPECT_FALSE(wrAssembleFace(&draw, vertices, none, face.handle(), plane, &cache, 5, nullptr,
                              unitDomain()));
  KvArray<int32_t> outside;
  addTriangle(outside, 0, 1, 7);
  EXPECT_THROW(wrAssembleFace(&draw, vertices, outside, face.handle(), plane, &cache, 5, nullptr,
                              unitDomain()),
               KvError);
}

// A face hidden by its display flags is cached and drawn with every face visibility 0; the draw
// flags are its own while its shell goes out and are put back after.
TEST(WrFaceAssembly, HiddenFacesAreCachedAndDrawnInvisibleWithTheirOwnDrawFlags) {
  for (const uint32_t display : {0x4u, 0x8u, 0x9u}) {
    KvArray<wrLoopVertex> vertices = {loopVertex(0, 0), loopVertex(1, 0), loopVertex(0, 1)};
    KvArray<int32_t> faces;
    addTriangle(faces, 0, 1, 2);
    AssemblyPlane plane(new KvGePlane());
    wrtest::FakeFace face;
    face.displayFlags = display;
    wrtest::RecordingDraw draw;
    draw.traitsRecord.drawFlags = 0x15;
    wrRenderCache cache;
    ASSERT_TRUE(wrAssembleFace(&draw, vertices, faces, face.handle(), plane, &cache, 5, nullptr,
                               unitDomain()));
    const wrtest::RecordedShell& s = draw.geometry.shells[0];
    EXPECT_EQ(s.faceVisibility, std::vector<uint8_t>(4, 0)) << display;
    EXPECT_EQ(cache.lastElement().visible, 0);
    EXPECT_EQ(s.traits.drawFlags, (display & 1) ? 0x11u : 0x14u) << display;
    EXPECT_EQ(draw.traitsRecord.drawFlags, 0x15u);
  }
}

// At a pole of a NURBS face (its u derivative vanishes along v = 0) the normal comes from the
// cross product of the u derivative 1% of the v range inward with the v derivative. On the
// bilinear patch with P00 = P10 = 0, P01 = (-1, 1, 0), P11 = (1, 1, 1): Su(u, 0.01) = 0.01 (2, 0,
// 1) and Sv(u, 0) = (1 - u) P01 + u P11, so at u = 0.5 the normal is (2, 0, 1) x (0, 1, 0.5),
// that is (-1, -1, 2) / sqrt(6).
TEST(WrFaceAssembly, APoleOfANurbsFaceTakesTheNormalFromTheDerivativesInward) {
  const double knots[] = {0.0, 0.0, 1.0, 1.0};
  const KvArray<KvGePoint3d> points = {KvGePoint3d(0, 0, 0), KvGePoint3d(-1, 1, 0),
                                       KvGePoint3d(0, 0, 0), KvGePoint3d(1, 1, 1)};
  wrtest::SharedAdapter<KvGeNurbSurface> patch(
      new KvGeNurbSurface(1, 1, 0, 0, 2, 2, points, KvArray<double>(),
                          KvGeKnotSequence(knots, 4, 1e-9), KvGeKnotSequence(knots, 4, 1e-9)));
  patch.faceSameSense = 1;
  wrParamDomain domain;
  domain.init(&patch);
  KvArray<wrLoopVertex> vertices = {loopVertex(0.5, 0), loopVertex(1, 1), loopVertex(0, 1)};
  KvArray<int32_t> faces;
  addTriangle(faces, 0, 1, 2);
  wrtest::FakeFace face;
  wrtest::RecordingDraw draw;
  ASSERT_TRUE(
      wrAssembleFace(&draw, vertices, faces, face.handle(), patch, nullptr, 5, nullptr, domain));
  const wrtest::RecordedShell& s = draw.geometry.shells[0];
  ASSERT_EQ(s.vertexNormals.size(), 3u);
  size_t pole = 3;
  for (size_t i = 0; i < 3; ++i)
    if (s.vertices[i].isEqualTo(KvGePoint3d(0, 0, 0))) pole = i;
  ASSERT_LT(pole, 3u);
  const double r = 1.0 / std::sqrt(6.0);
  const KvGeVector3d& n = s.vertexNormals[pole];
  EXPECT_NEAR(std::fabs(n.x + r) + std::fabs(n.y + r) + std::fabs(n.z - 2 * r), 0.0, 1e-9)
      << n.x << " " << n.y << " " << n.z;
}

// Parameters at no number or far out, on vertices to be removed and their rings, end in a mesh or
// in nothing, never in a crash.
TEST(WrFaceAssembly, HostileParametersStayBounded) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const double bad : {nan, inf, -inf, 1e300}) {
    KvArray<wrLoopVertex> vertices = {loopVertex(-1, 0), loopVertex(bad, -1), loopVertex(1, bad),
                                      loopVertex(0, 1), loopVertex(0, 0)};
    for (int32_t i = 0; i < vertices.length(); ++i)
      vertices.writableAt(i).onEdge = true;
    KvArray<int32_t> faces;
    for (int32_t k = 0; k < 4; ++k)
      addTriangle(faces, 4, k, (k + 1) % 4);
    AssemblyPlane plane(new KvGePlane());
    wrtest::FakeFace face;
    wrtest::RecordingDraw draw;
    wrRenderCache cache;
    wrAssembleFace(&draw, vertices, faces, face.handle(), plane, &cache, 5, nullptr, unitDomain());
    EXPECT_LE(draw.geometry.shells.size(), 1u) << bad;
    EXPECT_LE(faces.length(), 4 * 16) << bad;
  }
}

// A vertex to be removed next to the seam of a cylinder, its ring reaching across: the ring is
// ordered and triangulated with its corners moved by a period towards the centre, so it becomes
// two triangles that wind with the surface normal like the rest of the face.
TEST(WrFaceAssembly, ARingAcrossTheSeamIsTriangulatedOverCornersMovedByAPeriod) {
  AssemblyCylinder cylinder(assemblyCylinder());
  cylinder.faceSameSense = 1;
  wrParamDomain domain;
  domain.init(&cylinder);
  ASSERT_NE(domain.closedU, domain.closedV) << "one direction is the angle";
  const bool angleIsU = domain.closedU;
  const double upper = angleIsU ? domain.uUpper : domain.vUpper;
  const double period = angleIsU ? domain.uPeriod : domain.vPeriod;
  ASSERT_NEAR(period, 2 * M_PI, 1e-12);
  // (angle, height) into the cylinder's parameters.
  auto at = [&](double angle, double height) {
    return angleIsU ? loopVertex(angle, height) : loopVertex(height, angle);
  };
  const double c = upper - 0.05;
  KvArray<wrLoopVertex> vertices = {at(upper - 0.3, 0), at(c, -1), at(upper - period + 0.2, 0),
                                    at(c, 1), at(c, 0)};
  vertices.writableAt(4).onEdge = true;
  KvArray<int32_t> faces;
  for (int32_t k = 0; k < 4; ++k)
    addTriangle(faces, 4, k, (k + 1) % 4);
  wrtest::FakeFace face;
  wrtest::RecordingDraw draw;
  ASSERT_TRUE(
      wrAssembleFace(&draw, vertices, faces, face.handle(), cylinder, nullptr, 5, nullptr, domain));
  const wrtest::RecordedShell& s = draw.geometry.shells[0];
  ASSERT_EQ(s.triangleCount(), 2u);
  const KvGePoint3d centre(2 * std::cos(c), 2 * std::sin(c), 0);
  for (size_t k = 0; k < 2; ++k) {
    for (int j = 1; j <= 3; ++j) {
      const size_t i = size_t(s.faceList[4 * k + j]);
      EXPECT_FALSE(s.vertices[i].isEqualTo(centre)) << "the centre is gone";
      EXPECT_GT(drawnNormal(s, k).dotProduct(s.vertexNormals[i]), 0.0) << k;
    }
  }
}

// The worst of each way to close the convex polygon of corners i..j (0..n-1 closed by its last
// side) by chords, every way listed: the chord (i, j) itself is no side unless j = i + 1 or it
// is the closing side.
std::vector<double> everyClosingOfRing(const std::vector<double>& chord, int32_t n, int32_t i,
                                       int32_t j) {
  if (j - i < 2) return {0.0};
  const double own = (i == 0 && j == n - 1) ? 0.0 : chord[size_t(i * n + j)];
  std::vector<double> out;
  for (int32_t k = i + 1; k < j; ++k)
    for (double left : everyClosingOfRing(chord, n, i, k))
      for (double right : everyClosingOfRing(chord, n, k, j))
        out.push_back(std::max({own, left, right}));
  return out;
}

// A vertex cut from a boundary segment whose fan reaches far round the cylinder: of the ways to
// close its ring, the one drawn adds chords that stand off the surface no more than the best of
// all of them, found here by trying every one. The ring is two close boundary points and seven
// points on a convex arc over them, so that every chord between corners runs inside it.
TEST(WrFaceAssembly, ARingReachingRoundTheSurfaceIsClosedByItsShortestChords) {
  AssemblyCylinder cylinder(assemblyCylinder());
  cylinder.faceSameSense = 1;
  wrParamDomain domain;
  domain.init(&cylinder);
  const bool angleIsU = domain.closedU;
  auto at = [&](double angle, double height) {
    return angleIsU ? loopVertex(angle, height) : loopVertex(height, angle);
  };
  auto rowAngle = [](int32_t k) { return -1.5 + 0.5 * k; };
  auto rowHeight = [](int32_t k) { return 1.0 + 0.5 * std::cos(0.5 * (k - 3)); };
  // 0, 1: the boundary points either side of the cut; 2..8: the arc; 9: the cut, at angle 0.
  KvArray<wrLoopVertex> vertices = {at(-0.2, 0), at(0.2, 0)};
  for (int32_t k = 0; k < 7; ++k)
    vertices.pushBack(at(rowAngle(k), rowHeight(k)));
  vertices.pushBack(at(0, 0));
  vertices.writableAt(9).onEdge = true;
  KvArray<int32_t> faces;
  addTriangle(faces, 9, 0, 2);
  for (int32_t k = 2; k < 8; ++k)
    addTriangle(faces, 9, k, k + 1);
  addTriangle(faces, 9, 8, 1);
  wrtest::FakeFace face;
  wrtest::RecordingDraw draw;
  ASSERT_TRUE(
      wrAssembleFace(&draw, vertices, faces, face.handle(), cylinder, nullptr, 5, nullptr, domain));
  ASSERT_EQ(draw.geometry.shells.size(), 1u);
  const wrtest::RecordedShell& s = draw.geometry.shells[0];
  // The ring has nine corners: seven triangles close it.
  ASSERT_EQ(s.triangleCount(), 7u);

  // The ring in order round the cut; a chord's stand-off is how far its middle lies inside the
  // cylinder (radius 2 about the z axis).
  const double radius = 2.0;
  auto onSurface = [&](double angle, double height) {
    const wrLoopVertex x = at(angle, height);
    return cylinder.geSurface()->evalPoint(KvGePoint2d(x.u, x.v));
  };
  std::vector<KvGePoint3d> ring = {onSurface(-0.2, 0)};
  for (int32_t k = 0; k < 7; ++k)
    ring.push_back(onSurface(rowAngle(k), rowHeight(k)));
  ring.push_back(onSurface(0.2, 0));
  const int32_t n = int32_t(ring.size());
  auto standOff = [&](const KvGePoint3d& a, const KvGePoint3d& b) {
    return radius - std::hypot((a.x + b.x) / 2, (a.y + b.y) / 2);
  };
  std::vector<double> chord(size_t(n * n), 0.0);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j)
      chord[size_t(i * n + j)] = standOff(ring[size_t(i)], ring[size_t(j)]);
  const std::vector<double> closings = everyClosingOfRing(chord, n, 0, n - 1);
  ASSERT_EQ(closings.size(), 429u) << "a nine-cornered polygon closes in Catalan(7) ways";
  const double best = *std::min_element(closings.begin(), closings.end());
  const double worstWay = *std::max_element(closings.begin(), closings.end());
  ASSERT_LT(best, 0.5 * worstWay) << "the case tells good closings from bad";

  auto ringPosition = [&](const KvGePoint3d& p) {
    for (int32_t k = 0; k < n; ++k)
      if (p.distanceTo(ring[size_t(k)]) <= 1e-9) return k;
    return int32_t(-1);
  };
  double drawn = 0.0;
  for (size_t t = 0; t < s.triangleCount(); ++t) {
    for (int j = 0; j < 3; ++j) {
      const KvGePoint3d& a = s.vertices[size_t(s.faceList[4 * t + 1 + j])];
      const KvGePoint3d& b = s.vertices[size_t(s.faceList[4 * t + 1 + (j + 1) % 3])];
      const int32_t pa = ringPosition(a), pb = ringPosition(b);
      ASSERT_GE(pa, 0) << "only ring corners are left, the cut is gone";
      ASSERT_GE(pb, 0);
      const int32_t gap = std::abs(pa - pb);
      if (gap == 1 || gap == n - 1) continue;
      drawn = std::max(drawn, standOff(a, b));
    }
  }
  EXPECT_LE(drawn, best + 1e-12);
}

// Vertices at one place that stay apart for their normals (the copies of a cone's apex) take one
// point to the last bit: a B-rep point when one of them carries it, so that the faces meeting
// there close on the very same point.
TEST(WrFaceAssembly, CopiesKeptApartForTheirNormalsShareOnePoint) {
  const KvGePoint3d onSurface(2, 0, 0);  // the cylinder at (0, 0)
  const KvGePoint3d nearby(2 + 1e-12, 1e-12, 0);
  const struct {
    bool firstOwn, secondOwn;
    KvGePoint3d expected;
  } rows[] = {
      {true, true, onSurface},  // the first B-rep point wins
      {false, true, nearby},    // a B-rep point wins over the evaluated one
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(int(row.firstOwn));
    AssemblyCylinder cylinder(assemblyCylinder());
    cylinder.faceSameSense = 1;
    wrParamDomain domain;
    domain.init(&cylinder);
    // The first copy at angle 0, the second at angle 2 with a normal far from the first one's.
    KvArray<wrLoopVertex> vertices = {loopVertex(0, 0), loopVertex(1, 0), loopVertex(1, 1),
                                      loopVertex(0, 2), loopVertex(1, 2), loopVertex(1, 3)};
    if (row.firstOwn) {
      vertices.writableAt(0).hasPoint3d = true;
      vertices.writableAt(0).point3d = onSurface;
    }
    vertices.writableAt(3).hasPoint3d = row.secondOwn;
    vertices.writableAt(3).point3d = nearby;
    KvArray<int32_t> faces;
    addTriangle(faces, 0, 1, 2);
    addTriangle(faces, 3, 4, 5);
    wrtest::FakeFace face;
    wrtest::RecordingDraw draw;
    ASSERT_TRUE(wrAssembleFace(&draw, vertices, faces, face.handle(), cylinder, nullptr, 5, nullptr,
                               domain));
    ASSERT_EQ(draw.geometry.shells.size(), 1u);
    const wrtest::RecordedShell& s = draw.geometry.shells[0];
    int32_t copies = 0;
    for (const KvGePoint3d& p : s.vertices) {
      if (p.distanceTo(onSurface) > 1e-9) continue;
      ++copies;
      EXPECT_TRUE(p.x == row.expected.x && p.y == row.expected.y && p.z == row.expected.z)
          << p.x - row.expected.x << " " << p.y - row.expected.y;
    }
    EXPECT_EQ(copies, 2) << "kept apart for their normals";
  }
}

// With the loops reversed each kept triangle of the list has its first and third corners
// exchanged after orientation, the vertex normals turn over with the sense, and the facets' own
// normals are taken the reversed way round, so they stay those of the face read forward. The
// cached mesh keeps a copy of the traits' material mapper.
TEST(WrFaceAssembly, ReversedLoopsSwapCornersAndTheCacheKeepsTheMapper) {
  struct Run {
    KvArray<int32_t> faces;
    std::vector<KvGeVector3d> vertexNormals;
    KvArray<KvGeVector3d> triangleNormals;
    std::shared_ptr<KvGiMapper> mapper;
  };
  auto runWith = [](uint8_t reversed) {
    KvArray<wrLoopVertex> vertices = {loopVertex(0, 0), loopVertex(1, 0.2), loopVertex(0.4, 1),
                                      loopVertex(1.3, 1.1)};
    Run r;
    addTriangle(r.faces, 0, 1, 2);
    addTriangle(r.faces, 1, 3, 2);
    AssemblyCylinder cylinder(assemblyCylinder());
    cylinder.faceSameSense = 1;
    cylinder.loopsReversed = reversed;
    wrParamDomain domain;
    domain.init(&cylinder);
    wrtest::FakeFace face;
    wrtest::RecordingDraw draw;
    KvGiMapper mapper;
    mapper.uTiling = 3;
    draw.traitsRecord.mapper = mapper;
    wrRenderCache cache;
    EXPECT_TRUE(wrAssembleFace(&draw, vertices, r.faces, face.handle(), cylinder, &cache, 5,
                               nullptr, domain));
    EXPECT_EQ(draw.geometry.shells.size(), 1u);
    if (!draw.geometry.shells.empty()) r.vertexNormals = draw.geometry.shells[0].vertexNormals;
    r.triangleNormals = cache.lastElement().triangleNormals;
    r.mapper = cache.lastElement().mapper;
    return r;
  };
  const Run forward = runWith(0);
  const Run reversed = runWith(1);
  ASSERT_EQ(forward.faces.length(), 8);
  ASSERT_EQ(reversed.faces.length(), 8);
  for (int32_t t = 0; t < 2; ++t) {
    EXPECT_EQ(reversed.faces[4 * t + 1], forward.faces[4 * t + 3]) << t;
    EXPECT_EQ(reversed.faces[4 * t + 2], forward.faces[4 * t + 2]) << t;
    EXPECT_EQ(reversed.faces[4 * t + 3], forward.faces[4 * t + 1]) << t;
  }
  ASSERT_EQ(forward.vertexNormals.size(), 4u);
  ASSERT_EQ(reversed.vertexNormals.size(), 4u);
  for (size_t i = 0; i < 4; ++i)
    EXPECT_LT((forward.vertexNormals[i] + reversed.vertexNormals[i]).length(), 1e-12) << i;
  ASSERT_EQ(forward.triangleNormals.length(), 2);
  ASSERT_EQ(reversed.triangleNormals.length(), 2);
  for (int32_t t = 0; t < 2; ++t)
    EXPECT_LT((forward.triangleNormals[t] - reversed.triangleNormals[t]).length(), 1e-12) << t;
  ASSERT_NE(forward.mapper, nullptr);
  EXPECT_EQ(forward.mapper->uTiling, 3);
}

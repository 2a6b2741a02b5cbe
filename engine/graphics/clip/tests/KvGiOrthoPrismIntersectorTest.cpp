// The prism intersector node with a sink that keeps every array of the shells it receives, so
// that the data carried through a cut can be compared entry by entry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "KvGiGeometrySimplifier.h"
#include "KvGiOrthoPrismIntersectorImpl.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiShellDataCarry.h"

namespace kvgiorthoprismintersectortest {

using P3 = KvGePoint3d;

struct Shell {
  std::vector<P3> vertices;
  std::vector<int32_t> faces;
  bool hasEdgeData = false;
  std::vector<uint8_t> visibility;  // empty when the shell has none
  std::vector<int16_t> edgeColors;
  std::vector<int16_t> faceColors;
  std::vector<KvGeVector3d> faceNormals;
  bool hasVertexData = false;
  std::vector<KvGeVector3d> normals;
  std::vector<KvCmEntityColor> colors;
  const P3* vertexArray = nullptr;
  const int32_t* faceArray = nullptr;
};

int32_t edgeCount(const std::vector<int32_t>& faces) {
  int32_t edges = 0;
  for (size_t i = 0; i < faces.size(); i += size_t(std::abs(faces[i])) + 1)
    edges += std::abs(faces[i]);
  return edges;
}

int32_t faceCount(const std::vector<int32_t>& faces) {
  int32_t count = 0;
  for (size_t i = 0; i < faces.size(); i += size_t(std::abs(faces[i])) + 1)
    count += faces[i] > 0;
  return count;
}

class ShellSink : public KvGiEmptyGeometry {
 public:
  void shellProc(int32_t vertexCount, const P3* vertices, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData* edgeData,
                 const KvGiFaceData* faceData, const KvGiVertexData* vertexData) override {
    Shell s;
    s.vertexArray = vertices;
    s.faceArray = faceList;
    s.vertices.assign(vertices, vertices + vertexCount);
    s.faces.assign(faceList, faceList + faceListSize);
    const int32_t edges = edgeCount(s.faces), faces = faceCount(s.faces);
    if (edgeData) {
      s.hasEdgeData = true;
      if (edgeData->visibility())
        s.visibility.assign(edgeData->visibility(), edgeData->visibility() + edges);
      if (edgeData->colors()) s.edgeColors.assign(edgeData->colors(), edgeData->colors() + edges);
    }
    if (faceData && faceData->colors)
      s.faceColors.assign(faceData->colors, faceData->colors + faces);
    if (faceData && faceData->normals)
      s.faceNormals.assign(faceData->normals, faceData->normals + faces);
    if (vertexData) {
      s.hasVertexData = true;
      if (vertexData->normals)
        s.normals.assign(vertexData->normals, vertexData->normals + vertexCount);
      if (vertexData->trueColors)
        s.colors.assign(vertexData->trueColors, vertexData->trueColors + vertexCount);
    }
    shells.push_back(s);
  }
  void polygonProc(int32_t count, const P3* points, const KvGeVector3d*,
                   const KvGeVector3d*) override {
    polygons.emplace_back(points, points + count);
  }
  std::vector<Shell> shells;
  void polylineProc(int32_t count, const P3* points, const KvGeVector3d*, const KvGeVector3d*,
                    intptr_t) override {
    polylines.emplace_back(points, points + count);
  }
  std::vector<std::vector<P3>> polygons;
  std::vector<std::vector<P3>> polylines;
};

struct Node {
  Node() : node(KvRxObjectImpl<KvGiOrthoPrismIntersectorImpl>::createObject()) {
    node->setDrawContext(&context);
    node->outputSide().attachDestination(sink);
  }
  void square(double x0, double y0, double x1, double y1) {
    node->setBoundary(KvArray<KvGePoint2d>{{x0, y0}, {x1, y1}});
  }
  kvgi_pipeline_test::Context context;
  ShellSink sink;
  KvSmartPtr<KvGiOrthoPrismIntersectorImpl> node;
};

KvCmEntityColor rgb(uint8_t r, uint8_t g, uint8_t b) {
  return KvCmEntityColor(0xC2000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b);
}

bool near(const P3& a, const P3& b) { return a.isEqualTo(b, KvGeTolerance{1e-9, 1e-9}); }
bool sameVector(const KvGeVector3d& a, const KvGeVector3d& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

TEST(KvGiOrthoPrismIntersector, CutsOneCornerOffATriangleIntoAQuadWithAnInvisibleCutEdge) {
  Node n;
  n.square(-10, -10, 5, 10);  // the boundary edge x = 5 cuts the corner at (10, 0)
  const P3 vertices[] = {{0, -5, 0}, {10, 0, 0}, {0, 5, 0}};
  const int32_t faces[] = {3, 0, 1, 2};
  const int16_t edgeColors[] = {11, 12, 13};
  const uint8_t visible[] = {1, 1, 1};
  KvGiEdgeData edges;
  edges.setColors(edgeColors);
  edges.setVisibility(visible);
  const int16_t faceColors[] = {42};
  KvGiFaceData faceData;
  faceData.colors = faceColors;
  const KvCmEntityColor colors[] = {rgb(0, 0, 0), rgb(255, 255, 255), rgb(0, 0, 0)};
  const KvGeVector3d normals[] = {{0, 0, 1}, {1, 0, 0}, {0, 0, 1}};
  KvGiVertexData vertexData;
  vertexData.trueColors = colors;
  vertexData.normals = normals;
  n.node->shellProc(3, vertices, 4, faces, &edges, &faceData, &vertexData);

  ASSERT_EQ(n.sink.shells.size(), 1u);
  const Shell& s = n.sink.shells[0];
  ASSERT_EQ(s.faces.size(), 5u);
  EXPECT_EQ(s.faces[0], 4);
  // The kept corners keep their indices; the two new vertices follow the input's three.
  ASSERT_EQ(s.vertices.size(), 5u);
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(near(s.vertices[size_t(i)], vertices[i]));
  std::vector<P3> cut = {s.vertices[3], s.vertices[4]};
  if (cut[0].y > cut[1].y) std::swap(cut[0], cut[1]);
  EXPECT_TRUE(near(cut[0], P3(5, -2.5, 0)));
  EXPECT_TRUE(near(cut[1], P3(5, 2.5, 0)));
  // Edges: the one along x = 5 is the cut (invisible, default data); the others keep the data of
  // the input edge they lie on.
  ASSERT_EQ(s.visibility.size(), 4u);
  ASSERT_EQ(s.edgeColors.size(), 4u);
  int cutEdges = 0;
  for (int k = 0; k < 4; ++k) {
    const P3& a = s.vertices[size_t(s.faces[size_t(1 + k)])];
    const P3& b = s.vertices[size_t(s.faces[size_t(1 + (k + 1) % 4)])];
    if (std::fabs(a.x - 5) < 1e-9 && std::fabs(b.x - 5) < 1e-9) {
      ++cutEdges;
      EXPECT_EQ(s.visibility[size_t(k)], 0);
      EXPECT_EQ(s.edgeColors[size_t(k)], 0);
    } else {
      EXPECT_EQ(s.visibility[size_t(k)], 1);
      // Which input edge: (0,-5)-(10,0) is edge 0, (10,0)-(0,5) edge 1, (0,5)-(0,-5) edge 2.
      const int16_t want = std::fabs(a.x) < 1e-9 && std::fabs(b.x) < 1e-9 ? 13
                           : (a.y + b.y < 0)                              ? 11
                                                                          : 12;
      EXPECT_EQ(s.edgeColors[size_t(k)], want) << k;
    }
  }
  EXPECT_EQ(cutEdges, 1);
  ASSERT_EQ(s.faceColors.size(), 1u);
  EXPECT_EQ(s.faceColors[0], 42);
  // New vertices: half way from black to white (127.5 rounds up), normals interpolated.
  ASSERT_EQ(s.colors.size(), 5u);
  for (int i = 3; i < 5; ++i) {
    EXPECT_EQ(s.colors[size_t(i)].color(), rgb(128, 128, 128).color()) << i;
    EXPECT_NEAR(s.normals[size_t(i)].x, 0.5, 1e-9);
    EXPECT_NEAR(s.normals[size_t(i)].z, 0.5, 1e-9);
  }
  EXPECT_EQ(s.colors[1].color(), rgb(255, 255, 255).color());
  EXPECT_TRUE(n.node->clippedFlag());
  EXPECT_EQ(n.node->resultFlags() & KvGiOrthoPrismIntersectorImpl::kSomeClipped, 8u);
}

TEST(KvGiOrthoPrismIntersector, AShellWhollyInsideComesOutWithTheSameArrays) {
  const P3 vertices[] = {{0, 0, 1}, {2, 0, 1}, {2, 2, 1}, {0, 2, 1}, {1, 1, 3}};
  const int32_t faces[] = {4, 0, 1, 2, 3, 3, 0, 1, 4};
  const uint8_t visible[] = {1, 0, 1, 1, 1, 0, 1};
  KvGiEdgeData edges;
  edges.setVisibility(visible);
  const KvGeVector3d normals[] = {{0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
  KvGiVertexData vertexData;
  vertexData.normals = normals;
  for (const bool withBoundary : {false, true}) {
    SCOPED_TRACE(withBoundary ? "inside the boundary" : "between the limits only");
    Node n;
    if (withBoundary) n.square(-1, -1, 5, 5);
    n.node->setLimits(0, 10);
    n.node->shellProc(5, vertices, 9, faces, &edges, nullptr, &vertexData);
    ASSERT_EQ(n.sink.shells.size(), 1u);
    const Shell& s = n.sink.shells[0];
    EXPECT_EQ(s.faces, std::vector<int32_t>(faces, faces + 9));
    ASSERT_EQ(s.vertices.size(), 5u);
    for (int i = 0; i < 5; ++i)
      EXPECT_TRUE(near(s.vertices[size_t(i)], vertices[i]));
    EXPECT_EQ(s.visibility, std::vector<uint8_t>(visible, visible + 7));
    ASSERT_EQ(s.normals.size(), 5u);
    for (int i = 0; i < 5; ++i)
      EXPECT_TRUE(s.normals[size_t(i)].equalsComponentwise(normals[i], 0));
    if (!withBoundary) {
      // Passed on as it came: the very same arrays.
      EXPECT_EQ(s.vertexArray, vertices);
      EXPECT_EQ(s.faceArray, faces);
    }
    EXPECT_FALSE(n.node->clippedFlag());
    EXPECT_EQ(n.node->resultFlags(), 0u);
  }
}

TEST(KvGiOrthoPrismIntersector, ZRangeCutsShareTheCutVertexOfASharedEdge) {
  // Two triangles sharing the edge 0-1, which crosses the lower limit z = 1.
  const P3 vertices[] = {{0, 0, 0}, {0, 0, 2}, {1, 0, 1.5}, {-1, 0, 1.5}};
  const int32_t faces[] = {3, 0, 1, 2, 3, 1, 0, 3};
  Node n;
  n.node->setLimits(1, KvGiOrthoPrismIntersectorImpl::kNoUpper);
  n.node->shellProc(4, vertices, 8, faces, nullptr, nullptr, nullptr);
  ASSERT_EQ(n.sink.shells.size(), 1u);
  const Shell& s = n.sink.shells[0];
  int32_t shared = -1;
  for (size_t i = 0; i < s.vertices.size(); ++i)
    if (near(s.vertices[i], P3(0, 0, 1))) {
      EXPECT_EQ(shared, -1) << "the cut point of the shared edge is made twice";
      shared = int32_t(i);
    }
  ASSERT_GE(shared, 0);
  int uses = 0;
  for (size_t i = 0; i < s.faces.size(); i += size_t(s.faces[i]) + 1) {
    for (int32_t k = 1; k <= s.faces[i]; ++k)
      uses += s.faces[i + size_t(k)] == shared;
  }
  EXPECT_EQ(uses, 2);
  // Every point kept lies at or above the limit; the cut edges are invisible.
  for (const P3& p : s.vertices)
    EXPECT_GE(p.z, 1 - 1e-12);
  ASSERT_EQ(s.visibility.size(), size_t(edgeCount(s.faces)));
  EXPECT_NE(std::count(s.visibility.begin(), s.visibility.end(), 0), 0);
  EXPECT_TRUE(n.node->clippedFlag());
}

TEST(KvGiOrthoPrismIntersector, ZRangeTableOfWholeShells) {
  const P3 low[] = {{0, 0, -3}, {1, 0, -3}, {0, 1, -2}};
  const P3 high[] = {{0, 0, 13}, {1, 0, 13}, {0, 1, 12}};
  const int32_t faces[] = {3, 0, 1, 2};
  struct Case {
    const char* name;
    const P3* vertices;
    double lower, upper;
    size_t shells;
    bool clipped;
  };
  const Case cases[] = {
      {"below the lower limit", low, 0, 10, 0, true},
      {"above the upper limit", high, 0, 10, 0, true},
      {"no limits", high, KvGiOrthoPrismIntersectorImpl::kNoLower,
       KvGiOrthoPrismIntersectorImpl::kNoUpper, 1, false},
      {"only a lower limit, above it", high, 0, KvGiOrthoPrismIntersectorImpl::kNoUpper, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node n;
    n.node->setLimits(c.lower, c.upper);
    n.node->shellProc(3, c.vertices, 4, faces, nullptr, nullptr, nullptr);
    EXPECT_EQ(n.sink.shells.size(), c.shells);
    EXPECT_EQ(n.node->clippedFlag(), c.clipped);
  }
}

TEST(KvGiOrthoPrismIntersector, ATriangleAboveTheUpperLimitBecomesAQuad) {
  const P3 vertices[] = {{0, 0, 0}, {4, 0, 0}, {0, 0, 4}};
  const int32_t faces[] = {3, 0, 1, 2};
  const int16_t colors[] = {5, 6, 7};
  KvGiEdgeData edges;
  edges.setColors(colors);
  Node n;
  n.node->setLimits(KvGiOrthoPrismIntersectorImpl::kNoLower, 2);
  n.node->shellProc(3, vertices, 4, faces, &edges, nullptr, nullptr);
  ASSERT_EQ(n.sink.shells.size(), 1u);
  const Shell& s = n.sink.shells[0];
  ASSERT_EQ(s.faces[0], 4);
  ASSERT_EQ(s.edgeColors.size(), 4u);
  ASSERT_EQ(s.visibility.size(), 4u);
  for (int k = 0; k < 4; ++k) {
    const P3& a = s.vertices[size_t(s.faces[size_t(1 + k)])];
    const P3& b = s.vertices[size_t(s.faces[size_t(1 + (k + 1) % 4)])];
    if (a.z == 2 && b.z == 2) {
      EXPECT_EQ(s.visibility[size_t(k)], 0);
      EXPECT_EQ(s.edgeColors[size_t(k)], 0);
    } else {
      EXPECT_EQ(s.visibility[size_t(k)], 1);
      // Edge 0 runs along z = 0, edge 1 from (4,0,0) up, edge 2 down the z axis.
      const int16_t want = (a.z == 0 && b.z == 0)                  ? 5
                           : (a.x > 0 || b.x > 0) && a.x + b.x > 2 ? 6
                                                                   : 7;
      EXPECT_EQ(s.edgeColors[size_t(k)], want) << k;
    }
  }
}

TEST(KvGiOrthoPrismIntersector, RejectsFaceListsThatOverrunOrNameMissingVertices) {
  const P3 vertices[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const int32_t overrun[] = {5, 0, 1, 2};
  const int32_t missing[] = {3, 0, 1, 3};
  const int32_t holeFirst[] = {-3, 0, 1, 2};
  for (const int32_t* faces : {overrun, missing, holeFirst}) {
    Node n;
    n.square(-5, -5, 5, 5);
    n.node->shellProc(3, vertices, 4, faces, nullptr, nullptr, nullptr);
    EXPECT_TRUE(n.sink.shells.empty());
    EXPECT_TRUE(n.node->clippedFlag());
  }
}

TEST(KvGiOrthoPrismIntersector, CutsPolygonsAcrossAndAlongTheAxis) {
  Node n;
  n.square(0, 0, 10, 10);
  KvArray<KvArray<P3>> pieces;
  // A flat quad half outside: one piece, clipped.
  const P3 quad[] = {{5, 2, 1}, {15, 2, 1}, {15, 8, 1}, {5, 8, 1}};
  n.node->clipPolygon(4, quad, pieces);
  ASSERT_EQ(pieces.length(), 1);
  EXPECT_EQ(pieces[0].length(), 4);
  for (const P3& p : pieces[0]) {
    EXPECT_LE(p.x, 10 + 1e-9);
    EXPECT_EQ(p.z, 1);
  }
  EXPECT_TRUE(n.node->clippedFlag());
  EXPECT_EQ(n.node->resultFlags(), 8u);

  // A vertical rectangle crossing the square: cut by the vertical planes x = 0 and x = 10.
  n.node->resetClipState();
  pieces.clear();
  const P3 wall[] = {{-5, 5, 0}, {15, 5, 0}, {15, 5, 3}, {-5, 5, 3}};
  n.node->clipPolygon(4, wall, pieces);
  ASSERT_EQ(pieces.length(), 1);
  double xmin = 1e9, xmax = -1e9;
  for (const P3& p : pieces[0]) {
    xmin = std::min(xmin, p.x);
    xmax = std::max(xmax, p.x);
    EXPECT_NEAR(p.y, 5, 1e-12);
  }
  EXPECT_NEAR(xmin, 0, 1e-9);
  EXPECT_NEAR(xmax, 10, 1e-9);
  EXPECT_TRUE(n.node->clippedFlag());

  // A vertical polygon whose trace misses the boundary yields nothing.
  pieces.clear();
  const P3 away[] = {{-5, 50, 0}, {15, 50, 0}, {15, 50, 3}};
  n.node->clipPolygon(3, away, pieces);
  EXPECT_EQ(pieces.length(), 0);

  // Without a boundary a polygon crossing the upper limit is cut by that plane only.
  Node open;
  open.node->setLimits(KvGiOrthoPrismIntersectorImpl::kNoLower, 2);
  const P3 slope[] = {{0, 0, 0}, {4, 0, 4}, {4, 4, 4}, {0, 4, 0}};
  open.node->clipPolygon(4, slope, pieces);
  ASSERT_EQ(pieces.length(), 1);
  for (const P3& p : pieces[0])
    EXPECT_LE(p.z, 2 + 1e-12);
  EXPECT_TRUE(open.node->clippedFlag());

  // A triangle wholly inside keeps its orientation and leaves the flag alone.
  Node inside;
  inside.square(0, 0, 10, 10);
  pieces.clear();
  const P3 clockwise[] = {{1, 1, 0}, {1, 5, 0}, {5, 1, 0}};
  inside.node->clipPolygon(3, clockwise, pieces);
  ASSERT_EQ(pieces.length(), 1);
  ASSERT_EQ(pieces[0].length(), 3);
  const P3 *a = &pieces[0][0], *b = &pieces[0][1], *c = &pieces[0][2];
  EXPECT_LT((b->x - a->x) * (c->y - a->y) - (b->y - a->y) * (c->x - a->x), 0);
  EXPECT_FALSE(inside.node->clippedFlag());

  // A quadrilateral 1e-6 off its plane has none.
  pieces.clear();
  const P3 bent[] = {{1, 1, 0}, {5, 1, 0}, {5, 5, 1e-6}, {1, 5, 0}};
  inside.node->clipPolygon(4, bent, pieces);
  EXPECT_EQ(pieces.length(), 0);
}

// Asked by the drawing (context bit 0x400), the single piece of a cut polygon starts at the
// first input vertex it kept and runs the input's way round; otherwise it starts where the cut
// leaves it.
TEST(KvGiOrthoPrismIntersector, CutPiecesStartAtTheFirstKeptInputVertexWhenAsked) {
  struct Case {
    const char* name;
    std::vector<P3> polygon;
    P3 firstKept;
  };
  const Case cases[] = {
      {"counter-clockwise, first vertex cut off",
       {{-5, 5, 0}, {5, 2, 0}, {8, 8, 0}, {2, 9, 0}},
       {5, 2, 0}},
      {"clockwise, first two vertices cut off",
       {{-4, 5, 0}, {-2, 9, 0}, {3, 8, 0}, {6, 3, 0}},
       {3, 8, 0}},
      {"counter-clockwise, first vertex kept", {{1, 1, 0}, {15, 2, 0}, {8, 8, 0}}, {1, 1, 0}},
  };
  for (const Case& c : cases) {
    Node n;
    n.square(0, 0, 10, 10);
    n.context.flags = 0x400;
    KvArray<KvArray<P3>> pieces;
    n.node->clipPolygon(int32_t(c.polygon.size()), c.polygon.data(), pieces);
    ASSERT_EQ(pieces.length(), 1) << c.name;
    const KvArray<P3>& piece = pieces[0];
    EXPECT_TRUE(piece[0].isEqualTo(c.firstKept, KvGeTolerance{1e-9, 1e-9}))
        << c.name << ": starts at " << piece[0].x << "," << piece[0].y;
    const auto area = [](const P3* v, int32_t m) {
      double a = 0;
      for (int32_t i = 0; i < m; ++i) a += v[i].x * v[(i + 1) % m].y - v[(i + 1) % m].x * v[i].y;
      return a;
    };
    EXPECT_EQ(area(piece.data(), piece.length()) > 0,
              area(c.polygon.data(), int32_t(c.polygon.size())) > 0)
        << c.name;
  }
}

// A square drawn in one stroke with a square inside it, reached along a bridge in and out, has
// (even-odd) the inner square as a hole. Cut by the boundary it arrives as one shell whose face
// keeps that hole; a polygon reaching beyond a z limit is cut into pieces instead (the shell is
// not cut by limits).
TEST(KvGiOrthoPrismIntersector, ACutSelfCrossingPolygonKeepsItsHole) {
  const std::vector<P3> star = {{0, 0, 1}, {10, 0, 1}, {10, 10, 1}, {0, 10, 1}, {0, 5, 1},
                                {3, 5, 1}, {3, 7, 1},  {7, 7, 1},   {7, 3, 1},  {3, 3, 1},
                                {3, 5, 1}, {0, 5, 1}};
  // The boundary cuts the top off; the inner square lies well inside.
  Node n;
  n.node->setBoundary(KvArray<KvGePoint2d>{{-1, -1}, {11, 8.5}});
  n.node->polygonProc(int32_t(star.size()), star.data(), nullptr, nullptr);
  ASSERT_EQ(n.sink.shells.size(), 1u);
  EXPECT_TRUE(n.sink.polygons.empty());
  const Shell& shell = n.sink.shells[0];
  int holes = 0;
  for (size_t i = 0; i < shell.faces.size(); i += size_t(std::abs(shell.faces[i])) + 1)
    holes += shell.faces[i] < 0;
  EXPECT_EQ(holes, 1);
  for (const P3& p : shell.vertices) {
    EXPECT_LE(p.y, 8.5 + 1e-9);
    EXPECT_NEAR(p.z, 1, 1e-12);
  }
  EXPECT_TRUE(n.node->clippedFlag());

  Node limited;
  limited.node->setBoundary(KvArray<KvGePoint2d>{{-1, -1}, {11, 8.5}});
  limited.node->setLimits(KvGiOrthoPrismIntersectorImpl::kNoLower, 0.5);
  std::vector<P3> tilted = star;
  for (P3& p : tilted) p.z = p.y / 10;  // reaches from 0 to 1, across the limit
  limited.node->polygonProc(int32_t(tilted.size()), tilted.data(), nullptr, nullptr);
  EXPECT_FALSE(limited.sink.shells.empty() && limited.sink.polygons.empty());
  for (const Shell& s : limited.sink.shells)
    for (const P3& p : s.vertices) EXPECT_LE(p.z, 0.5 + 1e-9);
  for (const auto& polygon : limited.sink.polygons)
    for (const P3& p : polygon) EXPECT_LE(p.z, 0.5 + 1e-9);
}

TEST(KvGiOrthoPrismIntersector, MeshTrianglesGoOnAsOneFaceShellsWithInvisibleEdges) {
  Node n;
  n.square(0, 0, 1, 10);
  // One quad from x = -1 to x = 2 that both of its triangles straddle.
  const P3 mesh[] = {{-1, 0, 0}, {2, 0, 0}, {-1, 2, 0}, {2, 2, 0}};
  const KvCmEntityColor colors[] = {rgb(0, 0, 0), rgb(0, 0, 0), rgb(90, 0, 0), rgb(90, 0, 0)};
  KvGiVertexData vertexData;
  vertexData.trueColors = colors;
  n.context.traits_.data.fillType = 1;  // faces filled: the mesh goes out as triangles
  n.node->meshProc(2, 2, mesh, nullptr, nullptr, &vertexData);
  ASSERT_EQ(n.sink.shells.size(), 2u);
  double area = 0;
  for (const Shell& s : n.sink.shells) {
    ASSERT_EQ(s.faces[0] + 1, int32_t(s.faces.size()));
    EXPECT_EQ(s.visibility, std::vector<uint8_t>(size_t(s.faces[0]), 0));
    ASSERT_EQ(s.colors.size(), s.vertices.size());
    for (size_t i = 0; i < s.vertices.size(); ++i) {
      EXPECT_GE(s.vertices[i].x, -1e-9);
      EXPECT_LE(s.vertices[i].x, 1 + 1e-9);
      // Red runs linearly with y from 0 to 90.
      EXPECT_NEAR(s.colors[i].red(), 45 * s.vertices[i].y, 0.5 + 1e-9) << i;
    }
    double twice = 0;
    for (size_t k = 0; k < s.vertices.size(); ++k) {
      const P3& p = s.vertices[k];
      const P3& q = s.vertices[(k + 1) % s.vertices.size()];
      twice += p.x * q.y - q.x * p.y;
    }
    area += std::fabs(twice) / 2;
  }
  EXPECT_NEAR(area, 2, 1e-9);
}

TEST(KvGiOrthoPrismIntersector, MeshWiresAreCutToTheBoundaryAndTheLimits) {
  Node n;
  n.square(0, 0, 1, 10);
  n.node->setLimits(KvGiOrthoPrismIntersectorImpl::kNoLower, 1);
  // Wireframe: a 2 x 2 mesh of one quad goes out as its edges. The quad rises from z = 0 at
  // y = 0 to z = 2 at y = 2, so the upper limit keeps y <= 1.
  const P3 mesh[] = {{-1, 0, 0}, {2, 0, 0}, {-1, 2, 2}, {2, 2, 2}};
  n.node->meshProc(2, 2, mesh, nullptr, nullptr, nullptr);
  EXPECT_TRUE(n.sink.shells.empty());
  double length = 0;
  for (const std::vector<P3>& line : n.sink.polylines) {
    for (size_t i = 0; i < line.size(); ++i) {
      EXPECT_GE(line[i].x, -1e-9);
      EXPECT_LE(line[i].x, 1 + 1e-9);
      EXPECT_LE(line[i].z, 1 + 1e-9);
      if (i > 0) length += (line[i] - line[i - 1]).length();
    }
  }
  // What is left: the bottom edge from x = 0 to 1; the side edges at x = -1 and x = 2 are
  // outside, the top edge above the limit.
  EXPECT_NEAR(length, 1, 1e-9);
  EXPECT_TRUE(n.node->clippedFlag());
}

// Signed area in the x-y plane of every face entry: holes count negative.
double facesArea(const Shell& s) {
  double area = 0;
  for (size_t i = 0; i < s.faces.size(); i += size_t(std::abs(s.faces[i])) + 1) {
    const int32_t m = std::abs(s.faces[i]);
    double twice = 0;
    for (int32_t k = 0; k < m; ++k) {
      const P3& a = s.vertices[size_t(s.faces[i + 1 + size_t(k)])];
      const P3& b = s.vertices[size_t(s.faces[i + 1 + size_t((k + 1) % m)])];
      twice += a.x * b.y - b.x * a.y;
    }
    area += std::fabs(twice) / 2 * (s.faces[i] < 0 ? -1 : 1);
  }
  return area;
}

TEST(KvGiOrthoPrismIntersector, CutsFacesWithHolesInTheirOwnPlane) {
  // A 10 x 10 face at z = 1 with a 2 x 2 hole in its middle, and a triangle beside it.
  const P3 vertices[] = {{0, 0, 1}, {10, 0, 1}, {10, 10, 1}, {0, 10, 1}, {4, 4, 1}, {4, 6, 1},
                         {6, 6, 1}, {6, 4, 1},  {1, 1, 1},   {2, 1, 1},  {1, 2, 1}};
  const int32_t faces[] = {4, 0, 1, 2, 3, -4, 4, 5, 6, 7, 3, 8, 9, 10};
  const uint8_t visible[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  KvGiEdgeData edges;
  edges.setVisibility(visible);
  struct Case {
    const char* name;
    double x0, x1;  // the boundary's x range (y from -1 to 11)
    double area;
    int holes;
  };
  const Case cases[] = {
      {"the hole wholly inside", -1, 11, 100 - 4 + 0.5, 1},
      {"the boundary through the hole", -1, 5, 50 - 2 + 0.5, 0},
      {"the boundary left of the hole", -1, 3, 30 + 0.5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node n;
    n.square(c.x0, -1, c.x1, 11);
    n.node->shellProc(11, vertices, 14, faces, &edges, nullptr, nullptr);
    ASSERT_EQ(n.sink.shells.size(), 1u);
    const Shell& s = n.sink.shells[0];
    EXPECT_NEAR(facesArea(s), c.area, 1e-9);
    int holes = 0;
    for (size_t i = 0; i < s.faces.size(); i += size_t(std::abs(s.faces[i])) + 1)
      holes += s.faces[i] < 0;
    EXPECT_EQ(holes, c.holes);
    for (const P3& p : s.vertices)
      EXPECT_EQ(p.z, 1);
    // A face with holes drops the edge, face and vertex data of the whole shell.
    EXPECT_FALSE(s.hasEdgeData);
    EXPECT_TRUE(n.node->clippedFlag());
  }
}

// Faces cut in their own plane with a corner that is not finite, of the outline or of a hole,
// or with corners so far out that the plane's normal overflows: each has no plane to be cut in
// and is left out, and nothing is raised (the point of a hole not a number once raised on its way
// into the face's plane). The triangle beside each is cut as ever.
TEST(KvGiOrthoPrismIntersector, ComplexFacesWithoutAFinitePlaneAreLeftOut) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    std::vector<P3> vertices;
    std::vector<int32_t> faces;
  } kCases[] = {
      {"a hole corner not a number",
       {{0, 0, 1},
        {10, 0, 1},
        {10, 10, 1},
        {0, 10, 1},
        {4, 4, 1},
        {4, nan, 1},
        {6, 6, 1},
        {6, 4, 1},
        {1, 1, 1},
        {2, 1, 1},
        {1, 2, 1}},
       {4, 0, 1, 2, 3, -4, 4, 5, 6, 7, 3, 8, 9, 10}},
      {"an infinite corner of five",
       {{0, 0, 1},
        {10, 0, 1},
        {10, 10, 1},
        {0, 10, 1},
        {-inf, 5, 1},
        {1, 1, 1},
        {2, 1, 1},
        {1, 2, 1}},
       {5, 0, 1, 2, 3, 4, 3, 5, 6, 7}},
      {"five corners at 1e300",
       {{0, 0, 1},
        {1e300, 0, 1},
        {1e300, 1e300, 1},
        {0, 1e300, 1},
        {-1e300, 5e299, 1},
        {1, 1, 1},
        {2, 1, 1},
        {1, 2, 1}},
       {5, 0, 1, 2, 3, 4, 3, 5, 6, 7}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Node n;
    n.square(-1, -1, 11, 11);
    EXPECT_NO_THROW(n.node->shellProc(int32_t(c.vertices.size()), c.vertices.data(),
                                      int32_t(c.faces.size()), c.faces.data(), nullptr, nullptr,
                                      nullptr));
    ASSERT_EQ(n.sink.shells.size(), 1u);
    const Shell& s = n.sink.shells[0];
    EXPECT_TRUE(kvgiShellFaceListIsValid(int32_t(s.vertices.size()), int32_t(s.faces.size()),
                                         s.faces.data()));
    EXPECT_NEAR(facesArea(s), 0.5, 1e-12);
    for (size_t i = 0; i < s.faces.size(); i += size_t(std::abs(s.faces[i])) + 1)
      for (int32_t k = 1; k <= std::abs(s.faces[i]); ++k) {
        const P3& p = s.vertices[size_t(s.faces[i + size_t(k)])];
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
      }
    // Left out is cut away: the caller learns that the output lost something.
    EXPECT_TRUE(n.node->clippedFlag());
    EXPECT_NE(n.node->resultFlags() & KvGiOrthoPrismIntersectorImpl::kSomeClipped, 0u);
  }
}

// Faces of up to four corners and polygons are cut as one piece: one whose corners overflow the
// plane's normal, or with a corner not finite, is left out and marked clipped like any part cut
// away; a polygon with no area (collinear corners) is left out unmarked, as it loses nothing.
TEST(KvGiOrthoPrismIntersector, FacesWithoutAFinitePlaneAreLeftOutAsClipped) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    std::vector<P3> corners;
    bool clipped;
  } kCases[] = {
      {"corners at 1e300", {{0, 0, 1}, {1e300, 0, 1}, {1e300, 1e300, 1}, {0, 1e300, 1}}, true},
      {"corners at -1e300 and 1e300",
       {{-1e300, -1e300, 1}, {1e300, -1e300, 1}, {0, 1e300, 1}},
       true},
      {"a corner not a number", {{0, 0, 1}, {5, 0, 1}, {5, nan, 1}, {0, 5, 1}}, true},
      {"collinear corners", {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}}, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const int32_t count = int32_t(c.corners.size());
    {
      // As a shell face beside a triangle that is kept whole.
      std::vector<P3> vertices = c.corners;
      vertices.insert(vertices.end(), {{1, 1, 1}, {2, 1, 1}, {1, 2, 1}});
      std::vector<int32_t> faces{count};
      for (int32_t k = 0; k < count; ++k)
        faces.push_back(k);
      faces.insert(faces.end(), {3, count, count + 1, count + 2});
      Node n;
      n.square(-1, -1, 11, 11);
      EXPECT_NO_THROW(n.node->shellProc(int32_t(vertices.size()), vertices.data(),
                                        int32_t(faces.size()), faces.data(), nullptr, nullptr,
                                        nullptr));
      ASSERT_EQ(n.sink.shells.size(), 1u);
      EXPECT_NEAR(facesArea(n.sink.shells[0]), 0.5, 1e-12);
      EXPECT_EQ(n.node->clippedFlag(), c.clipped);
      EXPECT_EQ((n.node->resultFlags() & KvGiOrthoPrismIntersectorImpl::kSomeClipped) != 0,
                c.clipped);
    }
    {
      Node n;
      n.square(-1, -1, 11, 11);
      EXPECT_NO_THROW(n.node->polygonProc(count, c.corners.data(), nullptr, nullptr));
      EXPECT_TRUE(n.sink.polygons.empty());
      EXPECT_TRUE(n.sink.shells.empty());
      EXPECT_EQ((n.node->resultFlags() & KvGiOrthoPrismIntersectorImpl::kSomeClipped) != 0,
                c.clipped);
    }
  }
}

TEST(KvGiOrthoPrismIntersector, CutsComplexFacesByTheLimits) {
  // A pentagon on the slope z = x, no boundary.
  const P3 slope[] = {{0, 0, 0}, {4, 0, 4}, {4, 3, 4}, {2, 5, 2}, {0, 3, 0}};
  const int32_t pentagon[] = {5, 0, 1, 2, 3, 4};
  {
    Node n;
    n.node->setLimits(KvGiOrthoPrismIntersectorImpl::kNoLower, 2);
    n.node->shellProc(5, slope, 6, pentagon, nullptr, nullptr, nullptr);
    ASSERT_EQ(n.sink.shells.size(), 1u);
    const Shell& s = n.sink.shells[0];
    for (const P3& p : s.vertices) {
      if (&p - s.vertices.data() < 5) continue;  // the input's vertices come first
      EXPECT_LE(p.z, 2 + 1e-9);
      EXPECT_NEAR(p.z, p.x, 1e-9);
    }
    // The part with x <= 2: the rectangle 2 x 3 and the roof over it up to y = 3 + x.
    EXPECT_NEAR(facesArea(s), 6 + 2, 1e-9);
    EXPECT_TRUE(n.node->clippedFlag());
  }
  {
    // Limits that do not touch it: the face is copied with its own indices.
    Node n;
    n.node->setLimits(-1, 9);
    const int32_t withHole[] = {5, 0, 1, 2, 3, 4, -3, 0, 1, 2};
    n.node->shellProc(5, slope, 10, withHole, nullptr, nullptr, nullptr);
    ASSERT_EQ(n.sink.shells.size(), 1u);
    EXPECT_EQ(n.sink.shells[0].faces, std::vector<int32_t>(withHole, withHole + 10));
    EXPECT_FALSE(n.node->clippedFlag());
  }
  {
    // A horizontal face with a hole above the upper limit disappears, inside a boundary.
    const P3 flat[] = {{0, 0, 5}, {4, 0, 5}, {4, 4, 5}, {0, 4, 5}, {1, 1, 5}, {2, 1, 5}, {1, 2, 5}};
    const int32_t holed[] = {4, 0, 1, 2, 3, -3, 4, 5, 6};
    Node n;
    n.square(-10, -10, 10, 10);
    n.node->setLimits(KvGiOrthoPrismIntersectorImpl::kNoLower, 2);
    n.node->shellProc(7, flat, 9, holed, nullptr, nullptr, nullptr);
    EXPECT_TRUE(n.sink.shells.empty());
    EXPECT_TRUE(n.node->clippedFlag());
    EXPECT_EQ(n.node->resultFlags(), 8u);
  }
}

// Opens the triangle output the simplifier calls.
class TriangleProbe : public KvGiOrthoPrismIntersectorImpl {
 public:
  using KvGiOrthoPrismIntersectorImpl::triangleOutByIndex;
};

TEST(KvGiOrthoPrismIntersector, DropsTrianglesNamingVerticesThatAreNotThere) {
  KvSmartPtr<TriangleProbe> probe = KvRxObjectImpl<TriangleProbe>::createObject();
  ShellSink sink;
  probe->outputSide().attachDestination(sink);
  probe->setBoundary(KvArray<KvGePoint2d>{{-5, -5}, {5, 5}});
  const P3 vertices[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  probe->setVertexList(3, vertices, nullptr);
  const int32_t beyond[3] = {0, 1, 3}, negative[3] = {-1, 1, 2}, good[3] = {0, 1, 2};
  probe->triangleOutByIndex(beyond, nullptr);
  probe->triangleOutByIndex(negative, nullptr);
  EXPECT_TRUE(sink.shells.empty());
  EXPECT_TRUE(probe->clippedFlag());
  probe->resetClipState();
  const KvGeVector3d up(0, 0, 1);
  probe->triangleOutByIndex(good, &up);
  ASSERT_EQ(sink.shells.size(), 1u);
  EXPECT_EQ(sink.shells[0].faceNormals.size(), 1u);
  EXPECT_FALSE(probe->clippedFlag());
}

TEST(KvGiShellDataCarry, WeightsColoursAndEdgeLines) {
  double w[3];
  kvgiNearestPairWeights(P3(0.25, 0, 0), P3(0, 0, 0), P3(1, 0, 0), P3(2, 0, 0), w);
  EXPECT_NEAR(w[0], 0.9, 1e-12);
  EXPECT_NEAR(w[1], 0.1, 1e-12);
  EXPECT_EQ(w[2], 0);
  kvgiNearestPairWeights(P3(0.5, 0, 0), P3(0, 0, 0), P3(1, 0, 0), P3(2, 0, 0), w);
  EXPECT_NEAR(w[0], 0.5, 1e-12);
  EXPECT_NEAR(w[1], 0.5, 1e-12);
  kvgiNearestPairWeights(P3(2, 0, 0), P3(0, 0, 0), P3(1, 0, 0), P3(2, 0, 0), w);
  EXPECT_EQ(w[2], 1);

  EXPECT_EQ(kvgiRgbFromComponents(127.5, 0.49, 255.5).color(), 0xC2800000u | 0 << 8 | 0x00);
  EXPECT_EQ(kvgiRgbFromComponents(1.5, 2.5, 3.4).color(), 0xC2020303u);

  struct Line {
    const char* name;
    P3 p, q, a, b;
    bool on;
  };
  const Line lines[] = {
      {"the edge itself, reversed", {0, 0, 0}, {1, 2, 3}, {1, 2, 3}, {0, 0, 0}, true},
      {"along x", {0, 1, 2}, {5, 1, 2}, {7, 1, 2}, {-3, 1, 2}, true},
      {"along x, off by 1e-9", {0, 1, 2}, {5, 1, 2}, {7, 1, 2 + 1e-9}, {-3, 1, 2}, false},
      {"along z", {1, 1, 0}, {1, 1, 4}, {1, 1, 9}, {1, 1, -2}, true},
      {"in a plane y = constant", {0, 3, 0}, {1, 3, 1}, {2, 3, 2}, {5, 3, 5}, true},
      {"in a plane y = constant, beside", {0, 3, 0}, {1, 3, 1}, {2, 3, 2.5}, {5, 3, 5}, false},
      {"general", {0, 0, 0}, {1, 2, 3}, {2, 4, 6}, {-1, -2, -3}, true},
      {"general, beside", {0, 0, 0}, {1, 2, 3}, {2, 4, 6}, {-1, -2, -2}, false},
  };
  for (const Line& l : lines) {
    SCOPED_TRACE(l.name);
    EXPECT_EQ(kvgiEdgeLiesOnLine(l.p, l.q, l.a, l.b), l.on);
  }
}

TEST(KvGiShellDataCarry, NewVerticesAreInterpolatedOverTheirFace) {
  // A square face with a colour gradient in x: any point inside gets red = 255 x / 10.
  const P3 vertices[] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  const int32_t indices[] = {0, 1, 2, 3};
  const KvCmEntityColor colors[] = {rgb(0, 0, 0), rgb(255, 0, 0), rgb(255, 0, 0), rgb(0, 0, 0)};
  const KvGePoint3d coords[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  KvGiVertexData vertexData;
  vertexData.trueColors = colors;
  vertexData.mappingCoords = coords;
  KvGiShellDataOut out;
  kvgiInterpolateVertexData(4, indices, out, &vertexData, vertices, P3(4, 7, 0));
  ASSERT_EQ(out.vertexTrueColors.size(), 1u);
  EXPECT_EQ(out.vertexTrueColors[0].red(), 102);
  EXPECT_TRUE(near(out.vertexMappingCoords[0], P3(0.4, 0.7, 0)));
  EXPECT_TRUE(out.vertexNormals.empty());
  // A face of two vertices gets the fallbacks.
  kvgiInterpolateVertexData(2, indices, out, &vertexData, vertices, P3(4, 0, 0));
  EXPECT_EQ(out.vertexTrueColors[1].color(), 0xC2FFFF00u);
  EXPECT_TRUE(near(out.vertexMappingCoords[1], P3(0, 0, 0)));
}

// A face of four or more corners is cut into triangles as the drawing of its face is (a convex
// quad along its first diagonal), and the point takes the linear value of the triangle holding it.
TEST(KvGiShellDataCarry, AQuadIsInterpolatedOverTheTrianglesItIsDrawnWith) {
  const P3 vertices[] = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};
  // Only vertex 2 carries a value. Entered from vertex 0 the face is cut along 0-2: over
  // (0, 1, 2) the value is y, over (0, 2, 3) x / 2. Entered from vertex 1 it is cut along 1-3:
  // over (1, 2, 3) the value is x / 2 + y - 1, over (1, 3, 0) it is 0.
  const KvGePoint3d coords[] = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}};
  struct Case {
    int32_t first;
    P3 point;
    double value;
  };
  const Case cases[] = {{0, {1.6, 0.3, 0}, 0.3}, {0, {0.4, 0.7, 0}, 0.2},
                        {0, {1.0, 0.25, 0}, 0.25}, {1, {1.6, 0.3, 0}, 0.1},
                        {1, {0.4, 0.7, 0}, 0.0},   {1, {1.8, 0.9, 0}, 0.8}};
  for (const Case& c : cases) {
    int32_t indices[4];
    for (int32_t k = 0; k < 4; ++k)
      indices[k] = (c.first + k) % 4;
    const KvGePoint3d got =
        InterpolateVertData::interpolateOnPolygon(coords, vertices, 4, indices, c.point);
    EXPECT_NEAR(got.x, c.value, 1e-12) << c.first << ": " << c.point.x << " " << c.point.y;
  }
}

// A face with no plane to lay it flat in holds no triangle to interpolate over: its new
// vertices take the fallbacks, and nothing is raised (a zero normal once escaped as an error
// from a face with a corner not a number, or with corners so far out that its normal overflows).
TEST(KvGiShellDataCarry, AFaceWithoutAPlaneGivesItsNewVerticesTheFallbacks) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    P3 corners[4];
    P3 point;
  } kCases[] = {
      {"coincident corners", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {1, 1, 1}},
      {"collinear corners", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {1.5, 0, 0}},
      {"a corner not a number", {{0, 0, 0}, {1, 0, 0}, {1, 1, nan}, {0, 1, 0}}, {0.5, 0.5, 0}},
      {"an infinite corner", {{0, 0, 0}, {inf, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0.5, 0.5, 0}},
      {"corners at 1e300", {{0, 0, 0}, {1e300, 0, 0}, {1e300, 1e300, 0}, {0, 1e300, 0}}, {1, 1, 0}},
  };
  const int32_t indices[] = {0, 1, 2, 3};
  const KvGeVector3d normals[] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  const KvCmEntityColor colors[] = {rgb(9, 9, 9), rgb(9, 9, 9), rgb(9, 9, 9), rgb(9, 9, 9)};
  const P3 coords[] = {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}};
  KvGiVertexData vertexData;
  vertexData.normals = normals;
  vertexData.trueColors = colors;
  vertexData.mappingCoords = coords;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    KvGiShellDataOut out;
    EXPECT_NO_THROW(kvgiInterpolateVertexData(4, indices, out, &vertexData, c.corners, c.point));
    ASSERT_EQ(out.vertexNormals.size(), 1u);
    EXPECT_TRUE(sameVector(out.vertexNormals[0], KvGeVector3d(0, 0, 0)));
    ASSERT_EQ(out.vertexTrueColors.size(), 1u);
    EXPECT_EQ(out.vertexTrueColors[0].color(), 0xC2000000u);
    ASSERT_EQ(out.vertexMappingCoords.size(), 1u);
    EXPECT_TRUE(near(out.vertexMappingCoords[0], P3(0, 0, 0)));
  }
}

// A shell a fuzzer found: one face naming a vertex with a depth that is not a number three times
// and a vertex below the lower limit once. The cut goes on with the face as it is, the kept
// vertex with its own normal and the cut point with the fallback.
TEST(KvGiOrthoPrismIntersector, ADegenerateFaceAcrossALimitGoesOnWithFallbackVertexData) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const P3 vertices[] = {{2, 2, nan}, {2, -1e17, -8}, {0, 1, 2}, {2, 2, nan}, {2, -1e17, -8}};
  const int32_t faces[] = {4, 2, 0, 0, 0};
  const KvGeVector3d normals[5] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  KvGiVertexData vertexData;
  vertexData.normals = normals;
  Node n;
  n.node->setLimits(10, KvGiOrthoPrismIntersectorImpl::kNoUpper);
  EXPECT_NO_THROW(n.node->shellProc(5, vertices, 5, faces, nullptr, nullptr, &vertexData));
  ASSERT_EQ(n.sink.shells.size(), 1u);
  const Shell& s = n.sink.shells[0];
  EXPECT_TRUE(kvgiShellFaceListIsValid(int32_t(s.vertices.size()), int32_t(s.faces.size()),
                                       s.faces.data()));
  ASSERT_EQ(s.normals.size(), s.vertices.size());
  int kept = 0;
  for (size_t i = 0; i < s.vertices.size(); ++i) {
    const bool input = std::memcmp(&s.vertices[i], &vertices[0], sizeof(P3)) == 0;
    kept += input;
    EXPECT_TRUE(sameVector(s.normals[i], input ? KvGeVector3d(0, 0, 1) : KvGeVector3d(0, 0, 0)))
        << i;
  }
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(s.vertices.size(), 2u);
}

}  // namespace kvgiorthoprismintersectortest

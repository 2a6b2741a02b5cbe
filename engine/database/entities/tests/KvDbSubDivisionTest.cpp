// Catmull-Clark smoothing of subdivision meshes: the counts and points of a smoothed cube, creases
// that wear off one level at a time, and control meshes with faces that name no vertex.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "KvDbSubDivision.h"

namespace kvdbsubdivisiontest {

namespace {

// The cube [-1, 1] cubed: six quadrilaterals facing out, the twelve edges in the order of the
// faces' sides.
const std::vector<KvGePoint3d> kCube = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                        {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
const std::vector<int32_t> kCubeFaces = {4, 0, 3, 2, 1, 4, 4, 5, 6, 7, 4, 0, 1, 5, 4,
                                         4, 1, 2, 6, 5, 4, 2, 3, 7, 6, 4, 3, 0, 4, 7};
const std::vector<int32_t> kCubeEdges = {0, 3, 3, 2, 2, 1, 1, 0, 4, 5, 5, 6,
                                         6, 7, 7, 4, 1, 5, 2, 6, 3, 7, 0, 4};

std::vector<int32_t> origins(size_t edges) {
  std::vector<int32_t> o(edges);
  for (size_t k = 0; k < edges; ++k) o[k] = int32_t(k) + 1;
  return o;
}

int32_t faceCount(const std::vector<int32_t>& faceList) {
  int32_t n = 0;
  for (size_t at = 0; at < faceList.size(); at += size_t(faceList[at]) + 1) ++n;
  return n;
}

}  // namespace

TEST(SubDivision, ACubeAtLevelOneHasTwentyFourQuadsOnTwentySixVertices) {
  KvDbSubdividedMesh out;
  ASSERT_TRUE(kvdbSubdivideMesh(kCube, kCubeFaces, kCubeEdges, std::vector<double>(12, 0.0),
                                origins(12), 1, out));
  EXPECT_EQ(out.vertices.size(), 26u);
  EXPECT_EQ(faceCount(out.faceList), 24);
  for (size_t at = 0; at < out.faceList.size(); at += 5) EXPECT_EQ(out.faceList[at], 4);
  // 24 halves of the control edges keep their origins; 24 spokes inside the faces have none.
  EXPECT_EQ(std::count_if(out.edgeOrigins.begin(), out.edgeOrigins.end(),
                          [](int32_t o) { return o > 0; }),
            24);
  EXPECT_EQ(std::count(out.edgeOrigins.begin(), out.edgeOrigins.end(), 0), 24);
  // Each control face gives four faces.
  for (int32_t f = 0; f < 6; ++f)
    EXPECT_EQ(std::count(out.faceOrigins.begin(), out.faceOrigins.end(), f), 4) << f;
  // The smooth rule on a corner of valence 3: 1/3 of it plus (edge neighbours and face points)
  // over 9 gives 5/9; face points are the face centres, edge points the averages of the edges'
  // ends and faces: (3/4, 3/4, 0) and its like for the edge from (1, 1, -1) to (1, 1, 1).
  const KvGePoint3d corner = out.vertices[6];
  EXPECT_NEAR(corner.x, 5.0 / 9.0, 1e-12);
  EXPECT_NEAR(corner.y, 5.0 / 9.0, 1e-12);
  EXPECT_NEAR(corner.z, 5.0 / 9.0, 1e-12);
  const KvGePoint3d top = out.vertices[8 + 1];
  EXPECT_NEAR(top.z, 1.0, 1e-12);
  EXPECT_NEAR(top.x, 0.0, 1e-12);
  // Level 2 quarters the faces again.
  ASSERT_TRUE(kvdbSubdivideMesh(kCube, kCubeFaces, kCubeEdges, std::vector<double>(12, 0.0),
                                origins(12), 2, out));
  EXPECT_EQ(faceCount(out.faceList), 96);
  EXPECT_EQ(out.vertices.size(), 98u);
}

TEST(SubDivision, CreasesWearOffOneLevelAtATimeAndNegativeOnesStay) {
  const struct {
    double crease;
    std::vector<double> byLevel;  // the creases of the halves after levels 1, 2, 3
    bool cornerStaysAtLevel3;
  } cases[] = {
      {2.0, {1.0, 0.0, 0.0}, false},
      {0.5, {0.0, 0.0, 0.0}, false},
      {-1.0, {-1.0, -1.0, -1.0}, true},
      {3.0, {2.0, 1.0, 0.0}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.crease);
    for (int32_t level = 1; level <= 3; ++level) {
      KvDbSubdividedMesh out;
      ASSERT_TRUE(kvdbSubdivideMesh(kCube, kCubeFaces, kCubeEdges,
                                    std::vector<double>(12, c.crease), origins(12), level, out));
      for (size_t e = 0; e < out.creases.size(); ++e)
        if (out.edgeOrigins[e] > 0) EXPECT_EQ(out.creases[e], c.byLevel[level - 1]) << level;
      // A corner with three sharp edges keeps its place while they are sharp at the step.
      const bool sharpAtLastStep = level == 1 || c.byLevel[level - 2] != 0.0;
      const KvGePoint3d corner = out.vertices[6];
      if (sharpAtLastStep)
        EXPECT_EQ(corner, KvGePoint3d(1, 1, 1)) << level;
      else
        EXPECT_LT(corner.x, 1.0) << level;
      if (level == 3) EXPECT_EQ(corner == KvGePoint3d(1, 1, 1), c.cornerStaysAtLevel3);
    }
  }
}

TEST(SubDivision, BadFacesAreLeftOutAndLevelsBeyondTheBoundGiveNothing) {
  KvDbSubdividedMesh out;
  // A face naming vertex 9 of four, a two-corner face and a count beyond the list.
  const std::vector<KvGePoint3d> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const std::vector<int32_t> faces = {4, 0, 1, 2, 3, 3, 0, 1, 9, 2, 0, 1, 7, 0, 1};
  ASSERT_TRUE(kvdbSubdivideMesh(square, faces, {0, 1, 1, 9}, {0.0, 0.0}, {1, 2}, 1, out));
  EXPECT_EQ(faceCount(out.faceList), 4);
  EXPECT_TRUE(std::all_of(out.faceOrigins.begin(), out.faceOrigins.end(),
                          [](int32_t o) { return o == 0; }));
  // A lone square: its boundary corners (two boundary edges, valence 2) stay.
  EXPECT_EQ(out.vertices[0], KvGePoint3d(0, 0, 0));
  EXPECT_FALSE(kvdbSubdivideMesh(kCube, kCubeFaces, kCubeEdges, {}, {}, 5, out));
  EXPECT_TRUE(out.vertices.empty());
  EXPECT_FALSE(kvdbSubdivideMesh(kCube, kCubeFaces, kCubeEdges, {}, {}, -1, out));
}

TEST(SubDivision, OnlyInteriorCreasesMakeTheirEndsSharp) {
  // A strip of two squares whose shared bottom vertex 1 is lifted off the line of its boundary
  // neighbours 0 and 2, so that the boundary rule moves it.
  const std::vector<KvGePoint3d> strip = {{0, 0, 0}, {1, -0.5, 0.2}, {2, 0, 0},
                                          {2, 1, 0}, {1, 1, 0},        {0, 1, 0}};
  const std::vector<int32_t> faces = {4, 0, 1, 4, 5, 4, 1, 2, 3, 4};
  enum class Rule { kBoundary, kStays };
  const struct {
    const char* name;
    std::vector<int32_t> edges;
    std::vector<double> creases;
    Rule rule;
  } cases[] = {
      {"no crease", {}, {}, Rule::kBoundary},
      // A crease along the boundary adds nothing to the boundary's own sharpness.
      {"crease on a boundary edge", {0, 1}, {1.0}, Rule::kBoundary},
      {"creases on both boundary edges", {0, 1, 1, 2}, {2.0, -1.0}, Rule::kBoundary},
      // A sharp edge meeting the boundary pins the vertex.
      {"crease on the interior edge", {1, 4}, {1.0}, Rule::kStays},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvDbSubdividedMesh out;
    ASSERT_TRUE(kvdbSubdivideMesh(strip, faces, c.edges, c.creases,
                                  origins(c.edges.size() / 2), 1, out));
    const KvGePoint3d p = strip[1];
    KvGePoint3d expected = p;
    if (c.rule == Rule::kBoundary)
      for (const auto get : {&KvGePoint3d::x, &KvGePoint3d::y, &KvGePoint3d::z})
        expected.*get = 0.75 * (p.*get) + 0.125 * (strip[0].*get + strip[2].*get);
    EXPECT_NEAR(out.vertices[1].x, expected.x, 1e-12);
    EXPECT_NEAR(out.vertices[1].y, expected.y, 1e-12);
    EXPECT_NEAR(out.vertices[1].z, expected.z, 1e-12);
  }
}

TEST(SubDivision, AFaceAlongOneEdgeTwiceHasOneSpokeThereAtEveryLevel) {
  // The first face runs from 0 to 1 and back, then from 0 to 2 and back; the second stays at 3
  // for one side. Each edge point has one spoke to its face point however often the face passes
  // it, and the children that pass a spoke twice are smoothed the same way at the next level.
  const std::vector<KvGePoint3d> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  const std::vector<int32_t> faces = {4, 0, 1, 0, 2, 4, 1, 3, 3, 2};
  const struct {
    int32_t level;
    size_t vertices, edges;
    int32_t faces;
  } cases[] = {
      // 4 + 2 face points + 6 edge points; 12 halves and 2 + 4 spokes.
      {1, 12, 18, 8},
      {2, 38, 64, 32},
      {3, 134, 248, 128},
  };
  for (const auto& c : cases) {
    KvDbSubdividedMesh out;
    ASSERT_TRUE(kvdbSubdivideMesh(points, faces, {}, {}, {}, c.level, out)) << c.level;
    EXPECT_EQ(out.vertices.size(), c.vertices) << c.level;
    EXPECT_EQ(out.edges.size(), 2 * c.edges) << c.level;
    EXPECT_EQ(out.creases.size(), c.edges) << c.level;
    EXPECT_EQ(faceCount(out.faceList), c.faces) << c.level;
    // Every side of every face is an edge of the list.
    for (size_t at = 0; at < out.faceList.size(); at += size_t(out.faceList[at]) + 1) {
      const int32_t k = out.faceList[at];
      for (int32_t i = 0; i < k; ++i) {
        const int32_t a = out.faceList[at + 1 + size_t(i)];
        const int32_t b = out.faceList[at + 1 + size_t((i + 1) % k)];
        bool listed = false;
        for (size_t e = 0; e + 1 < out.edges.size() && !listed; e += 2)
          listed = (out.edges[e] == a && out.edges[e + 1] == b) ||
                   (out.edges[e] == b && out.edges[e + 1] == a);
        EXPECT_TRUE(listed) << c.level << ": " << a << "-" << b;
      }
    }
  }
}

}  // namespace kvdbsubdivisiontest

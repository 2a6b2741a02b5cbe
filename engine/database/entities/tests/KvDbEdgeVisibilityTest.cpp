// The edges that 3DFACE and SOLID drawings show and the selection markers they carry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "KvDbEntitiesTestSupport.h"
#include "KvDbFace.h"
#include "KvDbPoint.h"
#include "KvDbRecordingDraw.h"
#include "KvDbSolid.h"
#include "KvGiEdgeData.h"

namespace kvdbedgevisibilitytest {

namespace {

using EdgeVisibility = KvDbEntitiesTest;
using Corners = std::vector<KvGePoint3d>;
using Edge = std::pair<int32_t, int32_t>;

Edge undirected(int32_t a, int32_t b) { return a < b ? Edge{a, b} : Edge{b, a}; }

// How often each edge of the shell is drawn visible, over all its faces.
std::map<Edge, int> visibleCounts(const KvRecordedPrimitive& shell) {
  std::map<Edge, int> counts;
  size_t edge = 0;
  for (size_t at = 0; at < shell.faces.size(); at += size_t(std::abs(shell.faces[at])) + 1) {
    const int32_t n = std::abs(shell.faces[at]);
    for (int32_t i = 0; i < n; ++i, ++edge) {
      const Edge e =
          undirected(shell.faces[at + 1 + size_t(i)], shell.faces[at + 1 + size_t((i + 1) % n)]);
      counts[e] += shell.edgeVisibility.at(edge) != kvgiEdgeInvisible ? 1 : 0;
    }
  }
  return counts;
}

KvRecordedPrimitive drawnSolid(const Corners& corners, double thickness) {
  auto s = KvDbSolid::createInstance();
  for (int i = 0; i < 4; ++i)
    s->putPointAt(i, corners[size_t(i)]);
  s->putThickness(thickness);
  // Seen across its normal the solid is not filled, so the whole shell comes alone.
  KvRecordingViewportDraw draw(KvDbPoint::kStandardDisplay);
  draw.setViewDirection(KvGeVector3d(1, 0, 0));
  s->drawViewport(&draw);
  EXPECT_EQ(draw.primitives().size(), 1u);
  return draw.primitives().at(0);
}

TEST_F(EdgeVisibility, ExtrudedSolidShowsEveryEdgeOnceButItsHiddenOnes) {
  const struct {
    const char* name;
    Corners corners;
    std::set<Edge> hidden;
  } kCases[] = {
      {"square", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {}},
      // Outline 0 1 2 with its side 1-2 (corners 2 to 3) hidden at the bottom and the top.
      {"triangle", {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 0, 0}}, {{1, 2}, {5, 6}}},
      // Sides 1-4 and 2-3 cross: the upright through the crossing point (8, 9) stays hidden.
      {"bow tie across 1-4", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{8, 9}}},
      {"bow tie across 1-2", {{0, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 0}}, {{8, 9}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const KvRecordedPrimitive shell = drawnSolid(c.corners, 2.0);
    ASSERT_FALSE(shell.edgeVisibility.empty());
    for (const auto& [edge, count] : visibleCounts(shell)) {
      SCOPED_TRACE(testing::Message() << edge.first << "-" << edge.second);
      EXPECT_EQ(count, c.hidden.count(edge) ? 0 : 1);
    }
    // Markers name the solid's four edges; the other edges carry none.
    std::set<intptr_t> named;
    for (intptr_t m : shell.edgeMarkers) {
      EXPECT_TRUE(m == -1 || (m >= 1 && m <= 4)) << m;
      if (m != -1) named.insert(m);
    }
    EXPECT_EQ(named, (std::set<intptr_t>{1, 2, 3, 4}));
  }
}

TEST_F(EdgeVisibility, FlatSolidsMarkTheirEdges) {
  // A flat triangle hides its edge from corner 2 to corner 3.
  const KvRecordedPrimitive triangle =
      drawnSolid({{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 0, 0}}, 0.0);
  EXPECT_EQ(triangle.faces, (std::vector<int32_t>{3, 1, 0, 2}));
  EXPECT_EQ(triangle.edgeMarkers, (std::vector<intptr_t>{1, 2, 3}));
  const auto counts = visibleCounts(triangle);
  EXPECT_EQ(counts.at(undirected(1, 2)), 0);
  EXPECT_EQ(counts.at(undirected(0, 1)), 1);
  EXPECT_EQ(counts.at(undirected(0, 2)), 1);
  // A flat quadrilateral shows all its edges, marked 1 to 4 in outline order.
  const KvRecordedPrimitive square = drawnSolid({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, 0.0);
  EXPECT_TRUE(square.edgeVisibility.empty());
  EXPECT_EQ(square.edgeMarkers, (std::vector<intptr_t>{1, 2, 3, 4}));
}

// The face's edges in the mesh's order (rows, then columns) are its edges 1, 3, 4 and 2.
TEST_F(EdgeVisibility, FaceMeshCarriesItsEdgeFlagsUnlessSplframe) {
  const Corners corners = {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 1}};
  const struct {
    const char* name;
    std::vector<int> invisible;
    bool splframe;
    std::vector<int32_t> visibility;
  } kCases[] = {
      {"all visible", {}, false, {1, 1, 1, 1}},
      {"edge 3 hidden", {2}, false, {1, 0, 1, 1}},
      {"edges 1 and 2 hidden", {0, 1}, false, {0, 1, 1, 0}},
      {"edge 4 hidden", {3}, false, {1, 1, 0, 1}},
      {"every edge with SPLFRAME", {0, 1, 2, 3}, true, {1, 1, 1, 1}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    database->assignSPLFRAME(c.splframe);
    auto f = KvDbFace::createInstance();
    for (int i = 0; i < 4; ++i)
      f->setVertexAt(i, corners[size_t(i)]);
    for (int e : c.invisible)
      f->makeEdgeInvisibleAt(e);
    const KvDbObjectId id = add(f.get());
    f = nullptr;
    const auto face = KvDbFace::cast(id.openOrThrow().get());
    KvRecordingWorldDraw draw(KvDbPoint::kStandardDisplay);
    EXPECT_TRUE(face->drawWorld(&draw));
    ASSERT_EQ(draw.primitives().size(), 1u);
    const KvRecordedPrimitive& mesh = draw.primitives()[0];
    EXPECT_EQ(mesh.kind, "mesh");
    EXPECT_EQ(mesh.rows, 2);
    EXPECT_EQ(mesh.columns, 2);
    EXPECT_EQ(mesh.points,
              (std::vector<KvGePoint3d>{corners[0], corners[1], corners[3], corners[2]}));
    EXPECT_EQ(mesh.edgeVisibility, c.visibility);
    EXPECT_EQ(mesh.edgeMarkers, (std::vector<intptr_t>{1, 3, 4, 2}));
  }
}

TEST_F(EdgeVisibility, FaceOutsideADatabaseKeepsItsFlagsAndGivesItsBox) {
  auto f = KvDbFace::createInstance();
  const Corners corners = {{-1, 0, 2}, {3, 0, 0}, {3, 5, 0}, {0, 4, -2}};
  for (int i = 0; i < 4; ++i)
    f->setVertexAt(i, corners[size_t(i)]);
  f->makeEdgeInvisibleAt(1);
  KvRecordingWorldDraw draw(KvDbPoint::kStandardDisplay);
  EXPECT_TRUE(f->drawWorld(&draw));
  ASSERT_EQ(draw.primitives().size(), 1u);
  EXPECT_EQ(draw.primitives()[0].edgeVisibility, (std::vector<int32_t>{1, 1, 1, 0}));
  KvRecordingWorldDraw extents(7);
  EXPECT_TRUE(f->drawWorld(&extents));
  ASSERT_EQ(extents.primitives().size(), 1u);
  EXPECT_EQ(extents.primitives()[0].kind, "extents");
  EXPECT_EQ(extents.primitives()[0].points,
            (std::vector<KvGePoint3d>{KvGePoint3d(-1, 0, -2), KvGePoint3d(3, 5, 2)}));
}

}  // namespace

}  // namespace kvdbedgevisibilitytest

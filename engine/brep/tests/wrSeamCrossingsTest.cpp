// Seam-jumping steps of parameter-space loops registered as crossings of the domain's boundary
// lines: which lines, which sides, where the cuts go and which nodes they add.
#include "wrSeamCrossings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "KvGeCylinder.h"
#include "KvGeParamInterval.h"
#include "KvGeTorus.h"
#include "wrFaceTessellator.h"
#include "wrTestAdapters.h"

namespace wrseamcrossingstest {

namespace {

constexpr double kRegPi = std::numbers::pi;
constexpr double kRegTwoPi = 2.0 * std::numbers::pi;

using RegCylinder = wrtest::SharedAdapter<KvGeCylinder>;
using RegTorus = wrtest::SharedAdapter<KvGeTorus>;

// Height u in [-5, 5], angle v in [0, 2 pi]: closed in v.
std::unique_ptr<RegCylinder> regCylinder() {
  auto s = std::make_unique<RegCylinder>(
      new KvGeCylinder(1.0, KvGePoint3d(), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                       KvGeParamInterval(-5.0, 5.0), 0.0, kRegTwoPi));
  s->jumpV = kRegPi;
  return s;
}

// Tube angle u in [0, 2 pi], angle round the axis v in [-pi, pi]: closed both ways.
std::unique_ptr<RegTorus> regTorus() {
  auto s = std::make_unique<RegTorus>(new KvGeTorus(4.0, 1.0, KvGePoint3d(), KvGeVector3d(0, 0, 1),
                                                    KvGeVector3d(1, 0, 0), 0.0, kRegTwoPi, -kRegPi,
                                                    kRegPi));
  s->jumpU = kRegPi;
  s->jumpV = kRegPi;
  return s;
}

struct RegFace {
  explicit RegFace(wrSurface* s) : tessellator(s, &points, &edges, &nodes) {}
  // A closed loop: the first point is repeated at the end, as the loop preparation leaves it.
  stLoop2d& addLoop(std::vector<KvGePoint2d> pts) {
    KvArray<KvGePoint2d> in;
    for (const KvGePoint2d& p : pts)
      in.pushBack(p);
    if (pts.size() > 1) in.pushBack(pts.front());
    tessellator.setLoop(in, stLoop2d::kCounterClockwise);
    return tessellator.lastLoop();
  }
  KvArray<KvGePoint3d> points;
  wrEdgePool edges;
  wrNodePool nodes;
  wrFaceTessellator tessellator;
};

struct RegExpected {
  int32_t line;
  double position;
  int32_t side;
};

// Every crossing names the node it stands at by its reference, that node lies on the crossing's
// line, and the table holds the crossing's id there; the loop has no step left that jumps
// across the domain other than from an exit node straight to its entry node.
void expectCutAtTheLines(wrSeamCrossings& seams, const wrFaceTessellator& t) {
  for (int32_t l = 0; l < 4; ++l) {
    const wrCrossingList& list = seams.line(l);
    for (const stCrossing& c : list.crossings) {
      if (c.loopIndex < 0) continue;
      const stLoop2d& loop = t.loops[c.loopIndex];
      const int32_t at = c.nodeRef >= 0 ? c.nodeRef : ~c.nodeRef;
      ASSERT_LT(at, loop.nodes.length());
      EXPECT_EQ(loop.nodes[at], c.node);
      EXPECT_EQ(seams.crossingIdAt(c.loopIndex, at), c.id);
      const bool uLine = l == wrSeamCrossings::kUUpper || l == wrSeamCrossings::kULower;
      EXPECT_NEAR(uLine ? c.node->uv.x : c.node->uv.y, list.line, 1e-10);
      EXPECT_NEAR(uLine ? c.node->uv.y : c.node->uv.x, c.position, 1e-10);
    }
  }
  for (int32_t li = 0; li < t.loops.length(); ++li) {
    const stLoop2d& loop = t.loops[li];
    const int32_t n = loop.nodes.length();
    for (int32_t i = 0; i < n; ++i) {
      const KvGePoint2d a = loop.nodes[i]->uv;
      const KvGePoint2d b = loop.nodes[(i + 1) % n]->uv;
      const bool jumps =
          std::fabs(a.x - b.x) > seams.seamJumpU || std::fabs(a.y - b.y) > seams.seamJumpV;
      if (!jumps) continue;
      const int32_t from = seams.crossingIdAt(li, i);
      const int32_t to = seams.crossingIdAt(li, (i + 1) % n);
      EXPECT_NE(from, -1) << "loop " << li << " jumps from node " << i << " without a cut";
      EXPECT_NE(to, -1) << "loop " << li << " jumps to node " << (i + 1) % n << " without a cut";
      if (from >= 0 && to >= 0) EXPECT_NE(from / 1000, to / 1000) << "across, not along a line";
    }
  }
}

void expectCrossings(wrSeamCrossings& seams, const std::vector<RegExpected>& expected) {
  int32_t total = 0;
  for (const RegExpected& e : expected) {
    bool found = false;
    for (const stCrossing& c : seams.line(e.line).crossings)
      found = found || (std::fabs(c.position - e.position) <= 1e-12 && c.side == e.side);
    EXPECT_TRUE(found) << "line " << e.line << " at " << e.position << " side " << e.side;
  }
  for (int32_t l = 0; l < 4; ++l)
    total += seams.line(l).crossings.length();
  EXPECT_EQ(total, int32_t(expected.size()));
}

}  // namespace

TEST(WrSeamCrossings, LinesFromTheBoundedEnvelope) {
  auto cylinder = regCylinder();
  RegFace face(cylinder.get());
  wrSeamCrossings seams(cylinder.get(), &face.points, &face.edges, &face.nodes);
  EXPECT_TRUE(seams.uUpper.present);
  EXPECT_EQ(seams.uUpper.line, 5.0);
  EXPECT_EQ(seams.uLower.line, -5.0);
  EXPECT_EQ(seams.vUpper.line, kRegTwoPi);
  EXPECT_EQ(seams.vLower.line, 0.0);
  EXPECT_EQ(seams.seamJumpV, kRegPi);
  EXPECT_EQ(seams.seamJumpU, std::numeric_limits<double>::infinity());
  EXPECT_EQ(seams.vUpper.idBase, 1000);
  EXPECT_EQ(seams.uUpper.idBase, 2000);
  EXPECT_EQ(seams.vLower.idBase, 3000);
  EXPECT_EQ(seams.uLower.idBase, 4000);
}

// Loops crossing the seam once and twice, each way round, on the cylinder (v lines) and the
// torus (u lines): crossings in pairs on the two lines with the sides of their direction, the
// steps cut by nodes on the lines, split set.
TEST(WrSeamCrossings, JumpsBecomeCrossingPairsCutAtTheLines) {
  struct RegCase {
    const char* name;
    bool torus;
    std::vector<KvGePoint2d> loop;
    std::vector<RegExpected> crossings;
    int32_t nodesAdded;
  };
  using S = wrSeamCrossings;
  const RegCase cases[] = {
      {"cylinder, twice",
       false,
       {{-1, 5.5}, {1, 5.5}, {1, 0.5}, {-1, 0.5}},
       {{S::kVUpper, 1, 1}, {S::kVLower, 1, 1}, {S::kVUpper, -1, -1}, {S::kVLower, -1, -1}},
       4},
      {"cylinder, once down",
       false,
       {{2, 0.5}, {2, 2.5}, {2, 4.5}, {2, 6.0}},
       {{S::kVUpper, 2, 1}, {S::kVLower, 2, 1}},
       2},
      {"cylinder, once up",
       false,
       {{-2, 6.0}, {-2, 4.5}, {-2, 2.5}, {-2, 0.5}},
       {{S::kVLower, -2, -1}, {S::kVUpper, -2, -1}},
       2},
      {"torus, twice across u",
       true,
       {{5.8, -1}, {0.4, -1}, {0.4, 1}, {5.8, 1}},
       {{S::kUUpper, -1, -1}, {S::kULower, -1, -1}, {S::kULower, 1, 1}, {S::kUUpper, 1, 1}},
       4},
  };
  for (const RegCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<wrSurfaceImpl> surface;
    if (c.torus)
      surface = regTorus();
    else
      surface = regCylinder();
    RegFace face(surface.get());
    const int32_t before = face.addLoop(c.loop).nodes.length();
    wrSeamCrossings seams(surface.get(), &face.points, &face.edges, &face.nodes);
    seams.registerLoops(face.tessellator);
    const stLoop2d& loop = face.tessellator.loops[0];
    EXPECT_TRUE(loop.split);
    EXPECT_EQ(loop.nodes.length(), before + c.nodesAdded);
    expectCrossings(seams, c.crossings);
    expectCutAtTheLines(seams, face.tessellator);
    for (const stNode* node : loop.nodes)
      if (node->sample.flags == 8) EXPECT_EQ(node->sample.vertexIndex, -1);
  }
}

// The cuts of a u jump are joined by a graph segment; those of a v jump only when the step
// starts on a v line.
TEST(WrSeamCrossings, CutsAreJoinedAcrossTheDomain) {
  auto torus = regTorus();
  RegFace face(torus.get());
  face.addLoop({{5.8, -1}, {0.4, -1}, {0.4, 1}, {5.8, 1}});
  face.addLoop({{1, kRegPi}, {1, -2.9}, {2, -2.9}, {2, 2.9}});
  wrSeamCrossings seams(torus.get(), &face.points, &face.edges, &face.nodes);
  seams.registerLoops(face.tessellator);
  int withSegments = 0;
  for (const stCrossing& c : seams.uUpper.crossings) {
    ASSERT_EQ(c.node->segmentCount(), 1);
    const stEdge* e = c.node->segmentAt(0);
    const stNode* other = e->other(c.node);
    EXPECT_NEAR(other->uv.x, 0.0, 1e-12) << "joined to its entry on u lower";
    EXPECT_NEAR(other->uv.y, c.node->uv.y, 1e-12);
    ++withSegments;
  }
  EXPECT_EQ(withSegments, 2);
  // The second loop jumps in v twice: from the node on v upper (joined) and from (2, 2.9).
  int joined = 0, apart = 0;
  for (const wrCrossingList* list : {&seams.vUpper, &seams.vLower})
    for (const stCrossing& c : list->crossings)
      (c.node->segmentCount() ? joined : apart)++;
  EXPECT_EQ(joined, 2);
  EXPECT_EQ(apart, 2);
}

// A step from a node on u upper to a node on u lower needs no new node; a step jumping both
// ways only marks the loop; a loop of one node is left alone; a node that already holds a
// crossing gets a new one beside it for the next; unmappable points make no jump.
TEST(WrSeamCrossings, CutsUseNodesOnTheLinesAndSkipWhatCannotCross) {
  auto torus = regTorus();
  {
    RegFace face(torus.get());
    face.addLoop({{kRegTwoPi, 0.5}, {0.0, 0.5}, {2.0, 0.6}, {4.0, 0.7}});
    const int32_t before = face.tessellator.loops[0].nodes.length();
    wrSeamCrossings seams(torus.get(), &face.points, &face.edges, &face.nodes);
    seams.registerLoops(face.tessellator);
    EXPECT_EQ(face.tessellator.loops[0].nodes.length(), before) << "both ends are the cuts";
    ASSERT_EQ(seams.uUpper.crossings.length(), 1);
    EXPECT_EQ(seams.uUpper.crossings[0].nodeRef, ~0);
    ASSERT_EQ(seams.uLower.crossings.length(), 1);
    EXPECT_EQ(seams.uLower.crossings[0].nodeRef, 1);
    expectCutAtTheLines(seams, face.tessellator);
  }
  {
    RegFace face(torus.get());
    face.addLoop({{0.5, 0.5}, {5.9, -2.9}});
    const int32_t before = face.tessellator.loops[0].nodes.length();
    wrSeamCrossings seams(torus.get(), &face.points, &face.edges, &face.nodes);
    seams.registerLoops(face.tessellator);
    EXPECT_TRUE(face.tessellator.loops[0].split);
    EXPECT_EQ(face.tessellator.loops[0].nodes.length(), before);
    EXPECT_EQ(seams.totalCrossings(), 0);
  }
  {
    RegFace face(torus.get());
    stLoop2d& single = face.tessellator.beginLoop();
    single.nodes.pushBack(face.nodes.allocateNode(KvGePoint2d(0.1, 0.1), wrEdgeSample{}));
    single.split = true;
    wrSeamCrossings seams(torus.get(), &face.points, &face.edges, &face.nodes);
    seams.registerLoops(face.tessellator);
    EXPECT_TRUE(face.tessellator.loops[0].split) << "left as it was";
    EXPECT_EQ(seams.totalCrossings(), 0);
  }
  {
    // The node on u upper (index 2 once the first cut is in) receives the entry of the first
    // jump, then leaves by the second.
    RegFace face(torus.get());
    face.addLoop({{0.3, 0.5}, {kRegTwoPi, 0.5}, {0.2, 0.9}, {1.0, 0.9}});
    wrSeamCrossings seams(torus.get(), &face.points, &face.edges, &face.nodes);
    seams.registerLoops(face.tessellator);
    ASSERT_EQ(seams.uUpper.crossings.length(), 2);
    const stCrossing& entry = seams.uUpper.crossings[0];
    const stCrossing& exit = seams.uUpper.crossings[1];
    EXPECT_EQ(entry.nodeRef, 2);
    EXPECT_NE(exit.node, entry.node) << "a second node at the same place";
    EXPECT_EQ(exit.node->uv.x, entry.node->uv.x);
    EXPECT_EQ(exit.node->uv.y, entry.node->uv.y);
    expectCutAtTheLines(seams, face.tessellator);
  }
  {
    const double inf = std::numeric_limits<double>::infinity();
    RegFace face(torus.get());
    face.addLoop({{0.3, 0.5}, {-inf, 0.5}, {5.9, 0.7}, {std::nan(""), 0.2}});
    wrSeamCrossings seams(torus.get(), &face.points, &face.edges, &face.nodes);
    seams.registerLoops(face.tessellator);
    EXPECT_FALSE(face.tessellator.loops[0].split);
    EXPECT_EQ(seams.totalCrossings(), 0);
  }
}

// A cut on the line opposite a node that already stands on a line is the same point of the
// surface as that node: it shares the node's vertex, whichever end of the step the node is. A cut
// between two nodes off the lines is a point of its own.
TEST(WrSeamCrossings, ACutOppositeANodeOnALineSharesItsVertex) {
  struct RegTwinCase {
    const char* name;
    std::vector<KvGePoint2d> loop;
    // The vertex the cut must carry; -1 for a point of its own.
    int32_t expectedVertex;
  };
  const RegTwinCase cases[] = {
      {"step ending on u lower", {{5.8, 0.5}, {0.0, 0.5}, {1.0, 0.9}, {3.0, 0.9}}, 11},
      {"step starting on u upper", {{kRegTwoPi, 0.5}, {0.4, 0.6}, {2.0, 0.9}, {4.0, 0.9}}, 10},
      {"step between nodes off the lines", {{5.8, 0.5}, {0.4, 0.6}, {2.0, 0.9}, {4.0, 0.9}}, -1},
  };
  auto torus = regTorus();
  for (const RegTwinCase& c : cases) {
    SCOPED_TRACE(c.name);
    RegFace face(torus.get());
    stLoop2d& loop = face.addLoop(c.loop);
    // Every node an edge point of its own vertex, 10 + its place.
    for (int32_t i = 0; i < loop.nodes.length(); ++i)
      loop.nodes[i]->sample = wrEdgeSample{10 + i, 0, 0};
    std::vector<const stNode*> original(loop.nodes.begin(), loop.nodes.end());
    wrSeamCrossings seams(torus.get(), &face.points, &face.edges, &face.nodes);
    seams.registerLoops(face.tessellator);
    std::vector<const stNode*> cuts;
    for (const stNode* node : face.tessellator.loops[0].nodes)
      if (std::find(original.begin(), original.end(), node) == original.end())
        cuts.push_back(node);
    const int32_t expectedCuts = c.expectedVertex == -1 ? 2 : 1;
    ASSERT_EQ(int32_t(cuts.size()), expectedCuts);
    for (const stNode* cut : cuts) {
      EXPECT_EQ(cut->sample.vertexIndex, c.expectedVertex);
      EXPECT_EQ(cut->sample.flags, 8);
      if (c.expectedVertex == -1) continue;
      // The twin lies where the vertex's own node lies, across the domain.
      const stNode* twin = original[size_t(c.expectedVertex - 10)];
      EXPECT_NEAR(std::fabs(cut->uv.x - twin->uv.x), kRegTwoPi, 1e-12);
      EXPECT_EQ(cut->uv.y, twin->uv.y);
    }
  }
}

TEST(WrSeamCrossings, FlippingAndSortingTheLines) {
  auto cylinder = regCylinder();
  RegFace face(cylinder.get());
  face.addLoop({{-1, 5.5}, {1, 5.5}, {1, 0.5}, {-1, 0.5}});
  wrSeamCrossings seams(cylinder.get(), &face.points, &face.edges, &face.nodes);
  seams.registerLoops(face.tessellator);
  seams.sortLines();
  ASSERT_EQ(seams.vUpper.crossings.length(), 2);
  EXPECT_EQ(seams.vUpper.crossings[0].position, -1.0);
  EXPECT_EQ(seams.vUpper.crossings[0].side, stCrossing::kExit);
  seams.flipSides();
  EXPECT_EQ(seams.vUpper.crossings[0].side, stCrossing::kEntry);
  EXPECT_EQ(seams.vLower.crossings[1].side, stCrossing::kExit);
}

// Whether the crossings of the lines pair up, from the sides they start and end with: '+' an
// entry, '-' an exit, along the line in this order.
TEST(WrSeamCrossings, LinesConsistentTable) {
  const struct {
    bool checkU, checkV;
    const char* uUpper;
    const char* uLower;
    const char* vUpper;
    const char* vLower;
    bool consistent;
  } rows[] = {
      {false, false, "-+", "-+", "-+", "-+", true},
      {true, false, "+-", "+-", "", "", true},
      {true, false, "-+", "+-", "", "", false},
      {true, false, "", "+", "", "", false},
      {true, false, "+-", "", "-+", "-", true},
      {false, true, "-+", "-", "+-", "", true},
      {false, true, "", "", "+-", "-+", false},
      {false, true, "", "", "+", "", false},
      {true, true, "+-", "+-", "", "", true},
      {true, true, "-+", "-+", "", "", true},
      {true, true, "+-", "-+", "", "", false},
      {true, true, "+-", "+", "", "", false},
      {true, true, "+-", "", "", "", true},
      {true, true, "", "", "-+", "", true},
      {true, true, "", "", "+-", "", false},
      {true, true, "", "", "-+-", "", false},
      {true, true, "", "", "+-", "-", true},
      {true, true, "", "", "", "-+", true},
  };
  auto torus = regTorus();
  for (size_t r = 0; r < std::size(rows); ++r) {
    const auto& row = rows[r];
    RegFace face(torus.get());
    wrSeamCrossings seams(torus.get(), &face.points, &face.edges, &face.nodes);
    const auto fill = [](wrCrossingList& list, const char* sides) {
      for (int32_t i = 0; sides[i]; ++i)
        list.add(double(i), sides[i] == '+' ? stCrossing::kEntry : stCrossing::kExit, 0, i,
                 nullptr);
    };
    fill(seams.uUpper, row.uUpper);
    fill(seams.uLower, row.uLower);
    fill(seams.vUpper, row.vUpper);
    fill(seams.vLower, row.vLower);
    EXPECT_EQ(seams.linesConsistent(row.checkU, row.checkV), row.consistent) << "row " << r;
  }
}

}  // namespace wrseamcrossingstest

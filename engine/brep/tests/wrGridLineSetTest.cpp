// Grid lines as chains of graph edges, their ends on the loops, the crossing of u and v lines,
// and the collapse of grid-line ends into nearby loop nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "KvGeLineSeg2d.h"
#include "KvGePlane.h"
#include "stGraph.h"
#include "wrFaceTessellator.h"
#include "wrGridCrossing.h"
#include "wrGridLineSet.h"
#include "wrTestAdapters.h"

namespace wrgridlinesettest {

namespace {

using GridPlane = wrtest::SharedAdapter<KvGePlane>;

struct GridFace {
  GridFace()
      : plane(new KvGePlane(KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0))),
        tessellator(&plane, &points, &edges, &nodes),
        uLines(edges, nodes),
        vLines(edges, nodes),
        ends(edges, nodes) {}
  // One closed loop through the points, its consecutive nodes joined.
  stLoop2d& loop(const std::vector<KvGePoint2d>& pts, uint32_t flags = stLoop2d::kClockwise) {
    stLoop2d& l = tessellator.beginLoop();
    for (const KvGePoint2d& p : pts)
      l.nodes.pushBack(nodes.allocateNode(p, wrEdgeSample{}));
    l.nodes.pushBack(l.nodes[0]);
    l.flags = flags;
    tessellator.linkLoopEdges();
    return l;
  }
  GridPlane plane;
  KvArray<KvGePoint3d> points;
  wrEdgePool edges;
  wrNodePool nodes;
  wrFaceTessellator tessellator;
  wrGridLineSet uLines, vLines;
  wrGridEndSet ends;
};

KvArray<KvGeLineSeg2d> gridSegments(const std::vector<std::pair<KvGePoint2d, KvGePoint2d>>& s) {
  KvArray<KvGeLineSeg2d> out;
  for (const auto& [a, b] : s)
    out.pushBack(KvGeLineSeg2d(a, b));
  return out;
}

bool gridJoined(const stNode* a, const stNode* b) {
  stEdge* e = nullptr;
  return a->findFanEdgeTo(b, e) && b->fan.contains(e);
}

}  // namespace

TEST(WrGridLineSet, SegmentsGroupIntoLinesByTheirStartCoordinate) {
  struct Row {
    std::vector<double> starts;
    int32_t coordinate;
    std::vector<int32_t> edgesPerLine;
  };
  const Row rows[] = {
      {{1.0, 1.0, 2.0}, 0, {2, 1}},
      {{1.0, 1.0 + 1e-11, 2.0}, 0, {2, 1}},
      {{1.0, 1.0 + 1e-9, 1.0 + 1e-9}, 1, {1, 2}},
      {{3.0}, 1, {1}},
      {{}, 0, {}},
  };
  for (const Row& r : rows) {
    GridFace f;
    std::vector<std::pair<KvGePoint2d, KvGePoint2d>> s;
    for (size_t i = 0; i < r.starts.size(); ++i) {
      const double c = r.starts[i], along = double(i);
      if (r.coordinate == 0)
        s.push_back({{c, along}, {c, along + 0.5}});
      else
        s.push_back({{along, c}, {along + 0.5, c}});
    }
    f.uLines.addSegments(gridSegments(s), r.coordinate);
    ASSERT_EQ(f.uLines.lines.length(), int32_t(r.edgesPerLine.size()));
    int32_t k = 0;
    for (int32_t i = 0; i < f.uLines.lines.length(); ++i) {
      const KvArray<stEdge*>& line = f.uLines.lines[i];
      ASSERT_EQ(line.length(), r.edgesPerLine[size_t(i)]);
      std::vector<const stNode*> distinct;
      for (stEdge* e : line) {
        const auto& [a, b] = s[size_t(k++)];
        EXPECT_TRUE(e->start->uv.isEqualTo(a));
        EXPECT_TRUE(e->end->uv.isEqualTo(b));
        EXPECT_EQ(e->start->sample, wrEdgeSample{});
        EXPECT_TRUE(e->start->fan.contains(e) && e->end->fan.contains(e));
        distinct.push_back(e->start);
        distinct.push_back(e->end);
      }
      // Two new nodes per edge.
      EXPECT_EQ(distinct.size(), size_t(2 * line.length()));
    }
  }
}

TEST(WrGridLineSet, LineEndsTakeTheLoopEdgesOfTheStrokeData) {
  GridFace f;
  stLoop2d& l = f.loop({{0, 0}, {0, 2}, {2, 2}, {2, 0}});
  f.uLines.addSegments(gridSegments({{{1, 0}, {1, 2}}}), 0);
  KvArray<KvGeSegmentPair> data;
  data.pushBack({3, 1});
  data.pushBack({0, 2});  // more data than edges is ignored
  f.ends.addLineEnds(f.tessellator, f.uLines, data);
  ASSERT_EQ(f.ends.ends.length(), 2);
  ASSERT_EQ(f.ends.loopEdges.length(), 2);
  EXPECT_EQ(f.ends.ends[0], f.uLines.lines[0][0]->start);
  EXPECT_EQ(f.ends.ends[1], f.uLines.lines[0][0]->end);
  stEdge* e = nullptr;
  l.nodes[3]->findFanEdgeTo(l.nodes[4], e);
  EXPECT_EQ(f.ends.loopEdges[0], e);
  l.nodes[1]->findFanEdgeTo(l.nodes[2], e);
  EXPECT_EQ(f.ends.loopEdges[1], e);
  // An index past the loops names no edge.
  GridFace g;
  g.loop({{0, 0}, {0, 2}, {2, 2}});
  g.uLines.addSegments(gridSegments({{{1, 0.5}, {1, 1.5}}}), 0);
  KvArray<KvGeSegmentPair> bad;
  bad.pushBack({99, -1});
  g.ends.addLineEnds(g.tessellator, g.uLines, bad);
  EXPECT_EQ(g.ends.loopEdges[0], nullptr);
  EXPECT_EQ(g.ends.loopEdges[1], nullptr);
}

TEST(WrGridLineSet, CollapseTargetFollowsFixedFlagsDistanceAndBlockingNodes) {
  // The end S at (1, 0.1) lies on the loop edge from X (0, 0) to Y (3, 0); its grid line runs up to
  // N at (1, 2).
  struct Row {
    int32_t flagsX, flagsY;
    bool blockNear;
    int expected;  // 0: X, 1: Y, -1: none
  };
  const Row rows[] = {
      {0, 0, false, 0},
      {1, 0, false, 1},
      {0, 1, false, 0},
      {1, 1, false, -1},
      {0, 0, true, 1},
      // A fixed end is still the second candidate.
      {0, 1, true, 1},
  };
  for (const Row& r : rows) {
    GridFace f;
    std::vector<KvGePoint2d> pts = {{0, 0}, {3, 0}, {3, 3}, {0, 3}};
    if (r.blockNear) pts.insert(pts.begin() + 1, KvGePoint2d(0.2, 0.0));
    stLoop2d& l = f.loop(pts);
    if (r.blockNear) {
      // A loop node inside the triangle towards X (moved there after linking).
      l.nodes[1]->uv = KvGePoint2d(0.5, 0.3);
    }
    stNode* x = l.nodes[0];
    stNode* y = l.nodes[r.blockNear ? 2 : 1];
    x->sample.flags = r.flagsX;
    y->sample.flags = r.flagsY;
    f.uLines.addSegments(gridSegments({{{1, 0.1}, {1, 2}}}), 0);
    stEdge* loopEdge = f.edges.allocate();
    loopEdge->set(x, y, stEdge::kBoundary);
    stNode* s = f.uLines.lines[0][0]->start;
    stNode* t = f.ends.collapseTarget(f.tessellator.loops, s, loopEdge);
    stNode* want = r.expected == 0 ? x : r.expected == 1 ? y : nullptr;
    EXPECT_EQ(t, want) << r.flagsX << r.flagsY << r.blockNear;
  }
}

TEST(WrGridLineSet, CollapseMovesLineEndsOntoLoopNodes) {
  GridFace f;
  stLoop2d& l = f.loop({{0, 0}, {1, 0}, {2, 0}, {2, 2}, {1, 2}, {0, 2}});
  // The grid line u = 1.05 ends just beside the loop nodes (1, 0) and (1, 2).
  f.uLines.addSegments(gridSegments({{{1.05, 0}, {1.05, 2}}}), 0);
  KvArray<KvGeSegmentPair> data;
  data.pushBack({1, 4});  // edges (1,0)-(2,0) and (1,2)-(0,2)
  f.ends.addLineEnds(f.tessellator, f.uLines, data);
  stNode* s0 = f.ends.ends[0];
  stNode* s1 = f.ends.ends[1];
  const int32_t merged = f.ends.collapseEnds(f.tessellator.loops, 1e-8);
  EXPECT_EQ(merged, 2);
  EXPECT_TRUE(s0->released && s1->released);
  EXPECT_TRUE(s0->fan.isEmpty() && s1->fan.isEmpty());
  // The line now joins the two loop nodes directly.
  EXPECT_TRUE(gridJoined(l.nodes[1], l.nodes[4]));
  stEdge* e = nullptr;
  l.nodes[1]->findFanEdgeTo(l.nodes[4], e);
  EXPECT_TRUE(e->rerouted);
  EXPECT_EQ(l.nodes[1]->fan.length(), 3);
  EXPECT_EQ(l.nodes[4]->fan.length(), 3);
}

TEST(WrGridLineSet, EndWithoutTargetKeepsItsPlaceAndLosesItsFirstEdge) {
  GridFace f;
  stLoop2d& l = f.loop({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
  l.nodes[0]->sample.flags = 1;
  l.nodes[1]->sample.flags = 1;
  f.uLines.addSegments(gridSegments({{{1, 0}, {1, 1}}, {{1, 1}, {1, 2}}}), 0);
  KvArray<KvGeSegmentPair> data;
  data.pushBack({0, -1});
  data.pushBack({-1, 2});
  f.ends.addLineEnds(f.tessellator, f.uLines, data);
  stNode* s = f.ends.ends[0];
  stEdge* first = s->fanAt(0);
  stNode* n = first->other(s);
  f.ends.collapseEnds(f.tessellator.loops, 1e-8);
  EXPECT_TRUE(s->uv.isEqualTo(KvGePoint2d(1, 0)));
  EXPECT_TRUE(s->fan.isEmpty());
  EXPECT_TRUE(first->rerouted);
  EXPECT_FALSE(n->fan.contains(first));
}

TEST(WrGridLineSet, CrossingSplitsStrokesAndSharesOneNodePerCrossing) {
  GridFace f;
  // u lines at 1 and 2 over v in [0, 3]; v lines at 0 (through the strokes' lower ends), 1, 2 and
  // 3 (through their upper ends).
  f.uLines.addSegments(gridSegments({{{1, 0}, {1, 3}}, {{2, 0}, {2, 3}}}), 0);
  f.vLines.addSegments(
      gridSegments({{{0, 0}, {3, 0}}, {{0, 1}, {3, 1}}, {{0, 2}, {3, 2}}, {{0, 3}, {3, 3}}}), 1);
  stNode* lower1 = f.uLines.lines[0][0]->start;
  stNode* upper1 = f.uLines.lines[0][0]->end;
  KvArray<KvArray<stNode*>> crossings;
  crossGridLines(crossings, f.uLines, f.vLines, f.ends, f.edges, f.nodes, f.tessellator);
  ASSERT_EQ(crossings.length(), 2);
  for (const KvArray<stNode*>& row : crossings)
    ASSERT_EQ(row.length(), 4);
  // The lower end is recorded as the crossing, the upper end not from this stroke.
  EXPECT_EQ(crossings[0][0], lower1);
  EXPECT_NE(crossings[0][3], upper1);
  for (int32_t i = 0; i < 2; ++i)
    for (int32_t j = 1; j < 3; ++j) {
      stNode* c = crossings[i][j];
      ASSERT_NE(c, nullptr);
      EXPECT_TRUE(c->uv.isEqualTo(KvGePoint2d(1.0 + i, double(j))));
      // Four edges meet at an inner crossing: up, down, left, right.
      EXPECT_EQ(c->fan.length(), 4) << i << "," << j;
    }
  // The u stroke of line 0 is now three edges in a chain from bottom to top.
  const stNode* at = lower1;
  for (int32_t j = 1; j <= 3; ++j) {
    const stNode* next = j < 3 ? crossings[0][j] : upper1;
    EXPECT_TRUE(gridJoined(at, next)) << "piece " << j;
    at = next;
  }
  EXPECT_FALSE(gridJoined(lower1, upper1));
  // Every crossing node is one node: the v pass reused the u pass's.
  for (int32_t j = 1; j < 3; ++j)
    EXPECT_TRUE(gridJoined(crossings[0][j], crossings[1][j]));
}

// Before crossing, the pools are told how many records the crossing takes: one node per crossing
// of a u line with a v line, and (nV + 1)(nU - 1) + (nU + 1)(nV - 1) edges, so that each comes
// from one chunk; a pool already asked for more keeps its size.
TEST(WrGridLineSet, CrossingRaisesThePoolsToTheRecordsItTakes) {
  const struct {
    int32_t nU, nV;
    int32_t nodesBefore, edgesBefore;
    int32_t nodes, edges;
  } rows[] = {
      {10, 12, 0, 0, 120, 13 * 9 + 11 * 11},
      {10, 12, 500, 700, 500, 700},
      {10, 0, 0, 0, 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.nU << " x " << row.nV);
    GridFace f;
    KvArray<KvGeLineSeg2d> u, v;
    for (int32_t i = 0; i < row.nU; ++i)
      u.pushBack(KvGeLineSeg2d(KvGePoint2d(i + 0.5, 0), KvGePoint2d(i + 0.5, 20)));
    for (int32_t j = 0; j < row.nV; ++j)
      v.pushBack(KvGeLineSeg2d(KvGePoint2d(0, j + 0.5), KvGePoint2d(20, j + 0.5)));
    f.uLines.addSegments(u, 0);
    f.vLines.addSegments(v, 1);
    f.nodes.raiseNextCapacity(row.nodesBefore);
    f.edges.raiseNextCapacity(row.edgesBefore);
    const int32_t nodesAsked = std::max(f.nodes.nextCapacity(), row.nodes);
    const int32_t edgesAsked = std::max(f.edges.nextCapacity(), row.edges);
    const size_t nodeChunks = f.nodes.chunks().size(), edgeChunks = f.edges.chunks().size();
    KvArray<KvArray<stNode*>> crossings;
    crossGridLines(crossings, f.uLines, f.vLines, f.ends, f.edges, f.nodes, f.tessellator);
    // The next chunk each pool made has the size asked for.
    auto chunkAfter = [](const auto& pool, size_t before) {
      auto it = pool.chunks().begin();
      std::advance(it, before);
      return it == pool.chunks().end() ? -1 : it->size;
    };
    if (row.nV == 0) {
      EXPECT_EQ(f.nodes.nextCapacity(), nodesAsked) << "no crossing, no new size";
      continue;
    }
    EXPECT_EQ(chunkAfter(f.nodes, nodeChunks), nodesAsked);
    EXPECT_EQ(chunkAfter(f.edges, edgeChunks), edgesAsked);
    EXPECT_EQ(f.nodes.chunks().size(), nodeChunks + 1) << "every crossing node from one chunk";
  }
}

TEST(WrGridLineSet, HugeCrossingTableIsRefused) {
  GridFace f;
  KvArray<KvGeLineSeg2d> u, v;
  for (int i = 0; i < 20000; ++i) {
    u.pushBack(KvGeLineSeg2d(KvGePoint2d(i, 0), KvGePoint2d(i, 1)));
    v.pushBack(KvGeLineSeg2d(KvGePoint2d(0, i), KvGePoint2d(1, i)));
  }
  f.uLines.addSegments(u, 0);
  f.vLines.addSegments(v, 1);
  KvArray<KvArray<stNode*>> crossings;
  EXPECT_THROW(
      crossGridLines(crossings, f.uLines, f.vLines, f.ends, f.edges, f.nodes, f.tessellator),
      KvError);
}

TEST(WrGridLineSet, CollapsedLineSlidesAlongEdgesOfItsDirection) {
  // The end S moves onto T; its line to O then points along T's edge to D1, which continues to D2:
  // the line slides to D2 and joins D2 to O.
  GridFace f;
  const wrEdgeSample tag;
  stNode* t = f.nodes.allocateNode(KvGePoint2d(3, 0), tag);
  stNode* d1 = f.nodes.allocateNode(KvGePoint2d(2, 0), tag);
  stNode* d2 = f.nodes.allocateNode(KvGePoint2d(1, 0), tag);
  stNode* o = f.nodes.allocateNode(KvGePoint2d(0, 0), tag);
  stNode* s = f.nodes.allocateNode(KvGePoint2d(3, 0.001), tag);
  stNode* far = f.nodes.allocateNode(KvGePoint2d(9, 0), tag);
  f.edges.allocate()->connect(t, d1, 0);
  f.edges.allocate()->connect(d1, d2, 0);
  stEdge* l = f.edges.allocate();
  l->connect(s, o, 0);
  stEdge* loopEdge = f.edges.allocate();
  loopEdge->connect(t, far, stEdge::kBoundary);
  f.ends.ends.pushBack(s);
  f.ends.loopEdges.pushBack(loopEdge);
  EXPECT_EQ(f.ends.collapseEnds(f.tessellator.loops, 1e-8), 1);
  EXPECT_TRUE(l->hasEnd(d2) && l->hasEnd(o));
  EXPECT_TRUE(d2->fan.contains(l) && o->fan.contains(l));
  EXPECT_FALSE(t->fan.contains(l) || d1->fan.contains(l));
  EXPECT_TRUE(s->released);
}

TEST(WrGridLineSet, SlideRoundACycleOfCoincidentNodesEnds) {
  // Three nodes at one position joined in a cycle: every edge of the cycle has the line's
  // direction at its start, so an unbounded slide would go round for ever.
  GridFace f;
  const wrEdgeSample tag;
  stNode* a = f.nodes.allocateNode(KvGePoint2d(1, 0), tag);
  stNode* b = f.nodes.allocateNode(KvGePoint2d(1, 0), tag);
  stNode* c = f.nodes.allocateNode(KvGePoint2d(1, 0), tag);
  stNode* o = f.nodes.allocateNode(KvGePoint2d(0, 0), tag);
  stNode* s = f.nodes.allocateNode(KvGePoint2d(1, 0.001), tag);
  stNode* far = f.nodes.allocateNode(KvGePoint2d(9, 0), tag);
  for (auto [p, q] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}})
    f.edges.allocate()->connect(p, q, 0);
  stEdge* l = f.edges.allocate();
  l->connect(s, o, 0);
  stEdge* loopEdge = f.edges.allocate();
  loopEdge->set(a, far, stEdge::kBoundary);
  f.ends.ends.pushBack(s);
  f.ends.loopEdges.pushBack(loopEdge);
  f.ends.collapseEnds(f.tessellator.loops, 1e-8);
  // The line leaves the graph; the cycle stays as it was.
  EXPECT_FALSE(o->fan.contains(l));
  EXPECT_FALSE(a->fan.contains(l) || b->fan.contains(l) || c->fan.contains(l));
  EXPECT_TRUE(l->rerouted);
  EXPECT_EQ(a->fan.length(), 2);
  EXPECT_EQ(b->fan.length(), 2);
  EXPECT_EQ(c->fan.length(), 2);
}

TEST(WrGridLineSet, HostileGridCoordinatesEndQuickly) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  GridFace f;
  f.loop({{0, 0}, {0, 2}, {2, 2}, {2, 0}});
  f.uLines.addSegments(gridSegments({{{nan, 0}, {nan, 1}},
                                     {{1, 0}, {1, 2}},
                                     {{1, -inf}, {1, inf}},
                                     {{1e300, 0}, {1e300, 1e300}}}),
                       0);
  f.vLines.addSegments(
      gridSegments(
          {{{0, nan}, {1, nan}}, {{0, 1}, {2, 1}}, {{-inf, 1}, {inf, 1}}, {{0, 1}, {0, 1}}}),
      1);
  KvArray<KvGeSegmentPair> data;
  for (int i = 0; i < 4; ++i)
    data.pushBack({i, i + 1});
  f.ends.addLineEnds(f.tessellator, f.uLines, data);
  f.ends.addLineEnds(f.tessellator, f.vLines, data);
  KvArray<KvArray<stNode*>> crossings;
  crossGridLines(crossings, f.uLines, f.vLines, f.ends, f.edges, f.nodes, f.tessellator);
  EXPECT_EQ(crossings.length(), f.uLines.lines.length());
  // The crossing of the finite strokes u = 1 and v = 1 is there.
  bool found = false;
  for (const KvArray<stNode*>& row : crossings)
    for (const stNode* n : row)
      if (n != nullptr && n->uv.isEqualTo(KvGePoint2d(1, 1))) found = true;
  EXPECT_TRUE(found);
}


// Each v line against the strokes of one u line at u = 1: an end within 1e-10 of the v line is
// the crossing only when it is the stroke's lower end (by v, whichever way the stroke runs), a v
// line outside a stroke crosses nothing, and a v line that meets the u line only in the v pass
// still gets a plain node at (u, v).
TEST(WrGridLineSet, CrossingTakesLowerEndsOnlyAndPlacesNewNodesOnBothLines) {
  enum Kind { kNone, kLowerOf, kNew };
  struct Expect {
    Kind kind;
    int32_t stroke;  // the u-line stroke whose lower end is the crossing (kLowerOf)
    double v;        // the new node's v (kNew)
  };
  struct Case {
    const char* name;
    std::vector<std::pair<KvGePoint2d, KvGePoint2d>> uStrokes, vStrokes;
    std::vector<Expect> expected;  // one per v line
    std::vector<bool> split;       // per u-line stroke as given: cut somewhere
  };
  const double tiny = 5e-11;
  const std::vector<Case> cases = {
      {"lower end within the tolerance",
       {{{1, 0}, {1, 2}}},
       {{{5, tiny}, {6, tiny}}},
       {{kLowerOf, 0, 0}},
       {false}},
      {"upper end left to the next stroke",
       {{{1, 0}, {1, 1}}, {{1, 1}, {1, 2}}},
       {{{5, 1 - tiny}, {6, 1 - tiny}}},
       {{kLowerOf, 1, 0}},
       {false, false}},
      {"below, beyond and just past the upper end",
       {{{1, 0}, {1, 2}}},
       {{{5, -1}, {6, -1}}, {{5, 2 + tiny}, {6, 2 + tiny}}, {{5, 3}, {6, 3}}},
       {{kNone, 0, 0}, {kNone, 0, 0}, {kNone, 0, 0}},
       {false}},
      {"a stroke split goes on above the crossing",
       {{{1, 0}, {1, 2}}},
       {{{5, 1}, {6, 1}}},
       {{kNew, 0, 1}},
       {true}},
      {"a stroke running down is ordered by v",
       {{{1, 2}, {1, 0}}},
       {{{5, 1}, {6, 1}}},
       {{kNew, 0, 1}},
       {true}},
      {"found by the v pass alone",
       {{{1, 5}, {1, 6}}},
       {{{0, 1}, {3, 1}}},
       {{kNew, 0, 1}},
       {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GridFace f;
    f.uLines.addSegments(gridSegments(c.uStrokes), 0);
    f.vLines.addSegments(gridSegments(c.vStrokes), 1);
    ASSERT_EQ(f.uLines.lines.length(), 1);
    ASSERT_EQ(f.vLines.lines.length(), int32_t(c.expected.size()));
    std::vector<std::pair<stNode*, stNode*>> ends;
    for (stEdge* e : f.uLines.lines[0])
      ends.push_back({e->start, e->end});
    KvArray<KvArray<stNode*>> crossings;
    crossGridLines(crossings, f.uLines, f.vLines, f.ends, f.edges, f.nodes, f.tessellator);
    ASSERT_EQ(crossings.length(), 1);
    ASSERT_EQ(crossings[0].length(), int32_t(c.expected.size()));
    for (size_t j = 0; j < c.expected.size(); ++j) {
      const Expect& x = c.expected[j];
      stNode* cell = crossings[0][int32_t(j)];
      if (x.kind == kNone) {
        EXPECT_EQ(cell, nullptr) << j;
      } else if (x.kind == kLowerOf) {
        const auto& [a, b] = ends[size_t(x.stroke)];
        EXPECT_EQ(cell, a->uv.y <= b->uv.y ? a : b) << j;
      } else {
        ASSERT_NE(cell, nullptr) << j;
        for (const auto& [a, b] : ends)
          EXPECT_TRUE(cell != a && cell != b) << j;
        EXPECT_TRUE(cell->uv.isEqualTo(KvGePoint2d(1, x.v))) << j;
        EXPECT_EQ(cell->sample, wrEdgeSample()) << "no output vertex";
        // Where the u pass split a stroke, the piece above the crossing stands in the line.
        for (size_t s = 0; s < ends.size(); ++s) {
          if (!c.split[s]) continue;
          stNode* hi = ends[s].first->uv.y > ends[s].second->uv.y ? ends[s].first : ends[s].second;
          const stEdge* piece = f.uLines.lines[0][int32_t(s)];
          EXPECT_TRUE((piece->start == cell && piece->end == hi) ||
                      (piece->start == hi && piece->end == cell));
        }
      }
    }
    for (size_t s = 0; s < ends.size(); ++s)
      EXPECT_EQ(!gridJoined(ends[s].first, ends[s].second), bool(c.split[s])) << "stroke " << s;
  }
}

// What the crossing returns is the count of grid-line ends merged into the loops.
TEST(WrGridLineSet, CrossingReturnsTheEndsMergedIntoTheLoops) {
  GridFace f;
  f.loop({{0, 0}, {1, 0}, {2, 0}, {2, 2}, {1, 2}, {0, 2}});
  f.uLines.addSegments(gridSegments({{{1.05, 0}, {1.05, 2}}}), 0);
  KvArray<KvGeSegmentPair> data;
  data.pushBack({1, 4});
  f.ends.addLineEnds(f.tessellator, f.uLines, data);
  KvArray<KvArray<stNode*>> crossings;
  EXPECT_EQ(
      crossGridLines(crossings, f.uLines, f.vLines, f.ends, f.edges, f.nodes, f.tessellator), 2);
  EXPECT_EQ(crossings.length(), 1);
  EXPECT_TRUE(crossings[0].isEmpty());
}

}  // namespace wrgridlinesettest

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "KvMdBooleanBodyModifier.h"
#include "KvMdSplitPairFixture.h"
#include "KvMdTopology.h"

namespace kvmdtransitiondatatest {
namespace {

using kvmdsplitpair::SplitPair;
using kvmdtest::PolygonFace;

SplitPair cornerPair() {
  return SplitPair(kvmdsplitpair::cornerSplitBoxFaces(false),
                   kvmdsplitpair::cornerSplitBoxFaces(true), kvmdsplitpair::solidSettings(), false);
}

// Body i's edge along the cut from (2, 1, 1) to (2, 2, 1).
KvMdEdge* cutEdge(SplitPair& pair, int i) {
  return kvmdsplitpair::edgeBetween(pair.body(i), KvGePoint3d(2, 1, 1), KvGePoint3d(2, 2, 1));
}

TEST(KvMdTransitionData, BodyZeroTakesOverTheKeptMarkOfAnIntersectionEdge) {
  struct HandoverCase {
    const char* name;
    bool kept[2];
    // The slot of body 0's edge whose coedge is kept, or -1.
    int keptSlot;
    bool keptAfter[2];
    bool transition;
    // Whether the edge is a transition edge already before the stage.
    bool alreadyTransition = false;
  };
  const std::vector<HandoverCase> cases = {
      {"only body 1 keeps it", {false, true}, -1, {true, false}, true},
      {"body 1 keeps it, body 0 keeps a face at it", {false, true}, 0, {true, false}, false},
      {"body 1 keeps it, body 0 keeps the face of slot 1", {false, true}, 1, {true, false}, false},
      {"only body 1 keeps it, listed already", {false, true}, -1, {true, false}, true, true},
      {"both keep it", {true, true}, -1, {true, true}, false},
      {"neither keeps it", {false, false}, -1, {false, false}, false},
      {"only body 0 keeps it", {true, false}, -1, {true, false}, false},
  };
  for (const HandoverCase& c : cases) {
    SCOPED_TRACE(c.name);
    SplitPair pair = cornerPair();
    pair.findComponents();
    KvMdEdge* edges[2] = {cutEdge(pair, 0), cutEdge(pair, 1)};
    ASSERT_TRUE(edges[0] && edges[1]);
    for (int b = 0; b < 2; ++b)
      pair.modifier(b).m_keptEdges[edges[b]] = c.kept[b];
    if (c.keptSlot >= 0) {
      KvMdCoedge* coedge = edges[0]->copairs[0][c.keptSlot];
      ASSERT_NE(coedge, nullptr);
      pair.modifier(0).m_keptCoedges[coedge] = true;
    }
    pair.modifier(0).m_transitionEdges.clear();
    if (c.alreadyTransition) pair.modifier(0).m_transitionEdges.append(edges[0]);
    pair.modifier(0).prepareTransitionData();
    for (int b = 0; b < 2; ++b)
      EXPECT_EQ(pair.modifier(b).m_keptEdges.valueOr(edges[b]), c.keptAfter[b]) << "body " << b;
    int listed = 0;
    for (KvMdEdge* edge : pair.modifier(0).m_transitionEdges)
      if (edge == edges[0]) ++listed;
    EXPECT_EQ(listed, c.transition ? 1 : 0);
  }
}

TEST(KvMdTransitionData, BodyOneKeepsAVertexAtAGraphPointOnlyWithAllItsEdges) {
  // (2, 2, 1) is a graph point on the edge x = y = 2 of body 0 and inside the face z = 1 of
  // body 1, with four edges in body 0 and two in body 1; (2, 1, 1) one on an edge of body 1,
  // with four edges there; (0, 0, 0) and (3, 3, 3) are corners no graph point touches, with
  // three edges.
  struct VertexCase {
    int body;
    KvGePoint3d point;
    int keptEdges;
    bool before;
    bool after;
  };
  const std::vector<VertexCase> cases = {
      {0, KvGePoint3d(2, 2, 1), 2, false, true},  {0, KvGePoint3d(2, 2, 1), 1, false, true},
      {0, KvGePoint3d(2, 2, 1), 0, false, false}, {0, KvGePoint3d(2, 2, 1), 0, true, true},
      {1, KvGePoint3d(2, 2, 1), 1, false, false}, {1, KvGePoint3d(2, 2, 1), 2, false, true},
      {1, KvGePoint3d(2, 1, 1), 3, false, false}, {1, KvGePoint3d(2, 1, 1), 4, false, true},
      {1, KvGePoint3d(3, 3, 3), 1, false, true},  {1, KvGePoint3d(3, 3, 3), 0, true, true},
      {0, KvGePoint3d(0, 0, 0), 3, false, true},
  };
  for (const VertexCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "body " << c.body << " (" << c.point.x << " " << c.point.y
                                    << " " << c.point.z << ") " << c.keptEdges);
    SplitPair pair = cornerPair();
    pair.findComponents();
    KvMdBooleanBodyModifier& m = pair.modifier(c.body);
    KvMdVertex* vertex = kvmdsplitpair::vertexAt(pair.body(c.body), c.point);
    ASSERT_NE(vertex, nullptr);
    ASSERT_GE(vertex->incidentEdges.length(), c.keptEdges);
    for (int k = 0; k < c.keptEdges; ++k)
      m.m_keptEdges[vertex->incidentEdges[k]] = true;
    m.m_keptVertices[vertex] = c.before;
    m.prepareTransitionData();
    EXPECT_EQ(m.m_keptVertices.valueOr(vertex), c.after);
  }
}

std::set<std::string> pointsOf(const KvMdBooleanBodyModifier& m) {
  std::set<std::string> points;
  for (const auto& entry : m.m_keptVertices)
    if (entry.value)
      points.insert(std::to_string(int(entry.key->point.x)) +
                    std::to_string(int(entry.key->point.y)) +
                    std::to_string(int(entry.key->point.z)));
  return points;
}

TEST(KvMdTransitionData, TheResultTakesTheKeptFacesAndItsVerticesFromBothBodies) {
  // Union, subtraction and intersection of [0, 2]^3 and [1, 3]^3. Along the cuts both bodies
  // keep body 0's edges. Vertices as "xyz".
  struct ChainCase {
    int32_t operation;
    int keptFaces[2];
    std::set<std::string> vertices[2];
  };
  const std::set<std::string> cuts = {"211", "121", "112", "221", "212", "122"};
  auto with = [](std::set<std::string> a, const std::set<std::string>& b) {
    a.insert(b.begin(), b.end());
    return a;
  };
  const std::set<std::string> lowCorners = {"000", "200", "020", "002", "220", "202", "022"};
  const std::set<std::string> highCorners = {"333", "133", "313", "331", "113", "131", "311"};
  const std::vector<ChainCase> cases = {
      {0, {6, 6}, {with(lowCorners, cuts), highCorners}},
      {1, {6, 3}, {with(lowCorners, cuts), {"111"}}},
      {2, {3, 3}, {with({"222"}, cuts), {"111"}}},
  };
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.operation);
    SplitPair pair = cornerPair();
    pair.findComponents();
    pair.select(c.operation);
    std::vector<KvMdFace*> kept[2];
    for (int b = 0; b < 2; ++b)
      for (KvMdFace* face : pair.modifier(b).m_faces)
        if (pair.modifier(b).m_keptFaces.valueOr(face)) kept[b].push_back(face);
    // Each face's loops with their coedges, as they were before the stage cut any loose.
    std::vector<std::vector<std::pair<KvMdLoop*, std::vector<KvMdCoedge*>>>> loopsBefore[2];
    for (int b = 0; b < 2; ++b)
      for (KvMdFace* face : pair.modifier(b).m_faces) {
        loopsBefore[b].emplace_back();
        for (KvMdLoop* loop : face->loops)
          loopsBefore[b].back().emplace_back(
              loop, std::vector<KvMdCoedge*>(loop->coedges.begin(), loop->coedges.end()));
      }
    kvmdsplitpair::TraceCapture trace;
    pair.prepareTransitions();
    EXPECT_EQ(trace.scopes("prepareTransitionData"), std::make_pair(2, 2));
    for (int b = 0; b < 2; ++b) {
      SCOPED_TRACE(b);
      KvMdBooleanBodyModifier& m = pair.modifier(b);
      ASSERT_EQ(int(kept[b].size()), c.keptFaces[b]);
      // What is not kept is cut loose from the body, its loops and coedges from each other.
      const KvArray<KvMdFace*> left = pair.body(b).collectFaces();
      EXPECT_EQ(std::vector<KvMdFace*>(left.begin(), left.end()), kept[b]);
      for (int32_t f = 0; f < m.m_faces.length(); ++f) {
        KvMdFace* face = m.m_faces[f];
        if (m.m_keptFaces.valueOr(face)) {
          EXPECT_FALSE(face->loops.isEmpty());
          continue;
        }
        EXPECT_EQ(face->shell, nullptr);
        EXPECT_TRUE(face->loops.isEmpty());
        for (const auto& [loop, coedges] : loopsBefore[b][f]) {
          EXPECT_EQ(loop->face, nullptr);
          EXPECT_TRUE(loop->coedges.isEmpty());
          for (KvMdCoedge* coedge : coedges) {
            EXPECT_EQ(coedge->loop, nullptr);
            EXPECT_EQ(coedge->edge, nullptr);
          }
        }
      }
      for (const KvMdPtrHashMap::Pair& entry : m.m_curveEdges.pairs()) {
        const auto* edge = static_cast<const KvMdEdge*>(entry.value);
        EXPECT_EQ(m.m_keptEdges.valueOr(edge), b == 0);
        EXPECT_EQ(m.m_transitionEdges.contains(const_cast<KvMdEdge*>(edge)), true);
      }
      EXPECT_EQ(pointsOf(m), c.vertices[b]);
    }
  }
}

TEST(KvMdTransitionData, ABodyThatKeepsEverythingKeepsItsTopology) {
  SplitPair pair(kvmdtest::boxPolygonFaces(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 1, 1)),
                 kvmdtest::boxPolygonFaces(KvGePoint3d(3, 0, 0), KvGePoint3d(4, 1, 1)),
                 kvmdsplitpair::solidSettings(), false);
  pair.findComponents();
  pair.select(0);
  pair.prepareTransitions();
  for (int b = 0; b < 2; ++b) {
    EXPECT_EQ(pair.body(b).collectFaces().length(), 6);
    EXPECT_EQ(pair.body(b).collectCoedges().length(), 24);
    EXPECT_TRUE(pair.modifier(b).m_transitionEdges.isEmpty());
    for (const auto& entry : pair.modifier(b).m_keptVertices)
      EXPECT_TRUE(entry.value);
  }
}

// What the stages decided, by storage indices: a run on equal bodies must give the same.
std::vector<int32_t> decisions(SplitPair& pair) {
  std::vector<int32_t> out;
  for (int b = 0; b < 2; ++b) {
    const KvMdBooleanBodyModifier& m = pair.modifier(b);
    for (const KvMdFaceComponent& record : m.m_shellComponents) {
      out.push_back(record.state);
      for (const KvMdFace* face : record.faces)
        out.push_back(face->index);
      for (const KvMdEdge* edge : record.boundaryEdges)
        out.push_back(edge->index);
    }
    for (const KvMdEdge* edge : m.m_edges)
      out.push_back(edge->index);
    for (const KvMdEdge* edge : m.m_transitionEdges)
      out.push_back(edge->index);
    for (const auto& entry : m.m_keptVertices)
      out.push_back(entry.value ? entry.key->index : -1);
    for (const auto& entry : m.m_keptEdges)
      out.push_back(entry.value ? entry.key->index : -1);
  }
  return out;
}

TEST(KvMdTransitionData, RepeatedRunsDecideAlike) {
  for (int32_t operation = 0; operation < 3; ++operation) {
    SCOPED_TRACE(operation);
    std::vector<int32_t> first;
    // Allocations between the runs put the second run's elements at other addresses.
    std::vector<std::unique_ptr<char[]>> spacers;
    for (int run = 0; run < 3; ++run) {
      for (int k = 0; k < 40; ++k)
        spacers.push_back(std::make_unique<char[]>(64 + 48 * k));
      SplitPair pair = cornerPair();
      pair.findComponents();
      pair.select(operation);
      pair.prepareTransitions();
      const std::vector<int32_t> now = decisions(pair);
      if (run == 0)
        first = now;
      else
        EXPECT_EQ(now, first);
    }
  }
}

}  // namespace
}  // namespace kvmdtransitiondatatest

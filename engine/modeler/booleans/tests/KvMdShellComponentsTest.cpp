#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "KvMdBooleanBodyModifier.h"
#include "KvMdSplitPairFixture.h"
#include "KvMdTopology.h"

namespace kvmdshellcomponentstest {
namespace {

using kvmdsplitpair::Segment;
using kvmdsplitpair::SplitPair;

std::set<const KvMdEdge*> edgeSet(const KvArray<KvMdEdge*>& edges) {
  return std::set<const KvMdEdge*>(edges.begin(), edges.end());
}

std::set<const KvMdEdge*> curveEdgeSet(KvMdBooleanBodyModifier& modifier) {
  std::set<const KvMdEdge*> edges;
  for (const KvMdPtrHashMap::Pair& pair : modifier.m_curveEdges.pairs())
    edges.insert(static_cast<const KvMdEdge*>(pair.value));
  return edges;
}

std::vector<std::vector<const KvMdFace*>> groupsOf(const KvArray<KvMdFaceComponent>& records) {
  std::vector<std::vector<const KvMdFace*>> groups;
  for (const KvMdFaceComponent& record : records)
    groups.emplace_back(record.faces.begin(), record.faces.end());
  return groups;
}

TEST(KvMdShellComponents, SplitBoxesGroupIntoTheCornerInTheOtherBoxAndTheRest) {
  SplitPair pair(kvmdsplitpair::cornerSplitBoxFaces(false),
                 kvmdsplitpair::cornerSplitBoxFaces(true), kvmdsplitpair::solidSettings(), false);
  ASSERT_EQ(pair.curveCount(), 6);
  pair.findComponents();
  const KvGePoint3d otherLow[2] = {KvGePoint3d(1, 1, 1), KvGePoint3d(0, 0, 0)};
  const KvGePoint3d otherHigh[2] = {KvGePoint3d(3, 3, 3), KvGePoint3d(2, 2, 2)};
  for (int b = 0; b < 2; ++b) {
    SCOPED_TRACE(b);
    KvMdBooleanBodyModifier& m = pair.modifier(b);
    const KvMdBody& body = pair.body(b);
    EXPECT_EQ(m.m_faces, body.collectFaces());
    EXPECT_EQ(m.m_vertices, body.collectVertices());
    EXPECT_EQ(edgeSet(m.m_edges), edgeSet(body.collectEdges()));
    EXPECT_EQ(m.m_edges.length(), body.collectEdges().length());

    // Every element is entered as not kept.
    EXPECT_EQ(m.m_keptFaces.size(), 9);
    EXPECT_EQ(m.m_keptCoedges.size(), body.collectCoedges().length());
    EXPECT_EQ(m.m_keptEdges.size(), m.m_edges.length());
    EXPECT_EQ(m.m_keptVertices.size(), m.m_vertices.length());
    for (const auto& entry : m.m_keptFaces)
      EXPECT_FALSE(entry.value);
    for (const auto& entry : m.m_keptCoedges)
      EXPECT_FALSE(entry.value);

    ASSERT_EQ(m.m_connectedShells.length(), 1);
    EXPECT_EQ(m.m_connectedShells[0].faces.length(), 9);
    EXPECT_TRUE(m.m_connectedShells[0].state);
    for (const KvMdFace* face : m.m_faces)
      EXPECT_EQ(m.m_faceShellIndex.valueOr(face, -1), 0);

    for (const KvMdPtrHashMap::Pair& entry : m.m_curveEdges.pairs())
      EXPECT_EQ(m.m_edgeCurves.lookup(entry.value), entry.key);
    EXPECT_EQ(m.m_edgeCurves.count(), 6);

    ASSERT_EQ(m.m_shellComponents.length(), 2);
    // The body's first face lies outside the other box, so the rest comes first.
    const KvMdFaceComponent& rest = m.m_shellComponents[0];
    const KvMdFaceComponent& corner = m.m_shellComponents[1];
    EXPECT_EQ(rest.faces.length(), 6);
    EXPECT_EQ(corner.faces.length(), 3);
    for (const KvMdFace* face : corner.faces)
      EXPECT_TRUE(kvmdsplitpair::strictlyInsideBox(kvmdsplitpair::faceCentre(face), otherLow[b],
                                                   otherHigh[b]));
    for (const KvMdFace* face : rest.faces)
      EXPECT_FALSE(kvmdsplitpair::strictlyInsideBox(kvmdsplitpair::faceCentre(face), otherLow[b],
                                                    otherHigh[b]));
    // One entry per coedge on a cut: each cut edge once from either side.
    for (const KvMdFaceComponent* record : {&rest, &corner}) {
      EXPECT_EQ(record->boundaryEdges.length(), 6);
      EXPECT_EQ(edgeSet(record->boundaryEdges), curveEdgeSet(m));
      EXPECT_EQ(record->partner, nullptr);
    }
  }
}

TEST(KvMdShellComponents, WithoutCurvesOrOverlapsTheComponentsAreTheConnectedShells) {
  // A cube [0, 3]^3 holding a void [1, 2]^3, far from the other body.
  SplitPair pair({kvmdtest::boxPolygonFaces(KvGePoint3d(0, 0, 0), KvGePoint3d(3, 3, 3)),
                  kvmdtest::boxPolygonFaces(KvGePoint3d(1, 1, 1), KvGePoint3d(2, 2, 2))},
                 {kvmdtest::boxPolygonFaces(KvGePoint3d(10, 0, 0), KvGePoint3d(11, 1, 1))},
                 kvmdsplitpair::solidSettings(), false);
  ASSERT_EQ(pair.curveCount(), 0);
  pair.findComponents();
  KvMdBooleanBodyModifier& m = pair.modifier(0);
  ASSERT_EQ(m.m_connectedShells.length(), 2);
  EXPECT_TRUE(m.m_connectedShells[0].state);
  EXPECT_FALSE(m.m_connectedShells[1].state);
  const KvArray<KvMdShell*> shells = pair.body(0).collectShells();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(m.m_connectedShells[i].faces.length(), 6);
    for (const KvMdFace* face : m.m_connectedShells[i].faces) {
      EXPECT_EQ(face->shell, shells[i]);
      EXPECT_EQ(m.m_faceShellIndex.valueOr(face, -1), i);
    }
  }
  EXPECT_EQ(groupsOf(m.m_shellComponents), groupsOf(m.m_connectedShells));
  for (const KvMdFaceComponent& record : m.m_shellComponents)
    EXPECT_TRUE(record.boundaryEdges.isEmpty());
}

TEST(KvMdShellComponents, AFaceBoundedByCurvesAloneIsAComponentOfItsOwn) {
  const auto cube = kvmdtest::boxPolygonFaces(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 1, 1));
  std::vector<Segment> everyEdge;
  const auto plain = kvmdtest::makePolygonBody({cube});
  for (const KvMdEdge* edge : plain->collectEdges())
    everyEdge.push_back({edge->start->point, edge->end->point});
  SplitPair pair(cube, kvmdtest::boxPolygonFaces(KvGePoint3d(5, 5, 5), KvGePoint3d(6, 6, 6)),
                 kvmdsplitpair::solidSettings(), false, &everyEdge);
  pair.findComponents();
  KvMdBooleanBodyModifier& m = pair.modifier(0);
  ASSERT_EQ(m.m_shellComponents.length(), 6);
  for (int i = 0; i < 6; ++i) {
    const KvMdFaceComponent& record = m.m_shellComponents[i];
    ASSERT_EQ(record.faces.length(), 1);
    EXPECT_EQ(record.faces[0], m.m_faces[i]);
    EXPECT_EQ(edgeSet(record.boundaryEdges), edgeSet(record.faces[0]->collectEdges()));
    EXPECT_EQ(record.boundaryEdges.length(), 4);
  }
  EXPECT_EQ(m.m_connectedShells.length(), 1);
}

TEST(KvMdShellComponents, AnOverlapFaceIsAComponentOfItsOwnEvenWithoutCurves) {
  // Unit cubes side by side: x = 1 is a face of both. No graph curve is given, so nothing but
  // the overlap pair keeps the shared face apart from its neighbours.
  const std::vector<Segment> none;
  SplitPair pair(kvmdtest::boxPolygonFaces(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 1, 1)),
                 kvmdtest::boxPolygonFaces(KvGePoint3d(1, 0, 0), KvGePoint3d(2, 1, 1)),
                 kvmdsplitpair::solidSettings(), true, &none);
  pair.findComponents();
  for (int b = 0; b < 2; ++b) {
    SCOPED_TRACE(b);
    KvMdBooleanBodyModifier& m = pair.modifier(b);
    ASSERT_EQ(m.m_shellComponents.length(), 2);
    const KvMdFaceComponent* overlap = nullptr;
    const KvMdFaceComponent* rest = nullptr;
    for (const KvMdFaceComponent& record : m.m_shellComponents)
      (record.partner ? overlap : rest) = &record;
    ASSERT_NE(overlap, nullptr);
    ASSERT_NE(rest, nullptr);
    ASSERT_EQ(overlap->faces.length(), 1);
    EXPECT_EQ(overlap->partner, m.m_overlapPartners.lookup(overlap->faces[0]));
    EXPECT_EQ(overlap->faces[0]->getExtents().minPoint.x, 1.0);
    EXPECT_TRUE(overlap->boundaryEdges.isEmpty());
    EXPECT_EQ(rest->faces.length(), 5);
    EXPECT_EQ(edgeSet(rest->boundaryEdges), edgeSet(overlap->faces[0]->collectEdges()));
  }
}

TEST(KvMdShellComponents, EdgesComeInAscendingIdsAndEqualIdsKeepTheCollectorsOrder) {
  SplitPair pair(kvmdsplitpair::cornerSplitBoxFaces(false),
                 kvmdsplitpair::cornerSplitBoxFaces(true), kvmdsplitpair::solidSettings(), false);
  // Walked from the last face first, the collector meets the edges out of creation order.
  KvMdShell* shell = pair.body(0).collectShells()[0];
  std::reverse(shell->faces.writableData(), shell->faces.writableData() + shell->faces.length());
  const KvArray<KvMdEdge*> collected = pair.body(0).collectEdges();
  ASSERT_GT(collected.length(), 16);
  pair.findComponents();
  KvMdBooleanBodyModifier& m = pair.modifier(0);
  KvArray<KvMdEdge*> byId = collected;
  std::sort(byId.writableData(), byId.writableData() + byId.length(),
            [](const KvMdEdge* a, const KvMdEdge* b) { return a->id < b->id; });
  EXPECT_EQ(m.m_edges, byId);
  EXPECT_NE(m.m_edges, collected);

  // Edges no storage numbered (id -1) stay as the collector found them.
  for (KvMdEdge* edge : collected)
    edge->id = -1;
  pair.modifier(0).findShellComponents();
  EXPECT_EQ(m.m_edges, collected);
}

TEST(KvMdShellComponents, ASecondCallGroupsTheFacesAgainInsteadOfAddingToTheGroups) {
  SplitPair pair(kvmdsplitpair::cornerSplitBoxFaces(false),
                 kvmdsplitpair::cornerSplitBoxFaces(true), kvmdsplitpair::solidSettings(), false);
  KvMdBooleanBodyModifier& m = pair.modifier(0);
  m.findShellComponents();
  const auto shells = groupsOf(m.m_connectedShells);
  const auto components = groupsOf(m.m_shellComponents);
  std::vector<int32_t> flags;
  for (const KvMdFaceComponent& record : m.m_shellComponents)
    flags.push_back(record.state);
  // What a selection marked kept in between is entered as not kept again.
  auto markAll = [](auto& map) {
    for (auto& entry : map)
      entry.value = true;
  };
  markAll(m.m_keptFaces);
  markAll(m.m_keptCoedges);
  markAll(m.m_keptEdges);
  markAll(m.m_keptVertices);
  m.findShellComponents();
  auto countKept = [](const auto& map) {
    int kept = 0;
    for (const auto& entry : map)
      kept += int(entry.value);
    return kept;
  };
  EXPECT_EQ(countKept(m.m_keptFaces), 0);
  EXPECT_EQ(countKept(m.m_keptCoedges), 0);
  EXPECT_EQ(countKept(m.m_keptEdges), 0);
  EXPECT_EQ(countKept(m.m_keptVertices), 0);
  EXPECT_EQ(groupsOf(m.m_connectedShells), shells);
  EXPECT_EQ(groupsOf(m.m_shellComponents), components);
  std::vector<int32_t> again;
  for (const KvMdFaceComponent& record : m.m_shellComponents)
    again.push_back(record.state);
  EXPECT_EQ(again, flags);
  for (const KvMdFace* face : m.m_faces)
    EXPECT_EQ(m.m_faceShellIndex.valueOr(face, -1), 0);
}

TEST(KvMdShellComponents, TheStagesAndEachClassificationAreTraced) {
  // Unit cubes side by side. Face ids in notes are storage indices (the id modulo 100000): the
  // shared face is face 1 of the first cube (its x = 1 side) and face 0 of the second.
  SplitPair pair(kvmdtest::boxPolygonFaces(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 1, 1)),
                 kvmdtest::boxPolygonFaces(KvGePoint3d(1, 0, 0), KvGePoint3d(2, 1, 1)),
                 kvmdsplitpair::solidSettings(), true);
  kvmdsplitpair::TraceCapture trace;
  pair.modifier(0).findShellComponents();
  EXPECT_EQ(trace.scopes("findShellComponents"), std::make_pair(1, 1));
  EXPECT_EQ(trace.scopes("findShellComponents:getVEF"), std::make_pair(1, 1));
  EXPECT_EQ(trace.notes("classComp:disjGlobal"), std::vector<std::string>{"C0:F0"});
  EXPECT_EQ(trace.notes("classComp:overlap"), std::vector<std::string>{"C1:F1 vs F0"});
  EXPECT_EQ(trace.scopes("classComp:disjLocal"), std::make_pair(0, 0));
}

}  // namespace
}  // namespace kvmdshellcomponentstest

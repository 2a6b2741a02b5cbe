#include "KvMdBooleanBodyModifier.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeLine3d.h"
#include "KvMdCoedgeProcessor.h"
#include "KvMdIntersectionElements.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"

namespace kvmdbodymodifiertest {
namespace {

// The box edge between the corners at a and b.
KvMdEdge* edgeBetween(KvMdBody* body, const KvGePoint3d& a, const KvGePoint3d& b) {
  for (KvMdEdge* edge : body->collectEdges()) {
    const KvGePoint3d& s = edge->start->point;
    const KvGePoint3d& e = edge->end->point;
    if ((s.isEqualTo(a) && e.isEqualTo(b)) || (s.isEqualTo(b) && e.isEqualTo(a))) return edge;
  }
  return nullptr;
}

// Splits the edge through the coedge processor, the modifier receiving the bookkeeping, at the
// given parameters of the edge's curve.
KvArray<KvMdEdge*> splitThroughProcessor(KvMdBooleanBodyModifier& modifier, KvMdEdge* edge,
                                         std::initializer_list<double> params) {
  KvMdCoedgeProcessor processor;
  KvArray<KvMdIntersectionElement*> none;
  processor.setBody(modifier.m_body).setReceiver(&modifier).setSplitElements(&none);
  KvMdEdgeSplitList splits;
  for (const double t : params)
    processor.addSplitVertexAt(edge, t, edge->curve3d->evalPoint(t), splits);
  KvMdCoedgeProcessor::sortSplitPoints(splits);
  processor.splitEdge(edge, splits, true);
  KvArray<KvMdTopology*> pieces;
  modifier.piecesOf(pieces, edge);
  KvArray<KvMdEdge*> edges;
  for (KvMdTopology* piece : pieces)
    edges.pushBack(static_cast<KvMdEdge*>(piece));
  return edges;
}

struct BoundBox {
  std::unique_ptr<KvMdBody> body = kvmdtest::makeBox(2, 2, 2);
  KvMdBooleanBodyModifier modifier{nullptr};
  BoundBox() { modifier.setInput(0, body.get(), nullptr, nullptr, nullptr); }
};

TEST(KvMdBooleanBodyModifier, StartsUnboundAndBindsToItsInput) {
  KvMdBooleanBodyModifier modifier(nullptr);
  EXPECT_EQ(modifier.bodyIndex(), -1);
  EXPECT_EQ(modifier.body(), nullptr);
  EXPECT_EQ(modifier.graphInfo(), nullptr);

  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(2, 2, 2);
  KvMdBooleanBodyModifier partner(nullptr);
  modifier.setInput(1, box.get(), nullptr, &partner, nullptr);
  EXPECT_EQ(modifier.bodyIndex(), 1);
  EXPECT_EQ(modifier.splitSide(), 1);
  EXPECT_EQ(modifier.body(), box.get());
  EXPECT_EQ(modifier.m_partner, &partner);
  EXPECT_EQ(modifier.m_factory.storage(), box->storage);
  EXPECT_EQ(modifier.m_originalFaces.length(), 6);
  EXPECT_EQ(modifier.m_originalEdges.length(), 12);
  EXPECT_EQ(modifier.m_originalVertices.length(), 8);
}

TEST(KvMdBooleanBodyModifier, UntouchedVertexIsItsOwnOriginalWithoutGraphElement) {
  BoundBox box;
  KvMdVertex* vertex = box.modifier.m_originalVertices[3];
  EXPECT_EQ(box.modifier.originalOf(vertex), vertex);
  EXPECT_EQ(box.modifier.graphElementOf(vertex), nullptr);
  EXPECT_FALSE(box.modifier.isSplitPiece(vertex));
}

TEST(KvMdBooleanBodyModifier, SplitEdgePiecesLeadBackToTheOriginal) {
  BoundBox box;
  KvMdEdge* edge = edgeBetween(box.body.get(), KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0));
  ASSERT_NE(edge, nullptr);
  const KvMdVertex* start = edge->start;
  const KvArray<KvMdEdge*> pieces = splitThroughProcessor(box.modifier, edge, {0.5, 1.5});

  ASSERT_EQ(pieces.length(), 3);
  EXPECT_EQ(pieces[0]->start, start);
  for (KvMdEdge* piece : pieces) {
    EXPECT_NE(piece, edge);
    EXPECT_EQ(box.modifier.originalOf(piece), edge);
    EXPECT_TRUE(box.modifier.isSplitPiece(piece));
    // A piece is no split edge: it stands for itself.
    KvArray<KvMdTopology*> own;
    box.modifier.piecesOf(own, piece);
    ASSERT_EQ(own.length(), 1);
    EXPECT_EQ(own[0], piece);
  }
  EXPECT_EQ(box.modifier.originalOf(edge), edge);
  EXPECT_FALSE(box.modifier.isSplitPiece(edge));
  // The two faces along the edge are to be split, each once.
  ASSERT_EQ(box.modifier.m_facesToSplit.length(), 2);
  EXPECT_NE(box.modifier.m_facesToSplit[0], box.modifier.m_facesToSplit[1]);

  // Invariants of the piece maps: non-empty values, each piece mapped back to its key.
  for (const auto& entry : box.modifier.m_edgePieces) {
    ASSERT_FALSE(entry.value.isEmpty());
    for (KvMdEdge* piece : entry.value)
      EXPECT_EQ(box.modifier.m_edgeOrigins.valueOr(piece), entry.key);
  }
  EXPECT_EQ(box.modifier.m_edgeOrigins.size(), 3);

  KvArray<KvMdTopology*> split;
  box.modifier.collectOriginals(split, true, kMdEdge);
  ASSERT_EQ(split.length(), 1);
  EXPECT_EQ(split[0], edge);
  box.modifier.collectOriginals(split, true, kMdFace);
  EXPECT_TRUE(split.isEmpty());
}

TEST(KvMdBooleanBodyModifier, EdgeMadeBySubdivisionHasNoOriginal) {
  BoundBox box;
  KvMdVertex* a = box.modifier.m_originalVertices[0];
  KvMdVertex* b = box.modifier.m_originalVertices[6];
  KvMdEdge* across = box.modifier.m_factory.createEdge(
      new KvGeLine3d(a->point, b->point - a->point), false, KvGeParamInterval(0.0, 1.0), a, b);
  EXPECT_EQ(box.modifier.originalOf(across), nullptr);
  EXPECT_FALSE(box.modifier.isSplitPiece(across));
  KvArray<KvMdTopology*> pieces;
  box.modifier.piecesOf(pieces, across);
  ASSERT_EQ(pieces.length(), 1);
  EXPECT_EQ(pieces[0], across);
}

TEST(KvMdBooleanBodyModifier, CollectsEveryOriginalOnceWhateverTheOutArrayHeld) {
  struct Case {
    int32_t typeCode;
    int32_t edges;
    int32_t faces;
  };
  for (const Case c : {Case{kMdEdge, 12, 0}, Case{kMdFace, 0, 6}, Case{0, 12, 6}, Case{-1, 12, 6},
                       Case{kMdVertex, 0, 0}}) {
    BoundBox box;
    KvArray<KvMdTopology*> originals;
    originals.pushBack(box.modifier.m_originalEdges[0]);
    originals.pushBack(box.modifier.m_originalFaces[0]);
    box.modifier.collectOriginals(originals, false, c.typeCode);
    ASSERT_EQ(originals.length(), c.edges + c.faces) << c.typeCode;
    for (int32_t i = 0; i < originals.length(); ++i) {
      EXPECT_EQ(originals[i]->type(), i < c.edges ? kMdEdge : kMdFace) << c.typeCode;
      for (int32_t j = 0; j < i; ++j)
        EXPECT_NE(originals[i], originals[j]) << c.typeCode;
    }
  }
}

TEST(KvMdBooleanBodyModifier, AnswersGraphElementsOnlyForPointsAndCurves) {
  BoundBox box;
  KvMdIntersectionPoint point;
  point.elemType[0] = 'p';
  KvMdIntersectionCurve curve;
  curve.elemType[0] = 'c';
  KvMdIntersectionSurface surface;
  surface.elemType[0] = 's';
  KvMdVertex* vertex = box.modifier.m_originalVertices[1];
  KvMdEdge* edge = box.modifier.m_originalEdges[2];
  KvMdFace* face = box.modifier.m_originalFaces[4];
  box.modifier.m_pointVertices.insert(static_cast<KvMdIntersectionElement*>(&point)) = vertex;
  box.modifier.m_curveEdges.insert(static_cast<KvMdIntersectionElement*>(&curve)) = edge;
  box.modifier.m_surfaceFaces[&surface] = face;
  box.modifier.m_faceSurfaceElements[face] = &surface;

  EXPECT_EQ(box.modifier.topologyOf(&point), vertex);
  EXPECT_EQ(box.modifier.topologyOf(&curve), edge);
  EXPECT_EQ(box.modifier.topologyOf(&surface), nullptr);
  EXPECT_EQ(box.modifier.graphElementOf(vertex), &point);
  EXPECT_EQ(box.modifier.graphElementOf(edge), &curve);
  EXPECT_EQ(box.modifier.graphElementOf(face), &surface);
  EXPECT_EQ(box.modifier.graphElementOf(box.modifier.m_originalEdges[3]), nullptr);
  EXPECT_EQ(box.modifier.graphElementOf(box.body.get()), nullptr);

  // A removed entry stays in the array: a scan by value would answer for it.
  box.modifier.m_curveEdges.remove(static_cast<KvMdIntersectionElement*>(&curve));
  try {
    box.modifier.graphElementOf(edge);
    ADD_FAILURE() << "no error on a map with deleted entries";
  } catch (const KvError& e) {
    const KvResult code =
        e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
    EXPECT_EQ(code, eDeletedEntry);
  }
  box.modifier.m_curveEdges.compact();
  EXPECT_EQ(box.modifier.graphElementOf(edge), nullptr);
}

// Topology whose storage numbers it in a given order, added to a map in another order.
TEST(KvMdStableOrderMap, WalksInCreationOrderNotInsertionOrPointerOrder) {
  struct Case {
    std::vector<int32_t> indexes;  // per element, in insertion order
    std::vector<int32_t> walk;     // insertion positions, in walk order
  };
  const Case cases[] = {
      {{4, 1, 3, 0, 2}, {3, 1, 4, 2, 0}},
      {{0, 1, 2}, {0, 1, 2}},
      // Unnumbered elements sort first, in the order they were added; so do equal numbers.
      {{-1, 5, -1, 2}, {0, 2, 3, 1}},
      {{7, 7, 3}, {2, 0, 1}},
  };
  for (const Case& c : cases) {
    std::vector<std::unique_ptr<KvMdVertex>> vertices;
    KvMdStableOrderMap<KvMdVertex, int32_t> map;
    for (size_t i = 0; i < c.indexes.size(); ++i) {
      vertices.push_back(std::make_unique<KvMdVertex>());
      vertices.back()->index = c.indexes[i];
      map[vertices.back().get()] = int32_t(i);
    }
    const KvMdStableOrderMap<KvMdVertex, int32_t> copy = map;
    for (const auto* walked : {&std::as_const(map), &copy}) {
      std::vector<int32_t> order;
      for (const auto& entry : *walked) {
        EXPECT_EQ(entry.key, vertices[size_t(entry.value)].get());
        order.push_back(entry.value);
      }
      EXPECT_EQ(order, c.walk);
    }
    // Lookups of the copy find the copy's own values.
    map[vertices[0].get()] = 99;
    EXPECT_EQ(copy.valueOr(vertices[0].get(), -5), 0);
    EXPECT_EQ(map.valueOr(vertices[0].get(), -5), 99);
    EXPECT_TRUE(map.erase(vertices[0].get()));
    EXPECT_FALSE(map.erase(vertices[0].get()));
    EXPECT_EQ(map.find(vertices[0].get()), nullptr);
    EXPECT_EQ(map.size(), int32_t(c.indexes.size()) - 1);
  }
}

}  // namespace
}  // namespace kvmdbodymodifiertest

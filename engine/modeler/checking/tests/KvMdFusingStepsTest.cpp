#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeLine3d.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBodyProcessorSettings.h"
#include "KvMdBodyStorage.h"
#include "KvMdCheckingServices.h"
#include "KvMdFusingSteps.h"
#include "KvMdOptionRecords.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyEditing.h"
#include "KvMdTopologyFactory.h"
#include "KvMdTopologyValidator.h"

namespace {

using FuseOption = KvMdBodyProcessorSettings;

KvResult runFuseStep(KvMdBody* body, int32_t code, double tol = 1e-10) {
  KvMdBodyProcessorSettings settings;
  settings.addOption(code);
  settings.setTolerance(KvGeTolerance{tol, tol});
  KvMdBodyProcessor processor(body, settings);
  return processor.run();
}

void expectFusedBodyValid(KvMdBody* body) {
  const KvMdValidatorOptions options;
  KvMdTopologyValidator validator(body, options);
  EXPECT_TRUE(validator.run());
  KvArray<KvMdTopologyValidationError> errors;
  validator.getErrors(errors);
  EXPECT_TRUE(errors.isEmpty()) << "first code " << errors[0].code;
  EXPECT_TRUE(kvmdIsBodyValid(body, options));
}

// Every edge's vertices and pair slots, and every vertex's edges, by index.
std::string fuseLayout(const KvMdBody& body) {
  std::string text;
  for (const KvMdEdge* edge : body.collectEdges()) {
    text += "E" + std::to_string(edge->index) + ":" + std::to_string(edge->start->index) + "-" +
            std::to_string(edge->end->index);
    for (const KvMdCopair& pair : edge->copairs)
      text += "|" + std::to_string(pair[0] ? pair[0]->index : -1) + "," +
              std::to_string(pair[1] ? pair[1]->index : -1);
    text += " ";
  }
  for (const KvMdVertex* vertex : body.collectVertices()) {
    text += "V" + std::to_string(vertex->index) + ":";
    for (const KvMdEdge* edge : vertex->incidentEdges)
      text += std::to_string(edge->index) + ",";
  }
  return text;
}

// The edge leaves its vertex for a new one at the same place.
KvMdVertex* detachEdgeEnd(KvMdBody& body, KvMdEdge* edge, KvMdVertex* from) {
  KvMdTopologyFactory factory(false);
  factory.attachToBody(&body);
  KvMdVertex* copy = factory.createVertex(from->point);
  kvmdRemoveValueFrom(from->incidentEdges, 0, edge);
  copy->incidentEdges.pushBack(edge);
  if (edge->start == from) edge->start = copy;
  if (edge->end == from) edge->end = copy;
  return copy;
}

class KvMdFusingStepsTest : public ::testing::Test {
 protected:
  void SetUp() override { kvmdInstallCheckingServices(); }
};

TEST_F(KvMdFusingStepsTest, LoopsMeetAgainAtOneVertexWhereTheirCoedgesMet) {
  const auto box = kvmdtest::makeBox(2.0, 3.0, 5.0);
  const std::string layout = fuseLayout(*box);
  EXPECT_EQ(runFuseStep(box.get(), FuseOption::fixDupeVertices), eOk);
  EXPECT_EQ(fuseLayout(*box), layout);
  const double volume = kvmdtest::bodyVolume(*box), area = kvmdtest::bodyArea(*box);
  // Each of the three edges at corner 0 gets a vertex of its own there.
  KvMdVertex* corner = box->storageRef().vertices[0];
  const KvArray<KvMdEdge*> edges = corner->incidentEdges;
  ASSERT_EQ(edges.length(), 3);
  for (KvMdEdge* edge : edges)
    detachEdgeEnd(*box, edge, corner);
  ASSERT_NE(fuseLayout(*box), layout);
  EXPECT_EQ(runFuseStep(box.get(), FuseOption::fixDupeVertices), eOk);
  int32_t atCorner = 0;
  for (const KvMdVertex* vertex : box->collectVertices())
    if (vertex->point == corner->point) ++atCorner;
  EXPECT_EQ(atCorner, 1);
  // Every loop now meets its next coedge at one vertex object.
  for (const KvMdLoop* loop : box->collectLoops())
    for (int32_t k = 0; k < loop->coedges.length(); ++k) {
      const KvMdCoedge* c = loop->coedges[k];
      const KvMdCoedge* n = loop->coedges[(k + 1) % loop->coedges.length()];
      const KvMdVertex* end = c->isSecondInCopair() ? c->edge->start : c->edge->end;
      const KvMdVertex* start = n->isSecondInCopair() ? n->edge->end : n->edge->start;
      EXPECT_EQ(end, start);
    }
  EXPECT_EQ(box->collectVertices().length(), 8);
  EXPECT_NEAR(kvmdtest::bodyVolume(*box), volume, 1e-9 * volume);
  EXPECT_NEAR(kvmdtest::bodyArea(*box), area, 1e-9 * area);
  expectFusedBodyValid(box.get());
}

TEST_F(KvMdFusingStepsTest, VerticesAtOnePlaceFuseIntoTheFirstAndOnlyDirectNeighboursJoin) {
  const auto box = kvmdtest::makeBox(2.0, 3.0, 5.0);
  const std::string layout = fuseLayout(*box);
  const double volume = kvmdtest::bodyVolume(*box), area = kvmdtest::bodyArea(*box);
  KvMdVertex* corner = box->storageRef().vertices[0];
  const KvArray<KvMdEdge*> edges = corner->incidentEdges;
  std::vector<KvMdVertex*> copies;
  for (int32_t k = 1; k < edges.length(); ++k)
    copies.push_back(detachEdgeEnd(*box, edges[k], corner));
  ASSERT_EQ(box->collectVertices().length(), 10);
  EXPECT_EQ(runFuseStep(box.get(), FuseOption::fuseEqualVertices), eOk);
  // The three copies at corner 0 are one vertex again: the one the body lists first.
  EXPECT_EQ(fuseLayout(*box), layout);
  for (KvMdVertex* copy : copies) {
    EXPECT_FALSE(copy->isAttachedToBody());
    EXPECT_TRUE(copy->incidentEdges.isEmpty());
  }
  EXPECT_NEAR(kvmdtest::bodyVolume(*box), volume, 1e-9 * volume);
  EXPECT_NEAR(kvmdtest::bodyArea(*box), area, 1e-9 * area);
  expectFusedBodyValid(box.get());

  // A chain A - B - C, each 0.6 of the tolerance from the next: B joins A, C stays apart from A.
  const double tol = 1e-3;
  KvMdTopologyFactory factory;
  KvArray<KvMdVertex*> chain;
  for (int k = 0; k < 3; ++k)
    chain.pushBack(factory.createVertex(KvGePoint3d(0.6 * tol * k, 0.0, 0.0)));
  KvMdEdge* ab = factory.createEdge(new KvGeLineSeg3d(KvGePoint3d(0, 0, 0), KvGePoint3d(0, 1, 0)),
                                    false, KvGeParamInterval(0.0, 1.0), chain[0],
                                    factory.createVertex(KvGePoint3d(0, 1, 0)));
  KvMdEdge* bc = factory.createEdge(new KvGeLineSeg3d(chain[1]->point, KvGePoint3d(0, 2, 0)), false,
                                    KvGeParamInterval(0.0, 1.0), chain[1],
                                    factory.createVertex(KvGePoint3d(0, 2, 0)));
  KvMdEdge* cd = factory.createEdge(new KvGeLineSeg3d(chain[2]->point, KvGePoint3d(0, 3, 0)), false,
                                    KvGeParamInterval(0.0, 1.0), chain[2],
                                    factory.createVertex(KvGePoint3d(0, 3, 0)));
  KvMdShell* shell = factory.createShellFromFreeEdges(KvArray<KvMdEdge*>{ab, bc, cd});
  const std::unique_ptr<KvMdBody> wire(
      factory.createBodyFromComplex(factory.createComplexFromShell(shell)));
  EXPECT_EQ(runFuseStep(wire.get(), FuseOption::fuseEqualVertices, tol), eOk);
  EXPECT_EQ(bc->start, chain[0]);
  EXPECT_EQ(cd->start, chain[2]);
  EXPECT_FALSE(chain[1]->isAttachedToBody());
  EXPECT_TRUE(chain[2]->isAttachedToBody());
  EXPECT_EQ(chain[0]->incidentEdges.length(), 2);
}

enum class SecondEdge { kSameWay, kOppositeWay, kLongerCurve };

TEST_F(KvMdFusingStepsTest, EdgesAlongOneCurveBetweenTheSameVerticesFuse) {
  for (SecondEdge kind :
       {SecondEdge::kSameWay, SecondEdge::kOppositeWay, SecondEdge::kLongerCurve}) {
    SCOPED_TRACE(int(kind));
    const auto box = kvmdtest::makeBox(2.0, 3.0, 5.0);
    const std::string layout = fuseLayout(*box);
    const double volume = kvmdtest::bodyVolume(*box), area = kvmdtest::bodyArea(*box);
    // The coedge of the second face moves to a copy of edge 0, alone in its pair.
    KvMdEdge* edge = box->storageRef().edges[0];
    ASSERT_EQ(edge->copairs.length(), 1);
    KvMdCoedge* moved = edge->copairs[0][1];
    KvMdCoedge* stay = edge->copairs[0][0];
    ASSERT_NE(moved, nullptr);
    const KvGePoint3d p0 = edge->start->point, p1 = edge->end->point;
    KvMdTopologyFactory factory(false);
    factory.attachToBody(box.get());
    const bool opposite = kind == SecondEdge::kOppositeWay;
    const KvGeVector3d along = (p1 - p0) * 0.25;
    KvGeCurve3d* curve = kind == SecondEdge::kLongerCurve
                             ? new KvGeLineSeg3d(p0 - along, p1 + along)
                         : opposite ? new KvGeLineSeg3d(p1, p0)
                                    : new KvGeLineSeg3d(p0, p1);
    KvMdEdge* copy =
        factory.createEdge(curve, false, KvGeParamInterval(0.0, 1.0),
                           opposite ? edge->end : edge->start, opposite ? edge->start : edge->end);
    edge->copairs.writableAt(0)[1] = nullptr;
    KvMdCopair pair;
    pair[opposite ? 0 : 1] = moved;
    copy->copairs = KvArray<KvMdCopair>{pair};
    moved->edge = copy;
    ASSERT_NE(fuseLayout(*box), layout);
    EXPECT_EQ(runFuseStep(box.get(), FuseOption::fuseEqualEdges), eOk);
    if (kind == SecondEdge::kLongerCurve) {
      // The ends of the curves do not meet: two edges stay.
      EXPECT_EQ(moved->edge, copy);
      EXPECT_TRUE(copy->isAttachedToBody());
      continue;
    }
    // One edge is left, whichever of the two the search met first, with one pair whose slots
    // follow that edge's direction.
    ASSERT_NE(edge->isAttachedToBody(), copy->isAttachedToBody());
    KvMdEdge* kept = edge->isAttachedToBody() ? edge : copy;
    KvMdEdge* gone = kept == edge ? copy : edge;
    EXPECT_TRUE(gone->copairs.isEmpty());
    EXPECT_EQ(gone->start, nullptr);
    EXPECT_EQ(moved->edge, kept);
    EXPECT_EQ(stay->edge, kept);
    ASSERT_EQ(kept->copairs.length(), 1);
    const bool keptRunsAsOriginal = kept->start->point == p0;
    EXPECT_EQ(kept->copairs[0][keptRunsAsOriginal ? 0 : 1], stay);
    EXPECT_EQ(kept->copairs[0][keptRunsAsOriginal ? 1 : 0], moved);
    for (KvMdVertex* vertex : {kept->start, kept->end}) {
      EXPECT_TRUE(vertex->incidentEdges.contains(kept));
      EXPECT_FALSE(vertex->incidentEdges.contains(gone));
    }
    EXPECT_TRUE(kvmdIsShellClosed(box->collectShells()[0]));
    EXPECT_NEAR(kvmdtest::bodyVolume(*box), volume, 1e-9 * volume);
    EXPECT_NEAR(kvmdtest::bodyArea(*box), area, 1e-9 * area);
    expectFusedBodyValid(box.get());
  }
}

}  // namespace

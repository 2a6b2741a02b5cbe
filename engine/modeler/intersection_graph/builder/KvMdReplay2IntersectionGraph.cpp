#include "KvMdReplay2IntersectionGraph.h"

#include <atomic>

#include "KvError.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdIntersectionGraphBuilder.h"
#include "KvMdTopology.h"

namespace {

std::atomic<KvMdReplayIntersectionGraphExtras>& graphExtrasWriter() {
  static std::atomic<KvMdReplayIntersectionGraphExtras> writer{nullptr};
  return writer;
}

template <class T>
void replaceOwned(T*& slot, bool& owns, T* value, bool owned) {
  if (owns && slot != value) delete slot;
  slot = value;
  owns = owned && value;
}

}  // namespace

KvMdReplayIntersectionGraphExtras kvmdSetReplayIntersectionGraphExtras(
    KvMdReplayIntersectionGraphExtras writer) {
  return graphExtrasWriter().exchange(writer, std::memory_order_acq_rel);
}

KvMdReplay2IntersectionGraph::~KvMdReplay2IntersectionGraph() {
  setBody(0, nullptr, false);
  setBody(1, nullptr, false);
  setInherited(nullptr, false);
  setGraph(nullptr, false);
}

std::unique_ptr<KvMdReplay2IntersectionGraph> KvMdReplay2IntersectionGraph::create(
    const KvArray<KvMdTopology*>& topos1, const KvArray<KvMdTopology*>& topos2,
    const KvGeTolerance& tolerance) {
  KvArray<KvMdBody*> bodies;
  for (const KvArray<KvMdTopology*>* side : {&topos1, &topos2})
    for (const KvMdTopology* element : *side) {
      KvMdBody* owner = element ? element->body() : nullptr;
      if (owner && !bodies.contains(owner)) bodies.pushBack(owner);
    }
  if (bodies.length() > 2) throw KvError(eInvalidInput, "Topologies from too many solids");
  auto op = std::make_unique<KvMdReplay2IntersectionGraph>();
  op->setBody(0, bodies.length() > 0 ? bodies[0] : nullptr, false);
  op->setBody(1, bodies.length() > 1 ? bodies[1] : nullptr, false);
  op->topos1 = topos1;
  op->topos2 = topos2;
  op->tolerance = tolerance;
  return op;
}

KvString KvMdReplay2IntersectionGraph::name() const { return KvString(u"IntersectionGraph"); }

void KvMdReplay2IntersectionGraph::setBody(int32_t side, KvMdBody* body, bool owned) {
  if (side == 0)
    replaceOwned(body1_, ownsBody1_, body, owned);
  else
    replaceOwned(body2_, ownsBody2_, body, owned);
}

void KvMdReplay2IntersectionGraph::setInherited(KvMdIntersectionGraph* graph, bool owned) {
  replaceOwned(inherited_, ownsInherited_, graph, owned);
}

void KvMdReplay2IntersectionGraph::setGraph(KvMdIntersectionGraph* graph, bool owned) {
  replaceOwned(graph_, ownsGraph_, graph, owned);
}

void KvMdReplay2IntersectionGraph::setGraph(std::unique_ptr<KvMdIntersectionGraph> graph) {
  setGraph(graph.release(), true);
}

void KvMdReplay2IntersectionGraph::run() {
  std::unique_ptr<KvMdIntersectionGraph> result =
      inherited_ ? inherited_->copySubgraph(inherited_->allElements(), nullptr, nullptr)
                 : std::make_unique<KvMdIntersectionGraph>();
  setGraph(nullptr, false);
  {
    KvMdIntersectionGraphBuilder builder;
    builder.setTolerance(tolerance);
    // Marking one by one is what tells the builder not to record this run's pairs again.
    for (int32_t side = 0; side < 2; ++side)
      for (KvMdTopology* element : side == 0 ? topos1 : topos2) {
        if (inherited_)
          builder.addTopologyOnly(side, element);
        else
          builder.addTopology(side, element);
      }
    builder.setGraph(result.get());
    builder.run();
  }
  setGraph(std::move(result));
}

KvJsonData::JNode* KvMdReplay2IntersectionGraph::writeInputExtras(KvJsonData::JFile& file,
                                                                  KvJsonData::JNode* node) const {
  const KvMdReplayIntersectionGraphExtras writer =
      graphExtrasWriter().load(std::memory_order_acquire);
  return writer ? writer(*this, file, node, false) : node;
}

KvJsonData::JNode* KvMdReplay2IntersectionGraph::writeOutputExtras(KvJsonData::JFile& file,
                                                                   KvJsonData::JNode* node) const {
  const KvMdReplayIntersectionGraphExtras writer =
      graphExtrasWriter().load(std::memory_order_acquire);
  return writer ? writer(*this, file, node, true) : node;
}

#include "KvMdReplayBodyRefiner.h"

#include <atomic>
#include <memory>

#include "KvError.h"
#include "KvMdBodyRefiner.h"
#include "KvMdTopology.h"
#include "KvMdTopologyCopier.h"

namespace {

KvMdTopology* sameIdIn(const KvMdBody& body, const KvMdTopology* element) {
  return element ? body.findElementById(element->id) : nullptr;
}

std::atomic<KvMdReplayBodyRefinerExtras>& extrasWriter() {
  static std::atomic<KvMdReplayBodyRefinerExtras> writer{nullptr};
  return writer;
}

}  // namespace

KvMdReplayBodyRefinerExtras kvmdSetReplayBodyRefinerExtras(KvMdReplayBodyRefinerExtras writer) {
  return extrasWriter().exchange(writer, std::memory_order_acq_rel);
}

KvJsonData::JNode* KvMdReplayBodyRefiner::writeInputExtras(KvJsonData::JFile& file,
                                                           KvJsonData::JNode* node) const {
  const KvMdReplayBodyRefinerExtras writer = extrasWriter().load(std::memory_order_acquire);
  return writer ? writer(*this, file, node, false) : node;
}

KvJsonData::JNode* KvMdReplayBodyRefiner::writeOutputExtras(KvJsonData::JFile& file,
                                                            KvJsonData::JNode* node) const {
  const KvMdReplayBodyRefinerExtras writer = extrasWriter().load(std::memory_order_acquire);
  return writer ? writer(*this, file, node, true) : node;
}

KvMdReplayBodyRefiner::~KvMdReplayBodyRefiner() {
  setInputBody(nullptr, false);
  setOutputBody(nullptr, false);
}

KvString KvMdReplayBodyRefiner::name() const { return KvString(u"BodyRefiner"); }

void KvMdReplayBodyRefiner::setInputBody(KvMdBody* body, bool owned) {
  if (ownsInput_ && inputBody_ != body) delete inputBody_;
  inputBody_ = body;
  ownsInput_ = owned && body;
}

void KvMdReplayBodyRefiner::setOutputBody(KvMdBody* body, bool owned) {
  if (ownsOutput_ && outputBody_ != body) delete outputBody_;
  outputBody_ = body;
  ownsOutput_ = owned && body;
}

void KvMdReplayBodyRefiner::recordSettings(const KvMdBodyRefiner& refiner) {
  analyzeTol = refiner.tolerance();
  dontRefine = !refiner.hasMaxDeviation();
  refineTol = refiner.maxDeviation();
  dontCareTol = refiner.fineTolerance();
  maxTol = refiner.coarseTolerance();
}

void KvMdReplayBodyRefiner::recordState(bool output, const KvMdBody& body,
                                        const KvArray<KvMdEdge*>& edges,
                                        const KvArray<KvMdVertex*>& vertices) {
  KvMdBody* copy = kvmdCopyBody(&body, true);
  KvArray<KvMdTopology*> topos;
  for (int32_t i = 0; i < edges.length(); ++i)
    topos.pushBack(sameIdIn(*copy, edges[i]));
  for (int32_t i = 0; i < vertices.length(); ++i)
    topos.pushBack(sameIdIn(*copy, vertices[i]));
  if (output) {
    setOutputBody(copy, true);
    outputTopos = topos;
  } else {
    setInputBody(copy, true);
    inputTopos = topos;
  }
}

void KvMdReplayBodyRefiner::recordFailures(const KvMdBodyRefiner& refiner,
                                           const KvMdBody& refined) {
  failedTopos = KvArray<KvMdTopology*>();
  tolerances = KvArray<double>();
  for (int32_t i = 0; i < outputTopos.length(); ++i) {
    const KvMdTopology* element = sameIdIn(refined, outputTopos[i]);
    double tol = -1.0;
    bool ok = true;
    if (element && element->type() == kMdEdge)
      ok = refiner.edgeResult(static_cast<const KvMdEdge*>(element), tol);
    else if (element && element->type() == kMdVertex)
      ok = refiner.vertexResult(static_cast<const KvMdVertex*>(element), tol);
    tolerances.pushBack(tol);
    if (!ok) failedTopos.pushBack(outputTopos[i]);
  }
}

void KvMdReplayBodyRefiner::run() {
  if (!inputBody_) throw KvError(eInvalidInput, "no input body");
  std::unique_ptr<KvMdBody> copy(kvmdCopyBody(inputBody_, true));
  KvMdBodyRefiner refiner;
  refiner.setTolerance(analyzeTol);
  if (dontRefine)
    refiner.clearMaxDeviation();
  else
    refiner.setMaxDeviation(refineTol);
  refiner.setFineTolerance(dontCareTol);
  refiner.setCoarseTolerance(maxTol);
  refiner.setBody(copy.get());
  KvArray<KvMdEdge*> edges;
  KvArray<KvMdVertex*> vertices;
  for (int32_t i = 0; i < inputTopos.length(); ++i) {
    KvMdTopology* element = sameIdIn(*copy, inputTopos[i]);
    if (element && element->type() == kMdEdge) {
      auto* edge = static_cast<KvMdEdge*>(element);
      refiner.addEdge(edge, false);
      edges.pushBack(edge);
    } else if (element && element->type() == kMdVertex) {
      auto* vertex = static_cast<KvMdVertex*>(element);
      refiner.addVertex(vertex, false);
      vertices.pushBack(vertex);
    } else {
      throw KvError(eInvalidInput, "unexpected topology type");
    }
  }
  refiner.run();
  recordState(true, *copy, edges, vertices);
  // The output keeps the order of the input, where edges and vertices may alternate.
  KvArray<KvMdTopology*> counterparts;
  for (int32_t i = 0; i < inputTopos.length(); ++i)
    counterparts.pushBack(sameIdIn(*outputBody_, inputTopos[i]));
  outputTopos = counterparts;
  recordFailures(refiner, *copy);
}

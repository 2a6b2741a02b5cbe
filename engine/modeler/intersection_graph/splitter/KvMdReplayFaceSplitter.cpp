#include "KvMdReplayFaceSplitter.h"

#include <atomic>

#include "KvError.h"
#include "KvMdFaceSplitter.h"
#include "KvMdTopology.h"
#include "KvMdTopologyCopier.h"
#include "KvMdTopologyEditing.h"
#include "KvMdTopologyFactory.h"

namespace {

std::atomic<KvMdReplayFaceSplitterExtras>& splitterExtrasWriter() {
  static std::atomic<KvMdReplayFaceSplitterExtras> writer{nullptr};
  return writer;
}

}  // namespace

KvMdReplayFaceSplitterExtras kvmdSetReplayFaceSplitterExtras(KvMdReplayFaceSplitterExtras writer) {
  return splitterExtrasWriter().exchange(writer, std::memory_order_acq_rel);
}

KvMdReplayFaceSplitter::~KvMdReplayFaceSplitter() {
  setInputBody(nullptr);
  setOutputBody(nullptr);
}

KvString KvMdReplayFaceSplitter::name() const { return KvString(u"FaceSplitter"); }

void KvMdReplayFaceSplitter::setInputBody(KvMdBody* body) {
  if (inputBody_ != body) delete inputBody_;
  inputBody_ = body;
}

void KvMdReplayFaceSplitter::setOutputBody(KvMdBody* body) {
  if (outputBody_ != body) delete outputBody_;
  outputBody_ = body;
}

std::unique_ptr<KvMdReplayFaceSplitter> KvMdReplayFaceSplitter::create(
    KvMdFace* face, const KvGeTolerance& tolerance, const KvArray<KvMdEdge*>& edges,
    bool outputMayBeSeamless) {
  if (!face) throw KvError(eInvalidInput, "Input face not set");
  KvMdTopologyCopier copier;
  copier.cloneTopo(face);
  // A face outside any shell gets one in the copy, to carry the second face beside it.
  if (!face->shell) copier.addToAttachList(face);
  for (KvMdEdge* edge : edges) {
    if (!edge) continue;
    copier.cloneTopo(edge);
    for (const KvMdCopair& pair : edge->copairs)
      for (KvMdCoedge* coedge : pair.coedges)
        if (coedge) copier.cloneTopo(coedge);
  }
  KvMdFace* faceCopy = copier.cloneOf(face);
  KvArray<KvMdEdge*> edgeCopies;
  for (KvMdEdge* edge : edges)
    if (KvMdEdge* copy = edge ? copier.cloneOf(edge) : nullptr) edgeCopies.pushBack(copy);
  std::unique_ptr<KvMdBody> body(copier.finish());

  KvArray<KvMdCoedge*> coedges;
  for (KvMdEdge* edge : edgeCopies)
    for (const KvMdCopair& pair : edge->copairs)
      for (KvMdCoedge* coedge : pair.coedges)
        if (coedge) coedges.pushBack(coedge);
  const KvArray<KvMdShell*> shells = body->collectShells();
  if (shells.isEmpty()) throw KvError(eInvalidInput, "face has no shell");
  KvMdTopologyFactory factory(false);
  factory.attachToBody(body.get());
  KvMdFace* carrier = factory.createFace(faceCopy->surface, faceCopy->reversed,
                                         KvArray<KvMdLoop*>{factory.createLoop(coedges)}, false);
  factory.addFaceToShell(carrier, shells[0]);
  factory.releaseStorage();

  auto op = std::make_unique<KvMdReplayFaceSplitter>();
  op->setInputBody(body.release());
  op->tolerance = tolerance;
  op->outputMayBeSeamless = outputMayBeSeamless;
  return op;
}

void KvMdReplayFaceSplitter::recordResult(const KvArray<KvMdFace*>& faces) {
  KvMdTopologyCopier copier;
  for (KvMdFace* face : faces) {
    if (!face) continue;
    copier.cloneTopo(face);
    // New faces lie in no shell yet: the copy's body gets the ones they lack.
    copier.addToAttachList(face);
  }
  setOutputBody(copier.finish());
}

bool KvMdReplayFaceSplitter::runSplit() {
  if (!inputBody_) throw KvError(eInvalidInput, "no input body");
  std::unique_ptr<KvMdBody> copy(kvmdCopyBody(inputBody_, true));
  const KvArray<KvMdFace*> faces = copy->collectFaces();
  if (faces.length() != 2) return false;
  const KvArray<KvMdEdge*> edges = faces[1]->collectEdges();
  if (!faces[1]->loops.isEmpty())
    kvmdUnlinkTopology(faces[1]->loops[0], kMdUnlinkOwnDown | kMdUnlinkDownToIt);
  KvMdFaceSplitter splitter;
  splitter.setFace(faces[0], copy.get());
  splitter.setTolerance(tolerance);
  splitter.setCutEdges(edges);
  splitter.setSeamless(outputMayBeSeamless);
  splitter.run();
  recordResult(splitter.resultFaces());
  return true;
}

KvReplay::Verdict KvMdReplayFaceSplitter::validate() { return KvReplay::Verdict{true, KvString()}; }

KvJsonData::JNode* KvMdReplayFaceSplitter::writeInputExtras(KvJsonData::JFile& file,
                                                            KvJsonData::JNode* node) const {
  const KvMdReplayFaceSplitterExtras writer =
      splitterExtrasWriter().load(std::memory_order_acquire);
  return writer ? writer(*this, file, node) : node;
}

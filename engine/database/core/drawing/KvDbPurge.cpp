#include "KvDbPurge.h"

#include <algorithm>

#include "KvDbDatabase.h"
#include "KvDbGraph.h"
#include "KvDbObject.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

bool isReferenced(const KvDbObjectId& id) {
  return !id.isNull() && id.stub()->hasFlag(KvDbFilingMarks::kHardPointed);
}

KvDbObjectId idOfNode(const KvDbGraphNode* node) {
  const auto* withId = dynamic_cast<const KvDbObjectIdGraphNode*>(node);
  return withId ? withId->objectId() : KvDbObjectId();
}

}  // namespace

// --- controller ---------------------------------------------------------------------------------

KvDbPurgeController::KvDbPurgeController(KvDbDatabase* database) {
  // The controller only walks the database; it does not become the database's own controller.
  database_ = database;
}

void KvDbPurgeController::loadObjectAt(int64_t) { kvThrowError(eNotApplicable); }

void KvDbPurgeController::queueForeign(const KvDbObjectId& id, KvDb::ReferenceKind kind) {
  if (id.isNull() || id.objectErased()) return;
  if (foreignQueued_.insert(id.stub()).second) queue_.push_back({id, kind});
}

// --- purge filer --------------------------------------------------------------------------------

KvDbPurgeFiler::KvDbPurgeFiler(KvDbPurgeController& controller, const NodeMap* nodes)
    : purgeController_(controller), nodes_(nodes) {
  setController(&controller);
}

KvDbDatabase* KvDbPurgeFiler::database() const { return purgeController_.database(); }

KvDb::DwgVersion KvDbPurgeFiler::dwgVersion(int32_t* maintenanceRelease) const {
  if (maintenanceRelease) *maintenanceRelease = 0;
  return KvDb::kDwgAC1032;
}

KvDbGraphNode* KvDbPurgeFiler::nodeOf(const KvDbObjectId& id) const {
  if (!nodes_ || id.isNull()) return nullptr;
  const auto found = nodes_->find(id.stub());
  return found == nodes_->end() ? nullptr : found->second;
}

KvDbObjectId KvDbPurgeFiler::resolvedInWalkedDatabase(const KvDbObjectId& id) const {
  KvDbObjectId resolved = id;
  resolved.resolveRedirection();
  return resolved.database() == purgeController_.database() ? resolved : KvDbObjectId();
}

void KvDbPurgeFiler::reportToController(const KvDbObjectId& id, KvDb::ReferenceKind kind) {
  purgeController_.addReference(id, kind);
  if (kind == KvDb::kHardOwnershipRef) id.stub()->setFlags(KvDbFilingMarks::kHardPointed);
}

void KvDbPurgeFiler::addReference(const KvDbObjectId& reported, KvDb::ReferenceKind kind) {
  if (reported.isNull() || reported.objectErased()) return;
  if (kind == KvDb::kSoftPointerReference) return;
  KvDbObjectId id = reported;
  if (id.database() != purgeController_.database()) {
    if (kind != KvDb::kHardPointerReference) purgeController_.queueForeign(id, kind);
    id = resolvedInWalkedDatabase(id);
    if (id.isNull()) return;
  }
  if (KvDbGraphNode* current = purgeController_.currentNode()) {
    KvDbObjectId target = id;
    KvDbGraphNode* node = nodeOf(target);
    if (!node) {
      // An object inside a candidate (an entry of a candidate dictionary, say) stands for it.
      const KvDbObjectId owner = target.stub()->owner();
      KvDbGraphNode* ownerNode = nodeOf(owner);
      if (ownerNode && ownerNode != current) {
        target = owner;
        node = ownerNode;
      }
    }
    if (node) {
      if (node == current) return;
      if (kind != KvDb::kSoftOwnershipRef) current->linkTo(node);
      if (kind != KvDb::kHardPointerReference) purgeController_.addReference(target, kind);
      return;
    }
  }
  reportToController(id, kind);
}


// --- count filer --------------------------------------------------------------------------------

void KvDbCountFiler::count(const KvDbObjectId& id) {
  const auto found = counters_.find(id.stub());
  if (found == counters_.end()) return;
  for (uint32_t* counter : found->second)
    ++*counter;
}

void KvDbCountFiler::addReference(const KvDbObjectId& reported, KvDb::ReferenceKind kind) {
  if (reported.isNull() || reported.objectErased()) return;
  if (kind == KvDb::kSoftPointerReference) return;
  KvDbObjectId id = reported;
  if (id.database() != purgeController_.database()) {
    if (kind != KvDb::kHardPointerReference) purgeController_.queueForeign(id, kind);
    id = resolvedInWalkedDatabase(id);
    if (id.isNull()) return;
  } else {
    reportToController(id, kind);
  }
  if (kind != KvDb::kSoftOwnershipRef) count(id);
}

// --- the walk -----------------------------------------------------------------------------------

void kvdbPurgeWalk(KvDbPurgeController& controller, KvDbPurgeFiler& filer,
                   const KvDbPurgeFiler::NodeMap* nodes) {
  KvDbDatabase* database = controller.database();
  if (!database) kvThrowError(eNoDatabase);
  database->completeLoading();
  KvDbFilerController::clearFilingMarks(database);
  filer.setController(&controller);
  database->writeDwgHeader(filer);
  KvDbTypedId next;
  while (controller.takeQueuedReference(next)) {
    KvDbGraphNode* node = nullptr;
    if (nodes) {
      const auto found = nodes->find(next.id.stub());
      if (found != nodes->end()) node = found->second;
    }
    controller.setCurrentNode(node);
    KvDbObjectPtr object;
    // An object that does not come into memory refers to nothing that can be seen.
    if (next.id.openCore(object, KvDb::openForReading) != eOk) continue;
    object->writeToDwgFiler(filer);
  }
  controller.setCurrentNode(nullptr);
}

// --- the database operations --------------------------------------------------------------------

KvResult KvDbDatabase::purgeGraph(KvDbGraph& graph) {
  if (graph.nodeCount() == 0) return eOk;
  KvStaticRxObject<KvDbPurgeController> controller(this);
  KvDbPurgeFiler::NodeMap nodes;
  for (int32_t i = 0; i < graph.nodeCount(); ++i) {
    KvDbGraphNode* node = graph.nodeAt(i);
    const KvDbObjectId id = idOfNode(node);
    if (!id.isNull()) nodes.emplace(id.stub(), node);
  }
  KvStaticRxObject<KvDbPurgeFiler> filer(controller, &nodes);
  kvdbPurgeWalk(controller, filer, &nodes);

  // A referenced candidate passes the reference on to every candidate it refers to and leaves
  // the graph; a pass that marks nothing new ends the reduction.
  for (bool changed = true; changed;) {
    changed = false;
    for (int32_t i = graph.nodeCount() - 1; i >= 0; --i) {
      if (i >= graph.nodeCount()) continue;
      KvDbGraphNode* node = graph.nodeAt(i);
      if (!isReferenced(idOfNode(node))) continue;
      const KvArray<KvDbGraphNode*> targets = node->outgoing();
      for (KvDbGraphNode* target : targets) {
        const KvDbObjectId targetId = idOfNode(target);
        if (targetId.isNull() || isReferenced(targetId)) continue;
        targetId.stub()->setFlags(KvDbFilingMarks::kHardPointed);
        changed = true;
      }
      graph.removeNode(node);
    }
  }
  return eOk;
}

KvResult KvDbDatabase::purgeIds(KvArray<KvDbObjectId>& ids) {
  if (ids.isEmpty()) return eOk;
  KvStaticRxObject<KvDbPurgeController> controller(this);
  KvStaticRxObject<KvDbPurgeFiler> filer(controller);
  kvdbPurgeWalk(controller, filer);
  KvArray<KvDbObjectId> kept;
  for (const KvDbObjectId& id : ids)
    if (!isReferenced(id)) kept.pushBack(id);
  ids = kept;
  return eOk;
}

void KvDbDatabase::countHardReferences(const KvDbObjectId* ids, uint32_t* counts, int32_t count) {
  if (!ids || !counts || count <= 0) return;
  KvDbCountFiler::CounterMap counters;
  for (int32_t i = 0; i < count; ++i)
    if (!ids[i].isNull() && !ids[i].objectErased())
      counters[ids[i].stub()].push_back(&counts[i]);
  if (counters.empty()) return;
  KvStaticRxObject<KvDbPurgeController> controller(this);
  KvStaticRxObject<KvDbCountFiler> filer(controller, counters);
  kvdbPurgeWalk(controller, filer);
}

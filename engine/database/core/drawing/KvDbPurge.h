// Purge: which objects nothing refers to. One walk over the database writes every reachable
// object into a filer that keeps only references; each target of a hard pointer or hard owner
// reference gets the stub mark KvDbFilingMarks::kHardPointed, each object reached through an
// owner reference the mark kQueued. The marks are read before the controller goes, which clears
// them, so that one call leaves nothing for the next.
#ifndef KV_DB_PURGE_H
#define KV_DB_PURGE_H

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "KvDbFilerController.h"
#include "KvDbObjectId.h"
#include "KvIdFiler.h"

class KvDbDatabase;
class KvDbGraphNode;

// The controller of one walk; lives on the stack for one call.
class KvDbPurgeController : public KvDbFilerController {
 public:
  explicit KvDbPurgeController(KvDbDatabase* database);

  // A purge reads no file.
  void loadObjectAt(int64_t offset) override;

  // The node of the object being written, or null.
  KvDbGraphNode* currentNode() const { return currentNode_; }
  void setCurrentNode(KvDbGraphNode* node) { currentNode_ = node; }
  // An owner reference into another database (an external reference's objects): queued once per
  // call. Its stub is not marked, because the marks are cleared only on this database's stubs.
  void queueForeign(const KvDbObjectId& id, KvDb::ReferenceKind kind);

 private:
  KvDbGraphNode* currentNode_ = nullptr;
  std::unordered_set<const KvDbStub*> foreignQueued_;
};

// Soft owner, hard owner and hard pointer references are its only writes; the rest is the id
// filer's (reads raise eNotApplicable). The node map (stub to node, not owned) is set for the
// graph form.
class KvDbPurgeFiler : public KvIdFiler {
 public:
  using NodeMap = std::unordered_map<const KvDbStub*, KvDbGraphNode*>;

  explicit KvDbPurgeFiler(KvDbPurgeController& controller, const NodeMap* nodes = nullptr);

  KvDb::FilerKind filerKind() const override { return KvDb::kPurgeFiler; }
  KvDbDatabase* database() const override;
  KvDb::DwgVersion dwgVersion(int32_t* maintenanceRelease = nullptr) const override;

  // Soft owner, hard owner and hard pointer references come here as kinds 2, 3 and 1.
  void addReference(const KvDbObjectId& id, KvDb::ReferenceKind kind) override;

  void writeSoftOwnerRef(const KvDbObjectId& id) override {
    addReference(id, KvDb::kSoftOwnershipRef);
  }
  void writeHardOwnerRef(const KvDbObjectId& id) override {
    addReference(id, KvDb::kHardOwnershipRef);
  }
  void writeHardPointerRef(const KvDbObjectId& id) override {
    addReference(id, KvDb::kHardPointerReference);
  }

 protected:
  // The id standing for a target of another database in the walked one (its redirection
  // resolved), or null when it lies elsewhere.
  KvDbObjectId resolvedInWalkedDatabase(const KvDbObjectId& id) const;
  // Step 4 of a report: the controller marks or queues; a hard owner also marks.
  void reportToController(const KvDbObjectId& id, KvDb::ReferenceKind kind);

  KvDbPurgeController& purgeController_;

 private:
  KvDbGraphNode* nodeOf(const KvDbObjectId& id) const;

  const NodeMap* nodes_;
};

// Counts the hard pointer and hard owner references to the objects that have a counter.
class KvDbCountFiler : public KvDbPurgeFiler {
 public:
  using CounterMap = std::unordered_map<const KvDbStub*, std::vector<uint32_t*>>;

  KvDbCountFiler(KvDbPurgeController& controller, const CounterMap& counters)
      : KvDbPurgeFiler(controller), counters_(counters) {}

  void addReference(const KvDbObjectId& id, KvDb::ReferenceKind kind) override;

 private:
  void count(const KvDbObjectId& id);

  const CounterMap& counters_;
};

// The walk: loads what is still on file, writes the header into the filer, then every queued
// object in turn. With a node map, each object's node becomes the controller's current node
// while it is written.
void kvdbPurgeWalk(KvDbPurgeController& controller, KvDbPurgeFiler& filer,
                   const KvDbPurgeFiler::NodeMap* nodes = nullptr);

#endif  // KV_DB_PURGE_H

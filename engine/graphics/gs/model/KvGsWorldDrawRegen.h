// The world draws that rebuild a node chain from the nested drawables of a block: the old chain
// is reused in place while the drawing order matches it, a drawable that does not match gets its
// node (found or made through the model) linked before the first old node not yet matched, and
// the old nodes never matched stay linked after the placed ones for the owner to remove.
// WorldDrawRegenUpdate also updates each node as soon as it is linked and drops the nodes that
// recorded nothing worth keeping.
#ifndef KV_GS_WORLD_DRAW_REGEN_H
#define KV_GS_WORLD_DRAW_REGEN_H

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "KvGeExtents3d.h"
#include "KvGsWorldDrawContList.h"

class KvGsBaseModel;
class KvGsNode;
class KvGsNodeUpdateContext;

// Whether a drawable is a block reference (and, through isMInsert, whether a multiple insert):
// the database's block-reference extension, which the graphics-system module reaches through
// its database bridge and installs here; without it every drawable is a plain entity.
using KvGsBlockRefQuery = bool (*)(const KvRxObject* drawable, uint8_t* isMInsert);
void kvgsAssignBlockRefQuery(KvGsBlockRefQuery query);
KvGsBlockRefQuery kvgsBlockRefQuery();
// Whether a drawable's database answers for it through the database extension (what decides a
// node's database dependence); installed by the graphics-system module, without it none does.
using KvGsDatabaseDependenceQuery = bool (*)(const KvGiDrawable* drawable);
void kvgsAssignDatabaseDependenceQuery(KvGsDatabaseDependenceQuery query);
KvGsDatabaseDependenceQuery kvgsDatabaseDependenceQuery();

class KvGiDrawable;

class WorldDrawRegen : public KvGsNestedWorldDraw {
 public:
  // Rebuilds the chain whose head the owner keeps at head; the context's vectorizer (which must
  // be set), the model and the head outlive the world draw.
  WorldDrawRegen(KvGsNodeUpdateContext& context, KvGsBaseModel& model, KvGsNode** head);
  // Links the old nodes never matched after the placed ones.
  ~WorldDrawRegen() override;

  bool drawNestedDrawable(const KvGiDrawable* drawable) override { return draw(drawable); }
  // True when the drawable has a node in the chain now.
  virtual bool draw(const KvGiDrawable* drawable);
  // Links what the old chain kept after the placed nodes; also done by the destructor.
  void finish();

  // The node of a cacheable drawable, marked visited and single-thread-only unless the drawable
  // may be regenerated on any thread; null for a drawable that cannot be cached. A block
  // reference gets a block-reference or multiple-insert node while the device of the model's
  // first view caches blocks. A node of another kind than the drawable calls for now that may
  // need replacing is handed back to the model, and the drawable gets an entity node instead
  // when the node wants a new one.
  KvGsNode* nodeFor(const KvGiDrawable* drawable);

  int32_t count() const { return count_; }
  int32_t stCount() const { return stCount_; }
  KvGsNode* tail() const { return tail_; }
  KvGsNodeUpdateContext& context() const { return context_; }
  KvGsBaseModel& model() const { return model_; }

 protected:
  // The cursor's node when it stands for the drawable, else null.
  KvGsNode* matchCursor(const KvGiDrawable* drawable) const;
  // Takes the cursor's node as the next placed node.
  void reuseCursor();
  // Places node after the last placed one.
  void place(KvGsNode* node);
  void countPlaced(const KvGsNode* node);
  // Moves the cursor past old nodes placed or forgotten already.
  void skipPlaced();
  bool isPlaced(const KvGsNode* node) const { return placed_.count(node) != 0; }
  // Whether the drawable's node was placed by this rebuild already.
  bool isPlacedDrawable(const KvGiDrawable* drawable) const;
  // A node about to be freed leaves the old chain and the placed ones.
  void forget(const KvGsNode* node);

 private:
  bool modelCachesBlocks() const;

  KvGsNodeUpdateContext& context_;
  KvGsBaseModel& model_;
  KvGsNode** head_;
  // The old chain in order, and the first of it not yet matched.
  std::vector<KvGsNode*> old_;
  std::unordered_map<const KvGsNode*, size_t> oldIndex_;
  size_t cursor_ = 0;
  KvGsNode* tail_ = nullptr;
  int32_t count_ = 0;
  int32_t stCount_ = 0;
  // A node found again in the old chain after it was placed keeps only its new place.
  std::unordered_set<const KvGsNode*> placed_;
  bool finished_ = false;
};

class WorldDrawRegenUpdate : public WorldDrawRegen {
 public:
  // spatialIndex is the owner's, handed to the node updates; nodes dropped leave it.
  WorldDrawRegenUpdate(KvGsNodeUpdateContext& context, KvGsBaseModel& model, KvGsNode** head,
                       std::vector<KvGsNode*>* spatialIndex);

  bool draw(const KvGiDrawable* drawable) override;
  // Updates the node; true when what it found counts for the owner (the state draws and no
  // other update works on its shared definition).
  bool updateNode(KvGsNode* node);

  // Awareness bits a node may drop with: those of the view's flags alone.
  static constexpr uint32_t kViewFlagsAwareness = 0x2 | 0x4;
  // A node aware of this bit is always kept.
  static constexpr uint32_t kKeepAwareness = 0x80000;

  bool dropped() const { return dropped_; }
  uint32_t droppedAwareness() const { return droppedAwareness_; }
  uint32_t awareness() const { return awareness_; }
  uint8_t lineweight() const { return lineweight_; }
  const KvGeExtents3d& extents() const { return extents_; }

 private:
  void drop(KvGsNode* node);

  bool multithreadedDb_;
  bool dropped_ = false;
  uint32_t droppedAwareness_ = 0;
  std::vector<KvGsNode*>* spatialIndex_;
  uint32_t awareness_ = 0;
  uint8_t lineweight_ = 0;
  KvGeExtents3d extents_;
};

#endif  // KV_GS_WORLD_DRAW_REGEN_H

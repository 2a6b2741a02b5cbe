// Block references in the graphics cache: the block node of a block definition, the
// block-reference and multiple-insert nodes that draw it, and the implementations that hold what
// a reference draws. Implementations are shared between references; they count their own
// references and delete themselves with the last.
//
// Included at the end of KvGsNode.h: the node kinds are complete wherever nodes are made.
#ifndef KV_GS_BLOCK_NODES_H
#define KV_GS_BLOCK_NODES_H

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGsNode.h"
#include "KvGsPtrSubstitutionActuator.h"
#include "RefCountImp.h"

class KvDbStub;
class KvGsBaseModel;
class KvGsBaseVectorizer;
class KvGsBlockRefRecorder;
class KvGsFiler;
class KvGsNodeUpdateContext;

// Per-view flags: an entry per local view id; unset, or a 31-bit value that is current (bit 31
// clear) or stale (bit 31 set).
using KvGsViewFlagsList = std::vector<uint32_t>;
inline constexpr uint32_t kvgsViewFlagUnset = 0xFFFFFFFF;
inline constexpr uint32_t kvgsViewFlagStale = 0x80000000;
void kvgsSaveViewFlags(KvGsFiler* filer, const KvGsViewFlagsList& list);
// Replaces the list; a count the bytes left cannot hold raises eInvalidInput.
void kvgsLoadViewFlags(KvGsFiler* filer, KvGsViewFlagsList& list);

// What decides that two references can draw one shared definition: the block, the layer the
// reference sits on, its colour, lineweight and scale.
class KvGsBlockRefNodeDescImpl {
 public:
  KvDbStub* blockId = nullptr;
  KvDbStub* layerId = nullptr;
  uint32_t color = 0;
  int32_t lineweight = 0;
  KvGeVector3d scale = KvGeVector3d(1.0, 1.0, 1.0);

  void save(KvGsFiler* filer) const;
  void load(KvGsFiler* filer);
  // The bytes of save.
  static constexpr uint64_t kRecordSize = 8 + 8 + 4 + 4 + 3 * 8;
  bool operator==(const KvGsBlockRefNodeDescImpl& other) const;
  // By value; ids by their address, which is fixed for a drawing's lifetime.
  bool operator<(const KvGsBlockRefNodeDescImpl& other) const;
};

// Implementation kinds as the records number them.
class KvGsBlockReferenceNodeImpl {
 public:
  enum Kind : uint32_t { kReference = 1, kSharedDefinition = 2, kSharedReference = 3 };

  KvGsBlockReferenceNodeImpl(const KvGsBlockReferenceNodeImpl&) = delete;
  KvGsBlockReferenceNodeImpl& operator=(const KvGsBlockReferenceNodeImpl&) = delete;

  void addRef() { refs_.fetch_add(1); }
  // Deletes the object with its last reference.
  void release() {
    if (refs_.fetch_sub(1) == 1) destroy();
  }
  int32_t referenceCount() const { return refs_.load(); }

  virtual Kind kind() const = 0;
  // Writes the implementation's section 14 once per filer (and the sections of what it draws
  // through); true without writing when it was written before or the section is left out.
  virtual bool saveImpl(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) const;
  virtual bool loadImpl(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer, KvGsBaseModel* model) = 0;
  // After every substitution of the restore; false when a link the file named arrived as an
  // object of the wrong kind.
  virtual bool completeLoading() = 0;

 protected:
  KvGsBlockReferenceNodeImpl() = default;
  virtual ~KvGsBlockReferenceNodeImpl() = default;
  virtual void destroy() { delete this; }
  // The kind's fields inside the section.
  virtual bool saveFields(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) const = 0;

 private:
  std::atomic<int32_t> refs_{1};
};

// A plain chain of entity nodes.
class KvGsReferenceImpl : public KvGsBlockReferenceNodeImpl {
 public:
  // Count 1, held by the caller.
  static KvGsReferenceImpl* createNew() { return new KvGsReferenceImpl(); }
  // Flags word bit: the chain is never indexed.
  static constexpr int32_t kNoSpatialIndex = 0x4;
  // Chains shorter than this are walked, not indexed.
  static constexpr size_t kSpatialIndexThreshold = 60;

  Kind kind() const override { return kReference; }
  bool loadImpl(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer, KvGsBaseModel* model) override;
  bool completeLoading() override;

  KvGsNode* firstNode() const { return first_; }
  void assignFirstNode(KvGsNode* node) { first_ = node; }
  int32_t nodeCount() const { return count_; }
  int32_t secondInteger() const { return second_; }
  int32_t flagsWord() const { return flags_; }
  uint32_t lastValue() const { return last_; }
  void assignValues(int32_t count, int32_t second, int32_t flags, uint32_t last) {
    count_ = count;
    second_ = second;
    flags_ = flags;
    last_ = last;
  }
  bool hasSpatialIndex() const { return indexed_; }
  const std::vector<KvGsNode*>& spatialIndex() const { return index_; }

 protected:
  KvGsReferenceImpl() = default;
  bool saveFields(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) const override;

 private:
  KvGsNode* first_ = nullptr;
  int32_t count_ = 0;
  int32_t second_ = 0;
  int32_t flags_ = 0;
  uint32_t last_ = 0;
  bool indexed_ = false;
  std::vector<KvGsNode*> index_;
};

// One cached definition that every reference with an equal description draws.
class KvGsSharedRefDefinition : public KvGsBlockReferenceNodeImpl {
 public:
  static KvGsSharedRefDefinition* createNew(const KvGsBlockRefNodeDescImpl& description = {}) {
    return new KvGsSharedRefDefinition(description);
  }
  ~KvGsSharedRefDefinition() override;

  Kind kind() const override { return kSharedDefinition; }
  bool saveImpl(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) const override;
  bool loadImpl(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer, KvGsBaseModel* model) override;
  bool completeLoading() override;

  const KvGsBlockRefNodeDescImpl& description() const { return description_; }
  void assignDescription(const KvGsBlockRefNodeDescImpl& description) {
    description_ = description;
  }
  KvGsReferenceImpl* referenceImpl() const { return reference_; }
  // Takes a reference to the new one and gives up the old.
  void assignReferenceImpl(KvGsReferenceImpl* reference);
  KvGsViewFlagsList& viewFlags() { return viewFlags_; }
  const KvGsViewFlagsList& viewFlags() const { return viewFlags_; }
  const KvGeExtents3d& extents() const { return extents_; }
  uint32_t extentsValue() const { return extentsValue_; }
  uint32_t furtherValue() const { return further_; }
  int32_t counter() const { return counter_.load(); }

  // Interlocked flags; bit 0: several regeneration threads work on the definition, and its work
  // queue then holds the items made for its states, so that any thread reaching the definition
  // can help with them.
  static constexpr int32_t kMultithreaded = 0x1;
  std::atomic<int32_t>& mtFlags() { return mtFlags_; }
  bool isMultithreaded() const { return (mtFlags_.load() & kMultithreaded) != 0; }
  // The definition's work queue (a queue of the regeneration library), held; null until given.
  RefCountImp* mtQueue() const { return mtQueue_.get(); }
  void assignMtQueue(RefCountImp* queue) { mtQueue_ = queue; }

  void assignValues(const KvGeExtents3d& extents, uint32_t extentsValue, uint32_t further,
                    int32_t counter) {
    extents_ = extents;
    extentsValue_ = extentsValue;
    further_ = further;
    counter_.store(counter);
  }

 protected:
  explicit KvGsSharedRefDefinition(const KvGsBlockRefNodeDescImpl& description)
      : description_(description) {}
  bool saveFields(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) const override;

 private:
  KvGsBlockRefNodeDescImpl description_;
  KvGsReferenceImpl* reference_ = nullptr;
  // The key the file named for the reference implementation (0: none).
  uint32_t referenceKey_ = 0;
  KvGsViewFlagsList viewFlags_;
  KvGeExtents3d extents_;
  uint32_t extentsValue_ = 0;
  uint32_t further_ = 0;
  std::atomic<int32_t> counter_{0};
  std::atomic<int32_t> mtFlags_{0};
  KvSmartPtr<RefCountImp> mtQueue_;
};

// A reference that draws a shared definition through its own placement.
class KvGsSharedReferenceImpl : public KvGsBlockReferenceNodeImpl {
 public:
  // Identity placement: unit axes at the origin.
  static KvGsSharedReferenceImpl* createNew() { return new KvGsSharedReferenceImpl(); }
  ~KvGsSharedReferenceImpl() override;

  Kind kind() const override { return kSharedReference; }
  bool saveImpl(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) const override;
  bool loadImpl(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer, KvGsBaseModel* model) override;
  bool completeLoading() override;

  KvGsSharedRefDefinition* definition() const { return definition_; }
  void assignDefinition(KvGsSharedRefDefinition* definition);
  const KvGeVector3d& axis(int i) const { return axes_[i]; }
  const KvGePoint3d& origin() const { return origin_; }
  bool flag() const { return flag_; }
  void assignPlacement(const KvGeVector3d& x, const KvGeVector3d& y, const KvGeVector3d& z,
                       const KvGePoint3d& origin, bool flag) {
    axes_[0] = x;
    axes_[1] = y;
    axes_[2] = z;
    origin_ = origin;
    flag_ = flag;
  }

 protected:
  KvGsSharedReferenceImpl() = default;
  bool saveFields(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) const override;

 private:
  KvGsSharedRefDefinition* definition_ = nullptr;
  uint32_t definitionKey_ = 0;
  KvGeVector3d axes_[3] = {KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), KvGeVector3d(0, 0, 1)};
  KvGePoint3d origin_;
  bool flag_ = false;
};

// The counted substitution of implementation links. Every implementation read back is announced
// as a KvGsBlockReferenceNodeImpl under one kind; the actuators of the derived classes leave a
// place empty when the object is of another class.
using KvGsBlockRefImplActuator = TPtrSubstitutionActuator<KvGsBlockReferenceNodeImpl>;
using KvGsReferenceImplActuator =
    TPtrSubstitutionActuator<KvGsReferenceImpl, TObjRelease<KvGsReferenceImpl>,
                             KvGsBlockReferenceNodeImpl>;
using KvGsSharedRefDefinitionActuator =
    TPtrSubstitutionActuator<KvGsSharedRefDefinition, TObjRelease<KvGsSharedRefDefinition>,
                             KvGsBlockReferenceNodeImpl>;
const KvGsBlockRefImplActuator& kvgsBlockRefImplActuator();
const KvGsReferenceImplActuator& kvgsReferenceImplActuator();
const KvGsSharedRefDefinitionActuator& kvgsSharedRefDefinitionActuator();

// Implementations read back by a node; each holds the reference it was made with until the
// node's loading completes, so that one no place took is freed with the node.
using KvGsLoadedImpls = std::vector<KvGsBlockReferenceNodeImpl*>;

// Reads consecutive sections 14 up to the end mark after them; false for an unknown kind or a
// record that fails, whose object is then freed.
bool readReferenceImpls(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer, KvGsBaseModel* model,
                        KvGsLoadedImpls& loaded);

// A block definition's node: the references that use it and the definitions it shares among
// them.
class KvGsBlockNode : public KvGsNode {
  KV_RX_DECLARE_MEMBERS(KvGsBlockNode)
 public:
  static constexpr int32_t kType = 0;
  int32_t nodeType() const override { return kType; }
  ~KvGsBlockNode() override;

  // In the order they were added; a node added twice is kept once.
  const std::vector<KvGsNode*>& blockReferences() const { return references_; }
  void addBlockReference(KvGsNode* reference);
  // The definition kept for a description, null without one; not counted.
  KvGsSharedRefDefinition* sharedDefinition(const KvGsBlockRefNodeDescImpl& description) const;
  // Keeps the definition (with a reference of its own) under its description, replacing one
  // kept before.
  void keepSharedDefinition(KvGsSharedRefDefinition* definition);
  size_t sharedDefinitionCount() const { return shared_.size(); }
  // In the order they were kept.
  KvGsSharedRefDefinition* sharedDefinitionAt(size_t i) const { return shared_[i].definition; }
  int32_t blockInteger() const { return integer_; }
  void assignBlockInteger(int32_t value) { integer_ = value; }

  bool saveNodeState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) const override;
  bool loadNodeState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) override;
  bool completeLoading(KvGsFiler* filer) override;

 protected:
  KvGsBlockNode(KvGsBaseModel* model, KvGiDrawable* drawable, bool holdsId)
      : KvGsNode(model, drawable, holdsId) {}
  template <class T>
  friend class KvRxObjectImpl;

 private:
  struct Shared {
    KvGsBlockRefNodeDescImpl description;
    // Counted once the node holds it; while loading, the substituted link waits in loaded.
    KvGsSharedRefDefinition* definition = nullptr;
    KvGsBlockReferenceNodeImpl* loaded = nullptr;
    uint32_t key = 0;
  };
  void releaseShared();

  std::vector<KvGsNode*> references_;
  std::vector<Shared> shared_;
  std::map<KvGsBlockRefNodeDescImpl, size_t> sharedIndex_;
  int32_t integer_ = 0;
  KvGsLoadedImpls loadedImpls_;
};

// A block reference's node: its own chain of entity nodes and what it draws the block through.
class KvGsBlockReferenceNode : public KvGsEntityNode {
  KV_RX_DECLARE_MEMBERS(KvGsBlockReferenceNode)
 public:
  static constexpr int32_t kType = 7;
  int32_t nodeType() const override { return kType; }
  ~KvGsBlockReferenceNode() override;

  KvGsViewFlagsList& viewFlags() { return viewFlags_; }
  const KvGsViewFlagsList& viewFlags() const { return viewFlags_; }
  KvGsNode* blockNode() const { return block_; }
  void assignBlockNode(KvGsNode* block) { block_ = block; }
  KvGsNode* firstOwnNode() const { return first_; }
  void assignFirstOwnNode(KvGsNode* node) { first_ = node; }
  KvGsBlockReferenceNodeImpl* implementation() const { return impl_; }
  // Takes a reference to the new one and gives up the old.
  void assignImplementation(KvGsBlockReferenceNodeImpl* impl);

  bool saveClientNodeState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) const override;
  bool loadClientNodeState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) override;
  bool completeLoading(KvGsFiler* filer) override;

  // Records the block as the reference draws it, through the recorder of the context's
  // vectorizer: the pieces become the node's metafile, the entities from one that needs a node
  // of its own become the reference's own chain (updated on the way, or handed to the other
  // regeneration threads), and the extents, lineweight and awareness of both the node's. A
  // vectorizer without a recorder regenerates the node as a plain entity.
  void update(KvGsNodeUpdateContext& context, KvGsContainerNode* parent, void* argument) override;
  // Geometry of its own or a chain of nodes.
  bool holdsNoGeometry() const override;
  bool mayNeedReplacing() const override { return true; }
  bool isUpdating() const override { return updating_.load(); }

 protected:
  KvGsBlockReferenceNode(KvGsBaseModel* model, KvGiDrawable* drawable, bool holdsId)
      : KvGsEntityNode(model, drawable, holdsId) {}
  template <class T>
  friend class KvRxObjectImpl;
  // Records through a world draw of the node's kind.
  virtual void recordBlock(KvGsNodeUpdateContext& context, const KvGiDrawable& drawable,
                           KvGsBlockRefRecorder& recorder);

  // Writes an implementation link: null when the implementation's section is left out, since
  // nothing would answer the key on reading.
  static void saveImplLink(KvGsFiler* filer, const KvGsBlockReferenceNodeImpl* impl);
  // Reads one and asks for it; the key stays in key.
  static void loadImplLink(KvGsFiler* filer, KvGsBlockReferenceNodeImpl** place, uint32_t& key);
  KvGsLoadedImpls& loadedImpls() { return loadedImpls_; }
  void releaseLoadedImpls();

 private:
  KvGsViewFlagsList viewFlags_;
  KvGsNode* block_ = nullptr;
  KvGsNode* first_ = nullptr;
  KvGsBlockReferenceNodeImpl* impl_ = nullptr;
  uint32_t implKey_ = 0;
  KvGsLoadedImpls loadedImpls_;
  std::atomic<bool> updating_{false};
};

// A block reference repeated in a grid, with an implementation per cell.
class KvGsMInsertBlockNode : public KvGsBlockReferenceNode {
  KV_RX_DECLARE_MEMBERS(KvGsMInsertBlockNode)
 public:
  static constexpr int32_t kType = 8;
  int32_t nodeType() const override { return kType; }
  ~KvGsMInsertBlockNode() override;

  struct Grid {
    KvGeMatrix3d first;
    KvGeMatrix3d second;
    int32_t columns = 0;
    int32_t rows = 0;
    double columnSpacing = 0.0;
    double rowSpacing = 0.0;
  };
  struct Cell {
    KvGsNode* node = nullptr;
    // Counted.
    KvGsBlockReferenceNodeImpl* impl = nullptr;
    uint32_t implKey = 0;
  };
  const Grid& grid() const { return grid_; }
  void assignGrid(const Grid& grid) { grid_ = grid; }
  // The box of the first instance as recorded (its nodes' boxes are added when the cache is
  // finished).
  const KvGeExtents3d& instanceExtents() const { return instanceExtents_; }
  void assignInstanceExtents(const KvGeExtents3d& box) { instanceExtents_ = box; }
  // The node's extents become the grid's: the first instance's box with its own chain's nodes,
  // repeated at every column and row spacing through the grid's first transform. Called once
  // the instance's nodes are updated (at once, or when the update state's work is done on every
  // thread).
  void finishCache();
  // How often the cache was finished.
  int32_t finishedCount() const { return finished_.load(); }
  bool hasCells() const { return hasCells_; }
  const std::vector<Cell>& cells() const { return cells_; }
  // Cells of the given nodes and implementations (each implementation takes a reference).
  void assignCells(const std::vector<std::pair<KvGsNode*, KvGsBlockReferenceNodeImpl*>>& cells);
  void clearCells();

  bool saveClientNodeState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) const override;
  bool loadClientNodeState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) override;
  bool completeLoading(KvGsFiler* filer) override;

 protected:
  KvGsMInsertBlockNode(KvGsBaseModel* model, KvGiDrawable* drawable, bool holdsId)
      : KvGsBlockReferenceNode(model, drawable, holdsId) {}
  template <class T>
  friend class KvRxObjectImpl;

 private:
  void recordBlock(KvGsNodeUpdateContext& context, const KvGiDrawable& drawable,
                   KvGsBlockRefRecorder& recorder) override;

  Grid grid_;
  KvGeExtents3d instanceExtents_;
  std::atomic<int32_t> finished_{0};
  bool hasCells_ = false;
  std::vector<Cell> cells_;
};

#endif  // KV_GS_BLOCK_NODES_H

// What a block reference's node records of its block: the block's entities drawn under the
// reference's transform are recorded into metafile pieces as long as they are plain geometry; a
// nested compound (an entity that draws nested drawables of its own) is recorded as a piece of
// its own and drawn by the view as a numbered nested drawable; an entity that needs a node of its
// own switches the rest of the block into nodes of the reference's own chain. The multiple-insert
// form learns the grid of its instances from the transforms the block is drawn under and records
// a single instance, so that the node draws the others from the grid.
#ifndef KV_GS_WORLD_DRAW_BLOCK_REF_H
#define KV_GS_WORLD_DRAW_BLOCK_REF_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGiDrawable.h"
#include "KvGiGeometry.h"
#include "KvGsNode.h"
#include "KvGsUpdateState.h"
#include "KvGsWorldDrawContList.h"

class KvGsBaseModel;
class KvGsBlockReferenceNode;
class KvGsMInsertBlockNode;
class KvGsNodeUpdateContext;
class WorldDrawRegen;

// The vectorizer side of a reference's recording: where the block's geometry goes, what it
// accumulated, and the queries of the drawing context, the view and the block-reference
// extension the world draw asks on the way.
class KvGsBlockRefRecorder {
 public:
  virtual ~KvGsBlockRefRecorder() = default;
  // What plain geometry and forwarded pushes are sent to while a piece is recorded.
  virtual KvGiWorldGeometry& geometry() = 0;
  virtual void beginPiece() = 0;
  // Ends the piece: what it recorded (null for nothing) and the layer it was recorded on.
  virtual KvRxObjectPtr endPiece(KvGsNode*& layer) = 0;
  // Accumulated since the last reset.
  virtual KvGeExtents3d accumulatedExtents() const = 0;
  virtual uint8_t accumulatedLineweight() const = 0;
  virtual void resetAccumulatedExtents() = 0;
  virtual uint32_t awareness() const = 0;
  // Draws a nested drawable through the vectorizer.
  virtual bool drawNested(const KvGiDrawable* drawable) = 0;
  virtual bool dragging() const = 0;
  // The drawing context's regeneration flags for the drawable.
  virtual uint32_t regenFlags(const KvGiDrawable* drawable) const = 0;
  // The block-reference extension: whether the drawable needs a node of its own.
  virtual bool needsOwnNode(const KvGiDrawable* drawable) const = 0;
  // The view draws the drawable as nested drawable number index of the reference.
  virtual void drawNestedOfReference(const KvGiDrawable* drawable, int32_t index) = 0;
  // Recording stops while nested nodes are made under a state of their own.
  virtual void setRecording(bool on) = 0;
  // The view's flag for separately displayed content (0x1000000).
  virtual void setSeparateDisplay(bool on) = 0;
  // The device's self reference when it keeps an update manager, whose pieces are then extended
  // metafiles; null for plain ones.
  virtual KvRxObjectPtr extendedMetafileDevice() const { return {}; }
  // The vectorizer's update key (all ones while none is set) and its two selection-marker
  // limits (-1 while unknown).
  virtual uint64_t updateKey() const { return ~uint64_t(0); }
  virtual void selectionMarkerLimits(intptr_t& low, intptr_t& high) const {
    low = -1;
    high = -1;
  }
};

class WorldDrawBlockRef : public KvGsNestedDrawOwner {
 public:
  // Mode bits.
  static constexpr uint32_t kCompoundRecorded = 0x1;
  static constexpr uint32_t kRecording = 0x2;
  static constexpr uint32_t kNodeMode = 0x4;
  static constexpr uint32_t kInstancesRepeat = 0x8;
  // The drawing context marks a drawable for separate display.
  static constexpr uint32_t kSeparateDisplayRegen = 0x200000;
  // What the update context and the view are told then.
  static constexpr uint32_t kContextSeparateDisplay = 0x400000;

  // The context, the node, the model and the recorder outlive the world draw.
  WorldDrawBlockRef(KvGsNodeUpdateContext& context, KvGsBlockReferenceNode& node,
                    KvGsBaseModel& model, KvGsBlockRefRecorder& recorder);
  virtual ~WorldDrawBlockRef();
  WorldDrawBlockRef(const WorldDrawBlockRef&) = delete;
  WorldDrawBlockRef& operator=(const WorldDrawBlockRef&) = delete;

  // The block's world geometry: plain geometry goes to the recorder, the operations below to
  // this world draw.
  KvGiWorldGeometry& worldGeometry();
  // What the reference's drawable is drawn into: the world face over that geometry, the common
  // queries the context's vectorizer's (the dragging state the recorder's), and the viewport
  // face of a drawable whose world drawing is not complete. A viewport face records nothing of
  // its own (what depends on a viewport is not cached with the block) and hands its nested
  // drawables over like the world face.
  KvGiWorldDraw& worldDraw();
  KvGiViewportDraw& viewportDraw();
  bool drawNestedDrawable(const KvGiDrawable* drawable) override { return drawNested(drawable); }

  virtual bool drawNested(const KvGiDrawable* drawable);
  virtual void pushTransformMatrix(const KvGeMatrix3d& matrix);
  void pushClipRegionEx(KvGiClipBoundary* boundary, KvGiAbstractClipBoundary* extended);
  void pushClipRegion(KvGiClipBoundary* boundary);
  void popClipRegion();
  // Switches the rest of the block into nodes of the reference's chain.
  virtual void markAttributesSegment();
  // The recorded pieces, handed to the caller; null when nothing was recorded.
  virtual KvSmartPtr<KvGsEntityNode::Metafile> finish();

  uint32_t mode() const { return mode_; }
  int32_t nestedIndex() const { return nestedIndex_; }
  const KvGeExtents3d& extents() const { return extents_; }
  uint8_t lineweight() const { return lineweight_; }
  uint32_t awareness() const { return awareness_; }
  // Pieces so far (the first one and the parts appended to it).
  int32_t pieceCount() const;
  // What the nodes of the block's rest made while the world draw updated them itself.
  int32_t nodeCount() const { return nodeCount_; }

  bool beginRecording();
  void flushPiece(bool withExtents);
  void closeState();
  // Places the drawable's node at the open node position; null when it has none.
  KvGsNode* nodeFor(const KvGiDrawable* drawable);

  KvGsBlockRefRecorder& recorder() const { return recorder_; }
  KvGsNodeUpdateContext& context() const { return context_; }
  void setMode(uint32_t bits) { mode_ |= bits; }
  void clearMode(uint32_t bits) { mode_ &= ~bits; }
  // Whether the nested draw asked for a node of its own.
  void requestSeparateNode() { separateNode_ = true; }

 protected:
  bool multithreaded() const;
  // Opens the node position at the list of position index (1: the reference's own list); the
  // list before is closed first.
  void openNodePosition(int32_t index);
  void closeNodePosition();
  // The head of the list of position index, kept until the position is closed.
  virtual KvGsNode** listHead(int32_t index);
  KvGsBlockReferenceNode& node() const { return node_; }
  KvGsBaseModel& model() const { return model_; }

 private:
  class Geometry;
  class Face;

  KvGsNodeUpdateContext& context_;
  KvGsBlockReferenceNode& node_;
  KvGsBaseModel& model_;
  KvGsBlockRefRecorder& recorder_;
  std::unique_ptr<Geometry> geometry_;
  std::unique_ptr<Face> face_;
  std::unique_ptr<KvGsNestedViewportDraw> viewportFace_;
  uint32_t mode_ = 0;
  KvSmartPtr<KvGsEntityNode::Metafile> pieces_;
  // The last part of pieces_, where the next piece is appended without walking the list.
  KvGsEntityNode::Metafile::Part* lastPiece_ = nullptr;
  int32_t nestedIndex_ = 0;
  bool separateNode_ = false;
  // The open node position: its rebuild of the list, and the head the list is rebuilt in.
  std::unique_ptr<WorldDrawRegen> position_;
  KvGsNode* positionHead_ = nullptr;
  int32_t positionIndex_ = 0;
  KvSmartPtr<KvGsUpdateState> nestedState_;
  KvGeExtents3d extents_;
  uint8_t lineweight_ = 0;
  uint32_t awareness_ = 0;
  int32_t nodeCount_ = 0;
  std::mutex lock_;
};

// A multiple insert: the block is drawn once per instance under the instance's transform; the
// first instance is recorded and the others only teach the grid.
class WorldDrawMInsert : public WorldDrawBlockRef {
 public:
  // A translation within this of zero counts as none.
  static constexpr double kGridTolerance = 1e-10;

  WorldDrawMInsert(KvGsNodeUpdateContext& context, KvGsMInsertBlockNode& node, KvGsBaseModel& model,
                   KvGsBlockRefRecorder& recorder);

  bool drawNested(const KvGiDrawable* drawable) override;
  void pushTransformMatrix(const KvGeMatrix3d& matrix) override;
  void markAttributesSegment() override;
  KvSmartPtr<KvGsEntityNode::Metafile> finish() override;
  // Stores what was learnt on the node.
  void storeGrid();
  // Whether the node's cache is finished by the completion of the update state the first
  // nested drawable was drawn under, rather than by finish.
  bool completesWithState() const { return completesWithState_; }

  int32_t columns() const { return columns_; }
  int32_t instance() const { return instance_; }
  bool perInstance() const { return perInstance_; }
  // The chains of the instances collected one by one (while dragging); index 0 is the first.
  const std::vector<KvGsNode*>& instanceLists() const { return instanceLists_; }

 protected:
  KvGsNode** listHead(int32_t index) override;

 private:
  KvGsMInsertBlockNode& minsert_;
  bool started_ = false;
  KvDbStub* firstId_ = nullptr;
  bool perInstance_ = false;
  int32_t columns_ = 0;
  int32_t instance_ = -1;
  KvGeMatrix3d base_;
  double rowOffset_ = 0.0;
  double columnOffset_ = 0.0;
  bool firstRow_ = false;
  // Past the first instance outside node mode: what is drawn belongs to the grid.
  bool repeating_ = false;
  bool completesWithState_ = false;
  std::vector<KvGsNode*> instanceLists_;
};

// A nested drawable of the block as the reference's world draw sees it.
class GsDrawableNested : public KvGiDrawable {
 public:
  // The drawable's own attribute value for nested drawables.
  static constexpr uint32_t kDrawsNested = 0x2;

  GsDrawableNested(const KvGiDrawable& drawable, WorldDrawBlockRef& draw, int32_t index)
      : drawable_(drawable), draw_(draw), index_(index) {}

  bool isStored() const override { return drawable_.isStored(); }
  KvGiObjectId storedId() const override { return drawable_.storedId(); }
  KvRxObject* storedDatabase() const override { return drawable_.storedDatabase(); }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return drawable_.attachedGsNode(); }
  uint32_t supportFlags(uintptr_t context) const override {
    return drawable_.supportFlags(context);
  }
  bool separateNode() const { return separateNode_; }
  const KvGiDrawable& wrapped() const { return drawable_; }
  // Whether the drawable drew itself into the piece being recorded: neither handed to the view
  // as a compound nor left for a node of its own.
  bool drewPlainly() const { return plain_ && !separateNode_; }

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override;
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
  void onDrawViewport(KvGiViewportDraw* viewportDraw) const override;

 private:
  const KvGiDrawable& drawable_;
  WorldDrawBlockRef& draw_;
  int32_t index_;
  mutable bool separateNode_ = false;
  mutable bool plain_ = false;
};

#endif  // KV_GS_WORLD_DRAW_BLOCK_REF_H

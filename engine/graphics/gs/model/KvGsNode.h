// The graphics cache's nodes: what a model keeps of one drawable between updates. Every kind
// shares the common record of KvGsNode; a model makes them through KvGsBaseModel.
#ifndef KV_GS_NODE_H
#define KV_GS_NODE_H

#include <cstdint>
#include <vector>

#include "KvGeExtents3d.h"
#include "KvRuntimeInterfaces.h"

class KvGiDrawable;
class KvGsBaseModel;
class KvGsModel;

class KvGsNode : public KvGsCache {
  KV_RX_DECLARE_MEMBERS(KvGsNode)

 public:
  // Bits of flags().
  static constexpr uint32_t kHoldsId = 0x1;
  static constexpr uint32_t kDrawableLinksBack = 0x10;
  static constexpr uint32_t kInSpatialIndex = 0x400;
  static constexpr uint32_t kSingleThreadOnly = 0x1000;
  static constexpr uint32_t kVisited = 0x2000;
  static constexpr uint32_t kPerViewportNext = 0x400000;
  static constexpr uint32_t kLightViewportOverrides = 0x800000;
  static constexpr uint32_t kDatabaseDependent = 0x4000000;

  // The node's kind as cache records number it: 0 block, 1 container, 2 layer, 3 entity,
  // 4 material, 6 light, 7 block reference, 8 multiple insert.
  virtual int32_t nodeType() const = 0;

  // The model of the node; the model owns the node, the node does not hold the model.
  virtual KvGsModel* owningModel() const { return model_; }
  // The drawable is being destroyed: the node forgets it.
  virtual void onDrawableGone() {
    drawable_ = nullptr;
    flags_ &= ~kDrawableLinksBack;
  }
  // True and the extents when the node has them.
  virtual bool cachedExtents(KvGeExtents3d& out) const;

  uint32_t flags() const { return flags_; }
  void assignFlags(uint32_t flags) { flags_ = flags; }
  // The drawable when the node holds it by pointer; not counted.
  KvGiDrawable* drawable() const { return drawable_; }
  KvGsBaseModel* baseModel() const { return base_; }
  KvGsNode* previous() const { return previous_; }
  KvGsNode* next() const { return next_; }
  void linkBetween(KvGsNode* previous, KvGsNode* next) {
    previous_ = previous;
    next_ = next;
  }
  void assignExtents(const KvGeExtents3d& extents) { extents_ = extents; }

 protected:
  KvGsNode(KvGsBaseModel* model, KvGiDrawable* drawable, bool holdsId);

 private:
  KvGsBaseModel* base_;
  KvGsModel* model_;
  KvGiDrawable* drawable_;
  uint32_t flags_;
  KvGsNode* previous_ = nullptr;
  KvGsNode* next_ = nullptr;
  KvGeExtents3d extents_;
};

// Every kind below keeps the common record; the records of each kind grow with the cache
// records that store them.
#define KV_GS_NODE_KIND(Name, Parent, Type)                          \
  class Name : public Parent {                                       \
    KV_RX_DECLARE_MEMBERS(Name)                                      \
   public:                                                           \
    static constexpr int32_t kType = Type;                           \
    int32_t nodeType() const override { return kType; }              \
                                                                     \
   protected:                                                        \
    Name(KvGsBaseModel* model, KvGiDrawable* drawable, bool holdsId) \
        : Parent(model, drawable, holdsId) {}                        \
    template <class T>                                               \
    friend class KvRxObjectImpl;                                     \
  };

KV_GS_NODE_KIND(KvGsBlockNode, KvGsNode, 0)
KV_GS_NODE_KIND(KvGsLayerNode, KvGsNode, 2)
KV_GS_NODE_KIND(KvGsEntityNode, KvGsNode, 3)
KV_GS_NODE_KIND(KvGsMaterialNode, KvGsNode, 4)
KV_GS_NODE_KIND(KvGsLightNode, KvGsEntityNode, 6)
KV_GS_NODE_KIND(KvGsBlockReferenceNode, KvGsEntityNode, 7)
KV_GS_NODE_KIND(KvGsMInsertBlockNode, KvGsBlockReferenceNode, 8)

#undef KV_GS_NODE_KIND

class KvGsView;

// The node of a drawable that holds other drawables (a block table record's contents, the
// transient containers): it keeps the child drawables it was told about, in insertion order.
class KvGsContainerNode : public KvGsNode {
  KV_RX_DECLARE_MEMBERS(KvGsContainerNode)
 public:
  static constexpr int32_t kType = 1;
  int32_t nodeType() const override { return kType; }

  // A child drawable joins the node's entities, for one view or for every view (null).
  virtual void insertChildDrawable(KvGiDrawable* child, KvGsView* view, bool unerased);
  // An entity node leaves the node's entities; nodes of other kinds are ignored.
  virtual void detachEntityNode(KvGsNode* node);
  // Not counted: the container's drawable holds them.
  const std::vector<KvGiDrawable*>& childDrawables() const { return children_; }

 protected:
  KvGsContainerNode(KvGsBaseModel* model, KvGiDrawable* drawable, bool holdsId)
      : KvGsNode(model, drawable, holdsId) {}
  template <class T>
  friend class KvRxObjectImpl;

 private:
  std::vector<KvGiDrawable*> children_;
};

// The material nodes of a model as one list.
class KvGsMaterialCache : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGsMaterialCache)

 public:
  static KvRxObjectPtr pseudoConstructor();
  int32_t nodeCount() const { return count_; }
  KvGsMaterialNode* firstNode() const { return first_; }

 private:
  int32_t count_ = 0;
  KvGsMaterialNode* first_ = nullptr;
};

#endif  // KV_GS_NODE_H

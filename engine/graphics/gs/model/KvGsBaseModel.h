// The graphics-cache model of the graphics system: it makes the nodes of its drawables and
// keeps the model settings that its cache records store.
#ifndef KV_GS_BASE_MODEL_H
#define KV_GS_BASE_MODEL_H

#include <cstdint>

#include "KvGsInterfaces.h"
#include "KvGsNode.h"

class KvGsBaseModel : public KvGsModel {
 public:
  // Node type codes of createNodeOfKind, as the cache records number them.
  enum NodeType : int32_t {
    kBlockNode = 0,
    kContainerNode = 1,
    kLayerNode = 2,
    kEntityNode = 3,
    kMaterialNode = 4,
    kLightNode = 6,
    kBlockReferenceNode = 7,
    kMInsertBlockNode = 8,
  };

  static KvSmartPtr<KvGsBaseModel> createNew();

  // A new node of the kind for the drawable, held by id when holdsId; any other code raises
  // KvError "unexpected gs node type" (a cache file names the kind, so the code is outside input).
  KvSmartPtr<KvGsNode> createNodeOfKind(int32_t type, KvGiDrawable* drawable, bool holdsId);

  // The model's node of a drawable goes in and out through the redirection manager, so that
  // other models' nodes of it stay; without a manager the drawable holds the node itself. A null
  // node removes this model's.
  void storeNodeInDrawable(KvGiDrawable* drawable, KvGsCache* node);
  // This model's node of the drawable, or null; no reference is added.
  KvGsCache* nodeOfDrawable(const KvGiDrawable* drawable) const;

  void bindOpenDrawableFn(OpenDrawableFn open) override { open_ = open; }
  OpenDrawableFn openDrawableFn() const { return open_; }
  // The node update is not part of this model yet: it takes the notifications and keeps its
  // nodes as they are.
  void onAdded(KvGiDrawable*, KvDbStub*) override {}
  void onModified(KvGiDrawable*, KvDbStub*) override {}
  void onErased(KvGiDrawable*, KvDbStub*) override {}
  void onUnerased(KvGiDrawable*, KvDbStub*) override {}
  // Hints 0 to 4; eInvalidInput above.
  void invalidateHint(int32_t hint) override;
  // -3 to 9; eInvalidInput outside.
  void assignRenderType(int32_t type) override;
  int32_t renderType() const override { return renderType_; }
  void enableLightsInBlocks(bool on) override { lightsInBlocks_ = on; }
  bool lightsInBlocksEnabled() const override { return lightsInBlocks_; }

 protected:
  KvGsBaseModel() = default;
  template <class T>
  friend class KvRxObjectImpl;

 private:
  OpenDrawableFn open_ = nullptr;
  int32_t renderType_ = 0;
  bool lightsInBlocks_ = false;
};

#endif  // KV_GS_BASE_MODEL_H

// The drawable through which a view shows the transients of one drawing mode: its drawables in
// groups by order number, drawn group after group.
#ifndef KV_GI_TRANSIENT_DRAWABLE_CONTAINER_H
#define KV_GI_TRANSIENT_DRAWABLE_CONTAINER_H

#include <cstdint>
#include <map>
#include <vector>

#include "KvGiDrawable.h"
#include "KvRxObject.h"

class KvGsContainerNode;

class KvGiTransientDrawableContainer : public KvGiDrawable {
 public:
  static KvSmartPtr<KvGiTransientDrawableContainer> createNew();
  ~KvGiTransientDrawableContainer() override;

  // The drawable joins the end of group order (made when missing); a container node caching
  // the container learns of the new child.
  void addDrawable(int32_t order, KvGiDrawable* drawable);
  // The drawable leaves group order; its node leaves the container node, whose model is told
  // that the container changed.
  void removeDrawable(int32_t order, const KvGiDrawable* drawable);
  // Every drawable of group order goes; the empty group stays.
  void clearGroup(int32_t order);

  // Groups keyed by the order's 32-bit pattern: negative orders follow all the others.
  using Groups = std::map<uint32_t, std::vector<KvSmartPtr<KvGiDrawable>>>;
  const Groups& groups() const { return groups_; }

  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache* node) override { node_ = node; }
  KvGsCache* attachedGsNode() const override { return node_; }

 protected:
  KvGiTransientDrawableContainer() = default;
  template <class T>
  friend class KvRxObjectImpl;

  // Asks to be cached as a container node (bit 2).
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override;
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
  void onDrawViewport(KvGiViewportDraw*) const override {}

 private:
  KvGsContainerNode* containerNode() const;

  Groups groups_;
  KvGsCache* node_ = nullptr;
};

#endif  // KV_GI_TRANSIENT_DRAWABLE_CONTAINER_H

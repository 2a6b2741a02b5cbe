// The transient manager of a vectorizing device: one container drawable per (view, drawing
// mode), added to the view as a root drawable, and one graphics-cache model per mode.
#ifndef KV_GS_TRANSIENT_MANAGER_IMPL_H
#define KV_GS_TRANSIENT_MANAGER_IMPL_H

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "KvArray.h"
#include "KvGiModuleClasses.h"
#include "KvGiTransientDrawableContainer.h"
#include "KvGsInterfaces.h"

class KvGsBaseVectorizeDevice;

class KvGsTransientManagerImpl : public KvGiTransientManager {
 public:
  static constexpr int32_t kModeCount = 6;

  static KvSmartPtr<KvGiTransientManager> createFor(KvGsBaseVectorizeDevice* device);
  // The render type a mode's model gets: 0-3 as they are, 4 and 5 become 5 and 6.
  static int32_t renderTypeOfMode(int32_t mode);
  ~KvGsTransientManagerImpl() override;

  bool placeTransient(KvGiDrawable* drawable, int32_t mode, int32_t order,
                      const KvArray<uint32_t>& viewportIds) override;
  bool removeTransient(KvGiDrawable* drawable, const KvArray<uint32_t>& viewportIds) override;
  bool removeTransientGroup(int32_t mode, int32_t order,
                            const KvArray<uint32_t>& viewportIds) override;
  void refreshTransient(KvGiDrawable* drawable, const KvArray<uint32_t>& viewportIds) override;
  bool placeChildTransient(KvGiDrawable* child, KvGiDrawable* parent) override;
  bool removeChildTransient(KvGiDrawable* child, KvGiDrawable* parent) override;
  void refreshChildTransient(KvGiDrawable* child, KvGiDrawable* parent) override;
  int32_t findFreeOrder(int32_t mode, int32_t& order,
                        const KvArray<uint32_t>& viewportIds) override;
  void detachFromDevice(KvRxObject* device) override;

  // What the manager shows, for callers that inspect it.
  KvGsModel* modelOfMode(int32_t mode) const;
  // Null when the mode shows nothing in that viewport.
  KvGiTransientDrawableContainer* containerOf(int32_t mode, uint32_t viewportId) const;
  // Number of drawables the manager holds (placed or kept without a placement).
  int32_t transientCount() const { return static_cast<int32_t>(transients_.size()); }

 private:
  struct Placement {
    uint32_t viewportId;
    int32_t mode;
    int32_t order;
    bool operator==(const Placement&) const = default;
  };
  struct TransientRecord {
    KvSmartPtr<KvGiDrawable> drawable;
    std::vector<Placement> placements;
  };
  struct OrderGroup {
    int32_t order = 0;
    std::vector<TransientRecord*> entries;
  };
  struct ViewportRecord {
    uint32_t viewportId = 0;
    std::map<int32_t, OrderGroup> groups;
    KvSmartPtr<KvGiTransientDrawableContainer> container;
  };
  struct ModeRecord {
    KvSmartPtr<KvGsModel> model;
    std::map<uint32_t, ViewportRecord> viewports;
  };

  explicit KvGsTransientManagerImpl(KvGsBaseVectorizeDevice* device) : device_(device) {}
  template <class T>
  friend class KvRxObjectImpl;

  std::vector<uint32_t> resolveIds(const KvArray<uint32_t>& ids) const;
  KvGsView* viewOf(uint32_t viewportId) const;
  void detach(TransientRecord& record, const Placement& placement);
  void takeOutOfView(const ViewportRecord& record) const;
  void releaseModelWhenUnused(int32_t mode);

  KvGsBaseVectorizeDevice* device_;
  std::array<ModeRecord, kModeCount> modes_;
  std::map<const KvGiDrawable*, TransientRecord> transients_;
};

// The protocol extension that reaches a vectorizing device's transient manager; one static
// instance serves every device.
class KvGsTransientManagerPEImpl : public KvGiTransientManagerPE {
 public:
  static KvGsTransientManagerPEImpl& instance();
  KvGiTransientManager* transientManagerOf(KvRxObject* object) const override;
  void assignTransientManager(KvRxObject* object, KvGiTransientManager* manager) const override;
};

#endif  // KV_GS_TRANSIENT_MANAGER_IMPL_H

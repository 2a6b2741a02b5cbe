// Small numbers for the views that draw one model, so that the model's nodes can keep per-view
// data in arrays indexed by view. Views that are compatible (same device, same shared view data)
// share a number.
#ifndef KV_GS_BASE_MODEL_LOCAL_IDS_H
#define KV_GS_BASE_MODEL_LOCAL_IDS_H

#include <cstdint>
#include <map>

#include "KvArray.h"
#include "KvRxObject.h"

class KvGsViewImpl;

class KvGsBaseModelLocalIds : public KvRxObject {
 public:
  virtual void removeView(KvGsViewImpl* view) = 0;
  virtual void setViewId(KvGsViewImpl* view, uint32_t id) = 0;
  // -1 for a view without a number.
  virtual int64_t viewId(const KvGsViewImpl* view) const = 0;
  virtual uint32_t assignViewId(KvGsViewImpl* view) = 0;
  // The largest number ever handed out and not yet returned, or 0 when none was.
  virtual uint32_t maxId() const = 0;
};

// The views are not counted: each view that got a number keeps this object and removes itself
// when it goes.
class KvGsBaseModelLocalIdsImpl : public KvGsBaseModelLocalIds {
 public:
  static KvSmartPtr<KvGsBaseModelLocalIds> createNew();

  void removeView(KvGsViewImpl* view) override;
  void setViewId(KvGsViewImpl* view, uint32_t id) override;
  int64_t viewId(const KvGsViewImpl* view) const override;
  uint32_t assignViewId(KvGsViewImpl* view) override;
  uint32_t maxId() const override;

 protected:
  KvGsBaseModelLocalIdsImpl() = default;
  template <class T>
  friend class KvRxObjectImpl;

 private:
  KvArray<uint32_t> freeIds_;
  uint32_t nextId_ = 0;
  std::map<const KvGsViewImpl*, uint32_t> ids_;
};

#endif  // KV_GS_BASE_MODEL_LOCAL_IDS_H

// The graphics system's own view class: the base of the views its devices make. The database's
// view-extents and plot-view code finds it by its class name, so it answers as a graphics view
// only while the graphics-system module has it registered.
#ifndef KV_GS_VIEW_IMPL_H
#define KV_GS_VIEW_IMPL_H

#include <vector>

#include "KvGsViewWrapperMinimalImpl.h"
#include "KvRxClass.h"

class KvGsBaseModelLocalIds;

class KvGsViewImpl : public KvGsViewWrapperMinimalImpl {
  KV_RX_DECLARE_MEMBERS(KvGsViewImpl)

 public:
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvGsViewImpl> createNew();

  ~KvGsViewImpl() override;

  // What views that draw the same thing share; not counted. A view without it shares nothing.
  const void* sharedViewData() const { return sharedViewData_; }
  void assignSharedViewData(const void* data) { sharedViewData_ = data; }
  // Whether the other view draws what this one draws: the same device and the same shared view
  // data; a view is always compatible with itself.
  virtual bool isCompatibleWith(const KvGsViewImpl* other) const;

  // A model's view numbering that gave this view a number; the view leaves it when it goes.
  void keepLocalIds(KvGsBaseModelLocalIds* ids);

 protected:
  KvGsViewImpl();
  template <class T>
  friend class KvRxObjectImpl;

 private:
  const void* sharedViewData_ = nullptr;
  std::vector<KvRxObjectPtr> localIds_;
};

#endif  // KV_GS_VIEW_IMPL_H

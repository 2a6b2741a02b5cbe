// The graphics system's own view class: the base of the views its devices make. The database's
// view-extents and plot-view code finds it by its class name, so it answers as a graphics view
// only while the graphics-system module has it registered.
#ifndef KV_GS_VIEW_IMPL_H
#define KV_GS_VIEW_IMPL_H

#include "KvGsViewWrapperMinimalImpl.h"
#include "KvRxClass.h"

class KvGsViewImpl : public KvGsViewWrapperMinimalImpl {
  KV_RX_DECLARE_MEMBERS(KvGsViewImpl)

 public:
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvGsViewImpl> createNew();

 protected:
  KvGsViewImpl() : KvGsViewWrapperMinimalImpl(nullptr) {}
  template <class T>
  friend class KvRxObjectImpl;
};

#endif  // KV_GS_VIEW_IMPL_H

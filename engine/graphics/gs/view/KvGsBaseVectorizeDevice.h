// The base of the graphics system's vectorizing devices. Its class carries the transient
// manager's protocol extension while the graphics-system module is loaded.
#ifndef KV_GS_BASE_VECTORIZE_DEVICE_H
#define KV_GS_BASE_VECTORIZE_DEVICE_H

#include "KvGsDeviceWrapperMinimalImpl.h"
#include "KvRxClass.h"
#include "KvRxDynamicLinker.h"
#include "KvString.h"

class KvGsBaseVectorizeDevice : public KvGsDeviceWrapperMinimalImpl {
  KV_RX_DECLARE_MEMBERS(KvGsBaseVectorizeDevice)

 public:
  // The module that made the device; the device holds it, so the module stays loaded while any
  // of its devices lives.
  KvRxModule* module() const { return module_.get(); }
  void assignModule(KvRxModule* module) { module_ = KvSmartPtr<KvRxModule>(module); }
  // Empty without a module.
  KvString moduleName() const { return module_ ? module_->loadName() : KvString(); }

 protected:
  KvGsBaseVectorizeDevice() : KvGsDeviceWrapperMinimalImpl(nullptr) {}

 private:
  KvSmartPtr<KvRxModule> module_;
};

#endif  // KV_GS_BASE_VECTORIZE_DEVICE_H

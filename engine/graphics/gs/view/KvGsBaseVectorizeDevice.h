// The base of the graphics system's vectorizing devices. Its class carries the transient
// manager's protocol extension while the graphics-system module is loaded.
#ifndef KV_GS_BASE_VECTORIZE_DEVICE_H
#define KV_GS_BASE_VECTORIZE_DEVICE_H

#include "KvGiModuleClasses.h"
#include "KvGsDeviceWrapperMinimalImpl.h"
#include "KvRxClass.h"
#include "KvRxDynamicLinker.h"
#include "KvString.h"

class KvGsBaseVectorizeDevice : public KvGsDeviceWrapperMinimalImpl {
  KV_RX_DECLARE_MEMBERS(KvGsBaseVectorizeDevice)

 public:
  // Makes the transient manager of a new device; the graphics-system module installs it.
  using TransientManagerFactory = KvSmartPtr<KvGiTransientManager> (*)(KvGsBaseVectorizeDevice*);
  static void assignTransientManagerFactory(TransientManagerFactory factory);
  static TransientManagerFactory transientManagerFactory();

  ~KvGsBaseVectorizeDevice() override;

  // The module that made the device; the device holds it, so the module stays loaded while any
  // of its devices lives.
  KvRxModule* module() const { return module_.get(); }
  void assignModule(KvRxModule* module) { module_ = KvSmartPtr<KvRxModule>(module); }
  // Empty without a module.
  KvString moduleName() const { return module_ ? module_->loadName() : KvString(); }

  // No new reference; null when the device was made without a factory.
  KvGiTransientManager* transientManager() const { return transientManager_.get(); }
  // The device holds the new manager and lets the old one go.
  void assignTransientManager(KvGiTransientManager* manager);

 protected:
  KvGsBaseVectorizeDevice();

 private:
  KvSmartPtr<KvRxModule> module_;
  KvSmartPtr<KvGiTransientManager> transientManager_;
};

#endif  // KV_GS_BASE_VECTORIZE_DEVICE_H

// The base of the graphics system's vectorizing devices. Its class carries the transient
// manager's protocol extension while the graphics-system module is loaded.
#ifndef KV_GS_BASE_VECTORIZE_DEVICE_H
#define KV_GS_BASE_VECTORIZE_DEVICE_H

#include "KvGiModuleClasses.h"
#include "KvGsDeviceWrapperMinimalImpl.h"
#include "KvRxClass.h"
#include "KvRxDynamicLinker.h"
#include "KvString.h"

#include <cstdint>
#include <memory>

class KvGsFiler;
class KvGsMtServices;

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

  // The module's file name without its folder: what the device's cache file names.
  KvString moduleFileName() const;

  // The device's own invalid flag: set by invalidateAll, which also invalidates every view.
  bool isInvalid() const { return invalid_; }
  void invalidateAll() override;
  bool isValid() const override { return !invalid_; }
  // Up to date: the device's own flag is clear and every view is up to date.
  bool isUpToDate() const override;
  // The device update: every view that is not valid is displayed, then the device's flag is
  // cleared.
  void refresh() override;
  void update(KvGsDCRect* updatedArea) override;
  // With draw, a view that has a vectorizer regenerates and draws itself through it; a view
  // without one is left as it is.
  virtual void displayView(KvGsView* view, bool draw);
  void invalidateAllViews();
  // Views of the graphics system's own class, and models of its base model.
  KvSmartPtr<KvGsView> makeView(const KvGsClientViewInfo* info) override;
  KvSmartPtr<KvGsModel> makeModel() override;

  // The device's cache: its settings, the records of its views, and the model record of every
  // model its views show, each model once. A null filer asks supportsStateStorage. A store
  // answers false when a view or a model cannot be written.
  bool storeDeviceState(KvGsFiler* filer) const override;
  // Reads a cache into the device's views (in their order; a view the device lacks is read into
  // a scratch view), finds or makes the models, substitutes the stored pointers and completes
  // the nodes' loading. A restore that fails (false or KvError) leaves the device, its views and
  // the models they showed as they were, and the filer's substitutor empty.
  bool restoreDeviceState(KvGsFiler* filer) override;
  // The base stores nothing of its own: false.
  virtual bool supportsStateStorage() const { return false; }
  // A derived device's own data: inside the settings section, and after the models.
  virtual bool storeClientDeviceState(KvGsFiler* filer) const;
  virtual bool restoreClientDeviceState(KvGsFiler* filer);
  virtual bool storeLateClientDeviceState(KvGsFiler* filer) const;
  virtual bool restoreLateClientDeviceState(KvGsFiler* filer);

  // Multithreading flags: regeneration on several threads, display of views on several
  // threads, and a regeneration that asks the pool for the machine's hardware threads rather
  // than the ones it offers.
  static constexpr uint32_t kMtRegeneration = 0x1;
  static constexpr uint32_t kMtDisplay = 0x2;
  static constexpr uint32_t kMtOversubscribe = 0x4;
  uint32_t mtFlags() const { return mtFlags_; }
  void assignMtFlags(uint32_t flags) { mtFlags_ = flags; }
  // Made by the device update while kMtRegeneration or kMtDisplay is set and the graphics-system
  // module found a thread pool; null otherwise.
  KvGsMtServices* mtServices() const { return mtServices_.get(); }
  // Makes the services when the flags ask for them and there are none yet.
  void prepareMtServices();
  // The threads a regeneration of one of the device's views may use while kMtRegeneration is
  // set: 1 here; a device that keeps a host setting for it answers that.
  virtual uint32_t viewRegenThreads() const { return 1; }
  // Whether the device can draw several of its views at the same time: none of this system's
  // devices can, since their views draw into one shared picture.
  virtual bool supportsMtDisplay() const { return false; }
  // What displays the views of a device on pool threads; installed with the multithreaded
  // regeneration, null without it.
  using ViewsDisplay = void (*)(KvGsBaseVectorizeDevice& device);
  static void assignViewsDisplay(ViewsDisplay display);
  static ViewsDisplay viewsDisplay();
  // Whether the update hands its views to the views display: more than one view, a device
  // that can draw them together with kMtDisplay set, a pool, and a first view that may be
  // regenerated on more than one thread.
  bool displaysViewsInThreads() const;
  // Whether the cache keeps block references as nodes of their own (which draw their block's
  // entities through their own chains) rather than as plain entities.
  bool cachesBlocks() const { return cachesBlocks_; }
  void assignCachesBlocks(bool on) { cachesBlocks_ = on; }
  // The threads the last multithreaded regeneration ran on (1 while none ran).
  uint32_t regenThreadCount() const { return regenThreads_; }
  void assignRegenThreadCount(uint32_t threads) { regenThreads_ = threads; }

  // No new reference; null when the device was made without a factory.
  KvGiTransientManager* transientManager() const { return transientManager_.get(); }
  // The device holds the new manager and lets the old one go.
  void assignTransientManager(KvGiTransientManager* manager);

 protected:
  KvGsBaseVectorizeDevice();

 private:
  struct RestoreState;
  bool restoreSections(KvGsFiler* filer, RestoreState& state);
  bool restoreModelSection(KvGsFiler* filer, RestoreState& state);
  void rollBackRestore(KvGsFiler* filer, RestoreState& state);

  KvSmartPtr<KvRxModule> module_;
  KvSmartPtr<KvGiTransientManager> transientManager_;
  bool invalid_ = false;
  uint32_t mtFlags_ = 0;
  bool cachesBlocks_ = false;
  std::unique_ptr<KvGsMtServices> mtServices_;
  uint32_t regenThreads_ = 1;
};

#endif  // KV_GS_BASE_VECTORIZE_DEVICE_H

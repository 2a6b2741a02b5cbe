#include "KvGsModule.h"

#include <functional>
#include <memory>
#include <vector>

#include "KvError.h"
#include "KvGiModule.h"
#include "KvGiModuleClasses.h"
#include "KvGsBaseVectorizeDevice.h"
#include "KvGsCacheRedirection.h"
#include "KvGsDbBridgeAccessors.h"
#include "KvGsCullingVolume.h"
#include "KvGsFiler.h"
#include "KvGsMtContextImpl.h"
#include "KvGsNestedMetafile.h"
#include "KvGsNode.h"
#include "KvGsNodeUpdateContext.h"
#include "KvGsServiceClasses.h"
#include "KvGsTraitsClasses.h"
#include "KvGsTransientManagerImpl.h"
#include "KvGsViewImpl.h"
#include "KvGsWorldDrawRegen.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvRxDictionary.h"
#include "KvThreadPool.h"

KV_RX_DEFINE_MEMBERS(KvGsBaseModule, KvGsModule, nullptr)

namespace {

struct ClassRow {
  const KvChar* name;
  void (*registerClass)();
  void (*unregisterClass)();
};

#define KV_GS_CLASS_ROW(Name) \
  { u"" #Name, &Name::registerClass, &Name::unregisterClass }

// Before the traits classes.
constexpr ClassRow kNodeAndViewClasses[] = {
    KV_GS_CLASS_ROW(KvGsNode),
    KV_GS_CLASS_ROW(KvGsContainerNode),
    KV_GS_CLASS_ROW(KvGsEntityNode),
    KV_GS_CLASS_ROW(KvGsBlockReferenceNode),
    KV_GS_CLASS_ROW(KvGsMInsertBlockNode),
    KV_GS_CLASS_ROW(KvGsBlockNode),
    KV_GS_CLASS_ROW(KvGsLayerNode),
    KV_GS_CLASS_ROW(KvGsLightNode),
    KV_GS_CLASS_ROW(KvGsMaterialNode),
    KV_GS_CLASS_ROW(KvGsMaterialCache),
    KV_GS_CLASS_ROW(KvGsProperties),
    KV_GS_CLASS_ROW(KvGsBackgroundProperties),
    KV_GS_CLASS_ROW(KvGsVisualStyleProperties),
    KV_GS_CLASS_ROW(KvGsViewportProperties),
    KV_GS_CLASS_ROW(KvGsBaseModule),
    KV_GS_CLASS_ROW(KvGsBaseVectorizeDevice),
    KV_GS_CLASS_ROW(KvGsViewImpl),
    KV_GS_CLASS_ROW(KvGsExtAccum),
};
// After the view group of the traits classes.
constexpr ClassRow kBackgroundAndCullingClasses[] = {
    KV_GS_CLASS_ROW(KvGsBackground),
    KV_GS_CLASS_ROW(KvGsSolidBackgroundImpl),
    KV_GS_CLASS_ROW(KvGsGradientBackgroundImpl),
    KV_GS_CLASS_ROW(KvGsImageBackgroundImpl),
    KV_GS_CLASS_ROW(KvGsGroundPlaneBackgroundImpl),
    KV_GS_CLASS_ROW(KvGsSkyBackgroundImpl),
    KV_GS_CLASS_ROW(KvGsIBLBackgroundImpl),
    KV_GS_CLASS_ROW(KvGsCullingVolume),
    KV_GS_CLASS_ROW(KvGsOrthoCullingVolume),
    KV_GS_CLASS_ROW(KvGsFrustumCullingVolume),
};
// After the render group of the traits classes.
constexpr ClassRow kRenderAndMetafileClasses[] = {
    KV_GS_CLASS_ROW(KvGsRenderEnvironmentProperties),
    KV_GS_CLASS_ROW(KvGsRenderSettingsProperties),
    KV_GS_CLASS_ROW(KvGsNestedMetafile),
};
constexpr ClassRow kCacheClasses[] = {
    KV_GS_CLASS_ROW(KvGsModelRedirectionHandler), KV_GS_CLASS_ROW(KvGsCacheRedirectionNode),
    KV_GS_CLASS_ROW(KvGsCacheRedirectionManager), KV_GS_CLASS_ROW(KvGsFiler),
    KV_GS_CLASS_ROW(KvGsFilerCreatorPE),
};
constexpr ClassRow kLateClasses[] = {
    KV_GS_CLASS_ROW(KvGsFilerDbHashPE),
    KV_GS_CLASS_ROW(KvGsUpdateManager),
};

#undef KV_GS_CLASS_ROW

struct ModuleState {
  KvGsModuleObject* instance = nullptr;
  KvRxModule* acquired = nullptr;
  KvGsClassesFunction registerTraits = kvgsRegisterTraitsClasses;
  KvGsClassesFunction unregisterTraits = kvgsUnregisterTraitsClasses;
  std::unique_ptr<KvGsSharedMetafileMap> metafiles;
  // What the running load has done, undone from the back by the unload or a failed load.
  std::vector<std::function<void()>> undo;
  // Why the last load failed: the loader may take a failed load as a module not found, and the
  // acquirer is told the real reason.
  std::unique_ptr<KvError> loadFailure;
};
ModuleState gState;

KvGsDbBridgeEntry gBridge[kvgsDbBridgeSize] = {
    {nullptr, u"KvDbBaseDatabasePE", false},        {nullptr, u"KvDbBaseHostAppServices", false},
    {nullptr, u"KvDbBaseLayerPE", false},           {nullptr, u"KvDbBaseVisualStylePE", false},
    {nullptr, u"KvDbBaseLayoutPE", false},          {nullptr, u"KvAbstractViewPE", false},
    {nullptr, u"KvDbBaseBlockPE", false},           {nullptr, u"KvDbBaseBlockRefPE", false},
    {nullptr, u"KvDbBaseSortEntsPE", false},        {nullptr, u"KvDbBaseLongTransactionPE", false},
    {nullptr, u"KvDbBaseHatchPE", false},           {nullptr, u"KvDbBaseMaterialPE", false},
    {nullptr, u"KvDbBaseAnnotationScalePE", false},
};

// Runs a load step and records its undo only when it went through.
void step(const std::function<void()>& run, std::function<void()> undo) {
  run();
  gState.undo.push_back(std::move(undo));
}

void registerRows(const ClassRow* rows, size_t count) {
  for (size_t i = 0; i < count; ++i)
    step(rows[i].registerClass, rows[i].unregisterClass);
}

template <size_t N>
void registerRows(const ClassRow (&rows)[N]) {
  registerRows(rows, N);
}

void registerTraitsGroup(KvGsTraitsClassGroup group) {
  if (!gState.registerTraits) return;
  // A registration that fails part way has left some classes in; the removal passes over those
  // it did not make.
  KvGsClassesFunction unregisterTraits = gState.unregisterTraits;
  gState.undo.push_back([unregisterTraits, group] {
    if (unregisterTraits) unregisterTraits(group);
  });
  gState.registerTraits(group);
}

// The unload is the load undone from the back, so every class goes before its parent (a listed
// order that unregisters some parents first would leave children over a dead class).
void runUndo() {
  // Every undo step runs even when one fails: a half-undone module would refuse its next load.
  while (!gState.undo.empty()) {
    std::function<void()> undo = std::move(gState.undo.back());
    gState.undo.pop_back();
    try {
      undo();
    } catch (const KvError&) {
    }
  }
}

void attachExtension(KvRxClass* target, const KvRxClass* extensionClass, KvRxObject* object) {
  // The previous object is released with the returned pointer.
  target->addExtension(extensionClass, object);
}

void loadThreadPool() {
  kvgsAssignThreadPoolService(nullptr);
  KvRxDynamicLinker* root = kvrxDynamicLinker();
  if (!root) return;
  const KvSmartPtr<KvRxModule> pool = root->openModule(KvString(kvrxThreadPoolModuleName), true);
  if (pool)
    kvgsAssignThreadPoolService(KvSmartPtr<KvRxThreadPoolService>::fromObject(pool.get()).get());
  // With a pool, updates and displays that a device and its views allow to run on several
  // threads do so.
  kvgsEnableMtRegeneration(kvgsThreadPoolService() != nullptr);
}

KvRxObjectPtr bridgeExtension(int32_t entry, const KvRxObject* object) {
  const KvGsDbBridgeEntry& e = gBridge[entry];
  if (!e.resolved || !object) return nullptr;
  return kvgsFindExtension(object, e.classObject.get());
}

}  // namespace

void KvGsModuleObject::onLoad() {
  gState.undo.clear();
  gState.loadFailure.reset();
  try {
    step([this] { gState.instance = this; }, [] { gState.instance = nullptr; });
    step(kvgiAcquireModule, kvgiReleaseModule);
    registerRows(kNodeAndViewClasses);
    registerTraitsGroup(KvGsTraitsClassGroup::kView);
    registerRows(kBackgroundAndCullingClasses);
    registerTraitsGroup(KvGsTraitsClassGroup::kRender);
    registerRows(kRenderAndMetafileClasses);
    step([] { gState.metafiles = std::make_unique<KvGsSharedMetafileMap>(); },
         [] { gState.metafiles.reset(); });
    registerRows(kCacheClasses);
    step(
        [] {
          attachExtension(KvGsDevice::staticClass(), KvGsFilerCreatorPE::staticClass(),
                          &kvgsFilerCreator());
        },
        [] {
          if (KvRxClass* device = KvGsDevice::staticClass())
            device->removeExtension(KvGsFilerCreatorPE::staticClass());
        });
    registerRows(kLateClasses);
    step(
        [] {
          kvgsResolveDbBridge();
          kvgsAssignBlockRefQuery(&kvgsBlockRefTestFlag);
          kvgsAssignDatabaseDependenceQuery(&kvgsDrawableHasDatabasePE);
          kvgsAssignDatabaseMtRendering(&kvgsSwitchDatabaseMtRendering);
          kvgsAssignNoOpenLockMark(&kvgsMarkNoOpenLock);
        },
        [] {
          kvgsAssignDatabaseDependenceQuery(nullptr);
          kvgsAssignNoOpenLockMark(nullptr);
          kvgsAssignDatabaseMtRendering(nullptr);
          kvgsAssignBlockRefQuery(nullptr);
          kvgsClearDbBridge();
        });
    step(loadThreadPool, [] {
      kvgsEnableMtRegeneration(false);
      // What the multithreaded services took from the pool goes before the pool.
      kvgsThreadPoolObject(0) = nullptr;
      kvgsThreadPoolObject(1) = nullptr;
      kvgsAssignThreadPoolService(nullptr);
    });
    step([] { acquireRedirectionManager(); }, releaseRedirectionManager);
    step(
        [] {
          // Devices made from here on get a manager of their own.
          KvGsBaseVectorizeDevice::assignTransientManagerFactory(
              &KvGsTransientManagerImpl::createFor);
          attachExtension(KvGsBaseVectorizeDevice::staticClass(),
                          KvGiTransientManagerPE::staticClass(),
                          &KvGsTransientManagerPEImpl::instance());
        },
        [] {
          KvGsBaseVectorizeDevice::assignTransientManagerFactory(nullptr);
          if (KvRxClass* device = KvGsBaseVectorizeDevice::staticClass())
            device->removeExtension(KvGiTransientManagerPE::staticClass());
        });
  } catch (const KvError& e) {
    runUndo();
    gState.loadFailure = std::make_unique<KvError>(e);
    throw;
  } catch (...) {
    runUndo();
    throw;
  }
}

void KvGsModuleObject::onUnload() { runUndo(); }

KvRxModule* kvgsCreateGsModuleObject(const KvString& name) {
  return new KvRxStaticModule<KvGsModuleObject>(name);
}

void kvgsAcquireGsModule() {
  if (!gState.acquired) {
    KvRxModule* loaded = kvrxLoadModuleOrEntry(KvString(kKvGsModuleName), kvgsCreateGsModuleObject);
    if (!loaded) {
      if (gState.loadFailure) {
        const KvError failure = *gState.loadFailure;
        gState.loadFailure.reset();
        throw failure;
      }
      throw KvError(eNotInitializedYet);
    }
    // onLoad records the module; a module of that name that is not this one is refused.
    if (loaded != gState.instance) throw KvError(eNotThatKindOfClass);
    gState.acquired = loaded;
  }
  gState.acquired->addReference();
}

void kvgsReleaseGsModule() {
  KvRxModule* module = gState.acquired;
  if (!module) throw KvError(eNotInitializedYet);
  module->release();
  if (module->referenceCount() == 0) {
    gState.acquired = nullptr;
    const KvString name = module->loadName();
    if (KvRxDynamicLinker* root = kvrxDynamicLinker()) root->closeModule(name);
  }
}

KvGsModuleObject* kvgsGsModule() { return gState.instance; }

void kvgsSetTraitsClassRegistration(KvGsClassesFunction registerClasses,
                                    KvGsClassesFunction unregisterClasses) {
  gState.registerTraits = registerClasses;
  gState.unregisterTraits = unregisterClasses;
}

int32_t kvgsModuleClassCount() {
  return int32_t(std::size(kNodeAndViewClasses) + std::size(kBackgroundAndCullingClasses) +
                 std::size(kRenderAndMetafileClasses) + std::size(kCacheClasses) +
                 std::size(kLateClasses));
}

const KvChar* kvgsModuleClassName(int32_t index) {
  for (const auto& [rows, count] : {std::pair{kNodeAndViewClasses, std::size(kNodeAndViewClasses)},
                                    std::pair{kBackgroundAndCullingClasses,
                                              std::size(kBackgroundAndCullingClasses)},
                                    std::pair{kRenderAndMetafileClasses,
                                              std::size(kRenderAndMetafileClasses)},
                                    std::pair{kCacheClasses, std::size(kCacheClasses)},
                                    std::pair{kLateClasses, std::size(kLateClasses)}}) {
    if (index >= 0 && size_t(index) < count) return rows[index].name;
    index -= int32_t(count);
  }
  return nullptr;
}

KvRxObject* kvgsModuleFilerCreator() { return &kvgsFilerCreator(); }
KvRxObject* kvgsModuleTransientManagerPE() { return &KvGsTransientManagerPEImpl::instance(); }
KvGsSharedMetafileMap* kvgsSharedMetafileMap() { return gState.metafiles.get(); }

KvRxObjectPtr kvgsFindExtension(const KvRxObject* object, const KvRxClass* extensionClass) {
  if (!object || !extensionClass) return nullptr;
  const KvRxClass* root = KvRxObject::staticClass();
  // Class chains are short and acyclic by registration; the bound guards a damaged one.
  int32_t levels = 0;
  for (const KvRxClass* c = object->dynamicClass(); c && c != root && levels < 1024;
       c = c->parentClass(), ++levels) {
    if (KvRxObjectPtr found = c->getExtension(extensionClass)) return found;
  }
  return nullptr;
}

KvGsDbBridgeEntry* kvgsDbBridge() { return gBridge; }

void kvgsResolveDbBridge() {
  if (gBridge[0].resolved) return;
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  for (KvGsDbBridgeEntry& e : gBridge) {
    const KvRxObjectPtr found = classes ? classes->lookup(KvString(e.className)) : nullptr;
    e.classObject = nullptr;
    e.resolved = false;
    if (!found) continue;
    auto* c = dynamic_cast<KvRxClass*>(found.get());
    if (!c) kvrxThrowNotThatKindOfClass(found->dynamicClass(), KvRxClass::staticClass());
    e.classObject = KvSmartPtr<KvRxClass>(c);
    e.resolved = true;
  }
}

void kvgsClearDbBridge() {
  for (KvGsDbBridgeEntry& e : gBridge) {
    e.classObject = nullptr;
    e.resolved = false;
  }
}

KvRxObjectPtr kvgsDatabasePE(const KvRxObject* object) { return bridgeExtension(0, object); }
KvRxObjectPtr kvgsLayoutPE(const KvRxObject* object) { return bridgeExtension(4, object); }
KvRxObjectPtr kvgsAbstractViewPE(const KvRxObject* object) { return bridgeExtension(5, object); }
KvRxObjectPtr kvgsBlockPE(const KvRxObject* object) { return bridgeExtension(6, object); }
KvRxObjectPtr kvgsBlockRefPE(const KvRxObject* object) { return bridgeExtension(7, object); }
KvRxObjectPtr kvgsLongTransactionPE(const KvRxObject* object) { return bridgeExtension(9, object); }
KvRxObjectPtr kvgsAnnotationScalePE(const KvRxObject* object) {
  return bridgeExtension(12, object);
}
KvRxClass* kvgsVisualStylePEClass() { return gBridge[3].classObject.get(); }
KvRxClass* kvgsSortEntsPEClass() { return gBridge[8].classObject.get(); }
KvRxClass* kvgsLongTransactionPEClass() { return gBridge[9].classObject.get(); }

void KvGsBaseModule::onLoad() { kvgsAcquireGsModule(); }
void KvGsBaseModule::onUnload() { kvgsReleaseGsModule(); }

KvSmartPtr<KvGsDevice> KvGsBaseModule::createDevice() { return adopt(createScreenDeviceImpl()); }

KvSmartPtr<KvGsDevice> KvGsBaseModule::createBitmapDevice() {
  return adopt(createBitmapDeviceImpl());
}

KvSmartPtr<KvGsDevice> KvGsBaseModule::adopt(KvSmartPtr<KvGsBaseVectorizeDevice> device) {
  if (device) device->assignModule(this);
  return device;
}

#include "KvGiModule.h"

#include <memory>

#include "KvError.h"
#include "KvGiClipClasses.h"
#include "KvGiConveyorClasses.h"
#include "KvGiDgLinetypeClasses.h"
#include "KvGiExtCalc.h"
#include "KvGiGeometryRecorderPlayer.h"
#include "KvGiLinetypeClasses.h"
#include "KvGiMaterialClasses.h"
#include "KvGiMaterialValueTypes.h"
#include "KvGiProgressiveMeshImpl.h"
#include "KvGiModuleClasses.h"
#include "KvGiRecordStorage.h"
#include "KvGiTextExtentsService.h"
#include "KvMtAllocator.h"
#include "KvPsLinetypes.h"
#include "KvPsPlotStyleClasses.h"
#include "KvRaise.h"
#include "KvResult.h"
#include "KvSiModule.h"
#include "KvThreadRegistry.h"

namespace {

// The module's own record of itself and of what its load built; cleared by its unload.
struct ModuleState {
  KvGiModuleObject* module = nullptr;
  std::unique_ptr<KvArray<KvGiLinetypeDash>> defaultDashes;
  // Shared with the record storage, which keeps it while records taken from it are alive.
  std::shared_ptr<KvMtAllocatorSet> allocators;
  // One reference on the spatial index module, taken by the load and given back by the unload.
  bool holdsSpatialIndex = false;
};

// Four allocators; the mask's only bit (16) lies past them, so all four are chunk allocators.
constexpr uint32_t kAllocatorCount = 4;
constexpr uint32_t kAllocatorMask = 0x00010000;
ModuleState gState;

// Stateless, so one shared instance serves every load of the module.
KvGiThreadCounterReactor gThreadReactor;

}  // namespace

void KvGiThreadCounterReactor::threadsCounterIncreased(uint32_t count, const uint32_t* threadIds,
                                                       uint32_t flags) {
  if (!threadIds) return;
  if (flags & kNotifyAllocators) kvAllocatorsSetThreads(count, threadIds);
  if (flags & (kNotifyAllocators | kNotifyTextExtents))
    kvgiTextExtentsAddThreads(count, threadIds);
}

void KvGiThreadCounterReactor::threadsCounterDecreased(uint32_t count, const uint32_t* threadIds,
                                                       uint32_t flags) {
  if (!threadIds) return;
  if (flags & (kNotifyAllocators | kNotifyTextExtents))
    kvgiTextExtentsRemoveThreads(count, threadIds);
  // The reverse order of the announcement.
  if (flags & kNotifyAllocators) kvAllocatorsReleaseThreads(count, threadIds);
}

KvGiThreadCounterReactor* kvgiThreadCounterReactor() { return &gThreadReactor; }

void KvGiModuleObject::onLoad() {
  gState.module = this;
  if (!gState.holdsSpatialIndex) {
    kvsiLoadModule();
    gState.holdsSpatialIndex = true;
  }
  for (KvGiClassFunction registerClass : kvgiModuleClassRegistrations())
    registerClass();
  // The property system is up by the time a module loads, and still up when it unloads.
  kvgiRegisterMaterialValueTypes();
  // The class objects are new with every load: their pseudo-constructors go on afresh.
  kvgiInstallConveyorClasses();
  kvgiInstallClipClasses();
  kvgiInstallLinetypeClasses();
  kvgiInstallDgLinetypeClasses();
  kvgiInstallPlotStyleClasses();
  kvgiInstallMaterialClasses();
  kvgiInstallMeshClasses();
  kvgiInstallRecordingClasses();
  // The plot-style linetype table gets its lock before anything draws; its parts are built
  // when first asked for.
  KvPsLinetypes::instance(0).ensure(0);
  if (!gState.defaultDashes) {
    auto dashes = std::make_unique<KvArray<KvGiLinetypeDash>>();
    dashes->resize(1);
    gState.defaultDashes = std::move(dashes);
  }
  kvrxActiveThreads().attachReactor(&gThreadReactor);
  // Texts are measured by drawing them into the base vectorizer's extents calculator, whose
  // accumulator class was made creatable above.
  kvgiTextExtentsServiceCreate(&kvgiNewTextExtentsCalculator);
  if (!gState.allocators) {
    gState.allocators = std::make_shared<KvMtAllocatorSet>(kAllocatorCount, kAllocatorMask);
    // Metafile records are taken from the first allocator and metafiles from the second. A
    // metafile may outlive the module: it and its records go back to the allocators they came
    // from, which stay until the last block has.
    kvgiSetRecordAllocator(KvGiRecordStore::kRecords, &(*gState.allocators)[0], gState.allocators);
    kvgiSetRecordAllocator(KvGiRecordStore::kMetafiles, &(*gState.allocators)[1],
                           gState.allocators);
  }

  // An optional module that this system does not link: normally absent.
  if (KvRxDynamicLinker* root = kvrxDynamicLinker())
    rasterProcessor_ = root->openModule(KvString(u"RasterProcessor"), true);
}

void KvGiModuleObject::onUnload() {
  kvrxActiveThreads().detachReactor(&gThreadReactor);
  kvgiSetRecordAllocator(KvGiRecordStore::kRecords, nullptr, nullptr);
  kvgiSetRecordAllocator(KvGiRecordStore::kMetafiles, nullptr, nullptr);
  gState.allocators.reset();
  kvgiTextExtentsServiceDestroy();
  gState.defaultDashes.reset();
  KvPsLinetypes::instance(0).release(KvPsLinetypes::kAllParts);
  kvgiUnregisterMaterialValueTypes();
  for (KvGiClassFunction unregisterClass : kvgiModuleClassRemovals())
    unregisterClass();
  if (gState.holdsSpatialIndex) {
    gState.holdsSpatialIndex = false;
    kvsiReleaseModule();
  }
  gState.module = nullptr;
  rasterProcessor_ = nullptr;
}

KvRxModule* kvgiModuleEntry(const KvString& name) {
  return new KvRxStaticModule<KvGiModuleObject>(name);
}

void kvgiAcquireModule() {
  if (!gState.module) {
    KvRxModule* loaded = kvrxLoadModuleOrEntry(KvString(kKvGiModuleName), kvgiModuleEntry);
    if (!loaded) kvThrowError(eNotInitializedYet);
    // onLoad records the module; a module of that name that is not this one is refused.
    if (loaded != gState.module) kvThrowError(eNotThatKindOfClass);
  }
  gState.module->addReference();
}

void kvgiReleaseModule() {
  KvGiModuleObject* module = gState.module;
  if (!module) kvThrowError(eNotInitializedYet);
  module->release();
  if (module->referenceCount() == 0) {
    if (KvRxDynamicLinker* root = kvrxDynamicLinker()) root->closeModule(module->moduleName());
  }
}

KvGiModuleObject* kvgiModule() { return gState.module; }

const KvArray<KvGiLinetypeDash>* kvgiDefaultDashes() { return gState.defaultDashes.get(); }

KvMtAllocatorSet* kvgiAllocators() { return gState.allocators.get(); }

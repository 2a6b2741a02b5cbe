#include "KvDbKit.h"

#include <array>

#include "KvDbCoreModule.h"
#include "KvDbEntitiesModule.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbObjectsModule.h"
#include "KvError.h"
#include "KvGeJsonCurveCurveInt.h"
#include "KvGeJsonGeometryIntersector.h"
#include "KvGeReplayCodecs.h"
#include "KvMdReplayBooleanComparison.h"
#include "KvMdReplayResultComparer.h"
#include "KvMdReplayCodecs.h"
#include "KvMdSeamSteps.h"
#include "KvGiClasses.h"
#include "KvInterlockedCounter.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTableFormulaEvaluator.h"
#include "KvReplayManager.h"
#include "KvReplayRecordWriter.h"
#include "KvTraceEventWriter.h"

KvRxModule* kvdbEntitiesModuleEntry(const KvString& name);

namespace {

constexpr size_t kPartCount = std::size(kvdbDrawingModuleParts);

// The entry function of each part the program links; the parts without one are found by name
// in the static module table when the host lists them there.
KvRxModuleEntry partEntry(size_t index) {
  switch (index) {
    case 0:
      return kvdbEntitiesModuleEntry;
    case 3:
      return kvdbIOModuleEntry;
    default:
      return nullptr;
  }
}

// The drawing module: holding it holds the modules the converter needs.
class KvDwgModule : public KvRxModule {
 public:
  void onLoad() override {
    kvrxLoadModuleOrEntry(KvString(kvdbKitCoreModuleName), kvdbCoreModuleEntry);
    // The object classes beyond the core (layouts, groups, styles, placeholders...) that every
    // drawing holds live in their own module, which the parts below rely on.
    objects_ = kvrxLoadModuleOrEntry(KvString(kvdbObjectsModuleName), kvdbObjectsModuleEntry);
    for (size_t i = 0; i < kPartCount; ++i) {
      KvRxModule* part = nullptr;
      try {
        part = kvrxLoadModuleOrEntry(KvString(kvdbDrawingModuleParts[i]), partEntry(i));
      } catch (const KvError&) {
        // A part that cannot be had leaves its place empty; whoever needs it later gets the
        // linker's error then.
        part = nullptr;
      }
      parts_[i] = part;
    }
    // The converter computes table formulas when it makes a table's block (a broken table split
    // for an older file, a table changed): the field engine has no evaluator of its own.
    if (parts_[0]) kvdbRegisterTableFormulaEvaluator();
  }
  void onUnload() override {
    kvdbUnregisterTableFormulaEvaluator();
    for (KvSmartPtr<KvRxModule>& part : parts_)
      part = nullptr;
    objects_ = nullptr;
  }

 private:
  KvSmartPtr<KvRxModule> objects_;
  std::array<KvSmartPtr<KvRxModule>, kPartCount> parts_;
};

KvRxModule* drawingModuleEntry(const KvString& name) {
  return KvRxStaticModule<KvDwgModule>::entry(name);
}

// The kit's state belongs to the runtime root's lifetime: it exists exactly while the kit holds
// the runtime started.
KvInterlockedCounter gStarts{0};
KvRxModule* gDrawingModule = nullptr;

KvRxModule* loadCore() {
  return kvrxLoadModuleOrEntry(KvString(kvdbKitCoreModuleName), kvdbCoreModuleEntry);
}

}  // namespace

void kvdbInitializeKit(KvRxSystemServices* services) {
  if (!services) throw KvError(eNullObjectPointer);
  if (!gDrawingModule) {
    kvgiInstallClassRegistration();
    const bool started = kvrxStartRuntime(services);
    try {
      KvRxModule* core = nullptr;
      try {
        core = loadCore();
      } catch (const KvError&) {
        core = nullptr;
      }
      if (!core) throw KvError_FileException(eLoadFailed, KvString(kvdbKitCoreModuleName));
      core->addReference();
      try {
        KvRxModule* drawing =
            kvrxLoadModuleOrEntry(KvString(kvdbDrawingModuleName), drawingModuleEntry);
        if (!drawing) throw KvError_FileException(eLoadFailed, KvString(kvdbDrawingModuleName));
        gDrawingModule = drawing;
        // Read KV_TRACE_ENABLED once; the runtime's end writes the trace file.
        KvTraceEventWriter::instance();
        // The operation recorder reads the KV_REPLAY_* variables once and writes its records
        // through the replay library, which the kernel below it cannot reach otherwise; the
        // kernel's and the modeller's operators are written and read by the codecs of their names.
        KvReplayRecordWriter::attach();
        ReplayManager::instance().addCodecs(kvGeReplayOperatorCodecs);
        ReplayManager::instance().addCodecs(kvGeReplayIntersectorCodecs);
        ReplayManager::instance().addCodecs(kvGeReplayCurveCurveIntCodecs);
        ReplayManager::instance().addCodecs(kvMdReplayOperatorCodecs);
        kvmdInstallReplayBooleanComparison();
        kvmdInstallReplayResultComparison();
        // The body processor's steps that run the booleans and the topology merger are installed
        // by the library above the processor's own.
        kvmdInstallBooleanProcessorSteps();
      } catch (...) {
        core->release();
        throw;
      }
    } catch (...) {
      // Without its modules the kit is not started; the runtime it started goes with it.
      if (started) {
        try {
          kvrxStopRuntime();
        } catch (const KvError&) {
          // The first error is the one worth reporting.
        }
      }
      throw;
    }
  }
  gDrawingModule->addReference();
  gStarts.increment();
}

void kvdbUninitializeKit() {
  if (gStarts.read() <= 0 || !gDrawingModule) throw KvError(eNotInitializedYet);
  gDrawingModule->release();
  if (gStarts.decrement() > 0) return;
  gDrawingModule = nullptr;
  KvRxModule* core = loadCore();
  if (!core || core->referenceCount() <= 0) throw KvError(eNotInitializedYet);
  core->release();
  kvrxStopRuntime();
}

int32_t kvdbKitStartCount() { return gStarts.read(); }

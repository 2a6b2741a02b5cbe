#ifndef KV_GI_MODULE_H
#define KV_GI_MODULE_H

#include <cstdint>

#include "KvArray.h"
#include "KvGiModuleName.h"
#include "KvRxDynamicLinker.h"
#include "KvString.h"
#include "KvThreadRegistry.h"

// The dash record of the linetype applier's dash lists; the default record is all zero with an
// empty text.
struct KvGiLinetypeDash {
  double value1 = 0.0;
  double value2 = 0.0;
  double value3 = 0.0;
  uint16_t value4 = 0;
  uint16_t value5 = 0;
  double value6 = 0.0;
  double value7 = 0.0;
  KvString text;
  uint32_t value8 = 0;
};

// The graphics interface module, known to the loader as "VZ_Gi.dll". Loading it sets up the
// process-wide state that drawing needs; unloading undoes it. Loading and unloading run on one
// thread.
class KvGiModuleObject : public KvRxModule {
 public:
  void onLoad() override;
  void onUnload() override;
  KvString moduleName() const { return loadName(); }
  // The module loaded under "RasterProcessor" while this module is loaded; null when there is
  // none, which is no error.
  const KvSmartPtr<KvRxModule>& rasterProcessor() const { return rasterProcessor_; }

 private:
  KvSmartPtr<KvRxModule> rasterProcessor_;
};

// Tells the multithreaded allocators and the text-extents service when worker threads are
// announced and withdrawn. Ids of null change nothing.
class KvGiThreadCounterReactor : public ThreadsCounterReactor {
 public:
  // Bits of an announcement's flags: 0x2 reaches the allocators and the text-extents service,
  // 0x4 only the service; other bits neither.
  static constexpr uint32_t kNotifyAllocators = 0x2;
  static constexpr uint32_t kNotifyTextExtents = 0x4;

  // Allocators first, then the text-extents service.
  void threadsCounterIncreased(uint32_t count, const uint32_t* threadIds, uint32_t flags);
  // The reverse order: the text-extents service first, then the allocators.
  void threadsCounterDecreased(uint32_t count, const uint32_t* threadIds, uint32_t flags);

  // The runtime's thread registry reaches the two above through these.
  void threadsRegistered(uint32_t count, const uint32_t* threadIds, uint32_t flags) override {
    threadsCounterIncreased(count, threadIds, flags);
  }
  void threadsUnregistered(uint32_t count, const uint32_t* threadIds, uint32_t flags) override {
    threadsCounterDecreased(count, threadIds, flags);
  }
};

// The module's reactor, linked into the runtime's thread registry while the module is loaded.
KvGiThreadCounterReactor* kvgiThreadCounterReactor();

class KvMtAllocatorSet;

// The loader's entry: a new module object under the name, with no references.
KvRxModule* kvgiModuleEntry(const KvString& name);
// Loads the module when none is recorded, and adds one reference to it.
void kvgiAcquireModule();
// Gives a reference back; the last one unloads the module. Raises eNotInitializedYet when no
// module is recorded.
void kvgiReleaseModule();
// The loaded module, or null.
KvGiModuleObject* kvgiModule();
// The dash list of a linetype without dashes: one default record. Null while the module is not
// loaded.
const KvArray<KvGiLinetypeDash>* kvgiDefaultDashes();
// The module's allocators while it is loaded (four multithreaded chunk allocators), else null.
KvMtAllocatorSet* kvgiAllocators();

#endif  // KV_GI_MODULE_H

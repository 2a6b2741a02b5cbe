#pragma once

#include <cstdint>

#include "KvArray.h"
#include "KvRxDynamicLinker.h"
#include "KvString.h"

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

inline constexpr const KvChar* kKvGiModuleName = u"VZ_Gi.dll";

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

// The arc-aligned text module ("ATEXT"): loading it registers the arc-aligned text entity.
#ifndef KV_DB_ARC_ALIGNED_TEXT_MODULE_H
#define KV_DB_ARC_ALIGNED_TEXT_MODULE_H

#include "KvRxDynamicLinker.h"
#include "KvRxModuleSteps.h"
#include "KvString.h"

inline constexpr const KvChar* kvdbArcAlignedTextModuleName = u"ATEXT";

// Loading twice without unloading fails at the class; unloading a module not loaded raises
// eNotInitializedYet.
class ATEXTModule : public KvRxModule {
 public:
  ATEXTModule();
  ~ATEXTModule() override;
  void onLoad() override;
  void onUnload() override;

 private:
  KvRxModuleSteps unloadSteps_;
  bool loaded_ = false;
};

// The entry function of the module table.
KvRxModule* kvdbArcAlignedTextModuleEntry(const KvString& name);

#endif  // KV_DB_ARC_ALIGNED_TEXT_MODULE_H

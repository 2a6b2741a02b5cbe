// The raster image module ("ISM"), which registers the image entity, the image definition with
// its reactors and the raster variables, and the wipeout module ("WipeOut"), which registers the
// wipeout and its variables and keeps the image module loaded while it is.
#ifndef KV_DB_RASTER_IMAGE_MODULE_H
#define KV_DB_RASTER_IMAGE_MODULE_H

#include "KvRxDynamicLinker.h"
#include "KvRxModuleSteps.h"
#include "KvString.h"

inline constexpr const KvChar* kvdbRasterImageModuleName = u"ISM";
inline constexpr const KvChar* kvdbWipeoutModuleName = u"WipeOut";

// Loading twice without unloading fails at the first class; a load that fails undoes what it
// did before the failure; unloading a module not loaded raises eNotInitializedYet.
class ISMModule : public KvRxModule {
 public:
  ISMModule();
  ~ISMModule() override;
  void onLoad() override;
  void onUnload() override;

 private:
  KvRxModuleSteps unloadSteps_;
  bool loaded_ = false;
};

class WipeOutModule : public KvRxModule {
 public:
  WipeOutModule();
  ~WipeOutModule() override;
  void onLoad() override;
  void onUnload() override;

 private:
  KvRxModuleSteps unloadSteps_;
  bool loaded_ = false;
};

// The entry functions of the module table.
KvRxModule* kvdbRasterImageModuleEntry(const KvString& name);
KvRxModule* kvdbWipeoutModuleEntry(const KvString& name);

#endif  // KV_DB_RASTER_IMAGE_MODULE_H

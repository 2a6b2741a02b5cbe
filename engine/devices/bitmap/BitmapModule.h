// The bitmap-device module "WinBitmap.vxv": loading it pulls the graphics-system module in and
// registers the bitmap devices' classes; a host that loaded it asks it for the window screen
// device (createDevice) or the offscreen bitmap device (createBitmapDevice), both of which make
// views of ExGsBitmapVectorizeView. A program links it in and lists it in its static module
// table under that name with kvBitmapModuleEntry.
#ifndef BITMAP_MODULE_H
#define BITMAP_MODULE_H

#include <cstdint>

#include "KvGsModule.h"
#include "KvRxModuleSteps.h"
#include "KvString.h"

inline constexpr const KvChar* kvBitmapModuleName = u"WinBitmap.vxv";

class BitmapModule : public KvGsBaseModule {
 public:
  // A load that fails part way takes back what it did, the graphics system's reference with it.
  void onLoad() override;
  void onUnload() override;

  // The classes the load registers, parents first; the unload takes them out in reverse.
  static int32_t classCount();
  static const KvChar* className(int32_t index);

 protected:
  KvSmartPtr<KvGsBaseVectorizeDevice> createScreenDeviceImpl() override;
  KvSmartPtr<KvGsBaseVectorizeDevice> createBitmapDeviceImpl() override;

 private:
  KvRxModuleSteps unloadSteps_;
};

// The loader's entry: a new module object under the name, with no references.
KvRxModule* kvBitmapModuleEntry(const KvString& name);

#endif  // BITMAP_MODULE_H

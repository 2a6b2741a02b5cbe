#include "ExBitmap2ScreenDevice.h"

#include "ExGsBitmapVectorizeView.h"
#include "KvError.h"
#include "KvGsBitmapDeviceProps.h"
#include "KvRaise.h"
#include "KvRxPropDesc.h"

KV_RX_DEFINE_JOINED_MEMBERS(ExBitmap2ScreenDevice, KvGsBitmapVectorizeDevice,
                            KvGsBitmapVectorizeDevice, ExGsWin32Device)

KvSmartPtr<ExBitmap2ScreenDevice> ExBitmap2ScreenDevice::createNew() {
  return KvRxObjectImpl<ExBitmap2ScreenDevice>::createObject();
}

ExBitmap2ScreenDevice::~ExBitmap2ScreenDevice() { ExBitmap2ScreenDevice::releaseDc(); }

KvSmartPtr<KvRxDictionary> ExBitmap2ScreenDevice::deviceProperties() {
  return KvSmartPtr<KvRxDictionary>(static_cast<KvCommonDeviceProps*>(this));
}

KvRxDictionary* ExBitmap2ScreenDevice::descriptorMap() const {
  static KvRxPropDescMapHolder holder(&ExBitmap2ScreenDevice::fillDescriptorMap);
  return holder.map();
}

void ExBitmap2ScreenDevice::fillDescriptorMap(KvRxDictionary* map) {
  ExGsWin32Device::fillDescriptorMap(map);
  kvgsStoreRasterFlagProps(map);
}

KvSmartPtr<KvGsView> ExBitmap2ScreenDevice::makeView(const KvGsClientViewInfo* info) {
  return kvgsMakeExBitmapView(userContext(), deviceCell(), info);
}

int32_t ExBitmap2ScreenDevice::acquireDc() {
  if (!surface() && window()) {
    if (KvHostSurface* lent = window()->acquireSurface()) {
      assignWindowDc(reinterpret_cast<uintptr_t>(lent));
      ownsDc_ = true;
    }
  }
  if (!surface()) kvThrowError(eNotInitializedYet);
  setColorDepth(screenColorDepth());
  return colorDepth();
}

void ExBitmap2ScreenDevice::releaseDc() {
  if (!ownsDc_) return;
  if (KvHostWindow* w = window()) w->releaseSurface(surface());
  clearWindowDc();
  ownsDc_ = false;
}

void ExBitmap2ScreenDevice::refresh() {
  KvGsBitmapVectorizeDevice::refresh();
  KvHostSurface* target = surface();
  if (!target) return;
  // The buffer's own size: it is what the rows hold, whatever the output rectangle says now.
  const KvGiRasterImage& picture = rasterImage();
  KvBitmapInfoHeader header;
  header.width = int32_t(picture.widthPixels());
  header.height = int32_t(picture.heightPixels());
  header.planes = 1;
  header.bitCount = uint16_t(picture.bitDepth());
  header.compression = kvBitmapCompressionNone;
  if (header.width <= 0 || header.height <= 0 || !picture.rowData()) return;
  target->receiveRows(header, picture.rowData(), picture.rowByteSize());
}

// The screen device of the bitmap-device module: it renders its views in software like the
// bitmap vectorize device and, at the end of every refresh, hands the picture's rows to the
// host's surface. The host sets "WindowHDC" to a surface of its own, or "WindowHWND" to a window
// and then calls acquireDc, before the first refresh.
#ifndef EX_BITMAP2_SCREEN_DEVICE_H
#define EX_BITMAP2_SCREEN_DEVICE_H

#include <cstdint>

#include "ExGsWin32Device.h"
#include "KvGsBitmapVectorizeDevice.h"
#include "KvRxJoinedClass.h"

class ExBitmap2ScreenDevice : public KvGsBitmapVectorizeDevice, public ExGsWin32Device {
  KV_RX_DECLARE_JOINED_MEMBERS(ExBitmap2ScreenDevice)
 public:
  static KvSmartPtr<ExBitmap2ScreenDevice> createNew();
  // Gives back a surface it borrowed from the window; one the host set stays the host's.
  ~ExBitmap2ScreenDevice() override;

  // One count for the whole object, kept by its counted implementation.
  void addReference() const override = 0;
  void release() const override = 0;
  int32_t referenceCount() const override = 0;

  // The device's property dictionary is its common-properties face.
  KvSmartPtr<KvRxDictionary> deviceProperties() override;
  // Renders, then hands the rows to the surface; without one the window shows nothing new,
  // the picture is still up to date.
  void refresh() override;
  // Views of the module's view class.
  KvSmartPtr<KvGsView> makeView(const KvGsClientViewInfo* info) override;

  KvRxDictionary* descriptorMap() const override;
  // The thirteen window properties, then "EnableSoftwareHLR" and "PrecisionMode".
  static void fillDescriptorMap(KvRxDictionary* map);

  // With a window and no surface, borrows the window's surface; raises eNotInitializedYet when
  // there is still none (the device is unchanged then). Returns the surface's colour depth.
  int32_t acquireDc() override;
  void releaseDc() override;
  // Whether the surface was borrowed from the window by acquireDc.
  bool ownsWindowDc() const { return ownsDc_; }

 protected:
  ExBitmap2ScreenDevice() = default;
  template <class T>
  friend class KvRxObjectImpl;

 private:
  bool ownsDc_ = false;
};

#endif  // EX_BITMAP2_SCREEN_DEVICE_H

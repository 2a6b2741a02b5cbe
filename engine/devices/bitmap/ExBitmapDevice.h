// The offscreen bitmap device: renders its views in software like the bitmap vectorize device and
// hands the picture out under "RasterImage" at the depth set under "BitPerPixel": 24 bits as the
// device's own buffer, fewer bits converted through the raster processor with a palette, 32 bits
// with an alpha channel worked out from a rendering over black and one over white.
#ifndef EX_BITMAP_DEVICE_H
#define EX_BITMAP_DEVICE_H

#include <cstdint>

#include "KvArray.h"
#include "KvCommonDeviceProps.h"
#include "KvGiRasterImage.h"
#include "KvGsBitmapVectorizeDevice.h"
#include "KvRxJoinedClass.h"

class ExBitmapDevice : public KvGsBitmapVectorizeDevice, public KvCommonDeviceProps {
  KV_RX_DECLARE_JOINED_MEMBERS(ExBitmapDevice)
 public:
  static KvSmartPtr<ExBitmapDevice> createNew();
  ~ExBitmapDevice() override;

  // One count for the whole object, kept by its counted implementation.
  void addReference() const override = 0;
  void release() const override = 0;
  int32_t referenceCount() const override = 0;

  // The device's property dictionary is its common-properties face.
  KvSmartPtr<KvRxDictionary> deviceProperties() override;
  // Regeneration and display on several threads follow "MultithreadEnabled" at each refresh,
  // and a view may be regenerated on "MaxRegenThreads" threads then.
  void refresh() override;
  uint32_t viewRegenThreads() const override;
  // Views of the module's view class.
  KvSmartPtr<KvGsView> makeView(const KvGsClientViewInfo* info) override;

  KvRxDictionary* descriptorMap() const override;
  // The ten common properties, then "RasterImage", "BitPerPixel", "EnableSoftwareHLR" and
  // "PrecisionMode".
  static void fillDescriptorMap(KvRxDictionary* map);

  uint32_t bitsPerPixel() const { return bitsPerPixel_; }
  // Kept as given: depths 25 and above read as 32 bits, below 24 are converted.
  void setBitsPerPixel(uint32_t bits) { bitsPerPixel_ = bits; }
  // What "RasterImage" reads: from 25 bits the 32-bit image of the last refresh at such a depth
  // (null before), at 24 bits the device's raster face, below 24 a conversion made at each read.
  KvSmartPtr<KvGiRasterImage> pictureImage() const;

  // The 16-entry table of depths 2 to 4, as 0x00RRGGBB words.
  static const uint32_t kSixteenColours[16];

 protected:
  ExBitmapDevice() = default;
  template <class T>
  friend class KvRxObjectImpl;

 private:
  // The 24-bit rows, read as words with alpha 255, into the pixel array.
  void readPixelsOpaque(uint32_t width, uint32_t height);
  // The pixel array (the scene over black) and the buffer (over white) into colours with alpha,
  // blended with the background the caller asked for.
  void deriveAlpha(uint32_t width, uint32_t height, uint32_t background);

  uint32_t bitsPerPixel_ = 24;
  KvArray<uint32_t> pixels_;
  KvSmartPtr<KvGiRasterImage> result_;
};

// The alpha of one pixel from its bytes over black and over white (blue, green, red each), then
// blended with the background word (bytes blue, green, red, alpha); the word's bytes are blue,
// green, red, alpha.
uint32_t kvDeriveAlphaPixel(const uint8_t overBlack[3], const uint8_t overWhite[3],
                            uint32_t background);

#endif  // EX_BITMAP_DEVICE_H

// The raster services ("RxRasterServices"): the module that reads PNG, JPEG and TIFF image files
// for image definitions. It only decodes: every byte it is given is outside input, and an image
// whose pixels would need more than kvgiLargestDecodedImageBytes is refused from its header,
// before any pixel memory is taken.
#ifndef KV_RX_RASTER_SERVICES_MODULE_H
#define KV_RX_RASTER_SERVICES_MODULE_H

#include <cstddef>
#include <cstdint>

#include "KvGiRasterImage.h"
#include "KvRuntimeInterfaces.h"
#include "KvString.h"

inline constexpr const KvChar* kvgiRasterServicesModuleName = u"RxRasterServices";

// Width x height x 4 bytes above this are refused.
inline constexpr uint64_t kvgiLargestDecodedImageBytes = uint64_t(256) << 20;

// The four-character tags of the formats read ("PNG ", "JPEG", "TIFF" as little-endian words).
inline constexpr uint32_t kvgiRasterTagPng = 0x20474E50;
inline constexpr uint32_t kvgiRasterTagJpeg = 0x4745504A;
inline constexpr uint32_t kvgiRasterTagTiff = 0x46464954;

enum class KvRasterDecodeStatus : int32_t {
  kOk = 0,
  kUnknownFormat,  // no PNG, JPEG or TIFF signature
  kTooLarge,       // the header states a size above the limit, or none
  kDamaged,        // the data ends early or does not decode
};

// A decoded image: 32-bit colours (0x00RRGGBB) and the resolution its file states.
class KvGiDecodedRasterImage : public KvGiRasterImageBuffer {};

// The format the bytes start like; 0 for none of the three.
uint32_t kvgiRasterFormatOf(const uint8_t* data, size_t size);
// Decodes the bytes by their signature; null, with the reason, when they cannot be read.
KvSmartPtr<KvGiRasterImage> kvgiDecodeRasterImage(const uint8_t* data, size_t size,
                                                  KvRasterDecodeStatus* status = nullptr);
KvSmartPtr<KvGiRasterImage> kvgiDecodePng(const uint8_t* data, size_t size,
                                          KvRasterDecodeStatus* status = nullptr);
KvSmartPtr<KvGiRasterImage> kvgiDecodeJpeg(const uint8_t* data, size_t size,
                                           KvRasterDecodeStatus* status = nullptr);
KvSmartPtr<KvGiRasterImage> kvgiDecodeTiff(const uint8_t* data, size_t size,
                                           KvRasterDecodeStatus* status = nullptr);
// Whether an image of the size may be decoded.
bool kvgiRasterSizeAllowed(uint64_t width, uint64_t height);

// The module: reads the three formats from a stream; writes none of them.
class KvRxRasterServicesModule : public KvRxRasterServices {
 public:
  void onLoad() override {}
  void onUnload() override {}
  bool isFormatSupported(uint32_t tag) const override;
  // The stream from its position to its end; a stream longer than a file of the largest image
  // could be in any of the formats is refused unread.
  KvSmartPtr<KvGiRasterImage> loadImage(KvStreamBuf* stream) override;
  bool saveImage(KvGiRasterImage* image, KvStreamBuf* stream, uint32_t tag) override;
};

// The entry function of the module table.
KvRxModule* kvgiRasterServicesEntry(const KvString& name);

#endif  // KV_RX_RASTER_SERVICES_MODULE_H

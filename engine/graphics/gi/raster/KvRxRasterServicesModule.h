// The raster services ("RxRasterServices"): the module that reads PNG, JPEG, TIFF and BMP image
// files for image definitions and previews, and writes images as PNG and BMP files for the
// preview conversions. Every byte it is given is outside input, and an image whose pixels would
// need more than kvgiLargestDecodedImageBytes is refused from its header, before any pixel
// memory is taken.
#ifndef KV_RX_RASTER_SERVICES_MODULE_H
#define KV_RX_RASTER_SERVICES_MODULE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "KvGiRasterImage.h"
#include "KvRuntimeInterfaces.h"
#include "KvString.h"

inline constexpr const KvChar* kvgiRasterServicesModuleName = u"RxRasterServices";

// Width x height x 4 bytes above this are refused.
inline constexpr uint64_t kvgiLargestDecodedImageBytes = uint64_t(256) << 20;

// The four-character tags of the formats read ("PNG ", "JPEG", "TIFF", "BMP " as little-endian
// words).
inline constexpr uint32_t kvgiRasterTagPng = 0x20474E50;
inline constexpr uint32_t kvgiRasterTagJpeg = 0x4745504A;
inline constexpr uint32_t kvgiRasterTagTiff = 0x46464954;
inline constexpr uint32_t kvgiRasterTagBmp = 0x20504D42;

enum class KvRasterDecodeStatus : int32_t {
  kOk = 0,
  kUnknownFormat,  // no PNG, JPEG, TIFF or BMP signature
  kTooLarge,       // the header states a size above the limit, or none
  kDamaged,        // the data ends early or does not decode
};

// A decoded image: 32-bit colours (0x00RRGGBB) and the resolution its file states.
class KvGiDecodedRasterImage : public KvGiRasterImageBuffer {};

// The format the bytes start like; 0 for none of the four.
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
// A bitmap file: file header, an information header of 40 bytes or more, uncompressed rows of 1,
// 4 or 8 bits (kept as palette indices with their palette) or 16, 24 or 32 bits (kept as
// colours), bottom up or, with a negative height, top down.
KvSmartPtr<KvGiRasterImage> kvgiDecodeBmp(const uint8_t* data, size_t size,
                                          KvRasterDecodeStatus* status = nullptr);
// The image's colours as a bitmap file, or as an 8-bit RGB PNG file; empty when the image is
// empty or too large to write. The bitmap is the smallest uncompressed form that keeps every
// colour: 8 bits a pixel with a palette of 256 entries (the colours in ascending order, the rest
// black) for an image of at most 256 colours, 24 bits a pixel otherwise.
std::vector<uint8_t> kvgiEncodeBmp(const KvGiRasterImage& image);
std::vector<uint8_t> kvgiEncodePng(const KvGiRasterImage& image);
// Whether an image of the size may be decoded.
bool kvgiRasterSizeAllowed(uint64_t width, uint64_t height);

// The module: reads the four formats from a stream; writes PNG and BMP.
class KvRxRasterServicesModule : public KvRxRasterServices {
 public:
  void onLoad() override {}
  void onUnload() override {}
  bool isFormatSupported(uint32_t tag) const override;
  // The stream from its position to its end, or for a bitmap file to the length its header
  // states (the stream is left after it; a stated length beyond the stream's end is refused); a
  // file longer than one of the largest image could be in any of the formats is refused unread.
  KvSmartPtr<KvGiRasterImage> loadImage(KvStreamBuf* stream) override;
  // Appends the image as a PNG or BMP file; false for other tags, a null image or stream, or an
  // image that cannot be written.
  bool saveImage(KvGiRasterImage* image, KvStreamBuf* stream, uint32_t tag) override;
};

// The entry function of the module table.
KvRxModule* kvgiRasterServicesEntry(const KvString& name);

#endif  // KV_RX_RASTER_SERVICES_MODULE_H

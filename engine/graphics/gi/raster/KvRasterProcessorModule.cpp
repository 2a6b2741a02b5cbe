#include "KvRasterProcessorModule.h"

#include <climits>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvRxRasterServicesModule.h"

namespace {

// Drawings and previews hold few colours: each distinct one is matched against the palette once.
// The memo stops growing at this many, past which every further colour is searched afresh.
constexpr size_t kMostRememberedColours = size_t(1) << 16;

int32_t percent(double v) {
  if (!(v >= 0.0)) return 0;
  if (v >= 100.0) return 100;
  return int32_t(std::lround(v));
}

uint32_t luma(uint32_t rgb) {
  const uint32_t r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
  return (299 * r + 587 * g + 114 * b + 500) / 1000;
}

std::vector<KvGiPaletteEntry> targetPalette(const KvGiRasterImage& target, int32_t depth) {
  const size_t most = size_t(1) << depth;
  std::vector<KvGiPaletteEntry> palette;
  const uint32_t bytes = target.paletteByteSize();
  if (bytes >= 4) {
    std::vector<uint8_t> raw(bytes);
    target.copyPalette(raw.data());
    for (size_t i = 0; i + 4 <= raw.size() && palette.size() < most; i += 4)
      palette.push_back(KvGiPaletteEntry{raw[i], raw[i + 1], raw[i + 2], raw[i + 3]});
    return palette;
  }
  for (size_t i = 0; i < most; ++i) {
    const auto level = uint8_t(i * 255 / (most - 1));
    palette.push_back(KvGiPaletteEntry{level, level, level, 0});
  }
  return palette;
}

}  // namespace

KvSmartPtr<KvGiRasterImage> KvRasterProcessorConvert::convertImage(
    const KvGiRasterImage& image, bool, double brightness, double contrast, double fade,
    uint32_t background, bool monochrome, bool grayscale, bool flipX, bool flipY,
    const KvGiRasterImage* target) const {
  if (!target) throw KvError(eNullPtr);
  const uint32_t width = target->widthPixels(), height = target->heightPixels();
  if (width == 0 || height == 0) throw KvError(eInvalidInput);
  if (!kvgiRasterSizeAllowed(width, height) || width > INT32_MAX || height > INT32_MAX)
    throw KvError(eOutOfMemory);
  const int32_t depth = target->bitDepth();

  const KvSmartPtr<KvGiRasterImageBuffer> result = KvGiRasterImageBuffer::createNew();
  result->setColorDepth(depth);
  if (depth <= 8) {
    result->setPalette(targetPalette(*target, depth));
  } else {
    const KvGiPixelLayout layout = target->pixelLayout();
    if (layout.bitsPerPixel == depth) result->setPixelLayout(layout);
  }

  // The source's colours at the target's size, adjusted, first; then placed, mirrored and matched.
  const KvSmartPtr<KvGiRasterImageBuffer> colours = KvGiRasterImageBuffer::createNew();
  colours->setColorDepth(32);
  colours->setSize(int32_t(width), int32_t(height));
  kvgiConvertRasterImage(image, colours, percent(brightness), percent(contrast), percent(fade),
                         background);
  result->setSize(int32_t(width), int32_t(height));

  const uint32_t* in = colours->pixelStore();
  uint32_t* out = result->pixelStore();
  const bool indexed = result->paletteCount() > 0;
  std::unordered_map<uint32_t, uint32_t> matched;
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t sy = flipY ? height - 1 - y : y;
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t sx = flipX ? width - 1 - x : x;
      uint32_t rgb = in[size_t(sy) * width + sx] & 0xFFFFFF;
      if (grayscale || monochrome) {
        uint32_t level = luma(rgb);
        if (monochrome) level = level >= 128 ? 255 : 0;
        rgb = level << 16 | level << 8 | level;
      }
      if (!indexed) {
        result->setPixelColor(int32_t(x), int32_t(y), rgb);
        continue;
      }
      const auto known = matched.find(rgb);
      if (known != matched.end()) {
        out[size_t(y) * width + x] = known->second;
        continue;
      }
      result->setPixelColor(int32_t(x), int32_t(y), rgb);
      if (matched.size() < kMostRememberedColours)
        matched.emplace(rgb, result->pixelValue(int32_t(x), int32_t(y)));
    }
  }
  double xPerUnit = 0.0, yPerUnit = 0.0;
  const int32_t units = image.unitResolution(xPerUnit, yPerUnit);
  if (units != 0) result->setResolution(xPerUnit, yPerUnit, units);
  return KvSmartPtr<KvGiRasterImage>(result.get());
}

void KvRasterProcessorModule::onLoad() {
  KvRxClass* images = KvGiRasterImage::staticClass();
  const KvRxClass* extension = KvRasterConvertPE::staticClass();
  if (!images || !extension) return;
  previous_ = images->addExtension(extension, &convert_);
  registered_ = true;
}

void KvRasterProcessorModule::onUnload() {
  if (!registered_) return;
  registered_ = false;
  KvRxClass* images = KvGiRasterImage::staticClass();
  const KvRxClass* extension = KvRasterConvertPE::staticClass();
  KvRxObjectPtr previous = std::move(previous_);
  if (!images || !extension) return;
  // Someone who registered a conversion of their own after ours keeps it.
  if (images->getExtension(extension).get() != &convert_) return;
  if (previous)
    images->addExtension(extension, previous.get());
  else
    images->removeExtension(extension);
}

KvRxModule* kvgiRasterProcessorEntry(const KvString& name) {
  return KvRxStaticModule<KvRasterProcessorModule>::entry(name);
}

#include "KvGiRasterImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "KvError.h"
#include "KvRaise.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxDynamicLinker.h"
#include "KvRxSystemServices.h"
#include "KvStreamBuf.h"
#include "KvString.h"

namespace {

uint32_t rgbOf(const KvGiPaletteEntry& e) {
  return uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue;
}

int channel(uint32_t rgb, int shift) { return int(rgb >> shift & 0xFF); }

// Brightness and contrast around the mid grey, then the fade towards the background.
int adjust(int value, int background, int32_t brightness, int32_t contrast, int32_t fade) {
  double v = (value - 127.5) * (contrast / 50.0) + 127.5 + (brightness - 50) * 255 / 100.0;
  v += (background - v) * (std::clamp(fade, 0, 100) / 100.0);
  return int(std::lround(std::clamp(v, 0.0, 255.0)));
}

}  // namespace

int32_t KvGiRasterImage::defaultResolution(double& xPerUnit, double& yPerUnit) const {
  xPerUnit = 0.0;
  yPerUnit = 0.0;
  return 0;
}

KvSmartPtr<KvGiRasterImageDesc> KvGiRasterImageDesc::createNew() {
  return KvSmartPtr<KvGiRasterImageDesc>(KvRxObjectImpl<KvGiRasterImageDesc>::createObject());
}

void KvGiRasterImageDesc::setSize(int32_t width, int32_t height) {
  if (width < 0 || height < 0) throw KvError(eInvalidInput);
  // Sizes come from devices and files: one the pixels cannot be held for must fail as an engine
  // error, not as the standard exception the vector would raise.
  const uint64_t count = uint64_t(width) * uint64_t(height);
  if (count > pixels_.max_size()) throw KvError(eOutOfMemory);
  try {
    pixels_.assign(size_t(count), 0);
  } catch (const std::bad_alloc&) {
    throw KvError(eOutOfMemory);
  }
  // Set only once the pixels exist, so that a failed resize leaves no size the pixels lack.
  width_ = width;
  height_ = height;
}

size_t KvGiRasterImageDesc::offsetOf(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) throw KvError(eInvalidIndex);
  return size_t(y) * size_t(width_) + size_t(x);
}

void KvGiRasterImageDesc::setPixelColor(int32_t x, int32_t y, uint32_t rgb) {
  const size_t at = offsetOf(x, y);
  if (palette_.empty()) {
    pixels_[at] = rgb & 0xFFFFFF;
    return;
  }
  // Nearest entry by squared distance; the lowest index among equals.
  int64_t best = INT64_MAX;
  uint32_t bestIndex = 0;
  for (size_t i = 0; i < palette_.size(); ++i) {
    const uint32_t c = rgbOf(palette_[i]);
    int64_t d = 0;
    for (int shift : {16, 8, 0}) {
      const int64_t delta = channel(c, shift) - channel(rgb, shift);
      d += delta * delta;
    }
    if (d < best) {
      best = d;
      bestIndex = uint32_t(i);
    }
  }
  pixels_[at] = bestIndex;
}

uint32_t KvGiRasterImageDesc::pixelValue(int32_t x, int32_t y) const {
  return pixels_[offsetOf(x, y)];
}

uint32_t KvGiRasterImageDesc::pixelColor(int32_t x, int32_t y) const {
  const uint32_t value = pixels_[offsetOf(x, y)];
  if (palette_.empty()) return value;
  // The palette may have been set smaller after the pixels were stored.
  if (value >= palette_.size()) throw KvError(eInvalidIndex);
  return rgbOf(palette_[value]);
}

KvGiPaletteEntry KvGiRasterImageDesc::paletteEntry(int32_t index) const {
  if (index < 0 || index >= paletteSize()) throw KvError(eInvalidIndex);
  return palette_[size_t(index)];
}

KvSmartPtr<KvGiRasterImage> kvgiConvertRasterImage(const KvGiRasterImage& source,
                                                   KvSmartPtr<KvGiRasterImageDesc> description,
                                                   int32_t brightness, int32_t contrast,
                                                   int32_t fade, uint32_t backgroundColor) {
  if (!description) throw KvError(eNullPtr);
  const int32_t width = description->pixelWidth(), height = description->pixelHeight();
  const int64_t sourceWidth = source.pixelWidth(), sourceHeight = source.pixelHeight();
  if (sourceWidth <= 0 || sourceHeight <= 0) return description;
  for (int32_t y = 0; y < height; ++y) {
    const int32_t sy = int32_t(y * sourceHeight / height);
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t c = source.pixelColor(int32_t(x * sourceWidth / width), sy);
      uint32_t out = 0;
      for (int shift : {16, 8, 0})
        out |= uint32_t(adjust(channel(c, shift), channel(backgroundColor, shift), brightness,
                               contrast, fade))
               << shift;
      description->setPixelColor(x, y, out);
    }
  }
  return description;
}

KvSmartPtr<KvGiRasterImage> kvgiReadRasterFile(KvRxRasterServices& services,
                                               const KvString& fileName) {
  // Read access, shared with everyone, an existing file only.
  constexpr uint32_t kReadAccess = 0x80000000u;
  constexpr uint32_t kShareDenyNone = 0x40;
  constexpr uint32_t kOpenExisting = 3;
  KvRxSystemServices* system = kvrxSystemServices();
  if (!system || fileName.isEmpty() || !system->accessFile(fileName, kReadAccess)) return {};
  const KvSmartPtr<KvStreamBuf> stream =
      system->createFile(fileName, kReadAccess, kShareDenyNone, kOpenExisting);
  if (!stream) return {};
  return services.loadImage(stream.get());
}

KvSmartPtr<KvRxRasterServices> kvgiRasterServices() {
  KvRxDynamicLinker* linker = kvrxDynamicLinker();
  if (!linker) return {};
  const KvSmartPtr<KvRxModule> module = linker->openModule(KvString(u"RxRasterServices"), true);
  if (!module) return {};
  auto* services = dynamic_cast<KvRxRasterServices*>(module.get());
  if (!services)
    kvrxThrowNotThatKindOfClass(module->dynamicClass(), KvRxRasterServices::staticClass());
  return KvSmartPtr<KvRxRasterServices>(services);
}

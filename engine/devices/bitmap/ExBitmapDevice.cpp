#include "ExBitmapDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "ExGsBitmapVectorizeView.h"
#include "KvError.h"
#include "KvGsBitmapDeviceProps.h"
#include "KvRaise.h"
#include "KvRxPropDesc.h"
#include "KvRxVariant.h"
#include "KvString.h"
#include "KvVariant.h"

KV_RX_DEFINE_JOINED_MEMBERS(ExBitmapDevice, KvGsBitmapVectorizeDevice, KvGsBitmapVectorizeDevice,
                            KvCommonDeviceProps)

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000u, kOpaqueWhite = 0xFFFFFFFFu;

// The 32-bit picture over the device's pixel array: the image keeps a counted share of the
// array, so the device's next refresh writes into a copy of its own and the pixels handed out
// stay as they were for as long as the image lives.
class HeldPixelsBGRA32 : public KvGiRasterImageBGRA32 {
 public:
  HeldPixelsBGRA32(const KvArray<uint32_t>& pixels, uint32_t width, uint32_t height)
      : pixels_(pixels) {
    own_ = {pixels_.isEmpty() ? nullptr : pixels_.data(), width, height};
    block_ = &own_;
    alphaMode_ = 2;
  }
  KvRxObjectPtr duplicate() const override {
    return KvRxObjectPtr(
        KvRxObjectImpl<HeldPixelsBGRA32>::createObject(pixels_, own_.width, own_.height).get());
  }

 private:
  KvArray<uint32_t> pixels_;
  KvGiPixelBlockBGRA32 own_;
};

ExBitmapDevice& deviceOf(KvRxObject* object) {
  auto* device = dynamic_cast<ExBitmapDevice*>(object);
  if (!device)
    kvrxThrowNotThatKindOfClass(object ? object->dynamicClass() : nullptr,
                                KvCommonDeviceProps::staticClass());
  return *device;
}

const ExBitmapDevice& deviceOf(const KvRxObject* object) {
  return deviceOf(const_cast<KvRxObject*>(object));
}

template <class Derived>
class OwnPropDesc : public KvRxPropDesc {
 public:
  KvString propertyName() const override {
    static const KvString name(Derived::kName);
    return name;
  }
};

// Read-only in effect: a write only checks that the value is a raster image.
class _RasterImage_PropDesc : public OwnPropDesc<_RasterImage_PropDesc> {
 public:
  static constexpr const char16_t* kName = u"RasterImage";
  KvRxObjectPtr readValue(const KvRxObject* object) const override {
    const KvSmartPtr<KvGiRasterImage> image = deviceOf(object).pictureImage();
    return KvRxObjectPtr(image.get());
  }
  void writeValue(KvRxObject* object, const KvRxObject* value) const override {
    (void)deviceOf(object);
    if (!dynamic_cast<const KvGiRasterImage*>(value))
      kvrxThrowNotThatKindOfClass(value ? value->dynamicClass() : nullptr,
                                  KvGiRasterImage::staticClass());
  }
};

class _BitPerPixel_PropDesc : public OwnPropDesc<_BitPerPixel_PropDesc> {
 public:
  static constexpr const char16_t* kName = u"BitPerPixel";
  KvRxObjectPtr readValue(const KvRxObject* object) const override {
    return KvRxVariant::createInt32(int32_t(deviceOf(object).bitsPerPixel()));
  }
  void writeValue(KvRxObject* object, const KvRxObject* value) const override {
    ExBitmapDevice& device = deviceOf(object);
    const KvVariant& v = KvRxVariant::unbox(value);
    uint32_t bits = 0;
    switch (v.type()) {
      case KvVariant::kBool:
        bits = v.boolValue() ? 1 : 0;
        break;
      case KvVariant::kInt8:
        bits = uint32_t(int32_t(v.int8Value()));
        break;
      case KvVariant::kInt16:
        bits = uint32_t(int32_t(v.int16Value()));
        break;
      case KvVariant::kInt32:
        bits = uint32_t(v.int32Value());
        break;
      default:
        throw KvError_InvalidVariantType();
    }
    device.setBitsPerPixel(bits);
  }
};

float clampUnit(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

const uint32_t ExBitmapDevice::kSixteenColours[16] = {
    0x000000, 0x800000, 0xFF0000, 0xFF00FF, 0x008080, 0x008000, 0x00FF00, 0x00FFFF,
    0x000080, 0x800080, 0x0000FF, 0xC0C0C0, 0x808080, 0x808000, 0xFFFF00, 0xFFFFFF};

KvSmartPtr<ExBitmapDevice> ExBitmapDevice::createNew() {
  return KvRxObjectImpl<ExBitmapDevice>::createObject();
}

// The image first: it may share the array.
ExBitmapDevice::~ExBitmapDevice() {
  result_ = nullptr;
  pixels_.clear();
}

KvSmartPtr<KvGsView> ExBitmapDevice::makeView(const KvGsClientViewInfo* info) {
  return kvgsMakeExBitmapView(userContext(), deviceCell(), info);
}

KvSmartPtr<KvRxDictionary> ExBitmapDevice::deviceProperties() {
  return KvSmartPtr<KvRxDictionary>(static_cast<KvCommonDeviceProps*>(this));
}

KvRxDictionary* ExBitmapDevice::descriptorMap() const {
  static KvRxPropDescMapHolder holder(&ExBitmapDevice::fillDescriptorMap);
  return holder.map();
}

void ExBitmapDevice::fillDescriptorMap(KvRxDictionary* map) {
  KvCommonDeviceProps::fillDescriptorMap(map);
  kvrxStorePropDesc(map, kvrxMakePropDesc<_RasterImage_PropDesc>());
  kvrxStorePropDesc(map, kvrxMakePropDesc<_BitPerPixel_PropDesc>());
  kvgsStoreRasterFlagProps(map);
}

KvSmartPtr<KvGiRasterImage> ExBitmapDevice::pictureImage() const {
  if (bitsPerPixel_ >= 25) return result_;
  const KvGiRasterImage& face = rasterImage();
  if (bitsPerPixel_ == 24) return KvSmartPtr<KvGiRasterImage>(const_cast<KvGiRasterImage*>(&face));

  const KvSmartPtr<KvGiRasterImageDesc> target = KvGiRasterImageDesc::createObject();
  target->setPixelWidth(face.widthPixels());
  target->setPixelHeight(face.heightPixels());
  target->setBitDepth(int32_t(bitsPerPixel_));
  target->setRowAlignment(face.rowAlignment());
  target->setPixelLayout(kvgiLayoutBGRA32);
  if (bitsPerPixel_ >= 5) {
    int32_t count = 0;
    const uint32_t* palette = currentPalette(count);
    if (palette && count > 0)
      target->setPalette(reinterpret_cast<const uint8_t*>(palette), 4u * uint32_t(count), false);
  } else if (bitsPerPixel_ >= 2) {
    target->setPalette(reinterpret_cast<const uint8_t*>(kSixteenColours), sizeof kSixteenColours,
                       true);
  } else if (bitsPerPixel_ == 1) {
    static const uint32_t kBlackAndWhite[2] = {0x000000, 0xFFFFFF};
    target->setPalette(reinterpret_cast<const uint8_t*>(kBlackAndWhite), sizeof kBlackAndWhite,
                       true);
  }
  return face.convertImage(false, 50.0, 50.0, 0.0, 0, false, false, false, false, target.get());
}

void ExBitmapDevice::readPixelsOpaque(uint32_t width, uint32_t height) {
  const uint8_t* rows = rasterImage().rowData();
  const size_t stride = rasterImage().rowByteSize();
  // Detached before writing: an image handed out earlier keeps the pixels it was given.
  pixels_.resize(int32_t(uint64_t(width) * height));
  uint32_t* out = pixels_.writableData();
  if (!out || !rows) return;
  for (uint32_t r = 0; r < height; ++r) {
    const uint8_t* in = rows + size_t(r) * stride;
    for (uint32_t x = 0; x < width; ++x, in += 3)
      out[size_t(r) * width + x] =
          0xFF000000u | uint32_t(in[2]) << 16 | uint32_t(in[1]) << 8 | uint32_t(in[0]);
  }
}

uint32_t kvDeriveAlphaPixel(const uint8_t overBlack[3], const uint8_t overWhite[3],
                            uint32_t background) {
  float b[3], d[3];
  for (int k = 0; k < 3; ++k) {
    b[k] = float(overBlack[k]) / 255.0f;
    d[k] = float(overWhite[k]) / 255.0f - b[k];
  }
  const float maxD = std::max({d[0], d[1], d[2]}), minD = std::min({d[0], d[1], d[2]});
  float colour[3] = {0, 0, 0}, alpha = 0;
  if (std::fabs(maxD - 1.0f) <= 1e-10f) {
    alpha = 0;
  } else if (std::fabs(minD) <= 1e-10f) {
    for (int k = 0; k < 3; ++k)
      colour[k] = b[k];
    alpha = 1;
  } else {
    alpha = 1.0f - (d[0] + d[1] + d[2]) / 3.0f;
    if (alpha <= 1e-10f)
      alpha = 0;
    else
      for (int k = 0; k < 3; ++k)
        colour[k] = b[k] / alpha;
  }
  // The background word keeps red in its low byte: each channel is blended with its own.
  const float g[4] = {float((background >> 16) & 0xFF) / 255.0f,
                      float((background >> 8) & 0xFF) / 255.0f, float(background & 0xFF) / 255.0f,
                      float(background >> 24) / 255.0f};
  const float out[4] = {colour[0] + (1 - alpha) * g[0], colour[1] + (1 - alpha) * g[1],
                        colour[2] + (1 - alpha) * g[2], alpha + (1 - alpha) * g[3]};
  uint32_t word = 0;
  for (int i = 0; i < 4; ++i)
    word |= uint32_t(clampUnit(out[i]) * 255.0f) << (8 * i);
  return word;
}

void ExBitmapDevice::deriveAlpha(uint32_t width, uint32_t height, uint32_t background) {
  const uint8_t* rows = rasterImage().rowData();
  const size_t stride = rasterImage().rowByteSize();
  uint32_t* words = pixels_.writableData();
  if (!words || !rows) return;
  for (uint32_t r = 0; r < height; ++r) {
    const uint8_t* white = rows + size_t(r) * stride;
    for (uint32_t x = 0; x < width; ++x, white += 3) {
      uint32_t& word = words[size_t(r) * width + x];
      const uint8_t black[3] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16)};
      word = kvDeriveAlphaPixel(black, white, background);
    }
  }
}

uint32_t ExBitmapDevice::viewRegenThreads() const {
  return KvCommonDeviceProps::regenThreadCount(nullptr);
}

void ExBitmapDevice::refresh() {
  constexpr uint32_t kMtBoth = kMtRegeneration | kMtDisplay;
  assignMtFlags((mtFlags() & ~kMtBoth) | (regenMultithreaded(nullptr) ? kMtBoth : 0));
  assignCachesBlocks(blocksCache());
  const uint32_t background = backgroundColor();
  const bool twoPass = bitsPerPixel_ == 32 && (background >> 24) != 0xFF;
  if (twoPass) {
    assignBackgroundColor(kOpaqueBlack);
    invalidateAll();
  }
  try {
    KvGsBitmapVectorizeDevice::refresh();
    if (bitsPerPixel_ <= 24) return;
    const uint32_t width = rasterImage().widthPixels(), height = rasterImage().heightPixels();
    // Our own share goes first, so that an image nobody else holds costs no copy.
    result_ = nullptr;
    readPixelsOpaque(width, height);
    if (twoPass) {
      assignBackgroundColor(kOpaqueWhite);
      invalidateAll();
      KvGsBitmapVectorizeDevice::refresh();
      deriveAlpha(width, height, background);
      assignBackgroundColor(background);
    }
    result_ = KvSmartPtr<KvGiRasterImage>(
        KvRxObjectImpl<HeldPixelsBGRA32>::createObject(pixels_, width, height).get());
  } catch (...) {
    // The host's colour stays whatever a pass raised.
    assignBackgroundColor(background);
    throw;
  }
}

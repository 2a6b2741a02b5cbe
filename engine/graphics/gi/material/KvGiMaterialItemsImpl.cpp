#include "KvGiMaterialItemsImpl.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvCmEntityColor.h"
#include "KvGiContext.h"
#include "KvGiMaterialTexture.h"
#include "KvGiRasterImage.h"
#include "KvGiRasterImageLoader.h"
#include "KvRaise.h"

namespace {

template <class T>
KvSmartPtr<T> makeThroughClass() {
  KvRxClass* c = T::staticClass();
  if (!c) kvThrowError(eNotInitializedYet);
  KvSmartPtr<T> made = T::cast(c->newInstance().get());
  if (!made) kvThrowError(eNotThatKindOfClass);
  return made;
}

// Texture kinds by the first of the two classes met walking up from the object's class: 0 for
// the first, 1 for the second, 2 for neither or no object.
int32_t classify(const KvRxObject* object, const KvRxClass* first, const KvRxClass* second) {
  if (!object) return 2;
  for (const KvRxClass* c = object->dynamicClass(); c; c = c->parentClass()) {
    if (c == first) return 0;
    if (c == second) return 1;
  }
  return 2;
}

KvDbDatabase* databaseOf(KvGiContext* context) { return context ? context->database() : nullptr; }

}  // namespace

const uint8_t KvGiMaterialTextureEntryImpl::kOpacityStipplePatterns[100][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x01, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00},
    {0x01, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00},
    {0x11, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00},
    {0x11, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00},
    {0x11, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00},
    {0x11, 0x00, 0x04, 0x00, 0x11, 0x00, 0x00, 0x00},
    {0x11, 0x00, 0x04, 0x00, 0x11, 0x00, 0x40, 0x00},
    {0x11, 0x00, 0x04, 0x00, 0x11, 0x00, 0x40, 0x00},
    {0x11, 0x00, 0x44, 0x00, 0x11, 0x00, 0x40, 0x00},
    {0x11, 0x00, 0x44, 0x00, 0x11, 0x00, 0x40, 0x00},
    {0x11, 0x00, 0x44, 0x00, 0x11, 0x00, 0x44, 0x00},
    {0x15, 0x00, 0x44, 0x00, 0x11, 0x00, 0x44, 0x00},
    {0x15, 0x00, 0x44, 0x00, 0x11, 0x00, 0x44, 0x00},
    {0x15, 0x00, 0x44, 0x00, 0x51, 0x00, 0x44, 0x00},
    {0x55, 0x00, 0x44, 0x00, 0x51, 0x00, 0x44, 0x00},
    {0x55, 0x00, 0x44, 0x00, 0x51, 0x00, 0x44, 0x00},
    {0x55, 0x00, 0x44, 0x00, 0x55, 0x00, 0x44, 0x00},
    {0x55, 0x00, 0x45, 0x00, 0x55, 0x00, 0x44, 0x00},
    {0x55, 0x00, 0x45, 0x00, 0x55, 0x00, 0x44, 0x00},
    {0x55, 0x00, 0x45, 0x00, 0x55, 0x00, 0x54, 0x00},
    {0x55, 0x00, 0x55, 0x00, 0x55, 0x00, 0x54, 0x00},
    {0x55, 0x00, 0x55, 0x00, 0x55, 0x00, 0x54, 0x00},
    {0x55, 0x00, 0x55, 0x00, 0x55, 0x00, 0x55, 0x00},
    {0x55, 0x00, 0x55, 0x00, 0x55, 0x00, 0x55, 0x00},
    {0x55, 0x02, 0x55, 0x00, 0x55, 0x00, 0x55, 0x00},
    {0x55, 0x02, 0x55, 0x00, 0x55, 0x20, 0x55, 0x00},
    {0x55, 0x02, 0x55, 0x00, 0x55, 0x20, 0x55, 0x00},
    {0x55, 0x22, 0x55, 0x00, 0x55, 0x20, 0x55, 0x00},
    {0x55, 0x22, 0x55, 0x00, 0x55, 0x22, 0x55, 0x00},
    {0x55, 0x22, 0x55, 0x00, 0x55, 0x22, 0x55, 0x00},
    {0x55, 0x22, 0x55, 0x08, 0x55, 0x22, 0x55, 0x00},
    {0x55, 0x22, 0x55, 0x08, 0x55, 0x22, 0x55, 0x80},
    {0x55, 0x22, 0x55, 0x08, 0x55, 0x22, 0x55, 0x80},
    {0x55, 0x22, 0x55, 0x88, 0x55, 0x22, 0x55, 0x80},
    {0x55, 0x22, 0x55, 0x88, 0x55, 0x22, 0x55, 0x88},
    {0x55, 0x22, 0x55, 0x88, 0x55, 0x22, 0x55, 0x88},
    {0x55, 0x2a, 0x55, 0x88, 0x55, 0x22, 0x55, 0x88},
    {0x55, 0x2a, 0x55, 0x88, 0x55, 0xa2, 0x55, 0x88},
    {0x55, 0x2a, 0x55, 0x88, 0x55, 0xa2, 0x55, 0x88},
    {0x55, 0xaa, 0x55, 0x88, 0x55, 0xa2, 0x55, 0x88},
    {0x55, 0xaa, 0x55, 0x88, 0x55, 0xa2, 0x55, 0x88},
    {0x55, 0xaa, 0x55, 0x88, 0x55, 0xaa, 0x55, 0x88},
    {0x55, 0xaa, 0x55, 0x8a, 0x55, 0xaa, 0x55, 0x88},
    {0x55, 0xaa, 0x55, 0x8a, 0x55, 0xaa, 0x55, 0x88},
    {0x55, 0xaa, 0x55, 0x8a, 0x55, 0xaa, 0x55, 0xa8},
    {0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xa8},
    {0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xa8},
    {0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa},
    {0x57, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa},
    {0x57, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa},
    {0x57, 0xaa, 0x55, 0xaa, 0x75, 0xaa, 0x55, 0xaa},
    {0x77, 0xaa, 0x55, 0xaa, 0x75, 0xaa, 0x55, 0xaa},
    {0x77, 0xaa, 0x55, 0xaa, 0x75, 0xaa, 0x55, 0xaa},
    {0x77, 0xaa, 0x55, 0xaa, 0x77, 0xaa, 0x55, 0xaa},
    {0x77, 0xaa, 0x55, 0xaa, 0x77, 0xaa, 0x55, 0xaa},
    {0x77, 0xaa, 0x5d, 0xaa, 0x77, 0xaa, 0x55, 0xaa},
    {0x77, 0xaa, 0x5d, 0xaa, 0x77, 0xaa, 0xd5, 0xaa},
    {0x77, 0xaa, 0x5d, 0xaa, 0x77, 0xaa, 0xd5, 0xaa},
    {0x77, 0xaa, 0xdd, 0xaa, 0x77, 0xaa, 0xd5, 0xaa},
    {0x77, 0xaa, 0xdd, 0xaa, 0x77, 0xaa, 0xdd, 0xaa},
    {0x77, 0xaa, 0xdd, 0xaa, 0x77, 0xaa, 0xdd, 0xaa},
    {0x7f, 0xaa, 0xdd, 0xaa, 0x77, 0xaa, 0xdd, 0xaa},
    {0x7f, 0xaa, 0xdd, 0xaa, 0xf7, 0xaa, 0xdd, 0xaa},
    {0x7f, 0xaa, 0xdd, 0xaa, 0xf7, 0xaa, 0xdd, 0xaa},
    {0xff, 0xaa, 0xdd, 0xaa, 0xf7, 0xaa, 0xdd, 0xaa},
    {0xff, 0xaa, 0xdd, 0xaa, 0xff, 0xaa, 0xdd, 0xaa},
    {0xff, 0xaa, 0xdd, 0xaa, 0xff, 0xaa, 0xdd, 0xaa},
    {0xff, 0xaa, 0xdf, 0xaa, 0xff, 0xaa, 0xdd, 0xaa},
    {0xff, 0xaa, 0xdf, 0xaa, 0xff, 0xaa, 0xdd, 0xaa},
    {0xff, 0xaa, 0xdf, 0xaa, 0xff, 0xaa, 0xfd, 0xaa},
    {0xff, 0xaa, 0xff, 0xaa, 0xff, 0xaa, 0xfd, 0xaa},
    {0xff, 0xaa, 0xff, 0xaa, 0xff, 0xaa, 0xfd, 0xaa},
    {0xff, 0xaa, 0xff, 0xaa, 0xff, 0xaa, 0xff, 0xaa},
    {0xff, 0xab, 0xff, 0xaa, 0xff, 0xaa, 0xff, 0xaa},
    {0xff, 0xab, 0xff, 0xaa, 0xff, 0xaa, 0xff, 0xaa},
    {0xff, 0xab, 0xff, 0xaa, 0xff, 0xba, 0xff, 0xaa},
    {0xff, 0xbb, 0xff, 0xaa, 0xff, 0xba, 0xff, 0xaa},
    {0xff, 0xbb, 0xff, 0xaa, 0xff, 0xba, 0xff, 0xaa},
    {0xff, 0xbb, 0xff, 0xaa, 0xff, 0xbb, 0xff, 0xaa},
    {0xff, 0xbb, 0xff, 0xae, 0xff, 0xbb, 0xff, 0xaa},
    {0xff, 0xbb, 0xff, 0xae, 0xff, 0xbb, 0xff, 0xaa},
    {0xff, 0xbb, 0xff, 0xae, 0xff, 0xbb, 0xff, 0xea},
    {0xff, 0xbb, 0xff, 0xae, 0xff, 0xbb, 0xff, 0xea},
    {0xff, 0xbb, 0xff, 0xee, 0xff, 0xbb, 0xff, 0xea},
    {0xff, 0xbb, 0xff, 0xee, 0xff, 0xbb, 0xff, 0xee},
    {0xff, 0xbb, 0xff, 0xee, 0xff, 0xbb, 0xff, 0xee},
    {0xff, 0xbf, 0xff, 0xee, 0xff, 0xbb, 0xff, 0xee},
    {0xff, 0xbf, 0xff, 0xee, 0xff, 0xfb, 0xff, 0xee},
    {0xff, 0xbf, 0xff, 0xee, 0xff, 0xfb, 0xff, 0xee},
    {0xff, 0xff, 0xff, 0xee, 0xff, 0xfb, 0xff, 0xee},
    {0xff, 0xff, 0xff, 0xee, 0xff, 0xff, 0xff, 0xee},
    {0xff, 0xff, 0xff, 0xee, 0xff, 0xff, 0xff, 0xee},
    {0xff, 0xff, 0xff, 0xef, 0xff, 0xff, 0xff, 0xee},
    {0xff, 0xff, 0xff, 0xef, 0xff, 0xff, 0xff, 0xfe},
    {0xff, 0xff, 0xff, 0xef, 0xff, 0xff, 0xff, 0xfe},
    {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe},
    {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
};

// --- pixel data ------------------------------------------------------------------------------

void KvGiDefaultTextureData::setTextureData(KvGiTextureDeviceDesc, const KvGiTextureImage& image) {
  const int64_t count = image.width > 0 && image.height > 0 && image.pixels
                            ? int64_t(image.width) * int64_t(image.height)
                            : 0;
  if (count > INT32_MAX) kvThrowError(eInvalidInput);
  pixels_.clear();
  pixels_.resize(int32_t(count));
  if (count > 0) std::copy(image.pixels, image.pixels + count, pixels_.writableData());
  width_ = count > 0 ? uint32_t(image.width) : 0;
}

void KvGiDefaultTextureData::textureData(KvArray<uint32_t>& pixels, uint32_t& width,
                                         uint32_t& height) const {
  pixels.clear();
  width = width_;
  height = width_ ? uint32_t(pixels_.length()) / width_ : 0;
  pixels = pixels_;
}

// --- texture entries -------------------------------------------------------------------------

bool KvGiMaterialTextureEntryImpl::makeData(KvRxClass* dataClass) {
  const KvRxObjectPtr made = dataClass ? dataClass->newInstance() : KvRxObjectPtr();
  data_ = nullptr;
  if (!made) return false;
  data_ = KvGiMaterialTextureData::cast(made.get());
  return true;
}

bool KvGiMaterialTextureEntryImpl::loadOpacityPattern(KvGiTextureDeviceDesc device,
                                                      KvRxClass* dataClass, KvGiContext*,
                                                      double opacity, uint32_t) {
  if (!makeData(dataClass)) return false;
  const double scaled = std::trunc(100.0 * opacity);
  // NaN opacity draws nothing.
  const int32_t row = std::isnan(scaled) ? 0 : int32_t(std::clamp(3.0 + scaled, 0.0, 99.0));
  uint32_t pixels[64];
  for (int32_t i = 0; i < 64; ++i)
    pixels[i] = (kOpacityStipplePatterns[row][i / 8] >> (i % 8)) & 1 ? 0xFFFFFFFFu : 0u;
  KvGiTextureImage image;
  image.pixels = pixels;
  image.width = image.height = 8;
  data_->setTextureData(device, image);
  return isValid();
}

void KvGiMaterialTextureEntryImpl::copyRaster(const KvGiRasterImage& source,
                                              const KvGiTextureDeviceDesc& device) {
  const uint32_t width = source.widthPixels(), height = source.heightPixels();
  // Images come from files: a size whose pixels do not fit 32-bit counts is refused.
  if (width == 0 || height == 0 || uint64_t(width) * height > uint64_t(INT32_MAX) / 4) return;
  KvSmartPtr<KvGiRasterImageBuffer> target = KvGiRasterImageBuffer::createNew();
  target->setColorDepth(32);
  target->setPixelLayout(kvgiLayoutBGRA32);
  target->setSize(int32_t(width), int32_t(height));
  const KvSmartPtr<KvGiRasterImage> copy = kvgiConvertRasterImage(source, target, 50, 50, 0, 0);
  if (!copy) return;
  // The copy's own rows serve in place when they are packed 32-bit pixels of this size.
  const uint8_t* rows = copy->rowData();
  const bool inPlace = rows && copy->widthPixels() == width && copy->heightPixels() == height &&
                       copy->rowByteSize() == width * 4 &&
                       reinterpret_cast<uintptr_t>(rows) % alignof(uint32_t) == 0;
  std::vector<uint32_t> pixels;
  if (!inPlace) {
    pixels.resize(size_t(width) * height);
    copy->copyRows(reinterpret_cast<uint8_t*>(pixels.data()), 0, height);
  }
  KvGiTextureImage image;
  // setTextureData only reads the pixels.
  image.pixels = inPlace ? const_cast<uint32_t*>(reinterpret_cast<const uint32_t*>(rows))
                         : pixels.data();
  image.width = int32_t(width);
  image.height = int32_t(height);
  data_->setTextureData(device, image);
}

bool KvGiMaterialTextureEntryImpl::loadFromFile(KvGiTextureDeviceDesc device,
                                                KvRxClass* dataClass, KvGiContext* context,
                                                const KvString& fileName,
                                                KvGiMaterialTextureManager* cache) {
  if (cache) {
    if (KvSmartPtr<KvGiMaterialTextureData> cached =
            cache->loadByFileName(device, dataClass, context, this, fileName)) {
      data_ = cached;
      return true;
    }
  }
  if (!makeData(dataClass)) return false;
  const KvSmartPtr<KvGiMaterialTextureLoadPE> told = KvGiMaterialTextureLoadPE::query(this);
  if (told) told->notifyLoadStarting(fileName, databaseOf(context));
  KvSmartPtr<KvGiRasterImage> image;
  {
    const KvSmartPtr<KvGiRasterImageLoader> loader = KvGiRasterImageLoader::createInstance();
    image = loader->loadRasterImage(fileName, KvSmartPtr<KvGiContext>(context), 10);
  }
  if (!image) {
    if (told) told->notifyLoadFailed(fileName, databaseOf(context));
    return false;
  }
  if (told) told->notifyLoadSucceeded(fileName, databaseOf(context));
  copyRaster(*image, device);
  if (cache && isValid()) cache->storeByFileName(fileName, data_.get());
  return isValid();
}

bool KvGiMaterialTextureEntryImpl::loadImage(const KvGiTextureDeviceDesc& device,
                                             KvRxClass* dataClass, KvGiContext* context,
                                             KvSmartPtr<KvGiMaterialTexture> texture,
                                             KvGiMaterialTextureManager* cache) {
  // A raster-image file texture stands for the image it carries; none, and nothing is read.
  if (const KvSmartPtr<KvGiRasterImageFileTexture> file =
          KvGiRasterImageFileTexture::query(texture.get()))
    texture = KvSmartPtr<KvGiMaterialTexture>(file->rasterImageTexture());
  switch (classify(texture.get(), KvGiImageFileTexture::staticClass(),
                   KvGiRasterImageTexture::staticClass())) {
    case 0:
      return loadFromFile(device, dataClass, context,
                          KvGiImageFileTexture::cast(texture.get())->sourceFileName(), cache);
    case 1: {
      if (cache) {
        if (KvSmartPtr<KvGiMaterialTextureData> cached =
                cache->loadByTexture(device, dataClass, context, this, texture.get())) {
          data_ = cached;
          return true;
        }
      }
      if (!makeData(dataClass)) return false;
      const KvGiRasterImage* image =
          KvGiRasterImageTexture::cast(texture.get())->rasterImage();
      if (!image) return false;
      copyRaster(*image, device);
      if (cache && isValid()) cache->storeByTexture(texture.get(), data_.get());
      return isValid();
    }
    default: return false;
  }
}

uint32_t kvgiProceduralColor(const KvCmEntityColor& color, bool second) {
  uint32_t rgb = second ? 0xFFFFFFu : 0u;
  switch (color.colorMethod()) {
    case KvCmEntityColor::kByColor:
      rgb = (uint32_t(color.red()) << 16) | (uint32_t(color.green()) << 8) | color.blue();
      break;
    case KvCmEntityColor::kByACI:
    case KvCmEntityColor::kLayerFrozen: rgb = kvcmLookupRgb(color.indexValue()) & 0xFFFFFFu; break;
    default: break;
  }
  return 0xFF000000u | rgb;
}

bool KvGiMaterialTextureEntryImpl::generate(const KvGiTextureDeviceDesc& device,
                                            KvRxClass* dataClass,
                                            const KvGiMaterialTexture& texture) {
  if (!makeData(dataClass)) return false;
  const KvSmartPtr<KvGiProceduralGenerator> generator =
      makeThroughClass<KvGiProceduralGenerator>();
  // The size is the caller's: a request too large for one image makes nothing.
  if (width_ == 0 || height_ == 0 || uint64_t(width_) * height_ > uint64_t(INT32_MAX) / 4)
    return false;
  std::vector<uint32_t> pixels(size_t(width_) * height_);
  KvGiTextureImage image;
  image.pixels = pixels.data();
  image.width = int32_t(width_);
  image.height = int32_t(height_);
  bool painted = generator->generateByExtension(&texture, image, scale_);
  const int32_t kind =
      classify(&texture, KvGiWoodTexture::staticClass(), KvGiMarbleTexture::staticClass());
  if (!painted && kind == 0) {
    const auto& wood = static_cast<const KvGiWoodTexture&>(texture);
    generator->generateWood(kvgiProceduralColor(wood.color1().color, false),
                            kvgiProceduralColor(wood.color2().color, true), wood.parameter1(),
                            wood.parameter2(), wood.parameter3(), image, scale_);
  } else if (!painted && kind == 1) {
    const auto& marble = static_cast<const KvGiMarbleTexture&>(texture);
    generator->generateMarble(kvgiProceduralColor(marble.color1().color, false),
                              kvgiProceduralColor(marble.color2().color, true),
                              marble.parameter1(), marble.parameter2(), image, scale_);
  }
  if (painted || kind != 2) data_->setTextureData(device, image);
  return isValid();
}

bool KvGiMaterialTextureEntryImpl::loadProcedural(const KvGiTextureDeviceDesc& device,
                                                  KvRxClass* dataClass, KvGiContext* context,
                                                  const KvGiMaterialTexture& texture,
                                                  KvGiMaterialTextureManager* cache) {
  if (cache) {
    if (KvSmartPtr<KvGiMaterialTextureData> cached =
            cache->loadByTexture(device, dataClass, context, this, &texture)) {
      data_ = cached;
      return true;
    }
  }
  const bool made = generate(device, dataClass, texture);
  if (made && cache) cache->storeByTexture(&texture, data_.get());
  return made;
}

bool KvGiMaterialTextureEntryImpl::loadFromTexture(KvGiTextureDeviceDesc device,
                                                   KvRxClass* dataClass, KvGiContext* context,
                                                   KvSmartPtr<KvGiMaterialTexture> texture,
                                                   KvGiMaterialTextureManager* cache) {
  switch (classify(texture.get(), KvGiProceduralTexture::staticClass(),
                   KvGiImageTexture::staticClass())) {
    case 0: return loadProcedural(device, dataClass, context, *texture, cache);
    case 1: return loadImage(device, dataClass, context, texture, cache);
    default: return false;
  }
}

bool KvGiMaterialTextureEntryImpl::loadFromMap(KvGiTextureDeviceDesc device, KvRxClass* dataClass,
                                               KvGiContext* context,
                                               const KvGiMaterialChannelMap& map,
                                               KvGiMaterialTextureManager* cache) {
  if (map.source() != 1 && map.source() != 2) return false;
  if (map.texture())
    return loadFromTexture(device, dataClass, context,
                           KvSmartPtr<KvGiMaterialTexture>(map.texture()), cache);
  const KvString fileName = map.sourceFileName();
  if (map.source() == 1 && !fileName.isEmpty())
    return loadFromFile(device, dataClass, context, fileName, cache);
  return false;
}

// --- material items --------------------------------------------------------------------------

KvSmartPtr<KvGiMaterialTextureEntry> KvGiMaterialItemImpl::createChannelEntry() {
  resetChannelEntry();
  entry_ = makeThroughClass<KvGiMaterialTextureEntry>();
  return entry_;
}

KvGiMaterialRenderItemImpl::KvGiMaterialRenderItemImpl()
    : inner_(makeThroughClass<KvGiMaterialItem>()) {}

KvSmartPtr<KvGiMaterialTextureEntry>& KvGiMaterialRenderItemImpl::slot(int32_t channel) {
  if (channel < 1 || channel > kFurtherChannels) kvThrowError(eInvalidIndex);
  return channels_[size_t(channel - 1)];
}

const KvSmartPtr<KvGiMaterialTextureEntry>& KvGiMaterialRenderItemImpl::slot(
    int32_t channel) const {
  if (channel < 1 || channel > kFurtherChannels) kvThrowError(eInvalidIndex);
  return channels_[size_t(channel - 1)];
}

KvSmartPtr<KvGiMaterialTextureEntry> KvGiMaterialRenderItemImpl::channelEntryAt(
    int32_t channel) const {
  return slot(channel);
}

KvSmartPtr<KvGiMaterialTextureEntry> KvGiMaterialRenderItemImpl::createChannelEntryAt(
    int32_t channel) {
  KvSmartPtr<KvGiMaterialTextureEntry>& held = slot(channel);
  held = nullptr;
  held = makeThroughClass<KvGiMaterialTextureEntry>();
  return held;
}

void KvGiMaterialRenderItemImpl::resetChannelEntryAt(int32_t channel) { slot(channel) = nullptr; }

bool KvGiMaterialRenderItemImpl::hasChannelEntryAt(int32_t channel) const {
  return bool(slot(channel));
}

// The texture entries, their default pixel store and the material items.
#ifndef KV_GI_MATERIAL_ITEMS_IMPL_H
#define KV_GI_MATERIAL_ITEMS_IMPL_H

#include <array>
#include <cstdint>

#include "KvCmEntityColor.h"
#include "KvGiMaterialItems.h"

class KvGiRasterImage;
class KvGiWoodTexture;
class KvGiMarbleTexture;

class KvGiDefaultTextureData : public KvGiDefaultMaterialTextureDataImpl {
 public:
  void setTextureData(KvGiTextureDeviceDesc device, const KvGiTextureImage& image) override;
  void textureData(KvArray<uint32_t>& pixels, uint32_t& width, uint32_t& height) const override;
  bool haveData() const override { return !pixels_.isEmpty(); }

 private:
  KvArray<uint32_t> pixels_;
  uint32_t width_ = 0;
};

class KvGiMaterialTextureEntryImpl : public KvGiMaterialTextureEntry {
 public:
  // Row n of the opacity stipple masks: bit i mod 8 of byte i / 8 is pixel i of the 8 x 8 mask.
  static const uint8_t kOpacityStipplePatterns[100][8];

  KvSmartPtr<KvGiMaterialTextureData> textureData() const override { return data_; }
  bool isValid() const override { return data_ && data_->haveData(); }
  uint32_t proceduralWidth() const override { return width_; }
  void setProceduralWidth(uint32_t width) override { width_ = width; }
  uint32_t proceduralHeight() const override { return height_; }
  void setProceduralHeight(uint32_t height) override { height_ = height; }
  void setProceduralSize(uint32_t width, uint32_t height) override {
    setProceduralWidth(width);
    setProceduralHeight(height);
  }
  double proceduralScale() const override { return scale_; }
  void setProceduralScale(double scale) override { scale_ = scale; }
  bool loadOpacityPattern(KvGiTextureDeviceDesc device, KvRxClass* dataClass,
                          KvGiContext* context, double opacity, uint32_t unused) override;
  bool loadFromFile(KvGiTextureDeviceDesc device, KvRxClass* dataClass, KvGiContext* context,
                    const KvString& fileName, KvGiMaterialTextureManager* cache) override;
  bool loadFromTexture(KvGiTextureDeviceDesc device, KvRxClass* dataClass, KvGiContext* context,
                       KvSmartPtr<KvGiMaterialTexture> texture,
                       KvGiMaterialTextureManager* cache) override;
  bool loadFromMap(KvGiTextureDeviceDesc device, KvRxClass* dataClass, KvGiContext* context,
                   const KvGiMaterialChannelMap& map, KvGiMaterialTextureManager* cache) override;
  void setTextureData(KvGiMaterialTextureData* data) override { data_ = data; }

 private:
  // Drops the data held and holds a new one of the class; false when the class makes nothing.
  bool makeData(KvRxClass* dataClass);
  void copyRaster(const KvGiRasterImage& image, const KvGiTextureDeviceDesc& device);
  bool loadImage(const KvGiTextureDeviceDesc& device, KvRxClass* dataClass, KvGiContext* context,
                 KvSmartPtr<KvGiMaterialTexture> texture, KvGiMaterialTextureManager* cache);
  bool loadProcedural(const KvGiTextureDeviceDesc& device, KvRxClass* dataClass,
                      KvGiContext* context, const KvGiMaterialTexture& texture,
                      KvGiMaterialTextureManager* cache);
  bool generate(const KvGiTextureDeviceDesc& device, KvRxClass* dataClass,
                const KvGiMaterialTexture& texture);

  KvSmartPtr<KvGiMaterialTextureData> data_;
  uint32_t width_ = 256;
  uint32_t height_ = 256;
  double scale_ = 1.0;
};

// The renderer's colour of a texture colour: true colours as they are, indexed ones through the
// standard palette, anything else black (first colour) or white (second); always opaque.
uint32_t kvgiProceduralColor(const KvCmEntityColor& color, bool second);

class KvGiMaterialItemImpl : public KvGiMaterialItem {
 public:
  KvSmartPtr<KvGiMaterialTextureEntry> channelEntry() const override { return entry_; }
  KvSmartPtr<KvGiMaterialTextureEntry> createChannelEntry() override;
  void resetChannelEntry() override { entry_ = nullptr; }
  bool hasChannelEntry() const override { return bool(entry_); }
  KvRxObjectPtr attachedObject() const override { return attached_; }
  void setAttachedObject(KvRxObject* object) override { attached_ = object; }
  uintptr_t materialKey() const override { return key_; }
  void setMaterialKey(uintptr_t key) override { key_ = key; }
  bool isKeyDifferent(uintptr_t key) const override { return key != key_; }

 private:
  KvSmartPtr<KvGiMaterialTextureEntry> entry_;
  KvRxObjectPtr attached_;
  uintptr_t key_ = 0;
};

class KvGiMaterialRenderItemImpl : public KvGiMaterialRenderItem {
 public:
  // The inner item through its class: eNotInitializedYet without it.
  KvGiMaterialRenderItemImpl();
  KvSmartPtr<KvGiMaterialTextureEntry> channelEntry() const override {
    return inner_->channelEntry();
  }
  KvSmartPtr<KvGiMaterialTextureEntry> createChannelEntry() override {
    return inner_->createChannelEntry();
  }
  void resetChannelEntry() override { inner_->resetChannelEntry(); }
  bool hasChannelEntry() const override { return inner_->hasChannelEntry(); }
  KvRxObjectPtr attachedObject() const override { return inner_->attachedObject(); }
  void setAttachedObject(KvRxObject* object) override { inner_->setAttachedObject(object); }
  uintptr_t materialKey() const override { return inner_->materialKey(); }
  void setMaterialKey(uintptr_t key) override { inner_->setMaterialKey(key); }
  bool isKeyDifferent(uintptr_t key) const override { return inner_->isKeyDifferent(key); }

  KvSmartPtr<KvGiMaterialTextureEntry> channelEntryAt(int32_t channel) const override;
  KvSmartPtr<KvGiMaterialTextureEntry> createChannelEntryAt(int32_t channel) override;
  void resetChannelEntryAt(int32_t channel) override;
  bool hasChannelEntryAt(int32_t channel) const override;

 private:
  KvSmartPtr<KvGiMaterialTextureEntry>& slot(int32_t channel);
  const KvSmartPtr<KvGiMaterialTextureEntry>& slot(int32_t channel) const;

  KvSmartPtr<KvGiMaterialItem> inner_;
  std::array<KvSmartPtr<KvGiMaterialTextureEntry>, kFurtherChannels> channels_;
};

#endif  // KV_GI_MATERIAL_ITEMS_IMPL_H

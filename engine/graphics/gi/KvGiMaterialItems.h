// What a renderer keeps of a material: the loaded texture of each channel (a texture entry with
// its pixel data) in a material item. The implementations come with the material library,
// which installs the pseudo-constructors on these class objects; the texture cache and the
// texture loading extensions are interfaces a host may provide.
#ifndef KV_GI_MATERIAL_ITEMS_H
#define KV_GI_MATERIAL_ITEMS_H

#include <array>
#include <cstdint>
#include <map>

#include "KvArray.h"
#include "KvGiMaterialChannelMap.h"
#include "KvGiMaterialColor.h"
#include "KvGiMaterialTexture.h"
#include "KvGiProceduralGenerator.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbDatabase;
class KvGiContext;
class KvGiMaterialTexture;
class KvGiMaterialTextureEntry;

// For which device pixels are meant; passed through every load down to the data, never read.
struct KvGiTextureDeviceDesc {
  uint32_t word1 = 0;
  uint32_t word2 = 0;
  KvRxObjectPtr device;
};

// The pixels of one loaded texture: blue in bits 0-7, green 8-15, red 16-23, alpha 24-31.
class KvGiMaterialTextureData : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiMaterialTextureData)
 public:
  // Stores a copy of the image's pixels.
  virtual void setTextureData(KvGiTextureDeviceDesc device, const KvGiTextureImage& image) = 0;
  virtual void textureData(KvArray<uint32_t>& pixels, uint32_t& width,
                           uint32_t& height) const = 0;
  virtual bool haveData() const = 0;
};
KV_RX_DECLARE_INTERFACE(KvGiDefaultMaterialTextureDataImpl, KvGiMaterialTextureData)

// Told about the loading of texture files; looked up on a texture entry as its extension.
class KvGiMaterialTextureLoadPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiMaterialTextureLoadPE)
 public:
  virtual void notifyLoadStarting(const KvString& fileName, KvDbDatabase* database) = 0;
  virtual void notifyLoadSucceeded(const KvString& fileName, KvDbDatabase* database) = 0;
  virtual void notifyLoadFailed(const KvString& fileName, KvDbDatabase* database) = 0;
};

// A host's own loading of the textures it recognises.
class KvGiMaterialTextureLoaderExt : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiMaterialTextureLoaderExt)
 public:
  virtual bool canLoad(const KvGiMaterialTexture* texture) = 0;
  virtual KvSmartPtr<KvGiMaterialTextureData> loadTextureData(
      KvGiTextureDeviceDesc device, KvRxClass* dataClass, KvGiContext* context,
      KvGiMaterialTextureEntry* entry, KvSmartPtr<KvGiMaterialTexture> texture) = 0;
};

// Everything a material's traits say, as one record: what the traits taker records, the
// traits cache keeps per material, the vectorizer holds for the current material and the
// mapper items read the channel maps of. Copies share the maps' textures.
struct KvGiMaterialTraitsData {
  // The eight texture channels, 1 to 8, by the maps below in their order: diffuse, specular,
  // reflection, opacity, bump, refraction, normal, further A. Channel k is present when bit
  // k - 1 of the channel flags is set.
  static constexpr int32_t kChannelCount = 8;

  KvGiMaterialColor ambientColor;
  KvGiMaterialColor diffuseColor;
  KvGiMaterialChannelMap diffuseMap;
  KvGiMaterialColor specularColor;
  KvGiMaterialChannelMap specularMap;
  double specularGloss = 0.0;
  KvGiMaterialChannelMap reflectionMap;
  double opacityPercentage = 1.0;
  KvGiMaterialChannelMap opacityMap;
  KvGiMaterialChannelMap bumpMap;
  double refractionIndex = 0.0;
  KvGiMaterialChannelMap refractionMap;
  double translucence = 0.0;
  double selfIllumination = 0.0;
  double reflectivity = 0.0;
  int32_t illuminationModel = 0;
  uint32_t channelFlags = 1;
  int32_t mode = 0;
  double colorBleedScale = 100.0;
  double indirectBumpScale = 100.0;
  double reflectanceScale = 100.0;
  double transmittanceScale = 100.0;
  bool twoSided = true;
  int32_t luminanceMode = 0;
  double luminance = 0.0;
  KvGiMaterialChannelMap normalMap;
  int32_t normalMapMethod = 0;
  double normalMapStrength = 1.0;
  // No setter of the traits interface gives it: a taker's owner does, for the materials a
  // drawing makes from traits.
  bool anonymous = false;
  int32_t globalIllumination = 3;
  int32_t finalGather = 3;
  KvGiMaterialColor furtherColorA{1, 1.0, KvCmEntityColor(0xC2000000)};
  KvGiMaterialChannelMap furtherMapA;
  KvGiMaterialColor furtherColorB{1, 1.0, KvCmEntityColor(0xC2FFFFFF)};
  KvGiMaterialColor furtherColorC;
  KvGiMaterialColor furtherColorD;
  KvGiMaterialColor furtherColorE;
  double furtherRealF = 1.0;
  int32_t furtherIntegerG = 0;
  double furtherRealH1 = 1.0;
  double furtherRealI = 0.0;
  double furtherRealH2 = 1.0;

  // The map of channel index + 1; eInvalidIndex (raised) outside 0 to 7.
  KvGiMaterialChannelMap& channelMap(int32_t index);
  const KvGiMaterialChannelMap& channelMap(int32_t index) const;
};

// The traits the graphics system learned per material while drawing; the vectorizer enables,
// resets and clears it, the graphics system fills and reads it.
class KvGiMaterialTraitsCache {
 public:
  bool isEnabled() const { return enabled_; }
  void enable(bool on) { enabled_ = on; }
  // The record of the material being drawn.
  KvGiMaterialTraitsData& current() { return current_; }
  const KvGiMaterialTraitsData& current() const { return current_; }
  void resetCurrent() { current_ = KvGiMaterialTraitsData(); }
  // Null while no traits were kept for the material.
  const KvGiMaterialTraitsData* find(const void* material) const {
    auto found = kept_.find(material);
    return found == kept_.end() ? nullptr : &found->second;
  }
  void keep(const void* material, const KvGiMaterialTraitsData& traits) {
    if (enabled_) kept_[material] = traits;
  }
  size_t keptCount() const { return kept_.size(); }
  void clear() { kept_.clear(); }

 private:
  bool enabled_ = true;
  KvGiMaterialTraitsData current_;
  std::map<const void*, KvGiMaterialTraitsData> kept_;
};

// The cache texture entries load through, keyed by texture objects (equal by the texture's own
// equality), so that each file or texture is decoded once. Null answers mean not cached.
class KvGiMaterialTextureManager : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiMaterialTextureManager)
 public:
  // 0: image-file and raster-image textures only; 1: every texture; 2: nothing.
  enum CacheMode : int32_t { kCacheFileTextures = 0, kCacheAllTextures = 1, kCacheNothing = 2 };

  virtual void setCacheMode(int32_t mode) = 0;
  virtual int32_t cacheMode() const = 0;
  // Asked to load the textures that are not cached.
  virtual void setLoaderExtension(KvGiMaterialTextureLoaderExt* extension) = 0;
  virtual KvSmartPtr<KvGiMaterialTextureLoaderExt> loaderExtension() const = 0;
  virtual KvSmartPtr<KvGiMaterialTextureData> findByFileName(const KvString& fileName) = 0;
  virtual KvSmartPtr<KvGiMaterialTextureData> findByTexture(
      const KvGiMaterialTexture* texture) = 0;
  virtual KvSmartPtr<KvGiMaterialTextureData> findByMap(const KvGiMaterialChannelMap& map) = 0;
  virtual KvSmartPtr<KvGiMaterialTextureData> loadByFileName(KvGiTextureDeviceDesc device,
                                                             KvRxClass* dataClass,
                                                             KvGiContext* context,
                                                             KvGiMaterialTextureEntry* entry,
                                                             const KvString& fileName) = 0;
  virtual KvSmartPtr<KvGiMaterialTextureData> loadByTexture(KvGiTextureDeviceDesc device,
                                                            KvRxClass* dataClass,
                                                            KvGiContext* context,
                                                            KvGiMaterialTextureEntry* entry,
                                                            const KvGiMaterialTexture* texture) = 0;
  virtual KvSmartPtr<KvGiMaterialTextureData> loadByMap(KvGiTextureDeviceDesc device,
                                                        KvRxClass* dataClass, KvGiContext* context,
                                                        KvGiMaterialTextureEntry* entry,
                                                        const KvGiMaterialChannelMap& map) = 0;
  virtual void storeByFileName(const KvString& fileName, KvGiMaterialTextureData* data) = 0;
  virtual void storeByTexture(const KvGiMaterialTexture* texture,
                              KvGiMaterialTextureData* data) = 0;
  virtual void storeByMap(const KvGiMaterialChannelMap& map, KvGiMaterialTextureData* data) = 0;
  // By identity.
  virtual bool containsData(const KvGiMaterialTextureData* data) const = 0;
  virtual void removeData(const KvGiMaterialTextureData* data) = 0;
  virtual void clearCache() = 0;
  virtual uint32_t cachedCount() const = 0;
  // In the order stored; eInvalidIndex past the end.
  virtual KvSmartPtr<KvGiMaterialTexture> cachedTextureAt(uint32_t index) const = 0;
  virtual KvSmartPtr<KvGiMaterialTextureData> cachedDataAt(uint32_t index) const = 0;
};

// The loaded texture of one material channel.
class KvGiMaterialTextureEntry : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiMaterialTextureEntry)
 public:
  virtual KvSmartPtr<KvGiMaterialTextureData> textureData() const = 0;
  // Data held and holding pixels.
  virtual bool isValid() const = 0;
  // The size and scale of the textures the entry generates.
  virtual uint32_t proceduralWidth() const = 0;
  virtual void setProceduralWidth(uint32_t width) = 0;
  virtual uint32_t proceduralHeight() const = 0;
  virtual void setProceduralHeight(uint32_t height) = 0;
  virtual void setProceduralSize(uint32_t width, uint32_t height) = 0;
  virtual double proceduralScale() const = 0;
  virtual void setProceduralScale(double scale) = 0;
  // Each load makes its data through the data class and answers whether the entry now holds
  // usable data; failures to find, read or generate a texture answer false.
  virtual bool loadOpacityPattern(KvGiTextureDeviceDesc device, KvRxClass* dataClass,
                                  KvGiContext* context, double opacity, uint32_t unused) = 0;
  virtual bool loadFromFile(KvGiTextureDeviceDesc device, KvRxClass* dataClass,
                            KvGiContext* context, const KvString& fileName,
                            KvGiMaterialTextureManager* cache) = 0;
  virtual bool loadFromTexture(KvGiTextureDeviceDesc device, KvRxClass* dataClass,
                               KvGiContext* context, KvSmartPtr<KvGiMaterialTexture> texture,
                               KvGiMaterialTextureManager* cache) = 0;
  virtual bool loadFromMap(KvGiTextureDeviceDesc device, KvRxClass* dataClass, KvGiContext* context,
                           const KvGiMaterialChannelMap& map,
                           KvGiMaterialTextureManager* cache) = 0;
  virtual void setTextureData(KvGiMaterialTextureData* data) = 0;
};

// One material as a renderer keeps it: a channel's texture entry, an object of the renderer's
// and the key of what it was built for.
class KvGiMaterialItem : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiMaterialItem)
 public:
  // One getter stands for the two alike in the original slot table: no caller can tell them apart.
  virtual KvSmartPtr<KvGiMaterialTextureEntry> channelEntry() const = 0;
  // A new entry through its class (eNotInitializedYet without it), held in place of the old.
  virtual KvSmartPtr<KvGiMaterialTextureEntry> createChannelEntry() = 0;
  virtual void resetChannelEntry() = 0;
  virtual bool hasChannelEntry() const = 0;
  virtual KvRxObjectPtr attachedObject() const = 0;
  virtual void setAttachedObject(KvRxObject* object) = 0;
  // Compared by identity only; pointer-sized rather than 32 bits, so a key may be an address.
  virtual uintptr_t materialKey() const = 0;
  virtual void setMaterialKey(uintptr_t key) = 0;
  virtual bool isKeyDifferent(uintptr_t key) const = 0;
};

// The item for rendering: the channel of an inner item and seven more, 1 to 7 (eInvalidIndex
// for another channel). The five operations of each further channel are one indexed set here, in
// place of seven copies; the getter again stands for both of its alike slots.
class KvGiMaterialRenderItem : public KvGiMaterialItem {
  KV_RX_DECLARE_MEMBERS(KvGiMaterialRenderItem)
 public:
  static constexpr int32_t kFurtherChannels = 7;
  virtual KvSmartPtr<KvGiMaterialTextureEntry> channelEntryAt(int32_t channel) const = 0;
  virtual KvSmartPtr<KvGiMaterialTextureEntry> createChannelEntryAt(int32_t channel) = 0;
  virtual void resetChannelEntryAt(int32_t channel) = 0;
  virtual bool hasChannelEntryAt(int32_t channel) const = 0;
};

#endif  // KV_GI_MATERIAL_ITEMS_H

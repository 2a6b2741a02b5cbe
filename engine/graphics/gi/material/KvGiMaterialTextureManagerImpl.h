// The texture cache: (texture, data) pairs in the order stored, shared by the texture entries
// of every material; one lock guards the pairs.
#ifndef KV_GI_MATERIAL_TEXTURE_MANAGER_IMPL_H
#define KV_GI_MATERIAL_TEXTURE_MANAGER_IMPL_H

#include <mutex>
#include <utility>
#include <vector>

#include "KvGiMaterialItems.h"
#include "KvGiMaterialTexture.h"

class KvGiMaterialTextureManagerImpl : public KvGiMaterialTextureManager {
 public:
  void setCacheMode(int32_t mode) override { mode_ = mode; }
  int32_t cacheMode() const override { return mode_; }
  void setLoaderExtension(KvGiMaterialTextureLoaderExt* extension) override {
    extension_ = extension;
  }
  KvSmartPtr<KvGiMaterialTextureLoaderExt> loaderExtension() const override {
    return extension_;
  }
  KvSmartPtr<KvGiMaterialTextureData> findByFileName(const KvString& fileName) override;
  KvSmartPtr<KvGiMaterialTextureData> findByTexture(const KvGiMaterialTexture* texture) override;
  KvSmartPtr<KvGiMaterialTextureData> findByMap(const KvGiMaterialChannelMap& map) override;
  KvSmartPtr<KvGiMaterialTextureData> loadByFileName(KvGiTextureDeviceDesc device,
                                                     KvRxClass* dataClass, KvGiContext* context,
                                                     KvGiMaterialTextureEntry* entry,
                                                     const KvString& fileName) override;
  KvSmartPtr<KvGiMaterialTextureData> loadByTexture(KvGiTextureDeviceDesc device,
                                                    KvRxClass* dataClass, KvGiContext* context,
                                                    KvGiMaterialTextureEntry* entry,
                                                    const KvGiMaterialTexture* texture) override;
  KvSmartPtr<KvGiMaterialTextureData> loadByMap(KvGiTextureDeviceDesc device, KvRxClass* dataClass,
                                                KvGiContext* context,
                                                KvGiMaterialTextureEntry* entry,
                                                const KvGiMaterialChannelMap& map) override;
  void storeByFileName(const KvString& fileName, KvGiMaterialTextureData* data) override;
  void storeByTexture(const KvGiMaterialTexture* texture, KvGiMaterialTextureData* data) override;
  void storeByMap(const KvGiMaterialChannelMap& map, KvGiMaterialTextureData* data) override;
  bool containsData(const KvGiMaterialTextureData* data) const override;
  void removeData(const KvGiMaterialTextureData* data) override;
  void clearCache() override;
  uint32_t cachedCount() const override;
  KvSmartPtr<KvGiMaterialTexture> cachedTextureAt(uint32_t index) const override;
  KvSmartPtr<KvGiMaterialTextureData> cachedDataAt(uint32_t index) const override;

 private:
  bool admits(const KvGiMaterialTexture* texture) const;
  static KvSmartPtr<KvGiImageFileTexture> fileTexture(const KvString& fileName);

  int32_t mode_ = kCacheFileTextures;
  KvSmartPtr<KvGiMaterialTextureLoaderExt> extension_;
  std::vector<std::pair<KvSmartPtr<KvGiMaterialTexture>, KvSmartPtr<KvGiMaterialTextureData>>>
      pairs_;
  // Taken on every walk, not only while several threads work: uncontended it costs little, and
  // a thread that starts between the count and the walk cannot slip past it.
  mutable std::mutex lock_;
};

#endif  // KV_GI_MATERIAL_TEXTURE_MANAGER_IMPL_H

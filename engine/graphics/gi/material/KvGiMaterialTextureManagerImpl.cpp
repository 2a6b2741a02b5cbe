#include "KvGiMaterialTextureManagerImpl.h"

#include "KvRaise.h"

bool KvGiMaterialTextureManagerImpl::admits(const KvGiMaterialTexture* texture) const {
  if (!texture || mode_ == kCacheNothing) return false;
  if (mode_ == kCacheAllTextures) return true;
  // Image files and images held in memory only.
  return texture->isKindOf(KvGiImageFileTexture::staticClass()) ||
         texture->isKindOf(KvGiRasterImageTexture::staticClass());
}

KvSmartPtr<KvGiImageFileTexture> KvGiMaterialTextureManagerImpl::fileTexture(
    const KvString& fileName) {
  KvSmartPtr<KvGiImageFileTexture> texture = KvGiImageFileTexture::createInstance();
  texture->setSourceFileName(fileName);
  return texture;
}

KvSmartPtr<KvGiMaterialTextureData> KvGiMaterialTextureManagerImpl::findByTexture(
    const KvGiMaterialTexture* texture) {
  if (!admits(texture)) return {};
  std::lock_guard<std::mutex> hold(lock_);
  for (const auto& pair : pairs_)
    if (pair.first->equals(texture)) return pair.second;
  return {};
}

void KvGiMaterialTextureManagerImpl::storeByTexture(const KvGiMaterialTexture* texture,
                                                    KvGiMaterialTextureData* data) {
  if (!admits(texture)) return;
  std::lock_guard<std::mutex> hold(lock_);
  for (auto& pair : pairs_) {
    if (!pair.first->equals(texture)) continue;
    // The pair keeps the texture object it was stored with.
    if (pair.second.get() != data) pair.second = data;
    return;
  }
  pairs_.emplace_back(KvSmartPtr<KvGiMaterialTexture>(const_cast<KvGiMaterialTexture*>(texture)),
                      KvSmartPtr<KvGiMaterialTextureData>(data));
}

KvSmartPtr<KvGiMaterialTextureData> KvGiMaterialTextureManagerImpl::findByFileName(
    const KvString& fileName) {
  if (mode_ == kCacheNothing) return {};
  return findByTexture(fileTexture(fileName).get());
}

void KvGiMaterialTextureManagerImpl::storeByFileName(const KvString& fileName,
                                                     KvGiMaterialTextureData* data) {
  if (mode_ == kCacheNothing) return;
  storeByTexture(fileTexture(fileName).get(), data);
}

KvSmartPtr<KvGiMaterialTextureData> KvGiMaterialTextureManagerImpl::findByMap(
    const KvGiMaterialChannelMap& map) {
  if (map.source() != 1 && map.source() != 2) return {};
  if (map.texture() && mode_ == kCacheAllTextures) return findByTexture(map.texture());
  const KvString fileName = map.sourceFileName();
  if (map.source() == 1 && !fileName.isEmpty() && mode_ != kCacheNothing)
    return findByFileName(fileName);
  return {};
}

void KvGiMaterialTextureManagerImpl::storeByMap(const KvGiMaterialChannelMap& map,
                                                KvGiMaterialTextureData* data) {
  if (map.source() != 1 && map.source() != 2) return;
  if (map.texture() && mode_ == kCacheAllTextures) {
    storeByTexture(map.texture(), data);
    return;
  }
  const KvString fileName = map.sourceFileName();
  if (map.source() == 1 && !fileName.isEmpty() && mode_ != kCacheNothing)
    storeByFileName(fileName, data);
}

KvSmartPtr<KvGiMaterialTextureData> KvGiMaterialTextureManagerImpl::loadByTexture(
    KvGiTextureDeviceDesc device, KvRxClass* dataClass, KvGiContext* context,
    KvGiMaterialTextureEntry* entry, const KvGiMaterialTexture* texture) {
  if (KvSmartPtr<KvGiMaterialTextureData> hit = findByTexture(texture)) return hit;
  if (!extension_ || !texture || !extension_->canLoad(texture)) return {};
  KvSmartPtr<KvGiMaterialTextureData> loaded = extension_->loadTextureData(
      device, dataClass, context, entry,
      KvSmartPtr<KvGiMaterialTexture>(const_cast<KvGiMaterialTexture*>(texture)));
  if (loaded) storeByTexture(texture, loaded.get());
  return loaded;
}

KvSmartPtr<KvGiMaterialTextureData> KvGiMaterialTextureManagerImpl::loadByFileName(
    KvGiTextureDeviceDesc device, KvRxClass* dataClass, KvGiContext* context,
    KvGiMaterialTextureEntry* entry, const KvString& fileName) {
  return loadByTexture(device, dataClass, context, entry, fileTexture(fileName).get());
}

KvSmartPtr<KvGiMaterialTextureData> KvGiMaterialTextureManagerImpl::loadByMap(
    KvGiTextureDeviceDesc device, KvRxClass* dataClass, KvGiContext* context,
    KvGiMaterialTextureEntry* entry, const KvGiMaterialChannelMap& map) {
  if (map.source() != 1 && map.source() != 2) return {};
  if (map.texture()) return loadByTexture(device, dataClass, context, entry, map.texture());
  const KvString fileName = map.sourceFileName();
  if (map.source() == 1 && !fileName.isEmpty())
    return loadByFileName(device, dataClass, context, entry, fileName);
  return {};
}

bool KvGiMaterialTextureManagerImpl::containsData(const KvGiMaterialTextureData* data) const {
  std::lock_guard<std::mutex> hold(lock_);
  for (const auto& pair : pairs_)
    if (pair.second.get() == data) return true;
  return false;
}

void KvGiMaterialTextureManagerImpl::removeData(const KvGiMaterialTextureData* data) {
  std::lock_guard<std::mutex> hold(lock_);
  for (auto it = pairs_.begin(); it != pairs_.end(); ++it) {
    if (it->second.get() != data) continue;
    pairs_.erase(it);
    return;
  }
}

void KvGiMaterialTextureManagerImpl::clearCache() {
  std::lock_guard<std::mutex> hold(lock_);
  pairs_.clear();
}

uint32_t KvGiMaterialTextureManagerImpl::cachedCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return uint32_t(pairs_.size());
}

KvSmartPtr<KvGiMaterialTexture> KvGiMaterialTextureManagerImpl::cachedTextureAt(
    uint32_t index) const {
  std::lock_guard<std::mutex> hold(lock_);
  if (index >= pairs_.size()) kvThrowError(eInvalidIndex);
  return pairs_[index].first;
}

KvSmartPtr<KvGiMaterialTextureData> KvGiMaterialTextureManagerImpl::cachedDataAt(
    uint32_t index) const {
  std::lock_guard<std::mutex> hold(lock_);
  if (index >= pairs_.size()) kvThrowError(eInvalidIndex);
  return pairs_[index].second;
}

#include "KvGiMaterialChannelMap.h"

void KvGiMaterialChannelMap::setSource(int32_t source) {
  if (source == source_) return;
  source_ = source;
  texture_ = nullptr;
}

void KvGiMaterialChannelMap::setSourceFileName(const KvString& fileName) {
  if (source_ == 1) {
    const KvSmartPtr<KvGiImageFileTexture> file = KvGiImageFileTexture::query(texture_.get());
    if (file && file->sourceFileName() == fileName) return;
  }
  KvSmartPtr<KvGiImageFileTexture> made = KvGiImageFileTexture::createInstance();
  made->setSourceFileName(fileName);
  source_ = 1;
  texture_ = made;
}

KvString KvGiMaterialChannelMap::sourceFileName() const {
  if (source_ != 1) return KvString();
  const KvSmartPtr<KvGiImageFileTexture> file = KvGiImageFileTexture::query(texture_.get());
  return file ? file->sourceFileName() : KvString();
}

void KvGiMaterialChannelMap::setTexture(KvGiMaterialTexture* texture) {
  // Taken before anything changes: the texture may be the one this map holds alone.
  const KvSmartPtr<KvGiMaterialTexture> held(texture);
  const KvRxClass* fileClass = KvGiImageFileTexture::staticClass();
  source_ = !texture || (fileClass && texture->isKindOf(fileClass)) ? 1 : 2;
  texture_ = held;
}

bool KvGiMaterialChannelMap::operator==(const KvGiMaterialChannelMap& other) const {
  if (source_ != other.source_ || blendFactor != other.blendFactor || mapper != other.mapper)
    return false;
  if (!texture_ || !other.texture_) return !texture_ && !other.texture_;
  return texture_.get() == other.texture_.get() || texture_->equals(other.texture_.get());
}

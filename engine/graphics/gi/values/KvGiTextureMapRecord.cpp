#include "KvGiMaterialItems.h"
#include "KvGiMaterialTexture.h"

void KvGiTextureMapRecord::setSource(int32_t value) {
  if (value == source) return;
  source = value;
  texture = nullptr;
}

void KvGiTextureMapRecord::setSourceFileName(const KvString& fileName) {
  if (source == 1) {
    const KvSmartPtr<KvGiImageFileTexture> file = KvGiImageFileTexture::query(texture.get());
    if (file && file->sourceFileName() == fileName) return;
  }
  KvSmartPtr<KvGiImageFileTexture> made = KvGiImageFileTexture::createInstance();
  made->setSourceFileName(fileName);
  source = 1;
  texture = made;
}

KvString KvGiTextureMapRecord::sourceFileName() const {
  if (source != 1) return KvString();
  const KvSmartPtr<KvGiImageFileTexture> file = KvGiImageFileTexture::query(texture.get());
  return file ? file->sourceFileName() : KvString();
}

void KvGiTextureMapRecord::setTexture(KvGiMaterialTexture* value) {
  source = 1;
  texture = nullptr;
  if (!value) return;
  source = value->isKindOf(KvGiImageFileTexture::staticClass()) ? 1 : 2;
  texture = value;
}

// The textures of material maps and of render environments: small value objects that name an
// image or describe a procedure. Loading the image and evaluating the procedure happen
// elsewhere; these classes only carry and compare the values.
#ifndef KV_GI_MATERIAL_TEXTURE_H
#define KV_GI_MATERIAL_TEXTURE_H

#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvGiMaterialTexture : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiMaterialTexture)
 public:
  // Never equal to a texture of another class.
  virtual bool equals(const KvGiMaterialTexture* other) const = 0;
};

class KvGiImageTexture : public KvGiMaterialTexture {
  KV_RX_DECLARE_MEMBERS(KvGiImageTexture)
};

// An image named by its file.
class KvGiImageFileTexture : public KvGiImageTexture {
  KV_RX_DECLARE_MEMBERS(KvGiImageFileTexture)
 public:
  // KvError eNotInitializedYet while the class is not registered.
  static KvSmartPtr<KvGiImageFileTexture> createInstance();

  virtual void setSourceFileName(const KvString& fileName) { fileName_ = fileName; }
  virtual KvString sourceFileName() const { return fileName_; }
  // Equal file names, code unit by code unit (case matters).
  bool equals(const KvGiMaterialTexture* other) const override;
  // From an image-file texture (or one derived from it): KvError eNotApplicable for any other
  // source, the target unchanged.
  void assignFrom(const KvRxObject* source) override;

 private:
  KvString fileName_;
};

using KvGiImageFileTexturePtr = KvSmartPtr<KvGiImageFileTexture>;

#endif  // KV_GI_MATERIAL_TEXTURE_H

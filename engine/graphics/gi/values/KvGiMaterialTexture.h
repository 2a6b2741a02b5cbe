// The textures of material maps and of render environments: small value objects that name an
// image or describe a procedure. Loading the image and evaluating the procedure happen
// elsewhere; these classes only carry, copy and compare the values, which the material filers
// read and write through the accessors below.
#ifndef KV_GI_MATERIAL_TEXTURE_H
#define KV_GI_MATERIAL_TEXTURE_H

#include <cstdint>

#include "KvGiMaterialColor.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvGiRasterImage;
class KvGiVariant;

class KvGiMaterialTexture : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiMaterialTexture)
 public:
  // Never equal to null nor to a texture of another class.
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

// An image held in memory. The texture keeps a reference to it.
class KvGiRasterImageTexture : public KvGiImageTexture {
  KV_RX_DECLARE_MEMBERS(KvGiRasterImageTexture)
 public:
  // KvError eNotInitializedYet while the class is not registered.
  static KvSmartPtr<KvGiRasterImageTexture> createInstance();

  // Null drops the image.
  virtual void setRasterImage(const KvGiRasterImage* image);
  // No new reference: valid while the texture holds the image.
  virtual const KvGiRasterImage* rasterImage() const { return image_.get(); }
  // The very same image object (or both none): two equal copies of an image are not enough.
  bool equals(const KvGiMaterialTexture* other) const override;
  // KvError eNotApplicable from anything but a raster image texture, the target unchanged.
  void assignFrom(const KvRxObject* source) override;

 private:
  KvSmartPtr<const KvGiRasterImage> image_;
};

// An image named by its file, with the image itself when it has been loaded. The image is kept
// by an inner raster image texture.
class KvGiRasterImageFileTexture : public KvGiImageFileTexture {
  KV_RX_DECLARE_MEMBERS(KvGiRasterImageFileTexture)
 public:
  static KvSmartPtr<KvGiRasterImageFileTexture> createInstance();

  // Null drops the inner texture. An image goes into the inner texture, made first when there is
  // none (KvError eNotInitializedYet when the raster image texture class is not registered).
  virtual void setRasterImage(const KvGiRasterImage* image);
  // The inner texture's image; null without inner texture.
  virtual const KvGiRasterImage* rasterImage() const;
  virtual void setRasterImageTexture(KvGiRasterImageTexture* texture);
  virtual KvGiRasterImageTexture* rasterImageTexture() const { return inner_.get(); }
  // The same image object and equal file names.
  bool equals(const KvGiMaterialTexture* other) const override;
  // KvError eNotApplicable from anything but a raster image file texture.
  void assignFrom(const KvRxObject* source) override;

 private:
  KvSmartPtr<KvGiRasterImageTexture> inner_;
};

class KvGiProceduralTexture : public KvGiMaterialTexture {
  KV_RX_DECLARE_MEMBERS(KvGiProceduralTexture)
 public:
  enum ProcedureType : int32_t { kWood = 0, kMarble = 1, kGeneric = 2 };
  virtual ProcedureType procedureType() const = 0;
};

// Wood and marble keep two colours and their real parameters as given, unchecked.
class KvGiWoodTexture : public KvGiProceduralTexture {
  KV_RX_DECLARE_MEMBERS(KvGiWoodTexture)
 public:
  static KvSmartPtr<KvGiWoodTexture> createInstance();

  ProcedureType procedureType() const override { return kWood; }
  virtual void setColor1(const KvGiMaterialColor& color) { color1_ = color; }
  virtual const KvGiMaterialColor& color1() const { return color1_; }
  virtual void setColor2(const KvGiMaterialColor& color) { color2_ = color; }
  virtual const KvGiMaterialColor& color2() const { return color2_; }
  virtual void setParameter1(double value) { parameters_[0] = value; }
  virtual double parameter1() const { return parameters_[0]; }
  virtual void setParameter2(double value) { parameters_[1] = value; }
  virtual double parameter2() const { return parameters_[1]; }
  virtual void setParameter3(double value) { parameters_[2] = value; }
  virtual double parameter3() const { return parameters_[2]; }
  // Both colours and all parameters equal, doubles exactly.
  bool equals(const KvGiMaterialTexture* other) const override;
  // KvError eNotApplicable from anything but a wood texture.
  void assignFrom(const KvRxObject* source) override;

 private:
  KvGiMaterialColor color1_;
  KvGiMaterialColor color2_;
  double parameters_[3] = {0.0, 0.0, 0.0};
};

class KvGiMarbleTexture : public KvGiProceduralTexture {
  KV_RX_DECLARE_MEMBERS(KvGiMarbleTexture)
 public:
  static KvSmartPtr<KvGiMarbleTexture> createInstance();

  ProcedureType procedureType() const override { return kMarble; }
  virtual void setColor1(const KvGiMaterialColor& color) { color1_ = color; }
  virtual const KvGiMaterialColor& color1() const { return color1_; }
  virtual void setColor2(const KvGiMaterialColor& color) { color2_ = color; }
  virtual const KvGiMaterialColor& color2() const { return color2_; }
  virtual void setParameter1(double value) { parameters_[0] = value; }
  virtual double parameter1() const { return parameters_[0]; }
  virtual void setParameter2(double value) { parameters_[1] = value; }
  virtual double parameter2() const { return parameters_[1]; }
  bool equals(const KvGiMaterialTexture* other) const override;
  // KvError eNotApplicable from anything but a marble texture.
  void assignFrom(const KvRxObject* source) override;

 private:
  KvGiMaterialColor color1_;
  KvGiMaterialColor color2_;
  double parameters_[2] = {0.0, 0.0};
};

// A procedure described by a variant (typically a table of named values).
class KvGiGenericTexture : public KvGiProceduralTexture {
  KV_RX_DECLARE_MEMBERS(KvGiGenericTexture)
 public:
  static KvSmartPtr<KvGiGenericTexture> createInstance();
  ~KvGiGenericTexture() override;

  ProcedureType procedureType() const override { return kGeneric; }
  // The value is copied: into the held definition when there is one (the object stays the
  // same), into a new variant otherwise.
  virtual void setDefinition(const KvGiVariant& definition);
  // A copy: changing it leaves the texture alone. An empty variant without definition
  // (KvError eNotInitializedYet when the variant class is not registered).
  virtual KvSmartPtr<KvGiVariant> definition() const;
  // The held variant itself, or null.
  virtual KvSmartPtr<KvGiVariant> definitionObject() const;
  // Both without definition, or both with equal ones.
  bool equals(const KvGiMaterialTexture* other) const override;
  // KvError eNotApplicable from anything but a generic texture. A source without definition
  // leaves the target without one.
  void assignFrom(const KvRxObject* source) override;

 private:
  KvSmartPtr<KvGiVariant> definition_;
};

using KvGiImageFileTexturePtr = KvSmartPtr<KvGiImageFileTexture>;
using KvGiRasterImageTexturePtr = KvSmartPtr<KvGiRasterImageTexture>;
using KvGiRasterImageFileTexturePtr = KvSmartPtr<KvGiRasterImageFileTexture>;
using KvGiWoodTexturePtr = KvSmartPtr<KvGiWoodTexture>;
using KvGiMarbleTexturePtr = KvSmartPtr<KvGiMarbleTexture>;
using KvGiGenericTexturePtr = KvSmartPtr<KvGiGenericTexture>;

#endif  // KV_GI_MATERIAL_TEXTURE_H

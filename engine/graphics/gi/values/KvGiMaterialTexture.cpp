#include "KvGiMaterialTexture.h"

#include "KvGiRasterImage.h"
#include "KvGiVariant.h"
#include "KvRaise.h"

KV_RX_DEFINE_MEMBERS(KvGiMaterialTexture, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiImageTexture, KvGiMaterialTexture, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiImageFileTexture, KvGiImageTexture,
                     kvrxConstructPlain<KvGiImageFileTexture>)
KV_RX_DEFINE_MEMBERS(KvGiRasterImageTexture, KvGiImageTexture,
                     kvrxConstructPlain<KvGiRasterImageTexture>)
KV_RX_DEFINE_MEMBERS(KvGiRasterImageFileTexture, KvGiImageFileTexture,
                     kvrxConstructPlain<KvGiRasterImageFileTexture>)
KV_RX_DEFINE_MEMBERS(KvGiProceduralTexture, KvGiMaterialTexture, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiWoodTexture, KvGiProceduralTexture, kvrxConstructPlain<KvGiWoodTexture>)
KV_RX_DEFINE_MEMBERS(KvGiMarbleTexture, KvGiProceduralTexture,
                     kvrxConstructPlain<KvGiMarbleTexture>)
KV_RX_DEFINE_MEMBERS(KvGiGenericTexture, KvGiProceduralTexture,
                     kvrxConstructPlain<KvGiGenericTexture>)

namespace {

// Instances come from the class object, so a texture class that is not registered makes none.
template <class T>
KvSmartPtr<T> createThroughClass() {
  KvRxClass* c = T::staticClass();
  if (!c) kvThrowError(eNotInitializedYet);
  return T::cast(c->newInstance().get());
}

// The other texture as this one's class, or null when the classes differ: equality never
// holds across classes, even between a class and one derived from it.
template <class T>
const T* sameClass(const T& self, const KvGiMaterialTexture* other) {
  if (!other || other->dynamicClass() != self.dynamicClass()) return nullptr;
  return static_cast<const T*>(other);
}

// The source as the target's class; eNotApplicable, before anything is changed, otherwise.
template <class T>
KvSmartPtr<T> sourceAs(const KvRxObject* source) {
  KvSmartPtr<T> from = T::query(source);
  if (!from) kvThrowError(eNotApplicable);
  return from;
}

}  // namespace

KvSmartPtr<KvGiImageFileTexture> KvGiImageFileTexture::createInstance() {
  return createThroughClass<KvGiImageFileTexture>();
}

bool KvGiImageFileTexture::equals(const KvGiMaterialTexture* other) const {
  const KvGiImageFileTexture* o = sameClass(*this, other);
  return o && o->sourceFileName() == sourceFileName();
}

void KvGiImageFileTexture::assignFrom(const KvRxObject* source) {
  setSourceFileName(sourceAs<KvGiImageFileTexture>(source)->sourceFileName());
}

KvSmartPtr<KvGiRasterImageTexture> KvGiRasterImageTexture::createInstance() {
  return createThroughClass<KvGiRasterImageTexture>();
}

void KvGiRasterImageTexture::setRasterImage(const KvGiRasterImage* image) {
  image_ = KvSmartPtr<const KvGiRasterImage>(image);
}

bool KvGiRasterImageTexture::equals(const KvGiMaterialTexture* other) const {
  const KvGiRasterImageTexture* o = sameClass(*this, other);
  return o && o->rasterImage() == rasterImage();
}

void KvGiRasterImageTexture::assignFrom(const KvRxObject* source) {
  setRasterImage(sourceAs<KvGiRasterImageTexture>(source)->rasterImage());
}

KvSmartPtr<KvGiRasterImageFileTexture> KvGiRasterImageFileTexture::createInstance() {
  return createThroughClass<KvGiRasterImageFileTexture>();
}

void KvGiRasterImageFileTexture::setRasterImage(const KvGiRasterImage* image) {
  if (!image) {
    inner_ = nullptr;
    return;
  }
  if (!inner_) inner_ = KvGiRasterImageTexture::createInstance();
  inner_->setRasterImage(image);
}

const KvGiRasterImage* KvGiRasterImageFileTexture::rasterImage() const {
  return inner_ ? inner_->rasterImage() : nullptr;
}

void KvGiRasterImageFileTexture::setRasterImageTexture(KvGiRasterImageTexture* texture) {
  if (texture != inner_.get()) inner_ = KvSmartPtr<KvGiRasterImageTexture>(texture);
}

bool KvGiRasterImageFileTexture::equals(const KvGiMaterialTexture* other) const {
  const KvGiRasterImageFileTexture* o = sameClass(*this, other);
  return o && o->rasterImage() == rasterImage() && o->sourceFileName() == sourceFileName();
}

void KvGiRasterImageFileTexture::assignFrom(const KvRxObject* source) {
  const KvSmartPtr<KvGiRasterImageFileTexture> from =
      sourceAs<KvGiRasterImageFileTexture>(source);
  setRasterImage(from->rasterImage());
  setSourceFileName(from->sourceFileName());
}

KvSmartPtr<KvGiWoodTexture> KvGiWoodTexture::createInstance() {
  return createThroughClass<KvGiWoodTexture>();
}

bool KvGiWoodTexture::equals(const KvGiMaterialTexture* other) const {
  const KvGiWoodTexture* o = sameClass(*this, other);
  return o && o->color1() == color1() && o->color2() == color2() &&
         o->parameter1() == parameter1() && o->parameter2() == parameter2() &&
         o->parameter3() == parameter3();
}

void KvGiWoodTexture::assignFrom(const KvRxObject* source) {
  const KvSmartPtr<KvGiWoodTexture> from = sourceAs<KvGiWoodTexture>(source);
  setColor1(from->color1());
  setColor2(from->color2());
  setParameter1(from->parameter1());
  setParameter2(from->parameter2());
  setParameter3(from->parameter3());
}

KvSmartPtr<KvGiMarbleTexture> KvGiMarbleTexture::createInstance() {
  return createThroughClass<KvGiMarbleTexture>();
}

bool KvGiMarbleTexture::equals(const KvGiMaterialTexture* other) const {
  const KvGiMarbleTexture* o = sameClass(*this, other);
  return o && o->color1() == color1() && o->color2() == color2() &&
         o->parameter1() == parameter1() && o->parameter2() == parameter2();
}

void KvGiMarbleTexture::assignFrom(const KvRxObject* source) {
  const KvSmartPtr<KvGiMarbleTexture> from = sourceAs<KvGiMarbleTexture>(source);
  setColor1(from->color1());
  setColor2(from->color2());
  setParameter1(from->parameter1());
  setParameter2(from->parameter2());
}

KvSmartPtr<KvGiGenericTexture> KvGiGenericTexture::createInstance() {
  return createThroughClass<KvGiGenericTexture>();
}

KvGiGenericTexture::~KvGiGenericTexture() = default;

void KvGiGenericTexture::setDefinition(const KvGiVariant& definition) {
  if (definition_.get() == &definition) return;
  if (definition_)
    *definition_ = definition;
  else
    definition_ = KvGiVariant::createCopy(definition);
}

KvSmartPtr<KvGiVariant> KvGiGenericTexture::definition() const {
  if (definition_) return KvGiVariant::createCopy(*definition_);
  return createThroughClass<KvGiVariant>();
}

KvSmartPtr<KvGiVariant> KvGiGenericTexture::definitionObject() const { return definition_; }

bool KvGiGenericTexture::equals(const KvGiMaterialTexture* other) const {
  const KvGiGenericTexture* o = sameClass(*this, other);
  if (!o) return false;
  if (!definition_ || !o->definition_) return !definition_ && !o->definition_;
  return definition_->isEqual(*o->definition_);
}

void KvGiGenericTexture::assignFrom(const KvRxObject* source) {
  const KvSmartPtr<KvGiGenericTexture> from = sourceAs<KvGiGenericTexture>(source);
  // A source without definition leaves the target without one: taking an empty variant
  // instead would make the copy unequal to its source.
  if (!from->definitionObject()) {
    definition_ = nullptr;
    return;
  }
  setDefinition(*from->definition());
}

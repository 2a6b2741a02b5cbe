// The drawable side of every entity: the traits of its common properties and the drawing of
// graphics it keeps instead of geometry.
#include "KvDbEntity.h"
#include "KvDbEntityExtensions.h"
#include "KvDbEntityImpl.h"
#include "KvGiCommonDraw.h"
#include "KvGiSubEntityTraits.h"
#include "KvXDataStore.h"

namespace {

// Bits of the entity flags that remember the DGN linestyle modifiers between drawings; the
// graphics-changed mark clears them with the other caches.
constexpr uint8_t kModifiersLookedAt = 0x40;
constexpr uint8_t kHasModifiers = 0x80;

constexpr uint32_t kEntityDrawable = 0x1;
constexpr uint32_t kInvisibleDrawable = 0x10;

// What the traits' vectorizer asks for (its capability flags).
constexpr uint32_t kTraitsUsePlotStyles = 0x1;
constexpr uint32_t kTraitsUseMaterials = 0x2;

void applyDgnLinestyleModifiers(const KvDbEntity* entity, KvDbEntityImpl* impl,
                                KvGiSubEntityTraits* traits) {
  const uint8_t flags = impl->entityFlags_;
  if ((flags & kModifiersLookedAt) && !(flags & kHasModifiers)) return;
  if (!(flags & kModifiersLookedAt)) {
    impl->entityFlags_ &= uint8_t(~kHasModifiers);
    if (impl->xData_ && !impl->xData_->bytes().isEmpty()) {
      const KvSmartPtr<KvDbDgnLSModifiersPE> pe = kvdbDgnLSModifiersExtension(entity);
      if (pe && pe->applyModifiers(entity, traits)) impl->entityFlags_ |= kHasModifiers;
    }
    impl->entityFlags_ |= kModifiersLookedAt;
    return;
  }
  const KvSmartPtr<KvDbDgnLSModifiersPE> pe = kvdbDgnLSModifiersExtension(entity);
  if (!pe || !pe->applyModifiers(entity, traits)) impl->entityFlags_ &= uint8_t(~kHasModifiers);
}

}  // namespace

uint32_t KvDbEntity::applyTraitsDefault(KvGiDrawableTraits* traits) const {
  uint32_t result = KvDbObject::onApplyTraits(traits) | kEntityDrawable;
  if (KvGiSubEntityTraits* sub = KvGiSubEntityTraits::query(traits).get()) {
    requireOpenForRead();
    KvDbEntityImpl* impl = entityImpl();
    sub->assignLayer(layerObjectId().stub());
    sub->assignTrueColor(impl->color_);
    sub->assignLineType(impl->effectiveLinetypeId().stub());
    sub->assignLineTypeScale(impl->linetypeScale_);
    applyDgnLinestyleModifiers(this, impl, sub);
    // Materials and plot styles go only to a vectorizer that says it uses them: a material's
    // mapper costs a parse of extended data, a plot style by name a dictionary lookup.
    const uint32_t asks = sub->capabilityFlags();
    if (asks & kTraitsUseMaterials) {
      sub->assignMaterial(impl->effectiveMaterialId().stub());
      const std::shared_ptr<const KvGiMapper> mapper = fetchMaterialMapper();
      sub->assignMapper(mapper.get());
      // The traits keep does-not-cast in bit 0 and does-not-receive in bit 1.
      const uint8_t shadows = impl->entityFlags_ & KvDbEntityFlags::kShadowBits;
      sub->assignShadowFlags(((shadows & 0x1) << 1) | ((shadows & 0x2) >> 1));
    }
    sub->assignLineWeight(kvdbEntityLineWeightFromIndex(impl->lineWeightIndex_));
    sub->assignThickness(impl->thickness());
    sub->assignTransparency(KvCmTransparency(impl->transparency_));
    if (asks & kTraitsUsePlotStyles) {
      const int8_t plotStyleType = impl->plotStyleType_ < 0 ? 0 : impl->plotStyleType_;
      sub->assignPlotStyle(plotStyleType,
                           plotStyleType == 3 ? fetchPlotStyleNameId().stub() : nullptr);
    }
    if (const KvDbObjectId style = impl->entityVisualStyleId(0); !style.isNull())
      sub->assignVisualStyle(style.stub());
  }
  if (fetchVisibility() == 1) result |= kInvisibleDrawable;
  return result;
}

bool KvDbEntity::drawWorldDefault(KvGiWorldDraw* worldDraw) const {
  // Nothing view-dependent to add when the entity keeps no graphics.
  const KvSmartPtr<KvDbEntityWithGrDataPE> pe = kvdbEntityWithGrDataExtension(this);
  return pe ? pe->drawWorld(this, worldDraw) : true;
}

bool KvDbEntity::drawWorldThroughDrawable(KvGiWorldDraw* worldDraw) const {
  return drawWorld(worldDraw);
}

bool KvDbEntity::drawForProxyGraphics(KvGiWorldDraw* worldDraw, KvDb::DwgVersion) const {
  return drawWorld(worldDraw);
}

uint32_t KvDbEntity::onApplyTraits(KvGiDrawableTraits* traits) const {
  return applyTraitsDefault(traits);
}

bool KvDbEntity::onDrawWorld(KvGiWorldDraw* worldDraw) const { return drawWorldDefault(worldDraw); }

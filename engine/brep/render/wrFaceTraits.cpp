#include "wrFaceTraits.h"

#include <cstdint>

#include "KvBrEntity.h"
#include "KvError.h"
#include "KvGiContext.h"
#include "KvGiDrawable.h"
#include "KvGiHatchPattern.h"
#include "KvRxClass.h"
#include "KvString.h"

class KvDbDatabase;

namespace {

KvSmartPtr<KvGiHatchPattern> newHatchPattern() {
  KvRxClass* patternClass = KvGiHatchPattern::staticClass();
  if (!patternClass) throw KvError(KvResult(255));
  const KvRxObjectPtr object = patternClass->newInstance();
  KvSmartPtr<KvGiHatchPattern> pattern = KvGiHatchPattern::cast(object.get());
  if (!pattern) throw KvError(eNotThatKindOfClass);
  return pattern;
}

}  // namespace

KvCmEntityColor wrFaceColor(const KvBrFace& face) {
  KvCmEntityColor color(uint32_t(KvCmEntityColor::kByColor) << 24);
  if (!face.readColor(color)) color = KvCmEntityColor(uint32_t(KvCmEntityColor::kNone) << 24);
  return color;
}

bool wrReadFillValues(const KvBrFace& face, wrFillValues& values) {
  double first[2] = {0.0, 0.0};
  double second[2] = {0.0, 0.0};
  values = wrFillValues();
  if (!face.readFillValues(first, second)) return false;
  values.first = KvGePoint2d(first[0], first[1]);
  values.second = KvGeVector2d(second[0], second[1]);
  return true;
}

void wrApplyFaceMaterial(const KvBrFace& face, KvGiSubEntityTraits& traits,
                         const KvGiContext& context, const void* materialSource) {
  const auto* database = static_cast<const KvDbDatabase*>(materialSource);
  KvGiObjectId material = nullptr;
  uint64_t handle = 0;
  KvString name;
  if (face.getMaterialHandleValue(handle))
    material = context.materialIdByHandle(database, handle);
  else if (face.getMaterialName(name))
    material = context.materialIdByName(database, name);
  if (material) traits.assignMaterial(material);
}

bool wrApplyFaceFill(const KvBrFace& face, KvGiSubEntityTraits& traits, const KvGiContext& context,
                     wrFillValues& values) {
  void* low = nullptr;
  void* high = nullptr;
  if (!face.getAuxiliaryAttributePair(low, high)) return false;
  const KvGiObjectId id = context.idOfHandle(uint32_t(reinterpret_cast<uintptr_t>(low)),
                                             uint32_t(reinterpret_cast<uintptr_t>(high)));
  if (!id) return false;
  const KvSmartPtr<KvGiDrawable> source = context.openDrawable(id);
  if (!source) return false;
  source->applyTraits(&traits);
  KvSmartPtr<KvGiHatchPattern> pattern = newHatchPattern();
  if (KvGiFill* current = traits.getFill()) pattern->assignFrom(current);
  if (!face.fillAuxiliaryObject(pattern.get())) return false;
  traits.assignFill(pattern.get());
  wrReadFillValues(face, values);
  return true;
}

wrMaterialTraitsSaver::wrMaterialTraitsSaver(KvGiSubEntityTraits& traits)
    : traits_(traits), material_(traits.getMaterial()) {
  if (const KvGiMapper* mapper = traits.getMapper()) {
    hasMapper_ = true;
    mapper_ = *mapper;
  }
}

wrMaterialTraitsSaver::~wrMaterialTraitsSaver() {
  traits_.assignMaterial(material_);
  traits_.assignMapper(hasMapper_ ? &mapper_ : nullptr);
}

uint32_t wrFaceDrawFlagsScope::faceFlags(uint32_t d, uint32_t displayFlags) {
  // A bit moves only when it is set: with neither in force the face adds none.
  if (displayFlags & 0x1) return (d & 0x4u) ? ((d & ~4u) | 1u) : d;
  return (d & 0x1u) ? ((d & ~1u) | 4u) : d;
}

wrFaceDrawFlagsScope::wrFaceDrawFlagsScope(KvGiSubEntityTraits* traits, uint32_t displayFlags) {
  if (!traits || displayFlags == 0) return;
  traits_ = traits;
  saved_ = traits->getDrawFlags();
  traits->assignDrawFlags(faceFlags(saved_, displayFlags));
}

wrFaceDrawFlagsScope::~wrFaceDrawFlagsScope() {
  // Put back, not left as the face set them: a face with display flags 0 changes nothing, so a
  // previous face's flags would otherwise carry over to it and to every entity drawn after.
  if (traits_) traits_->assignDrawFlags(saved_);
}

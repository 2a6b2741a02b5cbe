#include "KvGiSubEntityTraits.h"

#include "KvString.h"

KV_RX_DEFINE_MEMBERS(KvGiDrawableTraits, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiSubEntityTraits, KvGiDrawableTraits, nullptr)

void KvGiSubEntityTraits::assignFillPlane(const KvGeVector3d*) {}
void KvGiSubEntityTraits::assignVisualStyle(KvGiObjectId) {}
void KvGiSubEntityTraits::assignTransparency(const KvCmTransparency&) {}
void KvGiSubEntityTraits::assignDrawFlags(uint32_t) {}
void KvGiSubEntityTraits::assignLockFlags(uint32_t) {}
void KvGiSubEntityTraits::assignSelectionGeom(bool) {}
void KvGiSubEntityTraits::assignShadowFlags(uint32_t) {}
void KvGiSubEntityTraits::assignSectionable(bool) {}
void KvGiSubEntityTraits::assignSelectionFlags(uint8_t) {}
bool KvGiSubEntityTraits::getFillPlane(KvGeVector3d&) const { return false; }
KvGiObjectId KvGiSubEntityTraits::getVisualStyle() const { return nullptr; }
KvCmTransparency KvGiSubEntityTraits::getTransparency() const { return KvCmTransparency(0); }
uint32_t KvGiSubEntityTraits::getDrawFlags() const { return 0; }
uint32_t KvGiSubEntityTraits::getLockFlags() const { return 0; }
bool KvGiSubEntityTraits::getSelectionGeom() const { return false; }
uint32_t KvGiSubEntityTraits::getShadowFlags() const { return 0; }
bool KvGiSubEntityTraits::getSectionable() const { return false; }
uint8_t KvGiSubEntityTraits::getSelectionFlags() const { return 0; }
void KvGiSubEntityTraits::assignSecondaryTrueColor(const KvCmEntityColor&) {}
KvCmEntityColor KvGiSubEntityTraits::getSecondaryTrueColor() const {
  return KvCmEntityColor(0xC2000000);
}
void KvGiSubEntityTraits::assignLineStyleModifiers(const KvGiDgLinetypeModifiers*) {}
const KvGiDgLinetypeModifiers* KvGiSubEntityTraits::getLineStyleModifiers() const {
  return nullptr;
}
void KvGiSubEntityTraits::assignFill(KvGiFill*) {}
KvGiFill* KvGiSubEntityTraits::getFill() const { return nullptr; }
void KvGiSubEntityTraits::assignAuxData(KvRxObject*) {}
KvRxObjectPtr KvGiSubEntityTraits::getAuxData() const { return {}; }

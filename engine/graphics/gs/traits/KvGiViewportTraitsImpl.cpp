#include "KvGiViewportTraitsImpl.h"

#include <cmath>

#include "KvGeTolerance.h"
#include "KvGsClassCreation.h"
#include "KvString.h"

namespace {
KvRxClass* viewportTraitsImplClass = nullptr;
}  // namespace

KvRxClass* KvGiViewportTraitsImpl::staticClass() { return viewportTraitsImplClass; }

void KvGiViewportTraitsImpl::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"KvGiViewportTraitsImpl");
  d.parent = KvGiViewportTraits::staticClass();
  d.constructor = &kvrxConstructPlain<KvGiViewportTraitsImpl>;
  kvrxRegisterClassInto(viewportTraitsImplClass, d);
}

void KvGiViewportTraitsImpl::unregisterClass() { kvrxUnregisterClassFrom(viewportTraitsImplClass); }

KvRxClass* KvGiViewportTraitsImpl::dynamicClass() const { return viewportTraitsImplClass; }

KvRxObject* KvGiViewportTraitsImpl::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, viewportTraitsImplClass)) return own;
  if (requested == KvGiSubEntityTraits::staticClass()) {
    subEntityFace_.addReference();
    return const_cast<SubEntityFace*>(&subEntityFace_);
  }
  return KvGiViewportTraits::extensionFor(requested);
}

KV_RX_DEFINE_MEMBERS(KvGiVisualStyleTraitsImpl, KvGiVisualStyleTraits,
                     &kvrxConstructPlain<KvGiVisualStyleTraitsImpl>)

namespace {

bool withinTenthOfANano(double a, double b) { return std::fabs(a - b) <= 1e-10; }

bool sameToneOperators(const KvGiToneOperatorParameters* a, const KvGiToneOperatorParameters* b) {
  if (!a || !b) return a == b;
  return kvgiSameToneOperatorParameters(*a, *b);
}

}  // namespace

KvGiShadowParameters kvgiViewportDefaultShadowParameters() {
  KvGiShadowParameters p;
  p.shadowsOn = false;
  p.shadowSoftness = 1;
  p.shapeVisibility = false;
  p.shadowType = KvGiShadowParameters::kShadowsRayTraced;
  p.shadowMapSize = 256;
  p.shadowSamples = 16;
  p.extendedLightShape = KvGiShadowParameters::kSphere;
  p.extendedLightLength = 0.0;
  p.extendedLightWidth = 0.0;
  p.extendedLightRadius = 0.0;
  return p;
}

void initViewportTraitsData(KvGiViewportTraitsData& data) {
  KvSmartPtr<KvGiToneOperatorParameters> tone =
      kvgsCreateThroughClass<KvGiToneOperatorParameters>();
  data = KvGiViewportTraitsData();
  data.defaultLightShadowParameters = kvgiViewportDefaultShadowParameters();
  data.toneOperatorParameters = std::move(tone);
}

void copyViewportTraitsData(KvGiViewportTraitsData& destination,
                            const KvGiViewportTraitsData& source) {
  destination = source;
}

bool equalViewportTraitsData(const KvGiViewportTraitsData& a, const KvGiViewportTraitsData& b) {
  const KvGeVector3d d = a.defaultLightDirection - b.defaultLightDirection;
  return a.backgroundId == b.backgroundId && a.defaultLightingOn == b.defaultLightingOn &&
         a.defaultLightingType == b.defaultLightingType && a.visualStyleId == b.visualStyleId &&
         a.renderEnvironmentId == b.renderEnvironmentId &&
         // The sun is compared as well: another sun lights the view differently.
         a.renderSettingsId == b.renderSettingsId && a.sunId == b.sunId &&
         a.defaultLightColor == b.defaultLightColor && a.ambientLightColor == b.ambientLightColor &&
         d.length() <= kvgeDefaultTolerance.equalVector &&
         withinTenthOfANano(a.defaultLightIntensity, b.defaultLightIntensity) &&
         withinTenthOfANano(a.brightness, b.brightness) &&
         withinTenthOfANano(a.contrast, b.contrast) &&
         sameToneOperators(a.toneOperatorParameters.get(), b.toneOperatorParameters.get());
}

KvGiViewportTraitsImpl::KvGiViewportTraitsImpl() { initViewportTraitsData(data_); }

void KvGiViewportTraitsImpl::assignToneOperatorParameters(
    const KvGiToneOperatorParameters& parameters) {
  const bool photographic = kvgiPhotographicParameters(&parameters) != nullptr;
  KvGiToneOperatorParameters* stored = data_.toneOperatorParameters.get();
  const bool storedPhotographic = stored && kvgiPhotographicParameters(stored) != nullptr;
  if (photographic && !storedPhotographic)
    data_.toneOperatorParameters = kvgsCreateThroughClass<KvGiPhotographicExposureParameters>();
  else if (!stored || (!photographic && storedPhotographic))
    data_.toneOperatorParameters = kvgsCreateThroughClass<KvGiToneOperatorParameters>();
  kvgiCopyToneOperatorParameters(*data_.toneOperatorParameters, parameters);
}

void KvGiViewportTraitsImpl::getToneOperatorParameters(
    KvGiToneOperatorParameters& parameters) const {
  if (data_.toneOperatorParameters)
    kvgiCopyToneOperatorParameters(parameters, *data_.toneOperatorParameters);
}

KvSmartPtr<KvGiVisualStyleTraitsImpl> KvGiVisualStyleTraitsImpl::createInstance() {
  return kvgsCreateThroughClass<KvGiVisualStyleTraitsImpl>();
}

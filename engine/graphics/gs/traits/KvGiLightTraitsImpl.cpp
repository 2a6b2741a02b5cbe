#include "KvGiLightTraitsImpl.h"

KV_RX_DEFINE_MEMBERS(KvGiPointLightTraitsImpl, KvGiPointLightTraits,
                     &kvrxConstructPlain<KvGiPointLightTraitsImpl>)
KV_RX_DEFINE_MEMBERS(KvGiSpotLightTraitsImpl, KvGiSpotLightTraits,
                     &kvrxConstructPlain<KvGiSpotLightTraitsImpl>)
KV_RX_DEFINE_MEMBERS(KvGiDistantLightTraitsImpl, KvGiDistantLightTraits,
                     &kvrxConstructPlain<KvGiDistantLightTraitsImpl>)
KV_RX_DEFINE_MEMBERS(KvGiWebLightTraitsImpl, KvGiWebLightTraits,
                     &kvrxConstructPlain<KvGiWebLightTraitsImpl>)
KV_RX_DEFINE_MEMBERS(KvGiLightTraitsVpDepImpl, KvGiLightTraitsVpDep,
                     &kvrxConstructPlain<KvGiLightTraitsVpDepImpl>)

namespace {

constexpr double kPi = 3.14159265358979323846;
// The widest cone a spot light may have, in degrees.
constexpr double kWidestConeDegrees = 160.0;

}  // namespace

KvGiShadowParameters kvgiLightDefaultShadowParameters() {
  KvGiShadowParameters p;
  p.shadowsOn = true;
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

// Written so that a NaN angle fails every comparison and is refused.
bool kvgiAcceptableHotspotAndFalloff(double hotspot, double falloff) {
  return hotspot >= 0.0 && hotspot <= falloff && hotspot * 180.0 / kPi <= kWidestConeDegrees &&
         falloff * 180.0 / kPi <= kWidestConeDegrees;
}

#include "KvGiBackgroundTraitsImpl.h"

#include "KvGsClassCreation.h"

KV_RX_DEFINE_MEMBERS(KvGiSolidBackgroundTraitsImpl, KvGiSolidBackgroundTraits,
                     &kvrxConstructPlain<KvGiSolidBackgroundTraitsImpl>)
KV_RX_DEFINE_MEMBERS(KvGiGradientBackgroundTraitsImpl, KvGiGradientBackgroundTraits,
                     &kvrxConstructPlain<KvGiGradientBackgroundTraitsImpl>)
KV_RX_DEFINE_MEMBERS(KvGiImageBackgroundTraitsImpl, KvGiImageBackgroundTraits,
                     &kvrxConstructPlain<KvGiImageBackgroundTraitsImpl>)
KV_RX_DEFINE_MEMBERS(KvGiGroundPlaneBackgroundTraitsImpl, KvGiGroundPlaneBackgroundTraits,
                     &kvrxConstructPlain<KvGiGroundPlaneBackgroundTraitsImpl>)
KV_RX_DEFINE_MEMBERS(KvGiSkyBackgroundTraitsImpl, KvGiSkyBackgroundTraits,
                     &kvrxConstructPlain<KvGiSkyBackgroundTraitsImpl>)
KV_RX_DEFINE_MEMBERS(KvGiIBLBackgroundTraitsImpl, KvGiIBLBackgroundTraits,
                     &kvrxConstructPlain<KvGiIBLBackgroundTraitsImpl>)

KvSmartPtr<KvGiSolidBackgroundTraitsImpl> KvGiSolidBackgroundTraitsImpl::createInstance() {
  return kvgsCreateThroughClass<KvGiSolidBackgroundTraitsImpl>();
}
KvSmartPtr<KvGiGradientBackgroundTraitsImpl> KvGiGradientBackgroundTraitsImpl::createInstance() {
  return kvgsCreateThroughClass<KvGiGradientBackgroundTraitsImpl>();
}
KvSmartPtr<KvGiImageBackgroundTraitsImpl> KvGiImageBackgroundTraitsImpl::createInstance() {
  return kvgsCreateThroughClass<KvGiImageBackgroundTraitsImpl>();
}
KvSmartPtr<KvGiGroundPlaneBackgroundTraitsImpl>
KvGiGroundPlaneBackgroundTraitsImpl::createInstance() {
  return kvgsCreateThroughClass<KvGiGroundPlaneBackgroundTraitsImpl>();
}
KvSmartPtr<KvGiSkyBackgroundTraitsImpl> KvGiSkyBackgroundTraitsImpl::createInstance() {
  return kvgsCreateThroughClass<KvGiSkyBackgroundTraitsImpl>();
}
KvSmartPtr<KvGiIBLBackgroundTraitsImpl> KvGiIBLBackgroundTraitsImpl::createInstance() {
  return kvgsCreateThroughClass<KvGiIBLBackgroundTraitsImpl>();
}

KvGiSkyParameters kvgiZeroSkyParameters() {
  KvGiSkyParameters p;
  p.illumination = false;
  p.intensityFactor = 0.0;
  p.haze = 0.0;
  p.horizonHeight = 0.0;
  p.horizonBlur = 0.0;
  p.groundColor = kKvGiTraitsBlack;
  p.nightColor = kKvGiTraitsBlack;
  p.aerialPerspective = false;
  p.visibilityDistance = 0.0;
  p.diskScale = 0.0;
  p.glowIntensity = 0.0;
  p.diskIntensity = 0.0;
  p.solarDiskSamples = 0;
  p.sunDirection = KvGeVector3d(0.0, 0.0, 0.0);
  p.redBlueShift = 0.0;
  p.saturation = 0.0;
  return p;
}

void kvgiInitTraitsData(KvGiSolidBackgroundTraitsData& data) {
  data = KvGiSolidBackgroundTraitsData();
}
void kvgiInitTraitsData(KvGiGradientBackgroundTraitsData& data) {
  data = KvGiGradientBackgroundTraitsData();
}
void kvgiInitTraitsData(KvGiImageBackgroundTraitsData& data) {
  data = KvGiImageBackgroundTraitsData();
}
void kvgiInitTraitsData(KvGiGroundPlaneBackgroundTraitsData& data) {
  data = KvGiGroundPlaneBackgroundTraitsData();
}
void kvgiInitTraitsData(KvGiSkyBackgroundTraitsData& data) { data = KvGiSkyBackgroundTraitsData(); }
void kvgiInitTraitsData(KvGiIBLBackgroundTraitsData& data) { data = KvGiIBLBackgroundTraitsData(); }

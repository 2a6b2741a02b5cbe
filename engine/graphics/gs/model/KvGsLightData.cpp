#include "KvGsLightData.h"

#include "KvGsFiler.h"

namespace {

// The common head of every kind: on, intensity, colour and the shadow settings. The shadow
// samples are no part of the record: a restored light has the default count.
void saveHead(KvGsFiler* filer, const KvGiLightTraitsData& head) {
  filer->writeBool(head.on);
  filer->writeDouble(head.intensity);
  filer->writeUInt32(head.lightColor.color());
  const KvGiShadowParameters& s = head.shadowParameters;
  filer->writeBool(s.shadowsOn);
  filer->writeUInt8(uint8_t(s.shadowType));
  filer->writeUInt16(s.shadowMapSize);
  filer->writeUInt8(s.shadowSoftness);
  filer->writeBool(s.shapeVisibility);
  filer->writeUInt8(uint8_t(s.extendedLightShape));
  filer->writeDouble(s.extendedLightLength);
  filer->writeDouble(s.extendedLightWidth);
  filer->writeDouble(s.extendedLightRadius);
}

bool isAcceptedShadowMapSize(uint16_t size) {
  return size >= KvGsLightData::kSmallestShadowMap && size <= KvGsLightData::kLargestShadowMap &&
         (size & (size - 1)) == 0;
}

void loadHead(KvGsFiler* filer, KvGiLightTraitsData& head) {
  head.on = filer->readBool();
  head.intensity = filer->readDouble();
  head.lightColor = KvCmEntityColor(filer->readUInt32());
  KvGiShadowParameters& s = head.shadowParameters;
  s.shadowsOn = filer->readBool();
  s.shadowType = filer->readUInt8();
  // A map size renderers cannot allocate keeps the size the record had.
  const uint16_t mapSize = filer->readUInt16();
  if (isAcceptedShadowMapSize(mapSize)) s.shadowMapSize = mapSize;
  s.shadowSoftness = filer->readUInt8();
  s.shapeVisibility = filer->readBool();
  s.extendedLightShape = filer->readUInt8();
  s.extendedLightLength = filer->readDouble();
  s.extendedLightWidth = filer->readDouble();
  s.extendedLightRadius = filer->readDouble();
}

void saveAttenuation(KvGsFiler* filer, const KvGiLightAttenuation& a) {
  filer->writeUInt8(uint8_t(a.attenuationType));
  filer->writeBool(a.useLimits);
  filer->writeDouble(a.startLimit);
  filer->writeDouble(a.endLimit);
}

void loadAttenuation(KvGsFiler* filer, KvGiLightAttenuation& a) {
  a.attenuationType = filer->readUInt8();
  a.useLimits = filer->readBool();
  a.startLimit = filer->readDouble();
  a.endLimit = filer->readDouble();
}

void saveLamp(KvGsFiler* filer, const KvGiLampColor& lamp) {
  for (double channel : lamp)
    filer->writeDouble(channel);
}

void loadLamp(KvGsFiler* filer, KvGiLampColor& lamp) {
  for (double& channel : lamp)
    channel = filer->readDouble();
}

void savePoint(KvGsFiler* filer, const KvGiPointLightTraitsData& d) {
  saveHead(filer, d);
  filer->writePoint3d(d.position);
  saveAttenuation(filer, d.attenuation);
  filer->writeDouble(d.physicalIntensity);
  saveLamp(filer, d.lampColor);
  filer->writeBool(d.hasTarget);
  filer->writePoint3d(d.targetLocation);
  filer->writeBool(d.auxiliaryFlag);
}

void loadPoint(KvGsFiler* filer, KvGiPointLightTraitsData& d) {
  loadHead(filer, d);
  filer->readPoint3d(d.position);
  loadAttenuation(filer, d.attenuation);
  d.physicalIntensity = filer->readDouble();
  loadLamp(filer, d.lampColor);
  d.hasTarget = filer->readBool();
  filer->readPoint3d(d.targetLocation);
  d.auxiliaryFlag = filer->readBool();
}

struct RecordSaver {
  KvGsFiler* filer;
  void operator()(const KvGiDistantLightTraitsData& d) const {
    saveHead(filer, d);
    filer->writeVector3d(d.direction);
    filer->writeBool(d.isSunlight);
    filer->writeDouble(d.physicalIntensity);
    saveLamp(filer, d.lampColor);
  }
  void operator()(const KvGiPointLightTraitsData& d) const { savePoint(filer, d); }
  void operator()(const KvGiSpotLightTraitsData& d) const {
    saveHead(filer, d);
    filer->writePoint3d(d.position);
    filer->writePoint3d(d.targetLocation);
    saveAttenuation(filer, d.attenuation);
    filer->writeDouble(d.physicalIntensity);
    filer->writeDouble(d.hotspot);
    filer->writeDouble(d.falloff);
    saveLamp(filer, d.lampColor);
  }
  void operator()(const KvGiWebLightTraitsData& d) const {
    savePoint(filer, d);
    filer->writeString(d.webFile);
    filer->writeVector3d(d.webRotation);
    filer->writeDouble(d.webFlux);
    filer->writeUInt8(uint8_t(d.webPhotometricType));
    filer->writeUInt8(uint8_t(d.webSymmetry));
    filer->writeBool(d.webAngleFlag);
  }
};

struct RecordLoader {
  KvGsFiler* filer;
  void operator()(KvGiDistantLightTraitsData& d) const {
    loadHead(filer, d);
    filer->readVector3d(d.direction);
    d.isSunlight = filer->readBool();
    d.physicalIntensity = filer->readDouble();
    loadLamp(filer, d.lampColor);
  }
  void operator()(KvGiPointLightTraitsData& d) const { loadPoint(filer, d); }
  void operator()(KvGiSpotLightTraitsData& d) const {
    loadHead(filer, d);
    filer->readPoint3d(d.position);
    filer->readPoint3d(d.targetLocation);
    loadAttenuation(filer, d.attenuation);
    d.physicalIntensity = filer->readDouble();
    // The angles are kept as stored: the record is the light's own, which its setter once took.
    d.hotspot = filer->readDouble();
    d.falloff = filer->readDouble();
    loadLamp(filer, d.lampColor);
  }
  void operator()(KvGiWebLightTraitsData& d) const {
    loadPoint(filer, d);
    filer->readString(d.webFile);
    filer->readVector3d(d.webRotation);
    d.webFlux = filer->readDouble();
    d.webPhotometricType = filer->readUInt8();
    d.webSymmetry = filer->readUInt8();
    d.webAngleFlag = filer->readBool();
  }
};

}  // namespace

bool KvGsLightData::isKnownType(uint32_t type) {
  return type == kDistant || type == kPoint || type == kSpot || type == kWeb;
}

KvGsLightData KvGsLightData::withDefaults(uint32_t type) {
  switch (type) {
    case kPoint:
      return KvGsLightData(KvGiPointLightTraitsData());
    case kSpot:
      return KvGsLightData(KvGiSpotLightTraitsData());
    case kWeb:
      return KvGsLightData(KvGiWebLightTraitsData());
    default:
      return KvGsLightData(KvGiDistantLightTraitsData());
  }
}

uint32_t KvGsLightData::type() const {
  static constexpr uint32_t kByAlternative[] = {kDistant, kPoint, kSpot, kWeb};
  return kByAlternative[record.index()];
}

const KvGiLightTraitsData& KvGsLightData::head() const {
  return std::visit([](const auto& d) -> const KvGiLightTraitsData& { return d; }, record);
}

void KvGsLightData::save(KvGsFiler* filer) const { std::visit(RecordSaver{filer}, record); }

void KvGsLightData::load(KvGsFiler* filer) { std::visit(RecordLoader{filer}, record); }

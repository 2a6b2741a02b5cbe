#ifndef KV_GI_LIGHT_TRAITS_IMPL_H
#define KV_GI_LIGHT_TRAITS_IMPL_H

#include <cstdint>

#include "KvCmEntityColor.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGiClasses.h"
#include "KvGiLightTraits.h"
#include "KvGiShadowParameters.h"
#include "KvRxClass.h"
#include "KvString.h"

// The drawable kinds of the lights; a viewport-dependent record carries -1.
inline constexpr int32_t kKvGiDistantLightKind = 1;
inline constexpr int32_t kKvGiPointLightKind = 2;
inline constexpr int32_t kKvGiSpotLightKind = 3;
inline constexpr int32_t kKvGiWebLightKind = 10;
inline constexpr int32_t kKvGiViewportDependentLightKind = -1;

// Shadows on, softness 1, ray traced, a 256 map with 16 samples, a spherical source of no size.
KvGiShadowParameters kvgiLightDefaultShadowParameters();

// What every light record starts with.
struct KvGiLightTraitsData {
  bool on = false;
  double intensity = 0.0;
  KvCmEntityColor lightColor{0xC2000000u};
  KvGiShadowParameters shadowParameters = kvgiLightDefaultShadowParameters();
  int32_t lightKind = 0;
};

struct KvGiPointLightTraitsData : KvGiLightTraitsData {
  KvGiPointLightTraitsData() { lightKind = kKvGiPointLightKind; }
  KvGePoint3d position;
  KvGiLightAttenuation attenuation;
  double physicalIntensity = 1500.0;
  KvGiLampColor lampColor{1.0, 1.0, 1.0};
  bool hasTarget = false;
  KvGePoint3d targetLocation;
  // Kept and handed back; the database's lights leave it alone.
  bool auxiliaryFlag = false;
};

struct KvGiSpotLightTraitsData : KvGiLightTraitsData {
  KvGiSpotLightTraitsData() { lightKind = kKvGiSpotLightKind; }
  KvGePoint3d position;
  KvGePoint3d targetLocation;
  KvGiLightAttenuation attenuation;
  // Radians.
  double hotspot = 0.0;
  double falloff = 0.0;
  double physicalIntensity = 1500.0;
  KvGiLampColor lampColor{1.0, 1.0, 1.0};
};

struct KvGiDistantLightTraitsData : KvGiLightTraitsData {
  KvGiDistantLightTraitsData() { lightKind = kKvGiDistantLightKind; }
  KvGeVector3d direction{0.0, 0.0, 0.0};
  bool isSunlight = false;
  double physicalIntensity = 1500.0;
  KvGiLampColor lampColor{1.0, 1.0, 1.0};
};

struct KvGiWebLightTraitsData : KvGiPointLightTraitsData {
  KvGiWebLightTraitsData() { lightKind = kKvGiWebLightKind; }
  KvString webFile;
  KvGeVector3d webRotation{0.0, 0.0, 0.0};
  double webFlux = 0.0;
  int32_t webPhotometricType = 3;
  int32_t webSymmetry = 0;
  bool webAngleFlag = false;
};

// A light's say for one viewport: the light node fills in the view's index among its device's
// views and the view's viewport object before the light applies its traits.
struct KvGiLightTraitsVpDepData : KvGiLightTraitsData {
  KvGiLightTraitsVpDepData() { lightKind = kKvGiViewportDependentLightKind; }
  int32_t viewIndex = 0;
  KvGiObjectId viewportId = nullptr;
  bool vpOverrideFlag = false;
  double vpDouble = 0.0;
};

// The operations every light kind shares, over a record that starts with the common head.
template <class Interface, class Data>
class KvGiLightTraitsImpl : public Interface {
 public:
  void setOn(bool on) override { assignOn(on); }
  void setIntensity(double intensity) override { assignIntensity(intensity); }
  void setColor(const KvCmEntityColor& color) override { assignLightColor(color); }
  void setShadowParameters(const KvGiShadowParameters& p) override { assignShadowParameters(p); }

  virtual void assignOn(bool on) { data_.on = on; }
  virtual bool isOn() const { return data_.on; }
  virtual void assignIntensity(double intensity) { data_.intensity = intensity; }
  virtual double getIntensity() const { return data_.intensity; }
  virtual void assignLightColor(const KvCmEntityColor& color) { data_.lightColor = color; }
  virtual void getLightColor(KvCmEntityColor& color) const { color = data_.lightColor; }
  virtual void assignShadowParameters(const KvGiShadowParameters& p) { data_.shadowParameters = p; }
  virtual void getShadowParameters(KvGiShadowParameters& p) const { p = data_.shadowParameters; }

  const Data& data() const { return data_; }
  Data& data() { return data_; }

 protected:
  Data data_;
};

// Point and web lights.
template <class Interface, class Data>
class KvGiPointLightTraitsBaseImpl : public KvGiLightTraitsImpl<Interface, Data> {
 public:
  void setPosition(const KvGePoint3d& p) override { assignPosition(p); }
  void setAttenuation(const KvGiLightAttenuation& a) override { assignAttenuation(a); }
  void setPhysicalIntensity(double candela) override { assignPhysicalIntensity(candela); }
  void setLampColor(const KvGiLampColor& c) override { assignLampColor(c); }
  void setHasTarget(bool hasTarget) override { assignHasTarget(hasTarget); }
  void setTargetLocation(const KvGePoint3d& p) override { assignTargetLocation(p); }

  virtual void assignPosition(const KvGePoint3d& p) { this->data_.position = p; }
  virtual void getPosition(KvGePoint3d& p) const { p = this->data_.position; }
  virtual void getAttenuation(KvGiLightAttenuation& a) const { a = this->data_.attenuation; }
  virtual void assignAttenuation(const KvGiLightAttenuation& a) { this->data_.attenuation = a; }
  virtual void assignPhysicalIntensity(double v) { this->data_.physicalIntensity = v; }
  virtual double getPhysicalIntensity() const { return this->data_.physicalIntensity; }
  virtual void assignLampColor(const KvGiLampColor& c) { this->data_.lampColor = c; }
  virtual void getLampColor(KvGiLampColor& c) const { c = this->data_.lampColor; }
  virtual void assignHasTarget(bool v) { this->data_.hasTarget = v; }
  virtual bool hasTarget() const { return this->data_.hasTarget; }
  virtual void assignTargetLocation(const KvGePoint3d& p) { this->data_.targetLocation = p; }
  virtual void getTargetLocation(KvGePoint3d& p) const { p = this->data_.targetLocation; }
  virtual void assignAuxiliaryFlag(bool v) { this->data_.auxiliaryFlag = v; }
  virtual bool auxiliaryFlag() const { return this->data_.auxiliaryFlag; }
};

template <class Interface, class Data>
class KvGiSpotLightTraitsBaseImpl : public KvGiLightTraitsImpl<Interface, Data> {
 public:
  void setPosition(const KvGePoint3d& p) override { assignPosition(p); }
  void setTargetLocation(const KvGePoint3d& p) override { assignTargetLocation(p); }
  void setAttenuation(const KvGiLightAttenuation& a) override { assignAttenuation(a); }
  void setHotspotAndFalloff(double hotspot, double falloff) override {
    assignHotspotAndFalloff(hotspot, falloff);
  }
  void setPhysicalIntensity(double candela) override { assignPhysicalIntensity(candela); }
  void setLampColor(const KvGiLampColor& c) override { assignLampColor(c); }

  virtual void assignPosition(const KvGePoint3d& p) { this->data_.position = p; }
  virtual void getPosition(KvGePoint3d& p) const { p = this->data_.position; }
  virtual void assignTargetLocation(const KvGePoint3d& p) { this->data_.targetLocation = p; }
  virtual void getTargetLocation(KvGePoint3d& p) const { p = this->data_.targetLocation; }
  // Radians. Taken only when 0 <= hotspot <= falloff and neither exceeds 160 degrees; otherwise
  // both stay and the answer is false.
  virtual bool assignHotspotAndFalloff(double hotspot, double falloff);
  virtual double getHotspot() const { return this->data_.hotspot; }
  virtual double getFalloff() const { return this->data_.falloff; }
  virtual void getAttenuation(KvGiLightAttenuation& a) const { a = this->data_.attenuation; }
  virtual void assignAttenuation(const KvGiLightAttenuation& a) { this->data_.attenuation = a; }
  virtual void assignPhysicalIntensity(double v) { this->data_.physicalIntensity = v; }
  virtual double getPhysicalIntensity() const { return this->data_.physicalIntensity; }
  virtual void assignLampColor(const KvGiLampColor& c) { this->data_.lampColor = c; }
  virtual void getLampColor(KvGiLampColor& c) const { c = this->data_.lampColor; }
};

// Whether a spot light may have these cone angles (radians).
bool kvgiAcceptableHotspotAndFalloff(double hotspot, double falloff);

template <class Interface, class Data>
bool KvGiSpotLightTraitsBaseImpl<Interface, Data>::assignHotspotAndFalloff(double hotspot,
                                                                           double falloff) {
  if (!kvgiAcceptableHotspotAndFalloff(hotspot, falloff)) return false;
  this->data_.hotspot = hotspot;
  this->data_.falloff = falloff;
  return true;
}

template <class Interface, class Data>
class KvGiDistantLightTraitsBaseImpl : public KvGiLightTraitsImpl<Interface, Data> {
 public:
  void setDirection(const KvGeVector3d& d) override { assignDirection(d); }
  void setIsSunlight(bool sunlight) override { assignSunlight(sunlight); }
  void setPhysicalIntensity(double candela) override { assignPhysicalIntensity(candela); }
  void setLampColor(const KvGiLampColor& c) override { assignLampColor(c); }

  virtual void assignDirection(const KvGeVector3d& d) { this->data_.direction = d; }
  virtual void getDirection(KvGeVector3d& d) const { d = this->data_.direction; }
  virtual void assignSunlight(bool v) { this->data_.isSunlight = v; }
  virtual bool isSunlight() const { return this->data_.isSunlight; }
  virtual void assignPhysicalIntensity(double v) { this->data_.physicalIntensity = v; }
  virtual double getPhysicalIntensity() const { return this->data_.physicalIntensity; }
  virtual void assignLampColor(const KvGiLampColor& c) { this->data_.lampColor = c; }
  virtual void getLampColor(KvGiLampColor& c) const { c = this->data_.lampColor; }
  // Two slots a distant light takes a value through and keeps nothing of: the record has no
  // field for them, and a sun that calls them must not change the light.
  virtual void assignUnusedValue1(double) {}
  virtual void assignUnusedValue2(double) {}
};

class KvGiPointLightTraitsImpl
    : public KvGiPointLightTraitsBaseImpl<KvGiPointLightTraits, KvGiPointLightTraitsData> {
  KV_RX_DECLARE_MEMBERS(KvGiPointLightTraitsImpl)
};

class KvGiSpotLightTraitsImpl
    : public KvGiSpotLightTraitsBaseImpl<KvGiSpotLightTraits, KvGiSpotLightTraitsData> {
  KV_RX_DECLARE_MEMBERS(KvGiSpotLightTraitsImpl)
};

class KvGiDistantLightTraitsImpl
    : public KvGiDistantLightTraitsBaseImpl<KvGiDistantLightTraits, KvGiDistantLightTraitsData> {
  KV_RX_DECLARE_MEMBERS(KvGiDistantLightTraitsImpl)
};

class KvGiWebLightTraitsImpl
    : public KvGiPointLightTraitsBaseImpl<KvGiWebLightTraits, KvGiWebLightTraitsData> {
  KV_RX_DECLARE_MEMBERS(KvGiWebLightTraitsImpl)
 public:
  void setWebFile(const KvString& fileName) override { assignWebFile(fileName); }
  void setWebRotation(const KvGeVector3d& rotation) override { assignWebRotation(rotation); }
  // The peak value the web file gives is the light's flux.
  void setWebPeakValue(double candela) override { assignWebFlux(candela); }
  void setWebPhotometricType(int32_t type) override { assignWebPhotometricType(type); }
  void setWebSymmetry(int32_t symmetry) override { assignWebSymmetry(symmetry); }
  void setWebHorizontal90To270(bool from90) override { assignWebAngleFlag(from90); }

  virtual void assignWebFile(const KvString& fileName) { data_.webFile = fileName; }
  virtual KvString getWebFile() const { return data_.webFile; }
  virtual void assignWebRotation(const KvGeVector3d& r) { data_.webRotation = r; }
  virtual void getWebRotation(KvGeVector3d& r) const { r = data_.webRotation; }
  virtual void assignWebFlux(double flux) { data_.webFlux = flux; }
  virtual double getWebFlux() const { return data_.webFlux; }
  virtual void assignWebPhotometricType(int32_t type) { data_.webPhotometricType = type; }
  virtual int32_t getWebPhotometricType() const { return data_.webPhotometricType; }
  virtual void assignWebSymmetry(int32_t symmetry) { data_.webSymmetry = symmetry; }
  virtual int32_t getWebSymmetry() const { return data_.webSymmetry; }
  virtual void assignWebAngleFlag(bool flag) { data_.webAngleFlag = flag; }
  virtual bool webAngleFlag() const { return data_.webAngleFlag; }
};

// The on flag of its record has no operation: a light is on in a viewport or it is not listed.
class KvGiLightTraitsVpDepImpl : public KvGiLightTraitsVpDep {
  KV_RX_DECLARE_MEMBERS(KvGiLightTraitsVpDepImpl)
 public:
  virtual int32_t getViewIndex() const { return data_.viewIndex; }
  virtual KvGiObjectId getViewportId() const { return data_.viewportId; }
  virtual void assignVpOverrideFlag(bool flag) { data_.vpOverrideFlag = flag; }
  virtual bool vpOverrideFlag() const { return data_.vpOverrideFlag; }
  virtual void assignVpDouble(double value) { data_.vpDouble = value; }
  virtual double getVpDouble() const { return data_.vpDouble; }
  virtual void assignIntensity(double intensity) { data_.intensity = intensity; }
  virtual double getIntensity() const { return data_.intensity; }
  virtual void assignLightColor(const KvCmEntityColor& color) { data_.lightColor = color; }
  virtual void getLightColor(KvCmEntityColor& color) const { color = data_.lightColor; }
  virtual void assignShadowParameters(const KvGiShadowParameters& p) { data_.shadowParameters = p; }
  virtual void getShadowParameters(KvGiShadowParameters& p) const { p = data_.shadowParameters; }
  virtual void assignViewIndex(int32_t index) { data_.viewIndex = index; }
  virtual void assignViewportId(KvGiObjectId id) { data_.viewportId = id; }

  const KvGiLightTraitsVpDepData& data() const { return data_; }

 private:
  KvGiLightTraitsVpDepData data_;
};

#endif  // KV_GI_LIGHT_TRAITS_IMPL_H

#ifndef KV_GI_TONE_OPERATOR_PARAMETERS_H
#define KV_GI_TONE_OPERATOR_PARAMETERS_H

// How a view maps rendered light values to display colours: a small value object that views keep
// and hand to their traits.

#include <cstdint>

#include "KvCmEntityColor.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

// The general parameters. What the options, the colour and the levels mean belongs to the
// renderer; this class keeps their values and limits. Ranged setters refuse a value outside
// their range (ends included), keep the old one and answer false. Instances made through the
// class object are counted; KvGiToneOperatorParametersStatic is the uncounted form.
class KvGiToneOperatorParameters : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiToneOperatorParameters)
 public:
  // The class object's pseudo-constructor: a counted instance with the defaults, count 1.
  static KvSmartPtr<KvGiToneOperatorParameters> createInstance();
  enum ExteriorDaylightMode : uint32_t { kDaylightOff = 0, kDaylightOn = 1, kDaylightAuto = 2 };

  virtual void setOption1(bool on);
  virtual bool option1() const;
  virtual void setOption2(bool on);
  virtual bool option2() const;
  virtual void setOption3(bool on);
  virtual bool option3() const;
  virtual void setColour(const KvCmEntityColor& colour);
  virtual const KvCmEntityColor& colour() const;
  virtual void setOption4(bool on);
  virtual bool option4() const;
  // 0 to 200.
  virtual bool setBrightness(double brightness);
  virtual double brightness() const;
  // 0 to 100.
  virtual bool setLevel2(double level);
  virtual double level2() const;
  // 0.01 to 20.
  virtual bool setLevel3(double level);
  virtual double level3() const;
  // kDaylightOff, kDaylightOn or kDaylightAuto.
  virtual bool setExteriorDaylightMode(ExteriorDaylightMode mode);
  virtual ExteriorDaylightMode exteriorDaylightMode() const;

  // The nine fields, doubles compared exactly; a photographic object's own fields are not
  // looked at (kvgiSameToneOperatorParameters compares by kind).
  bool operator==(const KvGiToneOperatorParameters& other) const;
  bool operator!=(const KvGiToneOperatorParameters& other) const { return !(*this == other); }
  // Copies the nine fields, whatever the kind of either side.
  KvGiToneOperatorParameters& operator=(const KvGiToneOperatorParameters& other);

 protected:
  KvGiToneOperatorParameters() = default;
  KvGiToneOperatorParameters(const KvGiToneOperatorParameters& other);

 private:
  bool option1_ = true;
  bool option2_ = false;
  bool option3_ = false;
  KvCmEntityColor colour_{0xC2FFFFFF};
  bool option4_ = false;
  double brightness_ = 65.0;
  double level2_ = 50.0;
  double level3_ = 1.0;
  ExteriorDaylightMode exteriorDaylightMode_ = kDaylightAuto;
};

// The parameters of a photographic exposure: the general ones with an exposure and a colour
// temperature. Setting the brightness moves the exposure along; setting the exposure leaves
// the brightness alone.
class KvGiPhotographicExposureParameters : public KvGiToneOperatorParameters {
  KV_RX_DECLARE_MEMBERS(KvGiPhotographicExposureParameters)
 public:
  static KvSmartPtr<KvGiPhotographicExposureParameters> createInstance();
  bool setBrightness(double brightness) override;
  // -6 to 21.
  virtual bool setExposure(double exposure);
  virtual double exposure() const;
  // 1000 to 20000.
  virtual bool setTemperature(double temperature);
  virtual double temperature() const;

  // The eleven fields.
  bool operator==(const KvGiPhotographicExposureParameters& other) const;
  bool operator!=(const KvGiPhotographicExposureParameters& other) const {
    return !(*this == other);
  }
  KvGiPhotographicExposureParameters& operator=(const KvGiPhotographicExposureParameters& other);
  using KvGiToneOperatorParameters::operator=;

 protected:
  KvGiPhotographicExposureParameters() = default;
  KvGiPhotographicExposureParameters(const KvGiPhotographicExposureParameters& other);

 private:
  double exposure_ = 8.8;
  double temperature_ = 6500.0;
};

// Parameters that live inside another object or on the stack, with the defaults when made.
using KvGiToneOperatorParametersStatic = KvStaticRxObject<KvGiToneOperatorParameters>;

// The object as photographic parameters, or null when it is only the general kind.
const KvGiPhotographicExposureParameters* kvgiPhotographicParameters(
    const KvGiToneOperatorParameters* parameters);
KvGiPhotographicExposureParameters* kvgiPhotographicParameters(
    KvGiToneOperatorParameters* parameters);
// Equal by kind: photographic pairs by their eleven fields, general pairs by nine; a mixed pair
// is different.
bool kvgiSameToneOperatorParameters(const KvGiToneOperatorParameters& a,
                                    const KvGiToneOperatorParameters& b);
// Copies the source into the target: all eleven fields when both are photographic, the nine
// general ones otherwise (a photographic target keeps its exposure and temperature).
void kvgiCopyToneOperatorParameters(KvGiToneOperatorParameters& target,
                                    const KvGiToneOperatorParameters& source);

// The exposure that goes with a brightness: the brightness is clamped to 0..200 and looked up
// in the conversion table; 8.8 for a value that is not a number.
double kvgiBrightnessToExposure(double brightness);

#endif  // KV_GI_TONE_OPERATOR_PARAMETERS_H

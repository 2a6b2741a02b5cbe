#include "KvGiToneOperatorParameters.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "KvString.h"

namespace {

KvRxObjectPtr constructToneOperatorParameters() {
  return KvGiToneOperatorParameters::createInstance();
}

KvRxObjectPtr constructPhotographicExposureParameters() {
  return KvGiPhotographicExposureParameters::createInstance();
}

}  // namespace

KV_RX_DEFINE_MEMBERS(KvGiToneOperatorParameters, KvRxObject, &constructToneOperatorParameters)
KV_RX_DEFINE_MEMBERS(KvGiPhotographicExposureParameters, KvGiToneOperatorParameters,
                     &constructPhotographicExposureParameters)

KvSmartPtr<KvGiToneOperatorParameters> KvGiToneOperatorParameters::createInstance() {
  return KvRxObjectImpl<KvGiToneOperatorParameters>::createObject();
}

KvSmartPtr<KvGiPhotographicExposureParameters>
KvGiPhotographicExposureParameters::createInstance() {
  return KvRxObjectImpl<KvGiPhotographicExposureParameters>::createObject();
}

namespace {

bool inRange(double value, double low, double high) { return value >= low && value <= high; }

struct ExposureRow {
  float brightness;
  float exposure;
};

// Brightness falls as the exposure rises. The first 27 rows lie on a straight line, the rest
// on the measured curve that the renderer uses.
constexpr int kExposureRows = 55;
constexpr int kLinearRows = 27;
constexpr ExposureRow kMeasuredRows[kExposureRows - kLinearRows] = {
    {88.465996f, 7.5f},  {75.674675f, 8.0f},  {68.44148f, 8.5f},   {62.788857f, 9.0f},
    {57.987423f, 9.5f},  {53.739674f, 10.0f}, {49.88927f, 10.5f},  {46.34199f, 11.0f},
    {43.035843f, 11.5f}, {39.927452f, 12.0f}, {36.985085f, 12.5f}, {34.184677f, 13.0f},
    {31.50747f, 13.5f},  {28.938505f, 14.0f}, {26.465631f, 14.5f}, {24.078806f, 15.0f},
    {21.769629f, 15.5f}, {19.530981f, 16.0f}, {17.35677f, 16.5f},  {15.24173f, 17.0f},
    {13.18128f, 17.5f},  {11.171399f, 18.0f}, {9.208537f, 18.5f},  {7.289541f, 19.0f},
    {5.411595f, 19.5f},  {3.572172f, 20.0f},  {1.768994f, 20.5f},  {0.0f, 21.0f},
};

std::array<ExposureRow, kExposureRows> buildExposureTable() {
  std::array<ExposureRow, kExposureRows> rows{};
  for (int i = 0; i < kLinearRows; ++i) {
    const double exposure = -6.0 + 0.5 * i;
    rows[size_t(i)] = {float((200.0 / 27.0) * (21.0 - exposure)), float(exposure)};
  }
  for (int i = kLinearRows; i < kExposureRows; ++i)
    rows[size_t(i)] = kMeasuredRows[i - kLinearRows];
  return rows;
}

const std::array<ExposureRow, kExposureRows>& exposureTable() {
  static const std::array<ExposureRow, kExposureRows> table = buildExposureTable();
  return table;
}

}  // namespace

double kvgiBrightnessToExposure(double brightness) {
  const float value = float(std::clamp(brightness, 0.0, 200.0));
  const std::array<ExposureRow, kExposureRows>& rows = exposureTable();
  // From the dim end towards the bright one; at a row shared by two pairs the dimmer pair wins.
  for (int i = kExposureRows - 1; i > 0; --i) {
    const ExposureRow& lower = rows[size_t(i)];
    const ExposureRow& upper = rows[size_t(i - 1)];
    if (!(lower.brightness <= value && value <= upper.brightness)) continue;
    const float t =
        float((double(value) - lower.brightness) / (double(upper.brightness) - lower.brightness));
    return double(lower.exposure) + double(t) * (double(upper.exposure) - double(lower.exposure));
  }
  return 8.8;
}

KvGiToneOperatorParameters::KvGiToneOperatorParameters(const KvGiToneOperatorParameters& other)
    : KvRxObject() {
  *this = other;
}

void KvGiToneOperatorParameters::setOption1(bool on) { option1_ = on; }
bool KvGiToneOperatorParameters::option1() const { return option1_; }
void KvGiToneOperatorParameters::setOption2(bool on) { option2_ = on; }
bool KvGiToneOperatorParameters::option2() const { return option2_; }
void KvGiToneOperatorParameters::setOption3(bool on) { option3_ = on; }
bool KvGiToneOperatorParameters::option3() const { return option3_; }
void KvGiToneOperatorParameters::setColour(const KvCmEntityColor& colour) { colour_ = colour; }
const KvCmEntityColor& KvGiToneOperatorParameters::colour() const { return colour_; }
void KvGiToneOperatorParameters::setOption4(bool on) { option4_ = on; }
bool KvGiToneOperatorParameters::option4() const { return option4_; }

bool KvGiToneOperatorParameters::setBrightness(double brightness) {
  if (!inRange(brightness, 0.0, 200.0)) return false;
  brightness_ = brightness;
  return true;
}
double KvGiToneOperatorParameters::brightness() const { return brightness_; }

bool KvGiToneOperatorParameters::setLevel2(double level) {
  if (!inRange(level, 0.0, 100.0)) return false;
  level2_ = level;
  return true;
}
double KvGiToneOperatorParameters::level2() const { return level2_; }

bool KvGiToneOperatorParameters::setLevel3(double level) {
  if (!inRange(level, 0.01, 20.0)) return false;
  level3_ = level;
  return true;
}
double KvGiToneOperatorParameters::level3() const { return level3_; }

bool KvGiToneOperatorParameters::setExteriorDaylightMode(ExteriorDaylightMode mode) {
  if (mode > kDaylightAuto) return false;
  exteriorDaylightMode_ = mode;
  return true;
}
KvGiToneOperatorParameters::ExteriorDaylightMode KvGiToneOperatorParameters::exteriorDaylightMode()
    const {
  return exteriorDaylightMode_;
}

bool KvGiToneOperatorParameters::operator==(const KvGiToneOperatorParameters& other) const {
  return option1_ == other.option1_ && option2_ == other.option2_ && option3_ == other.option3_ &&
         colour_ == other.colour_ && option4_ == other.option4_ &&
         brightness_ == other.brightness_ && level2_ == other.level2_ && level3_ == other.level3_ &&
         exteriorDaylightMode_ == other.exteriorDaylightMode_;
}

KvGiToneOperatorParameters& KvGiToneOperatorParameters::operator=(
    const KvGiToneOperatorParameters& other) {
  option1_ = other.option1_;
  option2_ = other.option2_;
  option3_ = other.option3_;
  colour_ = other.colour_;
  option4_ = other.option4_;
  brightness_ = other.brightness_;
  level2_ = other.level2_;
  level3_ = other.level3_;
  exteriorDaylightMode_ = other.exteriorDaylightMode_;
  return *this;
}

KvGiPhotographicExposureParameters::KvGiPhotographicExposureParameters(
    const KvGiPhotographicExposureParameters& other)
    : KvGiToneOperatorParameters(other),
      exposure_(other.exposure_),
      temperature_(other.temperature_) {}

bool KvGiPhotographicExposureParameters::setBrightness(double brightness) {
  if (!KvGiToneOperatorParameters::setBrightness(brightness)) return false;
  return setExposure(kvgiBrightnessToExposure(brightness));
}

bool KvGiPhotographicExposureParameters::setExposure(double exposure) {
  if (!inRange(exposure, -6.0, 21.0)) return false;
  exposure_ = exposure;
  return true;
}
double KvGiPhotographicExposureParameters::exposure() const { return exposure_; }

bool KvGiPhotographicExposureParameters::setTemperature(double temperature) {
  if (!inRange(temperature, 1000.0, 20000.0)) return false;
  temperature_ = temperature;
  return true;
}
double KvGiPhotographicExposureParameters::temperature() const { return temperature_; }

bool KvGiPhotographicExposureParameters::operator==(
    const KvGiPhotographicExposureParameters& other) const {
  return KvGiToneOperatorParameters::operator==(other) && exposure_ == other.exposure_ &&
         temperature_ == other.temperature_;
}

KvGiPhotographicExposureParameters& KvGiPhotographicExposureParameters::operator=(
    const KvGiPhotographicExposureParameters& other) {
  KvGiToneOperatorParameters::operator=(other);
  exposure_ = other.exposure_;
  temperature_ = other.temperature_;
  return *this;
}

const KvGiPhotographicExposureParameters* kvgiPhotographicParameters(
    const KvGiToneOperatorParameters* parameters) {
  return dynamic_cast<const KvGiPhotographicExposureParameters*>(parameters);
}

KvGiPhotographicExposureParameters* kvgiPhotographicParameters(
    KvGiToneOperatorParameters* parameters) {
  return dynamic_cast<KvGiPhotographicExposureParameters*>(parameters);
}

bool kvgiSameToneOperatorParameters(const KvGiToneOperatorParameters& a,
                                    const KvGiToneOperatorParameters& b) {
  const KvGiPhotographicExposureParameters* pa = kvgiPhotographicParameters(&a);
  const KvGiPhotographicExposureParameters* pb = kvgiPhotographicParameters(&b);
  if (pa && pb) return *pa == *pb;
  if (pa || pb) return false;
  return a == b;
}

void kvgiCopyToneOperatorParameters(KvGiToneOperatorParameters& target,
                                    const KvGiToneOperatorParameters& source) {
  KvGiPhotographicExposureParameters* photographicTarget = kvgiPhotographicParameters(&target);
  const KvGiPhotographicExposureParameters* photographicSource =
      kvgiPhotographicParameters(&source);
  if (photographicTarget && photographicSource)
    *photographicTarget = *photographicSource;
  else
    target = source;
}

#include "KvGiMaterialTraitsTaker.h"

#include <utility>

#include "KvError.h"

KvGiMaterialChannelMap& KvGiMaterialTraitsData::channelMap(int32_t index) {
  return const_cast<KvGiMaterialChannelMap&>(std::as_const(*this).channelMap(index));
}

const KvGiMaterialChannelMap& KvGiMaterialTraitsData::channelMap(int32_t index) const {
  switch (index) {
    case 0:
      return diffuseMap;
    case 1:
      return specularMap;
    case 2:
      return reflectionMap;
    case 3:
      return opacityMap;
    case 4:
      return bumpMap;
    case 5:
      return refractionMap;
    case 6:
      return normalMap;
    case 7:
      return furtherMapA;
    default:
      kvThrowError(eInvalidIndex);
  }
}

void KvGiMaterialTraitsTaker::getAmbient(KvGiMaterialColor& color) const {
  color = data_.ambientColor;
}
void KvGiMaterialTraitsTaker::getDiffuse(KvGiMaterialColor& color,
                                         KvGiMaterialChannelMap& map) const {
  color = data_.diffuseColor;
  map = data_.diffuseMap;
}
void KvGiMaterialTraitsTaker::getSpecular(KvGiMaterialColor& color, KvGiMaterialChannelMap& map,
                                          double& gloss) const {
  color = data_.specularColor;
  map = data_.specularMap;
  gloss = data_.specularGloss;
}
void KvGiMaterialTraitsTaker::getReflection(KvGiMaterialChannelMap& map) const {
  map = data_.reflectionMap;
}
void KvGiMaterialTraitsTaker::getOpacity(double& percentage, KvGiMaterialChannelMap& map) const {
  percentage = data_.opacityPercentage;
  map = data_.opacityMap;
}
void KvGiMaterialTraitsTaker::getBump(KvGiMaterialChannelMap& map) const { map = data_.bumpMap; }
void KvGiMaterialTraitsTaker::getRefraction(double& index, KvGiMaterialChannelMap& map) const {
  index = data_.refractionIndex;
  map = data_.refractionMap;
}
double KvGiMaterialTraitsTaker::getTranslucence() const { return data_.translucence; }
double KvGiMaterialTraitsTaker::getSelfIllumination() const { return data_.selfIllumination; }
double KvGiMaterialTraitsTaker::getReflectivity() const { return data_.reflectivity; }
KvGiMaterialTraits::IlluminationModel KvGiMaterialTraitsTaker::getIlluminationModel() const {
  return IlluminationModel(data_.illuminationModel);
}
KvGiMaterialTraits::ChannelFlags KvGiMaterialTraitsTaker::getChannelFlags() const {
  return ChannelFlags(int32_t(data_.channelFlags));
}
KvGiMaterialTraits::Mode KvGiMaterialTraitsTaker::getMode() const { return Mode(data_.mode); }

void KvGiMaterialTraitsTaker::assignAmbient(const KvGiMaterialColor& color) {
  data_.ambientColor = color;
}
void KvGiMaterialTraitsTaker::assignDiffuse(const KvGiMaterialColor& color,
                                            const KvGiMaterialChannelMap& map) {
  data_.diffuseColor = color;
  data_.diffuseMap = map;
}
void KvGiMaterialTraitsTaker::assignSpecular(const KvGiMaterialColor& color,
                                             const KvGiMaterialChannelMap& map, double gloss) {
  data_.specularColor = color;
  data_.specularMap = map;
  data_.specularGloss = gloss;
}
void KvGiMaterialTraitsTaker::assignReflection(const KvGiMaterialChannelMap& map) {
  data_.reflectionMap = map;
}
void KvGiMaterialTraitsTaker::assignOpacity(double percentage, const KvGiMaterialChannelMap& map) {
  data_.opacityPercentage = percentage;
  data_.opacityMap = map;
}
void KvGiMaterialTraitsTaker::assignBump(const KvGiMaterialChannelMap& map) { data_.bumpMap = map; }
void KvGiMaterialTraitsTaker::assignRefraction(double index, const KvGiMaterialChannelMap& map) {
  data_.refractionIndex = index;
  data_.refractionMap = map;
}
void KvGiMaterialTraitsTaker::assignTranslucence(double value) { data_.translucence = value; }
void KvGiMaterialTraitsTaker::assignSelfIllumination(double value) {
  data_.selfIllumination = value;
}
void KvGiMaterialTraitsTaker::assignReflectivity(double value) { data_.reflectivity = value; }
void KvGiMaterialTraitsTaker::assignIlluminationModel(IlluminationModel model) {
  data_.illuminationModel = model;
}
void KvGiMaterialTraitsTaker::assignChannelFlags(ChannelFlags flags) {
  data_.channelFlags = uint32_t(int32_t(flags));
}
void KvGiMaterialTraitsTaker::assignMode(Mode mode) { data_.mode = mode; }

void KvGiMaterialTraitsTaker::assignColorBleedScale(double scale) { data_.colorBleedScale = scale; }
double KvGiMaterialTraitsTaker::getColorBleedScale() const { return data_.colorBleedScale; }
void KvGiMaterialTraitsTaker::assignIndirectBumpScale(double scale) {
  data_.indirectBumpScale = scale;
}
double KvGiMaterialTraitsTaker::getIndirectBumpScale() const { return data_.indirectBumpScale; }
void KvGiMaterialTraitsTaker::assignReflectanceScale(double scale) {
  data_.reflectanceScale = scale;
}
double KvGiMaterialTraitsTaker::getReflectanceScale() const { return data_.reflectanceScale; }
void KvGiMaterialTraitsTaker::assignTransmittanceScale(double scale) {
  data_.transmittanceScale = scale;
}
double KvGiMaterialTraitsTaker::getTransmittanceScale() const { return data_.transmittanceScale; }
void KvGiMaterialTraitsTaker::assignTwoSided(bool twoSided) { data_.twoSided = twoSided; }
bool KvGiMaterialTraitsTaker::getTwoSided() const { return data_.twoSided; }
void KvGiMaterialTraitsTaker::assignLuminanceMode(LuminanceMode mode) {
  data_.luminanceMode = mode;
}
KvGiMaterialTraits::LuminanceMode KvGiMaterialTraitsTaker::getLuminanceMode() const {
  return LuminanceMode(data_.luminanceMode);
}
void KvGiMaterialTraitsTaker::assignLuminance(double luminance) { data_.luminance = luminance; }
double KvGiMaterialTraitsTaker::getLuminance() const { return data_.luminance; }
void KvGiMaterialTraitsTaker::assignNormalMap(const KvGiMaterialChannelMap& map, int32_t method,
                                              double strength) {
  data_.normalMap = map;
  data_.normalMapMethod = method;
  data_.normalMapStrength = strength;
}
void KvGiMaterialTraitsTaker::getNormalMap(KvGiMaterialChannelMap& map, int32_t& method,
                                           double& strength) const {
  map = data_.normalMap;
  method = data_.normalMapMethod;
  strength = data_.normalMapStrength;
}
void KvGiMaterialTraitsTaker::assignGlobalIllumination(GlobalIlluminationMode mode) {
  data_.globalIllumination = mode;
}
KvGiMaterialTraits::GlobalIlluminationMode KvGiMaterialTraitsTaker::getGlobalIllumination() const {
  return GlobalIlluminationMode(data_.globalIllumination);
}
void KvGiMaterialTraitsTaker::assignFinalGather(FinalGatherMode mode) { data_.finalGather = mode; }
KvGiMaterialTraits::FinalGatherMode KvGiMaterialTraitsTaker::getFinalGather() const {
  return FinalGatherMode(data_.finalGather);
}
void KvGiMaterialTraitsTaker::assignFurtherColorA(const KvGiMaterialColor& color,
                                                  const KvGiMaterialChannelMap& map) {
  data_.furtherColorA = color;
  data_.furtherMapA = map;
}
void KvGiMaterialTraitsTaker::getFurtherColorA(KvGiMaterialColor& color,
                                               KvGiMaterialChannelMap& map) const {
  color = data_.furtherColorA;
  map = data_.furtherMapA;
}
void KvGiMaterialTraitsTaker::assignFurtherColorB(const KvGiMaterialColor& color) {
  data_.furtherColorB = color;
}
void KvGiMaterialTraitsTaker::getFurtherColorB(KvGiMaterialColor& color) const {
  color = data_.furtherColorB;
}
void KvGiMaterialTraitsTaker::assignFurtherColorC(const KvGiMaterialColor& color) {
  data_.furtherColorC = color;
}
void KvGiMaterialTraitsTaker::getFurtherColorC(KvGiMaterialColor& color) const {
  color = data_.furtherColorC;
}
void KvGiMaterialTraitsTaker::assignFurtherColorD(const KvGiMaterialColor& color) {
  data_.furtherColorD = color;
}
void KvGiMaterialTraitsTaker::getFurtherColorD(KvGiMaterialColor& color) const {
  color = data_.furtherColorD;
}
void KvGiMaterialTraitsTaker::assignFurtherColorE(const KvGiMaterialColor& color) {
  data_.furtherColorE = color;
}
void KvGiMaterialTraitsTaker::getFurtherColorE(KvGiMaterialColor& color) const {
  color = data_.furtherColorE;
}
void KvGiMaterialTraitsTaker::assignFurtherRealF(double value) { data_.furtherRealF = value; }
void KvGiMaterialTraitsTaker::getFurtherRealF(double& value) const { value = data_.furtherRealF; }
void KvGiMaterialTraitsTaker::assignFurtherIntegerG(int32_t value) {
  data_.furtherIntegerG = value;
}
int32_t KvGiMaterialTraitsTaker::getFurtherIntegerG() const { return data_.furtherIntegerG; }
void KvGiMaterialTraitsTaker::assignFurtherRealsH(double h1, double h2) {
  data_.furtherRealH1 = h1;
  data_.furtherRealH2 = h2;
}
double KvGiMaterialTraitsTaker::getFurtherRealsH(double& h2) const {
  h2 = data_.furtherRealH2;
  return data_.furtherRealH1;
}
void KvGiMaterialTraitsTaker::assignFurtherRealI(double value) { data_.furtherRealI = value; }
double KvGiMaterialTraitsTaker::getFurtherRealI() const { return data_.furtherRealI; }

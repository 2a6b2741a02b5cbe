// The material traits that record what a material applies to them and answer it back: how a
// material's properties are read without a renderer (to copy a material into another drawing,
// or to keep what a drawn material said). Its class is KvGiMaterialTraits; counting references
// does nothing, so a taker lives on the stack or inside its owner.
#ifndef KV_GI_MATERIAL_TRAITS_TAKER_H
#define KV_GI_MATERIAL_TRAITS_TAKER_H

#include <cstdint>

#include "KvGiMaterialItems.h"
#include "KvGiMaterialTraits.h"

class KvGiMaterialTraitsTaker : public KvGiMaterialTraits {
 public:
  KvGiMaterialTraitsTaker() = default;

  void addReference() const override {}
  void release() const override {}
  int32_t referenceCount() const override { return 1; }

  // What was set is what is got: nothing is checked or converted.
  void getAmbient(KvGiMaterialColor& color) const override;
  void getDiffuse(KvGiMaterialColor& color, KvGiMaterialChannelMap& map) const override;
  void getSpecular(KvGiMaterialColor& color, KvGiMaterialChannelMap& map,
                   double& gloss) const override;
  void getReflection(KvGiMaterialChannelMap& map) const override;
  void getOpacity(double& percentage, KvGiMaterialChannelMap& map) const override;
  void getBump(KvGiMaterialChannelMap& map) const override;
  void getRefraction(double& index, KvGiMaterialChannelMap& map) const override;
  double getTranslucence() const override;
  double getSelfIllumination() const override;
  double getReflectivity() const override;
  IlluminationModel getIlluminationModel() const override;
  ChannelFlags getChannelFlags() const override;
  Mode getMode() const override;

  void assignAmbient(const KvGiMaterialColor& color) override;
  void assignDiffuse(const KvGiMaterialColor& color, const KvGiMaterialChannelMap& map) override;
  void assignSpecular(const KvGiMaterialColor& color, const KvGiMaterialChannelMap& map,
                      double gloss) override;
  void assignReflection(const KvGiMaterialChannelMap& map) override;
  void assignOpacity(double percentage, const KvGiMaterialChannelMap& map) override;
  void assignBump(const KvGiMaterialChannelMap& map) override;
  void assignRefraction(double index, const KvGiMaterialChannelMap& map) override;
  void assignTranslucence(double value) override;
  void assignSelfIllumination(double value) override;
  void assignReflectivity(double value) override;
  void assignIlluminationModel(IlluminationModel model) override;
  void assignChannelFlags(ChannelFlags flags) override;
  void assignMode(Mode mode) override;

  void assignColorBleedScale(double scale) override;
  double getColorBleedScale() const override;
  void assignIndirectBumpScale(double scale) override;
  double getIndirectBumpScale() const override;
  void assignReflectanceScale(double scale) override;
  double getReflectanceScale() const override;
  void assignTransmittanceScale(double scale) override;
  double getTransmittanceScale() const override;
  void assignTwoSided(bool twoSided) override;
  bool getTwoSided() const override;
  void assignLuminanceMode(LuminanceMode mode) override;
  LuminanceMode getLuminanceMode() const override;
  void assignLuminance(double luminance) override;
  double getLuminance() const override;
  void assignNormalMap(const KvGiMaterialChannelMap& map, int32_t method, double strength) override;
  void getNormalMap(KvGiMaterialChannelMap& map, int32_t& method, double& strength) const override;
  void assignGlobalIllumination(GlobalIlluminationMode mode) override;
  GlobalIlluminationMode getGlobalIllumination() const override;
  void assignFinalGather(FinalGatherMode mode) override;
  // Whether a material made from these traits is anonymous; the traits interface has no setter.
  void assignAnonymous(bool anonymous) { data_.anonymous = anonymous; }
  bool getAnonymous() const { return data_.anonymous; }
  FinalGatherMode getFinalGather() const override;
  void assignFurtherColorA(const KvGiMaterialColor& color,
                           const KvGiMaterialChannelMap& map) override;
  void getFurtherColorA(KvGiMaterialColor& color, KvGiMaterialChannelMap& map) const override;
  void assignFurtherColorB(const KvGiMaterialColor& color) override;
  void getFurtherColorB(KvGiMaterialColor& color) const override;
  void assignFurtherColorC(const KvGiMaterialColor& color) override;
  void getFurtherColorC(KvGiMaterialColor& color) const override;
  void assignFurtherColorD(const KvGiMaterialColor& color) override;
  void getFurtherColorD(KvGiMaterialColor& color) const override;
  void assignFurtherColorE(const KvGiMaterialColor& color) override;
  void getFurtherColorE(KvGiMaterialColor& color) const override;
  void assignFurtherRealF(double value) override;
  void getFurtherRealF(double& value) const override;
  void assignFurtherIntegerG(int32_t value) override;
  int32_t getFurtherIntegerG() const override;
  void assignFurtherRealsH(double h1, double h2) override;
  double getFurtherRealsH(double& h2) const override;
  void assignFurtherRealI(double value) override;
  double getFurtherRealI() const override;

  // The record, starting from the defaults.
  KvGiMaterialTraitsData& data() { return data_; }
  const KvGiMaterialTraitsData& data() const { return data_; }

 private:
  KvGiMaterialTraitsData data_;
};

#endif  // KV_GI_MATERIAL_TRAITS_TAKER_H

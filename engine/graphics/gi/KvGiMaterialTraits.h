// The traits a material sets on itself when it is drawn or copied: one setter per property, and
// the getters that answer what was set. Colour properties travel as KvGiMaterialColor, texture
// maps as KvGiMaterialChannelMap (sharing their texture). Operations in their slot order.
#ifndef KV_GI_MATERIAL_TRAITS_H
#define KV_GI_MATERIAL_TRAITS_H

#include <cstdint>

#include "KvGiMaterialChannelMap.h"
#include "KvGiMaterialColor.h"
#include "KvGiSubEntityTraits.h"
#include "KvRxClass.h"

class KvGiMaterialTraits : public KvGiDrawableTraits {
  KV_RX_DECLARE_MEMBERS(KvGiMaterialTraits)
 public:
  // The enumerated properties: 32-bit values that pass through unchanged.
  enum IlluminationModel : int32_t {};
  enum ChannelFlags : int32_t {};
  enum Mode : int32_t {};
  enum LuminanceMode : int32_t {};
  enum GlobalIlluminationMode : int32_t {};
  enum FinalGatherMode : int32_t {};

  virtual void getAmbient(KvGiMaterialColor& color) const = 0;
  virtual void getDiffuse(KvGiMaterialColor& color, KvGiMaterialChannelMap& map) const = 0;
  virtual void getSpecular(KvGiMaterialColor& color, KvGiMaterialChannelMap& map,
                           double& gloss) const = 0;
  virtual void getReflection(KvGiMaterialChannelMap& map) const = 0;
  virtual void getOpacity(double& percentage, KvGiMaterialChannelMap& map) const = 0;
  virtual void getBump(KvGiMaterialChannelMap& map) const = 0;
  virtual void getRefraction(double& index, KvGiMaterialChannelMap& map) const = 0;
  virtual double getTranslucence() const = 0;
  virtual double getSelfIllumination() const = 0;
  virtual double getReflectivity() const = 0;
  virtual IlluminationModel getIlluminationModel() const = 0;
  virtual ChannelFlags getChannelFlags() const = 0;
  virtual Mode getMode() const = 0;

  virtual void assignAmbient(const KvGiMaterialColor& color) = 0;
  virtual void assignDiffuse(const KvGiMaterialColor& color, const KvGiMaterialChannelMap& map) = 0;
  virtual void assignSpecular(const KvGiMaterialColor& color, const KvGiMaterialChannelMap& map,
                              double gloss) = 0;
  virtual void assignReflection(const KvGiMaterialChannelMap& map) = 0;
  virtual void assignOpacity(double percentage, const KvGiMaterialChannelMap& map) = 0;
  virtual void assignBump(const KvGiMaterialChannelMap& map) = 0;
  virtual void assignRefraction(double index, const KvGiMaterialChannelMap& map) = 0;
  virtual void assignTranslucence(double value) = 0;
  virtual void assignSelfIllumination(double value) = 0;
  virtual void assignReflectivity(double value) = 0;
  virtual void assignIlluminationModel(IlluminationModel model) = 0;
  virtual void assignChannelFlags(ChannelFlags flags) = 0;
  virtual void assignMode(Mode mode) = 0;

  virtual void assignColorBleedScale(double scale) = 0;
  virtual double getColorBleedScale() const = 0;
  virtual void assignIndirectBumpScale(double scale) = 0;
  virtual double getIndirectBumpScale() const = 0;
  virtual void assignReflectanceScale(double scale) = 0;
  virtual double getReflectanceScale() const = 0;
  virtual void assignTransmittanceScale(double scale) = 0;
  virtual double getTransmittanceScale() const = 0;
  virtual void assignTwoSided(bool twoSided) = 0;
  virtual bool getTwoSided() const = 0;
  virtual void assignLuminanceMode(LuminanceMode mode) = 0;
  virtual LuminanceMode getLuminanceMode() const = 0;
  virtual void assignLuminance(double luminance) = 0;
  virtual double getLuminance() const = 0;
  virtual void assignNormalMap(const KvGiMaterialChannelMap& map, int32_t method,
                               double strength) = 0;
  virtual void getNormalMap(KvGiMaterialChannelMap& map, int32_t& method,
                            double& strength) const = 0;
  virtual void assignGlobalIllumination(GlobalIlluminationMode mode) = 0;
  virtual GlobalIlluminationMode getGlobalIllumination() const = 0;
  virtual void assignFinalGather(FinalGatherMode mode) = 0;
  virtual FinalGatherMode getFinalGather() const = 0;
  // Further properties of newer materials, kept and answered as they are set.
  virtual void assignFurtherColorA(const KvGiMaterialColor& color,
                                   const KvGiMaterialChannelMap& map) = 0;
  virtual void getFurtherColorA(KvGiMaterialColor& color, KvGiMaterialChannelMap& map) const = 0;
  virtual void assignFurtherColorB(const KvGiMaterialColor& color) = 0;
  virtual void getFurtherColorB(KvGiMaterialColor& color) const = 0;
  virtual void assignFurtherColorC(const KvGiMaterialColor& color) = 0;
  virtual void getFurtherColorC(KvGiMaterialColor& color) const = 0;
  virtual void assignFurtherColorD(const KvGiMaterialColor& color) = 0;
  virtual void getFurtherColorD(KvGiMaterialColor& color) const = 0;
  virtual void assignFurtherColorE(const KvGiMaterialColor& color) = 0;
  virtual void getFurtherColorE(KvGiMaterialColor& color) const = 0;
  virtual void assignFurtherRealF(double value) = 0;
  virtual void getFurtherRealF(double& value) const = 0;
  virtual void assignFurtherIntegerG(int32_t value) = 0;
  virtual int32_t getFurtherIntegerG() const = 0;
  virtual void assignFurtherRealsH(double h1, double h2) = 0;
  // H1; H2 goes to the argument.
  virtual double getFurtherRealsH(double& h2) const = 0;
  virtual void assignFurtherRealI(double value) = 0;
  virtual double getFurtherRealI() const = 0;
};

#endif  // KV_GI_MATERIAL_TRAITS_H

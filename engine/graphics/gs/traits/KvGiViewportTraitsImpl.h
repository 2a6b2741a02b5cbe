#ifndef KV_GI_VIEWPORT_TRAITS_IMPL_H
#define KV_GI_VIEWPORT_TRAITS_IMPL_H

#include <cstdint>

#include "KvCmEntityColor.h"
#include "KvGeVector3d.h"
#include "KvGiDummySubEntityTraits.h"
#include "KvGiShadowParameters.h"
#include "KvGiToneOperatorParameters.h"
#include "KvGiViewportTraits.h"
#include "KvGiVisualStyle.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

// What a viewport drawable says about how its view is lit and rendered. The viewport properties
// keep a copy and compare a fresh traits pass against it to learn whether the view changed.
struct KvGiViewportTraitsData {
  KvGiObjectId backgroundId = nullptr;
  bool defaultLightingOn = false;
  KvGiViewportTraits::DefaultLightingType defaultLightingType =
      KvGiViewportTraits::kOneDistantLight;
  KvGeVector3d defaultLightDirection{0.0, 0.0, 1.0};
  double defaultLightIntensity = 0.5;
  KvCmEntityColor defaultLightColor{0xC2FFFFFFu};
  KvGiShadowParameters defaultLightShadowParameters;
  KvCmEntityColor ambientLightColor{0xC2000000u};
  double brightness = 50.0;
  double contrast = 50.0;
  KvGiObjectId renderEnvironmentId = nullptr;
  KvGiObjectId renderSettingsId = nullptr;
  KvGiObjectId visualStyleId = nullptr;
  // Shared between copies of the record, never null once the record is initialised.
  KvSmartPtr<KvGiToneOperatorParameters> toneOperatorParameters;
  // The sun the viewport lights its view with; null for none.
  KvGiObjectId sunId = nullptr;
};

// The default light casts no shadow until a viewport says otherwise.
KvGiShadowParameters kvgiViewportDefaultShadowParameters();

// Writes the defaults, with a new plain tone-operator object made through its class (raises
// eNotInitializedYet while that class is not registered).
void initViewportTraitsData(KvGiViewportTraitsData& data);
// Every field; the tone-operator object is shared, not duplicated.
void copyViewportTraitsData(KvGiViewportTraitsData& destination,
                            const KvGiViewportTraitsData& source);
// Ids (the sun's too) and colours exactly, the light direction within the default geometric
// tolerance, the intensity, brightness and contrast within 1e-10, tone operators by kind. The
// default light's shadow settings take no part: they do not change what the view shows without a
// light list.
bool equalViewportTraitsData(const KvGiViewportTraitsData& a, const KvGiViewportTraitsData& b);

// Asked for KvGiSubEntityTraits, it answers with sub-entity traits that take nothing but the
// visual style, which lands in the record: a viewport entity's ordinary attribute step runs
// against it harmlessly.
class KvGiViewportTraitsImpl : public KvGiViewportTraits {
  KV_RX_DECLARE_MEMBERS(KvGiViewportTraitsImpl)
 public:
  KvGiViewportTraitsImpl();
  KvGiViewportTraitsImpl(const KvGiViewportTraitsImpl&) = delete;
  KvGiViewportTraitsImpl& operator=(const KvGiViewportTraitsImpl&) = delete;

  // What a viewport drawable calls during its traits pass.
  void setVisualStyle(KvGiObjectId visualStyle) override { assignVisualStyle(visualStyle); }
  void setSun(KvGiObjectId sun) override { data_.sunId = sun; }
  void setBackground(KvGiObjectId background) override { assignBackgroundId(background); }
  void setDefaultLightingOn(bool on) override { assignDefaultLightingOn(on); }
  void setDefaultLightingType(DefaultLightingType type) override {
    assignDefaultLightingType(type);
  }
  void setAmbientLightColor(const KvCmEntityColor& color) override {
    assignAmbientLightColor(color);
  }
  void setBrightness(double brightness) override { assignBrightness(brightness); }
  void setContrast(double contrast) override { assignContrast(contrast); }
  void setRenderEnvironment(KvGiObjectId renderEnvironment) override {
    assignRenderEnvironmentId(renderEnvironment);
  }
  void setRenderSettings(KvGiObjectId renderSettings) override {
    assignRenderSettingsId(renderSettings);
  }
  void setToneOperatorParameters(const KvGiToneOperatorParameters& parameters) override {
    assignToneOperatorParameters(parameters);
  }

  virtual void assignVisualStyle(KvGiObjectId visualStyle) { data_.visualStyleId = visualStyle; }
  virtual KvGiObjectId getVisualStyle() const { return data_.visualStyleId; }
  virtual bool defaultLightingOn() const { return data_.defaultLightingOn; }
  virtual void assignDefaultLightingOn(bool on) { data_.defaultLightingOn = on; }
  virtual DefaultLightingType defaultLightingType() const { return data_.defaultLightingType; }
  virtual void assignDefaultLightingType(DefaultLightingType type) {
    data_.defaultLightingType = type;
  }
  virtual void getDefaultLightDirection(KvGeVector3d& direction) const {
    direction = data_.defaultLightDirection;
  }
  virtual void assignDefaultLightDirection(const KvGeVector3d& direction) {
    data_.defaultLightDirection = direction;
  }
  virtual double getDefaultLightIntensity() const { return data_.defaultLightIntensity; }
  virtual void assignDefaultLightIntensity(double intensity) {
    data_.defaultLightIntensity = intensity;
  }
  virtual void getDefaultLightColor(KvCmEntityColor& color) const {
    color = data_.defaultLightColor;
  }
  virtual void assignDefaultLightColor(const KvCmEntityColor& color) {
    data_.defaultLightColor = color;
  }
  virtual void getDefaultLightShadowParameters(KvGiShadowParameters& parameters) const {
    parameters = data_.defaultLightShadowParameters;
  }
  virtual void assignDefaultLightShadowParameters(const KvGiShadowParameters& parameters) {
    data_.defaultLightShadowParameters = parameters;
  }
  virtual void assignAmbientLightColor(const KvCmEntityColor& color) {
    data_.ambientLightColor = color;
  }
  virtual void getAmbientLightColor(KvCmEntityColor& color) const {
    color = data_.ambientLightColor;
  }
  virtual void assignContrast(double contrast) { data_.contrast = contrast; }
  virtual double getContrast() const { return data_.contrast; }
  virtual void assignBrightness(double brightness) { data_.brightness = brightness; }
  virtual double getBrightness() const { return data_.brightness; }
  virtual void assignBackgroundId(KvGiObjectId id) { data_.backgroundId = id; }
  virtual KvGiObjectId getBackgroundId() const { return data_.backgroundId; }
  virtual void assignRenderEnvironmentId(KvGiObjectId id) { data_.renderEnvironmentId = id; }
  virtual KvGiObjectId getRenderEnvironmentId() const { return data_.renderEnvironmentId; }
  virtual void assignRenderSettingsId(KvGiObjectId id) { data_.renderSettingsId = id; }
  virtual KvGiObjectId getRenderSettingsId() const { return data_.renderSettingsId; }
  // The stored object changes kind with the parameters given (photographic or plain, made
  // through its class) and then takes every member both kinds share, or all of them.
  virtual void assignToneOperatorParameters(const KvGiToneOperatorParameters& parameters);
  // Every member when both sides are photographic, the plain members otherwise.
  virtual void getToneOperatorParameters(KvGiToneOperatorParameters& parameters) const;

  const KvGiViewportTraitsData& data() const { return data_; }

 private:
  // Counted through its owner, so a reference to it keeps the owner alive.
  class SubEntityFace final : public KvGiDummySubEntityTraits {
   public:
    explicit SubEntityFace(KvGiViewportTraitsImpl& owner) : owner_(owner) {}
    void assignVisualStyle(KvGiObjectId visualStyle) override {
      owner_.assignVisualStyle(visualStyle);
    }
    KvGiObjectId getVisualStyle() const override { return owner_.getVisualStyle(); }
    void addReference() const override { owner_.addReference(); }
    void release() const override { owner_.release(); }
    int32_t referenceCount() const override { return owner_.referenceCount(); }

   private:
    KvGiViewportTraitsImpl& owner_;
  };

  KvGiViewportTraitsData data_;
  SubEntityFace subEntityFace_{*this};
};

// Carries the visual style a visual-style drawable hands over for the length of one traits
// pass; it holds no reference, so the style must outlive the pass.
class KvGiVisualStyleTraitsImpl : public KvGiVisualStyleTraits {
  KV_RX_DECLARE_MEMBERS(KvGiVisualStyleTraitsImpl)
 public:
  // Through the registered class: eNotInitializedYet while it is not registered,
  // NotThatKindOfClass when the class makes something else.
  static KvSmartPtr<KvGiVisualStyleTraitsImpl> createInstance();

  void setVisualStyle(const KvGiVisualStyle& style) override { assignVisualStyle(&style); }

  virtual void assignVisualStyle(const KvGiVisualStyle* style) { visualStyle_ = style; }
  virtual const KvGiVisualStyle* getVisualStyle() const { return visualStyle_; }

 private:
  const KvGiVisualStyle* visualStyle_ = nullptr;
};

#endif  // KV_GI_VIEWPORT_TRAITS_IMPL_H

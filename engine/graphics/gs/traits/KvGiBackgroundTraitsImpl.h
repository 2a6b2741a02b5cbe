#ifndef KV_GI_BACKGROUND_TRAITS_IMPL_H
#define KV_GI_BACKGROUND_TRAITS_IMPL_H

#include <cstdint>

#include "KvCmEntityColor.h"
#include "KvGiRenderTraits.h"
#include "KvGiSkyParameters.h"
#include "KvRxClass.h"
#include "KvString.h"

// The drawable kinds of the backgrounds, the first field of every background record.
inline constexpr int32_t kKvGiSolidBackgroundKind = 5;
inline constexpr int32_t kKvGiGradientBackgroundKind = 6;
inline constexpr int32_t kKvGiImageBackgroundKind = 7;
inline constexpr int32_t kKvGiGroundPlaneBackgroundKind = 8;
inline constexpr int32_t kKvGiSkyBackgroundKind = 11;
inline constexpr int32_t kKvGiIBLBackgroundKind = 12;

// A new colour of a background record: true colour black.
inline constexpr KvCmEntityColor kKvGiTraitsBlack{0xC2000000u};

struct KvGiSolidBackgroundTraitsData {
  int32_t kind = kKvGiSolidBackgroundKind;
  KvCmEntityColor color = kKvGiTraitsBlack;
};

struct KvGiGradientBackgroundTraitsData {
  int32_t kind = kKvGiGradientBackgroundKind;
  KvCmEntityColor colorTop = kKvGiTraitsBlack;
  KvCmEntityColor colorMiddle = kKvGiTraitsBlack;
  KvCmEntityColor colorBottom = kKvGiTraitsBlack;
  double horizon = 0.0;
  double height = 0.0;
  // Degrees.
  double rotation = 0.0;
};

struct KvGiImageBackgroundTraitsData {
  int32_t kind = kKvGiImageBackgroundKind;
  KvString imageFileName;
  bool fitToScreen = false;
  bool maintainAspectRatio = false;
  bool useTiling = false;
  double xOffset = 0.0;
  double yOffset = 0.0;
  double xScale = 0.0;
  double yScale = 0.0;
};

struct KvGiGroundPlaneBackgroundTraitsData {
  int32_t kind = kKvGiGroundPlaneBackgroundKind;
  KvCmEntityColor colorSkyZenith = kKvGiTraitsBlack;
  KvCmEntityColor colorSkyHorizon = kKvGiTraitsBlack;
  KvCmEntityColor colorUndergroundHorizon = kKvGiTraitsBlack;
  KvCmEntityColor colorUndergroundAzimuth = kKvGiTraitsBlack;
  KvCmEntityColor colorGroundPlaneNear = kKvGiTraitsBlack;
  KvCmEntityColor colorGroundPlaneFar = kKvGiTraitsBlack;
};

// Sky parameters with every member zero and both colours true colour black: a sky background
// says nothing until its drawable fills it.
KvGiSkyParameters kvgiZeroSkyParameters();

struct KvGiSkyBackgroundTraitsData {
  int32_t kind = kKvGiSkyBackgroundKind;
  KvGiSkyParameters skyParameters = kvgiZeroSkyParameters();
};

struct KvGiIBLBackgroundTraitsData {
  int32_t kind = kKvGiIBLBackgroundKind;
  bool enable = false;
  KvString iblImageName;
  double rotation = 0.0;
  bool displayImage = false;
  KvGiObjectId secondaryBackground = nullptr;
};

// The one initialiser of each record, kind included; the background properties use them for the
// copies they keep.
void kvgiInitTraitsData(KvGiSolidBackgroundTraitsData& data);
void kvgiInitTraitsData(KvGiGradientBackgroundTraitsData& data);
void kvgiInitTraitsData(KvGiImageBackgroundTraitsData& data);
void kvgiInitTraitsData(KvGiGroundPlaneBackgroundTraitsData& data);
void kvgiInitTraitsData(KvGiSkyBackgroundTraitsData& data);
void kvgiInitTraitsData(KvGiIBLBackgroundTraitsData& data);

// Each class's createInstance makes one through the registered class: eNotInitializedYet while
// it is not registered, NotThatKindOfClass when the class makes something else.

// Holds one record behind a traits interface; the record starts with its initialiser's values.
// The render-settings holders are built on it too.
template <class Interface, class Data>
class KvGiBackgroundTraitsImpl : public Interface {
 public:
  using DataType = Data;
  const Data& data() const { return data_; }
  Data& data() { return data_; }

 protected:
  KvGiBackgroundTraitsImpl() { kvgiInitTraitsData(data_); }
  Data data_;
};

class KvGiSolidBackgroundTraitsImpl
    : public KvGiBackgroundTraitsImpl<KvGiSolidBackgroundTraits, KvGiSolidBackgroundTraitsData> {
  KV_RX_DECLARE_MEMBERS(KvGiSolidBackgroundTraitsImpl)
 public:
  static KvSmartPtr<KvGiSolidBackgroundTraitsImpl> createInstance();

  void setColorSolid(const KvCmEntityColor& color) override { assignColor(color); }

  virtual void assignColor(const KvCmEntityColor& color) { data_.color = color; }
  virtual void getColor(KvCmEntityColor& color) const { color = data_.color; }
};

class KvGiGradientBackgroundTraitsImpl
    : public KvGiBackgroundTraitsImpl<KvGiGradientBackgroundTraits,
                                      KvGiGradientBackgroundTraitsData> {
  KV_RX_DECLARE_MEMBERS(KvGiGradientBackgroundTraitsImpl)
 public:
  static KvSmartPtr<KvGiGradientBackgroundTraitsImpl> createInstance();

  void setColorTop(const KvCmEntityColor& color) override { assignColorTop(color); }
  void setColorMiddle(const KvCmEntityColor& color) override { assignColorMiddle(color); }
  void setColorBottom(const KvCmEntityColor& color) override { assignColorBottom(color); }
  void setHorizon(double horizon) override { assignHorizon(horizon); }
  void setHeight(double height) override { assignHeight(height); }
  void setRotation(double rotation) override { assignRotation(rotation); }

  virtual void assignColorTop(const KvCmEntityColor& color) { data_.colorTop = color; }
  virtual void getColorTop(KvCmEntityColor& color) const { color = data_.colorTop; }
  virtual void assignColorMiddle(const KvCmEntityColor& color) { data_.colorMiddle = color; }
  virtual void getColorMiddle(KvCmEntityColor& color) const { color = data_.colorMiddle; }
  virtual void assignColorBottom(const KvCmEntityColor& color) { data_.colorBottom = color; }
  virtual void getColorBottom(KvCmEntityColor& color) const { color = data_.colorBottom; }
  virtual void assignHorizon(double horizon) { data_.horizon = horizon; }
  virtual double getHorizon() const { return data_.horizon; }
  virtual void assignHeight(double height) { data_.height = height; }
  virtual double getHeight() const { return data_.height; }
  virtual void assignRotation(double rotation) { data_.rotation = rotation; }
  virtual double getRotation() const { return data_.rotation; }
};

class KvGiImageBackgroundTraitsImpl
    : public KvGiBackgroundTraitsImpl<KvGiImageBackgroundTraits, KvGiImageBackgroundTraitsData> {
  KV_RX_DECLARE_MEMBERS(KvGiImageBackgroundTraitsImpl)
 public:
  static KvSmartPtr<KvGiImageBackgroundTraitsImpl> createInstance();

  void setImageFilename(const KvString& fileName) override { assignImageFileName(fileName); }
  void setFitToScreen(bool fit) override { assignFitToScreen(fit); }
  void setMaintainAspectRatio(bool keep) override { assignMaintainAspectRatio(keep); }
  void setUseTiling(bool tiling) override { assignUseTiling(tiling); }
  void setXOffset(double offset) override { assignXOffset(offset); }
  void setYOffset(double offset) override { assignYOffset(offset); }
  void setXScale(double scale) override { assignXScale(scale); }
  void setYScale(double scale) override { assignYScale(scale); }

  virtual void assignImageFileName(const KvString& fileName) { data_.imageFileName = fileName; }
  virtual const KvString& getImageFileName() const { return data_.imageFileName; }
  virtual void assignFitToScreen(bool fit) { data_.fitToScreen = fit; }
  virtual bool fitToScreen() const { return data_.fitToScreen; }
  virtual void assignMaintainAspectRatio(bool keep) { data_.maintainAspectRatio = keep; }
  virtual bool maintainAspectRatio() const { return data_.maintainAspectRatio; }
  virtual void assignUseTiling(bool tiling) { data_.useTiling = tiling; }
  virtual bool useTiling() const { return data_.useTiling; }
  virtual void assignXOffset(double offset) { data_.xOffset = offset; }
  virtual double getXOffset() const { return data_.xOffset; }
  virtual void assignYOffset(double offset) { data_.yOffset = offset; }
  virtual double getYOffset() const { return data_.yOffset; }
  virtual void assignXScale(double scale) { data_.xScale = scale; }
  virtual double getXScale() const { return data_.xScale; }
  virtual void assignYScale(double scale) { data_.yScale = scale; }
  virtual double getYScale() const { return data_.yScale; }
};

class KvGiGroundPlaneBackgroundTraitsImpl
    : public KvGiBackgroundTraitsImpl<KvGiGroundPlaneBackgroundTraits,
                                      KvGiGroundPlaneBackgroundTraitsData> {
  KV_RX_DECLARE_MEMBERS(KvGiGroundPlaneBackgroundTraitsImpl)
 public:
  static KvSmartPtr<KvGiGroundPlaneBackgroundTraitsImpl> createInstance();

  void setColorSkyZenith(const KvCmEntityColor& c) override { assignColorSkyZenith(c); }
  void setColorSkyHorizon(const KvCmEntityColor& c) override { assignColorSkyHorizon(c); }
  void setColorUndergroundHorizon(const KvCmEntityColor& c) override {
    assignColorUndergroundHorizon(c);
  }
  void setColorUndergroundAzimuth(const KvCmEntityColor& c) override {
    assignColorUndergroundAzimuth(c);
  }
  void setColorGroundPlaneNear(const KvCmEntityColor& c) override { assignColorGroundPlaneNear(c); }
  void setColorGroundPlaneFar(const KvCmEntityColor& c) override { assignColorGroundPlaneFar(c); }

  virtual void assignColorSkyZenith(const KvCmEntityColor& c) { data_.colorSkyZenith = c; }
  virtual void getColorSkyZenith(KvCmEntityColor& c) const { c = data_.colorSkyZenith; }
  virtual void assignColorSkyHorizon(const KvCmEntityColor& c) { data_.colorSkyHorizon = c; }
  virtual void getColorSkyHorizon(KvCmEntityColor& c) const { c = data_.colorSkyHorizon; }
  virtual void assignColorUndergroundHorizon(const KvCmEntityColor& c) {
    data_.colorUndergroundHorizon = c;
  }
  virtual void getColorUndergroundHorizon(KvCmEntityColor& c) const {
    c = data_.colorUndergroundHorizon;
  }
  virtual void assignColorUndergroundAzimuth(const KvCmEntityColor& c) {
    data_.colorUndergroundAzimuth = c;
  }
  virtual void getColorUndergroundAzimuth(KvCmEntityColor& c) const {
    c = data_.colorUndergroundAzimuth;
  }
  virtual void assignColorGroundPlaneNear(const KvCmEntityColor& c) {
    data_.colorGroundPlaneNear = c;
  }
  virtual void getColorGroundPlaneNear(KvCmEntityColor& c) const { c = data_.colorGroundPlaneNear; }
  virtual void assignColorGroundPlaneFar(const KvCmEntityColor& c) {
    data_.colorGroundPlaneFar = c;
  }
  virtual void getColorGroundPlaneFar(KvCmEntityColor& c) const { c = data_.colorGroundPlaneFar; }
};

class KvGiSkyBackgroundTraitsImpl
    : public KvGiBackgroundTraitsImpl<KvGiSkyBackgroundTraits, KvGiSkyBackgroundTraitsData> {
  KV_RX_DECLARE_MEMBERS(KvGiSkyBackgroundTraitsImpl)
 public:
  static KvSmartPtr<KvGiSkyBackgroundTraitsImpl> createInstance();

  void setSkyParameters(const KvGiSkyParameters& p) override { assignSkyParameters(p); }

  virtual void assignSkyParameters(const KvGiSkyParameters& p) { data_.skyParameters = p; }
  virtual void getSkyParameters(KvGiSkyParameters& p) const { p = data_.skyParameters; }
};

class KvGiIBLBackgroundTraitsImpl
    : public KvGiBackgroundTraitsImpl<KvGiIBLBackgroundTraits, KvGiIBLBackgroundTraitsData> {
  KV_RX_DECLARE_MEMBERS(KvGiIBLBackgroundTraitsImpl)
 public:
  static KvSmartPtr<KvGiIBLBackgroundTraitsImpl> createInstance();

  void setEnable(bool enabled) override { assignEnable(enabled); }
  void setIBLImageName(const KvString& fileName) override { assignIBLImageName(fileName); }
  void setRotation(double rotation) override { assignRotation(rotation); }
  void setDisplayImage(bool display) override { assignDisplayImage(display); }
  void setSecondaryBackground(KvGiObjectId background) override {
    assignSecondaryBackground(background);
  }

  virtual void assignEnable(bool enabled) { data_.enable = enabled; }
  virtual bool isEnabled() const { return data_.enable; }
  virtual void assignIBLImageName(const KvString& fileName) { data_.iblImageName = fileName; }
  virtual const KvString& getIBLImageName() const { return data_.iblImageName; }
  virtual void assignRotation(double rotation) { data_.rotation = rotation; }
  virtual double getRotation() const { return data_.rotation; }
  virtual void assignDisplayImage(bool display) { data_.displayImage = display; }
  virtual bool displayImage() const { return data_.displayImage; }
  virtual void assignSecondaryBackground(KvGiObjectId background) {
    data_.secondaryBackground = background;
  }
  virtual KvGiObjectId getSecondaryBackground() const { return data_.secondaryBackground; }
};

#endif  // KV_GI_BACKGROUND_TRAITS_IMPL_H

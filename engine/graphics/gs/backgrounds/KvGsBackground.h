// Backgrounds: what draws each kind of background behind a view, made by index through the
// classes the graphics-system module registers.
#ifndef KV_GS_BACKGROUND_H
#define KV_GS_BACKGROUND_H

#include <cstdint>
#include <variant>

#include "KvGePoint3d.h"
#include "KvGiBackgroundTraitsImpl.h"
#include "KvGiRasterImage.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvGiDrawable;
class KvGsBaseVectorizer;
class KvGsPropertiesDirectRenderOutput;

// The record a background was built from; which alternative it holds is the background's kind.
using KvGsBackgroundRecord =
    std::variant<KvGiSolidBackgroundTraitsData, KvGiGradientBackgroundTraitsData,
                 KvGiImageBackgroundTraitsData, KvGiGroundPlaneBackgroundTraitsData,
                 KvGiSkyBackgroundTraitsData, KvGiIBLBackgroundTraitsData>;

// The implementation index (0 solid ... 5 image-based lighting) of a drawable kind; -1 for a
// kind that is not a background.
int32_t kvgsBackgroundIndexOfKind(int32_t drawableKind);

// What a background draws through when it shows another one.
class KvGsNestedBackground {
 public:
  virtual ~KvGsNestedBackground() = default;
  virtual int32_t drawNested(KvGsBaseVectorizer* vectorizer, const KvGiDrawable* drawable,
                             const KvGsBackgroundRecord* record,
                             KvGsPropertiesDirectRenderOutput* output) = 0;
};

class KvGsBackground : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGsBackground)
 public:
  virtual int32_t backgroundKind() const = 0;
  virtual void draw(KvGsBaseVectorizer* vectorizer, const KvGiDrawable* drawable,
                    const KvGsBackgroundRecord* record,
                    KvGsPropertiesDirectRenderOutput* output) = 0;
  virtual void setNestedBackground(KvGsNestedBackground* nested) = 0;
  virtual KvGsNestedBackground* nestedBackground() const = 0;
};

// The shared part of the implementations: drawing nested is drawing, nothing is nested.
// Each implementation's createInstance makes one through its registered class: eNotInitializedYet
// while it is not registered, NotThatKindOfClass when the class makes something else.
class KvGsBackgroundImpl : public KvGsBackground, public KvGsNestedBackground {
 public:
  int32_t drawNested(KvGsBaseVectorizer* vectorizer, const KvGiDrawable* drawable,
                     const KvGsBackgroundRecord* record,
                     KvGsPropertiesDirectRenderOutput* output) override {
    draw(vectorizer, drawable, record, output);
    return 0;
  }
  void setNestedBackground(KvGsNestedBackground*) override {}
  KvGsNestedBackground* nestedBackground() const override { return nullptr; }
};

// A solid colour over the view's field. The drawable is not used.
class KvGsSolidBackgroundImpl : public KvGsBackgroundImpl {
  KV_RX_DECLARE_MEMBERS(KvGsSolidBackgroundImpl)
 public:
  static KvSmartPtr<KvGsSolidBackgroundImpl> createInstance();
  int32_t backgroundKind() const override { return 0; }
  void draw(KvGsBaseVectorizer* vectorizer, const KvGiDrawable* drawable,
            const KvGsBackgroundRecord* record, KvGsPropertiesDirectRenderOutput* output) override;
};
// A band of three colours across the view, turned by its rotation, with the view above and below
// the band filled in the top and bottom colours. The drawable is not used.
class KvGsGradientBackgroundImpl : public KvGsBackgroundImpl {
  KV_RX_DECLARE_MEMBERS(KvGsGradientBackgroundImpl)
 public:
  static KvSmartPtr<KvGsGradientBackgroundImpl> createInstance();
  int32_t backgroundKind() const override { return 1; }
  void draw(KvGsBaseVectorizer* vectorizer, const KvGiDrawable* drawable,
            const KvGsBackgroundRecord* record, KvGsPropertiesDirectRenderOutput* output) override;
};
// An image file behind the view: stretched over it (keeping its aspect by overfilling, when
// asked), or placed at a scale and an offset counted in device pixels, once or as tiles covering
// the view. The image is loaded on the first draw and kept; a load that fails is tried again on
// the next draw.
class KvGsImageBackgroundImpl : public KvGsBackgroundImpl {
  KV_RX_DECLARE_MEMBERS(KvGsImageBackgroundImpl)
 public:
  static KvSmartPtr<KvGsImageBackgroundImpl> createInstance();
  // The loader's option for images loaded for display.
  static constexpr int32_t kLoadOption = 4;

  int32_t backgroundKind() const override { return 2; }
  void draw(KvGsBaseVectorizer* vectorizer, const KvGiDrawable* drawable,
            const KvGsBackgroundRecord* record, KvGsPropertiesDirectRenderOutput* output) override;
  // The point, in output coordinates, moved onto the device pixel grid: each device coordinate
  // becomes ceil(c + 0.1). Left where it is when output and device space do not map one-to-one.
  static KvGePoint3d snapToDevicePixel(const KvGsBaseVectorizer& vectorizer,
                                       const KvGePoint3d& point);
  // Null until a load succeeded.
  const KvSmartPtr<KvGiRasterImage>& image() const { return image_; }

 private:
  KvSmartPtr<KvGiRasterImage> image_;
};
// A ground plane or a sky keeps its record up to date and shows nothing.
class KvGsGroundPlaneBackgroundImpl : public KvGsBackgroundImpl {
  KV_RX_DECLARE_MEMBERS(KvGsGroundPlaneBackgroundImpl)
 public:
  static KvSmartPtr<KvGsGroundPlaneBackgroundImpl> createInstance();
  int32_t backgroundKind() const override { return 3; }
  void draw(KvGsBaseVectorizer*, const KvGiDrawable*, const KvGsBackgroundRecord*,
            KvGsPropertiesDirectRenderOutput*) override {}
};
class KvGsSkyBackgroundImpl : public KvGsBackgroundImpl {
  KV_RX_DECLARE_MEMBERS(KvGsSkyBackgroundImpl)
 public:
  static KvSmartPtr<KvGsSkyBackgroundImpl> createInstance();
  int32_t backgroundKind() const override { return 4; }
  void draw(KvGsBaseVectorizer*, const KvGiDrawable*, const KvGsBackgroundRecord*,
            KvGsPropertiesDirectRenderOutput*) override {}
};
// Never draws its own image: it shows its secondary background, through the nested background
// it was given, when it does not display the image.
class KvGsIBLBackgroundImpl : public KvGsBackgroundImpl {
  KV_RX_DECLARE_MEMBERS(KvGsIBLBackgroundImpl)
 public:
  static KvSmartPtr<KvGsIBLBackgroundImpl> createInstance();
  int32_t backgroundKind() const override { return 5; }
  void draw(KvGsBaseVectorizer* vectorizer, const KvGiDrawable* drawable,
            const KvGsBackgroundRecord* record, KvGsPropertiesDirectRenderOutput* output) override;
  void setNestedBackground(KvGsNestedBackground* nested) override { nested_ = nested; }
  KvGsNestedBackground* nestedBackground() const override { return nested_; }

 private:
  // Not counted: the properties that own this background.
  KvGsNestedBackground* nested_ = nullptr;
};

// Index 0 to 5 of kvgsBackgroundIndexOfKind, made through its class; null for any other.
KvSmartPtr<KvGsBackground> kvgsCreateBackground(int32_t index);

#endif  // KV_GS_BACKGROUND_H

// Backgrounds: the properties that turn a viewport's background drawable into something a view
// draws behind its geometry, and the implementations that draw each kind.
#ifndef KV_GS_BACKGROUND_PROPERTIES_H
#define KV_GS_BACKGROUND_PROPERTIES_H

#include <cstdint>
#include <memory>
#include <variant>

#include "KvGiBackgroundTraitsImpl.h"
#include "KvGsProperties.h"
#include "KvGsViewBackgroundOptions.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvGiVisualStyle;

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

// The solid, gradient and image drawing joins these classes with the device output it needs;
// until then they keep their record and draw nothing.
class KvGsSolidBackgroundImpl : public KvGsBackgroundImpl {
  KV_RX_DECLARE_MEMBERS(KvGsSolidBackgroundImpl)
 public:
  int32_t backgroundKind() const override { return 0; }
  void draw(KvGsBaseVectorizer*, const KvGiDrawable*, const KvGsBackgroundRecord*,
            KvGsPropertiesDirectRenderOutput*) override {}
};
class KvGsGradientBackgroundImpl : public KvGsBackgroundImpl {
  KV_RX_DECLARE_MEMBERS(KvGsGradientBackgroundImpl)
 public:
  int32_t backgroundKind() const override { return 1; }
  void draw(KvGsBaseVectorizer*, const KvGiDrawable*, const KvGsBackgroundRecord*,
            KvGsPropertiesDirectRenderOutput*) override {}
};
class KvGsImageBackgroundImpl : public KvGsBackgroundImpl {
  KV_RX_DECLARE_MEMBERS(KvGsImageBackgroundImpl)
 public:
  int32_t backgroundKind() const override { return 2; }
  void draw(KvGsBaseVectorizer*, const KvGiDrawable*, const KvGsBackgroundRecord*,
            KvGsPropertiesDirectRenderOutput*) override {}
};
// A ground plane or a sky keeps its record up to date and shows nothing.
class KvGsGroundPlaneBackgroundImpl : public KvGsBackgroundImpl {
  KV_RX_DECLARE_MEMBERS(KvGsGroundPlaneBackgroundImpl)
 public:
  int32_t backgroundKind() const override { return 3; }
  void draw(KvGsBaseVectorizer*, const KvGiDrawable*, const KvGsBackgroundRecord*,
            KvGsPropertiesDirectRenderOutput*) override {}
};
class KvGsSkyBackgroundImpl : public KvGsBackgroundImpl {
  KV_RX_DECLARE_MEMBERS(KvGsSkyBackgroundImpl)
 public:
  int32_t backgroundKind() const override { return 4; }
  void draw(KvGsBaseVectorizer*, const KvGiDrawable*, const KvGsBackgroundRecord*,
            KvGsPropertiesDirectRenderOutput*) override {}
};
// Never draws its own image: it shows its secondary background, through the nested background
// it was given, when it does not display the image.
class KvGsIBLBackgroundImpl : public KvGsBackgroundImpl {
  KV_RX_DECLARE_MEMBERS(KvGsIBLBackgroundImpl)
 public:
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

class KvGsBackgroundProperties : public KvGsProperties, public KvGsNestedBackground {
  KV_RX_DECLARE_MEMBERS(KvGsBackgroundProperties)
 public:
  KvGsBackgroundProperties() = default;
  ~KvGsBackgroundProperties() override;
  KvGsBackgroundProperties(const KvGsBackgroundProperties&) = delete;
  KvGsBackgroundProperties& operator=(const KvGsBackgroundProperties&) = delete;

  uint32_t propertyKind() const override { return kBackground; }
  KvSmartPtr<KvGsProperties> subProperties(uint32_t kind) const override;
  void update(KvGiDrawable* drawable, KvGsView* view, uint32_t flags) override;
  void display(KvGsBaseVectorizer* vectorizer, KvGsPropertiesDirectRenderOutput* output,
               uint32_t flags) override;
  int32_t drawNested(KvGsBaseVectorizer* vectorizer, const KvGiDrawable* drawable,
                     const KvGsBackgroundRecord* record,
                     KvGsPropertiesDirectRenderOutput* output) override;

  // True when there is nothing cached, the drawable is gone, or its traits differ from the
  // cached record (a secondary background's change counts too).
  bool isBackgroundChanged() const;
  void clearCache();

  const KvGsBackgroundRecord* cachedRecord() const { return record_.get(); }
  const KvSmartPtr<KvGsBackground>& background() const { return background_; }
  const KvSmartPtr<KvGsBackgroundProperties>& secondaryProperties() const { return secondary_; }

 private:
  std::unique_ptr<KvGsBackgroundRecord> record_;
  KvSmartPtr<KvGsBackground> background_;
  KvSmartPtr<KvGsBackgroundProperties> secondary_;
};

KvRxObjectPtr kvgsConstructBackgroundProperties();

#endif  // KV_GS_BACKGROUND_PROPERTIES_H

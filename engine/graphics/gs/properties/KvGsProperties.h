// The graphics system's cached view of the drawables that shape how a view is drawn but are not
// drawn themselves. A view owns one set of viewport properties, updates it from its viewport
// drawable before drawing and lets it reach the background, visual style, render environment
// and render settings below it.
#ifndef KV_GS_PROPERTIES_H
#define KV_GS_PROPERTIES_H

#include <cstdint>
#include <functional>
#include <memory>

#include "KvGiDrawable.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiViewportTraitsImpl.h"
#include "KvGsPropertiesInterface.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvGiContext;
class KvGsBaseVectorizer;
class KvGsPropertiesDirectRenderOutput;
class KvGsView;

class KvGsProperties : public KvRxObject, public KvGsPropertiesInterface {
  KV_RX_DECLARE_MEMBERS(KvGsProperties)
 public:
  // One bit per kind; the same bits choose the sub-properties in every operation.
  enum PropertyKind : uint32_t {
    kViewport = 0x01,
    kBackground = 0x02,
    kVisualStyle = 0x04,
    kRenderEnvironment = 0x08,
    kRenderSettings = 0x10,
  };
  // Opens a stored drawable by id; null when it cannot.
  using OpenFunction = std::function<KvSmartPtr<KvGiDrawable>(KvGiObjectId)>;

  virtual uint32_t propertyKind() const = 0;
  // The properties of the kind reachable from this object, or null.
  virtual KvSmartPtr<KvGsProperties> subProperties(uint32_t kind) const;
  void update(KvGiDrawable* drawable, KvGsView* view, uint32_t flags) override = 0;
  // Output is where the properties may draw directly in device coordinates, or null.
  void display(KvGsBaseVectorizer* vectorizer, KvGsPropertiesDirectRenderOutput* output,
               uint32_t flags) override = 0;

  // A stored drawable is remembered by id, any other by itself; null forgets it.
  void setDrawable(KvGiDrawable* drawable, KvGiContext* context);
  bool isOtherDrawable(const KvGiDrawable* drawable) const { return drawable != drawable_; }
  bool hasDrawable() const { return drawable_ != nullptr && underlyingSet(); }
  KvGiObjectId persistentId() const { return isPersistent_ ? id_ : nullptr; }
  // The remembered drawable with a new reference; null when it cannot be reached.
  KvSmartPtr<KvGiDrawable> openDrawable() const;

  void assignOpenFunction(OpenFunction open) { openFunction_ = std::move(open); }
  const OpenFunction& openFunction() const { return openFunction_; }
  KvGiContext* context() const { return context_; }
  bool isPersistent() const { return isPersistent_; }
  int32_t drawableKind() const { return drawableKind_; }

 private:
  bool underlyingSet() const { return isPersistent_ ? id_ != nullptr : bool(object_); }

  // The underlying drawable: its id when stored, else the object itself, held so that reopening
  // it never reaches a destroyed object.
  KvGiObjectId id_ = nullptr;
  KvSmartPtr<KvGiDrawable> object_;
  // Only compared, never followed.
  const KvGiDrawable* drawable_ = nullptr;
  KvGiContext* context_ = nullptr;
  OpenFunction openFunction_;
  bool isPersistent_ = false;
  int32_t drawableKind_ = -1;
};

// Sub-properties below a viewport, each in a header of its own.
class KvGsBackgroundProperties;
class KvGsVisualStyleProperties;
class KvGsRenderEnvironmentProperties;
class KvGsRenderSettingsProperties;

// How the viewport properties find the drawable of one kind of sub-properties.
template <class SubProperties>
class KvGsViewportSubProp {
 public:
  using Properties = SubProperties;
  virtual ~KvGsViewportSubProp() = default;
  virtual KvGiObjectId idFromTraits(const KvGiViewportTraitsData& traits,
                                    const KvGsView* view) const = 0;
  // What stands for the sub-drawable when its id opens nothing; null by default.
  virtual KvSmartPtr<KvGiDrawable> fallbackDrawable(KvGiDrawable* viewportDrawable,
                                                    const KvGsView* view) const;
};

template <class SubProperties>
KvSmartPtr<KvGiDrawable> KvGsViewportSubProp<SubProperties>::fallbackDrawable(
    KvGiDrawable*, const KvGsView*) const {
  return {};
}

// The viewport's background, else the view's.
class KvGsViewportSubProp_Background final : public KvGsViewportSubProp<KvGsBackgroundProperties> {
 public:
  KvGiObjectId idFromTraits(const KvGiViewportTraitsData& traits,
                            const KvGsView* view) const override;
};
// The viewport's visual style, else the view's; a viewport that is not stored but sets a style
// on itself in its traits pass stands for its own style.
class KvGsViewportSubProp_VisualStyle final
    : public KvGsViewportSubProp<KvGsVisualStyleProperties> {
 public:
  KvGiObjectId idFromTraits(const KvGiViewportTraitsData& traits,
                            const KvGsView* view) const override;
  KvSmartPtr<KvGiDrawable> fallbackDrawable(KvGiDrawable* viewportDrawable,
                                            const KvGsView* view) const override;
};
class KvGsViewportSubProp_RenderEnvironment final
    : public KvGsViewportSubProp<KvGsRenderEnvironmentProperties> {
 public:
  KvGiObjectId idFromTraits(const KvGiViewportTraitsData& traits,
                            const KvGsView* view) const override;
};
class KvGsViewportSubProp_RenderSettings final
    : public KvGsViewportSubProp<KvGsRenderSettingsProperties> {
 public:
  KvGiObjectId idFromTraits(const KvGiViewportTraitsData& traits,
                            const KvGsView* view) const override;
};

// Handed to a drawable's applyTraits, it learns which of up to 32 watched trait interfaces the
// drawable asks for, and otherwise answers as plain drawable traits. Lives on the stack.
class KvGsCheckDrawableTraits final : public KvStaticRxObject<KvGiDrawableTraits> {
 public:
  static constexpr int32_t kMaxWatched = 32;
  // False when the list is full.
  bool watch(const KvRxClass* cls);
  // Bit i for the i-th watched class.
  uint32_t result() const { return result_; }
  KvRxObject* extensionFor(const KvRxClass* requested) const override;

 private:
  const KvRxClass* watched_[kMaxWatched] = {};
  int32_t count_ = 0;
  mutable uint32_t result_ = 0;
};

class KvGsViewportProperties : public KvGsProperties {
  KV_RX_DECLARE_MEMBERS(KvGsViewportProperties)
 public:
  KvGsViewportProperties() = default;
  ~KvGsViewportProperties() override;
  KvGsViewportProperties(const KvGsViewportProperties&) = delete;
  KvGsViewportProperties& operator=(const KvGsViewportProperties&) = delete;

  uint32_t propertyKind() const override { return kViewport; }
  KvSmartPtr<KvGsProperties> subProperties(uint32_t kind) const override;
  void update(KvGiDrawable* drawable, KvGsView* view, uint32_t flags) override;
  // Visual style first, then background, render environment and render settings.
  void display(KvGsBaseVectorizer* vectorizer, KvGsPropertiesDirectRenderOutput* output,
               uint32_t flags) override;

  // Null until the first update with a drawable.
  const KvGiViewportTraitsData* cachedTraits() const { return cachedTraits_.get(); }
  const KvSmartPtr<KvGsBackgroundProperties>& backgroundProperties() const { return background_; }
  const KvSmartPtr<KvGsVisualStyleProperties>& visualStyleProperties() const {
    return visualStyle_;
  }
  const KvSmartPtr<KvGsRenderEnvironmentProperties>& renderEnvironmentProperties() const {
    return renderEnvironment_;
  }
  const KvSmartPtr<KvGsRenderSettingsProperties>& renderSettingsProperties() const {
    return renderSettings_;
  }

 private:
  bool traitsChanged() const;
  void reset();
  template <class Strategy>
  void updateSub(uint32_t bit, KvSmartPtr<typename Strategy::Properties>& slot,
                 KvGiDrawable* viewportDrawable, KvGsView* view, uint32_t flags);

  std::unique_ptr<KvGiViewportTraitsData> cachedTraits_;
  KvSmartPtr<KvGsBackgroundProperties> background_;
  KvSmartPtr<KvGsVisualStyleProperties> visualStyle_;
  KvSmartPtr<KvGsRenderEnvironmentProperties> renderEnvironment_;
  KvSmartPtr<KvGsRenderSettingsProperties> renderSettings_;
};

// Creation through the class, for the module's registration.
KvRxObjectPtr kvgsConstructViewportProperties();

#endif  // KV_GS_PROPERTIES_H

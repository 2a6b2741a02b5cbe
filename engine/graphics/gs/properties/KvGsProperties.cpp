#include "KvGsProperties.h"

#include "KvGiContext.h"
#include "KvGiVisualStyle.h"
#include "KvGsBackgroundProperties.h"
#include "KvGsClassCreation.h"
#include "KvGsInterfaces.h"
#include "KvGsRenderEnvironmentProperties.h"
#include "KvGsRenderSettingsProperties.h"
#include "KvGsViewRenderSettings.h"
#include "KvGsVisualStyleProperties.h"

// Abstract: made only as one of their concrete kinds.
KV_RX_DEFINE_MEMBERS(KvGsProperties, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsViewportProperties, KvGsProperties, kvgsConstructViewportProperties)

KvRxObjectPtr kvgsConstructViewportProperties() {
  return KvRxObjectImpl<KvGsViewportProperties>::createObject();
}

KvSmartPtr<KvGsProperties> KvGsProperties::subProperties(uint32_t) const { return {}; }

void KvGsProperties::setDrawable(KvGiDrawable* drawable, KvGiContext* context) {
  if (!drawable) {
    id_ = nullptr;
    object_.release();
    drawable_ = nullptr;
    context_ = nullptr;
    openFunction_ = nullptr;
    isPersistent_ = false;
    return;
  }
  if (drawable->isStored()) {
    id_ = drawable->storedId();
    object_.release();
    isPersistent_ = true;
  } else {
    id_ = nullptr;
    object_ = drawable;
    isPersistent_ = false;
  }
  context_ = context;
  drawable_ = drawable;
  drawableKind_ = int32_t(drawable->drawableKind());
}

KvSmartPtr<KvGiDrawable> KvGsProperties::openDrawable() const {
  if (!context_ && !openFunction_) return {};
  if (!underlyingSet()) return {};
  if (!isPersistent_) return object_;
  if (openFunction_) return openFunction_(id_);
  return context_->openDrawable(id_);
}

namespace {

const KvGsViewRenderSettings* renderSettingsOf(const KvGsView* view) {
  return dynamic_cast<const KvGsViewRenderSettings*>(view);
}

}  // namespace

KvGiObjectId KvGsViewportSubProp_Background::idFromTraits(const KvGiViewportTraitsData& traits,
                                                          const KvGsView* view) const {
  if (traits.backgroundId) return traits.backgroundId;
  const KvGsViewRenderSettings* settings = renderSettingsOf(view);
  return settings ? settings->background() : nullptr;
}

KvGiObjectId KvGsViewportSubProp_VisualStyle::idFromTraits(const KvGiViewportTraitsData& traits,
                                                           const KvGsView* view) const {
  if (traits.visualStyleId) return traits.visualStyleId;
  const KvGsViewRenderSettings* settings = renderSettingsOf(view);
  return settings ? settings->visualStyle() : nullptr;
}

KvSmartPtr<KvGiDrawable> KvGsViewportSubProp_VisualStyle::fallbackDrawable(
    KvGiDrawable* viewportDrawable, const KvGsView*) const {
  if (!viewportDrawable || viewportDrawable->isStored()) return {};
  KvGsCheckDrawableTraits check;
  check.watch(KvGiVisualStyleTraits::staticClass());
  viewportDrawable->applyTraits(&check);
  if (!(check.result() & 0x1u)) return {};
  return KvSmartPtr<KvGiDrawable>(viewportDrawable);
}

KvGiObjectId KvGsViewportSubProp_RenderEnvironment::idFromTraits(
    const KvGiViewportTraitsData& traits, const KvGsView*) const {
  return traits.renderEnvironmentId;
}

KvGiObjectId KvGsViewportSubProp_RenderSettings::idFromTraits(const KvGiViewportTraitsData& traits,
                                                              const KvGsView*) const {
  return traits.renderSettingsId;
}

bool KvGsCheckDrawableTraits::watch(const KvRxClass* cls) {
  if (count_ >= kMaxWatched) return false;
  watched_[count_++] = cls;
  return true;
}

KvRxObject* KvGsCheckDrawableTraits::extensionFor(const KvRxClass* requested) const {
  for (int32_t i = 0; i < count_; ++i) {
    if (watched_[i] == requested) result_ |= 1u << i;
  }
  return KvGiDrawableTraits::extensionFor(requested);
}

KvGsViewportProperties::~KvGsViewportProperties() { reset(); }

KvSmartPtr<KvGsProperties> KvGsViewportProperties::subProperties(uint32_t kind) const {
  switch (kind) {
    case kViewport:
      return KvSmartPtr<KvGsProperties>(const_cast<KvGsViewportProperties*>(this));
    case kBackground:
      return KvGsProperties::cast(background_.get());
    case kVisualStyle:
      return KvGsProperties::cast(visualStyle_.get());
    case kRenderEnvironment:
      return KvGsProperties::cast(renderEnvironment_.get());
    case kRenderSettings:
      return KvGsProperties::cast(renderSettings_.get());
    default:
      return {};
  }
}

void KvGsViewportProperties::reset() {
  cachedTraits_.reset();
  background_.release();
  visualStyle_.release();
  renderEnvironment_.release();
  renderSettings_.release();
}

// A viewport that can no longer be reached counts as changed, so that the cache is rebuilt from
// whatever the next update hands over rather than kept for a drawable that is gone.
bool KvGsViewportProperties::traitsChanged() const {
  if (!cachedTraits_ || !hasDrawable()) return true;
  const KvSmartPtr<KvGiDrawable> reopened = openDrawable();
  if (!reopened) return true;
  const KvSmartPtr<KvGiViewportTraitsImpl> fresh = kvgsCreateThroughClass<KvGiViewportTraitsImpl>();
  reopened->applyTraits(fresh.get());
  return !equalViewportTraitsData(fresh->data(), *cachedTraits_);
}

void KvGsViewportProperties::update(KvGiDrawable* drawable, KvGsView* view, uint32_t flags) {
  if (!(flags & kViewport)) return;
  if (hasDrawable() && (isOtherDrawable(drawable) || traitsChanged())) reset();
  if (!cachedTraits_) {
    setDrawable(drawable, view ? view->userContext() : nullptr);
    if (!drawable) return;
    const KvSmartPtr<KvGiDrawable> held(drawable);
    auto record = std::make_unique<KvGiViewportTraitsData>();
    initViewportTraitsData(*record);
    const KvSmartPtr<KvGiViewportTraitsImpl> traits =
        kvgsCreateThroughClass<KvGiViewportTraitsImpl>();
    held->applyTraits(traits.get());
    copyViewportTraitsData(*record, traits->data());
    cachedTraits_ = std::move(record);
  }
  if (!drawable || (!view && !openFunction())) return;
  updateSub<KvGsViewportSubProp_Background>(kBackground, background_, drawable, view, flags);
  updateSub<KvGsViewportSubProp_VisualStyle>(kVisualStyle, visualStyle_, drawable, view, flags);
  updateSub<KvGsViewportSubProp_RenderEnvironment>(kRenderEnvironment, renderEnvironment_, drawable,
                                                   view, flags);
  updateSub<KvGsViewportSubProp_RenderSettings>(kRenderSettings, renderSettings_, drawable, view,
                                                flags);
}

template <class Strategy>
void KvGsViewportProperties::updateSub(uint32_t bit,
                                       KvSmartPtr<typename Strategy::Properties>& slot,
                                       KvGiDrawable* viewportDrawable, KvGsView* view,
                                       uint32_t flags) {
  using Properties = typename Strategy::Properties;
  if (!(flags & bit) || !cachedTraits_) return;
  const Strategy strategy;
  const KvGiObjectId id = strategy.idFromTraits(*cachedTraits_, view);
  if (!id) {
    slot.release();
    return;
  }
  if (!slot) slot = kvgsCreateThroughClass<Properties>();
  KvSmartPtr<KvGiDrawable> sub;
  if (openFunction()) {
    sub = openFunction()(id);
  } else if (KvGiContext* context = view ? view->userContext() : nullptr) {
    sub = context->openDrawable(id);
  }
  if (!sub) sub = strategy.fallbackDrawable(viewportDrawable, view);
  if (sub) {
    slot->update(sub.get(), view, flags);
  } else {
    slot.release();
  }
}

void KvGsViewportProperties::display(KvGsBaseVectorizer* vectorizer,
                                     KvGsPropertiesDirectRenderOutput* output, uint32_t flags) {
  // Held across the call: a sub-properties display may reach back and update this object.
  const auto pass = [&](uint32_t bit, KvGsProperties* properties) {
    if (!(flags & bit) || !properties) return;
    const KvSmartPtr<KvGsProperties> held(properties);
    held->display(vectorizer, output, flags);
  };
  pass(kVisualStyle, visualStyle_.get());
  pass(kBackground, background_.get());
  pass(kRenderEnvironment, renderEnvironment_.get());
  pass(kRenderSettings, renderSettings_.get());
}

#include "KvGsVisualStyleProperties.h"

#include "KvGiContext.h"
#include "KvGiDrawable.h"
#include "KvGiViewportTraitsImpl.h"
#include "KvGiVisualStyleDataContainer.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsInterfaces.h"

KV_RX_DEFINE_MEMBERS(KvGsVisualStyleProperties, KvGsProperties, kvgsConstructVisualStyleProperties)

KvRxObjectPtr kvgsConstructVisualStyleProperties() {
  return KvRxObjectImpl<KvGsVisualStyleProperties>::createObject();
}

namespace {

// The style the drawable hands over in one traits pass, copied while the drawable still holds
// it; null when it hands over none.
KvSmartPtr<KvGiVisualStyle> styleOf(const KvGiDrawable& drawable) {
  const KvSmartPtr<KvGiVisualStyleTraitsImpl> traits = KvGiVisualStyleTraitsImpl::createInstance();
  drawable.applyTraits(traits.get());
  const KvGiVisualStyle* handed = traits->getVisualStyle();
  if (!handed) return {};
  KvSmartPtr<KvGiVisualStyleDataContainer> copy = KvGiVisualStyleDataContainer::createObject();
  copy->copyFrom(*handed);
  return KvSmartPtr<KvGiVisualStyle>(copy.get());
}

}  // namespace

KvGsVisualStyleProperties::~KvGsVisualStyleProperties() { clearCache(); }

KvSmartPtr<KvGsProperties> KvGsVisualStyleProperties::subProperties(uint32_t kind) const {
  if (kind != kVisualStyle) return {};
  return KvSmartPtr<KvGsProperties>(const_cast<KvGsVisualStyleProperties*>(this));
}

void KvGsVisualStyleProperties::clearCache() { cache_.reset(); }

bool KvGsVisualStyleProperties::isVisualStyleChanged() const {
  if (!cache_ || !hasDrawable()) return true;
  // A drawable that is gone has changed: the cache is rebuilt from what the update hands over.
  const KvSmartPtr<KvGiDrawable> reopened = openDrawable();
  if (!reopened) return true;
  const KvSmartPtr<KvGiVisualStyleTraitsImpl> traits = KvGiVisualStyleTraitsImpl::createInstance();
  reopened->applyTraits(traits.get());
  const KvGiVisualStyle* fresh = traits->getVisualStyle();
  const KvGiVisualStyle* kept = cache_->style.get();
  if (!fresh || !kept) return fresh != kept;
  return !fresh->isEqual(*kept);
}

void KvGsVisualStyleProperties::update(KvGiDrawable* drawable, KvGsView* view, uint32_t flags) {
  if (!(flags & kVisualStyle)) return;
  if (hasDrawable() && (isOtherDrawable(drawable) || isVisualStyleChanged())) clearCache();
  if (cache_) return;
  setDrawable(drawable, view ? view->userContext() : nullptr);
  if (!drawable) return;
  const KvSmartPtr<KvGiDrawable> held(drawable);
  auto cell = std::make_unique<Cell>();
  cell->style = styleOf(*held);
  cache_ = std::move(cell);
}

void KvGsVisualStyleProperties::display(KvGsBaseVectorizer* vectorizer,
                                        KvGsPropertiesDirectRenderOutput*, uint32_t flags) {
  if (!(flags & kVisualStyle) || !vectorizer || !cache_ || !cache_->style) return;
  // Held: adopting the style may reach back into these properties.
  const KvSmartPtr<KvGiVisualStyle> style = cache_->style;
  vectorizer->assignViewVisualStyle(*style);
}

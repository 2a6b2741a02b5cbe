#include "KvGsRenderEnvironmentProperties.h"

#include <cmath>

#include "KvGiContext.h"
#include "KvGiDrawable.h"
#include "KvGiMaterialTexture.h"
#include "KvGsClassCreation.h"
#include "KvGsInterfaces.h"

KV_RX_DEFINE_MEMBERS(KvGsRenderEnvironmentProperties, KvGsProperties,
                     kvgsConstructRenderEnvironmentProperties)

KvRxObjectPtr kvgsConstructRenderEnvironmentProperties() {
  return KvRxObjectImpl<KvGsRenderEnvironmentProperties>::createObject();
}

namespace {

// The traits the drawable fills in one pass.
KvSmartPtr<KvGiRenderEnvironmentTraitsImpl> traitsOf(const KvGiDrawable& drawable) {
  KvSmartPtr<KvGiRenderEnvironmentTraitsImpl> traits =
      kvgsCreateThroughClass<KvGiRenderEnvironmentTraitsImpl>();
  drawable.applyTraits(traits.get());
  return traits;
}

bool differs(double a, double b) { return !(std::fabs(a - b) <= 1e-10); }

bool sameMaps(const KvGiMaterialTexture* fresh, const KvGiMaterialTexture* kept) {
  if (!fresh || !kept) return fresh == kept;
  return fresh->equals(kept);
}

}  // namespace

KvGsRenderEnvironmentProperties::~KvGsRenderEnvironmentProperties() { clearCache(); }

KvSmartPtr<KvGsProperties> KvGsRenderEnvironmentProperties::subProperties(uint32_t kind) const {
  if (kind != kRenderEnvironment) return {};
  return KvSmartPtr<KvGsProperties>(const_cast<KvGsRenderEnvironmentProperties*>(this));
}

// The record releases its environment map with it.
void KvGsRenderEnvironmentProperties::clearCache() { cache_.reset(); }

bool KvGsRenderEnvironmentProperties::isEnvironmentChanged() const {
  if (!cache_ || !hasDrawable()) return true;
  const KvSmartPtr<KvGiDrawable> reopened = openDrawable();
  if (!reopened) return true;
  const KvSmartPtr<KvGiRenderEnvironmentTraitsImpl> traits = traitsOf(*reopened);
  const KvGiRenderEnvironmentTraitsData& fresh = traits->data();
  const KvGiRenderEnvironmentTraitsData& kept = *cache_;
  if (fresh.fogEnabled != kept.fogEnabled ||
      fresh.fogBackgroundEnabled != kept.fogBackgroundEnabled)
    return true;
  if (fresh.fogColor.color() != kept.fogColor.color()) return true;
  if (differs(fresh.nearDistance, kept.nearDistance) ||
      differs(fresh.farDistance, kept.farDistance) ||
      differs(fresh.nearPercentage, kept.nearPercentage) ||
      differs(fresh.farPercentage, kept.farPercentage))
    return true;
  return !sameMaps(fresh.environmentMap.get(), kept.environmentMap.get());
}

void KvGsRenderEnvironmentProperties::update(KvGiDrawable* drawable, KvGsView* view,
                                             uint32_t flags) {
  if (!(flags & kRenderEnvironment)) return;
  if (hasDrawable() && (isOtherDrawable(drawable) || isEnvironmentChanged())) clearCache();
  if (cache_) return;
  setDrawable(drawable, view ? view->userContext() : nullptr);
  if (!drawable) return;
  const KvSmartPtr<KvGiDrawable> held(drawable);
  auto record = std::make_unique<KvGiRenderEnvironmentTraitsData>();
  kvgiInitTraitsData(*record);
  const KvSmartPtr<KvGiRenderEnvironmentTraitsImpl> traits = traitsOf(*held);
  // The environment map is shared with the traits, which keep their own duplicate.
  *record = traits->data();
  cache_ = std::move(record);
}

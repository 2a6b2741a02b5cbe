// The render environment a viewport names (fog and environment map): kept up to date with the
// drawable's traits; it draws nothing of its own.
#ifndef KV_GS_RENDER_ENVIRONMENT_PROPERTIES_H
#define KV_GS_RENDER_ENVIRONMENT_PROPERTIES_H

#include <cstdint>
#include <memory>

#include "KvGiRenderSettingsTraitsImpl.h"
#include "KvGsProperties.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvGsRenderEnvironmentProperties : public KvGsProperties {
  KV_RX_DECLARE_MEMBERS(KvGsRenderEnvironmentProperties)
 public:
  KvGsRenderEnvironmentProperties() = default;
  ~KvGsRenderEnvironmentProperties() override;
  KvGsRenderEnvironmentProperties(const KvGsRenderEnvironmentProperties&) = delete;
  KvGsRenderEnvironmentProperties& operator=(const KvGsRenderEnvironmentProperties&) = delete;

  uint32_t propertyKind() const override { return kRenderEnvironment; }
  KvSmartPtr<KvGsProperties> subProperties(uint32_t kind) const override;
  void update(KvGiDrawable* drawable, KvGsView* view, uint32_t flags) override;
  void display(KvGsBaseVectorizer*, KvGsPropertiesDirectRenderOutput*, uint32_t) override {}

  // True when nothing is cached, the drawable can no longer be opened, or its traits now differ:
  // flags and fog colour exactly, distances and percentages beyond 1e-10, the environment maps
  // by their own comparison (two missing maps are equal).
  bool isEnvironmentChanged() const;
  void clearCache();

  // Null until an update builds it.
  const KvGiRenderEnvironmentTraitsData* cachedRecord() const { return cache_.get(); }

 private:
  std::unique_ptr<KvGiRenderEnvironmentTraitsData> cache_;
};

KvRxObjectPtr kvgsConstructRenderEnvironmentProperties();

#endif  // KV_GS_RENDER_ENVIRONMENT_PROPERTIES_H

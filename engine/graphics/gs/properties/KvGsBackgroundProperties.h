// Background properties: what turns a viewport's background drawable into something a view draws
// behind its geometry, through the background implementation of its kind.
#ifndef KV_GS_BACKGROUND_PROPERTIES_H
#define KV_GS_BACKGROUND_PROPERTIES_H

#include <cstdint>
#include <memory>

#include "KvGsBackground.h"
#include "KvGsProperties.h"
#include "KvGsViewBackgroundOptions.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvGiVisualStyle;

// True when two solid records differ in kind or colour.
bool kvgsSolidBackgroundDataDiffers(const KvGiSolidBackgroundTraitsData& record,
                                    const KvGiSolidBackgroundTraitsData& other);
// True when two gradient records have the same kind and colours and their horizon, height and
// rotation agree within 1e-10.
bool kvgsGradientBackgroundDataEqual(const KvGiGradientBackgroundTraitsData& record,
                                     const KvGiGradientBackgroundTraitsData& other);

class KvGsBackgroundProperties : public KvGsProperties, public KvGsNestedBackground {
  KV_RX_DECLARE_MEMBERS(KvGsBackgroundProperties)
 public:
  // Through the registered class: eNotInitializedYet while it is not registered,
  // NotThatKindOfClass when the class makes something else.
  static KvSmartPtr<KvGsBackgroundProperties> createInstance();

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

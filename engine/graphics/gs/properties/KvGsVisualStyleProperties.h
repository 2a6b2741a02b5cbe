// The visual style a viewport names, as its view draws with it: the properties keep their own
// copy of the style the drawable hands over, and on display make the view adopt it.
#ifndef KV_GS_VISUAL_STYLE_PROPERTIES_H
#define KV_GS_VISUAL_STYLE_PROPERTIES_H

#include <cstdint>
#include <memory>

#include "KvGiVisualStyle.h"
#include "KvGsProperties.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvGsVisualStyleProperties : public KvGsProperties {
  KV_RX_DECLARE_MEMBERS(KvGsVisualStyleProperties)
 public:
  KvGsVisualStyleProperties() = default;
  ~KvGsVisualStyleProperties() override;
  KvGsVisualStyleProperties(const KvGsVisualStyleProperties&) = delete;
  KvGsVisualStyleProperties& operator=(const KvGsVisualStyleProperties&) = delete;

  uint32_t propertyKind() const override { return kVisualStyle; }
  KvSmartPtr<KvGsProperties> subProperties(uint32_t kind) const override;
  // Rebuilds the cache only when none is held, after dropping it for another drawable or a
  // changed style.
  void update(KvGiDrawable* drawable, KvGsView* view, uint32_t flags) override;
  // The vectorizer's view draws with the cached style from here on.
  void display(KvGsBaseVectorizer* vectorizer, KvGsPropertiesDirectRenderOutput* output,
               uint32_t flags) override;

  // True when nothing is cached, the drawable can no longer be opened, or the style it hands
  // over now is not equal to the cached one (one of the two missing counts as unequal).
  bool isVisualStyleChanged() const;
  void clearCache();

  // Whether an update built the cache; the style in it may still be null.
  bool hasCache() const { return bool(cache_); }
  // The properties' own copy; null without a cache or when the drawable handed over no style.
  const KvGiVisualStyle* visualStyle() const { return cache_ ? cache_->style.get() : nullptr; }

 private:
  struct Cell {
    // A copy, counted here: the style a drawable hands over lives only as long as its traits
    // pass.
    KvSmartPtr<KvGiVisualStyle> style;
  };
  std::unique_ptr<Cell> cache_;
};

KvRxObjectPtr kvgsConstructVisualStyleProperties();

#endif  // KV_GS_VISUAL_STYLE_PROPERTIES_H

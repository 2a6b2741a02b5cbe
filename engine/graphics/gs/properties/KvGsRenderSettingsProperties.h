// The render settings a viewport names: the combined record of whichever renderer family the
// drawable asked for, kept up to date with its traits. While the settings ask for it, the view
// is drawn over with a diagnostic test grid.
#ifndef KV_GS_RENDER_SETTINGS_PROPERTIES_H
#define KV_GS_RENDER_SETTINGS_PROPERTIES_H

#include <cstdint>
#include <memory>

#include "KvCmEntityColor.h"
#include "KvGiCombinedRenderSettingsTraitsImpl.h"
#include "KvGsProperties.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvGsRenderSettingsProperties : public KvGsProperties {
  KV_RX_DECLARE_MEMBERS(KvGsRenderSettingsProperties)
 public:
  // Tiles of the diagnostic grid along each side of the view.
  static constexpr int32_t kDiagnosticGridSide = 8;

  KvGsRenderSettingsProperties() = default;
  ~KvGsRenderSettingsProperties() override;
  KvGsRenderSettingsProperties(const KvGsRenderSettingsProperties&) = delete;
  KvGsRenderSettingsProperties& operator=(const KvGsRenderSettingsProperties&) = delete;

  uint32_t propertyKind() const override { return kRenderSettings; }
  KvSmartPtr<KvGsProperties> subProperties(uint32_t kind) const override;
  void update(KvGiDrawable* drawable, KvGsView* view, uint32_t flags) override;
  // Draws the diagnostic grid when the cached settings enable the diagnostic background.
  void display(KvGsBaseVectorizer* vectorizer, KvGsPropertiesDirectRenderOutput* output,
               uint32_t flags) override;

  // True when nothing is cached, the drawable can no longer be opened, or its settings now
  // differ: numbers, flags and the file name exactly, doubles beyond 1e-10, the renderer mask
  // (another renderer family is a change even with equal values).
  bool isSettingsChanged() const;
  void clearCache();
  // Both renderer parts with their shared part, and the renderer mask.
  static void storeCombinedSettings(const KvGiCombinedRenderSettingsTraitsData& combined,
                                    KvGiCombinedRenderSettingsTraitsData& cache);
  // The 8 by 8 tiles over the view's field, row by row from its lower-left corner: through the
  // output in output coordinates when it draws polygons, else as device polygons of the
  // vectorizer in the field's own coordinates. A vectorizer without a view, or a view without
  // width or height, draws nothing.
  static void drawDiagnosticBackground(KvGsBaseVectorizer* vectorizer,
                                       KvGsPropertiesDirectRenderOutput* output);

  // Null until an update builds it.
  const KvGiCombinedRenderSettingsTraitsData* cachedRecord() const { return cache_.get(); }

 private:
  std::unique_ptr<KvGiCombinedRenderSettingsTraitsData> cache_;
};

// The true colour of a tile: tiles whose row and column add up alike share it, five colours in
// turn; row 0, column 0 is grey.
KvCmEntityColor kvgsDiagnosticTileColor(int32_t row, int32_t column);

KvRxObjectPtr kvgsConstructRenderSettingsProperties();

#endif  // KV_GS_RENDER_SETTINGS_PROPERTIES_H

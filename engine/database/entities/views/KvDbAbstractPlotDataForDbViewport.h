// The plot data protocol on the paper-space viewport: its scale through its own standard scale
// codes, its plot style sheet and shade plot, the hidden-line bit, and the transparency switch
// of its layout.
#ifndef KV_DB_ABSTRACT_PLOT_DATA_FOR_DB_VIEWPORT_H
#define KV_DB_ABSTRACT_PLOT_DATA_FOR_DB_VIEWPORT_H

#include "KvDbAbstractPlotData.h"

class KvDbAbstractPlotDataForDbViewport : public KvDbAbstractPlotData {
  KV_RX_DECLARE_MEMBERS(KvDbAbstractPlotDataForDbViewport)
 public:
  // True unless the viewport's code is 1 (a custom scale).
  bool fetchUseStandardScale(const KvRxObject* object) const override;
  // Paper height / view height.
  double fetchCustomScale(const KvRxObject* object) const override;
  // eInvalidInput (raised) for a scale not above 1e-10.
  void putCustomScale(KvRxObject* object, double scale) const override;
  // The viewport's code translated; a custom scale, or a code without a type, reads 16 (1:1).
  // Factors two types share read back as the metric one.
  int32_t fetchStandardScaleType(const KvRxObject* object) const override;
  // Types outside 0 to 34 count as 16; 1000:1 (33), which has no viewport code, becomes a custom
  // scale of 1000.
  void putStandardScaleType(KvRxObject* object, int32_t type) const override;
  KvString fetchStyleSheetName(const KvRxObject* object) const override;
  void putStyleSheetName(KvRxObject* object, const KvString& name) const override;
  int32_t fetchShadePlotMode(const KvRxObject* object) const override;
  void putShadePlot(KvRxObject* object, int32_t mode, KvDbObjectId id) const override;
  void putShadePlotMode(KvRxObject* object, int32_t mode) const override;
  KvDbObjectId fetchShadePlotId(const KvRxObject* object) const override;
  bool fetchPlotHidden(const KvRxObject* object) const override;
  void putPlotHidden(KvRxObject* object, bool on) const override;
  bool fetchPlotWireframe(const KvRxObject* object) const override;
  // Through the viewport's layout; false, and nothing set, when it does not open as one.
  bool fetchPlotTransparency(const KvRxObject* object) const override;
  void putPlotTransparency(KvRxObject* object, bool on) const override;
  // Always true; the setter does nothing.
  bool fetchModelType(const KvRxObject* object) const override;
  void putModelType(KvRxObject* object, bool on) const override;
};

// Registers the class and installs it on the viewport class (after the viewport's own).
void kvdbRegisterViewportPlotData();
void kvdbUnregisterViewportPlotData();

#endif  // KV_DB_ABSTRACT_PLOT_DATA_FOR_DB_VIEWPORT_H

// The plot data protocol: the plotting settings of whatever object governs a view (a
// paper-space viewport, or plot settings and the layouts that are such) read and changed without
// knowing its class. Each implementation is one stateless object installed on its class; every
// operation takes the object it works on first and raises KvError_NotThatKindOfClass for an
// object of another class. Setters need the object open for write.
#ifndef KV_DB_ABSTRACT_PLOT_DATA_H
#define KV_DB_ABSTRACT_PLOT_DATA_H

#include <cstdint>

#include "KvDbObjectId.h"
#include "KvDbPlotDataKind.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbAbstractPlotData : public KvRxObject, public KvDbPlotDataKind {
  KV_RX_DECLARE_MEMBERS(KvDbAbstractPlotData)
 public:
  // The source's scale (its standard type when it uses one, else its custom scale), style
  // sheet, shade plot, hidden-line switch and transparency switch, set on the target through
  // the target's own operations.
  virtual void putPlotDataFrom(KvRxObject* target, const KvRxObject* source) const;
  virtual bool fetchUseStandardScale(const KvRxObject* object) const = 0;
  // Paper units per drawing unit.
  virtual double fetchCustomScale(const KvRxObject* object) const = 0;
  virtual void putCustomScale(KvRxObject* object, double scale) const = 0;
  // The plot settings' numbering: 0 scaled to fit, 1 to 15 and 34 architectural, 16 to 27 1:1 to
  // 1:100, 28 to 33 2:1 to 1000:1.
  virtual int32_t fetchStandardScaleType(const KvRxObject* object) const = 0;
  virtual void putStandardScaleType(KvRxObject* object, int32_t type) const = 0;
  virtual KvString fetchStyleSheetName(const KvRxObject* object) const = 0;
  virtual void putStyleSheetName(KvRxObject* object, const KvString& name) const = 0;
  virtual int32_t fetchShadePlotMode(const KvRxObject* object) const = 0;
  virtual void putShadePlot(KvRxObject* object, int32_t mode, KvDbObjectId id) const = 0;
  virtual void putShadePlotMode(KvRxObject* object, int32_t mode) const = 0;
  virtual KvDbObjectId fetchShadePlotId(const KvRxObject* object) const = 0;
  virtual bool fetchPlotHidden(const KvRxObject* object) const = 0;
  virtual void putPlotHidden(KvRxObject* object, bool on) const = 0;
  virtual bool fetchPlotWireframe(const KvRxObject* object) const = 0;
  bool fetchPlotShaded(const KvRxObject* object) const { return !fetchPlotWireframe(object); }
  virtual bool fetchPlotTransparency(const KvRxObject* object) const = 0;
  virtual void putPlotTransparency(KvRxObject* object, bool on) const = 0;
  virtual bool fetchModelType(const KvRxObject* object) const = 0;
  virtual void putModelType(KvRxObject* object, bool on) const = 0;
};

// On plot settings and layouts. The scale and the style sheet change only through the plot
// settings validator, so their setters here do nothing; a paper layout's shade plot reads as
// wireframe (1) and the model layout plots no hidden lines.
class KvDbAbstractPlotDataForDbPlotSettings : public KvDbAbstractPlotData {
  KV_RX_DECLARE_MEMBERS(KvDbAbstractPlotDataForDbPlotSettings)
 public:
  bool fetchUseStandardScale(const KvRxObject* object) const override;
  double fetchCustomScale(const KvRxObject* object) const override;
  void putCustomScale(KvRxObject* object, double scale) const override;
  int32_t fetchStandardScaleType(const KvRxObject* object) const override;
  void putStandardScaleType(KvRxObject* object, int32_t type) const override;
  KvString fetchStyleSheetName(const KvRxObject* object) const override;
  void putStyleSheetName(KvRxObject* object, const KvString& name) const override;
  int32_t fetchShadePlotMode(const KvRxObject* object) const override;
  // A refused mode raises its KvError (modes 4 and 5 without an object: eInvalidInput).
  void putShadePlot(KvRxObject* object, int32_t mode, KvDbObjectId id) const override;
  void putShadePlotMode(KvRxObject* object, int32_t mode) const override;
  KvDbObjectId fetchShadePlotId(const KvRxObject* object) const override;
  bool fetchPlotHidden(const KvRxObject* object) const override;
  void putPlotHidden(KvRxObject* object, bool on) const override;
  bool fetchPlotWireframe(const KvRxObject* object) const override;
  bool fetchPlotTransparency(const KvRxObject* object) const override;
  void putPlotTransparency(KvRxObject* object, bool on) const override;
  bool fetchModelType(const KvRxObject* object) const override;
  void putModelType(KvRxObject* object, bool on) const override;
};

// Registers both classes and installs the plot settings implementation on KvDbPlotSettings.
void kvdbRegisterPlotSettingsPlotData();
void kvdbUnregisterPlotSettingsPlotData();

#endif  // KV_DB_ABSTRACT_PLOT_DATA_H

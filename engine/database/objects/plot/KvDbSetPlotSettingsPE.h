// Stores page-setup values as given, without the validator's checks and without recomputing
// anything: for code that fills plot settings (or layouts) from values it already trusts. One
// stateless object installed on the plot settings class. Each operation answers eNullPtr for a
// null object, else requires the object open for write (recording undo), stores and answers eOk.
#ifndef KV_DB_SET_PLOT_SETTINGS_PE_H
#define KV_DB_SET_PLOT_SETTINGS_PE_H

#include <cstdint>

#include "KvDbObjectId.h"
#include "KvGePoint2d.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbPlotSettings;

class KvDbSetPlotSettingsPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbSetPlotSettingsPE)
 public:
  // A name ending in ".pc3" (any case) becomes a file dependency of the object's drawing.
  virtual KvResult storeDeviceName(KvDbPlotSettings* settings, const KvString& name) const;
  virtual KvResult storeLayoutFlags(KvDbPlotSettings* settings, uint16_t flags) const;
  virtual KvResult storePaperMargins(KvDbPlotSettings* settings, double left, double bottom,
                                     double right, double top) const;
  virtual KvResult storePaperSize(KvDbPlotSettings* settings, double width, double height) const;
  virtual KvResult storeMediaName(KvDbPlotSettings* settings, const KvString& name) const;
  virtual KvResult storePlotOrigin(KvDbPlotSettings* settings, const KvGePoint2d& origin) const;
  virtual KvResult storePaperUnits(KvDbPlotSettings* settings, int16_t units) const;
  virtual KvResult storePlotRotation(KvDbPlotSettings* settings, int16_t rotation) const;
  virtual KvResult storePlotType(KvDbPlotSettings* settings, int16_t type) const;
  // The corners as given, not ordered.
  virtual KvResult storePlotWindow(KvDbPlotSettings* settings, double xmin, double ymin,
                                   double xmax, double ymax) const;
  virtual KvResult storePlotViewId(KvDbPlotSettings* settings, KvDbObjectId id) const;
  virtual KvResult storeCustomScale(KvDbPlotSettings* settings, double numerator,
                                    double denominator) const;
  // A non-empty name becomes a file dependency of the object's drawing.
  virtual KvResult storeStyleSheetName(KvDbPlotSettings* settings, const KvString& name) const;
  // The scale factor and the custom scale stay as they are.
  virtual KvResult storeStandardScaleType(KvDbPlotSettings* settings, int16_t type) const;
  virtual KvResult storeStandardScale(KvDbPlotSettings* settings, double scale) const;
};

// Registers the class and installs the one instance on KvDbPlotSettings.
void kvdbRegisterSetPlotSettingsPE();
void kvdbUnregisterSetPlotSettingsPE();

#endif  // KV_DB_SET_PLOT_SETTINGS_PE_H

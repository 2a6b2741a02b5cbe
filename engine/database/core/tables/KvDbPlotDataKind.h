// What the shared viewport-data bodies ask of the plot data protocol, whose class lives above
// the core: the shade plot and the switches that govern how a view draws for a plot. The plot
// data protocol implements it; the core finds it through the object's protocol lookup for the
// class registered as "KvDbAbstractPlotData".
#ifndef KV_DB_PLOT_DATA_KIND_H
#define KV_DB_PLOT_DATA_KIND_H

#include <cstdint>

#include "KvDbObjectId.h"

class KvRxObject;

class KvDbPlotDataKind {
 public:
  // 0 as displayed, 1 wireframe, 2 hidden, 3 rendered, 4 visual style, 5 render preset.
  virtual int32_t fetchShadePlotMode(const KvRxObject* object) const = 0;
  virtual KvDbObjectId fetchShadePlotId(const KvRxObject* object) const = 0;
  virtual bool fetchPlotHidden(const KvRxObject* object) const = 0;
  virtual bool fetchPlotTransparency(const KvRxObject* object) const = 0;

 protected:
  ~KvDbPlotDataKind() = default;
};

#endif  // KV_DB_PLOT_DATA_KIND_H

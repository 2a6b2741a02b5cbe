// The plot generator: a conveyor node that applies one plot style to every primitive passing it
// (the plot style's dash pattern, its patterned area fills and its lineweight) for a device that
// plots. Geometry that needs none of it goes to the destination unchanged. The implementation
// comes with the plot-style library, which installs the pseudo-constructor on this class object.
#ifndef KV_GI_PLOT_GENERATOR_H
#define KV_GI_PLOT_GENERATOR_H

#include <cstdint>

#include "KvArray.h"
#include "KvGePoint3d.h"
#include "KvGiConveyorGeometry.h"
#include "KvPsPlotStyleData.h"

class KvGiConveyorContext;
class KvGiDeviation;
class KvGiPolyline;

// A device's own drawing of wide lines; each answers true when it drew the line itself.
class KvPsLineweightClient {
 public:
  virtual ~KvPsLineweightClient() = default;
  virtual bool drawWideLine(const KvGePoint3d* points, int32_t count, int16_t capStyle,
                            int16_t joinStyle, double width) = 0;
};
class KvPsPolylineClient {
 public:
  virtual ~KvPsPolylineClient() = default;
  virtual bool drawPolyline(const KvGiPolyline& polyline, double width) = 0;
};

class KvGiPlotGenerator : public KvGiConveyorNode {
  KV_RX_DECLARE_MEMBERS(KvGiPlotGenerator)
 public:
  virtual void setDeviation(const KvGiDeviation* deviation) = 0;
  virtual void setDeviationValues(const KvArray<double>& values) = 0;
  virtual void setDrawContext(KvGiConveyorContext* context) = 0;
  // Off, the sources deliver straight to the destination.
  virtual void enable(bool on) = 0;
  virtual bool isEnabled() const = 0;
  // Dots per inch; the plot-style patterns are drawn at resolution / 100.
  virtual double resolution() const = 0;
  virtual void setResolution(double dotsPerInch) = 0;
  // KvError eInvalidIndex for a linetype index past the plot-style linetype table.
  virtual void setPlotStyle(const KvPsPlotStyleData& style) = 0;
  // Not owned.
  virtual void setLineweightClient(KvPsLineweightClient* client) = 0;
  virtual KvPsLineweightClient* lineweightClient() const = 0;
  virtual void setPolylineClient(KvPsPolylineClient* client) = 0;
  virtual KvPsPolylineClient* polylineClient() const = 0;
};

#endif  // KV_GI_PLOT_GENERATOR_H

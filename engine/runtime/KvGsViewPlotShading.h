// What a full graphics-system view offers for plotting beside its render mode: its own
// wireframe and hidden-line plot styles, where it has them, and the plot transparency switch.
// A view that does not implement this is shaded for a plot through its render mode and visual
// style alone.
#ifndef KV_GS_VIEW_PLOT_SHADING_H
#define KV_GS_VIEW_PLOT_SHADING_H

class KvGsViewPlotShading {
 public:
  virtual ~KvGsViewPlotShading() = default;
  virtual void setPlotTransparency(bool on) = 0;
  virtual bool supportsPlotWireframe() const = 0;
  virtual void setPlotWireframe(bool on) = 0;
  virtual bool supportsPlotHidden() const = 0;
  virtual void setPlotHidden(bool on) = 0;
};

#endif  // KV_GS_VIEW_PLOT_SHADING_H

// What a full graphics-system view keeps beside the camera and clipping of every KvGsView: its
// visual style and background, its default lighting and the extents of what it shows. Views
// that do not keep them are read as having none (default lighting on, of type 1).
#ifndef KV_GS_VIEW_RENDER_SETTINGS_H
#define KV_GS_VIEW_RENDER_SETTINGS_H

#include <cstdint>

#include "KvGeExtents3d.h"

class KvDbStub;

class KvGsViewRenderSettings {
 public:
  virtual ~KvGsViewRenderSettings() = default;
  virtual void assignVisualStyle(KvDbStub* id) = 0;
  virtual KvDbStub* visualStyle() const = 0;
  virtual void assignBackground(KvDbStub* id) = 0;
  virtual KvDbStub* background() const = 0;
  // Types 0 (one distant light), 1 (two distant lights) and 2 (back lighting).
  virtual void enableDefaultLighting(bool on, int32_t type) = 0;
  virtual bool isDefaultLightingOn() const = 0;
  virtual int32_t defaultLightingType() const = 0;
  // The box of what the view shows, in its eye coordinates; false when it shows nothing.
  virtual bool viewExtents(KvGeExtents3d& extents) const = 0;
};

#endif  // KV_GS_VIEW_RENDER_SETTINGS_H

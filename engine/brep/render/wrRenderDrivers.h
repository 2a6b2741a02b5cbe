// What the renderer's draw modes hand their work to: the shaded-face driver, the isoline driver
// and the three edge drawings. The renderer decides which runs and with what; the drivers do the
// drawing. A renderer uses the standard drivers unless it is given others.
#ifndef WR_RENDER_DRIVERS_H
#define WR_RENDER_DRIVERS_H

#include <cstdint>
#include <memory>

class KvBrBrep;
class KvBrepRendererImpl;
class KvGiCommonDraw;
class wrFaceFilter;
class wrRenderCache;
struct wrDrawContext;

// One shaded render: its faces tessellated with the context, kept in the cache slot when one is
// given (the driver makes the cache there when it is empty) and sent to the draw when one is
// given.
struct wrShadedRequest {
  const KvBrBrep* brep = nullptr;
  KvGiCommonDraw* draw = nullptr;
  const wrDrawContext* context = nullptr;
  const void* materialSource = nullptr;
  std::unique_ptr<wrRenderCache>* cacheSlot = nullptr;
  wrFaceFilter* faceFilter = nullptr;
  // The renderer asked for the deviation when the render needs it; null for none.
  KvBrepRendererImpl* renderer = nullptr;
  // Shell edges take the colours of their B-rep edges.
  bool edgeColors = false;
  int32_t driverOption = 0;
};

// One isoline drawing: the counts in u and v, whether the caller gave them, the exact inversion of
// NURBS parameters, and the render mode when one is set.
struct wrIsolineRequest {
  uint32_t first = 0;
  uint32_t second = 0;
  bool explicitCounts = false;
  bool exactParams = false;
  bool setsRenderMode = false;
  int32_t renderMode = 0;
};

class wrRenderDrivers {
 public:
  virtual ~wrRenderDrivers() = default;
  virtual void renderShaded(const wrShadedRequest& request) = 0;
  virtual void drawIsolines(const KvBrBrep& brep, KvGiCommonDraw& draw,
                            const wrIsolineRequest& request) = 0;
  // The edges that belong to no loop.
  virtual void drawFreeEdges(const KvBrBrep& brep, KvGiCommonDraw& draw) = 0;
  // The edges of every face loop, coedge by coedge.
  virtual void drawLoopEdges(const KvBrBrep& brep, KvGiCommonDraw& draw) = 0;
  // Every edge of the body once, as a curve.
  virtual void drawAllEdges(const KvBrBrep& brep, KvGiCommonDraw& draw) = 0;
};

// The drivers every renderer starts with.
wrRenderDrivers& wrStandardDrivers();

#endif  // WR_RENDER_DRIVERS_H

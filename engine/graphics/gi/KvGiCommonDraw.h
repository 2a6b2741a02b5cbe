#ifndef KV_GI_COMMON_DRAW_H
#define KV_GI_COMMON_DRAW_H

#include <cstdint>

#include "KvRxClass.h"
#include "KvRxObject.h"

class KvGePoint3d;
class KvGiContext;
class KvGiGeometry;
class KvGiPathNode;
class KvGiSubEntityTraits;
class KvGiViewport;
class KvGiViewportGeometry;
class KvGiWorldGeometry;

// What a drawable is handed while it draws: its traits, its geometry and the pass's settings.
class KvGiCommonDraw : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiCommonDraw)
 public:
  virtual int32_t regenKind() const = 0;
  // True when drawing should stop.
  virtual bool regenAborted() const = 0;
  virtual KvGiSubEntityTraits& traits() const = 0;
  virtual KvGiGeometry& anyGeometry() const = 0;
  virtual bool whileDragging() const = 0;
  // The tessellation deviation of a kind at a point.
  virtual double deviationFor(int32_t deviationType, const KvGePoint3d& point) const = 0;
  virtual uint32_t isolineCount() const = 0;
  virtual KvGiContext* drawContext() const = 0;
  // The drawable being drawn, or null.
  virtual const KvGiPathNode* currentPath() const = 0;
  virtual bool displaySilhouettes() const = 0;
};

class KvGiWorldDraw : public KvGiCommonDraw {
  KV_RX_DECLARE_MEMBERS(KvGiWorldDraw)
 public:
  virtual KvGiWorldGeometry& worldGeometry() const = 0;
};

class KvGiViewportDraw : public KvGiCommonDraw {
  KV_RX_DECLARE_MEMBERS(KvGiViewportDraw)
 public:
  virtual KvGiViewport& viewportInfo() const = 0;
  virtual KvGiViewportGeometry& viewportGeometry() const = 0;
};

#endif  // KV_GI_COMMON_DRAW_H

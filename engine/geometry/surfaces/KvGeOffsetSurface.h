#ifndef KV_GE_OFFSET_SURFACE_H
#define KV_GE_OFFSET_SURFACE_H

#include "KvGeSurface.h"

class KvGeOffsetSurfaceImpl;

// The surface at a fixed distance from a base surface along its normal (see
// KvGeOffsetSurfaceImpl).
class KvGeOffsetSurface : public KvGeSurface {
 public:
  // No base: every query reports eNullObjectPointer until set gives one.
  KvGeOffsetSurface();
  // With makeCopy the surface owns a copy of base; otherwise base must outlive it.
  KvGeOffsetSurface(const KvGeSurface* base, double distance, bool makeCopy = true);
  KvGeOffsetSurface(const KvGeOffsetSurface& other);
  KvGeOffsetSurface& operator=(const KvGeOffsetSurface& other);

  // A new copy of the base owned by the caller; false without a base.
  bool getSurface(KvGeSurface*& surface) const;
  // The base itself (null without one), not owned by the caller.
  const KvGeSurface* getConstSurface() const;
  double offsetDist() const;
  KvGeOffsetSurface& set(const KvGeSurface* base, double distance, bool makeCopy = true);

 private:
  KvGeOffsetSurfaceImpl& offset() const;
};

#endif  // KV_GE_OFFSET_SURFACE_H

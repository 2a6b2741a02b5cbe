#include "KvMdExtrusion.h"

#include "KvMdExtrusionImpl.h"

KvMdExtrusion::KvMdExtrusion(const KvGeSurface& surface,
                             const KvArray<KvArray<KvGeCurve3d*>>& contours,
                             const KvGeVector3d& direction, double startOffset, double endOffset,
                             bool createSolid, int32_t option, const KvGeTolerance& tolerance)
    : impl_(nullptr) {
  // The record's surface copy goes to the implementation, which deletes it.
  const KvMdExtrusionImpl::KvMdSweepBaseData data(surface, contours, direction, createSolid,
                                                  tolerance);
  impl_ = new KvMdExtrusionImpl(data, direction, startOffset, endOffset, option);
}

KvMdExtrusion::~KvMdExtrusion() { delete impl_; }

KvResult KvMdExtrusion::run(KvMdBody*& out) { return impl_->run(out); }

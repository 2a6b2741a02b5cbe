#include "KvMdExtrusion.h"

#include "KvGeReplayHooks.h"
#include "KvMdExtrusionImpl.h"
#include "KvMdReplayExtrusion.h"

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

KvResult KvMdExtrusion::run(KvMdBody*& out) {
  KvGeReplayScope<KvMdReplayExtrusion> scope("Extrusion", nullptr, [&] {
    const KvMdExtrusionImpl::KvMdSweepBaseData data = impl_->sweepBaseData();
    return KvMdReplayExtrusion::create(
        *data.m_surface, data.m_inputCurves, impl_->direction(), impl_->startOffset(),
        impl_->endOffset(), impl_->createSolid(), impl_->option() != 0, data.m_tolerance);
  });
  const KvResult code = impl_->run(out);
  // The body is the caller's: the record only looks at it.
  // A failed run records no body: out may still hold what the caller passed in.
  if (KvMdReplayExtrusion* op = scope.op()) op->setOutput(code == eOk ? out : nullptr, false, code);
  scope.end();
  return code;
}

#include "KvMdRevolution.h"

#include "KvError.h"
#include "KvGeEntityKind.h"
#include "KvGePlane.h"
#include "KvGeReplayHooks.h"
#include "KvGeSurface.h"
#include "KvMdReplayRevolution.h"
#include "KvMdRevolutionImpl.h"

namespace {

// The profile plane's normal is the direction the record carries; a surface that is no plane
// has none, and the revolution refuses it when it runs.
KvGeVector3d profileNormalOf(const KvGeSurface& surface) {
  if (surface.kind() != kPlane) return KvGeVector3d(0.0, 0.0, 0.0);
  return static_cast<const KvGePlanarEnt&>(surface).unitNormal();
}

}  // namespace

KvMdRevolution::KvMdRevolution(const KvGeSurface& surface,
                               const KvArray<KvArray<KvGeCurve3d*>>& contours,
                               const KvGePoint3d& axisPoint, const KvGeVector3d& axisVector,
                               double startAngle, double endAngle, int32_t options,
                               const KvGeTolerance& tolerance)
    : impl_(nullptr) {
  // Any option word asks for the contours as they are: closed ones still get caps unless kSheet
  // is set, and open ones are accepted as sheets.
  const bool createSolid = options == 0;
  const KvMdRevolutionImpl::KvMdSweepBaseData data(surface, contours, profileNormalOf(surface),
                                                   createSolid, tolerance);
  impl_ = new KvMdRevolutionImpl(data, axisPoint, axisVector, startAngle, endAngle, options);
}

KvMdRevolution::~KvMdRevolution() { delete impl_; }

KvResult KvMdRevolution::run(KvMdBody*& out) {
  KvGeReplayScope<KvMdReplayRevolution> scope("Revolution", nullptr, [&] {
    const KvMdRevolutionImpl::KvMdSweepBaseData data = impl_->sweepBaseData();
    return KvMdReplayRevolution::create(*data.m_surface, data.m_inputCurves, impl_->axisPoint(),
                                        impl_->axisVector(), impl_->startAngle(), impl_->endAngle(),
                                        impl_->options(), data.m_tolerance);
  });
  const KvResult code = impl_->run(out);
  // The body is the caller's: the record only looks at it.
  // A failed run records no body: out may still hold what the caller passed in.
  if (KvMdReplayRevolution* op = scope.op())
    op->setOutput(code == eOk ? out : nullptr, false, code);
  scope.end();
  return code;
}

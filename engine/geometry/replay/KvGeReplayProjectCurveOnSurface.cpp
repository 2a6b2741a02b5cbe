#include "KvGeReplayProjectCurveOnSurface.h"

#include <memory>

#include "KvError.h"
#include "KvGeCoincidence.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveOnSurface.h"
#include "KvGeSurface.h"

KvGeReplayProjectCurveOnSurface::KvGeReplayProjectCurveOnSurface() {
  range3d.tolerance = 1e-12;
  range2d.tolerance = 1e-12;
}

KvGeReplayProjectCurveOnSurface* KvGeReplayProjectCurveOnSurface::create(
    const KvGeCurve3d& curve3d, const KvGeParamInterval& range3d, const KvGeSurface& surface,
    const KvGeTolerance& tol3d, uint32_t options) {
  auto* op = new KvGeReplayProjectCurveOnSurface;
  op->curve3d.reset(&curve3d, false);
  op->range3d = range3d;
  op->surface.reset(&surface, false);
  op->tol3d = tol3d;
  op->parametrize = (options & kParametrize) != 0;
  op->sameParametrization = (options & kSameParametrization) != 0;
  op->handleAnalytic = (options & kNoAnalytic) == 0;
  op->handleGeneric = (options & kNoGeneric) == 0;
  return op;
}

uint32_t KvGeReplayProjectCurveOnSurface::flags() const {
  return (parametrize ? kParametrize : 0u) | (sameParametrization ? kSameParametrization : 0u) |
         (handleAnalytic ? 0u : kNoAnalytic) | (handleGeneric ? 0u : kNoGeneric);
}

void KvGeReplayProjectCurveOnSurface::run() {
  if (!curve3d.get() || !surface.get())
    throw KvError(eNotInitializedYet, "ProjectCurveOnSurface without its curve and surface");
  curve2d.reset(nullptr, true);
  success = false;
  std::unique_ptr<KvGeCurve2d> made;
  success = kvgeProjectCurveOnSurface(*curve3d.get(), range3d, *surface.get(), made, range2d, tol3d,
                                      flags());
  curve2d.reset(made.release(), true);
}

KvReplay::Verdict KvGeReplayProjectCurveOnSurface::validate() {
  if (!success) return {false, KvString(u"Execution failed.")};
  if (!curve2d.get()) return {false, KvString(u"NULL curve generated.")};
  if (!parametrize) return {true, KvString()};
  const KvString tooFar(u"Generated curve too far.");
  // A record read without its inputs has nothing to lift the curve onto.
  if (!surface.get() || !curve3d.get()) return {false, tooFar};
  const double e = tol3d.equalPoint;
  std::unique_ptr<KvGeCurve3d> lifted;
  KvGeParamInterval liftedRange;
  // The lift is exact (a copy, an isoline or a curve on the surface), so it takes no tolerance; an
  // open end of range2d keeps the curve's own bound, as no curve can be sampled out to 1e100.
  if (!kvgeSurfaceCurveTo3d(*surface.get(), *curve2d.get(), &range2d, lifted, liftedRange))
    return {false, tooFar};
  if (!kvgeCurveRangesCoincide(*lifted, liftedRange, *curve3d.get(), range3d, 1.2 * e, 100))
    return {false, tooFar};
  return {true, KvString()};
}

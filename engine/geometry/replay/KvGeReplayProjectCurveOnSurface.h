#ifndef KV_GE_REPLAY_PROJECT_CURVE_ON_SURFACE_H
#define KV_GE_REPLAY_PROJECT_CURVE_ON_SURFACE_H

#include <cstdint>

#include "KvGeParamInterval.h"
#include "KvGeReplayHooks.h"
#include "KvGeReplayOperators.h"
#include "KvGeTolerance.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeSurface;

// "ProjectCurveOnSurface": a 3D curve's image over a range in a surface's parameter space. The
// projection's option word is kept as the four booleans its record shows. A recorded operator
// refers to the caller's curve, surface and result; one read from a record owns what it read,
// and after a run the curve it made.
class KvGeReplayProjectCurveOnSurface : public KvReplay::Operator {
 public:
  KvGeReplayProjectCurveOnSurface();
  KvString name() const override { return u"ProjectCurveOnSurface"; }
  // The curve and the surface are referred to; bits of the option word other than the four
  // projection flags are not kept.
  static KvGeReplayProjectCurveOnSurface* create(const KvGeCurve3d& curve3d,
                                                 const KvGeParamInterval& range3d,
                                                 const KvGeSurface& surface,
                                                 const KvGeTolerance& tol3d, uint32_t options);
  // The option word rebuilt from the four flags.
  uint32_t flags() const;
  // The projection again (recorded as a nested operation when recording is on); its curve
  // becomes the operator's. KvError eNotInitializedYet without a curve or a surface; errors of
  // the projection pass through with success false and no curve.
  void run() override;
  // With parametrize, the curve lifted back onto the surface must coincide with the 3D curve
  // within 1.2 times the equal-point tolerance at 100 samples of each; without it only success
  // and the curve are checked.
  KvReplay::Verdict validate() override;

  KvOptionalOwnerPtr<const KvGeCurve3d> curve3d;
  KvGeParamInterval range3d;
  KvOptionalOwnerPtr<const KvGeSurface> surface;
  KvGeTolerance tol3d{1e-10, 1e-10};
  bool parametrize = false;
  bool sameParametrization = false;
  bool handleAnalytic = true;
  bool handleGeneric = true;
  KvOptionalOwnerPtr<const KvGeCurve2d> curve2d;
  KvGeParamInterval range2d;
  bool success = false;
};

#endif  // KV_GE_REPLAY_PROJECT_CURVE_ON_SURFACE_H

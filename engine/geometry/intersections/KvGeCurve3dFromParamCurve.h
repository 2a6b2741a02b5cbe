#ifndef KV_GE_CURVE3D_FROM_PARAM_CURVE_H
#define KV_GE_CURVE3D_FROM_PARAM_CURVE_H

// The 3D curve that runs along a surface following a curve of its parameter space, in the
// cheapest exact form there is: a transformed copy on a plane, an iso-curve for an axis-parallel
// line, an approximation, and last the exact composed curve.

#include <cstdint>
#include <memory>

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeParamInterval;
class KvGeSurface;
struct KvGeRange;

// What the approximation stage is handed: the caller's approximator of a parameter-space curve
// on a surface by a 3D curve. Without one, that stage makes nothing.
class KvGeParamCurveApproximation {
 public:
  virtual ~KvGeParamCurveApproximation() = default;
  // A new curve the caller owns, or null. range is bounded on both sides.
  virtual KvGeCurve3d* approximate(const KvGeSurface& surface, const KvGeCurve2d& curve,
                                   const KvGeRange& range) const = 0;
};

// The approximator of the NURBS construction: the curve's image on the surface interpolated by
// adaptive cubic Hermite pieces within the tolerance.
class KvGeInterpolatingParamCurveApproximation final : public KvGeParamCurveApproximation {
 public:
  explicit KvGeInterpolatingParamCurveApproximation(double tolerance) : tolerance_(tolerance) {}
  KvGeCurve3d* approximate(const KvGeSurface& surface, const KvGeCurve2d& curve,
                           const KvGeRange& range) const override;

 private:
  double tolerance_;
};

enum KvGeParamCurveStages : int32_t {
  kvgeSkipPlaneAndIso = 1,
  kvgeSkipApproximation = 2,
  kvgeSkipExact = 4,
  kvgeSkipIso = 8,
};

// range (null: the 2D curve's interval; a bound beyond +-1e99 counts as unbounded) is the part
// of the 2D curve. out is emptied first and receives the new curve; rangeOut the result's
// {lower, upper}, -1e100 / 1e100 for open ends. flags: KvGeParamCurveStages. True when a curve
// was made.
bool kvgeCurve3dFromParamCurve(const KvGeSurface& surface, const KvGeCurve2d& curve,
                               const KvGeRange* range,
                               const KvGeParamCurveApproximation* approximation,
                               std::unique_ptr<KvGeCurve3d>& out, double rangeOut[2],
                               int32_t flags);

#endif  // KV_GE_CURVE3D_FROM_PARAM_CURVE_H

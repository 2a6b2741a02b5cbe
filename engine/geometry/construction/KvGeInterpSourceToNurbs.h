#ifndef KV_GE_INTERP_SOURCE_TO_NURBS_H
#define KV_GE_INTERP_SOURCE_TO_NURBS_H

// The Hermite interpolation sources of the conversion to NURBS: a 3D curve, a parameter-space
// curve on a surface and a surface, each evaluated through its public operations, errors
// measured as plain distances over the tolerance. Plain objects made on the caller's stack; they
// refer to the geometry without owning it, and it must outlive them.

#include "KvGeHermiteCurveInterpolation.h"
#include "KvGeHermiteSurfaceInterpolation.h"
#include "KvGeParamInterval.h"
#include "KvGeUvBox.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeSurface;

class KvGeInterpSourceCurve_ToNurbs final : public KvGeHermiteCurveInterpolation::SourceCurve<3> {
 public:
  KvGeInterpSourceCurve_ToNurbs(const KvGeCurve3d& curve, const KvGeParamInterval& interval,
                                double tolerance)
      : curve_(curve), interval_(interval), tolerance_(tolerance) {}

  void getInterval(KvGeParamInterval& interval) const override { interval = interval_; }
  // The point and the first derivative; the prediction is not used.
  int32_t evaluate(double t, double* out, const double* prediction) override;
  int32_t estimateError(double t, double& error, const double* prediction, bool& ready,
                        double* buffer) override;

 private:
  const KvGeCurve3d& curve_;
  KvGeParamInterval interval_;
  double tolerance_;
};

class KvGeInterpSourceCurveOnSurface_ToNurbs final
    : public KvGeHermiteCurveInterpolation::SourceCurve<3> {
 public:
  KvGeInterpSourceCurveOnSurface_ToNurbs(const KvGeSurface& surface, const KvGeCurve2d& curve,
                                         const KvGeParamInterval& interval, double tolerance)
      : surface_(surface), curve_(curve), interval_(interval), tolerance_(tolerance) {}

  void getInterval(KvGeParamInterval& interval) const override { interval = interval_; }
  // S(u(t), v(t)) and its chain-rule derivative.
  int32_t evaluate(double t, double* out, const double* prediction) override;
  int32_t estimateError(double t, double& error, const double* prediction, bool& ready,
                        double* buffer) override;

 private:
  const KvGeSurface& surface_;
  const KvGeCurve2d& curve_;
  KvGeParamInterval interval_;
  double tolerance_;
};

class KvGeInterpSourceSurface_ToNurbs final
    : public KvGeHermiteSurfaceInterpolation::SourceSurface {
 public:
  KvGeInterpSourceSurface_ToNurbs(const KvGeSurface& surface, const KvGeUvBox& box,
                                  double tolerance)
      : surface_(surface), box_(box), tolerance_(tolerance) {}

  void getDomain(KvGeUvBox& box) const override { box = box_; }
  // The point, the derivatives along v and u and the mixed one.
  int32_t evaluate(const KvGePoint2d& uv, KvGeHermiteSurfaceInterpolation::Sample& sample,
                   int32_t flags) override;
  double getTolerance() const override { return tolerance_; }

 private:
  const KvGeSurface& surface_;
  KvGeUvBox box_;
  double tolerance_;
};

#endif  // KV_GE_INTERP_SOURCE_TO_NURBS_H

#ifndef KV_GE_INTERP_SOURCE_PROJ_UV_H
#define KV_GE_INTERP_SOURCE_PROJ_UV_H

// The Hermite interpolation source of a 3D curve's image in a surface's parameter space: for a
// curve parameter t it gives the surface parameters (u, v, 0) of the curve point and their rates
// (u', v', 0). A plain object made on the caller's stack; the curve and the surface must outlive
// it.

#include <cstdint>

#include "KvArray.h"
#include "KvGeHermiteCurveInterpolation.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"

class KvGeCurve3d;
class KvGeSurface;
class KvGeSurfaceImpl;

// The source's own failure statuses besides 1 (the curve leaves the surface, with parametrize).
enum : int32_t {
  // The nearest foot of the curve leaps to another part of the surface (across a medial axis,
  // inside a concave side): no continuous image exists.
  kProjectionFootJumps = 6,
};

class KvGeInterpSourceCurve_ProjUV final : public KvGeHermiteCurveInterpolation::SourceCurve2<3> {
 public:
  using Sample = KvGeHermiteCurveInterpolation::Sample<3>;

  // parametrize: the image must reproduce the curve point for point at the same parameter, so a
  // curve leaving the surface fails (status 1). Without it, points off the surface map to their
  // nearest surface point. reverse: parameter t stands for lower + upper - t.
  KvGeInterpSourceCurve_ProjUV(const KvGeCurve3d& curve, const KvGeParamInterval& interval,
                               const KvGeSurface& surface, const KvGeTolerance& tolerance,
                               bool parametrize, bool reverse);

  void getInterval(KvGeParamInterval& interval) const override;
  bool getComponentPeriod(int32_t component, KvGeParamInterval& range,
                          bool& periodic) const override;
  int32_t evaluateSample(Sample& sample, const double* prediction, const Sample* previous,
                         const Sample* next) override;
  int32_t estimateSampleError(Sample& sample, double& error, const double* prediction,
                              const Sample* previous, const Sample* next) override;

  // The distance of the surface point at uv from the curve point at t over the point tolerance;
  // away from the open sides of the envelope without parametrize, only its part in the tangent
  // plane counts, so that a curve off the surface is measured against its orthogonal image.
  double residual(double t, const KvGePoint2d& uv) const;

 private:
  // Points made lately, found again by the exact bits of their parameters (the same bits give
  // the same point): the continuity test of the feet starts from the previous sample's curve
  // point and foot and halves its stretch at the very parameters of the segment's middle and
  // quarter points, which the driver checks next.
  class RecentPoints {
   public:
    const KvGePoint3d* find(double a, double b) const;
    void add(double a, double b, const KvGePoint3d& point);

   private:
    static constexpr int32_t kSize = 8;
    uint64_t keys_[kSize][2] = {};
    KvGePoint3d points_[kSize];
    int32_t count_ = 0;
    int32_t next_ = 0;
  };

  KvGePoint3d curvePoint(double t, KvGeVector3d* derivative) const;
  // The surface point at uv, as evalPoint gives it.
  KvGePoint3d surfacePoint(const KvGePoint2d& uv) const;
  // The surface parameters of c (its nearest point unless parametrize), searched from start on
  // a NURBS surface when given.
  KvGePoint2d footOf(const KvGePoint3d& c, const KvGePoint2d* start) const;
  // The nearest point of c on a cylinder or a torus straight from the geometry, with no
  // parameters; false for other kinds and where c has no single nearest point.
  bool nearestPointInClosedForm(const KvGePoint3d& c, KvGePoint3d& foot) const;
  // uv moved by Newton steps to the nearest critical point of the distance from c below it.
  KvGePoint2d settledFoot(const KvGePoint3d& c, KvGePoint2d uv) const;
  // The rates of the foot at uv of the curve point c with derivative dc; 0, or 1 when the curve
  // leaves the surface under parametrize.
  int32_t footRates(double t, const KvGePoint2d& uv, const KvGePoint3d& c, const KvGeVector3d& dc,
                    double& du, double& dv) const;
  // Whether the foot runs continuously from the previous sample's to uv at t (curve point c).
  bool feetContinuous(const Sample& previous, double t, const KvGePoint2d& uv,
                      const KvGePoint3d& c) const;

  const KvGeCurve3d& curve_;
  double lower_;
  double upper_;
  const KvGeSurface& surface_;
  // Evaluated directly by residual, the most frequent evaluation of a run.
  const KvGeSurfaceImpl& surfaceImpl_;
  // The room a surface that answers evalPoint itself fills for residual, kept between calls.
  mutable KvArray<KvGeVector3d> residualDerivatives_;
  KvGeTolerance tolerance_;
  bool parametrize_;
  bool reverse_;
  KvGeParamInterval uRange_;
  KvGeParamInterval vRange_;
  bool closedInU_;
  bool closedInV_;
  // The surface's nearest point comes in closed form (nearestPointInClosedForm).
  bool exactFoot_;
  // The curve's point alone is as exact as its point with a derivative.
  bool pointAloneExact_;
  // A torus's frame for nearestPointInClosedForm.
  KvGePoint3d torusCentre_;
  KvGeVector3d torusAxis_;
  double torusMajor_ = 0.0;
  double torusTube_ = 0.0;
  // The second-order evaluation at the foot settledFoot found last, which footRates reads again
  // when it is asked for the rates there.
  struct SettledEvaluation {
    KvGePoint2d uv;
    KvGePoint3d point;
    KvArray<KvGeVector3d> derivatives;
    bool valid = false;
  };
  mutable SettledEvaluation settled_;
  mutable RecentPoints curvePoints_;    // by t
  mutable RecentPoints surfacePoints_;  // by (u, v)
};

#endif  // KV_GE_INTERP_SOURCE_PROJ_UV_H

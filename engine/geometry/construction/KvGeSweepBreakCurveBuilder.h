#ifndef KV_GE_SWEEP_BREAK_CURVE_BUILDER_H
#define KV_GE_SWEEP_BREAK_CURVE_BUILDER_H

// The curve along which two swept surfaces that share their sweep parameter u meet, from one
// known end point to the other: at each u the two u-isolines (curves in v) are intersected, and
// the Hermite interpolation over u samples the meeting point with the v parameters of both
// isolines. The result is a cubic NURBS curve.

#include <cstdint>
#include <memory>

#include "KvGeCurve3dImpl.h"
#include "KvGeHeapPool.h"
#include "KvGeHermiteCurveInterpolation.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeUvBox.h"
#include "KvGeVector3d.h"

class KvGeCurve3d;
class KvGeNurbCurve3d;
class KvGeSurface;

// The curve of constant u of a surface, v its parameter: S(fixedU, v) with Sv (and Svv) as
// derivatives. The surface is not owned and must outlive the curve.
class KvGeIsoparametricCurveImpl final : public KvGeCurve3dImpl,
                                         public KvGePooledObject<KvGeIsoparametricCurveImpl> {
 public:
  using KvGePooledObject<KvGeIsoparametricCurveImpl>::operator new;
  using KvGePooledObject<KvGeIsoparametricCurveImpl>::operator delete;
  using KvGeCurve3dImpl::evaluate;
  using KvGeCurve3dImpl::getInterval;

  KvGeIsoparametricCurveImpl(const KvGeSurface& surface, double fixedU,
                             const KvGeParamInterval& vRange)
      : surface_(&surface), fixedU_(fixedU), interval_(vRange) {}
  KvGeEntity3dImpl* copy() const override { return new KvGeIsoparametricCurveImpl(*this); }
  void getInterval(KvGeParamInterval& interval) const override { interval = interval_; }
  // Up to two derivatives; more report eNotImplementedYet.
  void evaluate(double param, int32_t count, KvGeVector3d* results) const override;

  const KvGeSurface* surface() const { return surface_; }
  double fixedU() const { return fixedU_; }

 private:
  const KvGeSurface* surface_;
  double fixedU_;
  KvGeParamInterval interval_;
};

class KvGeSweepBreakCurveBuilder {
 public:
  KvGeSweepBreakCurveBuilder();
  ~KvGeSweepBreakCurveBuilder();
  KvGeSweepBreakCurveBuilder(const KvGeSweepBreakCurveBuilder&) = delete;
  KvGeSweepBreakCurveBuilder& operator=(const KvGeSweepBreakCurveBuilder&) = delete;

  // Not owned; the box defaults to the surface's envelope. KvError eInvalidIndex for an index
  // other than 0 and 1.
  void setSurface(int32_t index, const KvGeSurface* surface, const KvGeUvBox* box = nullptr);
  // The start (0) or the end (1) of the curve.
  void setEndPoint(int32_t index, const KvGePoint3d& point);
  void setTolerance(double tolerance) { tolerance_ = tolerance; }
  void setUsePrediction(bool on) { usePrediction_ = on; }
  void setCheckSurfaceDistance(bool on) { checkSurfaceDistance_ = on; }

  // Traces the curve; false when the interpolation fails. KvError eInvalidInput "zero sweep
  // velocity at endpoint" and "sweep directions collinear at endpoint" for the end chosen to
  // fix the break direction, eInvalidInput for a missing surface, a tolerance that is not a
  // positive finite number and end points or boxes that are not finite; eGeneralModelingFailure
  // "Could not build isoline".
  bool run();
  // The traced curve, now the caller's; null before a successful run.
  KvGeNurbCurve3d* takeCurve() { return result_.release(); }

  const KvGeSurface* surface(int32_t i) const { return surfaces_[i]; }
  const KvGeUvBox& uvBox(int32_t i) const { return uvBoxes_[i]; }
  const KvGePoint3d& endPoint(int32_t i) const { return endPoints_[i]; }
  const KvGeVector3d& breakDirection() const { return breakDirection_; }
  double traceLower() const { return traceRange_[0]; }
  double traceUpper() const { return traceRange_[1]; }
  const double* isoRange(int32_t i) const { return isoRanges_[i]; }
  double tolerance() const { return tolerance_; }
  bool usePrediction() const { return usePrediction_; }
  bool checkSurfaceDistance() const { return checkSurfaceDistance_; }

 private:
  const KvGeSurface* surfaces_[2] = {nullptr, nullptr};
  KvGeUvBox uvBoxes_[2];
  KvGePoint3d endPoints_[2];
  KvGeVector3d breakDirection_;
  double traceRange_[2] = {1e100, -1e100};
  double isoRanges_[2][2] = {{1e100, -1e100}, {1e100, -1e100}};
  double tolerance_ = 1e-10;
  bool usePrediction_ = true;
  bool checkSurfaceDistance_ = true;
  std::unique_ptr<KvGeNurbCurve3d> result_;
};

// Values (x, y, z, v0, v1): the meeting point and its parameters on both isolines; derivatives
// along u.
class KvGeInterpSourceCurve_SweepBreak final : public KvGeHermiteCurveInterpolation::SourceCurve2<5> {
 public:
  explicit KvGeInterpSourceCurve_SweepBreak(const KvGeSweepBreakCurveBuilder& builder);
  ~KvGeInterpSourceCurve_SweepBreak();

  void getInterval(KvGeParamInterval& interval) const override;
  // 0, or 2 when the isolines do not meet.
  int32_t evaluateSample(KvGeHermiteCurveInterpolation::Sample<5>& sample, const double* prediction,
                         const KvGeHermiteCurveInterpolation::Sample<5>* previous,
                         const KvGeHermiteCurveInterpolation::Sample<5>* next) override;
  int32_t estimateSampleError(KvGeHermiteCurveInterpolation::Sample<5>& sample, double& error,
                              const double* prediction,
                              const KvGeHermiteCurveInterpolation::Sample<5>* previous,
                              const KvGeHermiteCurveInterpolation::Sample<5>* next) override;

 private:
  const KvGeSweepBreakCurveBuilder* builder_;
  std::unique_ptr<KvGeCurve3d> isolines_[2];
};

#endif  // KV_GE_SWEEP_BREAK_CURVE_BUILDER_H

#ifndef KV_GE_LIGHT_NURB_CURVE_H
#define KV_GE_LIGHT_NURB_CURVE_H

#include <cstdint>
#include <vector>

#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGeNurbCurve3d;

// A NURBS curve over arrays it borrows (set) or owns (the results of split and extractSubCurve),
// so that evaluation copies nothing. The degree is the knot count minus the control point count
// minus one; weights null means non-rational. A borrowed array must outlive the curve.
class KvGeLightNurbCurve {
 public:
  KvGeLightNurbCurve() = default;
  KvGeLightNurbCurve(const KvGeLightNurbCurve& other);
  KvGeLightNurbCurve& operator=(const KvGeLightNurbCurve& other);

  // Borrows the arrays; any array owned before is released.
  void set(const double* knots, int32_t numKnots, const KvGePoint3d* points, int32_t numPoints,
           const double* weights);
  // Frees what the curve owns and forgets every array.
  void release();

  int32_t degree() const { return numKnots_ - numPoints_ - 1; }
  int32_t numKnots() const { return numKnots_; }
  int32_t numPoints() const { return numPoints_; }
  const double* knots() const { return knots_; }
  const KvGePoint3d* points() const { return points_; }
  const double* weights() const { return weights_; }
  bool owns() const { return !ownKnots_.empty(); }
  // Degree at least 1 and knots and points that agree, the knots non-decreasing.
  bool isValid() const;
  double startParam() const { return isValid() ? knots_[degree()] : 0.0; }
  double endParam() const { return isValid() ? knots_[numPoints_] : 0.0; }

  // out[0] the point (as a vector), out[1..count] the derivatives at t; t is taken into the knot
  // domain. fromLeft takes the limit from below at a knot. Allocation-free for the degrees
  // drawings use. False, out untouched, for an invalid curve.
  bool evaluate(double t, int32_t count, KvGeVector3d* out, bool fromLeft = false) const;
  // The two pieces before and after t, owning their arrays; false when t is not inside the
  // domain by more than the knot tolerance.
  bool split(double t, KvGeLightNurbCurve& before, KvGeLightNurbCurve& after,
             double knotTolerance) const;
  // The clamped piece over [from, to] (an open side passed as -1e100 or +1e100 stands for the
  // domain's end), owning its arrays; false when the range, taken into the domain, is not wider
  // than the knot tolerance.
  bool extractSubCurve(double from, double to, KvGeLightNurbCurve& result,
                       double knotTolerance) const;
  // A new public curve with this curve's definition, owned by the caller; null for an invalid
  // curve.
  KvGeNurbCurve3d* toNurbCurve3d(double knotTolerance) const;

 private:
  void adopt(std::vector<double>&& knots, std::vector<KvGePoint3d>&& points,
             std::vector<double>&& weights, bool rational);

  const double* knots_ = nullptr;
  int32_t numKnots_ = 0;
  const KvGePoint3d* points_ = nullptr;
  int32_t numPoints_ = 0;
  const double* weights_ = nullptr;
  std::vector<double> ownKnots_;
  std::vector<KvGePoint3d> ownPoints_;
  std::vector<double> ownWeights_;
};

#endif  // KV_GE_LIGHT_NURB_CURVE_H

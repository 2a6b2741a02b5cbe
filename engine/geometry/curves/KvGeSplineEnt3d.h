#ifndef KV_GE_SPLINE_ENT3D_H
#define KV_GE_SPLINE_ENT3D_H

#include <cstdint>

#include "KvGeCurve3d.h"
#include "KvGePoint3d.h"

class KvGeSplineEnt3dImpl;

// Base of the 3D spline curves: what every spline answers about its definition. Each method
// forwards to the implementation; an implementation that is not a spline implementation
// reports eNotImplementedYet.
class KvGeSplineEnt3d : public KvGeCurve3d {
 public:
  int32_t degree() const;
  int32_t numKnots() const;
  int32_t numControlPoints() const;
  double startParam() const;
  double endParam() const;
  KvGePoint3d& pointAtStartParam(KvGePoint3d& point) const;
  KvGePoint3d& pointAtEndParam(KvGePoint3d& point) const;
  bool hasFitData() const;
  // KvError eInvalidIndex outside the knots.
  double knotAt(int32_t index) const;
  KvGeSplineEnt3d& setKnotAt(int32_t index, double value);
  // KvError eInvalidIndex outside the control points.
  KvGePoint3d& controlPointAt(int32_t index, KvGePoint3d& point) const;
  KvGeSplineEnt3d& setControlPointAt(int32_t index, const KvGePoint3d& point);

 protected:
  explicit KvGeSplineEnt3d(KvGeEntity3dImpl* adopted) : KvGeCurve3d(adopted) {}

 private:
  KvGeSplineEnt3dImpl& spline() const;
};

#endif  // KV_GE_SPLINE_ENT3D_H

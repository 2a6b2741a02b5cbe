#ifndef KV_GE_SPLINE_ENT2D_H
#define KV_GE_SPLINE_ENT2D_H

#include <cstdint>

#include "KvGeCurve2d.h"
#include "KvGePoint2d.h"

class KvGeSplineEnt2dImpl;

// Base of the 2D spline curves (see KvGeSplineEnt3d).
class KvGeSplineEnt2d : public KvGeCurve2d {
 public:
  int32_t degree() const;
  int32_t numKnots() const;
  int32_t numControlPoints() const;
  double startParam() const;
  double endParam() const;
  KvGePoint2d& pointAtStart(KvGePoint2d& point) const;
  KvGePoint2d& pointAtEnd(KvGePoint2d& point) const;
  bool hasFitData() const;
  double knotAt(int32_t index) const;
  KvGeSplineEnt2d& setKnotAt(int32_t index, double value);
  KvGePoint2d& controlPointAt(int32_t index, KvGePoint2d& point) const;
  KvGeSplineEnt2d& setControlPointAt(int32_t index, const KvGePoint2d& point);

 protected:
  explicit KvGeSplineEnt2d(KvGeEntity2dImpl* adopted) : KvGeCurve2d(adopted) {}

 private:
  KvGeSplineEnt2dImpl& spline() const;
};

#endif  // KV_GE_SPLINE_ENT2D_H

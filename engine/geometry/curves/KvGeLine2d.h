#ifndef KV_GE_LINE2D_H
#define KV_GE_LINE2D_H

#include <memory>
#include <vector>

#include "KvGeCurve2d.h"
#include "KvGePoint2d.h"

class KvGeLine2d;
class KvGeLine2dImpl;
class KvGeLinearEnt2dImpl;

// A 2D linear entity: the points origin + t * direction over the parameter range of its class.
class KvGeLinearEnt2d : public KvGeCurve2d {
 public:
  KvGePoint2d originPoint() const;
  // A zero direction reports eInvalidInput.
  KvGeVector2d unitDirection() const;
  // False, point unchanged, when the two are parallel within tol.equalVector.
  bool intersectWith(const KvGeLinearEnt2d& other, KvGePoint2d& point,
                     const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // Unit directions equal or opposite within t.
  bool isParallelToLinear(const KvGeLinearEnt2d& other,
                          double t = kvgeDefaultTolerance.equalVector) const;
  bool isPerpendicularTo(const KvGeLinearEnt2d& other,
                         const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // A copy moved by distance to the left of the direction; eInvalidInput for a zero direction.
  void getTrimmedOffset(double distance, std::vector<std::shared_ptr<KvGeCurve2d>>& offsetCurves,
                        const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // Sets line to the line through point with direction (d.y, -d.x), d this entity's unit
  // direction.
  KvGeLine2d& perpendicularLineAt(const KvGePoint2d& point, KvGeLine2d& line) const;

 protected:
  using KvGeCurve2d::KvGeCurve2d;
  static KvGeLinearEnt2dImpl& linearImpl(const KvGeEntity2d& entity);
};

// The unbounded line of the plane.
class KvGeLine2d : public KvGeLinearEnt2d {
 public:
  // The x axis.
  KvGeLine2d();
  KvGeLine2d(const KvGeLine2d& other);
  KvGeLine2d(const KvGePoint2d& point, const KvGeVector2d& vector);
  KvGeLine2d(const KvGePoint2d& point1, const KvGePoint2d& point2);

  // The axes through the origin.
  static const KvGeLine2d worldXAxis;
  static const KvGeLine2d worldYAxis;

  KvGeLine2d& set(const KvGePoint2d& point, const KvGeVector2d& vector);
  // Through point1 along point2 - point1.
  KvGeLine2d& set(const KvGePoint2d& point1, const KvGePoint2d& point2);

  // Between two lines the data are copied into the implementation object already held;
  // otherwise as the generic assignment.
  KvGeLine2d& operator=(const KvGeLine2d& other);

 private:
  explicit KvGeLine2d(KvGeLine2dImpl* adopted);
};

#endif  // KV_GE_LINE2D_H

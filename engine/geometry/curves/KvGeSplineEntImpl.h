#ifndef KV_GE_SPLINE_ENT_IMPL_H
#define KV_GE_SPLINE_ENT_IMPL_H

#include <cstdint>

#include "KvGeCurve2dImpl.h"
#include "KvGeCurve3dImpl.h"
#include "KvGeKnotSequence.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"

// What every 3D spline stores (its knots, its interval and whether it is periodic) and the
// queries that follow from those. The spline operations only a derived class can answer report
// eNotImplementedYet naming this class and the object's own kind.
class KvGeSplineEnt3dImpl : public KvGeCurve3dImpl {
 public:
  bool isOfKind(int32_t kind) const override {
    return kind == kSplineEnt3d || KvGeCurve3dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kSplineEnt3d; }
  // Only a concrete spline can copy itself: eNotImplementedYet naming this class and the
  // object's own kind; null when the error handler returns.
  KvGeEntity3dImpl* copy() const override;

  using KvGeCurve3dImpl::getInterval;
  // The stored interval, its tolerance included.
  void getInterval(KvGeParamInterval& interval) const override { interval = interval_; }
  // The interval with the points at its ends, both always computed.
  void getInterval(KvGeParamInterval& interval, KvGePoint3d& start,
                   KvGePoint3d& end) const override;
  // Whether the control points lie on the line through the first and the last (which must differ
  // when there are three or more); line receives that line.
  bool isStraight(KvGeLine3dImpl* line, const KvGeTolerance& tol) const override;
  // The span between the parameters when periodic; period untouched otherwise.
  bool isPeriodic(double& period) const override;

  virtual bool isRational() const;
  virtual int32_t degree() const;
  virtual int32_t order() const { return degree() + 1; }
  virtual int32_t numKnots() const;
  const KvGeKnotSequence& knots() const { return knots_; }
  virtual int32_t continuityAtKnot(int32_t index, const KvGeTolerance& tol) const;
  // KvError eInvalidIndex outside the knots (measured by numKnots).
  virtual double knotAt(int32_t i) const;
  virtual void setKnotAt(int32_t i, double value);
  virtual int32_t numControlPoints() const;
  // KvError eInvalidIndex outside the control points.
  virtual KvGePoint3d controlPointAt(int32_t i) const;
  virtual void setControlPointAt(int32_t i, const KvGePoint3d& point);
  virtual double startParam() const;
  virtual double endParam() const;
  KvGePoint3d startPoint() const { return evalPoint(startParam()); }
  KvGePoint3d endPoint() const { return evalPoint(endParam()); }
  // The knots that bound the curve's domain: the first and last knot of a periodic spline,
  // else the knots at order - 1 and numKnots - order. KvError eInvalidIndex when there is none.
  double knotRangeStart() const;
  double knotRangeEnd() const;
  virtual bool hasFitData() const;

  KvGeKnotSequence knots_;
  KvGeParamInterval interval_;
  bool periodic_ = false;

 protected:
  KvGeSplineEnt3dImpl() = default;
  KvGeSplineEnt3dImpl(const KvGeSplineEnt3dImpl&) = default;
  KvGeSplineEnt3dImpl& operator=(const KvGeSplineEnt3dImpl&) = default;
};

// The 2D counterpart: the knots, interval and periodic flag of the plane's splines, with the
// same defaults and rules.
class KvGeSplineEnt2dImpl : public KvGeCurve2dImpl {
 public:
  bool isOfKind(int32_t kind) const override {
    return kind == kSplineEnt2d || KvGeCurve2dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kSplineEnt2d; }
  // Not implemented: only the concrete splines know how to copy themselves.
  KvGeEntity2dImpl* copy() const override;

  using KvGeCurve2dImpl::getInterval;
  void getInterval(KvGeParamInterval& interval) const override { interval = interval_; }
  // The interval with the points at its ends.
  void getInterval(KvGeParamInterval& interval, KvGePoint2d& start, KvGePoint2d& end) const;
  // Whether the control points lie on the line through the first and the last, the curve not
  // being a closed loop; line receives that line.
  bool isStraight(KvGeLine2dImpl* line, const KvGeTolerance& tol) const override;
  bool isPeriodic(double& period) const override;

  virtual bool isRational() const;
  virtual int32_t degree() const;
  virtual int32_t order() const { return degree() + 1; }
  virtual int32_t numKnots() const;
  const KvGeKnotSequence& knots() const { return knots_; }
  virtual int32_t continuityAtKnot(int32_t index, const KvGeTolerance& tol) const;
  // KvError eInvalidIndex outside the knots (measured by numKnots).
  virtual double knotAt(int32_t i) const;
  virtual void setKnotAt(int32_t i, double value);
  virtual int32_t numControlPoints() const;
  virtual KvGePoint2d controlPointAt(int32_t i) const;
  virtual void setControlPointAt(int32_t i, const KvGePoint2d& point);
  virtual double startParam() const;
  virtual double endParam() const;
  // The points at startParam and endParam; a class that holds its end points answers them.
  virtual KvGePoint2d pointAtStart() const { return evalPoint(startParam()); }
  virtual KvGePoint2d pointAtEnd() const { return evalPoint(endParam()); }
  virtual bool hasFitData() const;

  KvGeKnotSequence knots_;
  KvGeParamInterval interval_;
  bool periodic_ = false;

 protected:
  KvGeSplineEnt2dImpl() = default;
  KvGeSplineEnt2dImpl(const KvGeSplineEnt2dImpl&) = default;
  KvGeSplineEnt2dImpl& operator=(const KvGeSplineEnt2dImpl&) = default;
};

#endif  // KV_GE_SPLINE_ENT_IMPL_H

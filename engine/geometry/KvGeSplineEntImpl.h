#pragma once

#include <cstdint>

#include "KvGeCurve2dImpl.h"
#include "KvGeCurve3dImpl.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"

// The operations every spline answers (NURBS curves, and the polylines once they take part).
// A class that does not override one reports eNotImplementedYet naming it.
class KvGeSplineEnt3dImpl : public KvGeCurve3dImpl {
 public:
  bool isOfKind(int32_t kind) const override {
    return kind == kSplineEnt3d || KvGeCurve3dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kSplineEnt3d; }

  virtual int32_t degree() const;
  virtual int32_t numKnots() const;
  // KvError eInvalidIndex outside the knots.
  virtual double knotAt(int32_t i) const;
  virtual void setKnotAt(int32_t i, double value);
  virtual int32_t numControlPoints() const;
  // KvError eInvalidIndex outside the control points.
  virtual KvGePoint3d controlPointAt(int32_t i) const;
  virtual void setControlPointAt(int32_t i, const KvGePoint3d& point);
  virtual double startParam() const;
  virtual double endParam() const;
  virtual bool hasFitData() const;

 protected:
  KvGeSplineEnt3dImpl() = default;
  KvGeSplineEnt3dImpl(const KvGeSplineEnt3dImpl&) = default;
  KvGeSplineEnt3dImpl& operator=(const KvGeSplineEnt3dImpl&) = default;
};

class KvGeSplineEnt2dImpl : public KvGeCurve2dImpl {
 public:
  bool isOfKind(int32_t kind) const override {
    return kind == kSplineEnt2d || KvGeCurve2dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kSplineEnt2d; }

  virtual int32_t degree() const;
  virtual int32_t numKnots() const;
  virtual double knotAt(int32_t i) const;
  virtual void setKnotAt(int32_t i, double value);
  virtual int32_t numControlPoints() const;
  virtual KvGePoint2d controlPointAt(int32_t i) const;
  virtual void setControlPointAt(int32_t i, const KvGePoint2d& point);
  virtual double startParam() const;
  virtual double endParam() const;
  virtual bool hasFitData() const;

 protected:
  KvGeSplineEnt2dImpl() = default;
  KvGeSplineEnt2dImpl(const KvGeSplineEnt2dImpl&) = default;
  KvGeSplineEnt2dImpl& operator=(const KvGeSplineEnt2dImpl&) = default;
};

#ifndef KV_IGE_EXTERNAL_SURFACE_H
#define KV_IGE_EXTERNAL_SURFACE_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"

class KvGeCurve2d;
class KvGeExternalSurface;
class KvGePointOnSurface;
class KvGeSurface;

// A surface of another geometry system, seen through the questions the library asks of any
// surface. The solid-model layer implements it around its own surface definitions; the external
// surfaces of this library wrap such an object. Derivative arrays follow KvGeSurfaceImpl's
// evalPoint: [Su, Sv] for order 1, [Su, Suu, Sv, Svv, Suv] for order 2.
class KvIGeExtSurface {
 public:
  virtual ~KvIGeExtSurface() = default;

  virtual int32_t externalSurfaceKind() const = 0;
  virtual bool isPlane() const = 0;
  virtual bool isSphere() const = 0;
  virtual bool isCylinder() const = 0;
  virtual bool isCone() const = 0;
  virtual bool isEllipCylinder() const = 0;
  virtual bool isEllipCone() const = 0;
  virtual bool isTorus() const = 0;
  // Throws the bare result code eNotImplementedYet unless overridden.
  virtual bool isNurbs() const;
  virtual bool isDefined() const = 0;
  // Whether this object owns the foreign surface it stands for.
  virtual bool isOwnerOfSurface() const = 0;
  virtual void getEnvelope(KvGeParamInterval& uRange, KvGeParamInterval& vRange) const = 0;
  virtual bool isClosedInU(const KvGeTolerance& tol) const = 0;
  virtual bool isClosedInV(const KvGeTolerance& tol) const = 0;
  virtual KvGePoint3d evalPoint(const KvGePoint2d& uv, int32_t order,
                                KvArray<KvGeVector3d>& derivatives,
                                KvGeVector3d& normal) const = 0;
  virtual KvGePoint3d evalPoint(const KvGePoint2d& uv, int32_t order,
                                KvArray<KvGeVector3d>& derivatives) const = 0;
  virtual KvGePoint3d evalPoint(const KvGePoint2d& uv) const = 0;
  virtual KvGePoint2d paramOf(const KvGePoint3d& point, const KvGeTolerance& tol) const = 0;
  virtual bool isNormalFlipped() const = 0;
  virtual bool isOn(const KvGePoint3d& point, KvGePoint2d& uv, const KvGeTolerance& tol) const = 0;
  virtual KvGePoint3d closestPointTo(const KvGePoint3d& point, const KvGeTolerance& tol) const = 0;
  virtual double distanceTo(const KvGePoint3d& point, const KvGeTolerance& tol) const = 0;
  virtual void flipNormal() = 0;
  virtual void getClosestPointTo(const KvGePoint3d& point, KvGePointOnSurface& result,
                                 const KvGeTolerance& tol) const = 0;
  // kExternalSurface or kExternalBoundedSurface: tells which of the two derived interfaces the
  // object implements.
  virtual int32_t kind() const = 0;
  virtual bool isOfKind(int32_t kind) const = 0;
  // False unless overridden.
  virtual bool project(const KvGePoint3d& point, KvGePoint3d& projection,
                       const KvGeTolerance& tol) const;
  // A new object owned by the caller.
  virtual KvIGeExtSurface* copy() const = 0;

 protected:
  KvIGeExtSurface() = default;
  KvIGeExtSurface(const KvIGeExtSurface&) = default;
  KvIGeExtSurface& operator=(const KvIGeExtSurface&) = default;
};

// An unbounded external surface (kind kExternalSurface).
class KvIGeExternalSurface : public KvIGeExtSurface {
 public:
  // A new copy of the library surface it stands for, owned by the caller; false when it has
  // none.
  virtual bool getGeSurface(KvGeSurface*& surface) const = 0;
  virtual KvIGeExternalSurface& operator=(const KvIGeExternalSurface& other) = 0;
  // With makeCopy the object owns a copy of the foreign surface; the second argument is unused.
  virtual void set(void* foreign, void* unused, bool makeCopy) = 0;
  // Turns a borrowed foreign surface into an owned copy.
  virtual void setToOwnSurface() = 0;

 protected:
  KvIGeExternalSurface() = default;
  KvIGeExternalSurface(const KvIGeExternalSurface&) = default;
};

// A trimmed external surface (kind kExternalBoundedSurface): a base surface and its contours.
class KvIGeExtBoundedSurface : public KvIGeExtSurface {
 public:
  virtual void getBaseSurface(KvGeExternalSurface& base) const = 0;
  // A new surface owned by the caller.
  virtual void getBaseSurface(KvGeSurface*& base) const = 0;
  virtual bool isExternalSurface() const = 0;
  virtual int32_t numContours() const = 0;
  // The curves of every contour in parameter space, and how many curves each contour has. The
  // curves belong to the caller.
  virtual void getContours(KvArray<int32_t>& curvesPerContour,
                           KvArray<KvGeCurve2d*>& curves) const = 0;

 protected:
  KvIGeExtBoundedSurface() = default;
  KvIGeExtBoundedSurface(const KvIGeExtBoundedSurface&) = default;
};

#endif  // KV_IGE_EXTERNAL_SURFACE_H

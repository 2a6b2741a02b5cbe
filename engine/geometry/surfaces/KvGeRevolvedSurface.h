#ifndef KV_GE_REVOLVED_SURFACE_H
#define KV_GE_REVOLVED_SURFACE_H

#include "KvGeSurface.h"

class KvGeCurve3d;
class KvGeRevolvedSurfaceImpl;

// A profile in the half-plane of an axis turned about it (see KvGeRevolvedSurfaceImpl).
class KvGeRevolvedSurface : public KvGeSurface {
 public:
  KvGeRevolvedSurface();
  KvGeRevolvedSurface(const KvGeCurve3d& profile, const KvGePoint3d& base, const KvGeVector3d& axis,
                      const KvGeVector3d& ref);
  KvGeRevolvedSurface(const KvGeRevolvedSurface& other);
  KvGeRevolvedSurface& operator=(const KvGeRevolvedSurface& other);

  KvGeRevolvedSurface& set(const KvGeCurve3d& profile, const KvGePoint3d& base,
                           const KvGeVector3d& axis, const KvGeVector3d& ref);
  KvGeRevolvedSurface& setAngles(double start, double end);
  void getAngles(double& start, double& end) const;
  // The profile held (null before set); not owned by the caller.
  const KvGeCurve3d* profile() const;
  KvGePoint3d base() const;
  KvGeVector3d axis() const;
  KvGeVector3d ref() const;

 private:
  KvGeRevolvedSurfaceImpl& revolved() const;
};

class KvGeSpunSurfImpl;

// A profile in world coordinates spun about an axis (see KvGeSpunSurfImpl).
class KvGeSpunSurf : public KvGeSurface {
 public:
  KvGeSpunSurf();
  KvGeSpunSurf(const KvGeCurve3d& profile, const KvGePoint3d& base, const KvGeVector3d& axis);
  KvGeSpunSurf(const KvGeSpunSurf& other);
  KvGeSpunSurf& operator=(const KvGeSpunSurf& other);

  KvGeSpunSurf& set(const KvGeCurve3d& profile, const KvGePoint3d& base, const KvGeVector3d& axis);
  KvGeSpunSurf& setAngles(double start, double end);
  const KvGeCurve3d* profile() const;
  // The axis: its point and unit direction.
  KvGePoint3d base() const;
  KvGeVector3d axis() const;
  // The unit radial direction common to the profile; all components -infinity when the profile
  // leaves one half-plane of the axis.
  KvGeVector3d ref() const;

 private:
  KvGeSpunSurfImpl& spun() const;
};

#endif  // KV_GE_REVOLVED_SURFACE_H

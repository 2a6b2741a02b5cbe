#ifndef KV_GE_SURFACE_CURVE2D_TO3D_H
#define KV_GE_SURFACE_CURVE2D_TO3D_H

#include "KvGeCurve3d.h"
#include "KvGeEntity2d.h"

class KvGeSurface;

// The 3D curve that a parameter-space curve traces on a surface.
class KvGeSurfaceCurve2dTo3d : public KvGeCurve3d {
 public:
  // How the curve holds each of its two objects: bits 0-1 for the parameter curve, bits 2-3 for
  // the surface.
  enum Ownership : int32_t {
    kCopyCurve = 1,
    kAdoptCurve = 2,
    kReferCurve = 3,
    kCopySurface = 4,
    kAdoptSurface = 8,
    kReferSurface = 12,
  };

  // Both copied and owned.
  KvGeSurfaceCurve2dTo3d(const KvGeEntity2d& paramCurve, const KvGeSurface& surface);
  // A combination of one curve and one surface mode of Ownership; KvError eInvalidInput for any
  // other, eNullPtr for a null curve or surface (the caller keeps its objects then). Adopted
  // objects must have been allocated with new; referred objects must outlive this curve.
  template <class Curve, class Surface>
  KvGeSurfaceCurve2dTo3d(Curve* paramCurve, Surface* surface, int32_t ownership)
      : KvGeSurfaceCurve2dTo3d(static_cast<KvGeEntity2d*>(paramCurve),
                               static_cast<KvGeSurface*>(surface), ownership, Taken{}) {
    // An adopted object's implementation has been moved into this curve. The emptied object is
    // deleted here, through the class the caller gave it as: the public base classes have no
    // virtual destructor, so only the caller's type may delete it.
    if ((ownership & 3) == kAdoptCurve) delete paramCurve;
    if ((ownership & 12) == kAdoptSurface) delete surface;
  }
  KvGeSurfaceCurve2dTo3d(const KvGeSurfaceCurve2dTo3d& other);
  KvGeSurfaceCurve2dTo3d& operator=(const KvGeSurfaceCurve2dTo3d& other);

  const KvGeEntity2d* paramCurve() const;
  const KvGeEntity3d* baseSurface() const;

 private:
  struct Taken {};
  // Adopted objects come back emptied of their implementation, for the caller's type to delete.
  KvGeSurfaceCurve2dTo3d(KvGeEntity2d* paramCurve, KvGeSurface* surface, int32_t ownership, Taken);
};

#endif  // KV_GE_SURFACE_CURVE2D_TO3D_H

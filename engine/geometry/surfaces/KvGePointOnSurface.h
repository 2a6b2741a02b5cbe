#ifndef KV_GE_POINT_ON_SURFACE_H
#define KV_GE_POINT_ON_SURFACE_H

#include "KvGeEntity3d.h"
#include "KvGePoint2d.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"

class KvGeSurface;

// A parameter point on a surface. The surface is referred to, not owned: it must outlive the
// attachment.
class KvGePointOnSurface : public KvGeEntity3d {
 public:
  // Attached to no surface, at (0, 0).
  KvGePointOnSurface();
  KvGePointOnSurface(const KvGePointOnSurface& other);
  KvGePointOnSurface& operator=(const KvGePointOnSurface& other);

  KvGePoint2d parameter() const;
  // Null detaches the point.
  KvGePointOnSurface& setSurface(const KvGeSurface* surface);
  KvGePointOnSurface& setParameter(const KvGePoint2d& uv);
  // The same under the names callers have long used.
  KvGePoint2d uvParameter() const;
  KvGePointOnSurface& attachSurface(const KvGeSurface& surface);
  KvGePointOnSurface& setUvParameter(const KvGePoint2d& uv);
  // Null when not attached.
  const KvGeSurface* surface() const;
  // The surface's point at the parameters; when not attached, eNotInitializedYet to the error
  // handler and the origin when the handler returns.
  KvGePoint3d point() const;
  // The same after storing the surface and the parameters, or the parameters only.
  KvGePoint3d point(const KvGeSurface& surface, const KvGePoint2d& uv);
  KvGePoint3d point(const KvGePoint2d& uv);

  // Not provided: each reports eNotImplementedYet. The forms with a surface or parameters store
  // them first, so they stay stored whatever the error handler does.
  KvGeVector3d normal() const;
  KvGeVector3d normal(const KvGeSurface& surface, const KvGePoint2d& uv);
  KvGeVector3d normal(const KvGePoint2d& uv);
  KvGeVector3d uDeriv(int32_t order) const;
  KvGeVector3d uDeriv(int32_t order, const KvGeSurface& surface, const KvGePoint2d& uv);
  KvGeVector3d uDeriv(int32_t order, const KvGePoint2d& uv);
  KvGeVector3d vDeriv(int32_t order) const;
  KvGeVector3d vDeriv(int32_t order, const KvGeSurface& surface, const KvGePoint2d& uv);
  KvGeVector3d vDeriv(int32_t order, const KvGePoint2d& uv);
  KvGeVector3d mixedPartial() const;
  KvGeVector3d mixedPartial(const KvGeSurface& surface, const KvGePoint2d& uv);
  KvGeVector3d mixedPartial(const KvGePoint2d& uv);
  KvGeVector3d tangentVector(const KvGeVector2d& paramVector) const;
  KvGeVector3d tangentVector(const KvGeVector2d& paramVector, const KvGeSurface& surface,
                             const KvGePoint2d& uv);
  KvGeVector3d tangentVector(const KvGeVector2d& paramVector, const KvGePoint2d& uv);
  KvGeVector2d inverseTangentVector(const KvGeVector3d& spaceVector) const;
  KvGeVector2d inverseTangentVector(const KvGeVector3d& spaceVector, const KvGeSurface& surface,
                                    const KvGePoint2d& uv);
  KvGeVector2d inverseTangentVector(const KvGeVector3d& spaceVector, const KvGePoint2d& uv);
};

#endif  // KV_GE_POINT_ON_SURFACE_H

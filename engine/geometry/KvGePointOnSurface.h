#pragma once

#include "KvGeEntity3d.h"
#include "KvGePoint2d.h"

class KvGeSurface;

// A parameter point on a surface. The surface is referred to, not owned: it must outlive the
// attachment.
class KvGePointOnSurface : public KvGeEntity3d {
 public:
  // Attached to no surface, at (0, 0).
  KvGePointOnSurface();
  KvGePointOnSurface(const KvGePointOnSurface& other);
  KvGePointOnSurface& operator=(const KvGePointOnSurface& other);

  KvGePoint2d uvParameter() const;
  KvGePointOnSurface& attachSurface(const KvGeSurface& surface);
  KvGePointOnSurface& setUvParameter(const KvGePoint2d& uv);
  // Null when not attached.
  const KvGeSurface* surface() const;
  // The surface's point at the parameters; KvError eNullPtr when not attached.
  KvGePoint3d point() const;
};

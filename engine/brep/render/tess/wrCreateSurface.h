// The surface adapter of a B-rep face, chosen by the kind of the face's surface: looked through
// an external bounded surface to the surface it bounds; kinds without an adapter of their own
// go through the face's NURBS form, or, in the view-dependent mode, are asked as general
// surfaces.
#ifndef WR_CREATE_SURFACE_H
#define WR_CREATE_SURFACE_H

#include "KvGePoint2d.h"
#include "KvGePoint3d.h"

class KvBrFace;
class KvGeSurface;
class wrSurface;
struct wrDrawContext;

// A new adapter owned by the caller; null when the face has no surface, or when its surface is
// of a kind without adapter and the face gives no NURBS form (outside the view-dependent mode).
// context may be null.
wrSurface* wrCreateSurface(const KvBrFace& face, const wrDrawContext* context);

// The surface point at uv, without derivatives.
KvGePoint3d& kvgeSurfacePointAt(KvGePoint3d& out, const KvGeSurface& surface,
                                const KvGePoint2d& uv);

#endif  // WR_CREATE_SURFACE_H

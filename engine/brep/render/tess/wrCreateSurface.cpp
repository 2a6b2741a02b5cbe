#include "wrCreateSurface.h"

#include <cstdint>
#include <memory>

#include "KvBrEntity.h"
#include "KvGeEntityKind.h"
#include "KvGeExternalSurface.h"
#include "KvGeNurbSurface.h"
#include "wrAnalyticSurfaces.h"
#include "wrDrawContext.h"
#include "wrNurbSurface.h"

namespace {

using Maker = wrSurface* (*)(const KvGeSurface& surface);

// The adapter on a surface object of the kind's own class holding a copy of the surface's
// implementation: the face hands out plain surface objects, and an adapter reads kind-specific
// data through its class.
template <class Surface, class Adapter>
wrSurface* make(const KvGeSurface& surface) {
  auto typed = std::make_unique<Surface>();
  static_cast<KvGeEntity3d&>(*typed) = surface;
  return new Adapter(typed.release());
}

// The kinds with an adapter of their own, indexed from kPlane over 50 kinds.
constexpr int32_t kFirstKind = kPlane;
constexpr int32_t kKindCount = 50;

struct KindTable {
  Maker makers[kKindCount] = {};
  constexpr KindTable() {
    makers[kPlane - kFirstKind] = &make<KvGePlane, wrPlane>;
    makers[kSphere - kFirstKind] = &make<KvGeSphere, wrSphere>;
    makers[kCylinder - kFirstKind] = &make<KvGeCylinder, wrCylinder>;
    makers[kTorus - kFirstKind] = &make<KvGeTorus, wrTorus>;
    makers[kCone - kFirstKind] = &make<KvGeCone, wrCone>;
    makers[kNurbSurface - kFirstKind] = &make<KvGeNurbSurface, wrNurbSurface>;
    makers[kEllipCone - kFirstKind] = &make<KvGeEllipCone, wrEllipCone>;
    makers[kEllipCylinder - kFirstKind] = &make<KvGeEllipCylinder, wrEllipCylinder>;
  }
};

constexpr KindTable kKinds;

// The table's entry of a kind; null for a kind outside the table, which takes the fallback
// rather than being read past either end.
Maker makerOf(int32_t kind) {
  if (kind < kFirstKind || kind >= kFirstKind + kKindCount) return nullptr;
  return kKinds.makers[kind - kFirstKind];
}

}  // namespace

wrSurface* wrCreateSurface(const KvBrFace& face, const wrDrawContext* context) {
  std::unique_ptr<KvGeSurface> surface(face.createSurface());
  if (!surface) return nullptr;
  if (surface->kind() == kExternalBoundedSurface) {
    KvGeSurface* base = nullptr;
    try {
      static_cast<const KvGeExternalBoundedSurface&>(*surface).getBaseSurface(base);
    } catch (...) {
      // A wrapped surface that cannot be had is no base surface: the fallback takes the face.
      base = nullptr;
    }
    std::unique_ptr<KvGeSurface> owned(base);
    if (owned) {
      if (Maker maker = makerOf(owned->kind())) return maker(*owned);
    }
  }
  if (Maker maker = makerOf(surface->kind())) return maker(*surface);
  if (context && context->viewDependent) return new wrUnkGeSurface(surface.release());
  auto nurbs = std::make_unique<KvGeNurbSurface>();
  if (face.fillSurface(*nurbs) != 0) return nullptr;
  return new wrUnkSurface(surface.release(), nurbs.release());
}

KvGePoint3d& kvgeSurfacePointAt(KvGePoint3d& out, const KvGeSurface& surface,
                                const KvGePoint2d& uv) {
  out = surface.evalPoint(uv);
  return out;
}

#ifndef KV_GE_EXTERNAL_SURFACE_H
#define KV_GE_EXTERNAL_SURFACE_H

#include <cstddef>
#include <cstdint>

#include "KvArray.h"
#include "KvGeSurface.h"

class KvGeCurve2d;
class KvIGeExtSurface;

// External kinds: what the wrapped object of an external surface is. Other values mark objects
// of other systems that the library stores but cannot ask.
enum KvGeExternalKind : int32_t {
  kExternalInterface = 0,  // a KvIGeExtSurface (KvIGeExternalSurface or KvIGeExtBoundedSurface)
  kExternalGeSurface = 2,  // a KvGeSurface of this library
  kExternalNone = 3,       // nothing
};

// A surface of another system, asked through the object it wraps. With makeCopy the surface owns
// a copy of the object (made through KvIGeExtSurface::copy, or the surface's own copy for kind 2);
// otherwise it borrows the object, which must outlive the surface and its copies. Copies of an
// owning surface own copies of their own.
class KvGeExternalSurface : public KvGeSurface {
 public:
  // Kind 3, nothing wrapped.
  KvGeExternalSurface();
  KvGeExternalSurface(KvIGeExtSurface* surface, int32_t externalKind, bool makeCopy);
  KvGeExternalSurface(KvGeSurface* surface, int32_t externalKind, bool makeCopy);
  KvGeExternalSurface(void* surface, int32_t externalKind, bool makeCopy);
  KvGeExternalSurface(std::nullptr_t, int32_t externalKind, bool makeCopy);
  KvGeExternalSurface(const KvGeExternalSurface& other);
  KvGeExternalSurface& operator=(const KvGeExternalSurface& other);

  // Releases what the surface owns, then wraps the new object. Copying an object of a kind other
  // than 0 and 2 throws KvError eNotImplementedYet (the kind and copy flag are stored).
  KvGeExternalSurface& set(void* surface, int32_t externalKind, bool makeCopy);
  KvGeExternalSurface& setExternal(void* surface, int32_t externalKind, bool makeCopy);
  void* getExternalSurface() const;
  int32_t externalSurfaceKind() const;
  bool isPlane() const;
  bool isSphere() const;
  bool isCylinder() const;
  bool isCone() const;
  bool isEllipCylinder() const;
  bool isEllipCone() const;
  bool isTorus() const;
  bool isNurbs() const;
  bool isDefined() const;
  // Kind 0: the object's library surface (a new one owned by the caller); kind 2: the wrapped
  // surface itself, still held by this one.
  bool getGeSurface(KvGeSurface*& surface) const;
  bool isOwnerOfSurface() const;
  KvGeExternalSurface& setToOwnSurface();
};

// A trimmed surface of another system. It copies only interface objects (kind 0); a kind-2
// surface is held by reference.
class KvGeExternalBoundedSurface : public KvGeSurface {
 public:
  KvGeExternalBoundedSurface();
  KvGeExternalBoundedSurface(KvIGeExtSurface* surface, int32_t externalKind, bool makeCopy);
  KvGeExternalBoundedSurface(KvGeSurface* surface, int32_t externalKind, bool makeCopy);
  KvGeExternalBoundedSurface(void* surface, int32_t externalKind, bool makeCopy);
  KvGeExternalBoundedSurface(std::nullptr_t, int32_t externalKind, bool makeCopy);
  KvGeExternalBoundedSurface(const KvGeExternalBoundedSurface& other);
  KvGeExternalBoundedSurface& operator=(const KvGeExternalBoundedSurface& other);

  KvGeExternalBoundedSurface& set(void* surface, int32_t externalKind, bool makeCopy);
  void* getExternalSurface() const;
  int32_t externalSurfaceKind() const;
  bool isPlane() const;
  bool isSphere() const;
  bool isCylinder() const;
  bool isEllipCylinder() const;
  bool isCone() const;
  bool isEllipCone() const;
  bool isTorus() const;
  bool isNurbs() const;
  bool isDefined() const;
  // True when the wrapped surface is none of the analytic kinds nor NURBS.
  bool isExternalSurface() const;
  // The untrimmed surface: into base (which then owns a copy), or as a new surface owned by the
  // caller.
  void getBaseSurface(KvGeExternalSurface& base) const;
  void getBaseSurface(KvGeSurface*& base) const;
  int32_t numContours() const;
  void getContours(KvArray<int32_t>& curvesPerContour, KvArray<KvGeCurve2d*>& curves) const;
  bool isOwnerOfSurface() const;
  KvGeExternalBoundedSurface& setToOwnSurface();
};

#endif  // KV_GE_EXTERNAL_SURFACE_H

#pragma once

#include <cstdint>

#include "KvGeSurface.h"

// An object of another geometry system that a surface wraps. The surface may own a copy of it,
// made through clone.
class KvGeExternalEntity {
 public:
  virtual ~KvGeExternalEntity() = default;
  // A new copy owned by the caller.
  virtual KvGeExternalEntity* clone() const = 0;
};

// A surface of another geometry system.
class KvGeExternalSurface : public KvGeSurface {
 public:
  // With makeCopy the surface owns a copy of the object; otherwise it refers to it, and the
  // object must outlive the surface (and its copies).
  KvGeExternalSurface(const KvGeExternalEntity* surface, int32_t externalKind, bool makeCopy);
  KvGeExternalSurface(const KvGeExternalSurface& other);
  KvGeExternalSurface& operator=(const KvGeExternalSurface& other);

  KvGeExternalSurface& setExternal(const KvGeExternalEntity* surface, int32_t externalKind,
                                   bool makeCopy);
  const KvGeExternalEntity* externalSurface() const;
  int32_t externalKind() const;
  bool ownsExternal() const;
};

// A bounded surface of another geometry system; held as KvGeExternalSurface holds its object.
class KvGeExternalBoundedSurface : public KvGeSurface {
 public:
  KvGeExternalBoundedSurface(const KvGeExternalEntity* surface, int32_t externalKind,
                             bool makeCopy);
  KvGeExternalBoundedSurface(const KvGeExternalBoundedSurface& other);
  KvGeExternalBoundedSurface& operator=(const KvGeExternalBoundedSurface& other);

  const KvGeExternalEntity* externalSurface() const;
  int32_t externalKind() const;
  bool ownsExternal() const;
};

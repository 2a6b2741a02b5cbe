// The implementation of the surface entity, for the surfaces derived from it: the shared
// modeller-entity implementation with the U and V isoline counts.
#ifndef KV_DB_SURFACE_IMPL_H
#define KV_DB_SURFACE_IMPL_H

#include <cstdint>

#include "KvDbModelerGeometryImpl.h"
#include "KvResult.h"

class KvDbSurface;

// The counts are 16-bit values kept in 32-bit fields.
class KvDbSurfaceImpl : public KvDbModelerGeometryImpl {
 public:
  int32_t uIsolines = 6;
  int32_t vIsolines = 6;

  static KvDbSurfaceImpl* of(const KvDbSurface* surface);

  int32_t drawingKind() const override { return 16; }
  const int32_t* isolineCounts() const override {
    counts_[0] = uIsolines;
    counts_[1] = vIsolines;
    return counts_;
  }
  // The pair handed to the renderer.
  mutable int32_t counts_[2] = {6, 6};

  // A SURFACE that stood for a NURBS surface in an older file becomes one again.
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
};

// The extruded and swept surfaces: files of Release 13 to 2004 mark them in their "ACAD"
// extended data (1000 "AcDbSavedByObjectVersion", 1070 0), and a load of such a file takes the
// mark off again.
class KvDbSavedByVersionSurfaceImpl : public KvDbSurfaceImpl {
 public:
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
};

// What the creation parameters of the derived surfaces need of the filers.
class KvDbDwgFiler;
class KvDbDxfFiler;
class KvDbEntity;
class KvDbSurface;
// A profile read whose answer is not eOk: a polyline profile that needs the modeller makes the
// record a proxy (eMakeMeProxy raised, so the loader keeps it whole); anything else raises.
void kvdbRaiseProfileReadFailure(KvResult result);
// The profile writers of `surface` with the empty-data rule of the surface and its filer; a
// profile missing its solid-model data raises KvEmptyAcisError for the surface.
void kvdbWriteSurfaceProfileDwg(const KvDbEntity& surface, KvDbDwgFiler& filer,
                                const KvDbEntity* profile);
void kvdbWriteSurfaceProfileDxf(const KvDbEntity& surface, KvDbDxfFiler& filer, int typeCode,
                                const KvDbEntity* profile);

// In a source file: the runtime-class members of a surface class derived from KvDbSurface and
// registered from the entities class table under its "AcDb" name, and createInstance through
// the registered class (eNotInitializedYet without it).
#define KV_DB_DEFINE_DERIVED_SURFACE(ClassName, RowName)                                          \
  namespace {                                                                                     \
  KvRxClass* ClassName##_classSlot = nullptr;                                                     \
  }                                                                                               \
  KvRxClass* ClassName::staticClass() { return ClassName##_classSlot; }                           \
  void ClassName::registerClass() {                                                               \
    kvdbRegisterEntitiesClass(ClassName##_classSlot, RowName, KvDbSurface::staticClass(),         \
                              &ClassName::pseudoConstructor);                                     \
  }                                                                                               \
  void ClassName::unregisterClass() { kvrxUnregisterClassFrom(ClassName##_classSlot); }           \
  KvRxClass* ClassName::dynamicClass() const { return ClassName##_classSlot; }                    \
  KvRxObject* ClassName::extensionFor(const KvRxClass* requested) const {                         \
    if (!requested) return nullptr;                                                               \
    if (KvRxObject* own = kvrxOwnExtension(this, requested, ClassName##_classSlot)) return own;   \
    return KvDbSurface::extensionFor(requested);                                                  \
  }                                                                                               \
  KvRxObjectPtr ClassName::pseudoConstructor() { return KvRxObjectPtr(new ClassName(), kvAdopt); } \
  KvSmartPtr<ClassName> ClassName::createInstance() {                                             \
    if (!ClassName##_classSlot) throw KvError(eNotInitializedYet);                                \
    const KvRxObjectPtr made = ClassName##_classSlot->newInstance();                              \
    KvSmartPtr<ClassName> surface = query(made.get());                                            \
    if (!surface)                                                                                 \
      kvrxThrowNotThatKindOfClass(made ? made->dynamicClass() : nullptr, ClassName##_classSlot);  \
    return surface;                                                                               \
  }

#endif  // KV_DB_SURFACE_IMPL_H

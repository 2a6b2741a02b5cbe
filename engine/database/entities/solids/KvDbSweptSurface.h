// The SWEPTSURFACE entity ("AcDbSweptSurface"): a surface that keeps the profile it swept and
// the path it swept along (both owned, never database-resident), their transforms and the sweep
// options next to its solid-model data.
#ifndef KV_DB_SWEPT_SURFACE_H
#define KV_DB_SWEPT_SURFACE_H

#include <cstdint>
#include <vector>

#include "KvDbSurface.h"
#include "KvDbSweepOptions.h"
#include "KvGeMatrix3d.h"

class KvDbSweptSurface : public KvDbSurface {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();
  // Made through the registered class: eNotInitializedYet without it.
  static KvSmartPtr<KvDbSweptSurface> createInstance();
  static KvSmartPtr<KvDbSweptSurface> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbSweptSurface>::queryFrom(object);
  }

  KvDbSweptSurface();

  // Profile and path are duplicated; a duplicate that is not an entity raises
  // eNotThatKindOfClass. With solid-model data the surface takes them as its shape; without,
  // the modeller's sweep gives the answer (eNotImplementedYet while no modeller provides it).
  // On eOk the options and the duplicates are stored and both transforms become the identity.
  KvResult createSweptSurface(const KvDbEntity* profile, const KvDbEntity* path,
                              const KvDbSweepOptions& options,
                              const std::vector<uint8_t>* solidData = nullptr);
  bool querySurfaceFlag() const { return false; }

  KvDbEntityPtr fetchProfile() const;
  KvDbEntityPtr fetchPath() const;
  KvDbSweepOptions fetchSweepOptions() const;
  KvGeMatrix3d fetchProfileTransform() const;
  KvGeMatrix3d fetchPathTransform() const;
  // Profile and path are kept as copies.
  void putProfile(const KvDbEntity* profile);
  void putPath(const KvDbEntity* path);
  void putSweepOptions(const KvDbSweepOptions& options);
  void putTransforms(const KvGeMatrix3d& profileTransform, const KvGeMatrix3d& pathTransform);

  // The surface's own transform (its result is not passed on), then profile and path, and both
  // stored transforms times the matrix. Always eOk.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

#endif  // KV_DB_SWEPT_SURFACE_H

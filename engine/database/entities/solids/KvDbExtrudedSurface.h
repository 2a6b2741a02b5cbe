// The EXTRUDEDSURFACE entity ("AcDbExtrudedSurface"): a surface that keeps what it was made
// from next to its solid-model data: the extruded profile (owned, never database-resident), the
// sweep vector, a transform and the sweep options, so that the creation parameters travel
// through DWG and DXF with the shape.
#ifndef KV_DB_EXTRUDED_SURFACE_H
#define KV_DB_EXTRUDED_SURFACE_H

#include <cstdint>
#include <vector>

#include "KvDbSurface.h"
#include "KvDbSweepOptions.h"
#include "KvGeMatrix3d.h"

class KvDbExtrudedSurface : public KvDbSurface {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();
  // Made through the registered class: eNotInitializedYet without it.
  static KvSmartPtr<KvDbExtrudedSurface> createInstance();
  static KvSmartPtr<KvDbExtrudedSurface> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbExtrudedSurface>::queryFrom(object);
  }

  KvDbExtrudedSurface();

  // With solid-model data (SAT or SAB bytes) the surface takes them as its shape; without, the
  // shape is the modeller's extrusion, and its answer is returned (eNotImplementedYet while no
  // modeller provides extrusions). Only on eOk are the normalised profile, the vector and a copy
  // of the options stored, and the transform becomes the identity.
  KvResult createFromProfile(const KvDbEntity* profile, const KvGeVector3d& sweepVector,
                             const KvDbSweepOptions& options,
                             const std::vector<uint8_t>* solidData = nullptr);
  bool querySurfaceFlag() const { return false; }

  KvDbEntityPtr fetchProfile() const;
  KvGeVector3d fetchSweepVector() const;
  KvGeMatrix3d fetchTransform() const;
  KvDbSweepOptions fetchSweepOptions() const;
  // For callers that build a surface whose shape they hand over themselves.
  void putProfile(const KvDbEntity* profile);
  void putSweepVector(const KvGeVector3d& vector);
  void putTransform(const KvGeMatrix3d& matrix);
  void putSweepOptions(const KvDbSweepOptions& options);

  // The surface's own transform (its result is not passed on), then the profile, the sweep
  // vector by the matrix's 3x3 part, and the stored transform times the matrix. Always eOk.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

#endif  // KV_DB_EXTRUDED_SURFACE_H

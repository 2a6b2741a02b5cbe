// The LOFTEDSURFACE entity ("AcDbLoftedSurface"): a surface that keeps the cross sections, the
// guides and the path it was lofted through (all owned, never database-resident), a transform,
// the solid flag and the loft options next to its solid-model data.
#ifndef KV_DB_LOFTED_SURFACE_H
#define KV_DB_LOFTED_SURFACE_H

#include <cstdint>
#include <vector>

#include "KvArray.h"
#include "KvDbLoftOptions.h"
#include "KvDbSurface.h"
#include "KvGeMatrix3d.h"

class KvDbLoftedSurface : public KvDbSurface {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();
  // Made through the registered class: eNotInitializedYet without it.
  static KvSmartPtr<KvDbLoftedSurface> createInstance();
  static KvSmartPtr<KvDbLoftedSurface> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbLoftedSurface>::queryFrom(object);
  }

  KvDbLoftedSurface();

  // With solid-model data the surface takes them as its shape; without, the modeller's loft
  // gives the answer (eNotImplementedYet: no modeller here lofts). On eOk normalised copies of
  // the cross sections, guides and path and a copy of the options are stored, the transform
  // becomes the identity and the solid flag false; otherwise nothing changes.
  KvResult createLoftedSurface(const KvArray<KvDbEntityPtr>& crossSections,
                               const KvArray<KvDbEntityPtr>& guides, const KvDbEntity* path,
                               const KvDbLoftOptions& options,
                               const std::vector<uint8_t>* solidData = nullptr);
  // The loft from two inputs: on eOk only the transform (identity) and the solid flag (false)
  // are reset.
  KvResult createLoftedSurfaceFromTwo(const KvDbEntity* first, const KvDbEntity* second,
                                      const std::vector<uint8_t>* solidData = nullptr);
  bool querySurfaceFlag() const { return false; }

  KvArray<KvDbEntityPtr> fetchCrossSections() const;
  KvArray<KvDbEntityPtr> fetchGuides() const;
  KvDbEntityPtr fetchPath() const;
  KvGeMatrix3d fetchTransform() const;
  bool fetchSolid() const;
  KvDbLoftOptions fetchLoftOptions() const;
  // Kept as normalised copies.
  void putProfiles(const KvArray<KvDbEntityPtr>& crossSections,
                   const KvArray<KvDbEntityPtr>& guides, const KvDbEntity* path);
  void putTransform(const KvGeMatrix3d& matrix);
  void putSolid(bool solid);
  void putLoftOptions(const KvDbLoftOptions& options);

  // The surface's own transform (its result is not passed on), the stored transform times the
  // matrix, then every cross section, guide and the path. Always eOk.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

#endif  // KV_DB_LOFTED_SURFACE_H

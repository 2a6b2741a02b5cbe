// The REGION entity. A planar area kept as solid-model data; the data are kept and filed as they were read (KvDbModelerGeometry.h
// gives access to them).
#ifndef KV_DB_REGION_H
#define KV_DB_REGION_H

#include "KvArray.h"
#include "KvDbBuiltinEntityMembers.h"
#include "KvDbEntity.h"

class KvGeMatrix3d;

class KvDbRegion : public KvDbEntity {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDbRegion)

  KvDbRegion();

  // Without a modeller the data cannot be moved: eNotImplementedYet, and nothing changes.
  KvResult transformBy(const KvGeMatrix3d& matrix);
  // The public transform (transformEntity) of the entity base lands here.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override { return transformBy(matrix); }
  // A region is a planar area whatever its data.
  bool isPlanar() const override { return true; }

  // One region per closed area the curve entities bound, built by the modeller's creator and
  // appended to regions; eInvalidInput for no curves or a null one, eNoInterface without a
  // creator, and the creator's failure as it gave it (nothing appended then). The program's
  // creator builds no regions from curves yet: eNotImplementedYet.
  static KvResult createFromCurves(const KvArray<KvDbEntity*>& curves,
                                   KvArray<KvDbObjectPtr>& regions);
  // 0 unite, 1 intersect, 2 subtract the other region, which a successful operation empties
  // (unless it is this one). eInvalidInput for a null region or another operation; without a
  // modeller that combines regions, eNotImplementedYet and nothing changes.
  KvResult booleanOperation(int32_t operation, KvDbRegion* other);

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // Release 12 DXF cannot hold the entity; it is left out with a warning to the host.
  void writeDxf(KvDbDxfFiler& filer) const override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

#endif  // KV_DB_REGION_H

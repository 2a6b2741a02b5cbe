// The 3DSOLID entity: a closed solid kept as solid-model data (KvDbModelerGeometry.h gives
// access to them), with the link to its solid-history object, which files of the 2007 format
// and later carry in the record.
#ifndef KV_DB3D_SOLID_H
#define KV_DB3D_SOLID_H

#include "KvDbBuiltinEntityMembers.h"
#include "KvDbEntity.h"

class KvGeMatrix3d;
class KvStreamBuf;

class KvDb3dSolid : public KvDbEntity {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDb3dSolid)

  KvDb3dSolid();

  KvDbObjectId historyId() const;
  void setHistoryId(const KvDbObjectId& id);

  // Without a modeller the data cannot be moved: eNotImplementedYet, and nothing changes.
  KvResult transformBy(const KvGeMatrix3d& matrix);
  // The public transform (transformEntity) of the entity base lands here.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override { return transformBy(matrix); }

  // Appends the solid-model data to the stream through the modeller at the version (0: their
  // own): eOk, also without data.
  KvResult writeAcisData(KvStreamBuf* stream, int32_t version) const;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // Release 12 DXF cannot hold the entity; it is left out with a warning to the host.
  void writeDxf(KvDbDxfFiler& filer) const override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

#endif  // KV_DB3D_SOLID_H

// The POINT entity: a world position with thickness, normal and the angle of its own X axis in
// its object coordinate system.
#pragma once

#include "KvDbBuiltinEntityMembers.h"
#include "KvDbEntity.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGeMatrix3d;

class KvDbPoint : public KvDbEntity {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDbPoint)

  KvDbPoint();

  KvGePoint3d fetchPosition() const;
  void putPosition(const KvGePoint3d& position);
  double fetchThickness() const;
  void putThickness(double thickness);
  KvGeVector3d fetchNormal() const;
  // eInvalidInput (raised) for a vector not longer than 1e-10; stored made unit.
  void putNormal(const KvGeVector3d& normal);
  // Radians.
  double fetchXAxisAngle() const;
  void putXAxisAngle(double angle);

  // The X direction follows the matrix and is measured again in the new coordinate system, in
  // [0, 2 pi).
  KvResult transformBy(const KvGeMatrix3d& matrix);

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  // Every version, the oldest included, gets the 3D position and the normal: a point's normal
  // only turns its symbol, and Release 12 readers of every version take group 210.
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;
};

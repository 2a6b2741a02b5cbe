// The data of circles and arcs and the filing and geometry the arc shares with the circle.
#ifndef KV_DB_CIRCLE_IMPL_H
#define KV_DB_CIRCLE_IMPL_H

#include <functional>

#include "KvDb2dEntityImpl.h"
#include "KvDbEntityImpl.h"
#include "KvGePoint3d.h"
#include "KvResult.h"

class KvDbDwgFiler;
class KvDbDxfFiler;
class KvDbEntity;

class KvDbCircleImpl : public KvDbEntityImpl, public KvDb2dEntityImpl {
 public:
  double thickness() const override { return thickness_; }
  void putThickness(double t) override { thickness_ = t; }
  // Fails with eCannotScaleNonUniformly, changing nothing, unless the matrix keeps the OCS axes
  // of the normal perpendicular and of equal length; then the planar part and the center are
  // transformed and the radius scaled.
  KvResult transformPlanarPart(const KvGeMatrix3d& matrix) override;
  // Circles and arcs convert as every entity does.
  bool addsToConversions(const KvDbObject* self) const override;

  // The center in the object coordinate system of the normal, as files hold it.
  KvGePoint3d ocsCenter() const;
  // The world point at the angle in the OCS plane, at the radius from the center.
  KvGePoint3d pointAtAngle(double angle) const;
  // The OCS-to-world rotation of the normal applied to the vector.
  KvGeVector3d toWorld(const KvGeVector3d& ocsVector) const;

  void writeDwg(KvDbDwgFiler& filer) const;
  // A negative radius is stored as 0; the normal passes the normal validation.
  void readDwg(KvDbDwgFiler& filer);
  void writeDxf(KvDbDxfFiler& filer) const;
  // The groups of the "AcDbCircle" subclass; false when its marker is missing.
  bool readDxf(KvDbDxfFiler& filer, KvDbEntity& self);
  // The circle's groups of Release 12 DXF; the arc adds its angles in between through extra.
  void writeR12Dxf(KvDbDxfFiler& filer, const std::function<void()>& extra) const;
  // Reads the whole Release 12 record; extra takes the groups of derived classes and answers
  // whether it took the group.
  void readR12Dxf(KvDbDxfFiler& filer, KvDbEntity& self, const std::function<bool(int32_t)>& extra);

  double radius_ = 0.0;
  KvGePoint3d center_;
};

class KvDbArcImpl : public KvDbCircleImpl {
 public:
  KvResult transformPlanarPart(const KvGeMatrix3d& matrix) override;
  bool addsToConversions(const KvDbObject* self) const override;
  // Into [0, 2 pi), except that a negative whole turn becomes 2 pi.
  static double normalizedAngle(double angle);
  double paramOfEnd() const;

  double startAngle_ = 0.0;
  double endAngle_ = 0.0;
};

#endif  // KV_DB_CIRCLE_IMPL_H

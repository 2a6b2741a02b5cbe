// A drawing entity as the profile operations of the solid operations read it: its kind, its
// solid-model data when it is a region, its plane and its geometry curves.
#ifndef KV_MODELER_PROFILE_ENTITY_H
#define KV_MODELER_PROFILE_ENTITY_H

#include <memory>
#include <vector>

#include "MdSolidOps.h"

class KvDbDatabase;
class KvDbEntity;

class KvModelerProfileEntity : public MdSolidOps::ProfileEntity {
 public:
  // The entity is not owned and must outlive the view.
  explicit KvModelerProfileEntity(const KvDbEntity* entity) : entity_(entity) {}
  // A view that may move the entity (a copy the caller made), whose user coordinate system is
  // that of the drawing given (the copy's own when null: a copy belongs to no drawing).
  KvModelerProfileEntity(KvDbEntity* entity, const KvDbDatabase* drawing)
      : entity_(entity), writable_(entity), drawing_(drawing) {}

  Kind entityKind() const override;
  // The DWG object types the operations test for; 0 for every other entity.
  int32_t objectType() const override;
  bool isHelix() const override;
  bool helixAxis(KvGeVector3d& axis) const override;
  // UCSORG, UCSXDIR and UCSYDIR of the drawing.
  bool userCoordinateSystem(KvGePoint3d& origin, KvGeVector3d& xAxis,
                            KvGeVector3d& yAxis) const override;
  // eNotApplicable for a view made of a constant entity.
  KvResult transformBy(const KvGeMatrix3d& matrix) override;
  void attachBrep(KvBrBrep& brep) const override;
  KvResult queryPlane(KvGePlane& plane, int32_t& planarity) const override;
  std::unique_ptr<KvGeCurve3d> geometryCurve() const override;
  // One loop: a polyline's segments in vertex order, or the curve itself.
  KvResult collectCurveLoops(
      std::vector<std::vector<std::unique_ptr<KvGeCurve3d>>>& loops) const override;

 private:
  const KvDbEntity* entity_;
  KvDbEntity* writable_ = nullptr;
  const KvDbDatabase* drawing_ = nullptr;
};

#endif  // KV_MODELER_PROFILE_ENTITY_H

#include "KvDbEntityOverrules.h"

#include "KvDbEntity.h"

KV_RX_DEFINE_MEMBERS(KvDbGeometryOverrule, KvRxOverrule, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbHighlightOverrule, KvRxOverrule, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbSubentityOverrule, KvRxOverrule, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbGripOverrule, KvRxOverrule, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbTransformOverrule, KvRxOverrule, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbOsnapOverrule, KvRxOverrule, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbVisibilityOverrule, KvRxOverrule, nullptr)

KvResult KvDbGeometryOverrule::geometricExtents(const KvDbEntity* entity, KvGeExtents3d& extents) {
  return entity->geometricExtents(extents);
}

KvResult KvDbGeometryOverrule::intersectWith(const KvDbEntity* entity, const KvDbEntity* other,
                                             int32_t type, KvArray<KvGePoint3d>& points,
                                             intptr_t thisMarker, intptr_t otherMarker) {
  return entity->intersectWithDefault(other, type, points, thisMarker, otherMarker);
}

KvResult KvDbGeometryOverrule::intersectWithProjected(const KvDbEntity* entity,
                                                      const KvDbEntity* other, int32_t type,
                                                      const KvGePlane& plane,
                                                      KvArray<KvGePoint3d>& points,
                                                      intptr_t thisMarker, intptr_t otherMarker) {
  return entity->intersectWithProjectedDefault(other, type, plane, points, thisMarker, otherMarker);
}

KvResult KvDbSubentityOverrule::compoundTransform(const KvDbEntity* entity, KvGeMatrix3d& matrix) {
  return entity->compoundTransformDefault(matrix);
}

KvResult KvDbGripOverrule::gripPoints(const KvDbEntity* entity, KvArray<KvGePoint3d>& points) {
  return entity->gripPointsDefault(points);
}

KvResult KvDbGripOverrule::moveGripPointsByIndex(KvDbEntity* entity,
                                                 const KvArray<int32_t>& indices,
                                                 const KvGeVector3d& offset) {
  return entity->moveGripPointsByIndexDefault(indices, offset);
}

KvResult KvDbGripOverrule::stretchPoints(const KvDbEntity* entity, KvArray<KvGePoint3d>& points) {
  return entity->stretchPointsDefault(points);
}

KvResult KvDbGripOverrule::moveStretchPointsByIndex(KvDbEntity* entity,
                                                    const KvArray<int32_t>& indices,
                                                    const KvGeVector3d& offset) {
  return entity->moveStretchPointsByIndexDefault(indices, offset);
}

void KvDbGripOverrule::gripStatusNotify(KvDbEntity*, int32_t) {}

KvResult KvDbTransformOverrule::transformBy(KvDbEntity* entity, const KvGeMatrix3d& matrix) {
  return entity->transformByMatrix(matrix);
}

KvResult KvDbTransformOverrule::transformedCopy(const KvDbEntity* entity,
                                                const KvGeMatrix3d& matrix,
                                                KvSmartPtr<KvDbEntity>& copy) {
  return entity->copyTransformed(matrix, copy);
}

KvResult KvDbTransformOverrule::explode(const KvDbEntity* entity, KvArray<KvDbObjectPtr>& pieces) {
  return entity->explodeDefault(pieces);
}

bool KvDbTransformOverrule::cloneForDragging(KvDbEntity*) { return true; }

bool KvDbTransformOverrule::hideForDragging(const KvDbEntity*) { return false; }

KvResult KvDbOsnapOverrule::snapPoints(const KvDbEntity* entity, int32_t mode, intptr_t marker,
                                       const KvGePoint3d& pick, const KvGePoint3d& last,
                                       const KvGeMatrix3d& view, KvArray<KvGePoint3d>& points,
                                       const KvGeMatrix3d* insertion) {
  return entity->snapPointsDefault(mode, marker, pick, last, view, points, insertion);
}

bool KvDbOsnapOverrule::isContentSnappable(const KvDbEntity*) { return true; }

int32_t KvDbVisibilityOverrule::fetchVisibility(const KvDbEntity* entity) {
  return entity->fetchVisibilityDefault();
}

void KvDbVisibilityOverrule::putVisibility(KvDbEntity* entity, int32_t visibility,
                                           bool subEntities) {
  entity->putVisibilityDefault(visibility, subEntities);
}

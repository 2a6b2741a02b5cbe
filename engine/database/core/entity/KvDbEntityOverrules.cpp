#include "KvDbEntityOverrules.h"

#include "KvDbEntity.h"
#include "KvDbSubentPath.h"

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

void KvDbHighlightOverrule::highlight(const KvDbEntity* entity, const KvDbFullSubentPath* path,
                                      bool highlight) {
  entity->highlightDefault(path, highlight);
}

KvResult KvDbSubentityOverrule::compoundTransform(const KvDbEntity* entity, KvGeMatrix3d& matrix) {
  return entity->compoundTransformDefault(matrix);
}

KvResult KvDbSubentityOverrule::subentPathsAtMarker(const KvDbEntity* entity, int32_t type,
                                                    intptr_t marker, const KvGePoint3d& pick,
                                                    const KvGeMatrix3d& view,
                                                    KvArray<KvDbFullSubentPath>& paths,
                                                    const KvArray<KvDbObjectId>* insertStack) {
  return entity->subentPathsAtMarkerDefault(type, marker, pick, view, paths, insertStack);
}

KvResult KvDbSubentityOverrule::markersAtSubentPath(const KvDbEntity* entity,
                                                    const KvDbFullSubentPath& path,
                                                    KvArray<intptr_t>& markers) {
  return entity->markersAtSubentPathDefault(path, markers);
}

KvResult KvDbSubentityOverrule::gripPointsAtSubentPath(const KvDbEntity* entity,
                                                       const KvDbFullSubentPath& path,
                                                       KvArray<KvDbGripData>& grips,
                                                       double viewUnitSize, int32_t gripSize,
                                                       const KvGeVector3d& viewDirection,
                                                       uint32_t flags) {
  return entity->gripPointsAtSubentPathDefault(path, grips, viewUnitSize, gripSize, viewDirection,
                                               flags);
}

KvResult KvDbSubentityOverrule::moveGripPointsAtSubentPaths(
    KvDbEntity* entity, const KvArray<KvDbFullSubentPath>& paths, const KvArray<void*>& appData,
    const KvGeVector3d& offset, uint32_t flags) {
  return entity->moveGripPointsAtSubentPathsDefault(paths, appData, offset, flags);
}

KvResult KvDbSubentityOverrule::addSubentPaths(KvDbEntity* entity,
                                               const KvArray<KvDbFullSubentPath>& paths) {
  return entity->addSubentPathsDefault(paths);
}

KvResult KvDbSubentityOverrule::deleteSubentPaths(KvDbEntity* entity,
                                                  const KvArray<KvDbFullSubentPath>& paths) {
  return entity->deleteSubentPathsDefault(paths);
}

KvSmartPtr<KvDbEntity> KvDbSubentityOverrule::subentObject(const KvDbEntity* entity,
                                                           const KvDbFullSubentPath& path) {
  return entity->subentObjectDefault(path);
}

KvResult KvDbSubentityOverrule::transformSubentPaths(KvDbEntity* entity,
                                                     const KvArray<KvDbFullSubentPath>& paths,
                                                     const KvGeMatrix3d& matrix) {
  return entity->transformSubentPathsDefault(paths, matrix);
}

KvResult KvDbSubentityOverrule::subentGripStatus(KvDbEntity* entity, int32_t status,
                                                 const KvDbFullSubentPath& path) {
  return entity->subentGripStatusDefault(status, path);
}

KvResult KvDbSubentityOverrule::subentClassId(const KvDbEntity* entity,
                                              const KvDbFullSubentPath& path,
                                              KvRxClass*& partClass) {
  return entity->subentClassIdDefault(path, partClass);
}

void KvDbSubentityOverrule::subentExtraOperation(KvDbEntity* entity, int32_t operation,
                                                 const KvArray<KvDbFullSubentPath>& paths) {
  entity->subentExtraOperationDefault(operation, paths);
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

KvResult KvDbGripOverrule::gripDataPoints(const KvDbEntity* entity, KvArray<KvDbGripData>& grips,
                                          double viewUnitSize, int32_t gripSize,
                                          const KvGeVector3d& viewDirection, uint32_t flags) {
  return entity->gripDataPointsDefault(grips, viewUnitSize, gripSize, viewDirection, flags);
}

KvResult KvDbGripOverrule::moveGripData(KvDbEntity* entity, const KvArray<void*>& appData,
                                        const KvGeVector3d& offset, uint32_t flags) {
  return entity->moveGripDataDefault(appData, offset, flags);
}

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

bool KvDbOsnapOverrule::isContentSnappable(const KvDbEntity* entity) {
  return entity->isContentSnappableDefault();
}

int32_t KvDbVisibilityOverrule::fetchVisibility(const KvDbEntity* entity) {
  return entity->fetchVisibilityDefault();
}

void KvDbVisibilityOverrule::putVisibility(KvDbEntity* entity, int32_t visibility,
                                           bool subEntities) {
  entity->putVisibilityDefault(visibility, subEntities);
}

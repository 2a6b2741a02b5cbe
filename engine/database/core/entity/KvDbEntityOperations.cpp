// The public entity operations that an overrule can take, and their default bodies.
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbEntitiesModule.h"
#include "KvDbEntity.h"
#include "KvDbEntityExtensions.h"
#include "KvDbEntityImpl.h"
#include "KvDbEntityOverrules.h"
#include "KvDbSubentPath.h"
#include "KvError.h"
#include "KvGeExtents3d.h"

// --- geometry ------------------------------------------------------------------------------------

KvResult KvDbEntity::computeExtents(KvGeExtents3d& extents) const {
  if (auto* o = kvdbEntityOverrule<KvDbGeometryOverrule>(this, KvDbOverruleKind::kGeometry))
    return o->geometricExtents(this, extents);
  return geometricExtents(extents);
}

KvResult KvDbEntity::intersectWith(const KvDbEntity* other, int32_t type,
                                   KvArray<KvGePoint3d>& points, intptr_t thisMarker,
                                   intptr_t otherMarker) const {
  if (auto* o = kvdbEntityOverrule<KvDbGeometryOverrule>(this, KvDbOverruleKind::kGeometry))
    return o->intersectWith(this, other, type, points, thisMarker, otherMarker);
  return intersectWithDefault(other, type, points, thisMarker, otherMarker);
}

KvResult KvDbEntity::intersectWithProjected(const KvDbEntity* other, int32_t type,
                                            const KvGePlane& plane, KvArray<KvGePoint3d>& points,
                                            intptr_t thisMarker, intptr_t otherMarker) const {
  if (auto* o = kvdbEntityOverrule<KvDbGeometryOverrule>(this, KvDbOverruleKind::kGeometry))
    return o->intersectWithProjected(this, other, type, plane, points, thisMarker, otherMarker);
  return intersectWithProjectedDefault(other, type, plane, points, thisMarker, otherMarker);
}

KvResult KvDbEntity::intersectWithDefault(const KvDbEntity* other, int32_t type,
                                          KvArray<KvGePoint3d>& points, intptr_t thisMarker,
                                          intptr_t otherMarker) const {
  const KvSmartPtr<KvDbEntityIntersectionPE> pe = kvdbIntersectionExtension(this);
  if (!pe) return eNotImplementedYet;
  return pe->intersectWith(this, other, type, points, thisMarker, otherMarker);
}

KvResult KvDbEntity::intersectWithProjectedDefault(const KvDbEntity* other, int32_t type,
                                                   const KvGePlane& plane,
                                                   KvArray<KvGePoint3d>& points,
                                                   intptr_t thisMarker,
                                                   intptr_t otherMarker) const {
  const KvSmartPtr<KvDbEntityIntersectionPE> pe = kvdbIntersectionExtension(this);
  if (!pe) return eNotImplementedYet;
  return pe->intersectWithProjected(this, other, type, plane, points, thisMarker, otherMarker);
}

// --- sub-entities --------------------------------------------------------------------------------

KvResult KvDbEntity::compoundTransform(KvGeMatrix3d& matrix) const {
  if (auto* o = kvdbEntityOverrule<KvDbSubentityOverrule>(this, KvDbOverruleKind::kSubentity))
    return o->compoundTransform(this, matrix);
  return compoundTransformDefault(matrix);
}

KvResult KvDbEntity::compoundTransformDefault(KvGeMatrix3d& matrix) const {
  requireOpenForRead();
  matrix.setToIdentity();
  return eNotApplicable;
}

KvGeMatrix3d KvDbEntity::fetchEcsMatrix() const { return KvGeMatrix3d(); }

KvResult KvDbEntity::fetchPlane(KvGePlane&, int32_t& planarity) const {
  requireOpenForRead();
  planarity = 0;
  return eNotApplicable;
}

KvResult KvDbEntity::subentPathsAtMarker(int32_t type, intptr_t marker, const KvGePoint3d& pick,
                                         const KvGeMatrix3d& view,
                                         KvArray<KvDbFullSubentPath>& paths,
                                         const KvArray<KvDbObjectId>* insertStack) const {
  if (auto* o = kvdbEntityOverrule<KvDbSubentityOverrule>(this, KvDbOverruleKind::kSubentity))
    return o->subentPathsAtMarker(this, type, marker, pick, view, paths, insertStack);
  return subentPathsAtMarkerDefault(type, marker, pick, view, paths, insertStack);
}

KvResult KvDbEntity::markersAtSubentPath(const KvDbFullSubentPath& path,
                                         KvArray<intptr_t>& markers) const {
  if (auto* o = kvdbEntityOverrule<KvDbSubentityOverrule>(this, KvDbOverruleKind::kSubentity))
    return o->markersAtSubentPath(this, path, markers);
  return markersAtSubentPathDefault(path, markers);
}

KvResult KvDbEntity::gripPointsAtSubentPath(const KvDbFullSubentPath& path,
                                            KvArray<KvDbGripData>& grips, double viewUnitSize,
                                            int32_t gripSize, const KvGeVector3d& viewDirection,
                                            uint32_t flags) const {
  if (auto* o = kvdbEntityOverrule<KvDbSubentityOverrule>(this, KvDbOverruleKind::kSubentity))
    return o->gripPointsAtSubentPath(this, path, grips, viewUnitSize, gripSize, viewDirection,
                                     flags);
  return gripPointsAtSubentPathDefault(path, grips, viewUnitSize, gripSize, viewDirection, flags);
}

KvResult KvDbEntity::moveGripPointsAtSubentPaths(const KvArray<KvDbFullSubentPath>& paths,
                                                 const KvArray<void*>& appData,
                                                 const KvGeVector3d& offset, uint32_t flags) {
  if (auto* o = kvdbEntityOverrule<KvDbSubentityOverrule>(this, KvDbOverruleKind::kSubentity))
    return o->moveGripPointsAtSubentPaths(this, paths, appData, offset, flags);
  return moveGripPointsAtSubentPathsDefault(paths, appData, offset, flags);
}

KvResult KvDbEntity::addSubentPaths(const KvArray<KvDbFullSubentPath>& paths) {
  if (auto* o = kvdbEntityOverrule<KvDbSubentityOverrule>(this, KvDbOverruleKind::kSubentity))
    return o->addSubentPaths(this, paths);
  return addSubentPathsDefault(paths);
}

KvResult KvDbEntity::deleteSubentPaths(const KvArray<KvDbFullSubentPath>& paths) {
  if (auto* o = kvdbEntityOverrule<KvDbSubentityOverrule>(this, KvDbOverruleKind::kSubentity))
    return o->deleteSubentPaths(this, paths);
  return deleteSubentPathsDefault(paths);
}

KvSmartPtr<KvDbEntity> KvDbEntity::subentObject(const KvDbFullSubentPath& path) const {
  if (auto* o = kvdbEntityOverrule<KvDbSubentityOverrule>(this, KvDbOverruleKind::kSubentity))
    return o->subentObject(this, path);
  return subentObjectDefault(path);
}

KvResult KvDbEntity::transformSubentPaths(const KvArray<KvDbFullSubentPath>& paths,
                                          const KvGeMatrix3d& matrix) {
  if (auto* o = kvdbEntityOverrule<KvDbSubentityOverrule>(this, KvDbOverruleKind::kSubentity))
    return o->transformSubentPaths(this, paths, matrix);
  return transformSubentPathsDefault(paths, matrix);
}

KvResult KvDbEntity::subentGripStatus(int32_t status, const KvDbFullSubentPath& path) {
  if (auto* o = kvdbEntityOverrule<KvDbSubentityOverrule>(this, KvDbOverruleKind::kSubentity))
    return o->subentGripStatus(this, status, path);
  return subentGripStatusDefault(status, path);
}

KvResult KvDbEntity::subentClassId(const KvDbFullSubentPath& path, KvRxClass*& partClass) const {
  if (auto* o = kvdbEntityOverrule<KvDbSubentityOverrule>(this, KvDbOverruleKind::kSubentity))
    return o->subentClassId(this, path, partClass);
  return subentClassIdDefault(path, partClass);
}

void KvDbEntity::subentExtraOperation(int32_t operation,
                                      const KvArray<KvDbFullSubentPath>& paths) {
  if (auto* o = kvdbEntityOverrule<KvDbSubentityOverrule>(this, KvDbOverruleKind::kSubentity)) {
    o->subentExtraOperation(this, operation, paths);
    return;
  }
  subentExtraOperationDefault(operation, paths);
}

KvResult KvDbEntity::subentPathsAtMarkerDefault(int32_t, intptr_t, const KvGePoint3d&,
                                                const KvGeMatrix3d&, KvArray<KvDbFullSubentPath>&,
                                                const KvArray<KvDbObjectId>*) const {
  return eNotApplicable;
}

KvResult KvDbEntity::markersAtSubentPathDefault(const KvDbFullSubentPath&,
                                                KvArray<intptr_t>&) const {
  return eNotApplicable;
}

KvResult KvDbEntity::gripPointsAtSubentPathDefault(const KvDbFullSubentPath& path,
                                                   KvArray<KvDbGripData>& grips,
                                                   double viewUnitSize, int32_t gripSize,
                                                   const KvGeVector3d& viewDirection,
                                                   uint32_t flags) const {
  const KvSmartPtr<KvDbGripPointsPE> pe = kvdbGripPointsExtension(this);
  return pe ? pe->gripPointsAtSubentPath(this, path, grips, viewUnitSize, gripSize,
                                         viewDirection, flags)
            : eNotImplementedYet;
}

KvResult KvDbEntity::moveGripPointsAtSubentPathsDefault(const KvArray<KvDbFullSubentPath>& paths,
                                                        const KvArray<void*>& appData,
                                                        const KvGeVector3d& offset,
                                                        uint32_t flags) {
  const KvSmartPtr<KvDbGripPointsPE> pe = kvdbGripPointsExtension(this);
  return pe ? pe->moveGripPointsAtSubentPaths(this, paths, appData, offset, flags)
            : eNotImplementedYet;
}

KvResult KvDbEntity::addSubentPathsDefault(const KvArray<KvDbFullSubentPath>&) {
  return eNotApplicable;
}

KvResult KvDbEntity::deleteSubentPathsDefault(const KvArray<KvDbFullSubentPath>&) {
  return eNotApplicable;
}

KvSmartPtr<KvDbEntity> KvDbEntity::subentObjectDefault(const KvDbFullSubentPath&) const {
  return nullptr;
}

KvResult KvDbEntity::transformSubentPathsDefault(const KvArray<KvDbFullSubentPath>&,
                                                 const KvGeMatrix3d&) {
  return eNotApplicable;
}

KvResult KvDbEntity::subentGripStatusDefault(int32_t, const KvDbFullSubentPath&) {
  return eNotApplicable;
}

KvResult KvDbEntity::subentClassIdDefault(const KvDbFullSubentPath&, KvRxClass*&) const {
  return eNotApplicable;
}

void KvDbEntity::subentExtraOperationDefault(int32_t, const KvArray<KvDbFullSubentPath>&) {}

// --- highlight -----------------------------------------------------------------------------------

namespace {

// The ids from the outermost owner of the object down to the object itself. The walk is bounded
// by the database's object count, so an owner chain that loops ends.
void prependOwners(KvDbObjectId id, KvArray<KvDbObjectId>& path) {
  std::vector<KvDbObjectId> up;
  KvDbDatabase* database = id.database();
  const int64_t bound = database ? int64_t(database->handleTreeCount()) + 1 : 64;
  for (int64_t n = 0; !id.isNull() && n <= bound; ++n) {
    up.push_back(id);
    const KvDbObjectPtr object = id.open(KvDb::openForReading, true);
    if (!object) break;
    id = object->ownerObjectId();
  }
  KvArray<KvDbObjectId> chain;
  for (auto it = up.rbegin(); it != up.rend(); ++it) chain.pushBack(*it);
  for (const KvDbObjectId& rest : path) chain.pushBack(rest);
  path = chain;
}

}  // namespace

void KvDbEntity::highlightPath(const KvDbFullSubentPath* path, bool highlight) const {
  if (auto* o = kvdbEntityOverrule<KvDbHighlightOverrule>(this, KvDbOverruleKind::kHighlight)) {
    o->highlight(this, path, highlight);
    return;
  }
  highlightDefault(path, highlight);
}

void KvDbEntity::highlightDefault(const KvDbFullSubentPath* path, bool highlight) const {
  KvGsCache* node = attachedGsNode();
  if (!node && isOpenForWrite()) {
    // Closing the changes lets the cache make the entity's node.
    auto* self = const_cast<KvDbEntity*>(this);
    self->downgradeToRead();
    node = attachedGsNode();
    self->upgradeToWrite();
  }
  auto* target = dynamic_cast<KvDbGsHighlightTarget*>(node);
  if (!target) return;
  if (!path) {
    KvArray<KvDbObjectId> owners;
    prependOwners(id(), owners);
    target->highlight(owners, 0, highlight);
    return;
  }
  if (path->objectIds.isEmpty()) kvThrowError(eInvalidInput);
  KvArray<intptr_t> markers;
  markersAtSubentPath(*path, markers);
  KvArray<KvDbObjectId> nodes;
  const KvDbObjectPtr first = path->objectIds[0].open(KvDb::openForReading, true);
  if (first) prependOwners(first->ownerObjectId(), nodes);
  for (const KvDbObjectId& step : path->objectIds) nodes.pushBack(step);
  if (markers.isEmpty()) {
    target->highlight(nodes, 0, highlight);
    return;
  }
  for (intptr_t marker : markers) target->highlight(nodes, marker, highlight);
}

void KvDbEntity::recordGraphicsModified(bool modified) const {
  KvDbObjectImpl* impl = requireOpenForRead();
  if (!modified) {
    impl->clearState(KvDbObjectState::kGraphicsModified);
    return;
  }
  impl->setState(KvDbObjectState::kGraphicsModified);
  if (auto* target = dynamic_cast<KvDbGsRedrawTarget*>(attachedGsNode()))
    target->graphicsModified(this);
}

// --- grips ---------------------------------------------------------------------------------------

KvResult KvDbEntity::gripPoints(KvArray<KvGePoint3d>& points) const {
  if (auto* o = kvdbEntityOverrule<KvDbGripOverrule>(this, KvDbOverruleKind::kGrip))
    return o->gripPoints(this, points);
  return gripPointsDefault(points);
}

KvResult KvDbEntity::moveGripPointsByIndex(const KvArray<int32_t>& indices,
                                           const KvGeVector3d& offset) {
  if (auto* o = kvdbEntityOverrule<KvDbGripOverrule>(this, KvDbOverruleKind::kGrip))
    return o->moveGripPointsByIndex(this, indices, offset);
  return moveGripPointsByIndexDefault(indices, offset);
}

KvResult KvDbEntity::stretchPoints(KvArray<KvGePoint3d>& points) const {
  if (auto* o = kvdbEntityOverrule<KvDbGripOverrule>(this, KvDbOverruleKind::kGrip))
    return o->stretchPoints(this, points);
  return stretchPointsDefault(points);
}

KvResult KvDbEntity::moveStretchPointsByIndex(const KvArray<int32_t>& indices,
                                              const KvGeVector3d& offset) {
  if (auto* o = kvdbEntityOverrule<KvDbGripOverrule>(this, KvDbOverruleKind::kGrip))
    return o->moveStretchPointsByIndex(this, indices, offset);
  return moveStretchPointsByIndexDefault(indices, offset);
}

void KvDbEntity::gripStatusNotify(int32_t status) {
  if (auto* o = kvdbEntityOverrule<KvDbGripOverrule>(this, KvDbOverruleKind::kGrip))
    o->gripStatusNotify(this, status);
}

KvResult KvDbEntity::gripDataPoints(KvArray<KvDbGripData>& grips, double viewUnitSize,
                                    int32_t gripSize, const KvGeVector3d& viewDirection,
                                    uint32_t flags) const {
  if (auto* o = kvdbEntityOverrule<KvDbGripOverrule>(this, KvDbOverruleKind::kGrip))
    return o->gripDataPoints(this, grips, viewUnitSize, gripSize, viewDirection, flags);
  return gripDataPointsDefault(grips, viewUnitSize, gripSize, viewDirection, flags);
}

KvResult KvDbEntity::moveGripData(const KvArray<void*>& appData, const KvGeVector3d& offset,
                                  uint32_t flags) {
  if (auto* o = kvdbEntityOverrule<KvDbGripOverrule>(this, KvDbOverruleKind::kGrip))
    return o->moveGripData(this, appData, offset, flags);
  return moveGripDataDefault(appData, offset, flags);
}

KvResult KvDbEntity::gripDataPointsDefault(KvArray<KvDbGripData>& grips, double viewUnitSize,
                                           int32_t gripSize, const KvGeVector3d& viewDirection,
                                           uint32_t flags) const {
  const KvSmartPtr<KvDbGripPointsPE> pe = kvdbGripPointsExtension(this);
  return pe ? pe->gripDataPoints(this, grips, viewUnitSize, gripSize, viewDirection, flags)
            : eNotImplementedYet;
}

KvResult KvDbEntity::moveGripDataDefault(const KvArray<void*>& appData,
                                         const KvGeVector3d& offset, uint32_t flags) {
  const KvSmartPtr<KvDbGripPointsPE> pe = kvdbGripPointsExtension(this);
  return pe ? pe->moveGripData(this, appData, offset, flags) : eNotImplementedYet;
}

KvResult KvDbEntity::gripPointsDefault(KvArray<KvGePoint3d>& points) const {
  const KvSmartPtr<KvDbGripPointsPE> pe = kvdbGripPointsExtension(this);
  return pe ? pe->gripPoints(this, points) : eNotImplementedYet;
}

KvResult KvDbEntity::moveGripPointsByIndexDefault(const KvArray<int32_t>& indices,
                                                  const KvGeVector3d& offset) {
  if (const KvSmartPtr<KvDbGripPointsPE> pe = kvdbGripPointsExtension(this))
    return pe->moveGripPointsByIndex(this, indices, offset);
  if (indices.isEmpty()) return eInvalidInput;
  return transformEntity(KvGeMatrix3d::translationMatrix(offset));
}

KvResult KvDbEntity::stretchPointsDefault(KvArray<KvGePoint3d>& points) const {
  const KvSmartPtr<KvDbGripPointsPE> pe = kvdbGripPointsExtension(this);
  return pe ? pe->stretchPoints(this, points) : eNotImplementedYet;
}

KvResult KvDbEntity::moveStretchPointsByIndexDefault(const KvArray<int32_t>& indices,
                                                     const KvGeVector3d& offset) {
  const KvSmartPtr<KvDbGripPointsPE> pe = kvdbGripPointsExtension(this);
  return pe ? pe->moveStretchPointsByIndex(this, indices, offset) : eNotImplementedYet;
}

// --- transform, copy and explode -----------------------------------------------------------------

KvResult KvDbEntity::transformEntity(const KvGeMatrix3d& matrix) {
  if (auto* o = kvdbEntityOverrule<KvDbTransformOverrule>(this, KvDbOverruleKind::kTransform))
    return o->transformBy(this, matrix);
  return transformByMatrix(matrix);
}

KvResult KvDbEntity::transformedCopy(const KvGeMatrix3d& matrix,
                                     KvSmartPtr<KvDbEntity>& copy) const {
  if (auto* o = kvdbEntityOverrule<KvDbTransformOverrule>(this, KvDbOverruleKind::kTransform))
    return o->transformedCopy(this, matrix, copy);
  return copyTransformed(matrix, copy);
}

KvResult KvDbEntity::explodeEntity(KvArray<KvDbObjectPtr>& pieces) const {
  if (auto* o = kvdbEntityOverrule<KvDbTransformOverrule>(this, KvDbOverruleKind::kTransform))
    return o->explode(this, pieces);
  return explodeDefault(pieces);
}

bool KvDbEntity::cloneForDragging() {
  if (auto* o = kvdbEntityOverrule<KvDbTransformOverrule>(this, KvDbOverruleKind::kTransform))
    return o->cloneForDragging(this);
  return true;
}

bool KvDbEntity::hideForDragging() const {
  if (auto* o = kvdbEntityOverrule<KvDbTransformOverrule>(this, KvDbOverruleKind::kTransform))
    return o->hideForDragging(this);
  return false;
}

KvResult KvDbEntity::transformByMatrix(const KvGeMatrix3d& matrix) {
  return matrix.isUniformOrthogonal() ? eNotApplicable : eCannotScaleNonUniformly;
}

KvResult KvDbEntity::copyTransformed(const KvGeMatrix3d& matrix,
                                     KvSmartPtr<KvDbEntity>& copy) const {
  copy = KvSmartPtr<KvDbEntity>();
  const KvRxObjectPtr duplicated = duplicate();
  KvSmartPtr<KvDbEntity> entity = KvDbEntity::cast(duplicated.get());
  if (!entity)
    throw KvError_NotThatKindOfClass(duplicated ? duplicated->dynamicClass() : nullptr,
                                     KvDbEntity::staticClass());
  const KvResult result = entity->transformEntity(matrix);
  if (result != eOk) return result;
  copy = std::move(entity);
  return eOk;
}

KvResult KvDbEntity::explodeDefault(KvArray<KvDbObjectPtr>&) const { return eNotApplicable; }

KvResult KvDbEntitiesModule::explodeGeometry(const KvDbEntity*, KvArray<KvDbObjectPtr>&) {
  return eNotImplementedYet;
}

KvResult KvDbEntitiesModule::explodeToEntities(const KvDbEntity*, KvArray<KvDbObjectPtr>&) {
  return eNotImplementedYet;
}

void KvDbEntitiesModule::release12ReplacementForSave(const KvDbEntity&, KvDb::DwgVersion,
                                                     KvSmartPtr<KvDbObject>&, bool&) {}

KvResult KvDbEntity::explodeGeometry(KvArray<KvDbObjectPtr>& pieces) const {
  KvSmartPtr<KvDbEntitiesModule> module;
  try {
    module = kvdbLoadEntitiesModule();
  } catch (const KvError&) {
    return eNotImplementedYet;
  }
  return module ? module->explodeGeometry(this, pieces) : eNotImplementedYet;
}

namespace {

// Appends the pieces to the block; a piece that is not an entity stops the appending with the
// not-that-kind-of-class error, the pieces before it staying in the block.
void appendPieces(const KvArray<KvDbObjectPtr>& pieces, KvDbBlockTableRecord* block,
                  KvArray<KvDbObjectId>* ids) {
  for (const KvDbObjectPtr& piece : pieces) {
    KvDbEntity* entity = KvDbEntity::cast(piece.get()).get();
    if (!entity)
      throw KvError_NotThatKindOfClass(piece ? piece->dynamicClass() : nullptr,
                                       KvDbEntity::staticClass());
    const KvDbObjectId id = block->addEntity(entity);
    if (ids) ids->append(id);
  }
}

}  // namespace

KvResult KvDbEntity::explodeToBlock(KvDbBlockTableRecord* block, KvArray<KvDbObjectId>* ids) const {
  KvArray<KvDbObjectPtr> pieces;
  const KvResult result = explodeEntity(pieces);
  if (result != eOk) return result;
  appendPieces(pieces, block, ids);
  return eOk;
}

KvResult KvDbEntity::explodeGeometryToBlock(KvDbBlockTableRecord* block,
                                            KvArray<KvDbObjectId>* ids) const {
  KvArray<KvDbObjectPtr> pieces;
  const KvResult result = explodeGeometry(pieces);
  if (result != eOk) return result;
  appendPieces(pieces, block, ids);
  return eOk;
}

// --- object snap ---------------------------------------------------------------------------------

KvResult KvDbEntity::snapPoints(int32_t mode, intptr_t marker, const KvGePoint3d& pick,
                                const KvGePoint3d& last, const KvGeMatrix3d& view,
                                KvArray<KvGePoint3d>& points) const {
  if (auto* o = kvdbEntityOverrule<KvDbOsnapOverrule>(this, KvDbOverruleKind::kOsnap))
    return o->snapPoints(this, mode, marker, pick, last, view, points, nullptr);
  return snapPointsDefault(mode, marker, pick, last, view, points, nullptr);
}

KvResult KvDbEntity::snapPointsWithMatrix(int32_t mode, intptr_t marker, const KvGePoint3d& pick,
                                          const KvGePoint3d& last, const KvGeMatrix3d& view,
                                          KvArray<KvGePoint3d>& points,
                                          const KvGeMatrix3d& insertion) const {
  if (auto* o = kvdbEntityOverrule<KvDbOsnapOverrule>(this, KvDbOverruleKind::kOsnap))
    return o->snapPoints(this, mode, marker, pick, last, view, points, &insertion);
  return snapPointsDefault(mode, marker, pick, last, view, points, &insertion);
}

bool KvDbEntity::isContentSnappable() const {
  if (auto* o = kvdbEntityOverrule<KvDbOsnapOverrule>(this, KvDbOverruleKind::kOsnap))
    return o->isContentSnappable(this);
  return isContentSnappableDefault();
}

bool KvDbEntity::isContentSnappableDefault() const { return true; }

KvResult KvDbEntity::snapPointsDefault(int32_t mode, intptr_t marker, const KvGePoint3d& pick,
                                       const KvGePoint3d& last, const KvGeMatrix3d& view,
                                       KvArray<KvGePoint3d>& points,
                                       const KvGeMatrix3d* insertion) const {
  const KvSmartPtr<KvDbGripPointsPE> pe = kvdbGripPointsExtension(this);
  return pe ? pe->snapPoints(this, mode, marker, pick, last, view, points, insertion)
            : eNotImplementedYet;
}

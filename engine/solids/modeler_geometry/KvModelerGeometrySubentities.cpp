// Faces, edges and vertices addressed by subentity path and by selection marker, the body's
// placement and its edge curves, and the history names of subentities. Everything walks the
// document through the B-rep access handles.
#include <memory>
#include <vector>

#include "AcisFile.h"
#include "KvBrBrep.h"
#include "KvBrTraverser.h"
#include "KvDbEntity.h"
#include "KvDbSubentPath.h"
#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeMatrix3d.h"
#include "KvIBrEntity.h"
#include "KvModelerGeometryNRImpl.h"

namespace {

// Every walk over document data stops here: no real body comes near it, and a damaged ring of
// links must not turn into an endless loop.
constexpr int32_t kMaxWalk = 1 << 24;

// The remainder of a C-style signed division: markers below zero keep their sign.
int32_t markerType(int32_t marker) { return marker % 4; }
int32_t markerIndex(int32_t marker) { return (marker - markerType(marker)) / 4; }

// The 1-based place of the face among the body's faces; 0 when it is none of them.
int32_t faceNumberOf(const KvBrBrep& brep, const KvBrFace& face) {
  KvBrBrepFaceTraverser faces;
  if (faces.startOnBrep(brep) != kBrOk) return 0;
  int32_t number = 1;
  for (; !faces.isDone() && number < kMaxWalk; faces.advance(), ++number)
    if (faces.currentFace().isSameEntity(face)) return number;
  return 0;
}

}  // namespace

KvResult KvModelerGeometryNRImpl::attachBrepToSubentPath(KvBrEntity& entity,
                                                         const KvDbSubentityPath& path) const {
  int32_t wanted = -1;
  if (dynamic_cast<KvBrBrep*>(&entity))
    wanted = 0;
  else if (dynamic_cast<KvBrFace*>(&entity))
    wanted = 1;
  else if (dynamic_cast<KvBrEdge*>(&entity))
    wanted = 2;
  else if (dynamic_cast<KvBrVertex*>(&entity))
    wanted = 3;
  if (wanted < 0) return eNotApplicable;
  if (path.objectIds.isEmpty()) return eNullObjectId;
  const KvSmartPtr<KvDbObject> object = path.objectIds.last().open(KvDb::openForReading);
  if (!object) return eInvalidInput;
  // A path to anything but an entity is the caller's error, not a missing subentity.
  const KvSmartPtr<KvDbEntity> owner = KvDbEntity::cast(object.get());
  (void)owner;
  const int32_t type = path.subentId.type;
  if (wanted == 0) {
    if (type != 0) return eWrongSubentityType;
  } else {
    if (type != wanted) return eWrongSubentityType;
    if (path.subentId.index == 0) return eInvalidIndex;
  }
  try {
    KvBrBrep brep;
    attachBrep(brep);
    return entity.setOwnerPath(brep, path) == kBrOk ? eOk : eInvalidInput;
  } catch (...) {
    return eInvalidInput;
  }
}

bool KvModelerGeometryNRImpl::getTransformation(KvGeMatrix3d& matrix) const {
  try {
    KvBrBrep brep;
    attachBrep(brep);
    return brep.getTransformation(matrix);
  } catch (...) {
    return false;
  }
}

KvResult KvModelerGeometryNRImpl::subentPathsAtMarker(
    int32_t type, int32_t marker, const void*, const void*, KvModelerSubentPathArray& paths,
    const KvModelerObjectIdArray& objectIds) const {
  if (type < 1 || type > 3) return eWrongSubentityType;
  if (marker <= 4 || markerType(marker) == 0 || objectIds.isEmpty()) return eInvalidInput;
  KvArray<KvDbObjectId> ids;
  for (int32_t i = objectIds.length() - 1; i >= 0; --i)
    ids.pushBack(objectIds[i]);
  const int32_t index = markerIndex(marker);
  if (type == markerType(marker)) {
    KvDbFullSubentPath path;
    path.objectIds = ids;
    path.subentId.type = type;
    path.subentId.index = index;
    paths.pushBack(path);
    return eOk;
  }
  if (type != 1 || markerType(marker) != 2) return eWrongSubentityType;
  try {
    KvBrBrep brep;
    attachBrep(brep);
    KvBrEdge edge;
    if (edge.attachSubentity(brep, 2, index) != kBrOk || edge.isEmptyHandle()) return eInvalidIndex;
    KvBrEdgeLoopTraverser loops;
    if (loops.startOnEdge(edge) != kBrOk) return eWrongSubentityType;
    KvModelerSubentPathArray found;
    for (int32_t n = 0; !loops.isDone() && n < kMaxWalk; loops.advance(), ++n) {
      const KvBrLoop loop = loops.currentLoop();
      if (loop.isEmptyHandle()) return eWrongSubentityType;
      KvDbFullSubentPath path;
      path.objectIds = ids;
      path.subentId.type = 1;
      path.subentId.index = faceNumberOf(brep, loop.owningFace());
      found.pushBack(path);
    }
    for (const KvDbFullSubentPath& path : found)
      paths.pushBack(path);
    return eOk;
  } catch (...) {
    return eWrongSubentityType;
  }
}

KvResult KvModelerGeometryNRImpl::getMarkersAtSubentPath(const KvDbSubentityPath& path,
                                                         KvArray<int32_t>& markers) const {
  const int32_t type = path.subentId.type;
  if (type != 1 && type != 2) return eWrongSubentityType;
  const intptr_t index = path.subentId.index;
  if (!document_ || index < 1 || index > kMaxWalk ||
      !document_->entityOfSubentId(type, int32_t(index)))
    return eInvalidIndex;
  KvArray<int32_t> result;
  result.pushBack(int32_t(index) * 4 + type);
  if (type == 1) {
    try {
      KvBrBrep brep;
      attachBrep(brep);
      KvBrFace face;
      if (face.attachSubentity(brep, 1, int32_t(index)) != kBrOk) return eInvalidIndex;
      KvBrFaceLoopTraverser loops;
      if (loops.startOnFace(face) != kBrOk) return eWrongSubentityType;
      int32_t walked = 0;
      for (; !loops.isDone() && walked < kMaxWalk; loops.advance()) {
        const KvBrLoop loop = loops.currentLoop();
        if (loop.isEmptyHandle()) return eWrongSubentityType;
        KvBrLoopEdgeTraverser edges;
        if (edges.startOnLoop(loop) != kBrOk) continue;
        for (; !edges.isDone() && ++walked < kMaxWalk; edges.advance()) {
          // The edge's own id, not the path's: the caller's path need carry no object ids.
          int32_t edgeType = 0, edgeIndex = 0;
          const KvBrEdge edge = edges.currentEdge();
          if (!edge.implementation() ||
              edge.implementation()->getSubentId(edgeType, edgeIndex) != eOk || edgeType != 2)
            return eInvalidObjectId;
          result.pushBack(edgeIndex * 4 + 2);
        }
      }
    } catch (...) {
      return eInvalidIndex;
    }
  }
  markers = result;
  return eOk;
}

bool KvModelerGeometryNRImpl::getEdgeCurves(KvArray<std::shared_ptr<KvGeCurve3d>>& curves) const {
  if (!document_) return true;
  try {
    KvBrBrep brep;
    if (!attachBrep(brep)) return false;
    KvBrBrepEdgeTraverser edges;
    std::vector<std::shared_ptr<KvGeCurve3d>> found;
    if (edges.startOnBrep(brep) == kBrOk)
      for (int32_t n = 0; !edges.isDone() && n < kMaxWalk; edges.advance(), ++n)
        found.push_back(std::shared_ptr<KvGeCurve3d>(edges.currentEdge().createCurve()));
    curves.setCapacity(curves.length() + int32_t(found.size()));
    for (auto& curve : found)
      curves.pushBack(std::move(curve));
    return true;
  } catch (...) {
    return false;
  }
}

KvResult KvModelerGeometryNRImpl::getSubentityHistoryIds(int32_t kind, int32_t ignored,
                                                         int32_t type, int32_t index,
                                                         KvArray<int32_t>& ids) {
  if (!document_) return eInvalidInput;
  try {
    ACIS::ENTITY* record = document_->entityOfSubentId(type, index);
    if (!record) return eInvalidIndex;
    std::vector<int32_t> list(ids.begin(), ids.end());
    const size_t before = list.size();
    const KvResult result = document_->ensurePersistentNameOfSubentity(record, kind, ignored, list);
    for (size_t i = before; i < list.size(); ++i)
      ids.pushBack(list[i]);
    if (list.size() > before) attributesChanged();
    return result;
  } catch (...) {
    return eInvalidIndex;
  }
}

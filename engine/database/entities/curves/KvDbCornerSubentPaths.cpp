#include "KvDbCornerSubentPaths.h"

#include "KvDbEntity.h"
#include "KvDbSubentPath.h"

namespace {

constexpr int32_t kCornerEdgeKind = 2;
constexpr int32_t kCornerVertexKind = 3;

bool isCornerPart(bool withVertices, int32_t type, intptr_t index) {
  const bool kindKnown = type == kCornerEdgeKind || (withVertices && type == kCornerVertexKind);
  return kindKnown && index >= 1 && index <= 4;
}

}  // namespace

KvResult kvdbCornerSubentPaths(const KvDbEntity& entity, bool withVertices, int32_t type,
                               intptr_t marker, KvArray<KvDbFullSubentPath>& paths) {
  entity.requireOpenForRead();
  if (!isCornerPart(withVertices, type, marker)) return eInvalidInput;
  KvDbFullSubentPath path;
  path.objectIds.pushBack(entity.id());
  path.subentId.type = type;
  path.subentId.index = marker;
  paths.pushBack(path);
  return eOk;
}

KvResult kvdbCornerSubentMarkers(bool withVertices, const KvDbFullSubentPath& path,
                                 KvArray<intptr_t>& markers) {
  if (!isCornerPart(withVertices, path.subentId.type, path.subentId.index)) return eInvalidInput;
  markers.pushBack(path.subentId.index);
  return eOk;
}

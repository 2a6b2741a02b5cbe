// The database half of the access handles: owner paths (the object ids of the entity that holds
// a body, and the subentity paths built from them) and material handles.
#include "KvArray.h"
#include "KvBrEntity.h"
#include "KvDbHandle.h"
#include "KvDbObjectId.h"
#include "KvDbSubentPath.h"
#include "KvIBrEntity.h"

namespace {

// Shares the path's id buffer, as KvArray copies do.
class KvBrObjectIdPath final : public KvBrOwnerPath {
 public:
  explicit KvBrObjectIdPath(const KvArray<KvDbObjectId>& ids) : ids_(ids) {}
  bool isEmpty() const override { return ids_.isEmpty(); }
  const KvArray<KvDbObjectId>& ids() const { return ids_; }

 private:
  KvArray<KvDbObjectId> ids_;
};

}  // namespace

KvBrErrorStatus KvBrEntity::setOwnerPath(const KvBrBrep& brep, const KvDbSubentityPath& path) {
  shareOwnerPath(KvBrOwnerPathRef(new KvBrObjectIdPath(path.objectIds)), flag());
  return attachSubentity(brep, path.subentId.type, int32_t(path.subentId.index));
}

KvBrErrorStatus KvBrEntity::describeSubentity(KvDbSubentityPath& path) const {
  const auto* ids = dynamic_cast<const KvBrObjectIdPath*>(ownerPath().get());
  if (!implementation() || !ids || ids->isEmpty()) return kBrUnrecoverableErrors;
  int32_t type = 0, index = 0;
  if (implementation()->getSubentId(type, index) != eOk) return kBrWrongObjectType;
  KvDbFullSubentPath described;
  described.objectIds = ids->ids();
  described.subentId.type = type;
  described.subentId.index = index;
  path = described;
  return kBrOk;
}

bool KvBrFace::getMaterialHandle(KvDbHandle& handle) const {
  uint64_t value = 0;
  if (!getMaterialHandleValue(value)) return false;
  handle = KvDbHandle(value);
  return true;
}

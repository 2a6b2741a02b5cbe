#include "KvDbDwgFiler.h"

#include "KvDbFilerController.h"

KV_RX_DEFINE_MEMBERS(KvDbDwgFiler, KvDbFiler, nullptr)

bool KvDbDwgFiler::isDwgFiler() const { return true; }
void KvDbDwgFiler::addReference(const KvDbObjectId& id, KvDb::ReferenceKind kind) {
  if (KvDbFilerController* c = controller()) c->addReference(id, kind);
}
bool KvDbDwgFiler::usesSplitStreams() const { return false; }
KvDbDwgCompactFields* KvDbDwgFiler::compactFields() { return nullptr; }
KvDwgStream* KvDbDwgFiler::bitStream() { return nullptr; }
bool KvDbDwgFiler::takesOwnersAndRealsOnly() const { return false; }

namespace {

KvGeVector3d axisNormal(KvGeVector3d v) {
  if (v.x == 0.0 && v.y == 0.0) v.z = v.z > 0.0 ? 1.0 : -1.0;
  return v;
}

}  // namespace

KvGeVector3d kvdbDwgReadNormal(KvDbDwgFiler& filer) {
  KvGeVector3d v;
  v.x = filer.readDouble();
  v.y = filer.readDouble();
  v.z = filer.readDouble();
  return axisNormal(v);
}

void kvdbDwgWriteNormal(KvDbDwgFiler& filer, const KvGeVector3d& normal) {
  const KvGeVector3d v = axisNormal(normal);
  filer.writeDouble(v.x);
  filer.writeDouble(v.y);
  filer.writeDouble(v.z);
}

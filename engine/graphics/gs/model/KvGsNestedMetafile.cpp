#include "KvGsNestedMetafile.h"

#include "KvError.h"
#include "KvGsFiler.h"
#include "KvResult.h"

KV_RX_DEFINE_MEMBERS(KvGsNestedMetafile, KvRxObject, KvGsNestedMetafile::pseudoConstructor)

KvRxObjectPtr KvGsNestedMetafile::pseudoConstructor() {
  return KvRxObjectImpl<KvGsNestedMetafile>::createObject();
}

bool KvGsNestedMetafile::save(KvGsFiler* filer) const { return saveNested(filer, 0); }

bool KvGsNestedMetafile::load(KvGsFiler* filer) { return loadNested(filer, 0); }

bool KvGsNestedMetafile::saveNested(KvGsFiler* filer, int32_t depth) const {
  // A metafile that holds itself, directly or further down, ends here.
  if (depth >= kNestingLimit) return false;
  filer->writeExtents3d(extents);
  filer->writeUInt32(uint32_t(metafiles.size()));
  for (const KvSmartPtr<KvGsEntityNode::Metafile>& entry : metafiles) {
    filer->writeBool(bool(entry));
    if (entry && !KvGsEntityNode::saveMetafileRecord(filer, nullptr, *entry, depth)) return false;
  }
  return true;
}

bool KvGsNestedMetafile::loadNested(KvGsFiler* filer, int32_t depth) {
  if (depth >= kNestingLimit) return false;
  filer->readExtents3d(extents);
  const uint32_t count = filer->readUInt32();
  // A presence byte per entry.
  if (count > filer->bytesLeft()) throw KvError(eInvalidInput);
  metafiles.assign(count, nullptr);
  for (KvSmartPtr<KvGsEntityNode::Metafile>& entry : metafiles) {
    if (!filer->readBool()) continue;
    entry = KvGsEntityNode::loadMetafileRecord(filer, nullptr, depth);
    if (!entry) return false;
  }
  return true;
}

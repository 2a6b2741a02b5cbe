#include "KvGsNestedMetafile.h"

KV_RX_DEFINE_MEMBERS(KvGsNestedMetafile, KvRxObject, KvGsNestedMetafile::pseudoConstructor)

KvRxObjectPtr KvGsNestedMetafile::pseudoConstructor() {
  return KvRxObjectImpl<KvGsNestedMetafile>::createObject();
}

bool KvGsNestedMetafile::save(KvGsFiler*) const { return true; }

bool KvGsNestedMetafile::load(KvGsFiler*) { return true; }

#include "KvDbDxfLoader.h"

#include "KvRaise.h"

namespace {
KvRxObjectPtr newLoader() { return KvDbDxfLoader::createInstance(); }
}  // namespace

KV_RX_DEFINE_MEMBERS(KvDbDxfLoader, KvDbFilerController, newLoader)

KvSmartPtr<KvDbDxfLoader> KvDbDxfLoader::createInstance() {
  return KvSmartPtr<KvDbDxfLoader>(new KvRxObjectImpl<KvDbDxfLoader>(), kvAdopt);
}

void KvDbDxfLoader::loadObjectAt(int64_t) { kvThrowError(eNotApplicable); }

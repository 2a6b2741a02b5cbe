#include "KvDbDxfWriter.h"

#include "KvRaise.h"

namespace {
KvRxObjectPtr newWriter() { return KvDbDxfWriter::createInstance(); }
}  // namespace

KV_RX_DEFINE_MEMBERS(KvDbDxfWriter, KvDbFilerController, newWriter)

KvSmartPtr<KvDbDxfWriter> KvDbDxfWriter::createInstance() {
  return KvSmartPtr<KvDbDxfWriter>(new KvRxObjectImpl<KvDbDxfWriter>(), kvAdopt);
}

void KvDbDxfWriter::loadObjectAt(int64_t) { kvThrowError(eNotApplicable); }

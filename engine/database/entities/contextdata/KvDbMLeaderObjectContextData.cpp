#include "KvDbMLeaderObjectContextData.h"

#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbMLeader.h"

KV_DB_DEFINE_CONTEXT_DATA(KvDbMLeaderObjectContextData, KvDbAnnotScaleObjectContextData,
                          u"AcDbMLeaderObjectContextData")

void KvDbMLeaderObjectContextDataImpl::copyOwnFields(
    const KvDbAnnotScaleObjectContextDataImpl& from) {
  context.copyFrom(static_cast<const KvDbMLeaderObjectContextDataImpl&>(from).context);
}

KvDbMLeaderObjectContextData::KvDbMLeaderObjectContextData()
    : KvDbAnnotScaleObjectContextData(new KvDbMLeaderObjectContextDataImpl()) {}

const KvDbMLeaderAnnotContextImpl& KvDbMLeaderObjectContextData::annotContext() const {
  requireOpenForRead();
  return mleaderDataImpl()->context;
}

KvDbMLeaderAnnotContextImpl& KvDbMLeaderObjectContextData::writableAnnotContext() {
  requireOpenForWrite();
  return mleaderDataImpl()->context;
}

void KvDbMLeaderObjectContextData::assignFrom(const KvRxObject* source) {
  if (copiesSameClass(source)) return;
  const KvDbMLeaderPtr leader = KvDbMLeader::query(source);
  if (!leader) return;
  // The record's own default flag and version stay as they are: the flag of the context in use
  // is another record's, and taking it could leave the multileader two default records.
  mleaderDataImpl()->context.copyFrom(KvDbMLeaderImpl::of(leader.get())->contextInUse());
}

KvResult KvDbMLeaderObjectContextData::readDwgData(KvDbDwgFiler& filer) {
  const KvResult base = KvDbAnnotScaleObjectContextData::readDwgData(filer);
  if (base != eOk) return base;
  mleaderDataImpl()->context.readDwgFields(filer);
  return eOk;
}

void KvDbMLeaderObjectContextData::writeDwgData(KvDbDwgFiler& filer) const {
  KvDbAnnotScaleObjectContextData::writeDwgData(filer);
  mleaderDataImpl()->context.writeDwgFields(filer);
}

void KvDbMLeaderObjectContextData::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbAnnotScaleObjectContextData::writeDxfFields(filer);
  mleaderDataImpl()->context.writeDxfFields(filer, true);
}

KvResult KvDbMLeaderObjectContextData::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbAnnotScaleObjectContextData::readDxfFields(filer);
  if (base != eOk) return base;
  return mleaderDataImpl()->context.readDxfFields(filer, true);
}

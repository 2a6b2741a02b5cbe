#include "KvDbCommonDxfFilerImpl.h"

#include "KvRaise.h"

KV_RX_DEFINE_MEMBERS(KvDbCommonDxfFilerImpl, KvDbDxfFiler, nullptr)

KvResult KvDbCommonDxfFilerImpl::status() const { kvThrowError(eNotApplicable); }
void KvDbCommonDxfFilerImpl::clearStatus() { kvThrowError(eNotApplicable); }
KvDb::FilerKind KvDbCommonDxfFilerImpl::filerKind() const { return KvDb::kFileFiler; }

KvDb::DwgVersion KvDbCommonDxfFilerImpl::dwgVersion(int32_t* maintenanceRelease) const {
  if (maintenanceRelease) *maintenanceRelease = maintenanceRelease_;
  return version_;
}

uint64_t KvDbCommonDxfFilerImpl::lineCount() const { return 0; }
void KvDbCommonDxfFilerImpl::setLineCount(uint64_t) {}

void KvDbCommonDxfFilerImpl::attachStream(KvStreamBuf* stream) {
  if (reader_.isAttached()) reader_.detach();
  stream_ = stream;
}

void KvDbCommonDxfFilerImpl::setFileVersion(KvDb::DwgVersion version, int32_t maintenanceRelease) {
  version_ = version;
  maintenanceRelease_ = maintenanceRelease;
}

KvDxfStreamReader& KvDbCommonDxfFilerImpl::input() {
  if (!reader_.isAttached()) {
    if (!stream_) kvThrowError(eNotInitializedYet);
    reader_.attach(stream_.get());
  }
  return reader_;
}

KvStreamBuf& KvDbCommonDxfFilerImpl::output() {
  if (!stream_) kvThrowError(eNotInitializedYet);
  if (reader_.isAttached()) reader_.detach();
  return *stream_;
}

int64_t KvDbCommonDxfFilerImpl::tell() {
  if (reader_.isAttached()) return int64_t(reader_.position());
  if (!stream_) kvThrowError(eNotInitializedYet);
  return int64_t(stream_->position());
}

void KvDbCommonDxfFilerImpl::seek(int64_t offset, int32_t origin) {
  if (!stream_) kvThrowError(eNotInitializedYet);
  int64_t base = 0;
  if (origin == 1)
    base = tell();
  else if (origin == 2)
    base = int64_t(stream_->size());
  else if (origin != 0)
    kvThrowError(eInvalidInput);
  const int64_t target = base + offset;
  if (target < 0 || uint64_t(target) > stream_->size()) kvThrowError(eInvalidInput);
  if (reader_.isAttached())
    reader_.seek(uint64_t(target));
  else
    stream_->moveTo(target, KvStreamBuf::kBegin);
}

void KvDbCommonDxfFilerImpl::checkCode(int code) {
  if (code < INT16_MIN || code > INT16_MAX) kvThrowError(eInvalidGroupCode);
}

KvDbHandle KvDbCommonDxfFilerImpl::readReference() {
  return resolveOwnership(kvdbGroupCodeKind(currentCode()), referenceValue());
}

KvDbHandle KvDbCommonDxfFilerImpl::resolveOwnership(KvDb::DxfValueKind kind, KvDbHandle handle) {
  if (!sink_ || handle.isNull() || !kvdbIsOwnershipKind(kind)) return handle;
  const KvDbHandle owner = sink_->currentObject();
  // The first owner that claims an object keeps it: a second ownership reference is an error
  // of the file that the audit reports, not a change of owner.
  if (!owner.isNull() && sink_->ownerOf(handle).isNull()) sink_->setOwner(handle, owner);
  return handle;
}

void KvDbCommonDxfFilerImpl::writeReference(int code, KvDbHandle handle) {
  if (sink_ && !handle.isNull() && kvdbIsOwnershipKind(kvdbGroupCodeKind(code)))
    sink_->queueOwnedObject(handle);
  writeHandle(code, handle);
}

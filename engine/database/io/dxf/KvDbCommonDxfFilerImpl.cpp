#include "KvDbCommonDxfFilerImpl.h"

#include "KvDbDatabase.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvDbFilerController.h"
#include "KvDbHostAppServices.h"
#include "KvRaise.h"
#include "KvTextConversion.h"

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
KvString KvDbCommonDxfFilerImpl::itemPlace() const { return KvString(); }

KvString KvDbCommonDxfFilerImpl::itemCodeText() const {
  KvString text;
  text.setFormatted(u"%d", currentCode());
  return text;
}

void KvDbCommonDxfFilerImpl::attachStream(KvStreamBuf* stream) {
  if (reader_.isAttached()) reader_.detach();
  stream_ = stream;
}

void KvDbCommonDxfFilerImpl::setFileVersion(KvDb::DwgVersion version, int32_t maintenanceRelease) {
  version_ = version;
  maintenanceRelease_ = maintenanceRelease;
}

KvDxfStreamReader& KvDbCommonDxfFilerImpl::attachInput() {
  if (!stream_) kvThrowError(eNotInitializedYet);
  reader_.attach(stream_.get());
  return reader_;
}

KvStreamBuf& KvDbCommonDxfFilerImpl::detachInput() {
  if (!stream_) kvThrowError(eNotInitializedYet);
  if (reader_.isAttached()) reader_.detach();
  return *stream_;
}

int64_t KvDbCommonDxfFilerImpl::tell() {
  if (reader_.isAttached()) return int64_t(reader_.position());
  if (!stream_) kvThrowError(eNotInitializedYet);
  return int64_t(stream_->position());
}

uint64_t KvDbCommonDxfFilerImpl::bytesLeft() {
  if (!stream_) return KvDbFiler::bytesLeft();
  const uint64_t size = stream_->size(), at = uint64_t(tell());
  return size > at ? size - at : 0;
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

void KvDbCommonDxfFilerImpl::setController(KvDbFilerController* controller) {
  KvDbDxfFiler::setController(controller);
  if (!controller) return;
  attachStream(controller->stream());
  int32_t maintenance = 0;
  const KvDb::DwgVersion version = controller->version(&maintenance);
  setFileVersion(version, maintenance);
  if (const KvDbDatabase* db = controller->database())
    setDrawingCodePage(KvCodePage(db->fetchDWGCODEPAGE()));
}

void KvDbCommonDxfFilerImpl::readObjectId(KvDbObjectId& id) {
  const KvDbHandle handle = referenceValue();
  if (handle.isNull()) {
    id = KvDbObjectId();
    return;
  }
  KvDbDatabase* db = database();
  if (!db) kvThrowError(eNoDatabase);
  id = resolveOwnership(kvdbGroupCodeKind(currentCode()), db->getObjectIdByHandle(handle, true));
}

KvDbObjectId KvDbCommonDxfFilerImpl::resolveOwnership(KvDb::DxfValueKind kind, KvDbObjectId id) {
  KvDbFilerController* c = controller();
  if (!c || id.isNull() || !kvdbIsOwnershipKind(kind)) return id;
  const KvDbDxfLoader* loader = c->asDxfLoader();
  const KvDbObjectId owner = loader ? loader->currentObjectId() : KvDbObjectId();
  // The first owner that claims an object keeps it: a second ownership reference is an error
  // of the file that the audit reports, not a change of owner.
  if (!owner.isNull() && id.stub()->owner().isNull()) id.stub()->setOwner(owner);
  // Opening lets an object already read take note of its owner; the object itself is not kept.
  id.open(KvDb::openForReading);
  return id;
}

void KvDbCommonDxfFilerImpl::writeObjectId(int code, const KvDbObjectId& id) {
  checkCode(code);
  // An object the save leaves out has no record to point at.
  if (id.isNull() || kvdbLeftOutOfFile(id)) {
    writeHandle(code, KvDbHandle());
    return;
  }
  if (kvdbIsOwnershipKind(kvdbGroupCodeKind(code))) {
    // Asked for every owned object written: no look-up of the class by its name.
    if (auto* writer = dynamic_cast<KvDbDxfWriter*>(controller())) writer->queueObject(id);
  }
  writeHandle(code, id.handleValue());
}

void KvDbCommonDxfFilerImpl::encodeUtf8(int code, std::u16string_view units, KvArray<char>& out) {
  const int32_t replaced = kvrxWideToUtf8(units.data(), int32_t(units.size()), out);
  if (replaced == 0) return;
  KvDbDatabase* db = database();
  KvDbHostAppServices* host = db ? db->hostServices() : nullptr;
  if (!host) return;
  KvString text;
  text.setFormatted(u"%ls %ls: group %d is not valid text; %d units written as U+FFFD",
                    recordName_.c_str(), recordHandle_.toHexText().c_str(), code, int(replaced));
  host->reportWarningText(text);
}

void KvDbCommonDxfFilerImpl::noteRecord(int code, const KvString& name) {
  if (code != 0) return;
  recordName_ = name;
  recordHandle_ = KvDbHandle();
}

void KvDbCommonDxfFilerImpl::noteHandle(int code, KvDbHandle handle) {
  if (code == 5 || code == 105) recordHandle_ = handle;
}

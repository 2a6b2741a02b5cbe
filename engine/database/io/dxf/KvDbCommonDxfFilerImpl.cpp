#include "KvDbCommonDxfFilerImpl.h"

#include <algorithm>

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

void KvDxfItemText::grow(size_t n) {
  const size_t wanted = std::max(size_ + n, 2 * capacity_);
  std::unique_ptr<char[]> grown(new char[wanted]);
  if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
  data_ = std::move(grown);
  capacity_ = wanted;
}

void KvDbCommonDxfFilerImpl::attachStream(KvStreamBuf* stream) {
  // The items gathered belong to the stream they were written for.
  if (kept_ > 0) sendOutput();
  if (reader_.isAttached()) reader_.detach();
  stream_ = stream;
}

void KvDbCommonDxfFilerImpl::gatherOutput(bool gather) {
  if (!gather && kept_ > 0) sendOutput();
  gathering_ = gather;
}

void KvDbCommonDxfFilerImpl::sendOutput() {
  startItem();
  struct Emptied {
    KvDbCommonDxfFilerImpl& filer;
    ~Emptied() {
      filer.out_.clear();
      filer.kept_ = 0;
    }
  } emptied{*this};
  if (kept_ == 0) return;
  try {
    output().writeBytes(out_.data(), uint32_t(kept_));
  } catch (const KvError& error) {
    // The block holds the items of objects already counted as written: a stream that refuses it
    // fails the file, never the object whose item happened to fill the block, which would be
    // left out with the others' bytes gone and the stream cut back past its end.
    if (kvdbFailsTheWholeFile(error.resultCode())) throw;
    kvThrowError(eFileWriteError);
  }
}

uint64_t KvDbCommonDxfFilerImpl::outputPosition() { return uint64_t(tell()); }

void KvDbCommonDxfFilerImpl::cutOutputBack(uint64_t position) {
  startItem();
  KvStreamBuf& stream = output();
  const uint64_t sent = stream.position();
  if (position >= sent && position - sent <= kept_) {
    // Still gathered: the stream ends where the sent items do.
    kept_ = size_t(position - sent);
    startItem();
    stream.truncateHere();
    return;
  }
  out_.clear();
  kept_ = 0;
  stream.moveTo(int64_t(position), KvStreamBuf::kBegin);
  stream.truncateHere();
}

void KvDbCommonDxfFilerImpl::setFileVersion(KvDb::DwgVersion version, int32_t maintenanceRelease) {
  version_ = version;
  maintenanceRelease_ = maintenanceRelease;
}

KvDxfStreamReader& KvDbCommonDxfFilerImpl::attachInput() {
  if (!stream_) kvThrowError(eNotInitializedYet);
  if (kept_ > 0) sendOutput();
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
  return int64_t(stream_->position() + kept_);
}

uint64_t KvDbCommonDxfFilerImpl::bytesLeft() {
  if (!stream_) return KvDbFiler::bytesLeft();
  if (kept_ > 0) sendOutput();
  const uint64_t size = stream_->size(), at = uint64_t(tell());
  return size > at ? size - at : 0;
}

void KvDbCommonDxfFilerImpl::seek(int64_t offset, int32_t origin) {
  if (!stream_) kvThrowError(eNotInitializedYet);
  if (kept_ > 0) sendOutput();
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
  KvString name = recordName_;
  if (name.isEmpty()) {
    const std::u16string plain(plainRecordName_, plainRecordName_ + plainRecordNameLength_);
    name = KvString(std::u16string_view(plain));
  }
  KvString text;
  text.setFormatted(u"%ls %ls: group %d is not valid text; %d units written as U+FFFD",
                    name.c_str(), recordHandle_.toHexText().c_str(), code, int(replaced));
  host->reportWarningText(text);
}

void KvDbCommonDxfFilerImpl::noteRecordName(const KvString& name) {
  const std::u16string_view units = name.view();
  bool plain = units.size() <= kPlainRecordName;
  for (size_t i = 0; plain && i < units.size(); ++i)
    plain = units[i] != 0 && units[i] < 0x80;
  if (plain) {
    for (size_t i = 0; i < units.size(); ++i)
      plainRecordName_[i] = char(units[i]);
    plainRecordNameLength_ = uint8_t(units.size());
    if (!recordName_.isEmpty()) recordName_ = KvString();
  } else {
    plainRecordNameLength_ = 0;
    recordName_ = name;
  }
  recordHandle_ = KvDbHandle();
}


#include "KvDbXrecDxfFiler.h"

#include "KvDbDatabase.h"
#include "KvDbDxfObjectFormat.h"
#include "KvDbObjectId.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeScale3d.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"

using namespace KvDbDxfFormat;

KvSmartPtr<KvDbXrecDxfFiler> KvDbXrecDxfFiler::createForWrite(KvDbDatabase* database,
                                                              KvDb::DwgVersion version) {
  KvSmartPtr<KvDbXrecDxfFiler> filer(new KvRxObjectImpl<KvDbXrecDxfFiler>(), kvAdopt);
  filer->database_ = database;
  filer->version_ = version;
  return filer;
}

KvSmartPtr<KvDbXrecDxfFiler> KvDbXrecDxfFiler::createForRead(KvDbDatabase* database,
                                                             KvDb::DwgVersion version,
                                                             KvResBuf* first) {
  KvSmartPtr<KvDbXrecDxfFiler> filer = createForWrite(database, version);
  for (KvResBufPtr item(first); item; item = item->nextInChain())
    filer->items_.push_back(item);
  return filer;
}

KvSmartPtr<KvDbXrecDxfFiler> KvDbXrecDxfFiler::createOverXrecord(KvDbXrecord* xrecord,
                                                                 KvDbDatabase* database,
                                                                 KvDb::DwgVersion version) {
  if (!xrecord) kvThrowError(eNullObjectPointer);
  const KvResBufPtr data = xrecord->dataChain(database);
  KvSmartPtr<KvDbXrecDxfFiler> filer = createForRead(database, version, data.get());
  filer->xrecord_ = KvSmartPtr<KvDbXrecord>(xrecord);
  filer->writtenFrom_ = filer->items_.size();
  return filer;
}

KvDbXrecDxfFiler::~KvDbXrecDxfFiler() {
  if (!xrecord_ || items_.size() <= writtenFrom_) return;
  for (size_t i = writtenFrom_; i + 1 < items_.size(); ++i)
    items_[i]->linkNext(items_[i + 1].get());
  // A destructor cannot raise: an xrecord no longer open for writing keeps what it held, and the
  // items it refuses are the ones storeResBufChain names.
  try {
    xrecord_->appendResBufChain(items_[writtenFrom_].get(), database_);
  } catch (const KvError&) {
  }
}

KvResBufPtr KvDbXrecDxfFiler::takeChain() {
  if (items_.empty()) return KvResBufPtr();
  for (size_t i = 0; i + 1 < items_.size(); ++i)
    items_[i]->linkNext(items_[i + 1].get());
  const KvResBufPtr first = items_.front();
  items_.clear();
  return first;
}

KvDb::DwgVersion KvDbXrecDxfFiler::dwgVersion(int32_t* maintenanceRelease) const {
  // The maintenance release of the files this engine writes, as its other filers report it.
  if (maintenanceRelease) *maintenanceRelease = 55;
  return version_;
}

// --- reading -----------------------------------------------------------------------------------

// The groups an object files here are its own DXF groups: as in a file, a record name, subclass
// marker, embedded object or extended data item ends the subclass's groups, not only the end of
// the data.
bool KvDbXrecDxfFiler::atSubclassDataEnd() {
  if (next_ >= items_.size()) return true;
  const int32_t code = items_[next_]->groupCode();
  return code == kCodeRecordName || code == kCodeSubclassMarker || code == kCodeEmbeddedObject ||
         code == kCodeXDataStart;
}

bool KvDbXrecDxfFiler::atEndOfObject() {
  return next_ >= items_.size() || items_[next_]->groupCode() == kCodeRecordName;
}

bool KvDbXrecDxfFiler::atExtendedData() {
  return next_ < items_.size() && items_[next_]->groupCode() == kCodeXDataStart;
}

bool KvDbXrecDxfFiler::atSubclassMarker(const KvString& className) {
  if (next_ >= items_.size() || items_[next_]->groupCode() != kCodeSubclassMarker ||
      !(items_[next_]->stringValue() == className))
    return false;
  ++next_;
  return true;
}

bool KvDbXrecDxfFiler::atEmbeddedObjectStart() {
  if (next_ >= items_.size() || items_[next_]->groupCode() != kCodeEmbeddedObject) return false;
  ++next_;
  return true;
}

int KvDbXrecDxfFiler::nextGroupCode() {
  pushedBack_ = false;
  if (next_ >= items_.size()) {
    current_ = SIZE_MAX;
    return 0;
  }
  current_ = next_++;
  return items_[current_]->groupCode();
}

void KvDbXrecDxfFiler::pushBackItem() {
  // One item can be given back; a second push-back without a read would hand out an item the
  // caller never read.
  if (pushedBack_) kvThrowError(eNotApplicable);
  // The end of the items (code 0 handed out) stays the end.
  if (current_ == SIZE_MAX) return;
  next_ = current_;
  current_ = SIZE_MAX;
  pushedBack_ = true;
}

const KvResBuf& KvDbXrecDxfFiler::current() const {
  if (current_ == SIZE_MAX) kvThrowError(eBadDxfSequence);
  return *items_[current_];
}

void KvDbXrecDxfFiler::readString(KvString& value) { value = current().stringValue(); }
bool KvDbXrecDxfFiler::readBool() { return current().boolValue(); }
int8_t KvDbXrecDxfFiler::readInt8() { return int8_t(current().int8Value()); }
int16_t KvDbXrecDxfFiler::readInt16() { return current().int16Value(); }
int32_t KvDbXrecDxfFiler::readInt32() { return current().intValue(); }
int64_t KvDbXrecDxfFiler::readInt64() { return current().int64Value(); }
uint8_t KvDbXrecDxfFiler::readUInt8() { return current().int8Value(); }
uint16_t KvDbXrecDxfFiler::readUInt16() { return uint16_t(current().int16Value()); }
uint32_t KvDbXrecDxfFiler::readUInt32() { return uint32_t(current().intValue()); }
uint64_t KvDbXrecDxfFiler::readUInt64() { return uint64_t(current().int64Value()); }
KvDbHandle KvDbXrecDxfFiler::readHandle() { return current().handleValue(); }
void KvDbXrecDxfFiler::readObjectId(KvDbObjectId& id) { id = current().objectIdValue(database_); }
double KvDbXrecDxfFiler::readAngle() { return current().doubleValue(); }
double KvDbXrecDxfFiler::readDouble() { return current().doubleValue(); }

void KvDbXrecDxfFiler::readPoint2d(KvGePoint2d& point) {
  const KvGePoint3d p = current().point3dValue();
  point = KvGePoint2d(p.x, p.y);
}

void KvDbXrecDxfFiler::readPoint3d(KvGePoint3d& point) { point = current().point3dValue(); }

void KvDbXrecDxfFiler::readVector2d(KvGeVector2d& vector) {
  const KvGePoint3d p = current().point3dValue();
  vector = KvGeVector2d(p.x, p.y);
}

void KvDbXrecDxfFiler::readVector3d(KvGeVector3d& vector) {
  const KvGePoint3d p = current().point3dValue();
  vector = KvGeVector3d(p.x, p.y, p.z);
}

void KvDbXrecDxfFiler::readScale3d(KvGeScale3d& scale) {
  const KvGePoint3d p = current().point3dValue();
  scale = KvGeScale3d(p.x, p.y, p.z);
}

void KvDbXrecDxfFiler::readBinaryChunk(KvBinaryData& data) { data = current().byteArrayValue(); }

// --- writing -----------------------------------------------------------------------------------

void KvDbXrecDxfFiler::append(const KvResBufPtr& item) { items_.push_back(item); }

void KvDbXrecDxfFiler::writeString(int code, const KvString& value) {
  append(KvResBuf::createWithString(code, value));
}
void KvDbXrecDxfFiler::writeTagString(int code, const KvString& value) { writeString(code, value); }
void KvDbXrecDxfFiler::writeBool(int code, bool value) { append(KvResBuf::createWithBool(code, value)); }
void KvDbXrecDxfFiler::writeInt8(int code, int8_t value) {
  append(KvResBuf::createWithInt8(code, value));
}
void KvDbXrecDxfFiler::writeUInt8(int code, uint8_t value) {
  append(KvResBuf::createWithInt8(code, int8_t(value)));
}
void KvDbXrecDxfFiler::writeInt16(int code, int16_t value) {
  append(KvResBuf::createWithInt16(code, value));
}
void KvDbXrecDxfFiler::writeUInt16(int code, uint16_t value) {
  append(KvResBuf::createWithInt16(code, int16_t(value)));
}
void KvDbXrecDxfFiler::writeInt32(int code, int32_t value) {
  append(KvResBuf::newWithInt32(code, value));
}
void KvDbXrecDxfFiler::writeUInt32(int code, uint32_t value) {
  append(KvResBuf::newWithInt32(code, int32_t(value)));
}
void KvDbXrecDxfFiler::writeInt64(int code, int64_t value) {
  append(KvResBuf::createWithInt64(code, value));
}
void KvDbXrecDxfFiler::writeUInt64(int code, uint64_t value) {
  append(KvResBuf::createWithInt64(code, int64_t(value)));
}
void KvDbXrecDxfFiler::writeHandle(int code, KvDbHandle value) {
  const KvResBufPtr item = KvResBuf::create(code);
  item->storeHandle(value);
  append(item);
}
void KvDbXrecDxfFiler::writeObjectId(int code, const KvDbObjectId& id) {
  append(KvResBuf::createWithObjectId(code, id));
}
void KvDbXrecDxfFiler::writeAngle(int code, double radians, int) {
  append(KvResBuf::createWithReal(code, radians));
}
void KvDbXrecDxfFiler::writeDouble(int code, double value, int) {
  append(KvResBuf::createWithReal(code, value));
}
void KvDbXrecDxfFiler::writePoint2d(int code, const KvGePoint2d& point, int) {
  append(KvResBuf::createWithPoint2d(code, point));
}
void KvDbXrecDxfFiler::writePoint3d(int code, const KvGePoint3d& point, int) {
  append(KvResBuf::createWithPoint3d(code, point));
}
void KvDbXrecDxfFiler::writeVector2d(int code, const KvGeVector2d& vector, int) {
  append(KvResBuf::createWithPoint2d(code, KvGePoint2d(vector.x, vector.y)));
}
void KvDbXrecDxfFiler::writeVector3d(int code, const KvGeVector3d& vector, int) {
  append(KvResBuf::createWithPoint3d(code, KvGePoint3d(vector.x, vector.y, vector.z)));
}
void KvDbXrecDxfFiler::writeScale3d(int code, const KvGeScale3d& scale, int) {
  append(KvResBuf::createWithPoint3d(code, KvGePoint3d(scale.sx, scale.sy, scale.sz)));
}
void KvDbXrecDxfFiler::writeBinaryChunk(int code, const uint8_t* data, uint32_t length) {
  const KvResBufPtr item = KvResBuf::create(code);
  KvBinaryData bytes;
  bytes.resize(int32_t(length));
  for (uint32_t i = 0; i < length; ++i)
    bytes.writableAt(int32_t(i)) = data[i];
  item->storeByteArray(bytes);
  append(item);
}

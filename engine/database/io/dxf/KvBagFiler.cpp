#include "KvBagFiler.h"

#include <algorithm>
#include <string_view>

#include "KvDbDxfFormat.h"
#include "KvDbObject.h"
#include "KvError.h"
#include "KvGePoint2d.h"
#include "KvGeScale3d.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"
#include "KvRaise.h"
#include "KvWildcardMatch.h"

using namespace KvDbDxfFormat;

KV_RX_DEFINE_MEMBERS(KvBagFiler, KvDbCommonDxfFilerImpl, kvrxConstructPlain<KvBagFiler>)

namespace {

// nextGroupCode past the last buffer.
constexpr int kEndOfChain = -9999;
constexpr int kEntityNameCode = -1;
constexpr int kXDataStartCode = -3;

KvGePoint3d pointOf(double x, double y, double z) { return KvGePoint3d(x, y, z); }

// An application filter with none of these names one application.
bool isWildcardPattern(const KvString& text) {
  for (const KvChar c : text.view())
    for (const KvChar w : std::u16string_view(u"[]*,@#~-.?`"))
      if (c == w) return true;
  return false;
}

}  // namespace

KvSmartPtr<KvBagFiler> KvBagFiler::createInstance() {
  if (!staticClass()) kvThrowError(eNotInitializedYet);
  return KvRxObjectImpl<KvBagFiler>::createObject();
}

void KvBagFiler::init(KvDbDatabase* database, KvDb::DwgVersion version, KvResBuf* chain) {
  database_ = database;
  version_ = version;
  head_ = chain;
  current_ = head_;
  if (current_ && current_->groupCode() == kEntityNameCode) current_ = current_->nextInChain();
  pending_ = true;
}

KvDb::FilerKind KvBagFiler::filerKind() const { return KvDb::kBagFiler; }
KvDbDatabase* KvBagFiler::database() const { return database_; }
KvDb::DwgVersion KvBagFiler::dwgVersion(int32_t*) const { return version_; }
int32_t KvBagFiler::precision() const { return -1; }
void KvBagFiler::setPrecision(int32_t) { kvThrowError(eNotApplicable); }
bool KvBagFiler::includesDefaults() const { return false; }
uint64_t KvBagFiler::lineCount() const { return 0; }

void KvBagFiler::seek(int64_t offset, int32_t origin) {
  if (origin > 2) return;
  if (origin == 0 && offset >= 0) {
    current_ = head_;
    for (int64_t i = 0; i < offset && current_; ++i)
      current_ = current_->nextInChain();
    return;
  }
  if (origin == 2 && offset == 0) {
    if (!head_) kvThrowError(eNullObjectPointer);
    current_ = KvResBuf::lastInChain(head_.get());
    pending_ = false;
    return;
  }
  kvThrowError(eInvalidInput);
}

int64_t KvBagFiler::tell() {
  int64_t index = 0;
  for (KvResBufPtr b = head_; b && b != current_; b = b->nextInChain())
    ++index;
  return index;
}

void KvBagFiler::moveTo(const KvResBufPtr& buffer) {
  current_ = buffer;
  pending_ = false;
}

bool KvBagFiler::atSubclassDataEnd() {
  const KvResBufPtr next = following();
  if (!next) return true;
  const int code = next->groupCode();
  return code == kCodeRecordName || code == kCodeSubclassMarker || code == kCodeEmbeddedObject ||
         code == kCodeXDataStart || code == kXDataStartCode;
}

bool KvBagFiler::atEndOfObject() {
  const KvResBufPtr next = following();
  return !next || next->groupCode() == kCodeRecordName;
}

bool KvBagFiler::atExtendedData() {
  const KvResBufPtr next = following();
  if (!next) return false;
  if (next->groupCode() == kXDataStartCode) {
    moveTo(next);
    return true;
  }
  return next->groupCode() == kCodeXDataStart;
}

bool KvBagFiler::atSubclassMarker(const KvString& className) {
  const KvResBufPtr next = following();
  if (!next || next->groupCode() != kCodeSubclassMarker || next->stringValue() != className)
    return false;
  moveTo(next);
  return true;
}

bool KvBagFiler::atEmbeddedObjectStart() {
  const KvResBufPtr next = following();
  if (!next || next->groupCode() != kCodeEmbeddedObject) return false;
  moveTo(next);
  return true;
}

int KvBagFiler::nextGroupCode() {
  if (current_) {
    if (pending_)
      pending_ = false;
    else
      current_ = current_->nextInChain();
  }
  return current_ ? current_->groupCode() : kEndOfChain;
}

KvResBufPtr KvBagFiler::readResBuf() {
  nextGroupCode();
  return current_;
}

void KvBagFiler::pushBackItem() {
  if (!current_ || current_ == head_) return;
  KvResBufPtr before = head_;
  while (before && before->nextInChain() != current_)
    before = before->nextInChain();
  if (before) current_ = before;
}

int KvBagFiler::currentCode() const { return current_ ? current_->groupCode() : kEndOfChain; }
KvDbHandle KvBagFiler::referenceValue() { return item().handleValue(); }

const KvResBuf& KvBagFiler::item() const {
  if (!current_) throw KvError_InvalidResBuf();
  return *current_;
}

void KvBagFiler::readString(KvString& value) {
  if (current_) value = current_->stringValue();
}
bool KvBagFiler::readBool() { return item().boolValue(); }
int8_t KvBagFiler::readInt8() { return int8_t(item().int8Value()); }
int16_t KvBagFiler::readInt16() { return item().int16Value(); }
int32_t KvBagFiler::readInt32() { return item().intValue(); }
int64_t KvBagFiler::readInt64() { return item().int64Value(); }
uint8_t KvBagFiler::readUInt8() { return item().int8Value(); }
uint16_t KvBagFiler::readUInt16() { return uint16_t(item().int16Value()); }
uint32_t KvBagFiler::readUInt32() { return uint32_t(item().intValue()); }
uint64_t KvBagFiler::readUInt64() { return uint64_t(item().int64Value()); }
KvDbHandle KvBagFiler::readHandle() { return item().handleValue(); }
void KvBagFiler::readObjectId(KvDbObjectId& id) { id = item().objectIdValue(database_); }
double KvBagFiler::readAngle() { return item().doubleValue(); }
double KvBagFiler::readDouble() { return item().doubleValue(); }

void KvBagFiler::readPoint2d(KvGePoint2d& point) {
  if (!current_) return;
  const KvGePoint3d p = current_->point3dValue();
  point = KvGePoint2d(p.x, p.y);
}

void KvBagFiler::readPoint3d(KvGePoint3d& point) {
  if (current_) point = current_->point3dValue();
}

void KvBagFiler::readVector2d(KvGeVector2d& vector) {
  if (!current_) return;
  const KvGePoint3d p = current_->point3dValue();
  vector = KvGeVector2d(p.x, p.y);
}

void KvBagFiler::readVector3d(KvGeVector3d& vector) {
  if (!current_) return;
  const KvGePoint3d p = current_->point3dValue();
  vector = KvGeVector3d(p.x, p.y, p.z);
}

void KvBagFiler::readScale3d(KvGeScale3d& scale) {
  if (!current_) return;
  const KvGePoint3d p = current_->point3dValue();
  scale = KvGeScale3d(p.x, p.y, p.z);
}

void KvBagFiler::readBinaryChunk(KvBinaryData& data) {
  if (current_) data = current_->byteArrayValue();
}

void KvBagFiler::append(KvResBuf* buffer) {
  if (current_) {
    current_->linkNext(buffer);
    current_ = buffer;
    return;
  }
  current_ = buffer;
  if (!head_) head_ = buffer;
}

void KvBagFiler::writeString(int code, const KvString& value) {
  append(KvResBuf::createWithString(code, value).get());
}
void KvBagFiler::writeTagString(int code, const KvString& value) { writeString(code, value); }
void KvBagFiler::writeBool(int code, bool value) {
  append(KvResBuf::createWithBool(code, value).get());
}
void KvBagFiler::writeInt8(int code, int8_t value) {
  append(KvResBuf::createWithInt8(code, value).get());
}
void KvBagFiler::writeUInt8(int code, uint8_t value) { writeInt8(code, int8_t(value)); }
void KvBagFiler::writeInt16(int code, int16_t value) {
  append(KvResBuf::createWithInt16(code, value).get());
}
void KvBagFiler::writeUInt16(int code, uint16_t value) { writeInt16(code, int16_t(value)); }
void KvBagFiler::writeInt32(int code, int32_t value) {
  append(KvResBuf::newWithInt32(code, value).get());
}
void KvBagFiler::writeUInt32(int code, uint32_t value) { writeInt32(code, int32_t(value)); }
void KvBagFiler::writeInt64(int code, int64_t value) {
  append(KvResBuf::createWithInt64(code, value).get());
}
void KvBagFiler::writeUInt64(int code, uint64_t value) { writeInt64(code, int64_t(value)); }

void KvBagFiler::writeHandle(int code, KvDbHandle value) {
  const KvResBufPtr buffer = KvResBuf::create(code);
  buffer->storeHandle(value);
  append(buffer.get());
}

void KvBagFiler::writeObjectId(int code, const KvDbObjectId& id) {
  append(KvResBuf::createWithObjectId(code, id).get());
}

void KvBagFiler::writeAngle(int code, double radians, int) { writeDouble(code, radians); }
void KvBagFiler::writeDouble(int code, double value, int) {
  append(KvResBuf::createWithReal(code, value).get());
}
void KvBagFiler::writePoint2d(int code, const KvGePoint2d& point, int) {
  append(KvResBuf::createWithPoint2d(code, point).get());
}
void KvBagFiler::writePoint3d(int code, const KvGePoint3d& point, int) {
  append(KvResBuf::createWithPoint3d(code, point).get());
}
void KvBagFiler::writeVector2d(int code, const KvGeVector2d& vector, int) {
  append(KvResBuf::createWithPoint2d(code, KvGePoint2d(vector.x, vector.y)).get());
}
void KvBagFiler::writeVector3d(int code, const KvGeVector3d& vector, int) {
  append(KvResBuf::createWithPoint3d(code, pointOf(vector.x, vector.y, vector.z)).get());
}
void KvBagFiler::writeScale3d(int code, const KvGeScale3d& scale, int) {
  append(KvResBuf::createWithPoint3d(code, pointOf(scale.sx, scale.sy, scale.sz)).get());
}

void KvBagFiler::writeBinaryChunk(int code, const uint8_t* data, uint32_t length) {
  const KvResBufPtr buffer = KvResBuf::create(code);
  KvBinaryData bytes;
  bytes.resize(int32_t(length));
  if (length) std::copy(data, data + length, bytes.writableData());
  buffer->storeByteArray(bytes);
  append(buffer.get());
}

void KvBagFiler::writeResBuf(const KvResBuf& value) {
  const KvResBufPtr buffer = KvResBuf::create(KvResBufCode::kNone);
  buffer->assignFrom(&value);
  append(buffer.get());
  pending_ = false;
}

void KvBagFiler::writeXDataStart() { append(KvResBuf::create(kXDataStartCode).get()); }

KvResBufPtr kvdbObjectToResBufChain(const KvDbObject* object, const KvString& applications) {
  if (!object) kvThrowError(eNullObjectPointer);
  const KvSmartPtr<KvBagFiler> bag = KvBagFiler::createInstance();
  bag->init(object->owningDatabase(), KvDb::kDwgAC1032, nullptr);
  bag->writeObjectId(kEntityNameCode, object->id());
  const KvRxClass* nameClass = object->dxfNameClass();
  bag->writeTagString(kCodeRecordName, nameClass ? nameClass->dxfClassName() : KvString());
  object->writeDxfFields(*bag);
  if (applications.isEmpty()) return bag->head();
  if (!isWildcardPattern(applications)) {
    const KvResBufPtr xData = object->xDataFor(applications);
    if (xData) {
      bag->writeXDataStart();
      KvResBuf::lastInChain(bag->head().get())->linkNext(xData.get());
    }
    return bag->head();
  }
  bool started = false;
  bool copying = false;
  for (KvResBufPtr item = object->xDataFor(); item; item = item->nextInChain()) {
    if (item->groupCode() == kCodeXDataStart)
      copying = kvdbMatchWildcard(item->stringValue(), applications);
    if (!copying) continue;
    if (!started) bag->writeXDataStart();
    started = true;
    bag->writeResBuf(*item);
  }
  return bag->head();
}

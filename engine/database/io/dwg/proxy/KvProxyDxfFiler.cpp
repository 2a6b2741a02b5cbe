#include "KvProxyDxfFiler.h"

#include "KvDbDxfObjectFormat.h"
#include "KvDbDxfValueKind.h"
#include "KvError.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeScale3d.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"
#include "KvRaise.h"

using namespace KvDbDxfFormat;

namespace {

// Binary chunks store their length as a 16-bit count.
constexpr uint32_t kMaxChunkLength = 0xFFFF;

}  // namespace

// --- positions and tests ------------------------------------------------------------------------

void KvProxyDxfFiler::setController(KvDbFilerController*) { kvThrowError(eNotApplicable); }
void KvProxyDxfFiler::seek(int64_t, int32_t) { kvThrowError(eNotApplicable); }
int64_t KvProxyDxfFiler::tell() { kvThrowError(eNotApplicable); }
int32_t KvProxyDxfFiler::precision() const { kvThrowError(eNotApplicable); }
void KvProxyDxfFiler::setPrecision(int32_t) { kvThrowError(eNotApplicable); }

void KvProxyDxfFiler::skipValue() {
  // The value of the code handed out was never read: pass over it.
  const KvDb::DxfValueKind kind = kvdbGroupCodeKind(code_);
  // Codes of no known kind are stored with their value as text.
  if (kvdbIsTextKind(kind) || kind == KvDb::kNone) {
    KvString ignored;
    readString(ignored);
  } else if (kvdbIsReferenceKind(kind)) {
    KvDbObjectId ignored;
    readObjectId(ignored);
  } else if (kind == KvDb::kBinaryChunk) {
    KvBinaryData ignored;
    readBinaryChunk(ignored);
  } else if (kind == KvDb::kBool || kind == KvDb::kInt8 || kind == KvDb::kInt16) {
    readInt16();
  } else if (kind == KvDb::kInt32) {
    readInt32();
  } else if (kind == KvDb::kInt64) {
    readInt64();
  } else if (kind == KvDb::kReal || kind == KvDb::kAngle) {
    readDouble();
  } else if (kind == KvDb::kPoint) {
    KvGePoint3d ignored;
    readPoint3d(ignored);
  }
  state_ = kReady;
}

bool KvProxyDxfFiler::peek() {
  if (state_ == kWriting || !data_) return false;
  if (atEnd_) {
    code_ = 0;
    if (state_ != kHandedOut) state_ = kPeeked;
    return false;
  }
  if (state_ == kHandedOut) skipValue();
  if (state_ == kReady) {
    if (data_->bitPosition() >= data_->endOfData()) {
      atEnd_ = true;
      code_ = 0;
      state_ = kPeeked;
      return false;
    }
    code_ = data_->readBS();
    state_ = kPeeked;
  }
  return true;
}

bool KvProxyDxfFiler::atSubclassDataEnd() {
  if (!peek()) return true;
  return code_ == kCodeRecordName || code_ == kCodeSubclassMarker || code_ == kCodeEmbeddedObject ||
         code_ == kCodeXDataStart;
}

bool KvProxyDxfFiler::atEndOfObject() { return !peek() || code_ == kCodeRecordName; }

bool KvProxyDxfFiler::atExtendedData() { return peek() && code_ == kCodeXDataStart; }

bool KvProxyDxfFiler::atSubclassMarker(const KvString& className) {
  if (!peek() || code_ != kCodeSubclassMarker) return false;
  const uint64_t stringPosition = strings_->bitPosition();
  const KvString name = strings_->readString();
  if (name == className) {
    state_ = kReady;
    return true;
  }
  strings_->seek(int64_t(stringPosition), KvDb::kSeekFromStart);
  return false;
}

bool KvProxyDxfFiler::atEmbeddedObjectStart() {
  if (!peek() || code_ != kCodeEmbeddedObject) return false;
  strings_->readString();
  state_ = kReady;
  return true;
}

int KvProxyDxfFiler::nextGroupCode() {
  if (state_ == kWriting) kvThrowError(eBadDxfSequence);
  peek();
  state_ = kHandedOut;
  // Group code 0 ends the items; it carries no value.
  if (code_ == 0) atEnd_ = true;
  positionInData_ = true;
  valuePosition_ = data_ ? data_->bitPosition() : 0;
  return code_;
}

void KvProxyDxfFiler::pushBackItem() {
  if (state_ == kWriting || !data_) kvThrowError(eBadDxfSequence);
  KvDwgStream* holder = positionInData_ ? data_ : strings_;
  // A string kept apart leaves the data stream just after its code, where it already is.
  holder->seek(int64_t(valuePosition_), KvDb::kSeekFromStart);
  state_ = kPeeked;
}

void KvProxyDxfFiler::requireValue() {
  if (state_ != kHandedOut || atEnd_) kvThrowError(eBadDxfSequence);
  state_ = kReady;
}

// --- reads --------------------------------------------------------------------------------------

void KvProxyDxfFiler::readString(KvString& value) {
  requireValue();
  if (strings_ != data_) {
    positionInData_ = false;
    valuePosition_ = strings_->bitPosition();
  }
  value = strings_->readString();
}

bool KvProxyDxfFiler::readBool() {
  requireValue();
  return data_->readBS() != 0;
}

int8_t KvProxyDxfFiler::readInt8() {
  requireValue();
  return int8_t(data_->readBS());
}

int16_t KvProxyDxfFiler::readInt16() {
  requireValue();
  return data_->readBS();
}

int32_t KvProxyDxfFiler::readInt32() {
  requireValue();
  return data_->readBL();
}

int64_t KvProxyDxfFiler::readInt64() {
  requireValue();
  return data_->readBLL();
}

uint8_t KvProxyDxfFiler::readUInt8() {
  requireValue();
  return uint8_t(data_->readBS());
}

uint16_t KvProxyDxfFiler::readUInt16() {
  requireValue();
  return uint16_t(data_->readBS());
}

uint32_t KvProxyDxfFiler::readUInt32() {
  requireValue();
  return uint32_t(data_->readBL());
}

uint64_t KvProxyDxfFiler::readUInt64() {
  requireValue();
  return uint64_t(data_->readBLL());
}

KvDbHandle KvProxyDxfFiler::readHandle() {
  requireValue();
  return data_->readHandle();
}

double KvProxyDxfFiler::readAngle() {
  requireValue();
  return data_->readBD();
}

double KvProxyDxfFiler::readDouble() {
  requireValue();
  return data_->readBD();
}

void KvProxyDxfFiler::readPoint3d(KvGePoint3d& point) {
  requireValue();
  point.x = data_->readBD();
  point.y = data_->readBD();
  point.z = data_->readBD();
}

void KvProxyDxfFiler::readPoint2d(KvGePoint2d& point) {
  KvGePoint3d p;
  readPoint3d(p);
  point = KvGePoint2d(p.x, p.y);
}

void KvProxyDxfFiler::readVector3d(KvGeVector3d& vector) {
  KvGePoint3d p;
  readPoint3d(p);
  vector = KvGeVector3d(p.x, p.y, p.z);
}

void KvProxyDxfFiler::readVector2d(KvGeVector2d& vector) {
  KvGePoint3d p;
  readPoint3d(p);
  vector = KvGeVector2d(p.x, p.y);
}

void KvProxyDxfFiler::readScale3d(KvGeScale3d& scale) {
  KvGePoint3d p;
  readPoint3d(p);
  scale = KvGeScale3d(p.x, p.y, p.z);
}

void KvProxyDxfFiler::readBinaryChunk(KvBinaryData& data) {
  requireValue();
  const uint32_t length = uint16_t(data_->readBS());
  // The stream checks the bytes against what remains before it copies them.
  if (8 * uint64_t(length) > data_->endOfData() - data_->bitPosition())
    kvThrowError(eDwgObjectImproperlyRead);
  data.resize(length);
  if (length) data_->readBytes(data.writableData(), length);
}

// --- writes -------------------------------------------------------------------------------------

void KvProxyDxfFiler::writeCode(int code) {
  if (state_ != kWriting) kvThrowError(eBadDxfSequence);
  data_->writeBS(int16_t(code));
}

uint8_t KvProxyDxfFiler::referenceKindOf(int code) {
  switch (kvdbGroupCodeKind(code)) {
    case KvDb::kHardPointerRef:
      return kProxyHardPointer;
    case KvDb::kSoftOwnerRef:
      return kProxySoftOwner;
    case KvDb::kHardOwnerRef:
      return kProxyHardOwner;
    default:
      return kProxySoftPointer;
  }
}

void KvProxyDxfFiler::writeString(int code, const KvString& value) {
  writeCode(code);
  strings_->writeString(value);
}

void KvProxyDxfFiler::writeTagString(int code, const KvString& value) { writeString(code, value); }

void KvProxyDxfFiler::writeBool(int code, bool value) {
  writeCode(code);
  data_->writeBS(value ? 1 : 0);
}

void KvProxyDxfFiler::writeInt8(int code, int8_t value) {
  writeCode(code);
  data_->writeBS(int16_t(value));
}

void KvProxyDxfFiler::writeUInt8(int code, uint8_t value) {
  writeCode(code);
  data_->writeBS(int16_t(value));
}

void KvProxyDxfFiler::writeInt16(int code, int16_t value) {
  writeCode(code);
  data_->writeBS(value);
}

void KvProxyDxfFiler::writeUInt16(int code, uint16_t value) {
  writeCode(code);
  data_->writeBS(int16_t(value));
}

void KvProxyDxfFiler::writeInt32(int code, int32_t value) {
  writeCode(code);
  data_->writeBL(value);
}

void KvProxyDxfFiler::writeUInt32(int code, uint32_t value) {
  writeCode(code);
  data_->writeBL(int32_t(value));
}

void KvProxyDxfFiler::writeInt64(int code, int64_t value) {
  writeCode(code);
  data_->writeBLL(value);
}

void KvProxyDxfFiler::writeUInt64(int code, uint64_t value) {
  writeCode(code);
  data_->writeBLL(int64_t(value));
}

void KvProxyDxfFiler::writeHandle(int code, KvDbHandle value) {
  writeCode(code);
  data_->writeHandle(value);
}

void KvProxyDxfFiler::writeAngle(int code, double radians, int) {
  writeCode(code);
  data_->writeBD(radians);
}

void KvProxyDxfFiler::writeDouble(int code, double value, int) {
  writeCode(code);
  data_->writeBD(value);
}

void KvProxyDxfFiler::writePoint3d(int code, const KvGePoint3d& point, int) {
  writeCode(code);
  data_->writeBD(point.x);
  data_->writeBD(point.y);
  data_->writeBD(point.z);
}

void KvProxyDxfFiler::writePoint2d(int code, const KvGePoint2d& point, int precision) {
  writePoint3d(code, KvGePoint3d(point.x, point.y, 0.0), precision);
}

void KvProxyDxfFiler::writeVector3d(int code, const KvGeVector3d& vector, int precision) {
  writePoint3d(code, KvGePoint3d(vector.x, vector.y, vector.z), precision);
}

void KvProxyDxfFiler::writeVector2d(int code, const KvGeVector2d& vector, int precision) {
  writePoint3d(code, KvGePoint3d(vector.x, vector.y, 0.0), precision);
}

void KvProxyDxfFiler::writeScale3d(int code, const KvGeScale3d& scale, int precision) {
  writePoint3d(code, KvGePoint3d(scale.sx, scale.sy, scale.sz), precision);
}

void KvProxyDxfFiler::writeBinaryChunk(int code, const uint8_t* data, uint32_t length) {
  if (length > kMaxChunkLength) kvThrowError(eInvalidInput);
  writeCode(code);
  data_->writeBS(int16_t(uint16_t(length)));
  if (length) data_->writeBytes(data, length);
}

// --- the filer over a proxy's own data ----------------------------------------------------------

void KvProxy2OrigDxfFiler::openForRead(KvDbDatabase* database, KvProxyStuff& proxy) {
  database_ = database;
  proxy_ = &proxy;
  ownData_.attachForRead(proxy.data());
  data_ = &ownData_;
  if (proxy.stringData().bitCount != 0) {
    ownStrings_.attachForRead(proxy.stringData());
    strings_ = &ownStrings_;
  } else {
    strings_ = data_;
  }
  references_ = &proxy.references();
  idCount_ = 0;
  atEnd_ = false;
  state_ = kReady;
}

void KvProxy2OrigDxfFiler::openForWrite(KvDbDatabase* database, KvProxyStuff& proxy) {
  database_ = database;
  proxy_ = &proxy;
  proxy.data() = KvBitData();
  proxy.stringData() = KvBitData();
  ownData_.attachForWrite(proxy.data().bytes);
  data_ = &ownData_;
  // Every version after 2004 keeps strings apart from the data, as the other proxy paths take
  // data of such a version to do.
  if (proxy.formatVersion() > KvDb::kDwgAC1018) {
    ownStrings_.attachForWrite(proxy.stringData().bytes);
    strings_ = &ownStrings_;
  } else {
    strings_ = data_;
  }
  references_ = &proxy.references();
  idCount_ = 0;
  atEnd_ = false;
  state_ = kWriting;
}

void KvProxy2OrigDxfFiler::finish() {
  if (state_ != kWriting || !proxy_) return;
  data_->writeBS(0);
  const uint64_t bits = data_->bitPosition();
  ownData_.finishWrite();
  proxy_->data().bitCount = bits;
  if (strings_ != data_) {
    const uint64_t stringBits = ownStrings_.bitPosition();
    ownStrings_.finishWrite();
    proxy_->stringData().bitCount = stringBits;
  }
  state_ = kReady;
  data_ = nullptr;
  strings_ = nullptr;
}

KvDb::DwgVersion KvProxy2OrigDxfFiler::dwgVersion(int32_t* maintenanceRelease) const {
  if (!proxy_) {
    if (maintenanceRelease) *maintenanceRelease = 0;
    return KvDb::DwgVersion(0);
  }
  return proxy_->formatVersion(maintenanceRelease);
}

KvString KvProxy2OrigDxfFiler::itemsBreach() {
  KvString text;
  // Every item takes at least the two bits of its code: the walk ends within the data's bits.
  for (int64_t item = 0;; ++item) {
    if (data_->bitPosition() >= data_->endOfData()) {
      text.setFormatted(u"its data of %lld bits ends after %lld DXF items without the group code "
                        u"0 that closes them",
                        static_cast<long long>(data_->endOfData()), static_cast<long long>(item));
      return text;
    }
    int code = 0;
    try {
      code = nextGroupCode();
      if (code != 0) {
        skipValue();
        continue;
      }
    } catch (const KvError&) {
      text.setFormatted(u"DXF item %lld (group code %d) of its data runs past its %lld bits or "
                        u"names more ids than its %lld references",
                        static_cast<long long>(item), code,
                        static_cast<long long>(data_->endOfData()),
                        static_cast<long long>(references_ ? references_->size() : 0));
      return text;
    }
    const uint64_t left = data_->endOfData() - data_->bitPosition();
    if (left >= 8) {
      text.setFormatted(u"%lld bits of its data follow the group code 0 that closes its DXF items",
                        static_cast<long long>(left));
      return text;
    }
    // A reader pairs the references with the id items in order: one left over has no item.
    const size_t references = references_ ? references_->size() : 0;
    if (idCount_ != references) {
      text.setFormatted(u"its DXF items name %lld ids of its %lld references",
                        static_cast<long long>(idCount_), static_cast<long long>(references));
      return text;
    }
    return text;
  }
}

void KvProxy2OrigDxfFiler::readObjectId(KvDbObjectId& id) {
  requireValue();
  if (!references_ || idCount_ >= references_->size()) throw KvError_InvalidIndex();
  id = (*references_)[idCount_++].id;
}

void KvProxy2OrigDxfFiler::writeObjectId(int code, const KvDbObjectId& id) {
  writeCode(code);
  references_->push_back({id, referenceKindOf(code)});
  ++idCount_;
}

// --- the filer into an outside stream -----------------------------------------------------------

void KvProxy2ProxyDxfFiler::bindToStream(KvDwgStream& stream) {
  database_ = stream.database();
  data_ = &stream;
  strings_ = &stream;
  references_ = nullptr;
  state_ = kWriting;
}

void KvProxy2ProxyDxfFiler::finish() {
  if (state_ == kWriting && data_) data_->writeBS(0);
}

KvDb::DwgVersion KvProxy2ProxyDxfFiler::dwgVersion(int32_t* maintenanceRelease) const {
  if (!data_) {
    if (maintenanceRelease) *maintenanceRelease = 0;
    return KvDb::DwgVersion(0);
  }
  return data_->dwgVersion(maintenanceRelease);
}

void KvProxy2ProxyDxfFiler::readObjectId(KvDbObjectId& id) { id = KvDbObjectId(); }

void KvProxy2ProxyDxfFiler::writeObjectId(int code, const KvDbObjectId&) {
  // The ids follow the data as the record's references.
  writeCode(code);
}

#include "KvDbBinaryDxfFilerImpl.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numbers>
#include <string>
#include <string_view>

#include "KvDbDxfFormat.h"
#include "KvError.h"
#include "KvGePoint2d.h"
#include "KvGeScale3d.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"
#include "KvNarrowText.h"
#include "KvRaise.h"
#include "KvTextConversion.h"

KV_RX_DEFINE_MEMBERS(KvDbBinaryDxfFilerImpl, KvDbCommonDxfFilerImpl,
                     kvrxConstructPlain<KvDbBinaryDxfFilerImpl>)

namespace {

using namespace KvDbDxfFormat;

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

static_assert(std::endian::native == std::endian::little, "binary DXF is little-endian");

template <class T>
T readLittleEndian(KvDxfStreamReader& in) {
  T value;
  in.readBytes(&value, sizeof value);
  return value;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

bool sameAscii(const std::string& bytes, const KvString& text) {
  const std::u16string_view units = text.view();
  if (units.size() != bytes.size()) return false;
  for (size_t i = 0; i < units.size(); ++i)
    if (units[i] != KvChar(uint8_t(bytes[i]))) return false;
  return true;
}

}  // namespace

KvSmartPtr<KvDbBinaryDxfFilerImpl> KvDbBinaryDxfFilerImpl::createInstance() {
  if (!staticClass()) kvThrowError(eNotInitializedYet);
  return KvRxObjectImpl<KvDbBinaryDxfFilerImpl>::createObject();
}

bool KvDbBinaryDxfFilerImpl::startsWithSentinel(const uint8_t* bytes, size_t length) {
  if (length < kBinarySentinelLength) return false;
  for (size_t i = 0; i < kBinarySentinelLength; ++i)
    if (asciiLower(char(bytes[i])) != asciiLower(kBinarySentinel[i])) return false;
  return true;
}

void KvDbBinaryDxfFilerImpl::writeSentinel() {
  startItem();
  out_.append(kBinarySentinel, kBinarySentinelLength);
  out_.append(reinterpret_cast<const char*>(kBinarySentinelEnd), sizeof kBinarySentinelEnd);
  finishItem();
}

void KvDbBinaryDxfFilerImpl::startReading() {
  KvDxfStreamReader& in = input();
  uint8_t header[kBinaryHeaderSize + 2];
  const uint64_t start = in.position();
  try {
    in.readBytes(header, sizeof header);
  } catch (const KvError&) {
    kvThrowError(eBadDxfFile);
  }
  if (!startsWithSentinel(header, sizeof header)) kvThrowError(eBadDxfFile);
  width_ = header[kBinaryHeaderSize] || header[kBinaryHeaderSize + 1] ? 1 : 2;
  in.seek(start + kBinaryHeaderSize);
}

// ---------------------------------------------------------------------------------------------
// Reading

int16_t KvDbBinaryDxfFilerImpl::readCode(KvDxfStreamReader& in) {
  const int width = width_ ? width_ : (version_ > kLastOneByteCodeVersion ? 2 : 1);
  if (width == 2) return readLittleEndian<int16_t>(in);
  const uint8_t b = in.readByte();
  return b == kWideCodeEscape ? readLittleEndian<int16_t>(in) : int16_t(b);
}

double KvDbBinaryDxfFilerImpl::readRaw64(KvDxfStreamReader& in) {
  return readLittleEndian<double>(in);
}

int KvDbBinaryDxfFilerImpl::nextGroupCode() {
  KvDxfStreamReader& in = input();
  start_ = in.position();
  code_ = readCode(in);
  // Extended-data layer names are held as plain text.
  KvDb::DxfValueKind kind =
      kvdbGroupCodeKind(code_ == kCodeXDataLayerName ? kCodeXDataStart : code_);
  if (kind == KvDb::kPoint && isR12()) kind = KvDb::kReal;
  kind_ = kind;
  switch (kind) {
    case KvDb::kSymbolName:
    case KvDb::kString:
    case KvDb::kXDataLayerName:
    case KvDb::kHandleText:
      text_.clear();
      if (!in.readZeroTerminated(text_, kMaxValueLength)) kvThrowError(eBadDxfFile);
      break;
    case KvDb::kBool:
      integer_ = in.readByte() != 0;
      break;
    case KvDb::kInt8:
      integer_ = int8_t(uint8_t(readLittleEndian<uint16_t>(in)));
      break;
    case KvDb::kInt16:
      integer_ = readLittleEndian<int16_t>(in);
      break;
    case KvDb::kInt32:
      integer_ = readLittleEndian<int32_t>(in);
      break;
    case KvDb::kInt64:
      integer_ = readLittleEndian<int64_t>(in);
      break;
    case KvDb::kReal:
      real_ = readRaw64(in);
      break;
    case KvDb::kAngle:
      real_ = readRaw64(in) * kRadiansPerDegree;
      break;
    case KvDb::kPoint: {
      point_.x = readRaw64(in);
      readCode(in);
      point_.y = readRaw64(in);
      point_.z = 0.0;
      // A 2D point has no Z item; what follows is the next item.
      if (!in.atEnd()) {
        const uint64_t next = in.position();
        if (readCode(in) == int16_t(code_ + 20))
          point_.z = readRaw64(in);
        else
          in.seek(next);
      }
      break;
    }
    case KvDb::kBinaryChunk: {
      const uint8_t n = in.readByte();
      bytes_.resize(n);
      in.readBytes(bytes_.data(), n);
      break;
    }
    case KvDb::kObjectRef:
    case KvDb::kSoftPointerRef:
    case KvDb::kHardPointerRef:
    case KvDb::kSoftOwnerRef:
    case KvDb::kHardOwnerRef:
      text_.clear();
      if (!in.readZeroTerminated(text_, kMaxValueLength)) kvThrowError(eBadDxfFile);
      handle_ = KvDbHandle();
      for (char c : text_) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (!hex) break;
        handle_ = KvDbHandle(handle_.value() << 4 | uint64_t(kvdbHexDigitValue(KvChar(c))));
      }
      break;
    case KvDb::kNone:
      break;
  }
  return code_;
}

void KvDbBinaryDxfFilerImpl::pushBackItem() { input().seek(start_); }

KvString KvDbBinaryDxfFilerImpl::itemPlace() const {
  KvString text;
  text.setFormatted(u"at byte %llu", static_cast<unsigned long long>(start_));
  return text;
}

bool KvDbBinaryDxfFilerImpl::atSubclassDataEnd() {
  const int code = nextGroupCode();
  pushBackItem();
  return code == kCodeRecordName || code == kCodeSubclassMarker || code == kCodeEmbeddedObject ||
         code == kCodeXDataStart;
}

bool KvDbBinaryDxfFilerImpl::atEndOfObject() {
  const int code = nextGroupCode();
  pushBackItem();
  return code == kCodeRecordName;
}

bool KvDbBinaryDxfFilerImpl::atExtendedData() {
  const int code = nextGroupCode();
  pushBackItem();
  return code == kCodeXDataStart;
}

bool KvDbBinaryDxfFilerImpl::atSubclassMarker(const KvString& className) {
  if (nextGroupCode() == kCodeSubclassMarker &&
      (sameAscii(text_, className) || readStringValue() == className))
    return true;
  pushBackItem();
  return false;
}

bool KvDbBinaryDxfFilerImpl::atEmbeddedObjectStart() {
  if (nextGroupCode() == kCodeEmbeddedObject && sameAscii(text_, KvString(kEmbeddedObject.text)))
    return true;
  pushBackItem();
  return false;
}

bool KvDbBinaryDxfFilerImpl::plainTextValue(std::string_view& bytes) const {
  if (!kvdbIsTextKind(kind_)) return false;
  // readString ends the text at a zero byte and converts every other byte above ASCII.
  for (char c : text_)
    if (uint8_t(c) >= 0x80 || c == 0) return false;
  bytes = text_;
  return true;
}

void KvDbBinaryDxfFilerImpl::readString(KvString& value) {
  if (!kvdbIsTextKind(kind_)) throw KvError_InvalidResBuf();
  const int32_t length = int32_t(text_.size());
  if (length == 0) {
    value = KvString();
    return;
  }
  KvArray<KvChar> wide;
  if (writesUtf8()) {
    if (!kvrxUtf8ToWide(text_.data(), length, wide)) kvThrowError(eBadDxfFile);
  } else {
    kvrxMultiByteToWide(drawingCodePage(), text_.data(), length, wide);
  }
  value = KvString(wide.data());
}

int64_t KvDbBinaryDxfFilerImpl::integerValue() const {
  switch (kind_) {
    case KvDb::kBool:
    case KvDb::kInt8:
    case KvDb::kInt16:
    case KvDb::kInt32:
    case KvDb::kInt64:
      return integer_;
    default:
      throw KvError_InvalidResBuf();
  }
}

double KvDbBinaryDxfFilerImpl::realValue() const {
  if (kind_ != KvDb::kReal && kind_ != KvDb::kAngle) throw KvError_InvalidResBuf();
  return real_;
}

bool KvDbBinaryDxfFilerImpl::readBool() { return integerValue() != 0; }
int8_t KvDbBinaryDxfFilerImpl::readInt8() { return int8_t(integerValue()); }
int16_t KvDbBinaryDxfFilerImpl::readInt16() { return int16_t(integerValue()); }
int32_t KvDbBinaryDxfFilerImpl::readInt32() { return int32_t(integerValue()); }
int64_t KvDbBinaryDxfFilerImpl::readInt64() { return integerValue(); }
uint8_t KvDbBinaryDxfFilerImpl::readUInt8() { return uint8_t(integerValue()); }
uint16_t KvDbBinaryDxfFilerImpl::readUInt16() { return uint16_t(integerValue()); }
uint32_t KvDbBinaryDxfFilerImpl::readUInt32() { return uint32_t(integerValue()); }
uint64_t KvDbBinaryDxfFilerImpl::readUInt64() { return uint64_t(integerValue()); }

KvDbHandle KvDbBinaryDxfFilerImpl::readHandle() {
  if (kvdbIsReferenceKind(kind_)) return handle_;
  if (kvdbIsTextKind(kind_)) return KvDbHandle::fromHexText(std::string_view(text_));
  throw KvError_InvalidResBuf();
}

// Angles are converted when the item is read.
double KvDbBinaryDxfFilerImpl::readAngle() { return realValue(); }
double KvDbBinaryDxfFilerImpl::readDouble() { return realValue(); }

bool KvDbBinaryDxfFilerImpl::takeCoordinate(int code, double& value) {
  if (input().atEnd()) return false;
  if (nextGroupCode() != int16_t(code)) {
    pushBackItem();
    return false;
  }
  value = realValue();
  return true;
}

void KvDbBinaryDxfFilerImpl::readPoint2d(KvGePoint2d& point) {
  if (!isR12()) {
    if (kind_ != KvDb::kPoint) throw KvError_InvalidResBuf();
    point = KvGePoint2d(point_.x, point_.y);
    return;
  }
  point.x = realValue();
  nextGroupCode();
  point.y = realValue();
}

void KvDbBinaryDxfFilerImpl::readVector2d(KvGeVector2d& vector) {
  KvGePoint2d p(vector.x, vector.y);
  readPoint2d(p);
  vector = KvGeVector2d(p.x, p.y);
}

void KvDbBinaryDxfFilerImpl::readPoint3d(KvGePoint3d& point) {
  if (!isR12()) {
    if (kind_ != KvDb::kPoint) throw KvError_InvalidResBuf();
    point = point_;
    return;
  }
  const int code = code_;
  point.x = realValue();
  if (takeCoordinate(code + 10, point.y)) takeCoordinate(code + 20, point.z);
}

void KvDbBinaryDxfFilerImpl::readVector3d(KvGeVector3d& vector) {
  if (!isR12()) {
    if (kind_ != KvDb::kPoint) throw KvError_InvalidResBuf();
    vector = KvGeVector3d(point_.x, point_.y, point_.z);
    return;
  }
  vector.x = realValue();
  nextGroupCode();
  vector.y = realValue();
  nextGroupCode();
  vector.z = realValue();
}

void KvDbBinaryDxfFilerImpl::readScale3d(KvGeScale3d& scale) {
  KvGeVector3d v(scale.sx, scale.sy, scale.sz);
  readVector3d(v);
  scale = KvGeScale3d(v.x, v.y, v.z);
}

void KvDbBinaryDxfFilerImpl::readBinaryChunk(KvBinaryData& data) {
  if (kind_ != KvDb::kBinaryChunk) throw KvError_InvalidResBuf();
  data.resize(int32_t(bytes_.size()));
  if (!bytes_.empty()) std::memcpy(data.writableData(), bytes_.data(), bytes_.size());
}

// ---------------------------------------------------------------------------------------------
// Writing

template <class T>
void KvDbBinaryDxfFilerImpl::appendLittleEndian(T value) {
  out_.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void KvDbBinaryDxfFilerImpl::appendCode(int code) {
  checkCode(code);
  if (version_ > kLastOneByteCodeVersion) {
    appendLittleEndian(int16_t(code));
    return;
  }
  if (code >= 1000) {
    out_.push_back(char(kWideCodeEscape));
    appendLittleEndian(int16_t(code));
    return;
  }
  // One byte cannot hold these codes: 255 would read as the escape, and the others would come
  // back as a different code.
  if (code < 0 || code >= kWideCodeEscape) kvThrowError(eInvalidGroupCode);
  out_.push_back(char(code));
}

void KvDbBinaryDxfFilerImpl::appendDouble(double value) { appendLittleEndian(value); }

void KvDbBinaryDxfFilerImpl::appendText(int code, const KvString& text) {
  std::u16string_view units = text.view();
  // A text item ends at its first NUL byte, so a NUL character within the text would end it
  // early and leave the rest of the text to be read as the next items: it goes into the file in
  // the caret form an ASCII file gives it, "^@".
  std::u16string withoutNul;
  if (units.find(u'\0') != std::u16string_view::npos) {
    for (const char16_t unit : units)
      withoutNul += unit == u'\0' ? std::u16string_view(u"^@") : std::u16string_view(&unit, 1);
    units = withoutNul;
  }
  if (writesUtf8()) {
    encodeUtf8(code, units, utf8_);
    out_.append(utf8_.data(), size_t(utf8_.length() - 1));
  } else {
    // The drawing's code page, which readers decode with.
    narrow_.clear();
    kvAppendTextAsNarrow(units.data(), int32_t(units.size()), drawingCodePage(), drawingCodePage(),
                         narrow_);
    out_.append(narrow_.data(), narrow_.size());
  }
  out_.push_back('\0');
}

void KvDbBinaryDxfFilerImpl::writeString(int code, const KvString& value) {
  noteRecord(code, value);
  startItem();
  appendCode(code);
  appendText(code, value);
  finishItem();
}

void KvDbBinaryDxfFilerImpl::writeTagString(int code, const KvString& value) {
  writeString(code, value);
}

void KvDbBinaryDxfFilerImpl::writeBool(int code, bool value) {
  startItem();
  appendCode(code);
  out_.push_back(value ? 1 : 0);
  finishItem();
}

void KvDbBinaryDxfFilerImpl::writeInt8(int code, int8_t value) { writeInt16(code, value); }
void KvDbBinaryDxfFilerImpl::writeUInt8(int code, uint8_t value) { writeInt16(code, value); }

void KvDbBinaryDxfFilerImpl::writeInt16(int code, int16_t value) {
  startItem();
  appendCode(code);
  appendLittleEndian(value);
  finishItem();
}

void KvDbBinaryDxfFilerImpl::writeUInt16(int code, uint16_t value) {
  writeInt16(code, int16_t(value));
}

void KvDbBinaryDxfFilerImpl::writeInt32(int code, int32_t value) {
  startItem();
  appendCode(code);
  appendLittleEndian(value);
  finishItem();
}

void KvDbBinaryDxfFilerImpl::writeUInt32(int code, uint32_t value) {
  writeInt32(code, int32_t(value));
}

void KvDbBinaryDxfFilerImpl::writeInt64(int code, int64_t value) {
  startItem();
  appendCode(code);
  appendLittleEndian(value);
  finishItem();
}

void KvDbBinaryDxfFilerImpl::writeUInt64(int code, uint64_t value) {
  writeInt64(code, int64_t(value));
}

void KvDbBinaryDxfFilerImpl::writeHandle(int code, KvDbHandle value) {
  noteHandle(code, value);
  startItem();
  appendCode(code);
  char text[KvDbHandle::kMaxHexTextLength + 1];
  out_.append(text, size_t(value.writeHexText(text)));
  out_.push_back('\0');
  finishItem();
}

void KvDbBinaryDxfFilerImpl::writeRealItem(int code, double value) {
  appendCode(code);
  appendDouble(value);
}

void KvDbBinaryDxfFilerImpl::writeDouble(int code, double value, int) {
  if (kvdbGroupCodeKind(code) == KvDb::kAngle) value *= kDegreesPerRadian;
  startItem();
  writeRealItem(code, value);
  finishItem();
}

void KvDbBinaryDxfFilerImpl::writeAngle(int code, double radians, int) {
  startItem();
  writeRealItem(code, radians * kDegreesPerRadian);
  finishItem();
}

void KvDbBinaryDxfFilerImpl::writePoint2d(int code, const KvGePoint2d& point, int) {
  startItem();
  writeRealItem(code, point.x);
  writeRealItem(code + 10, point.y);
  finishItem();
}

void KvDbBinaryDxfFilerImpl::writePoint3d(int code, const KvGePoint3d& point, int) {
  startItem();
  writeRealItem(code, point.x);
  writeRealItem(code + 10, point.y);
  writeRealItem(code + 20, point.z);
  finishItem();
}

void KvDbBinaryDxfFilerImpl::writeVector2d(int code, const KvGeVector2d& vector, int precision) {
  writePoint2d(code, KvGePoint2d(vector.x, vector.y), precision);
}

void KvDbBinaryDxfFilerImpl::writeVector3d(int code, const KvGeVector3d& vector, int precision) {
  writePoint3d(code, KvGePoint3d(vector.x, vector.y, vector.z), precision);
}

void KvDbBinaryDxfFilerImpl::writeScale3d(int code, const KvGeScale3d& scale, int precision) {
  writePoint3d(code, KvGePoint3d(scale.sx, scale.sy, scale.sz), precision);
}

void KvDbBinaryDxfFilerImpl::writeBinaryChunk(int code, const uint8_t* data, uint32_t length) {
  uint32_t done = 0;
  while (done < length) {
    const uint32_t n = std::min(length - done, kMaxChunkBytes);
    startItem();
    appendCode(code);
    out_.push_back(char(n));
    out_.append(reinterpret_cast<const char*>(data + done), n);
    finishItem();
    done += n;
  }
}

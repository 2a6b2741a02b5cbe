#include "KvFlatFiler.h"

#include <bit>
#include <string>

#include "KvCodePageTable.h"
#include "KvDbFilerController.h"
#include "KvError.h"

namespace {

double realRule(uint64_t bits) {
  const uint64_t exponent = (bits >> 52) & 0x7FF;
  if (exponent == 0 || exponent == 0x7FF) return 0.0;
  return std::bit_cast<double>(bits);
}

}  // namespace

void KvFlatFiler::attachStream(KvStreamBuf* stream, KvDbFilerController* controller) {
  if (!stream || !controller) throw KvError(eInvalidInput);
  controller_ = controller;
  if (stream_.get() != stream) stream_ = KvStreamBufPtr(stream);
}

void KvFlatFiler::attachStream(KvStreamBuf* stream, KvDb::DwgVersion version,
                               int32_t maintenance) {
  if (!stream) throw KvError(eInvalidInput);
  controller_ = nullptr;
  version_ = version;
  maintenance_ = maintenance;
  if (stream_.get() != stream) stream_ = KvStreamBufPtr(stream);
}

void KvFlatFiler::detachStream() {
  stream_ = nullptr;
  controller_ = nullptr;
}

KvResult KvFlatFiler::status() const { throw KvError(eNotApplicable); }
void KvFlatFiler::clearStatus() { throw KvError(eNotApplicable); }
void KvFlatFiler::setController(KvDbFilerController*) { throw KvError(eNotApplicable); }

KvDbDatabase* KvFlatFiler::database() const {
  return controller_ ? controller_->database() : nullptr;
}

KvDb::DwgVersion KvFlatFiler::dwgVersion(int32_t* maintenanceRelease) const {
  if (controller_) return controller_->version(maintenanceRelease);
  if (maintenanceRelease) *maintenanceRelease = maintenance_;
  return version_;
}

KvStreamBuf& KvFlatFiler::in() const {
  if (!stream_) throw KvError(eNotApplicable);
  return *stream_;
}

void KvFlatFiler::seek(int64_t offset, KvDb::FilerSeekOrigin origin) {
  in().moveTo(offset, KvStreamBuf::SeekOrigin(origin));
}

int64_t KvFlatFiler::tell() const { return int64_t(in().position()); }

uint64_t KvFlatFiler::bytesLeft() {
  KvStreamBuf& stream = in();
  const uint64_t size = stream.size(), at = stream.position();
  return size > at ? size - at : 0;
}

uint64_t KvFlatFiler::readUnsigned(int width) {
  uint8_t bytes[8];
  in().readBytes(bytes, uint32_t(width));
  uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i)
    value = value << 8 | bytes[i];
  return value;
}

void KvFlatFiler::writeUnsigned(uint64_t value, int width) {
  uint8_t bytes[8];
  for (int i = 0; i < width; ++i)
    bytes[i] = uint8_t(value >> (8 * i));
  in().writeBytes(bytes, uint32_t(width));
}

bool KvFlatFiler::readBool() { return readUnsigned(1) != 0; }

KvString KvFlatFiler::readString() {
  const int16_t length = readInt16();
  if (length < 0) throw KvError(eDwgObjectImproperlyRead);
  if (length == 0) return KvString();
  std::string bytes(size_t(length), '\0');
  in().readBytes(bytes.data(), uint32_t(length));
  return KvString(bytes.data(), length, kvrxSystemCodePage());
}

void KvFlatFiler::readBytes(void* buffer, uint32_t count) {
  if (count != 0) in().readBytes(buffer, count);
}

int8_t KvFlatFiler::readInt8() { return int8_t(readUnsigned(1)); }
uint8_t KvFlatFiler::readUInt8() { return uint8_t(readUnsigned(1)); }
int16_t KvFlatFiler::readInt16() { return int16_t(readUnsigned(2)); }
int32_t KvFlatFiler::readInt32() { return int32_t(readUnsigned(4)); }
int64_t KvFlatFiler::readInt64() { return int64_t(readUnsigned(8)); }

int32_t KvFlatFiler::readRawInt32() {
  uint8_t bytes[4];
  readBytes(bytes, 4);
  return int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                 uint32_t(bytes[3]) << 24);
}

double KvFlatFiler::readDouble() { return realRule(readUnsigned(8)); }
KvDbHandle KvFlatFiler::readHandle() { return KvDbHandle(readUnsigned(8)); }

void KvFlatFiler::readSoftOwnerRef(KvDbObjectId&) { throw KvError(eNotApplicable); }
void KvFlatFiler::readHardOwnerRef(KvDbObjectId&) { throw KvError(eNotApplicable); }
void KvFlatFiler::readSoftPointerRef(KvDbObjectId&) { throw KvError(eNotApplicable); }
void KvFlatFiler::readHardPointerRef(KvDbObjectId&) { throw KvError(eNotApplicable); }

KvGePoint2d KvFlatFiler::readPoint2d() {
  const double x = readDouble();
  return KvGePoint2d(x, readDouble());
}

KvGePoint3d KvFlatFiler::readPoint3d() {
  const double x = readDouble();
  const double y = readDouble();
  return KvGePoint3d(x, y, readDouble());
}

KvGeVector2d KvFlatFiler::readVector2d() {
  const double x = readDouble();
  return KvGeVector2d(x, readDouble());
}

KvGeVector3d KvFlatFiler::readVector3d() {
  const double x = readDouble();
  const double y = readDouble();
  return KvGeVector3d(x, y, readDouble());
}

KvGeScale3d KvFlatFiler::readScale3d() {
  KvGeScale3d scale(1.0, 1.0, 1.0);
  scale.sx = readDouble();
  scale.sy = readDouble();
  scale.sz = readDouble();
  return scale;
}

void KvFlatFiler::writeBool(bool value) { writeUnsigned(value ? 1 : 0, 1); }

void KvFlatFiler::writeString(const KvString& value) {
  const int32_t length = value.ansiLength();
  if (length > 0x7FFF) throw KvError(eInvalidInput);
  writeInt16(int16_t(length));
  writeBytes(value.toAnsi(), uint32_t(length));
}

void KvFlatFiler::writeBytes(const void* buffer, uint32_t count) {
  if (count != 0) in().writeBytes(buffer, count);
}

void KvFlatFiler::writeInt8(int8_t value) { writeUnsigned(uint8_t(value), 1); }
void KvFlatFiler::writeUInt8(uint8_t value) { writeUnsigned(value, 1); }
void KvFlatFiler::writeInt16(int16_t value) { writeUnsigned(uint16_t(value), 2); }
void KvFlatFiler::writeInt32(int32_t value) { writeUnsigned(uint32_t(value), 4); }
void KvFlatFiler::writeInt64(int64_t value) { writeUnsigned(uint64_t(value), 8); }

void KvFlatFiler::writeRawInt32(int32_t value) {
  const uint32_t v = uint32_t(value);
  const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  writeBytes(bytes, 4);
}

void KvFlatFiler::writeDouble(double value) { writeUnsigned(std::bit_cast<uint64_t>(value), 8); }
void KvFlatFiler::writeHandle(KvDbHandle value) { writeUnsigned(value.value(), 8); }

void KvFlatFiler::writeSoftOwnerRef(const KvDbObjectId&) { throw KvError(eNotApplicable); }
void KvFlatFiler::writeHardOwnerRef(const KvDbObjectId&) { throw KvError(eNotApplicable); }
void KvFlatFiler::writeSoftPointerRef(const KvDbObjectId&) { throw KvError(eNotApplicable); }
void KvFlatFiler::writeHardPointerRef(const KvDbObjectId&) { throw KvError(eNotApplicable); }

void KvFlatFiler::writePoint2d(const KvGePoint2d& value) {
  writeDouble(value.x);
  writeDouble(value.y);
}

void KvFlatFiler::writePoint3d(const KvGePoint3d& value) {
  writeDouble(value.x);
  writeDouble(value.y);
  writeDouble(value.z);
}

void KvFlatFiler::writeVector2d(const KvGeVector2d& value) {
  writeDouble(value.x);
  writeDouble(value.y);
}

void KvFlatFiler::writeVector3d(const KvGeVector3d& value) {
  writeDouble(value.x);
  writeDouble(value.y);
  writeDouble(value.z);
}

void KvFlatFiler::writeScale3d(const KvGeScale3d& value) {
  writeDouble(value.sx);
  writeDouble(value.sy);
  writeDouble(value.sz);
}

#include "KvGsFiler.h"

#include <cstring>
#include <vector>

#include "KvAnsiString.h"
#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"
#include "KvGsInterfaces.h"
#include "KvString.h"

KV_RX_DEFINE_MEMBERS(KvGsFiler, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsFilerCreatorPE, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsFilerDbHashPE, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsFilerDbLinkPE, KvRxObject, nullptr)

KvBinaryData KvGsFilerDbLinker::databaseHash(const KvRxObject*) const { return {}; }

void KvGsFiler::SubstitutionActuator::substitute(void* place, const void* value,
                                                 Copier copier) const {
  copier(place, value);
}

namespace {

template <class T>
void putLittle(KvGsFiler& filer, T value) {
  static_assert(std::is_unsigned_v<T>);
  uint8_t bytes[sizeof(T)];
  for (size_t i = 0; i < sizeof(T); ++i)
    bytes[i] = uint8_t(value >> (8 * i));
  filer.writeRawData(bytes, sizeof(T));
}

template <class T>
T takeLittle(KvGsFiler& filer) {
  static_assert(std::is_unsigned_v<T>);
  uint8_t bytes[sizeof(T)];
  filer.readRawData(bytes, sizeof(T));
  T value = 0;
  for (size_t i = 0; i < sizeof(T); ++i)
    value |= T(bytes[i]) << (8 * i);
  return value;
}

}  // namespace

int32_t KvGsFiler::checkedCount(uint32_t count, uint64_t elementSize) const {
  if (count > uint32_t(INT32_MAX) || uint64_t(count) * elementSize > bytesLeft())
    throw KvError(eInvalidInput);
  return int32_t(count);
}

void KvGsFiler::writeBool(bool value) { writeUInt8(value ? 1 : 0); }
bool KvGsFiler::readBool() { return readUInt8() != 0; }
void KvGsFiler::writeInt(int value) { writeInt32(int32_t(value)); }
int KvGsFiler::readInt() { return int(readInt32()); }
void KvGsFiler::writeUInt(unsigned value) { writeUInt32(uint32_t(value)); }
unsigned KvGsFiler::readUInt() { return unsigned(readUInt32()); }
void KvGsFiler::writeInt8(int8_t value) { writeUInt8(uint8_t(value)); }
int8_t KvGsFiler::readInt8() { return int8_t(readUInt8()); }
void KvGsFiler::writeUInt8(uint8_t value) { writeRawData(&value, 1); }
uint8_t KvGsFiler::readUInt8() {
  uint8_t value = 0;
  readRawData(&value, 1);
  return value;
}
void KvGsFiler::writeInt16(int16_t value) { writeUInt16(uint16_t(value)); }
int16_t KvGsFiler::readInt16() { return int16_t(readUInt16()); }
void KvGsFiler::writeUInt16(uint16_t value) { putLittle(*this, value); }
uint16_t KvGsFiler::readUInt16() { return takeLittle<uint16_t>(*this); }
void KvGsFiler::writeInt32(int32_t value) { writeUInt32(uint32_t(value)); }
int32_t KvGsFiler::readInt32() { return int32_t(readUInt32()); }
void KvGsFiler::writeUInt32(uint32_t value) { putLittle(*this, value); }
uint32_t KvGsFiler::readUInt32() { return takeLittle<uint32_t>(*this); }
void KvGsFiler::writeInt64(int64_t value) { writeUInt64(uint64_t(value)); }
int64_t KvGsFiler::readInt64() { return int64_t(readUInt64()); }
void KvGsFiler::writeUInt64(uint64_t value) { putLittle(*this, value); }
uint64_t KvGsFiler::readUInt64() { return takeLittle<uint64_t>(*this); }

void KvGsFiler::writePointer(const void* pointer) { writeUInt32(keyOfPointer(pointer)); }
uint32_t KvGsFiler::readPointer() { return readUInt32(); }

void KvGsFiler::writeIntPtr(intptr_t value) {
  if (value < INT32_MIN || value > intptr_t(UINT32_MAX)) throw KvError(eInvalidInput);
  writeUInt32(uint32_t(value));
}
intptr_t KvGsFiler::readIntPtr() { return intptr_t(readInt32()); }

void KvGsFiler::writeFloat(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, 4);
  writeUInt32(bits);
}
float KvGsFiler::readFloat() {
  const uint32_t bits = readUInt32();
  float value = 0;
  std::memcpy(&value, &bits, 4);
  return value;
}
void KvGsFiler::writeDouble(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, 8);
  writeUInt64(bits);
}
double KvGsFiler::readDouble() {
  const uint64_t bits = readUInt64();
  double value = 0;
  std::memcpy(&value, &bits, 8);
  return value;
}

void KvGsFiler::writePoint2d(const KvGePoint2d& value) {
  writeDouble(value.x);
  writeDouble(value.y);
}
void KvGsFiler::readPoint2d(KvGePoint2d& value) {
  value.x = readDouble();
  value.y = readDouble();
}
void KvGsFiler::writeVector2d(const KvGeVector2d& value) {
  writeDouble(value.x);
  writeDouble(value.y);
}
void KvGsFiler::readVector2d(KvGeVector2d& value) {
  value.x = readDouble();
  value.y = readDouble();
}
void KvGsFiler::writePoint3d(const KvGePoint3d& value) {
  writeDouble(value.x);
  writeDouble(value.y);
  writeDouble(value.z);
}
void KvGsFiler::readPoint3d(KvGePoint3d& value) {
  value.x = readDouble();
  value.y = readDouble();
  value.z = readDouble();
}
void KvGsFiler::writeVector3d(const KvGeVector3d& value) {
  writeDouble(value.x);
  writeDouble(value.y);
  writeDouble(value.z);
}
void KvGsFiler::readVector3d(KvGeVector3d& value) {
  value.x = readDouble();
  value.y = readDouble();
  value.z = readDouble();
}
void KvGsFiler::writeMatrix3d(const KvGeMatrix3d& value) {
  for (const auto& row : value.entry)
    for (double d : row)
      writeDouble(d);
}
void KvGsFiler::readMatrix3d(KvGeMatrix3d& value) {
  for (auto& row : value.entry)
    for (double& d : row)
      d = readDouble();
}
void KvGsFiler::writeExtents3d(const KvGeExtents3d& value) {
  writePoint3d(value.minPoint);
  writePoint3d(value.maxPoint);
}
void KvGsFiler::readExtents3d(KvGeExtents3d& value) {
  readPoint3d(value.minPoint);
  readPoint3d(value.maxPoint);
}

void KvGsFiler::writeAnsiString(const KvAnsiString& value) {
  const int32_t length = value.length();
  writeInt(length);
  if (length > 0) writeRawData(value.c_str(), uint32_t(length));
}
void KvGsFiler::readAnsiString(KvAnsiString& value) {
  const int length = readInt();
  if (length < 0) throw KvError(eInvalidInput);
  const int32_t n = checkedCount(uint32_t(length), 1);
  if (n == 0) {
    value.clear();
    return;
  }
  std::vector<char> bytes(static_cast<size_t>(n));
  readRawData(bytes.data(), uint32_t(n));
  value = KvAnsiString(bytes.data(), n);
}
void KvGsFiler::writeString(const KvString& value) {
  const int32_t length = value.length();
  writeInt(length);
  for (int32_t i = 0; i < length; ++i)
    writeUInt16(uint16_t(value[i]));
}
void KvGsFiler::readString(KvString& value) {
  const int length = readInt();
  if (length < 0) throw KvError(eInvalidInput);
  const int32_t n = checkedCount(uint32_t(length), 2);
  if (n == 0) {
    value = KvString();
    return;
  }
  std::vector<KvChar> units(static_cast<size_t>(n));
  for (KvChar& unit : units)
    unit = KvChar(readUInt16());
  value = KvString(units.data(), n);
}

namespace {

// Arrays of plain values: a count, then each element as the filer writes its kind.
template <class T, class Write>
void writeCounted(KvGsFiler& filer, int32_t count, const T* values, Write write) {
  filer.writeUInt32(uint32_t(count));
  for (int32_t i = 0; i < count; ++i)
    write(values[i]);
}

}  // namespace

void KvGsFiler::writeUInt8Array(const KvBinaryData& values) {
  writeUInt32(uint32_t(values.length()));
  if (!values.isEmpty()) writeRawData(values.data(), uint32_t(values.length()));
}
void KvGsFiler::writeInt16Data(int32_t count, const int16_t* values) {
  for (int32_t i = 0; i < count; ++i)
    writeInt16(values[i]);
}
void KvGsFiler::writeInt16Array(const KvArray<int16_t>& values) {
  writeCounted(*this, values.length(), values.data(), [this](int16_t v) { writeInt16(v); });
}
void KvGsFiler::writeInt32Vector(const KvVector<int32_t>& values) {
  writeCounted(*this, values.length(), values.data(), [this](int32_t v) { writeInt32(v); });
}
void KvGsFiler::writeInt32Array(const KvArray<int32_t>& values) {
  writeCounted(*this, values.length(), values.data(), [this](int32_t v) { writeInt32(v); });
}
void KvGsFiler::writeInt64Data(int32_t count, const int64_t* values) {
  for (int32_t i = 0; i < count; ++i)
    writeInt64(values[i]);
}
void KvGsFiler::writeInt64Vector(const KvVector<int64_t>& values) {
  writeCounted(*this, values.length(), values.data(), [this](int64_t v) { writeInt64(v); });
}
void KvGsFiler::writeInt64Array(const KvArray<int64_t>& values) {
  writeCounted(*this, values.length(), values.data(), [this](int64_t v) { writeInt64(v); });
}
void KvGsFiler::writeUInt32Array(const KvArray<uint32_t>& values) {
  writeCounted(*this, values.length(), values.data(), [this](uint32_t v) { writeUInt32(v); });
}
void KvGsFiler::writeInt32Data(int32_t count, const int32_t* values) {
  for (int32_t i = 0; i < count; ++i)
    writeInt32(values[i]);
}
void KvGsFiler::writeIntPtrArray(const KvArray<intptr_t>& values) {
  writeCounted(*this, values.length(), values.data(), [this](intptr_t v) { writeIntPtr(v); });
}
void KvGsFiler::writePoint2dArray(const KvArray<KvGePoint2d>& values) {
  writeCounted(*this, values.length(), values.data(),
               [this](const KvGePoint2d& v) { writePoint2d(v); });
}
void KvGsFiler::writePoint3dArray(const KvArray<KvGePoint3d>& values) {
  writeCounted(*this, values.length(), values.data(),
               [this](const KvGePoint3d& v) { writePoint3d(v); });
}
void KvGsFiler::writeIdArray(const KvArray<KvDbStub*>& values) {
  writeCounted(*this, values.length(), values.data(), [this](KvDbStub* v) { writeId(v); });
}
void KvGsFiler::writeBytes16(const void* bytes) { writeRawData(bytes, 16); }
void KvGsFiler::writeBytes32(const void* bytes) { writeRawData(bytes, 32); }

namespace {

template <class T, class Read>
void readArray(int32_t count, KvArray<T>& values, Read read) {
  values.resize(count);
  if (count == 0) return;
  T* data = values.writableData();
  for (int32_t i = 0; i < count; ++i)
    data[i] = read();
}

template <class T, class Read>
void readVector(int32_t count, KvVector<T>& values, Read read) {
  values.resize(count);
  for (int32_t i = 0; i < count; ++i)
    values[i] = read();
}

}  // namespace

void KvGsFiler::readUInt8Array(KvBinaryData& values) {
  const int32_t n = checkedCount(readUInt32(), 1);
  values.resize(n);
  if (n) readRawData(values.writableData(), uint32_t(n));
}
void KvGsFiler::readInt16Data(int32_t count, int16_t* values) {
  for (int32_t i = 0; i < count; ++i)
    values[i] = readInt16();
}
void KvGsFiler::readInt16Array(KvArray<int16_t>& values) {
  readArray(checkedCount(readUInt32(), 2), values, [this] { return readInt16(); });
}
void KvGsFiler::readInt32Vector(KvVector<int32_t>& values) {
  readVector(checkedCount(readUInt32(), 4), values, [this] { return readInt32(); });
}
void KvGsFiler::readInt32Array(KvArray<int32_t>& values) {
  readArray(checkedCount(readUInt32(), 4), values, [this] { return readInt32(); });
}
void KvGsFiler::readInt64Data(int32_t count, int64_t* values) {
  for (int32_t i = 0; i < count; ++i)
    values[i] = readInt64();
}
void KvGsFiler::readInt64Vector(KvVector<int64_t>& values) {
  readVector(checkedCount(readUInt32(), 8), values, [this] { return readInt64(); });
}
void KvGsFiler::readInt64Array(KvArray<int64_t>& values) {
  readArray(checkedCount(readUInt32(), 8), values, [this] { return readInt64(); });
}
void KvGsFiler::readUInt32Array(KvArray<uint32_t>& values) {
  readArray(checkedCount(readUInt32(), 4), values, [this] { return readUInt32(); });
}
void KvGsFiler::readInt32Data(int32_t count, int32_t* values) {
  for (int32_t i = 0; i < count; ++i)
    values[i] = readInt32();
}
void KvGsFiler::readIntPtrArray(KvArray<intptr_t>& values) {
  readArray(checkedCount(readUInt32(), 4), values, [this] { return readIntPtr(); });
}
void KvGsFiler::readPoint2dArray(KvArray<KvGePoint2d>& values) {
  readArray(checkedCount(readUInt32(), 16), values, [this] {
    KvGePoint2d p;
    readPoint2d(p);
    return p;
  });
}
void KvGsFiler::readPoint3dArray(KvArray<KvGePoint3d>& values) {
  readArray(checkedCount(readUInt32(), 24), values, [this] {
    KvGePoint3d p;
    readPoint3d(p);
    return p;
  });
}
void KvGsFiler::readIdArray(KvArray<KvDbStub*>& values) {
  readArray(checkedCount(readUInt32(), 8), values, [this] { return readId(); });
}
void KvGsFiler::readBytes16(void* bytes) { readRawData(bytes, 16); }
void KvGsFiler::readBytes32(void* bytes) { readRawData(bytes, 32); }

KvSmartPtr<KvGsFiler> kvgsCreateGsFilerForDevice(KvStreamBuf* stream, bool write,
                                                 const KvRxObject* database) {
  KvRxClass* deviceClass = KvGsDevice::staticClass();
  KvRxClass* creatorClass = KvGsFilerCreatorPE::staticClass();
  if (!deviceClass || !creatorClass) return {};
  const auto creator =
      KvSmartPtr<KvGsFilerCreatorPE>::queryFrom(deviceClass->getExtension(creatorClass).get());
  if (!creator) return {};
  return creator->createFiler(stream, write, database);
}

bool kvgsReadOptionalSection(KvGsFiler& filer, int32_t type) {
  const KvStreamBufPtr stream = filer.stream();
  if (!stream || stream->atEnd()) return filer.readSection() == type;
  const auto left = [&] {
    const uint64_t size = stream->size();
    const uint64_t at = stream->position();
    return at < size ? size - at : 0;
  };
  const uint64_t at = stream->position();
  if (left() < 4) throw KvError(eInvalidInput);
  const uint32_t head = filer.readUInt32();
  stream->moveTo(int64_t(at), KvStreamBuf::kBegin);
  if (head == KvGsFiler::kEndMark || (head == uint32_t(type) && filer.isReadSection(type)))
    return filer.readSection() == type;
  // Passed over whole: its size counts the size field itself, the payload and, after it, the
  // end mark take size bytes from the end of the size field.
  if (left() < 8) throw KvError(eInvalidInput);
  filer.readUInt32();
  const uint32_t size = filer.readUInt32();
  if (size < 4 || size > left()) throw KvError(eInvalidInput);
  stream->moveTo(int64_t(size), KvStreamBuf::kCurrent);
  return false;
}

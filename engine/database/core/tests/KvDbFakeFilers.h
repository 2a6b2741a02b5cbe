#ifndef KV_DB_FAKE_FILERS_H
#define KV_DB_FAKE_FILERS_H

// In-memory DWG and DXF filers for the tests of objects that file themselves: every value is
// kept with its type, so a read of another type than was written fails the way a damaged file
// does, and the tests can look at exactly what was written.

#include <cstdint>
#include <cstring>
#include <utility>
#include <variant>
#include <vector>

#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbObjectId.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeScale3d.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"
#include "KvRaise.h"
#include "KvRxObject.h"

// Fields of a DWG record by kind: integers keep their width so that a 16-bit write read back
// as 32 bits is caught.
struct KvFakeDwgField {
  enum Kind {
    kBool,
    kInt8,
    kUInt8,
    kInt16,
    kInt32,
    kInt64,
    kDouble,
    kString,
    kBytes,
    kHandle,
    kSoftPointer,
    kHardPointer,
    kSoftOwner,
    kHardOwner
  };
  explicit KvFakeDwgField(Kind k) : kind(k) {}
  Kind kind;
  int64_t integer = 0;
  double real = 0;
  KvString text;
  std::vector<uint8_t> bytes;
  KvDbObjectId id;
};

class KvFakeDwgFiler : public KvStaticRxObject<KvDbDwgFiler> {
 public:
  using Field = KvFakeDwgField;
  KvFakeDwgFiler(KvDb::DwgVersion version = KvDb::kDwgAC1032,
                 KvDb::FilerKind kind = KvDb::kFileFiler, KvDbDatabase* database = nullptr)
      : version_(version), kind_(kind), database_(database) {}

  std::vector<Field> fields;
  size_t readPos = 0;

  KvResult status() const override { return eOk; }
  void clearStatus() override {}
  KvDb::FilerKind filerKind() const override { return kind_; }
  KvDbDatabase* database() const override { return database_; }
  KvDb::DwgVersion dwgVersion(int32_t* = nullptr) const override { return version_; }
  void seek(int64_t offset, KvDb::FilerSeekOrigin) override { readPos = size_t(offset); }
  int64_t tell() const override { return int64_t(readPos); }

  bool readBool() override { return take(Field::kBool).integer != 0; }
  KvString readString() override { return take(Field::kString).text; }
  void readBytes(void* buffer, uint32_t count) override {
    const Field& f = take(Field::kBytes);
    if (f.bytes.size() != count) kvThrowError(eDwgObjectImproperlyRead);
    if (count) std::memcpy(buffer, f.bytes.data(), count);
  }
  int8_t readInt8() override { return int8_t(take(Field::kInt8).integer); }
  uint8_t readUInt8() override { return uint8_t(take(Field::kUInt8).integer); }
  int16_t readInt16() override { return int16_t(take(Field::kInt16).integer); }
  int32_t readInt32() override { return int32_t(take(Field::kInt32).integer); }
  int64_t readInt64() override { return take(Field::kInt64).integer; }
  int32_t readRawInt32() override { return int32_t(take(Field::kInt32).integer); }
  double readDouble() override { return take(Field::kDouble).real; }
  KvDbHandle readHandle() override { return KvDbHandle(uint64_t(take(Field::kHandle).integer)); }
  void readSoftOwnerRef(KvDbObjectId& id) override { id = take(Field::kSoftOwner).id; }
  void readHardOwnerRef(KvDbObjectId& id) override { id = take(Field::kHardOwner).id; }
  void readSoftPointerRef(KvDbObjectId& id) override { id = take(Field::kSoftPointer).id; }
  void readHardPointerRef(KvDbObjectId& id) override { id = take(Field::kHardPointer).id; }
  KvGePoint2d readPoint2d() override {
    const double x = readDouble();
    return KvGePoint2d(x, readDouble());
  }
  KvGePoint3d readPoint3d() override {
    const double x = readDouble(), y = readDouble();
    return KvGePoint3d(x, y, readDouble());
  }
  KvGeVector2d readVector2d() override {
    const double x = readDouble();
    return KvGeVector2d(x, readDouble());
  }
  KvGeVector3d readVector3d() override {
    const double x = readDouble(), y = readDouble();
    return KvGeVector3d(x, y, readDouble());
  }
  KvGeScale3d readScale3d() override {
    const double x = readDouble(), y = readDouble();
    return KvGeScale3d(x, y, readDouble());
  }
  double readThickness() override { return readDouble(); }
  KvGeVector3d readExtrusion() override { return readVector3d(); }

  void writeBool(bool v) override { put(Field::kBool, v); }
  void writeString(const KvString& v) override {
    Field f(Field::kString);
    f.text = v;
    fields.push_back(f);
  }
  void writeBytes(const void* buffer, uint32_t count) override {
    Field f(Field::kBytes);
    const uint8_t* b = static_cast<const uint8_t*>(buffer);
    f.bytes.assign(b, b + count);
    fields.push_back(f);
  }
  void writeInt8(int8_t v) override { put(Field::kInt8, v); }
  void writeUInt8(uint8_t v) override { put(Field::kUInt8, v); }
  void writeInt16(int16_t v) override { put(Field::kInt16, v); }
  void writeInt32(int32_t v) override { put(Field::kInt32, v); }
  void writeInt64(int64_t v) override { put(Field::kInt64, v); }
  void writeRawInt32(int32_t v) override { put(Field::kInt32, v); }
  void writeDouble(double v) override {
    Field f(Field::kDouble);
    f.real = v;
    fields.push_back(f);
  }
  void writeHandle(KvDbHandle v) override { put(Field::kHandle, int64_t(v.value())); }
  void writeSoftOwnerRef(const KvDbObjectId& id) override { putId(Field::kSoftOwner, id); }
  void writeHardOwnerRef(const KvDbObjectId& id) override { putId(Field::kHardOwner, id); }
  void writeSoftPointerRef(const KvDbObjectId& id) override { putId(Field::kSoftPointer, id); }
  void writeHardPointerRef(const KvDbObjectId& id) override { putId(Field::kHardPointer, id); }
  void writePoint2d(const KvGePoint2d& p) override {
    writeDouble(p.x);
    writeDouble(p.y);
  }
  void writePoint3d(const KvGePoint3d& p) override {
    writeDouble(p.x);
    writeDouble(p.y);
    writeDouble(p.z);
  }
  void writeVector2d(const KvGeVector2d& v) override {
    writeDouble(v.x);
    writeDouble(v.y);
  }
  void writeVector3d(const KvGeVector3d& v) override {
    writeDouble(v.x);
    writeDouble(v.y);
    writeDouble(v.z);
  }
  void writeScale3d(const KvGeScale3d& s) override {
    writeDouble(s.sx);
    writeDouble(s.sy);
    writeDouble(s.sz);
  }
  void writeThickness(double v) override { writeDouble(v); }
  void writeExtrusion(const KvGeVector3d& v) override { writeVector3d(v); }

 private:
  const Field& take(Field::Kind kind) {
    if (readPos >= fields.size() || fields[readPos].kind != kind)
      kvThrowError(eDwgObjectImproperlyRead);
    return fields[readPos++];
  }
  void put(Field::Kind kind, int64_t v) {
    Field f(kind);
    f.integer = v;
    fields.push_back(f);
  }
  void putId(Field::Kind kind, const KvDbObjectId& id) {
    Field f(kind);
    f.id = id;
    fields.push_back(f);
  }

  KvDb::DwgVersion version_;
  KvDb::FilerKind kind_;
  KvDbDatabase* database_;
};

// One DXF group.
struct KvFakeDxfItem {
  int code = 0;
  std::variant<int64_t, double, KvString, KvGePoint3d, KvBinaryData> value;
};

// Groups of one object; past the last one the filer answers code 0, the start of the next
// record, as a file does.
class KvFakeDxfFiler : public KvStaticRxObject<KvDbDxfFiler> {
 public:
  using Item = KvFakeDxfItem;
  KvFakeDxfFiler(KvDb::DwgVersion version = KvDb::kDwgAC1032,
                 KvDb::FilerKind kind = KvDb::kFileFiler, KvDbDatabase* database = nullptr)
      : version_(version), kind_(kind), database_(database) {}

  std::vector<Item> items;
  // Index of the current item; items before it are consumed.
  size_t next = 0;
  bool pushedBack = false;

  KvResult status() const override { return eOk; }
  void clearStatus() override {}
  KvDb::FilerKind filerKind() const override { return kind_; }
  KvDbDatabase* database() const override { return database_; }
  KvDb::DwgVersion dwgVersion(int32_t* = nullptr) const override { return version_; }

  bool atSubclassDataEnd() override {
    const int code = peek();
    return code == 0 || code == 100 || code == 101 || code == 1001;
  }
  bool atEndOfObject() override { return peek() == 0; }
  bool atExtendedData() override { return peek() == 1001; }
  int nextGroupCode() override {
    if (pushedBack) {
      pushedBack = false;
    } else {
      ++next;
    }
    return current() ? current()->code : 0;
  }
  void pushBackItem() override { pushedBack = true; }

  void readString(KvString& value) override { value = as<KvString>(); }
  bool readBool() override { return as<int64_t>() != 0; }
  int8_t readInt8() override { return int8_t(as<int64_t>()); }
  int16_t readInt16() override { return int16_t(as<int64_t>()); }
  int32_t readInt32() override { return int32_t(as<int64_t>()); }
  int64_t readInt64() override { return as<int64_t>(); }
  uint8_t readUInt8() override { return uint8_t(as<int64_t>()); }
  uint16_t readUInt16() override { return uint16_t(as<int64_t>()); }
  uint32_t readUInt32() override { return uint32_t(as<int64_t>()); }
  uint64_t readUInt64() override { return uint64_t(as<int64_t>()); }
  KvDbHandle readHandle() override { return KvDbHandle(uint64_t(as<int64_t>())); }
  double readAngle() override { return as<double>(); }
  double readDouble() override { return as<double>(); }
  void readPoint2d(KvGePoint2d& p) override {
    const KvGePoint3d q = as<KvGePoint3d>();
    p = KvGePoint2d(q.x, q.y);
  }
  void readPoint3d(KvGePoint3d& p) override { p = as<KvGePoint3d>(); }
  void readVector2d(KvGeVector2d& v) override {
    const KvGePoint3d q = as<KvGePoint3d>();
    v = KvGeVector2d(q.x, q.y);
  }
  void readVector3d(KvGeVector3d& v) override {
    const KvGePoint3d q = as<KvGePoint3d>();
    v = KvGeVector3d(q.x, q.y, q.z);
  }
  void readScale3d(KvGeScale3d& s) override {
    const KvGePoint3d q = as<KvGePoint3d>();
    s = KvGeScale3d(q.x, q.y, q.z);
  }
  void readBinaryChunk(KvBinaryData& data) override { data = as<KvBinaryData>(); }

  void writeString(int code, const KvString& v) override { items.push_back({code, v}); }
  void writeTagString(int code, const KvString& v) override { items.push_back({code, v}); }
  void writeBool(int code, bool v) override { items.push_back({code, int64_t(v)}); }
  void writeInt8(int code, int8_t v) override { items.push_back({code, int64_t(v)}); }
  void writeUInt8(int code, uint8_t v) override { items.push_back({code, int64_t(v)}); }
  void writeInt16(int code, int16_t v) override { items.push_back({code, int64_t(v)}); }
  void writeUInt16(int code, uint16_t v) override { items.push_back({code, int64_t(v)}); }
  void writeInt32(int code, int32_t v) override { items.push_back({code, int64_t(v)}); }
  void writeUInt32(int code, uint32_t v) override { items.push_back({code, int64_t(v)}); }
  void writeInt64(int code, int64_t v) override { items.push_back({code, v}); }
  void writeUInt64(int code, uint64_t v) override { items.push_back({code, int64_t(v)}); }
  void writeHandle(int code, KvDbHandle v) override { items.push_back({code, int64_t(v.value())}); }
  void writeAngle(int code, double v, int) override { items.push_back({code, v}); }
  void writeDouble(int code, double v, int) override { items.push_back({code, v}); }
  void writePoint2d(int code, const KvGePoint2d& p, int) override {
    items.push_back({code, KvGePoint3d(p.x, p.y, 0)});
  }
  void writePoint3d(int code, const KvGePoint3d& p, int) override { items.push_back({code, p}); }
  void writeVector2d(int code, const KvGeVector2d& v, int) override {
    items.push_back({code, KvGePoint3d(v.x, v.y, 0)});
  }
  void writeVector3d(int code, const KvGeVector3d& v, int) override {
    items.push_back({code, KvGePoint3d(v.x, v.y, v.z)});
  }
  void writeScale3d(int code, const KvGeScale3d& s, int) override {
    items.push_back({code, KvGePoint3d(s.sx, s.sy, s.sz)});
  }
  void writeBinaryChunk(int code, const uint8_t* data, uint32_t length) override {
    KvBinaryData b;
    for (uint32_t i = 0; i < length; ++i)
      b.pushBack(data[i]);
    items.push_back({code, b});
  }

  // Starts reading the written groups from the first.
  void rewind() {
    next = 0;
    pushedBack = false;
  }

 private:
  const Item* current() const { return next - 1 < items.size() ? &items[next - 1] : nullptr; }
  // The code the next nextGroupCode will return.
  int peek() const {
    const size_t i = pushedBack ? next - 1 : next;
    return i < items.size() ? items[i].code : 0;
  }
  template <class T>
  T as() const {
    const Item* item = current();
    if (!item || !std::holds_alternative<T>(item->value)) kvThrowError(eInvalidInput);
    return std::get<T>(item->value);
  }

  KvDb::DwgVersion version_;
  KvDb::FilerKind kind_;
  KvDbDatabase* database_;
};

#endif  // KV_DB_FAKE_FILERS_H

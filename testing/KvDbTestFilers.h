#ifndef KV_DB_TEST_FILERS_H
#define KV_DB_TEST_FILERS_H

// Filers for the object-model tests that keep what is written as a list of values and give it
// back in the same order, with object ids as they are, so that objects can be filed without a
// file format.

#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbDxfValueKind.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeScale3d.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"
#include "KvIdFiler.h"
#include "KvResBuf.h"

class KvRecordingDwgFiler : public KvStaticRxObject<KvDbDwgFiler> {
 public:
  using Value = std::variant<bool, int64_t, double, KvString, std::vector<uint8_t>, KvDbObjectId,
                             KvDbHandle, KvGePoint3d>;
  KvRecordingDwgFiler(KvDb::FilerKind kind, KvDb::DwgVersion version, KvDbDatabase* database)
      : kind_(kind), version_(version), database_(database) {}

  std::vector<Value> values;
  std::vector<std::pair<KvDbObjectId, KvDb::ReferenceKind>> references;
  size_t position = 0;

  KvResult status() const override { return eOk; }
  void clearStatus() override {}
  KvDb::FilerKind filerKind() const override { return kind_; }
  KvDbDatabase* database() const override { return database_; }
  KvDb::DwgVersion dwgVersion(int32_t* = nullptr) const override { return version_; }
  void addReference(const KvDbObjectId& id, KvDb::ReferenceKind kind) override {
    references.emplace_back(id, kind);
  }
  void seek(int64_t offset, KvDb::FilerSeekOrigin) override { position = size_t(offset); }
  int64_t tell() const override { return int64_t(position); }

  bool readBool() override { return take<bool>(); }
  KvString readString() override { return take<KvString>(); }
  void readBytes(void* buffer, uint32_t count) override {
    const std::vector<uint8_t> bytes = take<std::vector<uint8_t>>();
    if (bytes.size() < count) throw KvError_DwgObjectImproperlyRead();
    if (count) std::memcpy(buffer, bytes.data(), count);
    if (bytes.size() > count) {  // the rest stays for the next read
      values.insert(values.begin() + long(position),
                    std::vector<uint8_t>(bytes.begin() + count, bytes.end()));
    }
  }
  int8_t readInt8() override { return int8_t(take<int64_t>()); }
  uint8_t readUInt8() override { return uint8_t(take<int64_t>()); }
  int16_t readInt16() override { return int16_t(take<int64_t>()); }
  int32_t readInt32() override { return int32_t(take<int64_t>()); }
  int64_t readInt64() override { return take<int64_t>(); }
  int32_t readRawInt32() override { return int32_t(take<int64_t>()); }
  double readDouble() override { return take<double>(); }
  KvDbHandle readHandle() override { return take<KvDbHandle>(); }
  void readSoftOwnerRef(KvDbObjectId& id) override { id = take<KvDbObjectId>(); }
  void readHardOwnerRef(KvDbObjectId& id) override { id = take<KvDbObjectId>(); }
  void readSoftPointerRef(KvDbObjectId& id) override { id = take<KvDbObjectId>(); }
  void readHardPointerRef(KvDbObjectId& id) override { id = take<KvDbObjectId>(); }
  KvGePoint2d readPoint2d() override {
    const KvGePoint3d p = take<KvGePoint3d>();
    return {p.x, p.y};
  }
  KvGePoint3d readPoint3d() override { return take<KvGePoint3d>(); }
  KvGeVector2d readVector2d() override { return readPoint2d().asVector(); }
  KvGeVector3d readVector3d() override { return take<KvGePoint3d>().asVector(); }
  KvGeScale3d readScale3d() override {
    const KvGePoint3d p = take<KvGePoint3d>();
    return KvGeScale3d(p.x, p.y, p.z);
  }
  double readThickness() override { return readDouble(); }
  KvGeVector3d readExtrusion() override { return readVector3d(); }

  void writeBool(bool v) override { values.emplace_back(v); }
  void writeString(const KvString& v) override { values.emplace_back(v); }
  void writeBytes(const void* buffer, uint32_t count) override {
    const auto* b = static_cast<const uint8_t*>(buffer);
    values.emplace_back(std::vector<uint8_t>(b, b + count));
  }
  void writeInt8(int8_t v) override { values.emplace_back(int64_t(v)); }
  void writeUInt8(uint8_t v) override { values.emplace_back(int64_t(v)); }
  void writeInt16(int16_t v) override { values.emplace_back(int64_t(v)); }
  void writeInt32(int32_t v) override { values.emplace_back(int64_t(v)); }
  void writeInt64(int64_t v) override { values.emplace_back(v); }
  void writeRawInt32(int32_t v) override { values.emplace_back(int64_t(v)); }
  void writeDouble(double v) override { values.emplace_back(v); }
  void writeHandle(KvDbHandle v) override { values.emplace_back(v); }
  void writeSoftOwnerRef(const KvDbObjectId& id) override { values.emplace_back(id); }
  void writeHardOwnerRef(const KvDbObjectId& id) override { values.emplace_back(id); }
  void writeSoftPointerRef(const KvDbObjectId& id) override { values.emplace_back(id); }
  void writeHardPointerRef(const KvDbObjectId& id) override { values.emplace_back(id); }
  void writePoint2d(const KvGePoint2d& v) override {
    values.emplace_back(KvGePoint3d(v.x, v.y, 0));
  }
  void writePoint3d(const KvGePoint3d& v) override { values.emplace_back(v); }
  void writeVector2d(const KvGeVector2d& v) override {
    values.emplace_back(KvGePoint3d(v.x, v.y, 0));
  }
  void writeVector3d(const KvGeVector3d& v) override {
    values.emplace_back(KvGePoint3d(v.x, v.y, v.z));
  }
  void writeScale3d(const KvGeScale3d& v) override {
    values.emplace_back(KvGePoint3d(v.sx, v.sy, v.sz));
  }
  void writeThickness(double v) override { writeDouble(v); }
  void writeExtrusion(const KvGeVector3d& v) override { writeVector3d(v); }

 private:
  template <class T>
  T take() {
    if (position >= values.size() || !std::holds_alternative<T>(values[position]))
      throw KvError_DwgObjectImproperlyRead();
    return std::get<T>(values[position++]);
  }

  KvDb::FilerKind kind_;
  KvDb::DwgVersion version_;
  KvDbDatabase* database_;
};

// Items as result buffers; references are kept as ids of the filer's database.
class KvRecordingDxfFiler : public KvStaticRxObject<KvDbDxfFiler> {
 public:
  KvRecordingDxfFiler(KvDb::FilerKind kind, KvDb::DwgVersion version, KvDbDatabase* database)
      : kind_(kind), version_(version), database_(database) {}

  std::vector<KvResBufPtr> items;
  size_t position = 0;  // of the next item

  KvResult status() const override { return eOk; }
  void clearStatus() override {}
  KvDb::FilerKind filerKind() const override { return kind_; }
  KvDbDatabase* database() const override { return database_; }
  KvDb::DwgVersion dwgVersion(int32_t* = nullptr) const override { return version_; }

  bool atSubclassDataEnd() override {
    if (position >= items.size()) return true;
    const int32_t c = items[position]->groupCode();
    return c == 0 || c == 100 || c == 101 || c == 1001;
  }
  bool atSubclassMarker(const KvString& className) override {
    if (position < items.size() && items[position]->groupCode() == 100 &&
        items[position]->stringValue() == className) {
      ++position;
      return true;
    }
    return false;
  }
  int nextGroupCode() override {
    if (position >= items.size()) throw KvError(eEndOfFile);
    return items[position++]->groupCode();
  }
  void pushBackItem() override { --position; }

  void readString(KvString& v) override { v = current().stringValue(); }
  bool readBool() override { return current().boolValue(); }
  int8_t readInt8() override { return int8_t(current().int8Value()); }
  int16_t readInt16() override { return current().int16Value(); }
  int32_t readInt32() override { return current().intValue(); }
  int64_t readInt64() override { return current().int64Value(); }
  uint8_t readUInt8() override { return current().int8Value(); }
  uint16_t readUInt16() override { return uint16_t(current().int16Value()); }
  uint32_t readUInt32() override { return uint32_t(current().intValue()); }
  uint64_t readUInt64() override { return uint64_t(current().int64Value()); }
  KvDbHandle readHandle() override { return current().handleValue(); }
  void readObjectId(KvDbObjectId& id) override { id = current().objectIdValue(database_); }
  double readAngle() override { return current().doubleValue(); }
  double readDouble() override { return current().doubleValue(); }
  void readPoint2d(KvGePoint2d& p) override {
    const KvGePoint3d q = current().point3dValue();
    p = KvGePoint2d(q.x, q.y);
  }
  void readPoint3d(KvGePoint3d& p) override { p = current().point3dValue(); }
  void readVector2d(KvGeVector2d& v) override {
    const KvGePoint3d q = current().point3dValue();
    v = KvGeVector2d(q.x, q.y);
  }
  void readVector3d(KvGeVector3d& v) override { v = current().point3dValue().asVector(); }
  void readScale3d(KvGeScale3d& s) override {
    const KvGePoint3d q = current().point3dValue();
    s = KvGeScale3d(q.x, q.y, q.z);
  }
  void readBinaryChunk(KvBinaryData& data) override { data = current().byteArrayValue(); }

  void writeString(int code, const KvString& v) override { writeTagString(code, v); }
  void writeTagString(int code, const KvString& v) override {
    items.push_back(KvResBuf::createWithString(code, v));
  }
  void writeBool(int code, bool v) override { items.push_back(KvResBuf::createWithBool(code, v)); }
  void writeInt8(int code, int8_t v) override {
    items.push_back(KvResBuf::createWithInt8(code, v));
  }
  void writeUInt8(int code, uint8_t v) override { writeInt8(code, int8_t(v)); }
  void writeInt16(int code, int16_t v) override {
    items.push_back(KvResBuf::createWithInt16(code, v));
  }
  void writeUInt16(int code, uint16_t v) override { writeInt16(code, int16_t(v)); }
  void writeInt32(int code, int32_t v) override {
    items.push_back(KvResBuf::newWithInt32(code, v));
  }
  void writeUInt32(int code, uint32_t v) override { writeInt32(code, int32_t(v)); }
  void writeInt64(int code, int64_t v) override {
    items.push_back(KvResBuf::createWithInt64(code, v));
  }
  void writeUInt64(int code, uint64_t v) override { writeInt64(code, int64_t(v)); }
  void writeHandle(int code, KvDbHandle v) override {
    const KvResBufPtr b = KvResBuf::create(code);
    b->storeHandle(v);
    items.push_back(b);
  }
  void writeObjectId(int code, const KvDbObjectId& id) override {
    items.push_back(KvResBuf::createWithObjectId(code, id));
  }
  void writeAngle(int code, double v, int = -1) override { writeDouble(code, v); }
  void writeDouble(int code, double v, int = -1) override {
    items.push_back(KvResBuf::createWithReal(code, v));
  }
  void writePoint2d(int code, const KvGePoint2d& p, int = -1) override {
    items.push_back(KvResBuf::createWithPoint2d(code, p));
  }
  void writePoint3d(int code, const KvGePoint3d& p, int = -1) override {
    items.push_back(KvResBuf::createWithPoint3d(code, p));
  }
  void writeVector2d(int code, const KvGeVector2d& v, int = -1) override {
    writePoint2d(code, KvGePoint2d(v.x, v.y));
  }
  void writeVector3d(int code, const KvGeVector3d& v, int = -1) override {
    writePoint3d(code, KvGePoint3d(v.x, v.y, v.z));
  }
  void writeScale3d(int code, const KvGeScale3d& s, int = -1) override {
    writePoint3d(code, KvGePoint3d(s.sx, s.sy, s.sz));
  }
  void writeBinaryChunk(int code, const uint8_t* data, uint32_t length) override {
    KvBinaryData bytes;
    bytes.insertRange(0, data, data + length);
    const KvResBufPtr b = KvResBuf::create(code);
    b->storeByteArray(bytes);
    items.push_back(b);
  }
  using KvDbDxfFiler::writeBinaryChunk;

 private:
  const KvResBuf& current() const { return *items.at(position - 1); }

  KvDb::FilerKind kind_;
  KvDb::DwgVersion version_;
  KvDbDatabase* database_;
};

// Each reference an id filer is given, with its kind and the handle it names ("-" for none).
class KvReferenceLog : public KvIdFiler {
 public:
  explicit KvReferenceLog(KvDbDatabase* database) : database_(database) {}
  KvDb::FilerKind filerKind() const override { return KvDb::kIdScanFiler; }
  KvDbDatabase* database() const override { return database_; }
  KvDb::DwgVersion dwgVersion(int32_t* maintenanceRelease = nullptr) const override {
    if (maintenanceRelease) *maintenanceRelease = 0;
    return KvDb::kDwgAC1032;
  }
  void writeSoftOwnerRef(const KvDbObjectId& id) override { note("soft owner", id); }
  void writeHardOwnerRef(const KvDbObjectId& id) override { note("hard owner", id); }
  void writeSoftPointerRef(const KvDbObjectId& id) override { note("soft", id); }
  void writeHardPointerRef(const KvDbObjectId& id) override { note("hard", id); }
  void writeHandle(KvDbHandle handle) override {
    entries.push_back(std::string("handle ") + handle.toHexText().toAnsi());
  }
  static std::string named(const char* kind, const KvDbObjectId& id) {
    return std::string(kind) + " " + (id.isNull() ? "-" : id.handle().toHexText().toAnsi());
  }

  std::vector<std::string> entries;

 private:
  void note(const char* kind, const KvDbObjectId& id) { entries.push_back(named(kind, id)); }
  KvDbDatabase* database_;
};

#endif  // KV_DB_TEST_FILERS_H

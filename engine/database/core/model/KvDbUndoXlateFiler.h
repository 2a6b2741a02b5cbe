// Two DWG filers that the object base uses around identity changes: one that carries objects
// through memory with their references translated, one that points owned objects back at their
// owner.
#ifndef KV_DB_UNDO_XLATE_FILER_H
#define KV_DB_UNDO_XLATE_FILER_H

#include <cstdint>
#include <map>
#include <unordered_set>
#include <vector>

#include "KvDbDwgFiler.h"
#include "KvDbObjectId.h"
#include "KvIdFiler.h"

// An id-translation filer over memory: values are kept in their in-memory form, references as
// 8-byte tokens of the id. Reading any kind of reference gives the id the map names for it, or
// the id itself. Reads past the written data, and a reference this filer did not write, raise
// eDwgObjectImproperlyRead.
class KvDbUndoXlateFiler : public KvDbDwgFiler {
 public:
  static KvSmartPtr<KvDbUndoXlateFiler> create(KvDbDatabase* database);
  explicit KvDbUndoXlateFiler(KvDbDatabase* database = nullptr) : database_(database) {}

  void setTranslation(KvDbObjectId from, KvDbObjectId to) { map_[from.stub()] = to; }

  KvResult status() const override { return status_; }
  void clearStatus() override { status_ = eOk; }
  KvDb::FilerKind filerKind() const override { return KvDb::kIdTranslationFiler; }
  KvDbDatabase* database() const override { return database_; }
  KvDb::DwgVersion dwgVersion(int32_t* maintenanceRelease = nullptr) const override;

  void seek(int64_t offset, KvDb::FilerSeekOrigin origin) override;
  int64_t tell() const override { return int64_t(position_); }

  bool readBool() override { return read<uint8_t>() != 0; }
  KvString readString() override;
  void readBytes(void* buffer, uint32_t count) override;
  int8_t readInt8() override { return read<int8_t>(); }
  uint8_t readUInt8() override { return read<uint8_t>(); }
  int16_t readInt16() override { return read<int16_t>(); }
  int32_t readInt32() override { return read<int32_t>(); }
  int64_t readInt64() override { return read<int64_t>(); }
  int32_t readRawInt32() override { return read<int32_t>(); }
  double readDouble() override { return read<double>(); }
  KvDbHandle readHandle() override { return KvDbHandle(read<uint64_t>()); }
  void readSoftOwnerRef(KvDbObjectId& id) override { id = readId(); }
  void readHardOwnerRef(KvDbObjectId& id) override { id = readId(); }
  void readSoftPointerRef(KvDbObjectId& id) override { id = readId(); }
  void readHardPointerRef(KvDbObjectId& id) override { id = readId(); }
  KvGePoint2d readPoint2d() override { return read<KvGePoint2d>(); }
  KvGePoint3d readPoint3d() override { return read<KvGePoint3d>(); }
  KvGeVector2d readVector2d() override { return read<KvGeVector2d>(); }
  KvGeVector3d readVector3d() override { return read<KvGeVector3d>(); }
  KvGeScale3d readScale3d() override { return read<KvGeScale3d>(); }
  double readThickness() override { return read<double>(); }
  KvGeVector3d readExtrusion() override { return read<KvGeVector3d>(); }

  void writeBool(bool value) override { write(uint8_t(value ? 1 : 0)); }
  void writeString(const KvString& value) override;
  void writeBytes(const void* buffer, uint32_t count) override;
  void writeInt8(int8_t value) override { write(value); }
  void writeUInt8(uint8_t value) override { write(value); }
  void writeInt16(int16_t value) override { write(value); }
  void writeInt32(int32_t value) override { write(value); }
  void writeInt64(int64_t value) override { write(value); }
  void writeRawInt32(int32_t value) override { write(value); }
  void writeDouble(double value) override { write(value); }
  void writeHandle(KvDbHandle value) override { write(uint64_t(value)); }
  void writeSoftOwnerRef(const KvDbObjectId& id) override { writeId(id); }
  void writeHardOwnerRef(const KvDbObjectId& id) override { writeId(id); }
  void writeSoftPointerRef(const KvDbObjectId& id) override { writeId(id); }
  void writeHardPointerRef(const KvDbObjectId& id) override { writeId(id); }
  void writePoint2d(const KvGePoint2d& value) override { write(value); }
  void writePoint3d(const KvGePoint3d& value) override { write(value); }
  void writeVector2d(const KvGeVector2d& value) override { write(value); }
  void writeVector3d(const KvGeVector3d& value) override { write(value); }
  void writeScale3d(const KvGeScale3d& value) override { write(value); }
  void writeThickness(double value) override { write(value); }
  void writeExtrusion(const KvGeVector3d& value) override { write(value); }

 private:
  template <class T>
  void write(const T& value) {
    writeBytes(&value, uint32_t(sizeof(T)));
  }
  template <class T>
  T read() {
    T value{};
    readBytes(&value, uint32_t(sizeof(T)));
    return value;
  }
  void writeId(const KvDbObjectId& id);
  KvDbObjectId readId();

  KvDbDatabase* database_;
  KvResult status_ = eOk;
  std::vector<uint8_t> data_;
  size_t position_ = 0;
  std::map<KvDbStub*, KvDbObjectId> map_;
  std::unordered_set<KvDbStub*> written_;
};

// An id-scan filer that makes every object named by an owner reference written to it (soft or
// hard) owned by its owner id; an object not read yet is loaded first. Other writes do nothing;
// reads raise eNotApplicable.
class OwnerIdUpdateFiler : public KvIdFiler {
 public:
  OwnerIdUpdateFiler(KvDbObjectId owner, KvDbDatabase* database)
      : owner_(owner), database_(database) {}

  KvDb::FilerKind filerKind() const override { return KvDb::kIdScanFiler; }
  KvDbDatabase* database() const override { return database_; }
  KvDb::DwgVersion dwgVersion(int32_t* maintenanceRelease = nullptr) const override;

  void writeSoftOwnerRef(const KvDbObjectId& id) override { adopt(id); }
  void writeHardOwnerRef(const KvDbObjectId& id) override { adopt(id); }

 private:
  void adopt(const KvDbObjectId& id);

  KvDbObjectId owner_;
  KvDbDatabase* database_;
};

#endif  // KV_DB_UNDO_XLATE_FILER_H

// A DWG filer whose values are extended-data items, so that the hatch's own loop and edge
// filing writes boundaries into extended data and reads them back: 16-bit values and flags are
// 1070 groups, 32-bit values 1071, reals 1040 (points as one per coordinate), handles and
// references 1005. Strings, bytes and 8-bit values are not carried. The filer has no database,
// so references read back as handles only.
#ifndef HATCH_XDATA_FILER_H
#define HATCH_XDATA_FILER_H

#include "KvDbDwgFiler.h"
#include "KvResBuf.h"

class HatchXDataFiler : public KvDbDwgFiler {
  // A runtime class of its own (registered by the entities module) with no pseudo-constructor:
  // a filer is made over its chain by the code that files into it.
  KV_RX_DECLARE_MEMBERS(HatchXDataFiler)

 public:
  // Writing appends after the given item (dropping what followed it); reading starts with the
  // item after it. The chain must outlive the filer.
  explicit HatchXDataFiler(KvResBuf* current) : current_(current) {}

  // The last item written or read; null after a read ran off the chain.
  KvResBuf* current() const { return current_.get(); }

  KvResult status() const override;
  void clearStatus() override;
  KvDb::FilerKind filerKind() const override { return KvDb::kCopyFiler; }
  KvDbDatabase* database() const override { return nullptr; }
  KvDb::DwgVersion dwgVersion(int32_t* maintenanceRelease = nullptr) const override;
  // The filer works without a controller: eNotApplicable.
  void setController(KvDbFilerController* controller) override;

  void seek(int64_t, KvDb::FilerSeekOrigin) override {}
  int64_t tell() const override { return 0; }

  // A missing item or one of another group raises eInvalidResBuf.
  bool readBool() override;
  KvString readString() override { return KvString(); }
  void readBytes(void*, uint32_t) override {}
  int8_t readInt8() override { return 0; }
  uint8_t readUInt8() override { return 0; }
  // 1070, or a 1071 value.
  int16_t readInt16() override;
  int32_t readInt32() override;
  int64_t readInt64() override;
  int32_t readRawInt32() override { return 0; }
  double readDouble() override;
  KvDbHandle readHandle() override;
  void readSoftOwnerRef(KvDbObjectId& id) override { readReference(id); }
  void readHardOwnerRef(KvDbObjectId& id) override { readReference(id); }
  void readSoftPointerRef(KvDbObjectId& id) override { readReference(id); }
  void readHardPointerRef(KvDbObjectId& id) override { readReference(id); }
  KvGePoint2d readPoint2d() override;
  KvGePoint3d readPoint3d() override;
  KvGeVector2d readVector2d() override;
  KvGeVector3d readVector3d() override;
  KvGeScale3d readScale3d() override;
  double readThickness() override { return readDouble(); }
  KvGeVector3d readExtrusion() override { return readVector3d(); }

  void writeBool(bool value) override;
  void writeString(const KvString&) override {}
  void writeBytes(const void*, uint32_t) override {}
  void writeInt8(int8_t) override {}
  void writeUInt8(uint8_t) override {}
  void writeInt16(int16_t value) override;
  void writeInt32(int32_t value) override;
  void writeInt64(int64_t value) override;
  void writeRawInt32(int32_t) override {}
  void writeDouble(double value) override;
  void writeHandle(KvDbHandle value) override;
  void writeSoftOwnerRef(const KvDbObjectId& id) override { writeHandle(id.handleValue()); }
  void writeHardOwnerRef(const KvDbObjectId& id) override { writeHandle(id.handleValue()); }
  void writeSoftPointerRef(const KvDbObjectId& id) override { writeHandle(id.handleValue()); }
  void writeHardPointerRef(const KvDbObjectId& id) override { writeHandle(id.handleValue()); }
  void writePoint2d(const KvGePoint2d& value) override;
  void writePoint3d(const KvGePoint3d& value) override;
  void writeVector2d(const KvGeVector2d& value) override;
  void writeVector3d(const KvGeVector3d& value) override;
  void writeScale3d(const KvGeScale3d&) override {}
  void writeThickness(double value) override { writeDouble(value); }
  void writeExtrusion(const KvGeVector3d& value) override { writeVector3d(value); }

 private:
  KvResBuf* advance(int32_t code, int32_t otherCode = 0);
  void append(KvResBufPtr item);
  void readReference(KvDbObjectId& id);

  KvResBufPtr current_;
};

#endif  // HATCH_XDATA_FILER_H

// The base of the filers that walk objects for their references alone: purge and count, audit,
// and the owner update after an identity hand-over. An object writes its DWG fields into one;
// the values go nowhere and only the reference writes a derived filer overrides do anything.
#ifndef KV_ID_FILER_H
#define KV_ID_FILER_H

#include <cstdint>

#include "KvDbDwgFiler.h"

// Every read raises eNotApplicable (such a filer holds nothing to read back), on purpose rather
// than answering made-up values (empty text, the origin, a unit scale, null ids): an object read
// from a walk would lose its own fields to them without a word. Every write does
// nothing, references included, until a derived filer overrides it. Seeking stays at 0 and the
// status is always eOk. An id-scan filer made from this base is given the references of an
// object's extended data alone, without the values between them: one that wants those values
// derives from KvDbDwgFiler instead.
class KvIdFiler : public KvDbDwgFiler {
 public:
  KvResult status() const override { return eOk; }
  void clearStatus() override {}

  void seek(int64_t, KvDb::FilerSeekOrigin) override {}
  int64_t tell() const override { return 0; }

  bool readBool() override;
  KvString readString() override;
  void readBytes(void* buffer, uint32_t count) override;
  int8_t readInt8() override;
  uint8_t readUInt8() override;
  int16_t readInt16() override;
  int32_t readInt32() override;
  int64_t readInt64() override;
  int32_t readRawInt32() override;
  double readDouble() override;
  KvDbHandle readHandle() override;
  void readSoftOwnerRef(KvDbObjectId& id) override;
  void readHardOwnerRef(KvDbObjectId& id) override;
  void readSoftPointerRef(KvDbObjectId& id) override;
  void readHardPointerRef(KvDbObjectId& id) override;
  KvGePoint2d readPoint2d() override;
  KvGePoint3d readPoint3d() override;
  KvGeVector2d readVector2d() override;
  KvGeVector3d readVector3d() override;
  KvGeScale3d readScale3d() override;
  double readThickness() override;
  KvGeVector3d readExtrusion() override;

  void writeBool(bool) override {}
  void writeString(const KvString&) override {}
  void writeBytes(const void*, uint32_t) override {}
  void writeInt8(int8_t) override {}
  void writeUInt8(uint8_t) override {}
  void writeInt16(int16_t) override {}
  void writeInt32(int32_t) override {}
  void writeInt64(int64_t) override {}
  void writeRawInt32(int32_t) override {}
  void writeDouble(double) override {}
  void writeHandle(KvDbHandle) override {}
  void writeSoftOwnerRef(const KvDbObjectId&) override {}
  void writeHardOwnerRef(const KvDbObjectId&) override {}
  void writeSoftPointerRef(const KvDbObjectId&) override {}
  void writeHardPointerRef(const KvDbObjectId&) override {}
  void writePoint2d(const KvGePoint2d&) override {}
  void writePoint3d(const KvGePoint3d&) override {}
  void writeVector2d(const KvGeVector2d&) override {}
  void writeVector3d(const KvGeVector3d&) override {}
  void writeScale3d(const KvGeScale3d&) override {}
  void writeThickness(double) override {}
  void writeExtrusion(const KvGeVector3d&) override {}
};

#endif  // KV_ID_FILER_H

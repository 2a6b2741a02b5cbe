// The fixed-width DWG filer: every value at its full size, lowest byte first, straight into or
// out of a byte stream, with no bit coding. It serves the formats that store plain
// little-endian values (the data-storage section of 2013-and-later files, preview and
// proxy-graphics headers) and reads a file's data-storage records after its load.
#ifndef KV_FLAT_FILER_H
#define KV_FLAT_FILER_H

#include <cstdint>

#include "KvDbDwgFiler.h"
#include "KvStreamBuf.h"

// The filer keeps no position of its own: every value goes straight to or from the stream, so
// callers may also position the stream themselves. Reads past the end fail as the stream fails
// (eEndOfFile). References between objects have no fixed-width form: their reads and writes
// raise eNotApplicable.
class KvFlatFiler : public KvDbDwgFiler {
 public:
  KvFlatFiler() = default;
  ~KvFlatFiler() override = default;
  KvFlatFiler(const KvFlatFiler&) = delete;
  KvFlatFiler& operator=(const KvFlatFiler&) = delete;

  // Both are required, else eInvalidInput and the filer stays as it was. The controller is
  // replaced every time and not owned (the run that attaches it outlives the filer's use);
  // the filer holds a reference on the stream, released when another stream is attached or the
  // filer ends. Concrete filers are KvStaticRxObject<KvFlatFiler> (on the stack or owned by
  // one holder) or KvRxObjectImpl<KvFlatFiler> (shared by reference).
  void attachStream(KvStreamBuf* stream, KvDbFilerController* controller);
  // A stream without a controller (eInvalidInput without a stream): the version answers
  // dwgVersion, and database is null.
  void attachStream(KvStreamBuf* stream, KvDb::DwgVersion version, int32_t maintenance = 55);
  KvStreamBuf* stream() const { return stream_.get(); }
  void detachStream();

  // eNotApplicable: the filer records no status.
  KvResult status() const override;
  void clearStatus() override;
  KvDb::FilerKind filerKind() const override { return KvDb::kCopyFiler; }
  // The controller attached with the stream answers these (and controller()); without one, the
  // database is null and the version the one attached. They answer rather than raise
  // eNotApplicable on purpose: the proxy-graphics recorder and the data-storage writer attach a
  // version without a controller, and the fields they file ask it for their layout.
  KvDbDatabase* database() const override;
  KvDb::DwgVersion dwgVersion(int32_t* maintenanceRelease = nullptr) const override;
  // eNotApplicable: the controller comes only with the stream.
  void setController(KvDbFilerController* controller) override;

  void seek(int64_t offset, KvDb::FilerSeekOrigin origin) override;
  int64_t tell() const override;
  // What the stream holds after its position.
  uint64_t bytesLeft() override;

  bool readBool() override;
  // A signed 16-bit length n and n bytes in the system code page; a negative length raises
  // eDwgObjectImproperlyRead with the stream just behind it.
  KvString readString() override;
  void readBytes(void* buffer, uint32_t count) override;
  int8_t readInt8() override;
  uint8_t readUInt8() override;
  int16_t readInt16() override;
  int32_t readInt32() override;
  int64_t readInt64() override;
  int32_t readRawInt32() override;
  // A stored real whose exponent is all zeros (zero, subnormal) or all ones (infinite, not a
  // number) reads as +0.0, alone or as a coordinate: older writers left such values in unused
  // fields. Writing stores every value as it stands.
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
  double readThickness() override { return readDouble(); }
  KvGeVector3d readExtrusion() override { return readVector3d(); }

  void writeBool(bool value) override;
  // The length of the text's narrow form (the system code page) as int16, then those bytes.
  // A text whose narrow form exceeds 32767 bytes raises eInvalidInput rather than being cut.
  void writeString(const KvString& value) override;
  void writeBytes(const void* buffer, uint32_t count) override;
  void writeInt8(int8_t value) override;
  void writeUInt8(uint8_t value) override;
  void writeInt16(int16_t value) override;
  void writeInt32(int32_t value) override;
  void writeInt64(int64_t value) override;
  void writeRawInt32(int32_t value) override;
  void writeDouble(double value) override;
  void writeHandle(KvDbHandle value) override;
  void writeSoftOwnerRef(const KvDbObjectId& id) override;
  void writeHardOwnerRef(const KvDbObjectId& id) override;
  void writeSoftPointerRef(const KvDbObjectId& id) override;
  void writeHardPointerRef(const KvDbObjectId& id) override;
  void writePoint2d(const KvGePoint2d& value) override;
  void writePoint3d(const KvGePoint3d& value) override;
  void writeVector2d(const KvGeVector2d& value) override;
  void writeVector3d(const KvGeVector3d& value) override;
  void writeScale3d(const KvGeScale3d& value) override;
  void writeThickness(double value) override { writeDouble(value); }
  void writeExtrusion(const KvGeVector3d& value) override { writeVector3d(value); }

  bool usesSplitStreams() const override { return false; }

 protected:
  // The attached stream; eNotApplicable when none is.
  KvStreamBuf& in() const;
  uint64_t readUnsigned(int width);
  void writeUnsigned(uint64_t value, int width);

 private:
  KvStreamBufPtr stream_;
  KvDb::DwgVersion version_ = KvDb::kDwgAC1032;
  int32_t maintenance_ = 55;
};

#endif  // KV_FLAT_FILER_H

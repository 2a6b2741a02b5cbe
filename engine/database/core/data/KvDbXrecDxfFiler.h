// A DXF filer over a chain of result buffers, through which an object puts its DXF groups into
// an xrecord's data or reads them back from it. It reports itself a file filer of the version it
// is given, so that objects write the groups a drawing file of that version would hold; for the
// same reason it answers the subclass and object-end tests as a file's filer does rather than
// refusing them, and its status is always eOk.
#ifndef KV_DB_XREC_DXF_FILER_H
#define KV_DB_XREC_DXF_FILER_H

#include <cstdint>
#include <vector>

#include "KvDbDxfFiler.h"
#include "KvResBuf.h"

class KvDbXrecord;

class KvDbXrecDxfFiler : public KvDbDxfFiler {
 public:
  ~KvDbXrecDxfFiler() override;

  // A filer that writes; takeChain hands the items over.
  static KvSmartPtr<KvDbXrecDxfFiler> createForWrite(KvDbDatabase* database,
                                                      KvDb::DwgVersion version);
  // A filer that reads the items from first on; the chain must outlive the filer.
  static KvSmartPtr<KvDbXrecDxfFiler> createForRead(KvDbDatabase* database,
                                                     KvDb::DwgVersion version, KvResBuf* first);

  // A filer over the xrecord's data: it reads the items the xrecord holds, and the items written
  // through it are appended to the xrecord when the filer is destroyed (after what the xrecord
  // held). The filer keeps a reference to the xrecord, which must be open for writing when
  // anything is written.
  static KvSmartPtr<KvDbXrecDxfFiler> createOverXrecord(KvDbXrecord* xrecord,
                                                         KvDbDatabase* database,
                                                         KvDb::DwgVersion version = KvDb::kDwgAC1032);

  // The written items as one chain; null when nothing was written.
  KvResBufPtr takeChain();

  // No stream can fail under the filer, and objects ask the status after filing: it answers eOk
  // where a filer without a stream could refuse the question.
  KvResult status() const override { return eOk; }
  void clearStatus() override {}
  KvDb::FilerKind filerKind() const override { return KvDb::kFileFiler; }
  KvDbDatabase* database() const override { return database_; }
  KvDb::DwgVersion dwgVersion(int32_t* maintenanceRelease = nullptr) const override;

  bool atSubclassDataEnd() override;
  bool atEndOfObject() override;
  bool atExtendedData() override;
  bool atSubclassMarker(const KvString& className) override;
  bool atEmbeddedObjectStart() override;
  int nextGroupCode() override;
  void pushBackItem() override;

  void readString(KvString& value) override;
  bool readBool() override;
  int8_t readInt8() override;
  int16_t readInt16() override;
  int32_t readInt32() override;
  int64_t readInt64() override;
  uint8_t readUInt8() override;
  uint16_t readUInt16() override;
  uint32_t readUInt32() override;
  uint64_t readUInt64() override;
  KvDbHandle readHandle() override;
  void readObjectId(KvDbObjectId& id) override;
  double readAngle() override;
  double readDouble() override;
  void readPoint2d(KvGePoint2d& point) override;
  void readPoint3d(KvGePoint3d& point) override;
  void readVector2d(KvGeVector2d& vector) override;
  void readVector3d(KvGeVector3d& vector) override;
  void readScale3d(KvGeScale3d& scale) override;
  void readBinaryChunk(KvBinaryData& data) override;

  void writeString(int code, const KvString& value) override;
  void writeTagString(int code, const KvString& value) override;
  void writeBool(int code, bool value) override;
  void writeInt8(int code, int8_t value) override;
  void writeUInt8(int code, uint8_t value) override;
  void writeInt16(int code, int16_t value) override;
  void writeUInt16(int code, uint16_t value) override;
  void writeInt32(int code, int32_t value) override;
  void writeUInt32(int code, uint32_t value) override;
  void writeInt64(int code, int64_t value) override;
  void writeUInt64(int code, uint64_t value) override;
  void writeHandle(int code, KvDbHandle value) override;
  void writeObjectId(int code, const KvDbObjectId& id) override;
  void writeAngle(int code, double radians, int precision = -1) override;
  void writeDouble(int code, double value, int precision = -1) override;
  void writePoint2d(int code, const KvGePoint2d& point, int precision = -1) override;
  void writePoint3d(int code, const KvGePoint3d& point, int precision = -1) override;
  void writeVector2d(int code, const KvGeVector2d& vector, int precision = -1) override;
  void writeVector3d(int code, const KvGeVector3d& vector, int precision = -1) override;
  void writeScale3d(int code, const KvGeScale3d& scale, int precision = -1) override;
  void writeBinaryChunk(int code, const uint8_t* data, uint32_t length) override;

 private:
  // The item whose code was handed out last; eBadDxfSequence without one.
  const KvResBuf& current() const;
  void append(const KvResBufPtr& item);

  KvDbDatabase* database_ = nullptr;
  KvDb::DwgVersion version_ = KvDb::kDwgAC1032;
  std::vector<KvResBufPtr> items_;
  size_t next_ = 0;
  size_t current_ = SIZE_MAX;
  bool pushedBack_ = false;
  // Set for a filer over an xrecord: the items from writtenFrom_ on go to it at destruction.
  KvSmartPtr<KvDbXrecord> xrecord_;
  size_t writtenFrom_ = 0;
};

#endif  // KV_DB_XREC_DXF_FILER_H

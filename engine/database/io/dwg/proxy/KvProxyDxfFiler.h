// DXF filers over the items a proxy keeps (group codes and values in DWG bit encodings, ended by
// group code 0): one presents a proxy's data as the record of its original class or stores
// items into it, the other writes items into an outside DWG stream.
#ifndef KV_PROXY_DXF_FILER_H
#define KV_PROXY_DXF_FILER_H

#include <cstdint>
#include <vector>

#include "KvDbDxfFiler.h"
#include "KvDwgStream.h"
#include "KvProxyStuff.h"

// Items encoding: BS group code, then the value by the code's value kind (strings as DWG text;
// booleans and 8- and 16-bit integers as BS; 32-bit as BL; 64-bit as BLL; reals and angles as
// BD in radians; points, vectors and scales as three BD; handles as H; binary chunks as a BS
// length and the bytes). Object ids carry no value: they are the proxy's references in order.
//
// Reading alternates nextGroupCode with at most one value read; a read without a code handed out
// raises eBadDxfSequence. The end of the data reads as group code 0.
class KvProxyDxfFiler : public KvDbDxfFiler {
 public:
  KvResult status() const override { return eOk; }
  void clearStatus() override {}
  KvDb::FilerKind filerKind() const override { return KvDb::kFileFiler; }
  KvDbDatabase* database() const override { return database_; }
  // No controller: setting one, positions and precisions raise eNotApplicable.
  KvDbFilerController* controller() const override { return nullptr; }
  void setController(KvDbFilerController* controller) override;
  void seek(int64_t offset, int32_t origin) override;
  int64_t tell() override;
  // The whole bytes of the item data after its position; none without data.
  uint64_t bytesLeft() override { return data_ ? data_->bytesLeft() : 0; }
  int32_t precision() const override;
  void setPrecision(int32_t decimalPlaces) override;
  bool includesDefaults() const override { return false; }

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
  void writeAngle(int code, double radians, int precision = -1) override;
  void writeDouble(int code, double value, int precision = -1) override;
  void writePoint2d(int code, const KvGePoint2d& point, int precision = -1) override;
  void writePoint3d(int code, const KvGePoint3d& point, int precision = -1) override;
  void writeVector2d(int code, const KvGeVector2d& vector, int precision = -1) override;
  void writeVector3d(int code, const KvGeVector3d& vector, int precision = -1) override;
  void writeScale3d(int code, const KvGeScale3d& scale, int precision = -1) override;
  void writeBinaryChunk(int code, const uint8_t* data, uint32_t length) override;
  using KvDbDxfFiler::writeBinaryChunk;

 protected:
  enum State : int32_t { kReady = 1, kPeeked = 2, kHandedOut = 3, kWriting = 4 };

  KvProxyDxfFiler() = default;
  // Reads the next code into the current code when none is held; false at the end of the data.
  bool peek();
  void skipValue();
  void requireValue();
  void writeCode(int code);
  // The reference kind an id item's code stores: by the code's value kind, plain object
  // references counting as soft pointers.
  static uint8_t referenceKindOf(int code);

  State state_ = kReady;
  KvDbDatabase* database_ = nullptr;
  KvDwgStream* data_ = nullptr;
  KvDwgStream* strings_ = nullptr;
  std::vector<KvProxyReference>* references_ = nullptr;
  uint32_t idCount_ = 0;
  int16_t code_ = 0;
  uint64_t valuePosition_ = 0;
  bool positionInData_ = true;
  // Set once the data ends: the end reads as group code 0.
  bool atEnd_ = false;
};

// The filer over one proxy's own data.
class KvProxy2OrigDxfFiler : public KvProxyDxfFiler {
 public:
  KvProxy2OrigDxfFiler() = default;
  // The proxy data must outlive the filer's use (until finish).
  void openForRead(KvDbDatabase* database, KvProxyStuff& proxy);
  // Starts the data (and, for a format version after 2004, the separate strings) afresh.
  void openForWrite(KvDbDatabase* database, KvProxyStuff& proxy);
  // Writing: ends the items with group code 0 and sets the bit counts.
  void finish();
  // After openForRead: walks the items to their end for the loaders' format check. The first
  // rule they break, in words (a value that runs past the data, an id beyond the references,
  // data that ends without the group code 0 that closes the items, a whole byte or more after
  // it, a reference no id item names), or empty when they keep every rule.
  KvString itemsBreach();

  KvDb::DwgVersion dwgVersion(int32_t* maintenanceRelease = nullptr) const override;
  void readObjectId(KvDbObjectId& id) override;
  void writeObjectId(int code, const KvDbObjectId& id) override;

 private:
  KvProxyStuff* proxy_ = nullptr;
  KvStaticRxObject<KvDwgStream> ownData_;
  KvStaticRxObject<KvDwgR21Stream> ownStrings_;
};

// Writes items into an outside DWG stream; it reads nothing.
class KvProxy2ProxyDxfFiler : public KvProxyDxfFiler {
 public:
  KvProxy2ProxyDxfFiler() = default;
  // The stream must outlive the filer's use.
  void bindToStream(KvDwgStream& stream);
  // Ends the items with group code 0.
  void finish();

  KvDb::DwgVersion dwgVersion(int32_t* maintenanceRelease = nullptr) const override;
  void readObjectId(KvDbObjectId& id) override;
  void writeObjectId(int code, const KvDbObjectId& id) override;
};

#endif  // KV_PROXY_DXF_FILER_H

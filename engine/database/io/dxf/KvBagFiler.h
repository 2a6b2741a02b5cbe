// The DXF filer over a chain of result buffers in memory: an object's DXF filing code turns it
// into a list of its groups, or reads it back from one.
#ifndef KV_BAG_FILER_H
#define KV_BAG_FILER_H

#include <cstdint>

#include "KvDbCommonDxfFilerImpl.h"
#include "KvResBuf.h"

class KvDbObject;

// Writing appends one buffer per item, typed by its group code's value kind; reading walks the
// chain with the operations of the file filers. References stay object ids (nothing is printed or
// parsed), angles stay radians, and no stream or controller is used. Filer kind 3: objects file
// some groups only for this filer (an entity's space, a sequence end's owner in group -2).
//
// The filer is positioned on a current buffer. Position tests look at the buffer after it.
// A pending flag (set by construction and init) makes the next nextGroupCode return the current
// buffer instead of advancing, so that a chain read back starts on its record name.
class KvBagFiler : public KvDbCommonDxfFilerImpl {
  KV_RX_DECLARE_MEMBERS(KvBagFiler)

 public:
  // Through the registered class; eNotInitializedYet when it is not registered.
  static KvSmartPtr<KvBagFiler> createInstance();

  // Makes the chain the filer's (null: an empty bag), positioned on its first buffer, or on the
  // second when the first is the entity-name item (-1), with the pending flag set.
  void init(KvDbDatabase* database, KvDb::DwgVersion version, KvResBuf* chain);
  KvResBufPtr head() const { return head_; }

  KvDb::FilerKind filerKind() const override;
  KvDbDatabase* database() const override;
  KvDb::DwgVersion dwgVersion(int32_t* maintenanceRelease = nullptr) const override;
  int32_t precision() const override;
  // eNotApplicable: reals are kept as they are.
  void setPrecision(int32_t decimalPlaces) override;
  bool includesDefaults() const override;
  uint64_t lineCount() const override;

  // Origin 0 with an offset of 0 or more: that many buffers after the head (no current buffer
  // past the end). Origin 2 with offset 0: the last buffer (eNullObjectPointer for an empty
  // bag), pending flag cleared. Origin 1, a negative offset from the start and a non-zero one
  // from the end raise eInvalidInput; a larger origin does nothing.
  void seek(int64_t offset, int32_t origin) override;
  // The current buffer's index from the head; the chain's length without a current buffer.
  int64_t tell() override;

  bool atSubclassDataEnd() override;
  bool atEndOfObject() override;
  bool atExtendedData() override;
  bool atSubclassMarker(const KvString& className) override;
  bool atEmbeddedObjectStart() override;
  // The current buffer's code after advancing (-9999 at the end).
  int nextGroupCode() override;
  // Advances as nextGroupCode does and hands out the buffer itself, not a copy.
  KvResBufPtr readResBuf() override;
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

  // Each appends a buffer after the current one (dropping whatever followed it) and makes it
  // current. A value the code's kind cannot hold raises the buffer's error; the chain is then
  // unchanged.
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
  // A copy of the buffer; clears the pending flag.
  void writeResBuf(const KvResBuf& value) override;
  // Appends the -3 item that starts extended data.
  void writeXDataStart() override;

 protected:
  KvBagFiler() = default;

  int currentCode() const override;
  KvDbHandle referenceValue() override;

 private:
  void append(KvResBuf* buffer);
  // The current buffer; eInvalidResBuf without one.
  const KvResBuf& item() const;
  KvResBufPtr following() const { return current_ ? current_->nextInChain() : KvResBufPtr(); }
  void moveTo(const KvResBufPtr& buffer);

  KvResBufPtr head_;
  KvResBufPtr current_;
  KvDbDatabase* database_ = nullptr;
  bool pending_ = true;
};

// The object as a chain of its DXF groups: (-1, its id), (0, its record name), the groups it
// writes through a bag filer and, when applications is not empty, -3 followed by the extended
// data of the applications it names: one application name, or a wildcard pattern matched
// against each application's name. The object must be open for read.
KvResBufPtr kvdbObjectToResBufChain(const KvDbObject* object, const KvString& applications);

#endif  // KV_BAG_FILER_H

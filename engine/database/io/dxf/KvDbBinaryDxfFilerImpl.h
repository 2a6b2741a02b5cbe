// DXF items as bytes: the binary DXF encoding.
#ifndef KV_DB_BINARY_DXF_FILER_IMPL_H
#define KV_DB_BINARY_DXF_FILER_IMPL_H

#include <cstdint>
#include <string>

#include "KvDbCommonDxfFilerImpl.h"
#include "KvGePoint3d.h"

// Reads and writes binary DXF. All numbers are little-endian, reals 8-byte doubles (angles in
// degrees), text NUL-terminated (UTF-8 from version 26, the drawing's code page before),
// references hexadecimal text, binary data one length byte and at most 127 bytes per item.
// Group codes are one byte (255 escapes a 16-bit code) up to version 18, 16 bits after.
//
// Every item is decoded whole by nextGroupCode; a typed read that the item's kind cannot give
// raises eInvalidResBuf. pushBackItem moves the stream back to the item's start.
class KvDbBinaryDxfFilerImpl : public KvDbCommonDxfFilerImpl {
  KV_RX_DECLARE_MEMBERS(KvDbBinaryDxfFilerImpl)

 public:
  // Raises eNotInitializedYet when the class is not registered.
  static KvSmartPtr<KvDbBinaryDxfFilerImpl> createInstance();

  // Whether the bytes begin with the binary sentinel (its 18 characters in any case).
  static bool startsWithSentinel(const uint8_t* bytes, size_t length);
  // Writes the 22-byte sentinel; the first item follows it.
  void writeSentinel();
  // Reads the sentinel from the stream's position (eBadDxfFile when it is not there) and fixes
  // the width of group codes from the two bytes after it: the first item is code 0, so two
  // zero bytes mean 16-bit codes. Leaves the stream at the first item.
  void startReading();
  // 1 or 2 bytes; 0 until startReading, when the width follows from the file version.
  int groupCodeWidth() const { return width_; }

  int32_t precision() const override { return -1; }
  void setPrecision(int32_t) override {}

  bool atSubclassDataEnd() override;
  bool atEndOfObject() override;
  bool atExtendedData() override;
  bool atSubclassMarker(const KvString& className) override;
  bool atEmbeddedObjectStart() override;
  int nextGroupCode() override;
  void pushBackItem() override;

  void readString(KvString& value) override;
  bool plainTextValue(std::string_view& bytes) const override;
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
  KvDbBinaryDxfFilerImpl() = default;
  friend class KvRxObjectImpl<KvDbBinaryDxfFilerImpl>;

  int currentCode() const override { return code_; }
  KvDbHandle referenceValue() override { return readHandle(); }

 public:
  KvString itemPlace() const override;

 private:
  int16_t readCode(KvDxfStreamReader& in);
  double readRaw64(KvDxfStreamReader& in);
  int64_t integerValue() const;
  double realValue() const;
  bool isR12() const { return version_ <= KvDb::kDwgAC1009; }
  // Point coordinates of Release 12 files are items of their own.
  bool takeCoordinate(int code, double& value);

  void appendCode(int code);
  void appendText(int code, const KvString& text);
  void appendDouble(double value);
  template <class T>
  void appendLittleEndian(T value);
  void writeRealItem(int code, double value);

  uint64_t start_ = 0;
  int16_t code_ = 0;
  KvDb::DxfValueKind kind_ = KvDb::kNone;
  int width_ = 0;
  int64_t integer_ = 0;
  double real_ = 0.0;
  KvGePoint3d point_;
  KvDbHandle handle_;
  std::string text_;
  std::string bytes_;
  std::string narrow_;
  KvArray<char> utf8_;
};

#endif  // KV_DB_BINARY_DXF_FILER_IMPL_H

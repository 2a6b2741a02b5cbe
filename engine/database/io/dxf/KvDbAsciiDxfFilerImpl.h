// DXF items as text: a group code line and a value line each, lines ending in CR LF.
#ifndef KV_DB_ASCII_DXF_FILER_IMPL_H
#define KV_DB_ASCII_DXF_FILER_IMPL_H

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "KvAnsiString.h"
#include "KvDbCommonDxfFilerImpl.h"
#include "KvDoubleConversion.h"

// Reads and writes ASCII DXF. Reals are printed with the filer's precision (16 decimal places
// unless set), text is in the drawing's code page before version 26 and UTF-8 from then on,
// control characters and carets travel as caret escapes, binary data as hexadecimal lines.
//
// Reading keeps at most one item read ahead (position tests and point readers look ahead); the
// next nextGroupCode returns it. Bad group code lines raise eInvalidGroupCode, a value line
// longer than its limit or invalid UTF-8 text eBadDxfFile, the end of the stream where a line
// must start eEndOfFile. Numbers that do not parse read as 0 or their parsed prefix.
class KvDbAsciiDxfFilerImpl : public KvDbCommonDxfFilerImpl {
  KV_RX_DECLARE_MEMBERS(KvDbAsciiDxfFilerImpl)

 public:
  // Raises eNotInitializedYet when the class is not registered.
  static KvSmartPtr<KvDbAsciiDxfFilerImpl> createInstance();

  void seek(int64_t offset, int32_t origin) override;
  int32_t precision() const override { return precision_; }
  // Raises eInvalidInput for a negative count.
  void setPrecision(int32_t decimalPlaces) override;
  uint64_t lineCount() const override { return lineCount_; }
  void setLineCount(uint64_t count) override { lineCount_ = count; }
  KvString itemPlace() const override;
  KvString itemCodeText() const override;

  bool atSubclassDataEnd() override;
  bool atEndOfObject() override;
  bool atExtendedData() override;
  bool atSubclassMarker(const KvString& className) override;
  bool atEmbeddedObjectStart() override;
  int nextGroupCode() override;
  void pushBackItem() override { pending_ = true; }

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
  // The value as narrow text, unescaped; from version 26 text with non-ASCII bytes is decoded
  // from UTF-8 and brought into the drawing's code page.
  void readAnsiString(KvAnsiString& value);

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
  // Narrow text, escaped but not converted.
  void writeAnsiString(int code, const KvAnsiString& value);

 protected:
  KvDbAsciiDxfFilerImpl();
  friend class KvRxObjectImpl<KvDbAsciiDxfFilerImpl>;

  int currentCode() const override { return code_; }
  KvDbHandle referenceValue() override;
  // No item is pending and no byte of the stream is left.
  bool atStreamEnd();

 private:
  void readItem();
  [[gnu::noinline]] void readItemInFull();
  // The value line after the code line read, where takeShortLine does not take it.
  [[gnu::noinline]] void readValueLine(KvDxfStreamReader& in);
  int peekCode();
  // Reads the next item when it has the given code (consumed) and answers true; otherwise the
  // item stays pending. False also at the end of the stream.
  bool takeNext(int code);
  double valueAsDouble() const;
  int64_t valueAsInteger() const;
  bool valueIs(const KvString& text);
  KvString decodeValue() const;

  void beginItem(int code);
  void endItem();
  void appendCodeLine(int code);
  [[gnu::noinline]] void appendOtherCodeLine(int code);
  void appendRealItem(int code, double value, int precision);
  [[gnu::noinline]] void appendOtherRealItem(int code, double value, int precision);
  void appendVectorItem(int code, double value);
  enum RealForm { kZero, kExponent, kFixed };
  [[gnu::always_inline]] RealForm realForm(double value, int precision, double* rounded,
                                           int* places) const;
  void appendReal(double value, int precision);
  [[gnu::noinline]] void appendExponentForm(double value, int precision);
  // The reals kvrxTrimmedFixedText does not serve.
  [[gnu::noinline]] void appendFixed(double value, int places);
  void appendFixedDigits(uint64_t integer, int decpt, bool negative, size_t places);
  void appendVectorComponent(double value);
  void appendEscaped(const char* bytes, size_t length, KvCodePage codePage);
  void appendEncoded(int code, const KvString& text);
  void writeRealItem(int code, double value, int precision);

  bool pending_ = false;
  int16_t code_ = 0;
  uint64_t lineCount_ = 0;
  // The line of the last group code read, and what it held when it was no code.
  uint64_t codeLineNumber_ = 0;
  bool codeUnread_ = false;
  std::string badCodeLine_;
  int32_t precision_ = 16;
  double zeroTolerance_ = 5e-17;
  std::string codeLine_;
  // The value of the item read: in the reader's block while it lies whole there, else in
  // valueStore_. Valid until the next item is read.
  std::string_view value_;
  std::string valueStore_;
  std::string narrow_;
  KvArray<char> utf8_;
  KvDigitBuffer digits_;
};

#endif  // KV_DB_ASCII_DXF_FILER_IMPL_H

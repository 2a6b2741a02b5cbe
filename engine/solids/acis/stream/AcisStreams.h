// The token streams of solid-model documents: SAT text (blank-separated tokens) and SAB binary
// (one tag byte in front of every token), read from a byte range and written into a byte string.
// Record code only calls these operations; it never sees the encoding.
#ifndef ACIS_STREAMS_H
#define ACIS_STREAMS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace ACIS {

// The one exception of the solid-model document. Codes: 1 cannot create, 2 malformed input,
// 3 word not recognised, 5 data not supported, 6 unresolved or missing, 10 cannot be written in
// the requested version, 11 the consistency check failed, 13 wrong record class, 14 word too long.
class ABException {
 public:
  explicit ABException(int32_t code, std::string message = {})
      : code_(code), message_(std::move(message)) {}
  int32_t code() const { return code_; }
  const std::string& message() const { return message_; }

 private:
  int32_t code_;
  std::string message_;
};

// The object a creator makes for a read: an allocation that fails is code 1, which every creator
// answers with, so that the read that asked goes on as for any other object it cannot make.
template <class Kind, class... Args>
std::unique_ptr<Kind> createObject(Args&&... args) {
  try {
    return std::make_unique<Kind>(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    throw ABException(1, "out of memory");
  }
}

// The end of a history section, in both encodings.
inline constexpr char kHistoryEndMarker[] = "End-of-ACIS-History-Section";

// SAB tags.
enum SabTag : uint8_t {
  kTagInt32 = 4,
  kTagDouble = 6,
  kTagString8 = 7,
  kTagString16 = 8,
  kTagString32 = 9,
  kTagTrue = 10,
  kTagFalse = 11,
  kTagPointer = 12,
  kTagIdentLast = 13,
  kTagIdentMore = 14,
  kTagSubtypeStart = 15,
  kTagSubtypeEnd = 16,
  kTagRecordEnd = 17,
  kTagTextBlock = 18,
  kTagPosition = 19,
  kTagVector = 20,
  kTagEnum = 21,
  kTagPair = 22,
  kTagInt64 = 23,
};

// A token that no record class interpreted, kept as its kind (the SAB tag it has or would have)
// and its text. Kinds 15 and 16 stand for the brackets of a subtype kept among the tokens.
struct RawToken {
  int32_t kind = 0;
  std::string text;
};

struct RawTokenList {
  int32_t stop = kTagRecordEnd;  // why reading stopped: 15 a subtype follows, 17 the record end
  std::vector<RawToken> tokens;
};

// The two words of a logical field; reading also accepts "1"/"0" and, for the v-direction
// words, "reverse"/"forward".
struct LogicalWords {
  const char* trueWord;
  const char* falseWord;
  bool acceptsDirection = false;
};
extern const LogicalWords kLogical10;
extern const LogicalWords kLogicalTF;
extern const LogicalWords kLogicalFiniteInterval;

// An enumeration table: (word, value) pairs sorted by value.
struct EnumEntry {
  const char* word;
  int32_t value;
};
struct EnumTable {
  const EnumEntry* entries;
  int32_t count;
};

// The value of an enumeration word: a word of the table (any case), or the decimal number of
// an entry. Code 2 for a number outside the table, code 3 for any other word.
int32_t parseEnumWord(const EnumTable& table, const std::string& word);

struct Interval {
  double lower = 0.0, upper = 0.0;
  bool boundedBelow = false, boundedAbove = false;
};

struct TransformData {
  double axes[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};  // x, y, z axis, translation
  double scale = 1.0;
  bool rotate = false, reflect = false, shear = false;
};

// The text of a double in the 17-digit general form ("%.17g", locale-free).
std::string formatDouble17(double value);
// Parses a decimal double with the runtime's locale-free parser; any exponent width.
double parseDouble(const std::string& text);
bool equalsNoCase(const std::string& a, const char* b);
std::string toLower(std::string text);

// Reads tokens from a byte range that outlives the stream. Reading past the end raises
// KvError(eEndOfFile); malformed tokens raise ABException.
class AUXStreamIn {
 public:
  AUXStreamIn(const uint8_t* data, size_t size, int32_t version);
  virtual ~AUXStreamIn() = default;

  bool binary() const { return binary_; }
  int32_t version() const { return version_; }
  void setVersion(int32_t version) { version_ = version; }
  uint8_t optionByte = 1;
  size_t position() const { return pos_; }
  void seek(size_t position) { pos_ = position; }
  // Moves by offset from the start (origin 0), the current position (1) or the end (2).
  // KvError(eEndOfFile) for a place outside the input, eInvalidInput for another origin.
  void seek(int64_t offset, int32_t origin);
  // The history section's end marker, compared byte by byte: code 2 at the first difference.
  void readHistoryEnd();
  // A place in the input to come back to, with the text block a binary stream was in.
  struct Mark {
    size_t position;
    size_t blockEnd;
  };
  Mark mark() const { return {pos_, blockEnd_}; }
  void restore(const Mark& m) {
    pos_ = m.position;
    blockEnd_ = m.blockEnd;
  }
  size_t remaining() const { return size_ - pos_; }

  virtual int32_t readInt32() = 0;
  virtual int64_t readInt64() = 0;
  virtual int64_t readInt64Split() = 0;
  virtual double readDouble() = 0;
  virtual void readPosition(double out[3]) = 0;
  void readVector(double out[3]) { readPosition(out); }
  virtual void readDoublePair(double out[2]) = 0;
  virtual std::string readString() = 0;
  virtual std::string readIdentifier() = 0;
  virtual int32_t readPointer() = 0;
  virtual bool readLogical(const LogicalWords& words) = 0;
  virtual int32_t readEnum(const EnumTable& table) = 0;
  // As readEnum, except that a text word naming no entry (code 3) gives the fallback; a number
  // outside the table still throws code 2. Binary values are taken as they stand.
  int32_t readEnumWithDefault(const EnumTable& table, int32_t fallback);
  // Gives up on a subtype whose body this reader cannot interpret: always code 3. A binary
  // stream first skips to the subtype's end tag and leaves it for readSubtypeEnd.
  virtual void skipUnsupportedSubtype() = 0;
  virtual void readSubtypeStart() = 0;
  virtual void readSubtypeEnd() = 0;
  // The "-N" in front of a text record, or -1; binary streams have none.
  virtual int32_t readRecordNumber() = 0;
  // Tokens up to the record end or the next subtype start, the stopper left in the input.
  virtual void readRawTokens(RawTokenList& list) = 0;
  virtual void skipToRecordEnd() = 0;
  // Whether the next token opens a subtype (SAT "{", SAB tag 15), without consuming it.
  virtual bool atSubtypeStart() = 0;
  // Whether the next token is an identifier in tag form (SAB tags 13 and 14), which inside a
  // subtype is a word of its content rather than the start of the next record.
  virtual bool atIdentifier() { return false; }
  virtual void readHeaderCounts(int32_t out[4]) = 0;
  Interval readInterval();
  TransformData readTransform(const LogicalWords words[3]);

 protected:
  // Text scanning, shared by SAT files and the text blocks of SAB files.
  uint8_t take();
  uint8_t peekByte();
  void skipBlanks();
  std::string textToken(size_t limit);
  int32_t textInt32();
  int64_t textInt64();
  double textDouble();
  std::string textWord(size_t limit);
  std::string satString();
  bool satLogical(const LogicalWords& words);
  int32_t satEnum(const EnumTable& table);

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  int32_t version_;
  bool binary_ = false;
  size_t blockEnd_ = 0;  // end of the text block a binary stream is in
};

// A count read from the stream that sizes something of at least perItem bytes each: code 2
// when it is negative or more than the input still holds.
int32_t readCount(AUXStreamIn& in, size_t perItem);

class AUXStreamInTextKV : public AUXStreamIn {
 public:
  AUXStreamInTextKV(const uint8_t* data, size_t size, int32_t version = 400);
  int32_t readInt32() override;
  int64_t readInt64() override;
  int64_t readInt64Split() override;
  double readDouble() override;
  void readPosition(double out[3]) override;
  void readDoublePair(double out[2]) override;
  std::string readString() override;
  std::string readIdentifier() override;
  int32_t readPointer() override;
  bool readLogical(const LogicalWords& words) override;
  int32_t readEnum(const EnumTable& table) override;
  void skipUnsupportedSubtype() override;
  void readSubtypeStart() override;
  void readSubtypeEnd() override;
  int32_t readRecordNumber() override;
  void readRawTokens(RawTokenList& list) override;
  void skipToRecordEnd() override;
  bool atSubtypeStart() override;
  void readHeaderCounts(int32_t out[4]) override;
};

class AUXStreamInBinaryKV : public AUXStreamIn {
 public:
  AUXStreamInBinaryKV(const uint8_t* data, size_t size);
  int32_t readInt32() override;
  int64_t readInt64() override;
  int64_t readInt64Split() override;
  double readDouble() override;
  void readPosition(double out[3]) override;
  void readDoublePair(double out[2]) override;
  std::string readString() override;
  std::string readIdentifier() override;
  int32_t readPointer() override;
  bool readLogical(const LogicalWords& words) override;
  int32_t readEnum(const EnumTable& table) override;
  void skipUnsupportedSubtype() override;
  void readSubtypeStart() override;
  void readSubtypeEnd() override;
  int32_t readRecordNumber() override { return -1; }
  void readRawTokens(RawTokenList& list) override;
  void skipToRecordEnd() override;
  bool atSubtypeStart() override;
  bool atIdentifier() override;
  void readHeaderCounts(int32_t out[4]) override;

 private:
  bool inBlock();
  // Opens a text block when the tag is 18; false (tag consumed) otherwise.
  bool openBlock(uint8_t tag);
  uint32_t binUInt32();
  double binDouble();
};

// Where a binary token writer puts its values. Multi-byte values are little-endian.
class AUXStreamBufKVOut {
 public:
  virtual ~AUXStreamBufKVOut() = default;
  virtual size_t position() const = 0;
  virtual void writeBytes(const char* bytes, size_t count) = 0;
  virtual void writeInt32(uint32_t value) = 0;
  virtual void writeByte(uint8_t value) = 0;
  virtual void writeUInt16(uint16_t value) = 0;
  // Non-finite values are written as 0.0.
  virtual void writeDouble(double value) = 0;
  virtual void writeInt64(uint64_t value) = 0;
  // Whether the sink compares values rather than keeps bytes: a binary writer then writes
  // what it would put in a text block as binary tokens, so that their doubles compare within
  // the tolerance too.
  virtual bool comparesValues() const { return false; }
};

// Appends to a byte string that outlives the adapter.
class AUXStreamBufKVOutImpl : public AUXStreamBufKVOut {
 public:
  explicit AUXStreamBufKVOutImpl(std::string& bytes) : bytes_(bytes) {}
  std::string& bytes() { return bytes_; }
  size_t position() const override { return bytes_.size(); }
  void writeBytes(const char* bytes, size_t count) override { bytes_.append(bytes, count); }
  void writeInt32(uint32_t value) override;
  void writeByte(uint8_t value) override { bytes_.push_back(char(value)); }
  void writeUInt16(uint16_t value) override;
  void writeDouble(double value) override;
  void writeInt64(uint64_t value) override;

 private:
  std::string& bytes_;
};

// Records every value with a marker in front (n >= 0 for n raw bytes, -1 int32, -2 uint16,
// -3 byte, -4 double, -5 int64), so that two documents written through binary writers over
// two of these compare value by value, doubles within a tolerance.
class CompareStream : public AUXStreamBufKVOutImpl {
 public:
  CompareStream() : AUXStreamBufKVOutImpl(recording_) {}
  void writeBytes(const char* bytes, size_t count) override;
  void writeInt32(uint32_t value) override;
  void writeByte(uint8_t value) override;
  void writeUInt16(uint16_t value) override;
  void writeDouble(double value) override;
  void writeInt64(uint64_t value) override;
  bool comparesValues() const override { return true; }
  const std::string& recording() const { return recording_; }
  // Whether both recordings hold the same values in the same order: doubles whose difference
  // lies within the tolerance, everything else exactly. Damaged recordings compare unequal.
  bool isEqualTo(const CompareStream& other, double tolerance) const;

 private:
  void marker(int32_t value);
  std::string recording_;
};

// Writes tokens into a byte string owned by the caller.
class AUXStreamOut {
 public:
  AUXStreamOut(std::string& out, int32_t version, double tolerance);
  virtual ~AUXStreamOut() = default;

  bool binary() const { return binary_; }
  int32_t version() const { return version_; }
  double tolerance() const { return tolerance_; }
  uint8_t optionByte = 1;
  // Whether values go out in their text form: always for SAT, while a text block is open for
  // SAB.
  virtual bool writesText() const = 0;
  // Bytes written so far (an open text block's not yet among them).
  virtual size_t position() const = 0;
  // Output is appended and never rewritten, so the only place a writer moves to is where it
  // stands (origins as for the reader); any other raises KvError(eNotApplicable), rather than
  // dropping or overwriting bytes already written.
  void seek(int64_t offset, int32_t origin);

  virtual void writeInt32(int32_t value) = 0;
  virtual void writeInt64Split(int64_t value) = 0;
  virtual void writeDouble(double value) = 0;
  virtual void writePosition(const double value[3]) = 0;
  virtual void writeVector(const double value[3]) = 0;
  virtual void writeDoublePair(const double value[2]) = 0;
  virtual void writeString(const std::string& text) = 0;
  virtual void writeIdentifier(const std::string& text) = 0;
  virtual void writeWord(const std::string& word) = 0;
  virtual void writePointer(int32_t index) = 0;
  virtual void writeLogical(const LogicalWords& words, bool value) = 0;
  virtual void writeEnum(const EnumTable& table, int32_t value) = 0;
  // An enumeration known only by its text and number (raw tokens).
  virtual void writeEnumText(const std::string& text, int32_t value) = 0;
  virtual void writeSubtypeStart() = 0;
  virtual void writeSubtypeEnd() = 0;
  virtual void writeRecordNumber(int32_t number) = 0;
  virtual void writeRecordEnd() = 0;
  virtual void newLine() = 0;
  virtual void writeHeaderCounts(int32_t version, int32_t records, int32_t bodies) = 0;
  virtual void beginTextBlock() {}
  virtual void endTextBlock() {}
  void writeInterval(const Interval& interval);
  void writeTransform(const TransformData& transform, const LogicalWords words[3]);
  void writeRawTokens(const RawTokenList& list);

  static int32_t fourthHeaderInteger(int32_t version);

 protected:
  std::string& out_;
  int32_t version_;
  double tolerance_;
  bool binary_ = false;
};

class AUXStreamOutTextKV : public AUXStreamOut {
 public:
  AUXStreamOutTextKV(std::string& out, int32_t version, double tolerance);
  bool writesText() const override { return true; }
  size_t position() const override { return out_.size(); }
  void writeInt32(int32_t value) override;
  void writeInt64Split(int64_t value) override;
  void writeDouble(double value) override;
  void writePosition(const double value[3]) override;
  void writeVector(const double value[3]) override { writePosition(value); }
  void writeDoublePair(const double value[2]) override;
  void writeString(const std::string& text) override;
  void writeIdentifier(const std::string& text) override;
  void writeWord(const std::string& word) override;
  void writePointer(int32_t index) override;
  void writeLogical(const LogicalWords& words, bool value) override;
  void writeEnum(const EnumTable& table, int32_t value) override;
  void writeEnumText(const std::string& text, int32_t value) override;
  void writeSubtypeStart() override;
  void writeSubtypeEnd() override;
  void writeRecordNumber(int32_t number) override;
  void writeRecordEnd() override;
  void newLine() override;
  void writeHeaderCounts(int32_t version, int32_t records, int32_t bodies) override;

 private:
  int32_t indent_ = 0;
};

class AUXStreamOutBinaryKV : public AUXStreamOut {
 public:
  AUXStreamOutBinaryKV(std::string& out, int32_t version, double tolerance);
  // Writes through the adapter, which must outlive the writer.
  AUXStreamOutBinaryKV(AUXStreamBufKVOutImpl& sink, int32_t version, double tolerance);
  ~AUXStreamOutBinaryKV() override;
  bool writesText() const override { return bool(blockWriter_); }
  size_t position() const override { return sink_->position(); }
  void writeInt32(int32_t value) override;
  void writeInt64Split(int64_t value) override;
  void writeDouble(double value) override;
  void writePosition(const double value[3]) override;
  void writeVector(const double value[3]) override;
  void writeDoublePair(const double value[2]) override;
  void writeString(const std::string& text) override;
  void writeIdentifier(const std::string& text) override;
  void writeWord(const std::string& word) override;
  void writePointer(int32_t index) override;
  void writeLogical(const LogicalWords& words, bool value) override;
  void writeEnum(const EnumTable& table, int32_t value) override;
  void writeEnumText(const std::string& text, int32_t value) override;
  void writeSubtypeStart() override;
  void writeSubtypeEnd() override;
  void writeRecordNumber(int32_t) override {}
  void writeRecordEnd() override;
  void newLine() override;
  void writeHeaderCounts(int32_t version, int32_t records, int32_t bodies) override;
  void beginTextBlock() override;
  void endTextBlock() override;

 private:
  void putByte(uint8_t b) { sink_->writeByte(b); }
  void putUInt32(uint32_t v) { sink_->writeInt32(v); }
  void putDouble(double v) { sink_->writeDouble(v); }
  void putText(const std::string& text, size_t count) { sink_->writeBytes(text.data(), count); }
  std::unique_ptr<AUXStreamBufKVOutImpl> ownSink_;
  AUXStreamBufKVOutImpl* sink_;
  std::string blockBuffer_;
  std::unique_ptr<AUXStreamOutTextKV> blockWriter_;
};

}  // namespace ACIS

#endif  // ACIS_STREAMS_H

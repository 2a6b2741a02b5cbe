// The bit-coded DWG filer: a cursor over a byte array that packs values into bit fields the way
// DWG files of Release 13 and later store object data. Used directly for in-memory copies of
// objects and as the base of the per-object file streams.
#ifndef KV_DWG_STREAM_H
#define KV_DWG_STREAM_H

#include <cstdint>
#include <cstring>
#include <vector>

#include "KvArray.h"
#include "KvBitData.h"
#include "KvDbDwgCompactFields.h"
#include "KvDbDwgFiler.h"
#include "KvRuntimeTypes.h"

// Stored forms: B bit, BB two bits, 3B three bits, RC/RS/RL raw 8/16/32-bit little-endian,
// RD raw IEEE double, BS/BL/BLL/BD bit-coded short/long/long long/double, DD double against a
// default, H handle, T text. Bit position p is bit 7 - (p mod 8) of byte p div 8.
//
// Reads check that the bits of the whole value lie before the end of data; when they do not,
// or the data holds a code no writer produces, they raise KvError_DwgObjectImproperlyRead and
// the position stays where the value starts.
//
// The stream never owns the array it writes into: the caller keeps it alive and does not copy
// or change it between attachForWrite and finishWrite. A stream attached for reading shares
// the caller's buffer, so the bytes stay valid while it reads.
class KvDwgStream : public KvDbDwgFiler, public KvDbDwgCompactFields {
 public:
  KV_RX_DECLARE_MEMBERS(KvDwgStream)

  KvDwgStream() = default;
  KvDwgStream(const KvDwgStream&) = delete;
  KvDwgStream& operator=(const KvDwgStream&) = delete;
  ~KvDwgStream() override = default;

  // A copy stream has no status, controller or database: those raise eNotApplicable or answer
  // none. Its version is the newest the engine writes. T text is decoded in the code page of
  // the database when a derived stream has one.
  KvResult status() const override;
  void clearStatus() override;
  KvDb::FilerKind filerKind() const override;
  KvDb::DwgVersion dwgVersion(int32_t* maintenanceRelease = nullptr) const override;
  void setController(KvDbFilerController* controller) override;
  KvDbFilerController* controller() const override;
  KvDbDatabase* database() const override;

  // Bytes an array read by a stream may hold past its length, capacity the reads find and use:
  // with them a value near the end of a record is loaded as one word like any other, where
  // otherwise its bytes would be gathered one by one. Their contents never matter.
  static constexpr int32_t kReadSlack = 16;

  // Positions in bits; a target outside 0 to the end of data raises eOutOfRange.
  void seek(int64_t offset, KvDb::FilerSeekOrigin origin) final;
  int64_t tell() const final { return int64_t(pos_); }
  // Whole bytes between the position and the end of data.
  uint64_t bytesLeft() final { return pos_ < end_ ? (end_ - pos_) / 8 : 0; }

  bool readBool() final { return readB(); }
  KvString readString() override;
  void readBytes(void* buffer, uint32_t count) final;
  int8_t readInt8() final { return int8_t(readRC()); }
  uint8_t readUInt8() final { return readRC(); }
  int16_t readInt16() final { return readBS(); }
  int32_t readInt32() final { return readBL(); }
  int64_t readInt64() final { return readBLL(); }
  int32_t readRawInt32() final { return int32_t(readRL()); }
  double readDouble() final { return readBD(); }
  KvDbHandle readHandle() final {
    uint8_t code;
    return readH(code);
  }
  void readSoftOwnerRef(KvDbObjectId& id) override;
  void readHardOwnerRef(KvDbObjectId& id) override;
  void readSoftPointerRef(KvDbObjectId& id) override;
  void readHardPointerRef(KvDbObjectId& id) override;
  KvGePoint2d readPoint2d() final;
  KvGePoint3d readPoint3d() final;
  KvGeVector2d readVector2d() final;
  KvGeVector3d readVector3d() final;
  KvGeScale3d readScale3d() final;
  double readThickness() final;
  KvGeVector3d readExtrusion() final;

  void writeBool(bool value) final { writeB(value); }
  void writeString(const KvString& value) override;
  void writeBytes(const void* buffer, uint32_t count) final;
  void writeInt8(int8_t value) final { writeRC(uint8_t(value)); }
  void writeUInt8(uint8_t value) final { writeRC(value); }
  void writeInt16(int16_t value) final { writeBS(value); }
  void writeInt32(int32_t value) final { writeBL(value); }
  void writeInt64(int64_t value) final { writeBLL(value); }
  void writeRawInt32(int32_t value) final { writeRL(uint32_t(value)); }
  void writeDouble(double value) final { writeBD(value); }
  void writeHandle(KvDbHandle value) final { writeH(0, value); }
  void writeSoftOwnerRef(const KvDbObjectId& id) override;
  void writeHardOwnerRef(const KvDbObjectId& id) override;
  void writeSoftPointerRef(const KvDbObjectId& id) override;
  void writeHardPointerRef(const KvDbObjectId& id) override;
  void writePoint2d(const KvGePoint2d& value) final;
  void writePoint3d(const KvGePoint3d& value) final;
  void writeVector2d(const KvGeVector2d& value) final;
  void writeVector3d(const KvGeVector3d& value) final;
  void writeScale3d(const KvGeScale3d& value) final;
  void writeThickness(double value) final;
  void writeExtrusion(const KvGeVector3d& value) final;

  // Attaching. Reading: the end of data is the bit array's count, but never more than its bytes
  // hold. Writing: an empty array is first given 4096 bytes and then doubles; a non-empty one is
  // overwritten from its start.
  void attachForRead(const KvBitData& data);
  void attachArrayForRead(const KvArray<uint8_t>& bytes);
  // Reads the bytes another stream holds, with no share of its own in them: for a part of a
  // record (its handles, its strings) beside the stream that holds the record. The holder keeps
  // the bytes; this stream is attached again with it, before the holder lets them go.
  void attachPartForRead(const KvDwgStream& holder);
  virtual void attachForWrite(KvArray<uint8_t>& bytes);
  // Trims the written array to ceil(bitPosition / 8) bytes and lets go of it; afterwards the
  // stream is detached. Does nothing when the stream is not writing.
  virtual void finishWrite();
  // Lets go of the written array as it stands, bytes past the position kept. For a part whose
  // bits the caller takes by count: the next record written into the same array then finds its
  // room there instead of growing it again from the trimmed length. Only for a writing stream:
  // unlike finishWrite it would detach a reading one too.
  void detachKeepingLength() { detach(); }

  uint64_t bitPosition() const { return pos_; }
  uint64_t endOfData() const { return end_; }
  // A count within the attached array's bits becomes the end of data (the position follows
  // when it lay beyond); a larger one is ignored. Returns the array's length in bits.
  uint64_t trySetEndOfData(uint64_t bitCount);

  // The copy form of a reference: BB kind, then the id's in-memory value as 8 raw bytes. Only
  // data written by a copy stream of the same run may be read this way.
  virtual KvDb::ReferenceKind readIdRef(KvDbObjectId& id);
  void writeIdRef(const KvDbObjectId& id, KvDb::ReferenceKind kind);
  // A soft pointer to the target, counted from the base's handle where the stream stores
  // references as handles (the object streams of DWG files, for the links of an entity chain);
  // here, where references are ids, a plain soft pointer.
  virtual void writeRelativeHandle(const KvDbObjectId& base, const KvDbObjectId& target);

  KvDbDwgCompactFields* compactFields() final { return this; }
  KvDwgStream* bitStream() final { return this; }
  double readRawDouble() final { return readRD(); }
  void writeRawDouble(double value) final { writeRD(value); }

  // Every bit from the position to the end of data, and their count.
  uint64_t readRemainingBits(KvBitData& out);
  // Appends the valid bits of a bit array; returns their count. A count beyond the array's
  // bytes raises eInvalidInput.
  uint64_t writeBits(const KvBitData& bits);

  // DD: a double stored as the bytes in which it differs from a default.
  double readDoubleWithDefault(double defaultValue) final;
  void writeDoubleWithDefault(double defaultValue, double value) final;
  KvGePoint3d readPoint3dWithDefaults(const KvGePoint3d& defaults) final;
  void writePoint3dWithDefaults(const KvGePoint3d& defaults, const KvGePoint3d& value) final;
  // A line's end points, the end's coordinates stored against the start's.
  void readLineEndpoints(KvGePoint3d& start, KvGePoint3d& end) final;
  void writeLineEndpoints(const KvGePoint3d& start, const KvGePoint3d& end) final;

  // H with its reference code (0-15) in the high nibble of the first byte.
  KvDbHandle readHandleRef(uint8_t& code) { return readH(code); }
  void writeHandleRef(uint8_t code, KvDbHandle handle) { writeH(code, handle); }

  // The stored forms, for the file streams and readers that know their layout.
  bool readB() {
    need(1);
    // The bit lies in the byte of the position, which is inside the data.
    const bool bit = (rdata_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1;
    ++pos_;
    return bit;
  }
  uint32_t readBB() {
    need(2);
    return uint32_t(takeBits(2));
  }
  uint32_t read3B() {
    need(3);
    return uint32_t(takeBits(3));
  }
  uint8_t readRC() {
    need(8);
    return uint8_t(takeBits(8));
  }
  uint16_t readRS() {
    need(16);
    return __builtin_bswap16(uint16_t(takeBits(16)));
  }
  uint32_t readRL() {
    need(32);
    return __builtin_bswap32(uint32_t(takeBits(32)));
  }
  double readRD() {
    need(64);
    return finiteOrZero(takeRawDoubleBits());
  }
  int16_t readBS() {
    need(2);
    static constexpr uint8_t kPayload[4] = {16, 8, 0, 0};
    const uint32_t code = uint32_t(peekBits(2));
    need(2 + kPayload[code]);
    switch (code) {
      case 0:
        return int16_t(__builtin_bswap16(uint16_t(takeBits(18))));
      case 1:
        return int16_t(takeBits(10) & 0xFF);
      case 2:
        skip(2);
        return 0;
      default:
        skip(2);
        return 256;
    }
  }
  int32_t readBL() {
    need(2);
    const uint32_t code = uint32_t(peekBits(2));
    switch (code) {
      case 0:
        need(34);
        return int32_t(__builtin_bswap32(uint32_t(takeBits(34))));
      case 1:
        need(10);
        return int32_t(takeBits(10) & 0xFF);
      case 2:
        skip(2);
        return 0;
      default:
        raiseImproperlyRead();
    }
  }
  int64_t readBLL();
  double readBD() {
    need(2);
    const uint32_t code = uint32_t(peekBits(2));
    switch (code) {
      case 0:
        need(66);
        skip(2);
        return finiteOrZero(takeRawDoubleBits());
      case 1:
        skip(2);
        return 1.0;
      case 2:
        skip(2);
        return 0.0;
      default:
        raiseImproperlyRead();
    }
  }
  KvDbHandle readH(uint8_t& code) {
    // Nearly every handle has at most six bytes: one load holds them and the count byte before
    // them, and the read calls nothing. Of its bits only those checked to lie in the data are
    // used; anything else, errors included, is left to the full read.
    const uint64_t left = end_ - pos_;
    if (left >= 8) {
      const uint64_t window = peekBits(56);
      const unsigned first = unsigned(window >> 48);
      const unsigned n = first & 0xF;
      if (n <= 6 && 8 + 8 * uint64_t(n) <= left) {
        code = uint8_t(first >> 4);
        pos_ += 8 + 8 * n;
        return KvDbHandle((window >> (48 - 8 * n)) & ((uint64_t(1) << (8 * n)) - 1));
      }
    }
    return readLongH(code);
  }

  void writeB(bool value) { putBits(value ? 1 : 0, 1); }
  void writeBB(uint32_t value) { putBits(value & 3, 2); }
  void write3B(uint32_t value) { putBits(value & 7, 3); }
  void writeRC(uint8_t value) { putBits(value, 8); }
  void writeRS(uint16_t value) { putBits(__builtin_bswap16(value), 16); }
  void writeRL(uint32_t value) { putBits(__builtin_bswap32(value), 32); }
  void writeRD(double value) { putRawDoubleBits(bitsOf(value)); }
  void writeBS(int16_t value) {
    const BitField f = fieldBS(value);
    putBits(f.value, f.count);
  }
  void writeBL(int32_t value) {
    const BitField f = fieldBL(value);
    putBits(f.value, f.count);
  }
  void writeBLL(int64_t value);
  void writeBD(double value) {
    if (const unsigned code = codeBD(value)) {
      putBits(code, 2);
    } else {
      // Code 0 goes out with the first half of the double: two writes, not three.
      const uint64_t be = fieldRD(value);
      putBits(be >> 32, 34);
      putBits(be & 0xFFFFFFFFu, 32);
    }
  }
  // The bits of a BS or BL value, first bit highest: for writers that gather several small
  // fields into one writeBitRun.
  struct BitField {
    uint64_t value;
    unsigned count;
  };
  static BitField fieldBS(int16_t value) {
    const uint16_t v = uint16_t(value);
    if (v == 0) return {2, 2};
    if (v < 256) return {1u << 8 | v, 10};
    if (v == 256) return {3, 2};
    return {__builtin_bswap16(v), 18};  // code 0 in the two high bits
  }
  static BitField fieldBL(int32_t value) {
    const uint32_t v = uint32_t(value);
    if (v == 0) return {2, 2};
    if (v < 256) return {1u << 8 | v, 10};
    return {__builtin_bswap32(v), 34};
  }
  // BD's code and, for code 0, the double's eight bytes lowest first as a 64-bit field.
  static unsigned codeBD(double value) { return value == 0.0 ? 2 : value == 1.0 ? 1 : 0; }
  static uint64_t fieldRD(double value) { return __builtin_bswap64(bitsOf(value)); }
  // Up to 57 bits, value below 2 to the power count, first bit highest.
  void writeBitRun(uint64_t value, unsigned count) { putBits(value, count); }

  void writeH(uint8_t code, KvDbHandle handle) {
    const uint64_t v = handle.value();
    // Code, count and up to six bytes of the value fit in one write of at most 56 bits: nearly
    // every handle, written here without a call.
    if (code > 15 || (v >> 48) != 0) return writeLongH(code, handle);
    // The bytes the value needs, none for 0.
    const unsigned n = v == 0 ? 0 : (71 - unsigned(__builtin_clzll(v))) / 8;
    putBits(uint64_t(unsigned(code) << 4 | n) << (8 * n) | v, 8 * (n + 1));
  }

 protected:
  // The code page in which T text is stored; file streams answer their drawing's.
  virtual KvCodePage textCodePage() const;
  // Raises KvError_DwgObjectImproperlyRead.
  [[noreturn]] static void raiseImproperlyRead();

  bool isWriting() const { return writeArray_ != nullptr; }

  // Raw access for the derived streams: bytes copied to or from the position.
  void need(uint64_t bits) const {
    if (bits > end_ - pos_) raiseImproperlyRead();
  }
  // Up to 57 bits at the position, first bit highest. Bits past the end of data come from the
  // array or its spare capacity, and past those as zeros: a caller uses only the bits it has
  // checked.
  uint64_t peekBits(unsigned n) const {
    const uint64_t byte = pos_ >> 3;
    uint64_t w;
    if (byte + 8 <= loadable_) {
      std::memcpy(&w, rdata_ + byte, 8);
      w = __builtin_bswap64(w);
    } else {
      w = loadTail(byte);
    }
    return (w << (pos_ & 7)) >> (64 - n);
  }
  uint64_t takeBits(unsigned n) {
    const uint64_t v = peekBits(n);
    pos_ += n;
    return v;
  }
  // The 64 bits at the position, first bit highest, under the same terms as peekBits: one load
  // of eight bytes and the byte after them, where peekBits would take two loads and two checks.
  uint64_t peek64() const {
    const uint64_t byte = pos_ >> 3;
    if (byte + 9 > loadable_) return peek64Tail(byte);
    uint64_t w;
    std::memcpy(&w, rdata_ + byte, 8);
    const unsigned shift = unsigned(pos_ & 7);
    // At shift 0 the next byte shifts out whole.
    return __builtin_bswap64(w) << shift | uint64_t(rdata_[byte + 8]) >> (8 - shift);
  }
  void skip(unsigned n) { pos_ += n; }
  // Back to a position read earlier from bitPosition.
  void rewindTo(uint64_t bitPos) { pos_ = bitPos < end_ ? bitPos : end_; }
  // Up to 57 bits, value below 2 to the power n, stored at the position; only those bits of the
  // array change.
  void putBits(uint64_t value, unsigned n) {
    const uint64_t pos = pos_;
    const uint64_t byte = pos >> 3;
    // Out of line, so that the common case calls nothing and every write stays a leaf.
    if (byte + 8 > wsize_) return putBitsGrowing(value, n);
    // The position moves before the bytes change: a store to them would otherwise make the
    // compiler read the position again.
    pos_ = pos + n;
    if (pos_ > end_) end_ = pos_;
    uint8_t* const at = wdata_ + byte;
    uint64_t w;
    std::memcpy(&w, at, 8);
    w = __builtin_bswap64(w);
    const unsigned shift = 64 - unsigned(pos & 7) - n;
    const uint64_t mask = (~uint64_t(0) >> (64 - n)) << shift;
    w = (w & ~mask) | (value << shift);
    w = __builtin_bswap64(w);
    std::memcpy(at, &w, 8);
  }

 private:
  static uint64_t bitsOf(double v) {
    uint64_t b;
    std::memcpy(&b, &v, 8);
    return b;
  }
  // Zero and subnormal numbers, infinities and NaN read as 0.0.
  static double finiteOrZero(uint64_t bits) {
    const uint64_t exponent = (bits >> 52) & 0x7FF;
    if (exponent == 0 || exponent == 0x7FF) return 0.0;
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
  }
  // RD's eight bytes, lowest first, as the double's bit pattern.
  uint64_t takeRawDoubleBits() {
    const uint64_t v = peek64();
    pos_ += 64;
    return __builtin_bswap64(v);
  }
  void putRawDoubleBits(uint64_t bits) {
    const uint64_t be = __builtin_bswap64(bits);
    putBits(be >> 32, 32);
    putBits(be & 0xFFFFFFFFu, 32);
  }
  uint64_t loadTail(uint64_t byte) const;
  uint64_t peek64Tail(uint64_t byte) const;
  void growFor(uint64_t bytes);
  void putBitsGrowing(uint64_t value, unsigned n);
  // A handle of seven or eight bytes, or a code beyond 15 (eInvalidInput).
  void writeLongH(uint8_t code, KvDbHandle handle);
  // A handle readH does not take at once: seven or eight bytes, or bits or a count it raises for.
  KvDbHandle readLongH(uint8_t& code);
  void detach();
  KvGeVector3d readNormalVector();
  void writeNormalVector(const KvGeVector3d& v);

  const uint8_t* rdata_ = nullptr;  // the bytes being read; in write mode the written array's
  uint8_t* wdata_ = nullptr;
  uint64_t size_ = 0;   // bytes at rdata_
  uint64_t loadable_ =
      0;                // bytes at rdata_ that may be loaded: size_ and the array's spare capacity
  uint64_t wsize_ = 0;  // bytes at wdata_: 0 unless writing
  uint64_t pos_ = 0;    // bit position, never beyond end_
  uint64_t end_ = 0;    // end of data in bits
  KvArray<uint8_t> readArray_;
  KvArray<uint8_t>* writeArray_ = nullptr;
  std::vector<char> scratch_;  // unaligned text bytes, reused
};

// The stream of Release 2007 and later strings: T is a count of UTF-16 units and the units.
class KvDwgR21Stream : public KvDwgStream {
 public:
  KV_RX_DECLARE_MEMBERS(KvDwgR21Stream)

  KvString readString() override;
  void writeString(const KvString& value) override;
  void attachForWrite(KvArray<uint8_t>& bytes) override;
};

#endif  // KV_DWG_STREAM_H

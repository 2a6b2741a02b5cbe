#include "KvDwgR21FileSplitStream.h"

#include "KvDbFilerController.h"
#include "KvError.h"
#include "KvRaise.h"

KV_RX_DEFINE_MEMBERS(KvDwgR21FileSplitStream, KvDwgFileSplitStream, nullptr)
KV_RX_DEFINE_MEMBERS(KvDwgR24FileSplitStream, KvDwgR21FileSplitStream, nullptr)

namespace {

// Length words: 15 bits of the length each, bit 15 telling that a more significant word
// precedes. Release 2007 files take the second word whole (31 bits in all); later ones take
// four 15-bit words and a fifth whole.
constexpr uint16_t kMoreWords = 0x8000;
constexpr uint16_t kWordBits = 0x7FFF;
constexpr uint64_t kMaxR21StringBits = 0x7FFFFFFF;
constexpr uint64_t kMaxR24StringBits = (uint64_t(1) << 61) - 1;

// Object types of the 2010 form: a byte, a byte above 496, or a raw short. Types 256 to 495 do
// not fit a byte and take the short form.
constexpr uint16_t kFirstWideType = 256;
constexpr uint16_t kTypeByteOffset = 496;
constexpr uint16_t kFirstShortType = 752;

bool wordsOf2007(KvDb::DwgVersion version) { return version <= KvDb::kDwgAC1021; }
bool wordsOf2007(const KvDwgStream& s) { return wordsOf2007(s.dwgVersion()); }

// Where the string part that closes the bits before `end` lies: its texts from `start` to
// `wordsStart`, where its length words begin. Without a string part (presence bit 0) both are
// end - 1. The stream must see at least `end` bits; it is left anywhere.
struct StringPartBounds {
  uint64_t start;
  uint64_t wordsStart;
};

[[noreturn]] void raiseUnreadable() { throw KvError_DwgObjectImproperlyRead(); }

StringPartBounds findStringPart(KvDwgStream& in, uint64_t end, bool of2007) {
  // The end becomes the stream's end of data when the stream holds that many bits.
  if (end == 0 || end > in.trySetEndOfData(end)) raiseUnreadable();
  in.seek(int64_t(end - 1), KvDb::kSeekFromStart);
  if (!in.readB()) return {end - 1, end - 1};
  const int maxWords = of2007 ? 2 : 5;
  uint64_t at = end - 1;
  uint64_t length = 0;
  unsigned shift = 0;
  for (int word = 0; word < maxWords; ++word) {
    if (at < 16) raiseUnreadable();
    at -= 16;
    in.seek(int64_t(at), KvDb::kSeekFromStart);
    const uint16_t w = in.readRS();
    if (word == maxWords - 1 && word > 0) {
      length |= uint64_t(w) << shift;
      break;
    }
    length |= uint64_t(w & kWordBits) << shift;
    shift += 15;
    if (!(w & kMoreWords)) break;
  }
  if (length > (of2007 ? kMaxR21StringBits : kMaxR24StringBits)) kvThrowError(eDataTooLarge);
  if (length > at) raiseUnreadable();
  return {at - length, at};
}

// Writes the string part at the position: the texts' bits, their length words and the presence
// bit; an empty part is the presence bit 0 alone.
void putStringPart(KvDwgStream& out, const KvBitData& strings, bool of2007) {
  const uint64_t length = strings.bitCount;
  if (length == 0) {
    out.writeB(false);
    return;
  }
  if (length > (of2007 ? kMaxR21StringBits : kMaxR24StringBits)) kvThrowError(eDataTooLarge);
  out.writeBits(strings);
  // From the most significant part down, so that the reader meets the low part first.
  bool higher = false;
  const unsigned topShift = of2007 ? 15 : 45;
  if (const uint64_t top = length >> topShift) {
    out.writeRS(uint16_t(top));
    higher = true;
  }
  if (!of2007) {
    for (unsigned shift : {30u, 15u}) {
      const uint16_t part = uint16_t((length >> shift) & kWordBits);
      if (part || higher) {
        out.writeRS(uint16_t(part | (higher ? kMoreWords : 0)));
        higher = true;
      }
    }
  }
  out.writeRS(uint16_t((length & kWordBits) | (higher ? kMoreWords : 0)));
  out.writeB(true);
}

// The first `bits` bits of the run, the bits after them in the last byte cleared.
void truncateBits(KvBitData& run, uint64_t bits) {
  run.bytes.resize(size_t((bits + 7) / 8));
  if (bits % 8) run.bytes.writableData()[bits / 8] &= uint8_t(0xFF00 >> (bits % 8));
  run.bitCount = bits;
}

}  // namespace

KvBitData kvdbSplitStringPart(KvBitData& record, KvDb::DwgVersion version) {
  KvStaticRxObject<KvDwgStream> in;
  in.attachForRead(record);
  if (in.endOfData() != record.bitCount) raiseUnreadable();
  const StringPartBounds part = findStringPart(in, record.bitCount, wordsOf2007(version));
  KvBitData strings;
  in.trySetEndOfData(part.wordsStart);
  in.seek(int64_t(part.start), KvDb::kSeekFromStart);
  in.readRemainingBits(strings);
  truncateBits(record, part.start);
  return strings;
}

void kvdbJoinStringPart(KvBitData& data, const KvBitData& strings, KvDb::DwgVersion version) {
  KvArray<uint8_t> joined;
  KvStaticRxObject<KvDwgStream> out;
  out.attachForWrite(joined);
  out.writeBits(data);
  putStringPart(out, strings, wordsOf2007(version));
  const uint64_t bits = out.bitPosition();
  out.finishWrite();
  data.bytes = joined;
  data.bitCount = bits;
}

KvDwgR21FileSplitStream::KvDwgR21FileSplitStream() = default;

void KvDwgR21FileSplitStream::openObjectForRead(const KvArray<uint8_t>& record,
                                                uint64_t bitLength) {
  KvDwgFileSplitStream::openObjectForRead(record, bitLength);
  strings_.attachPartForRead(*this);
  strings_.trySetEndOfData(0);
  stringsActive_ = false;
  writingStrings_ = false;
  stringBuffer_ = nullptr;
}

void KvDwgR21FileSplitStream::seekHandleStream() {
  const uint32_t end = readRL();
  if (end < bitPosition() || end > endOfData()) raiseImproperlyRead();
  locateParts(end);
}

void KvDwgR21FileSplitStream::locateParts(uint64_t end) {
  if (end == 0 || end > endOfData()) raiseImproperlyRead();
  // The string part is read through the string stream, which sees the whole record.
  const StringPartBounds part = findStringPart(strings_, end, wordsOf2007(*this));
  strings_.trySetEndOfData(part.wordsStart);
  strings_.seek(int64_t(part.start), KvDb::kSeekFromStart);
  stringsActive_ = true;
  splitAt(part.start, end);
}

KvString KvDwgR21FileSplitStream::readString() {
  return stringsActive_ ? strings_.readString() : KvDwgFileSplitStream::readString();
}

void KvDwgR21FileSplitStream::writeString(const KvString& value) {
  if (writingStrings_)
    strings_.writeString(value);
  else
    KvDwgFileSplitStream::writeString(value);
}

void KvDwgR21FileSplitStream::openSplitForWrite(KvArray<uint8_t>& data, KvArray<uint8_t>& handles,
                                                KvArray<uint8_t>& strings) {
  KvDwgFileSplitStream::openSplitForWrite(data, handles);
  strings_.attachForWrite(strings);
  stringBuffer_ = &strings;
  writingStrings_ = true;
  stringsActive_ = false;
}

void KvDwgR21FileSplitStream::finishWrite() {
  if (isWriting() && writingStrings_) appendStringPart();
  KvDwgFileSplitStream::finishWrite();
}

void KvDwgR21FileSplitStream::appendStringPart() {
  writingStrings_ = false;
  KvBitData strings;
  strings.bitCount = strings_.bitPosition();
  // The part takes the bits by count: the buffer keeps its length for the next record.
  strings_.detachKeepingLength();
  // Most records hold no text: their part is the presence bit alone, with no copy of the buffer.
  if (strings.bitCount != 0) strings.bytes = *stringBuffer_;
  stringBuffer_ = nullptr;
  putStringPart(*this, strings, wordsOf2007(*this));
}

bool KvDwgR21FileSplitStream::writeStringBits(const KvBitData& bits) {
  if (!writingStrings_) return false;
  strings_.writeBits(bits);
  return true;
}

int64_t KvDwgR21FileSplitStream::stringPosition() const {
  return stringsActive_ ? strings_.tell() : -1;
}

void KvDwgR21FileSplitStream::seekStringPosition(int64_t position) {
  if (stringsActive_ && position >= 0) strings_.seek(position, KvDb::kSeekFromStart);
}

bool KvDwgR21FileSplitStream::stringsFullyRead() const {
  return !stringsActive_ || strings_.bitPosition() == strings_.endOfData();
}

// --- 2010 and later -----------------------------------------------------------------------------

KvDwgR24FileSplitStream::KvDwgR24FileSplitStream() = default;

void KvDwgR24FileSplitStream::openObjectForRead(const KvArray<uint8_t>& record,
                                                uint64_t bitLength) {
  KvDwgR21FileSplitStream::openObjectForRead(record, bitLength);
  recordEnd_ = bitLength;
}

void KvDwgR24FileSplitStream::seekHandleStream() {
  if (recordEnd_ < bitPosition() || recordEnd_ > endOfData()) raiseImproperlyRead();
  locateParts(recordEnd_);
}

uint16_t KvDwgR24FileSplitStream::readObjectType() {
  switch (readBB()) {
    case 0:
      return readRC();
    case 1:
      return uint16_t(readRC() + kTypeByteOffset);
    default:
      return readRS();
  }
}

void KvDwgR24FileSplitStream::writeObjectType(uint16_t type) {
  if (type < kFirstWideType) {
    writeBB(0);
    writeRC(uint8_t(type));
  } else if (type >= kTypeByteOffset && type < kFirstShortType) {
    writeBB(1);
    writeRC(uint8_t(type - kTypeByteOffset));
  } else {
    writeBB(2);
    writeRS(type);
  }
}

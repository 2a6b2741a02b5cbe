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

bool wordsOf2007(const KvDwgStream& s) { return s.dwgVersion() <= KvDb::kDwgAC1021; }

}  // namespace

KvDwgR21FileSplitStream::KvDwgR21FileSplitStream() = default;

void KvDwgR21FileSplitStream::openObjectForRead(const KvArray<uint8_t>& record,
                                                uint64_t bitLength) {
  KvDwgFileSplitStream::openObjectForRead(record, bitLength);
  strings_.attachArrayForRead(record);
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
  strings_.trySetEndOfData(end);
  strings_.seek(int64_t(end - 1), KvDb::kSeekFromStart);
  if (!strings_.readB()) {
    strings_.trySetEndOfData(end - 1);
    stringsActive_ = true;
    splitAt(end - 1, end);
    return;
  }
  const bool of2007 = wordsOf2007(*this);
  const int maxWords = of2007 ? 2 : 5;
  uint64_t at = end - 1;
  uint64_t length = 0;
  unsigned shift = 0;
  for (int word = 0; word < maxWords; ++word) {
    if (at < 16) raiseImproperlyRead();
    at -= 16;
    strings_.seek(int64_t(at), KvDb::kSeekFromStart);
    const uint16_t w = strings_.readRS();
    if (word == maxWords - 1 && word > 0) {
      length |= uint64_t(w) << shift;
      break;
    }
    length |= uint64_t(w & kWordBits) << shift;
    shift += 15;
    if (!(w & kMoreWords)) break;
  }
  if (length > (of2007 ? kMaxR21StringBits : kMaxR24StringBits)) kvThrowError(eDataTooLarge);
  if (length > at) raiseImproperlyRead();
  const uint64_t start = at - length;
  strings_.trySetEndOfData(at);
  strings_.seek(int64_t(start), KvDb::kSeekFromStart);
  stringsActive_ = true;
  splitAt(start, end);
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
  const uint64_t length = strings_.bitPosition();
  strings_.finishWrite();
  if (length == 0) {
    writeB(false);
    stringBuffer_ = nullptr;
    return;
  }
  const bool of2007 = wordsOf2007(*this);
  if (length > (of2007 ? kMaxR21StringBits : kMaxR24StringBits)) kvThrowError(eDataTooLarge);
  KvBitData bits;
  bits.bytes = *stringBuffer_;
  bits.bitCount = length;
  writeBits(bits);
  stringBuffer_ = nullptr;
  // From the most significant part down, so that the reader meets the low part first.
  bool higher = false;
  const unsigned topShift = of2007 ? 15 : 45;
  if (const uint64_t top = length >> topShift) {
    writeRS(uint16_t(top));
    higher = true;
  }
  if (!of2007) {
    for (unsigned shift : {30u, 15u}) {
      const uint16_t part = uint16_t((length >> shift) & kWordBits);
      if (part || higher) {
        writeRS(uint16_t(part | (higher ? kMoreWords : 0)));
        higher = true;
      }
    }
  }
  writeRS(uint16_t((length & kWordBits) | (higher ? kMoreWords : 0)));
  writeB(true);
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

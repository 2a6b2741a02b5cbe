#include "KvStringBuf.h"

#include <string>

#include "KvError.h"
#include "KvRaise.h"
#include "KvTextConversion.h"

namespace {

uint32_t unitSize(KvStringBuf::Encoding encoding) {
  switch (encoding) {
    case KvStringBuf::kUtf16LittleEndian:
    case KvStringBuf::kUtf16BigEndian:
      return 2;
    case KvStringBuf::kUtf32LittleEndian:
    case KvStringBuf::kUtf32BigEndian:
      return 4;
    default:
      return 1;
  }
}

uint32_t markSize(KvStringBuf::Encoding encoding) {
  switch (encoding) {
    case KvStringBuf::kUtf8:
      return 3;
    case KvStringBuf::kUtf16LittleEndian:
    case KvStringBuf::kUtf16BigEndian:
      return 2;
    case KvStringBuf::kUtf32LittleEndian:
    case KvStringBuf::kUtf32BigEndian:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

void KvStringBuf::attach(KvStreamBuf* stream, Encoding encoding) {
  stream_ = KvStreamBufPtr(stream);
  encoding_ = encoding;
  if (encoding != kDetect || !stream) return;
  // A value that starts as 1 and takes what the stream has of its first four bytes, read
  // little-endian: an empty stream keeps 1.
  uint8_t bytes[4] = {1, 0, 0, 0};
  uint32_t got = 0;
  while (got < 4 && !stream->atEnd())
    bytes[got++] = stream->readByte();
  stream->moveTo(0, KvStreamBuf::kBegin);
  const uint32_t value =
      uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
      uint32_t(bytes[3]) << 24;
  // The UTF-32 marks begin with the UTF-16 ones: they are tested first.
  if (value == 1)
    encoding_ = kDetect;
  else if ((value & 0xFFFFFF) == 0xBFBBEF)
    encoding_ = kUtf8;
  else if (value == 0x0000FEFF)
    encoding_ = kUtf32LittleEndian;
  else if (value == 0xFFFE0000)
    encoding_ = kUtf32BigEndian;
  else if ((value & 0xFFFF) == 0xFEFF)
    encoding_ = kUtf16LittleEndian;
  else if ((value & 0xFFFF) == 0xFFFE)
    encoding_ = kUtf16BigEndian;
  else
    encoding_ = kSystemCodePage;
}

void KvStringBuf::readCharacter(std::u16string& units) {
  switch (encoding_) {
    case kUtf16LittleEndian:
    case kUtf16BigEndian: {
      uint8_t b[2];
      stream_->readBytes(b, 2);
      units += encoding_ == kUtf16LittleEndian ? char16_t(b[0] | b[1] << 8)
                                               : char16_t(b[0] << 8 | b[1]);
      return;
    }
    case kUtf32LittleEndian:
    case kUtf32BigEndian: {
      uint8_t b[4];
      stream_->readBytes(b, 4);
      const uint32_t c =
          encoding_ == kUtf32LittleEndian
              ? uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24
              : uint32_t(b[3]) | uint32_t(b[2]) << 8 | uint32_t(b[1]) << 16 | uint32_t(b[0]) << 24;
      if (c >= 0x10000 && c <= 0x10FFFF) {
        units += char16_t((c >> 10) + 0xD7C0);
        units += char16_t((c & 0x3FF) | 0xDC00);
      } else {
        units += c < 0xFFFF ? char16_t(c) : u'?';
      }
      return;
    }
    default:
      units += char16_t(stream_->readByte());
  }
}

KvString KvStringBuf::readLine() {
  if (!stream_) kvThrowError(eNotApplicable);
  if (stream_->position() == 0) {
    const uint32_t mark = markSize(encoding_);
    if (mark && stream_->size() >= mark) stream_->moveTo(mark, KvStreamBuf::kBegin);
  }
  const uint32_t unit = unitSize(encoding_);
  std::u16string units;
  while (stream_->size() - stream_->position() >= unit) {
    const size_t before = units.size();
    readCharacter(units);
    const char16_t c = units[before];
    if (c != u'\r' && c != u'\n') continue;
    units.resize(before);
    if (stream_->size() - stream_->position() >= unit) {
      std::u16string next;
      readCharacter(next);
      if (next[0] != u'\r' && next[0] != u'\n')
        stream_->moveTo(-int64_t(unit), KvStreamBuf::kCurrent);
    }
    break;
  }
  // Bytes too few for a unit end the text: they are passed over, so that the stream is at its
  // end.
  if (stream_->size() - stream_->position() < unit) stream_->moveTo(0, KvStreamBuf::kEnd);
  switch (encoding_) {
    case kSystemCodePage:
    case kUtf8: {
      std::string bytes;
      bytes.reserve(units.size());
      for (const char16_t u : units)
        bytes += char(uint8_t(u));
      if (bytes.empty()) return KvString();
      if (encoding_ == kSystemCodePage)
        return KvString(bytes.data(), int32_t(bytes.size()), kvCodePageSystem);
      KvArray<KvChar> wide;
      kvrxUtf8ToWide(bytes.data(), int32_t(bytes.size()), wide);
      // The conversion ends its units with a terminator.
      return wide.length() > 1 ? KvString(std::u16string_view(wide.data(), size_t(wide.length() - 1)))
                               : KvString();
    }
    default:
      return KvString(std::u16string_view(units));
  }
}

// Buffered reading of a DXF file's stream, so that items are read from memory rather than one
// stream call per byte.
#ifndef KV_DXF_STREAM_READER_H
#define KV_DXF_STREAM_READER_H

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "KvStreamBuf.h"

// Reads a stream through a block buffer. While it reads, the stream's own position runs ahead of
// position(); detach() puts the stream back at position(). The stream must outlive the reader.
class KvDxfStreamReader {
 public:
  static constexpr size_t kBlockSize = 64 * 1024;

  void attach(KvStreamBuf* stream);
  // Moves the stream to position() and forgets the buffered bytes.
  void detach();
  bool isAttached() const { return stream_ != nullptr; }

  uint64_t position() const { return blockStart_ + offset_; }
  // Within the buffered block without a stream call.
  void seek(uint64_t position);
  bool atEnd() { return offset_ == length_ && !refill(); }

  // Raise eEndOfFile at the end of the stream.
  uint8_t readByte() {
    if (offset_ == length_ && !refill()) throwEndOfFile();
    return block_[offset_++];
  }
  void readBytes(void* out, size_t count);

  // Appends the bytes up to the next CR or LF (not stored) to line. CR LF, LF CR, CR and LF each
  // end one line; the end of the stream ends the last line. At most maxLength bytes are stored;
  // a longer line is cut there and its rest stays for the next call. Raises eEndOfFile when the
  // stream is at its end before the first byte. Returns the number of bytes stored.
  size_t readLine(std::string& line, size_t maxLength);
  // The next line, as readLine would give it, without a copy when it lies whole in the block
  // together with the byte after its end (which tells CR LF from a lone CR) and is shorter than
  // maxLength: its bytes stay valid until the reader next refills its block, that is until the
  // next read. Otherwise false, the reader unmoved: readLine then takes the line.
  bool takeBufferedLine(std::string_view& line, size_t maxLength) {
    const uint8_t* p = block_.get() + offset_;
    const size_t avail = length_ - offset_;
    if (avail < 2) return false;
    const size_t scan = std::min(avail - 1, maxLength);
    const size_t i = lineEnd(p, scan);
    if (i == scan) return false;
    line = std::string_view(reinterpret_cast<const char*>(p), i);
    const uint8_t end = p[i];
    offset_ += i + 1;
    // CR LF and LF CR are one line end; CR CR and LF LF are two.
    if (block_[offset_] == (end == '\r' ? '\n' : '\r')) ++offset_;
    return true;
  }
  // takeBufferedLine for a line of fewer than kShortLine bytes when the block holds that many
  // and eight more: then the line's end and the byte after it lie in the block whatever the
  // line's length, and the search needs no bound but its own. Else false, the reader unmoved.
  [[gnu::always_inline]] bool takeShortLine(std::string_view& line) {
    if constexpr (std::endian::native == std::endian::little) {
      if (length_ - offset_ < kShortLine + 8) return false;
      const uint8_t* p = block_.get() + offset_;
      for (size_t i = 0; i < kShortLine; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        const uint64_t marks = lineEndMarks(w);
        if (marks == 0) continue;
        const size_t at = i + size_t(std::countr_zero(marks) >> 3);
        line = std::string_view(reinterpret_cast<const char*>(p), at);
        const uint8_t end = p[at];
        // CR LF and LF CR are one line end; CR CR and LF LF are two.
        offset_ += at + 1 + size_t(p[at + 1] == (end == '\r' ? '\n' : '\r'));
        return true;
      }
    }
    return false;
  }
  // The most common lines of a DXF file, group codes of one to three characters ended by CR LF
  // or by LF alone.
  struct ShortLine {
    uint32_t bytes;   // the characters, the first in the lowest byte
    uint8_t length;   // 1 to 3
    uint8_t span;     // the characters and the line's end
  };
  // When the block holds the next line in that shape and the byte after it, the line; else
  // false. An LF followed by CR is one line end of two bytes, and an empty line or a CR alone is
  // no short line: those are left to the other takes, which read them the same. The reader is
  // not moved; skipShortLine then takes the line and its end.
  bool peekShortLine(ShortLine& line) const {
    if (length_ - offset_ < 5) return false;
    const uint8_t* p = block_.get() + offset_;
    if (p[0] == '\r' || p[0] == '\n') return false;
    for (size_t k = 1; k <= 3; ++k) {
      if (p[k] == '\n') {
        if (p[k + 1] == '\r') return false;
        line.span = uint8_t(k + 1);
      } else if (p[k] == '\r') {
        if (p[k + 1] != '\n') return false;
        line.span = uint8_t(k + 2);
      } else {
        continue;
      }
      line.length = uint8_t(k);
      line.bytes = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
      line.bytes &= (uint32_t(1) << (8 * k)) - 1;
      return true;
    }
    return false;
  }
  void skipShortLine(const ShortLine& line) { offset_ += line.span; }
  // The bytes of the next kItemWindow that are CR and those that are LF, bit i for byte i,
  // when the block holds that many and one more (the byte after a line end found in them);
  // else false. The reader is not moved: skipBytes then passes over what was taken.
  static constexpr size_t kItemWindow = 32;
  bool peekLineEnds(const uint8_t*& bytes, uint32_t& crs, uint32_t& lfs) const {
#if defined(__SSE2__)
    if (length_ - offset_ < kItemWindow + 1) return false;
    const uint8_t* p = block_.get() + offset_;
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    crs = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(low, cr))) |
          uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(high, cr))) << 16;
    lfs = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(low, lf))) |
          uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(high, lf))) << 16;
    bytes = p;
    return true;
#else
    (void)bytes;
    (void)crs;
    (void)lfs;
    return false;
#endif
  }
  // The next count bytes when the block holds them, without a read; skipBytes then passes
  // over them.
  bool peekBytes(const uint8_t*& bytes, size_t count) const {
    if (length_ - offset_ < count) return false;
    bytes = block_.get() + offset_;
    return true;
  }
  void skipBytes(size_t count) { offset_ += count; }
  // Appends the bytes up to the next NUL (consumed, not stored); false when more than maxLength
  // bytes come before it. Raises eEndOfFile when the stream ends first.
  bool readZeroTerminated(std::string& text, size_t maxLength);

 private:
  bool refill();
  // The index of the first CR or LF of the scan bytes at p, else scan. Most lines of a drawing
  // are a few characters (codes, numbers, names): eight bytes a step in a register end them
  // sooner than the library's search can start. Past kShortLine, the first LF bounds the
  // search for a CR before it: two scans of the library's search, which reads many bytes a
  // step.
  static size_t lineEnd(const uint8_t* p, size_t scan) {
    size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
      const size_t words = std::min(scan, kShortLine) & ~size_t(7);
      for (; i < words; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        // Nearly always the first control byte marked is the line's end; a tab or the like
        // before it is passed over.
        for (uint64_t marks = controlMarks(w); marks != 0; marks &= marks - 1) {
          const size_t at = i + size_t(std::countr_zero(marks) >> 3);
          if (p[at] == '\n' || p[at] == '\r') return at;
        }
      }
    }
    if (scan > kShortLine && i == kShortLine) return i + longLineEnd(p + i, scan - i);
    while (i < scan && p[i] != '\n' && p[i] != '\r')
      ++i;
    return i;
  }
  // The high bit of each byte of w from 0x08 to 0x0F (LF and CR among them), of no other: those
  // bytes turn to zero and every other to a multiple of eight, where neither the subtraction
  // nor its borrow sets a high bit that the byte does not have already.
  static uint64_t controlMarks(uint64_t w) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    const uint64_t y = (w ^ (kOnes * 0x08)) & (kOnes * 0xF8);
    return (y - kOnes) & ~y & kHighs;
  }
  // The high bit of the first byte of w that is CR or LF, and maybe of some bytes after it (a
  // borrow past a zero byte marks the next); none when w holds no line end.
  static uint64_t lineEndMarks(uint64_t w) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    const uint64_t lf = w ^ (kOnes * '\n');
    const uint64_t cr = w ^ (kOnes * '\r');
    return (((lf - kOnes) & ~lf) | ((cr - kOnes) & ~cr)) & kHighs;
  }
  static size_t longLineEnd(const uint8_t* p, size_t scan);
  static constexpr size_t kShortLine = 64;
  [[noreturn]] static void throwEndOfFile();

  KvStreamBuf* stream_ = nullptr;
  std::unique_ptr<uint8_t[]> block_;
  uint64_t blockStart_ = 0;
  size_t length_ = 0;
  size_t offset_ = 0;
};

#endif  // KV_DXF_STREAM_READER_H

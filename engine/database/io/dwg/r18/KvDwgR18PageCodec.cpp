#include "KvDwgR18PageCodec.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "KvDwgR18Format.h"
#include "KvRaise.h"

namespace {

using namespace KvDwgR18;

// Matches are looked for only while this many bytes remain behind the position, so that the
// hash may read four bytes and a match has room to grow.
constexpr size_t kLookAhead = 19;
// Positions 0 to 3 are never entered into the table.
constexpr size_t kFirstHashedPosition = 4;
constexpr size_t kSecondSlotMask = 0x7FF;
constexpr size_t kSecondSlotXor = 0x401F;
// Length bytes of literal runs: 1 to 15 stand for 4 to 18 literals, 0 for 18 + a long length.
constexpr size_t kShortLiteralBias = 3;
constexpr size_t kLongLiteralBase = 18;
constexpr uint8_t kFirstOpcode = 0x10;

[[noreturn]] void damaged() { kvThrowError(eDwgObjectImproperlyRead); }

}  // namespace

KvDwgR18PageCodec::KvDwgR18PageCodec() = default;

KvDwgR18PageCodec::~KvDwgR18PageCodec() = default;

// ---------------------------------------------------------------------------------------------
// Compression

namespace {

// The earlier position a table slot offers for p, as one greedy pass finds it: at most two
// probes, the slot refreshed with p either way. Slots hold base + position + 1, so that the
// entries of earlier pages (all at or below base) count as empty without clearing the table
// for every page. Returns the match length (0 for none) and sets offset.
inline size_t longestMatchAt(const uint8_t* in, size_t inLength, uint32_t* table, uint32_t base,
                             size_t p, size_t& offset) {
  const uint32_t h =
      ((((uint32_t(in[p + 3]) << 6) ^ in[p + 2]) << 5 ^ in[p + 1]) << 5) ^ uint32_t(in[p]);
  size_t slot = (h + (h >> 5)) & (KvDwgR18PageCodec::kHashSlots - 1);
  const uint32_t entry = uint32_t(base + p + 1);
  uint32_t candidate = table[slot];
  if (candidate <= base || p - (candidate - base - 1) > kLongMatchMaxOffset) {
    table[slot] = entry;
    return 0;
  }
  size_t c = candidate - base - 1;
  size_t d = p - c;
  if (d > kShortMatchMaxOffset && in[p + 3] != in[c + 3]) {
    // A far match must be at least four bytes long; try the second slot.
    slot = (slot & kSecondSlotMask) ^ kSecondSlotXor;
    candidate = table[slot];
    if (candidate <= base || p - (candidate - base - 1) > kLongMatchMaxOffset ||
        (p - (candidate - base - 1) > kShortMatchMaxOffset &&
         in[p + 3] != in[candidate - base - 1 + 3])) {
      table[slot] = entry;
      return 0;
    }
    c = candidate - base - 1;
    d = p - c;
  }
  table[slot] = entry;
  // The source may run into the position itself: the copy repeats the last d bytes. Eight
  // bytes are compared at a time; the first that differs ends the match.
  size_t n = 0;
  const size_t limit = inLength - p;
  if constexpr (std::endian::native == std::endian::little) {
    // The first eight bytes are there (the look-ahead is longer) and decide most matches:
    // three of them must agree, and most matches end within them.
    uint64_t source;
    uint64_t here;
    std::memcpy(&source, in + c, 8);
    std::memcpy(&here, in + p, 8);
    const uint64_t differ = source ^ here;
    if ((differ & 0xFFFFFF) != 0) return 0;
    offset = d;
    if (differ != 0) return size_t(std::countr_zero(differ)) / 8;
    n = 8;
    while (n + 8 <= limit) {
      std::memcpy(&source, in + c + n, 8);
      std::memcpy(&here, in + p + n, 8);
      if (source != here) return n + size_t(std::countr_zero(source ^ here)) / 8;
      n += 8;
    }
  } else {
    if (in[c] != in[p] || in[c + 1] != in[p + 1] || in[c + 2] != in[p + 2]) return 0;
    n = 3;
  }
  while (n < limit && in[c + n] == in[p + n])
    ++n;
  offset = d;
  return n;
}

// The compressed form is stored through a plain cursor into the output, each step having made
// room first for the most it can write: the output grows only for a page that compresses less
// than object data does, and the steps stay small enough to sit in the loop.
struct Output {
  std::vector<uint8_t>& bytes;
  uint8_t* at;
  uint8_t* end;
};

// The new cursor and end. The cursor goes in and out by value: were its address taken, the
// loop would keep it in memory, storing it after every item.
struct Grown {
  uint8_t* at;
  uint8_t* end;
};

[[gnu::noinline]] Grown growOutput(std::vector<uint8_t>& bytes, uint8_t* at, size_t room) {
  const size_t used = size_t(at - bytes.data());
  bytes.resize(std::max(2 * bytes.size(), used + room));
  return {bytes.data() + used, bytes.data() + bytes.size()};
}

inline uint8_t* makeRoom(Output& out, size_t room) {
  if (size_t(out.end - out.at) < room) {
    const Grown grown = growOutput(out.bytes, out.at, room);
    out.at = grown.at;
    out.end = grown.end;
  }
  return out.at;
}

// The fewest zero bytes (255 each) that leave a final byte of 1 to 255: at most value / 255 + 1.
[[gnu::noinline]] uint8_t* putLongLength(uint8_t* at, size_t value) {
  while (value > 255) {
    *at++ = 0;
    value -= 255;
  }
  *at++ = uint8_t(value);
  return at;
}

// Object data finds a match at about every third position searched: inlined, the call's saving
// and restoring of registers no longer cost as much as the item itself. Long lengths are rare.
[[gnu::always_inline]] inline void putMatch(Output& out, size_t offset, size_t matchLength,
                                            size_t literalCount) {
  // A tag, its long length and two bytes of offset.
  uint8_t* at = makeRoom(out, (matchLength >> 7) + 4);
  // One to three following literals travel in the low bits of the carrier byte.
  const uint8_t carried = literalCount >= 1 && literalCount <= 3 ? uint8_t(literalCount) : 0;
  if (matchLength <= kShortMatchMaxLength && offset <= kShortMatchMaxOffset) {
    const size_t v = offset - 1;
    at[0] = uint8_t(((matchLength + 1) << 4) | ((v & 3) << 2) | carried);
    at[1] = uint8_t(v >> 2);
    out.at = at + 2;
    return;
  }
  size_t v;
  if (offset <= kMediumMatchMaxOffset) {
    v = offset - 1;
    if (matchLength <= 33) {
      *at++ = uint8_t(0x20 | (matchLength - 2));
    } else {
      *at++ = 0x20;
      at = putLongLength(at, matchLength - 33);
    }
  } else {
    v = offset - kMediumMatchMaxOffset;
    const uint8_t tag = uint8_t(0x10 | ((v & 0x4000) ? 0x08 : 0));
    if (matchLength <= 9) {
      *at++ = uint8_t(tag | (matchLength - 2));
    } else {
      *at++ = tag;
      at = putLongLength(at, matchLength - 9);
    }
  }
  at[0] = uint8_t(((v & 0x3F) << 2) | carried);
  at[1] = uint8_t((v >> 6) & 0xFF);
  out.at = at + 2;
}

// Most runs are a few bytes between two matches: they are copied as one block of this many
// bytes when the input holds them, what lies past the run written over by the next step or cut
// off at the end.
constexpr size_t kShortRun = 16;

inline void putLiterals(Output& out, const uint8_t* from, size_t count, const uint8_t* inEnd) {
  if (count == 0) return;
  // The length byte, its long length, the run and the block copy's slack.
  uint8_t* at = makeRoom(out, count + (count >> 7) + 2 + kShortRun);
  if (count > kShortLiteralBias) {
    if (count <= kLongLiteralBase) {
      *at++ = uint8_t(count - kShortLiteralBias);
    } else {
      *at++ = 0;
      at = putLongLength(at, count - kLongLiteralBase);
    }
  }
  if (count <= kShortRun && size_t(inEnd - from) >= kShortRun)
    std::memcpy(at, from, kShortRun);
  else
    std::memcpy(at, from, count);
  out.at = at + count;
}

}  // namespace

void KvDwgR18PageCodec::compress(const uint8_t* in, size_t length, std::vector<uint8_t>& out) {
  // Table entries hold 32-bit positions past the base.
  if (length >= 0xFFFFFFFFu) kvThrowError(eInvalidInput);
  // Room for what object data compresses to; a page that keeps more of its size (text, images,
  // data compressed already) makes growOutput double it.
  out.resize(length / 2 + 64);
  Output cursor{out, out.data(), out.data() + out.size()};
  if (length < kFirstHashedPosition) {
    // Too short for a literal length byte: the leading-run form carries 0 to 3 bytes.
    if (length > 0) {
      uint8_t* at = makeRoom(cursor, length + 1);
      *at++ = uint8_t(kEndOfData + length);
      std::memcpy(at, in, length);
      cursor.at = at + length;
    }
  } else {
    // This page's entries lie above every entry of the pages before; the table is cleared only
    // when the entries would no longer fit in 32 bits.
    // The table is made by the first compression: a codec that only reads never needs it.
    if (!table_) {
      table_.reset(new uint32_t[kHashSlots]());
      nextBase_ = 0;
    } else if (uint64_t(nextBase_) + length + 1 > 0xFFFFFFFFu) {
      std::fill_n(table_.get(), kHashSlots, 0u);
      nextBase_ = 0;
    }
    const uint32_t base = nextBase_;
    nextBase_ = uint32_t(base + length);
    uint32_t* const table = table_.get();
    const uint8_t* const inEnd = in + length;
    size_t literalStart = 0;
    size_t position = kFirstHashedPosition;
    size_t previousLength = 0;
    size_t previousOffset = 0;
    // Positions from here on keep too few bytes behind them to be searched.
    const size_t searchEnd = length > kLookAhead ? length - kLookAhead : 0;
    while (position < searchEnd) {
      size_t offset = 0;
      const size_t matchLength = longestMatchAt(in, length, table, base, position, offset);
      if (matchLength == 0) {
        ++position;
        continue;
      }
      const size_t literals = position - literalStart;
      if (previousLength > 0) putMatch(cursor, previousOffset, previousLength, literals);
      putLiterals(cursor, in + literalStart, literals, inEnd);
      position += matchLength;
      literalStart = position;
      previousLength = matchLength;
      previousOffset = offset;
    }
    const size_t literals = length - literalStart;
    if (previousLength > 0) putMatch(cursor, previousOffset, previousLength, literals);
    putLiterals(cursor, in + literalStart, literals, inEnd);
  }
  uint8_t* at = makeRoom(cursor, 3);
  at[0] = kEndOfData;
  at[1] = 0;
  at[2] = 0;
  out.resize(size_t(at + 3 - out.data()));
}

// ---------------------------------------------------------------------------------------------
// Decompression

namespace {

// Copies one to three bytes with three byte moves, all loads before the stores.
inline void copyOneToThree(uint8_t* to, const uint8_t* from, size_t count) {
  const uint8_t first = from[0];
  const uint8_t middle = from[count / 2];
  const uint8_t last = from[count - 1];
  to[0] = first;
  to[count / 2] = middle;
  to[count - 1] = last;
}

// Copies count bytes from a place that ends at or before the destination, or lies in another
// buffer. Literal runs and matches are mostly a few bytes long: those take two loads and two
// stores that cover exactly the count (both loads come before the stores), not a call.
inline void copyBytes(uint8_t* to, const uint8_t* from, size_t count) {
  if (count > 16) {
    std::memcpy(to, from, count);
  } else if (count >= 8) {
    uint64_t head;
    uint64_t tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + count - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + count - 8, &tail, 8);
  } else if (count >= 4) {
    uint32_t head;
    uint32_t tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + count - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + count - 4, &tail, 4);
  } else if (count > 0) {
    copyOneToThree(to, from, count);
  }
}

}  // namespace

size_t KvDwgR18PageCodec::decompress(const uint8_t* in, size_t length, uint8_t* out,
                                     size_t capacity) {
  if (length == 0) return 0;
  // The cursors are locals: kept in members, every byte stored to the output would make the
  // compiler load them again.
  const uint8_t* src = in;
  const uint8_t* const srcEnd = in + length;
  uint8_t* dst = out;
  uint8_t* const dstEnd = out + capacity;
  const auto nextByte = [&]() -> uint8_t {
    if (src == srcEnd) damaged();
    return *src++;
  };
  const auto readLongLength = [&]() -> size_t {
    // Each zero byte adds 255; the input bounds the count, so the sum cannot overflow.
    size_t value = 0;
    for (;;) {
      const uint8_t b = nextByte();
      if (b != 0) return value + b;
      value += 255;
    }
  };
  uint32_t carrier = 0;
  if (in[0] > kEndOfData) {
    // A leading literal run of (byte - 0x11) bytes.
    const size_t n = size_t(in[0]) - kEndOfData;
    ++src;
    if (n > capacity) kvThrowError(eInvalidInput);
    if (n > size_t(srcEnd - src)) damaged();
    copyBytes(dst, src, n);
    src += n;
    dst += n;
  }
  for (;;) {
    // The literal run after an item: one to three bytes named by the carrier's low bits, else
    // a run of its own unless an opcode follows.
    size_t literals = carrier & 3;
    if (literals == 0 && src != srcEnd && *src < kFirstOpcode) {
      const uint8_t b = *src++;
      literals = b == 0 ? kLongLiteralBase + readLongLength() : b + kShortLiteralBias;
    }
    if (literals > 0) {
      if (literals > size_t(srcEnd - src) || literals > size_t(dstEnd - dst)) damaged();
      if (literals <= 3) {
        // The carrier's runs, most of all, without the size steps of a longer copy.
        copyOneToThree(dst, src, literals);
      } else {
        copyBytes(dst, src, literals);
      }
      src += literals;
      dst += literals;
    }
    const uint8_t opcode = nextByte();
    if (opcode == kEndOfData) {
      nextByte();
      nextByte();
      break;
    }
    if (dst == dstEnd) kvThrowError(eInvalidInput);
    size_t matchLength;
    size_t offset;
    if (opcode >= 0x40 && src != srcEnd) {
      // The two-byte item, most of all, its second byte known to be there.
      const uint8_t b1 = *src++;
      matchLength = (opcode >> 4) - 1;
      offset = ((size_t(opcode >> 2) & 3) | (size_t(b1) << 2)) + 1;
      carrier = opcode;
    } else if (opcode >= 0x20 && (opcode & 0x1F) != 0 && srcEnd - src >= 2) {
      // A medium item with its length in the opcode and its two bytes there.
      matchLength = size_t(opcode & 0x1F) + 2;
      const uint8_t b1 = src[0];
      const uint8_t b2 = src[1];
      src += 2;
      offset = ((size_t(b2) << 6) | (b1 >> 2)) + 1;
      carrier = b1;
    } else if (opcode >= 0x40) {
      const uint8_t b1 = nextByte();
      matchLength = (opcode >> 4) - 1;
      offset = ((size_t(opcode >> 2) & 3) | (size_t(b1) << 2)) + 1;
      carrier = opcode;
    } else if (opcode >= 0x20) {
      matchLength = opcode & 0x1F;
      matchLength = matchLength == 0 ? 33 + readLongLength() : matchLength + 2;
      const uint8_t b1 = nextByte();
      const uint8_t b2 = nextByte();
      offset = ((size_t(b2) << 6) | (b1 >> 2)) + 1;
      carrier = b1;
    } else if (opcode >= kFirstOpcode) {
      matchLength = opcode & 7;
      matchLength = matchLength == 0 ? 9 + readLongLength() : matchLength + 2;
      const uint8_t b1 = nextByte();
      const uint8_t b2 = nextByte();
      offset = ((size_t(b2) << 6) | (b1 >> 2) | (size_t(opcode & 8) << 11)) + 0x4000;
      carrier = b1;
    } else {
      damaged();
    }
    // Every opcode's offset is at least 1: a match starts before the position.
    if (offset == 0 || offset > size_t(dst - out) || matchLength > size_t(dstEnd - dst))
      damaged();
    if (offset >= matchLength) {
      copyBytes(dst, dst - offset, matchLength);
      dst += matchLength;
      continue;
    }
    // Overlapping: the copy repeats the last offset bytes. What is copied repeats with that
    // period, so each step can copy from as far back as it has come, a distance that doubles.
    size_t left = matchLength;
    for (size_t distance = offset; left > 0;) {
      const size_t n = std::min(distance, left);
      copyBytes(dst, dst - distance, n);
      dst += n;
      left -= n;
      distance += n;
    }
  }
  return size_t(dst - out);
}

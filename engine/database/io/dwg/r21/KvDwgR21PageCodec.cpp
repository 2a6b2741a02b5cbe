#include "KvDwgR21PageCodec.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "KvRaise.h"

namespace {

constexpr size_t kLiteralBlock = 32;
// Matches this far back must be four bytes long to pay for their longer instruction.
constexpr size_t kFarOffset = 0x2001;
constexpr size_t kGoodEnoughMatch = 15;
constexpr size_t kLongLiteralRun = 278;

// Plain byte i of a literal remainder of r bytes (r = 1..31) is stored byte kOrder[r - 1][i].
constexpr uint8_t kOrder[31][31] = {
    {0},
    {1, 0},
    {2, 1, 0},
    {0, 1, 2, 3},
    {4, 0, 1, 2, 3},
    {5, 1, 2, 3, 4, 0},
    {6, 5, 1, 2, 3, 4, 0},
    {0, 1, 2, 3, 4, 5, 6, 7},
    {8, 0, 1, 2, 3, 4, 5, 6, 7},
    {9, 1, 2, 3, 4, 5, 6, 7, 8, 0},
    {10, 9, 1, 2, 3, 4, 5, 6, 7, 8, 0},
    {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7},
    {12, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7},
    {13, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 0},
    {14, 13, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 0},
    {8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {9, 10, 11, 12, 13, 14, 15, 16, 8, 0, 1, 2, 3, 4, 5, 6, 7},
    {17, 9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8, 0},
    {18, 17, 16, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {16, 17, 18, 19, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {20, 16, 17, 18, 19, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {21, 20, 16, 17, 18, 19, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {22, 21, 20, 16, 17, 18, 19, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {16, 17, 18, 19, 20, 21, 22, 23, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {17, 18, 19, 20, 21, 22, 23, 24, 16, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {25, 17, 18, 19, 20, 21, 22, 23, 24, 16, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6,
     7},
    {26, 25, 17, 18, 19, 20, 21, 22, 23, 24, 16, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5,
     6, 7},
    {24, 25, 26, 27, 16, 17, 18, 19, 20, 21, 22, 23, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4,
     5, 6, 7},
    {28, 24, 25, 26, 27, 16, 17, 18, 19, 20, 21, 22, 23, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3,
     4, 5, 6, 7},
    {29, 28, 24, 25, 26, 27, 16, 17, 18, 19, 20, 21, 22, 23, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1,
     2, 3, 4, 5, 6, 7},
    {30, 26, 27, 28, 29, 18, 19, 20, 21, 22, 23, 24, 25, 10, 11, 12, 13, 14, 15, 16, 17, 2, 3, 4,
     5, 6, 7, 8, 9, 1, 0},
};

[[noreturn]] void invalid() { kvThrowError(eInvalidInput); }

// The four 8-byte groups of a whole block are stored in reverse order; that is its own inverse.
void reverseGroups(uint8_t* destination, const uint8_t* source) {
  for (size_t g = 0; g < 4; ++g) std::memcpy(destination + 8 * g, source + 8 * (3 - g), 8);
}

}  // namespace

void kvdbR21CopyLiterals(uint8_t* destination, const uint8_t* source, size_t count) {
  size_t done = 0;
  for (; count - done >= kLiteralBlock; done += kLiteralBlock)
    reverseGroups(destination + done, source + done);
  const size_t r = count - done;
  for (size_t i = 0; i < r; ++i) destination[done + i] = source[done + kOrder[r - 1][i]];
}

void kvdbR21StoreLiterals(uint8_t* destination, const uint8_t* source, size_t count) {
  size_t done = 0;
  for (; count - done >= kLiteralBlock; done += kLiteralBlock)
    reverseGroups(destination + done, source + done);
  const size_t r = count - done;
  for (size_t i = 0; i < r; ++i) destination[done + kOrder[r - 1][i]] = source[done + i];
}

KvDwgR21PageCodec::KvDwgR21PageCodec() = default;
KvDwgR21PageCodec::~KvDwgR21PageCodec() = default;

// ---------------------------------------------------------------------------------------------
// Compression

void KvDwgR21PageCodec::compress(const uint8_t* in, size_t length, std::vector<uint8_t>& out) {
  out.clear();
  if (length == 0) return;
  out.reserve(length);
  if (!table_) {
    table_.reset(new (std::nothrow) uint32_t[size_t(kBuckets) * kSlots]);
    if (!table_) kvThrowError(eOutOfMemory);
  }
  std::fill(table_.get(), table_.get() + size_t(kBuckets) * kSlots, 0u);
  in_ = in;
  inLength_ = length;
  out_ = &out;
  if (length >= 3) findMatch(0);
  size_t cursor = 1;
  size_t literals = 1;
  auto emitLiterals = [&](size_t count, size_t end) {
    writeLiteralLength(count);
    const size_t at = out.size();
    out.resize(at + count);
    kvdbR21StoreLiterals(out.data() + at, in + end - count, count);
  };
  while (cursor + 3 <= length) {
    if (findMatch(cursor)) {
      const bool afterLiterals = literals > 0;
      if (afterLiterals) emitLiterals(literals, cursor);
      writeMatch(bestLength_, bestOffset_, afterLiterals);
      cursor += bestLength_;
      literals = 0;
    } else {
      ++cursor;
      ++literals;
    }
  }
  literals += length - cursor;
  if (literals > 0) emitLiterals(literals, length);
  out_ = nullptr;
}

bool KvDwgR21PageCodec::findMatch(size_t cursor) {
  const uint32_t bucket =
      uint32_t(in_[cursor]) | uint32_t(in_[cursor + 1]) << 8 | uint32_t(in_[cursor + 2] & 1) << 16;
  uint32_t* slots = table_.get() + size_t(bucket) * kSlots;
  bestLength_ = 0;
  bestOffset_ = 0;
  uint32_t filled = 0;
  for (; filled < kSlots && slots[filled] != 0; ++filled) {
    tryMatch(slots[filled] - 1, cursor);
    if (bestLength_ > kGoodEnoughMatch) break;
  }
  const bool found = bestLength_ > 0;
  const uint32_t entry = uint32_t(cursor + 1);
  if (found || filled == kSlots) {
    std::memmove(slots + 1, slots, (kSlots - 1) * sizeof *slots);
    slots[0] = entry;
  } else {
    slots[filled] = entry;
  }
  return found;
}

void KvDwgR21PageCodec::tryMatch(size_t candidate, size_t cursor) {
  if (std::memcmp(in_ + candidate, in_ + cursor, 3) != 0) return;
  const size_t offset = cursor - candidate;
  if (offset > kMaxMatchOffset) return;
  if (offset >= kFarOffset &&
      (cursor + 3 >= inLength_ || in_[candidate + 3] != in_[cursor + 3]))
    return;
  const size_t limit = std::min(inLength_ - cursor, kMaxMatchLength);
  size_t length = 3;
  while (length < limit && in_[candidate + length] == in_[cursor + length]) ++length;
  if (length > bestLength_) {
    bestLength_ = length;
    bestOffset_ = offset;
  }
}

void KvDwgR21PageCodec::writeLiteralLength(size_t count) {
  std::vector<uint8_t>& out = *out_;
  if (count <= 7) {
    // The last byte of every match instruction leaves its low three bits for this count.
    if (out.empty()) out.insert(out.end(), {0x20, 0x00, 0x00, 0x00});
    out.back() = uint8_t(out.back() | count);
  } else if (count <= 22) {
    out.push_back(uint8_t(count - 8));
  } else if (count < kLongLiteralRun) {
    out.insert(out.end(), {0x0F, uint8_t(count - 23)});
  } else {
    out.insert(out.end(), {0x0F, 0xFF});
    size_t rest = count - kLongLiteralRun;
    for (; rest >= 0xFFFF; rest -= 0xFFFF) out.insert(out.end(), {0xFF, 0xFF});
    out.insert(out.end(), {uint8_t(rest & 0xFF), uint8_t(rest >> 8)});
  }
}

void KvDwgR21PageCodec::writeMatch(size_t length, size_t offset, bool afterLiterals) {
  std::vector<uint8_t>& out = *out_;
  const size_t d = offset - 1;
  if ((length < 15 || (length == 15 && afterLiterals)) && offset <= 512) {
    // An opcode of 0xF0 or above straight after a match reads as the long form, so length 15
    // takes this form only behind literals.
    out.insert(out.end(), {uint8_t(length << 4 | (d & 0x0F)), uint8_t((d >> 1) & 0xF8)});
  } else if (length <= 18 && offset <= 8192) {
    out.insert(out.end(),
               {uint8_t(0x10 | (length - 3)), uint8_t(d & 0xFF), uint8_t((d >> 5) & 0xF8)});
  } else if (length <= 50 && offset <= 4096) {
    const uint8_t low = uint8_t((length - 3) & 0x0F);
    out.insert(out.end(), {uint8_t(afterLiterals ? low : 0xF0 | low), uint8_t(d & 0xFF),
                           uint8_t(((d >> 5) & 0x78) | (((length + 13) << 3) & 0x80))});
  } else if (length <= 255) {
    out.insert(out.end(), {uint8_t(0x20 | (length & 7)), uint8_t(offset & 0xFF),
                           uint8_t(offset >> 8), uint8_t(length & 0xF8)});
  } else {
    const size_t extra = length - 256;
    out.insert(out.end(), {uint8_t(0x28 | (length & 7)), uint8_t(d & 0xFF), uint8_t(d >> 8),
                           uint8_t((extra >> 3) & 0xFF), uint8_t((extra >> 8) & 0xF8)});
  }
}

// ---------------------------------------------------------------------------------------------
// Decompression

uint8_t KvDwgR21PageCodec::next() {
  if (inPos_ >= inLength_) invalid();
  return in_[inPos_++];
}

size_t KvDwgR21PageCodec::literalLength(uint8_t op) {
  if (op < 0x0F) return size_t(op) + 8;
  if (op != 0x0F) invalid();
  const uint8_t extra = next();
  size_t count = 23 + size_t(extra);
  if (extra == 0xFF) {
    for (;;) {
      const size_t low = next();
      const size_t value = low | size_t(next()) << 8;
      count += value;
      if (value != 0xFFFF) break;
    }
  }
  return count;
}

size_t KvDwgR21PageCodec::decompress(const uint8_t* in, size_t length, uint8_t* out,
                                     size_t capacity) {
  in_ = in;
  inLength_ = length;
  inPos_ = 0;
  if (length == 0) return 0;
  size_t produced = 0;
  uint8_t op = next();
  size_t count = 0;
  if ((op & 0xF0) == 0x20) {
    next();
    next();
    count = next() & 7;
    if (count == 0) invalid();
  }
  for (;;) {
    if (count == 0) count = literalLength(op);
    if (count > length - inPos_ || count > capacity - produced) invalid();
    kvdbR21CopyLiterals(out + produced, in + inPos_, count);
    inPos_ += count;
    produced += count;
    count = 0;
    if (inPos_ >= length) return produced;
    op = next();
    for (;;) {
      size_t matchLength = 0;
      size_t offset = 0;
      uint8_t last = 0;
      switch (op >> 4) {
        case 0: {
          const uint8_t b1 = next();
          last = next();
          matchLength = size_t(op & 0x0F) + 19 + ((last >> 3) & 0x10);
          offset = size_t(b1) + (size_t(last & 0x78) << 5) + 1;
          break;
        }
        case 1: {
          const uint8_t b1 = next();
          last = next();
          matchLength = size_t(op & 0x0F) + 3;
          offset = size_t(b1) + (size_t(last & 0xF8) << 5) + 1;
          break;
        }
        case 2: {
          const uint8_t b1 = next();
          const uint8_t b2 = next();
          offset = size_t(b1) | size_t(b2) << 8;
          matchLength = op & 7;
          const uint8_t b3 = next();
          if (!(op & 8)) {
            last = b3;
            matchLength += b3 & 0xF8;
          } else {
            last = next();
            offset += 1;
            matchLength += size_t(b3) << 3;
            matchLength += (size_t(last & 0xF8) << 8) + 0x100;
          }
          break;
        }
        default: {
          last = next();
          matchLength = op >> 4;
          offset = size_t(op & 0x0F) + (size_t(last & 0xF8) << 1) + 1;
          break;
        }
      }
      if (offset == 0 || offset > produced || matchLength > capacity - produced) invalid();
      uint8_t* to = out + produced;
      const uint8_t* from = to - offset;
      if (matchLength < offset) {
        std::memcpy(to, from, matchLength);
      } else {
        // Overlapping: the copied bytes repeat.
        for (size_t k = 0; k < matchLength; ++k) to[k] = from[k];
      }
      produced += matchLength;
      count = last & 7;
      if (count != 0) break;
      if (inPos_ >= length) return produced;
      op = next();
      if (op < 0x10) break;
      if (op >= 0xF0) op &= 0x0F;
    }
  }
}

#include "KvDwgR18PageCodec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvTestSupport.h"

namespace kvdwgr18pagecodectest {

namespace {

using Bytes = std::vector<uint8_t>;

Bytes compressed(const Bytes& in) {
  KvDwgR18PageCodec codec;
  Bytes out;
  codec.compress(in.data(), in.size(), out);
  return out;
}

// Decodes into a buffer of exactly the expected size, so that the sanitizer sees any write
// outside it.
Bytes decompressed(const Bytes& in, size_t capacity) {
  KvDwgR18PageCodec codec;
  Bytes out(capacity, 0);
  const size_t produced = codec.decompress(in.data(), in.size(), out.data(), out.size());
  out.resize(produced);
  return out;
}

Bytes textBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b)
    x = uint8_t(rng());
  return b;
}

// Object-record-like data: small integers, repeated handles and names, some noise.
Bytes recordLikeBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b;
  const std::string names[] = {"AcDbEntity", "AcDbLine", "LAYER0", "Continuous", "ByLayer"};
  while (b.size() < n) {
    switch (rng() % 4) {
      case 0: {
        const std::string& s = names[rng() % 5];
        b.insert(b.end(), s.begin(), s.end());
        break;
      }
      case 1:
        for (int k = 0; k < 8; ++k)
          b.push_back(uint8_t(rng() % 4));
        break;
      case 2:
        b.push_back(uint8_t(rng()));
        break;
      default:
        b.insert(b.end(), 1 + rng() % 40, uint8_t(rng() % 3));
    }
  }
  b.resize(n);
  return b;
}

// Data in which a block of 40 bytes repeats at the given distance, so that the match finder
// must reach back exactly that far.
Bytes repeatAtDistance(size_t distance, uint32_t seed) {
  Bytes b = randomBytes(distance + 200, seed);
  // Byte by byte: at small distances the copy repeats itself, as a back reference does.
  for (size_t k = 0; k < 40; ++k)
    b[distance + 100 + k] = b[100 + k];
  return b;
}

struct RoundTripCase {
  const char* name;
  Bytes input;
};

TEST(KvDwgR18PageCodec, RoundTripsEveryKindOfInput) {
  std::vector<RoundTripCase> cases = {
      {"empty", {}},
      {"one byte", {0x42}},
      {"three bytes", {0x00, 0x11, 0xFF}},
      {"four bytes", {1, 2, 3, 4}},
      {"23 bytes", randomBytes(23, 1)},
      {"24 bytes", randomBytes(24, 2)},
      {"long run", Bytes(0x7400, 0x41)},
      {"zeros", Bytes(0x7400, 0)},
      {"literal only", randomBytes(5000, 3)},
      {"random page", randomBytes(0x7400, 4)},
      {"record-like page", recordLikeBytes(0x7400, 5)},
      {"run of two values",
       [] {
         Bytes b;
         for (int i = 0; i < 3000; ++i)
           b.push_back(uint8_t(i & 1));
         return b;
       }()},
      // Each offset class of the back references: up to 0x400, up to 0x4000, up to 0xBFFF.
      {"distance 1", repeatAtDistance(1, 6)},
      {"distance 0x400", repeatAtDistance(0x400, 7)},
      {"distance 0x401", repeatAtDistance(0x401, 8)},
      {"distance 0x4000", repeatAtDistance(0x4000, 9)},
      {"distance 0x4001", repeatAtDistance(0x4001, 10)},
      {"distance 0x8000", repeatAtDistance(0x8000, 11)},
      {"distance 0xBFFF", repeatAtDistance(0xBFFF, 12)},
      {"distance 0xC000", repeatAtDistance(0xC000, 13)},
  };
  for (const auto& c : cases) {
    const Bytes packed = compressed(c.input);
    EXPECT_EQ(decompressed(packed, c.input.size()), c.input) << c.name;
    ASSERT_GE(packed.size(), 3u) << c.name;
    EXPECT_EQ(Bytes(packed.end() - 3, packed.end()), (Bytes{0x11, 0, 0})) << c.name;
  }
}

TEST(KvDwgR18PageCodec, FarRepeatsAreFoundAndShrinkTheOutput) {
  // A page that repeats itself 1, 0x400, 0x4000 and 0x8000 bytes later compresses to little
  // more than its first copy.
  for (size_t distance : {size_t(0x400), size_t(0x4000), size_t(0x8000)}) {
    const Bytes unique = randomBytes(distance, uint32_t(distance));
    Bytes input = unique;
    input.insert(input.end(), unique.begin(), unique.begin() + 0x300);
    const Bytes packed = compressed(input);
    EXPECT_LT(packed.size(), unique.size() + 0x100) << distance;
    EXPECT_EQ(decompressed(packed, input.size()), input);
  }
}

TEST(KvDwgR18PageCodec, CompressesShortInputsToOneLiteralRun) {
  // No position before 11 finds an earlier table entry, so the digits stay literals.
  const Bytes digits = textBytes("012345678901234567890123456789");
  Bytes expected = {0x00, 0x0C};
  expected.insert(expected.end(), digits.begin(), digits.end());
  expected.insert(expected.end(), {0x11, 0x00, 0x00});
  EXPECT_EQ(compressed(digits), expected);

  const Bytes four = textBytes("abcd");
  EXPECT_EQ(compressed(four), (Bytes{0x01, 'a', 'b', 'c', 'd', 0x11, 0x00, 0x00}));
}

TEST(KvDwgR18PageCodec, CompressesARunWithOneLongBackReference) {
  EXPECT_EQ(compressed(Bytes(100, 0x41)),
            (Bytes{0x02, 0x41, 0x41, 0x41, 0x41, 0x41, 0x20, 0x3E, 0x00, 0x00, 0x11, 0x00, 0x00}));
}

TEST(KvDwgR18PageCodec, WritesLongLengthsWithTheFewestZeroBytes) {
  // A literal run of 18 + n bytes stores n as a long length after the byte 0.
  const struct {
    size_t value;
    Bytes encoded;
  } cases[] = {{255, {0xFF}}, {256, {0x00, 0x01}}, {510, {0x00, 0xFF}}, {511, {0x00, 0x00, 0x01}}};
  for (const auto& c : cases) {
    const Bytes input = randomBytes(18 + c.value, uint32_t(c.value));
    const Bytes packed = compressed(input);
    // Random bytes of this length hold no repeat the finder could use: one literal run.
    ASSERT_EQ(packed.size(), 1 + c.encoded.size() + input.size() + 3) << c.value;
    ASSERT_EQ(packed[0], 0x00) << c.value;
    EXPECT_EQ(Bytes(packed.begin() + 1, packed.begin() + 1 + long(c.encoded.size())), c.encoded)
        << c.value;
    EXPECT_EQ(decompressed(packed, input.size()), input);
  }
}

struct HandMade {
  const char* name;
  Bytes packed;
  Bytes expected;
};

// A literal run of the given bytes (more than 18), written with the 0x00 long-length form.
Bytes longLiteral(const Bytes& content) {
  Bytes b = {0x00};
  size_t rest = content.size() - 18;
  while (rest > 255) {
    b.push_back(0);
    rest -= 255;
  }
  b.push_back(uint8_t(rest));
  b.insert(b.end(), content.begin(), content.end());
  return b;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes r;
  for (const auto& p : parts)
    r.insert(r.end(), p.begin(), p.end());
  return r;
}

TEST(KvDwgR18PageCodec, DecodesEveryItemForm) {
  const Bytes abcd = {0x01, 'a', 'b', 'c', 'd'};
  const Bytes end = {0x11, 0x00, 0x00};
  // 0x4001 bytes of 'x' and four more: a far reference reaches back to the very first byte.
  Bytes farExpected(0x4001, 'x');
  farExpected.insert(farExpected.end(), {'y', 'z', 'w', 'v'});
  const Bytes far = longLiteral(farExpected);
  Bytes veryFarExpected(0x8001, 'q');
  veryFarExpected.insert(veryFarExpected.end(), {'1', '2', '3', '4'});
  const Bytes veryFar = longLiteral(veryFarExpected);

  const std::vector<HandMade> cases = {
      {"end marker only", end, {}},
      {"leading literal run", {0x14, 'a', 'b', 'c', 0x11, 0, 0}, textBytes("abc")},
      {"literal length byte", concat({abcd, end}), textBytes("abcd")},
      {"literal long length", concat({longLiteral(Bytes(19, 'k')), end}), Bytes(19, 'k')},
      // 0x40 form: length 3 at offset 4.
      {"two-byte reference", concat({abcd, {0x4C, 0x00}, end}), textBytes("abcdabc")},
      // The same with two literals carried in the opcode.
      {"two-byte reference with literals", concat({abcd, {0x4E, 0x00, 'x', 'y'}, end}),
       textBytes("abcdabcxy")},
      // 0x20 form: length 5 at offset 1 repeats the last byte.
      {"medium reference", concat({abcd, {0x23, 0x00, 0x00}, end}), textBytes("abcdddddd")},
      // Length 10 at offset 3: the repeated three bytes, the last repeat cut short.
      {"overlapping reference", concat({abcd, {0x28, 0x08, 0x00}, end}),
       textBytes("abcdbcdbcdbcdb")},
      // 0x20 form with long length 2 (35 bytes) at offset 2, one literal carried in b1.
      {"medium reference long length", concat({abcd, {0x20, 0x02, 0x05, 0x00, '!'}, end}),
       concat({textBytes("abcd"),
               [] {
                 Bytes r;
                 for (int i = 0; i < 35; ++i)
                   r.push_back(i % 2 ? 'd' : 'c');
                 return r;
               }(),
               textBytes("!")})},
      // 0x10 form: length 4 at offset 0x4000 + 5, back to the first 'x'.
      {"far reference", concat({far, {0x12, 0x14, 0x00}, end}),
       concat({farExpected, Bytes(4, 'x')})},
      // 0x18 form: bit 14 of the offset set, 0x8000 + 5 back to the first 'q'.
      {"very far reference", concat({veryFar, {0x1A, 0x14, 0x00}, end}),
       concat({veryFarExpected, Bytes(4, 'q')})},
      // 0x10 form with long length 1: 10 bytes.
      {"far reference long length", concat({far, {0x10, 0x01, 0x14, 0x00}, end}),
       concat({farExpected, Bytes(10, 'x')})},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decompressed(c.packed, c.expected.size()), c.expected) << c.name;
}

TEST(KvDwgR18PageCodec, LeavesBytesAfterTheOutputUntouched) {
  KvDwgR18PageCodec codec;
  const Bytes packed = {0x01, 'a', 'b', 'c', 'd', 0x11, 0, 0};
  Bytes out(10, 0xEE);
  EXPECT_EQ(codec.decompress(packed.data(), packed.size(), out.data(), out.size()), 4u);
  EXPECT_EQ(out, (Bytes{'a', 'b', 'c', 'd', 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
}

// Back references copy from the output byte by byte, so that one reaching into its own bytes
// repeats them; whatever way a decoder copies, each must give that result and write nothing
// after it.
TEST(KvDwgR18PageCodec, ShortBackReferencesOfEveryLengthAndDistanceCopyExactly) {
  const Bytes start = randomBytes(40, 14);
  for (size_t lead = 1; lead <= start.size(); ++lead) {
    for (size_t distance = 1; distance <= lead; ++distance) {
      for (size_t length = 3; length <= 33; ++length) {
        // A leading literal run of lead bytes, then the medium form: length - 2 in the opcode,
        // distance - 1 in the two bytes after it.
        Bytes packed = {uint8_t(0x11 + lead)};
        packed.insert(packed.end(), start.begin(), start.begin() + long(lead));
        packed.push_back(uint8_t(0x20 | (length - 2)));
        packed.push_back(uint8_t((distance - 1) << 2));
        packed.push_back(0x00);
        packed.insert(packed.end(), {0x11, 0x00, 0x00});
        Bytes expected(start.begin(), start.begin() + long(lead));
        for (size_t k = 0; k < length; ++k)
          expected.push_back(expected[expected.size() - distance]);
        Bytes out(expected.size() + 24, 0xEE);
        KvDwgR18PageCodec codec;
        ASSERT_EQ(codec.decompress(packed.data(), packed.size(), out.data(), out.size()),
                  expected.size())
            << lead << " " << distance << " " << length;
        expected.insert(expected.end(), 24, 0xEE);
        ASSERT_EQ(out, expected) << "lead " << lead << " distance " << distance << " length "
                                 << length;
      }
    }
  }
}

struct Corrupt {
  const char* name;
  Bytes packed;
  size_t capacity;
  KvResult expected;
};

TEST(KvDwgR18PageCodec, RejectsDamagedStreamsCleanly) {
  const Bytes abcd = {0x01, 'a', 'b', 'c', 'd'};
  const std::vector<Corrupt> cases = {
      {"literal run past the input", {0x01, 'a', 'b'}, 16, eDwgObjectImproperlyRead},
      {"no end marker", abcd, 16, eDwgObjectImproperlyRead},
      {"end marker cut short", concat({abcd, {0x11, 0x00}}), 16, eDwgObjectImproperlyRead},
      {"too short to hold anything", {0x11}, 16, eDwgObjectImproperlyRead},
      {"leading run past the input", {0x16, 'a', 'b'}, 16, eDwgObjectImproperlyRead},
      {"reference cut short", concat({abcd, {0x4C}}), 16, eDwgObjectImproperlyRead},
      {"medium reference without its bytes", concat({abcd, {0x23}}), 16, eDwgObjectImproperlyRead},
      {"medium reference with one of its bytes", concat({abcd, {0x23, 0x04}}), 16,
       eDwgObjectImproperlyRead},
      {"far reference with one of its bytes", concat({abcd, {0x12, 0x04}}), 16,
       eDwgObjectImproperlyRead},
      {"long length cut short", concat({abcd, {0x20, 0x00, 0x00}}), 16, eDwgObjectImproperlyRead},
      {"reference before the output", concat({abcd, {0x4C, 0xFF}, {0x11, 0, 0}}), 16,
       eDwgObjectImproperlyRead},
      {"far reference before the output", concat({abcd, {0x12, 0x00, 0x00}, {0x11, 0, 0}}), 16,
       eDwgObjectImproperlyRead},
      {"opcode below 0x10", concat({abcd, {0x05}, {0x11, 0, 0}}), 16, eDwgObjectImproperlyRead},
      {"literal run past the output", concat({abcd, {0x11, 0, 0}}), 2, eDwgObjectImproperlyRead},
      {"reference past the output", concat({abcd, {0x23, 0x00, 0x00}, {0x11, 0, 0}}), 6,
       eDwgObjectImproperlyRead},
      {"leading run longer than the output",
       {0x16, 'a', 'b', 'c', 'd', 'e', 0x11, 0, 0},
       4,
       eInvalidInput},
      {"reference while the output is full", concat({abcd, {0x4C, 0x00}, {0x11, 0, 0}}), 4,
       eInvalidInput},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(errorRaisedBy([&] { decompressed(c.packed, c.capacity); }), c.expected) << c.name;
  }
}

TEST(KvDwgR18PageCodec, OneCodecServesManyPages) {
  // Earlier pages leave their positions in the hash table; a later page must neither refer into
  // them nor compress differently for them. The same page again is the hardest case: every
  // earlier entry would offer a match. Short pages that never touch the table sit between.
  const Bytes record = recordLikeBytes(0x7400, 20);
  Bytes changed = record;
  changed[100] ^= 0xFF;
  const std::vector<Bytes> pages = {
      record,
      record,
      changed,
      {1, 2},
      randomBytes(24, 21),
      record,
      Bytes(0x7400, 0x41),
      recordLikeBytes(0x1000, 22),
      record,
  };
  KvDwgR18PageCodec codec;
  for (size_t k = 0; k < pages.size(); ++k) {
    Bytes packed;
    codec.compress(pages[k].data(), pages[k].size(), packed);
    EXPECT_EQ(packed, compressed(pages[k])) << "page " << k;
    Bytes out(pages[k].size());
    codec.decompress(packed.data(), packed.size(), out.data(), out.size());
    EXPECT_EQ(out, pages[k]) << "page " << k;
  }
}

}  // namespace

}  // namespace kvdwgr18pagecodectest

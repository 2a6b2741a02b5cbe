#include "KvDwgR21PageCodec.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvTestSupport.h"

namespace kvdwgr21pagecodectest {

namespace {

using Bytes = std::vector<uint8_t>;

Bytes compressed(const Bytes& in) {
  KvDwgR21PageCodec codec;
  Bytes out;
  codec.compress(in.data(), in.size(), out);
  return out;
}

// Decodes into a buffer of exactly the capacity, so that the sanitizer sees any write outside.
Bytes decompressed(const Bytes& in, size_t capacity) {
  KvDwgR21PageCodec codec;
  Bytes out(capacity, 0);
  out.resize(codec.decompress(in.data(), in.size(), out.data(), out.size()));
  return out;
}

Bytes randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = uint8_t(rng());
  return b;
}

// Bytes first + (0..63) in which no three consecutive bytes occur twice (a de Bruijn sequence
// of order 3 over 64 letters), so that the compressor finds no match inside them.
Bytes withoutRepeats(size_t n, uint8_t first) {
  const int k = 64;
  std::vector<int> a(3 * k, 0);
  Bytes sequence;
  std::function<void(int, int)> db = [&](int t, int p) {
    if (t > 3) {
      if (3 % p == 0)
        for (int j = 1; j <= p; ++j) sequence.push_back(uint8_t(first + a[j]));
      return;
    }
    a[t] = a[t - p];
    db(t + 1, p);
    for (int j = a[t - p] + 1; j < k; ++j) {
      a[t] = j;
      db(t + 1, t);
    }
  };
  db(1, 1);
  sequence.resize(n);
  return sequence;
}

size_t literalHeaderSize(size_t run) {
  if (run <= 7) return 4;
  if (run <= 22) return 1;
  if (run <= 277) return 2;
  return 4;
}

Bytes counting(size_t n) {
  Bytes b(n);
  std::iota(b.begin(), b.end(), uint8_t(0));
  return b;
}

TEST(KvDwgR21PageCodecTest, LiteralOrderIsUndoneForEveryRunLength) {
  for (size_t n = 0; n <= 100; ++n) {
    const Bytes plain = counting(n);
    Bytes stored(n), back(n);
    kvdbR21StoreLiterals(stored.data(), plain.data(), n);
    kvdbR21CopyLiterals(back.data(), stored.data(), n);
    EXPECT_EQ(back, plain) << n;
  }
  // 33 bytes: one block with its four groups reversed, then the single byte.
  const Bytes stored = counting(33);
  Bytes plain(33);
  kvdbR21CopyLiterals(plain.data(), stored.data(), 33);
  EXPECT_EQ(plain[0], 24);
  EXPECT_EQ(plain[8], 16);
  EXPECT_EQ(plain[24], 0);
  EXPECT_EQ(plain[32], 32);
  // A remainder of 6 takes stored bytes 5, 1, 2, 3, 4, 0.
  Bytes six(6);
  kvdbR21CopyLiterals(six.data(), counting(6).data(), 6);
  EXPECT_EQ(six, (Bytes{5, 1, 2, 3, 4, 0}));
}

TEST(KvDwgR21PageCodecTest, DecodesHandMadeInstructions) {
  struct Case {
    const char* what;
    Bytes in;
    Bytes out;
  };
  const Case cases[] = {
      // 0x20 0 0 n at the start: n literal bytes (stored order 2, 1, 0 for three).
      {"three leading literals", {0x20, 0x00, 0x00, 0x03, 'c', 'b', 'a'}, {'a', 'b', 'c'}},
      // Eight literals (opcode 0), then a match of 3 at offset 1 with no literals after it,
      // and nothing more.
      {"overlapping match",
       {0x00, 1, 2, 3, 4, 5, 6, 7, 8, 0x30, 0x00},
       {1, 2, 3, 4, 5, 6, 7, 8, 8, 8, 8}},
      // One literal, then a length-100 match at offset 1 (form 0x20): the byte repeats.
      {"long repeat", {0x20, 0x00, 0x00, 0x01, 'x', 0x24, 0x01, 0x00, 0x60}, Bytes(101, 'x')},
      // A match whose last byte announces two literals.
      {"literals after a match",
       {0x00, 1, 2, 3, 4, 5, 6, 7, 8, 0x30, 0x02, 'q', 'p'},
       {1, 2, 3, 4, 5, 6, 7, 8, 8, 8, 8, 'p', 'q'}},
  };
  for (const Case& c : cases) EXPECT_EQ(decompressed(c.in, c.out.size()), c.out) << c.what;
}

TEST(KvDwgR21PageCodecTest, WritesLiteralLengthsInTheirForms) {
  // Runs without any repeat, so the whole input is one literal run.
  const Bytes r278 = withoutRepeats(278, 0);
  const Bytes packed = compressed(r278);
  ASSERT_GE(packed.size(), 4u);
  EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 4), (Bytes{0x0F, 0xFF, 0x00, 0x00}));
  const Bytes huge = withoutRepeats(278 + 0xFFFF, 0);
  const Bytes packedHuge = compressed(huge);
  ASSERT_GE(packedHuge.size(), 6u);
  EXPECT_EQ(Bytes(packedHuge.begin(), packedHuge.begin() + 6),
            (Bytes{0x0F, 0xFF, 0xFF, 0xFF, 0x00, 0x00}));
  EXPECT_EQ(decompressed(packedHuge, huge.size()), huge);
  EXPECT_EQ(compressed(Bytes{7, 8}), (Bytes{0x20, 0x00, 0x00, 0x02, 8, 7}));
  EXPECT_TRUE(compressed(Bytes{}).empty());
  EXPECT_EQ(compressed(randomBytes(10, 3)).front(), 0x02);
  const Bytes thirty = compressed(randomBytes(30, 4));
  EXPECT_EQ(Bytes(thirty.begin(), thirty.begin() + 2), (Bytes{0x0F, 7}));
}

TEST(KvDwgR21PageCodecTest, MatchFormsFollowLengthAndOffset) {
  // A block of random bytes repeated at a distance, behind literals: the instruction right after
  // the literal run shows the chosen form.
  struct Case {
    size_t distance;
    size_t length;
    uint8_t firstOpcode;
  };
  const Case cases[] = {
      {100, 10, 0xA0 | (99 & 0x0F)},   // short form: length in the high nibble
      {100, 15, 0xF0 | (99 & 0x0F)},   // length 15 behind literals
      {1000, 16, 0x10 | 13},           // 0x10 form
      {1000, 40, (40 - 3) & 0x0F},     // 0xF0 form behind literals, written without 0xF0
      {5000, 200, 0x20 | (200 & 7)},   // 0x20 form
      {5000, 1000, 0x28 | (1000 & 7)}, // 0x28 form
  };
  for (const Case& c : cases) {
    // The block opens with bytes of their own: positions of the block that share its first
    // bucket would push its start out of the four slots.
    Bytes block = {0xF0, 0xF1, 0xF3};
    const Bytes rest = withoutRepeats(c.length - 3, 0x80);
    block.insert(block.end(), rest.begin(), rest.end());
    const Bytes between = withoutRepeats(c.distance - c.length, 0);
    Bytes input = block;
    input.insert(input.end(), between.begin(), between.end());
    input.insert(input.end(), block.begin(), block.end());
    // A last byte that ends the match.
    input.push_back(0xFF);
    const Bytes packed = compressed(input);
    EXPECT_EQ(decompressed(packed, input.size()), input) << c.distance << "/" << c.length;
    // The leading run covers the block and the bytes between; the match opcode follows it.
    const size_t at = literalHeaderSize(c.distance) + c.distance;
    ASSERT_LT(at, packed.size());
    EXPECT_EQ(packed[at], c.firstOpcode) << c.distance << "/" << c.length;
  }
}

TEST(KvDwgR21PageCodecTest, FarMatchNeedsFourBytes) {
  const Bytes three = {0xA1, 0xB2, 0xC3};
  Bytes filler = withoutRepeats(8193 - 3, 0);
  Bytes in = three;
  in.insert(in.end(), filler.begin(), filler.end());
  in.insert(in.end(), three.begin(), three.end());
  in.push_back(0xD0);
  in.push_back(0xD0);
  in.push_back(0xD1);
  // No three-byte match at 8193: one literal run.
  Bytes packed = compressed(in);
  EXPECT_EQ(packed.size(), in.size() + 4);
  // With a fourth equal byte the match is taken, in the 0x20 form, behind the leading run.
  in[3] = 0xD0;
  packed = compressed(in);
  ASSERT_GT(packed.size(), 4u + 8193u);
  EXPECT_EQ(packed[4 + 8193], 0x20 | 4);
  EXPECT_EQ(decompressed(packed, in.size()), in);
}

TEST(KvDwgR21PageCodecTest, RoundTripsPagesOfManyKinds) {
  std::vector<Bytes> inputs = {Bytes{}, Bytes{1}, Bytes(3, 9), Bytes(0xF800, 0), counting(5000),
                               randomBytes(0xF800, 21)};
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "AcDbLine " + std::to_string(i % 97) + ";";
  inputs.emplace_back(text.begin(), text.end());
  Bytes mixed;
  std::mt19937 rng(3);
  while (mixed.size() < 60000) {
    if (rng() % 3 == 0 && mixed.size() > 300) {
      const size_t from = rng() % (mixed.size() - 200);
      const size_t n = 3 + rng() % 150;
      for (size_t k = 0; k < n; ++k) mixed.push_back(mixed[from + k]);
    } else {
      mixed.push_back(uint8_t(rng() % 8));
    }
  }
  inputs.push_back(mixed);
  for (const Bytes& in : inputs) {
    const Bytes packed = compressed(in);
    EXPECT_EQ(decompressed(packed, in.size()), in) << in.size();
  }
  EXPECT_LT(compressed(text.empty() ? Bytes{} : Bytes(text.begin(), text.end())).size(),
            text.size() / 4);
}

TEST(KvDwgR21PageCodecTest, RefusesDamagedInstructions) {
  struct Case {
    const char* what;
    Bytes in;
    size_t capacity;
  };
  const Case cases[] = {
      {"literal run past the capacity", {0x00, 1, 2, 3, 4, 5, 6, 7, 8}, 7},
      {"literal run past the input", {0x05, 1, 2, 3}, 100},
      {"match before the output's start", {0x20, 0, 0, 1, 'x', 0x30, 0x10}, 100},
      {"match past the capacity", {0x20, 0, 0, 1, 'x', 0x24, 0x01, 0x00, 0x60}, 50},
      {"cut inside a match", {0x20, 0, 0, 1, 'x', 0x24, 0x01}, 100},
      {"leading marker without literals", {0x20, 0, 0, 0}, 100},
      {"long literal length cut", {0x0F, 0xFF, 0xFF}, 100000},
  };
  for (const Case& c : cases) {
    KvDwgR21PageCodec codec;
    Bytes out(c.capacity);
    EXPECT_EQ(errorRaisedBy([&] { codec.decompress(c.in.data(), c.in.size(), out.data(), out.size()); }),
              eInvalidInput)
        << c.what;
  }
}

}  // namespace

}  // namespace kvdwgr21pagecodectest

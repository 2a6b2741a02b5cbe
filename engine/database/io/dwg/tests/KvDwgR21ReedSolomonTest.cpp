#include "KvDwgR21ReedSolomon.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "KvDwgR21Format.h"

namespace kvdwgr21reedsolomontest {

namespace {

using Bytes = std::vector<uint8_t>;

Bytes randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = uint8_t(rng());
  return b;
}

const KvDwgR21ReedSolomon& strong() {
  static const KvDwgR21ReedSolomon code(KvDwgR21::kStrongPolynomial, KvDwgR21::kStrongErrors);
  return code;
}
const KvDwgR21ReedSolomon& light() {
  static const KvDwgR21ReedSolomon code(KvDwgR21::kLightPolynomial, KvDwgR21::kLightErrors);
  return code;
}

// Evaluates the word polynomial (byte j the coefficient of x^j) at alpha^i in the field of the
// given polynomial, by plain shift-and-add arithmetic independent of the code's tables.
uint8_t fieldMultiply(uint8_t a, uint8_t b, uint16_t polynomial) {
  uint16_t product = 0;
  uint16_t x = a;
  for (int bit = 0; bit < 8; ++bit) {
    if (b & (1 << bit)) product ^= x;
    x <<= 1;
    if (x & 0x100) x ^= polynomial;
  }
  return uint8_t(product);
}
uint8_t evaluate(const Bytes& word, uint8_t point, uint16_t polynomial) {
  uint8_t v = 0;
  for (size_t j = word.size(); j-- > 0;) v = uint8_t(fieldMultiply(v, point, polynomial) ^ word[j]);
  return v;
}
uint8_t power(uint8_t base, int n, uint16_t polynomial) {
  uint8_t r = 1;
  for (int i = 0; i < n; ++i) r = fieldMultiply(r, base, polynomial);
  return r;
}

Bytes encodedWord(const KvDwgR21ReedSolomon& code, const Bytes& data) {
  Bytes word(255);
  std::copy(data.begin(), data.end(), word.begin());
  code.computeParity(word.data(), word.data() + code.dataBytes());
  return word;
}

struct CodeCase {
  const KvDwgR21ReedSolomon& (*code)();
  uint16_t polynomial;
  uint32_t t;
};
const CodeCase kCodes[] = {{strong, 0x169, 8}, {light, 0x11D, 2}};

TEST(KvDwgR21ReedSolomonTest, EncodedWordsVanishAtTheGeneratorRoots) {
  for (const CodeCase& c : kCodes) {
    const KvDwgR21ReedSolomon& code = c.code();
    EXPECT_EQ(code.dataBytes(), 255 - 2 * c.t);
    const Bytes word = encodedWord(code, randomBytes(code.dataBytes(), c.t));
    for (uint32_t i = 1; i <= 2 * c.t; ++i)
      EXPECT_EQ(evaluate(word, power(2, int(i), c.polynomial), c.polynomial), 0) << i;
    // The word is not trivially zero, and not a code word in the other field.
    EXPECT_NE(evaluate(word, power(2, 2 * int(c.t) + 1, c.polynomial), c.polynomial), 0);
  }
}

TEST(KvDwgR21ReedSolomonTest, CorrectsUpToTWrongBytesAnywhere) {
  std::mt19937 rng(5);
  for (const CodeCase& c : kCodes) {
    const KvDwgR21ReedSolomon& code = c.code();
    for (int trial = 0; trial < 200; ++trial) {
      const Bytes original = encodedWord(code, randomBytes(code.dataBytes(), trial));
      Bytes damaged = original;
      const uint32_t errors = 1 + rng() % c.t;
      std::set<size_t> where;
      while (where.size() < errors) where.insert(rng() % 255);
      for (size_t at : where) damaged[at] ^= uint8_t(1 + rng() % 255);
      EXPECT_TRUE(code.correct(damaged.data()));
      EXPECT_EQ(damaged, original) << "t " << c.t << " trial " << trial;
    }
  }
}

TEST(KvDwgR21ReedSolomonTest, BeyondTErrorsTheWordIsLeftOrNotRestored) {
  std::mt19937 rng(9);
  for (const CodeCase& c : kCodes) {
    const KvDwgR21ReedSolomon& code = c.code();
    for (int trial = 0; trial < 50; ++trial) {
      const Bytes original = encodedWord(code, randomBytes(code.dataBytes(), 100 + trial));
      Bytes damaged = original;
      for (uint32_t e = 0; e <= c.t; ++e) damaged[e * 7] ^= uint8_t(1 + rng() % 255);
      const Bytes before = damaged;
      if (!code.correct(damaged.data())) {
        EXPECT_EQ(damaged, before);
      }
      EXPECT_NE(damaged, original);
    }
  }
}

TEST(KvDwgR21ReedSolomonTest, InterleavedHeaderImageTakesThreeWords) {
  const Bytes filler = randomBytes(512, 1);
  const Bytes data = randomBytes(717, 2);
  Bytes coded(765);
  kvdbR21EncodeInterleaved(coded.data(), data.data(), data.size(), strong(), filler.data());
  // Byte i of word 0 sits at 3i.
  for (size_t i = 0; i < 239; ++i) EXPECT_EQ(coded[3 * i], data[i]);
  // The short last word (717 = 2 * 239 + 239) uses no filler; damage 8 bytes of each word.
  Bytes damaged = coded;
  for (size_t j = 0; j < 3; ++j)
    for (size_t e = 0; e < 8; ++e) damaged[j + 3 * (e * 31)] ^= 0x5A;
  Bytes back(717);
  kvdbR21DecodeInterleaved(back.data(), damaged.data(), back.size(), 3, strong());
  EXPECT_EQ(back, data);
}

TEST(KvDwgR21ReedSolomonTest, ShortLastWordIsCompletedWithFiller) {
  const Bytes filler = randomBytes(512, 3);
  const Bytes data = randomBytes(300, 4);
  Bytes coded(2 * 255);
  kvdbR21EncodeInterleaved(coded.data(), data.data(), data.size(), light(), filler.data());
  // Word 1 holds data 251..299 and then filler from its start.
  EXPECT_EQ(coded[1 + 2 * 49], filler[0]);
  Bytes back(300);
  coded[1] ^= 0xFF;
  coded[0] ^= 0x01;
  kvdbR21DecodeInterleaved(back.data(), coded.data(), back.size(), 2, light());
  EXPECT_EQ(back, data);
  // Nothing is written or read for no data.
  kvdbR21EncodeInterleaved(nullptr, nullptr, 0, light(), filler.data());
  kvdbR21DecodeInterleaved(nullptr, nullptr, 0, 0, light());
}

TEST(KvDwgR21ReedSolomonTest, BlocksKeepDataInPlaceAndCorrectIt) {
  const Bytes filler = randomBytes(512, 5);
  const Bytes data = randomBytes(252, 6);
  Bytes parity(8);
  kvdbR21EncodeBlocks(data.data(), data.size(), light(), parity.data(), filler.data());
  // The second block is byte 251 completed with 250 filler bytes.
  Bytes second(251);
  second[0] = data[251];
  std::copy(filler.begin(), filler.begin() + 250, second.begin() + 1);
  Bytes expected(4);
  light().computeParity(second.data(), expected.data());
  EXPECT_EQ(Bytes(parity.begin() + 4, parity.end()), expected);

  Bytes damaged = data;
  damaged[10] ^= 1;
  damaged[200] ^= 0x80;
  damaged[251] ^= 0x33;
  kvdbR21CorrectBlocks(damaged.data(), damaged.size(), light(), parity.data(), filler.data());
  EXPECT_EQ(damaged, data);
  // With another filler the short block is read as damaged and not restored.
  Bytes otherFiller = filler;
  otherFiller[0] ^= 1;
  otherFiller[1] ^= 1;
  otherFiller[2] ^= 1;
  damaged[251] ^= 0x33;
  kvdbR21CorrectBlocks(damaged.data(), damaged.size(), light(), parity.data(),
                       otherFiller.data());
  EXPECT_NE(damaged, data);
}

}  // namespace

}  // namespace kvdwgr21reedsolomontest

#include "KvDwgR21Checks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const uint8_t kAbc[] = {'a', 'b', 'c'};

TEST(KvDwgR21ChecksTest, ValuesOfAbcMatchTheReferenceValues) {
  EXPECT_EQ(kvdbCrc64(kAbc, 3, 0), 0x4431BB39B27363A7ull);
  EXPECT_EQ(kvdbCrc64Ecma(kAbc, 3, 0), 0x99AFE5CB65F1F7AAull);
  EXPECT_EQ(kvdbR21SeededCrc64(kAbc, 3, 0), 0xF11B441500DF7C0Cull);
  EXPECT_EQ(kvdbR21SeededCrc64Ecma(kAbc, 3, 0), 0xB55EDD3BB21A46F6ull);
  EXPECT_EQ(kvdbR21HeaderCrc64(kAbc, 3, 0), 0x75119B737DCEC573ull);
  EXPECT_EQ(kvdbR21PageChecksum(kAbc, 3, 0), 0x42B76BE0u);
}

TEST(KvDwgR21ChecksTest, EmptyDataGivesTheStartValues) {
  EXPECT_EQ(kvdbCrc64(kAbc, 0, 0x1234), 0x1234u);
  EXPECT_EQ(kvdbCrc64Ecma(kAbc, 0, 0x1234), ~uint64_t(0x1234));
  // The start sums come back without the modulo step.
  EXPECT_EQ(kvdbR21PageChecksum(kAbc, 0, 0), 0x00269EC3u);
  // The initial values of both seeded forms for 16 bytes and seed 0.
  const std::vector<uint8_t> sixteen(16, 0);
  EXPECT_EQ(kvdbCrc64(sixteen.data(), 0, 0x4211F0F5FFA5216Cull),
            kvdbR21SeededCrc64(sixteen.data(), 0, 16));
}

// Adler-32 with the sums started from 1 and 0 is what zlib computes; the seeded start only
// changes the two start sums, so the reduction after every 5552 bytes shows in long runs of
// 0xFF, whose sums overflow 32 bits without it.
uint32_t referenceSums(const std::vector<uint8_t>& data, uint64_t start1, uint64_t start2) {
  uint64_t a = start1, b = start2;
  for (uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return uint32_t(b << 16 | a);
}

TEST(KvDwgR21ChecksTest, PageChecksumReducesItsSumsEvery5552Bytes) {
  for (size_t n : {size_t(1), size_t(5552), size_t(5553), size_t(20000)}) {
    const std::vector<uint8_t> data(n, 0xFF);
    const uint64_t seed = 7;
    const uint64_t v = (n + seed) * 214013 + 2531011;
    EXPECT_EQ(kvdbR21PageChecksum(data.data(), n, seed),
              referenceSums(data, v & 0xFFFF, (v >> 16) & 0xFFFF))
        << n;
  }
}

TEST(KvDwgR21ChecksTest, ScatteredValuesAreGatheredBack) {
  KvDwgR21RandomSource source;
  source.seed(0x12345678, 0x9ABCDEF0);
  for (uint32_t value : {0u, 1u, 0x155u, 0x2AAu, 0x3FFu}) {
    const uint64_t word = source.scatterBits(value);
    EXPECT_EQ(kvdbR21GatherBits(word), value);
  }
  // Bits above the tenth are lost.
  EXPECT_EQ(kvdbR21GatherBits(source.scatterBits(0x400)), 0u);
  uint64_t positions = 0;
  for (int k = 0; k < 10; ++k) positions |= uint64_t(1) << (59 - 6 * k);
  KvDwgR21RandomSource zero;
  zero.seed(0, 0);
  for (int n = 0; n < 50; ++n) {
    const uint64_t all = zero.scatterBits(0x3FF);
    const uint64_t none = zero.scatterBits(0);
    EXPECT_EQ(all & positions, positions);
    EXPECT_EQ(none & positions, 0u);
  }
}

TEST(KvDwgR21ChecksTest, RandomSourceFollowsItsSeedingRecurrence) {
  const uint32_t a = 0xCAFE, b = 0xBEEF;
  std::vector<uint32_t> state(624);
  state[0] = a * 214013u + 2531011u;
  state[1] = b * 214013u + 2531011u;
  for (uint32_t i = 2; i < 624; ++i)
    state[i] = 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30)) + i;
  KvDwgR21RandomSource source;
  source.seed(a, b);
  for (uint32_t w = 0; w < 128; ++w) {
    const uint8_t* p = source.padBuffer() + 4 * w;
    EXPECT_EQ(uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24), state[w]);
  }
  // The pad buffer takes words 0 to 127; the first word pair after it is 130 and 131, and the
  // sequence wraps from 622 to 0.
  EXPECT_EQ(source.nextQword(), state[130] | uint64_t(state[131]) << 32);
  for (uint32_t index = 132; index <= 622; index += 2) source.nextQword();
  EXPECT_EQ(source.nextQword(), state[0] | uint64_t(state[1]) << 32);
}

TEST(KvDwgR21ChecksTest, CheckRecordIsBuiltFromTwoWordsAndTheFlags) {
  KvDwgR21RandomSource source;
  source.seed(11, 22);
  KvDwgR21RandomSource copy = source;
  KvDwgR21HeaderCheckData check;
  check.generate(source, 0x2A);
  EXPECT_EQ(check.randomA, copy.nextQword());
  EXPECT_EQ(check.randomB, copy.nextQword());
  EXPECT_EQ(kvdbR21GatherBits(check.scatteredFlags), 0x2Au);
  uint8_t bytes[40];
  check.write(bytes);
  KvDwgR21HeaderCheckData back;
  back.read(bytes);
  EXPECT_EQ(back.firstCheck, check.firstCheck);
  EXPECT_EQ(back.secondCheck, check.secondCheck);
  EXPECT_EQ(back.randomA, check.randomA);
  EXPECT_EQ(back.randomB, check.randomB);
  EXPECT_EQ(back.scatteredFlags, check.scatteredFlags);
  EXPECT_EQ(bytes[16], uint8_t(check.randomA));
}

}  // namespace

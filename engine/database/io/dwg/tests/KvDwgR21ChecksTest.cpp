#include "KvDwgR21Checks.h"

#include <gtest/gtest.h>

#include <vector>

namespace kvdwgr21checkstest {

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

// The order in which the checks visit the bytes of a buffer, by length: groups of eight go
// 6, 7, 4, 5, 2, 3, 0, 1, a remaining four 2, 3, 0, 1, and up to three more in order.
struct VisitOrder {
  size_t length;
  std::vector<size_t> order;
};
const VisitOrder kVisitOrders[] = {
    {3, {0, 1, 2}},
    {4, {2, 3, 0, 1}},
    {7, {2, 3, 0, 1, 4, 5, 6}},
    {8, {6, 7, 4, 5, 2, 3, 0, 1}},
    {15, {6, 7, 4, 5, 2, 3, 0, 1, 10, 11, 8, 9, 12, 13, 14}},
    {16, {6, 7, 4, 5, 2, 3, 0, 1, 14, 15, 12, 13, 10, 11, 8, 9}},
};

std::vector<uint8_t> sampleBytes(size_t n) {
  std::vector<uint8_t> data(n);
  for (size_t k = 0; k < n; ++k) data[k] = uint8_t(0x3B + 29 * k);
  return data;
}

std::vector<uint8_t> inOrder(const std::vector<uint8_t>& data, const std::vector<size_t>& order) {
  std::vector<uint8_t> visited;
  for (size_t k : order) visited.push_back(data[k]);
  return visited;
}

// Byte-at-a-time CRCs built bit by bit from the polynomials, independent of the tables.
uint64_t bitwiseReflected(const std::vector<uint8_t>& data, uint64_t crc) {
  for (uint8_t b : data) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0x95AC9329AC4BC9B5ull : crc >> 1;
  }
  return crc;
}

uint64_t bitwiseEcma(const std::vector<uint8_t>& data, uint64_t crc) {
  for (uint8_t b : data) {
    crc ^= uint64_t(b) << 56;
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 63) ? (crc << 1) ^ 0x42F0E1EBA9EA3693ull : crc << 1;
  }
  return ~crc;
}

TEST(KvDwgR21ChecksTest, ChecksVisitGroupsOfEightBytesInReversedHalfWords) {
  for (const VisitOrder& v : kVisitOrders) {
    const std::vector<uint8_t> data = sampleBytes(v.length);
    const std::vector<uint8_t> visited = inOrder(data, v.order);
    const uint64_t start = 0x0123456789ABCDEFull;
    EXPECT_EQ(kvdbCrc64(data.data(), data.size(), start), bitwiseReflected(visited, start))
        << v.length;
    EXPECT_EQ(kvdbCrc64Ecma(data.data(), data.size(), start), bitwiseEcma(visited, start))
        << v.length;
    const uint64_t s = (v.length + 5) * 214013 + 2531011;
    EXPECT_EQ(kvdbR21PageChecksum(data.data(), data.size(), 5),
              referenceSums(visited, s & 0xFFFF, (s >> 16) & 0xFFFF))
        << v.length;
  }
}

TEST(KvDwgR21ChecksTest, PageChecksumWeighsEachByteByWhereItIsVisited) {
  // Sixteen bytes with byte 8 set: the sums start from 56979 and 90; byte 8 is visited 15th, so
  // it enters the second sum twice: 90 + 16 * 56979 + 2 = 59983 modulo 65521.
  std::vector<uint8_t> data(16, 0);
  data[8] = 1;
  EXPECT_EQ(kvdbR21PageChecksum(data.data(), data.size(), 0), 0xEA4FDE94u);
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
  // The pad buffer takes words 0 to 127; the first word after it is 130, with 129 above it, and
  // the sequence wraps from 622 to 0, with the last word above it.
  EXPECT_EQ(source.nextQword(), state[130] | uint64_t(state[129]) << 32);
  for (uint32_t index = 132; index <= 622; index += 2) source.nextQword();
  EXPECT_EQ(source.nextQword(), state[0] | uint64_t(state[623]) << 32);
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

}  // namespace kvdwgr21checkstest

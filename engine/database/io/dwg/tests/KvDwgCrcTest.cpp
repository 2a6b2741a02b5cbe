#include "KvDwgCrc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "KvDwgFileFormat.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvMemoryStream.h"
#include "KvRxRuntime.h"
#include "KvTestSupport.h"

namespace kvdwgcrctest {

namespace {

KvSmartPtr<KvMemoryStream> memory() { return KvMemoryStream::createNew(256); }

}  // namespace

// Memory streams are runtime objects: the runtime runs for each test.
class KvDwgCrcTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kvrxStartRuntime(&services)); }
  void TearDown() override { kvrxStopRuntime(); }
  KvFakeSystemServices services;
};

TEST_F(KvDwgCrcTest, KnownValues) {
  const struct {
    const char* bytes;
    uint16_t seed;
    uint16_t crc;
  } cases[] = {
      {"123456789", 0, 0xBB3D},  // the CRC-16/ARC check value
      {"", 0, 0},                // nothing covered leaves the seed
      {"", 0xC0C1, 0xC0C1},
      {"\x01", 0, 0xC0C1},  // the table's second entry
      {"\x02", 0, 0xC181},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(kvdbCrc16(c.seed, c.bytes, std::strlen(c.bytes)), c.crc);
  }
}

// Against the CRC taken one bit at a time from its polynomial: every length around the
// eight-byte steps and over several of the sixteen-byte blocks that long data is folded in, from
// every offset, with seeds, and split into two calls anywhere.
TEST_F(KvDwgCrcTest, AgreesWithTheBitwiseDefinitionForEveryLengthAndSplit) {
  auto bitwise = [](uint16_t crc, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      crc ^= p[i];
      for (int bit = 0; bit < 8; ++bit)
        crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
  };
  std::vector<uint8_t> bytes(4096);
  uint32_t x = 0x12345678;
  for (uint8_t& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = uint8_t(x >> 23);
  }
  for (uint16_t seed : {uint16_t(0), uint16_t(0xC0C1), uint16_t(0xFFFF)})
    for (size_t offset = 0; offset < 8; ++offset)
      for (size_t n = 0; offset + n <= 200; ++n) {
        const uint8_t* p = bytes.data() + offset;
        const uint16_t expected = bitwise(seed, p, n);
        ASSERT_EQ(kvdbCrc16(seed, p, n), expected) << seed << " " << offset << " " << n;
        for (size_t split = 0; split <= n; split += n > 40 ? 7 : 1)
          ASSERT_EQ(kvdbCrc16(kvdbCrc16(seed, p, split), p + split, n - split), expected)
              << seed << " " << offset << " " << n << " split at " << split;
      }
  EXPECT_EQ(kvdbCrc16(0, bytes.data(), bytes.size()), bitwise(0, bytes.data(), bytes.size()));
}

TEST_F(KvDwgCrcTest, AStoredCrcReadThroughTheStreamBringsItToZero) {
  const auto file = memory();
  const auto writer = KvStreamWithCrc16::createInstance(file.get());
  writer->crc = KvDwgFileFormat::kSectionCrcSeed;
  const uint8_t data[] = {1, 2, 3, 250, 0, 7};
  writer->writeBytes(data, sizeof data);
  writer->writeByte(9);
  const uint16_t crc = writer->crc;
  EXPECT_EQ(crc, kvdbCrc16(KvDwgFileFormat::kSectionCrcSeed, "\x01\x02\x03\xFA\x00\x07\x09", 7));
  const uint8_t stored[2] = {uint8_t(crc), uint8_t(crc >> 8)};
  file->writeBytes(stored, 2);

  file->moveTo(0, KvStreamBuf::kBegin);
  const auto reader = KvStreamWithCrc16::createInstance(file.get());
  reader->crc = KvDwgFileFormat::kSectionCrcSeed;
  uint8_t back[9];
  reader->readBytes(back, 7);
  EXPECT_EQ(reader->crc, crc);
  reader->readByte();
  reader->readByte();
  EXPECT_EQ(reader->crc, 0);
  EXPECT_EQ(errorRaisedBy([&] { reader->requireZero(); }), eOk);

  // One flipped bit anywhere is found.
  file->moveTo(3, KvStreamBuf::kBegin);
  file->writeByte(250 ^ 0x10);
  file->moveTo(0, KvStreamBuf::kBegin);
  reader->crc = KvDwgFileFormat::kSectionCrcSeed;
  reader->readBytes(back, 9);
  EXPECT_EQ(errorRaisedBy([&] { reader->requireZero(); }), eDwgCRCError);
}

TEST_F(KvDwgCrcTest, TheWrapperPassesPositionsToTheWrappedStream) {
  const auto file = memory();
  const auto crc = KvStreamWithCrc16::createInstance(file.get());
  crc->writeBytes("abcdef", 6);
  EXPECT_EQ(crc->size(), 6u);
  EXPECT_EQ(crc->moveTo(2, KvStreamBuf::kBegin), 2u);
  EXPECT_EQ(file->position(), 2u);
  EXPECT_EQ(crc->readByte(), 'c');
  EXPECT_EQ(KvStreamWithCrc16::of(crc.get()), crc.get());
  EXPECT_EQ(KvStreamWithCrc16::of(file.get()), nullptr);
  EXPECT_EQ(errorRaisedBy([] { KvStreamWithCrc16::createInstance(nullptr); }), eInvalidInput);
}

TEST_F(KvDwgCrcTest, AMeasurementCountsWhatIsWrittenAndCannotMove) {
  KvStaticRxObject<KvMeasurementIo> m;
  EXPECT_TRUE(m.atEnd());
  m.writeBytes("12345", 5);
  m.writeByte(1);
  EXPECT_EQ(m.size(), 6u);
  EXPECT_EQ(m.position(), 6u);
  EXPECT_EQ(errorRaisedBy([&] { m.moveTo(0, KvStreamBuf::kBegin); }), eNotApplicable);
  EXPECT_EQ(m.size(), 6u);
}

}  // namespace kvdwgcrctest

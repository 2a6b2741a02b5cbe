#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "KvDwgR18Checksums.h"
#include "KvDwgR18FileController.h"
#include "KvDwgR18Format.h"
#include "KvDwgR18PageHeaders.h"
#include "KvError.h"
#include "KvMemoryStream.h"
#include "KvStreamWithCrc32.h"
#include "KvTestSupport.h"

namespace kvdwgr18fileheadertest {

namespace {

using Bytes = std::vector<uint8_t>;

// Every field set to a distinct value, negative gap numbers included.
void fillInfo(KvDwgR18FileInfo& i) {
  i.rootGap = -3;
  i.largestGap = -7;
  i.smallestGap = -1;
  i.carriedWord = 0x12345678;
  i.lastPageNumber = 41;
  i.lastPageEnd = 0x123456789AULL;
  i.headerCopyAddress = 0x2233445566ULL;
  i.gapCount = 3;
  i.pageCount = 40;
  i.pageMapNumber = 41;
  i.pageMapAddress = 0x40100;
  i.sectionMapNumber = 39;
  i.maxPageNumber = 41;
  i.gapNumberCounter = 9;
}

void expectSameHeader(const KvDwgR18FileInfo& a, const KvDwgR18FileInfo& b) {
  EXPECT_EQ(a.rootGap, b.rootGap);
  EXPECT_EQ(a.largestGap, b.largestGap);
  EXPECT_EQ(a.smallestGap, b.smallestGap);
  EXPECT_EQ(a.carriedWord, b.carriedWord);
  EXPECT_EQ(a.lastPageNumber, b.lastPageNumber);
  EXPECT_EQ(a.lastPageEnd, b.lastPageEnd);
  EXPECT_EQ(a.headerCopyAddress, b.headerCopyAddress);
  EXPECT_EQ(a.gapCount, b.gapCount);
  EXPECT_EQ(a.pageCount, b.pageCount);
  EXPECT_EQ(a.pageMapNumber, b.pageMapNumber);
  EXPECT_EQ(a.pageMapAddress, b.pageMapAddress);
  EXPECT_EQ(a.sectionMapNumber, b.sectionMapNumber);
  EXPECT_EQ(a.maxPageNumber, b.maxPageNumber);
  EXPECT_EQ(a.gapNumberCounter, b.gapNumberCounter);
}

TEST(KvDwgR18HeaderMask, StartsWithTheKnownSequence) {
  uint8_t mask[20];
  kvdbR18HeaderMask(mask, sizeof mask);
  const uint8_t expected[20] = {0x29, 0x23, 0xBE, 0x84, 0xE1, 0x6C, 0xD6, 0xAE, 0x52, 0x90,
                                0x49, 0xF1, 0xF1, 0xBB, 0xE9, 0xEB, 0xB3, 0xA6, 0xDB, 0x3C};
  EXPECT_EQ(0, std::memcmp(mask, expected, sizeof mask));
  KvDwgR18FileInfo info;
  EXPECT_EQ(0, std::memcmp(info.mask, expected, sizeof expected));
}

TEST(KvDwgR18Checksums, PageChecksumIsAdlerFromASeed) {
  const std::string wiki = "Wikipedia";
  const auto* w = reinterpret_cast<const uint8_t*>(wiki.data());
  EXPECT_EQ(kvdbR18PageChecksum(1, w, wiki.size()), 0x11E60398u);
  EXPECT_EQ(kvdbR18PageChecksum(0, nullptr, 0), 0u);
  const Bytes zeros(100000, 0);
  EXPECT_EQ(kvdbR18PageChecksum(0, zeros.data(), zeros.size()), 0u);
  // Continuing from a seed equals one pass over both parts.
  EXPECT_EQ(kvdbR18PageChecksum(kvdbR18PageChecksum(0, w, 4), w + 4, wiki.size() - 4),
            kvdbR18PageChecksum(0, w, wiki.size()));
  // Long inputs: reduced per block, equal to reducing after every byte.
  Bytes big(20000);
  for (size_t k = 0; k < big.size(); ++k)
    big[k] = uint8_t(255 - k % 7);
  uint32_t s1 = 0x1234, s2 = 0x5678;
  for (uint8_t b : big) {
    s1 = (s1 + b) % 65521;
    s2 = (s2 + s1) % 65521;
  }
  EXPECT_EQ(kvdbR18PageChecksum(0x56781234, big.data(), big.size()), (s2 << 16) | s1);
}

// Every length around the steps the sum takes many bytes at a time, from every start within
// sixteen bytes, and across the block where the sums are reduced: equal to the sum taken a byte
// at a time.
TEST(KvDwgR18Checksums, PageChecksumOfAnyLengthAndStartEqualsTheBytewiseSum) {
  Bytes data(5552 * 2 + 64);
  uint32_t state = 12345;
  for (auto& b : data) {
    state = state * 1103515245u + 12345u;
    // Mostly high bytes, which bring the sums nearest to overflowing.
    b = uint8_t((state >> 16) % 4 == 0 ? state >> 24 : 255 - ((state >> 20) & 3));
  }
  const auto bytewise = [](uint32_t seed, const uint8_t* bytes, size_t length) {
    uint32_t s1 = seed & 0xFFFF, s2 = seed >> 16;
    for (size_t k = 0; k < length; ++k) {
      s1 = (s1 + bytes[k]) % 65521;
      s2 = (s2 + s1) % 65521;
    }
    return (s2 << 16) | s1;
  };
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 80; ++n)
    lengths.push_back(n);
  for (size_t n : {size_t(5551), size_t(5552), size_t(5553), size_t(5552 + 15), size_t(5552 + 16),
                   size_t(2 * 5552), size_t(2 * 5552 + 17)})
    lengths.push_back(n);
  for (const uint32_t seed : {0u, 1u, 0xFFF0FFF0u}) {
    for (size_t start = 0; start < 16; ++start) {
      for (const size_t n : lengths) {
        if (start + n > data.size()) continue;
        EXPECT_EQ(kvdbR18PageChecksum(seed, data.data() + start, n),
                  bytewise(seed, data.data() + start, n))
            << "seed " << seed << ", start " << start << ", length " << n;
      }
    }
  }
}

TEST(KvDwgR18Checksums, Crc32StreamMatchesTheStandardValue) {
  const std::string text = "123456789";
  const auto* t = reinterpret_cast<const uint8_t*>(text.data());
  EXPECT_EQ(kvdbCrc32(0, t, text.size()), 0xCBF43926u);

  auto memory = KvMemoryStreamImpl<>::createNew();
  auto writer = kvdbCreateStreamWithCrc32(memory.get());
  writer->writeBytes(t, 4);
  for (size_t k = 4; k < text.size(); ++k)
    writer->writeByte(t[k]);
  EXPECT_EQ(writer->crc32(), 0xCBF43926u);
  EXPECT_EQ(memory->size(), text.size());

  // Seeks pass through untouched; only the bytes read count.
  auto reader = kvdbCreateStreamWithCrc32(memory.get());
  reader->moveTo(0, KvStreamBuf::kBegin);
  uint8_t buffer[9];
  reader->readBytes(buffer, 5);
  reader->readByte();
  reader->readBytes(buffer, 3);
  EXPECT_EQ(reader->crc32(), 0xCBF43926u);
  EXPECT_TRUE(reader->atEnd());
  EXPECT_EQ(errorRaisedBy([] { kvdbCreateStreamWithCrc32(nullptr); }), eInvalidInput);
}

TEST(KvDwgR18FileHeader, BlockRoundTripsEveryField) {
  KvDwgR18FileController writer;
  fillInfo(*writer.fileInfo());
  uint8_t block[KvDwgR18::kHeaderBlockSize];
  writer.writeFileHeader(block);
  // Scrambled: the file id is not readable as stored.
  EXPECT_NE(0, std::memcmp(block, "AcFssFcAJMB", 11));

  uint8_t copy[KvDwgR18::kHeaderBlockSize];
  std::memcpy(copy, block, sizeof copy);
  KvDwgR18FileController reader;
  reader.readFileHeader(copy);
  expectSameHeader(*reader.fileInfo(), *writer.fileInfo());

  // Descrambled: the layout of the block.
  EXPECT_EQ(0, std::memcmp(copy, "AcFssFcAJMB", 12));
  EXPECT_EQ(copy[0x10], 0x6C);
  EXPECT_EQ(copy[0x14], 4);
  EXPECT_EQ(copy[0x44], 0x20);
  EXPECT_EQ(copy[0x48], 0x80);
  EXPECT_EQ(copy[0x4C], 0x40);
  // The page map's address is stored relative to 0x100.
  EXPECT_EQ(copy[0x54], 0x00);
  EXPECT_EQ(copy[0x55], 0x00);
  EXPECT_EQ(copy[0x56], 0x04);
}

TEST(KvDwgR18FileHeader, StoredCrcIsTheCrcOfTheBlockWithAZeroField) {
  KvDwgR18FileController writer;
  fillInfo(*writer.fileInfo());
  uint8_t block[KvDwgR18::kHeaderBlockSize];
  writer.writeFileHeader(block);
  const uint8_t* mask = writer.fileInfo()->mask;
  for (uint32_t k = 0; k < KvDwgR18::kHeaderBlockSize; ++k)
    block[k] ^= mask[k];
  const uint32_t stored = uint32_t(block[0x68]) | uint32_t(block[0x69]) << 8 |
                          uint32_t(block[0x6A]) << 16 | uint32_t(block[0x6B]) << 24;
  std::memset(block + 0x68, 0, 4);
  EXPECT_EQ(stored, kvdbCrc32(0, block, KvDwgR18::kHeaderBlockSize));
}

// The block descrambled, changed by f, its CRC recomputed (or not) and scrambled again.
Bytes editedBlock(void (*f)(uint8_t*), bool fixCrc) {
  KvDwgR18FileController writer;
  fillInfo(*writer.fileInfo());
  Bytes block(KvDwgR18::kHeaderBlockSize);
  writer.writeFileHeader(block.data());
  const uint8_t* mask = writer.fileInfo()->mask;
  for (uint32_t k = 0; k < block.size(); ++k)
    block[k] ^= mask[k];
  f(block.data());
  if (fixCrc) {
    std::memset(block.data() + 0x68, 0, 4);
    const uint32_t crc = kvdbCrc32(0, block.data(), block.size());
    for (int k = 0; k < 4; ++k)
      block[0x68 + k] = uint8_t(crc >> (8 * k));
  }
  for (uint32_t k = 0; k < block.size(); ++k)
    block[k] ^= mask[k];
  return block;
}

KvResult readBlock(Bytes block) {
  KvDwgR18FileController reader;
  return errorRaisedBy([&] { reader.readFileHeader(block.data()); });
}

TEST(KvDwgR18FileHeader, ChecksTheFileIdBeforeTheCrc) {
  // Another mask garbles the id: the id test fails, not the CRC test.
  KvDwgR18FileController writer;
  Bytes block(KvDwgR18::kHeaderBlockSize);
  writer.writeFileHeader(block.data());
  for (auto& b : block)
    b ^= 0x5A;
  EXPECT_EQ(readBlock(block), eDwgNeedsRecovery);

  EXPECT_EQ(readBlock(editedBlock([](uint8_t* b) { b[3] = 'x'; }, true)), eDwgNeedsRecovery);
  EXPECT_EQ(readBlock(editedBlock([](uint8_t* b) { b[0x30] ^= 1; }, false)), eDwgCRCError);
  EXPECT_EQ(readBlock(editedBlock([](uint8_t* b) { b[0x68] ^= 1; }, false)), eDwgCRCError);
}

TEST(KvDwgR18FileHeader, AcceptsOtherConstantsWhenTheCrcMatches) {
  for (int at : {0x0C, 0x10, 0x14, 0x44, 0x48, 0x4C}) {
    static int where;
    where = at;
    EXPECT_EQ(readBlock(editedBlock([](uint8_t* b) { b[where] ^= 0x77; }, true)), eOk) << at;
  }
}

TEST(KvDwgR18FileHeader, PageMapAddressZeroMeansTheFirstPage) {
  Bytes block = editedBlock([](uint8_t* b) { std::memset(b + 0x54, 0, 8); }, true);
  KvDwgR18FileController reader;
  reader.readFileHeader(block.data());
  EXPECT_EQ(reader.fileInfo()->pageMapAddress, 0x100u);
}

TEST(KvDwgR18FileHeader, ResetKeepsOnlyTheCarriedWord) {
  KvDwgR18FileInfo info;
  fillInfo(info);
  info.resetHeader();
  KvDwgR18FileInfo fresh;
  expectSameHeader(info, fresh);
  EXPECT_EQ(info.carriedWord, 1u);
  EXPECT_EQ(info.maxPageNumber, 0);
}

TEST(KvDwgR18PlainHeader, RoundTripsBothLayouts) {
  for (const char* version : {"AC1018", "AC1024", "AC1027", "AC1032"}) {
    KvDwgR18PlainHeader out;
    std::memcpy(out.versionString, version, 7);
    out.maintenanceRelease = 0x1F4;
    out.previewAddress = 0x1C0;
    out.codePage = 30;
    out.securityFlags = 0x3;
    out.summaryInfoAddress = 0x340;
    out.vbaProjectAddress = 0;
    out.appInfoAddress = 0x560;
    auto file = KvMemoryStreamImpl<>::createNew();
    out.write(*file);
    ASSERT_EQ(file->size(), 0x80u);
    KvDwgR18PlainHeader in;
    in.read(*file);
    EXPECT_STREQ(in.versionString, version);
    const bool wide = std::strcmp(version, "AC1032") == 0;
    // Only the 2018 layout holds maintenance numbers above one byte.
    EXPECT_EQ(in.maintenanceRelease, wide ? 0x1F4 : 0xF4) << version;
    EXPECT_EQ(in.appMaintenance, 55);
    EXPECT_EQ(in.appVersion, 33);
    EXPECT_EQ(in.previewAddress, out.previewAddress);
    EXPECT_EQ(in.codePage, out.codePage);
    EXPECT_EQ(in.securityFlags, 3u);
    EXPECT_EQ(in.summaryInfoAddress, out.summaryInfoAddress);
    EXPECT_EQ(in.appInfoAddress, out.appInfoAddress);
  }
}

TEST(KvDwgR18PlainHeader, RejectsOtherVersions) {
  // The 2007 container shares the plain part; versions before the paged containers do not.
  for (const char* version : {"AC1015", "AC1014", "XX1018"}) {
    auto file = KvMemoryStreamImpl<>::createNew();
    uint8_t bytes[0x80] = {};
    std::memcpy(bytes, version, 6);
    file->writeBytes(bytes, sizeof bytes);
    KvDwgR18PlainHeader in;
    EXPECT_EQ(errorRaisedBy([&] { in.read(*file); }), eInvalidFileVersion) << version;
  }
}

TEST(KvDwgR18DataPageHeader, ScramblingDependsOnTheOffset) {
  KvDwgR18DataPageHeader out;
  out.sectionNumber = 6;
  out.storedSize = 0x123;
  out.pageSize = 0x160;
  out.startOffset = 0x7400 * 3;
  out.dataChecksum = 0xABCD0123;
  out.headerChecksum = out.computeHeaderChecksum(out.dataChecksum);
  auto file = KvMemoryStreamImpl<>::createNew();
  uint8_t zeros[0x200] = {};
  file->writeBytes(zeros, sizeof zeros);
  out.writeAt(*file, 0x1A0);

  KvDwgR18DataPageHeader in;
  in.readAt(*file, 0x1A0);
  EXPECT_EQ(in.type, KvDwgR18::kDataPageType);
  EXPECT_EQ(in.sectionNumber, 6);
  EXPECT_EQ(in.storedSize, 0x123u);
  EXPECT_EQ(in.pageSize, 0x160u);
  EXPECT_EQ(in.startOffset, 0x7400u * 3);
  EXPECT_EQ(in.dataChecksum, 0xABCD0123u);
  EXPECT_EQ(in.headerChecksum, in.computeHeaderChecksum(in.dataChecksum));

  // The stored words are the fields XOR 0x4164536B XOR the offset.
  file->moveTo(0x1A0, KvStreamBuf::kBegin);
  uint8_t raw[4];
  file->readBytes(raw, 4);
  const uint32_t word =
      uint32_t(raw[0]) | uint32_t(raw[1]) << 8 | uint32_t(raw[2]) << 16 | uint32_t(raw[3]) << 24;
  EXPECT_EQ(word, KvDwgR18::kDataPageType ^ 0x4164536Bu ^ 0x1A0u);

  // The same 32 bytes read at another offset do not give the page type.
  uint8_t whole[32];
  file->moveTo(0x1A0, KvStreamBuf::kBegin);
  file->readBytes(whole, 32);
  file->moveTo(0x40, KvStreamBuf::kBegin);
  file->writeBytes(whole, 32);
  KvDwgR18DataPageHeader wrong;
  wrong.readAt(*file, 0x40);
  EXPECT_NE(wrong.type, KvDwgR18::kDataPageType);
}

TEST(KvDwgR18SystemPageHeader, RejectsAnotherType) {
  KvDwgR18SystemPageHeader out;
  out.type = KvDwgR18::kSectionMapType;
  out.decompressedSize = 100;
  out.compressedSize = 50;
  out.checksum = 0x1234;
  auto stream = KvMemoryStreamImpl<>::createNew();
  out.write(*stream);
  ASSERT_EQ(stream->size(), 20u);
  KvDwgR18SystemPageHeader in;
  stream->toStart();
  in.read(*stream, KvDwgR18::kSectionMapType);
  EXPECT_EQ(in.decompressedSize, 100u);
  EXPECT_EQ(in.compressedSize, 50u);
  EXPECT_EQ(in.compressionType, 2u);
  EXPECT_EQ(in.checksum, 0x1234u);
  stream->toStart();
  EXPECT_EQ(errorRaisedBy([&] { in.read(*stream, KvDwgR18::kPageMapType); }), eDwgNeedsRecovery);
}

}  // namespace

}  // namespace kvdwgr18fileheadertest

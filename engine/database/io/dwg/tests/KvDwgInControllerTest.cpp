// The DWG controllers' own operations: the preview reader, which trusts no address or length of
// the file, and the length-prefixed strings of the container.
#include "KvDwgFileController.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "KvDbPreviewImage.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvMemoryStream.h"
#include "KvRxRuntime.h"

namespace kvdwgincontrollertest {

class Reader : public KvDwgInController {
 public:
  void loadObjectAt(int64_t) override {}
};

struct Entry {
  uint8_t type;
  uint32_t address;  // 0: right after the previous image
  uint32_t length;   // 0: the bytes' size
  std::vector<uint8_t> bytes;
};

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int k = 0; k < 4; ++k)
    out.push_back(uint8_t(v >> (8 * k)));
}

// A file whose preview record lies at the seeker: sentinel, overall length, the count byte (the
// entries' unless given), the entries and their images.
std::vector<uint8_t> previewFile(uint32_t seeker, const std::vector<Entry>& entries,
                                 int count = -1) {
  std::vector<uint8_t> file(seeker, 0);
  for (int k = 0; k < 13; ++k)
    file[k] = uint8_t("AC1015\0\0\0\0\0\0\0"[k]);
  if (seeker >= 17)
    for (int k = 0; k < 4; ++k)
      file[13 + k] = uint8_t(seeker >> (8 * k));
  file.insert(file.end(), 16, 0x1F);
  put32(file, 0);
  file.push_back(uint8_t(count < 0 ? entries.size() : size_t(count)));
  uint32_t at = uint32_t(file.size() + entries.size() * 9);
  for (const Entry& e : entries) {
    file.push_back(e.type);
    put32(file, e.address ? e.address : at);
    put32(file, e.length ? e.length : uint32_t(e.bytes.size()));
    at += uint32_t(e.bytes.size());
  }
  for (const Entry& e : entries)
    file.insert(file.end(), e.bytes.begin(), e.bytes.end());
  return file;
}

std::vector<uint8_t> bytesOf(const KvArray<uint8_t>& a) { return {a.begin(), a.end()}; }

class DwgInController : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services));
    reader = KvSmartPtr<Reader>(new KvRxObjectImpl<Reader>(), kvAdopt);
  }
  void TearDown() override {
    reader = nullptr;
    kvrxStopRuntime();
  }
  KvSmartPtr<KvMemoryStream> streamOf(const std::vector<uint8_t>& bytes) {
    const KvSmartPtr<KvMemoryStream> s = KvMemoryStream::createNew(256);
    if (!bytes.empty()) s->writeBytes(bytes.data(), uint32_t(bytes.size()));
    s->moveTo(0, KvStreamBuf::kBegin);
    return s;
  }

  KvFakeSystemServices services;
  KvSmartPtr<Reader> reader;
};

TEST_F(DwgInController, ThumbnailEntriesAreCheckedBeforeAnythingIsSized) {
  const std::vector<uint8_t> head(80, 0x11), bmp = {0x28, 0, 0, 0, 9}, wmf = {0xD7, 0xCD},
                             png = {0x89, 'P', 'N', 'G'}, other = {0x42, 0x43};
  struct Expected {
    std::vector<uint8_t> head, bmp, wmf, png;
  };
  const struct {
    const char* name;
    std::vector<Entry> entries;
    int count;
    Expected expected;
  } cases[] = {
      {"all four images, as our writer emits them",
       {{1, 0, 0, head}, {2, 0, 0, bmp}, {3, 0, 0, wmf}, {6, 0, 0, png}},
       -1,
       {head, bmp, wmf, png}},
      {"a count beyond four", {{2, 0, 0, bmp}}, 5, {}},
      {"no entries", {}, -1, {}},
      {"a repeated bitmap keeps the first",
       {{2, 0, 0, bmp}, {2, 0, 0, other}},
       -1,
       {{}, bmp, {}, {}}},
      {"an unknown type reads no image at all", {{2, 0, 0, bmp}, {7, 0, 0, other}}, -1, {}},
      {"a length beyond the file", {{6, 0, 0x7FFFFFF0, png}}, -1, {}},
      {"an address beyond the file", {{2, 0x10000, 0, bmp}}, -1, {}},
      {"an address and length that wrap", {{2, 0xFFFFFFF0, 0x20, bmp}}, -1, {}},
      {"entries cut short by the end of the file", {{2, 0, 0, {}}}, 3, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = streamOf(previewFile(0x40, c.entries, c.count));
    reader->setStream(file.get());
    reader->imageSeeker = 0x40;
    KvDbPreviewImage holder;
    holder.png.pushBack(7);  // whatever the holder had goes
    reader->readThumbnailAt(&holder);
    EXPECT_EQ(bytesOf(holder.headerData), c.expected.head);
    EXPECT_EQ(bytesOf(holder.bitmap), c.expected.bmp);
    EXPECT_EQ(bytesOf(holder.metafile), c.expected.wmf);
    EXPECT_EQ(bytesOf(holder.png), c.expected.png);
  }
}

TEST_F(DwgInController, ThumbnailFindsItsSeekerInTheFileHeader) {
  const std::vector<uint8_t> bmp = {0x28, 0, 0, 0, 1, 2, 3};
  const auto file = streamOf(previewFile(0x60, {{2, 0, 0, bmp}}));
  KvDbPreviewImage holder;
  reader->setStreamAndPreview(file.get(), &holder);
  reader->readThumbnail();
  EXPECT_EQ(reader->imageSeeker, 0x60u);
  EXPECT_EQ(bytesOf(holder.bitmap), bmp);

  // A seeker past the end, and a file too short to hold one, leave the holder empty.
  for (const std::vector<uint8_t>& bytes :
       {std::vector<uint8_t>{'A', 'C', '1', '0', '1', '5', 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF,
                             0x7F},
        std::vector<uint8_t>{'A', 'C'}}) {
    const auto cut = streamOf(bytes);
    holder.bitmap.pushBack(1);
    reader->setStreamAndPreview(cut.get(), &holder);
    reader->readThumbnail();
    EXPECT_FALSE(holder.hasImage());
  }
}

TEST_F(DwgInController, ShortAndLongStringsRoundTripAndRefuseNegativeLengths) {
  const auto file = KvMemoryStream::createNew(64);
  reader->setStream(file.get());
  reader->writeShortString("LAYER 0");
  reader->writeShortString("");
  reader->writeLongString("long text");
  reader->writeLongString("");
  // Short strings count their terminator, long ones do not.
  EXPECT_EQ(file->size(), uint64_t(2 + 8 + 2 + 1 + 4 + 9 + 4));
  file->moveTo(0, KvStreamBuf::kBegin);
  EXPECT_EQ(reader->readShortString(), KvString(u"LAYER 0"));
  EXPECT_EQ(reader->readShortString(), KvString());
  EXPECT_EQ(reader->readLongString(), KvString(u"long text"));
  EXPECT_EQ(reader->readLongString(), KvString());
  EXPECT_EQ(file->position(), file->size());
  EXPECT_THROW(reader->writeShortString(std::string(0x7FFF, 'x')), KvError);

  for (const std::vector<uint8_t>& bytes :
       {std::vector<uint8_t>{0xFF, 0xFF}, std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}}) {
    const auto bad = streamOf(bytes);
    reader->setStream(bad.get());
    try {
      if (bytes.size() == 2)
        reader->readShortString();
      else
        reader->readLongString();
      ADD_FAILURE() << "a negative length read";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eDwgObjectImproperlyRead);
    }
  }
}

}  // namespace kvdwgincontrollertest

// A layout's thumbnail between its two forms: the bitmap that files older than the 2013 format
// keep in an xrecord and the PNG that later files keep in the data storage, converted by the
// raster services where a file needs the form the layout lacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbLayout.h"
#include "KvDbLayoutImpl.h"
#include "KvDbLayoutTestSupport.h"
#include "KvDbPreviewImage.h"
#include "KvDbXrecord.h"
#include "KvDsDatabaseStorage.h"
#include "KvGiRasterImage.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxDynamicLinker.h"

namespace kvdblayoutthumbnailtest {

namespace {

const std::string kSignature("\x89PNG\r\n\x1a\n", 8);
constexpr uint32_t kBmpTag = 0x20504D42;
constexpr uint32_t kPngTag = 0x20474E50;

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}

std::vector<uint8_t> bytesOf(const KvArray<uint8_t>& a) { return {a.begin(), a.end()}; }
KvArray<uint8_t> arrayOf(const std::vector<uint8_t>& v) {
  KvArray<uint8_t> a;
  a.insertRange(0, v.data(), v.data() + v.size());
  return a;
}

// This test's own "PNG": the signature, then the width and the height as one byte each.
std::vector<uint8_t> fakePng(uint8_t width, uint8_t height) {
  std::vector<uint8_t> png(kSignature.begin(), kSignature.end());
  png.push_back(width);
  png.push_back(height);
  return png;
}

KvSmartPtr<KvGiRasterImage> imageOf(int32_t width, int32_t height) {
  const KvSmartPtr<KvGiRasterImageBuffer> image = KvGiRasterImageBuffer::createNew();
  image->setColorDepth(24);
  image->setSize(width, height);
  return KvSmartPtr<KvGiRasterImage>(image.get());
}

// Reads bitmap files by their header and the test's "PNG"; writes both.
class FakeRasterServices : public KvRxRasterServices {
 public:
  void onLoad() override {}
  void onUnload() override {}
  bool isFormatSupported(uint32_t tag) const override { return tag == kBmpTag || tag == kPngTag; }
  KvSmartPtr<KvGiRasterImage> loadImage(KvStreamBuf* stream) override {
    std::vector<uint8_t> bytes(size_t(stream->size() - stream->position()));
    if (!bytes.empty()) stream->readBytes(bytes.data(), uint32_t(bytes.size()));
    if (bytes.size() >= 26 && bytes[0] == 'B' && bytes[1] == 'M')
      return imageOf(int32_t(le32(bytes, 18)), int32_t(le32(bytes, 22)));
    if (bytes.size() == 10 && std::equal(bytes.begin(), bytes.begin() + 8, fakePng(0, 0).begin()))
      return imageOf(bytes[8], bytes[9]);
    return KvSmartPtr<KvGiRasterImage>();
  }
  bool saveImage(KvGiRasterImage* image, KvStreamBuf* stream, uint32_t tag) override {
    const std::vector<uint8_t> bytes =
        tag == kPngTag ? fakePng(uint8_t(image->widthPixels()), uint8_t(image->heightPixels()))
                       : bytesOf(kvdbBitmapFileOf(kvdbDeviceIndependentBitmap(*image, true)));
    stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
    return !bytes.empty();
  }
};

class LayoutThumbnail : public KvDbLayoutTest {
 protected:
  void SetUp() override {
    KvDbLayoutTest::SetUp();
    static constexpr KvRxStaticModuleRecord kWithRaster[] = {
        kModules[0],
        kModules[1],
        kModules[2],
        kModules[3],
        {u"RxRasterServices", KvRxStaticModule<FakeRasterServices>::entry},
        {nullptr, nullptr},
    };
    kvrxSetStaticModuleTable(kWithRaster);
  }
  // The bitmap's width and height from its information header.
  static std::pair<uint32_t, uint32_t> bitmapSize(const KvArray<uint8_t>& bitmap) {
    const std::vector<uint8_t> b = bytesOf(bitmap);
    if (b.size() < 40) return {0, 0};
    return {le32(b, 4), le32(b, 8)};
  }
};

TEST_F(LayoutThumbnail, AFileTakesTheFormItKeepsMadeFromTheOtherOne) {
  struct Case {
    const char* name;
    KvDb::DwgVersion version;
    bool fromPng;                          // else from a bitmap
    std::pair<uint32_t, uint32_t> bitmap;  // the bitmap's size afterwards, {0, 0} for none
    std::vector<uint8_t> png;              // the PNG afterwards
    bool record;                           // the data storage holds the PNG afterwards
  };
  const std::vector<Case> cases = {
      {"a PNG saved for 2010 becomes a bitmap",
       KvDb::kDwgAC1024,
       true,
       {2, 3},
       fakePng(2, 3),
       false},
      {"a bitmap saved for 2013 becomes a PNG",
       KvDb::kDwgAC1027,
       false,
       {4, 1},
       fakePng(4, 1),
       true},
      {"a bitmap saved for 2010 stays as it is", KvDb::kDwgAC1024, false, {4, 1}, {}, false},
      {"a PNG saved for 2018 stays as it is", KvDb::kDwgAC1032, true, {0, 0}, fakePng(2, 3), true},
  };
  const KvDbObjectId id = layoutNamed(u"Layout1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvDsRecordIndex& records = kvdsDatabaseStorageOf(database.get()).records;
    records.clear();
    const KvDbLayoutPtr layout = openLayout(id, KvDb::openForWriting);
    KvDbLayoutImpl* impl = KvDbLayoutImpl::of(layout.get());
    impl->thumbnailPng.clear();
    impl->thumbnailBitmap.clear();
    if (c.fromPng)
      impl->thumbnailPng = arrayOf(fakePng(2, 3));
    else
      impl->thumbnailBitmap = kvdbDeviceIndependentBitmap(*imageOf(4, 1), true);
    impl->downgradeForSave(layout.get(), 0, c.version);
    EXPECT_EQ(bitmapSize(impl->thumbnailBitmap), c.bitmap);
    EXPECT_EQ(bytesOf(impl->thumbnailPng), c.png);
    const auto kept = records.records(KvDsRecordIndex::kThumbnailSchema);
    ASSERT_EQ(kept.size(), c.record ? 1u : 0u);
    if (c.record) EXPECT_EQ(kept.begin()->second, c.png);
    // Reading the file back takes the xrecord away again, so each case starts without one.
    impl->upgradeAfterLoad(layout.get(), 0, c.version);
    layout->dropEmptyExtensionDictionary();
  }
}

TEST_F(LayoutThumbnail, ABitmapReadFromA2010FileGivesThePngToo) {
  const KvDbLayoutPtr layout = openLayout(layoutNamed(u"Layout1"), KvDb::openForWriting);
  KvDbLayoutImpl* impl = KvDbLayoutImpl::of(layout.get());
  const KvArray<uint8_t> bitmap = kvdbDeviceIndependentBitmap(*imageOf(5, 2), true);
  impl->thumbnailBitmap = bitmap;
  impl->downgradeForSave(layout.get(), 0, KvDb::kDwgAC1024);
  ASSERT_FALSE(layout->extensionDictionaryId().isNull());
  impl->thumbnailBitmap.clear();
  impl->thumbnailPng.clear();
  impl->upgradeAfterLoad(layout.get(), 0, KvDb::kDwgAC1024);
  EXPECT_EQ(bytesOf(impl->thumbnailBitmap), bytesOf(bitmap));
  EXPECT_EQ(bytesOf(impl->thumbnailPng), fakePng(5, 2));
  EXPECT_TRUE(layout->extensionDictionaryId().isNull());
}

class LayoutThumbnailChunks : public KvDbLayoutTest {};

TEST_F(LayoutThumbnailChunks, AnOlderFileTakesTheBitmapInGroupsOf127Bytes) {
  struct Case {
    int32_t bytes;
    std::vector<int32_t> groups;
  };
  const KvDbObjectId id = layoutNamed(u"Layout1");
  for (const Case& c :
       {Case{300, {127, 127, 46}}, Case{254, {127, 127}}, Case{1, {1}}, Case{128, {127, 1}}}) {
    SCOPED_TRACE(c.bytes);
    const KvDbLayoutPtr layout = openLayout(id, KvDb::openForWriting);
    KvDbLayoutImpl* impl = KvDbLayoutImpl::of(layout.get());
    impl->thumbnailBitmap.clear();
    for (int32_t i = 0; i < c.bytes; ++i)
      impl->thumbnailBitmap.pushBack(uint8_t(i * 7));
    const KvArray<uint8_t> written = impl->thumbnailBitmap;
    impl->downgradeForSave(layout.get(), 0, KvDb::kDwgAC1024);
    const KvSmartPtr<KvDbDictionary> extension =
        KvDbDictionary::cast(layout->extensionDictionaryId().openOrThrow().get());
    const KvSmartPtr<KvDbXrecord> xrecord = KvSmartPtr<KvDbXrecord>::queryFrom(
        extension->idFor(KvString(kvdbLayoutThumbnailKey)).openOrThrow().get());
    ASSERT_TRUE(xrecord);
    std::vector<int32_t> groups;
    std::vector<uint8_t> joined;
    for (KvResBufPtr item = xrecord->dataChain(database.get(), nullptr); item;
         item = item->nextInChain()) {
      EXPECT_EQ(item->groupCode(), 310);
      const KvBinaryData chunk = item->byteArrayValue();
      groups.push_back(chunk.length());
      joined.insert(joined.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(groups, c.groups);
    EXPECT_EQ(joined, bytesOf(written));
    // Reading the file back gathers the bytes again and takes the record away.
    impl->thumbnailBitmap.clear();
    impl->upgradeAfterLoad(layout.get(), 0, KvDb::kDwgAC1024);
    EXPECT_EQ(bytesOf(impl->thumbnailBitmap), bytesOf(written));
    EXPECT_TRUE(layout->extensionDictionaryId().isNull());
  }
}

}  // namespace

}  // namespace kvdblayoutthumbnailtest

// The preview a save writes, through whole files: the images a drawing holds in every DWG
// version and in DXF, the preview drawn on a host's bitmap device, the conversions of the raster
// services, and the search for the preview of a DXF file that is not loaded.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbBinaryDxfFilerImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDxfLoader.h"
#include "KvDbEngineTest.h"
#include "KvDbPreviewImage.h"
#include "KvGiPalettes.h"
#include "KvGiRasterImage.h"
#include "KvIndependentReader.h"
#include "KvMemoryStream.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxDictionary.h"
#include "KvTestHostAppServices.h"
#include "ThumbnailExtractionDevice.h"

namespace kvdrawingpreviewfiletest {

namespace {

KvBinaryData bytesOf(const std::string& text) {
  KvBinaryData data;
  for (char c : text)
    data.pushBack(uint8_t(c));
  return data;
}

std::string textOf(const KvBinaryData& data) { return std::string(data.begin(), data.end()); }

uint32_t le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
         uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

// A device-independent bitmap of the depth: the 40-byte header, the palette of 8-bit images and
// one row of two pixels.
std::string bitmapOfDepth(uint16_t depth) {
  std::string b(40, '\0');
  const auto put = [&](size_t at, uint32_t v, int n) {
    for (int k = 0; k < n; ++k)
      b[at + size_t(k)] = char(v >> (8 * k));
  };
  put(0, 40, 4);
  put(4, 2, 4);
  put(8, 1, 4);
  put(12, 1, 2);
  put(14, depth, 2);
  if (depth == 8) b += std::string(1024, '\x11');
  b += std::string(depth == 8 ? 4 : 8, '\x22');
  return b;
}

// The four images a DWG preview record holds.
KvDbPreviewImage fourImages() {
  KvDbPreviewImage preview;
  preview.headerData = bytesOf(std::string(80, '\0'));
  preview.bitmap = bytesOf(bitmapOfDepth(24));
  preview.metafile = bytesOf("metafile of the preview");
  preview.png = bytesOf(kPngSignature + "the rest of a PNG");
  return preview;
}

// --- a host with a bitmap device -----------------------------------------------------------------

// The preview device of the graphics system, drawing its image when the preview asks for an
// update.
class UpdatingPreviewDevice : public ThumbnailExtractionDevice {
 public:
  void update(KvGsDCRect*) override {
    viewsAtUpdate = viewCount();
    refresh();
  }
  // The views the device had when it was asked to draw; -1: it was not asked.
  int32_t viewsAtUpdate = -1;
};

class DeviceHost : public KvTestHostAppServices {
 public:
  KvSmartPtr<KvGsDevice> createDrawingDevice(int32_t kind, KvDbDatabase*) override {
    ++deviceRequests;
    if (!image || kind != kDrawingDeviceBitmap) return KvSmartPtr<KvGsDevice>();
    const KvSmartPtr<UpdatingPreviewDevice> device =
        KvRxObjectImpl<UpdatingPreviewDevice>::createObject();
    device->assignImage(image.get());
    lastDevice = device;
    return KvSmartPtr<KvGsDevice>(device.get());
  }
  // The drawing the device shows; none: the host has no device.
  KvSmartPtr<KvGiRasterImage> image;
  KvSmartPtr<UpdatingPreviewDevice> lastDevice;
  int deviceRequests = 0;
};

// --- raster services -------------------------------------------------------------------------

// What the fake raster services were handed and made.
struct RasterLog {
  std::vector<std::string> loaded;
  int saves = 0;
};
RasterLog rasterLog;

// Reads bitmap files (by their header) and its own "PNG" (the signature, width and height);
// writes both.
class FakeRasterServices : public KvRxRasterServices {
 public:
  void onLoad() override {}
  void onUnload() override {}
  bool isFormatSupported(uint32_t tag) const override {
    return tag == 0x20504D42 || tag == 0x20474E50;
  }
  KvSmartPtr<KvGiRasterImage> loadImage(KvStreamBuf* stream) override {
    std::string bytes(size_t(stream->size() - stream->position()), '\0');
    if (!bytes.empty()) stream->readBytes(bytes.data(), uint32_t(bytes.size()));
    rasterLog.loaded.push_back(bytes);
    int32_t width = 0, height = 0;
    if (bytes.size() >= 26 && bytes.compare(0, 2, "BM") == 0) {
      width = int32_t(le32(bytes, 18));
      height = int32_t(le32(bytes, 22));
    } else if (bytes.size() >= 10 && bytes.compare(0, 8, kPngSignature) == 0) {
      width = uint8_t(bytes[8]);
      height = uint8_t(bytes[9]);
    } else {
      return KvSmartPtr<KvGiRasterImage>();
    }
    const KvSmartPtr<KvGiRasterImageBuffer> image = KvGiRasterImageBuffer::createNew();
    image->setColorDepth(24);
    image->setSize(width, height);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        image->setPixelColor(x, y, 0x102030);
    return KvSmartPtr<KvGiRasterImage>(image.get());
  }
  bool saveImage(KvGiRasterImage* image, KvStreamBuf* stream, uint32_t tag) override {
    ++rasterLog.saves;
    std::string bytes;
    if (tag == 0x20474E50) {
      bytes = kPngSignature + char(image->widthPixels()) + char(image->heightPixels());
    } else {
      const KvBinaryData file = kvdbBitmapFileOf(kvdbDeviceIndependentBitmap(*image, true));
      bytes = textOf(file);
    }
    stream->writeBytes(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
    return !bytes.empty();
  }
};

// --- fixture ---------------------------------------------------------------------------------

class KvDrawingPreviewFile : public KvDbEngineTest<DeviceHost> {
 protected:
  void SetUp() override {
    KvDbEngineTest<DeviceHost>::SetUp();
    // The smallest preview (64 pixels square) keeps the drawn ones quick.
    host.assignTHUMBSIZE(0);
    rasterLog = RasterLog();
    database = newDatabase();
    database->createDefaultObjects(0);
  }
  void TearDown() override {
    database = nullptr;
    host.lastDevice = nullptr;
    host.image = nullptr;
    KvDbEngineTest<DeviceHost>::TearDown();
  }

  // Lets the runtime find the raster services under their module name.
  void installRasterServices() {
    static constexpr KvRxStaticModuleRecord kWithRaster[] = {
        kModules[0],        kModules[1],
        kModules[2],        kModules[3],
        kModules[4],        {u"RxRasterServices", KvRxStaticModule<FakeRasterServices>::entry},
        {nullptr, nullptr},
    };
    kvrxSetStaticModuleTable(kWithRaster);
  }

  KvDbPreviewImage& preview() { return kvdbPreviewImage(database.get()); }

  // The file the drawing is saved as, thumbnail asked for; empty after a failure.
  std::string save(int32_t fileType, KvDb::DwgVersion version, bool thumbnail = true) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    try {
      database->saveToStream(stream.get(), fileType, version, thumbnail, 16);
    } catch (const KvError& e) {
      ADD_FAILURE() << "the save failed: " << e.fullText().toAnsi();
      return std::string();
    }
    return contentsOf(stream.get());
  }

  // The preview of the file as a load reads it.
  KvDbPreviewImage loadedPreview(const std::string& file) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    if (!file.empty())
      stream->writeBytes(reinterpret_cast<const uint8_t*>(file.data()), uint32_t(file.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
    if (!loaded) return KvDbPreviewImage();
    return kvdbPreviewImage(loaded.get());
  }

  // What the preview search of a DXF loader finds in a file that is not loaded.
  static KvDbPreviewImage searchedPreview(const std::string& file, bool binary = false) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(reinterpret_cast<const uint8_t*>(file.data()), uint32_t(file.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    const KvSmartPtr<KvDbDxfFiler> filer =
        binary ? KvSmartPtr<KvDbDxfFiler>(KvDbBinaryDxfFilerImpl::createInstance().get())
               : KvSmartPtr<KvDbDxfFiler>(KvDbAsciiDxfFilerImpl::createInstance().get());
    loader->setStream(stream.get());
    loader->setFiler(filer.get());
    if (binary) static_cast<KvDbBinaryDxfFilerImpl*>(filer.get())->startReading();
    KvDbPreviewImage holder;
    loader->readPreviewImage(&holder);
    return holder;
  }

  KvSmartPtr<KvDbDatabase> database;
};

// A solid image of the colour, as a device that shows the drawing would snapshot it.
KvSmartPtr<KvGiRasterImage> solidImage(uint32_t rgb) {
  const KvSmartPtr<KvGiRasterImageBuffer> image = KvGiRasterImageBuffer::createNew();
  image->setColorDepth(24);
  image->setSize(5, 3);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x)
      image->setPixelColor(x, y, rgb);
  return KvSmartPtr<KvGiRasterImage>(image.get());
}

}  // namespace

// --- DWG and DXF files keep the preview -----------------------------------------------------

TEST_F(KvDrawingPreviewFile, FourImagesTravelThroughEveryDwgVersion) {
  const KvDb::DwgVersion versions[] = {KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015,
                                       KvDb::kDwgAC1018, KvDb::kDwgAC1021, KvDb::kDwgAC1024,
                                       KvDb::kDwgAC1027, KvDb::kDwgAC1032};
  const KvDbPreviewImage images = fourImages();
  for (const KvDb::DwgVersion version : versions) {
    SCOPED_TRACE(kvdbDwgVersionText(version));
    preview() = images;
    const std::string file = save(0, version);
    ASSERT_FALSE(file.empty());
    const KvDbPreviewImage back = loadedPreview(file);
    EXPECT_EQ(textOf(back.headerData), textOf(images.headerData));
    EXPECT_EQ(textOf(back.bitmap), textOf(images.bitmap));
    EXPECT_EQ(textOf(back.metafile), textOf(images.metafile));
    EXPECT_EQ(textOf(back.png), textOf(images.png));
    // Without a device or raster services the save leaves the drawing's preview as it was.
    EXPECT_EQ(textOf(preview().png), textOf(images.png));
    EXPECT_EQ(textOf(preview().bitmap), textOf(images.bitmap));
  }
}

TEST_F(KvDrawingPreviewFile, ADamagedDwgPreviewIsNoPreviewButTheDrawingLoads) {
  const KvDb::DwgVersion versions[] = {KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1021};
  const std::string beginSentinel(
      "\x1F\x25\x6D\x07\xD4\x36\x28\x28\x9D\x57\xCA\x3F\x9D\x44\x10\x2B", 16);
  for (const KvDb::DwgVersion version : versions) {
    SCOPED_TRACE(kvdbDwgVersionText(version));
    preview() = fourImages();
    std::string file = save(0, version);
    const size_t record = file.find(beginSentinel);
    ASSERT_NE(record, std::string::npos);
    // The PNG's entry (the last of four) claims far more bytes than the record holds.
    const size_t pngSize = record + 16 + 4 + 1 + 3 * 9 + 5;
    ASSERT_EQ(uint8_t(file[pngSize - 5]), 6);
    file.replace(pngSize, 4, std::string("\xF0\xFF\xFF\x7F", 4));
    const KvDbPreviewImage back = loadedPreview(file);
    EXPECT_FALSE(back.hasImage());
  }
}

TEST_F(KvDrawingPreviewFile, DxfKeepsABitmapOrAPngFromFileToFile) {
  struct Case {
    const char* name;
    int32_t fileType;
    KvDb::DwgVersion version;
    std::string bitmap, png;
  };
  const std::string bitmap = bitmapOfDepth(8);
  const std::string png = kPngSignature + std::string(200, 'p');
  const Case cases[] = {
      {"ASCII 2000, bitmap", 1, KvDb::kDwgAC1015, bitmap, ""},
      {"ASCII 2018, PNG", 1, KvDb::kDwgAC1032, "", png},
      {"binary 2013, PNG", 2, KvDb::kDwgAC1027, "", png},
      // A drawing with both keeps the bitmap, which every reader of DXF takes.
      {"ASCII 2010, both", 1, KvDb::kDwgAC1024, bitmap, png},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    preview().clear();
    preview().bitmap = bytesOf(c.bitmap);
    preview().png = bytesOf(c.png);
    const KvDbPreviewImage first = loadedPreview(save(c.fileType, c.version));
    const std::string kept = c.bitmap.empty() ? c.png : c.bitmap;
    const bool asPng = c.bitmap.empty();
    EXPECT_EQ(textOf(first.bitmap), asPng ? "" : kept);
    EXPECT_EQ(textOf(first.png), asPng ? kept : "");
    // And once more, from the drawing read from the DXF file.
    preview() = first;
    const KvDbPreviewImage second = loadedPreview(save(c.fileType, c.version));
    EXPECT_EQ(textOf(second.bitmap), textOf(first.bitmap));
    EXPECT_EQ(textOf(second.png), textOf(first.png));
  }
}

TEST_F(KvDrawingPreviewFile, APngThumbnailIsCutInto127ByteChunks) {
  struct Case {
    size_t size;
    size_t chunks;
  };
  for (const Case c : {Case{127, 1}, Case{128, 2}, Case{255, 3}}) {
    SCOPED_TRACE(c.size);
    preview().clear();
    preview().png = bytesOf(kPngSignature + std::string(c.size - 8, 'q'));
    const std::string file = save(1, KvDb::kDwgAC1032);
    const size_t section = file.find("\nTHUMBNAILIMAGE\r\n");
    ASSERT_NE(section, std::string::npos);
    const size_t end = file.find("ENDSEC", section);
    size_t chunks = 0, bytes = 0;
    for (size_t at = file.find("\n310\r\n", section); at < end;
         at = file.find("\n310\r\n", at + 1)) {
      ++chunks;
      bytes += (file.find("\r\n", at + 6) - (at + 6)) / 2;
    }
    EXPECT_EQ(chunks, c.chunks);
    EXPECT_EQ(bytes, c.size);
  }
}

TEST_F(KvDrawingPreviewFile, DxfWithAThumbnailPassesTheIndependentReadersAudit) {
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
  KvDxfAuditBatch folder("thumbnail");
  preview().clear();
  preview().bitmap = bytesOf(bitmapOfDepth(8));
  folder.add("bitmap.dxf", save(1, KvDb::kDwgAC1018));
  preview().clear();
  preview().png = bytesOf(kPngSignature + std::string(300, 'p'));
  folder.add("png.dxf", save(1, KvDb::kDwgAC1032));
  folder.check();
}

// --- the preview search ---------------------------------------------------------------------

TEST_F(KvDrawingPreviewFile, ThePreviewSearchFindsTheLastSectionOfNewerFilesOnly) {
  // A file of the version whose size the comments set, ending with the section.
  const auto fileOf = [](const char* version, size_t targetSize, const std::string& section) {
    std::string text = "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\n";
    text += std::string(version) + "\r\n  0\r\nENDSEC\r\n";
    const std::string tail = section + "  0\r\nEOF\r\n";
    const std::string comment = "999\r\nc\r\n";
    while (text.size() + comment.size() + tail.size() <= targetSize)
      text += comment;
    while (text.size() + tail.size() < targetSize)
      text.insert(text.size() - 2, "c");  // lengthen the last comment
    return text + tail;
  };
  const std::string thumbnail =
      "  0\r\nSECTION\r\n  2\r\nTHUMBNAILIMAGE\r\n 90\r\n3\r\n310\r\n414243\r\n  0\r\nENDSEC\r\n";
  const std::string damaged =
      "  0\r\nSECTION\r\n  2\r\nTHUMBNAILIMAGE\r\n 90\r\n3\r\n310\r\n414243\r\nno code\r\n";
  ASSERT_EQ(fileOf("AC1015", 1023, thumbnail).size(), 1023u);
  ASSERT_EQ(fileOf("AC1015", 1024, thumbnail).size(), 1024u);
  struct Case {
    const char* name;
    std::string file;
    std::string bitmap;
  };
  const Case cases[] = {
      {"1023 bytes: too short to search", fileOf("AC1015", 1023, thumbnail), ""},
      // The only window starts at byte 0, where the header's "SECTION" is the first found: it
      // lies too near the window's start to step back, and the search ends.
      {"1024 bytes: the header opens the window", fileOf("AC1015", 1024, thumbnail), ""},
      {"1100 bytes", fileOf("AC1015", 1100, thumbnail), "ABC"},
      {"AC1014 has no thumbnail", fileOf("AC1014", 3000, thumbnail), ""},
      {"AC1015, several windows", fileOf("AC1015", 5000, thumbnail), "ABC"},
      {"AC1032", fileOf("AC1032", 2000, thumbnail), "ABC"},
      {"damaged section", fileOf("AC1018", 2000, damaged), ""},
      {"no thumbnail", fileOf("AC1018", 2000, ""), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.file.size()) + " bytes");
    EXPECT_EQ(textOf(searchedPreview(c.file).bitmap), c.bitmap);
  }
  // Files the program wrote: a version 23 file whose last section is the thumbnail, one with a
  // PNG, and a binary file, in which no line break stands before "SECTION".
  preview() = fourImages();
  const std::string ascii = save(1, KvDb::kDwgAC1015);
  ASSERT_NE(ascii.rfind("THUMBNAILIMAGE"), std::string::npos);
  EXPECT_GT(ascii.rfind("THUMBNAILIMAGE"), ascii.rfind("\nOBJECTS\r\n"));
  EXPECT_EQ(textOf(searchedPreview(ascii).bitmap), textOf(fourImages().bitmap));
  preview().clear();
  preview().png = bytesOf(kPngSignature + std::string(500, 'z'));
  EXPECT_EQ(textOf(searchedPreview(save(1, KvDb::kDwgAC1018)).png), textOf(preview().png));
  EXPECT_FALSE(searchedPreview(save(2, KvDb::kDwgAC1018), true).hasImage());
}

// --- preparing the preview for a save -------------------------------------------------------

TEST_F(KvDrawingPreviewFile, TheHostsBitmapDeviceDrawsAnEightBitPreview) {
  host.image = solidImage(0xFF0000);  // ACI 1
  preview() = fourImages();
  const KvDbPreviewImage back = loadedPreview(save(0, KvDb::kDwgAC1018));
  EXPECT_EQ(host.deviceRequests, 1);
  ASSERT_TRUE(host.lastDevice);
  EXPECT_EQ(host.lastDevice->backgroundColor(), 0xFFFFFFu);
  EXPECT_EQ(host.lastDevice->userContext(), nullptr) << "the context is lent for the drawing only";
  // The device draws with the light-background table, whose shades differ from the plain colour
  // index (entry 42 is (165, 124, 0) there).
  int32_t paletteCount = 0;
  const uint32_t* palette = host.lastDevice->currentPalette(paletteCount);
  ASSERT_EQ(paletteCount, 256);
  const uint32_t* light = kvgiPaletteForBackground(0xFFFFFF);
  EXPECT_EQ(std::vector<uint32_t>(palette, palette + 256),
            std::vector<uint32_t>(light, light + 256));
  EXPECT_EQ(palette[42], 0x007CA5u);
  EXPECT_EQ(palette[0], 0xFFFFFFu);
  EXPECT_EQ(palette[7], 0u);
  // 64 pixels square at 8 bits: header, 256 palette entries, 64 rows of 64 bytes.
  const std::string bitmap = textOf(back.bitmap);
  ASSERT_EQ(bitmap.size(), 40u + 1024 + 64 * 64);
  const uint32_t expectedHeader[] = {40, 64, 64};
  for (size_t k = 0; k < 3; ++k)
    EXPECT_EQ(le32(bitmap, 4 * k), expectedHeader[k]);
  EXPECT_EQ(le32(bitmap, 12), 1u | 8u << 16) << "1 plane, 8 bits per pixel";
  for (size_t at = 16; at < 40; at += 4)
    EXPECT_EQ(le32(bitmap, at), 0u) << at;
  // Palette entry 1 is red (blue, green, red, 0), and every pixel is of index 1.
  EXPECT_EQ(le32(bitmap, 40 + 4), 0x00FF0000u);
  EXPECT_EQ(bitmap.find_first_not_of('\x01', 40 + 1024), std::string::npos);
  EXPECT_EQ(textOf(back.headerData), std::string(80, '\0'));
  // The PNG showed the drawing as it was; the metafile stays.
  EXPECT_TRUE(back.png.isEmpty());
  EXPECT_EQ(textOf(back.metafile), textOf(fourImages().metafile));
}

// The device draws the active layout: model space through one view per "*Active" viewport
// record, and it keeps none of them once the preview is made.
TEST_F(KvDrawingPreviewFile, ThePreviewDeviceShowsTheActiveLayoutsViewports) {
  host.image = solidImage(0xFF0000);
  ASSERT_TRUE(database->fetchTILEMODE());
  ASSERT_FALSE(save(0, KvDb::kDwgAC1018).empty());
  ASSERT_TRUE(host.lastDevice);
  EXPECT_EQ(host.lastDevice->viewsAtUpdate, 1);
  EXPECT_EQ(host.lastDevice->viewCount(), 0);
  EXPECT_EQ(host.lastDevice->userContext(), nullptr);
}

TEST_F(KvDrawingPreviewFile, APreviewIsDrawnOnlyWhenItIsWantedAndNotKept) {
  host.image = solidImage(0x00FF00);
  struct Case {
    const char* name;
    bool keep;
    bool holderHasImage;
    bool thumbnail;
    int32_t fileType;
    KvDb::DwgVersion version;
    bool drawn;
  };
  const Case cases[] = {
      {"kept preview", true, true, true, 0, KvDb::kDwgAC1015, false},
      {"kept, but none to keep", true, false, true, 0, KvDb::kDwgAC1015, true},
      {"no thumbnail asked", false, true, false, 0, KvDb::kDwgAC1015, false},
      {"DXF R14 has none", false, true, true, 1, KvDb::kDwgAC1014, false},
      {"DWG R12 has none", false, true, true, 0, KvDb::kDwgAC1009, false},
      {"DXF 2000", false, true, true, 1, KvDb::kDwgAC1015, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.deviceRequests = 0;
    kvdbSetKeepPreview(database.get(), c.keep);
    preview().clear();
    if (c.holderHasImage) preview().png = bytesOf(kPngSignature + "old");
    save(c.fileType, c.version, c.thumbnail);
    EXPECT_EQ(host.deviceRequests, c.drawn ? 1 : 0);
    EXPECT_EQ(preview().bitmap.isEmpty(), !c.drawn);
    EXPECT_EQ(preview().png.isEmpty(), c.drawn || !c.holderHasImage);
  }
}

TEST_F(KvDrawingPreviewFile, WithoutRasterServicesTheImagesStayAsTheyAre) {
  // DWG 2013 and later take a PNG, everything else a bitmap: without the services neither is
  // made, and neither source form is given up.
  struct Case {
    int32_t fileType;
    KvDb::DwgVersion version;
    bool fromBitmap;
  };
  for (const Case c : {Case{0, KvDb::kDwgAC1032, true}, Case{0, KvDb::kDwgAC1018, false},
                       Case{1, KvDb::kDwgAC1032, false}}) {
    SCOPED_TRACE(std::to_string(c.fileType) + "/" + kvdbDwgVersionText(c.version));
    preview().clear();
    if (c.fromBitmap)
      preview().bitmap = bytesOf(bitmapOfDepth(24));
    else
      preview().png = bytesOf(kPngSignature + "xy");
    const KvDbPreviewImage before = preview();
    const KvDbPreviewImage back = loadedPreview(save(c.fileType, c.version));
    EXPECT_EQ(textOf(back.bitmap), textOf(before.bitmap));
    EXPECT_EQ(textOf(back.png), textOf(before.png));
  }
}

TEST_F(KvDrawingPreviewFile, TheRasterServicesConvertToTheTargetsForm) {
  installRasterServices();
  // A 24-bit bitmap for a 2018 file becomes a PNG; its bitmap file has no palette.
  preview().clear();
  preview().bitmap = bytesOf(bitmapOfDepth(24));
  KvDbPreviewImage back = loadedPreview(save(0, KvDb::kDwgAC1032));
  EXPECT_EQ(textOf(back.png), kPngSignature + "\x02\x01");
  EXPECT_TRUE(back.bitmap.isEmpty());
  ASSERT_EQ(rasterLog.loaded.size(), 1u);
  const std::string file24 = rasterLog.loaded[0];
  EXPECT_EQ(file24.substr(0, 2), "BM");
  EXPECT_EQ(le32(file24, 2), 14u + 40 + 8) << "file size";
  EXPECT_EQ(le32(file24, 10), 14u + 40) << "pixel offset";
  EXPECT_EQ(file24.substr(14), bitmapOfDepth(24));

  // An 8-bit bitmap carries a palette of 256 entries.
  rasterLog = RasterLog();
  preview().clear();
  preview().bitmap = bytesOf(bitmapOfDepth(8));
  save(0, KvDb::kDwgAC1027);
  ASSERT_EQ(rasterLog.loaded.size(), 1u);
  EXPECT_EQ(le32(rasterLog.loaded[0], 10), 14u + 40 + 1024);
  EXPECT_EQ(le32(rasterLog.loaded[0], 2), 14u + 40 + 1024 + 4);

  // A PNG for a 2004 file or for DXF becomes a 24-bit bitmap of its size.
  for (const int32_t fileType : {0, 1}) {
    SCOPED_TRACE(fileType);
    preview().clear();
    preview().png = bytesOf(kPngSignature + "\x03\x02");
    back = loadedPreview(save(fileType, KvDb::kDwgAC1018));
    const std::string bitmap = textOf(back.bitmap);
    ASSERT_EQ(bitmap.size(), 40u + 2 * 12);
    EXPECT_EQ(le32(bitmap, 4), 3u);
    EXPECT_EQ(le32(bitmap, 8), 2u);
    EXPECT_EQ(le32(bitmap, 12), 1u | 24u << 16);
    EXPECT_EQ(le32(bitmap, 20), 24u) << "image size: 2 rows of 12 bytes";
    EXPECT_EQ(bitmap.substr(40, 3), "\x30\x20\x10") << "blue, green, red";
    EXPECT_TRUE(back.png.isEmpty());
  }

  // A bitmap whose header promises more than it holds is not converted, and not lost.
  rasterLog = RasterLog();
  preview().clear();
  std::string cut = bitmapOfDepth(8);
  cut.resize(600);
  preview().bitmap = bytesOf(cut);
  back = loadedPreview(save(0, KvDb::kDwgAC1032));
  EXPECT_TRUE(rasterLog.loaded.empty());
  EXPECT_EQ(textOf(back.bitmap), cut);
}

}  // namespace kvdrawingpreviewfiletest

// Previews drawn from the drawing on the offscreen bitmap device when a save asks for a
// thumbnail: the pixels a drawing of known lines, a circle and a filled solid inks, the preview
// each target keeps (an 8-bit bitmap, or PNG for DWG of 2013 and later) read back from the file,
// and the development drawings' stored previews against ours. The pictures are decoded here,
// apart from the engine's raster services, and the expected pixels come from the geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ExBitmapDevice.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbEngineTest.h"
#include "KvDbLine.h"
#include "KvDbPreparePreview.h"
#include "KvDbPreviewImage.h"
#include "KvDbSolid.h"
#include "KvDbSymbolTable.h"
#include "KvDbTable.h"
#include "KvDbViewportTableRecord.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvIndependentReader.h"
#include "KvMemoryStream.h"
#include "KvRxRasterServicesModule.h"
#include "KvTestHostAppServices.h"
#include "KvTestPaths.h"
#include "KvTestPngDecoder.h"
#include "KvqServices.h"

namespace kvfreshpreviewtest {

namespace {

constexpr int32_t kSide = 256;  // THUMBSIZE 2
constexpr uint32_t kWhite = 0xFFFFFF;

// A picture row after row from the top, 0x00RRGGBB a pixel.
struct Picture {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> rgb;
  std::string failure;
  uint32_t at(int32_t x, int32_t y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
};

uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A device-independent bitmap without a file header, as a preview keeps it: the 40-byte header,
// the palette of 8-bit and smaller depths, rows bottom up padded to 4 bytes.
Picture pictureOfBitmap(const KvBinaryData& dib) {
  Picture p;
  const uint8_t* b = dib.data();
  const size_t size = size_t(dib.length());
  if (size < 40 || le32(b) < 40 || le32(b) > size) {
    p.failure = "no bitmap header";
    return p;
  }
  const auto width = int32_t(le32(b + 4)), height = int32_t(le32(b + 8));
  const uint32_t depth = uint32_t(b[14] | b[15] << 8);
  const uint32_t compression = le32(b + 16);
  uint32_t entries = le32(b + 32);
  if (depth <= 8 && entries == 0) entries = 1u << depth;
  if (depth > 8) entries = 0;
  if (width <= 0 || height == 0 || compression != 0 ||
      (depth != 1 && depth != 4 && depth != 8 && depth != 24 && depth != 32)) {
    p.failure = "a bitmap this reader does not take";
    return p;
  }
  const int32_t rows = std::abs(height);
  const size_t paletteAt = le32(b), pixelsAt = paletteAt + 4 * size_t(entries);
  const size_t stride = (size_t(width) * depth + 31) / 32 * 4;
  if (pixelsAt + stride * size_t(rows) > size) {
    p.failure = "a bitmap shorter than its rows";
    return p;
  }
  p.width = width;
  p.height = rows;
  p.rgb.resize(size_t(width) * size_t(rows));
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* row = b + pixelsAt + stride * size_t(height > 0 ? rows - 1 - y : y);
    for (int32_t x = 0; x < width; ++x) {
      uint32_t c = 0;
      if (depth <= 8) {
        const size_t bit = size_t(x) * depth;
        const uint32_t index =
            uint32_t(row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
        if (index >= entries) {
          p.failure = "an index past the palette";
          return p;
        }
        const uint8_t* e = b + paletteAt + 4 * index;
        c = uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
      } else {
        const uint8_t* px = row + size_t(x) * (depth / 8);
        c = uint32_t(px[2]) << 16 | uint32_t(px[1]) << 8 | px[0];
      }
      p.rgb[size_t(y) * size_t(width) + size_t(x)] = c;
    }
  }
  return p;
}

Picture pictureOfPng(const KvBinaryData& png) {
  const KvTestPngImage decoded = kvTestDecodePng(png.data(), size_t(png.length()));
  Picture p;
  p.failure = decoded.failure;
  if (!decoded.ok()) return p;
  p.width = int32_t(decoded.width);
  p.height = int32_t(decoded.height);
  p.rgb = decoded.rgb;
  return p;
}

// The picture's most common colour, taken as its background.
uint32_t backgroundOf(const Picture& p) {
  std::vector<uint32_t> sorted = p.rgb;
  std::sort(sorted.begin(), sorted.end());
  uint32_t best = 0;
  size_t bestRun = 0;
  for (size_t i = 0; i < sorted.size();) {
    size_t j = i;
    while (j < sorted.size() && sorted[j] == sorted[i])
      ++j;
    if (j - i > bestRun) bestRun = j - i, best = sorted[i];
    i = j;
  }
  return best;
}

// The box of the pixels unlike the background, in fractions of the picture's sides (0 at the
// left and top); empty when every pixel is background.
struct InkBox {
  bool empty = true;
  double left = 0, top = 0, right = 0, bottom = 0;
  size_t inked = 0;
};
InkBox inkBoxOf(const Picture& p, uint32_t background) {
  InkBox box;
  int32_t x0 = p.width, y0 = p.height, x1 = -1, y1 = -1;
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < p.width; ++x)
      if (p.at(x, y) != background) {
        ++box.inked;
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  if (x1 < 0) return box;
  box.empty = false;
  box.left = double(x0) / p.width, box.right = double(x1 + 1) / p.width;
  box.top = double(y0) / p.height, box.bottom = double(y1 + 1) / p.height;
  return box;
}

// The same picture as a PNG file of the tests' making, for a person to look at.
void writePicture(const Picture& p, const std::filesystem::path& path) {
  const KvSmartPtr<KvGiRasterImageBuffer> image = KvGiRasterImageBuffer::createNew();
  image->setColorDepth(24);
  image->setSize(p.width, p.height);
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < p.width; ++x)
      image->setPixelColor(x, y, p.at(x, y));
  const std::vector<uint8_t> png = kvgiEncodePng(*image);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

// The folder pictures are written to for inspection: the test's working folder in the build.
std::filesystem::path pictureFolder() {
  std::filesystem::path folder = std::filesystem::current_path() / "fresh-previews";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

// --- the drawing and the pixels it should ink ----------------------------------------------------

// World units are pixels: the active view is centred on (128, 128) and 256 high, so the centre
// of pixel column i lies at x = i and, lines drawn with their row counted from the bottom line
// (the device's row offset for lines), that of row j from the top at y = 255 - j.
struct Segment {
  double x0, y0, x1, y1;
};
const Segment kSegments[] = {
    {20, 200, 120, 200},  // across, on row 55
    {200, 20, 200, 120},  // down, in column 200
    {20, 20, 100, 100},   // diagonal through pixel centres
};
constexpr double kCircleX = 180.0, kCircleY = 190.0, kCircleR = 40.0;
// The solid's rectangle.
constexpr double kSolidX0 = 130.0, kSolidY0 = 30.0, kSolidX1 = 180.0, kSolidY1 = 100.0;

double segmentDistance(const Segment& s, double x, double y) {
  const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
  double t = ((x - s.x0) * dx + (y - s.y0) * dy) / (dx * dx + dy * dy);
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(x - (s.x0 + t * dx), y - (s.y0 + t * dy));
}

// Whether ink at the pixel lies near the drawn geometry: within a pixel and a half of a segment
// or of the solid's rectangle, or within two of the circle, whose chords may cut a pixel inside.
bool nearTheDrawing(int32_t column, int32_t row) {
  const double x = column, y = kSide - 1 - row;
  for (const Segment& s : kSegments)
    if (segmentDistance(s, x, y) <= 1.5) return true;
  if (std::fabs(std::hypot(x - kCircleX, y - kCircleY) - kCircleR) <= 2.0) return true;
  const double ox = std::max({kSolidX0 - x, 0.0, x - kSolidX1});
  const double oy = std::max({kSolidY0 - y, 0.0, y - kSolidY1});
  return std::hypot(ox, oy) <= 1.5;
}

// A host whose bitmap device is the offscreen bitmap device.
class BitmapDeviceHost : public KvTestHostAppServices {
 public:
  KvSmartPtr<KvGsDevice> createDrawingDevice(int32_t kind, KvDbDatabase*) override {
    ++deviceRequests;
    if (kind != kDrawingDeviceBitmap) return {};
    return KvSmartPtr<KvGsDevice>(ExBitmapDevice::createNew().get());
  }
  // The preview's size; a square of THUMBSIZE's side while width is 0.
  void thumbnailSize(int32_t& w, int32_t& h) override {
    if (width > 0) {
      w = width, h = height;
      return;
    }
    KvTestHostAppServices::thumbnailSize(w, h);
  }
  void reportWarningText(const KvString& text) override { warnings.push_back(text.toAnsi()); }
  int deviceRequests = 0;
  int32_t width = 0, height = 0;
  std::vector<std::string> warnings;
};

class KvFreshPreview : public KvDbEngineTest<BitmapDeviceHost> {
 protected:
  void SetUp() override {
    KvDbEngineTest<BitmapDeviceHost>::SetUp();
    // The program's modules: the raster services encode the pictures, the modeller draws
    // solids, and the other entity modules draw what they add.
    kvrxSetStaticModuleTable(kvqProgramModules);
    host.assignTHUMBSIZE(2);
  }

  // A drawing without entities, its active view on the 256-unit square at the origin.
  KvSmartPtr<KvDbDatabase> newEmptyPictureDrawing() {
    KvSmartPtr<KvDbDatabase> drawing = newDatabase();
    drawing->createDefaultObjects(0);
    const auto table = openAs<KvDbSymbolTable>(drawing->viewportTableId(), KvDb::openForReading);
    const auto active = openAs<KvDbViewportTableRecord>(table->fetchRecordId(KvString(u"*Active")));
    active->putCenterPoint(KvGePoint2d(kSide / 2.0, kSide / 2.0));
    active->putViewHeight(kSide);
    active->putViewWidth(kSide);
    return drawing;
  }

  // A drawing of the segments in red, the circle in green and the solid in blue, its active view
  // on the 256-unit square at the origin.
  KvSmartPtr<KvDbDatabase> newPictureDrawing() {
    KvSmartPtr<KvDbDatabase> drawing = newEmptyPictureDrawing();
    const auto space = openAs<KvDbBlockTableRecord>(drawing->modelSpaceBlockId());
    for (const Segment& s : kSegments) {
      const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
      line->putStartPoint(KvGePoint3d(s.x0, s.y0, 0));
      line->putEndPoint(KvGePoint3d(s.x1, s.y1, 0));
      line->putColorIndex(1);
      space->addEntity(line.get());
    }
    const KvSmartPtr<KvDbCircle> circle = KvDbCircle::createInstance();
    circle->putCenter(KvGePoint3d(kCircleX, kCircleY, 0));
    circle->putRadius(kCircleR);
    circle->putColorIndex(3);
    space->addEntity(circle.get());
    const KvSmartPtr<KvDbSolid> solid = KvDbSolid::createInstance();
    // A solid's third and fourth corners lie across from its first and second.
    solid->putPointAt(0, KvGePoint3d(kSolidX0, kSolidY0, 0));
    solid->putPointAt(1, KvGePoint3d(kSolidX1, kSolidY0, 0));
    solid->putPointAt(2, KvGePoint3d(kSolidX0, kSolidY1, 0));
    solid->putPointAt(3, KvGePoint3d(kSolidX1, kSolidY1, 0));
    solid->putColorIndex(5);
    space->addEntity(solid.get());
    return drawing;
  }

  // The file of the drawing saved with a thumbnail.
  std::string saveWithThumbnail(KvDbDatabase* drawing, int32_t fileType, KvDb::DwgVersion version) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    try {
      drawing->saveToStream(stream.get(), fileType, version, true, 16);
    } catch (const KvError& e) {
      ADD_FAILURE() << "the save failed: " << e.fullText().toAnsi();
      return std::string();
    }
    return contentsOf(stream.get());
  }

  KvSmartPtr<KvDbDatabase> readDrawing(const std::string& file) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    if (!file.empty())
      stream->writeBytes(reinterpret_cast<const uint8_t*>(file.data()), uint32_t(file.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    return loadDrawing(stream.get());
  }

  KvDbPreviewImage previewOfFile(const std::string& file) {
    const KvSmartPtr<KvDbDatabase> loaded = readDrawing(file);
    if (!loaded) return KvDbPreviewImage();
    return kvdbPreviewImage(loaded.get());
  }
};

}  // namespace

// At 256 x 256 the drawing inks the pixels its geometry covers and no others: every pixel on a
// straight segment's centre line, within the solid or holding a point of the circle (or beside
// one) is inked, in the entity's colour for the lines and the solid, and every inked pixel lies
// within a pixel and a half of the geometry.
TEST_F(KvFreshPreview, ADrawingInksTheExpectedPixelsAndNoOthers) {
  const KvSmartPtr<KvDbDatabase> drawing = newPictureDrawing();
  const KvDbPreviewImage& holder = kvdbPreparePreview(drawing.get());
  ASSERT_EQ(host.deviceRequests, 1);
  ASSERT_FALSE(holder.bitmap.isEmpty()) << "no preview was drawn";
  const Picture picture = pictureOfBitmap(holder.bitmap);
  ASSERT_TRUE(picture.failure.empty()) << picture.failure;
  writePicture(picture, pictureFolder() / "drawn-by-the-test.png");
  ASSERT_EQ(picture.width, kSide);
  ASSERT_EQ(picture.height, kSide);
  EXPECT_EQ(holder.bitmap[14], 8) << "an 8-bit bitmap";

  int stray = 0, missing = 0;
  for (int32_t row = 0; row < kSide; ++row)
    for (int32_t column = 0; column < kSide; ++column)
      if (picture.at(column, row) != kWhite && !nearTheDrawing(column, row) && ++stray <= 5)
        ADD_FAILURE() << "stray ink at " << column << "," << row;
  const auto expectInk = [&](int32_t column, int32_t row, uint32_t colour, const char* what) {
    const uint32_t found = picture.at(column, row);
    if (found != colour && ++missing <= 5)
      ADD_FAILURE() << what << " not inked at " << column << "," << row << std::hex << ": "
                    << found;
  };
  // Pixel centres on each segment, a pixel clear of either end; red is colour 1.
  for (int32_t i = 21; i < 120; ++i)
    expectInk(i, kSide - 1 - 200, 0xFF0000, "the line across");
  for (int32_t i = 21; i < 120; ++i)
    expectInk(200, kSide - 1 - i, 0xFF0000, "the line down");
  for (int32_t i = 21; i < 100; ++i)
    expectInk(i, kSide - 1 - i, 0xFF0000, "the diagonal");
  // The solid is filled in blue (colour 5): faces fill the rows whose centre lies at
  // y = 256 - row, a row below where lines are drawn, so its edges are looked for within two
  // pixels and its inside a pixel clear of them.
  const auto expectNear = [&](double x, double y, uint32_t colour, const char* what) {
    const auto column = int32_t(std::lround(x)), row = int32_t(std::lround(kSide - 1 - y));
    bool near = false;
    for (int32_t dy = -2; dy <= 2 && !near; ++dy)
      for (int32_t dx = -2; dx <= 2 && !near; ++dx) {
        const int32_t c = column + dx, r = row + dy;
        near = c >= 0 && r >= 0 && c < kSide && r < kSide && picture.at(c, r) == colour;
      }
    if (!near && ++missing <= 5) ADD_FAILURE() << what << " not inked near " << x << "," << y;
  };
  for (int32_t row = 0; row < kSide; ++row)
    for (int32_t column = 0; column < kSide; ++column) {
      const double x = column, y = kSide - row;
      if (x > kSolidX0 + 1 && x < kSolidX1 - 1 && y > kSolidY0 + 1 && y < kSolidY1 - 1)
        expectInk(column, row, 0x0000FF, "the solid's inside");
    }
  for (double x = kSolidX0; x <= kSolidX1; x += 1) {
    expectNear(x, kSolidY0, 0x0000FF, "the solid's lower edge");
    expectNear(x, kSolidY1, 0x0000FF, "the solid's upper edge");
  }
  for (double y = kSolidY0; y <= kSolidY1; y += 1) {
    expectNear(kSolidX0, y, 0x0000FF, "the solid's left edge");
    expectNear(kSolidX1, y, 0x0000FF, "the solid's right edge");
  }
  // The circle, in green (colour 3): a pixel at or within two of each of 720 points of it.
  for (int k = 0; k < 720; ++k) {
    const double a = k * 3.14159265358979323846 / 360;
    const double x = kCircleX + kCircleR * std::cos(a), y = kCircleY + kCircleR * std::sin(a);
    expectNear(x, y, 0x00FF00, "the circle");
  }
  EXPECT_EQ(stray, 0);
  EXPECT_EQ(missing, 0);
}

// A table made by the engine reaches the picture through the block it lays out for itself once
// closed: its cells, each filled in blue and parted by grid lines, ink every pixel inside the
// table's box (a pixel clear of its edges), the middle of each cell in blue, and nothing lies
// beyond a pixel and a half of that box.
TEST_F(KvFreshPreview, ATableInksThePictureWhereItsCellsAre) {
  constexpr int32_t kRows = 3, kColumns = 4;
  constexpr double kRowHeight = 30.0, kColumnWidth = 40.0;
  // The insertion point is the table's upper left corner: its rows flow down from it.
  constexpr double kLeft = 40.0, kTop = 200.0;
  constexpr double kRight = kLeft + kColumns * kColumnWidth, kBottom = kTop - kRows * kRowHeight;
  const KvSmartPtr<KvDbDatabase> drawing = newEmptyPictureDrawing();
  {
    const auto space = openAs<KvDbBlockTableRecord>(drawing->modelSpaceBlockId());
    const KvDbTablePtr table = KvDbTable::createInstance();
    space->addEntity(table.get());
    table->putTableStyleId(drawing->tableStyleIdLoaded());
    table->putSize(kRows, kColumns);
    KvCmColor blue;
    blue.setIndexColor(5);
    for (int32_t r = 0; r < kRows; ++r) {
      table->putCellStyleName(r, -1, KvString(u"_DATA"));
      table->putRowHeight(r, kRowHeight);
      for (int32_t c = 0; c < kColumns; ++c) table->putBackgroundColor(r, c, blue);
    }
    for (int32_t c = 0; c < kColumns; ++c) table->putColumnWidth(c, kColumnWidth);
    table->putPosition(KvGePoint3d(kLeft, kTop, 0));
  }
  const KvDbPreviewImage& holder = kvdbPreparePreview(drawing.get());
  const Picture picture = pictureOfBitmap(holder.bitmap);
  ASSERT_TRUE(picture.failure.empty()) << picture.failure;
  writePicture(picture, pictureFolder() / "table-drawn-by-the-test.png");
  ASSERT_EQ(picture.width, kSide);
  ASSERT_EQ(picture.height, kSide);
  int blank = 0, stray = 0;
  for (int32_t row = 0; row < kSide; ++row)
    for (int32_t column = 0; column < kSide; ++column) {
      // Faces fill the rows whose centre lies at y = 256 - row (see the solid above).
      const double x = column, y = kSide - row;
      const bool inside = x > kLeft + 1 && x < kRight - 1 && y > kBottom + 1 && y < kTop - 1;
      const double ox = std::max({kLeft - x, 0.0, x - kRight});
      const double oy = std::max({kBottom - y, 0.0, y - kTop});
      const bool inked = picture.at(column, row) != kWhite;
      if (inside && !inked && ++blank <= 5)
        ADD_FAILURE() << "no ink at " << column << "," << row;
      if (inked && std::hypot(ox, oy) > 1.5 && ++stray <= 5)
        ADD_FAILURE() << "stray ink at " << column << "," << row;
    }
  for (int32_t r = 0; r < kRows; ++r)
    for (int32_t c = 0; c < kColumns; ++c) {
      const double x = kLeft + (c + 0.5) * kColumnWidth, y = kTop - (r + 0.5) * kRowHeight;
      EXPECT_EQ(picture.at(int32_t(x), int32_t(kSide - y)), 0x0000FFu)
          << "cell " << r << "," << c << " is not filled";
    }
  EXPECT_EQ(blank, 0);
  EXPECT_EQ(stray, 0);
}

// A save that asks for a thumbnail keeps a fresh preview that the file gives back: an 8-bit
// bitmap in 2000 DWG and in DXF, PNG in 2013 and 2018 DWG. Read back, it shows the drawing's ink
// where the geometry lies; a save without a thumbnail asks for no device.
TEST_F(KvFreshPreview, ASaveWithAThumbnailKeepsAPreviewThatReadsBack) {
  const struct {
    const char* name;
    int32_t fileType;
    KvDb::DwgVersion version;
    bool png;
  } cases[] = {
      {"DWG 2000", 0, KvDb::kDwgAC1015, false}, {"DWG 2004", 0, KvDb::kDwgAC1018, false},
      {"DXF 2000", 1, KvDb::kDwgAC1015, false}, {"binary DXF 2018", 2, KvDb::kDwgAC1032, false},
      {"DWG 2013", 0, KvDb::kDwgAC1027, true},  {"DWG 2018", 0, KvDb::kDwgAC1032, true},
  };
  // The geometry's box in fractions of the picture: pixel columns from 20 to the circle's right
  // (220), rows from the circle's top (y 230, row 25) to the lines' low ends (y 20, row 235).
  const double left = 20.0 / kSide, right = 221.0 / kSide;
  const double top = (kSide - 1 - 230.0) / kSide, bottom = (kSide - 20.0) / kSide;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<KvDbDatabase> drawing = newPictureDrawing();
    const int before = host.deviceRequests;
    const KvDbPreviewImage back =
        previewOfFile(saveWithThumbnail(drawing.get(), c.fileType, c.version));
    EXPECT_EQ(host.deviceRequests, before + 1);
    EXPECT_EQ(back.png.isEmpty(), !c.png);
    EXPECT_EQ(back.bitmap.isEmpty(), c.png);
    const Picture picture = c.png ? pictureOfPng(back.png) : pictureOfBitmap(back.bitmap);
    ASSERT_TRUE(picture.failure.empty()) << picture.failure;
    if (!c.png) EXPECT_EQ(back.bitmap[14], 8) << "an 8-bit bitmap";
    ASSERT_EQ(picture.width, kSide);
    ASSERT_EQ(picture.height, kSide);
    EXPECT_EQ(backgroundOf(picture), kWhite);
    const InkBox box = inkBoxOf(picture, kWhite);
    ASSERT_FALSE(box.empty);
    const double pixel = 1.0 / kSide;
    EXPECT_NEAR(box.left, left, 2 * pixel);
    EXPECT_NEAR(box.right, right, 2 * pixel);
    EXPECT_NEAR(box.top, top, 2 * pixel);
    EXPECT_NEAR(box.bottom, bottom, 2 * pixel);
  }
  const KvSmartPtr<KvDbDatabase> drawing = newPictureDrawing();
  const int before = host.deviceRequests;
  const KvSmartPtr<KvMemoryStream> stream = saveDrawing(drawing.get(), 0, KvDb::kDwgAC1032);
  ASSERT_TRUE(stream);
  EXPECT_EQ(host.deviceRequests, before);
  EXPECT_FALSE(previewOfFile(contentsOf(stream.get())).hasImage());
}

// A save that draws no preview, as the converter's, writes the one the drawing was read with,
// pixel for pixel, in the form its target keeps (a PNG in DWG 2013 and later, a bitmap
// elsewhere); a target with no place for a preview says that it is left out.
TEST_F(KvFreshPreview, ASaveWithoutAThumbnailKeepsThePreviewTheDrawingWasReadWith) {
  const struct {
    const char* name;
    KvDb::DwgVersion version;
    bool png;
  } sources[] = {{"a bitmap preview", KvDb::kDwgAC1024, false},
                 {"a PNG preview", KvDb::kDwgAC1032, true}};
  const struct {
    const char* name;
    int32_t fileType;
    KvDb::DwgVersion version;
    bool png;
  } targets[] = {
      {"DWG 2018", 0, KvDb::kDwgAC1032, true},
      {"DWG 2010", 0, KvDb::kDwgAC1024, false},
      {"DWG 2000", 0, KvDb::kDwgAC1015, false},
      {"DXF 2018", 1, KvDb::kDwgAC1032, false},
  };
  const auto pictureOf = [](const KvDbPreviewImage& preview) {
    return preview.png.isEmpty() ? pictureOfBitmap(preview.bitmap) : pictureOfPng(preview.png);
  };
  for (const auto& source : sources) {
    SCOPED_TRACE(source.name);
    const std::string file =
        saveWithThumbnail(newPictureDrawing().get(), 0, source.version);
    const KvDbPreviewImage stored = previewOfFile(file);
    ASSERT_EQ(stored.png.isEmpty(), !source.png);
    const Picture expected = pictureOf(stored);
    ASSERT_TRUE(expected.failure.empty()) << expected.failure;
    for (const auto& target : targets) {
      SCOPED_TRACE(target.name);
      const KvSmartPtr<KvDbDatabase> drawing = readDrawing(file);
      ASSERT_TRUE(drawing);
      const int before = host.deviceRequests;
      const KvSmartPtr<KvMemoryStream> saved =
          saveDrawing(drawing.get(), target.fileType, target.version);
      ASSERT_TRUE(saved);
      EXPECT_EQ(host.deviceRequests, before) << "no preview is drawn";
      const KvDbPreviewImage back = previewOfFile(contentsOf(saved.get()));
      EXPECT_EQ(back.png.isEmpty(), !target.png);
      EXPECT_EQ(back.bitmap.isEmpty(), target.png);
      const Picture picture = pictureOf(back);
      ASSERT_TRUE(picture.failure.empty()) << picture.failure;
      EXPECT_EQ(picture.width, expected.width);
      EXPECT_EQ(picture.height, expected.height);
      EXPECT_TRUE(picture.rgb == expected.rgb) << "the picture changed";
    }
  }
  const std::string file = saveWithThumbnail(newPictureDrawing().get(), 0, KvDb::kDwgAC1032);
  for (const auto& [fileType, name] : {std::pair(0, "Release 12 DWG"),
                                       std::pair(1, "DXF files before Release 2000")}) {
    SCOPED_TRACE(name);
    host.warnings.clear();
    const KvSmartPtr<KvDbDatabase> drawing = readDrawing(file);
    ASSERT_TRUE(drawing);
    ASSERT_TRUE(saveDrawing(drawing.get(), fileType,
                            fileType == 0 ? KvDb::kDwgAC1009 : KvDb::kDwgAC1014));
    const std::string said = "The drawing's preview is left out: " + std::string(name);
    EXPECT_EQ(std::count_if(host.warnings.begin(), host.warnings.end(),
                            [&](const std::string& w) { return w.starts_with(said); }),
              1);
  }
}

// A 2013-and-later drawing keeps its preview as a PNG; a target that keeps a bitmap (DXF, DWG
// 2010 and older) gets the smallest bitmap that holds every pixel: 8 bits with a palette for a
// picture of at most 256 colours (a drawn preview, a few pens on white), 24 bits for more (a
// gradient another program drew). Read back from the file, the bitmap is the PNG pixel for pixel
// and no larger than its rows need; the DXF passes the independent reader's audit.
TEST_F(KvFreshPreview, APngPreviewBecomesTheSmallestBitmapPixelForPixel) {
  // 200 x 150 pixels, a colour of its own nearly everywhere.
  const KvSmartPtr<KvGiRasterImageBuffer> gradient = KvGiRasterImageBuffer::createNew();
  gradient->setColorDepth(24);
  gradient->setSize(200, 150);
  for (int32_t y = 0; y < 150; ++y)
    for (int32_t x = 0; x < 200; ++x)
      gradient->setPixelColor(x, y, uint32_t(x) << 16 | uint32_t(y) << 8 | uint32_t(x + y) % 256);
  const std::vector<uint8_t> gradientPng = kvgiEncodePng(*gradient);
  ASSERT_FALSE(gradientPng.empty());
  const struct {
    const char* name;
    bool drawn;  // drawn by the save, else the gradient
    int32_t depth;
  } sources[] = {{"a drawn preview", true, 8}, {"a preview of many colours", false, 24}};
  const struct {
    const char* name;
    int32_t fileType;
    KvDb::DwgVersion version;
  } targets[] = {{"DXF 2018", 1, KvDb::kDwgAC1032}, {"DWG 2010", 0, KvDb::kDwgAC1024}};
  KvDxfAuditBatch audit("smallest-preview");
  for (const auto& source : sources) {
    SCOPED_TRACE(source.name);
    std::string file;
    if (source.drawn) {
      file = saveWithThumbnail(newPictureDrawing().get(), 0, KvDb::kDwgAC1027);
    } else {
      const KvSmartPtr<KvDbDatabase> drawing = newPictureDrawing();
      KvArray<uint8_t>& png = kvdbPreviewImage(drawing.get()).png;
      png.clear();
      png.insertRange(0, gradientPng.data(), gradientPng.data() + gradientPng.size());
      const KvSmartPtr<KvMemoryStream> saved = saveDrawing(drawing.get(), 0, KvDb::kDwgAC1027);
      ASSERT_TRUE(saved);
      file = contentsOf(saved.get());
    }
    const KvDbPreviewImage stored = previewOfFile(file);
    ASSERT_FALSE(stored.png.isEmpty()) << "a 2013 drawing keeps a PNG";
    const Picture expected = pictureOfPng(stored.png);
    ASSERT_TRUE(expected.failure.empty()) << expected.failure;
    for (const auto& target : targets) {
      SCOPED_TRACE(target.name);
      const KvSmartPtr<KvDbDatabase> drawing = readDrawing(file);
      ASSERT_TRUE(drawing);
      const KvSmartPtr<KvMemoryStream> saved =
          saveDrawing(drawing.get(), target.fileType, target.version);
      ASSERT_TRUE(saved);
      const std::string output = contentsOf(saved.get());
      if (target.fileType == 1) audit.add(std::string(source.name) + " " + target.name, output);
      const KvDbPreviewImage back = previewOfFile(output);
      ASSERT_FALSE(back.bitmap.isEmpty());
      EXPECT_TRUE(back.png.isEmpty());
      const uint8_t* header = back.bitmap.data();
      ASSERT_GE(back.bitmap.length(), 40);
      EXPECT_EQ(int32_t(header[14] | header[15] << 8), source.depth);
      const Picture picture = pictureOfBitmap(back.bitmap);
      ASSERT_TRUE(picture.failure.empty()) << picture.failure;
      ASSERT_EQ(picture.width, expected.width);
      ASSERT_EQ(picture.height, expected.height);
      EXPECT_TRUE(picture.rgb == expected.rgb) << "the picture changed";
      // The header, a palette of 256 entries at 8 bits and none at 24, the rows padded to 4.
      const int64_t stride = (int64_t(expected.width) * source.depth + 31) / 32 * 4;
      EXPECT_EQ(int64_t(back.bitmap.length()),
                40 + (source.depth == 8 ? 1024 : 0) + stride * expected.height);
    }
  }
  if (!audit.check()) std::printf("python3-ezdxf is not installed: the DXF is not audited\n");
}

// The development drawings whose fresh preview does not yet look like the stored one, with what
// differs. Each must still differ: one that comes to agree is taken off the list.
const struct {
  const char* name;
  const char* why;
} kDifferingPreviews[] = {
    // Its producer stored no extents and a picture zoomed to the arrow, which lies outside the
    // active viewport (centre 268, 188; height 102; the arrow within x -58 to 43).
    {"AC1015_autolisp-utilerias-flechapen", "the arrow lies outside the active viewport"},
    // The same producer: the active viewport (centre 20.6, 16.6; height 57.4) holds the line
    // from (0, 10) to (0, -10) at 0.28 across and from 0.61 to 0.96 down, as drawn here.
    {"AC1018_autolisp-utilerias-CADEN2", "the stored picture is zoomed to the line"},
    // A paper layout: its producer paints the surround of the sheet grey, so the stored ink fills
    // the picture; ours keeps the white background of a preview, on which the sheet's edges lie
    // where the stored picture has them (left at 0.14, top 0.06, bottom 0.94).
    {"AC1027_VV-D-1-CUCINA-VV-D-1-CUCINAMOBILI", "its producer paints a grey surround"},
    // A sheet of an application's drawing views: the stored picture lies on that application's
    // gradient, inked to its edges. The sheet (34 by 22) lies where the stored one does, at 0.02
    // to 0.87 across and 0.22 to 0.77 down; its frame, title block and the views' geometry are
    // 14 proxies that carry the empty graphics record alone, so nothing shows on it.
    {"AC1032_IED-files-AW7-1-6", "its views are proxies without graphics, on a gradient"},
    // Its 32 proxy entities (an application's pipes and valves) carry the empty graphics record
    // alone: the stored picture is that application's drawing of them.
    {"AC1032_autocad-lisp-1-pump-symbol", "its proxies carry no graphics"},
    // Its paper layout's picture: both pictures show the sheet's viewport with its dimensions and
    // the model's table inside it (4 x 3 cells at 0.36 to 0.49 across, 0.63 to 0.69 down, through
    // the viewport's scale of 20). The stored one adds a black box the size of the sheet beyond
    // its right edge (about 480 to 770 across and 166 to 368 up in paper units), where the
    // drawing holds no entity in either space, no viewport, image or wipeout.
    {"AC1032_autosan-Drawing2", "the stored picture holds a black box where nothing lies"},
};

// Every development drawing of 2000 or later that holds a preview is drawn afresh at that
// preview's size and set against it by coarse measures only, the renderings being another
// program's: both pictures hold ink, and the boxes of their ink, as fractions of the picture,
// agree within a tenth of its side. The stored and the fresh picture of each are written to the
// build folder. A stored preview without ink shows nothing to compare. Skipped without the corpus.
TEST_F(KvFreshPreview, CorpusDrawingsLookLikeTheirStoredPreviews) {
  const std::filesystem::path root = std::filesystem::path(kvDxfProbePath()).parent_path() / ".." /
                                     ".." / "shared" / "corpus-dev" / "dwg";
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no development corpus at " << root;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".dwg" && name.rfind("AC10", 0) == 0 && name >= "AC1015")
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  const std::filesystem::path folder = pictureFolder();
  int agreeing = 0;
  for (const std::filesystem::path& path : files) {
    const std::string name = path.stem().string();
    SCOPED_TRACE(name);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    KvSmartPtr<KvDbDatabase> drawing = newDatabase();
    try {
      drawing->loadFromStream(stream.get(), false, nullptr, KvString(), false);
    } catch (const KvError& e) {
      std::printf("[ corpus   ] %s does not load: %s\n", name.c_str(),
                  std::string(e.fullText().toAnsi()).c_str());
      continue;
    }
    KvDbPreviewImage& holder = kvdbPreviewImage(drawing.get());
    const Picture stored =
        !holder.png.isEmpty() ? pictureOfPng(holder.png) : pictureOfBitmap(holder.bitmap);
    // A record of the header block alone keeps no picture (a producer may keep its pictures
    // of layouts elsewhere, in the data storage).
    if (holder.bitmap.isEmpty() && holder.png.isEmpty()) {
      std::printf("[ corpus   ] %s keeps no preview picture%s\n", name.c_str(),
                  holder.headerData.isEmpty() ? "" : ", only the header block");
      continue;
    }
    if (!stored.failure.empty()) {
      std::printf("[ corpus   ] %s has no preview read here: %s\n", name.c_str(),
                  stored.failure.c_str());
      continue;
    }
    const InkBox theirs = inkBoxOf(stored, backgroundOf(stored));
    if (theirs.empty) {
      std::printf("[ corpus   ] %s keeps a preview without ink\n", name.c_str());
      continue;
    }
    host.width = stored.width;
    host.height = stored.height;
    kvdbSetKeepPreview(drawing.get(), false);
    const KvDbPreviewImage& fresh = kvdbPreparePreview(drawing.get());
    const Picture ours = pictureOfBitmap(fresh.bitmap);
    host.width = host.height = 0;
    ASSERT_TRUE(ours.failure.empty()) << ours.failure;
    ASSERT_EQ(ours.width, stored.width);
    ASSERT_EQ(ours.height, stored.height);
    writePicture(stored, folder / (name + "-stored.png"));
    writePicture(ours, folder / (name + "-drawn.png"));
    const InkBox mine = inkBoxOf(ours, backgroundOf(ours));
    const bool agree = !mine.empty && std::fabs(mine.left - theirs.left) <= 0.1 &&
                       std::fabs(mine.top - theirs.top) <= 0.1 &&
                       std::fabs(mine.right - theirs.right) <= 0.1 &&
                       std::fabs(mine.bottom - theirs.bottom) <= 0.1;
    const char* why = nullptr;
    for (const auto& known : kDifferingPreviews)
      if (name == known.name) why = known.why;
    std::printf(
        "[ corpus   ] %s %dx%d ink stored %.2f %.2f %.2f %.2f, drawn %.2f %.2f %.2f %.2f%s%s\n",
        name.c_str(), stored.width, stored.height, theirs.left, theirs.top, theirs.right,
        theirs.bottom, mine.left, mine.top, mine.right, mine.bottom, why ? ": " : "",
        why ? why : "");
    if (why)
      EXPECT_FALSE(agree) << "now agrees with its stored preview: take it off the list";
    else
      EXPECT_TRUE(agree) << "the fresh preview's ink lies elsewhere than the stored one's";
    agreeing += agree ? 1 : 0;
  }
  std::printf("[ corpus   ] %d drawings agree with their stored previews\n", agreeing);
  EXPECT_GT(agreeing, 0);
}

}  // namespace kvfreshpreviewtest

#include "KvDbPreviewImage.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>

#include "KvError.h"
#include "KvGiRasterImage.h"
#include "KvMemoryStream.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxDynamicLinker.h"

namespace {

// The format tags of the raster services: the four characters read as a little-endian word.
constexpr uint32_t kBmpTag = 0x20504D42;  // "BMP "
constexpr uint32_t kPngTag = 0x20474E50;  // "PNG "
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kConversionPageSize = 2048;

void put16(KvArray<uint8_t>& out, uint32_t v) {
  out.pushBack(uint8_t(v));
  out.pushBack(uint8_t(v >> 8));
}

void put32(KvArray<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t get16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

bool isBitmapDepth(int64_t depth) {
  return depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
}

uint64_t scanLineBytes(uint64_t width, uint64_t depth) { return (width * depth + 31) / 32 * 4; }

// The module is optional: without it, or with a module of another kind under its name, there is
// no converter and no error.
KvRxRasterServices* rasterServices(KvSmartPtr<KvRxModule>& module) {
  KvRxDynamicLinker* linker = kvrxDynamicLinker();
  if (!linker) return nullptr;
  try {
    module = linker->openModule(KvString(u"RxRasterServices"), true);
  } catch (const KvError&) {
    return nullptr;
  }
  return dynamic_cast<KvRxRasterServices*>(module.get());
}

KvSmartPtr<KvMemoryStreamImpl<>> streamOver(const KvArray<uint8_t>& bytes) {
  KvSmartPtr<KvMemoryStreamImpl<>> stream = KvMemoryStreamImpl<>::createNew();
  stream->setPageSize(kConversionPageSize);
  if (!bytes.isEmpty()) stream->writeBytes(bytes.data(), uint32_t(bytes.length()));
  stream->moveTo(0, KvStreamBuf::kBegin);
  return stream;
}

KvArray<uint8_t> bytesOf(KvStreamBuf& stream) {
  KvArray<uint8_t> bytes;
  const uint64_t size = stream.size();
  if (size == 0 || size > uint64_t(std::numeric_limits<int32_t>::max())) return bytes;
  bytes.resize(int32_t(size));
  stream.moveTo(0, KvStreamBuf::kBegin);
  stream.readBytes(bytes.writableData(), uint32_t(size));
  return bytes;
}

// The palette index of a pixel: the stored one when the image keeps indices, else the entry
// nearest to the pixel's colour.
class PaletteIndexer {
 public:
  explicit PaletteIndexer(const KvGiRasterImage& image)
      : image_(image), reader_(image), buffer_(dynamic_cast<const KvGiRasterImageBuffer*>(&image)) {}

  uint32_t indexAt(int32_t x, int32_t y) {
    if (buffer_ && buffer_->paletteCount() > 0) return buffer_->pixelValue(x, y);
    const uint32_t rgb = reader_.colorAt(uint32_t(x), uint32_t(y));
    const auto known = nearest_.find(rgb);
    if (known != nearest_.end()) return known->second;
    uint32_t best = 0;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (int32_t i = 0; i < image_.paletteCount(); ++i) {
      const uint32_t e = image_.paletteColor(i);
      const int64_t dr = int64_t((rgb >> 16) & 0xFF) - int64_t(e & 0xFF);
      const int64_t dg = int64_t((rgb >> 8) & 0xFF) - int64_t((e >> 8) & 0xFF);
      const int64_t db = int64_t(rgb & 0xFF) - int64_t((e >> 16) & 0xFF);
      const int64_t d = dr * dr + dg * dg + db * db;
      if (d < bestDistance) {
        bestDistance = d;
        best = uint32_t(i);
      }
    }
    nearest_[rgb] = best;
    return best;
  }

 private:
  const KvGiRasterImage& image_;
  KvGiRasterRowReader reader_;
  const KvGiRasterImageBuffer* buffer_;
  std::map<uint32_t, uint32_t> nearest_;
};

// The bitmap at the depth given: the image's own, or for an image of true colours 24 or 32.
KvArray<uint8_t> deviceIndependentBitmap(const KvGiRasterImage& image, bool withImageSize,
                                         bool firstRowAtBottom, int32_t depth) {
  KvArray<uint8_t> out;
  // Sizes beyond 32-bit signed cannot be written into the header.
  const int32_t width = int32_t(std::min<uint32_t>(image.widthPixels(), INT32_MAX));
  const int32_t height = int32_t(std::min<uint32_t>(image.heightPixels(), INT32_MAX));
  if (width <= 0 || height <= 0 || !isBitmapDepth(depth) || depth == 16) return out;
  // The header counts no colours, so a reader takes a palette of every index the depth has:
  // entries the image lacks are black.
  const int32_t paletteEntries = depth <= 8 ? 1 << depth : 0;
  const int32_t imageEntries = std::min(std::max(image.paletteCount(), 0), paletteEntries);
  const uint64_t stride = scanLineBytes(uint64_t(width), uint64_t(depth));
  const uint64_t pixelBytes = stride * uint64_t(height);
  const uint64_t total = kInfoHeaderSize + 4 * uint64_t(paletteEntries) + pixelBytes;
  if (total > uint64_t(std::numeric_limits<int32_t>::max())) return out;
  out.reserve(int32_t(total));
  put32(out, kInfoHeaderSize);
  put32(out, uint32_t(width));
  put32(out, uint32_t(height));
  put16(out, 1);
  put16(out, uint32_t(depth));
  put32(out, 0);  // no compression
  put32(out, withImageSize ? uint32_t(pixelBytes) : 0);
  for (int k = 0; k < 4; ++k)
    put32(out, 0);
  for (int32_t i = 0; i < paletteEntries; ++i) {
    const uint32_t e = i < imageEntries ? image.paletteColor(i) : 0;
    out.pushBack(uint8_t(e >> 16));
    out.pushBack(uint8_t(e >> 8));
    out.pushBack(uint8_t(e));
    out.pushBack(0);
  }
  PaletteIndexer indexer(image);
  KvGiRasterRowReader reader(image);
  const uint32_t indexMask = depth <= 8 ? (1u << depth) - 1 : 0;
  // Rows go bottom up, as a positive height says.
  for (int32_t row = height - 1; row >= 0; --row) {
    const int32_t y = firstRowAtBottom ? height - 1 - row : row;
    const int32_t rowStart = out.length();
    if (depth <= 8) {
      uint32_t acc = 0;
      int bits = 0;
      for (int32_t x = 0; x < width; ++x) {
        acc = acc << depth | (indexer.indexAt(x, y) & indexMask);
        bits += depth;
        if (bits == 8) {
          out.pushBack(uint8_t(acc));
          acc = 0;
          bits = 0;
        }
      }
      if (bits > 0) out.pushBack(uint8_t(acc << (8 - bits)));
    } else {
      for (int32_t x = 0; x < width; ++x) {
        const uint32_t rgb = reader.colorAt(uint32_t(x), uint32_t(y));
        out.pushBack(uint8_t(rgb));
        out.pushBack(uint8_t(rgb >> 8));
        out.pushBack(uint8_t(rgb >> 16));
        if (depth == 32) out.pushBack(0);
      }
    }
    while (uint64_t(out.length() - rowStart) < stride)
      out.pushBack(0);
  }
  return out;
}

}  // namespace

KvArray<uint8_t> kvdbDeviceIndependentBitmap(const KvGiRasterImage& image, bool withImageSize,
                                             bool firstRowAtBottom) {
  return deviceIndependentBitmap(image, withImageSize, firstRowAtBottom, image.bitDepth());
}

KvArray<uint8_t> kvdbBitmapFileOf(const KvArray<uint8_t>& bitmap) {
  KvArray<uint8_t> file;
  const uint64_t length = uint64_t(bitmap.length());
  if (length < 16) return file;
  const uint8_t* b = bitmap.data();
  const uint64_t headerSize = get32(b);
  const int64_t width = int32_t(get32(b + 4));
  const int64_t height = int32_t(get32(b + 8));
  const uint64_t depth = get16(b + 14);
  if (headerSize < 16 || width <= 0 || height == 0 || !isBitmapDepth(int64_t(depth))) return file;
  const uint64_t palette = depth <= 8 ? uint64_t(4) << depth : 0;
  const uint64_t pixels = scanLineBytes(uint64_t(width), depth) * uint64_t(std::llabs(height));
  // The bytes must hold what the header says, or a reader of the file would run past them.
  if (headerSize > length || palette > length - headerSize ||
      pixels > length - headerSize - palette)
    return file;
  const uint64_t fileSize = kFileHeaderSize + headerSize + palette + pixels;
  if (fileSize > std::numeric_limits<uint32_t>::max() ||
      kFileHeaderSize + length > uint64_t(std::numeric_limits<int32_t>::max()))
    return file;
  file.reserve(int32_t(kFileHeaderSize + length));
  file.pushBack('B');
  file.pushBack('M');
  put32(file, uint32_t(fileSize));
  put32(file, 0);
  put32(file, uint32_t(kFileHeaderSize + headerSize + palette));
  file.appendArray(bitmap);
  return file;
}

bool KvDbPreviewImage::convertPngToBitmap() {
  if (png.isEmpty()) return false;
  KvSmartPtr<KvRxModule> module;
  KvRxRasterServices* services = rasterServices(module);
  if (!services || !services->isFormatSupported(kPngTag)) return false;
  try {
    const KvSmartPtr<KvGiRasterImage> image = services->loadImage(streamOver(png).get());
    if (!image) return false;
    const KvSmartPtr<KvMemoryStreamImpl<>> saved = streamOver(KvArray<uint8_t>());
    if (!services->saveImage(image.get(), saved.get(), kBmpTag)) return false;
    saved->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvGiRasterImage> back = services->loadImage(saved.get());
    if (!back) return false;
    // The services write the smallest form that keeps the colours: palette indices for a
    // picture of few colours. True colours are kept at 24 bits, since a bitmap's fourth byte
    // holds nothing and would only make the target larger.
    const int32_t depth = back->bitDepth() <= 8 ? back->bitDepth() : 24;
    KvArray<uint8_t> made = deviceIndependentBitmap(*back, true, false, depth);
    if (made.isEmpty()) return false;
    bitmap = std::move(made);
  } catch (const KvError&) {
    return false;
  }
  png.clear();
  return true;
}

bool KvDbPreviewImage::convertBitmapToPng() {
  if (bitmap.isEmpty()) return false;
  KvSmartPtr<KvRxModule> module;
  KvRxRasterServices* services = rasterServices(module);
  if (!services || !services->isFormatSupported(kBmpTag)) return false;
  const KvArray<uint8_t> file = kvdbBitmapFileOf(bitmap);
  if (file.isEmpty()) return false;
  try {
    const KvSmartPtr<KvGiRasterImage> image = services->loadImage(streamOver(file).get());
    if (!image) return false;
    const KvSmartPtr<KvMemoryStreamImpl<>> saved = streamOver(KvArray<uint8_t>());
    if (!services->saveImage(image.get(), saved.get(), kPngTag)) return false;
    KvArray<uint8_t> made = bytesOf(*saved);
    if (made.isEmpty()) return false;
    png = std::move(made);
  } catch (const KvError&) {
    return false;
  }
  bitmap.clear();
  return true;
}

#include "KvRxRasterServicesModule.h"

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

// jpeglib.h needs the standard I/O types declared first.
#include <jpeglib.h>

#include "KvError.h"
#include "KvPlatformLibrary.h"
#include "KvStreamBuf.h"

// The tables below open the libraries of these header versions.
static_assert(PNG_LIBPNG_VER_SONUM == 16 && JPEG_LIB_VERSION == 62);

namespace {

// Each image library is opened the first time an image of its kind is met (most drawings hold
// none), and the calls below name its functions as its header does, through its table.
struct PngLibrary {
  decltype(&::png_image_begin_read_from_memory) png_image_begin_read_from_memory;
  decltype(&::png_image_finish_read) png_image_finish_read;
  decltype(&::png_image_free) png_image_free;
  decltype(&::png_image_write_to_memory) png_image_write_to_memory;
};

// Opened the first time a PNG image is decoded or written.
const PngLibrary& pngLibrary() {
  static const PngLibrary table = [] {
    PngLibrary bound{};
    const KvPlatformFunction functions[] = {
        KV_PLATFORM_FUNCTION(bound, png_image_begin_read_from_memory),
        KV_PLATFORM_FUNCTION(bound, png_image_finish_read),
        KV_PLATFORM_FUNCTION(bound, png_image_free),
        KV_PLATFORM_FUNCTION(bound, png_image_write_to_memory),
    };
    kvrxBindPlatformLibrary("libpng16.so.16", "PNG images", functions, std::size(functions));
    return bound;
  }();
  return table;
}

#define png_image_begin_read_from_memory (pngLibrary().png_image_begin_read_from_memory)
#define png_image_finish_read (pngLibrary().png_image_finish_read)
#define png_image_free (pngLibrary().png_image_free)
#define png_image_write_to_memory (pngLibrary().png_image_write_to_memory)

struct JpegLibrary {
  decltype(&::jpeg_CreateDecompress) jpeg_CreateDecompress;
  decltype(&::jpeg_destroy_decompress) jpeg_destroy_decompress;
  decltype(&::jpeg_finish_decompress) jpeg_finish_decompress;
  decltype(&::jpeg_mem_src) jpeg_mem_src;
  decltype(&::jpeg_read_header) jpeg_read_header;
  decltype(&::jpeg_read_scanlines) jpeg_read_scanlines;
  decltype(&::jpeg_start_decompress) jpeg_start_decompress;
  decltype(&::jpeg_std_error) jpeg_std_error;
};

// Opened the first time a JPEG image is decoded.
const JpegLibrary& jpegLibrary() {
  static const JpegLibrary table = [] {
    JpegLibrary bound{};
    const KvPlatformFunction functions[] = {
        KV_PLATFORM_FUNCTION(bound, jpeg_CreateDecompress),
        KV_PLATFORM_FUNCTION(bound, jpeg_destroy_decompress),
        KV_PLATFORM_FUNCTION(bound, jpeg_finish_decompress),
        KV_PLATFORM_FUNCTION(bound, jpeg_mem_src),
        KV_PLATFORM_FUNCTION(bound, jpeg_read_header),
        KV_PLATFORM_FUNCTION(bound, jpeg_read_scanlines),
        KV_PLATFORM_FUNCTION(bound, jpeg_start_decompress),
        KV_PLATFORM_FUNCTION(bound, jpeg_std_error),
    };
    kvrxBindPlatformLibrary("libjpeg.so.62", "JPEG images", functions, std::size(functions));
    return bound;
  }();
  return table;
}

#define jpeg_CreateDecompress (jpegLibrary().jpeg_CreateDecompress)
#define jpeg_destroy_decompress (jpegLibrary().jpeg_destroy_decompress)
#define jpeg_finish_decompress (jpegLibrary().jpeg_finish_decompress)
#define jpeg_mem_src (jpegLibrary().jpeg_mem_src)
#define jpeg_read_header (jpegLibrary().jpeg_read_header)
#define jpeg_read_scanlines (jpegLibrary().jpeg_read_scanlines)
#define jpeg_start_decompress (jpegLibrary().jpeg_start_decompress)
#define jpeg_std_error (jpegLibrary().jpeg_std_error)

struct TiffLibrary {
  decltype(&::TIFFClientOpenExt) TIFFClientOpenExt;
  decltype(&::TIFFClose) TIFFClose;
  decltype(&::TIFFGetField) TIFFGetField;
  decltype(&::TIFFGetFieldDefaulted) TIFFGetFieldDefaulted;
  decltype(&::TIFFGetStrileByteCount) TIFFGetStrileByteCount;
  decltype(&::TIFFGetStrileOffset) TIFFGetStrileOffset;
  decltype(&::TIFFIsTiled) TIFFIsTiled;
  decltype(&::TIFFNumberOfStrips) TIFFNumberOfStrips;
  decltype(&::TIFFNumberOfTiles) TIFFNumberOfTiles;
  decltype(&::TIFFOpenOptionsAlloc) TIFFOpenOptionsAlloc;
  decltype(&::TIFFOpenOptionsFree) TIFFOpenOptionsFree;
  decltype(&::TIFFOpenOptionsSetErrorHandlerExtR) TIFFOpenOptionsSetErrorHandlerExtR;
  decltype(&::TIFFOpenOptionsSetMaxSingleMemAlloc) TIFFOpenOptionsSetMaxSingleMemAlloc;
  decltype(&::TIFFOpenOptionsSetWarningHandlerExtR) TIFFOpenOptionsSetWarningHandlerExtR;
  decltype(&::TIFFReadRGBAImageOriented) TIFFReadRGBAImageOriented;
  decltype(&::TIFFScanlineSize64) TIFFScanlineSize64;
  decltype(&::TIFFTileRowSize64) TIFFTileRowSize64;
  decltype(&::TIFFTileSize64) TIFFTileSize64;
};

// Opened the first time a TIFF image is decoded.
const TiffLibrary& tiffLibrary() {
  static const TiffLibrary table = [] {
    TiffLibrary bound{};
    const KvPlatformFunction functions[] = {
        KV_PLATFORM_FUNCTION(bound, TIFFClientOpenExt),
        KV_PLATFORM_FUNCTION(bound, TIFFClose),
        KV_PLATFORM_FUNCTION(bound, TIFFGetField),
        KV_PLATFORM_FUNCTION(bound, TIFFGetFieldDefaulted),
        KV_PLATFORM_FUNCTION(bound, TIFFGetStrileByteCount),
        KV_PLATFORM_FUNCTION(bound, TIFFGetStrileOffset),
        KV_PLATFORM_FUNCTION(bound, TIFFIsTiled),
        KV_PLATFORM_FUNCTION(bound, TIFFNumberOfStrips),
        KV_PLATFORM_FUNCTION(bound, TIFFNumberOfTiles),
        KV_PLATFORM_FUNCTION(bound, TIFFOpenOptionsAlloc),
        KV_PLATFORM_FUNCTION(bound, TIFFOpenOptionsFree),
        KV_PLATFORM_FUNCTION(bound, TIFFOpenOptionsSetErrorHandlerExtR),
        KV_PLATFORM_FUNCTION(bound, TIFFOpenOptionsSetMaxSingleMemAlloc),
        KV_PLATFORM_FUNCTION(bound, TIFFOpenOptionsSetWarningHandlerExtR),
        KV_PLATFORM_FUNCTION(bound, TIFFReadRGBAImageOriented),
        KV_PLATFORM_FUNCTION(bound, TIFFScanlineSize64),
        KV_PLATFORM_FUNCTION(bound, TIFFTileRowSize64),
        KV_PLATFORM_FUNCTION(bound, TIFFTileSize64),
    };
    kvrxBindPlatformLibrary("libtiff.so.6", "TIFF images", functions, std::size(functions));
    return bound;
  }();
  return table;
}

#define TIFFClientOpenExt (tiffLibrary().TIFFClientOpenExt)
#define TIFFClose (tiffLibrary().TIFFClose)
#define TIFFGetField (tiffLibrary().TIFFGetField)
#define TIFFGetFieldDefaulted (tiffLibrary().TIFFGetFieldDefaulted)
#define TIFFGetStrileByteCount (tiffLibrary().TIFFGetStrileByteCount)
#define TIFFGetStrileOffset (tiffLibrary().TIFFGetStrileOffset)
#define TIFFIsTiled (tiffLibrary().TIFFIsTiled)
#define TIFFNumberOfStrips (tiffLibrary().TIFFNumberOfStrips)
#define TIFFNumberOfTiles (tiffLibrary().TIFFNumberOfTiles)
#define TIFFOpenOptionsAlloc (tiffLibrary().TIFFOpenOptionsAlloc)
#define TIFFOpenOptionsFree (tiffLibrary().TIFFOpenOptionsFree)
#define TIFFOpenOptionsSetErrorHandlerExtR (tiffLibrary().TIFFOpenOptionsSetErrorHandlerExtR)
#define TIFFOpenOptionsSetMaxSingleMemAlloc (tiffLibrary().TIFFOpenOptionsSetMaxSingleMemAlloc)
#define TIFFOpenOptionsSetWarningHandlerExtR (tiffLibrary().TIFFOpenOptionsSetWarningHandlerExtR)
#define TIFFReadRGBAImageOriented (tiffLibrary().TIFFReadRGBAImageOriented)
#define TIFFScanlineSize64 (tiffLibrary().TIFFScanlineSize64)
#define TIFFTileRowSize64 (tiffLibrary().TIFFTileRowSize64)
#define TIFFTileSize64 (tiffLibrary().TIFFTileSize64)


// Raster unit codes of the resolutions files state (those of kvdbRasterUnitMillimetres).
constexpr int32_t kUnitCentimetre = 2;
constexpr int32_t kUnitMetre = 3;
constexpr int32_t kUnitInch = 5;

// A file may hold more bytes than its pixels (16-bit channels, uncompressed strips, ancillary
// data), but not without bound.
constexpr uint64_t kLargestFile = uint64_t(512) << 20;

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Deflate makes no more than 1032 bytes of one, and every row of a PNG takes its filter byte and
// at least a bit a pixel: a file too short for the rows its header claims is refused before any
// pixel memory is taken for them.
constexpr uint64_t kDeflateLargestRatio = 1032;
bool pngDataCanHold(uint64_t width, uint64_t height, size_t size) {
  return height * (1 + (width + 7) / 8) <= kDeflateLargestRatio * uint64_t(size);
}

void setStatus(KvRasterDecodeStatus* status, KvRasterDecodeStatus value) {
  if (status) *status = value;
}

uint32_t bigEndian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

KvSmartPtr<KvGiDecodedRasterImage> newImage(uint32_t width, uint32_t height) {
  KvSmartPtr<KvGiDecodedRasterImage> image(KvRxObjectImpl<KvGiDecodedRasterImage>::createObject());
  image->setColorDepth(32);
  image->setPixelLayout(kvgiLayoutBGRA32);
  image->setSize(int32_t(width), int32_t(height));
  return image;
}

// What the image keeps of a decoded 0xAARRGGBB pixel, as setPixelColor stores it.
void keepColoursOnly(uint32_t* pixels, size_t count) {
  for (uint32_t* p = pixels; p != pixels + count; ++p)
    *p &= 0xFFFFFFu;
}

// --- PNG -------------------------------------------------------------------------------------

// The pHYs chunk, when it comes before the image data: pixels per metre.
void readPngResolution(const uint8_t* data, size_t size, KvGiDecodedRasterImage& image) {
  // Every chunk takes at least 12 bytes, so the walk ends within the data.
  size_t at = sizeof(kPngSignature);
  while (at + 12 <= size) {
    const uint32_t length = bigEndian32(data + at);
    const uint8_t* type = data + at + 4;
    if (length > size - at - 12) return;
    if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) return;
    if (std::memcmp(type, "pHYs", 4) == 0 && length == 9) {
      const uint8_t* body = data + at + 8;
      const uint32_t x = bigEndian32(body);
      const uint32_t y = bigEndian32(body + 4);
      if (body[8] == 1 && x > 0 && y > 0) image.setResolution(x, y, kUnitMetre);
      return;
    }
    at += size_t(length) + 12;
  }
}

}  // namespace

bool kvgiRasterSizeAllowed(uint64_t width, uint64_t height) {
  if (width == 0 || height == 0) return false;
  if (width > kvgiLargestDecodedImageBytes || height > kvgiLargestDecodedImageBytes) return false;
  return width * height <= kvgiLargestDecodedImageBytes / 4;
}

KvSmartPtr<KvGiRasterImage> kvgiDecodePng(const uint8_t* data, size_t size,
                                          KvRasterDecodeStatus* status) {
  setStatus(status, KvRasterDecodeStatus::kDamaged);
  if (!data || size < sizeof(kPngSignature) ||
      std::memcmp(data, kPngSignature, sizeof(kPngSignature)) != 0) {
    setStatus(status, KvRasterDecodeStatus::kUnknownFormat);
    return nullptr;
  }
  png_image png;
  std::memset(&png, 0, sizeof(png));
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data, size)) return nullptr;
  // The header is read: the size is checked before any pixel memory is taken.
  if (!kvgiRasterSizeAllowed(png.width, png.height)) {
    png_image_free(&png);
    setStatus(status, KvRasterDecodeStatus::kTooLarge);
    return nullptr;
  }
  if (!pngDataCanHold(png.width, png.height, size)) {
    png_image_free(&png);
    return nullptr;
  }
  // Decoded straight into the image: four bytes a pixel that read as one 0xAARRGGBB word.
  png.format = std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
  const KvSmartPtr<KvGiDecodedRasterImage> image = newImage(png.width, png.height);
  uint32_t* pixels = image->pixelStore();
  if (!png_image_finish_read(&png, nullptr, pixels, 0, nullptr)) {
    png_image_free(&png);
    return nullptr;
  }
  keepColoursOnly(pixels, size_t(png.width) * png.height);
  readPngResolution(data, size, *image);
  setStatus(status, KvRasterDecodeStatus::kOk);
  return KvSmartPtr<KvGiRasterImage>(image.get());
}

// --- JPEG ------------------------------------------------------------------------------------

namespace {

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void jpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

// The library's messages go nowhere: a failure is answered by the decoder's status.
void jpegQuiet(j_common_ptr) {}

struct JpegJob {
  jpeg_decompress_struct info;
  JpegError error;
  KvSmartPtr<KvGiDecodedRasterImage> image;
  std::vector<uint8_t> row;
  KvRasterDecodeStatus status = KvRasterDecodeStatus::kDamaged;
};

// Everything that changes after setjmp lives in the job, which the jump leaves intact.
bool runJpeg(JpegJob* job, const uint8_t* data, size_t size) {
  job->info.err = jpeg_std_error(&job->error.manager);
  job->error.manager.error_exit = jpegFail;
  job->error.manager.output_message = jpegQuiet;
  if (setjmp(job->error.jump)) {
    jpeg_destroy_decompress(&job->info);
    return false;
  }
  jpeg_create_decompress(&job->info);
  jpeg_mem_src(&job->info, data, (unsigned long)size);
  jpeg_read_header(&job->info, TRUE);
  if (!kvgiRasterSizeAllowed(job->info.image_width, job->info.image_height)) {
    job->status = KvRasterDecodeStatus::kTooLarge;
    jpeg_destroy_decompress(&job->info);
    return false;
  }
  // Huffman coding spends at least a bit on each block, so on each MCU: the library would make
  // up the pixels of data that ends early, and the image's memory would be taken for them all.
  // Arithmetic coding has no such floor.
  if (!job->info.arith_code) {
    const uint64_t across = 8 * uint64_t(std::max(job->info.max_h_samp_factor, 1));
    const uint64_t down = 8 * uint64_t(std::max(job->info.max_v_samp_factor, 1));
    const uint64_t units = (job->info.image_width + across - 1) / across *
                           ((job->info.image_height + down - 1) / down);
    if (units > 8 * uint64_t(size)) {
      jpeg_destroy_decompress(&job->info);
      return false;
    }
  }
  job->info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&job->info);
  const uint32_t width = job->info.output_width;
  const uint32_t height = job->info.output_height;
  if (job->info.output_components != 3 || !kvgiRasterSizeAllowed(width, height)) {
    jpeg_destroy_decompress(&job->info);
    return false;
  }
  job->image = newImage(width, height);
  job->row.resize(size_t(width) * 3);
  while (job->info.output_scanline < height) {
    JSAMPROW rows[1] = {job->row.data()};
    const uint32_t y = job->info.output_scanline;
    if (jpeg_read_scanlines(&job->info, rows, 1) != 1) {
      jpeg_destroy_decompress(&job->info);
      return false;
    }
    const uint8_t* p = job->row.data();
    for (uint32_t x = 0; x < width; ++x, p += 3)
      job->image->setPixelColor(int32_t(x), int32_t(y),
                                0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
  }
  if (job->info.density_unit == 1 || job->info.density_unit == 2) {
    if (job->info.X_density > 0 && job->info.Y_density > 0)
      job->image->setResolution(job->info.X_density, job->info.Y_density,
                                job->info.density_unit == 1 ? kUnitInch : kUnitCentimetre);
  }
  jpeg_finish_decompress(&job->info);
  jpeg_destroy_decompress(&job->info);
  job->status = KvRasterDecodeStatus::kOk;
  return true;
}

}  // namespace

KvSmartPtr<KvGiRasterImage> kvgiDecodeJpeg(const uint8_t* data, size_t size,
                                           KvRasterDecodeStatus* status) {
  if (!data || size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF) {
    setStatus(status, KvRasterDecodeStatus::kUnknownFormat);
    return nullptr;
  }
  JpegJob job;
  std::memset(&job.info, 0, sizeof(job.info));
  const bool done = runJpeg(&job, data, size);
  setStatus(status, job.status);
  if (!done) return nullptr;
  return KvSmartPtr<KvGiRasterImage>(job.image.get());
}

// --- TIFF ------------------------------------------------------------------------------------

namespace {

struct TiffSource {
  const uint8_t* data;
  uint64_t size;
  uint64_t at;
};

tmsize_t tiffRead(thandle_t handle, void* buffer, tmsize_t count) {
  auto* source = static_cast<TiffSource*>(handle);
  if (count <= 0 || source->at >= source->size) return 0;
  const uint64_t left = source->size - source->at;
  const uint64_t taken = std::min<uint64_t>(uint64_t(count), left);
  std::memcpy(buffer, source->data + source->at, size_t(taken));
  source->at += taken;
  return tmsize_t(taken);
}

tmsize_t tiffWrite(thandle_t, void*, tmsize_t) { return 0; }

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffSource*>(handle);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = source->at;
  if (whence == SEEK_END) base = source->size;
  if (offset > UINT64_MAX - base) return toff_t(-1);
  const uint64_t target = base + offset;
  if (target > source->size) return toff_t(-1);
  source->at = target;
  return target;
}

int tiffClose(thandle_t) { return 0; }

toff_t tiffSize(thandle_t handle) { return static_cast<TiffSource*>(handle)->size; }

int tiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

uint64_t saturatingProduct(uint64_t a, uint64_t b) {
  uint64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

// The most bytes that stored bytes of strips or tiles decode to under the coding, for the codings
// whose growth the format itself bounds; UINT64_MAX for the others. JPEG has none: its
// arithmetic form codes a flat image of any size in no data at all, and LZMA, ZSTD, WebP and the
// rest are left unbounded rather than refuse a file they hold whole.
uint64_t tiffLargestDecoded(TIFF* tiff, uint16_t compression, uint64_t stored) {
  switch (compression) {
    case COMPRESSION_NONE:
      return stored;
    case COMPRESSION_PACKBITS:
      // A run's two bytes make at most 128.
      return saturatingProduct(stored, 64);
    case COMPRESSION_LZW:
      // Every code takes at least 9 bits and stands for at most the 4096 bytes of the longest
      // string its table can hold.
      return saturatingProduct(stored / 9 + 1, 8 * 4096);
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      return saturatingProduct(stored, kDeflateLargestRatio);
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: {
      // A row like the one before it costs a bit, and no row costs less.
      const uint64_t row = TIFFIsTiled(tiff) ? TIFFTileRowSize64(tiff) : TIFFScanlineSize64(tiff);
      return saturatingProduct(saturatingProduct(stored, 8), row);
    }
    default:
      return UINT64_MAX;
  }
}

// Whether the strips or tiles the file holds could decode to the image its directory claims,
// with a margin of twice the coding's growth: a file too short for its pixels is refused before
// the image's memory is taken for them (the library would fail on the missing data, or make up
// what is not there).
bool tiffDataCanHold(TIFF* tiff, uint32_t height, uint64_t size) {
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  if (tiffLargestDecoded(tiff, compression, 1) == UINT64_MAX) return true;
  const bool tiled = TIFFIsTiled(tiff);
  uint64_t needed = 0;
  if (tiled) {
    needed = saturatingProduct(TIFFTileSize64(tiff), TIFFNumberOfTiles(tiff));
  } else {
    uint16_t planes = PLANARCONFIG_CONTIG;
    uint16_t samples = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planes);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    needed = saturatingProduct(TIFFScanlineSize64(tiff), height);
    if (planes == PLANARCONFIG_SEPARATE) needed = saturatingProduct(needed, samples);
  }
  const uint32_t pieces = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  uint64_t stored = 0;
  for (uint32_t i = 0; i < pieces; ++i) {
    const uint64_t offset = TIFFGetStrileOffset(tiff, i);
    if (offset >= size) continue;
    stored += std::min(TIFFGetStrileByteCount(tiff, i), size - offset);
    if (saturatingProduct(tiffLargestDecoded(tiff, compression, stored), 2) >= needed) return true;
  }
  return saturatingProduct(tiffLargestDecoded(tiff, compression, stored), 2) >= needed;
}

}  // namespace

KvSmartPtr<KvGiRasterImage> kvgiDecodeTiff(const uint8_t* data, size_t size,
                                           KvRasterDecodeStatus* status) {
  setStatus(status, KvRasterDecodeStatus::kDamaged);
  if (!data || size < 8 ||
      !((data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0) ||
        (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43)))) {
    setStatus(status, KvRasterDecodeStatus::kUnknownFormat);
    return nullptr;
  }
  TiffSource source{data, size, 0};
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options, tiffQuiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, tiffQuiet, nullptr);
  // The library's own buffers stay within what the largest image needs.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(kvgiLargestDecodedImageBytes));
  TIFF* tiff = TIFFClientOpenExt("image", "rm", &source, tiffRead, tiffWrite, tiffSeek, tiffClose,
                                 tiffSize, nullptr, nullptr, options);
  TIFFOpenOptionsFree(options);
  if (!tiff) return nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  if (!kvgiRasterSizeAllowed(width, height)) {
    TIFFClose(tiff);
    setStatus(status, KvRasterDecodeStatus::kTooLarge);
    return nullptr;
  }
  if (!tiffDataCanHold(tiff, height, size)) {
    TIFFClose(tiff);
    return nullptr;
  }
  // Decoded straight into the image, then each packed word turned into the image's colour.
  const KvSmartPtr<KvGiDecodedRasterImage> image = newImage(width, height);
  uint32_t* pixels = image->pixelStore();
  if (!TIFFReadRGBAImageOriented(tiff, width, height, pixels, ORIENTATION_TOPLEFT, 0)) {
    TIFFClose(tiff);
    return nullptr;
  }
  for (uint32_t* p = pixels; p != pixels + size_t(width) * height; ++p)
    *p = TIFFGetR(*p) << 16 | TIFFGetG(*p) << 8 | TIFFGetB(*p);
  float xResolution = 0.0f;
  float yResolution = 0.0f;
  uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
  if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xResolution) &&
      TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yResolution) && xResolution > 0.0f &&
      yResolution > 0.0f && (unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER))
    image->setResolution(xResolution, yResolution,
                         unit == RESUNIT_INCH ? kUnitInch : kUnitCentimetre);
  TIFFClose(tiff);
  setStatus(status, KvRasterDecodeStatus::kOk);
  return KvSmartPtr<KvGiRasterImage>(image.get());
}

// --- BMP -------------------------------------------------------------------------------------

namespace {

constexpr size_t kBmpFileHeaderSize = 14;
constexpr uint32_t kBmpInfoHeaderSize = 40;
constexpr uint32_t kBmpUncompressed = 0;
// The palette of an 8-bit file: every index has an entry.
constexpr size_t kBmpPaletteEntries = 256;

uint32_t little32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t little16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int k = 0; k < 4; ++k)
    out.push_back(uint8_t(v >> (8 * k)));
}
void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

// The image's colours row by row from the top, three bytes (red, green, blue) a pixel; empty
// when the image is empty or too large.
std::vector<uint8_t> rgbRows(const KvGiRasterImage& image) {
  const uint32_t width = image.widthPixels();
  const uint32_t height = image.heightPixels();
  std::vector<uint8_t> rgb;
  if (width == 0 || height == 0 || !kvgiRasterSizeAllowed(width, height)) return rgb;
  rgb.reserve(size_t(width) * height * 3);
  KvGiRasterRowReader reader(image);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t c = reader.colorAt(x, y);
      rgb.insert(rgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    }
  return rgb;
}

// The colours of rgbRows' rows in ascending order when there are at most kBmpPaletteEntries of
// them, else none: a picture of few colours (a drawing's preview is a few pens on a background)
// is written as palette indices, a third of its true-colour rows.
std::vector<uint32_t> fewColoursOf(const std::vector<uint8_t>& rgb) {
  std::vector<uint32_t> colours;
  uint32_t last = 0;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    const uint32_t c = uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
    if (!colours.empty() && c == last) continue;
    last = c;
    const auto at = std::lower_bound(colours.begin(), colours.end(), c);
    if (at != colours.end() && *at == c) continue;
    if (colours.size() == kBmpPaletteEntries) return {};
    colours.insert(at, c);
  }
  return colours;
}

}  // namespace

KvSmartPtr<KvGiRasterImage> kvgiDecodeBmp(const uint8_t* data, size_t size,
                                          KvRasterDecodeStatus* status) {
  setStatus(status, KvRasterDecodeStatus::kDamaged);
  if (!data || size < 2 || data[0] != 'B' || data[1] != 'M') {
    setStatus(status, KvRasterDecodeStatus::kUnknownFormat);
    return nullptr;
  }
  if (size < kBmpFileHeaderSize + kBmpInfoHeaderSize) return nullptr;
  const uint64_t pixelOffset = little32(data + 10);
  const uint8_t* info = data + kBmpFileHeaderSize;
  const uint64_t headerSize = little32(info);
  const int64_t width = int32_t(little32(info + 4));
  const int64_t signedHeight = int32_t(little32(info + 8));
  const uint32_t depth = little16(info + 14);
  const uint32_t compression = little32(info + 16);
  const int32_t xPerMetre = int32_t(little32(info + 24));
  const int32_t yPerMetre = int32_t(little32(info + 28));
  const uint32_t coloursUsed = little32(info + 32);
  const uint64_t height = uint64_t(std::llabs(signedHeight));
  if (headerSize < kBmpInfoHeaderSize || headerSize > size - kBmpFileHeaderSize) return nullptr;
  if (compression != kBmpUncompressed) return nullptr;
  if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32)
    return nullptr;
  if (width <= 0 || height == 0) return nullptr;
  if (!kvgiRasterSizeAllowed(uint64_t(width), height)) {
    setStatus(status, KvRasterDecodeStatus::kTooLarge);
    return nullptr;
  }
  // Indexed rows name their colours in the palette after the information header.
  const uint32_t most = depth <= 8 ? 1u << depth : 0;
  const uint32_t entries = depth <= 8 ? (coloursUsed == 0 ? most : coloursUsed) : 0;
  if (entries > most) return nullptr;
  const uint64_t paletteAt = kBmpFileHeaderSize + headerSize;
  if (uint64_t(entries) * 4 > size - paletteAt) return nullptr;
  // Every row takes its bytes in the file: a file too short for its rows is refused before any
  // pixel memory is taken.
  const uint64_t stride = (uint64_t(width) * depth + 31) / 32 * 4;
  if (pixelOffset > size || stride * height > size - pixelOffset) return nullptr;

  const bool bottomUp = signedHeight > 0;
  const auto rowOf = [&](uint64_t y) {
    return data + pixelOffset + stride * (bottomUp ? height - 1 - y : y);
  };
  KvSmartPtr<KvGiRasterImageBuffer> image;
  if (depth <= 8) {
    image = KvGiRasterImageBuffer::createNew();
    image->setColorDepth(int32_t(depth));
    std::vector<KvGiPaletteEntry> palette(entries);
    for (uint32_t i = 0; i < entries; ++i) {
      const uint8_t* e = data + paletteAt + 4 * i;
      palette[i] = KvGiPaletteEntry{e[0], e[1], e[2], 0};
    }
    image->setPalette(std::move(palette));
    image->setSize(int32_t(width), int32_t(height));
    uint32_t* pixels = image->pixelStore();
    const uint32_t mask = most - 1;
    for (uint64_t y = 0; y < height; ++y) {
      const uint8_t* row = rowOf(y);
      for (uint64_t x = 0; x < uint64_t(width); ++x) {
        const uint64_t bit = x * depth;
        const uint32_t index = uint32_t(row[bit / 8] >> (8 - depth - bit % 8)) & mask;
        // An index past the palette has no colour of its own: it shows the first one.
        pixels[y * uint64_t(width) + x] = index < entries ? index : 0;
      }
    }
  } else {
    image = newImage(uint32_t(width), uint32_t(height));
    uint32_t* pixels = image->pixelStore();
    for (uint64_t y = 0; y < height; ++y) {
      const uint8_t* row = rowOf(y);
      for (uint64_t x = 0; x < uint64_t(width); ++x) {
        uint32_t colour;
        if (depth == 16) {
          // Five bits each of red, green and blue, widened to eight.
          const uint32_t v = little16(row + 2 * x);
          const uint32_t r = v >> 10 & 0x1F, g = v >> 5 & 0x1F, b = v & 0x1F;
          colour = (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
        } else {
          const uint8_t* p = row + x * (depth / 8);
          colour = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        }
        pixels[y * uint64_t(width) + x] = colour;
      }
    }
  }
  if (xPerMetre > 0 && yPerMetre > 0) image->setResolution(xPerMetre, yPerMetre, kUnitMetre);
  setStatus(status, KvRasterDecodeStatus::kOk);
  return KvSmartPtr<KvGiRasterImage>(image.get());
}

std::vector<uint8_t> kvgiEncodeBmp(const KvGiRasterImage& image) {
  std::vector<uint8_t> file;
  const std::vector<uint8_t> rgb = rgbRows(image);
  if (rgb.empty()) return file;
  const uint32_t width = image.widthPixels();
  const uint32_t height = image.heightPixels();
  const std::vector<uint32_t> palette = fewColoursOf(rgb);
  const bool indexed = !palette.empty();
  const uint32_t depth = indexed ? 8 : 24;
  const uint64_t stride = (uint64_t(width) * depth + 31) / 32 * 4;
  const uint64_t pixelOffset =
      kBmpFileHeaderSize + kBmpInfoHeaderSize + (indexed ? 4 * kBmpPaletteEntries : 0);
  const uint64_t fileSize = pixelOffset + stride * height;
  if (fileSize > INT32_MAX || width > INT32_MAX || height > INT32_MAX) return file;
  file.reserve(size_t(fileSize));
  file.push_back('B');
  file.push_back('M');
  put32(file, uint32_t(fileSize));
  put32(file, 0);
  put32(file, uint32_t(pixelOffset));
  put32(file, kBmpInfoHeaderSize);
  put32(file, width);
  put32(file, height);  // positive: the rows go bottom up
  put16(file, 1);
  put16(file, depth);
  put32(file, kBmpUncompressed);
  put32(file, uint32_t(stride * height));
  // No resolution, and the colour counts 0: every reader takes the full palette of the depth.
  for (int k = 0; k < 4; ++k)
    put32(file, 0);
  if (indexed) {
    for (const uint32_t c : palette)
      file.insert(file.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0});
    file.resize(file.size() + 4 * (kBmpPaletteEntries - palette.size()), 0);
  }
  for (uint32_t y = height; y-- > 0;) {
    const uint8_t* row = rgb.data() + size_t(y) * width * 3;
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = row + 3 * size_t(x);
      if (indexed) {
        const uint32_t c = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        file.push_back(
            uint8_t(std::lower_bound(palette.begin(), palette.end(), c) - palette.begin()));
      } else {
        file.insert(file.end(), {p[2], p[1], p[0]});
      }
    }
    file.resize(file.size() + size_t(stride - uint64_t(width) * depth / 8), 0);
  }
  return file;
}

std::vector<uint8_t> kvgiEncodePng(const KvGiRasterImage& image) {
  std::vector<uint8_t> file;
  const std::vector<uint8_t> rgb = rgbRows(image);
  if (rgb.empty()) return file;
  png_image png;
  std::memset(&png, 0, sizeof(png));
  png.version = PNG_IMAGE_VERSION;
  png.width = image.widthPixels();
  png.height = image.heightPixels();
  png.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, rgb.data(), 0, nullptr) || size == 0) {
    png_image_free(&png);
    return file;
  }
  file.resize(size_t(size));
  if (!png_image_write_to_memory(&png, file.data(), &size, 0, rgb.data(), 0, nullptr)) {
    png_image_free(&png);
    file.clear();
    return file;
  }
  file.resize(size_t(size));
  return file;
}

// --- by signature ----------------------------------------------------------------------------

uint32_t kvgiRasterFormatOf(const uint8_t* data, size_t size) {
  if (!data) return 0;
  if (size >= sizeof(kPngSignature) && std::memcmp(data, kPngSignature, sizeof(kPngSignature)) == 0)
    return kvgiRasterTagPng;
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return kvgiRasterTagJpeg;
  if (size >= 4 && ((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M')))
    return kvgiRasterTagTiff;
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return kvgiRasterTagBmp;
  return 0;
}

KvSmartPtr<KvGiRasterImage> kvgiDecodeRasterImage(const uint8_t* data, size_t size,
                                                  KvRasterDecodeStatus* status) {
  switch (kvgiRasterFormatOf(data, size)) {
    case kvgiRasterTagPng:
      return kvgiDecodePng(data, size, status);
    case kvgiRasterTagJpeg:
      return kvgiDecodeJpeg(data, size, status);
    case kvgiRasterTagTiff:
      return kvgiDecodeTiff(data, size, status);
    case kvgiRasterTagBmp:
      return kvgiDecodeBmp(data, size, status);
    default:
      setStatus(status, KvRasterDecodeStatus::kUnknownFormat);
      return nullptr;
  }
}

// --- module ----------------------------------------------------------------------------------

bool KvRxRasterServicesModule::isFormatSupported(uint32_t tag) const {
  return tag == kvgiRasterTagPng || tag == kvgiRasterTagJpeg || tag == kvgiRasterTagTiff ||
         tag == kvgiRasterTagBmp;
}

KvSmartPtr<KvGiRasterImage> KvRxRasterServicesModule::loadImage(KvStreamBuf* stream) {
  if (!stream) return nullptr;
  const uint64_t start = stream->position();
  const uint64_t end = stream->size();
  if (end <= start) return nullptr;
  uint64_t length = end - start;
  // A bitmap file states its own length, so that one embedded in a longer stream (a graphics
  // cache keeps its images inline) is read alone and the stream left just after it. A stated
  // length below the two headers is taken as unset, as some writers leave it.
  if (length >= kBmpFileHeaderSize) {
    uint8_t head[kBmpFileHeaderSize];
    stream->readBytes(head, uint32_t(kBmpFileHeaderSize));
    stream->moveTo(int64_t(start), KvStreamBuf::kBegin);
    if (head[0] == 'B' && head[1] == 'M') {
      const uint64_t stated = little32(head + 2);
      if (stated >= kBmpFileHeaderSize + kBmpInfoHeaderSize) {
        // More than the stream holds: the file is cut short.
        if (stated > length) return nullptr;
        length = stated;
      }
    }
  }
  if (length > kLargestFile) return nullptr;
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  stream->readBytes(bytes.data(), uint32_t(bytes.size()));
  return kvgiDecodeRasterImage(bytes.data(), bytes.size());
}

bool KvRxRasterServicesModule::saveImage(KvGiRasterImage* image, KvStreamBuf* stream,
                                         uint32_t tag) {
  if (!image || !stream || (tag != kvgiRasterTagPng && tag != kvgiRasterTagBmp)) return false;
  const std::vector<uint8_t> file =
      tag == kvgiRasterTagPng ? kvgiEncodePng(*image) : kvgiEncodeBmp(*image);
  if (file.empty() || file.size() > UINT32_MAX) return false;
  stream->writeBytes(file.data(), uint32_t(file.size()));
  return true;
}

KvRxModule* kvgiRasterServicesEntry(const KvString& name) {
  return KvRxStaticModule<KvRxRasterServicesModule>::entry(name);
}

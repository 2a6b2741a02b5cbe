// The preview images a drawing carries from file to file: the image block a DWG file keeps
// (header data, device-independent bitmap, metafile, PNG) and the DXF THUMBNAILIMAGE section (a
// bitmap or a PNG). The database owns one; the loaders fill it and the writers of a save that
// asks for a thumbnail are handed it. This engine renders no preview of its own.
#ifndef KV_DB_PREVIEW_IMAGE_H
#define KV_DB_PREVIEW_IMAGE_H

#include <cstdint>

#include "KvArray.h"

class KvGiRasterImage;

class KvDbPreviewImage {
 public:
  KvArray<uint8_t> headerData;
  KvArray<uint8_t> bitmap;
  KvArray<uint8_t> metafile;
  KvArray<uint8_t> png;

  bool hasImage() const { return !bitmap.isEmpty() || !metafile.isEmpty() || !png.isEmpty(); }
  void clear() {
    headerData.clear();
    bitmap.clear();
    metafile.clear();
    png.clear();
  }

  // The bitmap made from the PNG, or the PNG from the bitmap, through the raster services module
  // "RxRasterServices"; the source form is emptied once the other is made. False, with the holder
  // as it was, when the source form is empty, the module is absent (as in this system) or the
  // image cannot be converted: a preview the target cannot take is still better kept than lost.
  // The bitmap is the smallest the services write without loss: 8 bits a pixel with a palette
  // for a picture of at most 256 colours, else 24 bits.
  bool convertPngToBitmap();
  bool convertBitmapToPng();
};

// A device-independent bitmap without its file header: the 40-byte information header (size,
// width, height, 1 plane, the image's depth, no compression, the image size when sized, no
// resolution and colour counts), the palette (4 bytes an entry, one for every index of the
// depth, black past the image's own) and the pixel rows bottom up, each padded to a multiple of
// 4 bytes. Empty for an image without pixels or of a depth other than 1, 4, 8, 24 or 32.
// An image's first row is its top, except the pictures of the bitmap devices, whose first row is
// their bottom line (firstRowAtBottom).
KvArray<uint8_t> kvdbDeviceIndependentBitmap(const KvGiRasterImage& image, bool withImageSize,
                                             bool firstRowAtBottom = false);

// The bytes of a bitmap file that holds the device-independent bitmap: the 14-byte file header
// ("BM", file size, 0, offset of the pixels) before it. Empty when the bitmap's own header is cut
// short or names sizes the bytes cannot hold.
KvArray<uint8_t> kvdbBitmapFileOf(const KvArray<uint8_t>& bitmap);

#endif  // KV_DB_PREVIEW_IMAGE_H

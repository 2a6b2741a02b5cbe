// The preview images a drawing carries from file to file: the image block a DWG file keeps
// (header data, device-independent bitmap, metafile, PNG) and the DXF THUMBNAILIMAGE section (a
// bitmap or a PNG). The database owns one; the loaders fill it and the writers of a save that
// asks for a thumbnail are handed it. This engine renders no preview of its own.
#pragma once

#include <cstdint>

#include "KvArray.h"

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
};

#ifndef KV_GI_RASTER_IMAGE_LOADER_H
#define KV_GI_RASTER_IMAGE_LOADER_H

// Reads the image file of a texture. The loader knows no file format: a KvGiRasterImageLoaderPE
// of the loader's class or of the drawing context's (the database's, which searches for the file
// through its host) does the work, and without one the raster services module reads the file by
// its name as given.

#include <cstdint>

#include "KvGiContext.h"
#include "KvGiRasterImage.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvGiRasterImageLoader : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiRasterImageLoader)
 public:
  // Made through the registered class: raises eNotInitializedYet when it is not registered and
  // NotThatKindOfClass when it makes something else.
  static KvSmartPtr<KvGiRasterImageLoader> createInstance();
  // Null when nothing could be read, also when no raster services module is there.
  virtual KvSmartPtr<KvGiRasterImage> loadRasterImage(const KvString& fileName,
                                                      KvSmartPtr<KvGiContext> context,
                                                      int32_t hint) = 0;
};

#endif  // KV_GI_RASTER_IMAGE_LOADER_H

#ifndef KV_GI_RASTER_IMAGE_LOADER_IMPL_H
#define KV_GI_RASTER_IMAGE_LOADER_IMPL_H

#include "KvGiRasterImageLoader.h"

class KvGiRasterImageLoaderImpl : public KvGiRasterImageLoader {
 public:
  KvSmartPtr<KvGiRasterImage> loadRasterImage(const KvString& fileName,
                                              KvSmartPtr<KvGiContext> context,
                                              int32_t hint) override;
};

#endif  // KV_GI_RASTER_IMAGE_LOADER_IMPL_H

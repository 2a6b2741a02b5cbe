// The raster processor ("RasterProcessor"): the module that gives every raster image the
// conversion extension (KvRasterConvertPE), so that an image can be turned into the size, colour
// depth and palette of a description. Depths with a palette take each colour's nearest entry;
// the offscreen bitmap device hands out its 1-, 4- and 8-bit pictures through it.
#ifndef KV_RASTER_PROCESSOR_MODULE_H
#define KV_RASTER_PROCESSOR_MODULE_H

#include <cstdint>

#include "KvGiRasterImage.h"
#include "KvRxDynamicLinker.h"
#include "KvString.h"

inline constexpr const KvChar* kvgiRasterProcessorModuleName = u"RasterProcessor";

// The conversion of any image into a target description.
//  - The result has the target's width, height and colour depth (1, 2, 4 or 8 with a palette;
//    16, 24 or 32 in the target's layout when it has one of that depth); other depths raise
//    eInvalidInput, a null target eNullPtr.
//  - A depth of 8 or less takes the target's palette, cut to the entries the depth can index, or a
//    grey ramp when the target has none; every pixel becomes the index of its colour's nearest
//    entry.
//  - The source is sampled at the nearest pixel when the sizes differ, and its colours pass
//    brightness, contrast and fade (50, 50, 0 keep them) with the background colour.
//  - grayscale takes each colour's luma; monochrome turns it black or white at half level; flipX
//    and flipY mirror the picture. Colours are always read through the source's palette, so the
//    palette-to-RGB flag changes nothing.
// A target without pixels is refused as eInvalidInput, and one larger than the decoders' limit
// (kvgiLargestDecodedImageBytes) as eOutOfMemory, both before any pixel memory is taken.
class KvRasterProcessorConvert : public KvRasterConvertPE {
 public:
  KvSmartPtr<KvGiRasterImage> convertImage(const KvGiRasterImage& image, bool paletteToRgb,
                                           double brightness, double contrast, double fade,
                                           uint32_t background, bool monochrome, bool grayscale,
                                           bool flipX, bool flipY,
                                           const KvGiRasterImage* target) const override;
};

// The module: registers the conversion on the raster image class while it is loaded. A
// conversion registered there by someone else before the load is put back at the unload.
class KvRasterProcessorModule : public KvRxModule {
 public:
  void onLoad() override;
  void onUnload() override;

 private:
  KvStaticRxObject<KvRasterProcessorConvert> convert_;
  KvRxObjectPtr previous_;
  bool registered_ = false;
};

// The entry function of the module table.
KvRxModule* kvgiRasterProcessorEntry(const KvString& name);

#endif  // KV_RASTER_PROCESSOR_MODULE_H

// The parts of a material node's cache record that stand alone: the material's traits with its
// colours and channel maps, and the texture of one map. A texture is stored by its kind: an
// image file by name, a procedure by its parameters, a raster image as a bitmap file made and
// read through the raster services ("RxRasterServices").
#ifndef KV_GS_MATERIAL_NODE_RECORD_H
#define KV_GS_MATERIAL_NODE_RECORD_H

#include <cstdint>

#include "KvRxObject.h"

class KvGiMaterialTexture;
class KvGsFiler;
struct KvGiMaterialTraitsData;

// Texture kinds of the record, in the order the writer tries them.
enum class KvGsMaterialTextureKind : uint32_t {
  kNone = 0,
  kImageFile = 1,
  kProcedural = 2,
  kRasterImage = 3,
  kRasterImageFile = 4,
};

// Raster images are kept as bitmap files: the format tag "BMP " as a little-endian word.
constexpr uint32_t kKvGsMaterialImageFormat = 0x20504D42;

// An image that cannot be written (no raster services, or they refuse it) is stored as absent;
// nothing of it reaches the filer.
void kvgsSaveMaterialTexture(KvGsFiler& filer, const KvGiMaterialTexture* texture);
// Null for kind 0 and for a kind or procedure type the record does not know. A present image
// needs the raster services: without them KvError_FileNotFound naming the module; an image they
// cannot read gives eInvalidInput.
KvSmartPtr<KvGiMaterialTexture> kvgsLoadMaterialTexture(KvGsFiler& filer);

void kvgsSaveMaterialTraitsData(KvGsFiler& filer, const KvGiMaterialTraitsData& data);
// A colour word whose method the colour refuses gives eInvalidInput.
void kvgsLoadMaterialTraitsData(KvGsFiler& filer, KvGiMaterialTraitsData& data);

#endif  // KV_GS_MATERIAL_NODE_RECORD_H

// The map of one material channel: where its texture comes from (source 1 an image file, 2 a
// procedural or other texture object; any other source uses no texture), how strongly it blends,
// how it is laid onto geometry, and the texture itself, held by a counted reference. The drawing
// database's materials keep their maps in this form and renderers load textures from it.
#ifndef KV_GI_MATERIAL_CHANNEL_MAP_H
#define KV_GI_MATERIAL_CHANNEL_MAP_H

#include <cstdint>

#include "KvGiMapper.h"
#include "KvGiMaterialTexture.h"
#include "KvString.h"

class KvGiMaterialChannelMap {
 public:
  KvGiMaterialChannelMap() = default;
  // A copy shares the source's texture (one reference more); it never duplicates it, so that
  // every map made from one texture names the very same object.
  KvGiMaterialChannelMap(const KvGiMaterialChannelMap& other) = default;
  KvGiMaterialChannelMap& operator=(const KvGiMaterialChannelMap& other) = default;

  int32_t source() const { return source_; }
  // A new source drops the texture; the same source keeps it.
  void setSource(int32_t source);
  // Keeps the texture when it is already an image-file texture of that very name (case
  // matters); otherwise source 1 with a new image-file texture of the name (KvError
  // eNotInitializedYet while that class is not registered, the map unchanged).
  void setSourceFileName(const KvString& fileName);
  // Empty unless the source is 1 and the texture is an image-file texture.
  KvString sourceFileName() const;
  // Source 1 for an image-file texture and for none, 2 for any other texture.
  void setTexture(KvGiMaterialTexture* texture);
  // No new reference: valid while the map holds the texture.
  KvGiMaterialTexture* texture() const { return texture_.get(); }

  // Equal sources, blend factors (exactly) and mappers, and textures both absent or equal by
  // their own comparison: two maps with equal copies of a texture are equal.
  bool operator==(const KvGiMaterialChannelMap& other) const;
  bool operator!=(const KvGiMaterialChannelMap& other) const { return !(*this == other); }

 private:
  int32_t source_ = 1;

 public:
  double blendFactor = 1.0;
  KvGiMapper mapper;

 private:
  KvSmartPtr<KvGiMaterialTexture> texture_;
};

#endif  // KV_GI_MATERIAL_CHANNEL_MAP_H

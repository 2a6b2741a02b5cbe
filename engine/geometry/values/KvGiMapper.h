// How a material's textures are laid onto geometry: the projection, the tiling in u and v, whether
// the mapping follows the object's transformations, and the mapping's own transform.
#ifndef KV_GI_MAPPER_H
#define KV_GI_MAPPER_H

#include <cstdint>

#include "KvGeMatrix3d.h"

class KvGiMapper {
 public:
  int32_t projection = 1;
  int32_t uTiling = 1;
  int32_t vTiling = 1;
  int32_t autoTransform = 1;
  KvGeMatrix3d transform;

  bool operator==(const KvGiMapper& other) const {
    return projection == other.projection && uTiling == other.uTiling && vTiling == other.vTiling &&
           autoTransform == other.autoTransform && transform == other.transform;
  }
  bool operator!=(const KvGiMapper& other) const { return !(*this == other); }
};

// The name materials give the mapper of their channel maps: one type under both names.
using KvGiTextureMapper = KvGiMapper;

#endif  // KV_GI_MAPPER_H

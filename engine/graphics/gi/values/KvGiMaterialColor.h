// The colour of a material and of a procedural texture: a method, a factor and the packed colour.
// What the method means belongs to the material and rendering code that reads it (with method
// 1 the colour value belongs to the filed form of a material).
#ifndef KV_GI_MATERIAL_COLOR_H
#define KV_GI_MATERIAL_COLOR_H

#include <cstdint>

#include "KvCmEntityColor.h"

struct KvGiMaterialColor {
  int32_t method = 0;
  double factor = 1.0;
  KvCmEntityColor color{0xC2000000};  // by colour, black
  bool operator==(const KvGiMaterialColor&) const = default;
};

#endif  // KV_GI_MATERIAL_COLOR_H

#ifndef KV_GI_PROCEDURAL_GENERATOR_H
#define KV_GI_PROCEDURAL_GENERATOR_H

// Paints wood and marble textures, which carry no image of their own: from two colours, a colour
// ramp and gradient noise, unless the host attached an extension that paints them its own way.

#include <cstdint>

#include "KvArray.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvGiMaterialTexture;

// 32-bit pixels, row by row: pixel (column j, row i) is pixels[j + i * width].
struct KvGiTextureImage {
  uint32_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};

// Colours looked up by a position in [0, 1]; with wrap on, positions and indices beyond the ends
// come round again, with it off they stop at the ends.
struct KvGiColorRamp {
  KvArray<uint32_t> colors;
  bool wrap = true;
};

// What a host attaches to the generator's class to paint procedural textures itself.
class KvGiProceduralGeneratorPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiProceduralGeneratorPE)
 public:
  virtual bool generateProceduralTexture(const KvGiMaterialTexture* texture,
                                         KvGiTextureImage& image, double scale) = 0;
};

class KvGiProceduralGenerator : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiProceduralGenerator)
 public:
  // The host's extension paints the image when there is one; false without one (the image is
  // left as it was).
  virtual bool generateByExtension(const KvGiMaterialTexture* texture, KvGiTextureImage& image,
                                   double scale) = 0;
  virtual void generateWood(uint32_t color1, uint32_t color2, double noiseWeight, double frequency,
                            double bandWidth, KvGiTextureImage& image, double scale) = 0;
  virtual void generateMarble(uint32_t color1, uint32_t color2, double veinFrequency,
                              double veinScale, KvGiTextureImage& image, double scale) = 0;
  // Shares the ramp's colours and takes its wrap flag. An empty ramp is built by the next
  // painting from its colours and kept.
  virtual void setColorRamp(const KvGiColorRamp& ramp) = 0;
  virtual const KvGiColorRamp& colorRamp() const = 0;
};

#endif  // KV_GI_PROCEDURAL_GENERATOR_H

// Wood: bands across the image, bent by noise, through a ramp from the first colour to the second
// and back. Marble: veins from the sine of turbulence, through a ramp from the second colour to
// the first. The noise is seeded the same way every time, so equal parameters paint equal images.
// The ramp keeps its colours with the lowest and third bytes exchanged; pixels are written in the
// callers' order.
#ifndef KV_GI_PROCEDURAL_GENERATOR_IMPL_H
#define KV_GI_PROCEDURAL_GENERATOR_IMPL_H

#include <cstdint>

#include "KvGiProceduralGenerator.h"

class KvGiProceduralGeneratorImpl : public KvGiProceduralGenerator {
 public:
  bool generateByExtension(const KvGiMaterialTexture* texture, KvGiTextureImage& image,
                           double scale) override;
  void generateWood(uint32_t color1, uint32_t color2, double noiseWeight, double frequency,
                    double bandWidth, KvGiTextureImage& image, double scale) override;
  void generateMarble(uint32_t color1, uint32_t color2, double veinFrequency, double veinScale,
                      KvGiTextureImage& image, double scale) override;
  void setColorRamp(const KvGiColorRamp& ramp) override { ramp_ = ramp; }
  const KvGiColorRamp& colorRamp() const override { return ramp_; }

  // The ramp's index of a position in [0, 1] (beyond it: wrapped or clamped).
  int32_t rampIndex(double position) const;

 private:
  int32_t normalisedIndex(int64_t index) const;
  void fillRange(uint32_t color, int32_t start, int32_t end);
  void fillGradient(uint32_t a, uint32_t b, int32_t start, int32_t end, int kind);

  KvGiColorRamp ramp_;
};

// Channel by channel, the top one first, each kept to 8 bits: kind 0 linear a + (b - a) t, 1 an
// exponential rise from a, 2 an exponential fall towards b, 3 a cosine ease. With wrap a t beyond
// [0, 1] keeps only its fraction; without, it is clamped.
uint32_t kvgiBlendColors(uint32_t a, uint32_t b, double t, int kind, bool wrap);

#endif  // KV_GI_PROCEDURAL_GENERATOR_IMPL_H

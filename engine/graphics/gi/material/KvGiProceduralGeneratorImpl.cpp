#include "KvGiProceduralGeneratorImpl.h"

#include <cmath>

#include "KvGiNoiseGeneratorImpl.h"

namespace {

constexpr uint32_t kNoiseSeed = 32000;
constexpr double kPi = 3.14159265358979323846;

// The lowest and the third byte change places.
uint32_t exchanged(uint32_t c) {
  return (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu);
}

double wrappedOrClamped(double t, bool wrap) {
  if (wrap) return (t < 0.0 || t > 1.0) ? t - std::floor(t) : t;
  return t < 0.0 ? 0.0 : t > 1.0 ? 1.0 : t;
}

bool paintable(const KvGiTextureImage& image) {
  return image.pixels && image.width > 0 && image.height > 0;
}

}  // namespace

uint32_t kvgiBlendColors(uint32_t a, uint32_t b, double t, int kind, bool wrap) {
  t = wrappedOrClamped(t, wrap);
  if (!std::isfinite(t)) t = 0.0;
  uint32_t out = 0;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const double ca = double((a >> shift) & 0xFF), cb = double((b >> shift) & 0xFF);
    double value;
    switch (kind) {
      case 1: value = ca + std::exp2(8.0 * t) / 256.0 * (cb - ca); break;
      case 2: value = cb + std::exp2(8.0 * (1.0 - t)) / 256.0 * (ca - cb); break;
      case 3: {
        const double d = (1.0 - std::cos(kPi * t)) / 2.0;
        value = (1.0 - d) * ca + d * cb;
        break;
      }
      // Kinds beyond 3 have no defined curve; they blend linearly like kind 0.
      default: value = ca + (cb - ca) * t; break;
    }
    const int64_t channel = int64_t(value);
    out |= (uint32_t(channel) & 0xFFu) << shift;
  }
  return out;
}

int32_t KvGiProceduralGeneratorImpl::rampIndex(double position) const {
  position = wrappedOrClamped(position, ramp_.wrap);
  if (!std::isfinite(position)) position = 0.0;
  const int32_t length = ramp_.colors.length();
  return length > 0 ? int32_t(position * (length - 1)) : 0;
}

int32_t KvGiProceduralGeneratorImpl::normalisedIndex(int64_t index) const {
  const int64_t length = ramp_.colors.length();
  if (index < length) return int32_t(index);
  return int32_t(ramp_.wrap ? index % length : length - 1);
}

void KvGiProceduralGeneratorImpl::fillRange(uint32_t color, int32_t start, int32_t end) {
  if (ramp_.colors.isEmpty()) return;
  start = normalisedIndex(start);
  end = normalisedIndex(end);
  uint32_t* colors = ramp_.colors.writableData();
  for (int32_t i = start; i <= end; ++i) colors[i] = color;
}

void KvGiProceduralGeneratorImpl::fillGradient(uint32_t a, uint32_t b, int32_t start,
                                               int32_t end, int kind) {
  if (ramp_.colors.isEmpty()) return;
  start = normalisedIndex(start);
  end = normalisedIndex(end);
  if (start == end) {
    fillRange(a, start, end);
    return;
  }
  const double step = 1.0 / double(end - start);
  uint32_t* colors = ramp_.colors.writableData();
  for (int32_t i = start; i <= end; ++i)
    colors[i] = kvgiBlendColors(a, b, (i - start) * step, kind, true);
}

bool KvGiProceduralGeneratorImpl::generateByExtension(const KvGiMaterialTexture* texture,
                                                      KvGiTextureImage& image, double scale) {
  const KvSmartPtr<KvGiProceduralGeneratorPE> painter = KvGiProceduralGeneratorPE::query(this);
  return painter && painter->generateProceduralTexture(texture, image, scale);
}

void KvGiProceduralGeneratorImpl::generateWood(uint32_t color1, uint32_t color2,
                                               double noiseWeight, double frequency,
                                               double bandWidth, KvGiTextureImage& image,
                                               double scale) {
  if (!paintable(image)) return;
  KvStaticRxObject<KvGiNoiseGeneratorImpl> noise;
  noise.setSeed(kNoiseSeed);
  const uint32_t c1 = exchanged(color1), c2 = exchanged(color2);
  if (ramp_.colors.isEmpty()) {
    ramp_.colors.resize(image.width);
    fillGradient(c1, c2, rampIndex(0.0), rampIndex(0.5), 0);
    fillGradient(c2, c1, rampIndex(0.5), rampIndex(1.0), 0);
  }
  const int64_t length = ramp_.colors.length();
  for (int32_t i = 0; i < image.height; ++i) {
    for (int32_t j = 0; j < image.width; ++j) {
      const double x = scale * j / image.width;
      const double y = scale * i / image.height;
      const double value = (noise.gradientNoise3d(KvGePoint3d(x, y, 0)) * double(length >> 2) *
                                noiseWeight +
                            (double(length) / bandWidth) * y) *
                           frequency;
      uint32_t color = 0;
      if (length > 0) {
        // A value the integers cannot hold (a band width of 0, say) paints the ramp's start.
        int64_t index = std::fabs(value) < 9.0e15 ? int64_t(value) : 0;
        // Brought above 0 by whole ramp lengths at once.
        if (index < 0) index += ((-index + length - 1) / length) * length;
        color = ramp_.colors[normalisedIndex(index)];
      }
      image.pixels[j + int64_t(i) * image.width] = exchanged(color);
    }
  }
}

void KvGiProceduralGeneratorImpl::generateMarble(uint32_t color1, uint32_t color2,
                                                 double veinFrequency, double veinScale,
                                                 KvGiTextureImage& image, double scale) {
  if (!paintable(image)) return;
  KvStaticRxObject<KvGiNoiseGeneratorImpl> noise;
  noise.setSeed(kNoiseSeed);
  if (ramp_.colors.isEmpty()) {
    ramp_.colors.resize(image.width);
    fillGradient(exchanged(color2), exchanged(color1), rampIndex(0.0), rampIndex(1.0), 0);
  }
  for (int32_t i = 0; i < image.height; ++i) {
    for (int32_t j = 0; j < image.width; ++j) {
      const double x = scale * j / image.width;
      const double y = scale * i / image.height;
      const double t =
          noise.turbulence(KvGePoint3d(2.0 * x / veinScale, 2.0 * y / veinScale, 0.0), 1.0);
      const double s = std::sin(10.0 * veinFrequency * t + x);
      const uint32_t color =
          ramp_.colors.isEmpty() ? 0u : ramp_.colors[rampIndex((s + 1.0) * 0.5)];
      image.pixels[j + int64_t(i) * image.width] = exchanged(color);
    }
  }
}

// Gradient noise over a lattice of 256 cells, offset by 4096 so that coordinates down to -4096
// stay positive, with the cubic fade 3t^2 - 2t^3. The tables are drawn from a per-thread linear
// congruential generator (state * 214013 + 2531011, bits 16 to 30), seeded by setSeed: the same
// seed gives the same tables on every platform.
#ifndef KV_GI_NOISE_GENERATOR_IMPL_H
#define KV_GI_NOISE_GENERATOR_IMPL_H

#include <array>
#include <cstdint>

#include "KvGeVector2d.h"
#include "KvGeVector3d.h"
#include "KvGiNoiseGenerator.h"

class KvGiNoiseGeneratorImpl : public KvGiNoiseGenerator {
 public:
  void setSeed(uint32_t seed) override;
  double gradientNoise1d(double x) override;
  double gradientNoise2d(const KvGePoint2d& point) override;
  double gradientNoise3d(const KvGePoint3d& point) override;
  double gradientNoise(const KvGePoint3d& point, int32_t dimension) override;
  double turbulence(const KvGePoint3d& point, double frequency) override;
  double signedTurbulence(const KvGePoint3d& point, double frequency) override;
  double fractalBrownianMotion(const KvGePoint3d& point, double h, double lacunarity,
                               double octaves) override;

  bool needsInitialisation() const { return needsInit_; }

 private:
  static constexpr int kCells = 256;
  static constexpr int kEntries = 2 * kCells + 2;

  void buildTables();

  std::array<int32_t, kEntries> permutation_{};
  std::array<KvGeVector3d, kEntries> gradients3d_{};
  std::array<KvGeVector2d, kEntries> gradients2d_{};
  std::array<double, kEntries> gradients1d_{};
  bool needsInit_ = true;
  std::array<double, 10> weights_{};
  double lastH_ = 0.0, lastLacunarity_ = 0.0;
};

// The per-thread generator the tables are drawn from: seeding sets the state, each draw gives
// 0 to 0x7fff.
void kvgiNoiseSeed(uint32_t seed);
int32_t kvgiNoiseRand();

#endif  // KV_GI_NOISE_GENERATOR_IMPL_H

#ifndef KV_GI_NOISE_GENERATOR_H
#define KV_GI_NOISE_GENERATOR_H

// Smooth, repeatable pseudo-random fields for procedural textures: gradient noise in one, two and
// three dimensions and the octave sums built on the three-dimensional one. A given seed always
// gives the same field.

#include <cstdint>

#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvGiNoiseGenerator : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiNoiseGenerator)
 public:
  // Builds the tables from the seed.
  virtual void setSeed(uint32_t seed) = 0;
  // 0 at every lattice point. The tables are built on first use when no seed was set.
  virtual double gradientNoise1d(double x) = 0;
  virtual double gradientNoise2d(const KvGePoint2d& point) = 0;
  virtual double gradientNoise3d(const KvGePoint3d& point) = 0;
  // Dimension 0 gives 0, 1 and 2 use the leading coordinates, any other all three.
  virtual double gradientNoise(const KvGePoint3d& point, int32_t dimension) = 0;
  // The sum of |noise| over the octaves frequency, frequency/2, ... down to 1, each divided by its
  // frequency; 0 below frequency 1.
  virtual double turbulence(const KvGePoint3d& point, double frequency) = 0;
  // The same without the absolute value, clamped to [-1, 1].
  virtual double signedTurbulence(const KvGePoint3d& point, double frequency) = 0;
  // Octaves weighted by frequency^-h, each frequency the last times the lacunarity; a fractional
  // octave count adds that fraction of the next octave. Raises eInvalidInput for 10 octaves or
  // more, or for a count that is not a number.
  virtual double fractalBrownianMotion(const KvGePoint3d& point, double h, double lacunarity,
                                       double octaves) = 0;
};

#endif  // KV_GI_NOISE_GENERATOR_H

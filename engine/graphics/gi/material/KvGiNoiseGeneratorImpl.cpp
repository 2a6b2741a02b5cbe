#include "KvGiNoiseGeneratorImpl.h"

#include <cmath>
#include <utility>

#include "KvError.h"
#include "KvRaise.h"

namespace {

thread_local uint32_t tRandomState = 1;

// -1 to 255/256.
double randomComponent() { return double((kvgiNoiseRand() % 512) - 256) / 256.0; }

KvGeVector2d normalisedOrZero(const KvGeVector2d& v) {
  const double length = v.length();
  return length > 1e-10 ? KvGeVector2d(v.x / length, v.y / length) : v * 0.0;
}
KvGeVector3d normalisedOrZero(const KvGeVector3d& v) {
  const double length = v.length();
  return length > 1e-10 ? KvGeVector3d(v.x / length, v.y / length, v.z / length) : v * 0.0;
}

double fade(double r) { return r * r * (3.0 - 2.0 * r); }
double lerp(double s, double a, double b) { return a + s * (b - a); }

// One coordinate's place in the lattice. Coordinates too far out for the lattice's integer
// arithmetic (or not numbers) have none, and the noise there is 0.
struct Lattice {
  int b0 = 0, b1 = 0;
  double r0 = 0.0, r1 = 0.0;
};
bool place(double v, Lattice& out) {
  const double t = v + 4096.0;
  if (!(std::fabs(t) < 2147483647.0)) return false;
  const int32_t i = int32_t(t);  // toward zero, as the field is defined
  out.b0 = i & 255;
  out.b1 = (i + 1) & 255;
  out.r0 = t - i;
  out.r1 = out.r0 - 1.0;
  return true;
}

}  // namespace

void kvgiNoiseSeed(uint32_t seed) { tRandomState = seed; }

int32_t kvgiNoiseRand() {
  tRandomState = tRandomState * 214013u + 2531011u;
  return int32_t((tRandomState >> 16) & 0x7fff);
}

void KvGiNoiseGeneratorImpl::buildTables() {
  for (int i = 0; i < kCells; ++i) {
    permutation_[i] = i;
    gradients1d_[i] = randomComponent();
    // Each component is its own draw, in order.
    const double x2 = randomComponent();
    const double y2 = randomComponent();
    gradients2d_[i] = normalisedOrZero(KvGeVector2d(x2, y2));
    const double x3 = randomComponent();
    const double y3 = randomComponent();
    const double z3 = randomComponent();
    gradients3d_[i] = normalisedOrZero(KvGeVector3d(x3, y3, z3));
  }
  for (int i = kCells - 1; i > 0; --i) {
    const int j = kvgiNoiseRand() % kCells;
    std::swap(permutation_[i], permutation_[j]);
  }
  for (int k = 0; k < kCells + 2; ++k) {
    permutation_[kCells + k] = permutation_[k];
    gradients1d_[kCells + k] = gradients1d_[k];
    gradients2d_[kCells + k] = gradients2d_[k];
    gradients3d_[kCells + k] = gradients3d_[k];
  }
  needsInit_ = false;
}

void KvGiNoiseGeneratorImpl::setSeed(uint32_t seed) {
  kvgiNoiseSeed(seed);
  buildTables();
}

double KvGiNoiseGeneratorImpl::gradientNoise1d(double x) {
  if (needsInit_) buildTables();
  Lattice lx;
  if (!place(x, lx)) return 0.0;
  const double u = lx.r0 * gradients1d_[permutation_[lx.b0]];
  const double w = lx.r1 * gradients1d_[permutation_[lx.b1]];
  return lerp(fade(lx.r0), u, w);
}

double KvGiNoiseGeneratorImpl::gradientNoise2d(const KvGePoint2d& point) {
  if (needsInit_) buildTables();
  Lattice lx, ly;
  if (!place(point.x, lx) || !place(point.y, ly)) return 0.0;
  const int i = permutation_[lx.b0], j = permutation_[lx.b1];
  const int b00 = permutation_[i + ly.b0], b10 = permutation_[j + ly.b0];
  const int b01 = permutation_[i + ly.b1], b11 = permutation_[j + ly.b1];
  auto at = [this](int b, double rx, double ry) {
    return rx * gradients2d_[b].x + ry * gradients2d_[b].y;
  };
  const double sx = fade(lx.r0);
  const double a = lerp(sx, at(b00, lx.r0, ly.r0), at(b10, lx.r1, ly.r0));
  const double b = lerp(sx, at(b01, lx.r0, ly.r1), at(b11, lx.r1, ly.r1));
  return lerp(fade(ly.r0), a, b);
}

double KvGiNoiseGeneratorImpl::gradientNoise3d(const KvGePoint3d& point) {
  if (needsInit_) buildTables();
  Lattice lx, ly, lz;
  if (!place(point.x, lx) || !place(point.y, ly) || !place(point.z, lz)) return 0.0;
  const int i = permutation_[lx.b0], j = permutation_[lx.b1];
  const int b00 = permutation_[i + ly.b0], b10 = permutation_[j + ly.b0];
  const int b01 = permutation_[i + ly.b1], b11 = permutation_[j + ly.b1];
  auto at = [this](int b, double rx, double ry, double rz) {
    const KvGeVector3d& g = gradients3d_[b];
    return rx * g.x + ry * g.y + rz * g.z;
  };
  const double sx = fade(lx.r0), sy = fade(ly.r0), sz = fade(lz.r0);
  auto layer = [&](int bz, double rz) {
    const double a = lerp(sx, at(b00 + bz, lx.r0, ly.r0, rz), at(b10 + bz, lx.r1, ly.r0, rz));
    const double b = lerp(sx, at(b01 + bz, lx.r0, ly.r1, rz), at(b11 + bz, lx.r1, ly.r1, rz));
    return lerp(sy, a, b);
  };
  return lerp(sz, layer(lz.b0, lz.r0), layer(lz.b1, lz.r1));
}

double KvGiNoiseGeneratorImpl::gradientNoise(const KvGePoint3d& point, int32_t dimension) {
  switch (dimension) {
    case 0:
      return 0.0;
    case 1:
      return gradientNoise1d(point.x);
    case 2:
      return gradientNoise2d(KvGePoint2d(point.x, point.y));
    default:
      return gradientNoise3d(point);
  }
}

double KvGiNoiseGeneratorImpl::turbulence(const KvGePoint3d& point, double frequency) {
  // An endless frequency would halve forever.
  if (!std::isfinite(frequency)) return 0.0;
  double total = 0.0;
  for (double f = frequency; f >= 1.0; f *= 0.5)
    total += std::fabs(gradientNoise3d(KvGePoint3d(point.x * f, point.y * f, point.z * f))) / f;
  return total;
}

double KvGiNoiseGeneratorImpl::signedTurbulence(const KvGePoint3d& point, double frequency) {
  if (!std::isfinite(frequency)) return 0.0;
  double total = 0.0;
  for (double f = frequency; f >= 1.0; f *= 0.5)
    total += gradientNoise3d(KvGePoint3d(point.x * f, point.y * f, point.z * f)) / f;
  return total < -1.0 ? -1.0 : total > 1.0 ? 1.0 : total;
}

double KvGiNoiseGeneratorImpl::fractalBrownianMotion(const KvGePoint3d& point, double h,
                                                     double lacunarity, double octaves) {
  // Room for ten weights: octave 9 is the last one a count can reach.
  if (!(octaves < 10.0)) kvThrowError(eInvalidInput);
  const double whole = std::trunc(octaves);
  const double remainder = octaves - whole;
  double frequency = 1.0;
  for (int i = 0; i < 10 && i <= octaves; ++i) {
    weights_[i] = std::pow(frequency, -h);
    frequency *= lacunarity;
  }
  lastH_ = h;
  lastLacunarity_ = lacunarity;
  double value = 0.0;
  KvGePoint3d q = point;
  int passes = 0;
  for (; passes < 10 && passes < octaves; ++passes) {
    value += gradientNoise3d(q) * weights_[passes];
    q = KvGePoint3d(q.x * lacunarity, q.y * lacunarity, q.z * lacunarity);
  }
  if (remainder != 0.0) {
    // The next octave's weight by the same rule, whether or not the table holds it.
    const double weight = std::pow(std::pow(lacunarity, double(passes)), -h);
    value += remainder * gradientNoise3d(q) * weight;
  }
  return value;
}

#include "KvGiNoiseGeneratorImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include "KvError.h"
#include "KvGiPipelineTestSupport.h"
#include "KvTestSupport.h"

namespace kvginoisegeneratortest {

using P3 = KvGePoint3d;

P3 scaled(const P3& p, double f) { return P3(p.x * f, p.y * f, p.z * f); }

KvSmartPtr<KvGiNoiseGeneratorImpl> seeded(uint32_t seed) {
  KvSmartPtr<KvGiNoiseGeneratorImpl> g = KvRxObjectImpl<KvGiNoiseGeneratorImpl>::createObject();
  g->setSeed(seed);
  return g;
}

const P3 kPoints[] = {{0.3, 0.7, 0.1}, {12.25, -3.5, 7.75}, {-100.4, 5.5, 0.01}, {1.5, 2.5, 3.5}};

TEST(KvGiNoiseGenerator, TheGeneratorDrawsTheDocumentedSequence) {
  // state = state * 214013 + 2531011, bits 16 to 30.
  uint32_t state = 7;
  kvgiNoiseSeed(7);
  for (int i = 0; i < 5; ++i) {
    state = state * 214013u + 2531011u;
    EXPECT_EQ(kvgiNoiseRand(), int32_t((state >> 16) & 0x7fff)) << i;
  }
}

// The field as the tables and the lattice are documented, built here from the same draws: the
// six components of cell i in order, the shuffle from 255 down, the repeat of 258 entries.
struct ReferenceField {
  explicit ReferenceField(uint32_t seed) {
    uint32_t state = seed;
    auto draw = [&state] {
      state = state * 214013u + 2531011u;
      return int((state >> 16) & 0x7fff);
    };
    auto c = [&draw] { return double((draw() % 512) - 256) / 256.0; };
    auto unit = [](double* v, int n) {
      double l = 0.0;
      for (int k = 0; k < n; ++k) l += v[k] * v[k];
      l = std::sqrt(l);
      for (int k = 0; k < n; ++k) v[k] = l > 1e-10 ? v[k] / l : v[k] * 0.0;
    };
    for (int i = 0; i < 256; ++i) {
      p[i] = i;
      g1[i] = c();
      for (int k = 0; k < 2; ++k) g2[i][k] = c();
      unit(g2[i], 2);
      for (int k = 0; k < 3; ++k) g3[i][k] = c();
      unit(g3[i], 3);
    }
    for (int i = 255; i > 0; --i) std::swap(p[i], p[draw() % 256]);
    for (int k = 0; k < 258; ++k) {
      p[256 + k] = p[k];
      g1[256 + k] = g1[k];
      for (int d = 0; d < 2; ++d) g2[256 + k][d] = g2[k][d];
      for (int d = 0; d < 3; ++d) g3[256 + k][d] = g3[k][d];
    }
  }
  struct Cell {
    int b0, b1;
    double r0, r1;
  };
  static Cell cell(double v) {
    const double t = v + 4096.0;
    const int i = int(t);
    return {i & 255, (i + 1) & 255, t - i, t - i - 1.0};
  }
  static double s(double r) { return r * r * (3.0 - 2.0 * r); }
  static double lerp(double t, double a, double b) { return a + t * (b - a); }
  double noise1(double x) const {
    const Cell cx = cell(x);
    return lerp(s(cx.r0), cx.r0 * g1[p[cx.b0]], cx.r1 * g1[p[cx.b1]]);
  }
  double noise2(double x, double y) const {
    const Cell cx = cell(x), cy = cell(y);
    const int i = p[cx.b0], j = p[cx.b1];
    auto at = [&](int b, double rx, double ry) { return rx * g2[b][0] + ry * g2[b][1]; };
    const double a = lerp(s(cx.r0), at(p[i + cy.b0], cx.r0, cy.r0), at(p[j + cy.b0], cx.r1, cy.r0));
    const double b = lerp(s(cx.r0), at(p[i + cy.b1], cx.r0, cy.r1), at(p[j + cy.b1], cx.r1, cy.r1));
    return lerp(s(cy.r0), a, b);
  }
  double noise3(const P3& q) const {
    const Cell cx = cell(q.x), cy = cell(q.y), cz = cell(q.z);
    const int i = p[cx.b0], j = p[cx.b1];
    const int b00 = p[i + cy.b0], b10 = p[j + cy.b0], b01 = p[i + cy.b1], b11 = p[j + cy.b1];
    auto at = [&](int b, double rx, double ry, double rz) {
      return rx * g3[b][0] + ry * g3[b][1] + rz * g3[b][2];
    };
    auto layer = [&](int bz, double rz) {
      const double a = lerp(s(cx.r0), at(b00 + bz, cx.r0, cy.r0, rz), at(b10 + bz, cx.r1, cy.r0, rz));
      const double b = lerp(s(cx.r0), at(b01 + bz, cx.r0, cy.r1, rz), at(b11 + bz, cx.r1, cy.r1, rz));
      return lerp(s(cy.r0), a, b);
    };
    return lerp(s(cz.r0), layer(cz.b0, cz.r0), layer(cz.b1, cz.r1));
  }
  int p[514];
  double g1[514], g2[514][2], g3[514][3];
};

TEST(KvGiNoiseGenerator, TheFieldIsTheDocumentedOne) {
  for (uint32_t seed : {1u, 32000u, 77u}) {
    SCOPED_TRACE(seed);
    const ReferenceField want(seed);
    const KvSmartPtr<KvGiNoiseGeneratorImpl> g = seeded(seed);
    for (const P3& q : kPoints) {
      EXPECT_DOUBLE_EQ(g->gradientNoise1d(q.x), want.noise1(q.x));
      EXPECT_DOUBLE_EQ(g->gradientNoise2d(KvGePoint2d(q.x, q.y)), want.noise2(q.x, q.y));
      EXPECT_DOUBLE_EQ(g->gradientNoise3d(q), want.noise3(q));
    }
  }
  // Built on first use from the generator's state at that moment.
  kvgiNoiseSeed(77);
  const KvSmartPtr<KvGiNoiseGeneratorImpl> unseeded =
      KvRxObjectImpl<KvGiNoiseGeneratorImpl>::createObject();
  EXPECT_DOUBLE_EQ(unseeded->gradientNoise3d(kPoints[1]), ReferenceField(77).noise3(kPoints[1]));
  EXPECT_FALSE(unseeded->needsInitialisation());
}

TEST(KvGiNoiseGenerator, TheSameSeedGivesTheSameField) {
  KvSmartPtr<KvGiNoiseGeneratorImpl> a = seeded(32000), b = seeded(32000), c = seeded(5);
  bool differs = false;
  for (const P3& p : kPoints) {
    EXPECT_EQ(a->gradientNoise3d(p), b->gradientNoise3d(p));
    EXPECT_EQ(a->gradientNoise2d(KvGePoint2d(p.x, p.y)), b->gradientNoise2d(KvGePoint2d(p.x, p.y)));
    EXPECT_EQ(a->gradientNoise1d(p.x), b->gradientNoise1d(p.x));
    differs = differs || a->gradientNoise3d(p) != c->gradientNoise3d(p);
  }
  EXPECT_TRUE(differs) << "another seed, another field";
  // Seeding again after other draws rebuilds the same tables.
  a->setSeed(32000);
  EXPECT_EQ(a->gradientNoise3d(kPoints[1]), b->gradientNoise3d(kPoints[1]));
}

TEST(KvGiNoiseGenerator, NoiseVanishesOnTheLatticeAndIsSmoothBetween) {
  KvSmartPtr<KvGiNoiseGeneratorImpl> g = seeded(11);
  const P3 lattice[] = {{0, 0, 0}, {3, -2, 7}, {-4095, 1, 2}, {250, 251, 252}};
  for (const P3& p : lattice) {
    EXPECT_NEAR(g->gradientNoise3d(p), 0.0, 1e-12);
    EXPECT_NEAR(g->gradientNoise2d(KvGePoint2d(p.x, p.y)), 0.0, 1e-12);
    EXPECT_NEAR(g->gradientNoise1d(p.x), 0.0, 1e-12);
  }
  bool somewhereNonZero = false;
  for (const P3& p : kPoints) {
    const double n = g->gradientNoise3d(p);
    EXPECT_LE(std::fabs(n), 1.5);
    EXPECT_NEAR(g->gradientNoise3d(P3(p.x + 1e-7, p.y, p.z)), n, 1e-5);
    somewhereNonZero = somewhereNonZero || std::fabs(n) > 1e-6;
  }
  EXPECT_TRUE(somewhereNonZero);
}

TEST(KvGiNoiseGenerator, TheDimensionChoosesTheNoise) {
  KvSmartPtr<KvGiNoiseGeneratorImpl> g = KvRxObjectImpl<KvGiNoiseGeneratorImpl>::createObject();
  const P3 p = kPoints[1];
  EXPECT_EQ(g->gradientNoise(p, 0), 0.0);
  EXPECT_TRUE(g->needsInitialisation()) << "dimension 0 builds nothing";
  g->setSeed(3);
  EXPECT_EQ(g->gradientNoise(p, 1), g->gradientNoise1d(p.x));
  EXPECT_EQ(g->gradientNoise(p, 2), g->gradientNoise2d(KvGePoint2d(p.x, p.y)));
  EXPECT_EQ(g->gradientNoise(p, 3), g->gradientNoise3d(p));
  EXPECT_EQ(g->gradientNoise(p, 7), g->gradientNoise3d(p));
}

TEST(KvGiNoiseGenerator, OctaveSums) {
  KvSmartPtr<KvGiNoiseGeneratorImpl> g = seeded(99);
  auto N = [&](const P3& p) { return g->gradientNoise3d(p); };
  for (const P3& p : kPoints) {
    EXPECT_EQ(g->turbulence(p, 0.5), 0.0);
    EXPECT_DOUBLE_EQ(g->turbulence(p, 1), std::fabs(N(p)));
    EXPECT_DOUBLE_EQ(g->turbulence(p, 4),
                     std::fabs(N(scaled(p, 4))) / 4 + std::fabs(N(scaled(p, 2))) / 2 +
                         std::fabs(N(p)));
    const double s = g->signedTurbulence(p, 64);
    EXPECT_GE(s, -1.0);
    EXPECT_LE(s, 1.0);
    EXPECT_EQ(g->signedTurbulence(p, 0.9), 0.0);

    EXPECT_DOUBLE_EQ(g->fractalBrownianMotion(p, 0.0, 2.0, 3),
                     N(p) + N(scaled(p, 2)) + N(scaled(p, 4)));
    // Weights 2^-0.5 per octave; half of the fourth octave.
    const double w = std::pow(2.0, -0.5);
    EXPECT_NEAR(g->fractalBrownianMotion(p, 0.5, 2.0, 2.5),
                N(p) + w * N(scaled(p, 2)) + w * w * N(scaled(p, 4)) +
                    0.5 * w * w * w * N(scaled(p, 8)),
                1e-12);
  }
}

TEST(KvGiNoiseGenerator, OddInputGivesAnAnswerOrARefusal) {
  KvSmartPtr<KvGiNoiseGeneratorImpl> g = seeded(1);
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Beyond the offset the fractions are taken toward zero: still finite.
  EXPECT_TRUE(std::isfinite(g->gradientNoise3d(P3(-5000.3, -4097.5, 2))));
  for (const P3& p : {P3(1e300, 0, 0), P3(nan, 1, 1), P3(0.5, -inf, 0.5)})
    EXPECT_EQ(g->gradientNoise3d(p), 0.0);
  for (double x : {1e300, nan, -inf}) EXPECT_EQ(g->gradientNoise1d(x), 0.0);
  // An endless frequency would halve forever.
  EXPECT_EQ(g->turbulence(kPoints[0], inf), 0.0);
  EXPECT_EQ(g->signedTurbulence(kPoints[0], nan), 0.0);
  // Ten weights at most.
  EXPECT_EQ(errorRaisedBy([&] { g->fractalBrownianMotion(kPoints[0], 0.5, 2, 10); }),
            eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] { g->fractalBrownianMotion(kPoints[0], 0.5, 2, nan); }),
            eInvalidInput);
  EXPECT_TRUE(std::isfinite(g->fractalBrownianMotion(kPoints[0], 0.5, 2, 9.5)));
}

TEST(KvGiNoiseGenerator, IsMadeByItsClassWhileTheModuleIsLoaded) {
  kvgi_pipeline_test::Runtime runtime;
  ASSERT_TRUE(runtime.started());
  KvRxObjectPtr made = KvGiNoiseGenerator::staticClass()->newInstance();
  auto* noise = dynamic_cast<KvGiNoiseGenerator*>(made.get());
  ASSERT_NE(noise, nullptr);
  EXPECT_EQ(made->referenceCount(), 1);
  noise->setSeed(32000);
  EXPECT_EQ(noise->gradientNoise3d(kPoints[2]), seeded(32000)->gradientNoise3d(kPoints[2]));
}

}  // namespace kvginoisegeneratortest

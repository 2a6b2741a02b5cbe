#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "KvAnsiString.h"
#include "KvError.h"
#include "KvGeAllocator.h"
#include "KvGeHermiteSurfaceInterpolation.h"
#include "KvGeLightNurbSurface.h"

namespace kvgehermitesurfaceinterpolationtest {

namespace {

using namespace KvGeHermiteSurfaceInterpolation;
using V = KvGeVector3d;
using P2 = KvGePoint2d;

// z(u, v) with its derivatives z_u, z_v, z_uv; the surface is (u, v, z).
struct Height {
  std::function<double(double, double)> z, zu, zv, zuv;
};

class HeightSource final : public SourceSurface {
 public:
  HeightSource(const KvGeUvBox& box, Height h, double tolerance)
      : box_(box), h_(std::move(h)), tolerance_(tolerance) {}
  void getDomain(KvGeUvBox& box) const override { box = box_; }
  int32_t evaluate(const KvGePoint2d& uv, Sample& s, int32_t) override {
    ++evaluations;
    if (failCode != 0 && uv.x == box_.u.upperBound && uv.y == box_.v.lowerBound) return failCode;
    const double u = uv.x, v = uv.y;
    s.point = V(u, v, h_.z(u, v));
    s.alongU = V(1, 0, h_.zu(u, v));
    s.alongV = V(0, 1, h_.zv(u, v));
    s.mixed = V(0, 0, h_.zuv(u, v));
    return 0;
  }
  double getTolerance() const override { return tolerance_; }

  int evaluations = 0;
  int32_t failCode = 0;

 private:
  KvGeUvBox box_;
  Height h_;
  double tolerance_;
};

KvGeUvBox boxOf(double u0, double u1, double v0, double v1) {
  return KvGeUvBox{KvGeParamInterval(u0, u1, 1e-12), KvGeParamInterval(v0, v1, 1e-12)};
}

std::string messageOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const KvError& e) {
    return std::string(e.description().toAnsi());
  }
  return "";
}

// The height of the bicubic result at (u, v), by the light surface's own evaluation.
double heightOfResult(const KvGeLightNurbSurface& r, double u, double v) {
  KvGePoint3d m[1];
  r.evaluate(u, v, m, 1, 1, 1e-9, 1e-9);
  return m[0].z;
}

}  // namespace

// A bicubic height (and a bilinear one) is reproduced by one patch: every centre error is 0, so
// the result is one cell with 8 knots per direction and a 4 x 4 net, through the four corners.
TEST(KvGeHermiteSurfaceInterpolation, BicubicSourcesKeepOneCell) {
  const Height bicubic{[](double u, double v) { return u * u * u * v - 2 * u * v * v + v * v * v; },
                       [](double u, double v) { return 3 * u * u * v - 2 * v * v; },
                       [](double u, double v) { return u * u * u - 4 * u * v + 3 * v * v; },
                       [](double u, double v) { return 3 * u * u - 4 * v; }};
  HeightSource source(boxOf(-1, 2, 0, 3), bicubic, 1e-9);
  Interpolator driver;
  driver.setSource(&source);
  ASSERT_EQ(driver.run(), 0);
  EXPECT_EQ(source.evaluations, 4 + 1);  // the corners, then the centre probe
  KvGeLightNurbSurface r;
  driver.getResult(r);
  EXPECT_EQ(r.numUKnots, 8);
  EXPECT_EQ(r.numVKnots, 8);
  EXPECT_EQ(r.numControlPointsU, 4);
  EXPECT_EQ(r.numControlPointsV, 4);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> ru(-1, 2), rv(0, 3);
  for (int k = 0; k < 50; ++k) {
    const double u = ru(random), v = rv(random);
    EXPECT_NEAR(heightOfResult(r, u, v), bicubic.z(u, v), 1e-11);
  }
}

// A height that is not cubic along u only: the centre and the edges along u fail, the edges
// along v pass, so only u intervals are halved and the v parameters stay the two ends. A bump
// that vanishes with its derivatives on every edge fails at the centre only, and both intervals
// are halved.
TEST(KvGeHermiteSurfaceInterpolation, HalvesOnlyTheFailingDirection) {
  const Height alongU{[](double u, double v) { return std::sin(3 * u) + v; },
                      [](double u, double) { return 3 * std::cos(3 * u); },
                      [](double, double) { return 1.0; }, [](double, double) { return 0.0; }};
  HeightSource wave(boxOf(0, 2, 0, 1), alongU, 1e-6);
  Interpolator driver;
  driver.setSource(&wave);
  ASSERT_EQ(driver.run(), 0);
  KvGeLightNurbSurface r;
  driver.getResult(r);
  EXPECT_GT(r.numUKnots, 8);
  EXPECT_EQ(r.numVKnots, 8);
  for (int i = 0; i <= 100; ++i) {
    const double u = 2.0 * i / 100;
    EXPECT_NEAR(heightOfResult(r, u, 0.37), alongU.z(u, 0.37), 1.5e-6);
  }
  // b(u) b(v) with b(x) = (x (1 - x))^2: zero with its first derivatives on the border.
  const auto b = [](double x) { return x * x * (1 - x) * (1 - x); };
  const auto db = [](double x) { return 2 * x * (1 - x) * (1 - 2 * x); };
  const Height bump{[&](double u, double v) { return b(u) * b(v); },
                    [&](double u, double v) { return db(u) * b(v); },
                    [&](double u, double v) { return b(u) * db(v); },
                    [&](double u, double v) { return db(u) * db(v); }};
  // The centre misses by b(1/2)^2 = 1/256; the tolerance lets the halved cells pass.
  HeightSource centre(boxOf(0, 1, 0, 1), bump, 1e-3);
  Interpolator second;
  second.setSource(&centre);
  ASSERT_EQ(second.run(), 0);
  KvGeLightNurbSurface halved;
  second.getResult(halved);
  EXPECT_EQ(halved.numUKnots, 10);
  EXPECT_EQ(halved.numVKnots, 10);
  EXPECT_EQ(halved.uKnots[4], 0.5);
  EXPECT_EQ(halved.vKnots[4], 0.5);
}

// A source that never converges (a jump in z across u = 1000.3): one more u interval per pass,
// and after 50 passes the run ends with status 0 and the grid it reached. The domain is wide
// enough that 50 halvings stay above the absolute step of 1e-12.
TEST(KvGeHermiteSurfaceInterpolation, StopsAfterFiftyPasses) {
  const Height jump{[](double u, double) { return u < 1000.3 ? 0.0 : 1e-3; },
                    [](double, double) { return 0.0; }, [](double, double) { return 0.0; },
                    [](double, double) { return 0.0; }};
  HeightSource source(boxOf(0, 4096, 0, 1), jump, 1e-6);
  Interpolator driver;
  driver.setSource(&source);
  ASSERT_EQ(driver.run(), 0);
  KvGeLightNurbSurface r;
  driver.getResult(r);
  // 2 + 50 parameters in u: 2m + 6 knots for m = 51 intervals.
  EXPECT_EQ(r.numUKnots, 2 * 51 + 6);
  EXPECT_EQ(r.numVKnots, 8);
  EXPECT_EQ(r.numControlPointsU, 2 * 52);
}

// A jump that no patch follows, in a domain a few 1e-12 wide: the cell holding it is halved
// until the interval to halve is 1e-12 wide or less (an absolute width), which ends the run
// with status 5.
TEST(KvGeHermiteSurfaceInterpolation, AnIntervalTooNarrowToHalveStopsTheRunWithFive) {
  const Height step{[](double u, double) { return u < 1.1e-12 ? 0.0 : 1.0; },
                    [](double, double) { return 0.0; }, [](double, double) { return 0.0; },
                    [](double, double) { return 0.0; }};
  HeightSource source(boxOf(0, 4e-12, 0, 1), step, 1e-6);
  Interpolator driver;
  driver.setSource(&source);
  EXPECT_EQ(driver.run(), 5);
}

// A source that fails everywhere at a tolerance it cannot meet halves every cell in both
// directions each pass; the run stops with status 4 once 1,000,000 samples are held, long before
// the 50 passes or the smallest step.
TEST(KvGeHermiteSurfaceInterpolation, StopsAtTheSampleLimit) {
  const Height ripple{[](double u, double v) { return std::sin(40 * u) * std::sin(40 * v); },
                      [](double u, double v) { return 40 * std::cos(40 * u) * std::sin(40 * v); },
                      [](double u, double v) { return 40 * std::sin(40 * u) * std::cos(40 * v); },
                      [](double u, double v) {
                        return 1600 * std::cos(40 * u) * std::cos(40 * v);
                      }};
  HeightSource source(boxOf(0, 1, 0, 1), ripple, 1e-15);
  Interpolator driver;
  driver.setSource(&source);
  EXPECT_EQ(driver.run(), 4);
  // The cell being refined when the limit is reached finishes its nodes, no more.
  EXPECT_GE(driver.sampleCount(), 1000000);
  EXPECT_LE(driver.sampleCount(), 1000000 + 9);
}

// Failures: codes 1 to 3 of the source become the status; any other code, a missing source and
// a tolerance below 1e-15 raise eInvalidInput with their messages, the last before any sample.
TEST(KvGeHermiteSurfaceInterpolation, ReportsFailuresWithTheirMessages) {
  const Height flat{[](double, double) { return 0.0; }, [](double, double) { return 0.0; },
                    [](double, double) { return 0.0; }, [](double, double) { return 0.0; }};
  {
    HeightSource source(boxOf(0, 1, 0, 1), flat, 1e-6);
    source.failCode = 2;
    Interpolator driver;
    driver.setSource(&source);
    EXPECT_EQ(driver.run(), 2);
  }
  {
    HeightSource source(boxOf(0, 1, 0, 1), flat, 1e-6);
    source.failCode = 7;
    Interpolator driver;
    driver.setSource(&source);
    EXPECT_EQ(messageOf([&] { driver.run(); }), "Source surface returned unknown error");
  }
  {
    Interpolator driver;
    EXPECT_EQ(messageOf([&] { driver.run(); }), "source not set");
  }
  for (double tolerance : {1e-16, 0.0, -1.0, std::nan(""), HUGE_VAL}) {
    HeightSource source(boxOf(0, 1, 0, 1), flat, tolerance);
    Interpolator driver;
    driver.setSource(&source);
    EXPECT_EQ(messageOf([&] { driver.run(); }), "tolerance is wrong or too low") << tolerance;
    EXPECT_EQ(source.evaluations, 0);
  }
}

// The corners are sampled (u0, v0), (u0, v1), (u1, v0), (u1, v1): the third fails with 3, the
// fourth with 1, and the first failure is the one reported.
TEST(KvGeHermiteSurfaceInterpolation, TheFirstFailureOfTheSourceIsTheStatus) {
  class Failing final : public SourceSurface {
   public:
    void getDomain(KvGeUvBox& box) const override { box = boxOf(0, 1, 0, 1); }
    int32_t evaluate(const KvGePoint2d& uv, Sample& s, int32_t) override {
      if (uv.x == 1.0) return uv.y == 0.0 ? 3 : 1;
      s.point = V(uv.x, uv.y, 0);
      s.alongU = V(1, 0, 0);
      s.alongV = V(0, 1, 0);
      s.mixed = V(0, 0, 0);
      return 0;
    }
    double getTolerance() const override { return 1e-6; }
  } source;
  Interpolator driver;
  driver.setSource(&source);
  EXPECT_EQ(driver.run(), 3);
}

// The result takes its blocks from the record's allocator, the array-buffer one when it has none.
TEST(KvGeHermiteSurfaceInterpolation, ResultsComeFromTheRecordsAllocatorOrTheArrayBufferOne) {
  const Height flat{[](double, double) { return 0.0; }, [](double, double) { return 0.0; },
                    [](double, double) { return 0.0; }, [](double, double) { return 0.0; }};
  HeightSource source(boxOf(0, 1, 0, 1), flat, 1e-6);
  Interpolator driver;
  driver.setSource(&source);
  ASSERT_EQ(driver.run(), 0);
  KvGeLightNurbSurface bare, heap;
  heap.allocator = &kvgeTheMallocAllocator;
  driver.getResult(bare);
  driver.getResult(heap);
  EXPECT_EQ(bare.allocator, &kvgeTheArrayBufferAllocator);
  EXPECT_EQ(heap.allocator, &kvgeTheMallocAllocator);
  for (const KvGeLightNurbSurface* s : {&bare, &heap}) {
    EXPECT_EQ(s->numUKnots, 8);
    EXPECT_EQ(s->numControlPointsU * s->numControlPointsV, 16);
    EXPECT_EQ(s->numWeightsU + s->numWeightsV, 0);
  }
}

// Domains that are no numbers, beyond the unbounded sentinel or empty, and corner samples that
// are not finite, are refused before any pass.
TEST(KvGeHermiteSurfaceInterpolation, RefusesHostileDomains) {
  const double nan = std::nan("");
  const Height flat{[](double, double) { return 0.0; }, [](double, double) { return 0.0; },
                    [](double, double) { return 0.0; }, [](double, double) { return 0.0; }};
  const Height broken{[&](double, double) { return nan; }, [](double, double) { return 0.0; },
                      [](double, double) { return 0.0; }, [](double, double) { return 0.0; }};
  struct Case {
    KvGeUvBox box;
    const Height* height;
    const char* message;
  };
  for (const Case& c : {Case{boxOf(nan, 1, 0, 1), &flat, "Invalid interpolation domain"},
                        Case{boxOf(0, 1, 0, HUGE_VAL), &flat, "Invalid interpolation domain"},
                        Case{boxOf(0, 1e300, 0, 1), &flat, "Invalid interpolation domain"},
                        Case{boxOf(1, 1, 0, 1), &flat, "Invalid interpolation domain"},
                        Case{boxOf(0, 1, 0, 1), &broken, "Invalid interpolation sample"}}) {
    HeightSource source(c.box, *c.height, 1e-6);
    Interpolator driver;
    driver.setSource(&source);
    EXPECT_EQ(messageOf([&] { driver.run(); }), c.message);
    EXPECT_LE(source.evaluations, 4);
  }
}

// A source that gives no number, or an infinite one, inside the domain where the corners are
// sound: the bad sample's distance from the patch measures nothing, so the cell would pass over
// it, or keep failing until its node is among the control points. It is refused, as a bad corner
// is, as soon as it is sampled.
TEST(KvGeHermiteSurfaceInterpolation, RefusesSamplesThatAreNotNumbersInside) {
  for (const double bad : {std::nan(""), HUGE_VAL}) {
    const Height holed{[&](double u, double) { return std::fabs(u - 2048) < 1 ? bad : 0.0; },
                       [](double, double) { return 0.0; }, [](double, double) { return 0.0; },
                       [](double, double) { return 0.0; }};
    HeightSource source(boxOf(0, 4096, 0, 1), holed, 1e-6);
    Interpolator driver;
    driver.setSource(&source);
    EXPECT_EQ(messageOf([&] { driver.run(); }), "Invalid interpolation sample") << bad;
    // The corners, then the centre.
    EXPECT_EQ(source.evaluations, 5) << bad;
  }
}

// The patch of Hermite data reproduces a bicubic polynomial surface exactly: corner points,
// tangents and twists of p(u, v) over [a, a + hu] x [b, b + hv] give Bezier points whose patch
// equals p everywhere.
TEST(KvGeHermiteSurfaceInterpolation, PatchToBezierReproducesBicubics) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> coefficient(-2, 2);
  double c[4][4][3];
  for (auto& row : c)
    for (auto& entry : row)
      for (double& x : entry)
        x = coefficient(random);
  // p = sum c[i][j] u^i v^j and its partial derivatives of orders (du, dv).
  const auto p = [&](double u, double v, int du, int dv) {
    V sum(0, 0, 0);
    for (int i = du; i < 4; ++i)
      for (int j = dv; j < 4; ++j) {
        double f = std::pow(u, i - du) * std::pow(v, j - dv);
        for (int k = 0; k < du; ++k)
          f *= i - k;
        for (int k = 0; k < dv; ++k)
          f *= j - k;
        sum += V(c[i][j][0], c[i][j][1], c[i][j][2]) * f;
      }
    return sum;
  };
  const double a = 0.4, hu = 1.7, b = -1.1, hv = 0.6;
  V m[4][4];
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      const double u = a + i * hu, v = b + j * hv;
      m[2 * i][2 * j] = p(u, v, 0, 0);
      m[2 * i][2 * j + 1] = p(u, v, 0, 1);
      m[2 * i + 1][2 * j] = p(u, v, 1, 0);
      m[2 * i + 1][2 * j + 1] = p(u, v, 1, 1);
    }
  kvgeHermitePatchToBezier(m, hu, hv);
  for (double s : {0.0, 0.25, 0.5, 0.9, 1.0})
    for (double t : {0.0, 0.3, 0.5, 1.0}) {
      const V expected = p(a + s * hu, b + t * hv, 0, 0);
      EXPECT_LE((kvgeEvalBezierPatch(s, t, m) - expected).length(), 1e-12) << s << " " << t;
    }
}

}  // namespace kvgehermitesurfaceinterpolationtest

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "KvGeTess.h"
#include "KvGeTess2.h"

namespace {

// A wavy outer loop of about `vertices` points with `holes` square holes on a grid inside it.
struct Polygon {
  std::vector<KvGePoint2d> points;
  std::vector<int32_t> faceList;
};

Polygon makePolygon(int32_t vertices, int32_t holes) {
  Polygon p;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> wave(990, 1000);
  const int32_t outer = vertices - 4 * holes;
  p.faceList.push_back(outer);
  for (int32_t i = 0; i < outer; ++i) {
    const double angle = -2 * M_PI * i / outer;
    const double r = wave(rng);
    p.faceList.push_back(int32_t(p.points.size()));
    p.points.emplace_back(r * std::cos(angle), r * std::sin(angle));
  }
  const int32_t side = int32_t(std::ceil(std::sqrt(double(holes))));
  const double step = 1200.0 / side;
  for (int32_t h = 0; h < holes; ++h) {
    const double x = -600 + step * (h % side), y = -600 + step * (h / side);
    p.faceList.push_back(-4);
    for (const auto& c : {KvGePoint2d(x, y), KvGePoint2d(x + step / 3, y),
                          KvGePoint2d(x + step / 3, y + step / 3), KvGePoint2d(x, y + step / 3)}) {
      p.faceList.push_back(int32_t(p.points.size()));
      p.points.push_back(c);
    }
  }
  return p;
}

// A digest of the triangle list and the result, so that runs of two builds show whether they
// triangulate alike.
std::string digestOf(const KvArray<int32_t>& result, bool clean) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a over the values' bytes
  const auto mix = [&](uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      h ^= (value >> (8 * i)) & 0xff;
      h *= 1099511628211ull;
    }
  };
  mix(clean ? 1 : 0);
  for (int32_t i = 0; i < result.length(); ++i)
    mix(uint32_t(result[i]));
  char text[32];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

// The polygon triangulated over and over, by the pooled tessellator or the first one, counting
// the triangles made; the label is the digest of the last triangulation.
template <bool Pooled>
void tessellateRepeatedly(benchmark::State& state, const Polygon& p) {
  KvArray<int32_t> result;
  int64_t triangles = 0;
  bool clean = false;
  for (auto _ : state) {
    if (Pooled)
      clean = KvGeTess2::triangulateFaces(p.points.data(), int32_t(p.points.size()),
                                          p.faceList.data(), int32_t(p.faceList.size()), result, 0);
    else
      clean = KvGeTess::triangulateFaces(p.points.data(), int32_t(p.points.size()),
                                         p.faceList.data(), int32_t(p.faceList.size()), result, 0);
    triangles += result.length() / 4;
    benchmark::DoNotOptimize(result.data());
  }
  state.counters["triangles/s"] = benchmark::Counter(double(triangles), benchmark::Counter::kIsRate);
  state.SetLabel(digestOf(result, clean));
}

template <bool Pooled>
void BM_TessellatePolygonWithHoles(benchmark::State& state) {
  tessellateRepeatedly<Pooled>(state,
                               makePolygon(int32_t(state.range(0)), int32_t(state.range(1))));
}
BENCHMARK_TEMPLATE(BM_TessellatePolygonWithHoles, false)
    ->Args({10000, 100})
    ->Args({100000, 1000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_TessellatePolygonWithHoles, true)
    ->Args({10000, 100})
    ->Args({100000, 1000})
    ->Unit(benchmark::kMillisecond);

// A square outer loop with `holes` small triangles on a grid inside it, as the face of a hatch or
// a region with many islands gives: the holes, not the outer loop, make the work.
Polygon makeTriangularHoles(int32_t holes) {
  Polygon p;
  p.faceList.push_back(4);
  for (const auto& c : {KvGePoint2d(-1000, -1000), KvGePoint2d(-1000, 1000),
                        KvGePoint2d(1000, 1000), KvGePoint2d(1000, -1000)}) {
    p.faceList.push_back(int32_t(p.points.size()));
    p.points.push_back(c);
  }
  const int32_t side = int32_t(std::ceil(std::sqrt(double(holes))));
  const double step = 1800.0 / side;
  for (int32_t h = 0; h < holes; ++h) {
    const double x = -900 + step * (h % side), y = -900 + step * (h / side);
    p.faceList.push_back(-3);
    for (const auto& c : {KvGePoint2d(x, y), KvGePoint2d(x + step / 2, y + step / 4),
                          KvGePoint2d(x + step / 4, y + step / 2)}) {
      p.faceList.push_back(int32_t(p.points.size()));
      p.points.push_back(c);
    }
  }
  return p;
}

template <bool Pooled>
void BM_TessellateFaceWithTriangularHoles(benchmark::State& state) {
  tessellateRepeatedly<Pooled>(state, makeTriangularHoles(int32_t(state.range(0))));
}
BENCHMARK_TEMPLATE(BM_TessellateFaceWithTriangularHoles, false)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_TessellateFaceWithTriangularHoles, true)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond);

// The same square with `holes` triangles of many sizes strewn over it and past its sides: they
// overlap one another in clusters, some of many holes, and some cross the outer loop, as the
// islands of a hatch drawn over a crowded area do.
Polygon makeOverlappingHoles(int32_t holes) {
  Polygon p;
  std::mt19937 rng(11);
  p.faceList.push_back(4);
  for (const auto& c : {KvGePoint2d(-1000, -1000), KvGePoint2d(-1000, 1000),
                        KvGePoint2d(1000, 1000), KvGePoint2d(1000, -1000)}) {
    p.faceList.push_back(int32_t(p.points.size()));
    p.points.push_back(c);
  }
  const double step = 1800.0 / std::ceil(std::sqrt(double(holes)));
  std::uniform_real_distribution<double> anywhere(-1100, 1050), scale(0.2, 3), turn(0, 2 * M_PI);
  for (int32_t h = 0; h < holes; ++h) {
    const double x = anywhere(rng), y = anywhere(rng), size = step * scale(rng), angle = turn(rng);
    p.faceList.push_back(-3);
    for (int32_t k = 0; k < 3; ++k) {
      const double a = angle + 2 * M_PI * k / 3;
      p.faceList.push_back(int32_t(p.points.size()));
      p.points.emplace_back(x + size / 2 * std::cos(a), y + size / 2 * std::sin(a));
    }
  }
  return p;
}

template <bool Pooled>
void BM_TessellateFaceWithOverlappingHoles(benchmark::State& state) {
  tessellateRepeatedly<Pooled>(state, makeOverlappingHoles(int32_t(state.range(0))));
}
BENCHMARK_TEMPLATE(BM_TessellateFaceWithOverlappingHoles, true)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond);

// The same square with a chain of `holes` triangles past its right side, in pairs, each pair the
// one before moved on by one step. The first hole absorbs the second at once and each later one
// only once the merged hole, walked in vain the way it runs, has turned round: it turns round
// once for every hole it takes, each time five vertices longer. All lie outside the face.
Polygon makeTurningHoleChain(int32_t holes) {
  Polygon p;
  p.faceList.push_back(4);
  for (const auto& c : {KvGePoint2d(-1000, -1000), KvGePoint2d(-1000, 1000),
                        KvGePoint2d(1000, 1000), KvGePoint2d(1000, -1000)}) {
    p.faceList.push_back(int32_t(p.points.size()));
    p.points.push_back(c);
  }
  struct Triangle {
    double x, y, size, angle;
  } const pair[2] = {{0, 0, 2.58041, 6.06468}, {-0.740649, 2.85158, 3.20512, 0.559796}};
  for (int32_t h = 0; h < holes; ++h) {
    const Triangle& t = pair[h % 2];
    const double x = 1500 + 1.57456 * (h / 2) + t.x, y = -0.774421 * (h / 2) + t.y;
    p.faceList.push_back(-3);
    for (int32_t k = 0; k < 3; ++k) {
      const double a = t.angle + 2 * M_PI * k / 3;
      p.faceList.push_back(int32_t(p.points.size()));
      p.points.emplace_back(x + t.size / 2 * std::cos(a), y + t.size / 2 * std::sin(a));
    }
  }
  return p;
}

template <bool Pooled>
void BM_TessellateFaceWithATurningHoleChain(benchmark::State& state) {
  tessellateRepeatedly<Pooled>(state, makeTurningHoleChain(int32_t(state.range(0))));
}
BENCHMARK_TEMPLATE(BM_TessellateFaceWithATurningHoleChain, true)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond);

// One circle sampled finely: every vertex is nearly straight, so each is a place the
// decomposition may split at, and the pieces' diagonals cross the whole ring.
Polygon makeCircle(int32_t vertices) {
  Polygon p;
  p.faceList.push_back(vertices);
  for (int32_t i = 0; i < vertices; ++i) {
    const double angle = -2 * M_PI * i / vertices;
    p.faceList.push_back(int32_t(p.points.size()));
    p.points.emplace_back(1000 * std::cos(angle), 1000 * std::sin(angle));
  }
  return p;
}

template <bool Pooled>
void BM_TessellateFinelySampledCircle(benchmark::State& state) {
  tessellateRepeatedly<Pooled>(state, makeCircle(int32_t(state.range(0))));
}
BENCHMARK_TEMPLATE(BM_TessellateFinelySampledCircle, true)
    ->Arg(1024)
    ->Arg(4096)
    ->Arg(16384)
    ->Arg(65536)
    ->Arg(262144)
    ->Unit(benchmark::kMillisecond);

}  // namespace

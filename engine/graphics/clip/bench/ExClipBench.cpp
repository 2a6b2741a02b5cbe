// Throughput of the clipping engine: booleans of the scanline clipper on many small rings and on
// two large star polygons, and line-like clipping through a clip space with one polygon prism.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "ExClipPolyClip.h"
#include "ExClipSpace.h"
#include "KvGiOrthoClipperExImpl.h"

namespace {

void unionOfRectangles(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0.0, 1000.0);
  std::uniform_real_distribution<double> s(1.0, 20.0);
  ExClip::ClipContext ctx;
  ExClip::ClipChainList rects;
  for (int i = 0; i < n; ++i) {
    const double x = u(rng), y = u(rng), w = s(rng), h = s(rng);
    const double c[] = {x, y, x + w, y, x + w, y + h, x, y + h};
    ctx.appendChain(rects, c, 4, 2);
  }
  ExClip::PolyClip clip(&ctx, ExClip::kKeepCollinear);
  size_t rings = 0;
  for (auto _ : state) {
    ExClip::ClipChainList out;
    clip.clear();
    clip.loadChains(rects, ExClip::kRoleSubject, true);
    clip.clipToChains(ExClip::kOpUnion, out, ExClip::kFillNonZero, ExClip::kFillNonZero);
    rings = static_cast<size_t>(out.size());
    out.clear();
  }
  state.counters["rings"] = static_cast<double>(rings);
  rects.clear();
}
BENCHMARK(unionOfRectangles)->Arg(10000)->Unit(benchmark::kMillisecond);

void star(ExClip::ClipContext& ctx, ExClip::ClipChainList& list, int vertices, double phase,
          double cx) {
  std::vector<double> c;
  for (int i = 0; i < vertices; ++i) {
    const double a = 2 * M_PI * i / vertices + phase;
    const double r = (i % 2) ? 100.0 : 60.0;
    c.push_back(cx + r * std::cos(a));
    c.push_back(r * std::sin(a));
  }
  ctx.appendChain(list, c.data(), vertices, 2);
}

void intersectionOfStars(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ExClip::ClipContext ctx;
  ExClip::ClipChainList a, b;
  star(ctx, a, n, 0.0, 0.0);
  star(ctx, b, n, M_PI / n, 0.0);  // half a step round: every spike meets two
  ExClip::PolyClip clip(&ctx, ExClip::kKeepCollinear);
  size_t rings = 0;
  for (auto _ : state) {
    ExClip::ClipChainList out;
    clip.clear();
    clip.loadChains(a, ExClip::kRoleSubject, true);
    clip.loadChains(b, ExClip::kRoleClip, true);
    clip.clipToChains(ExClip::kOpIntersection, out, ExClip::kFillNonZero, ExClip::kFillNonZero);
    rings = static_cast<size_t>(out.size());
    out.clear();
  }
  state.counters["rings"] = static_cast<double>(rings);
  a.clear();
  b.clear();
}
BENCHMARK(intersectionOfStars)->Arg(1000)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A star of alternating radii drawn round three times in one stroke, so that every spike
// crosses the spikes of the other two rounds, cut by a rectangle over half of it.
void selfCrossingStar(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ExClip::ClipContext ctx;
  ExClip::ClipChainList subject, window;
  std::vector<double> c;
  for (int i = 0; i < n; ++i) {
    // Each round is turned by a third of a step against the one before.
    const double a = 2 * M_PI * (3.0 * i / n + (3 * i / n) / (3.0 * n));
    const double r = (i % 2) ? 100.0 : 60.0;
    c.push_back(r * std::cos(a));
    c.push_back(r * std::sin(a));
  }
  ctx.appendChain(subject, c.data(), n, 2);
  const double w[] = {-120, -120, 0, -120, 0, 120, -120, 120};
  ctx.appendChain(window, w, 4, 2);
  ExClip::PolyClip clip(&ctx, ExClip::kKeepCollinear);
  size_t rings = 0;
  for (auto _ : state) {
    ExClip::ClipChainList out;
    clip.clear();
    clip.loadChains(subject, ExClip::kRoleSubject, true);
    clip.loadChains(window, ExClip::kRoleClip, true);
    clip.clipToChains(ExClip::kOpIntersection, out, ExClip::kFillEvenOdd, ExClip::kFillEvenOdd);
    rings = static_cast<size_t>(out.size());
    out.clear();
  }
  state.counters["rings"] = static_cast<double>(rings);
  subject.clear();
  window.clear();
}
BENCHMARK(selfCrossingStar)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);

// One simple outline of many vertices (a circle with a smooth ripple) cut by a rectangle.
// Each run builds its records in fresh memory (about 400 bytes a vertex), so the figure also
// carries the kernel's first-touch page faults; past a million vertices their cost per fault rises
// with the machine's memory pressure while the clipper's own work stays linear.
void largeOutline(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ExClip::ClipContext ctx;
  ExClip::ClipChainList subject, window;
  std::vector<double> c;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n, r = 1000.0 + 20.0 * std::sin(200.0 * a);
    c.push_back(r * std::cos(a));
    c.push_back(r * std::sin(a));
  }
  ctx.appendChain(subject, c.data(), n, 2);
  const double w[] = {-500, -1200, 1200, -1200, 1200, 500, -500, 500};
  ctx.appendChain(window, w, 4, 2);
  ExClip::PolyClip clip(&ctx, ExClip::kKeepCollinear);
  size_t rings = 0;
  for (auto _ : state) {
    ExClip::ClipChainList out;
    clip.clear();
    clip.loadChains(subject, ExClip::kRoleSubject, true);
    clip.loadChains(window, ExClip::kRoleClip, true);
    clip.clipToChains(ExClip::kOpIntersection, out, ExClip::kFillEvenOdd, ExClip::kFillEvenOdd);
    rings = static_cast<size_t>(out.size());
    out.clear();
  }
  state.counters["rings"] = static_cast<double>(rings);
  subject.clear();
  window.clear();
}
BENCHMARK(largeOutline)
    ->Arg(100000)
    ->Arg(300000)
    ->Arg(1000000)
    ->Arg(3000000)
    ->Arg(6000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Polyline segments through a clip space with one 50-vertex prism (convex or concave).
void polylinesThroughPrism(benchmark::State& state) {
  const int segments = static_cast<int>(state.range(0));
  const bool concave = state.range(1) != 0;
  ExClip::ClipSpace space;
  std::vector<KvGePoint3d> boundary;
  for (int i = 0; i < 50; ++i) {
    const double a = 2 * M_PI * i / 50;
    const double r = concave && (i % 2) ? 250.0 : 400.0;
    boundary.emplace_back(500 + r * std::cos(a), 500 + r * std::sin(a), 0.0);
  }
  ExClip::ClipPoly* poly = space.createPoly();
  ExClip::PolygonDefinition def;
  def.count = 50;
  def.points = boundary.data();
  space.setPoly(poly, def, 0);
  space.attachShape(poly);
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0.0, 1000.0);
  std::vector<KvGePoint3d> pts;
  for (int i = 0; i <= segments; ++i)
    pts.emplace_back(u(rng), u(rng), 0.0);
  // Polylines of 10 segments each.
  size_t kept = 0;
  for (auto _ : state) {
    kept = 0;
    for (int start = 0; start + 10 <= segments; start += 10) {
      ExClip::ClipIntervalList in;
      space.clipPolyline(10, pts.data() + start, in);
      for (ExClip::ClipInterval* i = in.first; i; i = i->next)
        ++kept;
      space.releaseIntervals(in);
    }
  }
  state.counters["pieces"] = static_cast<double>(kept);
  state.SetItemsProcessed(state.iterations() * segments);
  space.reset(true);
}
BENCHMARK(polylinesThroughPrism)
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond);

// Polygon chains (random quadrilaterals, some with a hole) through one 40-vertex prism: convex,
// concave and simple, or concave with a hole contour, each the way clipPolygons picks for it.
void polygonsThroughPrism(benchmark::State& state) {
  const int polygons = static_cast<int>(state.range(0));
  const int kind = static_cast<int>(state.range(1));
  ExClip::ClipSpace space;
  ExClip::ClipPoly* poly = space.createPoly();
  for (int contour = 0; contour < (kind == 2 ? 2 : 1); ++contour) {
    std::vector<KvGePoint3d> boundary;
    for (int i = 0; i < 40; ++i) {
      const double a = 2 * M_PI * i / 40;
      const double r = contour == 1 ? 80.0 : (kind != 0 && (i % 2) ? 250.0 : 400.0);
      boundary.emplace_back(500 + r * std::cos(a), 500 + r * std::sin(a), 0.0);
    }
    ExClip::PolygonDefinition def;
    def.count = 40;
    def.points = boundary.data();
    space.setPoly(poly, def, 0);
  }
  space.attachShape(poly);
  std::mt19937 rng(12);
  std::uniform_real_distribution<double> u(0.0, 1000.0), r(5.0, 60.0);
  std::vector<std::array<double, 4>> seeds;
  for (int i = 0; i < polygons; ++i) seeds.push_back({u(rng), u(rng), r(rng), u(rng)});
  size_t kept = 0;
  for (auto _ : state) {
    ExClip::ClipChainList list;
    for (const auto& sd : seeds) {
      const double x = sd[0], y = sd[1], h = sd[2];
      const double q[] = {x - h, y - h, 0, x + h, y - h, 0, x + h, y + h, 0, x - h, y + h, 0};
      space.appendChain(list, q, 4, 3);
      if (sd[3] < 300) {
        const double g = h / 3;
        const double hole[] = {x - g, y - g, 0, x - g, y + g, 0, x + g, y + g, 0, x + g, y - g, 0};
        space.appendChain(list, hole, 4, 3, ExClip::ChainBody::kContinuation);
      }
    }
    space.clipPolygons(list);
    kept = static_cast<size_t>(list.size());
    list.clear();
  }
  state.counters["chainsOut"] = static_cast<double>(kept);
  state.SetItemsProcessed(state.iterations() * polygons);
  space.reset(true);
}
BENCHMARK(polygonsThroughPrism)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({10000, 2})
    ->Unit(benchmark::kMillisecond);

// One large polygon of n vertices at random radii through the concave 40-vertex prism of
// polygonsThroughPrism: walked round the contour (second argument 0) or cut by the scanline
// clipper (1); a ragged circle, radii 390 to 400 (third argument 0), or a star zigzagging
// between 200 and 450, whose long edges overlap each other everywhere (1).
void largeRunThroughPrism(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ExClip::ClipSpace space;
  ExClip::ClipPoly* poly = space.createPoly();
  std::vector<KvGePoint3d> boundary;
  for (int i = 0; i < 40; ++i) {
    const double a = 2 * M_PI * i / 40;
    const double r = (i % 2) ? 250.0 : 400.0;
    boundary.emplace_back(500 + r * std::cos(a), 500 + r * std::sin(a), 0.0);
  }
  ExClip::PolygonDefinition def;
  def.count = 40;
  def.points = boundary.data();
  space.setPoly(poly, def, 0);
  space.attachShape(poly);
  if (state.range(1) == 1) poly->setPathChoice(ExClip::ClipPoly::PathChoice::kScanline);
  std::mt19937 rng(41);
  std::uniform_real_distribution<double> r(state.range(2) == 1 ? 200.0 : 390.0, state.range(2) == 1 ? 450.0 : 400.0);
  std::vector<double> star;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n, q = r(rng);
    star.insert(star.end(), {500 + q * std::cos(a), 500 + q * std::sin(a), 0.0});
  }
  size_t kept = 0;
  for (auto _ : state) {
    ExClip::ClipChainList list;
    space.appendChain(list, star.data(), n, 3);
    space.clipPolygons(list);
    kept = static_cast<size_t>(list.size());
    list.clear();
  }
  state.counters["chainsOut"] = static_cast<double>(kept);
  state.counters["scanlineRuns"] = static_cast<double>(poly->scanlineRunCount());
  space.reset(true);
}
BENCHMARK(largeRunThroughPrism)
    ->Args({500, 0, 0})
    ->Args({500, 1, 0})
    ->Args({5000, 0, 0})
    ->Args({5000, 1, 0})
    ->Args({500, 0, 1})
    ->Args({500, 1, 1})
    ->Args({5000, 0, 1})
    ->Args({5000, 1, 1})
    ->Unit(benchmark::kMillisecond);

class CountingSink : public KvGiEmptyGeometry {
 public:
  void shellProc(int32_t, const KvGePoint3d*, int32_t faceListSize, const int32_t*,
                 const KvGiEdgeData*, const KvGiFaceData*, const KvGiVertexData*) override {
    faces += static_cast<size_t>(faceListSize);
  }
  size_t faces = 0;
};

// A shell of 100,000 triangles (a grid) through the extended clipper with a concave boundary;
// with argument 1 a cutting plane across it too, whose removed part goes to a cutting output.
void shellThroughClipper(benchmark::State& state) {
  const int side = 224;  // 2 x 223 x 223 = 99,458 triangles
  std::vector<KvGePoint3d> vertices;
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c)
      vertices.emplace_back(c * 1.0, r * 1.0, 0.1 * c);
  std::vector<int32_t> faces;
  for (int r = 0; r + 1 < side; ++r)
    for (int c = 0; c + 1 < side; ++c) {
      const int32_t i = r * side + c;
      faces.insert(faces.end(), {3, i, i + 1, i + side + 1, 3, i, i + side + 1, i + side});
    }
  KvSmartPtr<KvGiOrthoClipperExImpl> clipper =
      KvRxObjectImpl<KvGiOrthoClipperExImpl>::createObject();
  CountingSink sink;
  clipper->outputSide().attachDestination(sink);
  clipper->pushPolygonStage({{{10, 10}, {200, 10}, {200, 100}, {100, 100}, {100, 200}, {10, 200}}},
                            false, nullptr, false, 0, false, 0);
  CountingSink cut;
  if (state.range(0) == 1) {
    clipper->cuttingOutput().attachDestination(cut);
    KvGiClipPlaneDesc plane;
    plane.point = KvGePoint3d(60.5, 0, 0);
    plane.normal = KvGeVector3d(-1, 0, 0);
    clipper->pushPlanesStage({plane}, nullptr, KvGiOrthoClipperExImpl::kStageCutting);
  }
  for (auto _ : state) {
    sink.faces = 0;
    cut.faces = 0;
    clipper->shellProc(static_cast<int32_t>(vertices.size()), vertices.data(),
                       static_cast<int32_t>(faces.size()), faces.data(), nullptr, nullptr, nullptr);
  }
  state.counters["faceListOut"] = static_cast<double>(sink.faces);
  state.counters["faceListCut"] = static_cast<double>(cut.faces);
  clipper->clearClipStages();
}
BENCHMARK(shellThroughClipper)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

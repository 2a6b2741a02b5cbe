// Pattern evaluation of a hatch whose boundary has very many edges (a traced outline): ANSI31
// over a closed polyline of 10,000 edges, measured in boundary edges per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "../fuzz/KvEntitiesFuzzSupport.h"
#include "KvDbHatch.h"
#include "KvDbHatchImpl.h"

namespace {

// ANSI31: lines at 45 degrees, 0.125 apart.
KvHatchPatternLine ansi31() {
  KvHatchPatternLine line;
  line.angle = std::numbers::pi / 4.0;
  line.offset = KvGeVector2d(-0.125 * std::sin(line.angle), 0.125 * std::cos(line.angle));
  return line;
}

void BM_HatchAnsi31OverManyEdges(benchmark::State& state) {
  const int32_t edges = int32_t(state.range(0));
  // The runtime and the entity classes.
  kvFuzzDrawing<true>();
  const KvDbHatchPtr hatch = KvDbHatch::createInstance();
  hatch->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
  // A wavy outline, so that the lines cross it many times.
  KvArray<KvGePoint2d> vertices;
  for (int32_t i = 0; i < edges; ++i) {
    const double a = 2.0 * std::numbers::pi * double(i) / double(edges);
    const double r = 50.0 + 5.0 * std::sin(40.0 * a);
    vertices.pushBack(KvGePoint2d(r * std::cos(a), r * std::sin(a)));
  }
  hatch->appendPolylineLoop(KvDbHatchLoop::kPolyline | KvDbHatchLoop::kExternal, vertices, {});
  KvDbHatchImpl* impl = KvDbHatchImpl::of(hatch.get());
  impl->patternLines_.clear();
  impl->patternLines_.pushBack(ansi31());
  int64_t pieces = 0;
  for (auto _ : state) {
    impl->resetEvaluationCache();
    benchmark::DoNotOptimize(hatch->evaluate(true));
    pieces = hatch->numHatchLines();
  }
  state.counters["pieces"] = double(pieces);
  state.SetItemsProcessed(state.iterations() * edges);
}
BENCHMARK(BM_HatchAnsi31OverManyEdges)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "KvArray.h"
#include "KvGeFaceSilhouetteTracer.h"
#include "KvGeLineSeg2d.h"
#include "KvGeRegion.h"
#include "KvGeTorus.h"
#include "KvGeUvBox.h"

namespace {

using namespace KvGeZeroCurveTracerNamespace;

constexpr double kSilhouetteBenchPi = 3.141592653589793;

// A whole torus seen at a slant: seeds found on its four box edges, then traced (ms per face).
void BM_TraceTorusSilhouette(benchmark::State& state) {
  const KvGeTorus torus(2.5, 1.0, KvGePoint3d(-1, 0, 2), KvGeVector3d(0, 0.2, 1),
                        KvGeVector3d(1, 0, 0), -kSilhouetteBenchPi + 0.4, kSilhouetteBenchPi + 0.4,
                        -kSilhouetteBenchPi + 0.7, kSilhouetteBenchPi + 0.7);
  KvGeUvBox box;
  torus.getEnvelope(box);
  KvGeRegion region;
  region.surface = &torus;
  const KvGePoint2d c[4] = {{box.u.lowerBound, box.v.lowerBound},
                            {box.u.upperBound, box.v.lowerBound},
                            {box.u.upperBound, box.v.upperBound},
                            {box.u.lowerBound, box.v.upperBound}};
  KvArray<const KvGeCurve2d*> loop;
  for (int32_t i = 0; i < 4; ++i) {
    auto seg = std::make_unique<KvGeLineSeg2d>(c[i], c[(i + 1) % 4]);
    loop.pushBack(seg.get());
    region.ownedCurves2d.push_back(std::move(seg));
  }
  region.curves2d.pushBack(loop);
  region.loopReversed.pushBack(false);
  int64_t points = 0;
  for (auto _ : state) {
    FaceSilhouetteTracer tracer;
    tracer.setTolerance(1e-8);
    tracer.setViewDirection(KvGeVector3d(1, 0.1, 0.25));
    tracer.setFace(&torus, &box, &region);
    tracer.prepare();
    tracer.run();
    if (!tracer.result() || tracer.curveCount() == 0) {
      state.SkipWithError("no silhouette traced");
      return;
    }
    for (int32_t i = 0; i < tracer.curveCount(); ++i)
      points += tracer.curveAt(i).pointCount;
  }
  state.counters["points"] = benchmark::Counter(double(points), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TraceTorusSilhouette)->Unit(benchmark::kMillisecond);

}  // namespace

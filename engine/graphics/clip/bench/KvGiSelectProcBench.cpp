// Throughput of the selection node: 100,000 short lines scattered over a 1,000-unit square, each
// its own drawable, through a window and a crossing window over a tenth of the square's side.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "KvGiConveyorGeometry.h"
#include "KvGiDrawableDesc.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiSelectProcImpl.h"
#include "KvGiSelectionReactor.h"

namespace {

class Counter : public KvGiSelectionReactor {
 public:
  bool selected(const KvGiDrawableDesc&) override {
    ++count;
    return true;
  }
  int64_t count = 0;
};

void selectOverLines(benchmark::State& state) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> where(0.0, 1000.0), step(-3.0, 3.0);
  std::vector<KvGePoint3d> lines;
  for (int i = 0; i < 100000; ++i) {
    const double x = where(rng), y = where(rng);
    lines.emplace_back(x, y, 0.0);
    lines.emplace_back(x + step(rng), y + step(rng), 0.0);
  }
  kvgi_pipeline_test::Runtime runtime;
  kvgi_pipeline_test::Context context;
  KvSmartPtr<KvGiSelectProcImpl> node = KvRxObjectImpl<KvGiSelectProcImpl>::createObject();
  node->setDrawContext(&context);
  KvGiConveyorGeometry& g = *node;
  const KvGePoint2d window[2] = {{450, 450}, {550, 550}};
  Counter counter;
  for (auto _ : state) {
    counter.count = 0;
    node->setSelection(window, 2, int32_t(state.range(0)), &counter);
    KvGiDrawableDesc desc;
    context.desc = &desc;
    for (size_t i = 0; i < lines.size(); i += 2) {
      desc.flags = 0;
      g.polylineProc(2, &lines[i], nullptr, nullptr, -1);
      node->commitSelection(0);
    }
    context.desc = nullptr;
    node->commitSelection(KvGiSelectProcImpl::kSelectionEnd);
  }
  state.counters["selected"] = double(counter.count);
  state.counters["primitives/s"] = benchmark::Counter(
      double(lines.size() / 2) * double(state.iterations()), benchmark::Counter::kIsRate);
  node->setDrawContext(nullptr);
}
BENCHMARK(selectOverLines)
    ->Arg(KvGiSelectProcImpl::kWindow)
    ->Arg(KvGiSelectProcImpl::kCrossing)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// Throughput of the plot generator: a lightweight polyline of 100,000 zigzag segments drawn with
// a four-element plot-style pattern (36, -4, 6, -4 hundredths of an inch) at a wide lineweight,
// the dashes becoming filled outlines; primitives out of the node per second. Segments of 4
// units give 8,000 patterns of 50 at 100 dpi, within the applier's 10,000 repetitions.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "KvGeLineSeg2d.h"
#include "KvGiModuleClasses.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiPlotGeneratorImpl.h"
#include "KvGiPolyline.h"

namespace {

constexpr int kSegments = 100000;

// Straight segments only, in the plane z = 0.
class ZigzagPolyline : public KvStaticRxObject<KvGiPolyline> {
 public:
  std::vector<KvGePoint2d> v;
  double width = 0.0;

  int32_t vertexCount() const override { return int32_t(v.size()); }
  bool isClosedChain() const override { return false; }
  KvGeVector3d normal() const override { return KvGeVector3d(0, 0, 1); }
  double thickness() const override { return 0.0; }
  double constantWidth() const override { return width; }
  bool hasVertexWidths() const override { return false; }
  bool hasLinetypeGeneration() const override { return false; }
  double elevation() const override { return 0.0; }
  SegmentType segmentType(int32_t i) const override {
    if (i >= vertexCount()) return kEmpty;
    return i == vertexCount() - 1 ? kPoint : kLine;
  }
  void lineSegment3dAt(int32_t, KvGeLineSeg3d&) const override {}
  void lineSegment2dAt(int32_t i, KvGeLineSeg2d& s) const override {
    s.set(v[size_t(i)], v[size_t(i) + 1]);
  }
  void arcSegment3dAt(int32_t, KvGeCircArc3d&) const override {}
  void arcSegment2dAt(int32_t, KvGeCircArc2d&) const override {}
  void point2dAt(int32_t i, KvGePoint2d& p) const override { p = v[size_t(i)]; }
  double bulgeAt(int32_t) const override { return 0.0; }
  void widthsAt(int32_t, double& s, double& e) const override { s = e = width; }
};

// Counts what reaches the destination.
class Tally : public kvgi_pipeline_test::Sink {
 public:
  void polygonProc(int32_t, const KvGePoint3d*, const KvGeVector3d*, const KvGeVector3d*) override {
    ++count;
  }
  void polylineProc(int32_t, const KvGePoint3d*, const KvGeVector3d*, const KvGeVector3d*,
                    intptr_t) override {
    ++count;
  }
  uint64_t count = 0;
};

void runPlotGenerator(benchmark::State& state, double polylineWidth) {
  kvgi_pipeline_test::Runtime runtime;
  kvgi_pipeline_test::Context context;
  Tally tally;
  KvGiConveyorEntryPoint entry;
  KvRxObjectPtr made = KvGiPlotGenerator::staticClass()->newInstance();
  auto* node = dynamic_cast<KvGiPlotGeneratorImpl*>(made.get());
  if (!node) {
    state.SkipWithError("no plot generator class");
    return;
  }
  node->setDrawContext(&context);
  node->outputSide().attachDestination(tally);
  node->inputSide().attachSource(entry);
  node->setResolution(100.0);
  KvPsPlotStyleData style;
  style.linetype = 12;
  style.lineweight = 0.508;  // 2 device units
  style.endStyle = 1;
  style.joinStyle = 0;
  node->setPlotStyle(style);
  ZigzagPolyline polyline;
  polyline.width = polylineWidth;
  for (int i = 0; i <= kSegments; ++i)
    polyline.v.emplace_back(2.4 * i, (i % 2) * 3.2);
  uint64_t out = 0;
  for (auto _ : state) {
    tally.count = 0;
    entry.destination().plineProc(polyline, nullptr, 0, 0);
    out = tally.count;
    benchmark::DoNotOptimize(out);
  }
  node->inputSide().detachSource(entry);
  state.counters["primitives_out"] = double(out);
  state.counters["primitives_per_s"] =
      benchmark::Counter(double(out) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["segments_per_s"] = benchmark::Counter(
      double(kSegments) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DashedWideLwPolyline(benchmark::State& state) { runPlotGenerator(state, 0.0); }
BENCHMARK(BM_DashedWideLwPolyline)->Unit(benchmark::kMillisecond);

void BM_DashedWideLwPolylineWithWidth(benchmark::State& state) { runPlotGenerator(state, 3.0); }
BENCHMARK(BM_DashedWideLwPolylineWithWidth)->Unit(benchmark::kMillisecond);

}  // namespace

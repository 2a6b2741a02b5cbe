// Throughput of the linetyper on a wide lightweight polyline of 100,000 segments with a pattern of
// four elements: primitives it sends on per second, per segment and with one pattern across.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <vector>

#include "KvGeLine3d.h"
#include "KvGiConveyorClasses.h"
#include "KvGiDrawable.h"
#include "KvGiLinetypeTraits.h"
#include "KvGiLinetyperImpl.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiPolyline.h"

namespace {

constexpr int32_t kSegments = 100000;

// A zigzag of unit segments, 0.5 wide.
class Zigzag : public KvGiPolyline {
 public:
  explicit Zigzag(bool generation) : generation_(generation) {}
  int32_t vertexCount() const override { return kSegments + 1; }
  bool isClosedChain() const override { return false; }
  KvGeVector3d normal() const override { return KvGeVector3d(0, 0, 1); }
  double thickness() const override { return 0.0; }
  double constantWidth() const override { return 0.5; }
  bool hasVertexWidths() const override { return false; }
  bool hasLinetypeGeneration() const override { return generation_; }
  double elevation() const override { return 0.0; }
  SegmentType segmentType(int32_t) const override { return kLine; }
  void lineSegment3dAt(int32_t i, KvGeLineSeg3d& s) const override { s.set(at(i), at(i + 1)); }
  void lineSegment2dAt(int32_t, KvGeLineSeg2d&) const override {}
  void arcSegment3dAt(int32_t, KvGeCircArc3d&) const override {}
  void arcSegment2dAt(int32_t, KvGeCircArc2d&) const override {}
  void point2dAt(int32_t, KvGePoint2d&) const override {}
  double bulgeAt(int32_t) const override { return 0.0; }
  void widthsAt(int32_t, double& s, double& e) const override { s = e = 0.5; }

 private:
  static KvGePoint3d at(int32_t i) { return KvGePoint3d(0.8 * i, (i % 2) * 0.6, 0.0); }
  bool generation_;
};

class Pattern : public KvGiDrawable {
 public:
  bool isStored() const override { return true; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override {
    KvGiLinetypeTraits* linetype = KvGiLinetypeTraits::query(traits).get();
    if (!linetype) return 0;
    KvArray<KvGiLinetypeElement> dashes;
    for (double l : {0.3, -0.1, 0.0, -0.1}) {
      KvGiLinetypeElement e;
      e.length = l;
      dashes.pushBack(e);
    }
    linetype->assignDashes(dashes);
    linetype->assignPatternLength(0.5);
    return 0;
  }
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

class OneRecord : public KvGiDummyContext<KvGiContext> {
 public:
  KvSmartPtr<KvGiDrawable> openDrawable(KvGiObjectId) const override {
    return KvSmartPtr<KvGiDrawable>(record.get());
  }
  KvSmartPtr<Pattern> record = KvRxObjectImpl<Pattern>::createObject();
};

class Count : public KvGiEmptyGeometry {
 public:
  void polylineProc(int32_t, const KvGePoint3d*, const KvGeVector3d*, const KvGeVector3d*,
                    intptr_t) override {
    ++primitives;
  }
  void polygonProc(int32_t, const KvGePoint3d*, const KvGeVector3d*, const KvGeVector3d*) override {
    ++primitives;
  }
  int64_t primitives = 0;
};

void wideLightweightPolyline(benchmark::State& state) {
  static kvgi_pipeline_test::Runtime runtime;
  kvgi_pipeline_test::Context context;
  KvStaticRxObject<OneRecord> records;
  context.drawContext_ = &records;
  KvRxObjectPtr made = KvGiLinetyper::staticClass()->newInstance();
  auto* node = dynamic_cast<KvGiLinetyperImpl*>(made.get());
  Count count;
  KvGiConveyorEntryPoint entry;
  node->setDrawContext(&context);
  KvArray<double> deviations;
  deviations.resize(5, 0.01);
  node->setDeviationValues(deviations);
  node->outputSide().attachDestination(count);
  node->inputSide().attachSource(entry);
  node->setLinetype(reinterpret_cast<KvGiObjectId>(records.record.get()), 1.0, 0.0, 0.0);
  const KvStaticRxObject<Zigzag> polyline(state.range(0) != 0);
  for (auto _ : state)
    entry.destination().plineProc(polyline, nullptr, 0, 0);
  state.counters["primitives/s"] =
      benchmark::Counter(double(count.primitives), benchmark::Counter::kIsRate);
  node->inputSide().detachSource(entry);
}

BENCHMARK(wideLightweightPolyline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

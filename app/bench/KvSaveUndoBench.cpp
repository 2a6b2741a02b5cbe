// The undo of a save's conversion step for a drawing of 200,000 entities saved for older
// versions: every save converts the drawing for its target inside an undo step of its own and
// replays that step after the write, so that the drawing leaves the save as it came. Only the
// replay is timed: the save lends the host's progress meter to it, and a meter of this
// benchmark's host notes when it starts and stops.
// Two drawings: LINE, CIRCLE, ARC and POINT read from a 2018 DWG file, which the older versions
// hold as they are (the step holds the tables and dictionaries the file needs), and lightweight
// polylines, which a Release 12 file holds as polylines with vertices, so that the step replaces
// every entity.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "ExHostAppServices.h"
#include "KvAppBenchSupport.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvMemoryStream.h"

namespace {

// The host message the undo replay gives its meter as caption.
constexpr int32_t kUndoingConversion = 876;

// A host whose progress meter times the undo replay of a save; every other service is the
// default host's.
class UndoTimingHost : public ExHostAppServices {
 public:
  void addReference() const override {}
  void release() const override {}
  KvDbHostAppProgressMeter* progressMeter() override { return this; }
  void start(const KvString& caption) override {
    timing_ = caption == messageText(kUndoingConversion);
    if (timing_) {
      steps_ = 0;
      started_ = Clock::now();
    }
  }
  void stop() override {
    if (!timing_) return;
    timing_ = false;
    seconds_ = std::chrono::duration<double>(Clock::now() - started_).count();
    records_ = steps_;
  }
  void meterProgress() override {
    if (timing_) ++steps_;
  }
  void setLimit(int32_t) override {}

  // Forgets the last replay timed, so that a save without one counts no time.
  void reset() {
    seconds_ = 0;
    records_ = 0;
  }
  double seconds() const { return seconds_; }
  int64_t records() const { return records_; }

 private:
  using Clock = std::chrono::steady_clock;
  bool timing_ = false;
  Clock::time_point started_;
  int64_t steps_ = 0;
  int64_t records_ = 0;
  double seconds_ = 0;
};

// A drawing of `entities` lightweight polylines of three vertices over the four layers.
std::string polylineDrawingText(int entities) {
  std::string out;
  kvBenchLayerTables(out);
  kvBenchGroup(out, 0, "SECTION");
  kvBenchGroup(out, 2, "ENTITIES");
  for (int i = 0; i < entities; ++i) {
    const double x = kvBenchGridX(i);
    const double y = kvBenchGridY(i);
    kvBenchGroup(out, 0, "LWPOLYLINE");
    kvBenchGroup(out, 8, kBenchLayers[i % 4]);
    kvBenchGroup(out, 90, "3");
    kvBenchGroup(out, 70, "0");
    for (int v = 0; v < 3; ++v) {
      kvBenchGroup(out, 10, kvBenchNumber(x + v * 0.5));
      kvBenchGroup(out, 20, kvBenchNumber(y + (v & 1) * 0.25));
    }
  }
  kvBenchGroup(out, 0, "ENDSEC");
  kvBenchGroup(out, 0, "EOF");
  return out;
}

struct Target {
  int32_t fileType;
  KvDb::DwgVersion version;
  const char* name;
};
constexpr Target kTargets[] = {
    {kFileTypeDwg, KvDb::kDwgAC1015, "dwg2000"},
    {kFileTypeDwg, KvDb::kDwgAC1014, "dwgR14"},
    {kFileTypeAsciiDxf, KvDb::kDwgAC1009, "dxfR12"},
    {kFileTypeAsciiDxf, KvDb::kDwgAC1009, "polylines to dxfR12"},
};

void BM_UndoOfTheSaveStepOf200000Entities(benchmark::State& state) {
  const Target& target = kTargets[state.range(0)];
  KvSmartPtr<KvDbDatabase> database;
  if (state.range(0) < 3) {
    KvMemoryStream& source = kvBenchLargeDwg2018();
    source.moveTo(0, KvStreamBuf::kBegin);
    database = kvBenchEngine().loadDrawingStream(&source, false, false, KvString());
  } else {
    database = kvBenchDrawingOf(polylineDrawingText(kBenchLargeDrawing));
  }
  UndoTimingHost host;
  KvDbHostAppServices* const engineHost = database->databaseImpl()->hostServices_;
  database->databaseImpl()->hostServices_ = &host;
  int64_t records = 0;
  for (auto _ : state) {
    host.reset();
    const KvSmartPtr<KvMemoryStream> out = KvMemoryStream::createNew(1u << 20);
    database->saveToStream(out.get(), target.fileType, target.version, false, 16);
    state.SetIterationTime(host.seconds());
    records = host.records();
  }
  database->databaseImpl()->hostServices_ = engineHost;
  state.SetLabel(target.name);
  state.counters["undo_records"] = double(records);
  state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_UndoOfTheSaveStepOf200000Entities)
    ->DenseRange(0, 3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

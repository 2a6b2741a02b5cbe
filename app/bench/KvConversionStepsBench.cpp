// The converter's own steps, one by one, for a drawing of many entities (LINE, CIRCLE, ARC and
// POINT over four layers) held in each of the formats it reads: read, audit with fixing, and the
// save (the down-conversion for the target and the writer), as `qm` runs them on one file. The
// save writes the format and version the drawing came in, so every step meets the same drawing.
//
// Then the whole conversion of a 2018 DXF file at four sizes: the time per entity must stay flat
// as the drawing grows.
//
// Each source file is made once per format and size, in memory, by our own writer.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "KvAppBenchSupport.h"
#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbIOModule.h"
#include "KvMemoryStream.h"

namespace {

struct Format {
  int32_t fileType;
  KvDb::DwgVersion version;
};

// The formats by their benchmark argument.
constexpr Format kFormats[] = {
    {kFileTypeAsciiDxf, KvDb::kDwgAC1032},  // 0: DXF 2018
    {kFileTypeBinaryDxf, KvDb::kDwgAC1032}, // 1: binary DXF 2018
    {kFileTypeDwg, KvDb::kDwgAC1015},       // 2: DWG 2000
    {kFileTypeDwg, KvDb::kDwgAC1018},       // 3: DWG 2004
    {kFileTypeDwg, KvDb::kDwgAC1021},       // 4: DWG 2007
    {kFileTypeDwg, KvDb::kDwgAC1024},       // 5: DWG 2010
    {kFileTypeDwg, KvDb::kDwgAC1032},       // 6: DWG 2018
    {kFileTypeDwg, KvDb::kDwgAC1009},       // 7: DWG Release 12
};
constexpr const char* kFormatNames[] = {"dxf2018", "dxfbin2018", "dwg2000", "dwg2004",
                                        "dwg2007", "dwg2010",    "dwg2018", "dwgR12"};

KvSmartPtr<KvMemoryStream> saved(KvDbDatabase* database, const Format& format) {
  const KvSmartPtr<KvMemoryStream> out = KvMemoryStream::createNew(1u << 20);
  database->saveToStream(out.get(), format.fileType, format.version, false, 16);
  return out;
}

// The source file of a format and size, made once for the process.
KvMemoryStream& source(int format, int entities) {
  static std::map<std::pair<int, int>, KvSmartPtr<KvMemoryStream>> made;
  KvSmartPtr<KvMemoryStream>& file = made[{format, entities}];
  if (!file) file = saved(kvBenchDrawingOf(kvBenchDrawingText(entities)).get(), kFormats[format]);
  return *file;
}

KvSmartPtr<KvDbDatabase> read(KvMemoryStream& file) {
  file.moveTo(0, KvStreamBuf::kBegin);
  return kvBenchEngine().loadDrawingStream(&file, false, false, KvString());
}

void audit(KvDbDatabase* database) {
  KvDbAuditInfo info;
  info.setFixErrors(true);
  database->runAudit(&info);
}

void label(benchmark::State& state, int format, uint64_t bytes) {
  state.SetLabel(kFormatNames[format]);
  state.counters["file_MB"] = double(bytes) / 1e6;
  state.SetItemsProcessed(state.iterations() * state.range(1));
}

// Arguments: the format (index into kFormats) and the number of entities.
void BM_StepRead(benchmark::State& state) {
  const int format = int(state.range(0));
  KvMemoryStream& file = source(format, int(state.range(1)));
  for (auto _ : state) {
    KvSmartPtr<KvDbDatabase> database = read(file);
    state.PauseTiming();
    database = nullptr;
    state.ResumeTiming();
  }
  label(state, format, file.size());
}

void BM_StepAudit(benchmark::State& state) {
  const int format = int(state.range(0));
  KvMemoryStream& file = source(format, int(state.range(1)));
  for (auto _ : state) {
    state.PauseTiming();
    KvSmartPtr<KvDbDatabase> database = read(file);
    state.ResumeTiming();
    audit(database.get());
    state.PauseTiming();
    database = nullptr;
    state.ResumeTiming();
  }
  label(state, format, file.size());
}

// The conversion for the target and the write, which one save does together.
void BM_StepSave(benchmark::State& state) {
  const int format = int(state.range(0));
  KvMemoryStream& file = source(format, int(state.range(1)));
  for (auto _ : state) {
    state.PauseTiming();
    KvSmartPtr<KvDbDatabase> database = read(file);
    audit(database.get());
    state.ResumeTiming();
    benchmark::DoNotOptimize(saved(database.get(), kFormats[format]).get());
    state.PauseTiming();
    database = nullptr;
    state.ResumeTiming();
  }
  label(state, format, file.size());
}

void everyFormat(benchmark::internal::Benchmark* b) {
  for (int format = 0; format < int(std::size(kFormats)); ++format)
    b->Args({format, kBenchLargeDrawing});
  b->ArgNames({"format", "entities"});
}

BENCHMARK(BM_StepRead)->Apply(everyFormat)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StepAudit)->Apply(everyFormat)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StepSave)->Apply(everyFormat)->Unit(benchmark::kMillisecond)->Iterations(3);

// Read, audit and save of a 2018 DXF file as one; the counter is the time per entity.
void BM_WholeConversionPerEntity(benchmark::State& state) {
  const int format = int(state.range(0));
  KvMemoryStream& file = source(format, int(state.range(1)));
  for (auto _ : state) {
    KvSmartPtr<KvDbDatabase> database = read(file);
    audit(database.get());
    benchmark::DoNotOptimize(saved(database.get(), kFormats[format]).get());
    database = nullptr;
  }
  label(state, format, file.size());
  state.counters["us_per_entity"] = benchmark::Counter(
      double(state.range(1)) / 1e6, benchmark::Counter::kIsIterationInvariantRate |
                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_WholeConversionPerEntity)
    ->Args({0, 50000})
    ->Args({0, 100000})
    ->Args({0, 200000})
    ->Args({0, 400000})
    ->Args({0, 800000})
    ->Args({6, 50000})
    ->Args({6, 100000})
    ->Args({6, 200000})
    ->Args({6, 400000})
    ->Args({6, 800000})
    ->ArgNames({"format", "entities"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

// The dimension-variable setters as the DXF HEADER reader and the system-variable layer call
// them: mostly with the value already stored, otherwise with a change and nobody listening.
#include <benchmark/benchmark.h>

#include "KvDbBenchRuntime.h"
#include "KvDbDatabase.h"

namespace {

void BM_AssignUnchangedReal(benchmark::State& state) {
  KvSmartPtr<KvDbDatabase> db = kvdbBenchNewDatabase();
  for (auto _ : state)
    db->assignDIMSCALE(1.0);
}
BENCHMARK(BM_AssignUnchangedReal);

void BM_AssignUnchangedText(benchmark::State& state) {
  KvSmartPtr<KvDbDatabase> db = kvdbBenchNewDatabase();
  const KvString text(u"<> mm");
  db->assignDIMPOST(text);
  for (auto _ : state)
    db->assignDIMPOST(text);
}
BENCHMARK(BM_AssignUnchangedText);

void BM_AssignChangedReal(benchmark::State& state) {
  KvSmartPtr<KvDbDatabase> db = kvdbBenchNewDatabase();
  double v = 1.0;
  for (auto _ : state) {
    v = v == 1.0 ? 2.0 : 1.0;
    db->assignDIMSCALE(v);
  }
}
BENCHMARK(BM_AssignChangedReal);

void BM_AssignChangedLineWeight(benchmark::State& state) {
  KvSmartPtr<KvDbDatabase> db = kvdbBenchNewDatabase();
  int32_t v = 0;
  for (auto _ : state) {
    v = v == 0 ? 211 : 0;
    db->assignDIMLWD(v);
  }
}
BENCHMARK(BM_AssignChangedLineWeight);

void BM_FetchReal(benchmark::State& state) {
  KvSmartPtr<KvDbDatabase> db = kvdbBenchNewDatabase();
  for (auto _ : state)
    benchmark::DoNotOptimize(db->fetchDIMSCALE());
}
BENCHMARK(BM_FetchReal);

}  // namespace

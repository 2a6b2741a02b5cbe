// The header setters as a DXF header read or the system-variable layer call them: most calls
// give the value already stored, the rest change it.
#include <benchmark/benchmark.h>

#include "KvDbBenchRuntime.h"
#include "KvDbDatabase.h"
#include "KvGePoint3d.h"

namespace {

void BM_UnchangedDouble(benchmark::State& state) {
  KvSmartPtr<KvDbDatabase> database = kvdbBenchNewDatabase();
  for (auto _ : state)
    database->assignFACETRES(0.5);
}
BENCHMARK(BM_UnchangedDouble);

void BM_UnchangedPoint(benchmark::State& state) {
  KvSmartPtr<KvDbDatabase> database = kvdbBenchNewDatabase();
  const KvGePoint3d origin(0, 0, 0);
  for (auto _ : state)
    database->assignINSBASE(origin);
}
BENCHMARK(BM_UnchangedPoint);

void BM_UnchangedString(benchmark::State& state) {
  KvSmartPtr<KvDbDatabase> database = kvdbBenchNewDatabase();
  const KvString name(u".");
  for (auto _ : state)
    database->assignMENUNAME(name);
}
BENCHMARK(BM_UnchangedString);

// Each call changes the value: name, notifications with no reactor listening, write check, store.
void BM_ChangingDouble(benchmark::State& state) {
  KvSmartPtr<KvDbDatabase> database = kvdbBenchNewDatabase();
  double value = 0.5;
  for (auto _ : state) {
    value = value == 0.5 ? 0.75 : 0.5;
    database->assignFACETRES(value);
  }
}
BENCHMARK(BM_ChangingDouble);

void BM_ChangingInteger(benchmark::State& state) {
  KvSmartPtr<KvDbDatabase> database = kvdbBenchNewDatabase();
  int16_t value = 2;
  for (auto _ : state) {
    value = int16_t(value == 2 ? 3 : 2);
    database->assignLUNITS(value);
  }
}
BENCHMARK(BM_ChangingInteger);

}  // namespace

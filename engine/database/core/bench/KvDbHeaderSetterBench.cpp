// The header setters as a DXF header read or the system-variable layer call them: most calls
// give the value already stored, the rest change it.
#include <benchmark/benchmark.h>

#include <cstdarg>

#include "KvDbDatabase.h"
#include "KvGePoint3d.h"
#include "KvRxRuntime.h"
#include "KvRxSystemServices.h"

namespace {

class BenchServices : public KvStaticRxObject<KvRxSystemServices> {
 public:
  int64_t fileCreationTime(const KvString&) override { return -1; }
  int64_t fileModificationTime(const KvString&) override { return -1; }
  int64_t fileSize(const KvString&) override { return -1; }
  KvString formatMessageV(uint32_t, va_list*) override { return KvString(); }
  KvResult getEnvVar(const KvString&, KvString&) override { return eKeyNotFound; }
  KvResult setEnvVar(const KvString&, const KvString&) override { return eOk; }
};

// Databases are runtime classes: the runtime runs for the whole benchmark process.
KvSmartPtr<KvDbDatabase> newDatabase() {
  static BenchServices services;
  static const bool started = [] {
    const bool ok = kvrxStartRuntime(&services);
    KvDbObject::registerClass();
    KvDbDatabase::registerClass();
    return ok;
  }();
  (void)started;
  return KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
}

void BM_UnchangedDouble(benchmark::State& state) {
  KvSmartPtr<KvDbDatabase> database = newDatabase();
  for (auto _ : state)
    database->assignFACETRES(0.5);
}
BENCHMARK(BM_UnchangedDouble);

void BM_UnchangedPoint(benchmark::State& state) {
  KvSmartPtr<KvDbDatabase> database = newDatabase();
  const KvGePoint3d origin(0, 0, 0);
  for (auto _ : state)
    database->assignINSBASE(origin);
}
BENCHMARK(BM_UnchangedPoint);

void BM_UnchangedString(benchmark::State& state) {
  KvSmartPtr<KvDbDatabase> database = newDatabase();
  const KvString name(u".");
  for (auto _ : state)
    database->assignMENUNAME(name);
}
BENCHMARK(BM_UnchangedString);

// Each call changes the value: name, notifications with no reactor listening, write check, store.
void BM_ChangingDouble(benchmark::State& state) {
  KvSmartPtr<KvDbDatabase> database = newDatabase();
  double value = 0.5;
  for (auto _ : state) {
    value = value == 0.5 ? 0.75 : 0.5;
    database->assignFACETRES(value);
  }
}
BENCHMARK(BM_ChangingDouble);

void BM_ChangingInteger(benchmark::State& state) {
  KvSmartPtr<KvDbDatabase> database = newDatabase();
  int16_t value = 2;
  for (auto _ : state) {
    value = int16_t(value == 2 ? 3 : 2);
    database->assignLUNITS(value);
  }
}
BENCHMARK(BM_ChangingInteger);

}  // namespace

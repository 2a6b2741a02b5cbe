// The dimension-variable setters as the DXF HEADER reader and the system-variable layer call
// them: mostly with the value already stored, otherwise with a change and nobody listening.
#include <benchmark/benchmark.h>

#include <cstdarg>

#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvGiClasses.h"
#include "KvRxDynamicLinker.h"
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

constexpr KvRxStaticModuleRecord kModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {nullptr, nullptr},
};

// The runtime with the core module runs for the whole benchmark process.
KvSmartPtr<KvDbDatabase> newDatabase() {
  static BenchServices services;
  static const bool started = [] {
    kvgiInstallClassRegistration();
    kvrxSetStaticModuleTable(kModules);
    return kvrxStartRuntime(&services) &&
           kvrxLoadModuleByName(KvString(kvdbCoreModuleName)).get() != nullptr;
  }();
  if (!started) return {};
  return KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
}

void BM_AssignUnchangedReal(benchmark::State& state) {
  KvSmartPtr<KvDbDatabase> db = newDatabase();
  for (auto _ : state)
    db->assignDIMSCALE(1.0);
}
BENCHMARK(BM_AssignUnchangedReal);

void BM_AssignUnchangedText(benchmark::State& state) {
  KvSmartPtr<KvDbDatabase> db = newDatabase();
  const KvString text(u"<> mm");
  db->assignDIMPOST(text);
  for (auto _ : state)
    db->assignDIMPOST(text);
}
BENCHMARK(BM_AssignUnchangedText);

void BM_AssignChangedReal(benchmark::State& state) {
  KvSmartPtr<KvDbDatabase> db = newDatabase();
  double v = 1.0;
  for (auto _ : state) {
    v = v == 1.0 ? 2.0 : 1.0;
    db->assignDIMSCALE(v);
  }
}
BENCHMARK(BM_AssignChangedReal);

void BM_AssignChangedLineWeight(benchmark::State& state) {
  KvSmartPtr<KvDbDatabase> db = newDatabase();
  int32_t v = 0;
  for (auto _ : state) {
    v = v == 0 ? 211 : 0;
    db->assignDIMLWD(v);
  }
}
BENCHMARK(BM_AssignChangedLineWeight);

void BM_FetchReal(benchmark::State& state) {
  KvSmartPtr<KvDbDatabase> db = newDatabase();
  for (auto _ : state)
    benchmark::DoNotOptimize(db->fetchDIMSCALE());
}
BENCHMARK(BM_FetchReal);

}  // namespace

// The header round trip's before-save conversion over a drawing of many objects: every object of
// the named objects dictionary converts once and steps the conversion meter, which drives a host
// meter. The pass must stay linear in the number of objects.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "KvAppBenchSupport.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbFilerController.h"
#include "KvDbHeaderRoundTrip.h"
#include "KvDbHostAppProgressMeter.h"
#include "KvDbXrecord.h"
#include "KvResBuf.h"
#include "KvTestHostAppServices.h"

namespace {

class CountingMeter : public KvDbHostAppProgressMeter {
 public:
  void start(const KvString&) override {}
  void stop() override {}
  void meterProgress() override { ++steps; }
  void setLimit(int32_t) override {}
  int64_t steps = 0;
};

class MeterHost : public KvTestHostAppServices {
 public:
  KvDbHostAppProgressMeter* progressMeter() override { return &meter; }
  void releaseProgressMeter(KvDbHostAppProgressMeter*) override {}
  CountingMeter meter;
};

KvSmartPtr<KvDbDatabase> drawingOf(int32_t objects, MeterHost& host) {
  KvSmartPtr<KvDbDatabase> db = kvBenchEngine().newDatabase(true, 0);
  db->databaseImpl()->hostServices_ = &host;
  KvDbDictionaryPtr named =
      KvDbDictionary::cast(db->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
  KvDbDictionaryPtr records = KvDbDictionary::createInstance();
  named->store(KvString(u"BENCH"), records.get());
  named = nullptr;
  KvString key;
  for (int32_t i = 0; i < objects; ++i) {
    KvSmartPtr<KvDbXrecord> x = KvDbXrecord::createInstance();
    x->storeResBufChain(KvResBuf::createWithReal(40, i * 0.5).get());
    records->store(key.setFormatted(u"R%d", i), x.get());
  }
  return db;
}

void BM_DownConvertForR2000(benchmark::State& state) {
  const int32_t objects = int32_t(state.range(0));
  MeterHost host;
  KvSmartPtr<KvDbDatabase> db = drawingOf(objects, host);
  for (auto _ : state) {
    kvdbConvertHeaderForVersion(db.get(), KvDb::kDwgAC1015, 1, false);
    state.PauseTiming();
    // Each save converts an object once: the marks go before the next save.
    KvDbFilerController::clearFilingMarks(db.get());
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(host.meter.steps);
  state.SetItemsProcessed(state.iterations() * objects);
}
BENCHMARK(BM_DownConvertForR2000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

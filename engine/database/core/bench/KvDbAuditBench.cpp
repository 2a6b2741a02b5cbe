// A whole audit pass with fixing on over a drawing of 100,000 objects: extended records under one
// dictionary of the named objects dictionary, every one walked, checked and filed through the
// audit filer. The pass must stay linear in the number of objects.
#include <benchmark/benchmark.h>

#include "KvAuditInfo.h"
#include "KvDbAuditController.h"
#include "KvDbBenchRuntime.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbXrecord.h"
#include "KvResBuf.h"

namespace {

KvSmartPtr<KvDbDatabase> drawingOf(int32_t objects) {
  KvSmartPtr<KvDbDatabase> db = kvdbBenchNewDatabase();
  if (!db) return db;
  KvDbHeader::DatabaseIds& ids = db->databaseImpl()->header_.ids;
  ids.namedObjectsDictionary = db->addObject(KvDbDictionary::createInstance().get());
  ids.blockTable = db->addObject(KvDbDictionary::createInstance().get());
  KvDbDictionaryPtr named =
      KvDbDictionary::cast(ids.namedObjectsDictionary.openOrThrow(KvDb::openForWriting).get());
  KvDbDictionaryPtr records = KvDbDictionary::createInstance();
  named->store(KvString(u"BENCH"), records.get());
  named = nullptr;
  KvString key;
  for (int32_t i = 0; i < objects; ++i) {
    KvSmartPtr<KvDbXrecord> x = KvDbXrecord::createInstance();
    KvResBufPtr chain = KvResBuf::createWithReal(40, i * 0.5);
    chain->linkNext(KvResBuf::createWithInt16(70, int16_t(i & 0x7FFF)).get());
    x->storeResBufChain(chain.get());
    records->store(key.setFormatted(u"R%d", i), x.get());
  }
  return db;
}

void BM_AuditDatabaseWithFixing(benchmark::State& state) {
  const int32_t objects = int32_t(state.range(0));
  KvSmartPtr<KvDbDatabase> db = drawingOf(objects);
  if (!db) {
    state.SkipWithError("runtime did not start");
    return;
  }
  for (auto _ : state) {
    KvDbAuditInfo info;
    info.setFixErrors(true);
    kvdbAuditDatabase(db.get(), info);
    benchmark::DoNotOptimize(info.numAudited());
  }
  state.SetItemsProcessed(state.iterations() * objects);
}
BENCHMARK(BM_AuditDatabaseWithFixing)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

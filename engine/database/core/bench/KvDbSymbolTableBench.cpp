// Name lookups and additions of a symbol table: loaders and writers look a record up for every
// layer, linetype or style reference they meet.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "KvDbAbstractViewTable.h"
#include "KvDbBenchRuntime.h"
#include "KvDbDatabase.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"

namespace {

KvString nameOf(int64_t i) {
  KvString name;
  name.setFormatted(u"Layer-%lld", static_cast<long long>(i));
  return name;
}

struct Filled {
  explicit Filled(int64_t count) {
    database = kvdbBenchNewDatabase();
    table = database->addObject(
        KvDbAbstractViewTable::cast(KvDbAbstractViewTable::createInstance().get()).get());
    KvDbSymbolTablePtr t = KvDbSymbolTable::cast(table.openOrThrow(KvDb::openForWriting).get());
    for (int64_t i = 0; i < count; ++i) {
      KvDbSymbolTableRecordPtr r =
          KvDbSymbolTableRecord::cast(KvDbSymbolTableRecord::createInstance().get());
      r->putName(nameOf(i));
      t->addRecord(r.get());
    }
  }
  KvSmartPtr<KvDbDatabase> database;
  KvDbObjectId table;
};

void BM_FetchRecordId(benchmark::State& state) {
  Filled filled(state.range(0));
  KvDbSymbolTablePtr t = KvDbSymbolTable::cast(filled.table.openOrThrow().get());
  std::vector<KvString> names;
  for (int64_t i = 0; i < 1024; ++i) {
    KvString n = nameOf((i * 7919) % state.range(0));
    n.toUpper();
    names.push_back(n);
  }
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(t->fetchRecordId(names[i]));
    i = (i + 1) & 1023;
  }
}
BENCHMARK(BM_FetchRecordId)->Arg(100)->Arg(10000);

void BM_AddRecords(benchmark::State& state) {
  for (auto _ : state) {
    Filled filled(state.range(0));
    benchmark::DoNotOptimize(filled.table);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AddRecords)->Arg(10000);

// A reader appends without sorting; the first lookup sorts once.
void BM_FirstLookupAfterLoading(benchmark::State& state) {
  Filled filled(state.range(0));
  KvDbSymbolTablePtr t =
      KvDbSymbolTable::cast(filled.table.openOrThrow(KvDb::openForWriting).get());
  const std::vector<KvDbObjectId> items = t->tableImpl()->items_;
  for (auto _ : state) {
    t->tableImpl()->clearItems();
    for (const KvDbObjectId& id : items)
      t->tableImpl()->appendLoadedItem(id);
    benchmark::DoNotOptimize(t->fetchRecordId(nameOf(0)));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FirstLookupAfterLoading)->Arg(10000);

}  // namespace

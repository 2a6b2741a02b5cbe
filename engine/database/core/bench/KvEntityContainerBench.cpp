// Appending to an entity list and walking it one id after another, as loaders fill block records
// and writers and the audit walk them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "KvDbBenchRuntime.h"
#include "KvDbDatabase.h"
#include "KvDbTestEntity.h"
#include "KvEntityContainer.h"

namespace {

// A resident owner with a few resident entities of its own. The measured list repeats them,
// which the container accepts (an entity of the same owner is listed again), so that a million
// entries need no million objects.
struct Owner {
  explicit Owner(KvDbDatabase* database) {
    owner = KvDbTestOwner::create();
    database->addObject(owner.get());
    for (int i = 0; i < 16; ++i) {
      const auto e = KvDbTestEntity::create();
      owner->list()->appendEntity(e.get());
      entities.push_back(e);
    }
  }
  KvSmartPtr<KvDbTestOwner> owner;
  std::vector<KvSmartPtr<KvDbTestEntity>> entities;
};

void BM_AppendThenWalk(benchmark::State& state) {
  const KvSmartPtr<KvDbDatabase> database = kvdbBenchNewDatabase();
  const int64_t n = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    Owner o(database.get());
    KvDbTestOwnerImpl* list = o.owner->list();
    state.ResumeTiming();
    for (int64_t i = 16; i < n; ++i)
      list->appendEntity(o.entities[size_t(i) & 15].get());
    int64_t walked = 0;
    for (KvDbObjectId id = list->nextEntityId(KvDbObjectId()); !id.isNull();
         id = list->nextEntityId(id))
      ++walked;
    if (walked != n) state.SkipWithError("the walk missed entries");
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AppendThenWalk)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

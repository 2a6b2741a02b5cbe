// The lookups a DWG loader makes for every object it reads.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "KvDbBuiltinClassTable.h"
#include "KvDbCoreModule.h"
#include "KvDbDwgClassMap.h"

namespace {

KvRxObjectPtr makeNothing() { return KvRxObjectPtr(); }

// A core module object with every entry registered, without a running runtime.
struct FilledMap {
  FilledMap() : module(kvdbCoreModuleEntry(KvString(kvdbCoreModuleName))) {
    for (uint16_t n = 0; n < KvDbDwgClassMap::kEntryCount; ++n)
      kvdbDwgClassMap()->registerClass(n, nullptr, makeNothing, KvString(u"Class"),
                                       KvString(u"DXF"), 19, 0, 0, 387);
  }
  ~FilledMap() { module->destroyModule(); }
  KvRxModule* module;
};

void BM_BuiltinClass(benchmark::State& state) {
  FilledMap filled;
  uint16_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kvdbBuiltinClass(n));
    n = uint16_t(n + 1 == KvDbDwgClassMap::kEntryCount ? 0 : n + 1);
  }
}
BENCHMARK(BM_BuiltinClass);

void BM_ResolveObjectType(benchmark::State& state) {
  FilledMap filled;
  KvRxClass* drawingClasses[64] = {};
  for (KvRxClass*& c : drawingClasses)
    c = kvdbBuiltinClass(KvDbBuiltinType::kText);
  KvDbDwgTypeContext context;
  context.drawingClasses = drawingClasses;
  // A mix of fixed numbers, proxies and drawing classes, as a drawing's objects come.
  const uint16_t numbers[] = {19, 500, 17, 563, 498, 42, 77, 510, 1, 499, 79, 520};
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kvdbDwgClassMap()->resolveObjectType(numbers[i], context));
    i = i + 1 == std::size(numbers) ? 0 : i + 1;
  }
}
BENCHMARK(BM_ResolveObjectType);

}  // namespace

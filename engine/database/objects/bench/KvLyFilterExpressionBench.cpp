// Evaluating a layer property filter of 20 relations over 10,000 layers, as a layer list does on
// every refresh: the cost per layer of the wildcard matches and property texts.
#include <benchmark/benchmark.h>

#include <vector>

#include "KvDbCoreModule.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbObjectsModule.h"
#include "KvGiClasses.h"
#include "KvGiModule.h"
#include "KvLyFilterExpression.h"
#include "KvQuietSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace {

bool startEngine() {
  static KvQuietSystemServices services;
  static const KvRxStaticModuleRecord kModules[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kKvGiModuleName, kvgiModuleEntry},
      {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
      {nullptr, nullptr},
  };
  static const bool started = [] {
    kvgiInstallClassRegistration();
    kvrxSetStaticModuleTable(kModules);
    if (!kvrxStartRuntime(&services)) return false;
    kvrxLoadModuleByName(KvString(kvdbObjectsModuleName));
    return true;
  }();
  return started;
}

// Ten AND groups of two relations each, over the properties a layer holds without a database.
const KvChar kExpression[] =
    u"NAME==\"A*\" AND COLOR==\"1\" OR NAME==\"B*\" AND OFF==\"True\" OR "
    u"NAME==\"C?7*\" AND FROZEN==\"False\" OR NAME==\"*9\" AND LOCKED==\"True\" OR "
    u"COLOR==\"2,3,4\" AND LINEWEIGHT==\"0.25\" OR NAME==\"D*\" AND PLOTTABLE==\"False\" OR "
    u"TRANSPARENCY==\"5*\" AND NAME==\"E*\" OR NAME==\"[FG]*\" AND COLOR==\"~7\" OR "
    u"NEWVPFROZEN==\"True\" AND NAME==\"H*\" OR NAME==\"~Z*\" AND USED==\"False\"";

void BM_EvaluateFilter(benchmark::State& state) {
  if (!startEngine()) {
    state.SkipWithError("the engine did not start");
    return;
  }
  KvLyAndGroups groups;
  if (kvlyParseFilterExpression(KvString(kExpression), groups) != eOk) {
    state.SkipWithError("the expression did not parse");
    return;
  }
  const KvLyBoolExprImpl expression(std::move(groups));
  // Layers outside a database are open for write from the start, so they read without opening.
  std::vector<KvSmartPtr<KvDbLayerTableRecord>> layers;
  for (int i = 0; i < int(state.range(0)); ++i) {
    const auto layer = KvDbLayerTableRecord::createInstance();
    KvString name;
    name.setFormatted(u"%c-%d", KvChar(u'A' + i % 26), i);
    layer->putName(name);
    KvCmColor color;
    color.setIndexColor(int16_t(1 + i % 255));
    layer->putColor(color);
    layer->putOff(i % 3 == 0);
    layers.push_back(layer);
  }
  for (auto _ : state) {
    int passed = 0;
    for (const auto& layer : layers) passed += expression.evaluate(layer.get(), nullptr) ? 1 : 0;
    benchmark::DoNotOptimize(passed);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EvaluateFilter)->Arg(10000);

}  // namespace

// Pattern evaluation of a hatch whose boundary has very many edges (a traced outline): ANSI31
// over a closed polyline of 10,000 edges, measured in boundary edges per second. And a Release 12
// save of 1,000 pattern hatches, where each hatch becomes a block of its clipped pattern lines,
// measured in hatches per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "../fuzz/KvEntitiesFuzzSupport.h"
#include "KvDbHatch.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntitiesModule.h"
#include "KvDbFileType.h"
#include "KvDbHatchImpl.h"
#include "KvDbIOModule.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbObjectsModule.h"
#include "KvDbRootModule.h"
#include "KvGiModule.h"
#include "KvMemoryStream.h"
#include "KvTestHostAppServices.h"

namespace {

// ANSI31: lines at 45 degrees, 0.125 apart.
KvHatchPatternLine ansi31() {
  KvHatchPatternLine line;
  line.angle = std::numbers::pi / 4.0;
  line.offset = KvGeVector2d(-0.125 * std::sin(line.angle), 0.125 * std::cos(line.angle));
  return line;
}

// The runtime with the entity classes and the file modules a save needs, started once.
bool startModulesForSave() {
  static const KvRxStaticModuleRecord kModules[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kKvGiModuleName, kvgiModuleEntry},
      {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
      {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
      {kvdbIOModuleName, kvdbIOModuleEntry},
      {kvDbRootModuleName, kvDbRootModuleEntry},
      {nullptr, nullptr},
  };
  static KvQuietSystemServices services;
  static const bool started = [] {
    kvgiInstallClassRegistration();
    kvrxSetStaticModuleTable(kModules);
    kvrxStartRuntime(&services);
    for (const KvChar* name : {kvdbObjectsModuleName, kvdbEntitiesModuleName, kvdbIOModuleName})
      if (!kvrxLoadModuleByName(KvString(name)).get()) return false;
    return true;
  }();
  return started;
}

void BM_HatchAnsi31OverManyEdges(benchmark::State& state) {
  const int32_t edges = int32_t(state.range(0));
  if (!startModulesForSave()) {
    state.SkipWithError("the entity modules did not start");
    return;
  }
  const KvDbHatchPtr hatch = KvDbHatch::createInstance();
  hatch->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
  // A wavy outline, so that the lines cross it many times.
  KvArray<KvGePoint2d> vertices;
  for (int32_t i = 0; i < edges; ++i) {
    const double a = 2.0 * std::numbers::pi * double(i) / double(edges);
    const double r = 50.0 + 5.0 * std::sin(40.0 * a);
    vertices.pushBack(KvGePoint2d(r * std::cos(a), r * std::sin(a)));
  }
  hatch->appendPolylineLoop(KvDbHatchLoop::kPolyline | KvDbHatchLoop::kExternal, vertices, {});
  KvDbHatchImpl* impl = KvDbHatchImpl::of(hatch.get());
  impl->patternLines_.clear();
  impl->patternLines_.pushBack(ansi31());
  int64_t pieces = 0;
  for (auto _ : state) {
    impl->resetEvaluationCache();
    benchmark::DoNotOptimize(hatch->evaluate(true));
    pieces = hatch->numHatchLines();
  }
  state.counters["pieces"] = double(pieces);
  state.SetItemsProcessed(state.iterations() * edges);
}
BENCHMARK(BM_HatchAnsi31OverManyEdges)->Arg(10000)->Unit(benchmark::kMillisecond);

// A drawing of hatches side by side, each a 10 by 10 square with an island, ANSI31 over it.
KvSmartPtr<KvDbDatabase> drawingOfHatches(int32_t count, KvDbHostAppServices* host) {
  const KvSmartPtr<KvDbDatabase> drawing =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  drawing->databaseImpl()->hostServices_ = host;
  drawing->createDefaultObjects(0);
  const KvSmartPtr<KvDbBlockTableRecord> model = KvSmartPtr<KvDbBlockTableRecord>::queryFrom(
      drawing->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
  for (int32_t i = 0; i < count; ++i) {
    const double x = 12.0 * double(i % 40), y = 12.0 * double(i / 40);
    const KvDbHatchPtr hatch = KvDbHatch::createInstance();
    KvArray<KvGePoint2d> outer, island;
    for (const KvGePoint2d& p : {KvGePoint2d(x, y), KvGePoint2d(x + 10, y), KvGePoint2d(x + 10, y + 10),
                                 KvGePoint2d(x, y + 10)})
      outer.pushBack(p);
    for (const KvGePoint2d& p : {KvGePoint2d(x + 3, y + 3), KvGePoint2d(x + 6, y + 3),
                                 KvGePoint2d(x + 6, y + 6), KvGePoint2d(x + 3, y + 6)})
      island.pushBack(p);
    hatch->appendPolylineLoop(KvDbHatchLoop::kPolyline | KvDbHatchLoop::kExternal, outer, {});
    hatch->appendPolylineLoop(KvDbHatchLoop::kPolyline, island, {});
    hatch->putAssociative(false);
    model->addEntity(hatch.get());
    hatch->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
    KvDbHatchImpl* impl = KvDbHatchImpl::of(hatch.get());
    impl->patternLines_.clear();
    impl->patternLines_.pushBack(ansi31());
  }
  return drawing;
}

void BM_HatchRelease12SaveOfPatternHatches(benchmark::State& state) {
  const int32_t count = int32_t(state.range(0));
  if (!startModulesForSave()) {
    state.SkipWithError("the file modules did not start");
    return;
  }
  static KvTestHostAppServices host;
  int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    try {
      const KvSmartPtr<KvDbDatabase> drawing = drawingOfHatches(count, &host);
      const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(1 << 20);
      state.ResumeTiming();
      drawing->saveToStream(stream.get(), kFileTypeAsciiDxf, KvDb::kDwgAC1009, false, 16);
      bytes = int64_t(stream->size());
    } catch (const KvError& error) {
      state.SkipWithError(error.fullText().toAnsi());
      return;
    }
  }
  state.counters["bytes"] = double(bytes);
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_HatchRelease12SaveOfPatternHatches)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

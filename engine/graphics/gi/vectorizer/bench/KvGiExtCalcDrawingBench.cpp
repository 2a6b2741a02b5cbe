// Extents of every entity of a real drawing through the full extents calculator. The drawing is
// named by KV_BENCH_DRAWING (a DXF file, the largest of the development corpus for the figures);
// without it the benchmark reports that it has nothing to measure. It starts a runtime of its own
// with the database modules, so it is run alone (--benchmark_filter=BM_ExtCalcDrawing).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntitiesModule.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbEntity.h"
#include "KvDbIOModule.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbObjectsModule.h"
#include "KvDbRootModule.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGiClasses.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiConveyorClasses.h"
#include "KvGiExtCalc.h"
#include "KvGiModelToViewProcImpl.h"
#include "KvGiModule.h"
#include "KvMemoryStream.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"

namespace {

constexpr KvRxStaticModuleRecord kDatabaseModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
    {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
    {kvdbIOModuleName, kvdbIOModuleEntry},
    {kvDbRootModuleName, kvDbRootModuleEntry},
    {nullptr, nullptr},
};

void BM_ExtCalcDrawing(benchmark::State& state) {
  const char* path = std::getenv("KV_BENCH_DRAWING");
  std::ifstream in(path ? path : "", std::ios::binary);
  if (!in) {
    state.SkipWithError("KV_BENCH_DRAWING names no readable drawing");
    return;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  static KvFakeSystemServices services;
  static KvTestHostAppServices host;
  kvgiInstallClassRegistration();
  kvrxSetStaticModuleTable(kDatabaseModules);
  if (!kvrxStartRuntime(&services)) {
    state.SkipWithError("the runtime is already started: run this benchmark alone");
    return;
  }
  for (const KvChar* name : {kvdbObjectsModuleName, kvdbEntitiesModuleName, kvdbIOModuleName})
    kvrxLoadModuleByName(KvString(name));
  kvgiInstallConveyorClasses();
  kvgiInstallModelToViewProc();
  {
    KvSmartPtr<KvDbDatabase> db =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    db->databaseImpl()->hostServices_ = &host;
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    db->loadFromStream(stream.get(), false, nullptr, KvString(), false);
    std::vector<KvSmartPtr<KvDbEntity>> entities;
    const KvSmartPtr<KvDbBlockTableRecord> space =
        KvSmartPtr<KvDbBlockTableRecord>::fromObject(db->modelSpaceBlockId().openOrThrow().get());
    KvDbObjectId id = space->nextEntityId(KvDbObjectId());
    for (uint64_t n = 0; !id.isNull() && n <= uint64_t(db->handleTreeCount()); ++n) {
      if (!id.objectErased())
        if (KvSmartPtr<KvDbEntity> e = KvSmartPtr<KvDbEntity>::queryFrom(id.openOrThrow().get()))
          entities.push_back(e);
      id = space->nextEntityId(id);
    }
    KvGiContextForDbDatabase context;
    context.attachDatabase(db.get(), false);
    KvGiExtCalc calc;
    calc.bindContext(&context);
    calc.setVectorizerFlags(calc.vectorizerFlags() | KvGiBaseVectorizer::kDrawLayerOff |
                            KvGiBaseVectorizer::kDrawLayerFrozen);
    calc.beginDrawing();
    int64_t boxes = 0;
    for (auto _ : state) {
      boxes = 0;
      for (const auto& e : entities) {
        calc.resetExtents();
        calc.drawNested(e.get());
        KvGeExtents3d box;
        boxes += calc.accumulatedExtents(box);
      }
    }
    state.counters["boxes"] = double(boxes);
    calc.endDrawing();
    state.SetItemsProcessed(state.iterations() * int64_t(entities.size()));
    state.counters["entities"] = double(entities.size());
  }
  kvrxDynamicLinker()->closeUnusedModules();
  kvrxStopRuntime();
  kvrxSetStaticModuleTable(nullptr);
}
BENCHMARK(BM_ExtCalcDrawing)->Unit(benchmark::kMillisecond);

}  // namespace

// Dimension blocks rebuilt per second: 10,000 rotated dimensions of one drawing, each rebuilt in
// place (the refill reuses the handles of the block's entities).
#include <benchmark/benchmark.h>

#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDimensionKinds.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbObjectsModule.h"
#include "KvGiClasses.h"
#include "KvGiModule.h"
#include "KvQuietSystemServices.h"
#include "KvRecomputeDimBlockModule.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace {

bool startEngine() {
  static KvQuietSystemServices services;
  static const KvRxStaticModuleRecord kModules[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kKvGiModuleName, kvgiModuleEntry},
      {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
      {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
      {kvdbIOModuleName, kvdbIOModuleEntry},
      {kvdbRecomputeDimBlockModuleName, createRecomputeDimBlockModule},
      {nullptr, nullptr},
  };
  static const bool started = [] {
    kvgiInstallClassRegistration();
    kvrxSetStaticModuleTable(kModules);
    if (!kvrxStartRuntime(&services)) return false;
    for (const KvChar* name : {kvdbObjectsModuleName, kvdbEntitiesModuleName, kvdbIOModuleName,
                               kvdbRecomputeDimBlockModuleName})
      if (!kvrxLoadModuleByName(KvString(name))) return false;
    return true;
  }();
  return started;
}

void BM_RecomputeRotatedDimensions(benchmark::State& state) {
  if (!startEngine()) {
    state.SkipWithError("the engine does not start");
    return;
  }
  const KvSmartPtr<KvDbDatabase> database =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  database->createDefaultObjects(0);
  const int64_t count = state.range(0);
  std::vector<KvDbObjectId> ids;
  {
    const KvDbBlockTableRecordPtr space = KvDbBlockTableRecordPtr::fromObject(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    for (int64_t i = 0; i < count; ++i) {
      const KvSmartPtr<KvDbRotatedDimension> d = KvDbRotatedDimension::createInstance();
      const double x = double(i % 100) * 20.0, y = double(i / 100) * 10.0;
      d->putXLine1Point(KvGePoint3d(x, y, 0));
      d->putXLine2Point(KvGePoint3d(x + 10.0 + double(i % 7), y, 0));
      d->putDimLinePoint(KvGePoint3d(x + 3.0, y + 4.0, 0));
      d->applyDatabaseDefaults(database.get());
      ids.push_back(space->addEntity(d.get()));
    }
  }
  for (auto _ : state) {
    for (const KvDbObjectId& id : ids)
      KvDbDimension::cast(id.openOrThrow(KvDb::openForWriting).get())->recomputeDimBlock(true);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RecomputeRotatedDimensions)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

// Recording and undoing 100,000 small changes: header variables through the database's own undo
// (partial records, plus the redo records the undo writes), and whole-object records of a small
// extended record through the filer directly.
#include <benchmark/benchmark.h>

#include <cstdarg>

#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbUndoFiler.h"
#include "KvDbXrecord.h"
#include "KvGiClasses.h"
#include "KvResBuf.h"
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

constexpr int kChanges = 100000;

void BM_RecordAndUndoHeaderChanges(benchmark::State& state) {
  KvSmartPtr<KvDbDatabase> db = newDatabase();
  for (auto _ : state) {
    db->startUndoStep();
    for (int i = 0; i < kChanges; ++i)
      db->assignFACETRES((i & 1) ? 0.75 : 0.5);
    db->undo();
  }
  state.SetItemsProcessed(state.iterations() * kChanges);
}
BENCHMARK(BM_RecordAndUndoHeaderChanges)->Unit(benchmark::kMillisecond);

void BM_RecordAndUndoWholeObjects(benchmark::State& state) {
  KvSmartPtr<KvDbDatabase> db = newDatabase();
  KvSmartPtr<KvDbXrecord> x = KvDbXrecord::createInstance();
  x->storeResBufChain(KvResBuf::createWithInt16(70, 1).get());
  const KvDbObjectId id = db->addObject(x.get(), KvDbObjectId());
  x = nullptr;
  for (auto _ : state) {
    KvSmartPtr<KvDbUndoFiler> filer = KvDbUndoFiler::create(db.get());
    filer->startUndoStep(0);
    {
      KvSmartPtr<KvDbObject> open = id.open(KvDb::openForWriting);
      for (int i = 0; i < kChanges; ++i)
        filer->writeObjectRecord(open.get(), true);
    }
    filer->undoToMark(0);
  }
  state.SetItemsProcessed(state.iterations() * kChanges);
}
BENCHMARK(BM_RecordAndUndoWholeObjects)->Unit(benchmark::kMillisecond);

}  // namespace

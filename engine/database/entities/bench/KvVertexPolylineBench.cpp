// The cost per vertex of loading a POLYLINE with its VERTEX and SEQEND records from ASCII DXF
// (every vertex a resident entity appended to the polyline's list) and of writing it back.
#include <benchmark/benchmark.h>

#include <string>

#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDxfFilerClasses.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbObjectsModule.h"
#include "KvGiClasses.h"
#include "KvGiModule.h"
#include "KvMemoryStream.h"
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
      {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
      {nullptr, nullptr},
  };
  static const bool started = [] {
    kvgiInstallClassRegistration();
    kvrxSetStaticModuleTable(kModules);
    if (!kvrxStartRuntime(&services)) return false;
    kvrxLoadModuleByName(KvString(kvdbObjectsModuleName));
    kvrxLoadModuleByName(KvString(kvdbEntitiesModuleName));
    kvdbRegisterDxfFilerClasses();
    return true;
  }();
  return started;
}

std::string polylineText(int64_t vertices) {
  std::string text = "0\nPOLYLINE\n8\n0\n66\n1\n10\n0\n20\n0\n30\n0\n70\n1\n";
  for (int64_t i = 0; i < vertices; ++i)
    text += "0\nVERTEX\n8\n0\n10\n" + std::to_string(i) + ".25\n20\n" + std::to_string(i % 97) +
            ".5\n30\n0\n42\n0.25\n";
  return text + "0\nSEQEND\n8\n0\n0\nEOF\n";
}

KvSmartPtr<KvDbObject> load(KvDbDatabase* database, const std::string& text) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  stream->writeBytes(text.data(), uint32_t(text.size()));
  stream->moveTo(0, KvStreamBuf::kBegin);
  const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
  loader->setStream(stream.get());
  loader->attachDatabase(database, nullptr);
  loader->setVersion(KvDb::kDwgAC1009, 0);
  const KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
  filer->setController(loader.get());
  return loader->loadDxfObject(*filer);
}

void BM_LoadPolylineVertices(benchmark::State& state) {
  if (!startEngine()) {
    state.SkipWithError("the engine did not start");
    return;
  }
  const std::string text = polylineText(state.range(0));
  for (auto _ : state) {
    const KvSmartPtr<KvDbDatabase> database =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    benchmark::DoNotOptimize(load(database.get(), text).get());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadPolylineVertices)->Arg(1000)->Arg(20000);

void BM_WritePolylineVertices(benchmark::State& state) {
  if (!startEngine()) {
    state.SkipWithError("the engine did not start");
    return;
  }
  const KvSmartPtr<KvDbDatabase> database =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  const KvDbObjectId id =
      KvDbObjectImpl::of(load(database.get(), polylineText(state.range(0))).get())->id_;
  for (auto _ : state) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(1 << 20);
    const KvSmartPtr<KvDbDxfWriter> writer = KvDbDxfWriter::createInstance();
    writer->setStream(stream.get());
    writer->attachDatabase(database.get(), nullptr);
    writer->setVersion(KvDb::kDwgAC1032, 0);
    const KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
    filer->setController(writer.get());
    id.openOrThrow()->writeDxf(*filer);
    benchmark::DoNotOptimize(stream->size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WritePolylineVertices)->Arg(1000)->Arg(20000);

}  // namespace

// Writing and reading the TABLES section of a drawing with 7,700 layers (about 200,000 lines of
// ASCII DXF), and the HEADER section of a new drawing (every variable of the newest version,
// about 1,100 lines), through the DXF writer and loader, in memory. The header is read once per
// file; its figures show what walking the variable table and finding each name in it cost beside
// the filer's own work.

#include <benchmark/benchmark.h>

#include <string>

#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDxfFilerClasses.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTables.h"
#include "KvGiModule.h"
#include "KvMemoryStream.h"
#include "KvQuietSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace {

constexpr int kLayers = 7700;

const KvRxStaticModuleRecord kModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {nullptr, nullptr},
};

void startOnce() {
  static KvQuietSystemServices services;
  static const bool started = [] {
    kvrxSetStaticModuleTable(kModules);
    const bool ok = kvrxStartRuntime(&services);
    if (!ok || !kvrxLoadModuleByName(KvString(kvdbCoreModuleName))) abort();
    kvdbRegisterDxfFilerClasses();
    return ok;
  }();
  (void)started;
}

KvSmartPtr<KvDbDatabase> drawing() {
  startOnce();
  KvSmartPtr<KvDbDatabase> db =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  // The layer table alone: the other default contents need modules beyond the core.
  const KvSmartPtr<KvDbSymbolTable> layers(KvDbLayerTable::createInstance().get());
  db->databaseImpl()->header_.ids.layerTable = db->addObject(layers.get());
  for (int i = 0; i < kLayers; ++i) {
    const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::createInstance();
    layer->putName(KvString(("Layer " + std::to_string(i)).c_str(), kvCodePageUtf8));
    layers->addRecord(layer.get());
  }
  db->databaseImpl()->fileVersion_ = KvDb::kDwgAC1032;
  return db;
}

std::string writeTables(KvDbDatabase* db) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(1 << 24);
  const KvSmartPtr<KvDbDxfWriter> writer = KvDbDxfWriter::createInstance();
  writer->setStream(stream.get());
  writer->startSave(db);
  const KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
  writer->setFiler(filer.get());
  writer->writeTablesSection();
  filer->writeTagString(0, KvString(u"EOF"));
  std::string bytes(size_t(stream->size()), '\0');
  stream->moveTo(0, KvStreamBuf::kBegin);
  stream->readBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

int64_t lineCount(const std::string& bytes) {
  int64_t lines = 0;
  for (char c : bytes)
    lines += c == '\n';
  return lines;
}

void BM_WriteTablesSection(benchmark::State& state) {
  const KvSmartPtr<KvDbDatabase> db = drawing();
  int64_t lines = 0;
  for (auto _ : state) {
    const std::string bytes = writeTables(db.get());
    lines = lineCount(bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["lines"] = double(lines);
  state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_WriteTablesSection)->Unit(benchmark::kMillisecond);

void BM_ReadTablesSection(benchmark::State& state) {
  const KvSmartPtr<KvDbDatabase> source = drawing();
  const std::string bytes = writeTables(source.get());
  for (auto _ : state) {
    state.PauseTiming();
    const KvSmartPtr<KvDbDatabase> db =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(1 << 24);
    stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(db.get(), nullptr);
    loader->setVersion(KvDb::kDwgAC1032, 0);
    loader->setFiler(KvDbAsciiDxfFilerImpl::createInstance().get());
    state.ResumeTiming();
    KvString name;
    loader->nextSection(name);
    loader->readTablesSection();
    benchmark::DoNotOptimize(db->layerTableId());
  }
  state.counters["lines"] = double(lineCount(bytes));
  state.SetItemsProcessed(state.iterations() * lineCount(bytes));
}
BENCHMARK(BM_ReadTablesSection)->Unit(benchmark::kMillisecond);

KvSmartPtr<KvDbDatabase> emptyDrawing() {
  startOnce();
  KvSmartPtr<KvDbDatabase> db =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  db->databaseImpl()->fileVersion_ = KvDb::kDwgAC1032;
  return db;
}

std::string writeHeader(KvDbDatabase* db) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(1 << 16);
  const KvSmartPtr<KvDbDxfWriter> writer = KvDbDxfWriter::createInstance();
  writer->setStream(stream.get());
  writer->startSave(db);
  const KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
  writer->setFiler(filer.get());
  writer->writeHeaderSection();
  filer->writeTagString(0, KvString(u"EOF"));
  std::string bytes(size_t(stream->size()), '\0');
  stream->moveTo(0, KvStreamBuf::kBegin);
  stream->readBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

void BM_WriteHeaderSection(benchmark::State& state) {
  const KvSmartPtr<KvDbDatabase> db = emptyDrawing();
  int64_t lines = 0;
  for (auto _ : state) {
    const std::string bytes = writeHeader(db.get());
    lines = lineCount(bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["lines"] = double(lines);
  state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_WriteHeaderSection)->Unit(benchmark::kMicrosecond);

void BM_ReadHeaderSection(benchmark::State& state) {
  const std::string bytes = writeHeader(emptyDrawing().get());
  for (auto _ : state) {
    state.PauseTiming();
    const KvSmartPtr<KvDbDatabase> db = emptyDrawing();
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(1 << 16);
    stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(db.get(), nullptr);
    loader->setVersion(KvDb::kDwgAC1032, 0);
    loader->setFiler(KvDbAsciiDxfFilerImpl::createInstance().get());
    // As in a whole read: what the header brings is no change the drawing reacts to.
    db->databaseImpl()->isLoadingFlag_ = true;
    state.ResumeTiming();
    KvString name;
    loader->nextSection(name);
    loader->readHeaderSection();
    benchmark::DoNotOptimize(db->databaseImpl()->header_.vars.LTSCALE);
  }
  state.counters["lines"] = double(lineCount(bytes));
  state.SetItemsProcessed(state.iterations() * lineCount(bytes));
}
BENCHMARK(BM_ReadHeaderSection)->Unit(benchmark::kMicrosecond);

}  // namespace

// The creator reading the largest solid of the development drawings through readAcisBodies: one
// modeller per body of the SAB stream, milliseconds per read. The solid is the SAB file named by
// KV_ACIS_BENCH_SAB, which the corpus test of the solids' conversion writes when
// KV_ACIS_LARGEST_SOLID names it (the drawings stay beside the project, never in it); without it
// the benchmark is skipped. A stream of three built boxes is read as well, so that the figure for
// several bodies has one to go by.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KvAcisFixtures.h"
#include "KvDbCoreModule.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbObjectsModule.h"
#include "KvGiModule.h"
#include "KvMemoryStream.h"
#include "KvModelerGeometry.h"
#include "KvModelerGeometryModule.h"
#include "KvQuietSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvRxServices.h"

namespace {

// The runtime with the modeller module, started once for the whole benchmark process.
KvModelerGeometryCreator* creator() {
  static KvQuietSystemServices services;
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kKvGiModuleName, kvgiModuleEntry},
      {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
      {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
      {kvModelerGeometryModuleName, kvModelerGeometryModuleEntry},
      {nullptr, nullptr},
  };
  static KvSmartPtr<KvModelerGeometryCreator> made = []() -> KvSmartPtr<KvModelerGeometryCreator> {
    kvrxSetStaticModuleTable(kModules);
    if (!kvrxStartRuntime(&services)) return {};
    if (!kvrxLoadModuleByName(KvString(kvModelerGeometryModuleName))) return {};
    const KvSmartPtr<KvRxClass> c = kvrxFindService<KvRxClass>(kvModelerGeometryCreatorService);
    if (!c) return {};
    return KvSmartPtr<KvModelerGeometryCreator>(
        dynamic_cast<KvModelerGeometryCreator*>(c->newInstance().get()));
  }();
  return made.get();
}

std::string largestSolid() {
  const char* path = std::getenv("KV_ACIS_BENCH_SAB");
  if (!path) return {};
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void readBodies(benchmark::State& state, const std::string& bytes, size_t bodies) {
  KvModelerGeometryCreator* service = creator();
  if (!service || bytes.empty()) {
    state.SkipWithError("no creator or no data (KV_ACIS_BENCH_SAB)");
    return;
  }
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(1 << 16);
  stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
  for (auto _ : state) {
    stream->toStart();
    std::vector<KvModelerGeometryPtr> read;
    service->readAcisBodies(read, stream.get(), nullptr, true, false, 0);
    if (read.size() != bodies) {
      state.SkipWithError("the stream did not read as expected");
      return;
    }
    benchmark::DoNotOptimize(read.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void readLargestCorpusSolid(benchmark::State& state) {
  static const std::string bytes = largestSolid();
  readBodies(state, bytes, size_t(state.range(0)));
}

void readThreeBoxes(benchmark::State& state) {
  static const std::string bytes =
      kvacisfixtures::boxesSat(1) + kvacisfixtures::boxesSat(1) + kvacisfixtures::boxesSat(1);
  readBodies(state, bytes, 3);
}

}  // namespace

BENCHMARK(readLargestCorpusSolid)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(readThreeBoxes)->Unit(benchmark::kMicrosecond);

// The curve pair intersector on the largest drawing of the development corpus: in every block
// (model space, the paper spaces and the block definitions) the pairs of curve entities whose
// boxes overlap, found through the box-pair tree, intersected through their geometry curves.
// Reports pairs per second. The corpus is looked for in KV_CORPUS_DEV, else in
// ../shared/corpus-dev from the working folder (the project's root); without it the benchmark
// is skipped.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "KvAppBenchSupport.h"
#include "KvArray.h"
#include "KvCorpusCurves.h"
#include "KvError.h"
#include "KvGeBoxTree.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeExtents3d.h"

namespace {

struct BlockCurves {
  std::vector<std::unique_ptr<KvGeCurve3d>> curves;
  std::vector<KvGeRange> ranges;
  KvArray<KvGeExtents3d> boxes;
};

struct CorpusDrawing {
  std::string name;
  std::vector<BlockCurves> blocks;
};

std::filesystem::path corpusFolder() {
  const char* given = std::getenv("KV_CORPUS_DEV");
  if (given && *given) return given;
  return std::filesystem::path("..") / "shared" / "corpus-dev";
}

// The largest file of the corpus's dwg and dxf folders; empty without the corpus.
std::filesystem::path largestDrawing() {
  std::filesystem::path largest;
  std::uintmax_t size = 0;
  for (const char* folder : {"dwg", "dxf"}) {
    const std::filesystem::path dir = corpusFolder() / folder;
    std::error_code error;
    if (!std::filesystem::is_directory(dir, error)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
      if (!entry.is_regular_file(error)) continue;
      const std::uintmax_t bytes = entry.file_size(error);
      if (!error && bytes > size) {
        size = bytes;
        largest = entry.path();
      }
    }
  }
  return largest;
}

bool farAway(const KvGePoint3d& p) {
  return !(std::fabs(p.x) < 1e12 && std::fabs(p.y) < 1e12 && std::fabs(p.z) < 1e12);
}

// The bounded curves of every block with their boxes, read once for the process.
const CorpusDrawing* corpusDrawing() {
  static const std::unique_ptr<CorpusDrawing> drawing = []() -> std::unique_ptr<CorpusDrawing> {
    const std::filesystem::path path = largestDrawing();
    if (path.empty()) return nullptr;
    KvSmartPtr<KvDbDatabase> database;
    try {
      database = kvBenchEngine().readDrawing(path.string());
    } catch (const KvError&) {
      return nullptr;
    }
    if (!database) return nullptr;
    auto result = std::make_unique<CorpusDrawing>();
    result->name = path.filename().string();
    forEachBlock(database.get(), [&](KvDbBlockTableRecord* block) {
      BlockCurves curves;
      for (KvDbObjectId id = block->nextEntityId(KvDbObjectId()); !id.isNull();
           id = block->nextEntityId(id)) {
        std::string kind;
        std::unique_ptr<KvGeCurve3d> curve;
        try {
          const KvSmartPtr<KvDbEntity> entity = KvDbEntity::cast(id.openOrThrow().get());
          curve = corpusGeometryCurve(entity.get(), kind);
        } catch (const KvError&) {
          continue;
        }
        if (!curve) continue;
        KvGeParamInterval interval;
        curve->getInterval(interval);
        if (!interval.isBounded()) continue;
        const KvGeExtents3d box = curve->calcExtents();
        if (!box.isValidExtents() || farAway(box.minPoint) || farAway(box.maxPoint)) continue;
        curves.ranges.push_back({interval.lowerBound, interval.upperBound});
        curves.boxes.append(box);
        curves.curves.push_back(std::move(curve));
      }
      if (curves.curves.size() > 1) result->blocks.push_back(std::move(curves));
    });
    return result;
  }();
  return drawing.get();
}

void BM_CurvePairsOfLargestCorpusDrawing(benchmark::State& state) {
  const CorpusDrawing* drawing = corpusDrawing();
  if (!drawing) {
    state.SkipWithError("no development corpus");
    return;
  }
  int64_t pairs = 0;
  int64_t undecided = 0;
  int64_t results = 0;
  for (auto _ : state) {
    for (const BlockCurves& block : drawing->blocks) {
      KvArray<KvGeBoxPair> found;
      if (!kvgeFindOverlappingBoxPairs(block.boxes, block.boxes, found, 0.0)) continue;
      for (const KvGeBoxPair& pair : found) {
        if (!(pair.first < pair.second)) continue;
        const KvGeExtents3d& a = block.boxes[pair.first];
        const KvGeExtents3d& b = block.boxes[pair.second];
        const double scale = std::max({1.0, std::fabs(a.minPoint.x), std::fabs(a.maxPoint.x),
                                       std::fabs(a.minPoint.y), std::fabs(a.maxPoint.y),
                                       std::fabs(b.minPoint.x), std::fabs(b.maxPoint.x),
                                       std::fabs(b.minPoint.y), std::fabs(b.maxPoint.y)});
        const double tol = std::max(1e-10, 1e-11 * scale);
        KvGeCurvePairIntersector intersector;
        intersector.setCurve(0, block.curves[pair.first].get(), block.ranges[pair.first], true);
        intersector.setCurve(1, block.curves[pair.second].get(), block.ranges[pair.second], true);
        intersector.setTolerance(KvGeTolerance{tol, tol});
        if (intersector.run())
          results += intersector.results().length();
        else
          ++undecided;
        ++pairs;
      }
    }
  }
  state.SetLabel(drawing->name);
  state.counters["pairs"] = benchmark::Counter(double(pairs), benchmark::Counter::kIsRate);
  state.counters["pairsPerRun"] =
      benchmark::Counter(double(pairs), benchmark::Counter::kAvgIterations);
  state.counters["undecided"] =
      benchmark::Counter(double(undecided), benchmark::Counter::kAvgIterations);
  state.counters["results"] =
      benchmark::Counter(double(results), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CurvePairsOfLargestCorpusDrawing)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

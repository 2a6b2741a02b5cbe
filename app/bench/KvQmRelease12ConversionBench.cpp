// Conversions through qm to Release 12 of the drawings whose down-conversion made the slow paths:
// a MESH of a grid of quadrilaterals smoothed once (its polyface meshes of four times the faces),
// a solid HATCH of a square of small four-sided islands (the tessellator's face with that many
// holes), and a REGION of one square face with as many small triangular holes (drawn geometry in
// Release 12, and kept as a region in DXF 2018). The drawings are made by the engine and saved as DWG 2018 files in a folder of the
// benchmark's own; wall time is the benchmark's time, the counter is the child's CPU time. (The
// child's peak resident memory is not told: the kernel counts in it this process's own, which
// holds the drawings, at the spawn.)
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "AcisBrepBuilderVZ.h"
#include "KvAppBenchSupport.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbHatch.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbRegion.h"
#include "KvDbSubDMesh.h"
#include "KvGeLine3d.h"
#include "KvGePlane.h"
#include "KvModelerGeometry.h"
#include "KvModelerGeometryOnDemand.h"
#include "KvQmRun.h"

namespace {

namespace fs = std::filesystem;

// The folder the drawings are saved in, removed at the end of the process.
struct Folder {
  fs::path path;
  Folder() {
    char name[] = "/tmp/kv-qm-r12-XXXXXX";
    if (mkdtemp(name)) path = name;
  }
  ~Folder() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }
};

Folder& folder() {
  static Folder made;
  return made;
}

// The drawing saved as a DWG 2018 file named name; the empty path when it cannot be written.
fs::path savedAs(KvDbDatabase* database, const std::string& name) {
  if (folder().path.empty()) return {};
  const KvSmartPtr<KvMemoryStream> dwg = kvBenchSavedDwg(database, KvDb::kDwgAC1032);
  std::vector<char> bytes(size_t(dwg->size()));
  dwg->moveTo(0, KvStreamBuf::kBegin);
  dwg->readBytes(bytes.data(), uint32_t(bytes.size()));
  const fs::path file = folder().path / name;
  std::FILE* out = std::fopen(file.c_str(), "wb");
  const bool written = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if ((out && std::fclose(out) != 0) || !written) return {};
  return file;
}

KvSmartPtr<KvDbBlockTableRecord> modelSpaceOf(KvDbDatabase& drawing) {
  return KvDbBlockTableRecord::query(
      drawing.modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
}

// A grid of side x side quadrilaterals over a gentle wave, smoothed once.
fs::path meshDrawing(int32_t side) {
  static std::map<int32_t, fs::path> made;
  fs::path& file = made[side];
  if (!file.empty()) return file;
  const KvSmartPtr<KvDbDatabase> drawing = kvBenchDrawingOf(kvBenchDrawingText(0));
  KvArray<KvGePoint3d> vertices;
  KvArray<int32_t> faces;
  for (int32_t r = 0; r <= side; ++r)
    for (int32_t c = 0; c <= side; ++c)
      vertices.append(KvGePoint3d(c, r, std::sin(c * 0.1) * std::cos(r * 0.1)));
  for (int32_t r = 0; r < side; ++r)
    for (int32_t c = 0; c < side; ++c) {
      const int32_t a = r * (side + 1) + c;
      for (const int32_t v : {4, a, a + 1, a + side + 2, a + side + 1})
        faces.append(v);
    }
  const KvSmartPtr<KvDbSubDMesh> mesh = KvDbSubDMesh::createInstance();
  if (mesh->putControlMesh(vertices, faces) != eOk || mesh->putSubdivisionLevel(1) != eOk)
    return {};
  modelSpaceOf(*drawing)->addEntity(mesh.get());
  file = savedAs(drawing.get(), "mesh-" + std::to_string(side) + ".dwg");
  return file;
}

// A solid hatch of a square outer loop round side x side islands, each a slightly skewed
// quadrilateral so that no two edges of neighbours are parallel.
fs::path hatchDrawing(int32_t side) {
  static std::map<int32_t, fs::path> made;
  fs::path& file = made[side];
  if (!file.empty()) return file;
  const KvSmartPtr<KvDbDatabase> drawing = kvBenchDrawingOf(kvBenchDrawingText(0));
  const KvSmartPtr<KvDbHatch> hatch = KvDbHatch::createInstance();
  hatch->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
  const double size = 10.0 * side + 10.0;
  const KvArray<double> noBulges;
  KvArray<KvGePoint2d> outer;
  for (const KvGePoint2d& p : {KvGePoint2d(0, 0), KvGePoint2d(size, 0), KvGePoint2d(size, size),
                               KvGePoint2d(0, size)})
    outer.append(p);
  hatch->appendPolylineLoop(KvDbHatchLoop::kExternal | KvDbHatchLoop::kPolyline,
                            outer, noBulges);
  for (int32_t i = 0; i < side; ++i)
    for (int32_t j = 0; j < side; ++j) {
      const double x = 10.0 * i + 10.0 + (j % 3) * 0.37, y = 10.0 * j + 10.0 + (i % 5) * 0.29;
      KvArray<KvGePoint2d> island;
      for (const KvGePoint2d& p : {KvGePoint2d(x, y), KvGePoint2d(x + 4, y + 0.5),
                                   KvGePoint2d(x + 4.5, y + 4), KvGePoint2d(x + 0.3, y + 4.2)})
        island.append(p);
      hatch->appendPolylineLoop(KvDbHatchLoop::kPolyline, island, noBulges);
    }
  modelSpaceOf(*drawing)->addEntity(hatch.get());
  file = savedAs(drawing.get(), "hatch-" + std::to_string(side) + ".dwg");
  return file;
}

// A region of one square face of side x side small triangular holes, built through the modeller's
// builder as a program would describe it.
fs::path regionDrawing(int32_t side) {
  static std::map<int32_t, fs::path> made;
  fs::path& file = made[side];
  if (!file.empty()) return file;
  const KvSmartPtr<KvDbDatabase> drawing = kvBenchDrawingOf(kvBenchDrawingText(0));
  const KvSmartPtr<KvModelerGeometryCreator> creator = kvdbGetModelerGeometryCreator();
  AcisBrepBuilderVZ* raw = nullptr;
  if (creator.isNull() || creator->createBrepBuilder(raw, 0) != eOk || !raw) return {};
  const std::unique_ptr<AcisBrepBuilderVZ> builder(raw);
  // The geometry lives until the build has run.
  std::vector<std::unique_ptr<KvGeLineSeg3d>> lines;
  const KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  const KvBrepBuilderId face =
      builder->addFace(&plane, false, builder->addShell(builder->addComplex()));
  // A closed loop through the points in their order, each side a line.
  const auto addLoop = [&](const std::vector<KvGePoint3d>& points) {
    const KvBrepBuilderId loop = builder->addLoop(face);
    std::vector<KvBrepBuilderId> vertices;
    for (const KvGePoint3d& p : points) vertices.push_back(builder->addVertex(p));
    for (size_t i = 0; i < points.size(); ++i) {
      const size_t j = (i + 1) % points.size();
      lines.push_back(std::make_unique<KvGeLineSeg3d>(points[i], points[j]));
      builder->addCoedge(loop, builder->addEdge(lines.back().get(), vertices[i], vertices[j]),
                         false, nullptr);
    }
  };
  const double size = 10.0 * side + 10.0;
  addLoop({KvGePoint3d(0, 0, 0), KvGePoint3d(size, 0, 0), KvGePoint3d(size, size, 0),
           KvGePoint3d(0, size, 0)});
  for (int32_t i = 0; i < side; ++i)
    for (int32_t j = 0; j < side; ++j) {
      const double x = 10.0 * i + 10.0, y = 10.0 * j + 10.0;
      // Clockwise: the face lies to the left of each side.
      addLoop({KvGePoint3d(x, y, 0), KvGePoint3d(x + 1, y + 4, 0), KvGePoint3d(x + 4, y + 1, 0)});
    }
  const KvRxObjectPtr result = builder->build();
  const KvModelerGeometryPtr geometry(dynamic_cast<KvModelerGeometry*>(result.get()));
  if (geometry.isNull()) return {};
  const KvSmartPtr<KvDbRegion> region = KvDbRegion::createInstance();
  KvDbModelerGeometryImpl::of(region.get())->attachModeler(geometry);
  modelSpaceOf(*drawing)->addEntity(region.get());
  file = savedAs(drawing.get(), "region-" + std::to_string(side) + ".dwg");
  return file;
}

void convertTo(benchmark::State& state, const fs::path& drawing, const char* version) {
  if (drawing.empty()) {
    state.SkipWithError("the drawing could not be made");
    return;
  }
  const std::string output = (folder().path / "out.dxf").string();
  double cpuSeconds = 0;
  for (auto _ : state) {
    rusage usage{};
    if (runQm({"/InFile", drawing.string(), "/OutFile", output, "/OutVer", version, "/Hide"},
              &usage) != 0) {
      state.SkipWithError("qm failed");
      return;
    }
    cpuSeconds += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  state.counters["cpu_ms"] = benchmark::Counter(cpuSeconds * 1e3 / double(state.iterations()));
}

void convertToRelease12(benchmark::State& state, const fs::path& drawing) {
  convertTo(state, drawing, "acad12");
}

// Argument: the side of the grid; 316 is 100,000 quadrilaterals, 400,000 once smoothed.
void BM_QmSmoothedMeshToRelease12(benchmark::State& state) {
  const int32_t side = int32_t(state.range(0));
  convertToRelease12(state, meshDrawing(side));
  state.counters["faces"] = benchmark::Counter(double(side) * side);
}
BENCHMARK(BM_QmSmoothedMeshToRelease12)
    ->Arg(100)
    ->Arg(224)
    ->Arg(316)
    ->Arg(448)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Argument: the side of the square of islands; 100 is 10,000 islands.
void BM_QmHatchIslandsToRelease12(benchmark::State& state) {
  const int32_t side = int32_t(state.range(0));
  convertToRelease12(state, hatchDrawing(side));
  state.counters["islands"] = benchmark::Counter(double(side) * side);
}
BENCHMARK(BM_QmHatchIslandsToRelease12)
    ->Arg(32)
    ->Arg(71)
    ->Arg(100)
    ->Arg(141)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Argument: the side of the square of holes; 100 is 10,000 holes.
void BM_QmRegionHolesToRelease12(benchmark::State& state) {
  const int32_t side = int32_t(state.range(0));
  convertToRelease12(state, regionDrawing(side));
  state.counters["holes"] = benchmark::Counter(double(side) * side);
}
BENCHMARK(BM_QmRegionHolesToRelease12)
    ->Arg(32)
    ->Arg(71)
    ->Arg(100)
    ->Arg(141)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_QmRegionHolesToDxf2018(benchmark::State& state) {
  const int32_t side = int32_t(state.range(0));
  convertTo(state, regionDrawing(side), "acad2018");
  state.counters["holes"] = benchmark::Counter(double(side) * side);
}
BENCHMARK(BM_QmRegionHolesToDxf2018)
    ->Arg(32)
    ->Arg(71)
    ->Arg(100)
    ->Arg(141)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

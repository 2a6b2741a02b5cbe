// Shells and meshes carrying every kind of per-edge, per-face and per-vertex data: kept as
// metafile records and played back, and recorded into the record stream and replayed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "KvGiGeometryRecorder.h"
#include "KvGiMetafileRecords.h"
#include "KvGiRasterImage.h"

namespace {

KvGiObjectId shellRecordsId(size_t n) { return reinterpret_cast<KvGiObjectId>(uintptr_t(n) * 16); }

KvCmEntityColor shellRecordsRgb(uint8_t r, uint8_t g, uint8_t b) {
  KvCmEntityColor c;
  c.assignRgb(r, g, b);
  return c;
}

constexpr int kShellRecordsCount = 10000;
constexpr int kShellGrid = 8;  // a grid of 8 x 8 vertices: 49 quad faces

// One shell of quads over a grid, and the same grid as a mesh, with all their attributes.
struct ShellRecordsSample {
  std::vector<KvGePoint3d> vertices;
  std::vector<int32_t> faceList;
  std::vector<int16_t> edgeColors, faceColors;
  std::vector<KvCmEntityColor> edgeTrueColors, faceTrueColors, vertexColors;
  std::vector<KvGiObjectId> edgeLayers, edgeLinetypes, faceLayers, faceMaterials;
  std::vector<intptr_t> edgeMarkers, faceMarkers;
  std::vector<uint8_t> edgeVisibility, faceVisibility;
  std::vector<KvGeVector3d> faceNormals, vertexNormals;
  std::vector<KvGiMapper> faceMappers;
  std::vector<KvCmTransparency> faceTransparencies;
  std::vector<KvGePoint3d> mappingCoords;
  KvGiEdgeData edges;
  KvGiFaceData faces;
  KvGiVertexData vertexData;

  ShellRecordsSample() {
    const int n = kShellGrid;
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c)
        vertices.emplace_back(c, r, 0.1 * (r ^ c));
    for (int r = 0; r + 1 < n; ++r)
      for (int c = 0; c + 1 < n; ++c) {
        const int32_t e = r * n + c;
        faceList.insert(faceList.end(), {4, e, e + 1, e + n + 1, e + n});
      }
    // The mesh of the grid has more edges than the shell: size the edge arrays for both.
    const size_t edgeCount = size_t(2 * n * (n - 1)) + size_t(4 * (n - 1) * (n - 1));
    const size_t faceCount = size_t((n - 1) * (n - 1));
    for (size_t i = 0; i < edgeCount; ++i) {
      edgeColors.push_back(int16_t(i % 255));
      edgeTrueColors.push_back(shellRecordsRgb(uint8_t(i), 20, 30));
      edgeLayers.push_back(shellRecordsId(i % 3 + 1));
      edgeLinetypes.push_back(shellRecordsId(i % 5 + 1));
      edgeMarkers.push_back(intptr_t(i + 1));
      edgeVisibility.push_back(uint8_t(i % 3));
    }
    for (size_t i = 0; i < faceCount; ++i) {
      faceColors.push_back(int16_t(i % 7 + 1));
      faceTrueColors.push_back(shellRecordsRgb(10, uint8_t(i), 30));
      faceLayers.push_back(shellRecordsId(i % 2 + 1));
      faceMarkers.push_back(intptr_t(100 + i));
      faceVisibility.push_back(uint8_t(i % 4 != 0));
      faceNormals.emplace_back(0, 0, 1);
      faceMaterials.push_back(shellRecordsId(i % 4 + 1));
      KvGiMapper mapper;
      mapper.projection = int32_t(i % 4 + 1);
      faceMappers.push_back(mapper);
      faceTransparencies.emplace_back(0x02000000u | uint32_t(i % 256));
    }
    for (size_t i = 0; i < vertices.size(); ++i) {
      vertexNormals.emplace_back(0, 0, 1);
      vertexColors.push_back(shellRecordsRgb(1, 2, uint8_t(i)));
      mappingCoords.emplace_back(vertices[i].x, vertices[i].y, 0);
    }
    edges.setColors(edgeColors.data());
    edges.setTrueColors(edgeTrueColors.data());
    edges.setLayers(edgeLayers.data());
    edges.setLinetypes(edgeLinetypes.data());
    edges.setSelectionMarkers(edgeMarkers.data());
    edges.setVisibility(edgeVisibility.data());
    faces.colors = faceColors.data();
    faces.trueColors = faceTrueColors.data();
    faces.layers = faceLayers.data();
    faces.selectionMarkers = faceMarkers.data();
    faces.visibility = faceVisibility.data();
    faces.normals = faceNormals.data();
    faces.materials = faceMaterials.data();
    faces.mappers = faceMappers.data();
    faces.transparencies = faceTransparencies.data();
    vertexData.normals = vertexNormals.data();
    vertexData.orientation = 1;
    vertexData.trueColors = vertexColors.data();
    vertexData.mappingCoords = mappingCoords.data();
  }
};

void BM_ShellRecordsKeep(benchmark::State& state) {
  const ShellRecordsSample s;
  for (auto _ : state) {
    std::vector<std::unique_ptr<CBaseRecord>> records;
    records.reserve(kShellRecordsCount);
    for (int i = 0; i < kShellRecordsCount; i += 2) {
      records.push_back(std::make_unique<RecShell>(int32_t(s.vertices.size()), s.vertices.data(),
                                                   int32_t(s.faceList.size()), s.faceList.data(),
                                                   &s.edges, &s.faces, &s.vertexData));
      records.push_back(std::make_unique<RecMesh>(kShellGrid, kShellGrid, s.vertices.data(),
                                                  &s.edges, &s.faces, &s.vertexData));
    }
    benchmark::DoNotOptimize(records.data());
  }
  state.counters["records_per_s"] = benchmark::Counter(
      double(kShellRecordsCount) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ShellRecordsKeep)->Unit(benchmark::kMillisecond);

void BM_ShellRecordsPlay(benchmark::State& state) {
  const ShellRecordsSample s;
  std::vector<std::unique_ptr<CBaseRecord>> records;
  for (int i = 0; i < kShellRecordsCount; i += 2) {
    records.push_back(std::make_unique<RecShell>(int32_t(s.vertices.size()), s.vertices.data(),
                                                 int32_t(s.faceList.size()), s.faceList.data(),
                                                 &s.edges, &s.faces, &s.vertexData));
    records.push_back(std::make_unique<RecMesh>(kShellGrid, kShellGrid, s.vertices.data(), &s.edges,
                                                &s.faces, &s.vertexData));
  }
  KvGiEmptyGeometry sink;
  for (auto _ : state)
    for (const auto& r : records)
      r->play(sink, nullptr);
  state.counters["records_per_s"] = benchmark::Counter(
      double(kShellRecordsCount) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ShellRecordsPlay)->Unit(benchmark::kMillisecond);

void BM_ShellRecordsStreamReplay(benchmark::State& state) {
  const ShellRecordsSample s;
  KvGiGeometryRecorder recorder;
  for (int i = 0; i < kShellRecordsCount; i += 2) {
    recorder.shellProc(int32_t(s.vertices.size()), s.vertices.data(), int32_t(s.faceList.size()),
                       s.faceList.data(), &s.edges, &s.faces, &s.vertexData);
    recorder.meshProc(kShellGrid, kShellGrid, s.vertices.data(), &s.edges, &s.faces, &s.vertexData);
  }
  const auto end = uint32_t(recorder.size());
  KvGiEmptyGeometry sink;
  for (auto _ : state) {
    recorder.toStart();
    KvGiGeometryRecorderReader reader(&recorder, &sink);
    benchmark::DoNotOptimize(reader.replay(end));
  }
  state.counters["records_per_s"] = benchmark::Counter(
      double(kShellRecordsCount) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ShellRecordsStreamReplay)->Unit(benchmark::kMillisecond);

}  // namespace

// A body of 1,000 planar quadrilateral faces (a 25 x 40 grid on a wavy sheet) made record by
// record through the build context: every corner asked for once per face that uses it, so the
// coincident-vertex search finds most of them again; bodies per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "AcisBuildContext.h"
#include "AcisFile.h"
#include "AcisTopologyBuilder.h"
#include "KvGeLine3d.h"
#include "KvGePoint3d.h"

namespace {

constexpr int kColumns = 25, kRows = 40;

KvGePoint3d gridPoint(int i, int j) {
  return KvGePoint3d(i, j, 0.25 * std::sin(0.3 * i) * std::cos(0.2 * j));
}

std::unique_ptr<ACIS::File> buildGridBody() {
  ACIS::AcisBuildContext context;
  ACIS::File& file = context.document();
  std::map<std::pair<ACIS::TableRecord*, ACIS::TableRecord*>, ACIS::TableRecord*> edges;
  std::vector<ACIS::TableRecord*> faces;
  for (int i = 0; i < kColumns; ++i)
    for (int j = 0; j < kRows; ++j) {
      const KvGePoint3d corners[4] = {gridPoint(i, j), gridPoint(i + 1, j), gridPoint(i + 1, j + 1),
                                      gridPoint(i, j + 1)};
      ACIS::TableRecord* vertices[4];
      for (int k = 0; k < 4; ++k)
        vertices[k] = context.findOrCreateVertex(corners[k], 0);
      std::vector<ACIS::TableRecord*> coedges;
      for (int k = 0; k < 4; ++k) {
        ACIS::TableRecord* s = vertices[k];
        ACIS::TableRecord* e = vertices[(k + 1) % 4];
        const auto back = edges.find({e, s});
        if (back != edges.end()) {
          coedges.push_back(context.makeCoedge(*back->second, nullptr, nullptr, false, false));
          continue;
        }
        const KvGeLineSeg3d segment(corners[k], corners[(k + 1) % 4]);
        KvResult status = eOk;
        bool tolerant = false;
        ACIS::TableRecord* curve =
            context.makeEdgeCurve(segment, nullptr, nullptr, nullptr, nullptr, 0, status);
        ACIS::TableRecord* edge =
            context.makeEdge(segment, curve, s, e, false, 0, status, tolerant);
        edges[{s, e}] = edge;
        coedges.push_back(context.makeCoedge(*edge, nullptr, nullptr, true, false));
      }
      ACIS::TableRecord* plane = ACIS::makeRecord(file, "plane-surface");
      plane->field(2).numbers[2] = 1;
      plane->field(3).numbers[0] = 1;
      faces.push_back(ACIS::makeFace(file, ACIS::makeLoop(file, coedges), plane));
    }
  ACIS::TableRecord* body = ACIS::makeRecord(file, "body");
  ACIS::TableRecord* lump = ACIS::makeRecord(file, "lump");
  ACIS::TableRecord* shell = ACIS::makeRecord(file, "shell");
  shell->field(ACIS::field::kShellFace).ref.set(faces.front());
  ACIS::setFaceShell(*faces.front(), shell);
  for (size_t f = 1; f < faces.size(); ++f)
    ACIS::linkNextFace(*faces[f - 1], *faces[f]);
  shell->field(ACIS::field::kShellLump).ref.set(lump);
  lump->field(ACIS::field::kLumpShell).ref.set(shell);
  lump->field(ACIS::field::kLumpBody).ref.set(body);
  body->field(ACIS::field::kBodyLump).ref.set(lump);
  context.markNonManifoldVertices();
  return std::unique_ptr<ACIS::File>(context.takeDocument(true));
}

void buildThroughContext(benchmark::State& state) {
  size_t faces = 0;
  for (auto _ : state) {
    const std::unique_ptr<ACIS::File> file = buildGridBody();
    faces = file->faceIds().size();
    benchmark::DoNotOptimize(file.get());
  }
  state.counters["faces"] = double(faces);
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(buildThroughContext)->Unit(benchmark::kMillisecond);

}  // namespace

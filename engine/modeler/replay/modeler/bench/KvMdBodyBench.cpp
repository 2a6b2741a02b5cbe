// Bodies of 10,000 to 100,000 faces (a grid of unit boxes, one shell each, in one complex):
// building them through the topology factory, copying them, writing them into a replay
// document with its links completed, reading them back, and validating them. Faces per second
// should not fall as the body grows: every step is linear in its size.
#include <benchmark/benchmark.h>

#include <memory>

#include "KvFakeSystemServices.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePlane.h"
#include "KvJsonData.h"
#include "KvMdBodyStorage.h"
#include "KvMdBrepModelerModule.h"
#include "KvMdCheckingServices.h"
#include "KvMdDeserializer.h"
#include "KvMdOptionRecords.h"
#include "KvMdSerializer.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyCopier.h"
#include "KvMdTopologyFactory.h"
#include "KvMdTopologyValidator.h"
#include "KvRxRuntime.h"

namespace {

constexpr int kBoxFaces = 6;

void startRuntimeOnce() {
  static const bool started = [] {
    static KvFakeSystemServices services;
    kvrxStartRuntime(&services);
    kvmdLoadBrepModelerModule();
    kvmdInstallCheckingServices();
    return true;
  }();
  (void)started;
}

// One unit box with its corner at (x, y, 0), as the shared fixture builds it, into the factory.
KvMdShell* addBox(KvMdTopologyFactory& factory, double x, double y) {
  KvMdVertex* corners[8];
  for (int i = 0; i < 8; ++i)
    corners[i] = factory.createVertex(
        KvGePoint3d(x + ((i & 1) ? 1.0 : 0.0), y + ((i & 2) ? 1.0 : 0.0), (i & 4) ? 1.0 : 0.0));
  static constexpr int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                       {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  kvmdtest::BoxEdgeBook book{factory, corners, {}};
  KvArray<KvMdFace*> faces;
  for (const auto& q : kFaces) {
    const KvGePoint3d& p0 = corners[q[0]]->point;
    const KvGeVector3d du = corners[q[1]]->point - p0;
    const KvGeVector3d dv = corners[q[3]]->point - p0;
    auto* plane = new KvGePlane(p0, du, dv);
    const KvGePoint2d uv[4] = {KvGePoint2d(0, 0), KvGePoint2d(1, 0), KvGePoint2d(1, 1),
                               KvGePoint2d(0, 1)};
    KvArray<KvMdCoedge*> loop;
    for (int k = 0; k < 4; ++k)
      loop.pushBack(book.coedge(q[k], q[(k + 1) % 4], uv[k], uv[(k + 1) % 4]));
    faces.pushBack(
        factory.createFace(plane, false, KvArray<KvMdLoop*>{factory.createLoop(loop)}, false));
  }
  return factory.createShell(faces);
}

std::unique_ptr<KvMdBody> makeBoxGrid(int64_t faces) {
  const int64_t boxes = faces / kBoxFaces;
  KvMdTopologyFactory factory;
  KvArray<KvMdShell*> shells;
  for (int64_t i = 0; i < boxes; ++i)
    shells.pushBack(addBox(factory, 2.0 * double(i % 128), 2.0 * double(i / 128)));
  return std::unique_ptr<KvMdBody>(factory.createBodyFromComplex(factory.createComplex(shells)));
}

void writeBody(KvJsonData::JFile& file, const KvMdBody& body) {
  KvJsonData::Writer writer(file);
  KvMdSerializer(writer).writeBody("body", body);
  writer.finishWriting();
}

void facesProcessed(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * (state.range(0) / kBoxFaces * kBoxFaces));
  state.SetLabel("faces");
}

void BM_BuildBoxGrid(benchmark::State& state) {
  startRuntimeOnce();
  for (auto _ : state) {
    std::unique_ptr<KvMdBody> body = makeBoxGrid(state.range(0));
    benchmark::DoNotOptimize(body.get());
  }
  facesProcessed(state);
}

void BM_CopyBoxGrid(benchmark::State& state) {
  startRuntimeOnce();
  const std::unique_ptr<KvMdBody> body = makeBoxGrid(state.range(0));
  for (auto _ : state) {
    std::unique_ptr<KvMdBody> copy(kvmdCopyBody(body.get(), false));
    benchmark::DoNotOptimize(copy.get());
  }
  facesProcessed(state);
}

void BM_WriteBoxGrid(benchmark::State& state) {
  startRuntimeOnce();
  const std::unique_ptr<KvMdBody> body = makeBoxGrid(state.range(0));
  for (auto _ : state) {
    KvJsonData::JFile file;
    writeBody(file, *body);
    benchmark::DoNotOptimize(file.root());
  }
  facesProcessed(state);
}

void BM_ReadBoxGrid(benchmark::State& state) {
  startRuntimeOnce();
  KvJsonData::JFile file;
  writeBody(file, *makeBoxGrid(state.range(0)));
  for (auto _ : state) {
    KvJsonData::Reader reader(file.root());
    std::unique_ptr<KvMdBody> body = KvMdDeserializer::readBody(reader, "body");
    reader.finishReading();
    if (body->storage->faces.length() != state.range(0) / kBoxFaces * kBoxFaces)
      state.SkipWithError("faces missing");
    benchmark::DoNotOptimize(body.get());
  }
  facesProcessed(state);
}

// Every family of the validator on the grid: its boxes are the complex's outer shells, so only
// the single-outer-shell rule is off; a finding would fail the run.
void BM_ValidateBoxGrid(benchmark::State& state) {
  startRuntimeOnce();
  const std::unique_ptr<KvMdBody> body = makeBoxGrid(state.range(0));
  KvMdValidatorOptions options;
  options.checkSingleOuterShell = false;
  for (auto _ : state) {
    KvMdTopologyValidator validator(body.get(), options);
    if (!validator.run()) state.SkipWithError("the grid does not validate");
  }
  facesProcessed(state);
}

BENCHMARK(BM_BuildBoxGrid)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyBoxGrid)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBoxGrid)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBoxGrid)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValidateBoxGrid)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

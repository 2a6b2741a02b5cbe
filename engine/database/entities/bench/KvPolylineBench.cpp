// Lightweight polylines are the most common curve of real drawings, often with thousands of
// vertices: their DWG and DXF reading and the length and area walks are measured per vertex.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "../fuzz/KvEntitiesFuzzSupport.h"
#include "KvDbPolyline.h"

namespace {

KvDbPolylinePtr makePolyline(int32_t count) {
  KvDbPolylinePtr p = KvDbPolyline::createInstance();
  for (int32_t i = 0; i < count; ++i)
    p->insertVertex(uint32_t(i), KvGePoint2d(std::cos(i * 0.01) * 100, std::sin(i * 0.01) * 100),
                    i % 3 == 0 ? 0.2 : 0.0);
  p->putClosed(true);
  return p;
}

KvArray<uint8_t> dwgRecord(KvDbDatabase* database, const KvDbPolyline* p) {
  KvSmartPtr<KvFuzzFilerController> controller(new KvRxObjectImpl<KvFuzzFilerController>(),
                                               kvAdopt);
  controller->attachDatabase(database, nullptr);
  controller->setVersion(KvDb::kDwgAC1032, 0);
  KvStaticRxObject<KvDwgFileStream> out;
  out.setController(controller.get());
  KvArray<uint8_t> bytes;
  out.attachForWrite(bytes);
  p->writeDwgFields(out);
  out.finishWrite();
  return bytes;
}

void BM_PolylineDwgRead(benchmark::State& state) {
  KvDbDatabase* database = kvFuzzDrawing<true>();
  const KvArray<uint8_t> bytes = dwgRecord(database, makePolyline(int32_t(state.range(0))).get());
  for (auto _ : state) {
    const KvDbPolylinePtr p = KvDbPolyline::createInstance();
    kvFuzzReadDwg(database, KvDb::kDwgAC1032, 0, bytes,
                  [&](KvDbDwgFiler& in) { p->readDwgFields(in); });
    benchmark::DoNotOptimize(p->vertexCount());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PolylineDwgRead)->Arg(10)->Arg(1000);

void BM_PolylineDxfRead(benchmark::State& state) {
  KvDbDatabase* database = kvFuzzDrawing<true>();
  std::string text = "100\nAcDbEntity\n  8\n0\n100\nAcDbPolyline\n 90\n" +
                     std::to_string(state.range(0)) + "\n 70\n1\n 43\n0.0\n";
  for (int64_t i = 0; i < state.range(0); ++i)
    text += " 10\n" + std::to_string(i * 0.5) + "\n 20\n" + std::to_string(i % 7) + "\n 42\n0.2\n";
  text += "  0\nEOF\n";
  for (auto _ : state) {
    const KvDbPolylinePtr p = KvDbPolyline::createInstance();
    kvFuzzReadDxf(database, KvDb::kDwgAC1032, reinterpret_cast<const uint8_t*>(text.data()),
                  text.size(), [&](KvDbDxfFiler& filer) { p->readDxfFields(filer); });
    benchmark::DoNotOptimize(p->vertexCount());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PolylineDxfRead)->Arg(10)->Arg(1000);

void BM_PolylineLengthAndArea(benchmark::State& state) {
  kvFuzzDrawing<true>();
  const KvDbPolylinePtr p = makePolyline(int32_t(state.range(0)));
  double end = 0.0;
  p->paramOfEnd(end);
  for (auto _ : state) {
    double length = 0.0, area = 0.0;
    p->distFromParam(end, length);
    p->areaOf(area);
    benchmark::DoNotOptimize(length + area);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PolylineLengthAndArea)->Arg(1000);

}  // namespace

// A Release 12 save explodes every entity that version cannot hold: the throughput of the
// Release 12 explode over a model space of 100,000 such entities (ellipses, construction lines
// and rays, and arcs with sector fills drawn by a scripted entity), in entities per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "../fuzz/KvEntitiesFuzzSupport.h"
#include "KvDbEllipse.h"
#include "KvDbTestEntity.h"
#include "KvDbXline.h"
#include "KvGiClipClasses.h"
#include "KvGiCommonDraw.h"
#include "KvGiConveyorClasses.h"
#include "KvGiDrawObjectForExplode.h"
#include "KvGiGeometry.h"
#include "KvGiModuleClasses.h"

namespace {

class SectorEntity : public KvDbTestEntity {
 public:
  bool drawWorldDefault(KvGiWorldDraw* draw) const override {
    draw->worldGeometry().emitArc(KvGePoint3d(0, 0, 0), 2.0, KvGeVector3d(0, 0, 1),
                                  KvGeVector3d(1, 0, 0), 1.0, 1);
    return true;
  }
};

std::vector<KvSmartPtr<KvDbEntity>> modelSpace(int64_t count) {
  std::vector<KvSmartPtr<KvDbEntity>> entities;
  entities.reserve(size_t(count));
  for (int64_t i = 0; i < count; ++i) {
    const double x = double(i % 1000), y = double(i / 1000);
    switch (i % 4) {
      case 0: {
        const KvSmartPtr<KvDbEllipse> e = KvDbEllipse::createInstance();
        e->putEllipse(KvGePoint3d(x, y, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(2, 0, 0), 0.5, 0,
                      6.283185307179586);
        entities.push_back(KvSmartPtr<KvDbEntity>(e.get()));
        break;
      }
      case 1: {
        const KvSmartPtr<KvDbXline> e = KvDbXline::createInstance();
        e->putBasePoint(KvGePoint3d(x, y, 0));
        e->putDirection(KvGeVector3d(1, 1, 0));
        entities.push_back(KvSmartPtr<KvDbEntity>(e.get()));
        break;
      }
      case 2: {
        const KvSmartPtr<KvDbRay> e = KvDbRay::createInstance();
        e->putBasePoint(KvGePoint3d(x, y, 0));
        e->putDirection(KvGeVector3d(0, 1, 0));
        entities.push_back(KvSmartPtr<KvDbEntity>(e.get()));
        break;
      }
      default:
        entities.push_back(KvSmartPtr<KvDbEntity>(new SectorEntity(), kvAdopt));
        break;
    }
  }
  return entities;
}

void BM_ExplodeAsR12(benchmark::State& state) {
  kvFuzzDrawing<true>();
  // The drawing starts no graphics module, and the explode draws through its vectorizer, whose
  // pipeline nodes that module would register.
  for (KvGiClassFunction registerClass : kvgiModuleClassRegistrations()) registerClass();
  kvgiInstallConveyorClasses();
  kvgiInstallClipClasses();
  const std::vector<KvSmartPtr<KvDbEntity>> entities = modelSpace(state.range(0));
  KvArray<double> deviations;
  deviations.resize(5, 0.0);
  int64_t pieces = 0;
  for (auto _ : state) {
    for (const auto& e : entities) {
      KvArray<KvDbObjectPtr> out;
      kvdbExplodeAsR12(e.get(), deviations, out);
      pieces += out.length();
    }
  }
  benchmark::DoNotOptimize(pieces);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ExplodeAsR12)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

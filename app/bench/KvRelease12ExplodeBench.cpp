// The Release 12 explode that a Release 12 save runs for every entity that version has no kind
// for, over a model space of ellipses, elliptical arcs, splines, XLINEs, RAYs and multilines in
// equal shares, at the host's deviation of 0 (the curve-segment setting decides the points).

#include <benchmark/benchmark.h>

#include <map>
#include <vector>

#include "KvAppBenchSupport.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbEllipse.h"
#include "KvDbMline.h"
#include "KvDbSpline.h"
#include "KvDbXline.h"
#include "KvGiDrawObjectForExplode.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A drawing of `entities` such entities, made once per size.
KvDbDatabase& drawingOf(int entities) {
  static std::map<int, KvSmartPtr<KvDbDatabase>> made;
  KvSmartPtr<KvDbDatabase>& drawing = made[entities];
  if (drawing) return *drawing;
  drawing = kvBenchDrawingOf(kvBenchDrawingText(0));
  const KvSmartPtr<KvDbBlockTableRecord> space = KvDbBlockTableRecord::query(
      drawing->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
  KvArray<double> knots;
  for (const double k : {0.0, 0.0, 0.0, 0.0, 1.0, 2.0, 2.0, 2.0, 2.0})
    knots.append(k);
  for (int i = 0; i < entities; ++i) {
    const double x = double(i % 1000) * 10.0, y = double(i / 1000) * 10.0;
    switch (i % 6) {
      case 0:
      case 1: {
        const KvSmartPtr<KvDbEllipse> e = KvDbEllipse::createInstance();
        e->putEllipse(KvGePoint3d(x, y, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(4, 1, 0), 0.5, 0,
                      i % 6 == 0 ? 2 * kPi : kPi / 3);
        space->addEntity(e.get());
        break;
      }
      case 2: {
        KvArray<KvGePoint3d> controls;
        for (int k = 0; k < 5; ++k)
          controls.pushBack(KvGePoint3d(x + k, y + (k % 2) * 2.0, 0));
        const KvSmartPtr<KvDbSpline> s = KvDbSpline::createInstance();
        s->setNurbsData(3, false, false, false, controls, knots, KvArray<double>(), 1e-10, 1e-9);
        space->addEntity(s.get());
        break;
      }
      case 3: {
        const KvSmartPtr<KvDbXline> l = KvDbXline::createInstance();
        l->putBasePoint(KvGePoint3d(x, y, 0));
        l->putDirection(KvGeVector3d(1, 1, 0));
        space->addEntity(l.get());
        break;
      }
      case 4: {
        const KvSmartPtr<KvDbRay> r = KvDbRay::createInstance();
        r->putBasePoint(KvGePoint3d(x, y, 0));
        r->putDirection(KvGeVector3d(0, 1, 0));
        space->addEntity(r.get());
        break;
      }
      default: {
        const KvDbMlinePtr m = KvDbMline::createInstance();
        for (const KvGePoint3d& p :
             {KvGePoint3d(x, y, 0), KvGePoint3d(x + 5, y, 0), KvGePoint3d(x + 5, y + 5, 0)})
          m->appendVertex(p);
        space->addEntity(m.get());
        m->putStyle(drawing->fetchCMLSTYLE());
        break;
      }
    }
  }
  return *drawing;
}

void BM_ExplodeAsR12(benchmark::State& state) {
  KvDbDatabase& drawing = drawingOf(int(state.range(0)));
  std::vector<KvDbObjectId> ids;
  const KvSmartPtr<KvDbBlockTableRecord> space =
      KvDbBlockTableRecord::query(drawing.modelSpaceBlockId().openOrThrow().get());
  for (KvDbObjectId id = space->nextEntityId(KvDbObjectId()); !id.isNull();
       id = space->nextEntityId(id))
    ids.push_back(id);
  KvArray<double> deviations;
  deviations.resize(5, 0.0);
  int64_t pieces = 0;
  for (auto _ : state) {
    for (const KvDbObjectId& id : ids) {
      const KvDbObjectPtr object = id.openOrThrow();
      KvArray<KvDbObjectPtr> out;
      kvdbExplodeAsR12(KvDbEntity::cast(object.get()).get(), deviations, out);
      pieces += out.length();
    }
  }
  state.counters["pieces_per_entity"] =
      double(pieces) / double(state.iterations()) / double(ids.size());
  state.SetItemsProcessed(state.iterations() * int64_t(ids.size()));
}
BENCHMARK(BM_ExplodeAsR12)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

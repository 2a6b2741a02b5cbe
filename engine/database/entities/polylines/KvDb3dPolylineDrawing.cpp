// How a 3D polyline draws: its curve as one polyline primitive and, while SPLFRAME is on, the
// frame of a spline-fit polyline as a second one whose markers continue where the curve's end.
#include <vector>

#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbDatabase.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"

bool KvDb3dPolyline::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  requireOpenForRead();
  KvDbDatabase* database = owningDatabase();
  if (!database && worldDraw->drawContext()) database = worldDraw->drawContext()->database();
  bool frame = false;
  if (database) {
    // A 3D polyline never draws a linetype pattern.
    const KvDbObjectId continuous = database->continuousLinetypeId();
    if (!continuous.isNull()) worldDraw->traits().assignLineType(continuous.stub());
    frame = database->fetchSPLFRAME();
  }
  std::vector<KvGePoint3d> curve, control;
  for (KvDbObjectIteratorPtr it = vertexIterator(); !it->done(); it->step()) {
    const auto vertex = KvSmartPtr<KvDb3dPolylineVertex>::queryFrom(it->entity().get());
    if (!vertex) continue;
    (vertex->fetchVertexType() == KvDb::k3dControlVertex ? control : curve)
        .push_back(vertex->fetchPosition());
  }
  bool closed = false;
  curveIsClosed(closed);
  if (closed) {
    if (!curve.empty()) curve.push_back(curve.front());
    if (!control.empty()) control.push_back(control.front());
  }
  KvGiWorldGeometry& geometry = worldDraw->worldGeometry();
  if (!curve.empty()) {
    geometry.emitPolyline(int32_t(curve.size()), curve.data(), nullptr, 1);
    if (frame && !control.empty())
      geometry.emitPolyline(int32_t(control.size()), control.data(), nullptr,
                            intptr_t(curve.size()));
  } else if (!control.empty()) {
    geometry.emitPolyline(int32_t(control.size()), control.data(), nullptr, 1);
  }
  return true;
}

// How a 2D polyline draws: as the lightweight polyline it would convert to, so that widths,
// bulges and linetype generation draw the one way lightweight polylines do.
#include "KvDb2dPolyline.h"
#include "KvDbPolyline.h"
#include "KvGiCommonDraw.h"
#include "KvGiDrawObjectForExplode.h"

bool KvDb2dPolyline::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  requireOpenForRead();
  const KvSmartPtr<KvDbPolyline> flat = KvDbPolyline::createInstance();
  // The relaxed fill takes every kind of 2D polyline (a spline-fit one by its fitted vertices);
  // a cached polyline draws from its cache, leaving its vertices unloaded.
  const KvResult filled =
      polylineImpl()->cache_ ? fillFromCache(flat.get()) : flat->fillFromPolyline2d(this, true);
  if (filled != eOk || flat->vertexCount() == 0) return true;
  flat->drawWorld(worldDraw);
  return true;
}

KvResult KvDb2dPolyline::explodeThroughGraphics(KvArray<KvDbObjectPtr>& pieces) const {
  requireOpenForRead();
  KvGiDrawObjectForExplodePolylineGeometry engine;
  return engine.collectEntities(this, pieces);
}

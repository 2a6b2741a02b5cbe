// A paper-space viewport explodes into the model space it shows: the entities module's explode
// object copies model space through the viewport's model-to-paper transform and clip contours.
#include "KvDbDatabase.h"
#include "KvDbEntitiesModule.h"
#include "KvDbViewport.h"
#include "KvDbViewportClipBoundary.h"
#include "KvDbViewportExplodeObject.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"

bool kvdbViewportClipBoundary(const KvDbViewport* viewport, KvArray<int32_t>& counts,
                              KvArray<KvGePoint3d>& points) {
  const KvDbObjectId clipId = viewport->fetchClipEntityId();
  // A null id reads as erased.
  if (viewport->fetchNonRectClipOn() && !clipId.objectErased()) {
    KvDbObjectPtr clip;
    if (clipId.openCore(clip, KvDb::openForReading, false) == eOk) {
      const KvDbEntityPtr entity = KvDbEntity::cast(clip.get());
      if (!entity) throw KvError(eNotThatKindOfClass);
      KvArray<int32_t> loopCounts;
      KvArray<KvGePoint3d> loopPoints;
      if (kvdbLoadEntitiesModule()->entityClipLoops(entity.get(), loopCounts, loopPoints) &&
          !loopCounts.isEmpty()) {
        counts.appendArray(loopCounts);
        points.appendArray(loopPoints);
        return true;
      }
    }
  }
  const KvGePoint3d c = viewport->fetchCenterPoint();
  const double w = viewport->fetchWidth() / 2;
  const double h = viewport->fetchHeight() / 2;
  counts.append(4);
  points.append(KvGePoint3d(c.x - w, c.y - h, 0.0));
  points.append(KvGePoint3d(c.x - w, c.y + h, 0.0));
  points.append(KvGePoint3d(c.x + w, c.y + h, 0.0));
  points.append(KvGePoint3d(c.x + w, c.y - h, 0.0));
  return true;
}

KvResult KvDbViewport::explode(KvArray<KvSmartPtr<KvDbEntity>>& entities) const {
  requireOpenForRead();
  if (isOverallPaperViewport()) return eCannotExplodeEntity;
  KvDbDatabase* database = owningDatabase();
  if (!database) return eNoDatabase;
  const KvSmartPtr<KvDbEntitiesModule> module = kvdbLoadEntitiesModule();
  const KvDbViewportExplodeObjectPtr exploder = module->newViewportExplodeObject();
  // A viewport that is not resident yet has no frozen layers to look up by id.
  if (!id().isNull()) exploder->setViewportId(id());
  exploder->pushTransformMatrix(module->viewportModelToPaperTransform(this));
  KvArray<int32_t> counts;
  KvArray<KvGePoint3d> points;
  kvdbViewportClipBoundary(this, counts, points);
  KvArray<KvGePoint2d> flat;
  flat.reserve(points.length());
  for (const KvGePoint3d& p : points)
    flat.append(KvGePoint2d(p.x, p.y));
  exploder->pushClipContours(counts, flat);
  const KvSmartPtr<KvDbEntity> reference =
      exploder->newBlockReference(database->modelSpaceBlockId());
  reference->applyDatabaseDefaults(database);
  const KvResult result = exploder->explodeBlockReference(reference.get(), entities);
  exploder->popClipRegion();
  exploder->popTransform();
  return result;
}

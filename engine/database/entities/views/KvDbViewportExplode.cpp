// A paper-space viewport explodes into the model space it shows: the entities module's explode
// object copies model space through the viewport's model-to-paper transform and clip contours.
#include "ClippingBoundaryBuilder.h"
#include "KvDbDatabase.h"
#include "KvDbEntitiesModule.h"
#include "KvDbLayout.h"
#include "KvDbViewport.h"
#include "KvDbViewportClipBoundary.h"
#include "KvDbViewportExplodeObject.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGsInterfaces.h"
#include "KvGsViewVisibility.h"

namespace {

// The viewport's layout; null when it has none or it does not open. An object of another class
// raises KvError_NotThatKindOfClass.
KvDbLayoutPtr layoutOf(const KvDbViewport* viewport) {
  KvDbObjectPtr object;
  if (viewport->layoutId().openCore(object, KvDb::openForReading, false) != eOk || !object)
    return nullptr;
  const KvDbLayoutPtr layout = KvDbLayout::cast(object.get());
  if (!layout) throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbLayout::staticClass());
  return layout;
}

}  // namespace

bool kvdbViewportClipBoundary(const KvDbViewport* viewport, KvArray<int32_t>& counts,
                              KvArray<KvGePoint3d>& points, const KvGiDeviation* deviation) {
  const KvDbObjectId clipId = viewport->fetchClipEntityId();
  KvDbDatabase* database = viewport->owningDatabase();
  // A null id reads as erased.
  if (viewport->fetchNonRectClipOn() && !clipId.objectErased() && database) {
    KvDbObjectPtr clip;
    if (clipId.openCore(clip, KvDb::openForReading, false) == eOk) {
      if (!KvDbEntity::cast(clip.get()))
        throw KvError_NotThatKindOfClass(clip->dynamicClass(), KvDbEntity::staticClass());
      KvGiContextForDbDatabase context;
      context.attachDatabase(database, false);
      ClippingBoundaryBuilder builder;
      builder.bindContext(&context);
      if (deviation) {
        builder.bindDeviationSource(deviation);
      } else if (const KvDbLayoutPtr layout = layoutOf(viewport)) {
        const KvDbObjectId overall = layout->paperViewportId();
        KvDbObjectPtr object;
        if (!overall.objectErased() &&
            overall.openCore(object, KvDb::openForReading, false) == eOk)
          if (const KvDbViewportPtr sheet = KvDbViewport::cast(object.get()))
            builder.bindDeviationView(dynamic_cast<KvGsView*>(sheet->fetchGsView()), false);
      }
      const bool built = builder.buildFromEntity(clipId.stub());
      context.attachDatabase(nullptr, false);
      if (built) {
        counts.appendArray(builder.contourCounts);
        points.appendArray(builder.contourPoints);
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

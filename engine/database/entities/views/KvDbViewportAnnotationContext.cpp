#include "KvDbViewportAnnotationContext.h"

#include <cmath>

#include "KvDbAnnotScaleObjectContextData.h"
#include "KvDbAnnotationScale.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbEntityExtensions.h"
#include "KvDbLayoutViewports.h"
#include "KvDbObjectContextPE.h"
#include "KvDbObjectImpl.h"
#include "KvDbViewport.h"
#include "KvError.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiViewportIdSource.h"
#include "KvResBuf.h"

namespace {

// The drawing viewport the view stands for; null for a view of model space that names none.
KvSmartPtr<KvDbViewport> viewportOf(const KvGiViewportDraw* draw) {
  const KvDbObjectId id(kvgiViewportObjectId(draw->viewportInfo()));
  if (id.isNull()) return nullptr;
  return KvSmartPtr<KvDbViewport>::queryFrom(id.open().get());
}

bool allAnnotationsShown(KvDbDatabase* database, const KvDbViewport* viewport) {
  if (viewport) {
    const KvSmartPtr<KvDbBlockTableRecord> space =
        KvDbBlockTableRecord::query(viewport->ownerObjectId().open().get());
    const KvDbObjectPtr layout = space ? space->owningLayoutId().open() : KvDbObjectPtr();
    if (const auto* sheet = dynamic_cast<const KvDbLayoutViewports*>(layout.get()))
      return sheet->fetchAnnoAllVisible();
  }
  return database->fetchANNOALLVISIBLE() != 0;
}

constexpr double kZeroScale = 1e-10;

KvDbDatabase* databaseOfDraw(const KvGiCommonDraw* draw) {
  const KvGiContext* context = draw ? draw->drawContext() : nullptr;
  return context ? context->database() : nullptr;
}

KvSmartPtr<KvDbAnnotationScale> asAnnotationScale(const KvSmartPtr<KvDbObjectContext>& context) {
  if (!context) return nullptr;
  const KvSmartPtr<KvDbAnnotationScale> scale = KvDbAnnotationScale::query(context.get());
  if (!scale)
    throw KvError_NotThatKindOfClass(context->dynamicClass(), KvDbAnnotationScale::staticClass());
  return scale;
}

KvSmartPtr<KvDbAnnotScaleObjectContextData> asAnnotScaleData(const KvDbObjectContextDataPtr& data) {
  return data ? KvDbAnnotScaleObjectContextData::query(data.get()) : nullptr;
}

// Whether the object is drawn with its default representation when it has none for the scale.
bool drawsDefaultRepresentation(const KvGiCommonDraw* draw, KvDbDatabase* database,
                                const KvDbObject* object) {
  if (draw->regenKind() > 4) return true;
  bool shown = false;
  if (database->fetchTILEMODE()) {
    shown = database->fetchANNOALLVISIBLE() != 0;
  } else {
    const KvSmartPtr<KvDbBlockTableRecord> space =
        KvDbBlockTableRecord::query(database->paperSpaceBlockId().open().get());
    const KvDbObjectPtr layout = space ? space->owningLayoutId().open() : KvDbObjectPtr();
    if (const auto* sheet = dynamic_cast<const KvDbLayoutViewports*>(layout.get()))
      shown = sheet->fetchAnnoAllVisible();
  }
  if (shown) return true;
  // Classes without an annotative extension of their own (block references) are annotative by
  // the same extended data the default answer reads.
  const KvSmartPtr<KvDbAnnotativeObjectPE> annotative =
      KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(object);
  return annotative ? annotative->isAnnotative(object)
                    : KvDbObjectImpl::of(object)->isAnnotativeByXData();
}

}  // namespace

KvSmartPtr<KvDbAnnotationScale> KvDbViewport::annotationScaleForDraw(const KvGiCommonDraw* draw,
                                                                     const KvDbObject*) {
  KvDbDatabase* database = databaseOfDraw(draw);
  if (!database) return nullptr;
  if (draw->regenKind() <= 5 && !database->fetchTILEMODE())
    if (const auto* viewportDraw = dynamic_cast<const KvGiViewportDraw*>(draw))
      if (const KvSmartPtr<KvDbViewport> viewport = viewportOf(viewportDraw))
        if (KvSmartPtr<KvDbAnnotationScale> own =
                asAnnotationScale(viewport->annotationScaleFromXrecord()))
          return own;
  const KvSmartPtr<KvDbObjectContextManager> manager = database->contextManager();
  KvDbObjectContextCollection* scales =
      manager ? manager->contextCollection(KvString(kvdbAnnotationScalesCollection)) : nullptr;
  return scales ? asAnnotationScale(scales->currentContext()) : nullptr;
}

bool KvDbViewport::annotationContextForDraw(const KvGiCommonDraw* draw, const KvDbObject* object,
                                            KvSmartPtr<KvDbAnnotScaleObjectContextData>& data,
                                            double* ratio, bool ignoreDefault) {
  data = nullptr;
  // Objects that keep no representations (the default extension) have none to find.
  const KvDbObjectContextPEPtr extension = object ? kvdbObjectContextPE(object) : nullptr;
  KvDbDatabase* database = databaseOfDraw(draw);
  if (!extension || !database) return false;
  const KvString collection(kvdbAnnotationScalesCollection);
  if (const KvSmartPtr<KvDbAnnotationScale> scale = annotationScaleForDraw(draw, object))
    data = asAnnotScaleData(extension->contextDataFor(object, scale.get()));
  if (!data) {
    if (!drawsDefaultRepresentation(draw, database, object)) return false;
    data = asAnnotScaleData(extension->defaultContextData(object, collection));
    if (!data) return false;
  }
  // The default representation's ratio is 1 however it is asked for, so ignoreDefault changes
  // nothing here.
  (void)ignoreDefault;
  if (ratio) *ratio = kvdbAnnotationSizeFactor(object, data.get());
  return true;
}

bool kvdbHasAnnoPaperOrientation(const KvDbObject* object) {
  if (!object) return false;
  const KvSmartPtr<KvResBuf> chain = object->xDataFor(KvString(u"AcadAnnoPO"));
  const KvSmartPtr<KvResBuf> item = chain ? chain->nextInChain() : nullptr;
  return item && item->groupCode() == 1070 && item->int16Value() == 1;
}

bool kvdbViewportAnnotationContext(const KvDbObject* object, const KvGiViewportDraw* draw,
                                   KvDbObjectContextDataPtr& data) {
  data = nullptr;
  if (!object || !draw) return true;
  const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(object);
  KvDbDatabase* database = object->owningDatabase();
  // Only an object with representations asks for the viewport's scale.
  if (!extension || !database ||
      !extension->defaultContextData(object, KvString(kvdbAnnotationScalesCollection)))
    return true;
  const KvSmartPtr<KvDbViewport> viewport = viewportOf(draw);
  KvSmartPtr<KvDbObjectContext> scale;
  if (viewport) scale = viewport->annotationScaleFromXrecord();
  if (!scale) scale = database->currentAnnotationScale();
  if (!scale) return true;
  data = extension->contextDataFor(object, scale.get());
  return data || allAnnotationsShown(database, viewport.get());
}

double kvdbAnnotationSizeFactor(const KvDbObject* object, const KvDbObjectContextData* data) {
  if (!object || !data || data->isDefaultRepresentation()) return 1.0;
  double found = 0.0;
  if (data->getScale(found) != eOk || std::fabs(found) <= kZeroScale) return 1.0;
  const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(object);
  const KvDbObjectContextDataPtr standard =
      extension ? extension->defaultContextData(object, KvString(kvdbAnnotationScalesCollection))
                : KvDbObjectContextDataPtr();
  double base = 1.0;
  if (!standard || standard->getScale(base) != eOk) base = 1.0;
  return base / found;
}

bool kvdbAnnotativeViewportSelect(const KvDbObject* object, const KvGiViewportDraw* draw,
                                  KvDbObjectContextDataPtr& data, double& heightFactor) {
  heightFactor = 1.0;
  if (!kvdbViewportAnnotationContext(object, draw, data)) return false;
  if (data && data->isDefaultRepresentation()) data = nullptr;
  heightFactor = kvdbAnnotationSizeFactor(object, data.get());
  return true;
}

bool kvdbIsAnnotativeByContextData(const KvDbObject* object) {
  if (!object) return false;
  const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(object);
  return extension &&
         extension->defaultContextData(object, KvString(kvdbAnnotationScalesCollection));
}

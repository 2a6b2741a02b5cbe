#include "KvDbViewportAnnotationContext.h"

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbLayoutViewports.h"
#include "KvDbObjectContextPE.h"
#include "KvDbViewport.h"
#include "KvGiCommonDraw.h"
#include "KvGiViewportIdSource.h"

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

}  // namespace

bool kvdbViewportAnnotationContext(const KvDbObject* object, const KvGiViewportDraw* draw,
                                   KvDbObjectContextDataPtr& data) {
  data = nullptr;
  if (!object || !draw) return true;
  const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(object);
  KvDbDatabase* database = object->owningDatabase();
  if (!extension || !database) return true;
  const KvSmartPtr<KvDbViewport> viewport = viewportOf(draw);
  KvSmartPtr<KvDbObjectContext> scale;
  if (viewport) scale = viewport->annotationScaleFromXrecord();
  if (!scale) scale = database->currentAnnotationScale();
  if (!scale || !extension->defaultContextData(object, KvString(kvdbAnnotationScalesCollection)))
    return true;
  data = extension->contextDataFor(object, scale.get());
  return data || allAnnotationsShown(database, viewport.get());
}

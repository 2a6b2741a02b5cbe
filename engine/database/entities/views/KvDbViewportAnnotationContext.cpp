#include "KvDbViewportAnnotationContext.h"

#include <cmath>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbLayoutViewports.h"
#include "KvDbObjectContextPE.h"
#include "KvDbViewport.h"
#include "KvResBuf.h"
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

double kvdbAnnotationSizeFactor(const KvDbObject* object, const KvDbObjectContextData* data) {
  if (!object || !data || data->isDefaultRepresentation()) return 1.0;
  double found = 0.0;
  if (data->getScale(found) != eOk || std::fabs(found) <= 1e-10) return 1.0;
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

bool kvdbHasAnnoPaperOrientation(const KvDbObject* object) {
  if (!object) return false;
  const KvResBufPtr data = object->xDataFor(KvString(u"AcadAnnoPO"));
  const KvResBufPtr item = data ? data->nextInChain() : KvResBufPtr();
  return item && item->groupCode() == 1070 && item->int16Value() == 1;
}

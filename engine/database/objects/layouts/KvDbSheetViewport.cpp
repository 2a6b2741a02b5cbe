#include "KvDbSheetViewport.h"

#include "KvDbBuiltinClassTable.h"
#include "KvDbDwgClassMap.h"
#include "KvDbObject.h"
#include "KvError.h"
#include "KvGePoint3d.h"
#include "KvRaise.h"

namespace {

}  // namespace

KvDbSheetViewport* kvdbQuerySheetViewport(KvDbObject* object) {
  return dynamic_cast<KvDbSheetViewport*>(object);
}

KvDbSheetViewport* kvdbSheetViewportOf(KvDbObject* object) {
  if (!object) kvThrowError(eNullObjectPointer);
  KvDbSheetViewport* viewport = kvdbQuerySheetViewport(object);
  if (!viewport)
    kvrxThrowNotThatKindOfClass(object->dynamicClass(),
                                kvdbBuiltinClass(KvDbBuiltinType::kViewport));
  return viewport;
}

KvGePoint3d KvDbSheetViewport::fetchCenterPoint() const { return KvGePoint3d(); }

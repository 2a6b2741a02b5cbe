#include "KvDbSheetViewport.h"

#include "KvDbDwgClassMap.h"
#include "KvDbObject.h"
#include "KvError.h"
#include "KvGePoint3d.h"
#include "KvRaise.h"

namespace {

// The viewport entity's fixed DWG type number.
constexpr uint16_t kViewportType = 34;

}  // namespace

KvDbSheetViewport* kvdbQuerySheetViewport(KvDbObject* object) {
  return dynamic_cast<KvDbSheetViewport*>(object);
}

KvDbSheetViewport* kvdbSheetViewportOf(KvDbObject* object) {
  if (!object) kvThrowError(eNullObjectPointer);
  KvDbSheetViewport* viewport = kvdbQuerySheetViewport(object);
  if (!viewport)
    kvrxThrowNotThatKindOfClass(object->dynamicClass(), kvdbBuiltinClass(kViewportType));
  return viewport;
}

KvGePoint3d KvDbSheetViewport::fetchCenterPoint() const { return KvGePoint3d(); }

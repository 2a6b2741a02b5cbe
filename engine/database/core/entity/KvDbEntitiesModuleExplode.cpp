#include "KvDbEntitiesModule.h"

#include "KvDbViewportExplodeObject.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"

KvSmartPtr<KvDbViewportExplodeObject> KvDbEntitiesModule::newViewportExplodeObject() {
  throw KvError(eNotImplementedYet);
}

KvGeMatrix3d KvDbEntitiesModule::viewportModelToPaperTransform(const KvDbEntity*) {
  throw KvError(eNotImplementedYet);
}

bool KvDbEntitiesModule::entityClipLoops(const KvDbEntity*, KvArray<int32_t>&,
                                         KvArray<KvGePoint3d>&) {
  return false;
}

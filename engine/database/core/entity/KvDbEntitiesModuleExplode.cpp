#include "KvDbEntitiesModule.h"

#include "KvDbViewportExplodeObject.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGsInterfaces.h"

KvSmartPtr<KvDbViewportExplodeObject> KvDbEntitiesModule::newViewportExplodeObject() {
  throw KvError(eNotImplementedYet);
}

KvGeMatrix3d KvDbEntitiesModule::viewportModelToPaperTransform(const KvDbEntity*) {
  throw KvError(eNotImplementedYet);
}

KvResult KvDbEntitiesModule::evaluateFields(KvDbDatabase*, int32_t, const KvArray<KvDbObjectId>*,
                                            const KvArray<KvDbObjectId>*, const KvString&, int32_t,
                                            int32_t*, int32_t*) {
  return eNotImplementedYet;
}

KvSmartPtr<KvGsDevice> KvDbEntitiesModule::setupActiveLayoutViews(KvGsDevice*, KvGiContext*) {
  throw KvError(eNotImplementedYet);
}

KvSmartPtr<KvGsDevice> KvDbEntitiesModule::setupLayoutViews(KvDbObjectId, KvGsDevice*,
                                                            KvGiContext*) {
  throw KvError(eNotImplementedYet);
}

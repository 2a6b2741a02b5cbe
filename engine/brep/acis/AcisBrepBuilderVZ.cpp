#include "AcisBrepBuilderVZ.h"

#include <vector>

#include "AcisBrepBuilderVZReplay.h"
#include "AcisFile.h"
#include "KvGeReplayHooks.h"
#include "KvModelerGeometry.h"
#include "KvRaise.h"
#include "KvRxServices.h"

// The recording never changes what the base build does or returns: with the recorder silent
// this is the base build alone.
KvRxObjectPtr AcisBrepBuilderVZ::build() {
  KvGeReplayScope<AcisBrepBuilderVZReplay> scope("AcisBrepBuilderVZ", nullptr, [&] {
    const KvSmartPtr<KvRxClass> creatorClass =
        kvrxFindService<KvRxClass>(kvModelerGeometryCreatorService);
    return new AcisBrepBuilderVZReplay(this, creatorClass ? creatorClass->className() : KvString());
  });
  KvRxObjectPtr result;
  try {
    result = AcisBrepBuilderBase::build();
  } catch (...) {
    if (AcisBrepBuilderVZReplay* op = scope.op()) {
      // The exception's own record first, then what the validator found.
      KvArray<BrepBuilderError> first;
      first.pushBack(AcisBrepBuilderVZReplay::errorOfCurrentException());
      op->setOutput(KvRxObjectPtr(), &first);
      op->setOutput(KvRxObjectPtr(), validationErrors());
      scope.end();
    }
    throw;
  }
  if (AcisBrepBuilderVZReplay* op = scope.op()) op->setOutput(result, nullptr);
  scope.end();
  return result;
}

KvResult AcisBrepBuilderVZ::makeResult(ACIS::File* document, KvRxObjectPtr& result) {
  if (!document) return eNullPtr;
  // The service dictionary keeps the class alive while the module is loaded.
  const KvSmartPtr<KvRxClass> creatorClass =
      kvrxFindService<KvRxClass>(kvModelerGeometryCreatorService);
  if (!creatorClass) return eLoadFailed;
  const KvRxObjectPtr made = creatorClass->newInstance();
  // Any creator of the service's interface serves: its implementation class lives in a module
  // above this library, which cannot name it.
  auto* creator = dynamic_cast<KvModelerGeometryCreator*>(made.get());
  if (!creator)
    kvrxThrowNotThatKindOfClass(made ? made->dynamicClass() : nullptr,
                                KvModelerGeometryCreator::staticClass());
  // Without a stream the creator answers one modeller holding an empty document; its code says
  // only that no data were read.
  std::vector<KvModelerGeometryPtr> geometries;
  creator->readAcisBodies(geometries, nullptr, nullptr, true, false,
                          KvModelerGeometryCreator::kNoColourPass);
  // A creator that answers no geometry, or one refusing the document, fails the build rather
  // than handing out a result without the body.
  if (geometries.empty() || !geometries.front()) return eGeneralModelingFailure;
  const KvResult taken = geometries.front()->setAcisDocument(document);
  if (taken != eOk) return taken;
  result = geometries.front();
  return eOk;
}

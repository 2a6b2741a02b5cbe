#include "KvDbGeoDataAccess.h"

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbObject.h"
#include "KvRxServices.h"

KvResult kvdbGetGeoDataId(KvDbDatabase* database, KvDbObjectId& id) {
  id = KvDbObjectId();
  if (!database) return eNoDatabase;
  const KvDbObjectId modelSpace = database->modelSpaceBlockId();
  if (modelSpace.isNull()) return eKeyNotFound;
  KvSmartPtr<KvDbObject> block;
  if (modelSpace.openCore(block, KvDb::openForReading) != eOk || !block) return eKeyNotFound;
  const KvDbObjectId extension = block->extensionDictionaryId();
  if (extension.isNull()) return eKeyNotFound;
  KvSmartPtr<KvDbObject> opened;
  if (extension.openCore(opened, KvDb::openForReading) != eOk) return eKeyNotFound;
  const KvSmartPtr<KvDbDictionary> dictionary = KvDbDictionary::cast(opened.get());
  if (!dictionary) return eKeyNotFound;
  KvResult status = eOk;
  id = dictionary->idFor(KvString(kvdbGeoDataKey), &status);
  if (id.isNull()) return eKeyNotFound;
  return status;
}

bool kvdbGeoDataCoordinateSystem(const KvDbObject* geoData, KvString& text) {
  const auto reader =
      kvrxFindFunctionService<KvDbGeoDataCoordinateSystemFunction>(kvdbGeoDataAccessService);
  if (!reader) return false;
  text = reader(geoData);
  return true;
}

void kvdbProvideGeoDataAccess(KvDbGeoDataCoordinateSystemFunction function) {
  kvrxProvideFunctionService(kvdbGeoDataAccessService, function);
}

void kvdbWithdrawGeoDataAccess() { kvrxWithdrawService(kvdbGeoDataAccessService); }

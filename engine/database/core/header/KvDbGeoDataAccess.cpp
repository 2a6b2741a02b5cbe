#include "KvDbGeoDataAccess.h"

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbObject.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxObject.h"

namespace {

class KvDbGeoDataReader : public KvRxObject {
 public:
  explicit KvDbGeoDataReader(KvDbGeoDataCoordinateSystemFunction function) : function(function) {}
  KvDbGeoDataCoordinateSystemFunction function;
};

}  // namespace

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
  const KvRxDictionaryPtr services = kvrxServiceDictionary();
  if (!services) return false;
  const KvRxObjectPtr entry = services->lookup(KvString(kvdbGeoDataAccessService));
  // Anything else under the name is a provider's mistake; treated as no provider.
  const auto* reader = dynamic_cast<const KvDbGeoDataReader*>(entry.get());
  if (!reader) return false;
  text = reader->function(geoData);
  return true;
}

void kvdbProvideGeoDataAccess(KvDbGeoDataCoordinateSystemFunction function) {
  if (!function) kvThrowError(eNullObjectPointer);
  const KvRxDictionaryPtr services = kvrxServiceDictionary();
  if (!services) kvThrowError(eNotInitializedYet);
  const KvRxObjectPtr reader = KvRxObjectImpl<KvDbGeoDataReader>::createObject(function);
  services->store(KvString(kvdbGeoDataAccessService), reader.get());
}

void kvdbWithdrawGeoDataAccess() {
  const KvRxDictionaryPtr services = kvrxServiceDictionary();
  if (!services) kvThrowError(eNotInitializedYet);
  services->removeByKey(KvString(kvdbGeoDataAccessService));
}

#include "KvDbVbaProjectAccess.h"

#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDwgClassMap.h"
#include "KvDbObject.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvRxServices.h"
#include "KvString.h"

KV_RX_DEFINE_MEMBERS(KvDbVbaProjectAccess, KvRxObject, nullptr)

KvSmartPtr<KvDbVbaProjectAccess> kvdbVbaProjectAccess() {
  return kvrxFindService<KvDbVbaProjectAccess>(kvdbVbaProjectAccessService);
}

void kvdbProvideVbaProjectAccess(KvDbVbaProjectAccess* access) {
  kvrxProvideService(kvdbVbaProjectAccessService, access);
}

void kvdbWithdrawVbaProjectAccess() { kvrxWithdrawService(kvdbVbaProjectAccessService); }

KvDbObjectId kvdbVbaProjectId(KvDbDatabase* database) {
  if (!database) kvThrowError(eNoDatabase);
  if (database->namedObjectsDictionaryId().isNull()) return KvDbObjectId();
  const KvDbObjectPtr namedObject = database->namedObjectsDictionaryId().openOrThrow();
  const KvDbDictionaryPtr named = KvDbDictionary::cast(namedObject.get());
  if (!named) kvThrowError(eNotThatKindOfClass);
  const KvDbObjectId vbaId = named->idFor(KvString(u"ACAD_VBA"));
  if (vbaId.isNull() || vbaId.objectErased()) return KvDbObjectId();
  const KvDbObjectPtr vbaObject = vbaId.openOrThrow();
  const KvDbDictionaryPtr vba = KvDbDictionary::cast(vbaObject.get());
  if (!vba) kvThrowError(eNotThatKindOfClass);
  const KvDbObjectId projectId = vba->idFor(KvString(u"VBAProject"));
  if (projectId.isNull() || projectId.objectErased()) return KvDbObjectId();
  return projectId;
}

KvArray<uint8_t> kvdbVbaProjectBytes(KvDbDatabase* database) {
  KvArray<uint8_t> data;
  const KvDbObjectId projectId = kvdbVbaProjectId(database);
  if (projectId.isNull()) return data;
  const KvDbObjectPtr project = projectId.openOrThrow();
  KvRxClass* projectClass = kvdbBuiltinClass(KvDbBuiltinType::kVbaProject);
  if (!projectClass || !project->isKindOf(projectClass)) kvThrowError(eNotThatKindOfClass);
  const KvSmartPtr<KvDbVbaProjectAccess> access = kvdbVbaProjectAccess();
  if (!access) kvThrowError(eNotInitializedYet);
  access->projectData(project.get(), data);
  return data;
}

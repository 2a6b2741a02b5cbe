#include "KvDbTableClassRegistration.h"

#include "KvDbDwgVersion.h"
#include "KvDbEntitiesClassTable.h"
#include "KvError.h"

void kvdbRegisterTableClass(KvRxClass*& slot, const KvChar* className, KvRxClass* parent,
                            KvRxObjectPtr (*constructor)()) {
  const KvDbEntitiesClassRow* row = kvdbEntitiesClassRow(KvString(className));
  if (!row) throw KvError(eNotInitializedYet);
  KvRxClassDescription d;
  d.name = KvString(className);
  d.parent = parent;
  d.constructor = constructor;
  d.dwgVersion = KvDb::DwgVersion(row->dwgVersion);
  d.maintenanceVersion = row->maintenanceVersion;
  d.proxyFlags = int32_t(row->proxyFlags);
  // The three bases of the table data have no record name and no application.
  if (row->dxfName[0]) d.dxfClassName = KvString(row->dxfName);
  if (row->applicationName[0]) d.applicationName = KvString(row->applicationName);
  d.customFlags = row->customFlags;
  kvrxRegisterClassInto(slot, d);
}

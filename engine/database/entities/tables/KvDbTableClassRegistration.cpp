#include "KvDbTableClassRegistration.h"

#include "KvDbDwgVersion.h"
#include "KvDbEntitiesClassTable.h"
#include "KvError.h"

void kvdbRegisterTableClass(KvRxClass*& slot, const KvChar* className, KvRxClass* parent,
                            KvRxObjectPtr (*constructor)()) {
  kvdbRegisterEntitiesClass(slot, className, parent, constructor);
}

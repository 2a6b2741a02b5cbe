// Registration of the table classes with the values of the entities module's class table, the
// one place that holds them for the DXF CLASSES section and the DWG class records.
#ifndef KV_DB_TABLE_CLASS_REGISTRATION_H
#define KV_DB_TABLE_CLASS_REGISTRATION_H

#include "KvRxClass.h"
#include "KvString.h"

// eNotInitializedYet for a class name that the table does not hold; eExtendedError when the
// slot already holds a class.
void kvdbRegisterTableClass(KvRxClass*& slot, const KvChar* className, KvRxClass* parent,
                            KvRxObjectPtr (*constructor)());

#endif  // KV_DB_TABLE_CLASS_REGISTRATION_H

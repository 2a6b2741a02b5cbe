// Interface classes registered by name so that modules can attach behaviour to them; they hold no
// data and the runtime cannot instantiate them.
#ifndef KV_DB_INTERFACE_CLASSES_H
#define KV_DB_INTERFACE_CLASSES_H

#include "KvRxClass.h"
#include "KvRxObject.h"

// Entity joining, attached by modules to entity classes as a protocol extension.
KV_RX_DECLARE_INTERFACE(KvDbJoinEntityPE, KvRxObject)

// The underlay host interface: documents, their items and the host modules' extension.
#include "KvDbUnderlayHost.h"

#endif  // KV_DB_INTERFACE_CLASSES_H

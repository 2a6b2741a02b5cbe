// Interface classes registered by name so that modules can attach behaviour to them; they hold no
// data and the runtime cannot instantiate them.
#pragma once

#include "KvRxClass.h"
#include "KvRxObject.h"

// Entity joining, attached by modules to entity classes as a protocol extension.
KV_RX_DECLARE_INTERFACE(KvDbJoinEntityPE, KvRxObject)

// A document opened by an underlay host module.
KV_RX_DECLARE_INTERFACE(KvDbUnderlayFile, KvRxObject)

// What an underlay host module registers on the underlay definition classes to supply their
// documents.
KV_RX_DECLARE_INTERFACE(KvDbUnderlayHostPE, KvRxObject)

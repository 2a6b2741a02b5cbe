#pragma once

// Stand-ins for two runtime classes that this tree does not have yet, so that the graphics
// interface can derive from them. Delete this file and its .cpp once the runtime declares
// KvRxModule and KvRxOverrule, and include the runtime's header instead. The runtime registers
// these classes; the graphics interface never does.

#include "KvRxClass.h"

class KvRxModule : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvRxModule)
};

class KvRxOverrule : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvRxOverrule)
};

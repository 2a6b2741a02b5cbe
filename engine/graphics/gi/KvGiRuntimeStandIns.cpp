#include "KvGiRuntimeStandIns.h"

KV_RX_DEFINE_MEMBERS(KvRxModule, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxOverrule, KvRxObject, nullptr)

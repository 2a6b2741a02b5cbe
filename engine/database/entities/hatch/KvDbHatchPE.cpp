#include "KvDbHatchPE.h"

// Abstract: only an application's own derived class makes objects.
KV_RX_DEFINE_MEMBERS(KvDbHatchPE, KvRxObject, nullptr)

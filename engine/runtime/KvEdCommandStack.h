#pragma once

// The registered-commands stack and the editor interfaces around it. The runtime keeps one stack
// in its root dictionary under "KVRX_REGISTERED_COMMANDS"; the converter registers no commands.

#include "KvRuntimeInterfaces.h"

KV_RX_DECLARE_INTERFACE(KvEdCommandContext, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvEdCommand, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvEdCommandStackReactor, KvRxObject)
KV_RX_DECLARE_INTERFACE(GroupHolder, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvEdCommandStack, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvEdUserIO, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvEdBaseUserIO, KvEdUserIO)
KV_RX_DECLARE_INTERFACE(KvEdInputTracker, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvEdIntegerTracker, KvEdInputTracker)
KV_RX_DECLARE_INTERFACE(KvEdRealTracker, KvEdInputTracker)
KV_RX_DECLARE_INTERFACE(KvEdStringTracker, KvEdInputTracker)
KV_RX_DECLARE_INTERFACE(KvEdPointTracker, KvEdInputTracker)
KV_RX_DECLARE_INTERFACE(KvEdPointDefTracker, KvEdPointTracker)
KV_RX_DECLARE_INTERFACE(KvEdColorTracker, KvEdInputTracker)
KV_RX_DECLARE_INTERFACE(KvSSetTracker, KvEdInputTracker)
KV_RX_DECLARE_INTERFACE(KvEdLispEngineReactor, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvEdLispEngine, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvEdLispModule, KvRxModule)

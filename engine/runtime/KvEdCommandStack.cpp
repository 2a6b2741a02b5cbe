#include "KvEdCommandStack.h"

namespace {

// The stack the runtime creates at start-up: empty, as no module of the converter registers
// commands.
class KvEdCommandStackImpl : public KvEdCommandStack {};

}  // namespace

KV_RX_DEFINE_MEMBERS(KvEdCommandContext, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvEdCommand, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvEdCommandStackReactor, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(GroupHolder, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvEdCommandStack, KvRxObject, kvrxConstructPlain<KvEdCommandStackImpl>)
KV_RX_DEFINE_MEMBERS(KvEdUserIO, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvEdBaseUserIO, KvEdUserIO, nullptr)
KV_RX_DEFINE_MEMBERS(KvEdInputTracker, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvEdIntegerTracker, KvEdInputTracker, nullptr)
KV_RX_DEFINE_MEMBERS(KvEdRealTracker, KvEdInputTracker, nullptr)
KV_RX_DEFINE_MEMBERS(KvEdStringTracker, KvEdInputTracker, nullptr)
KV_RX_DEFINE_MEMBERS(KvEdPointTracker, KvEdInputTracker, nullptr)
KV_RX_DEFINE_MEMBERS(KvEdPointDefTracker, KvEdPointTracker, nullptr)
KV_RX_DEFINE_MEMBERS(KvEdColorTracker, KvEdInputTracker, nullptr)
KV_RX_DEFINE_MEMBERS(KvSSetTracker, KvEdInputTracker, nullptr)
KV_RX_DEFINE_MEMBERS(KvEdLispEngineReactor, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvEdLispEngine, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvEdLispModule, KvRxModule, nullptr)

#ifndef KV_MD_BODY_REPAIR_HOOK_H
#define KV_MD_BODY_REPAIR_HOOK_H

// The factory's repair pass restores the parameter curves a new body lacks; that work is the
// body processor's, in the checking library above the topology, which installs it
// (kvmdInstallCheckingServices). Until then a body asked to be repaired is refused.

#include "KvResult.h"

class KvMdBody;
struct KvGeTolerance;

using KvMdBodyRepairFunction = KvResult (*)(KvMdBody* body, const KvGeTolerance& tolerance);

// Returns the previous function; null removes it. Safe to call from any thread.
KvMdBodyRepairFunction kvmdSetBodyRepairFunction(KvMdBodyRepairFunction function);
KvMdBodyRepairFunction kvmdBodyRepairFunction();

#endif  // KV_MD_BODY_REPAIR_HOOK_H

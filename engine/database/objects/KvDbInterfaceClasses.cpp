#include "KvDbInterfaceClasses.h"

KV_RX_DEFINE_MEMBERS(KvDbJoinEntityPE, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbUnderlayFile, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbUnderlayHostPE, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbUnderlayItem, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbDgnUnderlayItem, KvDbUnderlayItem, nullptr)

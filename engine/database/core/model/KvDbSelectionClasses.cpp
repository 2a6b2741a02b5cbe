#include "KvDbSelectionClasses.h"

KV_RX_DEFINE_MEMBERS(KvDbSelectionFilter, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbParametrizedSFilter, KvDbSelectionFilter, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbSelectionSetIterator, KvSelectionSetIterator, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbSelectionSet, KvSelectionSet, nullptr)
KV_RX_DEFINE_MEMBERS(KvEdSSetTracker, KvSSetTracker, nullptr)

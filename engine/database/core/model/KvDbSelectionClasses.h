// Runtime classes of the selection interfaces that the database registers; the selection
// services that implement them live outside the database.
#ifndef KV_DB_SELECTION_CLASSES_H
#define KV_DB_SELECTION_CLASSES_H

#include "KvRuntimeInterfaces.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

KV_RX_DECLARE_INTERFACE(KvDbSelectionFilter, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvDbParametrizedSFilter, KvDbSelectionFilter)
KV_RX_DECLARE_INTERFACE(KvDbSelectionSetIterator, KvSelectionSetIterator)
KV_RX_DECLARE_INTERFACE(KvDbSelectionSet, KvSelectionSet)

#endif  // KV_DB_SELECTION_CLASSES_H

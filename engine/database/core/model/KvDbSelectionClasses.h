// Runtime classes of the selection interfaces that the database registers; the selection
// services that implement them live outside the database.
#ifndef KV_DB_SELECTION_CLASSES_H
#define KV_DB_SELECTION_CLASSES_H

#include "KvEdCommandStack.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

KV_RX_DECLARE_INTERFACE(KvDbSelectionFilter, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvDbParametrizedSFilter, KvDbSelectionFilter)
KV_RX_DECLARE_INTERFACE(KvDbSelectionSetIterator, KvSelectionSetIterator)
KV_RX_DECLARE_INTERFACE(KvDbSelectionSet, KvSelectionSet)
// The editor's tracker of a selection being made; the editor that drives it is not here.
KV_RX_DECLARE_INTERFACE(KvEdSSetTracker, KvSSetTracker)

#endif  // KV_DB_SELECTION_CLASSES_H

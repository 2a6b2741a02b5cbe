#include "KvDbEvalWatcherPE.h"

#include "KvDbObject.h"

KV_RX_DEFINE_MEMBERS(KvDbEvalWatcherPE, KvRxObject, nullptr)

void KvDbEvalWatcherPE::onWatchedFirstChange(KvDbObject*, const KvDbObject*) {}
void KvDbEvalWatcherPE::onWatchedErased(KvDbObject*, const KvDbObject*, bool) {}
void KvDbEvalWatcherPE::onWatchedCopied(KvDbObject*, const KvDbObject*, const KvDbObject*) {}

void kvdbNotifyEvalWatcherChanged(KvDbObject* watcher, const KvDbObject* changed) {
  if (!watcher) return;
  if (const KvSmartPtr<KvDbEvalWatcherPE> pe = KvDbEvalWatcherPE::query(watcher))
    pe->onWatchedChanged(watcher, changed);
}

void kvdbNotifyEvalWatcherFirstChange(KvDbObject* watcher, const KvDbObject* object) {
  if (!watcher) return;
  if (const KvSmartPtr<KvDbEvalWatcherPE> pe = KvDbEvalWatcherPE::query(watcher))
    pe->onWatchedFirstChange(watcher, object);
}

void kvdbNotifyEvalWatcherErased(KvDbObject* watcher, const KvDbObject* object, bool erased) {
  if (!watcher) return;
  if (const KvSmartPtr<KvDbEvalWatcherPE> pe = KvDbEvalWatcherPE::query(watcher))
    pe->onWatchedErased(watcher, object, erased);
}

void kvdbNotifyEvalWatcherCopied(KvDbObject* watcher, const KvDbObject* object,
                                 const KvDbObject* copy) {
  if (!watcher) return;
  if (const KvSmartPtr<KvDbEvalWatcherPE> pe = KvDbEvalWatcherPE::query(watcher))
    pe->onWatchedCopied(watcher, object, copy);
}

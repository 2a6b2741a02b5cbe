#include "KvRxEvent.h"

#include "KvError.h"
#include "KvRxDynamicLinker.h"

KV_RX_DEFINE_MEMBERS(KvRxEvent, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxEventReactor, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvEditor, KvRxEvent, nullptr)
KV_RX_DEFINE_MEMBERS(KvEditorReactor, KvRxEventReactor, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxEventImpl, KvEditor, nullptr)
KV_RX_DEFINE_MEMBERS(KvEditorImpl, KvRxEventImpl, &kvrxConstructPlain<KvEditorImpl>)

void KvRxEventReactor::onDatabaseCreated(KvDbDatabase*) {}
void KvRxEventReactor::onDatabaseGoing(KvDbDatabase*) {}
void KvRxEventReactor::dxfInBegin(KvDbDatabase*) {}
void KvRxEventReactor::dxfInAbort(KvDbDatabase*) {}
void KvRxEventReactor::dxfInEnd(KvDbDatabase*) {}
void KvRxEventReactor::dxfOutBegin(KvDbDatabase*) {}
void KvRxEventReactor::dxfOutAbort(KvDbDatabase*) {}
void KvRxEventReactor::dxfOutEnd(KvDbDatabase*) {}
void KvRxEventReactor::onSaveStarting(KvDbDatabase*, const KvString&) {}
void KvRxEventReactor::onSaveFinished(KvDbDatabase*, const KvString&) {}
void KvRxEventReactor::onSaveAbandoned(KvDbDatabase*) {}
void KvRxEventReactor::onPartialOpenStarting(KvDbDatabase*) {}
void KvRxEventReactor::onDatabaseRead(KvDbDatabase*) {}
void KvRxEventReactor::onDrawingFileOpened(KvDbDatabase*, const KvString&) {}
void KvRxEventReactor::cloneStarting(KvDbDatabase*, KvDbIdMapping&) {}
void KvRxEventReactor::cloneTranslationStarting(KvDbIdMapping&) {}
void KvRxEventReactor::cloneFinished(KvDbIdMapping&) {}
void KvRxEventReactor::cloneAborted(KvDbIdMapping&) {}
void KvRxEventReactor::insertStarting(KvDbDatabase*, const KvString&, KvDbDatabase*) {}
void KvRxEventReactor::insertObjectsCopied(KvDbDatabase*, KvDbIdMapping&, KvDbDatabase*) {}
void KvRxEventReactor::insertAborted(KvDbDatabase*) {}
void KvRxEventReactor::insertFinished(KvDbDatabase*) {}
void KvRxEventReactor::otherDatabaseCopyStarting(KvDbDatabase*, KvDbIdMapping&) {}
void KvEditorReactor::onVariableChanged(KvDbDatabase*, const KvString&) {}
void KvEditorReactor::onVariableChanging(KvDbDatabase*, const KvString&) {}
void KvRxEventReactor::xrefOperationStarting(KvDbDatabase*, int32_t, const KvArray<KvDbObjectId>&,
                                             const KvArray<KvString>&, const KvArray<KvString>&,
                                             bool&) {}
void KvRxEventReactor::xrefOperationFinished(KvDbDatabase*, int32_t, const KvArray<KvDbObjectId>&,
                                             const KvArray<KvString>&, const KvArray<KvString>&) {}
void KvRxEventReactor::xrefOperationAborted(KvDbDatabase*, int32_t, const KvArray<KvDbObjectId>&,
                                            const KvArray<KvString>&, const KvArray<KvString>&) {}
void KvEditorReactor::xrefStage(int32_t, const KvString&) {}
void KvEditorReactor::xrefMergeStarting(KvDbDatabase*, const KvString&, KvDbDatabase*) {}
void KvEditorReactor::xrefMerged(KvDbDatabase*, KvDbDatabase*) {}
void KvEditorReactor::xrefMergeFinished(KvDbDatabase*) {}
void KvEditorReactor::xrefMergeAborted(KvDbDatabase*) {}

void KvRxEventImpl::addReactor(KvRxEventReactor* reactor) {
  std::lock_guard guard(section_);
  const KvSmartPtr<KvRxEventReactor> r(reactor);
  if (reactor && !reactors_.contains(r)) reactors_.pushBack(r);
}

void KvRxEventImpl::removeReactor(KvRxEventReactor* reactor) {
  std::lock_guard guard(section_);
  const KvSmartPtr<KvRxEventReactor> keep(reactor);
  reactors_.remove(keep);
}

template <class Notify>
void KvRxEventImpl::broadcast(Notify&& notify) {
  std::lock_guard guard(section_);
  const KvArray<KvSmartPtr<KvRxEventReactor>> taken = reactors_;
  for (const KvSmartPtr<KvRxEventReactor>& r : taken) {
    const KvSmartPtr<KvRxEventReactor> keep = r;
    if (reactors_.contains(keep)) notify(keep.get());
  }
}

template <class Notify, class Abort>
void KvRxEventImpl::broadcastOrAbort(Notify&& notify, Abort&& abort) {
  std::lock_guard guard(section_);
  const KvArray<KvSmartPtr<KvRxEventReactor>> taken = reactors_;
  KvArray<KvSmartPtr<KvRxEventReactor>> told;
  try {
    for (const KvSmartPtr<KvRxEventReactor>& r : taken) {
      if (!reactors_.contains(r)) continue;
      told.pushBack(r);
      notify(r.get());
    }
  } catch (...) {
    for (const KvSmartPtr<KvRxEventReactor>& r : told) {
      if (!reactors_.contains(r)) continue;
      try {
        abort(r.get());
      } catch (...) {
      }
    }
    throw;
  }
}

void KvRxEventImpl::fireCloneStarting(KvDbDatabase* destination, KvDbIdMapping& map) {
  broadcast([&](KvRxEventReactor* r) { r->cloneStarting(destination, map); });
}

void KvRxEventImpl::fireCloneTranslationStarting(KvDbIdMapping& map) {
  broadcastOrAbort([&](KvRxEventReactor* r) { r->cloneTranslationStarting(map); },
                   [&](KvRxEventReactor* r) { r->cloneAborted(map); });
}

void KvRxEventImpl::fireCloneFinished(KvDbIdMapping& map) {
  broadcast([&](KvRxEventReactor* r) { r->cloneFinished(map); });
}

bool KvRxEventImpl::fireXrefOperationStarting(KvDbDatabase* host, int32_t kind,
                                              const KvArray<KvDbObjectId>& blocks,
                                              const KvArray<KvString>& names,
                                              const KvArray<KvString>& paths) {
  bool veto = false;
  try {
    broadcast([&](KvRxEventReactor* r) {
      bool vetoed = false;
      r->xrefOperationStarting(host, kind, blocks, names, paths, vetoed);
      veto = veto || vetoed;
    });
  } catch (...) {
    fireXrefOperationEnded(host, kind, false, blocks, names, paths);
    throw;
  }
  return veto;
}

void KvRxEventImpl::fireXrefOperationEnded(KvDbDatabase* host, int32_t kind, bool finished,
                                           const KvArray<KvDbObjectId>& blocks,
                                           const KvArray<KvString>& names,
                                           const KvArray<KvString>& paths) {
  broadcast([&](KvRxEventReactor* r) {
    if (finished)
      r->xrefOperationFinished(host, kind, blocks, names, paths);
    else
      r->xrefOperationAborted(host, kind, blocks, names, paths);
  });
}

void KvRxEventImpl::fireXrefStage(int32_t stage, const KvString& path) {
  broadcast([&](KvRxEventReactor* r) {
    if (auto editor = KvEditorReactor::query(r)) editor->xrefStage(stage, path);
  });
}

void KvRxEventImpl::fireXrefMergeStarting(KvDbDatabase* host, const KvString& blockName,
                                          KvDbDatabase* referenced) {
  broadcast([&](KvRxEventReactor* r) {
    if (auto editor = KvEditorReactor::query(r))
      editor->xrefMergeStarting(host, blockName, referenced);
  });
}

void KvRxEventImpl::fireXrefMergeEnded(KvDbDatabase* host, KvDbDatabase* referenced,
                                       bool merged) {
  broadcast([&](KvRxEventReactor* r) {
    auto editor = KvEditorReactor::query(r);
    if (!editor) return;
    if (!merged) {
      editor->xrefMergeAborted(host);
      return;
    }
    editor->xrefMerged(host, referenced);
    editor->xrefMergeFinished(host);
  });
}

void KvRxEventImpl::fireCloneAborted(KvDbIdMapping& map) {
  broadcast([&](KvRxEventReactor* r) { r->cloneAborted(map); });
}

void KvRxEventImpl::fireInsertStarting(KvDbDatabase* destination, const KvString& blockName,
                                       KvDbDatabase* source) {
  broadcastOrAbort([&](KvRxEventReactor* r) { r->insertStarting(destination, blockName, source); },
                   [&](KvRxEventReactor* r) { r->insertAborted(destination); });
}

void KvRxEventImpl::fireInsertObjectsCopied(KvDbDatabase* destination, KvDbIdMapping& map,
                                            KvDbDatabase* source) {
  broadcastOrAbort(
      [&](KvRxEventReactor* r) { r->insertObjectsCopied(destination, map, source); },
      [&](KvRxEventReactor* r) { r->insertAborted(destination); });
}

void KvRxEventImpl::fireInsertEnded(KvDbDatabase* destination, bool finished) {
  broadcast([&](KvRxEventReactor* r) {
    if (finished)
      r->insertFinished(destination);
    else
      r->insertAborted(destination);
  });
}

void KvRxEventImpl::fireOtherDatabaseCopyStarting(KvDbDatabase* source, KvDbIdMapping& map) {
  broadcast([&](KvRxEventReactor* r) { r->otherDatabaseCopyStarting(source, map); });
}

void KvRxEventImpl::notifyDatabaseCreated(KvDbDatabase* database) {
  broadcast([&](KvRxEventReactor* r) { r->onDatabaseCreated(database); });
}

void KvRxEventImpl::notifyDatabaseGoing(KvDbDatabase* database) {
  broadcast([&](KvRxEventReactor* r) { r->onDatabaseGoing(database); });
}

void KvRxEventImpl::notifyVariableChanged(KvDbDatabase* database, const KvString& name) {
  broadcast([&](KvRxEventReactor* r) {
    if (auto editor = KvEditorReactor::query(r)) editor->onVariableChanged(database, name);
  });
}

void KvRxEventImpl::notifyVariableChanging(KvDbDatabase* database, const KvString& name) {
  broadcast([&](KvRxEventReactor* r) {
    if (auto editor = KvEditorReactor::query(r)) editor->onVariableChanging(database, name);
  });
}

void KvRxEventImpl::notifyDxfBegin(KvDbDatabase* database, bool writing) {
  broadcastOrAbort(
      [&](KvRxEventReactor* r) {
        if (writing)
          r->dxfOutBegin(database);
        else
          r->dxfInBegin(database);
      },
      [&](KvRxEventReactor* r) {
        if (writing)
          r->dxfOutAbort(database);
        else
          r->dxfInAbort(database);
      });
}

void KvRxEventImpl::notifyDxfEnd(KvDbDatabase* database, bool writing, bool succeeded) {
  broadcast([&](KvRxEventReactor* r) {
    if (writing && succeeded)
      r->dxfOutEnd(database);
    else if (writing)
      r->dxfOutAbort(database);
    else if (succeeded)
      r->dxfInEnd(database);
    else
      r->dxfInAbort(database);
  });
}

void KvRxEventImpl::notifySaveStarting(KvDbDatabase* database, const KvString& fileName,
                                       KvArray<KvSmartPtr<KvRxEventReactor>>& told) {
  try {
    broadcast([&](KvRxEventReactor* r) {
      told.pushBack(KvSmartPtr<KvRxEventReactor>(r));
      r->onSaveStarting(database, fileName);
    });
  } catch (...) {
    // The refusal is the error to report, not what the abandon notification may raise.
    try {
      notifySaveAbandoned(database, told);
    } catch (const KvError&) {
    }
    throw;
  }
}

void KvRxEventImpl::notifySaveFinished(KvDbDatabase* database, const KvString& fileName,
                                       const KvArray<KvSmartPtr<KvRxEventReactor>>& told) {
  broadcast([&](KvRxEventReactor* r) {
    if (told.contains(KvSmartPtr<KvRxEventReactor>(r))) r->onSaveFinished(database, fileName);
  });
}

void KvRxEventImpl::notifySaveAbandoned(KvDbDatabase* database,
                                        const KvArray<KvSmartPtr<KvRxEventReactor>>& told) {
  // Every reactor told of the start hears of the end, even when one of them raises: the first
  // error is kept for the caller.
  std::lock_guard guard(section_);
  bool failed = false;
  KvError first(eOk);
  for (const KvSmartPtr<KvRxEventReactor>& r : told) {
    if (!reactors_.contains(r)) continue;
    try {
      r->onSaveAbandoned(database);
    } catch (const KvError& e) {
      if (!failed) first = e;
      failed = true;
    }
  }
  if (failed) throw first;
}

void KvRxEventImpl::notifyPartialOpenStarting(KvDbDatabase* database) {
  broadcast([&](KvRxEventReactor* r) { r->onPartialOpenStarting(database); });
}

void KvRxEventImpl::notifyDrawingFileOpened(KvDbDatabase* database, const KvString& fileName) {
  broadcast([&](KvRxEventReactor* r) { r->onDrawingFileOpened(database, fileName); });
}

void KvRxEventImpl::notifyDatabaseRead(KvDbDatabase* database) {
  broadcast([&](KvRxEventReactor* r) { r->onDatabaseRead(database); });
}

namespace {
KvRxObjectPtr rootEntry(const char16_t* key) {
  KvRxDictionary* root = kvrxRootDictionary();
  return root ? root->lookup(KvString(key)) : KvRxObjectPtr();
}
}  // namespace

KvSmartPtr<KvRxEvent> kvrxEventService() {
  const KvRxObjectPtr entry = rootEntry(u"KvRxEvent");
  return KvRxEvent::staticClass() ? KvRxEvent::query(entry.get()) : KvSmartPtr<KvRxEvent>();
}

KvSmartPtr<KvEditor> kvrxEditorService() {
  const KvRxObjectPtr entry = rootEntry(u"KvEditor");
  return KvEditor::staticClass() ? KvEditor::query(entry.get()) : KvSmartPtr<KvEditor>();
}

void kvrxRegisterEventClasses() {
  KvRxEvent::registerClass();
  KvRxEventReactor::registerClass();
  KvEditor::registerClass();
  KvEditorReactor::registerClass();
  KvRxEventImpl::registerClass();
  KvEditorImpl::registerClass();
}

void kvrxUnregisterEventClasses() {
  KvEditorImpl::unregisterClass();
  KvRxEventImpl::unregisterClass();
  KvEditorReactor::unregisterClass();
  KvEditor::unregisterClass();
  KvRxEventReactor::unregisterClass();
  KvRxEvent::unregisterClass();
}

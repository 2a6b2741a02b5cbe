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
void KvRxEventReactor::beginDeepClone(KvDbDatabase*, KvDbIdMapping&) {}
void KvRxEventReactor::beginDeepCloneXlation(KvDbIdMapping&) {}
void KvRxEventReactor::endDeepClone(KvDbIdMapping&) {}
void KvRxEventReactor::abortDeepClone(KvDbIdMapping&) {}
void KvEditorReactor::onVariableChanged(KvDbDatabase*, const KvString&) {}
void KvEditorReactor::onVariableChanging(KvDbDatabase*, const KvString&) {}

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
      try {
        abort(r.get());
      } catch (...) {
      }
    }
    throw;
  }
}

void KvRxEventImpl::fireBeginDeepClone(KvDbDatabase* destination, KvDbIdMapping& map) {
  broadcast([&](KvRxEventReactor* r) { r->beginDeepClone(destination, map); });
}

void KvRxEventImpl::fireBeginDeepCloneXlation(KvDbIdMapping& map) {
  broadcastOrAbort([&](KvRxEventReactor* r) { r->beginDeepCloneXlation(map); },
                   [&](KvRxEventReactor* r) { r->abortDeepClone(map); });
}

void KvRxEventImpl::fireEndDeepClone(KvDbIdMapping& map) {
  broadcast([&](KvRxEventReactor* r) { r->endDeepClone(map); });
}

void KvRxEventImpl::fireAbortDeepClone(KvDbIdMapping& map) {
  broadcast([&](KvRxEventReactor* r) { r->abortDeepClone(map); });
}

void KvRxEventImpl::notifyDatabaseCreated(KvDbDatabase* database) {
  broadcast([&](KvRxEventReactor* r) { r->onDatabaseCreated(database); });
}

void KvRxEventImpl::notifyDatabaseGoing(KvDbDatabase* database) {
  broadcast([&](KvRxEventReactor* r) { r->onDatabaseGoing(database); });
}

void KvRxEventImpl::fireSysVarChanged(KvDbDatabase* database, const KvString& name) {
  broadcast([&](KvRxEventReactor* r) {
    if (auto editor = KvEditorReactor::query(r)) editor->onVariableChanged(database, name);
  });
}

void KvRxEventImpl::fireSysVarWillChange(KvDbDatabase* database, const KvString& name) {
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

#include "KvSysVarEvents.h"

#include "KvError.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxEvent.h"
#include "KvString.h"

namespace {

KvSmartPtr<KvRxEventImpl> registeredEvents() {
  KvRxDictionary* root = kvrxRootDictionary();
  if (!root) return nullptr;
  const KvRxObjectPtr entry = root->lookup(KvString(u"KvRxEvent"));
  if (!entry) return nullptr;
  KvSmartPtr<KvRxEventImpl> events = KvRxEventImpl::query(entry.get());
  if (!events) kvrxThrowNotThatKindOfClass(entry->dynamicClass(), KvRxEventImpl::staticClass());
  return events;
}

}  // namespace

void kvdbFireSysVarWillChange(KvDbDatabase* database, const KvString& name) {
  if (const KvSmartPtr<KvRxEventImpl> events = registeredEvents())
    events->notifyVariableChanging(database, name);
}

void kvdbFireSysVarChanged(KvDbDatabase* database, const KvString& name) {
  if (const KvSmartPtr<KvRxEventImpl> events = registeredEvents())
    events->notifyVariableChanged(database, name);
}

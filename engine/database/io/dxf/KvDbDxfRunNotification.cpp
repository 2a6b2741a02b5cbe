#include "KvDbDxfRunNotification.h"

#include "KvRxEvent.h"

namespace {
KvSmartPtr<KvRxEventImpl> eventService() {
  const KvSmartPtr<KvRxEvent> service = kvrxEventService();
  return KvRxEventImpl::staticClass() ? KvRxEventImpl::query(service.get())
                                      : KvSmartPtr<KvRxEventImpl>();
}
}  // namespace

KvDbDxfRunNotification::KvDbDxfRunNotification(KvDbDatabase* database, bool writing)
    : database_(database), writing_(writing) {
  if (const KvSmartPtr<KvRxEventImpl> service = eventService())
    service->notifyDxfBegin(database_, writing_);
}

KvDbDxfRunNotification::~KvDbDxfRunNotification() {
  // A reactor that throws from the end notification must not escape a destructor that may run
  // while another exception passes.
  try {
    if (const KvSmartPtr<KvRxEventImpl> service = eventService())
      service->notifyDxfEnd(database_, writing_, succeeded_);
  } catch (...) {
  }
}

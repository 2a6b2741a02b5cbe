#include "KvDbFiler.h"

#include "KvDbFilerController.h"

KV_RX_DEFINE_MEMBERS(KvDbFiler, KvRxObject, nullptr)

KvDbDatabase* KvDbFiler::database() const {
  const KvDbFilerController* c = controller();
  return c ? c->database() : nullptr;
}

void KvDbFiler::setController(KvDbFilerController* controller) { controller_ = controller; }
KvDbFilerController* KvDbFiler::controller() const { return controller_; }

uint64_t KvDbFiler::bytesLeft() { return UINT64_MAX; }

KvDbAuditInfo* KvDbFiler::auditInfo() const {
  const KvDbFilerController* c = controller();
  return c ? c->auditInfo() : nullptr;
}

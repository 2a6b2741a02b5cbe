#include "KvDbFiler.h"

KV_RX_DEFINE_MEMBERS(KvDbFiler, KvRxObject, nullptr)

// The controller arrives with the filer controller; until then a filer has neither database nor
// audit information of its own.
KvDbDatabase* KvDbFiler::database() const { return nullptr; }
void KvDbFiler::setController(KvDbFilerController* controller) { controller_ = controller; }
KvDbFilerController* KvDbFiler::controller() const { return controller_; }
KvDbAuditInfo* KvDbFiler::auditInfo() const { return nullptr; }

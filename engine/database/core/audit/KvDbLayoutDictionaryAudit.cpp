#include "KvDbLayoutDictionaryAudit.h"

#include "KvError.h"
#include "KvRaise.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxObject.h"

namespace {

class KvDbLayoutDictionaryAuditor : public KvRxObject {
 public:
  explicit KvDbLayoutDictionaryAuditor(KvDbLayoutDictionaryAuditFunction function)
      : function(function) {}
  KvDbLayoutDictionaryAuditFunction function;
};

}  // namespace

int32_t kvdbRunLayoutDictionaryAudit(KvDbDatabase* database, KvAuditInfo& info, bool fixing) {
  const KvRxDictionaryPtr services = kvrxServiceDictionary();
  if (!services) return 0;
  const KvRxObjectPtr entry = services->lookup(KvString(kvdbLayoutDictionaryAuditService));
  // Anything else under the name is a provider's mistake; the check is skipped as if absent.
  const auto* auditor = dynamic_cast<const KvDbLayoutDictionaryAuditor*>(entry.get());
  return auditor ? auditor->function(database, info, fixing) : 0;
}

void kvdbProvideLayoutDictionaryAudit(KvDbLayoutDictionaryAuditFunction function) {
  if (!function) kvThrowError(eNullObjectPointer);
  const KvRxDictionaryPtr services = kvrxServiceDictionary();
  if (!services) kvThrowError(eNotInitializedYet);
  const KvRxObjectPtr auditor = KvRxObjectImpl<KvDbLayoutDictionaryAuditor>::createObject(function);
  services->store(KvString(kvdbLayoutDictionaryAuditService), auditor.get());
}

void kvdbWithdrawLayoutDictionaryAudit() {
  const KvRxDictionaryPtr services = kvrxServiceDictionary();
  if (!services) kvThrowError(eNotInitializedYet);
  services->removeByKey(KvString(kvdbLayoutDictionaryAuditService));
}

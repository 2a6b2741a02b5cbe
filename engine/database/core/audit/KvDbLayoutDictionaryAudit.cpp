#include "KvDbLayoutDictionaryAudit.h"

#include "KvRxServices.h"

int32_t kvdbRunLayoutDictionaryAudit(KvDbDatabase* database, KvAuditInfo& info, bool fixing) {
  const auto auditor =
      kvrxFindFunctionService<KvDbLayoutDictionaryAuditFunction>(kvdbLayoutDictionaryAuditService);
  return auditor ? auditor(database, info, fixing) : 0;
}

void kvdbProvideLayoutDictionaryAudit(KvDbLayoutDictionaryAuditFunction function) {
  kvrxProvideFunctionService(kvdbLayoutDictionaryAuditService, function);
}

void kvdbWithdrawLayoutDictionaryAudit() { kvrxWithdrawService(kvdbLayoutDictionaryAuditService); }

// The header audit's check of the layout dictionary. Layouts belong to a library above the core,
// which provides the check as a service under kvdbLayoutDictionaryAuditService when it loads;
// without it the header audit leaves the layout dictionary alone.
#ifndef KV_DB_LAYOUT_DICTIONARY_AUDIT_H
#define KV_DB_LAYOUT_DICTIONARY_AUDIT_H

#include <cstdint>

#include "KvString.h"

class KvAuditInfo;
class KvDbDatabase;

inline constexpr const KvChar* kvdbLayoutDictionaryAuditService = u"kvdbAuditLayoutDictionary";

// Reports each bad entry of "ACAD_LAYOUT" to the audit information and, when fixing, repairs it;
// returns the number of errors found, which the caller adds to the audit's counters.
using KvDbLayoutDictionaryAuditFunction = int32_t (*)(KvDbDatabase* database, KvAuditInfo& info,
                                                      bool fixing);

// 0 when no check is provided. The check's errors pass out.
int32_t kvdbRunLayoutDictionaryAudit(KvDbDatabase* database, KvAuditInfo& info, bool fixing);
// For the library that has layouts: stores the check in the runtime's service dictionary
// (eNotInitializedYet without one) and takes it out again.
void kvdbProvideLayoutDictionaryAudit(KvDbLayoutDictionaryAuditFunction function);
void kvdbWithdrawLayoutDictionaryAudit();

#endif  // KV_DB_LAYOUT_DICTIONARY_AUDIT_H

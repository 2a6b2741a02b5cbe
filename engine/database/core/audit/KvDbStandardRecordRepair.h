// Repairs that keep objects the database relies on present: a symbol table behind one of the
// database's table ids, a standard linetype record, and the anonymous block that stands for every
// overlaid external reference while drawings are bound or attached (the reference-graph block).
// The first two report what they find to the audit information when one is given and repair
// only when asked to; they are the building blocks of the standard-record check that opens the
// header audit.
#ifndef KV_DB_STANDARD_RECORD_REPAIR_H
#define KV_DB_STANDARD_RECORD_REPAIR_H

#include "KvDbObjectId.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvAuditInfo;
class KvDbDatabase;
class KvDbHostAppServices;
class KvDbSymbolTable;
class KvRxClass;

// The symbol table behind tableId, opened for write. With no expected class: whatever symbol
// table the id opens to, or null, and nothing is reported. Otherwise a table that is missing or
// not of the expected class is counted and reported (texts 499, 509 with the class name, an empty
// text, 564, formatted by host, or by the runtime's table without one); without fixing that
// raises KvError eMissingSymbolTable, with fixing a new table of the expected class is made
// resident under a fresh handle and its id replaces tableId. The object that stood behind the old
// id stays in the database untouched.
KvSmartPtr<KvDbSymbolTable> kvdbVerifySymbolTable(KvDbDatabase* database, KvAuditInfo* info,
                                                  bool fix, KvDbHostAppServices* host,
                                                  KvDbObjectId& tableId, const KvRxClass* expected);

// Reports the missing linetype record (text 507 with the name, about the table) when an audit
// information is given and, when fixing, adds a record of that name and description to the
// table: its id, else the null id. Raises nothing of its own.
KvDbObjectId kvdbCreateMissingLinetype(KvAuditInfo* info, bool fix, KvDbHostAppServices* host,
                                       KvDbSymbolTable* linetypes, const KvString& name,
                                       const KvString& description);

// The reference-graph block: the database's live "*U" block record kept for the purpose, made
// anew in the block table when there is none yet or it has been erased. A block table id that
// opens to another class raises KvError_NotThatKindOfClass.
KvDbObjectId kvdbReferenceGraphBlockId(KvDbDatabase* database);

#endif  // KV_DB_STANDARD_RECORD_REPAIR_H

// The standard records and dictionaries that the rest of the engine takes for granted, made
// sure of after loading and during the header audit. Each repair is reported to the audit
// information when one is given and carried out only when fixing.
#ifndef KV_DB_ENSURE_DEFAULTS_H
#define KV_DB_ENSURE_DEFAULTS_H

class KvDbAuditInfo;
class KvDbDatabase;
class KvDbDatabaseImpl;

// eMissingSymbolTable when the database has no block table id at all; otherwise the records,
// then the dictionaries. With an audit information its fixing switch replaces fix.
void kvdbEnsureDefaultContents(KvDbDatabaseImpl* db, KvDbAuditInfo* info, bool fix);

// The two halves. A missing symbol table without fixing raises eMissingSymbolTable after its
// report; a missing record or dictionary without fixing is only reported. A table or the named
// objects dictionary of the wrong class raises KvError_NotThatKindOfClass; a null database
// raises eNoDatabase.
void kvdbEnsureDefaultRecords(KvDbDatabase* database, KvDbAuditInfo* info, bool fix);
void kvdbEnsureDefaultDictionaries(KvDbDatabase* database, KvDbAuditInfo* info, bool fix);

#endif  // KV_DB_ENSURE_DEFAULTS_H

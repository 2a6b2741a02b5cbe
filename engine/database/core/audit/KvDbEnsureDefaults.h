// The standard records and dictionaries that the rest of the engine takes for granted, made
// sure of after loading and during the header audit. Each repair is reported to the audit
// information when one is given and carried out only when fixing.
#ifndef KV_DB_ENSURE_DEFAULTS_H
#define KV_DB_ENSURE_DEFAULTS_H

#include "KvDbObjectId.h"

class KvAuditInfo;
class KvDbDatabase;
class KvDbDatabaseImpl;

// The standard records that open the header audit: eMissingSymbolTable when the database has no
// block table id at all; otherwise the records, then the dictionaries of the database that owns
// the block table. With an audit information its fixing switch replaces fix. The header
// variables are left to the audit's own checks, which report what they repair.
void kvdbEnsureDefaultContents(KvDbDatabaseImpl* db, KvAuditInfo* info, bool fix);

// The two halves, as a load makes sure of them: a header variable without its standard record
// (TEXTSTYLE, DIMTXSTY, DIMSTYLE) takes it quietly when fixing. A missing symbol table without fixing raises eMissingSymbolTable after its
// report; a missing record or dictionary without fixing is only reported. A table or the named
// objects dictionary of the wrong class raises KvError_NotThatKindOfClass; a null database
// raises eNoDatabase.
void kvdbEnsureDefaultRecords(KvDbDatabase* database, KvAuditInfo* info, bool fix);
void kvdbEnsureDefaultDictionaries(KvDbDatabase* database, KvAuditInfo* info, bool fix);

// The dimension style a drawing falls back on: "ISO-25" in a metric drawing, "Standard" in an
// imperial one, or the table's first live record when none has that name (a drawing may name
// its only style otherwise). Null when the dimension style table is missing, no symbol table or
// empty.
KvDbObjectId kvdbStandardOrFirstDimStyle(KvDbDatabase* database);

#endif  // KV_DB_ENSURE_DEFAULTS_H

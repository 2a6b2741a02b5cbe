// The header block of a database as it is stored, for the code that reads, writes, converts or
// repairs it: values go in and out without the setters' checks, notifications and undo records.
// Everything else reads through the database's fetch calls and changes through its assign calls.
#ifndef KV_DB_RAW_HEADER_H
#define KV_DB_RAW_HEADER_H

#include "KvDbHeaderVariables.h"

class KvDbDatabase;

KvDbHeaderVariables& kvdbRawHeader(KvDbDatabase* database);
const KvDbHeaderVariables& kvdbRawHeader(const KvDbDatabase* database);

#endif  // KV_DB_RAW_HEADER_H

// Texts of the host's message table for reports about an object.
#ifndef KV_DB_MESSAGE_TEXT_H
#define KV_DB_MESSAGE_TEXT_H

#include <cstdint>

#include "KvString.h"

class KvDbObject;

// The message formatted with printf-style arguments by the host of the object's database, or by
// the runtime's message table when there is no such host.
KvString kvdbMessageText(const KvDbObject* object, int32_t id, ...);

class KvDbDatabase;

// The same for a report about the database itself (null: the runtime's table).
KvString kvdbDatabaseMessageText(const KvDbDatabase* database, int32_t id, ...);

#endif  // KV_DB_MESSAGE_TEXT_H

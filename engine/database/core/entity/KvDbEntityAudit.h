// The colour checks that the entity audit shares with the audits of records and objects.
#ifndef KV_DB_ENTITY_AUDIT_H
#define KV_DB_ENTITY_AUDIT_H

#include <cstdint>

#include "KvString.h"

class KvAuditInfo;
class KvCmColor;
class KvDbHostAppServices;
class KvDbObject;

// An index from 0 to 256 passes. Any other counts one error found and is reported ("Color
// index %d", "Not 1..255, ByBlock, or ByLayer", "Set to ByLayer"), the name being the object's
// description followed by the texts, each after ": " (empty without object); with fixing the
// index becomes 256 and one fix is counted. The texts come from the host (the runtime's table
// when it is null). True when the index passed.
bool kvdbAuditColorIndex(int16_t& index, KvAuditInfo& info, KvDbHostAppServices* host,
                         const KvDbObject* object = nullptr, const KvString& name = KvString(),
                         const KvString& detail = KvString());

// A colour of the index method whose index fails kvdbAuditColorIndex becomes ByLayer when the
// audit fixes; colours of every other method pass. True when the colour passed.
bool kvdbAuditColorValue(KvCmColor& color, KvAuditInfo& info, KvDbHostAppServices* host,
                         const KvDbObject* object = nullptr, const KvString& name = KvString(),
                         const KvString& detail = KvString());
// The same without object and texts.
bool kvdbAuditColorValueCall(KvCmColor& color, KvAuditInfo& info, KvDbHostAppServices* host);

#endif  // KV_DB_ENTITY_AUDIT_H

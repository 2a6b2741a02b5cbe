// Values of result buffers as the system-variable setters and the dimension-variable overrides
// take them.
#ifndef KV_DB_RES_BUF_VALUES_H
#define KV_DB_RES_BUF_VALUES_H

#include "KvCmColor.h"
#include "KvString.h"

class KvResBuf;

// The buffer's string value; eNullObjectPointer for null, eInvalidResBuf for a buffer of another
// kind.
KvString kvdbStringOfResBuf(const KvResBuf* buffer);

// The colour a buffer names: code 5011 carries a whole colour, which is copied; an integer
// buffer (16 or 32 bits) is a colour index read as 16 bits, where indexes below 0 or above 257
// (no colour) count as 0 (by block). eNullObjectPointer for null, eInvalidResBuf for any other
// kind.
KvCmColor kvdbColorOfResBuf(const KvResBuf* buffer);

#endif  // KV_DB_RES_BUF_VALUES_H

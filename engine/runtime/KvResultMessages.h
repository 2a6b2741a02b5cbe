#ifndef KV_RESULT_MESSAGES_H
#define KV_RESULT_MESSAGES_H

#include <cstdarg>
#include <cstdint>

#include "KvRuntimeTypes.h"

class KvString;

// The message table: entries 0 to 496 are the texts of the result codes, 497 to 900 further
// messages that other subsystems format by number. Null outside 0..900.
const KvChar* kvrxMessageText(int32_t id);

// The text of entry id, formatted with the arguments when args is given; ids outside the table
// give "Unknown message (code: %d)" with the id.
KvString kvrxFormatMessageV(int32_t id, va_list* args);
KvString kvrxFormatMessage(int32_t id, ...);

#endif  // KV_RESULT_MESSAGES_H

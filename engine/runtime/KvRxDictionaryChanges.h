// A count of the changes of the runtime's dictionaries, for callers that keep an answer drawn
// from them.
#ifndef KV_RX_DICTIONARY_CHANGES_H
#define KV_RX_DICTIONARY_CHANGES_H

#include <cstdint>

// How many times an entry of any of the runtime's dictionaries was stored, replaced, renamed or
// removed, a dictionary went, or the runtime got another root. An answer drawn from the
// dictionaries (a registry found, the class under a name) holds while the count stays the
// same, so a caller asked again and again may keep it instead of searching once more.
uint64_t kvrxDictionaryChanges();
// Counts one change; the dictionaries and the root's setter call it themselves.
void kvrxNoteDictionaryChange();

#endif  // KV_RX_DICTIONARY_CHANGES_H

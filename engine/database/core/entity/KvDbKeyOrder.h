// The order and equality of dictionary keys and other names that drawings compare without
// regard to case.
#ifndef KV_DB_KEY_ORDER_H
#define KV_DB_KEY_ORDER_H

#include <string>
#include <string_view>

#include "KvString.h"

// Three-way comparison (-1, 0, 1). Letters compare without regard to case, so two keys are the
// same key exactly when they differ only in the case of their letters. The order follows the
// word order of the drawing's home platform for the characters names are made of: punctuation
// and symbols before digits, digits before letters.
int kvdbCompareKeys(const KvString& a, const KvString& b);
// The same on the keys' units, for a search that compares one key with many.
int kvdbCompareKeyUnits(std::u16string_view a, std::u16string_view b);

// The key's sort weights, unit by unit, as bytes, three to a unit, most significant first: byte
// strings compare (as memcmp does) in the order kvdbCompareKeys gives, and are equal exactly
// when the keys are, so they can key a hash table of keys.
std::string kvdbFoldedKeyBytes(const KvString& key);

#endif  // KV_DB_KEY_ORDER_H

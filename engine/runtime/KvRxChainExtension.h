// The extension lookup of a whole class chain at once, remembered per class.
#ifndef KV_RX_CHAIN_EXTENSION_H
#define KV_RX_CHAIN_EXTENSION_H

#include <cstdint>

class KvRxClass;
class KvRxObject;

// For a class whose every level from `from` up to the root asks as kvrxOwnExtension does and then
// asks its parent: what that walk would answer (the object itself, an extension, or null), with a
// new reference, remembered per class until any class's extensions or parents change. False
// (answer untouched) when it cannot say: a null class, or parents that end before the root.
bool kvrxChainExtension(const KvRxObject* self, const KvRxClass* requested, const KvRxClass* from,
                        KvRxObject*& answer);

// A count that changes with every change that can alter any class's extension lookup (an
// extension added, replaced or removed, a parent set, a class destroyed): an answer a caller
// keeps for a class is good while this still reads as it did when the answer was found.
uint64_t kvrxExtensionGeneration();

#endif  // KV_RX_CHAIN_EXTENSION_H

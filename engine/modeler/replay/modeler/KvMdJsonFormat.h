#ifndef KV_MD_JSON_FORMAT_H
#define KV_MD_JSON_FORMAT_H

// What the writer and the reader of modeller bodies in replay documents agree on: the link kind
// of topology elements and of intersection graphs, the texts of the element kinds, and an
// element's number.

#include <cstdint>

#include "KvJsonData.h"

class KvMdTopology;

// Nodes of topology elements are registered under this kind; geometry uses the kinds of
// KvGeJsonSerializer.h.
inline constexpr int32_t kvmdLinkTopology = 0x2001;

// Nodes of intersection-graph elements (of any kind) and of the graphs themselves.
inline constexpr int32_t kvmdLinkGraphElement = 0x2004;
inline constexpr int32_t kvmdLinkGraph = 0x2005;

// The "type" of an element object by its kind code, body first.
extern const KvJsonEnumName kvmdTopologyTypeNames[];

// The element's position in its storage's array of its kind (0 for a body). Ids repeat it only
// below 100000 elements of a kind, so the position is what the document records: a larger body
// must read back with every element distinct.
int32_t kvmdElementNumber(const KvMdTopology* element);

#endif  // KV_MD_JSON_FORMAT_H

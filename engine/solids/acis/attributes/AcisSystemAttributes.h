// The list of edges that meet at a vertex, as its "vertedge-sys-attrib" holds it: what the
// modeller's construction routines add to when a vertex gets another edge.
#ifndef ACIS_SYSTEM_ATTRIBUTES_H
#define ACIS_SYSTEM_ATTRIBUTES_H

#include <cstdint>

#include "AcisEntity.h"

namespace ACIS {

// Entries of the list, null links included; code 13 for a record of another kind.
int32_t vertedgeEdgeCount(const TableRecord& attribute);
// The edge of entry i: null for a null link, code 13 when the link names no edge, KvError
// eInvalidIndex outside the list.
ENTITY* vertedgeEdgeAt(const TableRecord& attribute, int32_t i);
// The edge takes the first null entry; an empty list first grows to four entries, a full one
// by one. New entries have flag 2.
void vertedgeAddEdge(TableRecord& attribute, ENTITY* edge);

}  // namespace ACIS

#endif  // ACIS_SYSTEM_ATTRIBUTES_H

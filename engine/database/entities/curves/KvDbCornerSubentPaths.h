// The parts of the four-cornered entities (2D solid, trace, 3D face): edges, and for the face
// also vertices, numbered 1 to 4 as their drawing marks them.
#ifndef KV_DB_CORNER_SUBENT_PATHS_H
#define KV_DB_CORNER_SUBENT_PATHS_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbSubentPath.h"
#include "KvResult.h"

class KvDbEntity;

// Appends the one path (the entity, the kind, index = marker) for an edge (kind 2), or a vertex
// (kind 3) when vertices count, with a marker from 1 to 4; eInvalidInput for anything else.
KvResult kvdbCornerSubentPaths(const KvDbEntity& entity, bool withVertices, int32_t type,
                               intptr_t marker, KvArray<KvDbFullSubentPath>& paths);
// Appends the path's index as its marker under the same rules.
KvResult kvdbCornerSubentMarkers(bool withVertices, const KvDbFullSubentPath& path,
                                 KvArray<intptr_t>& markers);

#endif  // KV_DB_CORNER_SUBENT_PATHS_H

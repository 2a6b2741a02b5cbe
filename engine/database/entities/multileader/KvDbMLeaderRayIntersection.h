// Where a ray leaves what an entity draws: the multileader asks it of its content (a block
// reference or an MText built for the call) to find where a leader or a dogleg meets the
// content's outline, whatever the content's own shape.
#ifndef KV_DB_MLEADER_RAY_INTERSECTION_H
#define KV_DB_MLEADER_RAY_INTERSECTION_H

#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvDbEntity;

// The farthest point along the ray from P with direction D (used as given, not normalised) where
// the entity's drawn geometry meets the line through P; P when nothing is met ahead of P. The
// entity must be open; it is drawn once, for the world, in the context of its database.
KvGePoint3d kvdbFarthestRayIntersection(const KvDbEntity* entity, const KvGePoint3d& P,
                                        const KvGeVector3d& D);

#endif  // KV_DB_MLEADER_RAY_INTERSECTION_H

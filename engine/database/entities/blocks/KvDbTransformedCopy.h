// New, non-resident copies of entities placed under a matrix, with copies of what they own (a
// polyline's vertices, a reference's attributes), which the copy filer alone does not give them.
#ifndef KV_DB_TRANSFORMED_COPY_H
#define KV_DB_TRANSFORMED_COPY_H

#include "KvDbEntity.h"
#include "KvGeMatrix3d.h"

// A new, non-resident copy of the entity (open for read) with copies of its vertices or
// attributes, transformed by the matrix. The entity's own transform result (the copy is then
// null); eNotApplicable for a class that cannot be transformed.
KvResult kvdbTransformedCopy(const KvDbEntity* entity, const KvGeMatrix3d& matrix,
                             KvSmartPtr<KvDbEntity>& copy);

#endif  // KV_DB_TRANSFORMED_COPY_H

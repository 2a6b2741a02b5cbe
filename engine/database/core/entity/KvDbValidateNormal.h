// The check every entity class applies to the normals (extrusion directions) it reads from
// files.
#ifndef KV_DB_VALIDATE_NORMAL_H
#define KV_DB_VALIDATE_NORMAL_H

#include "KvDbObjectId.h"
#include "KvGeVector3d.h"

class KvDbAuditInfo;

// The vector to store for a normal as read: a unit vector (within 1e-8) is kept; any other is
// normalized, a zero-length or non-finite one becomes (0, 0, 1). The problem is reported once,
// to the audit information (counted found, and fixed when the audit fixes) or else as a host
// warning; a null id reports nothing.
KvGeVector3d kvdbValidateNormal(const KvGeVector3d& normal, KvDbAuditInfo* audit,
                                KvDbObjectId holder);

#endif  // KV_DB_VALIDATE_NORMAL_H

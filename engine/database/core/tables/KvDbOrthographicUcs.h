// The six orthographic UCSs of a drawing, which views and viewports take by type.
#ifndef KV_DB_ORTHOGRAPHIC_UCS_H
#define KV_DB_ORTHOGRAPHIC_UCS_H

#include <cstdint>

#include "KvDbObjectId.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvDbDatabase;

// Origin and axes of the orthographic UCS of type 1..6 (else eInvalidInput) over the database's
// base UCS of model space (UCSBASE) or paper space (PUCSBASE); returns that base UCS's id, null
// for the world. A base that is no UCS record raises KvError_NotThatKindOfClass.
KvDbObjectId kvdbOrthographicUcs(KvDbDatabase* database, bool modelSpace, int32_t type,
                                 KvGePoint3d& origin, KvGeVector3d& xAxis, KvGeVector3d& yAxis);

#endif  // KV_DB_ORTHOGRAPHIC_UCS_H

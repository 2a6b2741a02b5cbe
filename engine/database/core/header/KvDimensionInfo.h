// The block of all 78 dimension variables as plain values, in their fixed order (DIMADEC first,
// DIMALTMZS last): the database's own dimension settings and each dimension style's data. The
// operations over such a block (defaults, access by group code, the obsolete DIMFIT and
// DIMUNIT, audit) are KvDbDimVarSet's; checks belong to the holders' setters.
#ifndef KV_DIMENSION_INFO_H
#define KV_DIMENSION_INFO_H

#include "KvCmColor.h"
#include "KvDbDimVarKind.h"
#include "KvDbObjectId.h"
#include "KvString.h"

struct KvDimensionInfo {
#define KV_DB_DIMVAR(NAME, field, kind, code, imperial, metric) KvDbDimVarKind::kind::Type field{};
#include "KvDbDimVarList.inc"
};

#endif  // KV_DIMENSION_INFO_H

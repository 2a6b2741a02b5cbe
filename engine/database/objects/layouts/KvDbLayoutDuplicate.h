// Copying a layout with its block under a new name.
#ifndef KV_DB_LAYOUT_DUPLICATE_H
#define KV_DB_LAYOUT_DUPLICATE_H

#include <cstdint>

#include "KvDbObjectId.h"
#include "KvString.h"

class KvDbDatabase;

// Within the layout's own database: its block record is copied into the block table and the
// layout into the layout dictionary in one copy (the copied block's layout link follows the
// copied layout), which then takes the new name and, unless newTabOrder is 0, the tab order.
// Into another database: the layout's block is imported as a new paper-space block (the
// target's own blocks and layouts stay as they are) and the layout is copied beside it under
// the new name, tied to that block. Returns the new layout's id. A null layout returns null and
// tells nobody; otherwise the target host's layout-manager reactors hear to-be-duplicated, then
// duplicated, or duplicate-aborted when the copy fails (its error is swallowed, the result
// null, and the target is left as it was).
KvDbObjectId kvdbDuplicateLayout(KvDbDatabase* target, KvDbObjectId layoutId,
                                 const KvString& newName, int32_t newTabOrder);

#endif  // KV_DB_LAYOUT_DUPLICATE_H

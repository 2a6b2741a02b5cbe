// Creating layouts, finding and counting them, and bringing the layouts of a drawing that was
// just read into shape.
#ifndef KV_DB_LAYOUT_OPERATIONS_H
#define KV_DB_LAYOUT_OPERATIONS_H

#include <cstdint>

#include "KvDbLayout.h"

class KvDbAuditInfo;
class KvDbDatabase;

// A new layout in the layout dictionary tied to the block (both ways), under the name or, when
// the dictionary holds it, under "Layout%d" counting up from the entry count; tab order last.
// A metric drawing gives it millimetre paper units. Layout-manager reactors hear of it with the
// name given. eRenameInvalidLayoutName for a name with a forbidden character. The layout comes
// open for write.
KvDbLayoutPtr kvdbNewLayoutForBlock(KvDbDatabase* database, const KvString& name,
                                    KvDbObjectId blockId);
// "Model" with tab order 0 and the model-layout flag, plotting the display scaled to fit on the
// device "None", limits, extents, insertion base and limit checking from the model header.
KvDbLayoutPtr kvdbCreateModelLayout(KvDbDatabase* database, KvDbObjectId modelSpaceBlock);
// "Layout%d" with the number, tab order the number; layout 1 takes the paper-space header values.
KvDbLayoutPtr kvdbCreatePaperLayout(KvDbDatabase* database, KvDbObjectId blockId, int32_t number);

// The id under the name (without regard to case) in the layout dictionary, made when missing;
// null when there is none.
KvDbObjectId kvdbLayoutIdByName(KvDbDatabase* database, const KvString& name);
int32_t kvdbLayoutCount(KvDbDatabase* database);

// Run after every read drawing: afterwards each layout dictionary entry is a layout tied to an
// existing block record that points back at it, a layout exists for the model-space and for the
// active paper-space block, and the tab orders run 0 to n-1 (ties keep their key order).
// Entries that are no layouts are removed, layouts whose block is missing are erased; a layout
// whose block id names another kind of object is erased too and reported (to the audit when
// given, else as a host warning), so that such a file still loads. A drawing read from DXF has
// every layout's viewport lists rebuilt from its block.
void kvdbFixLayoutsAfterLoad(KvDbDatabase* database, KvDbAuditInfo* audit = nullptr);

// The database's layout operations (KvDbDatabase::activateLayout and the others), stored for the
// core while the objects module is loaded.
void kvdbProvideDatabaseLayoutOperations();
void kvdbWithdrawDatabaseLayoutOperations();

// The runtime class of the default-layout maker the core looks up (the objects module registers
// it).
void kvdbRegisterDefaultLayoutsMaker();
void kvdbUnregisterDefaultLayoutsMaker();

#endif  // KV_DB_LAYOUT_OPERATIONS_H

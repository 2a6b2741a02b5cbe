// The VX table of R13 to R2000 DWG files made from the paper-space layout, and the hand-over of
// each VX record's on/off state to its viewport after such a file is read.
#ifndef KV_DB_VXTABLE_REBUILD_H
#define KV_DB_VXTABLE_REBUILD_H

class KvDbDatabase;

// Brings the database's VX table in line with the viewports of the paper-space layout, in the
// layout's order: a blank first record, then one record per viewport (the first named "1", the
// others unnamed) chained by their next-record ids from the database's first VX record id, each
// saying whether its viewport is displayed. Records left over are erased; the table is created
// when the database has none. Runs in its own transaction, with undo recording suspended on the
// table and every record it touches. An object of the wrong class on the way raises
// KvError_NotThatKindOfClass after the transaction is aborted.
void kvdbRebuildVXTable(KvDbDatabase* database);

// The rebuild as the load step kvdbRebuildVXTableStep, the viewport switch as the object step
// kvdbSwitchViewportStep and the viewport's link to its record as kvdbLinkViewportToVXRecordStep,
// while the module is loaded.
void kvdbProvideVXTableSteps();
void kvdbWithdrawVXTableSteps();

#endif  // KV_DB_VXTABLE_REBUILD_H

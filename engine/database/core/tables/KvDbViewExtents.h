// Extents of what a view shows, in the view's eye coordinates, for the view protocol's extents
// operations. A graphics system that registers its view class "KvGsViewImpl" measures them: a
// view of that class takes the view object's view and is asked what it shows of the block.
// Without one they are measured the way the fast extents calculator measures entities, each
// entity's world box taken through the view's world-to-eye matrix.
#ifndef KV_DB_VIEW_EXTENTS_H
#define KV_DB_VIEW_EXTENTS_H

#include "KvDbObjectId.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"

class KvRxObject;

// The box of the box's eight corners taken through the matrix.
KvGeExtents3d kvdbTransformedBox(const KvGeExtents3d& box, const KvGeMatrix3d& matrix);

// What the view object's view shows of the block: fills worldToEye with the view's matrix and,
// when the block holds a visible entity with extents, the extents (else they stay as they were).
// A view object that is not a database object raises KvError_NotThatKindOfClass, one without a
// database eNoDatabase, a block that does not open its open error.
bool kvdbViewBlockExtents(const KvRxObject* view, KvGeExtents3d& extents, KvGeMatrix3d& worldToEye,
                          KvDbObjectId blockId);

// What the view object's view shows of the block, through a graphics-system view when the class
// "KvGsViewImpl" is registered (an instance of another class raises eNotThatKindOfClass, one
// without the view protocol KvError_NotThatKindOfClass), else as kvdbViewBlockExtents measures
// it. worldToEye receives the view's matrix either way.
bool kvdbViewExtentsThroughGsView(const KvRxObject* view, KvGeExtents3d& extents,
                                  KvGeMatrix3d& worldToEye, KvDbObjectId blockId);

#endif  // KV_DB_VIEW_EXTENTS_H

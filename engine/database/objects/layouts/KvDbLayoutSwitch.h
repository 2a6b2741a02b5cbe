// The switch between model space and the layout of the active paper-space block that TILEMODE
// makes: the layout that becomes current pushes its values into the header.
#ifndef KV_DB_LAYOUT_SWITCH_H
#define KV_DB_LAYOUT_SWITCH_H

#include "KvDbObjectId.h"

class KvDbDatabase;

// The switch to another layout, whichever is current: the deactivation notice for the old layout
// (when it opens), the undo record (code 2: the old layout and, when the new layout's block is
// not the active paper-space block, that block), the new layout's block made the active
// paper-space block when it is a paper layout's block that is not, TILEMODE set for the kind of
// layout (the will-change notifications at once, the changed ones when the new layout is next
// closed), the header's paper values kept in a paper layout that is left, and the activation
// of the new layout (KvDbLayoutImpl::activate). An id that is not a layout raises
// KvError_NotThatKindOfClass before anything changes.
void kvdbSwitchLayout(KvDbDatabase* database, KvDbObjectId newLayoutId, KvDbObjectId oldLayoutId);

// Makes the layout current: nothing when it is the current one; else the undo records 3 and 4
// around kvdbSwitchLayout and the activated notice to the host's layout-manager reactors.
void kvdbActivateLayout(KvDbDatabase* database, KvDbObjectId layoutId);

// TILEMODE through the layouts: the model layout (tileMode true) or the layout of the active
// paper-space block becomes current (kvdbActivateLayout). An unchanged TILEMODE does nothing. A
// space block without a layout, or a layout of another class, raises the errors of opening it;
// TILEMODE is then unchanged.
void kvdbSwitchTileMode(KvDbDatabase* database, bool tileMode);

// kvdbSwitchLayout unless the layout is currentLayoutId (then nothing, once the id proved to be
// a layout's): the undo of a switch comes back through it.
void kvdbSwitchCurrentLayout(KvDbDatabase* database, KvDbObjectId layoutId,
                             KvDbObjectId currentLayoutId);

// Provides and withdraws the switch as the core's TILEMODE step; run by the objects module.
void kvdbProvideTileModeSwitch();
void kvdbWithdrawTileModeSwitch();

#endif  // KV_DB_LAYOUT_SWITCH_H

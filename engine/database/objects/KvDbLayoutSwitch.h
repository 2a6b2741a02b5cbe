// The switch between model space and the layout of the active paper-space block that TILEMODE
// makes: the layout that becomes current pushes its values into the header.
#pragma once

#include "KvDbObjectId.h"

class KvDbDatabase;

// Makes the model layout (tileMode true) or the layout of the paper-space block current. An
// unchanged TILEMODE does nothing. Otherwise, in this order: the will-change notifications of
// TILEMODE, the write check, the header values of the paper layout being left copied into it
// (PSLTSCALE, PLIMCHECK, PINSBASE, PEXTMIN, PEXTMAX, PLIMMIN, PLIMMAX: nothing else keeps a
// paper layout in step with the header while it is current), the store, the activation of the
// new layout, the changed notifications. Activating the paper layout sets PSLTSCALE, PLIMCHECK,
// PINSBASE, PEXTMIN and PEXTMAX from it, and PLIMMIN and PLIMMAX when it has a paper size;
// activating the model layout makes sure the viewport "*Active" exists and makes its saved UCS
// the drawing's current UCS (the viewports' views stay as they are). A space block without
// a layout, or a layout of another class, raises the errors of opening it; TILEMODE is then
// unchanged.
void kvdbSwitchTileMode(KvDbDatabase* database, bool tileMode);

// Makes the layout current: the model layout through TILEMODE on, a paper layout through
// TILEMODE off, its block made the active paper-space block first when it is not (the exchange of
// the paper-space slot and names, kvdbActivatePaperSpaceBlock); switching from one paper layout
// to another keeps the header's paper values in the layout left, as TILEMODE on does. Nothing
// happens when the layout is the current one (currentLayoutId). One undo record (code 2) names
// the layout left and the paper-space block that was active. An id that is not a layout raises
// KvError_NotThatKindOfClass; a layout whose block is not in the block table, eKeyNotFound.
void kvdbSwitchCurrentLayout(KvDbDatabase* database, KvDbObjectId layoutId,
                             KvDbObjectId currentLayoutId);

// Provides and withdraws the switch as the core's TILEMODE step; run by the objects module.
void kvdbProvideTileModeSwitch();
void kvdbWithdrawTileModeSwitch();

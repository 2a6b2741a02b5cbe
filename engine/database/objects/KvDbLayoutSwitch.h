// The switch between model space and the layout of the active paper-space block that TILEMODE
// makes: the layout that becomes current pushes its values into the header.
#pragma once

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

// Provides and withdraws the switch as the core's TILEMODE step; run by the objects module.
void kvdbProvideTileModeSwitch();
void kvdbWithdrawTileModeSwitch();

// TILEMODE changes the current layout, and layouts belong to a library above the core: the
// library that has them provides the switch as a step under this name (KvDbLoadSteps.h), run
// with the wanted value (1 model space, 0 paper space) as its version argument and flags 0.
#ifndef KV_DB_TILE_MODE_H
#define KV_DB_TILE_MODE_H

#include "KvString.h"

class KvDbDatabase;

inline constexpr const KvChar* kvdbSwitchTileModeStep = u"kvdbSwitchTileMode";
// The same library's switch to a given layout (an object step, KvDbLoadSteps.h, run with the
// layout open and value 0): the undo of a layout switch goes back through it.
inline constexpr const KvChar* kvdbMakeLayoutCurrentStep = u"kvdbMakeLayoutCurrent";

// Stores TILEMODE with the header-variable notifications around the store (generic, TILEMODE's
// own and the application event's) and the write check before it, without an undo record: the
// layout switch records its own step. For the switch itself and for drawings without layouts.
void kvdbStoreTileMode(KvDbDatabase* database, bool value);
// The two halves of kvdbStoreTileMode, for a switch that does work between them.
void kvdbAnnounceTileModeWillChange(KvDbDatabase* database);
void kvdbAnnounceTileModeChanged(KvDbDatabase* database);

#endif  // KV_DB_TILE_MODE_H

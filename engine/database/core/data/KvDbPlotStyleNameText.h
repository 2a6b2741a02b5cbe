// The name under which a plot style shows for a database.
#ifndef KV_DB_PLOT_STYLE_NAME_TEXT_H
#define KV_DB_PLOT_STYLE_NAME_TEXT_H

#include <cstdint>

#include "KvDbObjectId.h"
#include "KvResult.h"
#include "KvString.h"

class KvDbDatabase;

// Colour-dependent plot styles (PSTYLEMODE on) are named by the colour: "ByBlock" for index 0,
// "ByLayer" for 256 and above or a negative index, else "Color_<index>". Named plot styles are
// the key under which "ACAD_PLOTSTYLENAME" holds the id (its default entry for the null id),
// "Normal" when the drawing has no such dictionary. Empty without a database.
KvString kvdbPlotStyleNameText(KvDbDatabase* database, KvDbObjectId plotStyleId,
                               int32_t colorIndex);

// The entry of "ACAD_PLOTSTYLENAME" (made when missing) under the name. eNoDatabase without a
// database, ePlotStyleInColorDependentMode in colour-dependent mode, eInvalidDrawing when the
// dictionary cannot be had. A missing name gets a new placeholder entry under it: its id comes
// back with eKeyNotFound. A dictionary entry of another class raises KvError_NotThatKindOfClass.
KvResult kvdbPlotStyleIdForName(KvDbDatabase* database, const KvString& name, KvDbObjectId& id);

#endif  // KV_DB_PLOT_STYLE_NAME_TEXT_H

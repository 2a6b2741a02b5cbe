// The name under which a plot style shows for a database.
#ifndef KV_DB_PLOT_STYLE_NAME_TEXT_H
#define KV_DB_PLOT_STYLE_NAME_TEXT_H

#include <cstdint>

#include "KvDbObjectId.h"
#include "KvString.h"

class KvDbDatabase;

// Colour-dependent plot styles (PSTYLEMODE on) are named by the colour: "ByBlock" for index 0,
// "ByLayer" for 256 and above or a negative index, else "Color_<index>". Named plot styles are
// the key under which "ACAD_PLOTSTYLENAME" holds the id (its default entry for the null id),
// "Normal" when the drawing has no such dictionary. Empty without a database.
KvString kvdbPlotStyleNameText(KvDbDatabase* database, KvDbObjectId plotStyleId,
                               int32_t colorIndex);

#endif  // KV_DB_PLOT_STYLE_NAME_TEXT_H

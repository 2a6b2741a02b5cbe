// The VS system variables: each reads and writes one or two properties of the visual style of
// the current viewport. The first change gives the viewport a private copy of a shared style
// (key "*A<n>", type 10), so other viewports keep their look. The variables need the visual
// style class, so this module registers them into the system-variable dictionary when it loads.
#ifndef KV_DB_VISUAL_STYLE_SYS_VARS_H
#define KV_DB_VISUAL_STYLE_SYS_VARS_H

#include <cstdint>

#include "KvCmColor.h"
#include "KvDbVisualStyle.h"
#include "KvString.h"

class KvDbDatabase;

// The current viewport's style open for read; a viewport without one reads the drawing's
// "2dWireframe" (a drawing without a visual-style dictionary gets the standard styles first).
// A style id of another class, or a "2dWireframe" of another class, raises
// KvError_NotThatKindOfClass; no style at all raises eNullObjectPointer.
KvSmartPtr<KvDbVisualStyle> kvdbCurrentVisualStyleForRead(KvDbDatabase* database);
// The style to change, open for write: the viewport's own private style, else a new private copy
// of its style given to the viewport (description "*", type 10; a copy of a type 4 style gets
// face style 2, edge colour on, edge colour 7 where it had none and silhouette width 5).
KvSmartPtr<KvDbVisualStyle> kvdbCurrentVisualStyleForWrite(KvDbDatabase* database);
// The style's key begins with "*"; eInvalidOwnerObject for a style no dictionary holds.
bool kvdbIsPrivateVisualStyle(const KvDbVisualStyle* style);
// "BYENTITY" for colour method None, else the units formatter's text of the colour.
KvString kvdbVisualStyleColorText(uint32_t packedColor);
// Quotes at both ends are dropped and case ignored: "BYENTITY" and "257" give None, "BYLAYER" and
// "256" ByLayer, anything else the units formatter's colour; a text it refuses, or one that
// comes out by layer another way ("0256"), raises "Cannot set NAME to that value.".
KvCmColor kvdbParseVisualStyleColor(const KvString& text, const KvString& name);
// Keeps the faces consistent with the obscured edges (operation code 1 for every write).
void kvdbAdjustFacesForObscuredEdges(bool flag, KvDbVisualStyle* style);

// Enters the 28 VS variables into the system-variable dictionary (replacing entries of the same
// names) and takes them out again; nothing while the core has not published the dictionary.
void kvdbRegisterVisualStyleSysVars();
void kvdbRemoveVisualStyleSysVars();

#endif  // KV_DB_VISUAL_STYLE_SYS_VARS_H

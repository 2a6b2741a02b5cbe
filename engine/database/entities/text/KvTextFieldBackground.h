// The grey box that stands behind a piece of field text while fields are shown, shared by the
// single-line and the multiline text.
#ifndef KV_TEXT_FIELD_BACKGROUND_H
#define KV_TEXT_FIELD_BACKGROUND_H

#include <cstdint>

#include "KvGePoint3d.h"
#include "KvRuntimeTypes.h"

class KvGeMatrix3d;
class KvGeVector3d;
class KvGiContext;
class KvGiTextStyle;

// The box of the piece in its own frame (origin on the baseline at the pen, x along the text):
// from the ink's left edge (never right of the origin) to the advance, and from the font's
// depth below the baseline to the text height above it (a shape font answers with the box of
// "Ay/"). corners receive (left, bottom), (left, top), (right, top), (right, bottom); the
// return value is the piece's advance.
double kvdbFieldBackgroundBox(KvGiContext& context, const KvGiTextStyle& style,
                              const KvChar* text, int32_t length, KvGePoint3d corners[4]);

// The matrix that carries such a box into place: the style's slant (a shear, only within 85
// degrees of upright), its mirroring, then the frame at the origin with x along the direction
// and z along the normal.
KvGeMatrix3d kvdbFieldBackgroundPlacement(const KvGiTextStyle& style, const KvGePoint3d& origin,
                                          const KvGeVector3d& direction,
                                          const KvGeVector3d& normal, bool withMirroring);

#endif  // KV_TEXT_FIELD_BACKGROUND_H

// Helpers of the multileader's drawing that its layout and sub-entity code read too.
#ifndef KV_DB_MLEADER_DRAWING_H
#define KV_DB_MLEADER_DRAWING_H

#include "KvArray.h"
#include "KvGePoint3d.h"
#include "KvString.h"

class KvDbMText;

// The four corners of the MText's text box narrowed to its actual width (on the right for
// left-attached text, by halves for centred text, on the left for right-attached text): top
// left, top right, bottom right, bottom left. Empty when the MText has no box.
KvArray<KvGePoint3d> kvdbMLeaderTextFrame(const KvDbMText* mtext);
// "None", "Oblique", "ArchTick", "DotSmall", "Integral" and "Small", case-insensitively, behind
// any xref prefix and one leading "_": arrowheads that leave the leader its full length.
bool kvdbIsFixedArrowheadName(const KvString& name);

#endif  // KV_DB_MLEADER_DRAWING_H

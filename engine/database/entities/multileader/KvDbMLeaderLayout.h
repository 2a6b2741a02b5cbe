// Measures of a multileader's text content that its layout, drawing and transform share: how far
// below the top of the text each attachment type meets the dogleg.
#ifndef KV_DB_MLEADER_LAYOUT_H
#define KV_DB_MLEADER_LAYOUT_H

#include <cstdint>

#include "KvGeVector3d.h"

class KvDbMText;
class KvDbMLeaderAnnotContextImpl;

// What one line of the MText takes beyond its text height: the text height plus this is the
// distance between the baselines of two lines of plain text.
double kvdbMLeaderTextLineAllowance(const KvDbMText* mtext);

// Adds to offset the move from the top of the text down to where the attachment type meets the
// dogleg, along -up. Types outside 1..8 add nothing. halveUnderline halves the underline types;
// firstParagraphOnly measures the first paragraph only.
void kvdbMLeaderTextAttachmentOffset(KvGeVector3d& offset, const KvGeVector3d& up,
                                     const KvDbMText* mtext, int16_t type, bool halveUnderline,
                                     bool underlineFirstLine, bool firstParagraphOnly);

// From the text location to the content base point, one landing gap before the text at the
// height of the attachment type; zero without text content.
KvGeVector3d kvdbMLeaderTextBaseOffset(const KvDbMLeaderAnnotContextImpl& context, int16_t type,
                                       const KvDbMText* mtext, bool halveUnderline,
                                       bool underlineFirstLine, bool firstParagraphOnly);

#endif  // KV_DB_MLEADER_LAYOUT_H

// Measures of a multileader's text content that its layout, drawing and transform share: how far
// below the top of the text each attachment type meets the dogleg.
#ifndef KV_DB_MLEADER_LAYOUT_H
#define KV_DB_MLEADER_LAYOUT_H

#include <cstdint>

#include "KvArray.h"
#include "KvGePoint3d.h"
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

// Where a root meets horizontal text attached at the frame corners: the frame's top left
// corner for a right-side root, its top right one otherwise, the other way round when both the
// plane's x axis and the text run along the world X axis.
KvGePoint3d kvdbMLeaderTextSidePoint(const KvArray<KvGePoint3d>& frame,
                                     const KvGeVector3d& planeXAxis,
                                     const KvGeVector3d& textDirection, bool rightSideRoot);

// From the text location to the content base point, one landing gap before the text at the
// height of the attachment type; zero without text content.
KvGeVector3d kvdbMLeaderTextBaseOffset(const KvDbMLeaderAnnotContextImpl& context, int16_t type,
                                       const KvDbMText* mtext, bool halveUnderline,
                                       bool underlineFirstLine, bool firstParagraphOnly);

#endif  // KV_DB_MLEADER_LAYOUT_H

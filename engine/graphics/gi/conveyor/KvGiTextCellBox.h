// The box extents take for a text in its own units.
#ifndef KV_GI_TEXT_CELL_BOX_H
#define KV_GI_TEXT_CELL_BOX_H

class KvGePoint3d;
class KvGiTextStyle;

// Turns the measured box of a text into its cell box: for an outline (non-SHX) main font and a
// text that advances (|end.x| > 1e-10), x spans 0 to end.x and y spans the font's underline to
// overline positions at the style's text height, so that texts of one style stand equally tall
// whatever characters they hold; a valid measured box is united with the cell so that ink
// beyond it stays covered, and z stays as measured. Every other text, a style whose font is not
// loaded and any non-finite measure keep the measured box. The corners come out ordered on the
// two axes widened.
void kvgiTextCellBox(const KvGiTextStyle& style, const KvGePoint3d& endPosition,
                     KvGePoint3d& minCorner, KvGePoint3d& maxCorner);

#endif  // KV_GI_TEXT_CELL_BOX_H

// MText layout and drawing without an MText entity: for entities that show a text laid out as
// MText from data of their own (reactive text).
#ifndef KV_MTEXT_RENDER_H
#define KV_MTEXT_RENDER_H

#include <vector>

#include "KvDbObjectId.h"
#include "KvMTextLayout.h"

class KvGiWorldDraw;
class KvDbDatabase;
class KvDbBlockTableRecord;
class KvDbMText;

// Lays data out when fragments is empty (horizontal, one paragraph flow, in the style of the id
// at data's text height; plain reads the text without format codes), writing the sizes into
// data, then, with draw set, draws the fragments with their decorations on the world geometry.
// Without a drawing, or one without a context, the text is measured in a context of database.
void kvdbRenderMTextData(KvGiWorldDraw* drawing, KvDbDatabase* database, KvMTextRendererData& data,
                         KvDbObjectId styleId, bool plain, KvMTextPlacedFragments& fragments,
                         bool draw);

// The style an MText's contents start in: its text style record's, upright and unmirrored, at
// its text height and flowing as its flow direction says, in the entity's colour.
TextProps kvdbMTextInitialProps(const KvDbMText& mtext);

// Whether a block holds the cells of a table: its name starts "*T", or it is an anonymous "*U"
// block inserted exactly once, by a reference that stands in such a block. Text laid out there
// breaks over-long words between characters. False for null.
bool kvdbIsInsideTableBlock(KvDbBlockTableRecord* block);

// The text style record of the name; the null id without a database, for a name no record has,
// and for a shape-file entry, which holds shapes rather than letters.
KvDbObjectId kvdbTextStyleIdByName(KvDbDatabase* database, const KvString& name);

// The MText's text frame as closed outlines in world coordinates, as a reader without frames is
// shown it: the outline that joins the column boxes, else the four corners of each box; none
// without a frame. Lays the MText out through its cache.
std::vector<std::vector<KvGePoint3d>> kvdbMTextFrameOutlines(const KvDbMText& mtext);

#endif  // KV_MTEXT_RENDER_H

#ifndef KV_MD_GRAPH_PICTURE_H
#define KV_MD_GRAPH_PICTURE_H

// What a viewer of replay documents draws of an intersection graph: "points", "curves" and
// "surfaces", each a flat array of entries, every element one geometry entry followed by its
// display record. Elements whose flags have bit 1 set are drawn in a darker shade. A surface is
// drawn as one point, the mean of its boundary curves' middle points.

#include "KvGeJsonSerializer.h"

class KvMdIntersectionGraph;

// Nothing for a null graph; with a key the arrays go into a new object of that name.
void kvmdWriteGraphPicture(KvJsonData::NodeCursor& cursor, const KvMdIntersectionGraph* graph,
                           const char* key);

#endif  // KV_MD_GRAPH_PICTURE_H

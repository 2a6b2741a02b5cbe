#ifndef KV_MD_ATTRIB_JSON_H
#define KV_MD_ATTRIB_JSON_H

// An element's attributes as the "attribs" array of its JSON object in replay files: one object
// per attribute whose "name" is its class, followed by the class's own properties.

#include "KvMdAttrib.h"

namespace KvJsonData {
class NodeCursor;
}  // namespace KvJsonData

// Writes nothing for an empty list; leaves out attributes that are not persistent. An unknown
// attribute is written back as the object it was read from.
void kvmdWriteAttribs(KvJsonData::NodeCursor& cursor, const KvMdAttribList& list);
// Empties the list, then reads "attribs" when present. A name that is not a registered attribute
// class that can be instantiated is kept as an unknown attribute; the attributes are appended as
// read, without the merge answers of adding.
void kvmdReadAttribs(KvJsonData::NodeCursor& cursor, KvMdAttribList& list);

#endif  // KV_MD_ATTRIB_JSON_H

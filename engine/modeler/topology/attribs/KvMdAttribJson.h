#ifndef KV_MD_ATTRIB_JSON_H
#define KV_MD_ATTRIB_JSON_H

// An element's attributes as the "attribs" array of its JSON object in replay files: one object
// per attribute whose "name" is its class, followed by the class's own properties.

#include "KvMdAttrib.h"

namespace KvJsonData {
class NodeCursor;
}  // namespace KvJsonData

// Writes nothing for an empty list, not even an empty array; leaves out attributes that are not
// persistent. An unknown attribute is written back as the object it was read from.
void kvmdWriteAttribs(KvJsonData::NodeCursor& cursor, const KvMdAttribList& list,
                      const char* arrayName = "attribs");
// Empties the list, then reads the array when present. A name no class is registered under, or
// the name of an attribute class that cannot make instances, is kept as an unknown attribute; a
// registered class that is no attribute raises NotThatKindOfClass before anything of it is made.
// The attributes are appended as read, without the merge answers of adding.
void kvmdReadAttribs(KvJsonData::NodeCursor& cursor, KvMdAttribList& list,
                     const char* arrayName = "attribs");

#endif  // KV_MD_ATTRIB_JSON_H

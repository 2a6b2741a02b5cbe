// The place a DWG read names when it stops: the section it was reading.
#ifndef KV_DWG_READ_PLACE_H
#define KV_DWG_READ_PLACE_H

#include <cstring>
#include <utility>

#include "KvError.h"
#include "KvString.h"

// "in section AcDb:Handles" for a section of the paged containers, which name their sections;
// "in the object map" for a part the format gives no name of its own (the file header, the
// maps of the containers, the sections of Release 13 to 2000 files).
inline KvString kvdbDwgSectionPlace(const char* part) {
  const KvString name(part, kvCodePageUtf8);
  if (std::strncmp(part, "AcDb:", 5) == 0) return KvString(u"in section ") + name;
  return KvString(u"in the ") + name;
}

// Runs a step that reads the named part of the file: an error passing out of it is told that
// part as its place, unless a reader nearer to the damage told one already.
template <class Step>
decltype(auto) kvdbReadingDwgPart(const char* part, Step&& step) {
  return kvRunTellingPlace([part] { return kvdbDwgSectionPlace(part); },
                           std::forward<Step>(step));
}

#endif  // KV_DWG_READ_PLACE_H

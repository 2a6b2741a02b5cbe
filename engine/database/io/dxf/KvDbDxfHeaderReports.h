// The problems of a HEADER section being read: an unknown name, a value its variable refuses, a
// colour index out of range, a record name that names nothing. Each is counted and printed
// through the load's audit when there is one, else told in one warning line of the host; the
// variable keeps its value. Internal to the header's reader (KvDbDxfHeaderSection.cpp) and the
// rules of its variables (KvDbDxfHeaderTable.cpp).
#ifndef KV_DB_DXF_HEADER_REPORTS_H
#define KV_DB_DXF_HEADER_REPORTS_H

#include <cstdint>

#include "KvDbDxfHeaderTable.h"
#include "KvResBuf.h"
#include "KvString.h"

class KvDbDxfLoader;

namespace KvDbDxfHeaderReports {

void reportUnknown(KvDbDxfLoader& loader, const KvString& name);
// A value the variable's setter refused; the range is told when lower and upper give one.
void reportInvalid(KvDbDxfLoader& loader, const KvString& name, const KvResBufPtr& lower,
                   const KvResBufPtr& upper);
// A colour index outside what the variable holds: reported, and the colour stays as it was.
void reportColorIndex(KvDbDxfLoader& loader, const KvString& name, int16_t read, int32_t upper);
// A record name of the header that names nothing in the drawing: reported; the variable
// falls back as its resolution says.
void reportMissingName(KvDbDxfLoader& loader, KvDbDxfHeaderVar v, const KvString& name);

}  // namespace KvDbDxfHeaderReports

#endif  // KV_DB_DXF_HEADER_REPORTS_H

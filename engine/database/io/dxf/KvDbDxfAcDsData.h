// The ACDSDATA section of DXF files of the 2013 format and later: the data-storage schemas and
// one record per data-storage entry of the drawing (solid-model data, thumbnails), the DXF
// counterpart of the DWG section "AcDb:AcDsPrototype_1b".
#ifndef KV_DB_DXF_AC_DS_DATA_H
#define KV_DB_DXF_AC_DS_DATA_H

#include <functional>

#include "KvDsObject.h"

class KvDbDxfFiler;

namespace KvDs {
class DatabaseStorage;
}

// The whole section, from "SECTION" to "ENDSEC": the storage's schema list as it stands (the
// caller prepares it), then one record per entry of the solid-model map and then of the
// thumbnail map, each in ascending handle order. Each record is built, written and released in
// turn, so no more than one entry's bytes are held at a time. The maps are left as they are.
void kvdbWriteAcDsDataSection(KvDbDxfFiler& filer, const KvDs::DatabaseStorage& storage);

// Reads the section after its name item up to and including its "ENDSEC". The section must
// start with groups 70 and 71, and each object must start with a group 0 (else
// eInvalidGroupCode); readObject reads one object from its group 0 and returns it (null: skip
// it), and the groups it leaves before the next group 0 are passed over; attach hands it on,
// told how many groups were passed over.
void kvdbReadAcDsDataSection(
    KvDbDxfFiler& filer, const std::function<KvDs::ObjectPtr(KvDbDxfFiler&)>& readObject,
    const std::function<void(KvDs::Object&, int passedOver)>& attach);

#endif  // KV_DB_DXF_AC_DS_DATA_H

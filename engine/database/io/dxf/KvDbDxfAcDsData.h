// The ACDSDATA section of DXF files of the 2013 format and later: the data-storage schemas and
// one record per data-storage entry of the drawing (solid-model data, thumbnails), the DXF
// counterpart of the DWG section "AcDb:AcDsPrototype_1b".
#pragma once

#include <functional>

class KvDbDxfFiler;
class KvDsRecordIndex;
class KvError;

// The whole section, from "SECTION" to "ENDSEC": the built-in schemas, then the solid-model
// records and the thumbnails, each in ascending handle order.
void kvdbWriteAcDsDataSection(KvDbDxfFiler& filer, const KvDsRecordIndex& index);

// Reads the section after its name item up to and including its "ENDSEC", handing the records'
// data to the index; the schemas are passed over, since every save writes the built-in ones.
// A section that does not start with groups 70 and 71, an object other than "ACDSSCHEMA" and
// "ACDSRECORD", or a group other than 0 between objects raises eInvalidGroupCode. A record that
// does not read (its items out of order, its byte count not that of its data: eBadDxfFile)
// raises unless skipBadRecord, given the error, answers true: then the record is left out and
// the reading goes on with the next object.
void kvdbReadAcDsDataSection(KvDbDxfFiler& filer, KvDsRecordIndex& index,
                             const std::function<bool(const KvError&)>& skipBadRecord);

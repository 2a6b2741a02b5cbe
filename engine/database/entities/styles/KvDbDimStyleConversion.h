// Readers of the dimension settings that a dimension style keeps only in its extended data, one
// registered application each ("ACAD_DSTYLE_DIMJAG", "ACAD_DSTYLE_DIMTALN",
// "ACAD_DSTYLE_DIMBREAK"). Each takes a record open for read.
#ifndef KV_DB_DIM_STYLE_CONVERSION_H
#define KV_DB_DIM_STYLE_CONVERSION_H

#include <cstdint>

#include "KvResBuf.h"

class KvDbDimStyleTableRecord;
class KvDbDimStyleTableRecordImpl;

// The jog factor, 0.0 when unset.
double kvdbDstyleXdataDimjag(const KvDbDimStyleTableRecord* record);
// The jog factor, 1.5 when unset or within 1e-10 of 0.
double kvdbDimjagOrDefault(const KvDbDimStyleTableRecord* record);
// Text alignment; false when unset.
bool kvdbDstyleXdataDimtaln(const KvDbDimStyleTableRecord* record);
// The break size; when unset 3.75 in a metric drawing (MEASUREMENT not 0), else 0.125.
double kvdbDstyleXdataDimbreak(const KvDbDimStyleTableRecord* record);
// In an application's chain (starting at its 1001 item), the value item after the first 1070
// item whose value is the marker, the items after the 1001 taken as (marker, value) pairs; null
// when none is.
KvResBufPtr kvdbFindDstyleXdataValue(const KvResBuf* chain, int16_t marker);

// The round-trip lists of an "ACAD_XREC_ROUNDTRIP" xrecord ("ACADR14ROUNDTRIP": the variables
// R14 and older lack; "ACADR2010ROUNDTRIP": those R2007 and older lack). Each reads one list from
// its group-102 item at position: a 1000 and a 1002 item (their texts not compared), then pairs
// of a 1070 item holding the variable's group code and the value item, stored into the record's
// variables directly (no setter checks); unknown codes and value items of another kind are
// skipped; a closing 1002 item is stepped over. Position is left on the first item after the
// list, or where a list without its header stopped. The R14 reader answers whether the header
// was there.
bool kvdbReadR14RoundTrip(KvDbDimStyleTableRecordImpl& record, KvResBufPtr& position);
void kvdbReadR2010RoundTrip(KvDbDimStyleTableRecordImpl& record, KvResBufPtr& position);

#endif  // KV_DB_DIM_STYLE_CONVERSION_H

// The header round-trip dictionary of Release 13 and 14 drawings: a dictionary stored under
// "ACDBHEADERROUNDTRIPXREC" in the named objects dictionary, holding one xrecord per header
// variable that those versions have no header field for. Each xrecord's data is one value item
// whose group code fixes the value's kind (1 text, 10 point, 40 real, 70 16-bit, 90 32-bit, 340
// handle); "DIMSTYLEDATA" holds the header's dimension variables that differ from their defaults
// as a "DSTYLE" list. The writer and reader themselves are declared in KvDbHeaderRoundTrip.h.
#ifndef KV_DB_HEADER_ROUND_TRIP_XRECORD_H
#define KV_DB_HEADER_ROUND_TRIP_XRECORD_H

#include <cstdint>

#include "KvString.h"

class KvDbDictionary;
class KvResBuf;
template <class T>
class KvSmartPtr;

// The key of the round-trip dictionary in the named objects dictionary.
inline constexpr const KvChar* kvdbHeaderRoundTripKey = u"ACDBHEADERROUNDTRIPXREC";

// Takes one entry out of the round-trip dictionary (which the caller has open for write; the
// reference is released on return). The key leaves the dictionary whatever follows. False when
// no xrecord was stored under the key; an object of another class is erased, since an object
// its owner no longer lists would be an orphan. When the xrecord's data starts with an item of
// the expected group code the data goes to chain, the xrecord is erased and the result is true.
// Empty data or another first code raises eInvalidResBuf; chain keeps what was read and the
// xrecord is erased as well.
bool kvdbTakeRoundTripEntry(KvSmartPtr<KvDbDictionary> dictionary, KvSmartPtr<KvResBuf>& chain,
                            const KvString& name, int32_t groupCode);

#endif  // KV_DB_HEADER_ROUND_TRIP_XRECORD_H

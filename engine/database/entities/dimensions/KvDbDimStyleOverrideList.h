// Whole-record conversion between a dimension-style record and an object's DSTYLE override list
// (the "ACAD" extended data described in KvDbDimOverrides.h). Dimensions, leaders and feature
// control frames use these to fill a working record with their effective variables and to store
// a changed record back as overrides.
#ifndef KV_DB_DIM_STYLE_OVERRIDE_LIST_H
#define KV_DB_DIM_STYLE_OVERRIDE_LIST_H

#include "KvDbDimVarSet.h"
#include "KvDbObjectId.h"
#include "KvResBuf.h"
#include "KvResult.h"
#include "KvString.h"

class KvDbDimStyleTableRecord;
class KvDbObject;

// Stores in the object the variables in which the source record (open for read) differs from the
// style: any old list is cut out, and a new one, when anything differs, goes directly behind the
// 1001 "ACAD" item in the order of the variable table. Integers, flags and reals compare exactly
// (a NaN always differs), texts by code unit, ids and colours by inequality. Raises when the
// record is not open for read, the style does not open (or is no dimension style) and when the
// object is not open for write; the object is untouched until its data is set.
void kvdbWriteDimStyleOverrides(const KvDbObjectId& style, KvDbObject& object,
                                const KvDbDimStyleTableRecord& source);

// Fills the target (open for write) with the style's variables (the first style of the object's
// database for a null id; a style that does not open leaves the target's values) and then with
// the object's overrides. The list opens at the "{" behind 1000 "DSTYLE" and is read pair by pair
// while a 1070 code stands in a code position. A value that cannot be taken is skipped and makes
// the result eInvalidDimStyleResBufData; the pairs after it still apply. Unknown codes change
// nothing. A style id naming another class raises KvError_NotThatKindOfClass.
KvResult kvdbReadDimStyleOverrides(const KvDbObjectId& style, const KvDbObject& object,
                                   KvDbDimStyleTableRecord& target);

// The reader, then a warning with the result and the object's id to the host services of the
// database read from, when a value was refused.
void kvdbApplyDimStyleOverrides(const KvDbObjectId& style, const KvDbObject& object,
                                KvDbDimStyleTableRecord& target);

// The first item from first on with the group code and exactly the text: found is set and the
// answer is true. Otherwise false, found untouched and previous the chain's last item. previous
// always ends as the item before found (null when found is the first).
bool kvdbFindXDataAppEntry(const KvResBuf* first, KvResBufPtr& found, KvResBufPtr& previous,
                           int32_t code, const KvString& name);

// The "{" that opens the override list of an "ACAD" chain: the first 1002 "{" behind a 1000
// "DSTYLE" item; null when there is none. Other applications' data may hold braces of their own
// before the marker: they are not the list.
KvResBufPtr kvdbFindOverrideListStart(KvResBufPtr& out, const KvResBuf* first);

// The stores that turn one variable's value into a list item: each gives the item the type code
// of its kind from the table and stores the value (flags as 1 or 0, bytes zero-extended, ids as
// handles, colours as their index). They are the variable set's own stores, under the names the
// override lists know them by.
inline void kvdbDimVarFlagToResBuf(uint8_t value, KvResBuf& item, const KvDbValueKindCodes& codes) {
  kvdbStoreFlagValue(value, item, codes);
}
inline void kvdbDimVarByteToResBuf(uint8_t value, KvResBuf& item, const KvDbValueKindCodes& codes) {
  kvdbStoreInt8Value(value, item, codes);
}
inline void kvdbDimVarRealToResBuf(double value, KvResBuf& item, const KvDbValueKindCodes& codes) {
  kvdbStoreDoubleValue(value, item, codes);
}
inline void kvdbDimVarIdToResBuf(KvDbObjectId value, KvResBuf& item,
                                 const KvDbValueKindCodes& codes) {
  kvdbStoreObjectIdValue(value, item, codes);
}
inline void kvdbDimVarInt16ToResBuf(int16_t value, KvResBuf& item,
                                    const KvDbValueKindCodes& codes) {
  kvdbStoreInt16Value(value, item, codes);
}
inline void kvdbDimVarColorToResBuf(const KvCmColor& value, KvResBuf& item,
                                    const KvDbValueKindCodes& codes) {
  kvdbStoreColorValue(value, item, codes);
}

#endif  // KV_DB_DIM_STYLE_OVERRIDE_LIST_H

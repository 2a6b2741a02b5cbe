// Records by their position in their table and back, for proxy graphics, which name layers and
// linetypes by item index and plot styles by their place in "ACAD_PLOTSTYLENAME"; the lookup of
// the standard plot scales; the "ACAD" extended data that several classes add to.
#ifndef KV_DB_TABLE_INDEX_LOOKUPS_H
#define KV_DB_TABLE_INDEX_LOOKUPS_H

#include <cstdint>

#include "KvDbObjectId.h"

class KvDbDatabase;
class KvDbObject;
class KvDbSymbolTable;
class KvResBuf;

// An item index that names no record.
inline constexpr uint16_t kvdbNoTableIndex = 0xFFFF;

// The id at the item index of the open table; the default id for an index outside its items.
KvDbObjectId kvdbTableIdAtIndex(const KvDbSymbolTable* table, uint16_t index,
                                KvDbObjectId defaultId);
// The item index of the id in the open table; an id that is not an item raises eInvalidKey.
uint16_t kvdbTableIndexOfId(const KvDbSymbolTable* table, KvDbObjectId id);

// The same on the database's linetype and layer tables. The table is opened with
// openOrThrow for the index-to-id forms (a failure raises); the id-to-index forms answer
// kvdbNoTableIndex for an id that is not an item and for a table that does not open. An object
// that is no symbol table raises eNotThatKindOfClass.
KvDbObjectId kvdbLinetypeIdAtIndex(uint16_t index, KvDbDatabase* database, KvDbObjectId defaultId);
KvDbObjectId kvdbLayerIdAtIndex(uint16_t index, KvDbDatabase* database, KvDbObjectId defaultId);
uint16_t kvdbLinetypeIndexOfId(KvDbObjectId id, KvDbDatabase* database);
uint16_t kvdbLayerIndexOfId(KvDbObjectId id, KvDbDatabase* database);

// The plot style at the position among the entries of "ACAD_PLOTSTYLENAME" in their stored
// order, the dictionary's default entry for any other index; null without the dictionary (it is
// not made here). A dictionary without default entry raises eNotThatKindOfClass.
KvDbObjectId kvdbPlotStyleIdAtIndex(uint32_t index, KvDbDatabase* database);

// The chain goes after the object's "ACAD" extended data, or after a new 1001 "ACAD" when it has
// none. The object must be open for write; the chain is linked into the new data, not copied.
void kvdbAppendAcadXData(KvDbObject* object, KvResBuf* chain);

// The index (0 to 34) of the standard plot scale within 1e-5 of the value, the highest index of
// those that match; -1 when none does.
int32_t kvdbStdScaleIndexOfValue(double value);

#endif  // KV_DB_TABLE_INDEX_LOOKUPS_H

#include "KvDbTableIndexLookups.h"
#include <iterator>

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryWithDefault.h"
#include "KvDbObject.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvError.h"
#include "KvResBuf.h"

namespace {

struct StdScale {
  double numerator;
  double denominator;
};

// The standard plot scales by index; several values occur more than once.
constexpr StdScale kStdScales[] = {
    {1, 1},    {1, 1536}, {1, 768}, {1, 384}, {1, 192}, {1, 128}, {1, 96}, {1, 64}, {1, 48},
    {1, 32},   {1, 24},   {1, 16},  {1, 12},  {1, 4},   {1, 2},   {1, 1},  {1, 1},  {1, 2},
    {1, 4},    {1, 5},    {1, 8},   {1, 10},  {1, 16},  {1, 20},  {1, 30}, {1, 40}, {1, 50},
    {1, 100},  {2, 1},    {4, 1},   {8, 1},   {10, 1},  {100, 1}, {1000, 1}, {1, 8},
};
static_assert(std::size(kStdScales) == 35);

KvSmartPtr<KvDbSymbolTable> tableOrThrow(KvDbObjectId tableId) {
  const KvDbObjectPtr object = tableId.openOrThrow(KvDb::openForReading);
  KvSmartPtr<KvDbSymbolTable> table = KvDbSymbolTable::cast(object.get());
  if (!table) kvThrowError(eNotThatKindOfClass);
  return table;
}

uint16_t indexIn(KvDbObjectId tableId, KvDbObjectId id) {
  const KvDbObjectPtr object = tableId.open(KvDb::openForReading);
  if (!object) return kvdbNoTableIndex;
  const KvSmartPtr<KvDbSymbolTable> table = KvDbSymbolTable::cast(object.get());
  if (!table) kvThrowError(eNotThatKindOfClass);
  const int32_t item = KvDbSymbolTableImpl::of(table.get())->indexOfId(id);
  return item < 0 || item >= kvdbNoTableIndex ? kvdbNoTableIndex : uint16_t(item);
}

}  // namespace

KvDbObjectId kvdbTableIdAtIndex(const KvDbSymbolTable* table, uint16_t index,
                                KvDbObjectId defaultId) {
  try {
    return KvDbSymbolTableImpl::of(table)->idAtIndex(index);
  } catch (const KvError& error) {
    if (error.resultCode() != eInvalidIndex) throw;
    return defaultId;
  }
}

uint16_t kvdbTableIndexOfId(const KvDbSymbolTable* table, KvDbObjectId id) {
  const int32_t item = KvDbSymbolTableImpl::of(table)->indexOfId(id);
  if (item < 0 || item >= kvdbNoTableIndex) kvThrowError(eInvalidKey);
  return uint16_t(item);
}

KvDbObjectId kvdbLinetypeIdAtIndex(uint16_t index, KvDbDatabase* database,
                                   KvDbObjectId defaultId) {
  return kvdbTableIdAtIndex(tableOrThrow(database->linetypeTableId()).get(), index, defaultId);
}

KvDbObjectId kvdbLayerIdAtIndex(uint16_t index, KvDbDatabase* database, KvDbObjectId defaultId) {
  return kvdbTableIdAtIndex(tableOrThrow(database->layerTableId()).get(), index, defaultId);
}

uint16_t kvdbLinetypeIndexOfId(KvDbObjectId id, KvDbDatabase* database) {
  return indexIn(database->linetypeTableId(), id);
}

uint16_t kvdbLayerIndexOfId(KvDbObjectId id, KvDbDatabase* database) {
  return indexIn(database->layerTableId(), id);
}

KvDbObjectId kvdbPlotStyleIdAtIndex(uint32_t index, KvDbDatabase* database) {
  const KvDbObjectId dictionaryId = database->plotStyleNameDictionaryId(false);
  if (dictionaryId.isNull()) return KvDbObjectId();
  const KvDbObjectPtr object = dictionaryId.openOrThrow(KvDb::openForReading);
  const KvSmartPtr<KvDbDictionaryWithDefault> dictionary =
      KvDbDictionaryWithDefault::cast(object.get());
  if (!dictionary) kvThrowError(eNotThatKindOfClass);
  // Walked rather than counted first: entries whose objects are erased are not positions.
  uint32_t position = 0;
  for (auto it = dictionary->createIterator(1); !it->atEnd(); it->advance(), ++position)
    if (position == index) return it->id();
  return dictionary->defaultId();
}

void kvdbAppendAcadXData(KvDbObject* object, KvResBuf* chain) {
  KvResBufPtr data = object->xDataFor(KvString(u"ACAD"));
  if (!data) data = KvResBuf::createWithString(1001, KvString(u"ACAD"));
  KvResBuf::lastInChain(data.get())->linkNext(chain);
  object->setXData(data.get());
}

int32_t kvdbStdScaleIndexOfValue(double value) {
  for (int32_t i = 34; i >= 0; --i) {
    const double difference = value - kStdScales[i].numerator / kStdScales[i].denominator;
    if (difference >= -1e-5 && difference <= 1e-5) return i;
  }
  return -1;
}

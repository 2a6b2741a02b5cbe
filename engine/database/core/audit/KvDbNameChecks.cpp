#include "KvDbNameChecks.h"

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbSymbolTable.h"
#include "KvError.h"

namespace {

constexpr int32_t kMaxScanned = 4096;
constexpr uint32_t kFirst = 1;
constexpr uint32_t kMiddle = 2;
constexpr uint32_t kLast = 4;
// Added to the position class when the caller allows the vertical bar.
constexpr uint32_t kBarShift = 3;

constexpr KvDbNameCharRange kPlain[] = {
    {0x21, 0x21},     {0x23, 0x29},     {0x2B, 0x2B},     {0x2D, 0x2E},     {0x30, 0x39},
    {0x40, 0x5B},     {0x5D, 0x5F},     {0x61, 0x7B},     {0x7D, 0x7E},     {0xA0, 0x5FF},
    {0x604, 0x6DC},   {0x6DE, 0x70E},   {0x710, 0x17B3},  {0x17B6, 0x200A}, {0x2010, 0x2029},
    {0x202F, 0x205F}, {0x2065, 0x2069}, {0x2070, 0x2070}, {0x2072, 0x207E}, {0x2080, 0x208F},
    {0x2095, 0x2101}, {0x2103, 0x2106}, {0x2108, 0x2109}, {0x2114, 0x2114}, {0x2116, 0x2118},
    {0x211E, 0x2123}, {0x2125, 0x2125}, {0x2127, 0x2127}, {0x2129, 0x2129}, {0x212E, 0x212E},
    {0x213A, 0x213B}, {0x2140, 0x2144}, {0x214A, 0x214D}, {0x214F, 0x217F}, {0x2189, 0x2BFF},
    {0x2C2F, 0x2C2F}, {0x2C5F, 0x2C5F}, {0x2C70, 0x2C70}, {0x2C7E, 0x2C7F}, {0x2CE5, 0x2CFF},
    {0x2D26, 0x2D2F}, {0x2D66, 0x2D6E}, {0x2D70, 0x2D7F}, {0x2D97, 0x2D9F}, {0x2DA7, 0x2DA7},
    {0x2DAF, 0x2DAF}, {0x2DB7, 0x2DB7}, {0x2DBF, 0x2DBF}, {0x2DC7, 0x2DC7}, {0x2DCF, 0x2DCF},
    {0x2DD7, 0x2DD7}, {0x2DDF, 0xD7FF}, {0xE000, 0xFEFE}, {0xFF00, 0xFFF8}, {0xFFFC, 0xFFFF},
    {0, 0},
};
static_assert(sizeof(kPlain) / sizeof(kPlain[0]) == 56, "55 ranges and the end mark");

// The space only inside a name; the vertical bar only inside and only when allowed.
constexpr KvDbNameBoundRange kBound[] = {
    {kMiddle, 0x20, 0x20},
    {kMiddle << kBarShift, 0x7C, 0x7C},
    {0, 0, 0},
};

bool passes(KvChar c, uint32_t positionClass, const KvDbNameCharRange* plain,
            const KvDbNameBoundRange* bound) {
  for (const KvDbNameCharRange* r = plain; r && r->low != 0; ++r)
    if (c >= r->low && c <= r->high) return true;
  for (const KvDbNameBoundRange* r = bound; r && r->mask != 0; ++r)
    if ((r->mask & positionClass) != 0 && c >= r->low && c <= r->high) return true;
  return false;
}

KvDbObjectId recordOf(KvDbObjectId tableId, const KvString& name) {
  if (tableId.isNull()) return KvDbObjectId();
  const KvSmartPtr<KvDbSymbolTable> table =
      KvDbSymbolTable::cast(tableId.openOrThrow(KvDb::openForReading).get());
  return table->fetchRecordId(name);
}

}  // namespace

const KvDbNameCharRange* kvdbSymbolNamePlainRanges() { return kPlain; }
const KvDbNameBoundRange* kvdbSymbolNameBoundRanges() { return kBound; }

int32_t kvdbScanNameCharacters(const KvString& name, bool barAllowed,
                               const KvDbNameCharRange* plain, const KvDbNameBoundRange* bound) {
  const int32_t length = name.length();
  if (length == 0) return 0;
  const int32_t scanned = length < kMaxScanned ? length : kMaxScanned;
  for (int32_t i = 0; i < scanned; ++i) {
    uint32_t positionClass = i == 0 ? kFirst : (i + 1 == length ? kLast : kMiddle);
    if (barAllowed) positionClass |= positionClass << kBarShift;
    if (!passes(name.charAt(i), positionClass, plain, bound)) return i;
  }
  return -1;
}

KvResult kvdbValidateSymbolName(const KvString& name, const KvDbDatabase*, bool barAllowed) {
  return kvdbScanNameCharacters(name, barAllowed, kPlain, kBound) < 0 ? eOk : eInvalidInput;
}

KvDbObjectId kvdbStandardMlineStyleId(KvDbDatabase* database) {
  if (!database) throw KvError(eNoDatabase);
  const KvDbDictionaryPtr styles = KvDbDictionary::cast(
      database->mlineStyleDictionaryId(true).openOrThrow(KvDb::openForReading).get());
  if (styles->entryCount() == 0) throw KvError(eInvalidDrawing);
  return styles->idFor(KvString(u"Standard"));
}

KvDbObjectId kvdbDefaultTextStyleId(KvDbDatabase* database) {
  if (!database) throw KvError(eNoDatabase);
  KvDbObjectId& cached = database->databaseImpl()->defaultTextStyleId_;
  if (cached.isNull()) cached = recordOf(database->textStyleTableId(), KvString(u"Standard"));
  return cached;
}

KvDbObjectId kvdbDefaultDimStyleId(KvDbDatabase* database) {
  if (!database) throw KvError(eNoDatabase);
  KvDbObjectId& cached = database->databaseImpl()->defaultDimStyleId_;
  if (cached.isNull()) {
    const KvChar* name = database->fetchMEASUREMENT() != 0 ? u"ISO-25" : u"Standard";
    cached = recordOf(database->dimStyleTableId(), KvString(name));
  }
  return cached;
}

KvDbObjectId kvdbFindOrCreateLayer(KvDbDatabase* database, const KvString& name) {
  if (!database) throw KvError(eNoDatabase);
  if (name == KvString(u".")) return KvDbObjectId();
  const KvSmartPtr<KvDbSymbolTable> table =
      KvDbSymbolTable::cast(database->layerTableId().openOrThrow(KvDb::openForReading).get());
  const KvDbObjectId found = table->fetchRecordId(name);
  if (!found.isNull()) return found;
  try {
    table->upgradeToWrite();
    const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::createInstance();
    layer->putName(name);
    return table->addRecord(layer.get());
  } catch (const KvError&) {
    return KvDbObjectId();
  }
}

#include "KvDsDecomposedForm.h"

#include <cinttypes>
#include <cstdio>

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbXrecDxfFiler.h"
#include "KvDbXrecord.h"
#include "KvDsDatabaseStorage.h"
#include "KvDsSchema.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvResBuf.h"
#include "KvTimeStamp.h"

namespace {

constexpr KvChar kDecomposeDataKey[] = u"AcDsDecomposeData";
constexpr KvChar kRecordsKey[] = u"AcDsRecords";
constexpr KvChar kSchemasKey[] = u"AcDsSchemas";
constexpr int32_t kXDataApplicationCode = 1001;
constexpr int32_t kXDataInt16Code = 1070;
// The version of the decomposed form, kept in the tree's extended data.
constexpr int16_t kDecomposedFormVersion = 2;
constexpr int kSchemaCount = 6;

// Xrecord keys: large numbers 16 apart that depend on the time of the save.
KvString schemaKey(int64_t timePart, int k) {
  const int64_t key = (int64_t(1) << 43) - (int64_t(1) << 24) + timePart + 16 * int64_t(k);
  char text[32];
  std::snprintf(text, sizeof text, "%" PRId64, key);
  return KvString(text, KvCodePage(0));
}

int64_t keyTimePart() {
  // A clock before 1970 gives -1, which the mask keeps within 24 bits all the same.
  const int64_t seconds = KvTimeStamp(KvTimeStamp::kLocalNow).toUnixSeconds();
  return seconds & 0xFFFFF8;
}

KvSmartPtr<KvDbXrecord> openXrecord(KvDbObjectId id) {
  const KvDbObjectPtr object = id.openOrThrow(KvDb::openForWriting);
  KvSmartPtr<KvDbXrecord> xrecord = KvDbXrecord::cast(object.get());
  if (!xrecord) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbXrecord::staticClass());
  return xrecord;
}

}  // namespace

void kvdsCreateDecomposeDictionaries(KvDbDatabase* database, KvDs::DecomposedIds& ids) {
  if (!database) kvThrowError(eNoDatabase);
  const KvDbObjectPtr namedObject =
      database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting);
  const KvDbDictionaryPtr named = KvDbDictionary::cast(namedObject.get());
  if (!named)
    kvrxThrowNotThatKindOfClass(namedObject->dynamicClass(), KvDbDictionary::staticClass());

  const KvDbDictionaryPtr tree = KvDbDictionary::createInstance();
  named->store(KvString(kDecomposeDataKey), tree.get());
  KvResBufPtr xdata = KvResBuf::createWithString(kXDataApplicationCode, u"ACAD");
  xdata->linkNext(KvResBuf::createWithInt16(kXDataInt16Code, kDecomposedFormVersion).get());
  tree->setXData(xdata.get());

  const KvDbDictionaryPtr records = KvDbDictionary::createInstance();
  tree->store(KvString(kRecordsKey), records.get());
  const KvDbDictionaryPtr schemas = KvDbDictionary::createInstance();
  tree->store(KvString(kSchemasKey), schemas.get());

  const int64_t timePart = keyTimePart();
  for (int k = 1; k <= kSchemaCount; ++k) {
    const KvSmartPtr<KvDbXrecord> xrecord = KvDbXrecord::createInstance();
    ids.ids[k - 1] = schemas->store(schemaKey(timePart, k), xrecord.get());
  }
}

void kvdsWriteDecomposedSchemas(KvDbDatabase* database) {
  KvDs::DecomposedIds ids;
  kvdsCreateDecomposeDictionaries(database, ids);
  KvDs::kvdsPrepareSchemas(database, &ids);
  const KvDs::DatabaseStorage& storage = kvdsDatabaseStorageOf(database);
  if (storage.schemas.size() < size_t(kSchemaCount)) kvrxThrowInvalidIndex();
  for (int i = 0; i < kSchemaCount; ++i) {
    const KvSmartPtr<KvDbXrecord> xrecord = openXrecord(ids.ids[i]);
    const KvSmartPtr<KvDbXrecDxfFiler> filer =
        KvDbXrecDxfFiler::createForWrite(database, database->fileVersion());
    storage.schemas[size_t(i)]->writeDxfDecomposed(*filer);
    const KvResBufPtr chain = filer->takeChain();
    const KvResult result = xrecord->storeResBufChain(chain.get(), database);
    if (result != eOk) kvThrowError(result);
  }
}

void kvdbDecomposeDataStorage(KvDbDatabase* database) {
  if (!database) kvThrowError(eNoDatabase);
  if (!kvdsDatabaseStorageOf(database).holdsRecords) return;
  kvdsWriteDecomposedSchemas(database);
}

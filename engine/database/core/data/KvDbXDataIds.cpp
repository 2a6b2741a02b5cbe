// The references inside extended data after a copy: the applications and the handle items.
#include <cstring>
#include <memory>

#include "KvDbDatabase.h"
#include "KvDbIdMapping.h"
#include "KvDbObjectImpl.h"
#include "KvError.h"
#include "KvXDataIterator.h"
#include "KvXDataIteratorImpl.h"
#include "KvXDataStore.h"

namespace {

constexpr int32_t kHandleCode = 1005;

// The handle a handle item of the copy stores; the item's own handle when it stays.
KvDbHandle translatedHandle(KvDbHandle handle, const KvDbIdMapping& map) {
  KvDbDatabase* source = map.sourceDatabase();
  KvDbDatabase* destination = map.destinationDatabase();
  const KvDbObjectId original = source ? source->getObjectIdByHandle(handle) : KvDbObjectId();
  if (original.isNull()) return KvDbHandle();
  const bool sameDatabase = source == destination;
  const int32_t context = map.cloneContext();
  if (sameDatabase && context != KvDbCloneContext::kDeepCopy &&
      context != KvDbCloneContext::kCopyToOtherDatabase)
    return handle;
  const KvDbObjectId translated = kvdbCloneIdOf(map, original);
  if (!translated.isNull()) return translated.handle();
  // Outside the copy's own database the source's handle would name some unrelated object.
  return sameDatabase ? handle : KvDbHandle();
}

}  // namespace

void KvDbObjectImpl::translateXDataIds(const KvDbIdMapping& map) {
  if (!xData_) return;
  KvXDataStore& store = *xData_;
  KvXDataApplications* apps = xDataApplications();
  const KvXDataApplications* sourceApps =
      map.sourceDatabase() ? kvdbXDataApplications(map.sourceDatabase()) : nullptr;
  const KvXDataLayout layout = store.usesWideText() ? KvXDataLayout::kR21 : KvXDataLayout::kR15;
  int32_t position = 0;
  for (;;) {
    KvXDataBlockEntry entry;
    int32_t next = 0;
    if (!store.readBlock(position, entry, next)) break;
    bool changed = false;
    KvXDataBlockEntry rewritten;
    rewritten.applicationKey = entry.applicationKey;
    rewritten.applicationName = store.usesKeyForm() ? KvString() : entry.applicationName;
    if (store.usesKeyForm() && apps) {
      // The block's application follows its record when the map translates that record.
      KvDbObjectId record = apps->recordOf(entry.applicationKey);
      if (record.isNull() && sourceApps) record = sourceApps->recordOf(entry.applicationKey);
      const KvDbObjectId translated = record.isNull() ? KvDbObjectId() : kvdbCloneIdOf(map, record);
      const uint32_t key = translated.isNull() ? 0 : apps->keyOfRecord(translated);
      if (key != 0 && key != entry.applicationKey) {
        rewritten.applicationKey = key;
        changed = true;
      }
    }
    KvArray<uint8_t> items = KvArray<uint8_t>::constructWithCapacity(entry.dataSize);
    items.resize(entry.dataSize);
    if (entry.dataSize) std::memcpy(items.writableData(), entry.data, size_t(entry.dataSize));
    const std::unique_ptr<KvXDataIteratorImpl> it = kvdbNewXDataIteratorImpl(items, layout, nullptr);
    try {
      for (it->start(); !it->done(); it->next()) {
        if (it->groupCode() != kHandleCode) continue;
        const KvDbHandle handle = it->readHandle();
        if (handle.isNull()) continue;
        const KvDbHandle translated = translatedHandle(handle, map);
        if (translated == handle) continue;
        it->writeHandle(kHandleCode, translated);
        changed = true;
      }
    } catch (const KvError&) {
      // Damaged items are the audit's to report; what came before them is translated.
    }
    if (!changed) {
      position = next;
      continue;
    }
    rewritten.dataSize = items.length();
    rewritten.data = items.isEmpty() ? nullptr : items.data();
    store.writeBlock(position, rewritten, apps);
  }
}

// The draw order of a block: its draw-order table under "ACAD_SORTENTS" in the extension
// dictionary, kept in step with the entity list lazily: appending only marks the list changed,
// and the table catches up when it is next asked for or read (a save writing it included).
#include <algorithm>
#include <functional>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbSortentsTable.h"
#include "KvDbSortentsTableImpl.h"
#include "KvError.h"

namespace {

const KvChar kSortentsKey[] = u"ACAD_SORTENTS";

bool isLive(KvDbObjectId id) { return !id.isNull() && !id.objectErased(); }

}  // namespace

KvDbSortentsTablePtr KvDbBlockTableRecord::sortentsTable(bool create, KvDb::OpenMode mode) {
  KvDbBlockTableRecordImpl* r = blockImpl();
  requireOpenForRead();
  if (r->id_.isNull()) return KvDbSortentsTablePtr();
  KvDbObjectId dictionaryId = extensionDictionaryId();
  if (!isLive(dictionaryId)) {
    if (!create) return KvDbSortentsTablePtr();
    ensureExtensionDictionary();
    dictionaryId = extensionDictionaryId();
  }
  KvDbObjectPtr object;
  if (dictionaryId.openCore(object, KvDb::openForReading) != eOk) return KvDbSortentsTablePtr();
  KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(object.get());
  if (!dictionary) return KvDbSortentsTablePtr();

  const KvDbObjectId entryId = dictionary->idFor(KvString(kSortentsKey));
  if (!entryId.isNull()) {
    KvDbObjectPtr entry;
    if (entryId.openCore(entry, mode) != eOk) return KvDbSortentsTablePtr();
    const KvDbSortentsTablePtr table = KvDbSortentsTable::query(entry.get());
    // Another object under the key stays where it is; the audit takes it away.
    if (!table) return KvDbSortentsTablePtr();
    KvDbSortentsTableImpl::of(table.get())->owningBlock = r->id_;
    if (r->statusWord_ & KvDbBlockStatus::kEntitiesChanged) {
      r->syncSortentsTable(table.get());
      r->statusWord_ &= uint16_t(~KvDbBlockStatus::kEntitiesChanged);
    }
    return table;
  }
  if (!create) return KvDbSortentsTablePtr();
  dictionary = KvDbDictionary::castByBuiltinClass(dictionaryId.openOrThrow(KvDb::openForWriting).get());
  const KvDbSortentsTablePtr made = KvDbSortentsTable::createInstance();
  dictionary->store(KvString(kSortentsKey), made.get());
  KvDbSortentsTableImpl::of(made.get())->owningBlock = r->id_;
  // The new table is open for write, which serves a reader too.
  return made;
}

void KvDbBlockTableRecordImpl::syncSortentsTable(KvDbSortentsTable* table) {
  KvDbSortentsTablePtr found;
  if (!table) {
    if (!database_ || database_->isLoading() || id_.isNull()) return;
    const KvDbObjectId dictionaryId = extensionDictionary();
    if (!isLive(dictionaryId)) return;
    KvDbObjectPtr object;
    if (dictionaryId.openCore(object, KvDb::openForReading) != eOk) return;
    const KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(object.get());
    if (!dictionary) return;
    const KvDbObjectId entryId = dictionary->idFor(KvString(kSortentsKey));
    KvDbObjectPtr entry;
    if (entryId.isNull() || entryId.openCore(entry, KvDb::openForReading) != eOk) return;
    found = KvDbSortentsTable::query(entry.get());
    if (!found) return;
    table = found.get();
  }
  KvDbSortentsTableImpl* t = KvDbSortentsTableImpl::of(table);
  if (!id_.isNull()) t->owningBlock = id_;
  t->refresh();
}

void KvDbSortentsTableImpl::catchUp() {
  if (!database_ || database_->isLoading()) return;
  KvDbObjectId block = owningBlock;
  if (!block.canLoad()) {
    try {
      block = resolveBlockId();
    } catch (const KvError&) {
      return;  // a table outside any block has nothing to catch up with
    }
  }
  // A record not in memory has not changed since it was read.
  KvDbObject* object = block.stub() ? block.stub()->object() : nullptr;
  const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::query(object);
  if (!record) return;
  KvDbBlockTableRecordImpl* r = KvDbBlockTableRecordImpl::of(record.get());
  if (!(r->statusWord_ & KvDbBlockStatus::kEntitiesChanged)) return;
  r->statusWord_ &= uint16_t(~KvDbBlockStatus::kEntitiesChanged);
  owningBlock = block;
  refresh();
}

void kvdbSyncSortentsOfBlocks(const KvArray<KvDbBlockTableRecord*>& blocks,
                              KvDbBlockTableRecord* target) {
  std::vector<KvDbBlockTableRecord*> distinct;
  for (KvDbBlockTableRecord* block : blocks)
    if (block) distinct.push_back(block);
  std::sort(distinct.begin(), distinct.end(), std::less<KvDbBlockTableRecord*>());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  for (KvDbBlockTableRecord* block : distinct)
    if (block != target) KvDbBlockTableRecordImpl::of(block)->syncSortentsTable();
  if (target) KvDbBlockTableRecordImpl::of(target)->syncSortentsTable();
}

KvDbObjectIteratorPtr KvDbBlockTableRecord::newEntityIterator(bool atStart, bool skipErased,
                                                              bool sorted) const {
  const KvDbBlockTableRecordImpl* r = blockImpl();
  requireOpenForRead();
  // A resolved external reference shows the model space of its drawing.
  if (auto* xref = static_cast<KvDbDatabase*>(r->xrefDatabase_.get())) {
    const KvDbObjectPtr space = xref->modelSpaceBlockId().openOrThrow(KvDb::openForReading);
    const KvDbBlockTableRecordPtr block = KvDbBlockTableRecord::query(space.get());
    if (!block)
      throw KvError_NotThatKindOfClass(space->dynamicClass(), KvDbBlockTableRecord::staticClass());
    if (block.get() != this) return block->newEntityIterator(atStart, skipErased, sorted);
  }
  if (sorted) {
    auto* self = const_cast<KvDbBlockTableRecord*>(this);
    if (const KvDbSortentsTablePtr table = self->sortentsTable(false))
      return KvDbSortedEntitiesIterator::create(table.get(), this, atStart, skipErased);
  }
  return const_cast<KvDbBlockTableRecordImpl*>(r)->entities().newIterator(atStart, skipErased);
}

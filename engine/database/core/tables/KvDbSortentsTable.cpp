#include "KvDbSortentsTable.h"

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

#include "KvAuditInfo.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntity.h"
#include "KvDbFiler.h"
#include "KvDbMessageText.h"
#include "KvDbSortentsTableImpl.h"
#include "KvError.h"
#include "KvMutexPool.h"
#include "KvThreadRegistry.h"

namespace {

KvRxClass* gClass = nullptr;

const KvChar kSubclassName[] = u"AcDbSortentsTable";
constexpr int kBlockGroup = 330;
constexpr int kEntityGroup = 331;
constexpr int kSortHandleGroup = 5;

uint64_t handleOf(const KvDbObjectId& id) { return id.isNull() ? 0 : id.handle().value(); }

// The deep-clone and wblock-clone filers carry the block only.
bool isCloneFiler(const KvDbFiler& filer) {
  return filer.filerKind() == KvDb::kDeepCloneFiler ||
         filer.filerKind() == KvDb::kOtherDatabaseCopyFiler;
}

// A file keeps the entries of entities that a reader can still find.
bool keepsEntry(const KvDbFiler& filer, const KvDbObjectId& entity) {
  return filer.filerKind() != KvDb::kFileFiler || !entity.objectErased();
}

// The database's pool lock for the table while several threads run: every thread that draws
// the block in draw order may be the first to build the maps or the cached order.
// Only while the database reads objects from several threads.
void poolLock(const KvDbObjectImpl* impl, std::optional<KvMutexPoolLock>& lock) {
  const KvDbDatabaseImpl* db = impl->database_ ? impl->database_->databaseImpl() : nullptr;
  if (db && db->multiThreadMode_ == 2) kvdbPoolLockWhileThreaded(impl, lock);
}

}  // namespace

// --- ordering -----------------------------------------------------------------------------------

bool KvDbIdByHandleLess::operator()(const KvDbObjectId& a, const KvDbObjectId& b) const {
  const uint64_t ha = handleOf(a);
  const uint64_t hb = handleOf(b);
  if (ha != hb) return ha < hb;
  return std::less<const KvDbStub*>()(a.stub(), b.stub());
}

bool kvdbDrawOrderEntryLess(KvDbHandle h1, KvDbObjectId e1, KvDbHandle h2, KvDbObjectId e2) {
  if (h1 != h2) return h1 < h2;
  const uint64_t own1 = handleOf(e1);
  const uint64_t own2 = handleOf(e2);
  if (own1 == 0 || own2 == 0) return false;
  const uint64_t adjusted1 = own1 == h1.value() ? h1.value() - 1 : h1.value();
  const uint64_t adjusted2 = own2 == h2.value() ? h2.value() - 1 : h2.value();
  return adjusted1 < adjusted2;
}

// --- implementation -----------------------------------------------------------------------------

KvDbSortentsTableImpl* KvDbSortentsTableImpl::of(const KvDbSortentsTable* table) {
  return static_cast<KvDbSortentsTableImpl*>(KvDbObjectImpl::of(table));
}

KvDbObjectId KvDbSortentsTableImpl::resolveBlockId() {
  if (owningBlock.canLoad()) return owningBlock;
  const KvDbObjectId owner = ownerId();
  if (owner.isNull()) return owningBlock;
  const KvDbObjectPtr dictionary = owner.openOrThrow(KvDb::openForReading, true);
  if (!KvDbDictionary::castByBuiltinClass(dictionary.get()))
    kvrxThrowNotThatKindOfClass(dictionary->dynamicClass(), KvDbDictionary::staticClass());
  const KvDbObjectId block = KvDbObjectImpl::of(dictionary.get())->ownerId();
  KvDbObjectPtr record;
  if (!block.isNull() && block.openCore(record, KvDb::openForReading) == eOk &&
      KvDbBlockTableRecord::query(record.get()))
    owningBlock = block;
  return owningBlock;
}

void KvDbSortentsTableImpl::forgetEntity(KvDbObjectId entity) {
  const auto held = entityToSortHandle.find(entity);
  if (held == entityToSortHandle.end()) return;
  const auto list = sortHandleToEntities.find(held->second);
  if (list == sortHandleToEntities.end()) return;
  std::erase(list->second, entity);
  if (list->second.empty()) sortHandleToEntities.erase(list);
}

void KvDbSortentsTableImpl::assignSortHandle(KvDbHandle sortHandle, KvDbObjectId entity) {
  forgetEntity(entity);
  sortHandleToEntities[sortHandle].push_back(entity);
  entityToSortHandle[entity] = sortHandle;
}

void KvDbSortentsTableImpl::ensureHandleMaps() {
  if (mapsValid) return;
  std::optional<KvMutexPoolLock> lock;
  poolLock(this, lock);
  if (mapsValid) return;
  for (const KvDbDrawOrderEntry& entry : drawOrder)
    if (entry.sortHandle.value() != handleOf(entry.entity))
      assignSortHandle(entry.sortHandle, entry.entity);
  mapsValid = true;
}

void KvDbSortentsTableImpl::clearEntries() {
  entityToSortHandle.clear();
  sortHandleToEntities.clear();
  drawOrder.clear();
  mapsValid = false;
}

KvDbHandle KvDbSortentsTableImpl::keyOf(KvDbObjectId entity) const {
  const auto held = entityToSortHandle.find(entity);
  return held != entityToSortHandle.end() ? held->second : KvDbHandle(handleOf(entity));
}

size_t KvDbSortentsTableImpl::lowerBound(KvDbHandle sortHandle, KvDbObjectId entity) const {
  const auto at = std::lower_bound(
      drawOrder.begin(), drawOrder.end(), std::make_pair(sortHandle, entity),
      [](const KvDbDrawOrderEntry& e, const std::pair<KvDbHandle, KvDbObjectId>& key) {
        return kvdbDrawOrderEntryLess(e.sortHandle, e.entity, key.first, key.second);
      });
  return size_t(at - drawOrder.begin());
}

std::vector<KvDbObjectId> KvDbSortentsTableImpl::collectEntitiesByHandle(KvDbObjectId block) const {
  const KvDbObjectPtr object = block.openOrThrow(KvDb::openForReading, true);
  const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::query(object.get());
  if (!record)
    kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbBlockTableRecord::staticClass());
  std::vector<KvDbObjectId> ids;
  KvEntityContainer& list = KvDbBlockTableRecordImpl::of(record.get())->entities();
  for (const KvDbObjectIteratorPtr it = list.newIterator(true, false); !it->done();
       it->step(true, false))
    if (!it->objectId().isNull()) ids.push_back(it->objectId());
  // A list appended in handle order costs one pass.
  if (!std::is_sorted(ids.begin(), ids.end(), KvDbIdByHandleLess()))
    std::stable_sort(ids.begin(), ids.end(), KvDbIdByHandleLess());
  return ids;
}

void KvDbSortentsTableImpl::rebuildDrawOrder() {
  if (!drawOrder.empty()) return;
  std::optional<KvMutexPoolLock> lock;
  poolLock(this, lock);
  if (!drawOrder.empty()) return;
  ensureHandleMaps();
  const KvDbObjectId block = resolveBlockId();
  if (block.isNull()) return;
  const std::vector<KvDbObjectId> ids = collectEntitiesByHandle(block);
  if (ids.empty()) return;
  // Entries of entities the block no longer holds do not take part in its order.
  std::vector<bool> sorted(ids.size(), false);
  std::vector<KvDbObjectId> stale;
  for (const auto& [entity, handle] : entityToSortHandle) {
    const auto at = std::lower_bound(ids.begin(), ids.end(), entity, KvDbIdByHandleLess());
    if (at != ids.end() && *at == entity)
      sorted[size_t(at - ids.begin())] = true;
    else
      stale.push_back(entity);
  }
  for (const KvDbObjectId& entity : stale)
    forgetEntity(entity);
  drawOrder.reserve(ids.size());
  size_t i = 0;
  auto key = sortHandleToEntities.begin();
  auto takeKey = [&] {
    for (const KvDbObjectId& entity : key->second)
      if (entity.canLoad()) drawOrder.push_back({key->first, entity});
    ++key;
  };
  while (i < ids.size() && key != sortHandleToEntities.end()) {
    if (handleOf(ids[i]) <= key->first.value()) {
      if (!sorted[i]) drawOrder.push_back({KvDbHandle(handleOf(ids[i])), ids[i]});
      ++i;
    } else {
      takeKey();
    }
  }
  for (; i < ids.size(); ++i)
    if (!sorted[i]) drawOrder.push_back({KvDbHandle(handleOf(ids[i])), ids[i]});
  while (key != sortHandleToEntities.end())
    takeKey();
}

void KvDbSortentsTableImpl::refresh() {
  ensureHandleMaps();
  drawOrder.clear();
  const KvDbObjectId block = resolveBlockId();
  KvDbObjectPtr object;
  if (block.isNull() || block.openCore(object, KvDb::openForReading, true) != eOk ||
      !KvDbBlockTableRecord::query(object.get()))
    return;
  const std::vector<KvDbObjectId> ids = collectEntitiesByHandle(block);
  std::vector<KvDbObjectId> stale;
  for (const auto& [entity, handle] : entityToSortHandle)
    if (!std::binary_search(ids.begin(), ids.end(), entity, KvDbIdByHandleLess()))
      stale.push_back(entity);
  // The entity map loses them too, where a rebuild keeps them: what the table writes is that
  // map, and a file must not name as the block's an entity the block no longer holds.
  for (const KvDbObjectId& entity : stale) {
    forgetEntity(entity);
    entityToSortHandle.erase(entity);
  }
}

// --- audit --------------------------------------------------------------------------------------

namespace {

constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgPlainText = 547;
constexpr int32_t kMsgRepaired = 567;
constexpr int32_t kMsgDuplicateKeys = 602;
constexpr int32_t kMsgBlockRecord = 747;

bool opensAsBlock(KvDbObjectId id) {
  KvDbObjectPtr object;
  return !id.isNull() && id.openCore(object, KvDb::openForReading) == eOk &&
         KvDbBlockTableRecord::query(object.get());
}

// The block record that owns the dictionary the table sits in; null when there is none.
KvDbObjectId blockOwningDictionary(KvDbObjectId dictionaryId) {
  const KvDbObjectPtr dictionary = dictionaryId.openOrThrow(KvDb::openForReading, true);
  if (!KvDbDictionary::castByBuiltinClass(dictionary.get()))
    kvrxThrowNotThatKindOfClass(dictionary->dynamicClass(), KvDbDictionary::staticClass());
  const KvDbObjectId block = KvDbObjectImpl::of(dictionary.get())->ownerId();
  return opensAsBlock(block) ? block : KvDbObjectId();
}

KvString handleInParentheses(const KvDbObject* self, uint64_t handle) {
  return kvdbMessageText(self, kMsgPlainText,
                         (u"(" + KvDbHandle(handle).toHexText() + u")").c_str());
}

}  // namespace

void KvDbSortentsTableImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbObjectImpl::audit(self, info);
  const bool fixing = info.isFixing();
  const KvString tableText = kvdbObjectDescription(self);
  auto writable = [&] {
    if (!self->isOpenForWrite()) self->upgradeToWrite();
    self->requireOpenForWrite();
  };

  // A table whose owner is gone or of another class is reported and left as it is, not raised:
  // the audit goes on with the rest of the drawing.
  KvDbObjectId block;
  try {
    block = resolveBlockId();
  } catch (const KvError&) {
    block = KvDbObjectId();
  }
  if (!opensAsBlock(block)) {
    info.addErrorsFound(1);
    info.printErrorText(
        tableText,
        kvdbMessageText(self, kMsgBlockRecord, handleInParentheses(self, handleOf(block)).c_str()),
        kvdbMessageText(self, kMsgInvalid), kvdbMessageText(self, kMsgRepaired));
    if (!fixing || ownerId().isNull()) return;
    const KvDbObjectId found = blockOwningDictionary(ownerId());
    if (found.isNull()) return;
    writable();
    owningBlock = found;
    info.addErrorsFixed(1);
  }

  catchUp();
  rebuildDrawOrder();
  if (drawOrder.empty()) return;
  int32_t errors = 0;
  uint64_t expected = drawOrder.front().sortHandle.value();
  for (size_t w = 0; w < drawOrder.size();) {
    size_t end = w + 1;
    while (end < drawOrder.size() && drawOrder[end].sortHandle == drawOrder[w].sortHandle)
      ++end;
    if (fixing && drawOrder[w].sortHandle.value() < expected) {
      writable();
      drawOrder[w].sortHandle = KvDbHandle(expected++);
    }
    if (end - w > 1) {
      ++errors;
      info.printErrorText(tableText, handleInParentheses(self, drawOrder[w + 1].sortHandle.value()),
                          kvdbMessageText(self, kMsgDuplicateKeys),
                          handleInParentheses(self, expected));
      if (fixing) {
        writable();
        for (size_t k = w + 1; k < end; ++k)
          drawOrder[k].sortHandle = KvDbHandle(drawOrder[k - 1].sortHandle.value() + 1);
      }
    }
    expected = drawOrder[end - 1].sortHandle.value() + 1;
    w = end;
  }
  if (errors == 0) return;
  info.addErrorsFound(errors);
  if (!fixing) return;
  info.addErrorsFixed(errors);
  // The order is the authority now: the maps give every entity that sits under another
  // handle than its own an entry when they are next needed.
  entityToSortHandle.clear();
  sortHandleToEntities.clear();
  mapsValid = false;
}

// --- the class ----------------------------------------------------------------------------------

KvRxClass* KvDbSortentsTable::staticClass() { return gClass; }

void KvDbSortentsTable::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"AcDbSortentsTable");
  d.parent = KvDbObject::staticClass();
  d.constructor = &KvDbSortentsTable::pseudoConstructor;
  d.dwgVersion = 20;
  d.maintenanceVersion = 0;
  d.proxyFlags = 0x8000;
  d.dxfClassName = KvString(u"SORTENTSTABLE");
  d.applicationName = KvString(u"ObjectDBX Classes");
  d.customFlags = 384;
  kvrxRegisterClassInto(gClass, d);
}

void KvDbSortentsTable::unregisterClass() { kvrxUnregisterClassFrom(gClass); }

KvRxClass* KvDbSortentsTable::dynamicClass() const { return gClass; }

KvRxObject* KvDbSortentsTable::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbSortentsTable::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbSortentsTable(), kvAdopt);
}

KvSmartPtr<KvDbSortentsTable> KvDbSortentsTable::createInstance() {
  return KvSmartPtr<KvDbSortentsTable>(new KvDbSortentsTable(), kvAdopt);
}

KvDbSortentsTable::KvDbSortentsTable() : KvDbObject(new KvDbSortentsTableImpl()) {}

KvDbSortentsTable::~KvDbSortentsTable() = default;

KvDbSortentsTableImpl* KvDbSortentsTable::sortentsImpl() const {
  return KvDbSortentsTableImpl::of(this);
}

KvDbObjectId KvDbSortentsTable::owningBlockId() const {
  requireOpenForRead();
  return sortentsImpl()->resolveBlockId();
}

void KvDbSortentsTable::collectDrawOrder(KvArray<KvDbObjectId>& ids, bool) const {
  requireOpenForRead();
  ids.clear();
  const KvDbObjectId block = sortentsImpl()->resolveBlockId();
  const KvDbObjectPtr object = block.openOrThrow(KvDb::openForReading);
  const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::query(object.get());
  if (!record)
    kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbBlockTableRecord::staticClass());
  const KvSmartPtr<KvDbSortedEntitiesIterator> it = KvDbSortedEntitiesIterator::create(
      const_cast<KvDbSortentsTable*>(this), record.get(), true, true);
  for (; !it->done(); it->step(true, true))
    ids.pushBack(it->objectId());
}

void KvDbSortentsTable::sortIntoDrawOrder(KvArray<KvDbObjectId>& ids, bool) const {
  requireOpenForRead();
  KvDbSortentsTableImpl* impl = sortentsImpl();
  impl->catchUp();
  impl->ensureHandleMaps();
  std::vector<std::pair<KvDbHandle, KvDbObjectId>> keyed;
  keyed.reserve(size_t(ids.length()));
  for (const KvDbObjectId& id : ids)
    keyed.emplace_back(impl->keyOf(id), id);
  // Equal keys keep their given order: the result does not depend on the sort's whims.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (int32_t i = 0; i < ids.length(); ++i)
    ids.writableAt(i) = keyed[size_t(i)].second;
}

void KvDbSortentsTable::applyRelativeOrder(const KvArray<KvDbObjectId>& ids) {
  requireOpenForRead();
  KvDbSortentsTableImpl* impl = sortentsImpl();
  impl->catchUp();
  impl->rebuildDrawOrder();
  if (impl->drawOrder.empty()) {
    if (!ids.isEmpty()) throw KvError(eKeyNotFound);
    return;
  }
  impl->ensureHandleMaps();
  std::vector<size_t> places;
  places.reserve(size_t(ids.length()));
  for (const KvDbObjectId& id : ids) {
    const KvDbHandle key = impl->keyOf(id);
    size_t at = impl->lowerBound(key, id);
    // Entities sharing a sort handle stand side by side: the id's own place is among them.
    while (at < impl->drawOrder.size() && impl->drawOrder[at].sortHandle == key &&
           impl->drawOrder[at].entity != id)
      ++at;
    if (at >= impl->drawOrder.size() || impl->drawOrder[at].entity != id ||
        std::find(places.begin(), places.end(), at) != places.end())
      throw KvError(eKeyNotFound);
    places.push_back(at);
  }
  requireOpenForWrite();
  std::sort(places.begin(), places.end());
  for (size_t i = 0; i < places.size(); ++i)
    impl->drawOrder[places[i]].entity = ids[int32_t(i)];
  impl->entityToSortHandle.clear();
  impl->sortHandleToEntities.clear();
  impl->mapsValid = false;
}

bool KvDbSortentsTable::sortHandleOf(KvDbObjectId entity, KvDbHandle& handle) const {
  requireOpenForRead();
  KvDbSortentsTableImpl* impl = sortentsImpl();
  impl->catchUp();
  impl->ensureHandleMaps();
  const auto held = impl->entityToSortHandle.find(entity);
  if (held == impl->entityToSortHandle.end()) return false;
  handle = held->second;
  return true;
}

int32_t KvDbSortentsTable::entryCount() const {
  requireOpenForRead();
  KvDbSortentsTableImpl* impl = sortentsImpl();
  impl->catchUp();
  impl->ensureHandleMaps();
  return int32_t(impl->entityToSortHandle.size());
}

// --- filing -------------------------------------------------------------------------------------

void KvDbSortentsTable::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  KvDbSortentsTableImpl* impl = sortentsImpl();
  if (filer.filerKind() == KvDb::kFileFiler) impl->catchUp();
  if (isCloneFiler(filer)) {
    filer.writeInt32(0);
    filer.writeSoftPointerRef(impl->owningBlock);
    return;
  }
  impl->ensureHandleMaps();
  std::vector<std::pair<KvDbObjectId, KvDbHandle>> kept;
  for (const auto& [entity, handle] : impl->entityToSortHandle)
    if (keepsEntry(filer, entity)) kept.emplace_back(entity, handle);
  filer.writeInt32(int32_t(kept.size()));
  filer.writeSoftPointerRef(impl->owningBlock);
  for (const auto& [entity, handle] : kept) {
    filer.writeHandle(handle);
    filer.writeSoftPointerRef(entity);
  }
}

void KvDbSortentsTable::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  KvDbSortentsTableImpl* impl = sortentsImpl();
  impl->clearEntries();
  const int32_t count = filer.readInt32();
  filer.readSoftPointerRef(impl->owningBlock);
  // Nothing is reserved by the count: a count beyond what the record holds ends with the
  // stream's own error when it runs out, not with a huge allocation up front.
  for (int32_t i = 0; i < count; ++i) {
    const KvDbHandle handle = filer.readHandle();
    KvDbObjectId entity;
    filer.readSoftPointerRef(entity);
    impl->assignSortHandle(handle, entity);
  }
  impl->mapsValid = true;
}

void KvDbSortentsTable::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  KvDbSortentsTableImpl* impl = sortentsImpl();
  if (filer.filerKind() == KvDb::kFileFiler) impl->catchUp();
  filer.writeSubclassMarker(KvString(kSubclassName));
  filer.writeObjectId(kBlockGroup, impl->resolveBlockId());
  impl->ensureHandleMaps();
  for (const auto& [entity, handle] : impl->entityToSortHandle) {
    if (!keepsEntry(filer, entity)) continue;
    filer.writeObjectId(kEntityGroup, entity);
    filer.writeHandle(kSortHandleGroup, handle);
  }
}

KvResult KvDbSortentsTable::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclassName))) return eOk;
  KvDbSortentsTableImpl* impl = sortentsImpl();
  // The file's entries replace what the table held, as a DWG read does: an object read again
  // (undo, a second pass) would otherwise keep entries the file no longer gives.
  impl->clearEntries();
  KvDbObjectId current;
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case kBlockGroup:
        filer.readObjectId(impl->owningBlock);
        break;
      case kEntityGroup:
        filer.readObjectId(current);
        break;
      case kSortHandleGroup:
        impl->assignSortHandle(filer.readHandle(), current);
        break;
      default:
        break;
    }
  }
  impl->mapsValid = true;
  return eOk;
}

// --- the iterator -------------------------------------------------------------------------------

KvSmartPtr<KvDbSortedEntitiesIterator> KvDbSortedEntitiesIterator::create(
    KvDbSortentsTable* table, const KvDbBlockTableRecord* block, bool atBeginning,
    bool skipErased) {
  return KvSmartPtr<KvDbSortedEntitiesIterator>(
      new KvRxObjectImpl<KvDbSortedEntitiesIterator>(table, block, atBeginning, skipErased),
      kvAdopt);
}

KvDbSortedEntitiesIterator::KvDbSortedEntitiesIterator(KvDbSortentsTable* table,
                                                       const KvDbBlockTableRecord* block,
                                                       bool atBeginning, bool skipErased)
    : table_(table) {
  if (!table) throw KvError(eNullObjectPointer);
  if (block && block->hasId()) KvDbSortentsTableImpl::of(table)->owningBlock = block->id();
  KvDbSortentsTableImpl::of(table)->catchUp();
  start(atBeginning, skipErased);
}

int64_t KvDbSortedEntitiesIterator::size() const {
  return int64_t(KvDbSortentsTableImpl::of(table_.get())->drawOrder.size());
}

void KvDbSortedEntitiesIterator::start(bool atBeginning, bool skipErased) {
  KvDbSortentsTableImpl::of(table_.get())->rebuildDrawOrder();
  forward_ = atBeginning;
  skipErased_ = skipErased;
  position_ = atBeginning ? 0 : size() - 1;
  skip();
}

bool KvDbSortedEntitiesIterator::done() const { return position_ < 0 || position_ >= size(); }

KvDbObjectId KvDbSortedEntitiesIterator::objectId() const {
  if (done()) return KvDbObjectId();
  return KvDbSortentsTableImpl::of(table_.get())->drawOrder[size_t(position_)].entity;
}

KvDbObjectPtr KvDbSortedEntitiesIterator::entity(KvDb::OpenMode mode, bool openErased) {
  const KvDbObjectId id = objectId();
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, mode, openErased) != eOk) return KvDbObjectPtr();
  if (!KvDbEntity::cast(object.get())) return KvDbObjectPtr();
  return object;
}

void KvDbSortedEntitiesIterator::step(bool forward, bool skipErased) {
  if (!done()) position_ += forward ? 1 : -1;
  forward_ = forward;
  skipErased_ = skipErased;
  skip();
}

bool KvDbSortedEntitiesIterator::seekEntity(const KvDbEntity* entity) {
  return seekId(entity && entity->hasId() ? entity->id() : KvDbObjectId());
}

bool KvDbSortedEntitiesIterator::seekId(KvDbObjectId id) {
  KvDbSortentsTableImpl* impl = KvDbSortentsTableImpl::of(table_.get());
  if (id.isNull()) {
    position_ = 0;
  } else {
    impl->ensureHandleMaps();
    const KvDbHandle key = impl->keyOf(id);
    size_t at = impl->lowerBound(key, id);
    size_t exact = at;
    while (exact < impl->drawOrder.size() && impl->drawOrder[exact].sortHandle == key &&
           impl->drawOrder[exact].entity != id)
      ++exact;
    if (exact < impl->drawOrder.size() && impl->drawOrder[exact].entity == id) at = exact;
    position_ = int64_t(at);
  }
  skip();
  return true;
}

void KvDbSortedEntitiesIterator::restartAt(KvDbObjectId id, bool forward, bool skipErased) {
  KvDbSortentsTableImpl::of(table_.get())->rebuildDrawOrder();
  forward_ = forward;
  skipErased_ = skipErased;
  seekId(id);
}

void KvDbSortedEntitiesIterator::skip() {
  const std::vector<KvDbDrawOrderEntry>& order = KvDbSortentsTableImpl::of(table_.get())->drawOrder;
  while (!done()) {
    const KvDbObjectId& id = order[size_t(position_)].entity;
    if (!id.isNull() && !(skipErased_ && id.objectErased())) return;
    position_ += forward_ ? 1 : -1;
  }
}

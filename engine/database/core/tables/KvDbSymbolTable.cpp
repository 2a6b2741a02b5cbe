#include "KvDbSymbolTable.h"

#include <algorithm>
#include <atomic>
#include <optional>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbSymbolTableImpl.h"
#include "KvError.h"
#include "KvMutexPool.h"
#include "KvThreadRegistry.h"

namespace {
KvRxClass* gTableClass = nullptr;
}  // namespace

// --- errors -------------------------------------------------------------------------------------

KvError_DuplicateRecordName::KvError_DuplicateRecordName(KvDbObjectId existing)
    : KvError_WithId(eDuplicateRecordName, existing) {}

KvDbObjectId KvError_DuplicateRecordName::existingRecordId() const {
  return kvdbDuplicateRecordIdOf(*this);
}

KvDbObjectId kvdbDuplicateRecordIdOf(const KvError& error) {
  if (error.resultCode() != eDuplicateRecordName) return KvDbObjectId();
  const auto* context = dynamic_cast<const KvErrorContextWithId*>(error.context().get());
  return context ? KvDbObjectId(context->stub()) : KvDbObjectId();
}

// --- names --------------------------------------------------------------------------------------

const KvString* kvdbRecordNameInMemory(KvDbObjectId id) {
  static const KvString none;
  if (id.isNull()) return &none;
  KvDbObject* object = id.stub()->object();
  if (!object) return nullptr;
  // A class test takes no reference.
  if (!object->isKindOf(KvDbSymbolTableRecord::staticClass())) return &none;
  return &KvDbSymbolTableRecordImpl::of(object)->fetchName();
}

KvString kvdbRecordNameOf(KvDbObjectId id) {
  if (const KvString* name = kvdbRecordNameInMemory(id)) return *name;
  KvDbObjectPtr object;
  if (id.openCore(object, KvDb::openForReading, true) != eOk) return KvString();
  const KvDbSymbolTableRecordPtr record = KvDbSymbolTableRecord::query(object.get());
  return record ? record->recordImpl()->fetchName() : KvString();
}

// --- item map -----------------------------------------------------------------------------------

uint64_t KvDbNameIndexOrder::nextStamp() {
  static std::atomic<uint64_t> count{0};
  return count.fetch_add(1, std::memory_order_relaxed) + 1;
}

KvDbSymbolTableImpl* KvDbSymbolTableImpl::of(const KvDbObject* table) {
  return static_cast<KvDbSymbolTableImpl*>(KvDbObjectImpl::of(table));
}

bool KvDbSymbolTableImpl::needsUniqueName(const KvDbObject*) const { return true; }

void KvDbSymbolTableImpl::sortIfNeeded() {
  if (sorted_) return;
  // Two threads that look names up during a multithreaded load must not sort at once.
  KvDbDatabaseImpl* db = database_ ? database_->databaseImpl() : nullptr;
  std::optional<KvMutexPoolLock> lock;
  if (db && db->multiThreadMode_ == 2 && db->mutexPool_ && !id_.isNull() &&
      kvrxActiveThreads().activeCount.load() > 1)
    lock.emplace(id_.stub(), db->mutexPool_.get());
  if (sorted_) return;
  // Each comparison would open records: the names are read once instead.
  std::vector<KvString> names(items_.size());
  for (size_t i = 0; i < items_.size(); ++i)
    names[i] = kvdbRecordNameOf(items_[i]);
  std::sort(index_.begin(), index_.end(), [&names](int32_t a, int32_t b) {
    return kvdbCompareRecordNames(names[size_t(a)], names[size_t(b)]) < 0;
  });
  sorted_ = true;
}

bool KvDbSymbolTableImpl::findName(const KvString& name, bool allowErased, int32_t& position) {
  sortIfNeeded();
  const auto at =
      std::lower_bound(index_.begin(), index_.end(), name, [this](int32_t item, const KvString& n) {
        return kvdbCompareRecordNames(kvdbRecordNameOf(items_[size_t(item)]), n) < 0;
      });
  size_t p = size_t(at - index_.begin());
  position = int32_t(p);
  const size_t firstEqual = p;
  for (; p < index_.size(); ++p) {
    const KvDbObjectId id = items_[size_t(index_[p])];
    if (kvdbCompareRecordNames(kvdbRecordNameOf(id), name) != 0) break;
    if (!id.objectErased()) {
      position = int32_t(p);
      return true;
    }
  }
  if (p == firstEqual) return false;
  if (allowErased) {
    position = int32_t(firstEqual);
    return true;
  }
  position = int32_t(p);
  return false;
}

KvDbObjectId KvDbSymbolTableImpl::idAtIndex(int32_t item) const {
  if (item < 0 || size_t(item) >= items_.size()) throw KvError_InvalidIndex();
  return items_[size_t(item)];
}

int32_t KvDbSymbolTableImpl::indexOfId(KvDbObjectId id) const {
  for (int32_t item : index_)
    if (items_[size_t(item)] == id) return item;
  return -1;
}

KvString KvDbSymbolTableImpl::nameAtIndex(int32_t item) const {
  return kvdbRecordNameOf(idAtIndex(item));
}

int32_t KvDbSymbolTableImpl::indexOfName(const KvString& name) {
  int32_t position = 0;
  return findName(name, false, position) ? index_[size_t(position)] : -1;
}

void KvDbSymbolTableImpl::insertItem(KvDbObjectId id, int32_t position) {
  if (items_.size() >= size_t(INT32_MAX)) throw KvError_InvalidIndex();
  items_.push_back(id);
  index_.insert(index_.begin() + position, int32_t(items_.size() - 1));
  sorted_.noteChange();
}

KvResult KvDbSymbolTableImpl::renameItem(const KvString& oldName, const KvString& newName,
                                         KvDbObjectId recordId) {
  sortIfNeeded();
  // Whatever the outcome the caller may store the new name.
  sorted_.noteChange();
  const auto lower = std::lower_bound(
      index_.begin(), index_.end(), oldName, [this](int32_t item, const KvString& n) {
        return kvdbCompareRecordNames(kvdbRecordNameOf(items_[size_t(item)]), n) < 0;
      });
  size_t p = size_t(lower - index_.begin());
  for (; p < index_.size(); ++p) {
    const KvDbObjectId id = items_[size_t(index_[p])];
    if (kvdbCompareRecordNames(kvdbRecordNameOf(id), oldName) != 0) return eKeyNotFound;
    if (id == recordId) break;
  }
  if (p >= index_.size()) return eKeyNotFound;
  const int32_t item = index_[p];
  index_.erase(index_.begin() + ptrdiff_t(p));
  const bool erased = recordId.objectErased();
  int32_t target = 0;
  if (findName(newName, erased, target) && !erased) {
    index_.insert(index_.begin() + ptrdiff_t(p), item);
    return eDuplicateRecordName;
  }
  index_.insert(index_.begin() + target, item);
  return eOk;
}

void KvDbSymbolTableImpl::appendLoadedItem(KvDbObjectId id) {
  const bool first = items_.empty();
  items_.push_back(id);
  index_.push_back(int32_t(items_.size() - 1));
  sorted_ = first;
}

void KvDbSymbolTableImpl::clearItems() {
  items_.clear();
  index_.clear();
  sorted_ = true;
}

// --- runtime class ------------------------------------------------------------------------------

KvRxClass* KvDbSymbolTable::staticClass() { return gTableClass; }

void KvDbSymbolTable::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"AcDbSymbolTable");
  d.parent = KvDbObject::staticClass();
  kvrxRegisterClassInto(gTableClass, d);
}

void KvDbSymbolTable::unregisterClass() { kvrxUnregisterClassFrom(gTableClass); }

KvRxClass* KvDbSymbolTable::dynamicClass() const { return gTableClass; }

KvRxObject* KvDbSymbolTable::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gTableClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvDbSymbolTable::KvDbSymbolTable(KvDbSymbolTableImpl* impl) : KvDbObject(impl) {}

KvDbSymbolTableImpl* KvDbSymbolTable::tableImpl() const {
  return static_cast<KvDbSymbolTableImpl*>(impl());
}

// --- lookups ------------------------------------------------------------------------------------

KvDbObjectId KvDbSymbolTable::fetchRecordId(const KvString& name, bool allowErased) const {
  requireOpenForRead();
  KvDbSymbolTableImpl* t = tableImpl();
  int32_t position = 0;
  return t->findName(name, allowErased, position) ? t->idAtIndexPosition(position) : KvDbObjectId();
}

KvDbSymbolTableRecordPtr KvDbSymbolTable::openRecord(const KvString& name, KvDb::OpenMode mode,
                                                     bool allowErased) const {
  const KvDbObjectId id = fetchRecordId(name, allowErased);
  if (id.isNull()) return nullptr;
  KvDbObjectPtr object;
  if (id.openCore(object, mode, allowErased) != eOk) return nullptr;
  return KvDbSymbolTableRecord::query(object.get());
}

bool KvDbSymbolTable::containsId(KvDbObjectId id) const {
  requireOpenForRead();
  return !id.isNull() && tableImpl()->indexOfId(id) >= 0;
}

bool KvDbSymbolTable::containsName(const KvString& name) const {
  requireOpenForRead();
  int32_t position = 0;
  return tableImpl()->findName(name, false, position);
}

KvSmartPtr<KvDbSymbolTableIterator> KvDbSymbolTable::newIterator(bool atBeginning,
                                                                 bool skipErased) const {
  requireOpenForRead();
  KvSmartPtr<KvDbSymbolTableIterator> it =
      KvRxObjectImpl<KvDbSymbolTableIterator>::createObject(&tableImpl()->items_);
  it->start(atBeginning, skipErased);
  return it;
}

KvDbObjectId KvDbSymbolTable::addRecord(KvDbSymbolTableRecord* record) {
  requireOpenForRead();
  KvDbSymbolTableImpl* t = tableImpl();
  KvDbDatabase* database = t->database_;
  if (!database) throw KvError(eNoDatabase);
  if (!record) throw KvError(eNullObjectPointer);
  if (!t->acceptsRecordClass(record->dynamicClass())) throw KvError(eNotThatKindOfClass);
  const KvString name = record->fetchName();
  if (name.isEmpty()) throw KvError(eEmptyRecordName);
  requireOpenForWrite();
  int32_t position = 0;
  if (t->findName(name, false, position))
    throw KvError_DuplicateRecordName(t->idAtIndexPosition(position));
  KvDbObjectId id = KvDbObjectImpl::of(record)->id_;
  if (!id.isNull())
    record->assignOwnerId(t->id_);
  else
    id = database->addObject(record, t->id_);
  t->insertItem(id, position);
  return id;
}

bool KvDbSymbolTable::moveRecordToFront(KvDbObjectId id) {
  requireOpenForWrite();
  KvDbSymbolTableImpl* t = tableImpl();
  auto& index = t->index_;
  const auto entry = std::find_if(index.begin(), index.end(),
                                  [&](int32_t item) { return t->items_[size_t(item)] == id; });
  if (entry == index.end()) return false;
  const int32_t from = *entry;
  const auto first = std::find(index.begin(), index.end(), 0);
  if (first != index.end()) *first = from;
  std::swap(t->items_[0], t->items_[size_t(from)]);
  *entry = 0;
  t->sorted_ = false;
  return true;
}

void KvDbSymbolTable::detachDatabaseRecords(KvDbObjectId tableId, KvDbDatabase* database) {
  const KvDbObjectPtr object = tableId.openOrThrow(KvDb::openForWriting);
  const KvDbSymbolTablePtr table = KvDbSymbolTable::query(object.get());
  if (!table) throw KvError_NotThatKindOfClass(object->dynamicClass(), staticClass());
  KvDbSymbolTableImpl* t = table->tableImpl();
  std::vector<int32_t> kept;
  kept.reserve(t->index_.size());
  for (int32_t item : t->index_) {
    KvDbObjectId& id = t->items_[size_t(item)];
    if (id.owningDatabase() == database)
      id = KvDbObjectId();
    else
      kept.push_back(item);
  }
  t->index_ = std::move(kept);
  t->sorted_.noteChange();
}

// --- iterator -----------------------------------------------------------------------------------

KV_RX_DEFINE_MEMBERS(KvDbSymbolTableIterator, KvRxObject, nullptr)

KvDbSymbolTableIterator::KvDbSymbolTableIterator(const std::vector<KvDbObjectId>* items)
    : items_(items) {}

void KvDbSymbolTableIterator::skipErased(int32_t step) {
  if (!skipErased_) return;
  const size_t count = items_->size();
  while (uint32_t(position_) < count) {
    const KvDbObjectId id = (*items_)[size_t(position_)];
    if (!id.isNull() && id.stub()->isUnread()) id.open();
    if (!id.objectErased()) return;
    position_ += step;
  }
}

void KvDbSymbolTableIterator::start(bool atBeginning, bool skipErasedRecords) {
  skipErased_ = skipErasedRecords;
  if (atBeginning) {
    position_ = 0;
    direction_ = 1;
  } else {
    position_ = int32_t(items_->size()) - 1;
    direction_ = -1;
  }
  skipErased(direction_);
}

bool KvDbSymbolTableIterator::done() const { return uint32_t(position_) >= items_->size(); }

KvDbObjectId KvDbSymbolTableIterator::recordId() const {
  if (done()) throw KvError_InvalidIndex();
  return (*items_)[size_t(position_)];
}

KvDbSymbolTableRecordPtr KvDbSymbolTableIterator::openRecord(KvDb::OpenMode mode,
                                                             bool openErased) const {
  KvDbObjectPtr object;
  if (recordId().openCore(object, mode, openErased) != eOk) return nullptr;
  return KvDbSymbolTableRecord::require(object.get());
}

bool KvDbSymbolTableIterator::step(bool forward, bool skipErasedRecords) {
  skipErased_ = skipErasedRecords;
  const int32_t d = forward ? 1 : -1;
  const uint32_t count = uint32_t(items_->size());
  if (count > 0) {
    if (forward && uint32_t(position_) > count) {
      position_ = 0;
      skipErased(1);
    } else if (!forward && uint32_t(position_) == count) {
      position_ = int32_t(count) - 1;
      skipErased(-1);
    }
  }
  if (done()) return false;
  position_ += d;
  skipErased(d);
  return !done();
}

bool KvDbSymbolTableIterator::seekRecord(const KvDbSymbolTableRecord* record) {
  return record && seekId(KvDbObjectImpl::of(record)->id_);
}

bool KvDbSymbolTableIterator::seekId(KvDbObjectId id) {
  const auto at = std::find(items_->begin(), items_->end(), id);
  if (at == items_->end()) return false;
  position_ = int32_t(at - items_->begin());
  return true;
}

void kvdbPinSymbolTable(KvDbObjectId tableId, bool pin) {
  const KvDbObjectPtr object = tableId.openOrThrow(KvDb::openForReading);
  const KvSmartPtr<KvDbSymbolTable> table = KvDbSymbolTable::cast(object.get());
  if (!table)
    throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbSymbolTable::staticClass());
  const auto hold = [pin](KvDbStub* stub, KvDbObject* held) {
    if (!stub || !held) return;
    if (pin && !stub->hasFlag(KvDbStubFlags::kPinned)) {
      held->addReference();
      stub->setFlags(KvDbStubFlags::kPinned);
    } else if (!pin && stub->hasFlag(KvDbStubFlags::kPinned)) {
      stub->clearFlags(KvDbStubFlags::kPinned);
      held->release();
    }
  };
  hold(tableId.stub(), table.get());
  for (KvSmartPtr<KvDbSymbolTableIterator> it = table->newIterator(true, true); !it->done();
       it->step(true, true)) {
    const KvDbSymbolTableRecordPtr record = it->openRecord(KvDb::openForReading);
    if (!record) continue;
    if (pin) (void)record->fetchName();  // reads the record completely
    hold(it->recordId().stub(), record.get());
  }
}

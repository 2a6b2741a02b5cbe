#include "KvDbDictionary.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <string>
#include <vector>

#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionaryImpl.h"
#include "KvDbDwgClassMap.h"
#include "KvDbKeyOrder.h"
#include "KvDbUndoFiler.h"
#include "KvError.h"

using namespace KvDbObjectState;
using namespace KvDbDictionaryFlags;

namespace {

// Entries under these keys are always owned hard, whatever the dictionary's own flag says.
constexpr const KvChar* kAlwaysHardKeys[] = {u"ACAD_SORTENTS", u"SPATIAL", u"ACAD_FILTER"};

void writeTag(KvDbUndoFiler* recorder, int16_t opcode) {
  recorder->writeClassTag(KvDbDictionary::staticClass());
  recorder->writeInt16(opcode);
}

}  // namespace

// --- implementation -----------------------------------------------------------------------------

uint64_t KvDbDictionaryStamp::next() {
  // Dictionaries of several drawings change on several threads at once.
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

KvDbDictionaryImpl* KvDbDictionaryImpl::of(const KvDbObject* dictionary) {
  return static_cast<KvDbDictionaryImpl*>(KvDbObjectImpl::of(dictionary));
}

KvString KvDbDictionaryImpl::normaliseKey(const KvString& key) {
  if (key.isEmpty() || key.charAt(0) != u'*') return key;
  KvString generated;
  generated.setFormatted(u"*A%d", ++anonymousCounter_);
  return generated;
}

void KvDbDictionaryImpl::sortIndex() {
  // Files list a dictionary's entries in key order, and a read appends them in that order: an
  // index whose keys already rise strictly is the one order a sort can give, since no two keys
  // weigh the same, and one comparison per neighbour pair tells it.
  const auto firstFall =
      std::adjacent_find(index_.begin(), index_.end(), [this](int32_t a, int32_t b) {
        return kvdbCompareKeys(entries_[size_t(a)].key, entries_[size_t(b)].key) >= 0;
      });
  if (firstFall == index_.end()) {
    sorted_ = true;
    return;
  }
  // Each key folded once: the sort compares the weights alone, in the order kvdbCompareKeys
  // gives, instead of folding both keys at every comparison. As bytes they compare by memcmp;
  // the comparison's answers, and so the order the sort makes of them, are those of the weights.
  std::vector<std::string> folded(entries_.size());
  for (const int32_t number : index_)
    folded[size_t(number)] = kvdbFoldedKeyBytes(entries_[size_t(number)].key);
  std::sort(index_.begin(), index_.end(), [&folded](int32_t a, int32_t b) {
    return folded[size_t(a)] < folded[size_t(b)];
  });
  sorted_ = true;
}

bool KvDbDictionaryImpl::findKey(const KvString& key, int32_t& position) {
  if (!sorted_) sortIndex();
  // The key's units are fetched once for the whole search.
  const std::u16string_view wanted = key.view();
  const auto at = std::lower_bound(
      index_.begin(), index_.end(), wanted, [this](int32_t number, std::u16string_view k) {
        return kvdbCompareKeyUnits(entries_[size_t(number)].key.view(), k) < 0;
      });
  position = int32_t(at - index_.begin());
  return at != index_.end() && kvdbCompareKeyUnits(entries_[size_t(*at)].key.view(), wanted) == 0;
}

namespace {
int32_t nextEntryNumber(const std::vector<KvDbDictionaryImpl::Entry>& entries) {
  if (entries.size() >= size_t(std::numeric_limits<int32_t>::max())) throw KvError_InvalidIndex();
  return int32_t(entries.size());
}
}  // namespace

void KvDbDictionaryImpl::appendEntry(const KvString& key, KvDbObjectId id) {
  const int32_t number = nextEntryNumber(entries_);
  const bool wasEmpty = index_.empty();
  entries_.push_back(Entry{key, id});
  index_.push_back(number);
  sorted_ = wasEmpty;
  stamp_.renew();
}

void KvDbDictionaryImpl::insertEntry(const KvString& key, KvDbObjectId id, int32_t position) {
  const int32_t number = nextEntryNumber(entries_);
  entries_.push_back(Entry{key, id});
  index_.insert(index_.begin() + position, number);
  stamp_.renew();
}

void KvDbDictionaryImpl::setOrAppend(const KvString& key, KvDbObjectId id) {
  int32_t position = 0;
  if (findKey(key, position)) {
    entries_[size_t(index_[size_t(position)])].id = id;
    stamp_.renew();
  } else {
    insertEntry(key, id, position);
  }
}

void KvDbDictionaryImpl::removeAtPosition(int32_t position, KvDbUndoFiler* recorder) {
  const int32_t number = index_[size_t(position)];
  Entry& entry = entries_[size_t(number)];
  if (recorder) {
    writeTag(recorder, KvDbDictionaryUndo::kEntryRemoved);
    recorder->writeString(entry.key);
    recorder->writeObjectId(entry.id);
    recorder->writeInt32(number);
    recorder->writeInt32(position);
    recorder->writeInt32(int32_t(entries_.size()));
  } else {
    flags_ |= kUnrecordedChange;
  }
  entry = Entry{};
  index_.erase(index_.begin() + position);
  stamp_.renew();
}

bool KvDbDictionaryImpl::renameEntry(const KvString& oldKey, const KvString& newKey) {
  int32_t from = 0;
  int32_t to = 0;
  if (!findKey(oldKey, from)) return false;
  if (findKey(newKey, to)) {
    // A key that differs only in letter case names the same entry: only its spelling changes,
    // and its place in the index stays.
    if (to != from) return false;
    entries_[size_t(index_[size_t(from)])].key = newKey;
    stamp_.renew();
    return true;
  }
  // The entry moves across the entries between its two places alone. A shortened key sorts next
  // to its long form, so the save that shortens every key of a large dictionary, and the rollback
  // that gives them back, no longer move the whole index for each key.
  const auto at = index_.begin();
  if (to > from)
    std::rotate(at + from, at + from + 1, at + to);
  else
    std::rotate(at + to, at + from, at + from + 1);
  entries_[size_t(index_[size_t(to > from ? to - 1 : to)])].key = newKey;
  stamp_.renew();
  return true;
}

void KvDbDictionaryImpl::clearEntries() {
  entries_.clear();
  index_.clear();
  sorted_ = true;
  stamp_.renew();
}

int32_t KvDbDictionaryImpl::positionOfId(KvDbObjectId id) const {
  for (size_t p = 0; p < index_.size(); ++p)
    if (entries_[size_t(index_[p])].id == id) return int32_t(p);
  return -1;
}

// --- runtime class ------------------------------------------------------------------------------

KvRxClass* KvDbDictionary::staticClass() { return kvdbBuiltinClass(KvDbBuiltinType::kDictionary); }

void KvDbDictionary::registerClass() {
  kvdbRegisterBuiltinClass(KvDbBuiltinType::kDictionary, &KvDbDictionary::newInstance,
                           KvDbObject::staticClass());
}

void KvDbDictionary::unregisterClass() { kvdbUnregisterBuiltinClass(KvDbBuiltinType::kDictionary); }

KvRxClass* KvDbDictionary::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbDictionary::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbDictionary::newInstance() { return KvRxObjectPtr(new KvDbDictionary(), kvAdopt); }

KvSmartPtr<KvDbDictionary> KvDbDictionary::createInstance() {
  KvRxClass* c = staticClass();
  const KvRxObjectPtr created = kvdbCreateBuiltinObject(c, c, "KvDbDictionary");
  return cast(created.get());
}

KvDbDictionary::KvDbDictionary() : KvDbObject(new KvDbDictionaryImpl()) {}

KvDbDictionary::KvDbDictionary(KvDbDictionaryImpl* impl) : KvDbObject(impl) {}

KvDbDictionaryImpl* KvDbDictionary::dictionaryImpl() const {
  return static_cast<KvDbDictionaryImpl*>(impl());
}

// --- lookups ------------------------------------------------------------------------------------

KvDbObjectId KvDbDictionary::idFor(const KvString& key, KvResult* status) const {
  requireOpenForRead();
  KvDbDictionaryImpl* d = dictionaryImpl();
  int32_t position = 0;
  const bool found = d->findKey(key, position);
  if (status) *status = found ? eOk : eKeyNotFound;
  return found ? d->entryAtPosition(position).id : KvDbObjectId();
}

KvDbObjectPtr KvDbDictionary::openFor(const KvString& key, KvDb::OpenMode mode) const {
  const KvDbObjectId id = idFor(key);
  return id.isNull() ? KvDbObjectPtr() : id.open(mode);
}

bool KvDbDictionary::hasKey(const KvString& key) const {
  requireOpenForRead();
  int32_t position = 0;
  return dictionaryImpl()->findKey(key, position);
}

bool KvDbDictionary::hasId(KvDbObjectId id) const {
  requireOpenForRead();
  return dictionaryImpl()->positionOfId(id) >= 0;
}

KvString KvDbDictionary::keyOfId(KvDbObjectId id) const {
  requireOpenForRead();
  for (const KvDbDictionaryImpl::Entry& e : dictionaryImpl()->entries_)
    if (e.id == id && !e.id.objectErased()) return e.key;
  return KvString();
}

int32_t KvDbDictionary::entryCount() const {
  requireOpenForRead();
  return int32_t(dictionaryImpl()->index_.size());
}

bool KvDbDictionary::hasHardOwnership() const {
  requireOpenForRead();
  return (dictionaryImpl()->flags_ & kHardOwnership) != 0;
}

int16_t KvDbDictionary::entryGroupCode(const KvString& key) const {
  if (hasHardOwnership()) return 360;
  // Asked for every entry written: the keys are compared where they stand.
  for (const KvChar* hard : kAlwaysHardKeys)
    if (key.compareOrdinal(hard) == 0) return 360;
  return 350;
}

int32_t KvDbDictionary::duplicateRecordCloning() const {
  requireOpenForRead();
  return dictionaryImpl()->cloningMode_;
}

// --- changes ------------------------------------------------------------------------------------

KvDbObjectId KvDbDictionary::store(const KvString& key, KvDbObject* object) {
  return storeEntry(key, object, true);
}

KvDbObjectId KvDbDictionary::storeEntry(const KvString& key, KvDbObject* object, bool normalise) {
  requireOpenForRead();
  if (!object) throw KvError(eNullEntityPointer);
  requireOpenForWrite(false, false);
  KvDbDictionaryImpl* d = dictionaryImpl();
  const KvDbObjectId own = d->id_;
  KvDbObjectImpl* entry = KvDbObjectImpl::of(object);
  if (!entry->id_.isNull()) {
    object->assignOwnerId(own);
  } else {
    if (!d->database_) throw KvError(eNotInDatabase);
    d->database_->addObject(object, own);
  }
  KvString stored = normalise ? d->normaliseKey(key) : key;
  if (stored.isEmpty()) stored = d->normaliseKey(KvString(u"*"));
  if (KvDbDatabaseImpl* db = KvDbDatabaseImpl::of(d->database_))
    db->flags_ |= KvDbUndoFlags::kRecordNextChange;
  requireOpenForWrite(false, true);
  const KvDbObjectId id = entry->id_;
  int32_t position = 0;
  if (d->findKey(stored, position)) {
    KvDbDictionaryImpl::Entry& e = d->entries_[size_t(d->index_[size_t(position)])];
    if (e.id != id) {
      const KvDbObjectId old = e.id;
      if (KvDbUndoFiler* recorder = undoRecorder()) {
        writeTag(recorder, KvDbDictionaryUndo::kIdReplaced);
        recorder->writeString(e.key);
        recorder->writeObjectId(old);
      } else {
        d->flags_ |= kUnrecordedChange;
      }
      e.id = id;
      d->stamp_.renew();
      if (KvDbObjectPtr replaced = old.open(KvDb::openForWriting)) replaced->setErased(true);
    }
  } else {
    if (KvDbUndoFiler* recorder = undoRecorder()) {
      writeTag(recorder, KvDbDictionaryUndo::kKeyAdded);
      recorder->writeString(stored);
    } else {
      d->flags_ |= kUnrecordedChange;
    }
    d->insertEntry(stored, id, position);
  }
  if (!own.isNull()) object->attachPersistentReactor(own);
  return id;
}

KvDbObjectId KvDbDictionary::removeKey(const KvString& key) {
  requireOpenForRead();
  KvDbDictionaryImpl* d = dictionaryImpl();
  int32_t position = 0;
  if (!d->findKey(key, position)) return KvDbObjectId();
  requireOpenForWrite(false, true);
  const KvDbObjectId id = d->entryAtPosition(position).id;
  d->removeAtPosition(position, undoRecorder());
  return id;
}

void KvDbDictionary::removeId(KvDbObjectId id) {
  requireOpenForRead();
  KvDbDictionaryImpl* d = dictionaryImpl();
  const int32_t position = d->positionOfId(id);
  if (position < 0) return;
  requireOpenForWrite(false, true);
  d->removeAtPosition(position, undoRecorder());
}

bool KvDbDictionary::renameKey(const KvString& oldKey, const KvString& newKey) {
  return renameEntryKey(oldKey, newKey, true);
}

bool KvDbDictionary::renameEntryKey(const KvString& oldKey, const KvString& newKey,
                                    bool normalise) {
  requireOpenForRead();
  if (newKey.isEmpty()) return false;
  requireOpenForWrite(false, true);
  KvDbDictionaryImpl* d = dictionaryImpl();
  return d->renameEntryRecorded(this, oldKey, normalise ? d->normaliseKey(newKey) : newKey);
}

bool KvDbDictionaryImpl::renameEntryRecorded(KvDbDictionary* self, const KvString& oldKey,
                                             const KvString& newKey) {
  int32_t position = 0;
  // The record keeps the spelling the entry had, so that undoing restores it exactly.
  const KvString before = findKey(oldKey, position) ? entryAtPosition(position).key : oldKey;
  if (!renameEntry(oldKey, newKey)) return false;
  if (KvDbUndoFiler* recorder = self->undoRecorder()) {
    writeTag(recorder, KvDbDictionaryUndo::kKeyRenamed);
    recorder->writeString(before);
    recorder->writeString(newKey);
  } else {
    flags_ |= kUnrecordedChange;
  }
  return true;
}

void KvDbDictionary::setHardOwnership(bool hard) {
  requireOpenForRead();
  requireOpenForWrite(true, true);
  KvDbDictionaryImpl* d = dictionaryImpl();
  if (hard)
    d->flags_ |= kHardOwnership;
  else
    d->flags_ &= uint8_t(~kHardOwnership);
}

void KvDbDictionary::setDuplicateRecordCloning(int32_t mode) {
  dictionaryImpl()->cloningMode_ = mode;
}

// --- closing, notifications and undo -----------------------------------------------------------

void KvDbDictionary::beforeClose() {
  KvDbObject::beforeClose();
  KvDbDictionaryImpl* d = dictionaryImpl();
  if (!d->hasState(kOpenForWrite) || !d->hasState(kModified | kGraphicsModified | kNew)) return;
  if (d->id_.isNull() || !d->database_ || d->database_->isLoading()) return;
  if (d->hasState(kBeingUndone | kUndoOff)) return;
  const KvDbObjectId own = d->id_;
  std::vector<KvDbObjectId> live;
  live.reserve(d->index_.size());
  for (int32_t number : d->index_)
    live.push_back(d->entries_[size_t(number)].id);
  std::vector<KvDbObjectId> erased;
  for (const KvDbObjectId& id : live) {
    if (id.objectErased()) {
      erased.push_back(id);
      continue;
    }
    KvDbObjectPtr entry;
    if (id.openCore(entry, KvDb::openForWriting) == eOk) entry->attachPersistentReactor(own);
  }
  for (const KvDbObjectId& id : erased) {
    const int32_t position = d->positionOfId(id);
    if (position < 0) continue;
    requireOpenForWrite(false, true);
    d->removeAtPosition(position, undoRecorder());
  }
}

void KvDbDictionary::reactToEraseChanged(const KvDbObject* object, bool erased) {
  if (!erased || !object || object->isBeingUndone()) return;
  requireOpenForNotify();
  removeId(KvDbObjectImpl::of(object)->id_);
}

void KvDbDictionary::applyUndoRecord(KvDbUndoFiler* filer) {
  if (filer->peekClassTag() != KvDbDictionary::staticClass()) {
    KvDbObject::applyUndoRecord(filer);
    return;
  }
  filer->readClassTag();
  // Keys come back exactly as recorded: normalising them again would give a generated key a
  // new number.
  switch (filer->readInt16()) {
    case KvDbDictionaryUndo::kKeyAdded: {
      const KvString key = filer->readString();
      KvDbDictionaryImpl* d = dictionaryImpl();
      int32_t position = 0;
      if (!d->findKey(key, position)) break;
      const size_t number = size_t(d->index_[size_t(position)]);
      removeKey(key);
      // An addition appended its entry: taking it back takes the slot too, so the entries are
      // as they were before it and the filed form does not grow by a hole with every undone
      // addition (each save's conversion is one).
      if (number + 1 == d->entries_.size() && d->entries_.back().isHole()) d->entries_.pop_back();
      break;
    }
    case KvDbDictionaryUndo::kIdReplaced: {
      const KvString key = filer->readString();
      const KvDbObjectId old = filer->readObjectId();
      if (KvDbObjectPtr object = old.open(KvDb::openForWriting, true))
        storeEntry(key, object.get(), false);
      break;
    }
    case KvDbDictionaryUndo::kEntryRemoved:
      restoreRemovedEntry(filer);
      break;
    case KvDbDictionaryUndo::kKeyRenamed: {
      const KvString oldKey = filer->readString();
      const KvString newKey = filer->readString();
      renameEntryKey(newKey, oldKey, false);
      break;
    }
    default:
      break;
  }
}

void KvDbDictionary::restoreRemovedEntry(KvDbUndoFiler* filer) {
  const KvString key = filer->readString();
  const KvDbObjectId id = filer->readObjectId();
  const int32_t number = filer->readInt32();
  const int32_t position = filer->readInt32();
  const int32_t count = filer->readInt32();
  requireOpenForWrite(false, true);
  if (KvDbUndoFiler* recorder = undoRecorder()) {
    writeTag(recorder, KvDbDictionaryUndo::kKeyAdded);
    recorder->writeString(key);
  }
  KvDbDictionaryImpl* d = dictionaryImpl();
  int32_t keyPosition = 0;
  // The entry goes back to its own number unless that would break the entries: a key that is
  // live again (re-added without an undo record) or a number that no longer names a hole.
  const bool keyLive = d->findKey(key, keyPosition);
  const bool numberUsable =
      number >= 0 && count >= 0 &&
      (size_t(number) >= d->entries_.size() || d->entries_[size_t(number)].isHole());
  if (keyLive || !numberUsable) {
    d->setOrAppend(key, id);
    return;
  }
  const size_t needed = std::max(size_t(count), size_t(number) + 1);
  if (d->entries_.size() < needed) d->entries_.resize(needed);
  d->entries_[size_t(number)] = KvDbDictionaryImpl::Entry{key, id};
  d->stamp_.renew();
  if (!(d->flags_ & kUnrecordedChange) && position >= 0 && size_t(position) <= d->index_.size()) {
    d->index_.insert(d->index_.begin() + position, number);
  } else {
    d->index_.push_back(number);
    d->sorted_ = false;
  }
}

// --- iterators ----------------------------------------------------------------------------------

KV_RX_DEFINE_MEMBERS(KvDbDictionaryIterator, KvRxObject, nullptr)

namespace {

// Walks either the index (key order) or the entry array (entry order) of one dictionary, which
// it keeps alive. Entries whose objects are erased, and holes, are skipped.
class DictionaryWalker : public KvDbDictionaryIterator {
 public:
  DictionaryWalker(const KvDbDictionary* dictionary, bool keyOrder)
      : dictionary_(const_cast<KvDbDictionary*>(dictionary)),
        impl_(dictionary->dictionaryImpl()),
        keyOrder_(keyOrder) {
    if (keyOrder_ && !impl_->sorted_) impl_->sortIndex();
    skipErased();
  }

  bool atEnd() const override { return size_t(position_) >= length(); }
  void advance() override {
    position_ += kStep;
    skipErased();
  }
  KvDbObjectPtr object() const override { return current().id.open(KvDb::openForReading); }
  KvString key() const override { return current().key; }
  KvDbObjectPtr openCurrent(KvDb::OpenMode mode) const override { return current().id.open(mode); }
  KvDbObjectId id() const override { return current().id; }
  bool moveTo(KvDbObjectId id) override {
    for (size_t p = 0; p < length(); ++p) {
      if (at(p).id == id) {
        position_ = int64_t(p);
        return true;
      }
    }
    return false;
  }

 private:
  static constexpr int64_t kStep = 1;

  size_t length() const { return keyOrder_ ? impl_->index_.size() : impl_->entries_.size(); }
  const KvDbDictionaryImpl::Entry& at(size_t p) const {
    return keyOrder_ ? impl_->entries_[size_t(impl_->index_[p])] : impl_->entries_[p];
  }
  const KvDbDictionaryImpl::Entry& current() const {
    if (atEnd()) throw KvError_InvalidIndex();
    return at(size_t(position_));
  }
  void skipErased() {
    while (!atEnd() && at(size_t(position_)).id.objectErased())
      position_ += kStep;
  }

  KvDbDictionaryPtr dictionary_;
  KvDbDictionaryImpl* impl_;
  bool keyOrder_;
  int64_t position_ = 0;
};

}  // namespace

KvSmartPtr<KvDbDictionaryIterator> KvDbDictionary::createIterator(int32_t kind) const {
  requireOpenForRead();
  return KvRxObjectImpl<DictionaryWalker>::createObject(this, kind == 0);
}

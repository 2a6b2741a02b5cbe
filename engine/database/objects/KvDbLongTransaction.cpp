#include "KvDbLongTransaction.h"

#include <map>
#include <utility>
#include <vector>

#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDwgClassMap.h"
#include "KvDbObjectImpl.h"
#include "KvError.h"

namespace {

class KvDbLongTransactionImpl : public KvDbObjectImpl {
 public:
  static KvDbLongTransactionImpl* of(const KvDbLongTransaction* object) {
    return static_cast<KvDbLongTransactionImpl*>(KvDbObjectImpl::of(object));
  }
  KvDbObjectId workSetBlock;
  std::map<KvDbObjectId, uint8_t> workSet;
};

// A copy of the entries taken when the iterator is made: the work set may change while a viewer
// walks it.
class WorkSetIterator : public KvDbLongTransWorkSetIterator {
 public:
  explicit WorkSetIterator(std::vector<std::pair<KvDbObjectId, uint8_t>> entries)
      : entries_(std::move(entries)) {}
  void start(bool includeRemoved, bool includeSecondary) override {
    includeRemoved_ = includeRemoved;
    includeSecondary_ = includeSecondary;
    position_ = 0;
    skip();
  }
  bool done() const override { return position_ >= entries_.size(); }
  void step() override {
    if (done()) return;
    ++position_;
    skip();
  }
  KvDbObjectId objectId() const override {
    return done() ? KvDbObjectId() : entries_[position_].first;
  }

 private:
  bool passes(uint8_t flags) const {
    return (includeSecondary_ || (flags & KvDbLongTransaction::kPrimaryEntry)) &&
           (includeRemoved_ || !(flags & KvDbLongTransaction::kRemovedEntry));
  }
  void skip() {
    while (!done() && !passes(entries_[position_].second)) ++position_;
  }

  std::vector<std::pair<KvDbObjectId, uint8_t>> entries_;
  size_t position_ = 0;
  bool includeRemoved_ = false;
  bool includeSecondary_ = false;
};

KvStaticRxObject<KvDbBaseLongTransactionPEImpl> gLongTransactionPE;

KvSmartPtr<KvDbLongTransaction> transactionOf(const KvRxObject* object) {
  return kvdbRequireArgument<KvDbLongTransaction>(object);
}

}  // namespace

KvRxClass* KvDbLongTransaction::staticClass() { return kvdbBuiltinClass(kBuiltinNumber); }

KvRxClass* KvDbLongTransaction::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbLongTransaction::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbObject::extensionFor(requested);
}

void KvDbLongTransaction::registerClass() {
  kvdbRegisterBuiltinClass(kBuiltinNumber, &KvDbLongTransaction::pseudoConstructor,
                           KvDbObject::staticClass());
}

void KvDbLongTransaction::unregisterClass() { kvdbUnregisterBuiltinClass(kBuiltinNumber); }

KvRxObjectPtr KvDbLongTransaction::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbLongTransaction(), kvAdopt);
}

KvSmartPtr<KvDbLongTransaction> KvDbLongTransaction::createInstance() {
  return kvdbCreateBuiltinInstanceOf<KvDbLongTransaction>(kBuiltinNumber);
}

KvDbLongTransaction::KvDbLongTransaction() : KvDbObject(new KvDbLongTransactionImpl()) {}

KvDbLongTransaction::~KvDbLongTransaction() = default;

KvDbObjectId KvDbLongTransaction::workSetBlockId() const {
  requireOpenForRead();
  return KvDbLongTransactionImpl::of(this)->workSetBlock;
}

void KvDbLongTransaction::putWorkSetBlockId(KvDbObjectId block) {
  requireOpenForWrite();
  KvDbLongTransactionImpl::of(this)->workSetBlock = block;
}

void KvDbLongTransaction::addToWorkSet(KvDbObjectId id, bool primary) {
  if (id.isNull()) throw KvError(eNullObjectId);
  requireOpenForWrite();
  uint8_t& flags = KvDbLongTransactionImpl::of(this)->workSet[id];
  flags &= uint8_t(~kRemovedEntry);
  if (primary) flags |= kPrimaryEntry;
}

void KvDbLongTransaction::removeFromWorkSet(KvDbObjectId id) {
  requireOpenForWrite();
  auto& workSet = KvDbLongTransactionImpl::of(this)->workSet;
  const auto entry = workSet.find(id);
  if (entry == workSet.end()) throw KvError(eKeyNotFound);
  entry->second |= kRemovedEntry;
}

uint8_t KvDbLongTransaction::workSetFlags(KvDbObjectId id) const {
  requireOpenForRead();
  const auto& workSet = KvDbLongTransactionImpl::of(this)->workSet;
  const auto entry = workSet.find(id);
  return entry == workSet.end() ? 0 : entry->second;
}

bool KvDbLongTransaction::workSetContains(KvDbObjectId id) const {
  const uint8_t flags = workSetFlags(id);
  const auto& workSet = KvDbLongTransactionImpl::of(this)->workSet;
  return workSet.count(id) && !(flags & kRemovedEntry) && !id.objectErased();
}

KvSmartPtr<KvDbLongTransWorkSetIterator> KvDbLongTransaction::newWorkSetIterator(
    bool includeRemoved, bool includeSecondary) const {
  requireOpenForRead();
  const auto& workSet = KvDbLongTransactionImpl::of(this)->workSet;
  KvSmartPtr<KvDbLongTransWorkSetIterator> it = KvRxObjectImpl<WorkSetIterator>::createObject(
      std::vector<std::pair<KvDbObjectId, uint8_t>>(workSet.begin(), workSet.end()));
  it->start(includeRemoved, includeSecondary);
  return it;
}

// ---- the base protocol extension ---------------------------------------------------------------

KvDbObjectId KvDbBaseLongTransactionPEImpl::workSetBlockId(const KvRxObject* transaction) const {
  return transactionOf(transaction)->workSetBlockId();
}

KvRxObject* KvDbBaseLongTransactionPEImpl::databaseOf(const KvRxObject* transaction) const {
  const KvSmartPtr<KvDbLongTransaction> object = transactionOf(transaction);
  object->requireOpenForRead();
  return object->owningDatabase();
}

bool KvDbBaseLongTransactionPEImpl::workSetContains(const KvRxObject* transaction,
                                                    KvDbObjectId id) const {
  return transactionOf(transaction)->workSetContains(id);
}

KvSmartPtr<KvRxIterator> KvDbBaseLongTransactionPEImpl::newWorkSetIterator(
    const KvRxObject* transaction, bool includeRemoved, bool includeSecondary) const {
  return KvRxObjectImpl<LongTransWorkSetIteratorWrapper>::createObject(
      transactionOf(transaction)->newWorkSetIterator(includeRemoved, includeSecondary),
      includeRemoved, includeSecondary);
}

void kvdbAttachLongTransactionPE() {
  KvDbLongTransaction::staticClass()->addExtension(KvDbBaseLongTransactionPE::staticClass(),
                                                   &gLongTransactionPE);
}

void kvdbDetachLongTransactionPE() {
  if (KvRxClass* c = KvDbLongTransaction::staticClass())
    c->removeExtension(KvDbBaseLongTransactionPE::staticClass());
}

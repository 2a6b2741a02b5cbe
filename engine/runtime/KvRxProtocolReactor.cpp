#include "KvRxProtocolReactor.h"

#include <cstdint>
#include <limits>
#include <map>

#include "KvArray.h"

KV_RX_DEFINE_MEMBERS(KvRxProtocolReactor, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxProtocolReactorIterator, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxProtocolReactorList, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxProtocolReactorListIterator, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxProtocolReactorManager, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxProtocolReactorManagerFactory, KvRxObject, nullptr)

namespace {

class KvRxProtocolReactorListImpl : public KvRxProtocolReactorList {
 public:
  explicit KvRxProtocolReactorListImpl(KvRxClass* reactorClass) : reactorClass_(reactorClass) {}

  KvRxClass* listedClass() const override { return reactorClass_; }

  bool attachReactor(KvRxProtocolReactor* reactor) override {
    if (!reactor) return false;
    const KvRxClass* c = reactor->dynamicClass();
    if (!c || !c->derivesFrom(reactorClass_)) return false;
    reactors_.pushBack(reactor);
    return true;
  }

  void detachReactor(KvRxProtocolReactor* reactor) override { reactors_.remove(reactor); }

  KvSmartPtr<KvRxProtocolReactorIterator> createIterator() const override;

  const KvArray<KvRxProtocolReactor*>& reactors() const { return reactors_; }

 private:
  KvRxClass* reactorClass_;
  KvArray<KvRxProtocolReactor*> reactors_;
};

class KvRxProtocolReactorIteratorImpl : public KvRxProtocolReactorIterator {
 public:
  explicit KvRxProtocolReactorIteratorImpl(const KvRxProtocolReactorListImpl* list) : list_(list) {}

  KvRxClass* listedClass() const override { return list_->listedClass(); }
  void rewind() override { index_ = 0; }
  bool advance() override {
    if (index_ < std::numeric_limits<int32_t>::max()) ++index_;
    return index_ < count();
  }
  // Past the count, not only at it: detaching reactors behind the iterator can leave the index
  // beyond the new count, and a walk must still stop there.
  bool atEnd() const override { return index_ >= count(); }
  KvRxProtocolReactor* currentReactor() const override {
    return index_ < count() ? list_->reactors()[index_] : nullptr;
  }

 private:
  int32_t count() const { return list_->reactors().length(); }

  KvSmartPtr<const KvRxProtocolReactorListImpl> list_;
  int32_t index_ = 0;
};

KvSmartPtr<KvRxProtocolReactorIterator> KvRxProtocolReactorListImpl::createIterator() const {
  return KvRxObjectImpl<KvRxProtocolReactorIteratorImpl>::createObject(this);
}

// Ordered by the address of the reactor class.
using ReactorListMap = std::map<KvRxClass*, KvSmartPtr<KvRxProtocolReactorList>>;

class KvRxProtocolReactorManagerImpl : public KvRxProtocolReactorManager {
 public:
  KvRxProtocolReactorList* listFor(KvRxClass* reactorClass) override {
    auto found = lists_.find(reactorClass);
    if (found != lists_.end()) return found->second.get();
    KvSmartPtr<KvRxProtocolReactorList> list = KvRxProtocolReactorList::cast(
        KvRxObjectImpl<KvRxProtocolReactorListImpl>::createObject(reactorClass).get());
    return lists_.emplace(reactorClass, std::move(list)).first->second.get();
  }

  KvSmartPtr<KvRxProtocolReactorListIterator> createListIterator() const override;

  const ReactorListMap& lists() const { return lists_; }

 private:
  ReactorListMap lists_;
};

// Entries are never erased from the map, so the position stays valid while lists are added.
class KvRxProtocolReactorListIteratorImpl : public KvRxProtocolReactorListIterator {
 public:
  explicit KvRxProtocolReactorListIteratorImpl(const KvRxProtocolReactorManagerImpl* manager)
      : manager_(manager), position_(manager->lists().begin()) {}

  void rewind() override { position_ = manager_->lists().begin(); }
  bool advance() override {
    if (position_ != manager_->lists().end()) ++position_;
    return position_ != manager_->lists().end();
  }
  bool atEnd() const override { return position_ == manager_->lists().end(); }
  KvRxProtocolReactorList* currentList() const override {
    return atEnd() ? nullptr : position_->second.get();
  }

 private:
  KvSmartPtr<const KvRxProtocolReactorManagerImpl> manager_;
  ReactorListMap::const_iterator position_;
};

KvSmartPtr<KvRxProtocolReactorListIterator> KvRxProtocolReactorManagerImpl::createListIterator()
    const {
  return KvRxObjectImpl<KvRxProtocolReactorListIteratorImpl>::createObject(this);
}

}  // namespace

KvRxProtocolReactorManager* KvRxProtocolReactorManagerFactoryImpl::managerFor(
    KvRxClass* observedClass) {
  const KvRxClass* key = KvRxProtocolReactorManager::staticClass();
  if (KvRxObjectPtr existing = observedClass->getExtension(key))
    return KvRxProtocolReactorManager::cast(existing.get()).get();
  KvSmartPtr<KvRxProtocolReactorManager> manager = KvRxProtocolReactorManager::cast(
      KvRxObjectImpl<KvRxProtocolReactorManagerImpl>::createObject().get());
  observedClass->addExtension(key, manager.get());
  return manager.get();
}

void kvrxRegisterProtocolReactorClasses() {
  KvRxProtocolReactor::registerClass();
  KvRxProtocolReactorIterator::registerClass();
  KvRxProtocolReactorList::registerClass();
  KvRxProtocolReactorListIterator::registerClass();
  KvRxProtocolReactorManager::registerClass();
  KvRxProtocolReactorManagerFactory::registerClass();
}

void kvrxUnregisterProtocolReactorClasses() {
  KvRxProtocolReactor::unregisterClass();
  KvRxProtocolReactorIterator::unregisterClass();
  KvRxProtocolReactorList::unregisterClass();
  KvRxProtocolReactorListIterator::unregisterClass();
  KvRxProtocolReactorManager::unregisterClass();
  KvRxProtocolReactorManagerFactory::unregisterClass();
}

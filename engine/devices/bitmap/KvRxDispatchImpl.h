#ifndef KV_RX_DISPATCH_IMPL_H
#define KV_RX_DISPATCH_IMPL_H

#include <cstdint>

#include "KvError.h"
#include "KvRxDictionary.h"
#include "KvRxObject.h"
#include "KvRxPropDesc.h"
#include "KvString.h"

// The dictionary face of an object whose entries are its properties: every entry is answered by
// the descriptor of the class's descriptor map at the same index, reading or writing this
// object. Entries are fixed: nothing is added, renamed or removed through the face. The object
// that mixes this in supplies the reference count.
template <class Base>
class KvRxDispatchImpl : public Base {
 public:
  // Yields property values and names in the order of the descriptor map's own iterator.
  class Iterator : public KvRxDictionaryIterator {
   public:
    Iterator(KvRxDispatchImpl* owner, KvRxDictionaryIteratorPtr descriptors)
        : owner_(owner), descriptors_(std::move(descriptors)) {}
    bool finished() const override { return descriptors_->finished(); }
    bool advance() override { return descriptors_->advance(); }
    uint32_t currentId() const override { return descriptors_->currentId(); }
    KvRxObjectPtr currentObject() const override { return owner_->lookupById(currentId()); }
    KvString currentKey() const override { return owner_->keyOfId(currentId()); }

   private:
    KvSmartPtr<KvRxDispatchImpl> owner_;
    KvRxDictionaryIteratorPtr descriptors_;
  };

  // The class's descriptor map, made on first use.
  virtual KvRxDictionary* descriptorMap() const = 0;

  void reserveEntries(uint32_t) override {}
  KvRxObjectPtr lookupById(uint32_t id) const override { return descriptorAt(id)->readValue(this); }
  KvRxObjectPtr lookup(const KvString& key) const override { return lookupById(idOfKey(key)); }
  // The value the property had before.
  KvRxObjectPtr storeAtId(uint32_t id, KvRxObject* object) override {
    const KvRxPropDesc* descriptor = descriptorAt(id);
    KvRxObjectPtr before = descriptor->readValue(this);
    descriptor->writeValue(this, object);
    return before;
  }
  KvRxObjectPtr store(const KvString& key, KvRxObject* object, uint32_t* id = nullptr) override {
    const uint32_t found = idOfKey(key);
    KvRxObjectPtr before = storeAtId(found, object);
    if (id) *id = found;
    return before;
  }
  bool renameEntry(uint32_t, const KvString&) override { throw KvError(eNotApplicable); }
  KvRxObjectPtr removeById(uint32_t) override { throw KvError(eNotApplicable); }
  KvRxObjectPtr removeByKey(const KvString&) override { throw KvError(eNotApplicable); }
  bool containsId(uint32_t id) const override { return descriptorMap()->containsId(id); }
  bool containsKey(const KvString& key) const override { return descriptorMap()->containsKey(key); }
  uint32_t idOfKey(const KvString& key) const override { return descriptorMap()->idOfKey(key); }
  KvString keyOfId(uint32_t id) const override { return descriptorMap()->keyOfId(id); }
  uint32_t entryCount() const override { return descriptorMap()->entryCount(); }
  // Null for a kind the descriptor map has no iterator of.
  KvRxDictionaryIteratorPtr createIterator(int kind = KvRxDictionary::kKeyOrder) override {
    KvRxDictionaryIteratorPtr descriptors = descriptorMap()->createIterator(kind);
    if (!descriptors) return nullptr;
    return KvRxObjectImpl<Iterator>::createObject(this, std::move(descriptors));
  }
  bool caseSensitive() const override { return descriptorMap()->caseSensitive(); }

 protected:
  // The descriptor of an index; eInvalidInput for an index that no property has (a name
  // that no property has arrives here as kNoId).
  const KvRxPropDesc* descriptorAt(uint32_t id) const {
    KvRxDictionary* map = descriptorMap();
    if (id >= map->entryCount()) throw KvError(eInvalidInput);
    KvRxObjectPtr descriptor = map->lookupById(id);
    // The map is the class's own, filled with descriptors only, and lives to program exit.
    const auto* found = dynamic_cast<const KvRxPropDesc*>(descriptor.get());
    if (!found) throw KvError(eInvalidInput);
    return found;
  }
};

#endif  // KV_RX_DISPATCH_IMPL_H

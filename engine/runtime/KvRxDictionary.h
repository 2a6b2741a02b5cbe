#ifndef KV_RX_DICTIONARY_H
#define KV_RX_DICTIONARY_H

#include <cstdint>

#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

// Walks a sequence of objects. Iterators of a dictionary keep it locked while they live.
class KvRxIterator : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvRxIterator)
 public:
  virtual bool finished() const = 0;
  // True when it lands on an entry.
  virtual bool advance() = 0;
  // Raises KvError_InvalidIndex past the end.
  virtual KvRxObjectPtr currentObject() const = 0;
};

class KvRxDictionaryIterator : public KvRxIterator {
  KV_RX_DECLARE_MEMBERS(KvRxDictionaryIterator)
 public:
  virtual KvString currentKey() const = 0;
  virtual uint32_t currentId() const = 0;
};
using KvRxDictionaryIteratorPtr = KvSmartPtr<KvRxDictionaryIterator>;

class KvRxDictionary;
using KvRxDictionaryPtr = KvSmartPtr<KvRxDictionary>;

// The runtime's string-keyed container of objects. Each entry has a stable id (its slot, reused
// after removal) besides its key; lookups by key are binary searches over an id index kept in
// key order. Every operation that reads or changes entries runs under the dictionary's lock.
class KvRxDictionary : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvRxDictionary)
 public:
  static constexpr uint32_t kNoId = 0xFFFFFFFF;
  enum IteratorKind { kKeyOrder = 0, kIdOrder = 1, kIdOrderDescending = 2 };

  virtual void reserveEntries(uint32_t count) = 0;
  virtual KvRxObjectPtr lookupById(uint32_t id) const = 0;
  virtual KvRxObjectPtr lookup(const KvString& key) const = 0;
  // Replaces the object of an entry, erased or not; eKeyNotFound for an id past the entries.
  virtual KvRxObjectPtr storeAtId(uint32_t id, KvRxObject* object) = 0;
  // Returns the object stored before under the key, or null; a key stored again keeps its
  // first spelling.
  virtual KvRxObjectPtr store(const KvString& key, KvRxObject* object, uint32_t* id = nullptr) = 0;
  virtual bool renameEntry(uint32_t id, const KvString& newKey) = 0;
  virtual KvRxObjectPtr removeById(uint32_t id) = 0;
  virtual KvRxObjectPtr removeByKey(const KvString& key) = 0;
  virtual bool containsId(uint32_t id) const = 0;
  virtual bool containsKey(const KvString& key) const = 0;
  // kNoId when the key is absent.
  virtual uint32_t idOfKey(const KvString& key) const = 0;
  // The entry's key (an erased entry keeps the key it had); KvError_InvalidIndex past the end.
  virtual KvString keyOfId(uint32_t id) const = 0;
  virtual uint32_t entryCount() const = 0;
  // Null for an unknown kind.
  virtual KvRxDictionaryIteratorPtr createIterator(int kind = kKeyOrder) = 0;
  virtual bool caseSensitive() const = 0;

  // A case-sensitive dictionary through the registered class; eNotInitializedYet before the
  // class is registered.
  static KvRxDictionaryPtr createInstance();
};

// The dictionaries of the runtime's root, classes and services: keys without regard to case,
// always locked.
KvRxDictionaryPtr kvrxCreateCaseInsensitiveDictionary();
// The database's class dictionary: case-sensitive keys, always locked.
KvRxDictionaryPtr kvrxCreateCaseSensitiveLockedDictionary();
// The command groups' name dictionaries: keys without regard to case, locked only while several
// threads run.
KvRxDictionaryPtr kvrxCreateCaseInsensitiveLazyDictionary();

#endif  // KV_RX_DICTIONARY_H

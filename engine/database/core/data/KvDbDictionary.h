// The database-resident map from text keys to object ids, and its iterators.
#ifndef KV_DB_DICTIONARY_H
#define KV_DB_DICTIONARY_H

#include <cstdint>

#include "KvDbObject.h"
#include "KvString.h"

class KvDbDictionaryImpl;
class KvDbDictionaryIterator;

// Keys compare without regard to case (kvdbCompareKeys); a key stored again keeps its first
// spelling. Entries are owned softly unless hard ownership is set. Removing an entry leaves a
// hole in the entry order, so entry numbers never change while the dictionary is in memory.
class KvDbDictionary : public KvDbObject {
 public:
  // The built-in class of DWG object type 42 ("AcDbDictionary"); null while it is not registered.
  static KvRxClass* staticClass();
  // Registers the class into the DWG class map of the loaded core module; eDuplicateKey when
  // registered already, eNotInitializedYet without the module.
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbDictionary> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbDictionary>::fromObject(object);
  }
  // The dictionary behind any runtime object, or null.
  static KvSmartPtr<KvDbDictionary> castByBuiltinClass(const KvRxObject* object) {
    return KvSmartPtr<KvDbDictionary>::queryFrom(object);
  }
  static KvRxObjectPtr newInstance();
  // A new dictionary through the registered class: KvError "KvDbKvDbDictionaryis not loaded"
  // when none is registered, KvError_NotThatKindOfClass when it makes something else.
  static KvSmartPtr<KvDbDictionary> createInstance();

  KvDbDictionary();

  // Stores the object under the key and returns its id. An object without id is added to the
  // dictionary's database (eNotInDatabase when the dictionary has none); a resident one gets the
  // dictionary as owner. An empty key or one starting with "*" becomes a generated key "*A<n>".
  // The object a key held before is erased. eNullEntityPointer for a null object.
  KvDbObjectId store(const KvString& key, KvDbObject* object);
  // The null id and eKeyNotFound when the key is absent.
  KvDbObjectId idFor(const KvString& key, KvResult* status = nullptr) const;
  // Null when the key is absent or its object cannot be opened.
  KvDbObjectPtr openFor(const KvString& key, KvDb::OpenMode mode = KvDb::openForReading) const;
  bool hasKey(const KvString& key) const;
  bool hasId(KvDbObjectId id) const;
  // The spelling under which the id is stored; empty when no live entry holds it.
  KvString keyOfId(KvDbObjectId id) const;
  // Live entries, those whose objects are erased included.
  int32_t entryCount() const;
  // Neither erases the object nor gives it another owner; the null id when the key is absent.
  KvDbObjectId removeKey(const KvString& key);
  void removeId(KvDbObjectId id);
  // False for an empty new key, an absent old key or a new key in use.
  bool renameKey(const KvString& oldKey, const KvString& newKey);
  // Kind 0 walks in key order, any other kind in the order the entries were added; both skip
  // entries whose objects are erased.
  KvSmartPtr<KvDbDictionaryIterator> createIterator(int32_t kind = 0) const;

  bool hasHardOwnership() const;
  void setHardOwnership(bool hard);
  // The duplicate-record cloning (merge) mode, 0 to 5; set without checking the open state.
  int32_t duplicateRecordCloning() const override;
  void setDuplicateRecordCloning(int32_t mode);

  // The DXF group under which an entry's id is written: 360 for entries owned hard (hard
  // ownership, or one of the keys that are always hard), 350 otherwise.
  int16_t entryGroupCode(const KvString& key) const;

  // Filing after the object base's fields. Files drop holes and erased entries (the count
  // written includes them, as empty keys with null references); in-memory filers keep them.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

  void beforeClose() override;
  void applyUndoRecord(KvDbUndoFiler* filer) override;
  // An entry that is erased, outside an undo, leaves the dictionary.
  // The dictionary's one reaction to its entries: an erased one leaves it. Their other notices
  // need nothing of it, so the object base's defaults stand for them.
  void reactToEraseChanged(const KvDbObject* object, bool erased) override;

  KvDbDictionaryImpl* dictionaryImpl() const;

 protected:
  explicit KvDbDictionary(KvDbDictionaryImpl* impl);

 private:
  // normalise false takes the key as it is: undo puts back exactly the key it recorded.
  KvDbObjectId storeEntry(const KvString& key, KvDbObject* object, bool normalise);
  bool renameEntryKey(const KvString& oldKey, const KvString& newKey, bool normalise);
  void restoreRemovedEntry(KvDbUndoFiler* filer);
};

using KvDbDictionaryPtr = KvSmartPtr<KvDbDictionary>;

// Walks one dictionary. Positions past the end raise KvError_InvalidIndex.
class KvDbDictionaryIterator : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbDictionaryIterator)
 public:
  virtual bool atEnd() const = 0;
  virtual void advance() = 0;
  // The current object opened for read, or null when it cannot be opened.
  virtual KvDbObjectPtr object() const = 0;
  virtual KvString key() const = 0;
  virtual KvDbObjectPtr openCurrent(KvDb::OpenMode mode) const = 0;
  virtual KvDbObjectId id() const = 0;
  // Moves to the first entry holding the id; false leaves the position.
  virtual bool moveTo(KvDbObjectId id) = 0;
};

#endif  // KV_DB_DICTIONARY_H

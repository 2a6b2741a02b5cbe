// The per-object container of an annotative object's representations: one sub-manager per
// context collection, each with its entries (a working copy in memory and, once saved, the
// persistent object in the owner's extension dictionary under
// "AcDbContextDataManager"/<collection name>). Owned by the entity implementation.
#ifndef KV_DB_OBJECT_CONTEXT_DATA_MANAGER_H
#define KV_DB_OBJECT_CONTEXT_DATA_MANAGER_H

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "KvDbObjectContextData.h"
#include "KvDbObjectId.h"
#include "KvResult.h"
#include "KvString.h"

class KvDbDwgFiler;
class KvDbObject;

inline constexpr const KvChar* kvdbContextDataManagerKey = u"AcDbContextDataManager";

struct KvDbContextDataEntry {
  // The persistent object; null while the entry has not been saved.
  KvDbObjectId dataId;
  // The working copy, in no database.
  KvDbObjectContextDataPtr data;
};

class KvDbContextDataSubManager {
 public:
  explicit KvDbContextDataSubManager(const KvString& collectionName);
  virtual ~KvDbContextDataSubManager() = default;

  // A resident object enters as its id with a duplicate tied to its context (nothing when it
  // has none); an object outside a database enters itself. Null: nothing, eOk. Another object
  // for the same context becomes a second entry; lookups find the first.
  KvResult addContextData(KvDbObject* object);
  // The first entry whose data belongs to the context identifier; -1 when none.
  int32_t indexOfContext(KvDbObjectId contextId) const;
  bool hasDataForContext(const KvDbObjectContext* context) const;
  KvDbObjectContextDataPtr dataForContext(const KvDbObjectContext* context) const;
  KvDbObjectContextDataPtr defaultData() const;
  // Marks the context's entry as the default and every other not; eKeyNotFound without entry.
  KvResult setDefaultContext(const KvDbObjectContext* context);
  // Erases the entry's persistent object and drops the entry; a removed default passes to the
  // first remaining entry. eKeyNotFound without entry.
  virtual KvResult removeContextData(const KvDbObjectContext* context);
  // all: every entry goes with its persistent object. Otherwise only the last default entry
  // stays, moved to the front (none stays when no entry is the default).
  void removeAllContextData(bool all);

  const KvString& collectionName() const { return collectionKey_; }
  KvDbObjectId dictionaryId() const { return dictionaryId_; }
  void setDictionaryId(KvDbObjectId id) { dictionaryId_ = id; }
  std::vector<KvDbContextDataEntry>& entries() { return entries_; }
  const std::vector<KvDbContextDataEntry>& entries() const { return entries_; }

 private:
  std::vector<KvDbContextDataEntry> entries_;
  KvString collectionKey_;
  KvDbObjectId dictionaryId_;
};

class KvDbObjectContextDataManager {
 public:
  KvDbObjectContextDataManager();
  ~KvDbObjectContextDataManager();
  KvDbObjectContextDataManager(const KvDbObjectContextDataManager&) = delete;
  KvDbObjectContextDataManager& operator=(const KvDbObjectContextDataManager&) = delete;

  // Exact lookup; null when absent.
  KvDbContextDataSubManager* subManager(const KvString& collectionName) const;
  // eDuplicateKey when the name is present (the offered one stays with the caller, unreleased);
  // otherwise the manager takes it over.
  KvResult addSubManager(std::unique_ptr<KvDbContextDataSubManager>& subManager);
  size_t subManagerCount() const { return subManagers_.size(); }
  KvDbObjectId dictionaryId() const { return dictionaryId_; }

  // Stores the working copies as persistent objects in the owner's extension dictionary,
  // reusing the objects saved before; without sub-managers the "AcDbContextDataManager" entry is
  // taken out. eNotInDatabase for an owner outside a database. Undo is not recorded.
  KvResult saveToExtensionDictionary(KvDbObject* owner);
  // Rebuilds the sub-managers named in the owner's extension dictionary from the persistent
  // objects. Objects whose context is not found, and entries that are no context data, leave
  // the sub-dictionary (they are not erased).
  void loadFromExtensionDictionary(KvDbObject* owner);
  // In-memory filers (copy, undo and the like). A sub-manager whose collection the filer's
  // database does not register is left out, and the count says so.
  KvResult writeToFiler(KvDbDwgFiler& filer) const;
  // The references are dropped by copy filers. Counts are checked against what a record can
  // hold; a class name that is no context data class raises eNotThatKindOfClass.
  KvResult readFromFiler(KvDbDwgFiler& filer);

 private:
  void prepareSave(KvDbObject* owner);
  void clear();

  std::map<KvString, std::unique_ptr<KvDbContextDataSubManager>> subManagers_;
  KvDbObjectId dictionaryId_;
};

// Walks the entries of one sub-manager.
class KvDbContextDataIterator {
 public:
  explicit KvDbContextDataIterator(const KvDbContextDataSubManager* subManager);
  bool isAtEnd() const;
  // False at the end; otherwise moves on and tells whether an entry remains.
  bool advance();
  KvDbObjectContextDataPtr currentData() const;

 private:
  const std::vector<KvDbContextDataEntry>* entries_ = nullptr;
  size_t position_ = 0;
};

#endif  // KV_DB_OBJECT_CONTEXT_DATA_MANAGER_H

// The id map every copy operation builds, and its iterator.
#ifndef KV_DB_ID_MAPPING_IMPL_H
#define KV_DB_ID_MAPPING_IMPL_H

#include <unordered_map>
#include <vector>

#include "KvDbIdMapping.h"

// Built on the stack by the copy operations (as KvStaticRxObject<KvDbIdMappingImpl>) or through
// the KvDbIdMapping runtime class. Each map indexes its own pairs rather than marking the source
// stubs, which every live map would read alike: maps over one database (a long transaction's held
// map beside a copy's) stay apart, and a map cannot leave marks behind on a stub.
class KvDbIdMappingImpl : public KvDbIdMapping {
  KV_RX_DECLARE_MEMBERS(KvDbIdMappingImpl)
 public:
  KvDbIdMappingImpl() = default;
  KvDbIdMappingImpl(KvDbDatabase* source, KvDbDatabase* destination, int32_t context,
                    int32_t policy = KvDbDuplicateRecord::kIgnore)
      : context_(context), policy_(policy), source_(source), destination_(destination) {}
  KvDbIdMappingImpl(const KvDbIdMappingImpl&) = delete;
  KvDbIdMappingImpl& operator=(const KvDbIdMappingImpl&) = delete;

  void record(const KvDbCloneIdPair& pair) override;
  bool lookup(KvDbCloneIdPair& pair) const override;
  bool forget(KvDbObjectId sourceId) override;
  KvSmartPtr<KvDbIdMappingIter> createIterator() const override;
  KvDbDatabase* destinationDatabase() const override {
    return destination_ ? destination_ : source_;
  }
  void setDestinationDatabase(KvDbDatabase* database) override { destination_ = database; }
  KvDbDatabase* sourceDatabase() const override { return source_; }
  KvDbObjectId contextBlockId() const override { return contextBlock_; }
  int32_t cloneContext() const override { return context_; }
  int32_t duplicatePolicy() const override { return policy_; }
  void setSourceDatabase(KvDbDatabase* database) override { source_ = database; }
  void setContextBlockId(KvDbObjectId id) override { contextBlock_ = id; }
  void setCloneContext(int32_t context) override { context_ = context; }
  void setDuplicatePolicy(int32_t policy) override { policy_ = policy; }

  // Set while a copy operation of the database that this map started is under way: the
  // operation's transaction is then the map's to commit or roll back.
  bool copyStarted() const { return copyStarted_; }
  void setCopyStarted(bool started) { copyStarted_ = started; }

  // The number of entries ever made (live or forgotten): the iterator's bound.
  size_t entryCount() const { return entries_.size(); }
  // The entry at a position: false when it was forgotten.
  bool entryAt(size_t position, KvDbCloneIdPair& pair) const;

 private:
  struct Entry {
    KvDbCloneIdPair pair;
    bool live = false;
  };

  int32_t context_ = KvDbCloneContext::kCopyObjects;
  int32_t policy_ = KvDbDuplicateRecord::kIgnore;
  KvDbDatabase* source_ = nullptr;
  KvDbDatabase* destination_ = nullptr;
  KvDbObjectId contextBlock_;
  bool copyStarted_ = false;
  // Forgotten entries keep their place, so a key recorded again keeps its first position.
  std::vector<Entry> entries_;
  std::unordered_map<const KvDbStub*, size_t> index_;
};

// Holds a reference to its map, so a map made through the runtime class lives while it is walked.
class KvDbIdMappingIterImpl : public KvDbIdMappingIter {
  KV_RX_DECLARE_MEMBERS(KvDbIdMappingIterImpl)
 public:
  KvDbIdMappingIterImpl() = default;
  explicit KvDbIdMappingIterImpl(const KvDbIdMappingImpl* map);

  void rewind() override;
  bool current(KvDbCloneIdPair& pair) const override;
  void advance() override;
  bool atEnd() const override;

 private:
  void skipForgotten();

  KvSmartPtr<const KvDbIdMappingImpl> map_;
  size_t position_ = 0;
  bool hasCurrent_ = false;
};

#endif  // KV_DB_ID_MAPPING_IMPL_H

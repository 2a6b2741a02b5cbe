#include "KvDbDatabaseCollection.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "KvDbDatabase.h"
#include "KvRxEvent.h"

KV_RX_DEFINE_MEMBERS(KvDbDatabaseIterator, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbDatabaseCollection, KvRxObject, &KvDbDatabaseCollection::newInstance)

namespace {

class KvDbDatabaseCollectionImpl;

// The collection's part that hears the application event. It lives inside the collection and
// is counted with it, so the event's list holds no reference that would keep the collection
// alive.
class CollectionListener : public KvStaticRxObject<KvRxEventReactor> {
 public:
  explicit CollectionListener(KvDbDatabaseCollectionImpl& owner) : owner_(owner) {}
  void onDatabaseCreated(KvDbDatabase* database) override;
  void onDatabaseGoing(KvDbDatabase* database) override;

 private:
  KvDbDatabaseCollectionImpl& owner_;
};

class KvDbDatabaseCollectionImpl : public KvDbDatabaseCollection {
 public:
  // The collection's lock is only ever taken inside the event's section (the listener is called
  // there), so neither the registration nor the removal of the listener takes it: either would
  // take the two the other way round.
  KvDbDatabaseCollectionImpl() : listener_(*this) {
    events_ = kvrxEventService();
    if (events_) events_->addReactor(&listener_);
  }

  ~KvDbDatabaseCollectionImpl() override {
    // Once the removal returns no broadcast reaches the listener any more.
    if (events_) events_->removeReactor(&listener_);
  }

  // The event's section, entered, for a walk: its thread may make or release databases, and
  // their announcements need that section; taking it before the collection's lock keeps the
  // order every broadcast takes the two in. Empty when the event is not the engine's own.
  std::unique_lock<std::recursive_mutex> enterEvents() const {
    const KvSmartPtr<KvRxEventImpl> events = KvRxEventImpl::query(events_.get());
    if (!events) return {};
    return std::unique_lock(events->section());
  }

  KvSmartPtr<KvDbDatabaseIterator> newIterator() override;

  int32_t count() const override {
    const std::lock_guard guard(section_);
    return count_;
  }

  void append(KvDbDatabase* database) {
    if (!database) return;
    const std::lock_guard guard(section_);
    entries_.push_back(database);
    ++count_;
  }

  void remove(KvDbDatabase* database) {
    if (!database) return;
    const std::lock_guard guard(section_);
    // While a walk runs its position must stay valid, so entries only become empty; the last
    // iterator to go closes the gaps.
    for (KvDbDatabase*& entry : entries_) {
      if (entry != database) continue;
      entry = nullptr;
      --count_;
    }
    if (walkers_ == 0) closeGaps();
  }

  // The first listed entry at or after the position; the size when there is none.
  size_t firstListedFrom(size_t position) const {
    while (position < entries_.size() && !entries_[position]) ++position;
    return position;
  }

  std::recursive_mutex& section() const { return section_; }
  KvDbDatabase* entryAt(size_t position) const { return entries_[position]; }
  size_t size() const { return entries_.size(); }
  void walkStarts() { ++walkers_; }
  void walkEnds() {
    if (--walkers_ == 0) closeGaps();
  }

 private:
  void closeGaps() { std::erase(entries_, nullptr); }

  mutable std::recursive_mutex section_;
  std::vector<KvDbDatabase*> entries_;  // not counted; null where a database went mid-walk
  int32_t count_ = 0;
  int32_t walkers_ = 0;
  KvSmartPtr<KvRxEvent> events_;
  CollectionListener listener_;
};

void CollectionListener::onDatabaseCreated(KvDbDatabase* database) { owner_.append(database); }
void CollectionListener::onDatabaseGoing(KvDbDatabase* database) { owner_.remove(database); }

class KvDbDatabaseIteratorImpl : public KvDbDatabaseIterator {
 public:
  explicit KvDbDatabaseIteratorImpl(KvDbDatabaseCollectionImpl* collection)
      : collection_(collection), events_(collection->enterEvents()), lock_(collection->section()) {
    collection_->walkStarts();
    position_ = collection_->firstListedFrom(0);
  }

  ~KvDbDatabaseIteratorImpl() override {
    if (std::this_thread::get_id() != creator_) {
      std::fputs("KvDbDatabaseIterator destroyed on a thread other than the one that created it\n",
                 stderr);
      std::abort();
    }
    collection_->walkEnds();
  }

  bool done() const override {
    return collection_->firstListedFrom(position_) == collection_->size();
  }

  bool next() override {
    if (done()) return false;
    position_ = collection_->firstListedFrom(position_ + 1);
    return true;
  }

  KvSmartPtr<KvDbDatabase> database() const override {
    if (position_ >= collection_->size()) return KvSmartPtr<KvDbDatabase>();
    return KvSmartPtr<KvDbDatabase>(collection_->entryAt(position_));
  }

 private:
  // Declared before the locks, so they are left before the collection (which keeps the event
  // alive) may go; the collection's lock is left before the event's.
  KvSmartPtr<KvDbDatabaseCollectionImpl> collection_;
  std::unique_lock<std::recursive_mutex> events_;
  std::unique_lock<std::recursive_mutex> lock_;
  const std::thread::id creator_ = std::this_thread::get_id();
  // The entry the walk stands at: a listed one, one whose database went since, or the end.
  size_t position_ = 0;
};

KvSmartPtr<KvDbDatabaseIterator> KvDbDatabaseCollectionImpl::newIterator() {
  return KvRxObjectImpl<KvDbDatabaseIteratorImpl>::createObject(this);
}

}  // namespace

KvRxObjectPtr KvDbDatabaseCollection::newInstance() {
  return KvRxObjectImpl<KvDbDatabaseCollectionImpl>::createObject();
}

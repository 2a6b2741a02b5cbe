#include "KvRxDictionary.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "KvError.h"
#include "KvMutex.h"
#include "KvPlatformText.h"
#include "KvRxDictionaryChanges.h"
#include "KvThreadRegistry.h"

KV_RX_DEFINE_MEMBERS(KvRxIterator, KvRxObject, nullptr)

namespace {
std::atomic<uint64_t> gDictionaryChanges{0};
}  // namespace

uint64_t kvrxDictionaryChanges() { return gDictionaryChanges.load(std::memory_order_acquire); }
void kvrxNoteDictionaryChange() { gDictionaryChanges.fetch_add(1, std::memory_order_acq_rel); }
KV_RX_DEFINE_MEMBERS(KvRxDictionaryIterator, KvRxIterator, nullptr)

namespace {

// Each order compares keys through their search form: the key itself for the case-sensitive
// order, the key with every unit up to its first null mapped to upper case for the other. Folded
// units compared in sequence order the keys exactly as comparing them ignoring case does, so a
// dictionary folds each of its keys once when it stores it and a search folds its key once,
// where comparing the texts would widen and map both sides at every step of the search.
struct CaseSensitive {
  static constexpr bool kCaseSensitive = true;
  struct SearchKey {
    explicit SearchKey(const KvString& key) : key_(key) {}
    int compare(const KvString& key, const std::u16string&) const {
      return key.compareCodeUnits(key_);
    }
    const KvString& key_;
  };
  static std::u16string searchForm(const KvString&) { return std::u16string(); }
};

KvChar foldUnit(KvChar c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? KvChar(c - (u'a' - u'A')) : c;
  return kvrxToUpper(c);
}

struct CaseInsensitive {
  static constexpr bool kCaseSensitive = false;
  // A key's search form, kept on the stack unless it is long.
  class SearchKey {
   public:
    explicit SearchKey(const KvString& key) {
      const KvChar* text = key.wideText();
      size_t n = 0;
      while (text[n])
        ++n;
      KvChar* to = small_;
      if (n > std::size(small_)) {
        big_.resize(n);
        to = big_.data();
      }
      for (size_t i = 0; i < n; ++i)
        to[i] = foldUnit(text[i]);
      folded_ = std::u16string_view(to, n);
    }
    SearchKey(const SearchKey&) = delete;
    SearchKey& operator=(const SearchKey&) = delete;
    // The stored key (in its search form) against this one.
    int compare(const KvString&, const std::u16string& folded) const {
      return std::u16string_view(folded).compare(folded_);
    }

   private:
    KvChar small_[48];
    std::u16string big_;
    std::u16string_view folded_;
  };
  static std::u16string searchForm(const KvString& key) {
    const KvChar* text = key.wideText();
    std::u16string folded;
    for (; *text; ++text)
      folded.push_back(foldUnit(*text));
    return folded;
  }
};

// Entered on every operation.
struct AlwaysLocked {
  KvMutex mutex;
  std::recursive_mutex* sectionToEnter() { return &mutex.section(); }
};

// Entered only while more than one thread is active.
struct LockedWhenThreaded {
  KvMutexAux mutex;
  std::recursive_mutex* sectionToEnter() {
    return kvrxActiveThreads().activeCount.load() >= 2 ? mutex.createIfMissing() : nullptr;
  }
};

struct Item {
  KvString key;
  KvRxObjectPtr object;  // null for an erased entry
  int32_t nextFree;      // -1 while in use; else the free chain's next id (-2 ends it)
  std::u16string folded;  // the key's search form where the order has one
};

constexpr int32_t kInUse = -1;
constexpr int32_t kChainEnd = -2;

template <class Order, class Lock>
class DictionaryImpl : public KvRxDictionary {
 public:
  ~DictionaryImpl() override {
    kvrxNoteDictionaryChange();
    // Entries go from the last to the first.
    while (!items_.empty())
      items_.pop_back();
  }

  void reserveEntries(uint32_t) override {}

  KvRxObjectPtr lookupById(uint32_t id) const override {
    KvMutexGuard hold(lock());
    return id < items_.size() ? items_[id].object : KvRxObjectPtr();
  }

  KvRxObjectPtr lookup(const KvString& key) const override {
    KvMutexGuard hold(lock());
    const size_t at = find(key);
    return at == kAbsent ? KvRxObjectPtr() : items_[keyOrder_[at]].object;
  }

  KvRxObjectPtr storeAtId(uint32_t id, KvRxObject* object) override {
    KvMutexGuard hold(lock());
    if (id >= items_.size()) throw KvError(eKeyNotFound);
    kvrxNoteDictionaryChange();
    KvRxObjectPtr previous = items_[id].object;
    items_[id].object = object;
    return previous;
  }

  KvRxObjectPtr store(const KvString& key, KvRxObject* object, uint32_t* id) override {
    KvMutexGuard hold(lock());
    kvrxNoteDictionaryChange();
    const typename Order::SearchKey search(key);
    const size_t at = lowerBound(search);
    if (at < keyOrder_.size() && matches(search, keyOrder_[at])) {
      Item& item = items_[keyOrder_[at]];
      KvRxObjectPtr previous = item.object;
      item.object = object;
      if (id) *id = keyOrder_[at];
      return previous;
    }
    uint32_t newId;
    if (erasedCount_ > 0) {
      --erasedCount_;
      newId = uint32_t(freeHead_);
      Item& item = items_[newId];
      freeHead_ = item.nextFree;
      item = Item{key, KvRxObjectPtr(object), kInUse, Order::searchForm(key)};
    } else {
      newId = uint32_t(items_.size());
      items_.push_back(Item{key, KvRxObjectPtr(object), kInUse, Order::searchForm(key)});
    }
    forgetLastFound();
    keyOrder_.insert(keyOrder_.begin() + ptrdiff_t(at), newId);
    if (id) *id = newId;
    return KvRxObjectPtr();
  }

  bool renameEntry(uint32_t id, const KvString& newKey) override {
    KvMutexGuard hold(lock());
    if (id >= items_.size()) return false;
    kvrxNoteDictionaryChange();
    items_[id].key = newKey;
    items_[id].folded = Order::searchForm(newKey);
    keyOrderValid_ = false;
    forgetLastFound();
    return true;
  }

  KvRxObjectPtr removeById(uint32_t id) override {
    KvMutexGuard hold(lock());
    if (id >= items_.size() || !items_[id].object) return KvRxObjectPtr();
    kvrxNoteDictionaryChange();
    // The key may name another entry as well: a renamed entry can share its key, and an erased
    // entry that was given an object by id keeps a key a later entry may have taken. Only this
    // very id is removed.
    const typename Order::SearchKey search(items_[id].key);
    for (size_t at = lowerBound(search); at < keyOrder_.size() && matches(search, keyOrder_[at]);
         ++at)
      if (keyOrder_[at] == id) return removeAt(at);
    // An erased entry holding an object stored by id: it gives the object up and stays erased.
    return std::move(items_[id].object);
  }

  KvRxObjectPtr removeByKey(const KvString& key) override {
    KvMutexGuard hold(lock());
    const size_t at = find(key);
    return at == kAbsent ? KvRxObjectPtr() : removeAt(at);
  }

  bool containsId(uint32_t id) const override {
    KvMutexGuard hold(lock());
    return id < items_.size() && items_[id].object;
  }

  bool containsKey(const KvString& key) const override {
    KvMutexGuard hold(lock());
    return find(key) != kAbsent;
  }

  uint32_t idOfKey(const KvString& key) const override {
    KvMutexGuard hold(lock());
    const size_t at = find(key);
    return at == kAbsent ? kNoId : keyOrder_[at];
  }

  KvString keyOfId(uint32_t id) const override {
    KvMutexGuard hold(lock());
    if (id >= items_.size()) throw KvError_InvalidIndex();
    return items_[id].key;
  }

  uint32_t entryCount() const override { return uint32_t(items_.size()) - erasedCount_; }

  KvRxDictionaryIteratorPtr createIterator(int kind) override;

  bool caseSensitive() const override { return Order::kCaseSensitive; }

  // For the iterators, which hold the lock for their whole life.
  std::recursive_mutex* lock() const { return lock_.sectionToEnter(); }
  void sortKeyOrder() const {
    if (keyOrderValid_) return;
    std::stable_sort(keyOrder_.begin(), keyOrder_.end(), [this](uint32_t a, uint32_t b) {
      const typename Order::SearchKey second(items_[b].key);
      return second.compare(items_[a].key, items_[a].folded) < 0;
    });
    keyOrderValid_ = true;
  }
  const std::vector<Item>& items() const { return items_; }
  const std::vector<uint32_t>& keyOrder() const { return keyOrder_; }

 private:
  static constexpr size_t kAbsent = size_t(-1);

  size_t lowerBound(const typename Order::SearchKey& search) const {
    sortKeyOrder();
    return size_t(std::lower_bound(keyOrder_.begin(), keyOrder_.end(), 0,
                                   [&](uint32_t id, int) {
                                     const Item& item = items_[id];
                                     return search.compare(item.key, item.folded) < 0;
                                   }) -
                  keyOrder_.begin());
  }

  bool matches(const typename Order::SearchKey& search, uint32_t id) const {
    return search.compare(items_[id].key, items_[id].folded) == 0;
  }

  size_t find(const KvString& key) const {
    const KvChar* text = key.c_str();
    if (lastAt_ != kAbsent && text == lastKey_.c_str()) return lastAt_;
    const typename Order::SearchKey search(key);
    const size_t at = lowerBound(search);
    if (at < keyOrder_.size() && matches(search, keyOrder_[at])) {
      lastKey_ = key;
      lastAt_ = at;
      return at;
    }
    return kAbsent;
  }

  // Every change of the keys or of their order moves the positions.
  void forgetLastFound() {
    lastAt_ = kAbsent;
    lastKey_ = KvString();
  }

  KvRxObjectPtr removeAt(size_t at) {
    kvrxNoteDictionaryChange();
    const uint32_t id = keyOrder_[at];
    KvRxObjectPtr removed = std::move(items_[id].object);
    if (id + 1 == items_.size()) {
      items_.pop_back();
    } else {
      items_[id].object = nullptr;
      items_[id].nextFree = freeHead_;
      freeHead_ = int32_t(id);
      ++erasedCount_;
    }
    keyOrder_.erase(keyOrder_.begin() + ptrdiff_t(at));
    forgetLastFound();
    return removed;
  }

  mutable Lock lock_;
  mutable bool keyOrderValid_ = true;
  // The key last found and its position: the registries are asked again and again with one key
  // string (a function's static key), which then needs no search. The copy shares the key's
  // text and keeps it alive, so the same text means the same string.
  mutable KvString lastKey_;
  mutable size_t lastAt_ = kAbsent;
  std::vector<Item> items_;
  mutable std::vector<uint32_t> keyOrder_;
  int32_t freeHead_ = kChainEnd;
  uint32_t erasedCount_ = 0;
};

// Walks the entries in id order (either way) or in key order, skipping erased ones. It keeps the
// dictionary alive and locked until it goes.
template <class Order, class Lock>
class DictionaryIterator : public KvRxDictionaryIterator {
  using Dictionary = DictionaryImpl<Order, Lock>;

 public:
  DictionaryIterator(Dictionary* dictionary, int kind)
      : dictionary_(dictionary),
        section_(dictionary->lock()),
        keyOrder_(kind == KvRxDictionary::kKeyOrder),
        step_(kind == KvRxDictionary::kIdOrderDescending ? -1 : 1) {
    if (section_) section_->lock();
    if (keyOrder_) dictionary_->sortKeyOrder();
    position_ = step_ > 0 ? 0 : uint32_t(length()) - 1;
    skipErased();
  }
  ~DictionaryIterator() override {
    if (section_) section_->unlock();
  }

  bool finished() const override { return position_ >= length(); }

  bool advance() override {
    const size_t n = length();
    if (step_ > 0 && position_ > n && n > 0) {
      position_ = 0;
      skipErased();
    } else if (step_ < 0 && position_ == n && n > 0) {
      position_ = uint32_t(n) - 1;
      skipErased();
    }
    if (position_ >= n) return false;
    position_ += uint32_t(step_);
    skipErased();
    return position_ < length();
  }

  KvRxObjectPtr currentObject() const override { return entry().object; }
  KvString currentKey() const override { return entry().key; }
  uint32_t currentId() const override {
    if (position_ >= length()) throw KvError_InvalidIndex();
    return idAt(position_);
  }

 private:
  size_t length() const {
    return keyOrder_ ? dictionary_->keyOrder().size() : dictionary_->items().size();
  }
  uint32_t idAt(uint32_t position) const {
    return keyOrder_ ? dictionary_->keyOrder()[position] : position;
  }
  const Item& entry() const {
    if (position_ >= length()) throw KvError_InvalidIndex();
    return dictionary_->items()[idAt(position_)];
  }
  void skipErased() {
    while (position_ < length() && !dictionary_->items()[idAt(position_)].object)
      position_ += uint32_t(step_);
  }

  KvSmartPtr<Dictionary> dictionary_;
  std::recursive_mutex* section_;
  bool keyOrder_;
  int step_;
  uint32_t position_ = 0;
};

template <class Order, class Lock>
KvRxDictionaryIteratorPtr DictionaryImpl<Order, Lock>::createIterator(int kind) {
  if (kind < kKeyOrder || kind > kIdOrderDescending) return KvRxDictionaryIteratorPtr();
  return KvRxObjectImpl<DictionaryIterator<Order, Lock>>::createObject(this, kind);
}

template <class Order, class Lock>
KvRxDictionaryPtr newDictionary() {
  return KvRxObjectImpl<DictionaryImpl<Order, Lock>>::createObject();
}

KvRxObjectPtr constructDictionary() { return newDictionary<CaseSensitive, LockedWhenThreaded>(); }

}  // namespace

KV_RX_DEFINE_MEMBERS(KvRxDictionary, KvRxObject, constructDictionary)

KvRxDictionaryPtr KvRxDictionary::createInstance() {
  KvRxClass* c = staticClass();
  if (!c) throw KvError(eNotInitializedYet);
  return KvRxDictionaryPtr::fromObject(c->newInstance().get());
}

KvRxDictionaryPtr kvrxCreateCaseInsensitiveDictionary() {
  return newDictionary<CaseInsensitive, AlwaysLocked>();
}

KvRxDictionaryPtr kvrxCreateCaseSensitiveLockedDictionary() {
  return newDictionary<CaseSensitive, AlwaysLocked>();
}

KvRxDictionaryPtr kvrxCreateCaseInsensitiveLazyDictionary() {
  return newDictionary<CaseInsensitive, LockedWhenThreaded>();
}

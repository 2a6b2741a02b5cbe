#include "KvRxDictionary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "KvError.h"
#include "KvPlatformText.h"
#include "KvRxDictionaryChanges.h"
#include "KvTestSupport.h"
#include "KvThreadRegistry.h"

namespace kvrxdictionarytest {

namespace {

// A plain counted object to store.
class Item : public KvRxObject {
 public:
  explicit Item(int v) : value(v) {}
  int value;
};
KvRxObjectPtr item(int v) { return KvRxObjectImpl<Item>::createObject(v); }
int valueOf(const KvRxObjectPtr& o) { return o ? static_cast<Item*>(o.get())->value : -1; }

struct Registered {
  Registered() { KvRxDictionary::registerClass(); }
  ~Registered() { KvRxDictionary::unregisterClass(); }
};

std::string narrow(const KvString& s) { return s.toAnsi(); }

// (key, id) in the order an iterator yields them.
std::vector<std::pair<std::string, uint32_t>> walk(KvRxDictionary& d, int kind) {
  std::vector<std::pair<std::string, uint32_t>> seen;
  for (KvRxDictionaryIteratorPtr it = d.createIterator(kind); !it->finished(); it->advance())
    seen.emplace_back(narrow(it->currentKey()), it->currentId());
  return seen;
}

}  // namespace

TEST(KvRxDictionary, CaseInsensitiveStoreKeepsTheFirstSpelling) {
  KvRxDictionaryPtr d = kvrxCreateCaseInsensitiveDictionary();
  const KvRxObjectPtr a = item(1), b = item(2);
  uint32_t id = 99;
  EXPECT_FALSE(d->store(KvString(u"Layer"), a.get(), &id));
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(d->store(KvString(u"LAYER"), b.get()).get(), a.get());
  EXPECT_EQ(d->entryCount(), 1u);
  EXPECT_EQ(narrow(d->keyOfId(0)), "Layer");
  EXPECT_EQ(d->lookup(KvString(u"layer")).get(), b.get());
  EXPECT_FALSE(d->caseSensitive());
  EXPECT_EQ(a->referenceCount(), 1) << "the displaced object loses the dictionary's reference";
}

// The order the case-insensitive dictionaries keep: units compared upper-cased, a shorter
// name before its longer spellings, whether the names share a prefix or differ at once.
TEST(KvRxDictionary, NamesCompareUpperCasedUnitByUnit) {
  const struct {
    const char16_t* a;
    const char16_t* b;
    int expected;
  } cases[] = {
      {u"", u"", 0},
      {u"AcDbLine", u"AcDbLine", 0},
      {u"AcDbLine", u"ACDBLINE", 0},
      {u"AcDbLine", u"AcDbLinetype", -1},
      {u"AcDbLinf", u"AcDbLINE", 1},
      {u"AcDbLine_", u"AcDbLineA", 1},   // '_' stands after the upper-case letters
      {u"AcDbLine_", u"AcDbLinea", 1},   // ... and so after 'a', compared as 'A'
      {u"AcDbLine@", u"AcDbLinea", -1},  // '@' stands before them
      {u"\u00E9t\u00E9", u"\u00C9T\u00C9", 0},
      {u"Ab\u00E9", u"AB\u00C9z", -1},
      {u"b", u"A", 1},
      {u"", u"a", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kvrxCompareIgnoringCase(c.a, c.b), c.expected) << narrow(KvString(c.a));
    EXPECT_EQ(kvrxCompareIgnoringCase(c.b, c.a), -c.expected) << narrow(KvString(c.b));
  }
}

// The case-insensitive dictionaries keep and search their keys in that order: every name is
// found under any spelling of its case (long names included, which differ only far in), and the
// key order agrees with the comparison.
TEST(KvRxDictionary, CaseInsensitiveOrderAndLookupsFollowTheComparison) {
  const std::u16string longName(60, u'q');
  const std::vector<std::pair<std::u16string, std::u16string>> names = {
      // (stored, looked up)
      {u"AcDbLine", u"ACDBLINE"},
      {u"AcDbLinetype", u"acdblinetype"},
      {u"AcDbLine_", u"acdbline_"},
      {u"AcDbLine@", u"ACDBLINE@"},
      {u"\u00E9t\u00E9", u"\u00C9T\u00C9"},
      {u"Ab\u00E9", u"aB\u00C9"},
      {u"b", u"B"},
      {longName + u"a", longName + u"A"},
      {longName + u"b", u"Q" + longName.substr(1) + u"B"},
      {longName, longName},
  };
  KvRxDictionaryPtr d = kvrxCreateCaseInsensitiveDictionary();
  for (size_t k = 0; k < names.size(); ++k)
    d->store(KvString(names[k].first.c_str()), item(int(k)).get());
  ASSERT_EQ(d->entryCount(), names.size());
  for (size_t k = 0; k < names.size(); ++k) {
    const KvString spelling(names[k].second.c_str());
    EXPECT_EQ(valueOf(d->lookup(spelling)), int(k)) << narrow(spelling);
    EXPECT_TRUE(d->containsKey(spelling));
  }
  EXPECT_FALSE(d->lookup(KvString((longName + u"c").c_str())));
  EXPECT_FALSE(d->lookup(KvString(u"AcDbLin")));
  std::vector<KvString> keys;
  for (KvRxDictionaryIteratorPtr it = d->createIterator(KvRxDictionary::kKeyOrder); !it->finished();
       it->advance())
    keys.push_back(it->currentKey());
  ASSERT_EQ(keys.size(), names.size());
  for (size_t k = 1; k < keys.size(); ++k)
    EXPECT_LT(kvrxCompareIgnoringCase(keys[k - 1].c_str(), keys[k].c_str()), 0)
        << narrow(keys[k - 1]) << " before " << narrow(keys[k]);
  // A renamed entry is found under its new name only.
  const uint32_t id = d->idOfKey(KvString(u"b"));
  ASSERT_TRUE(d->renameEntry(id, KvString(u"AcDbArc")));
  EXPECT_FALSE(d->lookup(KvString(u"B")));
  EXPECT_EQ(d->idOfKey(KvString(u"ACDBARC")), id);
}

// The same key string asked for again and again (as the registries are) follows every change:
// entries stored before it, its removal, a rename onto it or away from it.
TEST(KvRxDictionary, RepeatedLookupsWithOneKeyFollowEveryChange) {
  for (const bool caseSensitive : {false, true}) {
    Registered registered;
    KvRxDictionaryPtr d =
        caseSensitive ? KvRxDictionary::createInstance() : kvrxCreateCaseInsensitiveDictionary();
    const KvString key(u"Middle");
    const KvRxObjectPtr first = item(1), second = item(2), other = item(3);
    d->store(key, first.get());
    d->store(KvString(u"Zulu"), other.get());
    EXPECT_EQ(valueOf(d->lookup(key)), 1);
    // Entries before it move its position.
    d->store(KvString(u"Alpha"), other.get());
    d->store(KvString(u"Beta"), other.get());
    EXPECT_EQ(valueOf(d->lookup(key)), 1);
    EXPECT_EQ(narrow(d->keyOfId(d->idOfKey(key))), "Middle");
    d->removeByKey(KvString(u"Alpha"));
    EXPECT_EQ(valueOf(d->lookup(key)), 1);
    // Replaced, removed, stored again.
    d->store(key, second.get());
    EXPECT_EQ(valueOf(d->lookup(key)), 2);
    d->removeByKey(key);
    EXPECT_FALSE(d->lookup(key));
    EXPECT_FALSE(d->containsKey(key));
    d->store(KvString(u"Middle"), first.get());
    EXPECT_EQ(valueOf(d->lookup(key)), 1);
    // Renamed away, and another entry renamed onto the name.
    const uint32_t id = d->idOfKey(key);
    ASSERT_TRUE(d->renameEntry(id, KvString(u"Gamma")));
    EXPECT_FALSE(d->lookup(key)) << caseSensitive;
    ASSERT_TRUE(d->renameEntry(d->idOfKey(KvString(u"Zulu")), KvString(u"Middle")));
    EXPECT_EQ(valueOf(d->lookup(key)), 3);
    EXPECT_EQ(valueOf(d->lookup(KvString(u"Gamma"))), 1);
  }
}

TEST(KvRxDictionary, EveryChangeOfEntriesAndNoReadingMovesTheChangeCount) {
  struct Step {
    const char* what;
    std::function<void(KvRxDictionary&)> run;
    bool changes;
  };
  const KvRxObjectPtr one = item(1), two = item(2);
  const Step steps[] = {
      {"a new key", [&](KvRxDictionary& d) { d.store(KvString(u"Delta"), one.get()); }, true},
      {"a key stored again", [&](KvRxDictionary& d) { d.store(KvString(u"Alpha"), two.get()); },
       true},
      {"an object by id", [&](KvRxDictionary& d) { d.storeAtId(1, one.get()); }, true},
      {"a rename", [](KvRxDictionary& d) { d.renameEntry(0, KvString(u"Omega")); }, true},
      {"a removal by id", [](KvRxDictionary& d) { d.removeById(1); }, true},
      {"a removal by key", [](KvRxDictionary& d) { d.removeByKey(KvString(u"Alpha")); }, true},
      {"a lookup", [](KvRxDictionary& d) { d.lookup(KvString(u"Alpha")); }, false},
      {"a lookup by id", [](KvRxDictionary& d) { d.lookupById(0); }, false},
      {"a key asked for", [](KvRxDictionary& d) { d.containsKey(KvString(u"Beta")); }, false},
      {"an id asked for", [](KvRxDictionary& d) { d.idOfKey(KvString(u"Beta")); }, false},
      {"a walk", [](KvRxDictionary& d) { walk(d, KvRxDictionary::kKeyOrder); }, false},
      {"a missing key removed", [](KvRxDictionary& d) { d.removeByKey(KvString(u"None")); },
       false},
      {"a rename past the ids", [](KvRxDictionary& d) { d.renameEntry(99, KvString(u"X")); },
       false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    KvRxDictionaryPtr d = kvrxCreateCaseInsensitiveDictionary();
    d->store(KvString(u"Alpha"), one.get());
    d->store(KvString(u"Beta"), two.get());
    const uint64_t before = kvrxDictionaryChanges();
    step.run(*d);
    EXPECT_EQ(kvrxDictionaryChanges() != before, step.changes);
  }
  KvRxDictionaryPtr gone = kvrxCreateCaseInsensitiveDictionary();
  const uint64_t before = kvrxDictionaryChanges();
  gone = nullptr;
  EXPECT_NE(kvrxDictionaryChanges(), before) << "a dictionary that goes counts as a change";
}

TEST(KvRxDictionary, IdsAreStableAndErasedIdsAreReused) {
  Registered registered;
  KvRxDictionaryPtr d = KvRxDictionary::createInstance();
  EXPECT_TRUE(d->caseSensitive());
  for (int i = 0; i < 3; ++i) {
    uint32_t id = 99;
    d->store(KvString(std::u16string(1, KvChar(u'a' + i))), item(i).get(), &id);
    EXPECT_EQ(id, uint32_t(i));
  }
  EXPECT_EQ(valueOf(d->removeByKey(KvString(u"b"))), 1);
  EXPECT_EQ(d->entryCount(), 2u);
  EXPECT_FALSE(d->containsId(1));
  EXPECT_EQ(narrow(d->keyOfId(1)), "b") << "an erased entry keeps its key";
  EXPECT_EQ(d->idOfKey(KvString(u"b")), KvRxDictionary::kNoId);
  uint32_t reused = 99;
  d->store(KvString(u"z"), item(7).get(), &reused);
  EXPECT_EQ(reused, 1u);
  // Removing the last entry shrinks the entries instead of erasing one.
  d->store(KvString(u"d"), item(3).get());
  EXPECT_EQ(d->idOfKey(KvString(u"d")), 3u);
  d->removeByKey(KvString(u"d"));
  EXPECT_EQ(d->entryCount(), 3u);
  EXPECT_THROW(d->keyOfId(3), KvError_InvalidIndex);
  uint32_t appended = 99;
  d->store(KvString(u"e"), item(4).get(), &appended);
  EXPECT_EQ(appended, 3u);
}

TEST(KvRxDictionary, AbsentKeysAndIds) {
  KvRxDictionaryPtr d = kvrxCreateCaseSensitiveLockedDictionary();
  d->store(KvString(u"x"), item(1).get());
  EXPECT_EQ(d->idOfKey(KvString(u"y")), 0xFFFFFFFFu);
  EXPECT_FALSE(d->lookup(KvString(u"y")));
  EXPECT_FALSE(d->removeByKey(KvString(u"y")));
  EXPECT_FALSE(d->removeById(5));
  EXPECT_FALSE(d->lookupById(5));
  EXPECT_FALSE(d->renameEntry(5, KvString(u"q")));
  EXPECT_EQ(d->entryCount(), 1u);
  EXPECT_EQ(errorRaisedBy([&] { d->storeAtId(1, item(2).get()); }), eKeyNotFound);
  EXPECT_FALSE(d->createIterator(3));
}

TEST(KvRxDictionary, StoreAtAnErasedIdDoesNotReviveTheKey) {
  KvRxDictionaryPtr d = kvrxCreateCaseSensitiveLockedDictionary();
  d->store(KvString(u"a"), item(1).get());
  d->store(KvString(u"b"), item(2).get());
  d->removeById(0);
  EXPECT_FALSE(d->storeAtId(0, item(5).get()));
  EXPECT_EQ(valueOf(d->lookupById(0)), 5);
  EXPECT_FALSE(d->lookup(KvString(u"a")));
  EXPECT_EQ(walk(*d, KvRxDictionary::kIdOrder),
            (std::vector<std::pair<std::string, uint32_t>>{{"a", 0}, {"b", 1}}));
}

TEST(KvRxDictionary, RemoveByIdRemovesThatIdOnlyWhenItsKeyNamesAnotherEntryToo) {
  // Each case builds a dictionary in which the entry with id `removed` has a key that another
  // live entry also has; removing by id must take exactly that id's object and leave the other.
  const struct {
    const char* what;
    std::function<void(KvRxDictionary&)> build;
    uint32_t removed;
    int removedValue;
    uint32_t survivor;
    int survivorValue;
    const char16_t* survivorKey;
  } cases[] = {
      {"an erased entry given an object by id, its key taken by a later entry",
       [](KvRxDictionary& d) {
         for (int v = 0; v < 4; ++v)
           d.store(KvString(std::u16string(1, char16_t(u'a' + v))), item(v).get());
         d.removeByKey(KvString(u"b"));  // erases id 1
         d.removeByKey(KvString(u"c"));  // erases id 2, now the head of the free chain
         d.storeAtId(1, item(50).get());
         d.store(KvString(u"b"), item(60).get());  // reuses id 2
       },
       1, 50, 2, 60, u"b"},
      {"an entry renamed to the key of an entry with a higher id",
       [](KvRxDictionary& d) {
         d.store(KvString(u"a"), item(1).get());
         d.store(KvString(u"b"), item(2).get());
         d.store(KvString(u"z"), item(3).get());
         d.renameEntry(0, KvString(u"b"));
       },
       0, 1, 1, 2, u"b"},
      {"an entry renamed to the key of an entry with a lower id",
       [](KvRxDictionary& d) {
         d.store(KvString(u"b"), item(1).get());
         d.store(KvString(u"a"), item(2).get());
         d.store(KvString(u"z"), item(3).get());
         d.renameEntry(1, KvString(u"b"));
       },
       1, 2, 0, 1, u"b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvRxDictionaryPtr d = kvrxCreateCaseSensitiveLockedDictionary();
    c.build(*d);
    const uint32_t before = d->entryCount();
    EXPECT_EQ(valueOf(d->removeById(c.removed)), c.removedValue);
    EXPECT_FALSE(d->containsId(c.removed));
    EXPECT_TRUE(d->containsId(c.survivor));
    EXPECT_EQ(valueOf(d->lookupById(c.survivor)), c.survivorValue);
    EXPECT_EQ(valueOf(d->lookup(KvString(c.survivorKey))), c.survivorValue);
    // Only a live entry leaves the count; an erased one holding an object was not counted.
    EXPECT_LE(d->entryCount(), before);
  }
}

TEST(KvRxDictionary, NullObjectKeepsTheKeyButNotTheId) {
  KvRxDictionaryPtr d = kvrxCreateCaseSensitiveLockedDictionary();
  d->store(KvString(u"a"), nullptr);
  d->store(KvString(u"b"), item(2).get());
  EXPECT_TRUE(d->containsKey(KvString(u"a")));
  EXPECT_FALSE(d->containsId(0));
  EXPECT_EQ(walk(*d, KvRxDictionary::kKeyOrder),
            (std::vector<std::pair<std::string, uint32_t>>{{"b", 1}}));
}

TEST(KvRxDictionary, IteratorOrders) {
  KvRxDictionaryPtr d = kvrxCreateCaseSensitiveLockedDictionary();
  for (const char16_t* k : {u"b", u"a", u"c", u"d"})
    d->store(KvString(k), item(0).get());
  d->removeByKey(KvString(u"c"));  // erased: id 2
  using Seen = std::vector<std::pair<std::string, uint32_t>>;
  EXPECT_EQ(walk(*d, KvRxDictionary::kKeyOrder), (Seen{{"a", 1}, {"b", 0}, {"d", 3}}));
  EXPECT_EQ(walk(*d, KvRxDictionary::kIdOrder), (Seen{{"b", 0}, {"a", 1}, {"d", 3}}));
  EXPECT_EQ(walk(*d, KvRxDictionary::kIdOrderDescending), (Seen{{"d", 3}, {"a", 1}, {"b", 0}}));
  ASSERT_TRUE(d->renameEntry(1, KvString(u"z")));
  EXPECT_EQ(walk(*d, KvRxDictionary::kKeyOrder), (Seen{{"b", 0}, {"d", 3}, {"z", 1}}));
  EXPECT_EQ(d->idOfKey(KvString(u"z")), 1u);
}

TEST(KvRxDictionary, IteratorOverAnEmptyDictionary) {
  KvRxDictionaryPtr d = kvrxCreateCaseInsensitiveDictionary();
  for (int kind : {0, 1, 2}) {
    KvRxDictionaryIteratorPtr it = d->createIterator(kind);
    EXPECT_TRUE(it->finished());
    EXPECT_FALSE(it->advance());
    EXPECT_THROW(it->currentObject(), KvError_InvalidIndex);
    EXPECT_THROW(it->currentId(), KvError_InvalidIndex);
  }
}

TEST(KvRxDictionary, IteratorKeepsTheDictionaryAlive) {
  KvRxDictionaryIteratorPtr it;
  {
    KvRxDictionaryPtr d = kvrxCreateCaseInsensitiveDictionary();
    d->store(KvString(u"k"), item(4).get());
    it = d->createIterator(KvRxDictionary::kIdOrder);
  }
  EXPECT_EQ(valueOf(it->currentObject()), 4);
}

TEST(KvRxDictionary, IteratorHoldsTheLockAgainstOtherThreads) {
  KvRxDictionaryPtr d = kvrxCreateCaseInsensitiveDictionary();
  d->store(KvString(u"k"), item(1).get());
  std::atomic<bool> stored{false};
  std::thread writer;
  {
    KvRxDictionaryIteratorPtr it = d->createIterator(KvRxDictionary::kKeyOrder);
    writer = std::thread([&] {
      d->store(KvString(u"m"), item(2).get());
      stored = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(stored) << "a store waits while an iterator lives";
    EXPECT_EQ(d->entryCount(), 1u);
  }
  writer.join();
  EXPECT_TRUE(stored);
}

TEST(KvRxDictionary, CreateInstanceNeedsTheClass) {
  EXPECT_EQ(errorRaisedBy([] { KvRxDictionary::createInstance(); }), eNotInitializedYet);
}

}  // namespace kvrxdictionarytest

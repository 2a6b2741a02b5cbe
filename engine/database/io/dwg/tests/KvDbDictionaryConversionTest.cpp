#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryImpl.h"
#include "KvDbHostAppServices.h"
#include "KvDbObjectImpl.h"
#include "KvDbXrecord.h"
#include "KvFakeSystemServices.h"
#include "KvGiModule.h"
#include "KvPwdCache.h"
#include "KvResBuf.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"
#include "KvTestSupport.h"

namespace kvdbdictionaryconversiontest {

namespace {

const KvRxStaticModuleRecord kModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {nullptr, nullptr},
};

using Host = KvTestHostAppServices;

class Entry : public KvDbObject {
 public:
  Entry() : KvDbObject(new KvDbObjectImpl()) {}
};

KvString repeat(KvChar c, int n) { return KvString(c, n); }

class DictionaryConversion : public ::testing::Test {
 protected:
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbCoreModuleName)).get(), nullptr);
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    database->databaseImpl()->hostServices_ = &host;
    KvSmartPtr<KvDbDictionary> d = KvDbDictionary::createInstance();
    dictionary = database->addObject(d.get(), KvDbObjectId(), KvDbHandle(0x10));
  }
  void TearDown() override {
    database = nullptr;
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  KvDbObjectId store(const KvString& key) {
    KvSmartPtr<KvDbDictionary> d = open(KvDb::openForWriting);
    KvSmartPtr<KvDbObject> o(new Entry(), kvAdopt);
    return d->store(key, o.get());
  }
  KvSmartPtr<KvDbDictionary> open(KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbDictionary::cast(dictionary.openOrThrow(mode).get());
  }
  void downgrade(KvDb::DwgVersion version) {
    KvSmartPtr<KvDbDictionary> d = open(KvDb::openForWriting);
    KvDbObjectImpl::of(d.get())->downgradeForSave(d.get(), 0, version);
  }
  void upgrade(KvDb::DwgVersion version) {
    dictionary.stub()->clearFlags(KvDbStubFlags::kConvertedAfterLoad);
    KvSmartPtr<KvDbDictionary> d = open(KvDb::openForWriting);
    d->upgradeOnce(0, version);
  }

  KvFakeSystemServices services;
  Host host;
  KvSmartPtr<KvDbDatabase> database;
  KvDbObjectId dictionary;
};

TEST_F(DictionaryConversion, R14KeysAreShortenedUniquelyAndRestoredOnLoad) {
  const KvString a = repeat(u'a', 26) + KvString(u" first tail 1");
  const KvString b = repeat(u'a', 26) + KvString(u" second tail");
  const KvString c = KvString(u"pad ") + repeat(u'b', 22) + KvString(u" longer than 31");
  const KvString taken = KvString(u"PAD_") + repeat(u'B', 22);  // what c shortens to
  const KvString plain(u"plain key");
  const KvDbObjectId ia = store(a), ib = store(b), ic = store(c), it = store(taken),
                     ip = store(plain);

  downgrade(KvDb::kDwgAC1014);
  {
    KvSmartPtr<KvDbDictionary> d = open();
    EXPECT_EQ(d->keyOfId(ia), repeat(u'A', 26));
    EXPECT_EQ(d->keyOfId(ib), repeat(u'A', 25) + KvString(u"0"));
    EXPECT_EQ(d->keyOfId(it), taken);
    // The clash with a key that stays as it is gets a number as well.
    EXPECT_EQ(d->keyOfId(ic), KvString(u"PAD_") + repeat(u'B', 21) + KvString(u"0"));
    EXPECT_EQ(d->keyOfId(ip), KvString(u"PLAIN_KEY"));
    EXPECT_EQ(d->entryCount(), 5);

    KvSmartPtr<KvDbDictionary> x =
        KvDbDictionary::cast(d->extensionDictionaryId().openOrThrow().get());
    KvSmartPtr<KvDbXrecord> record =
        KvDbXrecord::cast(x->openFor(KvString(u"ACAD_XREC_ROUNDTRIP")).get());
    ASSERT_NE(record.get(), nullptr);
    std::vector<std::pair<int32_t, KvString>> items;
    for (KvResBufPtr r = record->dataChain(database.get()); r; r = r->nextInChain())
      items.emplace_back(r->groupCode(), r->stringValue());
    const std::vector<std::pair<int32_t, KvString>> expected = {
        {102, KvString(u"EXTNAMES")},
        {1, repeat(u'A', 26)},
        {2, a},
        {1, repeat(u'A', 25) + KvString(u"0")},
        {2, b},
        {1, KvString(u"PAD_") + repeat(u'B', 21) + KvString(u"0")},
        {2, c},
        {1, KvString(u"PLAIN_KEY")},
        {2, plain},
    };
    EXPECT_EQ(items, expected);
  }

  upgrade(KvDb::kDwgAC1014);
  KvSmartPtr<KvDbDictionary> d = open();
  EXPECT_EQ(d->keyOfId(ia), a);
  EXPECT_EQ(d->keyOfId(ib), b);
  EXPECT_EQ(d->keyOfId(ic), c);
  EXPECT_EQ(d->keyOfId(it), taken);
  EXPECT_EQ(d->keyOfId(ip), plain);
  // The record held nothing else: it and the extension dictionary are gone.
  EXPECT_TRUE(d->extensionDictionaryId().isNull());
}

// Thousands of keys that shorten to the same Release 14 key (the entries of a drawing's dynamic
// blocks, say) are numbered in one pass, skipping the numbers other entries hold; each key is
// tried once, so a dictionary of this size saves at once rather than hanging the save.
TEST_F(DictionaryConversion, ManyKeysShortenedAlikeAreNumberedInOnePass) {
  constexpr int kLong = 4000;
  const KvString held7 = repeat(u'A', 25) + KvString(u"7");
  const KvString held12 = repeat(u'A', 24) + KvString(u"12");
  const KvDbObjectId i7 = store(held7), i12 = store(held12);
  std::vector<KvDbObjectId> ids;
  {
    // One open for all: each close of a changed dictionary visits every entry.
    const KvSmartPtr<KvDbDictionary> d = open(KvDb::openForWriting);
    for (int k = 0; k < kLong; ++k) {
      KvString tail;
      tail.setFormatted(u" tail %04d", k);
      ids.push_back(
          d->store(repeat(u'a', 26) + tail, KvSmartPtr<KvDbObject>(new Entry(), kvAdopt).get()));
    }
  }
  downgrade(KvDb::kDwgAC1014);
  const KvSmartPtr<KvDbDictionary> d = open();
  EXPECT_EQ(d->entryCount(), kLong + 2);
  EXPECT_EQ(d->keyOfId(i7), held7);
  EXPECT_EQ(d->keyOfId(i12), held12);
  // Numbers replace the last characters: n = 7 and n = 12 are other entries' keys.
  const auto numbered = [](int n) {
    KvString digits;
    digits.setFormatted(u"%i", n);
    return repeat(u'A', 26 - digits.length()) + digits;
  };
  const struct {
    int entry;
    KvString key;
  } cases[] = {
      {0, repeat(u'A', 26)}, {1, numbered(0)},      {7, numbered(6)},
      {8, numbered(8)},      {11, numbered(11)},    {12, numbered(13)},
      {998, numbered(999)},  {999, numbered(1000)}, {kLong - 1, numbered(kLong)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(d->keyOfId(ids[size_t(c.entry)]), c.key) << "entry " << c.entry;
}

// Shortened keys that differ only in their last characters share the numbered candidates those
// characters give way to: each number goes to one entry, in the dictionary's order.
TEST_F(DictionaryConversion, ShortenedKeysThatDifferOnlyAtTheEndShareTheirNumbers) {
  constexpr int kBases = 12;
  std::vector<std::pair<KvDbObjectId, KvDbObjectId>> ids;
  {
    const KvSmartPtr<KvDbDictionary> d = open(KvDb::openForWriting);
    const auto add = [&](const KvString& key) {
      return d->store(key, KvSmartPtr<KvDbObject>(new Entry(), kvAdopt).get());
    };
    for (int b = 0; b < kBases; ++b) {
      // 26 characters once shortened: 24 a, then b, then a letter of its own.
      const KvString base = repeat(u'a', 24) + KvString(u"b") + KvString(KvChar(u'c' + b), 1);
      ids.emplace_back(add(base + KvString(u" first of the pair")),
                       add(base + KvString(u" second of the pair")));
    }
  }
  downgrade(KvDb::kDwgAC1014);
  const KvSmartPtr<KvDbDictionary> d = open();
  for (int b = 0; b < kBases; ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(d->keyOfId(ids[size_t(b)].first),
              repeat(u'A', 24) + KvString(u"B") + KvString(KvChar(u'C' + b), 1));
    KvString number;
    number.setFormatted(u"%i", b);
    // One digit replaces the last character; two replace the last two.
    const KvString expected =
        b < 10 ? repeat(u'A', 24) + KvString(u"B") + number : repeat(u'A', 24) + number;
    EXPECT_EQ(d->keyOfId(ids[size_t(b)].second), expected);
  }
}

TEST_F(DictionaryConversion, KeysStayForLaterVersionsAndWithoutRoundTrip) {
  const KvString a = repeat(u'a', 40);
  const KvDbObjectId ia = store(a);
  downgrade(KvDb::kDwgAC1015);
  EXPECT_EQ(open()->keyOfId(ia), a);
  EXPECT_TRUE(open()->extensionDictionaryId().isNull());

  host.assignSAVEROUNDTRIP(false);
  dictionary.stub()->clearFlags(KvDbStubFlags::kConvertedForSave);
  downgrade(KvDb::kDwgAC1014);
  EXPECT_EQ(open()->keyOfId(ia), repeat(u'A', 26));
  EXPECT_TRUE(open()->extensionDictionaryId().isNull());
}

TEST_F(DictionaryConversion, R13HardOwnershipTravelsAsTreatAsHard) {
  open(KvDb::openForWriting)->setHardOwnership(true);
  downgrade(KvDb::kDwgAC1012);
  std::vector<std::pair<int32_t, int32_t>> codes;
  {
    KvResBufPtr chain = open()->xDataFor(KvString(u"ACAD"));
    ASSERT_NE(chain.get(), nullptr);
    std::vector<int32_t> seen;
    for (KvResBufPtr r = chain; r; r = r->nextInChain())
      seen.push_back(r->groupCode());
    EXPECT_EQ(seen, (std::vector<int32_t>{1001, 1000, 1070}));
    EXPECT_EQ(chain->nextInChain()->stringValue(), KvString(u"TREAT_AS_HARD"));
    EXPECT_EQ(chain->nextInChain()->nextInChain()->intValue(), 1);
  }
  // A second conversion in another save adds nothing.
  dictionary.stub()->clearFlags(KvDbStubFlags::kConvertedForSave);
  downgrade(KvDb::kDwgAC1012);
  int count = 0;
  for (KvResBufPtr r = open()->xDataFor(KvString(u"ACAD")); r; r = r->nextInChain())
    ++count;
  EXPECT_EQ(count, 3);

  // An old file loses the flag itself; the extended data brings it back and leaves.
  open(KvDb::openForWriting)->setHardOwnership(false);
  upgrade(KvDb::kDwgAC1012);
  EXPECT_TRUE(open()->hasHardOwnership());
  EXPECT_EQ(open()->xDataFor(KvString(u"ACAD")).get(), nullptr);
}

TEST_F(DictionaryConversion, TreatAsHardWithoutItsValueIsAnInvalidBuffer) {
  KvResBufPtr chain = KvResBuf::createWithString(1001, u"ACAD");
  chain->linkNext(KvResBuf::createWithString(1000, u"TREAT_AS_HARD").get());
  open(KvDb::openForWriting)->setXData(chain.get());
  EXPECT_EQ(errorRaisedBy([&] { upgrade(KvDb::kDwgAC1012); }), eInvalidResBuf);
}

TEST_F(DictionaryConversion, AnExtensionDictionaryThatIsNoDictionaryIsDroppedAfterLoad) {
  const KvDbObjectId owner = store(KvString(u"owner"));
  const KvDbObjectId other = store(KvString(u"other"));
  const struct {
    KvDb::DwgVersion version;
    bool dropped;
  } kCases[] = {{KvDb::kDwgAC1009, false}, {KvDb::kDwgAC1014, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.version));
    owner.stub()->clearFlags(KvDbStubFlags::kConvertedAfterLoad);
    KvDbObjectPtr o = owner.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(o.get())->setExtensionDictionary(other);
    o->upgradeOnce(0, c.version);
    EXPECT_EQ(KvDbObjectImpl::of(o.get())->extensionDictionary().isNull(), c.dropped);
  }
}

}  // namespace

}  // namespace kvdbdictionaryconversiontest

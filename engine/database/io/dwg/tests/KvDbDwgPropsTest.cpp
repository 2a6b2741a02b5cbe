#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDatabaseSummaryInfo.h"
#include "KvDbDictionary.h"
#include "KvDbHeaderRoundTrip.h"
#include "KvDbXrecord.h"
#include "KvDwgTestDatabase.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdbdwgpropstest {

namespace {

struct Properties {
  KvString title, subject, author, keywords, comments, lastSavedBy, revision, hyperlinkBase;
  std::vector<std::pair<KvString, KvString>> custom;
};

class DwgProps : public KvDwgDatabaseTest {
 protected:
  void SetUp() override {
    KvDwgDatabaseTest::SetUp();
    impl = database->databaseImpl();
    impl->header_.ids.namedObjectsDictionary =
        database->addObject(KvDbDictionary::createInstance().get());
    impl->header_.vars.TDUCREATE.setJulianDayAndMs(2459000, 43200000);
    impl->header_.vars.TDUUPDATE.setJulianDayAndMs(2460123, 21600000);
  }
  KvDbDictionaryPtr namedObjects() const {
    return KvDbDictionary::cast(
        impl->header_.ids.namedObjectsDictionary.openOrThrow(KvDb::openForWriting).get());
  }
  void store(const Properties& p) {
    const KvDbDatabaseSummaryInfoPtr info = kvdbSummaryInfoOf(database.get());
    info->setTitle(p.title);
    info->setSubject(p.subject);
    info->setAuthor(p.author);
    info->setKeywords(p.keywords);
    info->setComments(p.comments);
    info->setLastSavedBy(p.lastSavedBy);
    info->setRevisionNumber(p.revision);
    info->setHyperlinkBase(p.hyperlinkBase);
    while (info->customInfoCount() > 0)
      info->removeCustomInfoAt(0);
    for (const auto& [name, value] : p.custom)
      info->addCustomInfo(name, value);
    kvdbPutSummaryInfo(info.get());
  }
  Properties stored() const {
    const KvDbDatabaseSummaryInfoPtr info = kvdbSummaryInfoOf(database.get());
    Properties p{info->title(),          info->subject(),       info->author(),
                 info->keywords(),       info->comments(),      info->lastSavedBy(),
                 info->revisionNumber(), info->hyperlinkBase(), {}};
    for (int32_t i = 0; i < info->customInfoCount(); ++i) {
      KvString name, value;
      info->customInfoAt(i, name, value);
      p.custom.emplace_back(name, value);
    }
    return p;
  }
  KvResBufPtr written() const {
    const KvDbObjectPtr o = namedObjects()->openFor(u"DWGPROPS");
    return o ? KvDbXrecord::cast(o.get())->dataChain(database.get()) : KvResBufPtr();
  }
  // A DWGPROPS xrecord holding the chain.
  void putXrecord(const KvResBufPtr& chain) {
    const KvSmartPtr<KvDbXrecord> x = KvDbXrecord::createInstance();
    namedObjects()->store(u"DWGPROPS", x.get());
    ASSERT_EQ(x->storeResBufChain(chain.get()), eOk);
  }

  KvDbDatabaseImpl* impl = nullptr;
};

Properties sample(int32_t customCount) {
  Properties p{u"Plan",        u"Ground floor",        u"A. Author",
               u"walls doors", u"first issue",         u"B. Saver",
               u"7",           u"http://example.org/", {}};
  for (int32_t i = 0; i < customCount; ++i) {
    KvString name, value;
    name.setFormatted(u"Key%d", i);
    value.setFormatted(u"value %d", i * 11);
    p.custom.emplace_back(name, value);
  }
  return p;
}

TEST_F(DwgProps, PropertiesTravelWithAtMostTenCustomOnes) {
  for (const int32_t count : {0, 3, 12}) {
    SCOPED_TRACE(count);
    const Properties original = sample(count);
    store(original);
    kvdbWriteDwgPropsXrecord(database.get());

    std::vector<int32_t> codes;
    std::vector<KvString> texts;
    std::vector<double> reals;
    int32_t writtenCount = -1;
    for (KvResBufPtr item = written(); item; item = item->nextInChain()) {
      codes.push_back(item->groupCode());
      if (item->groupCode() == 90) {
        writtenCount = item->intValue();
      } else if (item->groupCode() >= 40 && item->groupCode() <= 42) {
        reals.push_back(item->doubleValue());
      } else {
        texts.push_back(item->stringValue());
      }
    }
    EXPECT_EQ(codes, (std::vector<int32_t>{1,   2,   3,   4,   6,   7,   8,  9,  300, 301, 302, 303,
                                           304, 305, 306, 307, 308, 309, 40, 41, 42,  1,   90}));
    const int32_t kept = std::min(count, 10);
    EXPECT_EQ(writtenCount, kept);
    ASSERT_EQ(texts.size(), 19u);
    EXPECT_EQ(texts[0], KvString(u"DWGPROPS COOKIE"));
    EXPECT_EQ(texts[1], original.title);
    EXPECT_EQ(texts[4], original.comments);
    EXPECT_EQ(texts[5], original.keywords);
    EXPECT_EQ(texts[7], original.revision);
    for (int32_t slot = 0; slot < 10; ++slot) {
      const KvString expected =
          slot < kept ? original.custom[slot].first + u"=" + original.custom[slot].second
                      : KvString(u"=");
      EXPECT_EQ(texts[8 + slot], expected) << slot;
    }
    EXPECT_EQ(texts[18], original.hyperlinkBase);
    // The dates as day numbers with the fraction of the day.
    EXPECT_EQ(reals, (std::vector<double>{0.0, 2459000.5, 2460123.25}));

    store(Properties{});
    kvdbReadDwgPropsXrecord(database.get());
    Properties expected = original;
    expected.custom.resize(size_t(kept));
    const Properties back = stored();
    EXPECT_EQ(back.title, expected.title);
    EXPECT_EQ(back.subject, expected.subject);
    EXPECT_EQ(back.author, expected.author);
    EXPECT_EQ(back.keywords, expected.keywords);
    EXPECT_EQ(back.comments, expected.comments);
    EXPECT_EQ(back.lastSavedBy, expected.lastSavedBy);
    EXPECT_EQ(back.revision, expected.revision);
    EXPECT_EQ(back.hyperlinkBase, expected.hyperlinkBase);
    EXPECT_EQ(back.custom, expected.custom);
    EXPECT_FALSE(namedObjects()->hasKey(u"DWGPROPS"));
  }
}

TEST_F(DwgProps, WritingReusesTheXrecordAndNeedsProperties) {
  kvdbWriteDwgPropsXrecord(database.get());
  EXPECT_FALSE(namedObjects()->hasKey(u"DWGPROPS"));

  store(sample(1));
  kvdbWriteDwgPropsXrecord(database.get());
  const KvDbObjectId first = namedObjects()->idFor(u"DWGPROPS");
  store(sample(2));
  kvdbWriteDwgPropsXrecord(database.get());
  EXPECT_EQ(namedObjects()->idFor(u"DWGPROPS"), first);
  KvResBufPtr item = written();
  while (item && item->groupCode() != 90)
    item = item->nextInChain();
  ASSERT_TRUE(item);
  EXPECT_EQ(item->intValue(), 2);
}

TEST_F(DwgProps, RefusesANullDatabaseAndAnEntryOfAnotherClass) {
  EXPECT_EQ(errorRaisedBy([] { kvdbWriteDwgPropsXrecord(nullptr); }), eNullObjectPointer);
  EXPECT_EQ(errorRaisedBy([] { kvdbReadDwgPropsXrecord(nullptr); }), eNullObjectPointer);
  store(sample(1));
  const KvDbObjectId entry =
      namedObjects()->store(u"DWGPROPS", KvDbDictionary::createInstance().get());
  EXPECT_EQ(errorRaisedBy([&] { kvdbWriteDwgPropsXrecord(database.get()); }), eNotThatKindOfClass);
  EXPECT_FALSE(entry.objectErased());

  // Reading removes such an entry and changes no property.
  kvdbReadDwgPropsXrecord(database.get());
  EXPECT_FALSE(namedObjects()->hasKey(u"DWGPROPS"));
  EXPECT_TRUE(entry.objectErased());
  EXPECT_EQ(stored().title, KvString(u"Plan"));
  EXPECT_EQ(stored().custom.size(), 1u);
}

TEST_F(DwgProps, ReadsOnlyWellFormedCustomTexts) {
  const KvResBufPtr chain = KvResBuf::createWithString(1, u"DWGPROPS COOKIE");
  KvResBufPtr last = chain;
  const std::pair<int32_t, const KvChar*> items[] = {
      {2, u"Title"},      {300, u"=x"},       {301, u"abc"},   {302, u"="},  {303, u"a=b=c"},
      {309, u"last=one"}, {999, u"out=side"}, {5, u"ignored"}, {1, u"base"}, {1000, u"before=it"},
  };
  for (const auto& [code, value] : items)
    last = last->linkNext(KvResBuf::createWithString(code, value).get());
  last = last->linkNext(KvResBuf::newWithInt32(90, 7).get());
  putXrecord(chain);
  const KvDbObjectId entry = namedObjects()->idFor(u"DWGPROPS");

  kvdbReadDwgPropsXrecord(database.get());
  const Properties back = stored();
  EXPECT_EQ(back.title, KvString(u"Title"));
  EXPECT_EQ(back.hyperlinkBase, KvString(u"base"));
  const std::vector<std::pair<KvString, KvString>> expected = {
      {u"", u"x"}, {u"a", u"b=c"}, {u"last", u"one"}};
  EXPECT_EQ(back.custom, expected);
  EXPECT_TRUE(entry.objectErased());
  EXPECT_FALSE(namedObjects()->hasKey(u"DWGPROPS"));
}

TEST_F(DwgProps, ADrawingWithoutTheEntryIsLeftAlone) {
  store(sample(2));
  kvdbReadDwgPropsXrecord(database.get());
  EXPECT_EQ(stored().custom.size(), 2u);
  EXPECT_EQ(stored().author, KvString(u"A. Author"));
}

}  // namespace

}  // namespace kvdbdwgpropstest

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "KvDbDatabaseSummaryInfo.h"
#include "KvDbLoadedCore.h"
#include "KvError.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdbsummaryinfotest {

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs customOf(const KvDbDatabaseSummaryInfo& info) {
  Pairs pairs;
  for (int32_t i = 0; i < info.customInfoCount(); ++i) {
    KvString name, value;
    info.customInfoAt(i, name, value);
    pairs.emplace_back(name.toAnsi(), value.toAnsi());
  }
  return pairs;
}

std::vector<std::string> textsOf(const KvDbDatabaseSummaryInfo& info) {
  return {info.title().toAnsi(),          info.subject().toAnsi(),      info.author().toAnsi(),
          info.keywords().toAnsi(),       info.comments().toAnsi(),     info.lastSavedBy().toAnsi(),
          info.revisionNumber().toAnsi(), info.hyperlinkBase().toAnsi()};
}

KvString wide(const std::string& ascii) {
  return KvString(std::u16string(ascii.begin(), ascii.end()));
}

void fill(KvDbDatabaseSummaryInfo& info, const std::string& tag) {
  auto t = [&](const char* what) { return wide(tag + what); };
  info.setTitle(t("title"));
  info.setSubject(t("subject"));
  info.setAuthor(t("author"));
  info.setKeywords(t("keywords"));
  info.setComments(t("comments"));
  info.setLastSavedBy(t("saver"));
  info.setRevisionNumber(t("rev"));
  info.setHyperlinkBase(t("base"));
}

class SummaryInfo : public KvDbLoadedCore {};

TEST_F(SummaryInfo, ClassIsRegisteredWithTheCore) {
  KvRxClass* c = KvDbDatabaseSummaryInfo::staticClass();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->className(), KvString(u"KvDbDatabaseSummaryInfo"));
  EXPECT_EQ(c->parentClass(), KvRxObject::staticClass());
  EXPECT_EQ(errorRaisedBy([] { KvDbDatabaseSummaryInfo::registerClass(); }), eExtendedError);
  uint16_t maintenance = 7;
  EXPECT_EQ(c->classVersion(&maintenance), 0);
  EXPECT_EQ(maintenance, 0);
  EXPECT_EQ(c->proxyBits(), 0);
  EXPECT_EQ(c->customBits(), 0u);
  EXPECT_TRUE(c->dxfClassName().isEmpty());
  EXPECT_TRUE(c->applicationName().isEmpty());
  const KvRxObjectPtr made = c->newInstance();
  ASSERT_NE(made.get(), nullptr);
  EXPECT_EQ(made->referenceCount(), 1);
  const KvDbDatabaseSummaryInfoPtr fresh = KvDbDatabaseSummaryInfo::cast(made.get());
  EXPECT_EQ(textsOf(*fresh), std::vector<std::string>(8));
  EXPECT_EQ(fresh->customInfoCount(), 0);
  EXPECT_EQ(fresh->database(), nullptr);
  KvDbDatabaseSummaryInfo::unregisterClass();
  EXPECT_EQ(errorRaisedBy([] { KvDbDatabaseSummaryInfo::unregisterClass(); }), eNotInitializedYet);
  EXPECT_EQ(errorRaisedBy([&] { kvdbSummaryInfoOf(database.get()); }), eNotInitializedYet);
  KvDbDatabaseSummaryInfo::registerClass();
  EXPECT_NE(kvdbSummaryInfoOf(database.get()).get(), nullptr);
}

TEST_F(SummaryInfo, CopiesAreIndependentUntilStored) {
  KvDbDatabaseSummaryInfoPtr info = kvdbSummaryInfoOf(database.get());
  EXPECT_EQ(info->database(), database.get());
  EXPECT_EQ(textsOf(*info), std::vector<std::string>(8));
  EXPECT_EQ(info->customInfoCount(), 0);

  fill(*info, "a-");
  info->addCustomInfo(KvString(u"Client"), KvString(u"ACME"));
  EXPECT_EQ(kvdbSummaryInfoOf(database.get())->title(), KvString());

  kvdbPutSummaryInfo(info.get());
  KvDbDatabaseSummaryInfoPtr back = kvdbSummaryInfoOf(database.get());
  EXPECT_EQ(textsOf(*back), textsOf(*info));
  EXPECT_EQ(customOf(*back), (Pairs{{"Client", "ACME"}}));

  // The store under the header writer's name is the same operation.
  info->setTitle(KvString(u"again"));
  kvdbStoreSummaryInfo(info.get());
  EXPECT_EQ(kvdbSummaryInfoOf(database.get())->title(), KvString(u"again"));
}

TEST_F(SummaryInfo, NullArgumentsAreRefused) {
  EXPECT_EQ(errorRaisedBy([] { kvdbSummaryInfoOf(nullptr); }), eNullObjectPointer);
  EXPECT_EQ(errorRaisedBy([] { kvdbPutSummaryInfo(nullptr); }), eNullObjectPointer);
  KvDbDatabaseSummaryInfoPtr unbound = kvdbSummaryInfoOf(database.get());
  unbound->setDatabase(nullptr);
  unbound->setTitle(KvString(u"x"));
  EXPECT_EQ(errorRaisedBy([&] { kvdbPutSummaryInfo(unbound.get()); }), eNoDatabase);
  EXPECT_EQ(kvdbSummaryInfoOf(database.get())->title(), KvString());
}

TEST_F(SummaryInfo, CustomPairsMatchNamesIgnoringCase) {
  KvDbDatabaseSummaryInfoPtr info = kvdbSummaryInfoOf(database.get());
  info->addCustomInfo(KvString(u"Phase"), KvString(u"one"));
  info->addCustomInfo(KvString(u"PHASE"), KvString(u"two"));
  KvString value(u"stale");
  EXPECT_TRUE(info->customInfo(KvString(u"phase"), value));
  EXPECT_EQ(value, KvString(u"one"));

  info->setCustomInfo(KvString(u"pHaSe"), KvString(u"1"));
  info->setCustomInfo(KvString(u"New"), KvString(u"n"));
  EXPECT_EQ(customOf(*info), (Pairs{{"Phase", "1"}, {"PHASE", "two"}, {"New", "n"}}));

  EXPECT_TRUE(info->removeCustomInfo(KvString(u"PHASE")));
  EXPECT_EQ(customOf(*info), (Pairs{{"PHASE", "two"}, {"New", "n"}}));
  EXPECT_FALSE(info->removeCustomInfo(KvString(u"missing")));

  value = KvString(u"stale");
  EXPECT_FALSE(info->customInfo(KvString(u"missing"), value));
  EXPECT_EQ(value, KvString());
}

TEST_F(SummaryInfo, IndexedAccessChecksAndGrows) {
  KvDbDatabaseSummaryInfoPtr info = kvdbSummaryInfoOf(database.get());
  info->addCustomInfo(KvString(u"a"), KvString(u"1"));
  info->addCustomInfo(KvString(u"b"), KvString(u"2"));
  info->setCustomInfoAt(5, KvString(u"f"), KvString(u"6"));
  EXPECT_EQ(customOf(*info),
            (Pairs{{"a", "1"}, {"b", "2"}, {"", ""}, {"", ""}, {"", ""}, {"f", "6"}}));
  KvString name, value;
  for (int32_t bad : {-1, 6}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(errorRaisedBy([&] { info->customInfoAt(bad, name, value); }), eInvalidIndex);
    EXPECT_EQ(errorRaisedBy([&] { info->removeCustomInfoAt(bad); }), eInvalidIndex);
  }
  EXPECT_EQ(errorRaisedBy([&] { info->setCustomInfoAt(-1, name, value); }), eInvalidIndex);
  EXPECT_EQ(info->customInfoCount(), 6);
  info->removeCustomInfoAt(0);
  EXPECT_EQ(customOf(*info).front(), (std::pair<std::string, std::string>{"b", "2"}));
}

TEST_F(SummaryInfo, AssignFromReplacesEverythingButTheDatabase) {
  KvDbDatabaseSummaryInfoPtr source = kvdbSummaryInfoOf(database.get());
  fill(*source, "s-");
  source->addCustomInfo(KvString(u"k"), KvString(u"v"));
  KvDbDatabaseSummaryInfoPtr target = kvdbSummaryInfoOf(database.get());
  target->setDatabase(nullptr);
  target->addCustomInfo(KvString(u"old"), KvString(u"gone"));
  target->assignFrom(source.get());
  EXPECT_EQ(textsOf(*target), textsOf(*source));
  EXPECT_EQ(customOf(*target), (Pairs{{"k", "v"}}));
  EXPECT_EQ(target->database(), nullptr);
}

// Only drawing properties are copied from; anything else is refused before a text changes.
TEST_F(SummaryInfo, AssignFromRefusesWhatIsNoDrawingProperties) {
  const KvResBufPtr other = KvResBuf::createWithString(1, u"not properties");
  const struct {
    const char* what;
    const KvRxObject* source;
    KvResult error;
  } cases[] = {{"nothing", nullptr, eNullObjectPointer},
               {"a result buffer", other.get(), eNotThatKindOfClass}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvDbDatabaseSummaryInfoPtr target = kvdbSummaryInfoOf(database.get());
    fill(*target, "t-");
    target->addCustomInfo(KvString(u"kept"), KvString(u"yes"));
    const std::vector<std::string> before = textsOf(*target);
    EXPECT_EQ(errorRaisedBy([&] { target->assignFrom(c.source); }), c.error);
    EXPECT_EQ(textsOf(*target), before);
    EXPECT_EQ(customOf(*target), (Pairs{{"kept", "yes"}}));
  }
}

TEST_F(SummaryInfo, UndoAndRedoSwapWholeProperties) {
  KvDbDatabaseSummaryInfoPtr first = kvdbSummaryInfoOf(database.get());
  fill(*first, "1-");
  first->addCustomInfo(KvString(u"x"), KvString(u"1"));
  kvdbPutSummaryInfo(first.get());

  database->startUndoStep();
  KvDbDatabaseSummaryInfoPtr second = kvdbSummaryInfoOf(database.get());
  fill(*second, "2-");
  second->setCustomInfo(KvString(u"x"), KvString(u"2"));
  second->addCustomInfo(KvString(u"y"), KvString(u"3"));
  kvdbPutSummaryInfo(second.get());
  // One record: class tag, code 14, eight texts, the count and the pairs of the old state.
  const auto records = recordsTagged(KvDbDatabase::staticClass());
  ASSERT_EQ(records.size(), 1u);
  ASSERT_EQ(records[0].size(), 1u + 8u + 1u + 2u);
  EXPECT_EQ(std::get<int64_t>(records[0][0]), 14);
  const std::vector<std::string> oldTexts = textsOf(*first);
  for (size_t i = 0; i < oldTexts.size(); ++i)
    EXPECT_EQ(std::get<KvString>(records[0][1 + i]).toAnsi(), oldTexts[i]) << i;

  database->undo();
  KvDbDatabaseSummaryInfoPtr now = kvdbSummaryInfoOf(database.get());
  EXPECT_EQ(textsOf(*now), textsOf(*first));
  EXPECT_EQ(customOf(*now), (Pairs{{"x", "1"}}));

  database->redo();
  now = kvdbSummaryInfoOf(database.get());
  EXPECT_EQ(textsOf(*now), textsOf(*second));
  EXPECT_EQ(customOf(*now), (Pairs{{"x", "2"}, {"y", "3"}}));
}

// The hyperlink base is a header variable too: a stored base reaches it, an empty one leaves it.
TEST_F(SummaryInfo, AStoredHyperlinkBaseReachesTheHeaderVariable) {
  KvDbDatabaseSummaryInfoPtr info = kvdbSummaryInfoOf(database.get());
  info->setHyperlinkBase(KvString(u"https://example.invalid/"));
  kvdbPutSummaryInfo(info.get());
  EXPECT_EQ(database->fetchHYPERLINKBASE(), KvString(u"https://example.invalid/"));
  info->setHyperlinkBase(KvString());
  kvdbPutSummaryInfo(info.get());
  EXPECT_EQ(database->fetchHYPERLINKBASE(), KvString(u"https://example.invalid/"));
  EXPECT_TRUE(kvdbSummaryInfoOf(database.get())->hyperlinkBase().isEmpty());
}

}  // namespace

}  // namespace kvdbsummaryinfotest

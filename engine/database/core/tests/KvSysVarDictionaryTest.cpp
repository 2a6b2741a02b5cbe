#include <string>
#include <vector>

#include "KvDbLoadedCore.h"
#include "KvResBuf.h"
#include "KvRxDictionary.h"
#include "KvSysVarInfo.h"

namespace kvsysvardictionarytest {

namespace {

// Plain callbacks over values the database keeps, so that a read shows which database and which
// entry answered.
KvResBufPtr getLatitude(KvDbDatabase* database) {
  if (!database) return nullptr;
  return KvResBuf::createWithReal(KvResBufCode::kReal, database->fetchLATITUDE());
}
KvResBufPtr getLongitude(KvDbDatabase* database) {
  if (!database) return nullptr;
  return KvResBuf::createWithReal(KvResBufCode::kReal, database->fetchLONGITUDE());
}
KvResBufPtr getTimezone(KvDbDatabase* database) {
  if (!database) return nullptr;
  return KvResBuf::newWithInt32(KvResBufCode::kInt32, database->fetchTIMEZONE());
}
void setLatitude(KvDbDatabase* database, KvResBuf* value) {
  if (database) database->databaseImpl()->header_.vars.LATITUDE = value->doubleValue();
}
void showNothing(KvDbDatabase*, KvResBuf*, int) {}

std::vector<std::u16string> keysOf(KvRxDictionary& dictionary) {
  std::vector<std::u16string> keys;
  for (KvRxDictionaryIteratorPtr it = dictionary.createIterator(); !it->finished(); it->advance())
    keys.emplace_back(it->currentKey().view());
  return keys;
}

class SysVarDictionary : public KvDbLoadedCore {
 protected:
  // The registration itself is tested on a dictionary emptied of the variable families.
  void SetUp() override {
    KvDbLoadedCore::SetUp();
    for (const std::u16string& key : keysOf(variables()))
      variables().removeByKey(KvString(key.c_str()));
  }
  KvRxDictionary& variables() {
    dictionary = kvdbSysVarDict();
    EXPECT_NE(dictionary.get(), nullptr);
    return *dictionary;
  }
  KvRxDictionaryPtr dictionary;
};

}  // namespace

TEST_F(SysVarDictionary, LoadPublishesBothDictionariesAndUnloadRemovesThem) {
  KvRxDictionary* root = kvrxRootDictionary();
  ASSERT_NE(kvdbSysVarDict().get(), nullptr);
  ASSERT_NE(kvdbSetVarDict().get(), nullptr);
  EXPECT_NE(kvdbSysVarDict().get(), kvdbSetVarDict().get());
  EXPECT_EQ(kvdbSetVarDict()->entryCount(), 0u);
  EXPECT_FALSE(kvdbSysVarDict()->caseSensitive());
  EXPECT_TRUE(root->containsKey(KvString(u"kvdb_sysvardict")));

  kvrxDynamicLinker()->closeModule(KvString(kvdbCoreModuleName));
  EXPECT_FALSE(root->containsKey(KvString(kvdbSysVarDictKey)));
  EXPECT_FALSE(root->containsKey(KvString(kvdbSetVarDictKey)));
  EXPECT_EQ(kvdbSysVarDict().get(), nullptr);
  EXPECT_EQ(kvdbLookupSysVar(KvString(u"LATITUDE")).get(), nullptr);

  // A load replaces whatever the keys hold and lets it go.
  const KvRxObjectPtr stale = kvrxCreateCaseSensitiveLockedDictionary();
  root->store(KvString(kvdbSysVarDictKey), stale.get());
  root->store(KvString(kvdbSetVarDictKey), stale.get());
  ASSERT_EQ(stale->referenceCount(), 3);
  ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbCoreModuleName)).get(), nullptr);
  EXPECT_EQ(stale->referenceCount(), 1);
  ASSERT_NE(kvdbSysVarDict().get(), nullptr);
  EXPECT_EQ(kvdbSetVarDict()->entryCount(), 0u);
}

TEST_F(SysVarDictionary, NamesAreStoredInUpperCaseAndFoundInAnyCase) {
  const KvSysVarRow rows[] = {
      {u"latitude", getLatitude, setLatitude, nullptr},
      {u"R12SaveDeviation", getLongitude, nullptr, showNothing},
      {u"TIMEZONE", getTimezone, nullptr, nullptr},
  };
  kvdbRegisterSysVars(variables(), rows);
  EXPECT_EQ(keysOf(variables()),
            (std::vector<std::u16string>{u"LATITUDE", u"R12SAVEDEVIATION", u"TIMEZONE"}));

  const struct {
    const char16_t* asked;
    KvSysVarGetterFn getter;
    KvSysVarSetterFn setter;
    KvSysVarTranslatorFn translator;
  } cases[] = {
      {u"LATITUDE", getLatitude, setLatitude, nullptr},
      {u"Latitude", getLatitude, setLatitude, nullptr},
      {u"r12savedeviation", getLongitude, nullptr, showNothing},
      {u"TimeZone", getTimezone, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.asked).toAnsi());
    const KvSysVarInfoPtr entry = kvdbLookupSysVar(KvString(c.asked));
    ASSERT_NE(entry.get(), nullptr);
    EXPECT_EQ(entry->getter, c.getter);
    EXPECT_EQ(entry->setter, c.setter);
    EXPECT_EQ(entry->translator, c.translator);
  }
  EXPECT_EQ(kvdbLookupSysVar(KvString(u"LATITUDES")).get(), nullptr);
  EXPECT_EQ(kvdbLookupSysVar(KvString()).get(), nullptr);
}

TEST_F(SysVarDictionary, TheLastRegistrationOfANameWins) {
  const KvSysVarRow first[] = {{u"LATITUDE", getLatitude, setLatitude, nullptr}};
  kvdbRegisterSysVars(variables(), first);
  const KvSysVarInfoPtr replaced = kvdbLookupSysVar(KvString(u"LATITUDE"));
  ASSERT_EQ(replaced->referenceCount(), 2);  // the dictionary's and ours

  const KvSysVarRow again[] = {{u"Latitude", getLongitude, nullptr, showNothing}};
  kvdbRegisterSysVars(variables(), again);
  EXPECT_EQ(variables().entryCount(), 1u);
  EXPECT_EQ(keysOf(variables()), std::vector<std::u16string>{u"LATITUDE"});
  const KvSysVarInfoPtr current = kvdbLookupSysVar(KvString(u"latitude"));
  EXPECT_NE(current.get(), replaced.get());
  EXPECT_EQ(current->getter, getLongitude);
  EXPECT_EQ(current->setter, nullptr);
  EXPECT_EQ(current->translator, showNothing);
  // The dictionary let the first entry go.
  EXPECT_EQ(replaced->referenceCount(), 1);
}

TEST_F(SysVarDictionary, RowsWithoutNameOrGetterAreRefused) {
  const KvSysVarRow rows[][1] = {
      {{u"LATITUDE", nullptr, setLatitude, nullptr}},
      {{u"", getLatitude, nullptr, nullptr}},
      {{nullptr, getLatitude, nullptr, nullptr}},
  };
  for (const auto& row : rows)
    EXPECT_EQ(errorRaisedBy([&] { kvdbRegisterSysVars(variables(), row); }), eInvalidInput);
  EXPECT_EQ(variables().entryCount(), 0u);
}

TEST_F(SysVarDictionary, ReadSysVarCallsTheGetterWithTheDatabase) {
  const KvSysVarRow rows[] = {
      {u"LATITUDE", getLatitude, setLatitude, showNothing},
      {u"TIMEZONE", getTimezone, nullptr, nullptr},
  };
  kvdbRegisterSysVars(variables(), rows);
  database->databaseImpl()->header_.vars.LATITUDE = 47.5;
  database->databaseImpl()->header_.vars.TIMEZONE = -8000;

  for (const char16_t* name : {u"LATITUDE", u"latitude", u"LaTiTuDe"}) {
    const KvResBufPtr value = database->readSysVar(KvString(name));
    ASSERT_NE(value.get(), nullptr);
    EXPECT_EQ(value->groupCode(), KvResBufCode::kReal);
    EXPECT_EQ(value->doubleValue(), 47.5);
  }
  EXPECT_EQ(database->readSysVar(KvString(u"timezone"))->intValue(), -8000);

  // Every read builds a new buffer.
  EXPECT_NE(database->readSysVar(KvString(u"LATITUDE")).get(),
            database->readSysVar(KvString(u"LATITUDE")).get());
}

TEST_F(SysVarDictionary, ReadSysVarRefusesUnknownNamesAndLeavesTheDictionaryAlone) {
  const KvSysVarRow rows[] = {{u"LATITUDE", getLatitude, nullptr, nullptr}};
  kvdbRegisterSysVars(variables(), rows);
  for (const char16_t* name : {u"NOSUCHVAR", u"", u"LATITUDE "}) {
    EXPECT_EQ(errorRaisedBy([&] { database->readSysVar(KvString(name)); }), eInvalidInput);
  }
  EXPECT_EQ(keysOf(variables()), std::vector<std::u16string>{u"LATITUDE"});

  // Unloaded: nothing to look in.
  kvrxDynamicLinker()->closeModule(KvString(kvdbCoreModuleName));
  EXPECT_EQ(errorRaisedBy([&] { database->readSysVar(KvString(u"LATITUDE")); }), eInvalidInput);
  ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbCoreModuleName)).get(), nullptr);
}

TEST_F(SysVarDictionary, EntriesAreRecognisedByTheirTypeOnly) {
  const KvSysVarInfoPtr entry = KvSysVarInfo::createInstance();
  EXPECT_EQ(entry->referenceCount(), 1);
  EXPECT_EQ(entry->getter, nullptr);
  EXPECT_EQ(entry->setter, nullptr);
  EXPECT_EQ(entry->translator, nullptr);
  EXPECT_EQ(entry->dynamicClass(), KvRxObject::staticClass());
  EXPECT_EQ(KvSysVarInfo::cast(entry.get()).get(), entry.get());
  EXPECT_EQ(KvSysVarInfo::cast(nullptr).get(), nullptr);

  // An application object stored under a variable's name is refused, not misread.
  const KvRxObjectPtr stranger = KvResBuf::create(KvResBufCode::kReal);
  variables().store(KvString(u"LATITUDE"), stranger.get());
  EXPECT_EQ(errorRaisedBy([] { kvdbLookupSysVar(KvString(u"LATITUDE")); }), eNotThatKindOfClass);
  EXPECT_EQ(errorRaisedBy([&] { database->readSysVar(KvString(u"LATITUDE")); }),
            eNotThatKindOfClass);

  // Likewise a dictionary key that holds something else.
  kvrxRootDictionary()->store(KvString(kvdbSysVarDictKey), stranger.get());
  EXPECT_EQ(errorRaisedBy([] { kvdbSysVarDict(); }), eNotThatKindOfClass);
}

}  // namespace kvsysvardictionarytest

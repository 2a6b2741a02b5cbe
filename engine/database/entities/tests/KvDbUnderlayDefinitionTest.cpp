// Underlay definitions against a recording host module: which passwords a load tries and in what
// order (the one given, the host's cache, then the host itself), the results of a failed load and
// the flags it leaves, undo of an unload and of a load that lifts the unloaded state, and where
// postToDatabase files a definition and what it refuses.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "KvDbDictionary.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbObjectImpl.h"
#include "KvDbRegAppTable.h"
#include "KvDbUnderlayDefinition.h"
#include "KvDbUnderlayHost.h"
#include "KvError.h"
#include "KvPwdCache.h"
#include "KvResBuf.h"

namespace kvdbunderlaydefinitiontest {

namespace {

class PageItem : public KvStaticRxObject<KvDbUnderlayItem> {
 public:
  bool extents(KvGePoint2d& lowerLeft, KvGePoint2d& upperRight) const override {
    lowerLeft = KvGePoint2d(0, 0);
    upperRight = KvGePoint2d(1, 1);
    return true;
  }
  void drawWorld(KvGiWorldDraw*, const KvUnderlayDrawParams&) const override {}
  void drawViewport(KvGiViewportDraw*, const KvUnderlayDrawParams&) const override {}
  KvResult getOsnapPoints(const KvGeMatrix3d&, int32_t, intptr_t, const KvGePoint3d&,
                          const KvGePoint3d&, const KvGeMatrix3d&,
                          KvArray<KvGePoint3d>&) const override {
    return eNotImplementedYet;
  }
  uint32_t layerCount() const override { return 0; }
  KvResult layerAt(uint32_t, KvUnderlayLayer&) const override { return eNotImplementedYet; }
};

PageItem gFirstPage;
PageItem gNamedPage;

// A document whose first item is gFirstPage and whose only named item is "Sheet-2"; without
// items it answers null to both lookups.
class PagedDocument : public KvStaticRxObject<KvDbUnderlayFile> {
 public:
  KvSmartPtr<KvDbUnderlayItem> itemByName(const KvString& name) const override {
    if (!hasItems || name != KvString(u"Sheet-2")) return nullptr;
    return KvSmartPtr<KvDbUnderlayItem>(&gNamedPage);
  }
  KvSmartPtr<KvDbUnderlayItem> itemByIndex(int32_t index) const override {
    if (!hasItems || index != 0) return nullptr;
    return KvSmartPtr<KvDbUnderlayItem>(&gFirstPage);
  }
  bool hasItems = true;
};

PagedDocument gDocument;

// Opens gDocument when the password equals the one the document needs; notes every attempt.
class RecordingUnderlayHost : public KvStaticRxObject<KvDbUnderlayHostPE> {
 public:
  KvResult openFile(KvDbDatabase*, const KvString& path, const KvString& password,
                    KvSmartPtr<KvDbUnderlayFile>& document) override {
    tried.push_back(password.toAnsi());
    paths.push_back(path.toAnsi());
    if (failure != eOk) return failure;
    if (password != KvString(required.c_str())) return eInvalidPassword;
    document = KvSmartPtr<KvDbUnderlayFile>(&gDocument);
    return eOk;
  }
  std::u16string required;
  KvResult failure = eOk;
  std::vector<std::string> tried;
  std::vector<std::string> paths;
};

RecordingUnderlayHost gUnderlayHost;

class ListIterator : public KvPwdIterator {
 public:
  explicit ListIterator(const std::vector<std::u16string>* list) : list_(list) {}
  bool done() const override { return index_ >= list_->size(); }
  void next() override { ++index_; }
  void get(KvString& password) const override {
    if (!done()) password = KvString((*list_)[index_].c_str());
  }

 private:
  const std::vector<std::u16string>* list_;
  size_t index_ = 0;
};

class ListCache : public KvStaticRxObject<KvPwdCache> {
 public:
  void add(const KvString& password) override { passwords.push_back(password.wideText()); }
  KvSmartPtr<KvPwdIterator> newIterator() override {
    return KvRxObjectImpl<ListIterator>::createObject(&passwords);
  }
  std::vector<std::u16string> passwords;
};

ListCache gPasswordCache;

// A host with a password cache (or none) that answers a password question from a preset
// answer, and finds every file under "/found/".
class PasswordAskingHost : public KvEntitiesTestHost {
 public:
  KvSmartPtr<KvPwdCache> passwordCache() override {
    return withCache ? KvSmartPtr<KvPwdCache>(&gPasswordCache) : KvSmartPtr<KvPwdCache>();
  }
  bool askPassword(const KvString& fileName, bool, KvString& password) override {
    asked.push_back(fileName.toAnsi());
    if (!answer) return false;
    password = KvString(answer->c_str());
    return true;
  }
  KvString findFile(const KvString& name, const KvDbBaseDatabase*, int32_t hint) override {
    hints.push_back(hint);
    return KvString(u"/found/") + name;
  }
  std::vector<int32_t> hints;
  bool withCache = true;
  std::optional<std::u16string> answer;
  std::vector<std::string> asked;
};

KvResult errorCodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

int noLoadMarks(const KvDbObject& object) {
  const KvResBufPtr chain = object.xDataFor(KvString(u"ACAD"));
  int marks = 0;
  for (KvResBufPtr item = chain; item; item = item->nextInChain())
    if (item->groupCode() == 1000 && item->stringValue() == KvString(u"NOLOAD")) ++marks;
  return marks;
}

class UnderlayDefinitionLoad : public KvDbEntitiesTest {
 protected:
  void SetUp() override {
    KvDbEntitiesTest::SetUp();
    database->databaseImpl()->hostServices_ = &asking;
    // The fixture's drawing has no named-object dictionary, which postToDatabase files into,
    // nor an application table, which the records of the "NOLOAD" mark name.
    KvDbHeader::DatabaseIds& ids = database->databaseImpl()->header_.ids;
    ids.namedObjectsDictionary = database->addObject(KvDbDictionary::createInstance().get());
    ids.regAppTable = database->addObject(KvDbRegAppTable::createInstance().get());
    database->ensureRegApp(KvString(u"ACAD"));
    registeredHostClass_ = KvDbUnderlayHostPE::staticClass() == nullptr;
    if (registeredHostClass_) KvDbUnderlayHostPE::registerClass();
    KvDbPdfDefinition::staticClass()->addExtension(KvDbUnderlayHostPE::staticClass(),
                                                   &gUnderlayHost);
    gUnderlayHost = RecordingUnderlayHost();
    gDocument.hasItems = true;
    gPasswordCache.passwords.clear();
  }
  void TearDown() override {
    KvDbPdfDefinition::staticClass()->removeExtension(KvDbUnderlayHostPE::staticClass());
    if (registeredHostClass_) KvDbUnderlayHostPE::unregisterClass();
    KvDbEntitiesTest::TearDown();
  }
  // A PDF definition of "plan.pdf" in the drawing, closed.
  KvDbObjectId addDefinition(const KvString& itemName = KvString()) {
    const KvSmartPtr<KvDbPdfDefinition> made = KvDbPdfDefinition::createInstance();
    const KvDbObjectId id = database->addObject(made.get());
    made->setSourceFileName(KvString(u"plan.pdf"));
    made->setItemName(itemName);
    return id;
  }
  static KvSmartPtr<KvDbPdfDefinition> open(KvDbObjectId id, bool forWrite = false) {
    return KvDbPdfDefinition::cast(
        id.openOrThrow(forWrite ? KvDb::openForWriting : KvDb::openForReading).get());
  }

  PasswordAskingHost asking;

 private:
  bool registeredHostClass_ = false;
};

// The passwords tried come in a fixed order: the caller's, each of the cache's in its order
// until one fits, then the host's answer, which joins the cache only when it opened the file.
TEST_F(UnderlayDefinitionLoad, PasswordsAreTriedFromTheCallerTheCacheThenTheHost) {
  struct Case {
    const char* name;
    std::u16string required;
    std::u16string given;
    bool withCache;
    std::vector<std::u16string> cache;
    std::optional<std::u16string> answer;
    KvResult result;
    std::vector<std::string> tried;
    size_t asked;
    std::vector<std::u16string> cacheAfter;
    bool failed;
  };
  const Case cases[] = {
      {"no password needed", u"", u"", true, {u"a"}, std::nullopt, eOk, {""}, 0, {u"a"}, false},
      {"the caller's password fits",
       u"p",
       u"p",
       true,
       {u"a"},
       std::nullopt,
       eOk,
       {"p"},
       0,
       {u"a"},
       false},
      {"the cache's second password fits",
       u"b",
       u"",
       true,
       {u"a", u"b", u"c"},
       std::nullopt,
       eOk,
       {"", "a", "b"},
       0,
       {u"a", u"b", u"c"},
       false},
      {"the host's answer fits and joins the cache",
       u"h",
       u"",
       true,
       {u"a"},
       u"h",
       eOk,
       {"", "a", "h"},
       1,
       {u"a", u"h"},
       false},
      {"the host's answer fits without a cache",
       u"h",
       u"",
       false,
       {},
       u"h",
       eOk,
       {"", "h"},
       1,
       {},
       false},
      {"the host gives none",
       u"x",
       u"",
       true,
       {u"a"},
       std::nullopt,
       eInvalidPassword,
       {"", "a"},
       1,
       {u"a"},
       false},
      {"the host's answer is wrong",
       u"x",
       u"",
       true,
       {},
       u"y",
       eInvalidPassword,
       {"", "y"},
       1,
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gUnderlayHost = RecordingUnderlayHost();
    gUnderlayHost.required = c.required;
    gPasswordCache.passwords = c.cache;
    asking.withCache = c.withCache;
    asking.answer = c.answer;
    asking.asked.clear();
    const KvDbObjectId id = addDefinition();
    const KvSmartPtr<KvDbPdfDefinition> def = open(id);
    EXPECT_EQ(def->load(KvString(c.given.c_str())), c.result);
    EXPECT_EQ(gUnderlayHost.tried, c.tried);
    for (const std::string& path : gUnderlayHost.paths)
      EXPECT_EQ(path, "/found/plan.pdf");
    ASSERT_EQ(asking.asked.size(), c.asked);
    if (c.asked) EXPECT_EQ(asking.asked[0], "/found/plan.pdf");
    EXPECT_EQ(gPasswordCache.passwords, c.cacheAfter);
    EXPECT_EQ(def->hasLoadFailed(), c.failed);
    EXPECT_EQ(def->underlayItem().get() == &gFirstPage, c.result == eOk);
  }
}

// A load that opens no item, or that the module refuses for another reason, answers the code and
// leaves the definition unloaded and marked failed, so that the loaded-state queries stop trying.
TEST_F(UnderlayDefinitionLoad, FailedLoadsAnswerTheirCodeAndStopTheAutomaticRetries) {
  struct Case {
    const char* name;
    const char16_t* itemName;
    bool hasItems;
    KvResult moduleFailure;
    KvResult result;
    const KvDbUnderlayItem* item;
  };
  const Case cases[] = {
      {"the first item when none is named", u"", true, eOk, eOk, &gFirstPage},
      {"the named item", u"Sheet-2", true, eOk, eOk, &gNamedPage},
      {"a name the document lacks", u"Sheet-9", true, eOk, eKeyNotFound, nullptr},
      {"a document without items", u"", false, eOk, eKeyNotFound, nullptr},
      {"the module's own failure", u"", true, eFileNotFound, eFileNotFound, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gUnderlayHost = RecordingUnderlayHost();
    gUnderlayHost.failure = c.moduleFailure;
    gDocument.hasItems = c.hasItems;
    const KvDbObjectId id = addDefinition(KvString(c.itemName));
    const KvSmartPtr<KvDbPdfDefinition> def = open(id);
    EXPECT_EQ(def->isLoaded(), c.result == eOk) << "the first query loads";
    EXPECT_EQ(def->underlayItem().get(), c.item);
    EXPECT_EQ(def->hasLoadFailed(), c.result != eOk);
    EXPECT_EQ(gUnderlayHost.tried.size(), 1u) << "no second automatic attempt";
    // Only an explicit load tries again.
    EXPECT_EQ(def->load(KvString()), c.result);
    EXPECT_EQ(gUnderlayHost.tried.size(), 2u);
  }
}

// Under a host that opens no referenced files on its own, the queries that draw an underlay open
// no document and mark nothing failed; an explicit load still opens it.
TEST_F(UnderlayDefinitionLoad, AHostThatOpensNoReferencedFilesHasNoDocumentOpenedForDrawing) {
  asking.setOpensReferencedFiles(false);
  const KvSmartPtr<KvDbPdfDefinition> def = open(addDefinition());
  EXPECT_FALSE(def->isLoaded());
  EXPECT_FALSE(def->underlayItem());
  EXPECT_FALSE(def->hasLoadFailed());
  EXPECT_TRUE(gUnderlayHost.paths.empty());
  EXPECT_EQ(def->load(KvString()), eOk);
  EXPECT_EQ(gUnderlayHost.paths, std::vector<std::string>{"/found/plan.pdf"});
  EXPECT_EQ(def->underlayItem().get(), &gFirstPage);
}

// A protected document outside a database has no host to ask: the load ends at once.
TEST_F(UnderlayDefinitionLoad, AProtectedDocumentOutsideADatabaseAnswersNoDatabase) {
  gUnderlayHost.required = u"secret";
  const KvSmartPtr<KvDbPdfDefinition> loose = KvDbPdfDefinition::createInstance();
  loose->setSourceFileName(KvString(u"plan.pdf"));
  EXPECT_EQ(loose->load(KvString()), eNoDatabase);
  EXPECT_EQ(gUnderlayHost.tried, std::vector<std::string>{""});
  EXPECT_TRUE(asking.asked.empty());
  EXPECT_FALSE(loose->isLoaded());
}

// The active file is the host's find in a drawing (as a file of kind 9), else the source name
// itself when it can be read; it is looked for once.
TEST_F(UnderlayDefinitionLoad, TheActiveFileIsFoundOnceByTheHostOrChecked) {
  asking.hints.clear();
  const KvSmartPtr<KvDbPdfDefinition> def = open(addDefinition());
  EXPECT_EQ(def->activeFileName(), KvString(u"/found/plan.pdf"));
  EXPECT_EQ(def->activeFileName(), KvString(u"/found/plan.pdf"));
  EXPECT_EQ(asking.hints, std::vector<int32_t>{9});

  std::vector<std::pair<std::string, uint32_t>> checked;
  services.onAccessFile = [&](const KvString& name, uint32_t access) {
    checked.emplace_back(name.toAnsi(), access);
    return name == KvString(u"here.pdf");
  };
  for (const char16_t* name : {u"here.pdf", u"gone.pdf"}) {
    SCOPED_TRACE(KvString(name).toAnsi());
    const KvSmartPtr<KvDbPdfDefinition> loose = KvDbPdfDefinition::createInstance();
    loose->setSourceFileName(KvString(name));
    checked.clear();
    const bool there = KvString(name) == KvString(u"here.pdf");
    EXPECT_EQ(loose->activeFileName(), there ? KvString(name) : KvString());
    ASSERT_EQ(checked.size(), 1u);
    EXPECT_EQ(checked[0].second, 0x80000000u);
    loose->activeFileName();
    EXPECT_EQ(checked.size(), there ? 1u : 2u) << "a found file is kept";
  }
  services.onAccessFile = nullptr;
}

// Undoing an unload loads the document again and drops the mark; undoing a load that lifted the
// unloaded state unloads it again and brings the mark back.
TEST_F(UnderlayDefinitionLoad, UndoReversesUnloadAndTheLoadThatLiftsIt) {
  const KvDbObjectId id = addDefinition();
  ASSERT_TRUE(open(id)->isLoaded());
  const size_t opensBefore = gUnderlayHost.tried.size();

  database->startUndoStep();
  open(id, true)->unload();
  {
    const KvSmartPtr<KvDbPdfDefinition> def = open(id);
    ASSERT_TRUE(def->isNotToLoad());
    ASSERT_EQ(noLoadMarks(*def), 1);
    ASSERT_EQ(def->underlayItem().get(), nullptr) << "an unloaded definition does not load itself";
  }
  database->undo();
  {
    const KvSmartPtr<KvDbPdfDefinition> def = open(id);
    EXPECT_FALSE(def->isNotToLoad());
    EXPECT_EQ(noLoadMarks(*def), 0);
    EXPECT_TRUE(def->isLoaded());
    EXPECT_EQ(def->underlayItem().get(), &gFirstPage);
  }
  EXPECT_GT(gUnderlayHost.tried.size(), opensBefore) << "the undo opened the document again";

  open(id, true)->unload();
  database->startUndoStep();
  {
    const KvSmartPtr<KvDbPdfDefinition> def = open(id, true);
    ASSERT_EQ(def->load(KvString()), eOk);
    ASSERT_FALSE(def->isNotToLoad());
    ASSERT_EQ(noLoadMarks(*def), 0);
  }
  database->undo();
  const KvSmartPtr<KvDbPdfDefinition> def = open(id);
  EXPECT_TRUE(def->isNotToLoad());
  EXPECT_EQ(noLoadMarks(*def), 1);
  EXPECT_EQ(def->underlayItem().get(), nullptr);
}

// The unloaded state travels through a DXF record as its mark alone: the read definition is
// unloaded again and does not load itself; an explicit load lifts the state and drops the mark.
TEST_F(UnderlayDefinitionLoad, AnUnloadedDefinitionStaysUnloadedThroughAFileRecord) {
  const KvDbObjectId id = addDefinition(KvString(u"Sheet-2"));
  open(id, true)->unload();
  const std::string text = writeDxf(id, KvDb::kDwgAC1032);
  const KvSmartPtr<KvDbObject> read = loadDxf(database.get(), text, KvDb::kDwgAC1032);
  ASSERT_TRUE(read) << text;
  const KvSmartPtr<KvDbPdfDefinition> def = KvDbPdfDefinition::cast(read.get());
  ASSERT_TRUE(def);
  KvDbObjectImpl::of(def.get())->upgradeAfterLoad(def.get(), 1, KvDb::kDwgAC1032);
  EXPECT_EQ(def->itemName(), KvString(u"Sheet-2"));
  EXPECT_TRUE(def->isNotToLoad()) << text;
  EXPECT_FALSE(def->isLoaded());
  EXPECT_TRUE(gUnderlayHost.tried.empty());
  ASSERT_EQ(def->load(KvString()), eOk);
  EXPECT_FALSE(def->isNotToLoad());
  EXPECT_EQ(noLoadMarks(*def), 0);
  EXPECT_EQ(def->underlayItem().get(), &gNamedPage);
}

// Definitions are filed under their class's dictionary of the named-object dictionary; a name
// in use, an empty name and a key that holds no dictionary are refused.
TEST_F(UnderlayDefinitionLoad, PostToDatabaseFilesUnderTheClassDictionaryAndRefusesANameInUse) {
  const KvString key = KvDbUnderlayDefinition::dictionaryNameFor(KvDbPdfDefinition::staticClass());
  ASSERT_EQ(key, KvString(u"ACAD_PDFDEFINITIONS"));
  const KvSmartPtr<KvDbPdfDefinition> first = KvDbPdfDefinition::createInstance();
  KvDbObjectId firstId;
  ASSERT_EQ(
      errorCodeOf([&] { firstId = first->postToDatabase(database.get(), KvString(u"Plan")); }),
      eOk);
  ASSERT_FALSE(firstId.isNull());
  const KvDbObjectId namedId = database->namedObjectsDictionaryId();
  const auto named = KvDbDictionary::cast(namedId.openOrThrow().get());
  const KvDbObjectId folderId = named->idFor(key);
  ASSERT_FALSE(folderId.isNull());
  EXPECT_EQ(KvDbDictionary::cast(folderId.openOrThrow().get())->idFor(KvString(u"Plan")), firstId);

  struct Case {
    const char* name;
    std::function<KvResult()> post;
    KvResult thrown;
  };
  const KvSmartPtr<KvDbPdfDefinition> second = KvDbPdfDefinition::createInstance();
  KvDbObjectId again;
  const Case cases[] = {
      {"a name in use",
       [&] {
         return errorCodeOf([&] { second->postToDatabase(database.get(), KvString(u"Plan")); });
       },
       eDuplicateKey},
      {"the same name in another case",
       [&] {
         return errorCodeOf([&] { second->postToDatabase(database.get(), KvString(u"PLAN")); });
       },
       eDuplicateKey},
      {"an empty name",
       [&] { return errorCodeOf([&] { second->postToDatabase(database.get(), KvString()); }); },
       eInvalidInput},
      {"a posted definition under a new name",
       [&] {
         return errorCodeOf(
             [&] { again = first->postToDatabase(database.get(), KvString(u"Other")); });
       },
       eOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.post(), c.thrown);
  }
  EXPECT_TRUE(second->id().isNull()) << "a refused definition stays out of the drawing";
  EXPECT_EQ(again, firstId);
  const auto folder = KvDbDictionary::cast(folderId.openOrThrow().get());
  EXPECT_TRUE(folder->idFor(KvString(u"Other")).isNull());

  // Another kind of object under the DWF key.
  const KvString dwfKey =
      KvDbUnderlayDefinition::dictionaryNameFor(KvDbDwfDefinition::staticClass());
  ASSERT_EQ(dwfKey, KvString(u"ACAD_DWFDEFINITIONS"));
  KvDbDictionary::cast(namedId.openOrThrow(KvDb::openForWriting).get())
      ->store(dwfKey, KvDbPdfDefinition::createInstance().get());
  const KvSmartPtr<KvDbDwfDefinition> dwf = KvDbDwfDefinition::createInstance();
  EXPECT_EQ(errorCodeOf([&] { dwf->postToDatabase(database.get(), KvString(u"Sheet")); }),
            eNotThatKindOfClass);
}

}  // namespace

}  // namespace kvdbunderlaydefinitiontest

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KvCodePageTable.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbFilerController.h"
#include "KvDbLoadedCore.h"
#include "KvDbObjectImpl.h"
#include "KvDbXrecord.h"
#include "KvTestSupport.h"

namespace kvdbloadcompletiontest {

namespace {

class CompletingController : public KvDbFilerController {
 public:
  static KvSmartPtr<CompletingController> create() {
    return KvSmartPtr<CompletingController>(new KvRxObjectImpl<CompletingController>(), kvAdopt);
  }
  void loadObjectAt(int64_t) override {}
  void loadObjects() override {
    ++loads;
    attachedWhileLoading = database_ && database_->filerController() == this;
    loadingSeenByDatabase = database_ && database_->hasFilerController();
    undoSuspendedWhileLoading =
        database_ && KvDbObjectImpl::of(database_)->undoSuspension_.read() > 0;
    if (failLoading) throw KvError(eDwgObjectImproperlyRead);
  }
  int loads = 0;
  bool attachedWhileLoading = false;
  bool loadingSeenByDatabase = false;
  bool undoSuspendedWhileLoading = false;
  bool failLoading = false;
};

// A symbol table as far as the code-page reindexing sees it.
class IndexedTable : public KvDbObject, public KvDbCodePageNameIndex {
 public:
  IndexedTable(std::string name, std::vector<std::string>* log)
      : KvDbObject(new KvDbObjectImpl()), name_(std::move(name)), log_(log) {}
  void rebuildNameOrder() override {
    // Rebuilding the order changes the table: it must be open for write.
    requireOpenForWrite(false, false);
    log_->push_back(name_);
  }

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

// An object of the class registered for type 34.
class ViewportLike : public KvDbObject {
 public:
  ViewportLike() : KvDbObject(new KvDbObjectImpl()) {}
  KvRxClass* dynamicClass() const override { return kvdbBuiltinClass(KvDbBuiltinType::kViewport); }
  static KvRxObjectPtr make() { return KvRxObjectPtr(new ViewportLike(), kvAdopt); }
};

KvRxObjectPtr makeOtherObject() { return KvRxObjectPtr(new KvDbTestObject(), kvAdopt); }
KvRxObjectPtr makeNothing() { return KvRxObjectPtr(); }

KvString textOfError(uint16_t number) {
  try {
    kvdbCreateBuiltinInstance(number);
  } catch (const KvError& e) {
    return e.description();
  }
  return KvString(u"no error");
}

class LoadCompletion : public KvDbLoadedCore {
 protected:
  void SetUp() override {
    KvDbLoadedCore::SetUp();
    controller = CompletingController::create();
    controller->attachDatabase(database.get(), nullptr);
  }
  void TearDown() override {
    controller = nullptr;
    for (KvRxClass* c : classes)
      kvrxUnregisterClass(c);
    KvDbLoadedCore::TearDown();
  }
  KvRxClass* newClass(const char16_t* name) {
    KvRxClassDescription d;
    d.name = KvString(name);
    d.parent = KvDbObject::staticClass();
    classes.push_back(kvrxRegisterClass(d));
    return classes.back();
  }
  KvDbObjectId addTable(const char* name, std::vector<std::string>* log) {
    KvSmartPtr<IndexedTable> t(new IndexedTable(name, log), kvAdopt);
    return database->addObject(t.get());
  }

  KvSmartPtr<CompletingController> controller;
  std::vector<KvRxClass*> classes;
};

}  // namespace

TEST_F(LoadCompletion, ObjectsOfATypeLoadConcurrentlyAsTheirClassFlagsSay) {
  // The proxy entity's flags (3) lack 0x80; the dictionary's and the xrecord's (0x183) have it.
  kvdbRegisterBuiltinClass(KvDbDwgClassMap::kProxyEntityNumber, makeNothing,
                           KvDbObject::staticClass());
  database->addDrawingClass(newClass(u"FirstCustom"), false);
  database->addDrawingClass(newClass(u"SecondCustom"), false);
  database->addDrawingClass(newClass(u"ThirdCustom"), false);
  controller->setConcurrentClassFlags({1, 0});
  const struct {
    uint16_t type;
    bool concurrent;
    KvResult error;
  } cases[] = {
      {42, true, eOk},
      {79, true, eOk},
      {498, false, eOk},
      {500, true, eOk},
      {501, false, eOk},
      {503, false, eOk},  // beyond the list
      {0, false, eInvalidInput},
      {300, false, eDwgNeedsRecovery},
      {9, false, eDwgNeedsRecovery},  // a free built-in number
      {502, false, eInvalidIndex},    // listed, but the loader gave it no flag
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    if (c.error == eOk)
      EXPECT_EQ(controller->typeLoadsConcurrently(c.type), c.concurrent);
    else
      EXPECT_EQ(errorRaisedBy([&] { controller->typeLoadsConcurrently(c.type); }), c.error);
  }
  kvdbUnregisterBuiltinClass(KvDbDwgClassMap::kProxyEntityNumber);
}

TEST_F(LoadCompletion, TablesAreReindexedOnlyWhenTheCodePagesDiffer) {
  std::vector<std::string> log;
  KvDbDatabaseImpl* db = database->databaseImpl();
  db->header_.ids.dimStyleTable = addTable("dimstyle", &log);
  db->header_.ids.blockTable = addTable("block", &log);
  db->header_.ids.regAppTable = addTable("regapp", &log);
  db->header_.ids.layerTable = addTable("layer", &log);
  // An object without a name index in a table's place is left alone.
  db->header_.ids.textStyleTable = database->addObject(KvDbTestObject::create().get());
  const KvCodePage system = kvrxSystemCodePage();

  kvrxSetSystemCodePage(KvCodePage(database->fetchDWGCODEPAGE()));
  EXPECT_FALSE(controller->reindexTablesForCodePage());
  EXPECT_TRUE(log.empty());

  kvrxSetSystemCodePage(kvCodePageUtf8);
  ASSERT_NE(int32_t(kvCodePageUtf8), database->fetchDWGCODEPAGE());
  EXPECT_TRUE(controller->reindexTablesForCodePage());
  EXPECT_EQ(log, (std::vector<std::string>{"block", "layer", "regapp", "dimstyle"}));
  kvrxSetSystemCodePage(system);
}

TEST_F(LoadCompletion, CompletingALoadLoadsEverythingAndLetsTheLoaderGo) {
  const struct {
    const char* what;
    bool partial;
    bool fail;
    bool decomposeDataKept;
    bool throughDetach;
  } cases[] = {
      {"full load", false, false, true, false},
      {"partial load", true, false, false, false},
      {"failing load", true, true, true, false},
      {"detached full load", false, false, true, true},
      {"detached failing load", false, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId named = addDictionary();
    database->databaseImpl()->header_.ids.namedObjectsDictionary = named;
    storeNew(named, KvString(u"AcDsDecomposeData"));
    storeNew(named, KvString(u"OTHER"));
    controller = CompletingController::create();
    controller->attachDatabase(database.get(), nullptr);
    controller->setPartialLoad(c.partial);
    controller->failLoading = c.fail;
    // A controller that is only attached is not loading anything yet.
    EXPECT_FALSE(database->hasFilerController());

    // The database reaches its loader's completion itself.
    const auto complete = [&] {
      if (c.throughDetach)
        database->detachFromFile();
      else
        database->completeLoading();
    };
    if (c.fail)
      EXPECT_EQ(errorRaisedBy(complete), eDwgObjectImproperlyRead);
    else
      complete();
    EXPECT_EQ(controller->loads, 1);
    EXPECT_TRUE(controller->attachedWhileLoading);
    EXPECT_TRUE(controller->loadingSeenByDatabase);
    // A failed load keeps its loader, which no longer counts as loading.
    EXPECT_FALSE(database->hasFilerController());
    EXPECT_FALSE(controller->isLoadingObjects());
    EXPECT_TRUE(controller->undoSuspendedWhileLoading);
    EXPECT_EQ(KvDbObjectImpl::of(database.get())->undoSuspension_.read(), 0);
    EXPECT_EQ(database->filerController() == nullptr, !c.fail);
    KvDbDictionaryPtr dictionary = openDictionary(named, KvDb::openForReading);
    EXPECT_EQ(dictionary->hasKey(KvString(u"AcDsDecomposeData")), c.decomposeDataKept);
    EXPECT_TRUE(dictionary->hasKey(KvString(u"OTHER")));
  }
  // Without a loader there is nothing to complete.
  database->setFilerController(nullptr);
  controller->completeLoading();
  EXPECT_EQ(controller->loads, 1);
}

TEST_F(LoadCompletion, CoreClassesLeaveInTheOrderTheyCame) {
  const std::span<const uint16_t> core = kvdbCoreBuiltinNumbers();
  ASSERT_NE(kvdbBuiltinClass(KvDbBuiltinType::kDictionary), nullptr);
  ASSERT_NE(kvdbBuiltinClass(KvDbBuiltinType::kXrecord), nullptr);
  // Registering twice fails on the first class and leaves the map as it was.
  EXPECT_EQ(errorRaisedBy(kvdbRegisterCoreClasses), eDuplicateKey);
  EXPECT_NE(kvdbBuiltinClass(KvDbBuiltinType::kXrecord), nullptr);

  // With the first class already gone, removal fails at once: the later class stays.
  kvdbUnregisterBuiltinClass(KvDbBuiltinType::kDictionary);
  EXPECT_EQ(errorRaisedBy(kvdbUnregisterCoreClasses), eNotInitializedYet);
  EXPECT_NE(kvdbBuiltinClass(KvDbBuiltinType::kXrecord), nullptr);
  // A registration that fails half-way takes back what it did.
  EXPECT_EQ(errorRaisedBy(kvdbRegisterCoreClasses), eDuplicateKey);
  EXPECT_EQ(kvdbBuiltinClass(KvDbBuiltinType::kDictionary), nullptr);

  for (uint16_t number : core)
    if (kvdbBuiltinClass(number)) kvdbUnregisterBuiltinClass(number);
  for (uint16_t number : core)
    EXPECT_EQ(kvdbBuiltinClass(number), nullptr) << number;
  kvdbRegisterCoreClasses();
  // Every class the core registers is one of its listed numbers.
  for (uint16_t number = 0; number < KvDbDwgClassMap::kEntryCount; ++number)
    if (kvdbBuiltinClass(number)) {
      EXPECT_NE(std::find(core.begin(), core.end(), number), core.end()) << number;
    }
  EXPECT_TRUE(KvDbDictionary::createInstance());
  EXPECT_TRUE(KvDbXrecord::createInstance());
}

TEST_F(LoadCompletion, ObjectsAreCreatedByTheirTypeNumber) {
  const KvRxObjectPtr dictionary = kvdbCreateBuiltinInstance(KvDbBuiltinType::kDictionary);
  ASSERT_TRUE(dictionary);
  EXPECT_EQ(dictionary->dynamicClass(), kvdbBuiltinClass(KvDbBuiltinType::kDictionary));
  EXPECT_TRUE(kvdbCreateBuiltinInstanceOf<KvDbXrecord>(KvDbBuiltinType::kXrecord));

  EXPECT_EQ(textOfError(34), KvString(u"KvDbKvDbViewportis not loaded"));
  EXPECT_EQ(textOfError(6), KvString(u"KvDbKvDbSequenceEndis not loaded"));
  EXPECT_EQ(textOfError(3), KvString(u"KvDbKvDbAttributeDefinitionis not loaded"));
  EXPECT_EQ(textOfError(33), KvString(u"KvDbKvDbShapeis not loaded"));
  EXPECT_EQ(errorRaisedBy([] { kvdbCreateBuiltinInstance(9); }), eInvalidInput);
  EXPECT_EQ(errorRaisedBy([] { kvdbCreateBuiltinInstance(87); }), eInvalidInput);

  kvdbRegisterBuiltinClass(KvDbBuiltinType::kViewport, ViewportLike::make,
                           KvDbObject::staticClass());
  const KvRxObjectPtr viewport = kvdbCreateBuiltinInstance(KvDbBuiltinType::kViewport);
  ASSERT_TRUE(viewport);
  EXPECT_EQ(viewport->dynamicClass(), kvdbBuiltinClass(KvDbBuiltinType::kViewport));
  kvdbUnregisterBuiltinClass(KvDbBuiltinType::kViewport);
  EXPECT_EQ(textOfError(34), KvString(u"KvDbKvDbViewportis not loaded"));

  kvdbRegisterBuiltinClass(KvDbBuiltinType::kViewport, makeOtherObject, KvDbObject::staticClass());
  EXPECT_EQ(errorRaisedBy([] { kvdbCreateBuiltinInstance(KvDbBuiltinType::kViewport); }),
            eNotThatKindOfClass);
  kvdbUnregisterBuiltinClass(KvDbBuiltinType::kViewport);
  kvdbRegisterBuiltinClass(KvDbBuiltinType::kViewport, makeNothing, KvDbObject::staticClass());
  EXPECT_FALSE(kvdbCreateBuiltinInstance(KvDbBuiltinType::kViewport));
  kvdbUnregisterBuiltinClass(KvDbBuiltinType::kViewport);
}

}  // namespace kvdbloadcompletiontest

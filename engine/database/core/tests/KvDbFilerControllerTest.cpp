#include "KvDbFilerController.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbCoreModule.h"
#include "KvDbDwgClassMap.h"
#include "KvDbHostAppProgressMeter.h"
#include "KvDbHostAppServices.h"
#include "KvDbTestObjects.h"
#include "KvGiModule.h"
#include "KvMemoryStream.h"
#include "KvPwdCache.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvStreamBuf.h"

namespace kvdbfilercontrollertest {

namespace {

class IdleModule : public KvRxModule {
 public:
  void onLoad() override {}
  void onUnload() override {}
};

const KvRxStaticModuleRecord kModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {u"MyApp", KvRxStaticModule<IdleModule>::entry},
    {nullptr, nullptr},
};

class RecordingMeter : public KvDbHostAppProgressMeter {
 public:
  void start(const KvString& text) override {
    log.push_back("start " + std::string(text.toAnsi()));
  }
  void stop() override { log.push_back("stop"); }
  void meterProgress() override {}
  void setLimit(int32_t max) override { log.push_back("limit " + std::to_string(max)); }
  std::vector<std::string> log;
};

class TestHost : public KvDbHostAppServices2 {
 public:
  void addReference() const override {}
  void release() const override {}
  KvString findFile(const KvString&, const KvDbBaseDatabase*, int32_t) override {
    return KvString();
  }
  KvDbHostAppProgressMeter* progressMeter() override { return &meter; }
  void releaseProgressMeter(KvDbHostAppProgressMeter*) override { meter.log.push_back("released"); }
  KvString substituteFontName(const KvString&, int32_t) override { return KvString(); }
  KvSmartPtr<KvPwdCache> passwordCache() override { return KvSmartPtr<KvPwdCache>(); }

  RecordingMeter meter;
};

// The base with the one operation every concrete controller supplies.
class TestController : public KvDbFilerController {
 public:
  static KvSmartPtr<TestController> create() {
    return KvSmartPtr<TestController>(new KvRxObjectImpl<TestController>(), kvAdopt);
  }
  void loadObjectAt(int64_t) override {}
};

class PlainFiler : public KvDbFiler {
 public:
  KvResult status() const override { return eOk; }
  void clearStatus() override {}
  KvDb::FilerKind filerKind() const override { return KvDb::kCopyFiler; }
  KvDb::DwgVersion dwgVersion(int32_t*) const override { return KvDb::kDwgAC1032; }
};

KvRxObjectPtr makeNothing() { return KvRxObjectPtr(); }

class FilerController : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbCoreModuleName)).get(), nullptr);
    KvRxClassDescription entity;
    entity.name = KvString(u"AcDbEntity");
    entity.parent = KvDbObject::staticClass();
    entityClass = kvrxRegisterClass(entity);
    kvdbRegisterBuiltinClass(KvDbDwgClassMap::kProxyObjectNumber, makeNothing,
                             KvDbObject::staticClass());
    kvdbRegisterBuiltinClass(KvDbDwgClassMap::kProxyEntityNumber, makeNothing, entityClass);
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    KvDbDatabaseImpl::of(database.get())->hostServices_ = &host;
    controller = TestController::create();
    controller->attachDatabase(database.get(), nullptr);
  }
  void TearDown() override {
    controller = nullptr;
    database = nullptr;
    for (KvRxClass* c : registered)
      kvrxUnregisterClass(c);
    kvdbUnregisterBuiltinClass(KvDbDwgClassMap::kProxyEntityNumber);
    kvdbUnregisterBuiltinClass(KvDbDwgClassMap::kProxyObjectNumber);
    kvrxUnregisterClass(entityClass);
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }

  KvRxClass* newClass(const char16_t* name, const char16_t* application = u"") {
    KvRxClassDescription d;
    d.name = KvString(name);
    d.parent = KvDbObject::staticClass();
    d.applicationName = KvString(application);
    KvRxClass* c = kvrxRegisterClass(d);
    registered.push_back(c);
    return c;
  }
  KvDbObjectId addObject() {
    KvSmartPtr<KvDbTestObject> o = KvDbTestObject::create();
    return database->addObject(o.get());
  }
  static bool moduleLoaded(const char16_t* name) {
    return kvrxDynamicLinker()->findModule(KvString(name)).get() != nullptr;
  }

  KvFakeSystemServices services;
  TestHost host;
  KvRxClass* entityClass = nullptr;
  std::vector<KvRxClass*> registered;
  KvSmartPtr<KvDbDatabase> database;
  KvSmartPtr<TestController> controller;
};

TEST_F(FilerController, TypeNumbersNameTheirClasses) {
  KvRxClass* color = newClass(u"AcDbColor");
  KvRxClass* custom = newClass(u"MyCustomObject");
  database->addDrawingClass(custom, false);
  const uint16_t direct = 79;  // AcDbXrecord
  const bool registerDirect = !kvdbBuiltinClass(direct);
  if (registerDirect) kvdbRegisterBuiltinClass(direct, makeNothing, KvDbObject::staticClass());
  const struct {
    KvDb::DwgVersion version;
    int32_t maintenance;
    uint16_t type;
    KvRxClass* expected;
    KvResult error;
  } kCases[] = {
      {KvDb::kDwgAC1015, 0, 0, nullptr, eInvalidInput},
      {KvDb::kDwgAC1015, 0, direct, kvdbBuiltinClass(direct), eOk},
      {KvDb::kDwgAC1015, 0, 9, nullptr, eDwgNeedsRecovery},  // a free fixed number
      {KvDb::DwgVersion(25), 0, 83, color, eOk},
      {KvDb::DwgVersion(25), 1, 83, nullptr, eDwgNeedsRecovery},
      {KvDb::kDwgAC1015, 0, 83, nullptr, eDwgNeedsRecovery},
      {KvDb::kDwgAC1015, 0, 84, nullptr, eDwgNeedsRecovery},
      {KvDb::kDwgAC1015, 0, 300, nullptr, eDwgNeedsRecovery},
      {KvDb::kDwgAC1015, 0, 497, nullptr, eDwgNeedsRecovery},
      {KvDb::kDwgAC1015, 0, 498, kvdbBuiltinClass(KvDbBuiltinType::kProxyEntity), eOk},
      {KvDb::kDwgAC1015, 0, 499, kvdbBuiltinClass(KvDbBuiltinType::kProxyObject), eOk},
      {KvDb::kDwgAC1015, 0, 500, custom, eOk},
      {KvDb::kDwgAC1015, 0, 501, nullptr, eDwgNeedsRecovery},
      {KvDb::kDwgAC1015, 0, 0xFFFF, nullptr, eDwgNeedsRecovery},
  };
  ASSERT_NE(kCases[1].expected, nullptr);
  ASSERT_NE(kCases[9].expected, kCases[10].expected);
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " version " << c.version);
    controller->setVersion(c.version, c.maintenance);
    if (c.error == eOk)
      EXPECT_EQ(controller->classForType(c.type), c.expected);
    else
      EXPECT_EQ(errorRaisedBy([&] { controller->classForType(c.type); }), c.error);
  }
  EXPECT_EQ(controller->classEntryForType(500), custom);
  EXPECT_EQ(controller->classEntryForType(501), nullptr);
  if (registerDirect) kvdbUnregisterBuiltinClass(direct);
}

TEST_F(FilerController, ClassNumbersCountFrom500InListOrder) {
  KvRxClass* first = newClass(u"FirstClass");
  KvRxClass* second = newClass(u"SecondClass");
  KvRxClass* absent = newClass(u"Unlisted");
  // A file that numbers its classes with a gap: the gap names no class.
  controller->registerFileClass(first, 500, 1);
  controller->registerFileClass(second, 502, 1);
  EXPECT_EQ(controller->classNumber(first), 500);
  EXPECT_EQ(controller->classNumber(second), 502);
  EXPECT_EQ(errorRaisedBy([&] { controller->classForType(501); }), eDwgNeedsRecovery);
  EXPECT_EQ(controller->classForType(502), second);
  EXPECT_EQ(errorRaisedBy([&] { controller->classNumber(absent); }), eInvalidKey);
  // Appended when the file gives no number; a listed name is not listed twice.
  controller->registerFileClass(absent, -1, 1);
  controller->registerFileClass(absent, -1, 1);
  EXPECT_EQ(controller->classNumber(absent), 503);
  EXPECT_EQ(database->drawingClasses().size(), 4u);
}

TEST_F(FilerController, NumbersAFileSkipsStayUnusedAndNameNoClass) {
  KvRxClass* c = newClass(u"Lonely");
  controller->registerFileClass(c, 505, 1);
  EXPECT_EQ(database->drawingClasses().size(), 6u);
  EXPECT_EQ(controller->classForType(505), c);
  for (uint16_t gap = 500; gap < 505; ++gap)
    EXPECT_EQ(errorRaisedBy([&] { controller->classForType(gap); }), eDwgNeedsRecovery) << gap;
  EXPECT_EQ(controller->classNumber(c), 505);
}

TEST_F(FilerController, DeclaredClassesLoadOnlyModulesLinkedIntoTheProgram) {
  const struct {
    const char16_t* className;
    const char16_t* application;
    int16_t demandLoad;
    uint32_t instances;
    bool loads;
  } kCases[] = {
      {u"ClassA", u"\"MyApp|further text\"", 3, 1, true},
      {u"ClassB", u"  MyApp  ", 1, 7, true},
      {u"ClassC", u"MyApp", 2, 1, false},     // demand loading off
      {u"ClassD", u"MyApp", 3, 0, false},     // a proxy class: no instances counted
      {u"ClassE", u"../MyApp", 3, 1, false},  // a path is never opened
      {u"ClassF", u"NoSuchApp", 3, 1, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::string(KvString(c.className).toAnsi()));
    kvrxDynamicLinker()->closeModule(KvString(u"MyApp"));
    ASSERT_FALSE(moduleLoaded(u"MyApp"));
    host.assignDEMANDLOAD(c.demandLoad);
    KvRxClassDescription d;
    d.name = KvString(c.className);
    d.applicationName = KvString(c.application);
    KvRxClass* fileClass = kvrxRegisterClass(d);
    // A class of the file is not one the runtime knows: out of the dictionary it goes again.
    fileClass->addReference();
    kvrxUnregisterClass(fileClass);
    controller->registerFileClass(fileClass, -1, c.instances);
    EXPECT_EQ(moduleLoaded(u"MyApp"), c.loads);
    EXPECT_GE(database->drawingClassIndex(KvString(c.className)), 0);
    fileClass->release();
  }
  EXPECT_EQ(kvdbApplicationModuleName(KvString(u"\"\"  Name |x|y\"")), KvString(u"Name"));
}

TEST_F(FilerController, OwnerReferencesAreQueuedOnceAndHardPointersOnlyMarked) {
  const KvDbObjectId a = addObject();
  const KvDbObjectId b = addObject();
  const KvDbObjectId c = addObject();
  const KvDbObjectId erased = addObject();
  erased.stub()->setFlags(KvDbStubFlags::kErased);
  KvSmartPtr<KvDbDatabase> other =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  KvSmartPtr<KvDbTestObject> foreignObject = KvDbTestObject::create();
  const KvDbObjectId foreign = other->addObject(foreignObject.get());
  foreignObject = nullptr;

  controller->addReference(KvDbObjectId(), KvDb::kHardOwnershipRef);
  controller->addReference(foreign, KvDb::kHardOwnershipRef);
  controller->addReference(a, KvDb::kSoftPointerReference);
  controller->addReference(b, KvDb::kHardPointerReference);
  controller->addReference(a, KvDb::kSoftOwnershipRef);
  controller->addReference(a, KvDb::kHardOwnershipRef);
  controller->addReference(erased, KvDb::kHardOwnershipRef);
  controller->addReference(c, KvDb::kHardOwnershipRef);
  controller->setDeferIds(true);
  controller->addReference(b, KvDb::kSoftOwnershipRef);
  controller->setDeferIds(false);
  controller->addReference(b, KvDb::kSoftOwnershipRef);

  std::vector<std::pair<KvDbObjectId, KvDb::ReferenceKind>> queued;
  KvDbTypedId next;
  while (controller->takeQueuedReference(next))
    queued.emplace_back(next.id, next.kind);
  EXPECT_EQ(queued, (std::vector<std::pair<KvDbObjectId, KvDb::ReferenceKind>>{
                        {a, KvDb::kSoftOwnershipRef}, {c, KvDb::kHardOwnershipRef}}));
  EXPECT_TRUE(b.stub()->hasFlag(KvDbFilingMarks::kHardPointed));
  EXPECT_TRUE(b.stub()->hasFlag(KvDbFilingMarks::kQueued));  // marked while deferred
  EXPECT_FALSE(a.stub()->hasFlag(KvDbFilingMarks::kHardPointed));
  EXPECT_FALSE(erased.stub()->hasFlag(KvDbFilingMarks::kQueued));
  EXPECT_FALSE(foreign.stub()->hasFlag(KvDbFilingMarks::kQueued));

  KvDbFilerController::clearFilingMarks(database.get());
  for (KvDbObjectId id : {a, b, c})
    EXPECT_FALSE(id.stub()->hasFlag(KvDbFilingMarks::kQueued | KvDbFilingMarks::kHardPointed));
  controller->addReference(a, KvDb::kHardOwnershipRef);
  ASSERT_TRUE(controller->takeQueuedReference(next));
  EXPECT_EQ(next.id, a);
}

// A worker of a multi-threaded load captures every owner reference its record reports, however
// the target's stub looks at that moment: another worker may be reading the target, its stub
// then without the object it will hold. Reported again on the main thread once the workers are
// done, the references to live objects are queued and those to erased objects are not.
TEST_F(FilerController, AWorkersOwnerReferencesAreCapturedWhateverTheirTargetLooksLike) {
  const KvDbObjectId live = addObject();
  const KvDbObjectId beingRead = addObject();
  const KvDbObjectId erased = addObject();
  erased.stub()->setFlags(KvDbStubFlags::kErased);
  // What a worker leaves in the stub of the record it reads while it puts the object back.
  const KvSmartPtr<KvDbObject> heldByWorker = beingRead.open();
  ASSERT_TRUE(heldByWorker);
  beingRead.stub()->releaseObject();
  ASSERT_TRUE(beingRead.objectErased()) << "a stub without its object looks erased";

  controller->setDeferIds(true);
  std::vector<KvDbTypedId> captured;
  KvDbFilerController::captureDeferredReferences(&captured);
  for (const KvDbObjectId& id : {live, beingRead, erased})
    controller->addReference(id, KvDb::kSoftOwnershipRef);
  KvDbFilerController::captureDeferredReferences(nullptr);
  std::vector<KvDbObjectId> capturedIds;
  for (const KvDbTypedId& reference : captured)
    capturedIds.push_back(reference.id);
  EXPECT_EQ(capturedIds, (std::vector<KvDbObjectId>{live, beingRead, erased}));
  for (const KvDbObjectId& id : {live, beingRead, erased})
    EXPECT_FALSE(id.stub()->hasFlag(KvDbFilingMarks::kQueued)) << "captured, not marked";

  // The worker is done with its record; the main thread reports the captured references.
  beingRead.stub()->setObject(heldByWorker.get());
  controller->setDeferIds(false);
  for (const KvDbTypedId& reference : captured)
    controller->addReference(reference.id, reference.kind);
  std::vector<KvDbObjectId> queued;
  KvDbTypedId next;
  while (controller->takeQueuedReference(next))
    queued.push_back(next.id);
  EXPECT_EQ(queued, (std::vector<KvDbObjectId>{live, beingRead}));
}

// A walk takes references while the objects it files queue more: the queue hands them out oldest
// first across both, and lists only those not taken yet.
TEST_F(FilerController, ReferencesQueuedWhileOthersAreTakenComeOutInOrder) {
  std::vector<KvDbObjectId> ids;
  for (int i = 0; i < 300; ++i)
    ids.push_back(addObject());
  std::vector<KvDbObjectId> taken;
  KvDbTypedId next;
  size_t queued = 0;
  // Three in, one out, then the rest out: the queue holds up to 200 at once.
  while (queued < ids.size()) {
    for (int k = 0; k < 3 && queued < ids.size(); ++k)
      controller->addReference(ids[queued++], KvDb::kHardOwnershipRef);
    ASSERT_TRUE(controller->takeQueuedReference(next));
    taken.push_back(next.id);
    ASSERT_EQ(controller->queuedReferences().size(), queued - taken.size());
    EXPECT_EQ(controller->queuedReferences().front().id, ids[taken.size()]);
  }
  while (controller->takeQueuedReference(next))
    taken.push_back(next.id);
  EXPECT_EQ(taken, ids);
  EXPECT_TRUE(controller->queuedReferences().empty());
  EXPECT_FALSE(controller->takeQueuedReference(next));
}

// A block's entity list queues all its entities at once, when the drawing holds the most memory:
// references of one kind to stubs made one after another take two words together, and every
// reference still comes out as it went in, whatever breaks a run (another kind, a gap, a reference
// from elsewhere).
TEST_F(FilerController, ARunOfReferencesToStubsSideBySideTakesTwoWords) {
  std::vector<KvDbObjectId> ids;
  for (int i = 0; i < 300; ++i)
    ids.push_back(addObject());
  // Each stretch: first id, count, kind. The gaps at 100 and 250 and the kinds break runs.
  struct Stretch {
    int first;
    int count;
    KvDb::ReferenceKind kind;
  };
  const Stretch stretches[] = {
      {0, 1, KvDb::kHardOwnershipRef},    {1, 99, KvDb::kHardOwnershipRef},
      {101, 1, KvDb::kSoftOwnershipRef},  {102, 98, KvDb::kSoftOwnershipRef},
      {200, 50, KvDb::kHardOwnershipRef}, {251, 2, KvDb::kSoftOwnershipRef},
      {253, 1, KvDb::kHardOwnershipRef},  {254, 46, KvDb::kHardOwnershipRef},
  };
  std::vector<std::pair<KvDbObjectId, KvDb::ReferenceKind>> expected;
  for (const Stretch& stretch : stretches)
    for (int i = stretch.first; i < stretch.first + stretch.count; ++i) {
      controller->addReference(ids[i], stretch.kind);
      expected.emplace_back(ids[i], stretch.kind);
    }
  const KvDbReferenceQueue& queue = controller->queuedReferences();
  ASSERT_EQ(queue.size(), expected.size());
  // Runs: 0-99 hard, 101-199 soft, 200-249 hard, 251-252 soft, 253-299 hard.
  EXPECT_EQ(queue.words(), 10u);
  std::vector<std::pair<KvDbObjectId, KvDb::ReferenceKind>> walked;
  for (const KvDbTypedId& reference : queue)
    walked.emplace_back(reference.id, reference.kind);
  EXPECT_EQ(walked, expected);
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(queue[i].id, expected[i].first) << i;
    EXPECT_EQ(queue[i].kind, expected[i].second) << i;
  }
  std::vector<std::pair<KvDbObjectId, KvDb::ReferenceKind>> taken;
  KvDbTypedId next;
  // The run at the front names the references ahead as indexing does, as far as it reaches and
  // no further; a front that is a reference alone is no run.
  size_t frontRuns = 0, frontSingles = 0, misnamed = 0;
  while (!queue.empty()) {
    EXPECT_EQ(queue.front().id, expected[taken.size()].first);
    const KvDbReferenceQueue::FrontRun run = queue.frontRun();
    if (run.reaches(0)) {
      ++frontRuns;
      for (size_t i = 0; i <= run.following; ++i)
        if (i >= queue.size() || run.stub(i) != queue[i].id.stub() ||
            queue[i].kind != queue.front().kind)
          ++misnamed;
      const size_t past = taken.size() + run.following + 1;
      if (past < expected.size() && expected[past].first.stub() == run.stub(run.following + 1) &&
          expected[past].second == queue.front().kind)
        ++misnamed;  // the next one would have joined the run
      EXPECT_FALSE(run.reaches(run.following + 1));
    } else {
      ++frontSingles;
    }
    ASSERT_TRUE(controller->takeQueuedReference(next));
    taken.emplace_back(next.id, next.kind);
    ASSERT_EQ(queue.size(), expected.size() - taken.size());
  }
  EXPECT_EQ(taken, expected);
  EXPECT_EQ(queue.words(), 0u);
  EXPECT_EQ(misnamed, 0u);
  // Each of the five runs is at the front until its last reference stands alone.
  EXPECT_EQ(frontSingles, 5u);
  EXPECT_EQ(frontRuns, expected.size() - 5);
}

TEST_F(FilerController, FilersReachDatabaseAndAuditInfoThroughTheController) {
  KvDbAuditInfo audit;
  controller->setAuditInfo(&audit);
  EXPECT_EQ(database->filerController(), controller.get());
  KvSmartPtr<KvDbFiler> filer(new KvRxObjectImpl<PlainFiler>(), kvAdopt);
  EXPECT_EQ(filer->auditInfo(), nullptr);
  filer->setController(controller.get());
  EXPECT_EQ(filer->database(), database.get());
  EXPECT_EQ(filer->auditInfo(), &audit);
  // The database that goes first leaves its controller without a dangling link.
  KvSmartPtr<TestController> survivor = controller;
  controller = nullptr;
  database = nullptr;
  EXPECT_EQ(survivor->database(), nullptr);
}

TEST_F(FilerController, SavingTakesTheDatabaseVersionAndReportsProgress) {
  addObject();
  const KvDbObjectId marked = addObject();
  marked.stub()->setFlags(KvDbFilingMarks::kQueued);
  controller->setStream(nullptr);
  controller->startSave(database.get());
  int32_t maintenance = 0;
  const KvDb::DwgVersion fileVersion = database->fileVersion(&maintenance);
  EXPECT_EQ(controller->version(&maintenance), fileVersion);
  EXPECT_FALSE(marked.stub()->hasFlag(KvDbFilingMarks::kQueued));
  controller->finishSave();
  controller->stopProgress();
  ASSERT_EQ(host.meter.log.size(), 4u);
  EXPECT_EQ(host.meter.log[1], "limit 2");
  EXPECT_EQ(host.meter.log[2], "stop");
  EXPECT_EQ(host.meter.log[3], "released");
  EXPECT_EQ(controller->progressMeter(), nullptr);
}

TEST_F(FilerController, BaseOperationsThatOnlyLoadersProvide) {
  EXPECT_EQ(errorRaisedBy([&] { controller->restoreProxy(nullptr); }), eNotImplementedYet);
  EXPECT_EQ(controller->loadObjectOnThread(KvDbObjectId(), 0, 0), eUnsupportedMethod);
  EXPECT_TRUE(controller->supportsPartialLoad());
  EXPECT_EQ(controller->asDxfLoader(), nullptr);
  KvSmartPtr<KvDbDatabase> header = database;
  controller->readHeaderOnly(header, &host);
  EXPECT_EQ(header.get(), nullptr);
  // The stream is held while set and let go when replaced.
  KvSmartPtr<KvStreamBuf> stream(KvMemoryStream::createNew(4096));
  const int32_t held = stream->referenceCount();
  controller->setStreamAndPreview(stream.get(), nullptr);
  EXPECT_EQ(controller->stream(), stream.get());
  EXPECT_EQ(stream->referenceCount(), held + 1);
  controller->setStream(nullptr);
  EXPECT_EQ(stream->referenceCount(), held);
}

TEST(KvDbAppInfo, TheRecordMadeForASave) {
  const KvDbAppInfo named = KvDbAppInfo::forSave(KvString(u"Quillmark"), KvString(u"Acme"));
  EXPECT_EQ(named.classVersion, 2);
  EXPECT_EQ(named.listName, KvString(u"AppInfoDataList"));
  EXPECT_EQ(named.listVersion, 3);
  EXPECT_EQ(named.kitVersion, KvString(u"Vorlan(R) 22.12.0.0"));
  EXPECT_EQ(named.comment,
            KvString(u"This file was last saved by an Kestrel Vector Guild (KVG) application or "
                     u"an KVG licensed application."));
  EXPECT_EQ(named.productInformation,
            KvString(u"<ProductInformation name =\"Quillmark\" CompanyName = \"Acme\" "
                     u"build_version=\"0.0\" registry_version=\"22.12\" install_id_string=\"KVG\" "
                     u"registry_localeID=\"1033\"/>"));
  for (uint8_t b : named.kitChecksum)
    EXPECT_EQ(b, 0);
  const KvDbAppInfo library = KvDbAppInfo::forSave(KvString(), KvString());
  EXPECT_NE(library.productInformation.indexOf(u"name =\"KVG SDK\" CompanyName = \"Kestrel Vector "
                                               u"Guild\""),
            -1);
}

}  // namespace

}  // namespace kvdbfilercontrollertest

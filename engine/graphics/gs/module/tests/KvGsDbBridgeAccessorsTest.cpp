// The database operations the graphics system reaches through its bridge, against recording
// extensions registered under the database's extension class names: the database of a stored
// drawable, the host services, the layout's block test and the block-reference test; and every
// one of them without a database module.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "KvFakeSystemServices.h"
#include "KvGiClasses.h"
#include "KvGiDrawable.h"
#include "KvGiModule.h"
#include "KvGiModuleClasses.h"
#include "KvGsDbBridgeAccessors.h"
#include "KvGsDbBridgeInterfaces.h"
#include "KvGsModule.h"
#include "KvGsTraitsClasses.h"
#include "KvGsWorldDrawRegen.h"
#include "KvRxClass.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvString.h"

namespace kvgsdbbridgeaccessorstest {

namespace {

const KvRxStaticModuleRecord kBridgeTestModules[] = {{kKvGiModuleName, &kvgiModuleEntry},
                                                     {kKvGsModuleName, &kvgsCreateGsModuleObject},
                                                     {nullptr, nullptr}};

KvDbStub* bridgeStub(uintptr_t address) { return reinterpret_cast<KvDbStub*>(address); }

// Every call an extension takes, as "operation(argument)".
std::vector<std::string> gCalls;
std::string bridgeName(const void* p) { return std::to_string(reinterpret_cast<uintptr_t>(p)); }

// An object of a class the test registers.
class BridgeObject : public KvStaticRxObject<KvRxObject> {
 public:
  KvRxClass* cls = nullptr;
  KvRxClass* dynamicClass() const override { return cls; }
};

class BridgeDrawable : public KvStaticRxObject<KvGiDrawable> {
 public:
  KvRxClass* cls = nullptr;
  KvDbStub* id = nullptr;
  KvRxObject* database = nullptr;
  KvRxClass* dynamicClass() const override { return cls; }
  bool isStored() const override { return id != nullptr; }
  KvGiObjectId storedId() const override { return id; }
  KvRxObject* storedDatabase() const override { return database; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0; }
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

class RecordingDatabasePE : public KvStaticRxObject<KvRxObject>, public KvGsDbDatabaseBridge {
 public:
  KvRxObject* services = nullptr;
  KvRxObject* hostServicesOf(const KvRxObject* database) const override {
    gCalls.push_back("hostServicesOf(" + bridgeName(database) + ")");
    return services;
  }
};

class RecordingLayoutPE : public KvStaticRxObject<KvRxObject>, public KvGsDbLayoutBridge {
 public:
  KvDbStub* block = nullptr;
  KvDbStub* layoutBlockStub(const KvRxObject* layout) const override {
    gCalls.push_back("layoutBlockStub(" + bridgeName(layout) + ")");
    return block;
  }
};

class RecordingBlockRefPE : public KvStaticRxObject<KvRxObject>, public KvGsDbBlockRefBridge {
 public:
  bool accepts = false;
  bool multiple = false;
  bool trueQuery(const KvRxObject* object) const override {
    gCalls.push_back("trueQuery(" + bridgeName(object) + ")");
    return accepts;
  }
  bool isMInsert(const KvRxObject* object) const override {
    gCalls.push_back("isMInsert(" + bridgeName(object) + ")");
    return multiple;
  }
};

class GsDbBridgeAccessors : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    kvrxSetStaticModuleTable(kBridgeTestModules);
    ASSERT_TRUE(kvrxStartRuntime(&system_));
    gCalls.clear();
    objectClass_ = add(u"KvGsBridgeTestObject");
    database_.cls = objectClass_;
    drawable_.cls = objectClass_;
    drawable_.id = bridgeStub(0x9100);
    drawable_.database = &database_;
  }
  void TearDown() override {
    while (kvgsGsModule())
      kvgsReleaseGsModule();
    for (auto it = classes_.rbegin(); it != classes_.rend(); ++it) {
      objectClass_->removeExtension(*it);
      kvrxUnregisterClass(*it);
    }
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }

  KvRxClass* add(const char16_t* name) {
    KvRxClassDescription d;
    d.name = KvString(name);
    d.parent = KvRxObject::staticClass();
    KvRxClass* c = kvrxRegisterClass(d);
    classes_.push_back(c);
    return c;
  }
  // The database's three extension classes, each with its recording extension on the test's
  // object class.
  void registerDatabaseExtensions() {
    objectClass_->addExtension(add(u"KvDbBaseDatabasePE"), &databasePE_);
    objectClass_->addExtension(add(u"KvDbBaseLayoutPE"), &layoutPE_);
    objectClass_->addExtension(add(u"KvDbBaseBlockRefPE"), &blockRefPE_);
  }

  KvFakeSystemServices system_;
  std::vector<KvRxClass*> classes_;
  KvRxClass* objectClass_ = nullptr;
  BridgeObject database_;
  BridgeDrawable drawable_;
  BridgeObject services_;
  RecordingDatabasePE databasePE_;
  RecordingLayoutPE layoutPE_;
  RecordingBlockRefPE blockRefPE_;
  BridgeObject plainDatabasePE_, plainLayoutPE_, plainBlockRefPE_;
};

TEST_F(GsDbBridgeAccessors, WithoutADatabaseModuleEveryAccessorAnswersNothing) {
  kvgsAcquireGsModule();
  EXPECT_FALSE(kvgsDbBridge()[0].resolved);
  EXPECT_FALSE(kvgsDatabasePE(&database_));
  KvRxObject* owner = &services_;
  EXPECT_FALSE(kvgsDatabasePEOfDrawable(&drawable_, &owner));
  // The drawable's database is still told: only its extension is missing.
  EXPECT_EQ(owner, &database_);
  EXPECT_EQ(kvgsDatabaseService(&database_), nullptr);
  EXPECT_FALSE(kvgsLayoutIdDiffers(&drawable_));
  uint8_t flag = 7;
  EXPECT_FALSE(kvgsBlockRefTestFlag(&drawable_, &flag));
  EXPECT_EQ(flag, 7);
  EXPECT_FALSE(kvgsDrawableHasDatabasePE(&drawable_));
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(GsDbBridgeAccessors, DatabaseExtensionOfAStoredDrawableAndTheHostServices) {
  registerDatabaseExtensions();
  databasePE_.services = &services_;
  kvgsAcquireGsModule();
  ASSERT_TRUE(kvgsDbBridge()[0].resolved);

  KvRxObject* owner = nullptr;
  EXPECT_EQ(kvgsDatabasePEOfDrawable(&drawable_, &owner).get(), &databasePE_);
  EXPECT_EQ(owner, &database_);
  EXPECT_EQ(kvgsDatabasePEOfDrawable(&drawable_, nullptr).get(), &databasePE_);
  EXPECT_TRUE(kvgsDrawableHasDatabasePE(&drawable_));
  EXPECT_EQ(kvgsDatabaseDependenceQuery(), &kvgsDrawableHasDatabasePE)
      << "the module decides nodes' database dependence by it";

  // Not stored: no database, whatever the drawable would name.
  drawable_.id = nullptr;
  owner = &services_;
  EXPECT_FALSE(kvgsDatabasePEOfDrawable(&drawable_, &owner));
  EXPECT_EQ(owner, nullptr);
  EXPECT_FALSE(kvgsDrawableHasDatabasePE(&drawable_));
  owner = &services_;
  EXPECT_FALSE(kvgsDatabasePEOfDrawable(nullptr, &owner));
  EXPECT_EQ(owner, nullptr);
  EXPECT_TRUE(gCalls.empty()) << "finding the extension calls none of its operations";

  EXPECT_EQ(kvgsDatabaseService(&database_), &services_);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"hostServicesOf(" + bridgeName(&database_) + ")"}));
  gCalls.clear();
  EXPECT_EQ(kvgsDatabaseService(nullptr), nullptr);
  BridgeObject stranger;
  stranger.cls = KvRxObject::staticClass();
  EXPECT_EQ(kvgsDatabaseService(&stranger), nullptr);
  EXPECT_TRUE(gCalls.empty());

  kvgsReleaseGsModule();
  EXPECT_EQ(kvgsDatabaseService(&database_), nullptr) << "the bridge goes with the module";
  EXPECT_EQ(kvgsDatabaseDependenceQuery(), nullptr);
}

TEST_F(GsDbBridgeAccessors, LayoutIdDiffersWhenTheLayoutsBlockIsAnotherObject) {
  registerDatabaseExtensions();
  kvgsAcquireGsModule();
  struct Case {
    const char* what;
    uintptr_t block;
    uintptr_t id;
    bool differs;
  } const cases[] = {
      {"the block is the drawable", 0x9100, 0x9100, false},
      {"another block", 0x9200, 0x9100, true},
      {"no block", 0, 0x9100, true},
      {"neither", 0, 0, false},
  };
  for (const Case& c : cases) {
    gCalls.clear();
    layoutPE_.block = bridgeStub(c.block);
    drawable_.id = bridgeStub(c.id);
    EXPECT_EQ(kvgsLayoutIdDiffers(&drawable_), c.differs) << c.what;
    EXPECT_EQ(gCalls, (std::vector<std::string>{"layoutBlockStub(" + bridgeName(&drawable_) + ")"}))
        << c.what;
  }
  EXPECT_FALSE(kvgsLayoutIdDiffers(nullptr));
}

TEST_F(GsDbBridgeAccessors, BlockRefTestFlagAsksTheTestThenTheMultipleInsert) {
  registerDatabaseExtensions();
  kvgsAcquireGsModule();
  const std::string arg = "(" + bridgeName(&drawable_) + ")";
  struct Case {
    bool accepts;
    bool multiple;
    bool withFlag;
    bool answer;
    uint8_t flag;
    std::vector<std::string> calls;
  } const cases[] = {
      {false, true, true, false, 7, {"trueQuery" + arg}},
      {true, false, true, true, 0, {"trueQuery" + arg, "isMInsert" + arg}},
      {true, true, true, true, 1, {"trueQuery" + arg, "isMInsert" + arg}},
      {true, true, false, true, 7, {"trueQuery" + arg}},
  };
  for (const Case& c : cases) {
    gCalls.clear();
    blockRefPE_.accepts = c.accepts;
    blockRefPE_.multiple = c.multiple;
    uint8_t flag = 7;
    EXPECT_EQ(kvgsBlockRefTestFlag(&drawable_, c.withFlag ? &flag : nullptr), c.answer);
    EXPECT_EQ(flag, c.flag);
    EXPECT_EQ(gCalls, c.calls);
  }
  EXPECT_FALSE(kvgsBlockRefTestFlag(nullptr, nullptr));
}

TEST_F(GsDbBridgeAccessors, ExtensionsThatDoNotOfferTheBridgeAnswerNothing) {
  // Objects under the right names that implement none of the operations.
  objectClass_->addExtension(add(u"KvDbBaseDatabasePE"), &plainDatabasePE_);
  objectClass_->addExtension(add(u"KvDbBaseLayoutPE"), &plainLayoutPE_);
  objectClass_->addExtension(add(u"KvDbBaseBlockRefPE"), &plainBlockRefPE_);
  kvgsAcquireGsModule();
  EXPECT_EQ(kvgsDatabasePE(&database_).get(), &plainDatabasePE_);
  EXPECT_EQ(kvgsDatabaseService(&database_), nullptr);
  EXPECT_FALSE(kvgsLayoutIdDiffers(&drawable_));
  uint8_t flag = 7;
  EXPECT_FALSE(kvgsBlockRefTestFlag(&drawable_, &flag));
  EXPECT_EQ(flag, 7);
}

}  // namespace

}  // namespace kvgsdbbridgeaccessorstest

// The regeneration thread settings of a device when its drawing context has a database: the
// host services of that database, reached through the graphics system's database bridge, decide
// unless the device's own multithreading is on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvCommonDeviceProps.h"
#include "KvFakeSystemServices.h"
#include "KvGiClasses.h"
#include "KvGiModule.h"
#include "KvGsDbBridgeInterfaces.h"
#include "KvGsModule.h"
#include "KvRxClass.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvString.h"

namespace kvcommondevicepropsregentest {

namespace {

const KvRxStaticModuleRecord kRegenTestModules[] = {{kKvGiModuleName, &kvgiModuleEntry},
                                                    {kKvGsModuleName, &kvgsCreateGsModuleObject},
                                                    {nullptr, nullptr}};

class ClassedObject : public KvStaticRxObject<KvRxObject> {
 public:
  KvRxClass* cls = nullptr;
  KvRxClass* dynamicClass() const override { return cls; }
};

// Host services with fixed settings, recording the thread counts asked for.
class SettingsHost : public KvStaticRxObject<KvRxObject>, public KvGsDbHostServicesBridge {
 public:
  int16_t mtMode = 0;
  int32_t countOfKind[3] = {0, 0, 0};
  mutable std::vector<int32_t> kindsAsked;
  int16_t fetchMtMode() const override { return mtMode; }
  int32_t threadCount(int32_t useKind) override {
    kindsAsked.push_back(useKind);
    return useKind >= 0 && useKind < 3 ? countOfKind[useKind] : -1;
  }
};

class DatabasePE : public KvStaticRxObject<KvRxObject>, public KvGsDbDatabaseBridge {
 public:
  KvRxObject* services = nullptr;
  KvRxObject* hostServicesOf(const KvRxObject*) const override { return services; }
};

class Device : public KvCommonDeviceProps {};

class RegenSettings : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    kvrxSetStaticModuleTable(kRegenTestModules);
    ASSERT_TRUE(kvrxStartRuntime(&system_));
    KvRxClassDescription d;
    d.name = KvString(u"KvRegenTestDatabase");
    d.parent = KvRxObject::staticClass();
    databaseClass_ = kvrxRegisterClass(d);
    d.name = KvString(u"KvDbBaseDatabasePE");
    peClass_ = kvrxRegisterClass(d);
    databaseClass_->addExtension(peClass_, &pe_);
    database_.cls = databaseClass_;
    kvgsAcquireGsModule();
  }
  void TearDown() override {
    while (kvgsGsModule())
      kvgsReleaseGsModule();
    databaseClass_->removeExtension(peClass_);
    kvrxUnregisterClass(peClass_);
    kvrxUnregisterClass(databaseClass_);
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }

  KvFakeSystemServices system_;
  KvRxClass* databaseClass_ = nullptr;
  KvRxClass* peClass_ = nullptr;
  DatabasePE pe_;
  ClassedObject database_;
};

}  // namespace

TEST_F(RegenSettings, TheHostDecidesUnlessTheDeviceRunsMultithreaded) {
  const struct {
    bool multithread;
    uint16_t maximum;
    int16_t mtMode;
    int32_t regenCount;
    bool expectedMultithreaded;
    uint32_t expectedCount;
    bool hostAsked;
  } cases[] = {
      {false, 4, 0x2, 6, true, 6, true},  {false, 4, 0x3, 2, true, 2, true},
      {false, 4, 0x1, 1, false, 1, true}, {false, 4, 0x0, 1, false, 1, true},
      {false, 4, 0x2, 0, true, 1, true},  {true, 9, 0x0, 6, true, 9, false},
      {true, 0, 0x2, 6, true, 0, false},
  };
  for (const auto& c : cases) {
    SettingsHost host;
    host.mtMode = c.mtMode;
    host.countOfKind[1] = 77;
    host.countOfKind[2] = c.regenCount;
    pe_.services = &host;
    KvSmartPtr<Device> device = KvRxObjectImpl<Device>::createObject();
    device->setMultithreadEnabled(c.multithread);
    device->setMaxRegenThreads(c.maximum);
    EXPECT_EQ(device->regenMultithreaded(&database_), c.expectedMultithreaded) << c.mtMode;
    EXPECT_EQ(device->regenThreadCount(&database_), c.expectedCount) << c.regenCount;
    EXPECT_EQ(host.kindsAsked, c.hostAsked ? std::vector<int32_t>{2} : std::vector<int32_t>{});
  }
}

TEST_F(RegenSettings, WithoutTheExtensionOrTheHostsSettingsOneThread) {
  SettingsHost host;
  host.mtMode = 0x2;
  host.countOfKind[2] = 5;
  ClassedObject plainHost;
  plainHost.cls = KvRxObject::staticClass();
  ClassedObject stranger;
  stranger.cls = KvRxObject::staticClass();
  KvSmartPtr<Device> device = KvRxObjectImpl<Device>::createObject();
  const struct {
    const char* what;
    KvRxObject* database;
    KvRxObject* services;
  } cases[] = {{"no database", nullptr, &host},
               {"a database of no extension", &stranger, &host},
               {"host services that give no settings", &database_, &plainHost},
               {"no host services", &database_, nullptr}};
  for (const auto& c : cases) {
    pe_.services = c.services;
    EXPECT_FALSE(device->regenMultithreaded(c.database)) << c.what;
    EXPECT_EQ(device->regenThreadCount(c.database), 1u) << c.what;
  }
  EXPECT_TRUE(host.kindsAsked.empty());
  // And with the graphics system gone, its bridge answers nothing either.
  pe_.services = &host;
  EXPECT_TRUE(device->regenMultithreaded(&database_));
  kvgsReleaseGsModule();
  EXPECT_FALSE(device->regenMultithreaded(&database_));
  EXPECT_EQ(device->regenThreadCount(&database_), 1u);
}

}  // namespace kvcommondevicepropsregentest

// Proxies turned back into objects of their class once the class is registered.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntitiesModule.h"
#include "KvDbEntity.h"
#include "KvDbFilerController.h"
#include "KvDbHostAppServices.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbProxyObject.h"
#include "KvFakeSystemServices.h"
#include "KvProxyClass.h"
#include "KvProxyDxfFiler.h"
#include "KvProxyStuff.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"
#include "KvTestSupport.h"

namespace {

class QuietEntities : public KvDbEntitiesModule {
 public:
  void onLoad() override {}
  void onUnload() override {}
  void auditDatabase(KvDbDatabase*, KvDbAuditInfo*) override {}
  std::unique_ptr<KvAuditInfo> newAuditInfo() override { return std::make_unique<KvAuditInfo>(); }
  void ensureCurrentMLeaderStyle(KvDbDatabase*, KvDbAuditInfo*) override {}
};

constexpr KvRxStaticModuleRecord kModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kvdbIOModuleName, kvdbIOModuleEntry},
    {kvdbEntitiesModuleName, KvRxStaticModule<QuietEntities>::entry},
    {nullptr, nullptr},
};

const KvChar kMarker[] = u"AcDbRestoreProbe";

// The class a proxy stands for: a marker and one value, which must not be negative.
class RestoreProbe : public KvDbObject {
 public:
  RestoreProbe() : KvDbObject(new KvDbObjectImpl()) {}
  static KvRxObjectPtr construct() {
    return KvRxObjectPtr(KvSmartPtr<RestoreProbe>(new RestoreProbe(), kvAdopt).get());
  }
  KvRxClass* dynamicClass() const override { return probeClass; }
  KvResult readDxfFields(KvDbDxfFiler& filer) override {
    const KvResult common = KvDbObject::readDxfFields(filer);
    if (common != eOk) return common;
    if (!filer.atSubclassMarker(KvString(kMarker))) return eBadDxfSequence;
    if (filer.nextGroupCode() != 90) return eBadDxfSequence;
    value = filer.readInt32();
    return value < 0 ? eInvalidInput : eOk;
  }
  int32_t value = 0;
  static inline KvRxClass* probeClass = nullptr;
};

class WarningHost : public KvTestHostAppServices {
 public:
  void reportWarningTextInGroup(const char*, const KvString& text) override {
    warnings.push_back(text.toAnsi());
  }
  std::vector<std::string> warnings;
};

class RecordingAudit : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString& name, const KvString& value, const KvString& validation,
                      const KvString& defaultValue) override {
    lines.push_back(std::string(name.toAnsi()) + "|" + value.toAnsi() + "|" + validation.toAnsi() +
                    "|" + defaultValue.toAnsi());
  }
  std::vector<std::string> lines;
};

class QuietController : public KvDbFilerController {
 public:
  void loadObjectAt(int64_t) override {}
};

class ProxyRestore : public ::testing::Test {
 protected:
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbCoreModuleName)).get(), nullptr);
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbIOModuleName)).get(), nullptr);
    KvRxClassDescription d;
    d.name = KvString(kMarker);
    d.parent = KvDbObject::staticClass();
    d.constructor = &RestoreProbe::construct;
    RestoreProbe::probeClass = kvrxRegisterClass(d);
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    database->databaseImpl()->hostServices_ = &host;
  }
  void TearDown() override {
    database = nullptr;
    kvrxUnregisterClass(RestoreProbe::probeClass);
    RestoreProbe::probeClass = nullptr;
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  // A resident proxy object standing for the class, whose stored items carry the value.
  KvDbObjectId addProxy(KvRxClass* original, int32_t value,
                        KvDb::DwgVersion format = KvDb::kDwgAC1015) {
    const KvSmartPtr<KvDbProxyObject> proxy = KvDbProxyObject::createInstance();
    KvProxyStuff& data = proxy->proxyData();
    data.setOriginalClass(original);
    data.setFormatVersion(format, 0);
    KvStaticRxObject<KvProxy2OrigDxfFiler> writer;
    writer.openForWrite(database.get(), data);
    writer.writeSubclassMarker(KvString(kMarker));
    writer.writeInt32(90, value);
    writer.finish();
    data.setDataIsDxf(true);
    return database->addObject(proxy.get(), owner);
  }
  KvResult restore(KvDbObjectId id, KvDbFilerController* controller = nullptr) {
    return kvdbRestoreFromProxy(id.openOrThrow(KvDb::openForWriting).get(), controller);
  }
  static bool isProxy(KvDbObjectId id) {
    return KvDbProxyObject::cast(id.openOrThrow().get()) != nullptr;
  }

  KvFakeSystemServices services;
  WarningHost host;
  KvSmartPtr<KvDbDatabase> database;
  KvDbObjectId owner;
};

TEST_F(ProxyRestore, AProxyOfARegisteredClassBecomesThatObjectInItsPlace) {
  owner = database->addObject(KvDbDictionary::createInstance().get());
  const KvDbObjectId id = addProxy(RestoreProbe::probeClass, 42);
  const KvDbObjectId watcher = database->addObject(KvDbDictionary::createInstance().get());
  KvDbObjectId extension;
  {
    KvDbObjectPtr proxy = id.openOrThrow(KvDb::openForWriting);
    proxy->attachPersistentReactor(watcher);
    proxy->ensureExtensionDictionary();
    extension = proxy->extensionDictionaryId();
  }
  EXPECT_EQ(restore(id), eOk);
  const KvDbObjectPtr object = id.openOrThrow();
  const RestoreProbe* restored = dynamic_cast<const RestoreProbe*>(object.get());
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->value, 42);
  EXPECT_EQ(object->ownerObjectId(), owner);
  EXPECT_TRUE(object->hasPersistentReactor(watcher));
  EXPECT_EQ(object->extensionDictionaryId(), extension);
  EXPECT_TRUE(host.warnings.empty());
}

TEST_F(ProxyRestore, ProxiesThatCannotBeRestoredStayProxies) {
  const KvSmartPtr<KvRxClass> unknown(KvProxyClass::createInstance().get());
  struct Case {
    const char* what;
    KvRxClass* original;
    KvDb::DwgVersion format;
  };
  const Case cases[] = {
      {"class known only to the drawing", unknown.get(), KvDb::kDwgAC1015},
      {"data of a newer format", RestoreProbe::probeClass, KvDb::DwgVersion(34)},
      {"an entity class for an object proxy", KvDbEntity::staticClass(), KvDb::kDwgAC1015},
  };
  for (const Case& c : cases) {
    const KvDbObjectId id = addProxy(c.original, 7, c.format);
    EXPECT_EQ(restore(id), eOk) << c.what;
    EXPECT_TRUE(isProxy(id)) << c.what;
  }
  EXPECT_TRUE(host.warnings.empty());
}

TEST_F(ProxyRestore, AFailedRestorationKeepsACustomClassAsAProxyAndSaysSo) {
  const KvDbObjectId id = addProxy(RestoreProbe::probeClass, -1);
  EXPECT_EQ(restore(id), eOk);
  EXPECT_TRUE(isProxy(id));
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_EQ(host.warnings[0], "Can't restore AcDbRestoreProbe from Proxy");

  RecordingAudit audit;
  audit.setFixErrors(true);
  const KvSmartPtr<QuietController> controller(new KvRxObjectImpl<QuietController>(), kvAdopt);
  controller->setAuditInfo(&audit);
  EXPECT_EQ(restore(id, controller.get()), eOk);
  EXPECT_TRUE(isProxy(id));
  ASSERT_EQ(audit.lines.size(), 1u);
  EXPECT_NE(audit.lines[0].find("Can't restore AcDbRestoreProbe from Proxy|Invalid|Skip"),
            std::string::npos)
      << audit.lines[0];
  EXPECT_EQ(audit.numErrors(), 1);
}

}  // namespace

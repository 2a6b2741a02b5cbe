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
#include "KvDbEntity.h"
#include "KvDbFilerController.h"
#include "KvDbHostAppServices.h"
#include "KvDbIOModule.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbIOTestRuntime.h"
#include "KvDbProxyObject.h"
#include "KvDbProxyForSave.h"
#include "KvDbProxyWrapperClasses.h"
#include "KvProxyClass.h"
#include "KvProxyDxfFiler.h"
#include "KvProxyStuff.h"
#include "KvResBuf.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestSupport.h"

namespace kvdbproxyrestoretest {

namespace {

using KvDb::DwgVersion;

const KvChar kMarker[] = u"AcDbRestoreProbe";
const KvChar kText[] = u"Ma\u00df 1:8";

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
  void writeDwgFields(KvDbDwgFiler& filer) const override {
    KvDbObject::writeDwgFields(filer);
    filer.writeInt32(value);
    filer.writeString(text);
    filer.writeHardPointerRef(target);
  }
  void readDwgFields(KvDbDwgFiler& filer) override {
    KvDbObject::readDwgFields(filer);
    value = filer.readInt32();
    text = filer.readString();
    filer.readHardPointerRef(target);
  }
  int32_t value = 0;
  KvString text;
  KvDbObjectId target;
  static inline KvRxClass* probeClass = nullptr;
};

class QuietController : public KvDbFilerController {
 public:
  void loadObjectAt(int64_t) override {}
};

// A loader's restoration, as the DWG loaders have it.
class RestoringController : public QuietController {
 public:
  KvResult restoreProxy(KvDbObject* proxy) override { return kvdbRestoreFromProxy(proxy, this); }
};

class ProxyRestore : public KvDbIOLoadedTest {
 protected:
  void SetUp() override {
    KvDbIOLoadedTest::SetUp();
    if (HasFatalFailure()) return;
    KvRxClassDescription d;
    d.name = KvString(kMarker);
    d.parent = KvDbObject::staticClass();
    d.constructor = &RestoreProbe::construct;
    RestoreProbe::probeClass = kvrxRegisterClass(d);
  }
  void TearDown() override {
    database = nullptr;
    kvrxUnregisterClass(RestoreProbe::probeClass);
    RestoreProbe::probeClass = nullptr;
    KvDbIOLoadedTest::TearDown();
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
  // A resident probe with two reactors, put in its place by the proxy a save to the version
  // makes of it.
  KvDbObjectId addProbeSavedAsProxy(DwgVersion version) {
    const KvSmartPtr<RestoreProbe> probe(new RestoreProbe(), kvAdopt);
    probe->value = 42;
    probe->text = KvString(kText);
    probe->target = owner;
    const KvDbObjectId id = database->addObject(probe.get(), owner);
    for (const KvDbObjectId& r : reactors)
      probe->attachPersistentReactor(r);
    const KvDbObjectPtr open = id.openOrThrow(KvDb::openForWriting);
    kvdbSaveAsProxy(open.get(), 1, version);
    return id;
  }
  KvResult restore(KvDbObjectId id, KvDbFilerController* controller = nullptr) {
    return kvdbRestoreFromProxy(id.openOrThrow(KvDb::openForWriting).get(), controller);
  }
  static bool isProxy(KvDbObjectId id) {
    return KvDbProxyObject::cast(id.openOrThrow().get()) != nullptr;
  }

  KvDbObjectId owner;
  std::vector<KvDbObjectId> reactors;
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
  const KvSmartPtr<KvProxyClass> unknown = KvProxyClass::createInstance();
  KvRxClassDescription d;
  d.name = KvString(u"KvTestNoModuleImplements");
  unknown->describe(d);
  struct Case {
    const char* what;
    KvRxClass* original;
    KvDb::DwgVersion format;
    bool wrapped;
  };
  const Case cases[] = {
      {"class known only as the drawing's description", unknown.get(), KvDb::kDwgAC1015, false},
      {"data of format 34", RestoreProbe::probeClass, KvDb::DwgVersion(34), false},
      {"data of a format far beyond", RestoreProbe::probeClass, KvDb::DwgVersion(200), false},
      {"an entity class for an object proxy", KvDbEntity::staticClass(), KvDb::kDwgAC1015, false},
      {"a wrapper class, which makes proxies itself", KvDbProxyObjectWrapper::staticClass(),
       KvDb::kDwgAC1015, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.original, nullptr);
    const KvDbObjectId id = addProxy(c.original, 7, c.format);
    EXPECT_EQ(restore(id), eOk);
    ASSERT_TRUE(isProxy(id));
    const KvSmartPtr<KvDbProxyObject> proxy = KvDbProxyObject::cast(id.openOrThrow().get());
    EXPECT_EQ(proxy->proxyData().originalClass(), c.original);
    EXPECT_EQ(proxy->proxyData().roundTripWrapped(), c.wrapped);
  }
  EXPECT_TRUE(host.warnings.empty());
}

TEST_F(ProxyRestore, AFailedRestorationDropsABuiltInClassAndKeepsACustomOne) {
  struct Case {
    const char* what;
    KvRxClass* original;
    const char* action;
    KvResult result;
  };
  const Case cases[] = {
      {"a custom class", RestoreProbe::probeClass, "Skip", eOk},
      {"a built-in class", KvDbDictionary::staticClass(), "Removed", eObjectToBeDeleted},
  };
  for (const bool fixing : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << (fixing ? ", fixing" : ""));
      // DWG data that ends before the class's own fields.
      const KvSmartPtr<KvDbProxyObject> made = KvDbProxyObject::createInstance();
      made->proxyData().setOriginalClass(c.original);
      made->proxyData().setFormatVersion(KvDb::kDwgAC1015, 0);
      made->proxyData().setDataIsDxf(false);
      const KvDbObjectId id = database->addObject(made.get(), owner);
      KvDbRecordingAudit audit;
      audit.setFixErrors(fixing);
      const KvSmartPtr<RestoringController> loader(new KvRxObjectImpl<RestoringController>(),
                                                   kvAdopt);
      loader->setAuditInfo(&audit);
      const KvString name = c.original->className();
      EXPECT_EQ(restore(id, loader.get()), c.result);
      ASSERT_EQ(audit.errors.size(), 1u);
      EXPECT_NE(audit.errors[0].find(std::string("Can't restore ") + name.toAnsi() + " from Proxy|Invalid|" +
                                    c.action),
                std::string::npos)
          << audit.errors[0];
      EXPECT_EQ(audit.numErrors(), 1);
      EXPECT_EQ(audit.numFixes(), fixing ? 1 : 0);
      if (c.result == eOk) {
        EXPECT_TRUE(isProxy(id));
      } else {
        // The id counts as erased and opens no object any more.
        EXPECT_TRUE(id.objectErased());
        KvDbObjectPtr gone;
        EXPECT_NE(id.openCore(gone, KvDb::openForReading, true), eOk);
      }
    }
  }
  EXPECT_TRUE(host.warnings.empty());
}

TEST_F(ProxyRestore, WhileIdsAreDeferredTheCallingThreadRestoresAfterwards) {
  owner = database->addObject(KvDbDictionary::createInstance().get());
  const KvDbObjectId first = addProxy(RestoreProbe::probeClass, 11);
  const KvDbObjectId second = addProxy(RestoreProbe::probeClass, 12);
  const KvDbObjectId erased = addProxy(RestoreProbe::probeClass, 13);
  erased.stub()->setFlags(KvDbStubFlags::kErased);
  const KvSmartPtr<RestoringController> loader(new KvRxObjectImpl<RestoringController>(),
                                               kvAdopt);
  loader->attachDatabase(database.get(), nullptr);
  loader->setDeferIds(true);
  // Workers may note one id twice; an erased one is not noted.
  for (const KvDbObjectId& id : {first, second, first, erased}) {
    KvDbObjectPtr proxy;
    ASSERT_EQ(id.openCore(proxy, KvDb::openForWriting, true), eOk);
    EXPECT_EQ(kvdbRestoreFromProxy(proxy.get(), loader.get()), eOk);
  }
  EXPECT_TRUE(isProxy(first));
  EXPECT_TRUE(isProxy(second));
  EXPECT_EQ(loader->deferredIds(), (std::vector<KvDbObjectId>{first, second, first}));

  loader->restoreDeferredProxies();
  EXPECT_FALSE(loader->deferIds());
  EXPECT_TRUE(loader->deferredIds().empty());
  for (const auto& [id, value] : {std::pair{first, 11}, std::pair{second, 12}}) {
    const KvDbObjectPtr object = id.openOrThrow();
    const RestoreProbe* restored = dynamic_cast<const RestoreProbe*>(object.get());
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->value, value);
  }
  database->setFilerController(nullptr);
  EXPECT_TRUE(host.warnings.empty());
}

TEST_F(ProxyRestore, AFailedRestorationKeepsACustomClassAsAProxyAndSaysSo) {
  const KvDbObjectId id = addProxy(RestoreProbe::probeClass, -1);
  EXPECT_EQ(restore(id), eOk);
  EXPECT_TRUE(isProxy(id));
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_EQ(host.warnings[0], "Can't restore AcDbRestoreProbe from Proxy");

  KvDbRecordingAudit audit;
  audit.setFixErrors(true);
  const KvSmartPtr<QuietController> controller(new KvRxObjectImpl<QuietController>(), kvAdopt);
  controller->setAuditInfo(&audit);
  EXPECT_EQ(restore(id, controller.get()), eOk);
  EXPECT_TRUE(isProxy(id));
  ASSERT_EQ(audit.errors.size(), 1u);
  EXPECT_NE(audit.errors[0].find("Can't restore AcDbRestoreProbe from Proxy|Invalid|Skip"),
            std::string::npos)
      << audit.errors[0];
  EXPECT_EQ(audit.numErrors(), 1);
}

// Extended data items among the stored items update the applications they name; when they
// cannot be read, the restoration fails and the proxy keeps the extended data it had, whole.
TEST_F(ProxyRestore, ExtendedDataOfTheItemsUpdatesItsApplicationsOrLeavesTheProxysAsItWas) {
  const struct {
    bool damaged;
    bool restored;
    const char* first;  // the value of "ACAD" afterwards
  } cases[] = {{false, true, "new"}, {true, false, "old"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.damaged ? "damaged" : "whole");
    const KvSmartPtr<KvDbProxyObject> proxy = KvDbProxyObject::createInstance();
    KvProxyStuff& data = proxy->proxyData();
    data.setOriginalClass(RestoreProbe::probeClass);
    data.setFormatVersion(KvDb::kDwgAC1015, 0);
    KvStaticRxObject<KvProxy2OrigDxfFiler> writer;
    writer.openForWrite(database.get(), data);
    writer.writeSubclassMarker(KvString(kMarker));
    writer.writeInt32(90, 5);
    writer.writeString(1001, KvString(u"ACAD"));
    writer.writeString(1000, KvString(u"new"));
    writer.writeString(1001, KvString(u"KvTestThird"));
    writer.writeInt32(1071, 0x12345678);
    writer.finish();
    data.setDataIsDxf(true);
    // Cut inside the last value: the closing code (two bits) and most of the long go.
    if (c.damaged) data.data().bitCount -= 22;
    const KvDbObjectId id = database->addObject(proxy.get());
    KvSmartPtr<KvResBuf> chain = KvResBuf::createWithString(1001, KvString(u"ACAD"));
    chain->linkNext(KvResBuf::createWithString(1000, KvString(u"old")).get())
        ->linkNext(KvResBuf::createWithString(1001, KvString(u"KvTestOther")).get())
        ->linkNext(KvResBuf::createWithString(1000, KvString(u"kept")).get());
    proxy->setXData(chain.get());
    EXPECT_EQ(restore(id), eOk);
    const KvDbObjectPtr object = id.openOrThrow();
    EXPECT_EQ(dynamic_cast<const RestoreProbe*>(object.get()) != nullptr, c.restored);
    const auto valueOf = [&](const char16_t* application) {
      const KvSmartPtr<KvResBuf> items = object->xDataFor(KvString(application));
      const KvSmartPtr<KvResBuf> value = items ? items->nextInChain() : KvSmartPtr<KvResBuf>();
      return value ? std::string(value->stringValue().toAnsi()) : std::string();
    };
    EXPECT_EQ(valueOf(u"ACAD"), c.first);
    EXPECT_EQ(valueOf(u"KvTestOther"), "kept");
    EXPECT_EQ(object->xDataFor(KvString(u"KvTestThird")) != nullptr, c.restored);
    host.warnings.clear();
  }
}

TEST_F(ProxyRestore, AnObjectSavedAsAProxyKeepsItsClassDataAndComesBackWhole) {
  owner = database->addObject(KvDbDictionary::createInstance().get());
  for (int i = 0; i < 2; ++i)
    reactors.push_back(database->addObject(KvDbDictionary::createInstance().get()));
  for (const DwgVersion version : {KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015,
                                   KvDb::kDwgAC1021, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    const KvDbObjectId id = addProbeSavedAsProxy(version);
    {
      const KvSmartPtr<KvDbProxyObject> proxy = KvDbProxyObject::cast(id.openOrThrow().get());
      ASSERT_NE(proxy.get(), nullptr);
      const KvProxyStuff& data = proxy->proxyData();
      EXPECT_EQ(data.originalClass(), RestoreProbe::probeClass);
      int32_t maintenance = -1;
      EXPECT_EQ(data.formatVersion(&maintenance), version);
      EXPECT_EQ(maintenance, 0);
      EXPECT_FALSE(data.dataIsDxf());
      // The owner, the two reactors and the extension dictionary belong to the base part,
      // which the proxy files itself.
      ASSERT_EQ(data.references().size(), 1u);
      EXPECT_EQ(data.references()[0].id, owner);
      EXPECT_EQ(data.references()[0].kind, kProxyHardPointer);
      EXPECT_EQ(data.stringData().bitCount != 0, version > DwgVersion(25));
      EXPECT_EQ(proxy->ownerObjectId(), owner);
      EXPECT_TRUE(proxy->hasPersistentReactor(reactors[1]));
    }
    EXPECT_EQ(restore(id), eOk);
    const KvDbObjectPtr object = id.openOrThrow();
    const RestoreProbe* restored = dynamic_cast<const RestoreProbe*>(object.get());
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->value, 42);
    EXPECT_EQ(restored->text, KvString(kText));
    EXPECT_EQ(restored->target, owner);
    EXPECT_EQ(object->ownerObjectId(), owner);
    for (const KvDbObjectId& r : reactors)
      EXPECT_TRUE(object->hasPersistentReactor(r));
  }
  EXPECT_TRUE(host.warnings.empty());
}

TEST_F(ProxyRestore, DamagedDwgDataFailsTheRestorationAndKeepsTheProxy) {
  owner = database->addObject(KvDbDictionary::createInstance().get());
  struct Case {
    const char* what;
    void (*damage)(KvProxyStuff&);
  };
  const Case cases[] = {
      {"bits cut short",
       [](KvProxyStuff& d) {
         d.data().bitCount = 20;
         d.data().bytes.resize(3);
       }},
      {"a reference missing", [](KvProxyStuff& d) { d.references().clear(); }},
      {"no bits at all", [](KvProxyStuff& d) { d.data() = KvBitData(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.warnings.clear();
    const KvDbObjectId id = addProbeSavedAsProxy(KvDb::kDwgAC1015);
    uint64_t bits = 0;
    size_t references = 0;
    {
      const KvSmartPtr<KvDbProxyObject> proxy =
          KvDbProxyObject::cast(id.openOrThrow(KvDb::openForWriting).get());
      ASSERT_NE(proxy.get(), nullptr);
      c.damage(proxy->proxyData());
      bits = proxy->proxyData().data().bitCount;
      references = proxy->proxyData().references().size();
    }
    EXPECT_EQ(restore(id), eOk);
    const KvSmartPtr<KvDbProxyObject> kept = KvDbProxyObject::cast(id.openOrThrow().get());
    ASSERT_NE(kept.get(), nullptr);
    EXPECT_EQ(kept->proxyData().data().bitCount, bits);
    EXPECT_EQ(kept->proxyData().references().size(), references);
    EXPECT_EQ(kept->ownerObjectId(), owner);
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_EQ(host.warnings[0], "Can't restore AcDbRestoreProbe from Proxy");
  }
}

}  // namespace

}  // namespace kvdbproxyrestoretest

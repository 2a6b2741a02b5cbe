// The proxy wrapper and zombie classes that the I/O module registers, and the built-in proxy
// classes they make their objects with.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "KvAuditInfo.h"
#include "KvDbObject.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbCoreModule.h"
#include "KvDbDwgClassMap.h"
#include "KvDbEntity.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbIOTestRuntime.h"
#include "KvDbProxyEntity.h"
#include "KvDbProxyObject.h"
#include "KvDbProxyWrapperClasses.h"
#include "KvFakeSystemServices.h"
#include "KvProxyClass.h"
#include "KvRxClass.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestSupport.h"

namespace kvdbproxyclassestest {

namespace {

}  // namespace

TEST(ProxyClasses, WrapperAndZombieClassesAsRegistered) {
  KvFakeSystemServices services;
  kvrxSetStaticModuleTable(kKvDbIOTestModules);
  ASSERT_TRUE(kvrxStartRuntime(&services));
  ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbCoreModuleName)).get(), nullptr);
  ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbIOModuleName)).get(), nullptr);
  const struct {
    KvRxClass* c;
    const char16_t* name;
    KvRxClass* parent;
    const char16_t* dxf;
    const char16_t* app;
    uint16_t version;
    bool entity;
    bool zombie;
  } rows[] = {
      {KvDbProxyEntityWrapper::staticClass(), u"AcDbProxyEntityWrapper", KvDbEntity::staticClass(),
       u"ACAD_PROXY_ENTITY_WRAPPER", u"AutoCAD 2000", 23, true, false},
      {KvDbProxyObjectWrapper::staticClass(), u"AcDbProxyObjectWrapper", KvDbObject::staticClass(),
       u"ACAD_PROXY_OBJECT_WRAPPER", u"AutoCAD 2000", 23, false, false},
      {KvDbDxfZombieEntity::staticClass(), u"AcDbDxfZombieEntity", KvDbEntity::staticClass(),
       u"ACAD_ZOMBIE_ENTITY", u"AutoCAD", 21, true, true},
      {KvDbDxfZombieObject::staticClass(), u"AcDbDxfZombieObject", KvDbObject::staticClass(),
       u"ACAD_ZOMBIE_OBJECT", u"AutoCAD", 21, false, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(KvString(r.name).toAnsi());
    ASSERT_NE(r.c, nullptr);
    EXPECT_EQ(r.c->className(), KvString(r.name));
    EXPECT_EQ(r.c->parentClass(), r.parent);
    EXPECT_EQ(r.c->dxfClassName(), KvString(r.dxf));
    EXPECT_EQ(r.c->applicationName(), KvString(r.app));
    uint16_t maintenance = 0;
    EXPECT_EQ(r.c->classVersion(&maintenance), r.version);
    EXPECT_EQ(maintenance, 49);
    EXPECT_EQ(r.c->proxyBits(), 0);
    EXPECT_EQ(r.c->customBits(), 256u);
    const KvDbObjectPtr made = KvDbObject::cast(r.c->newInstance().get());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->dynamicClass(),
              r.entity ? KvDbProxyEntity::staticClass() : KvDbProxyObject::staticClass());
    const KvProxyStuff* data = kvdbProxyStuffOf(made.get());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->fromDxfZombie(), r.zombie);
    EXPECT_EQ(data->roundTripWrapped(), !r.zombie);
    // A wrapper names itself as the original class; a zombie waits for its record to say.
    EXPECT_EQ(data->originalClass(), r.zombie ? nullptr : r.c);
  }
  EXPECT_EQ(errorRaisedBy([] { KvDbProxyEntityWrapper::registerClass(); }), eExtendedError);
  EXPECT_EQ(KvDbProxyEntity::staticClass(), kvdbBuiltinClass(KvDbBuiltinType::kProxyEntity));
  EXPECT_EQ(KvDbProxyObject::staticClass(), kvdbBuiltinClass(KvDbBuiltinType::kProxyObject));

  // Without the built-in proxy classes no proxy can be made.
  KvDbProxyEntity::unregisterClass();
  KvDbProxyObject::unregisterClass();
  auto textOf = [](KvRxClass* c) {
    try {
      c->newInstance();
    } catch (const KvError& e) {
      return std::string(e.fullText().toAnsi());
    }
    return std::string();
  };
  EXPECT_EQ(textOf(KvDbDxfZombieEntity::staticClass()), "KvDbKvDbProxyEntityis not loaded");
  EXPECT_EQ(textOf(KvDbProxyObjectWrapper::staticClass()), "KvDbKvDbProxyObjectis not loaded");
  const KvSmartPtr<KvProxyClass> unknown = KvProxyClass::createInstance();
  unknown->setEntity(true);
  EXPECT_EQ(textOf(unknown.get()), "KvDbKvDbProxyEntityis not loaded");
  KvDbProxyObject::registerClass();
  KvDbProxyEntity::registerClass();

  kvrxDynamicLinker()->closeUnusedModules();
  kvrxStopRuntime();
  kvrxSetStaticModuleTable(nullptr);
}

using ProxyClassInstances = KvDbIOLoadedTest;

// A registered class of the drawing class's name makes its objects only when it makes any: a
// class that makes none (an abstract one) leaves the description to make a proxy.
TEST_F(ProxyClassInstances, AClassThatMakesNoObjectsLeavesTheProxyToTheDescription) {
  KvRxClassDescription abstract;
  abstract.name = KvString(u"AcDbKvAbstractThing");
  abstract.parent = KvDbObject::staticClass();
  KvRxClass* registered = kvrxRegisterClass(abstract);
  ASSERT_NE(registered, nullptr);
  const KvSmartPtr<KvProxyClass> declared = KvProxyClass::createInstance();
  KvRxClassDescription d;
  d.name = abstract.name;
  declared->describe(d);
  KvRxObjectPtr made;
  const KvResult raised = errorRaisedBy([&] { made = declared->newInstance(); });
  kvrxUnregisterClass(registered);
  EXPECT_EQ(raised, eOk);
  const KvDbObjectPtr object = KvDbObject::cast(made.get());
  ASSERT_TRUE(object);
  EXPECT_EQ(object->dynamicClass(), KvDbProxyObject::staticClass());
  const KvProxyStuff* data = kvdbProxyStuffOf(object.get());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->originalClass(), declared.get());
}

}  // namespace kvdbproxyclassestest

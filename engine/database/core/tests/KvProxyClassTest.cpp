#include "KvProxyClass.h"

#include <gtest/gtest.h>

#include <string>

#include "KvDbEntity.h"
#include "KvDbLoadedCore.h"
#include "KvDbObject.h"
#include "KvDbXrecord.h"
#include "KvTestSupport.h"

namespace kvproxyclasstest {

using KvProxyClassTest = KvDbLoadedCore;

namespace {

KvProxyClassPtr proxyNamed(const KvString& name) {
  const KvProxyClassPtr p = KvProxyClass::createInstance();
  KvRxClassDescription d;
  d.name = name;
  d.dxfClassName = KvString(u"SOME_THING");
  d.applicationName = KvString(u"SomeApp|Product Desc: x");
  d.proxyFlags = 0x481;
  d.dwgVersion = 27;
  d.maintenanceVersion = 3;
  p->describe(d);
  return p;
}

}  // namespace

TEST_F(KvProxyClassTest, ItemClassNumberFollowsTheEntityFlag) {
  const KvProxyClassPtr p = proxyNamed(KvString(u"AcDbSomething"));
  EXPECT_EQ(p->itemClassNumber(), 499);
  EXPECT_TRUE(p->derivesFrom(KvDbObject::staticClass()));
  EXPECT_FALSE(p->derivesFrom(KvDbEntity::staticClass()));
  EXPECT_TRUE(p->derivesFrom(p.get()));
  EXPECT_FALSE(p->derivesFrom(nullptr));

  p->setItemClassNumber(498);
  EXPECT_EQ(p->itemClassNumber(), 498);
  EXPECT_TRUE(p->isEntity());
  EXPECT_TRUE(p->derivesFrom(KvDbEntity::staticClass()));
  EXPECT_TRUE(p->derivesFrom(KvDbObject::staticClass()));

  // Any number but 498 describes a plain object.
  p->setItemClassNumber(500);
  EXPECT_EQ(p->itemClassNumber(), 499);
  EXPECT_FALSE(p->derivesFrom(KvDbEntity::staticClass()));

  EXPECT_EQ(p->entryFlag(), 1);
  p->setEntryFlag(0);
  EXPECT_EQ(p->entryFlag(), 0);
}

TEST_F(KvProxyClassTest, ARegisteredClassOfTheSameNameMakesTheInstances) {
  const KvProxyClassPtr known = proxyNamed(KvDbXrecord::staticClass()->className());
  const KvRxObjectPtr made = known->newInstance();
  ASSERT_NE(made.get(), nullptr);
  EXPECT_EQ(made->dynamicClass(), KvDbXrecord::staticClass());

  // A class nobody registers makes proxies, which need the proxy classes of the I/O module.
  const KvProxyClassPtr unknown = proxyNamed(KvString(u"AcDbNobodyKnowsThis"));
  std::string text;
  try {
    unknown->newInstance();
  } catch (const KvError& e) {
    text = std::string(e.fullText().toAnsi());
  }
  EXPECT_EQ(text, "KvDbKvDbProxyObjectis not loaded");
}

TEST_F(KvProxyClassTest, AssignFromTakesAnotherClassesDescription) {
  const KvProxyClassPtr source = proxyNamed(KvString(u"AcDbWidget"));
  source->setEntity(true);
  const KvProxyClassPtr target = KvProxyClass::createInstance();
  target->assignFrom(source.get());
  EXPECT_EQ(target->className(), KvString(u"AcDbWidget"));
  EXPECT_EQ(target->dxfClassName(), KvString(u"SOME_THING"));
  EXPECT_EQ(target->applicationName(), KvString(u"SomeApp|Product Desc: x"));
  EXPECT_EQ(target->proxyBits(), 0x481);
  uint16_t maintenance = 0;
  EXPECT_EQ(target->classVersion(&maintenance), 27);
  EXPECT_EQ(maintenance, 3);
  EXPECT_TRUE(target->isEntity());

  // A registered entity class sets the entity flag; an object class leaves it.
  const KvProxyClassPtr fromEntity = KvProxyClass::createInstance();
  fromEntity->assignFrom(KvDbEntity::staticClass());
  EXPECT_TRUE(fromEntity->isEntity());
  const KvProxyClassPtr fromObject = KvProxyClass::createInstance();
  fromObject->assignFrom(KvDbXrecord::staticClass());
  EXPECT_FALSE(fromObject->isEntity());
  EXPECT_EQ(fromObject->className(), KvDbXrecord::staticClass()->className());

  EXPECT_EQ(errorRaisedBy([&] { target->assignFrom(database.get()); }), eBadObjType);
  EXPECT_EQ(errorRaisedBy([&] { target->assignFrom(nullptr); }), eBadObjType);
  EXPECT_EQ(target->className(), KvString(u"AcDbWidget"));
}

}  // namespace kvproxyclasstest

#include "KvDbDwgClassMap.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestSupport.h"

namespace kvdbdwgclassmaptest {

namespace {

std::string text(const KvString& s) { return s.toAnsi(); }

KvRxObjectPtr makeNothing() { return KvRxObjectPtr(); }

// A map of its own beside a running runtime, with ordinary classes to serve as parents.
class KvDbDwgClassMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services));
    KvRxClassDescription d;
    d.name = KvString(u"TestParent");
    parent = kvrxRegisterClass(d);
  }
  void TearDown() override {
    map.reset();
    for (KvRxClass* c : extraClasses)
      kvrxUnregisterClass(c);
    kvrxUnregisterClass(parent);
    kvrxStopRuntime();
  }

  KvRxClass* makeClass(const char16_t* name) {
    KvRxClassDescription d;
    d.name = KvString(name);
    extraClasses.push_back(kvrxRegisterClass(d));
    return extraClasses.back();
  }

  void add(uint16_t number, const char16_t* name) {
    map->registerClass(number, parent, makeNothing, KvString(name), KvString(u"DXF"), 19, 0, 0,
                       387);
  }

  KvRxClass* lookup(const char16_t* name) {
    return KvSmartPtr<KvRxClass>::queryFrom(kvrxClassDictionary()->lookup(KvString(name)).get())
        .get();
  }

  KvFakeSystemServices services;
  KvRxClass* parent = nullptr;
  std::vector<KvRxClass*> extraClasses;
  std::unique_ptr<KvDbDwgClassMap> map = std::make_unique<KvDbDwgClassMap>();
};

TEST_F(KvDbDwgClassMapTest, RegistrationFillsTheEntryAndEntersTheClassDictionary) {
  map->registerClass(74, parent, makeNothing, KvString(u"AcDbOle2Frame"), KvString(u"OLE2FRAME"),
                     21, 3, 0x8000, 259);
  KvRxClass* c = map->builtinClass(74);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(lookup(u"AcDbOle2Frame"), c);
  EXPECT_EQ(text(c->className()), "AcDbOle2Frame");
  EXPECT_EQ(text(c->dxfClassName()), "OLE2FRAME");
  EXPECT_EQ(text(c->applicationName()), "ObjectDBX Classes");
  EXPECT_EQ(c->parentClass(), parent);
  uint16_t maintenance = 0;
  EXPECT_EQ(c->classVersion(&maintenance), 21);
  EXPECT_EQ(maintenance, 3);
  EXPECT_EQ(c->proxyBits(), 0x8000);
  EXPECT_EQ(c->customBits(), 259u);
  EXPECT_TRUE(c->derivesFrom(parent));
  // Embedded class objects count no references.
  EXPECT_EQ(c->referenceCount(), 1);
  c->addReference();
  EXPECT_EQ(c->referenceCount(), 1);

  map->unregisterClass(74);
  EXPECT_EQ(map->builtinClass(74), nullptr);
  EXPECT_EQ(lookup(u"AcDbOle2Frame"), nullptr);
  EXPECT_TRUE(c->className().isEmpty());
  EXPECT_EQ(c->parentClass(), nullptr);
  EXPECT_EQ(errorRaisedBy([&] { c->newInstance(); }), eNotApplicable);
}

TEST_F(KvDbDwgClassMapTest, RegistrationErrors) {
  add(19, u"AcDbLine");
  add(86, u"AcDbDimension");
  struct Case {
    const char* what;
    std::function<void()> call;
    KvResult expected;
  };
  const Case cases[] = {
      {"register above 86", [&] { add(87, u"X"); }, eInvalidIndex},
      {"register far above", [&] { add(0xFFFF, u"X"); }, eInvalidIndex},
      {"register used entry", [&] { add(19, u"AcDbOther"); }, eDuplicateKey},
      {"register last used entry", [&] { add(86, u"X"); }, eDuplicateKey},
      {"unregister above 86", [&] { map->unregisterClass(87); }, eInvalidIndex},
      {"unregister free entry", [&] { map->unregisterClass(20); }, eNotInitializedYet},
      {"unregister free entry 0", [&] { map->unregisterClass(0); }, eNotInitializedYet},
      {"builtin class from 87", [&] { map->builtinClass(87); }, eInvalidInput},
      {"builtin class far above", [&] { map->builtinClass(500); }, eInvalidInput},
      {"class slot above 82", [&] { map->classSlot(83); }, eInvalidInput},
      {"class slot of 86", [&] { map->classSlot(86); }, eInvalidInput},
  };
  for (const Case& c : cases)
    EXPECT_EQ(errorRaisedBy(c.call), c.expected) << c.what;
  // A failed duplicate leaves the first registration as it was.
  EXPECT_EQ(lookup(u"AcDbLine"), map->builtinClass(19));
  EXPECT_EQ(lookup(u"AcDbOther"), nullptr);
}

TEST_F(KvDbDwgClassMapTest, AnEntryCanBeRegisteredAgainAfterRemoval) {
  add(19, u"AcDbLine");
  KvRxClass* first = map->builtinClass(19);
  EXPECT_EQ(errorRaisedBy([&] { add(19, u"AcDbLine"); }), eDuplicateKey);
  map->unregisterClass(19);
  EXPECT_EQ(errorRaisedBy([&] { map->unregisterClass(19); }), eNotInitializedYet);
  add(19, u"AcDbLine");
  EXPECT_EQ(map->builtinClass(19), first);
  EXPECT_EQ(lookup(u"AcDbLine"), first);
  EXPECT_EQ(map->classSlot(19), first);
}

TEST_F(KvDbDwgClassMapTest, ClassSlotsExistWhetherRegisteredOrNot) {
  KvRxClass* slot = map->classSlot(0);
  ASSERT_NE(slot, nullptr);
  EXPECT_NE(map->classSlot(82), nullptr);
  EXPECT_NE(map->classSlot(1), slot);
  EXPECT_EQ(map->builtinClass(0), nullptr);
  add(0, u"AcDbZero");
  EXPECT_EQ(map->builtinClass(0), slot);
}

TEST_F(KvDbDwgClassMapTest, DirectNumberClassesAreTheEntriesUpTo82) {
  add(83, u"AcDbProxyObject");
  add(86, u"AcDbDimension");
  KvRxClass* outside = makeClass(u"AcDbNotBuiltIn");
  KvDbDwgClassMap other;
  // Bytes inside an entry that are not its class object.
  const auto* insideEntry = reinterpret_cast<const KvRxClass*>(
      reinterpret_cast<const char*>(map->classSlot(5)) + sizeof(void*));
  struct Case {
    const char* what;
    const KvRxClass* c;
    bool expected;
  };
  const Case cases[] = {
      {"entry 0", map->classSlot(0), true},
      {"entry 19", map->classSlot(19), true},
      {"entry 82", map->classSlot(82), true},
      {"entry 83", map->builtinClass(83), false},
      {"entry 86", map->builtinClass(86), false},
      {"ordinary class", outside, false},
      {"inside an entry", insideEntry, false},
      {"another map's entry", other.classSlot(19), false},
      {"null", nullptr, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(map->isDirectNumberClass(c.c), c.expected) << c.what;
}

TEST_F(KvDbDwgClassMapTest, AnEntryHoldsItsParentWhileRegistered) {
  const int32_t before = parent->referenceCount();
  add(1, u"AcDbText");
  EXPECT_EQ(parent->referenceCount(), before + 1);
  // A built-in parent counts nothing.
  map->registerClass(2, map->builtinClass(1), makeNothing, KvString(u"AcDbAttribute"),
                     KvString(u"ATTRIB"), 19, 0, 0, 387);
  EXPECT_TRUE(map->builtinClass(2)->derivesFrom(parent));
  map->unregisterClass(2);
  map->unregisterClass(1);
  EXPECT_EQ(parent->referenceCount(), before);
}

TEST_F(KvDbDwgClassMapTest, DestroyingTheMapTakesItsClassesOutOfTheDictionary) {
  add(19, u"AcDbLine");
  add(84, u"AcDbProxyEntity");
  ASSERT_NE(lookup(u"AcDbLine"), nullptr);
  const int32_t held = parent->referenceCount();
  map.reset();
  EXPECT_EQ(lookup(u"AcDbLine"), nullptr);
  EXPECT_EQ(lookup(u"AcDbProxyEntity"), nullptr);
  EXPECT_EQ(parent->referenceCount(), held - 2);
}

TEST_F(KvDbDwgClassMapTest, ResolvesObjectTypeNumbers) {
  add(19, u"AcDbLine");
  add(83, u"AcDbProxyObject");
  add(84, u"AcDbProxyEntity");
  KvRxClass* color = makeClass(u"AcDbColor");
  KvRxClass* first = makeClass(u"DrawingClassA");
  KvRxClass* third = makeClass(u"DrawingClassC");
  KvRxClass* const drawingClasses[] = {first, nullptr, third};

  KvRxClass* const line = map->builtinClass(19);
  KvRxClass* const proxyObject = map->builtinClass(83);
  KvRxClass* const proxyEntity = map->builtinClass(84);
  using KvDb::DwgVersion;
  struct Case {
    uint16_t number;
    DwgVersion version;
    int32_t maintenance;
    KvRxClass* expected;  // null: the error below
    KvResult error;
  };
  const Case cases[] = {
      {0, KvDb::kDwgAC1015, 0, nullptr, eInvalidInput},
      {19, KvDb::kDwgAC1015, 0, line, eOk},
      {19, KvDb::kDwgAC1032, 5, line, eOk},
      {1, KvDb::kDwgAC1015, 0, nullptr, eDwgNeedsRecovery},   // a built-in number not registered
      {9, KvDb::kDwgAC1015, 0, nullptr, eDwgNeedsRecovery},   // a number no class has
      {82, KvDb::kDwgAC1015, 0, nullptr, eDwgNeedsRecovery},  // the last direct number, free
      {83, KvDb::kDwgAC1018, 0, color, eOk},
      {83, KvDb::kDwgAC1018Early, 0, color, eOk},
      {83, KvDb::kDwgAC1018, 1, nullptr, eDwgNeedsRecovery},
      {83, KvDb::kDwgAC1015, 0, nullptr, eDwgNeedsRecovery},
      {83, KvDb::kDwgAC1021, 0, nullptr, eDwgNeedsRecovery},
      {84, KvDb::kDwgAC1015, 0, nullptr, eDwgNeedsRecovery},
      {86, KvDb::kDwgAC1015, 0, nullptr, eDwgNeedsRecovery},
      {497, KvDb::kDwgAC1018, 0, nullptr, eDwgNeedsRecovery},
      {498, KvDb::kDwgAC1015, 0, proxyEntity, eOk},
      {499, KvDb::kDwgAC1015, 0, proxyObject, eOk},
      {500, KvDb::kDwgAC1015, 0, first, eOk},
      {501, KvDb::kDwgAC1015, 0, nullptr, eDwgNeedsRecovery},  // a gap in the class table
      {502, KvDb::kDwgAC1015, 0, third, eOk},
      {503, KvDb::kDwgAC1015, 0, nullptr, eDwgNeedsRecovery},  // past the class table
      {0xFFFF, KvDb::kDwgAC1015, 0, nullptr, eDwgNeedsRecovery},
  };
  for (const Case& c : cases) {
    KvDbDwgTypeContext context;
    context.version = c.version;
    context.maintenanceVersion = c.maintenance;
    context.drawingClasses = drawingClasses;
    context.colorClass = color;
    KvRxClass* found = nullptr;
    const KvResult error =
        errorRaisedBy([&] { found = map->resolveObjectType(c.number, context); });
    EXPECT_EQ(error, c.error) << c.number << " in version " << c.version;
    EXPECT_EQ(found, c.expected) << c.number << " in version " << c.version;
  }

  // Without a colour class, 83 names nothing even where it means colours; without a class
  // table, no number from 500 names anything; with the proxies free, 498 and 499 name nothing.
  KvDbDwgTypeContext bare;
  bare.version = KvDb::kDwgAC1018;
  EXPECT_EQ(errorRaisedBy([&] { map->resolveObjectType(83, bare); }), eDwgNeedsRecovery);
  EXPECT_EQ(errorRaisedBy([&] { map->resolveObjectType(500, bare); }), eDwgNeedsRecovery);
  map->unregisterClass(83);
  map->unregisterClass(84);
  EXPECT_EQ(errorRaisedBy([&] { map->resolveObjectType(498, bare); }), eDwgNeedsRecovery);
  EXPECT_EQ(errorRaisedBy([&] { map->resolveObjectType(499, bare); }), eDwgNeedsRecovery);
}

}  // namespace

}  // namespace kvdbdwgclassmaptest

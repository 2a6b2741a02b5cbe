#include "KvDbBuiltinClassTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "KvDbCoreModule.h"
#include "KvDbDwgClassMap.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvRxDictionary.h"
#include "KvRxRuntime.h"
#include "KvTestSupport.h"

namespace kvdbbuiltinclasstabletest {

namespace {

std::string text(const KvString& s) { return s.toAnsi(); }
std::string text(const KvChar* s) { return s ? text(KvString(s)) : std::string("(null)"); }

KvRxObjectPtr makeNothing() { return KvRxObjectPtr(); }

// The ordinary runtime classes that built-in classes derive from.
const char16_t* const kOutsideParents[] = {
    u"AcDbObject",
    u"AcDbEntity",
    u"AcDbCurve",
    u"AcDbFrame",
    u"AcDbSymbolTable",
    u"AcDbSymbolTableRecord",
    u"AcDbAbstractViewTableRecord",
    u"AcDbPlotSettings",
};

TEST(KvDbBuiltinClassTable, ParentsAreRowsOrOrdinaryClassesAndFreeNumbersHaveNoRow) {
  std::set<std::string> outside;
  for (const char16_t* name : kOutsideParents)
    outside.insert(text(name));
  std::set<uint16_t> free;
  for (uint16_t number = 0; number < KvDbDwgClassMap::kEntryCount; ++number) {
    const KvDbBuiltinClassRow* row = kvdbBuiltinClassRow(number);
    if (!row) {
      free.insert(number);
      continue;
    }
    ASSERT_NE(row->dxfName, nullptr) << number;
    if (row->parentNumber >= 0) {
      const KvDbBuiltinClassRow* parentRow = kvdbBuiltinClassRow(uint16_t(row->parentNumber));
      ASSERT_NE(parentRow, nullptr) << number;
      EXPECT_EQ(text(parentRow->className), text(row->parentName)) << number;
    } else {
      EXPECT_TRUE(outside.count(text(row->parentName))) << number << " " << text(row->parentName);
    }
    // An abstract base is a parent of other rows; nothing else is abstract.
    EXPECT_EQ(row->isAbstract, number == 85 || number == 86) << number;
  }
  EXPECT_EQ(free, (std::set<uint16_t>{0, 9, 54, 55, 58, 59, 75}));
  EXPECT_EQ(kvdbBuiltinClassRow(87), nullptr);
  EXPECT_EQ(kvdbBuiltinClassRow(0xFFFF), nullptr);
}

TEST(KvDbBuiltinClassTable, RowsCarryTheirVersionsAndFlags) {
  struct Case {
    uint16_t number;
    const char* className;
    const char* dxfName;
    uint16_t version;
    uint16_t maintenance;
    uint32_t proxyFlags;
    uint32_t classFlags;
  };
  const Case cases[] = {
      {1, "AcDbText", "TEXT", 19, 0, 0, 387},
      {19, "AcDbLine", "LINE", 19, 0, 0, 387},
      {49, "AcDbBlockTableRecord", "BLOCK_RECORD", 19, 0, 0, 387},
      {73, "AcDbMlineStyle", "MLINESTYLE", 19, 0, 0, 259},
      {74, "AcDbOle2Frame", "OLE2FRAME", 21, 0, 0x8000, 259},
      {76, "AcDbLongTransaction", "LONG_TRANSACTION", 22, 42, 0, 387},
      {77, "AcDbPolyline", "LWPOLYLINE", 20, 0, 0x8000, 387},
      {78, "AcDbHatch", "HATCH", 20, 0, 0x8000, 387},
      {79, "AcDbXrecord", "XRECORD", 21, 0, 0x8000, 387},
      {80, "AcDbPlaceHolder", "ACDBPLACEHOLDER", 22, 42, 0, 387},
      {81, "AcDbVbaProject", "VBA_PROJECT", 19, 0, 0, 259},
      {82, "AcDbLayout", "LAYOUT", 22, 42, 0, 259},
      {83, "AcDbProxyObject", "ACAD_PROXY_OBJECT", 0, 0, 0, 256},
      {84, "AcDbProxyEntity", "ACAD_PROXY_ENTITY", 0, 0, 0, 3},
      {85, "AcDbVertex", "VERTEX", 19, 0, 0, 0},
      {86, "AcDbDimension", "DIMENSION", 19, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const KvDbBuiltinClassRow* row = kvdbBuiltinClassRow(c.number);
    ASSERT_NE(row, nullptr) << c.number;
    EXPECT_EQ(text(row->className), c.className);
    EXPECT_EQ(text(row->dxfName), c.dxfName) << c.number;
    EXPECT_EQ(row->dwgVersion, c.version) << c.number;
    EXPECT_EQ(row->maintenanceVersion, c.maintenance) << c.number;
    EXPECT_EQ(row->proxyFlags, c.proxyFlags) << c.number;
    EXPECT_EQ(row->classFlags, c.classFlags) << c.number;
  }
}

TEST(KvDbBuiltinClassTable, CoreNumbersAreTheCoreModulesRowsInAscendingOrder) {
  const std::span<const uint16_t> numbers = kvdbCoreBuiltinNumbers();
  EXPECT_EQ(numbers.size(), 27u);
  for (size_t i = 0; i < numbers.size(); ++i) {
    EXPECT_NE(kvdbBuiltinClassRow(numbers[i]), nullptr) << numbers[i];
    if (i > 0) {
      EXPECT_LT(numbers[i - 1], numbers[i]);
    }
  }
  EXPECT_EQ(numbers.front(), 4);
  EXPECT_EQ(numbers.back(), 82);
}

// A core module object that exists but is not loaded: its map is the one the helpers use.
class KvDbBuiltinClassRegistration : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services));
    for (const char16_t* name : kOutsideParents) {
      KvRxClassDescription d;
      d.name = KvString(name);
      outside[text(name)] = kvrxRegisterClass(d);
    }
  }
  void TearDown() override {
    if (module) module->destroyModule();
    for (auto& [name, c] : outside)
      kvrxUnregisterClass(c);
    kvrxStopRuntime();
  }
  void createModule() { module = kvdbCoreModuleEntry(KvString(kvdbCoreModuleName)); }
  KvRxClass* outsideParentOf(uint16_t number) {
    const KvDbBuiltinClassRow* row = kvdbBuiltinClassRow(number);
    return row->parentNumber >= 0 ? nullptr : outside.at(text(row->parentName));
  }
  KvRxClass* lookup(const KvString& name) {
    return KvSmartPtr<KvRxClass>::queryFrom(kvrxClassDictionary()->lookup(name).get()).get();
  }

  KvFakeSystemServices services;
  std::map<std::string, KvRxClass*> outside;
  KvRxModule* module = nullptr;
};

TEST_F(KvDbBuiltinClassRegistration, EveryRowRegistersWithItsFixedData) {
  EXPECT_EQ(errorRaisedBy([&] { kvdbRegisterBuiltinClass(19, makeNothing, outside["AcDbCurve"]); }),
            eNotInitializedYet);
  createModule();
  // The abstract bases first: the vertex and dimension rows name them as parents.
  std::vector<uint16_t> order = {85, 86};
  for (uint16_t number = 0; number < 85; ++number)
    if (kvdbBuiltinClassRow(number)) order.push_back(number);
  for (uint16_t number : order)
    kvdbRegisterBuiltinClass(number,
                             kvdbBuiltinClassRow(number)->isAbstract ? nullptr : makeNothing,
                             outsideParentOf(number));

  for (uint16_t number : order) {
    const KvDbBuiltinClassRow* row = kvdbBuiltinClassRow(number);
    KvRxClass* c = kvdbBuiltinClass(number);
    ASSERT_NE(c, nullptr) << number;
    EXPECT_EQ(lookup(c->className()), c) << number;
    EXPECT_EQ(text(c->className()), text(row->className));
    EXPECT_EQ(text(c->dxfClassName()), text(row->dxfName)) << number;
    EXPECT_EQ(text(c->applicationName()), "ObjectDBX Classes") << number;
    ASSERT_NE(c->parentClass(), nullptr) << number;
    EXPECT_EQ(text(c->parentClass()->className()), text(row->parentName)) << number;
    uint16_t maintenance = 0xFFFF;
    EXPECT_EQ(c->classVersion(&maintenance), row->dwgVersion) << number;
    EXPECT_EQ(maintenance, row->maintenanceVersion) << number;
    EXPECT_EQ(uint32_t(c->proxyBits()), row->proxyFlags) << number;
    EXPECT_EQ(c->customBits(), row->classFlags) << number;
  }
  EXPECT_TRUE(kvdbBuiltinClass(20)->derivesFrom(outside["AcDbEntity"]));
  EXPECT_EQ(text(kvdbBuiltinClass(86)->className()), "AcDbDimension");
  EXPECT_EQ(kvdbBuiltinClass(75), nullptr);
  EXPECT_EQ(errorRaisedBy([] { kvdbBuiltinClass(87); }), eInvalidInput);
  EXPECT_EQ(errorRaisedBy([] { kvdbBuiltinClass(85)->newInstance(); }), eNotApplicable);
  EXPECT_EQ(errorRaisedBy([] { kvdbBuiltinClass(86)->newInstance(); }), eNotApplicable);

  for (uint16_t number : order)
    if (number != 85 && number != 86) kvdbUnregisterBuiltinClass(number);
  kvdbUnregisterBuiltinClass(85);
  kvdbUnregisterBuiltinClass(86);
  EXPECT_EQ(lookup(KvString(u"AcDbLine")), nullptr);
  EXPECT_EQ(errorRaisedBy([] { kvdbUnregisterBuiltinClass(19); }), eNotInitializedYet);
}

TEST_F(KvDbBuiltinClassRegistration, RegistrationRejectsWhatTheRowDoesNotAllow) {
  createModule();
  KvRxClass* entity = outside["AcDbEntity"];
  struct Case {
    const char* what;
    std::function<void()> call;
    KvResult expected;
  };
  const Case cases[] = {
      {"beyond the map", [&] { kvdbRegisterBuiltinClass(87, makeNothing, entity); }, eInvalidIndex},
      {"a free number", [&] { kvdbRegisterBuiltinClass(9, makeNothing, entity); }, eInvalidInput},
      {"built-in parent not yet registered",
       [&] { kvdbRegisterBuiltinClass(10, makeNothing, nullptr); }, eNotInitializedYet},
      {"a parent given where the map supplies it",
       [&] { kvdbRegisterBuiltinClass(2, makeNothing, entity); }, eInvalidInput},
      {"an outside parent missing", [&] { kvdbRegisterBuiltinClass(19, makeNothing, nullptr); },
       eInvalidInput},
      {"a constructor for an abstract base",
       [&] { kvdbRegisterBuiltinClass(86, makeNothing, entity); }, eInvalidInput},
  };
  for (const Case& c : cases)
    EXPECT_EQ(errorRaisedBy(c.call), c.expected) << c.what;
  for (uint16_t number = 0; number < KvDbDwgClassMap::kEntryCount; ++number)
    EXPECT_EQ(kvdbBuiltinClass(number), nullptr) << number;

  kvdbRegisterBuiltinClass(1, makeNothing, entity);
  EXPECT_EQ(errorRaisedBy([&] { kvdbRegisterBuiltinClass(1, makeNothing, entity); }),
            eDuplicateKey);
  kvdbRegisterBuiltinClass(2, makeNothing, nullptr);
  EXPECT_EQ(kvdbBuiltinClass(2)->parentClass(), kvdbBuiltinClass(1));
  kvdbUnregisterBuiltinClass(2);
  kvdbUnregisterBuiltinClass(1);
}

}  // namespace

}  // namespace kvdbbuiltinclasstabletest

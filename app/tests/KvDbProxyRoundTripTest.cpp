// Records of classes this program does not implement, read from DXF files into proxies and
// written back: group for group in the file's own version, in the proxy form elsewhere. The
// drawings need every module of the program, so these run with the converter's kit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntitiesModule.h"
#include "KvDbEntity.h"
#include "KvDbEntityImpl.h"
#include "KvDbIOModule.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbIdMapping.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbKit.h"
#include "KvDbNamedColors.h"
#include "KvDbObjectImpl.h"
#include "KvDbProxyEntity.h"
#include "KvDbProxyEntityData.h"
#include "KvDbProxyObject.h"
#include "KvDbProxyWrapperClasses.h"
#include "KvDwgFileSplitStream.h"
#include "KvDwgFileStream.h"
#include "KvDwgFormatCheck.h"
#include "KvDwgStream.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGrDataDrawer.h"
#include "KvGrDataLogDraw.h"
#include "KvGrDataSaver.h"
#include "KvIndependentReader.h"
#include "KvMemoryStream.h"
#include "KvProxyClass.h"
#include "KvProxyDxfFiler.h"
#include "KvResBuf.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestPaths.h"
#include "KvTestStreams.h"
#include "KvTestSupport.h"
#include "KvqServices.h"

namespace kvdbproxyroundtriptest {

namespace {

using KvDb::DwgVersion;

// An object class whose records cannot be held by its objects: every read asks for a proxy.
KvRxClass* gAskingClass = nullptr;

class KvTestAskingObject : public KvDbObject {
 public:
  KvTestAskingObject() : KvDbObject(new KvDbObjectImpl()) {}
  static KvRxObjectPtr create() { return KvRxObjectPtr(new KvTestAskingObject(), kvAdopt); }
  KvRxClass* dynamicClass() const override { return gAskingClass; }
  KvResult readDxfFields(KvDbDxfFiler& filer) override {
    const KvResult base = KvDbObject::readDxfFields(filer);
    if (base != eOk) return base;
    while (!filer.atEndOfObject())
      filer.nextGroupCode();
    return eMakeMeProxy;
  }
};

KvSmartPtr<KvMemoryStream> newStream(const std::string& bytes = std::string()) {
  KvSmartPtr<KvMemoryStream> s(new KvRxObjectImpl<KvMemoryStreamImpl<KvMemoryStream>>(), kvAdopt);
  if (!bytes.empty()) s->writeBytes(bytes.data(), uint32_t(bytes.size()));
  s->moveTo(0, KvStreamBuf::kBegin);
  return s;
}

using Group = std::pair<int, std::string>;
using Record = std::vector<Group>;

std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return std::string();
  const size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// The items of an ASCII DXF text.
std::vector<Group> groupsOf(const std::string& text) {
  std::vector<Group> groups;
  size_t at = 0;
  auto line = [&](std::string& out) {
    if (at >= text.size()) return false;
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    out = text.substr(at, end - at);
    at = end + 1;
    return true;
  };
  std::string code, value;
  while (line(code) && line(value))
    groups.push_back({std::stoi(trim(code)), trim(value)});
  return groups;
}

// Each record by its handle (group 5 right after its group 0).
std::map<std::string, Record> recordsOf(const std::string& text) {
  const std::vector<Group> groups = groupsOf(text);
  std::map<std::string, Record> records;
  for (size_t i = 0; i + 1 < groups.size(); ++i) {
    if (groups[i].first != 0 || groups[i + 1].first != 5) continue;
    Record r{groups[i]};
    for (size_t j = i + 1; j < groups.size() && groups[j].first != 0; ++j)
      r.push_back(groups[j]);
    records[groups[i + 1].second] = r;
  }
  return records;
}

// Values compare as numbers where both are numbers, so that "45" and "45.0" are one value.
bool sameValue(const std::string& a, const std::string& b) {
  if (a == b) return true;
  char* endA = nullptr;
  char* endB = nullptr;
  const double x = std::strtod(a.c_str(), &endA);
  const double y = std::strtod(b.c_str(), &endB);
  return !a.empty() && !b.empty() && *endA == 0 && *endB == 0 && x == y;
}

::testing::AssertionResult sameRecord(const Record& expected, const Record& actual) {
  if (expected.size() != actual.size())
    return ::testing::AssertionFailure()
           << expected.size() << " groups expected, " << actual.size() << " written";
  for (size_t i = 0; i < expected.size(); ++i)
    if (expected[i].first != actual[i].first || !sameValue(expected[i].second, actual[i].second))
      return ::testing::AssertionFailure()
             << "group " << i << ": " << expected[i].first << " '" << expected[i].second
             << "' expected, " << actual[i].first << " '" << actual[i].second << "' written";
  return ::testing::AssertionSuccess();
}

// The groups of a record from its first subclass marker of the class named.
Record tailFrom(const Record& r, const std::string& marker) {
  for (size_t i = 0; i < r.size(); ++i)
    if (r[i].first == 100 && r[i].second == marker)
      return Record(r.begin() + ptrdiff_t(i), r.end());
  return Record();
}

std::string items(const std::vector<Group>& groups) {
  std::string out;
  for (const auto& [code, value] : groups)
    out += std::to_string(code) + "\r\n" + value + "\r\n";
  return out;
}

// The unknown classes' CLASS entries, and records of both classes that carry reactors,
// extension dictionaries, owners, references of every kind, extended data and many kinds of
// values. Handles A000 to A003 are above every handle of a new drawing.
std::string classEntries() {
  return items({{0, "CLASS"},
                {1, "KVTESTOBJECT"},
                {2, "KvTestUnknownObject"},
                {3, "KvTestApp"},
                {90, "1"},
                {280, "1"},
                {281, "0"},
                {0, "CLASS"},
                {1, "KVTESTENTITY"},
                {2, "KvTestUnknownEntity"},
                {3, "KvTestApp"},
                {90, "0"},
                {280, "1"},
                {281, "1"}});
}

std::string entityRecord(const std::string& modelSpace) {
  return items({{0, "KVTESTENTITY"}, {5, "A000"},       {102, "{ACAD_REACTORS"},
                {330, "A002"},       {102, "}"},        {102, "{ACAD_XDICTIONARY"},
                {360, "A001"},       {102, "}"},        {330, modelSpace},
                {100, "AcDbEntity"}, {8, "0"},          {100, "KvTestUnknownEntity"},
                {10, "1.5"},         {20, "2.5"},       {30, "0.0"},
                {40, "3.25"},        {50, "45.0"},      {1, "some text"},
                {70, "7"},           {90, "123456"},    {280, "3"},
                {290, "1"},          {310, "0102ABFF"}, {340, "A002"},
                {1001, "ACAD"},      {1000, "kept"},    {1070, "5"}});
}

std::string objectRecords() {
  return items({{0, "DICTIONARY"},
                {5, "A001"},
                {330, "A000"},
                {100, "AcDbDictionary"},
                {280, "1"},
                {281, "1"},
                {3, "KVENTRY"},
                {360, "A002"},
                {0, "KVTESTOBJECT"},
                {5, "A002"},
                {102, "{ACAD_REACTORS"},
                {330, "A000"},
                {102, "}"},
                {330, "A001"},
                {100, "KvTestUnknownObject"},
                {1, "name"},
                {40, "0.125"},
                {11, "1.0"},
                {21, "2.0"},
                {31, "3.0"},
                {90, "42"},
                {330, "A000"},
                {360, "A003"},
                {0, "KVTESTOBJECT"},
                {5, "A003"},
                {330, "A002"},
                {100, "KvTestUnknownObject"},
                {1, "child"},
                {71, "2"}});
}

void insertAfter(std::string& text, const std::string& anchor, const std::string& what) {
  const size_t at = text.find(anchor);
  ASSERT_NE(at, std::string::npos) << anchor;
  text.insert(at + anchor.size(), what);
}

// Inserts before the ENDSEC of the section named.
void insertAtSectionEnd(std::string& text, const std::string& section, const std::string& what) {
  const size_t start = text.find("\r\n  2\r\n" + section + "\r\n");
  ASSERT_NE(start, std::string::npos) << section;
  const size_t end = text.find("  0\r\nENDSEC\r\n", start);
  ASSERT_NE(end, std::string::npos);
  text.insert(end, what);
}

// The handle as DXF files write it (the id's text puts it in parentheses).
std::string handleText(const KvDbObjectId& id) {
  std::string text = id.handleText().toAnsi();
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')')
    text = text.substr(1, text.size() - 2);
  return text;
}

class ProxyDxf : public ::testing::Test {
 protected:
  void SetUp() override {
    services = std::make_unique<KvqServices>();
    services->initializeKit();
    ASSERT_EQ(kvdbKitStartCount(), 1);
  }
  void TearDown() override {
    if (gAskingClass) kvrxUnregisterClassFrom(gAskingClass);
    services.reset();
    kvrxSetStaticModuleTable(nullptr);
  }

  static KvSmartPtr<KvDbDatabase> newDatabase() {
    return KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  }
  // fileType 1 ASCII, 2 binary.
  static std::string save(KvDbDatabase* db, DwgVersion version, int32_t fileType = 1) {
    const auto stream = newStream();
    try {
      db->saveToStream(stream.get(), fileType, version, false, 16);
    } catch (const KvError& e) {
      ADD_FAILURE() << "saving: " << e.fullText().toAnsi();
      throw;
    }
    return kvTestContentsOf(stream.get());
  }
  static KvSmartPtr<KvDbDatabase> load(const std::string& bytes) {
    KvSmartPtr<KvDbDatabase> db = newDatabase();
    const auto stream = newStream(bytes);
    try {
      db->loadFromStream(stream.get(), false, nullptr, KvString(), false);
    } catch (const KvError& e) {
      ADD_FAILURE() << "loading: " << e.fullText().toAnsi();
      throw;
    }
    return db;
  }
  // A new drawing with the standard contents.
  static KvSmartPtr<KvDbDatabase> plainDrawing() {
    KvSmartPtr<KvDbDatabase> db = newDatabase();
    db->createDefaultObjects(0);
    return db;
  }
  // A new drawing of the version, as this program writes it, with the unknown classes' entries
  // and records added.
  static std::string fixture(DwgVersion version) {
    const KvSmartPtr<KvDbDatabase> db = plainDrawing();
    std::string text = save(db.get(), version);
    insertAfter(text, "  2\r\nCLASSES\r\n", classEntries());
    insertAtSectionEnd(text, "ENTITIES", entityRecord(handleText(db->modelSpaceBlockId())));
    insertAtSectionEnd(text, "OBJECTS", objectRecords());
    return text;
  }
  static KvDbObjectId idOf(KvDbDatabase* db, uint64_t handle) {
    return db->getObjectIdByHandle(KvDbHandle(handle));
  }

  std::unique_ptr<KvqServices> services;
};

constexpr DwgVersion kVersions[] = {KvDb::kDwgAC1015, DwgVersion(25), KvDb::kDwgAC1021,
                                    DwgVersion(29),   DwgVersion(31), KvDb::kDwgAC1032};

}  // namespace

TEST_F(ProxyDxf, UnknownClassesLoadAsProxiesOfTheirKind) {
  const KvSmartPtr<KvDbDatabase> db = load(fixture(KvDb::kDwgAC1015));
  const KvDbObjectPtr entity = idOf(db.get(), 0xA000).openOrThrow();
  const KvSmartPtr<KvDbProxyEntity> proxyEntity = KvDbProxyEntity::cast(entity.get());
  ASSERT_TRUE(proxyEntity);
  EXPECT_EQ(proxyEntity->sourceClassName(), KvString(u"KvTestUnknownEntity"));
  EXPECT_EQ(proxyEntity->sourceDxfName(), KvString(u"KVTESTENTITY"));
  EXPECT_EQ(proxyEntity->sourceAppName(), KvString(u"KvTestApp"));
  EXPECT_EQ(proxyEntity->editFlags(), 0);
  EXPECT_EQ(entity->ownerObjectId(), db->modelSpaceBlockId());
  EXPECT_EQ(entity->extensionDictionaryId(), idOf(db.get(), 0xA001));
  EXPECT_TRUE(entity->hasPersistentReactor(idOf(db.get(), 0xA002)));
  ASSERT_EQ(proxyEntity->referenceList().size(), 1u);
  EXPECT_EQ(proxyEntity->referenceList()[0].id, idOf(db.get(), 0xA002));
  EXPECT_EQ(proxyEntity->referenceList()[0].kind, kProxyHardPointer);
  EXPECT_TRUE(entity->xDataFor(KvString(u"ACAD")));

  const KvDbObjectPtr object = idOf(db.get(), 0xA002).openOrThrow();
  const KvSmartPtr<KvDbProxyObject> proxyObject = KvDbProxyObject::cast(object.get());
  ASSERT_TRUE(proxyObject);
  EXPECT_EQ(proxyObject->sourceClassName(), KvString(u"KvTestUnknownObject"));
  EXPECT_EQ(proxyObject->editFlags(), 1);
  EXPECT_EQ(object->ownerObjectId(), idOf(db.get(), 0xA001));
  const auto refs = proxyObject->referenceList();
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[0].kind, kProxySoftPointer);
  EXPECT_EQ(refs[1].kind, kProxyHardOwner);
  EXPECT_EQ(idOf(db.get(), 0xA003).openOrThrow()->dynamicClass(), KvDbProxyObject::staticClass());
  // Flag 0x1 of the object's class allows erasing; the entity's class allows nothing.
  EXPECT_EQ(proxyEntity->eraseHook(true), eNotAllowedForThisProxy);
  EXPECT_EQ(proxyObject->eraseHook(true), eOk);
}

TEST_F(ProxyDxf, RecordsGoBackGroupForGroupInTheirOwnVersion) {
  for (const DwgVersion version : kVersions) {
    SCOPED_TRACE(int(version));
    const std::string input = fixture(version);
    const auto before = recordsOf(input);
    const KvSmartPtr<KvDbDatabase> db = load(input);
    const auto after = recordsOf(save(db.get(), version));
    for (const char* handle : {"A000", "A002", "A003"}) {
      SCOPED_TRACE(handle);
      ASSERT_EQ(after.count(handle), 1u);
      EXPECT_TRUE(sameRecord(before.at(handle), after.at(handle)));
    }
    // Binary files carry the same records.
    const KvSmartPtr<KvDbDatabase> fromBinary = load(save(db.get(), version, 2));
    const auto again = recordsOf(save(fromBinary.get(), version));
    for (const char* handle : {"A000", "A002", "A003"})
      EXPECT_TRUE(sameRecord(before.at(handle), again.at(handle))) << handle;
  }
}

TEST_F(ProxyDxf, OtherVersionsGetTheProxyFormWhichComesBackAsTheOriginal) {
  for (const DwgVersion version : kVersions) {
    const DwgVersion other = version == KvDb::kDwgAC1032 ? KvDb::kDwgAC1015 : KvDb::kDwgAC1032;
    SCOPED_TRACE(testing::Message() << int(version) << " -> " << int(other));
    const std::string input = fixture(version);
    const auto before = recordsOf(input);
    const KvSmartPtr<KvDbDatabase> db = load(input);
    const std::string proxyText = save(db.get(), other);
    const auto proxies = recordsOf(proxyText);
    const Record& entity = proxies.at("A000");
    EXPECT_EQ(entity[0], Group(0, "ACAD_PROXY_ENTITY"));
    const Record proxyPart = tailFrom(entity, "AcDbProxyEntity");
    ASSERT_GE(proxyPart.size(), 7u);
    EXPECT_EQ(proxyPart[1], Group(90, "498"));
    EXPECT_EQ(proxyPart[2].first, 91);
    // The data keeps the version it was read in, with the version groups of the target.
    const uint32_t format = uint32_t(version);
    if (other < DwgVersion(32)) {
      EXPECT_EQ(proxyPart[3], Group(95, std::to_string(format)));
    } else {
      EXPECT_EQ(proxyPart[3], Group(71, std::to_string(format)));
      EXPECT_EQ(proxyPart[4].first, 97);
    }
    EXPECT_TRUE(sameRecord(tailFrom(before.at("A000"), "KvTestUnknownEntity"),
                           tailFrom(entity, "KvTestUnknownEntity")));
    const Record& object = proxies.at("A002");
    EXPECT_EQ(object[0], Group(0, "ACAD_PROXY_OBJECT"));
    EXPECT_TRUE(sameRecord(tailFrom(before.at("A002"), "KvTestUnknownObject"),
                           tailFrom(object, "KvTestUnknownObject")));
    // Read back and written in the data's own version, the records are the originals again.
    const KvSmartPtr<KvDbDatabase> reread = load(proxyText);
    const auto restored = recordsOf(save(reread.get(), version));
    for (const char* handle : {"A000", "A002", "A003"})
      EXPECT_TRUE(sameRecord(before.at(handle), restored.at(handle))) << handle;
  }
}

TEST_F(ProxyDxf, ProxyGroupsOfEachTargetVersion) {
  const KvSmartPtr<KvDbDatabase> db = load(fixture(KvDb::kDwgAC1015));
  const struct {
    DwgVersion version;
    const char* marker;
    bool versionGroups;
    int sizeCode;
  } cases[] = {
      {DwgVersion(19), "AcDbZombieEntity", false, 92},
      {KvDb::kDwgAC1014, "AcDbProxyEntity", false, 92},
      {KvDb::kDwgAC1021, "AcDbProxyEntity", true, 92},
      {DwgVersion(29), "AcDbProxyEntity", true, 160},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    const auto records = recordsOf(save(db.get(), c.version));
    ASSERT_EQ(records.count("A000"), 1u);
    const Record part = tailFrom(records.at("A000"), c.marker);
    ASSERT_FALSE(part.empty());
    bool has70 = false;
    for (size_t i = 0; i + 1 < part.size() && part[i].second != "KvTestUnknownEntity"; ++i) {
      if (part[i].first == 70) has70 = true;
      if (part[i].first == c.sizeCode) {
        // No graphics were read: the empty graphics record stands for them.
        EXPECT_EQ(part[i].second, "8");
        EXPECT_EQ(part[i + 1], Group(310, "0800000000000000"));
      }
    }
    EXPECT_EQ(has70, c.versionGroups);
  }
  // Release 12 files hold no proxies: the entity is left out.
  const std::string r12 = save(db.get(), KvDb::kDwgAC1009);
  EXPECT_EQ(r12.find("KVTESTENTITY"), std::string::npos);
  EXPECT_EQ(r12.find("ACAD_PROXY_ENTITY"), std::string::npos);
}

TEST_F(ProxyDxf, ARecordWhoseObjectAsksForAProxyIsReadAgainAsOne) {
  KvRxClassDescription d;
  d.name = KvString(u"KvTestAskingObject");
  d.parent = KvDbObject::staticClass();
  d.constructor = &KvTestAskingObject::create;
  d.dxfClassName = KvString(u"KVTESTASKING");
  kvrxRegisterClassInto(gAskingClass, d);
  const KvSmartPtr<KvDbDatabase> base = plainDrawing();
  std::string text = save(base.get(), KvDb::kDwgAC1015);
  const std::string record = items({{0, "DICTIONARY"},
                                    {5, "B001"},
                                    {330, handleText(base->namedObjectsDictionaryId())},
                                    {100, "AcDbDictionary"},
                                    {3, "ASKING"},
                                    {350, "B002"},
                                    {0, "KVTESTASKING"},
                                    {5, "B002"},
                                    {330, "B001"},
                                    {100, "KvTestAsking"},
                                    {1, "value"},
                                    {40, "2.5"}});
  insertAtSectionEnd(text, "OBJECTS", record);
  const KvSmartPtr<KvDbDatabase> db = load(text);
  const KvDbObjectPtr object = idOf(db.get(), 0xB002).openOrThrow();
  const KvSmartPtr<KvDbProxyObject> proxy = KvDbProxyObject::cast(object.get());
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->sourceClassName(), KvString(u"KvTestAskingObject"));
  EXPECT_EQ(object->ownerObjectId(), idOf(db.get(), 0xB001));
  EXPECT_TRUE(proxy->proxyData().dataIsDxf());
}

// Some writers leave the CLASSES entry of a class out: its records are kept as proxies all the
// same, with a warning, and written back under their own name.
TEST_F(ProxyDxf, ARecordWithoutAClassEntryIsKeptAsAProxyAndNamed) {
  const KvSmartPtr<KvDbDatabase> base = plainDrawing();
  std::string text = save(base.get(), KvDb::kDwgAC1015);
  insertAtSectionEnd(text, "ENTITIES",
                     items({{0, "KVNOCLASS"},
                            {5, "C000"},
                            {100, "AcDbEntity"},
                            {8, "0"},
                            {100, "KvNoClass"},
                            {1, "kept"}}));
  // Created through the services, so that the reader's warnings reach them.
  const KvSmartPtr<KvDbDatabase> db = services->newDatabase(false, 0);
  db->loadFromStream(newStream(text).get(), false, nullptr, KvString(), false);
  const KvDbObjectPtr object = idOf(db.get(), 0xC000).openOrThrow();
  const KvSmartPtr<KvDbProxyEntity> proxy = KvDbProxyEntity::cast(object.get());
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->sourceClassName(), KvString(u"KVNOCLASS"));
  EXPECT_EQ(object->ownerObjectId(), db->modelSpaceBlockId());
  const std::vector<std::string>& warnings = services->warnings();
  EXPECT_NE(std::find_if(warnings.begin(), warnings.end(),
                         [](const std::string& w) {
                           return w.find(
                                      "DXF records KVNOCLASS have no entry in the CLASSES "
                                      "section: kept as proxies") != std::string::npos;
                         }),
            warnings.end());
  const std::string again = save(db.get(), KvDb::kDwgAC1015);
  EXPECT_NE(again.find("\r\nKVNOCLASS\r\n"), std::string::npos);
  EXPECT_NE(again.find("\r\nkept\r\n"), std::string::npos);
}

// The class the first record declares is the one every later record of the name finds: each
// is its proxy, and the name is reported once.
TEST_F(ProxyDxf, RecordsOfANameWithoutAClassEntryShareTheClassTheFirstDeclares) {
  const KvSmartPtr<KvDbDatabase> base = plainDrawing();
  std::string text = save(base.get(), KvDb::kDwgAC1015);
  std::string records;
  for (const char* handle : {"C000", "C001", "C002"})
    records += items({{0, "KVNOCLASS"},
                      {5, handle},
                      {100, "AcDbEntity"},
                      {8, "0"},
                      {100, "KvNoClass"},
                      {1, handle}});
  insertAtSectionEnd(text, "ENTITIES", records);
  const KvSmartPtr<KvDbDatabase> db = services->newDatabase(false, 0);
  db->loadFromStream(newStream(text).get(), false, nullptr, KvString(), false);
  const KvRxClass* first = nullptr;
  for (const uint64_t handle : {0xC000, 0xC001, 0xC002}) {
    const KvDbObjectPtr object = idOf(db.get(), handle).openOrThrow();
    const KvSmartPtr<KvDbProxyEntity> proxy = KvDbProxyEntity::cast(object.get());
    ASSERT_TRUE(proxy) << std::hex << handle;
    EXPECT_EQ(proxy->sourceClassName(), KvString(u"KVNOCLASS"));
    if (!first) first = object->dynamicClass();
    EXPECT_EQ(object->dynamicClass(), first) << std::hex << handle;
  }
  const std::vector<std::string>& warnings = services->warnings();
  EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                          [](const std::string& w) {
                            return w.find(
                                       "DXF records KVNOCLASS have no entry in the CLASSES "
                                       "section") != std::string::npos;
                          }),
            1);
}

TEST_F(ProxyDxf, WrittenFilesPassTheIndependentReadersAudit) {
  KvDxfAuditBatch batch("proxy");
  for (const DwgVersion version : kVersions) {
    const KvSmartPtr<KvDbDatabase> db = load(fixture(version));
    for (const DwgVersion target : {version, KvDb::kDwgAC1032, KvDb::kDwgAC1014})
      batch.add("v" + std::to_string(int(version)) + "-" + std::to_string(int(target)),
                save(db.get(), target));
  }
  if (!batch.check()) GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
}

namespace {

class TestController : public KvDbFilerController {
 public:
  void loadObjectAt(int64_t) override {}
};

}  // namespace

TEST_F(ProxyDxf, DwgRecordsCarryTheProxyHeaderOfTheirVersionAndTheItems) {
  const KvSmartPtr<KvDbDatabase> db = load(fixture(KvDb::kDwgAC1015));
  const KvSmartPtr<KvDbProxyObject> proxy =
      KvDbProxyObject::cast(idOf(db.get(), 0xA002).openOrThrow().get());
  ASSERT_TRUE(proxy);
  KvProxyStuff& data = proxy->proxyData();
  for (const DwgVersion version : {KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    KvSmartPtr<TestController> controller(new KvRxObjectImpl<TestController>(), kvAdopt);
    controller->attachDatabase(db.get(), nullptr);
    controller->setVersion(version, 0);
    const int32_t number = controller->classNumber(data.originalClass());
    KvStaticRxObject<KvDwgFileStream> out;
    out.setController(controller.get());
    KvArray<uint8_t> bytes;
    out.attachForWrite(bytes);
    data.writeDwgData(out);
    const uint64_t bits = out.bitPosition();
    out.finishWrite();

    KvStaticRxObject<KvDwgStream> in;
    in.attachForRead(KvBitData{bytes, bits});
    if (version == KvDb::kDwgAC1014) {
      EXPECT_EQ(in.readBL(), 499);
      EXPECT_EQ(in.readBL(), number);
    } else {
      EXPECT_EQ(in.readBL(), number);
      if (version > KvDb::kDwgAC1015) {
        EXPECT_EQ(in.readString(), KvString(u"cn:KvTestUnknownObject"));
        EXPECT_EQ(in.readBS(), 23);
        EXPECT_EQ(in.readBL(), 0);
      } else {
        EXPECT_EQ(in.readBL(), 23);
      }
      EXPECT_TRUE(in.readB());
      EXPECT_EQ(in.readBL(), 499);
      EXPECT_EQ(in.readBL(), number);
    }
    // The items follow, re-encoded where the target keeps strings apart (a plain stream keeps
    // them inline); they read back through a proxy's own filer.
    KvProxyStuff copy(false);
    in.readRemainingBits(copy.data());
    copy.references() = data.references();
    KvStaticRxObject<KvProxy2OrigDxfFiler> items;
    items.openForRead(db.get(), copy);
    EXPECT_TRUE(items.atSubclassMarker(KvString(u"KvTestUnknownObject")));
    ASSERT_EQ(items.nextGroupCode(), 1);
    EXPECT_EQ(items.readStringValue(), KvString(u"name"));
  }
}

TEST_F(ProxyDxf, TheCopyFormCarriesTheWholeProxyData) {
  const KvSmartPtr<KvDbDatabase> db = load(fixture(KvDb::kDwgAC1021));
  const KvSmartPtr<KvDbProxyObject> proxy =
      KvDbProxyObject::cast(idOf(db.get(), 0xA002).openOrThrow().get());
  ASSERT_TRUE(proxy);
  const KvProxyStuff& data = proxy->proxyData();
  ASSERT_NE(data.stringData().bitCount, 0u);
  KvStaticRxObject<KvDwgStream> out;
  ASSERT_EQ(out.filerKind(), KvDb::kCopyFiler);
  KvArray<uint8_t> bytes;
  out.attachForWrite(bytes);
  const_cast<KvProxyStuff&>(data).writeDwgData(out);
  const uint64_t bits = out.bitPosition();
  out.finishWrite();
  KvProxyStuff copy(false);
  copy.setOriginalClass(data.originalClass());
  KvStaticRxObject<KvDwgStream> in;
  in.attachForRead(KvBitData{bytes, bits});
  ASSERT_EQ(copy.readDwgData(in), eOk);
  EXPECT_EQ(copy.originalClass(), data.originalClass());
  EXPECT_EQ(copy.dataIsDxf(), data.dataIsDxf());
  EXPECT_EQ(copy.formatVersion(), data.formatVersion());
  EXPECT_EQ(copy.data().bitCount, data.data().bitCount);
  EXPECT_EQ(copy.data().bytes, data.data().bytes);
  EXPECT_EQ(copy.stringData().bitCount, data.stringData().bitCount);
  EXPECT_EQ(copy.stringData().bytes, data.stringData().bytes);
  ASSERT_EQ(copy.references().size(), data.references().size());
  for (size_t i = 0; i < copy.references().size(); ++i) {
    EXPECT_EQ(copy.references()[i].id, data.references()[i].id);
    EXPECT_EQ(copy.references()[i].kind, data.references()[i].kind);
  }
  // Cut short, the copy is refused rather than read past its end.
  KvProxyStuff cut(false);
  KvStaticRxObject<KvDwgStream> shortIn;
  shortIn.attachForRead(KvBitData{bytes, bits / 2});
  EXPECT_NE(errorRaisedBy([&] { cut.readDwgData(shortIn); }), eOk);
  // File records need the split object streams of the containers.
  KvStaticRxObject<KvDwgFileStream> file;
  EXPECT_EQ(errorRaisedBy([&] { cut.readDwgData(file); }), eNotThatKindOfClass);
}

// The proxy header of a DWG record names its class by number; a number of no listed class is
// refused, except the proxy object's own type over data of the 2004 layout, a colour object.
TEST_F(ProxyDxf, AProxyHeaderOfAnUnlistedClassIsRefusedUnlessItHoldsAColourObject) {
  const KvSmartPtr<KvDbDatabase> db = plainDrawing();
  KvRxClass* const colour = kvdbColorClass();
  ASSERT_NE(colour, nullptr);
  const struct {
    int32_t number;
    DwgVersion format;
    KvRxClass* expected;  // null: eNoClassId
  } cases[] = {
      {KvDbProxyObject::kBuiltinNumber, DwgVersion(25), colour},
      {KvDbProxyObject::kBuiltinNumber, KvDb::kDwgAC1015, nullptr},
      {KvDbProxyObject::kBuiltinNumber, KvDb::kDwgAC1021, nullptr},
      {KvDbProxyEntity::kBuiltinNumber, DwgVersion(25), nullptr},
      {4000, DwgVersion(25), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.number) + " " + std::to_string(int(c.format)));
    KvSmartPtr<TestController> controller(new KvRxObjectImpl<TestController>(), kvAdopt);
    controller->attachDatabase(db.get(), nullptr);
    controller->setVersion(DwgVersion(25), 0);
    KvStaticRxObject<KvDwgFileSplitStream> out;
    out.setController(controller.get());
    KvArray<uint8_t> record, handles;
    out.openSplitForWrite(record, handles);
    out.beginSizePlaceholder();
    out.writeInt32(c.number);
    out.writeString(KvString(u"cn:AcDbColor"));
    out.writeInt32(int32_t(c.format));
    out.writeBool(false);
    out.writeInt32(0x5A5A5A5A);
    out.finishWrite();
    KvStaticRxObject<KvDwgFileSplitStream> in;
    in.setController(controller.get());
    in.openObjectForRead(record, 8 * uint64_t(record.length()));
    in.seekHandleStream();
    KvProxyStuff data(false);
    const KvResult result = errorRaisedBy([&] { data.readDwgData(in); });
    if (!c.expected) {
      EXPECT_EQ(result, eNoClassId);
      continue;
    }
    ASSERT_EQ(result, eOk);
    EXPECT_EQ(data.originalClass(), c.expected);
    EXPECT_EQ(data.formatVersion(), c.format);
    EXPECT_FALSE(data.dataIsDxf());
    EXPECT_GE(data.data().bitCount, 32u);
  }
}

TEST_F(ProxyDxf, ProxiesSurviveRelease13To2000DwgFilesAndComeBackAsTheirOriginalRecords) {
  for (const DwgVersion version : {KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015}) {
    SCOPED_TRACE(int(version));
    const KvSmartPtr<KvDbDatabase> db = load(fixture(KvDb::kDwgAC1015));
    const std::string dwg = save(db.get(), version, 0);
    const KvSmartPtr<KvDbDatabase> back = load(dwg);
    const KvSmartPtr<KvDbProxyEntity> entity =
        KvDbProxyEntity::cast(idOf(back.get(), 0xA000).openOrThrow().get());
    ASSERT_TRUE(entity);
    EXPECT_EQ(entity->sourceClassName(), KvString(u"KvTestUnknownEntity"));
    EXPECT_EQ(entity->ownerObjectId(), back->modelSpaceBlockId());
    const KvSmartPtr<KvDbProxyObject> object =
        KvDbProxyObject::cast(idOf(back.get(), 0xA002).openOrThrow().get());
    ASSERT_TRUE(object);
    EXPECT_EQ(object->sourceClassName(), KvString(u"KvTestUnknownObject"));
    const auto refs = object->referenceList();
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[1].id, idOf(back.get(), 0xA003));
    // Written as DXF of the version the items came in, the original records are there again.
    const std::string text = save(back.get(), KvDb::kDwgAC1015);
    EXPECT_NE(text.find("KVTESTOBJECT"), std::string::npos);
    EXPECT_NE(text.find("\r\n  1\r\nchild\r\n"), std::string::npos);
  }
}

namespace {

KvBitData bitsWritten(bool strings, void (*write)(KvDwgStream&)) {
  KvBitData bits;
  KvStaticRxObject<KvDwgStream> plain;
  KvStaticRxObject<KvDwgR21Stream> texts;
  KvDwgStream& out = strings ? static_cast<KvDwgStream&>(texts) : plain;
  out.attachForWrite(bits.bytes);
  write(out);
  bits.bitCount = out.bitPosition();
  out.finishWrite();
  return bits;
}

}  // namespace

TEST_F(ProxyDxf, ProxiesKeepTheirStringsApartThroughEveryPagedDwgAndDxfVersion) {
  // A proxy holding a 2018 record's own bits, its texts in a string part of their own, and a
  // proxy entity with graphics.
  const KvBitData data = bitsWritten(false, [](KvDwgStream& s) {
    s.writeBS(7);
    s.writeBD(2.5);
    s.writeB(true);
  });
  const KvBitData strings = bitsWritten(true, [](KvDwgStream& s) {
    s.writeString(KvString(u"child text"));
    s.writeString(KvString(u"Gr\u00fc\u00dfe \u4e2d"));
  });
  const uint8_t graphics[16] = {16, 0, 0, 0, 1, 0, 0, 0, 0xAB, 0xCD, 0xEF, 1, 2, 3, 4, 5};
  const struct {
    DwgVersion version;
    int32_t fileType;  // 0 DWG, 1 ASCII DXF
  } targets[] = {{DwgVersion(25), 0},   {DwgVersion(29), 0}, {DwgVersion(31), 0},
                 {KvDb::kDwgAC1032, 0}, {DwgVersion(25), 1}, {KvDb::kDwgAC1032, 1}};
  for (const auto& target : targets) {
    SCOPED_TRACE(testing::Message() << int(target.version) << (target.fileType ? " DXF" : " DWG"));
    const KvSmartPtr<KvDbDatabase> db = load(fixture(KvDb::kDwgAC1032));
    {
      const KvSmartPtr<KvDbProxyObject> proxy =
          KvDbProxyObject::cast(idOf(db.get(), 0xA003).openOrThrow(KvDb::openForWriting).get());
      ASSERT_TRUE(proxy);
      KvProxyStuff& stuff = proxy->proxyData();
      stuff.setDataIsDxf(false);
      stuff.setFormatVersion(KvDb::kDwgAC1032, 55);
      stuff.data() = data;
      stuff.stringData() = strings;
      const KvDbObjectPtr entity = idOf(db.get(), 0xA000).openOrThrow(KvDb::openForWriting);
      uint8_t* bytes = KvDbEntityImpl::of(KvDbEntity::cast(entity.get()).get())->graphicsBuffer(16);
      std::memcpy(bytes, graphics, sizeof graphics);
    }
    const KvSmartPtr<KvDbDatabase> back = load(save(db.get(), target.version, target.fileType));
    const KvSmartPtr<KvDbProxyObject> proxy =
        KvDbProxyObject::cast(idOf(back.get(), 0xA003).openOrThrow().get());
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->sourceClassName(), KvString(u"KvTestUnknownObject"));
    const KvProxyStuff& stuff = proxy->proxyData();
    EXPECT_FALSE(stuff.dataIsDxf());
    EXPECT_EQ(stuff.formatVersion(), KvDb::kDwgAC1032);
    EXPECT_EQ(stuff.data().bitCount, data.bitCount);
    EXPECT_EQ(stuff.data().bytes, data.bytes);
    EXPECT_EQ(stuff.stringData().bitCount, strings.bitCount);
    EXPECT_EQ(stuff.stringData().bytes, strings.bytes);
    // DXF of the items' own version takes the entity back in its original form, without
    // graphics; everywhere else it keeps them.
    if (target.fileType != 0 && target.version == KvDb::kDwgAC1032) continue;
    const KvDbObjectPtr entity = idOf(back.get(), 0xA000).openOrThrow();
    const KvArray<uint8_t>& kept =
        KvDbEntityImpl::of(KvDbEntity::cast(entity.get()).get())->graphicsData();
    EXPECT_EQ(std::vector<uint8_t>(kept.begin(), kept.end()),
              std::vector<uint8_t>(graphics, graphics + sizeof graphics));
  }
}

// Release 13 and 14 readers take a proxy's data for DXF items: the bits of a later record travel
// there as a proxy of the wrapper class with the round-trip record, and come back as they were,
// their texts apart again. The drawing in memory is left as it was by the save. The entity lies
// in model space, which the save's conversion walks; the object is owned by another proxy, whose
// conversion converts it.
namespace {

// The codes of an object's "ACAD" extended data and the texts among them.
std::vector<std::string> acadItems(const KvDbObject& object) {
  std::vector<std::string> items;
  const KvSmartPtr<KvResBuf> chain = object.xDataFor(KvString(u"ACAD"));
  for (KvResBufPtr b = chain; b; b = b->nextInChain()) {
    const int code = b->groupCode();
    std::string item = std::to_string(code);
    if (code == 1000 || code == 1001) item += " " + std::string(b->stringValue().toAnsi());
    items.push_back(item);
  }
  return items;
}

}  // namespace

TEST_F(ProxyDxf, ALaterRecordsBitsTravelThroughRelease13And14DwgWithTheRoundTripRecord) {
  const KvBitData data = bitsWritten(false, [](KvDwgStream& s) { s.writeBS(7); });
  const KvBitData strings =
      bitsWritten(true, [](KvDwgStream& s) { s.writeString(KvString(u"later")); });
  for (const uint64_t later : {0xA003, 0xA000}) {
    for (const DwgVersion version : {KvDb::kDwgAC1012, KvDb::kDwgAC1014}) {
      SCOPED_TRACE(testing::Message() << std::hex << later << std::dec << ", version "
                                      << int(version));
      const KvSmartPtr<KvDbDatabase> db = services->newDatabase(false, 0);
      db->loadFromStream(newStream(fixture(KvDb::kDwgAC1032)).get(), false, nullptr, KvString(),
                         false);
      KvRxClass* original = nullptr;
      std::vector<KvProxyReference> references;
      std::vector<std::string> acad;
      {
        const KvDbObjectPtr proxy = idOf(db.get(), later).openOrThrow(KvDb::openForWriting);
        acad = acadItems(*proxy);
        KvProxyStuff* stuff = kvdbProxyStuffOf(proxy.get());
        ASSERT_TRUE(stuff);
        stuff->setDataIsDxf(false);
        stuff->setFormatVersion(KvDb::kDwgAC1032, 55);
        stuff->data() = data;
        stuff->stringData() = strings;
        original = stuff->originalClass();
        references = stuff->references();
      }
      const std::string dwg = save(db.get(), version, 0);
      // The save gives the drawing back as it was.
      {
        const KvDbObjectPtr kept = idOf(db.get(), later).openOrThrow();
        const KvProxyStuff* stuff = kvdbProxyStuffOf(kept.get());
        EXPECT_EQ(stuff->originalClass(), original);
        EXPECT_FALSE(stuff->roundTripWrapped());
        EXPECT_EQ(acadItems(*kept), acad);
      }
      const KvSmartPtr<KvDbDatabase> back = load(dwg);
      for (const uint64_t handle : {0xA000, 0xA001, 0xA002, 0xA003})
        EXPECT_FALSE(idOf(back.get(), handle).isNull()) << std::hex << handle;
      const KvDbObjectPtr read = idOf(back.get(), later).openOrThrow();
      const KvProxyStuff* stuff = kvdbProxyStuffOf(read.get());
      ASSERT_TRUE(stuff);
      ASSERT_TRUE(stuff->originalClass());
      EXPECT_EQ(stuff->originalClass()->className(), original->className());
      int32_t maintenance = 0;
      EXPECT_EQ(stuff->formatVersion(&maintenance), KvDb::kDwgAC1032);
      EXPECT_EQ(maintenance, 55);
      EXPECT_FALSE(stuff->dataIsDxf());
      EXPECT_FALSE(stuff->roundTripWrapped());
      EXPECT_EQ(stuff->data().bitCount, data.bitCount);
      EXPECT_EQ(stuff->data().bytes, data.bytes);
      EXPECT_EQ(stuff->stringData().bitCount, strings.bitCount);
      EXPECT_EQ(stuff->stringData().bytes, strings.bytes);
      ASSERT_EQ(stuff->references().size(), references.size());
      for (size_t i = 0; i < references.size(); ++i) {
        EXPECT_EQ(stuff->references()[i].id.handle(), references[i].id.handle());
        EXPECT_EQ(stuff->references()[i].kind, references[i].kind);
      }
      // The record has done its work: the object's own items are left, and nothing else.
      EXPECT_EQ(acadItems(*read), acad);
      // And on to 2018, where the bits are at home again.
      const KvSmartPtr<KvDbDatabase> whole = load(save(back.get(), KvDb::kDwgAC1032, 0));
      const KvDbObjectPtr last = idOf(whole.get(), later).openOrThrow();
      ASSERT_TRUE(kvdbProxyStuffOf(last.get()));
      EXPECT_EQ(kvdbProxyStuffOf(last.get())->data().bytes, data.bytes);
    }
  }
}

// What our writers put into proxy records keeps the DWG format of every version, as the loader's
// format check holds it: a Release 13 or 14 record's data is DXF items (its readers take it for
// items whatever the round-trip record says), so a later record's bits travel there as items of
// their own, and come back as the bits they were.
TEST_F(ProxyDxf, ProxyRecordsOfEveryDwgVersionKeepTheFormat) {
  const KvBitData data = bitsWritten(false, [](KvDwgStream& s) {
    s.writeBS(7);
    s.writeBD(2.5);
  });
  const KvBitData strings =
      bitsWritten(true, [](KvDwgStream& s) { s.writeString(KvString(u"later")); });
  for (const bool laterBits : {false, true}) {
    for (const DwgVersion version : {KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015,
                                     DwgVersion(25), KvDb::kDwgAC1021, DwgVersion(29),
                                     DwgVersion(31), KvDb::kDwgAC1032}) {
      SCOPED_TRACE(testing::Message() << (laterBits ? "bits" : "items") << ", version "
                                      << int(version));
      const KvSmartPtr<KvDbDatabase> db = services->newDatabase(false, 0);
      db->loadFromStream(newStream(fixture(KvDb::kDwgAC1032)).get(), false, nullptr, KvString(),
                         false);
      if (laterBits) {
        for (const uint64_t handle : {0xA000, 0xA003}) {
          const KvDbObjectPtr proxy = idOf(db.get(), handle).openOrThrow(KvDb::openForWriting);
          KvProxyStuff* stuff = kvdbProxyStuffOf(proxy.get());
          ASSERT_TRUE(stuff);
          stuff->setDataIsDxf(false);
          stuff->setFormatVersion(KvDb::kDwgAC1032, 55);
          stuff->data() = data;
          stuff->stringData() = strings;
        }
      }
      const std::string dwg = save(db.get(), version, 0);
      services->setChecksDwgFormat(true);
      const KvSmartPtr<KvDbDatabase> back = services->newDatabase(false, 0);
      try {
        back->loadFromStream(newStream(dwg).get(), false, nullptr, KvString(), false);
      } catch (const KvError& e) {
        ADD_FAILURE() << e.fullText().toAnsi();
      }
      services->setChecksDwgFormat(false);
      if (!laterBits) continue;
      // The bits are back as they were, whatever the version carried them as.
      const KvDbObjectPtr read = idOf(back.get(), 0xA003).openOrThrow();
      const KvProxyStuff* stuff = kvdbProxyStuffOf(read.get());
      ASSERT_TRUE(stuff);
      EXPECT_FALSE(stuff->dataIsDxf());
      EXPECT_EQ(stuff->data().bitCount, data.bitCount);
      EXPECT_EQ(stuff->data().bytes, data.bytes);
      EXPECT_EQ(stuff->stringData().bytes, strings.bytes);
    }
  }
}

// An object the save cannot write is left out of it, named, and the rest is written: a proxy
// of a 2004 record that claims texts kept apart, which no 2004 record has.
TEST_F(ProxyDxf, ASaveLeavesOutAndNamesTheObjectItCannotWrite) {
  // Created through the services, so that the save's warnings reach them.
  const KvSmartPtr<KvDbDatabase> db = services->newDatabase(false, 0);
  db->loadFromStream(newStream(fixture(KvDb::kDwgAC1032)).get(), false, nullptr, KvString(),
                     false);
  {
    const KvDbObjectPtr proxy = idOf(db.get(), 0xA003).openOrThrow(KvDb::openForWriting);
    KvProxyStuff* stuff = kvdbProxyStuffOf(proxy.get());
    ASSERT_TRUE(stuff);
    stuff->setDataIsDxf(false);
    stuff->setFormatVersion(KvDb::kDwgAC1018, 0);
    stuff->data() = bitsWritten(false, [](KvDwgStream& s) { s.writeBS(7); });
    stuff->stringData() = bitsWritten(true, [](KvDwgStream& s) { s.writeString(KvString(u"x")); });
  }
  const std::string dwg = save(db.get(), KvDb::kDwgAC1018, 0);
  const std::vector<std::string>& warnings = services->warnings();
  EXPECT_NE(std::find_if(warnings.begin(), warnings.end(),
                         [](const std::string& w) {
                           return w.find("left out: ") != std::string::npos &&
                                  w.find(" A003: it could not be written: ") != std::string::npos;
                         }),
            warnings.end())
      << ::testing::PrintToString(warnings);
  const KvSmartPtr<KvDbDatabase> back = load(dwg);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->getObjectIdByHandle(KvDbHandle(uint64_t(0xA003))).isNull());
  EXPECT_FALSE(idOf(back.get(), 0xA002).isNull());
}

TEST_F(ProxyDxf, ProxiesSurvivePagedDwgFilesAndComeBackAsTheirOriginalRecords) {
  // Items read from DXF of each version (texts apart from 2007 on), through each paged DWG.
  for (const DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1021, KvDb::kDwgAC1032}) {
    const std::string input = fixture(version);
    const auto before = recordsOf(input);
    for (const DwgVersion dwg : {DwgVersion(25), DwgVersion(29), KvDb::kDwgAC1032}) {
      SCOPED_TRACE(testing::Message() << int(version) << " through " << int(dwg));
      const KvSmartPtr<KvDbDatabase> back = load(save(load(input).get(), dwg, 0));
      const KvSmartPtr<KvDbProxyObject> object =
          KvDbProxyObject::cast(idOf(back.get(), 0xA002).openOrThrow().get());
      ASSERT_TRUE(object);
      EXPECT_EQ(object->referenceList().size(), 2u);
      const auto after = recordsOf(save(back.get(), version));
      for (const char* handle : {"A000", "A002", "A003"}) {
        ASSERT_EQ(after.count(handle), 1u) << handle;
        EXPECT_TRUE(sameRecord(before.at(handle), after.at(handle))) << handle;
      }
    }
  }
}

namespace {

using Graphics = std::vector<uint8_t>;

// An entity whose drawing is the test's function.
class Drawn : public KvDbEntity {
 public:
  explicit Drawn(std::function<void(KvGiWorldDraw*)> draw)
      : KvDbEntity(new KvDbEntityImpl()), draw_(std::move(draw)) {}

 protected:
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override {
    draw_(worldDraw);
    return true;
  }

 private:
  std::function<void(KvGiWorldDraw*)> draw_;
};

// The graphics stream as the entity part of a DXF record of the version carries it: the byte
// count (group 92 up to 2007, 160 after), then the bytes in chunks of at most 127.
std::string graphicsGroups(const Graphics& bytes, DwgVersion version) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out = (version <= KvDb::kDwgAC1021 ? "92\r\n" : "160\r\n") +
                    std::to_string(bytes.size()) + "\r\n";
  for (size_t at = 0; at < bytes.size(); at += 127) {
    out += "310\r\n";
    for (size_t i = at; i < std::min(bytes.size(), at + 127); ++i) {
      out += kHex[bytes[i] >> 4];
      out += kHex[bytes[i] & 0xF];
    }
    out += "\r\n";
  }
  return out;
}

Graphics graphicsOf(KvDbDatabase* db, uint64_t handle) {
  const KvDbObjectId id = db->getObjectIdByHandle(KvDbHandle(handle));
  if (id.isNull()) return {};
  const KvSmartPtr<KvDbProxyEntity> proxy = KvDbProxyEntity::cast(id.openOrThrow().get());
  if (!proxy) return {};
  const KvArray<uint8_t>& bytes = KvDbEntityImpl::of(proxy.get())->graphicsData();
  return Graphics(bytes.begin(), bytes.end());
}

// The record types of a stream, in order; empty when its records do not follow one another.
std::vector<int32_t> recordTypes(const Graphics& bytes) {
  std::vector<int32_t> types;
  size_t at = 8;
  while (at + 8 <= bytes.size()) {
    int32_t size = 0, type = 0;
    std::memcpy(&size, bytes.data() + at, 4);
    std::memcpy(&type, bytes.data() + at + 4, 4);
    if (size < 8) return {};
    types.push_back(type);
    at += size_t(size);
  }
  return at == bytes.size() ? types : std::vector<int32_t>();
}

bool holds(const std::vector<int32_t>& types, int32_t type) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

// What a stream draws, without its traits.
std::vector<kvgrdata_log::Entry> drawingOf(const Graphics& bytes, KvDbDatabase* db) {
  kvgrdata_log::LogDraw draw;
  GrDataDrawer drawer(bytes.data(), bytes.size(), db);
  drawer.play(&draw);
  EXPECT_FALSE(drawer.damaged());
  return kvgrdata_log::geometryOf(draw.log);
}

}  // namespace

// The graphics a proxy entity carries come back with it from DWG and DXF files of Release 14,
// 2000, 2007 and 2018: byte for byte from a drawing of version 2000 where the target holds its
// records; recorded anew, drawing the same, for a version older than the drawing's (2007 to
// 2000), for a target that does not hold a record kept (2000 to Release 14), and for a DWG file
// of a drawing read from DXF. The DXF files pass the independent reader's audit.
TEST_F(ProxyDxf, ProxyGraphicsComeBackWithTheProxyInEveryVersion) {
  // A tilted circle, a polyline with its normal and a text, as a version records them: the
  // polyline's record (type 32) is one Release 14 streams do not have, and the text's record
  // is type 10 up to version 25 and type 36 from 2007 on.
  const auto record = [](DwgVersion version) {
    const KvSmartPtr<Drawn> entity(new Drawn([](KvGiWorldDraw* draw) {
      static const KvGePoint3d kPoints[3] = {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}};
      static const KvGeVector3d kNormal(0, 0, 1);
      draw->worldGeometry().emitCircle({1.5, 2.5, 0.0}, 3.25, KvGeVector3d(0.0, 0.6, 0.8));
      draw->worldGeometry().emitPolyline(3, kPoints, &kNormal, -1);
      draw->worldGeometry().emitTextScaled({1, 1, 0}, kNormal, {1, 0, 0}, 2.5, 1.0, 0.0,
                                           u"Proxy");
    }), kvAdopt);
    KvArray<uint8_t> bytes;
    kvdbRecordProxyGraphics(entity.get(), version, bytes, nullptr, true);
    return Graphics(bytes.begin(), bytes.end());
  };
  // The fixture of the version with the graphics in its proxy's entity part.
  const auto withGraphics = [](DwgVersion version, const Graphics& bytes) {
    std::string text = fixture(version);
    const size_t at = text.find("100\r\nKvTestUnknownEntity\r\n");
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) text.insert(at, graphicsGroups(bytes, version));
    return text;
  };
  const Graphics recorded = record(KvDb::kDwgAC1015);
  ASSERT_GT(recorded.size(), 8u);

  ASSERT_TRUE(holds(recordTypes(recorded), 32));
  const KvSmartPtr<KvDbDatabase> fromDxf = load(withGraphics(KvDb::kDwgAC1015, recorded));
  ASSERT_EQ(graphicsOf(fromDxf.get(), 0xA000), recorded);
  const std::vector<kvgrdata_log::Entry> drawn = drawingOf(recorded, fromDxf.get());
  ASSERT_FALSE(drawn.empty());

  // A DWG file of a drawing read from DXF gets graphics recorded for it.
  const KvSmartPtr<KvDbDatabase> from2000 = load(save(fromDxf.get(), KvDb::kDwgAC1015, 0));
  const Graphics kept = graphicsOf(from2000.get(), 0xA000);
  ASSERT_GT(kept.size(), 8u) << "no graphics records";
  EXPECT_EQ(kvgrdata_log::compareLogs(drawingOf(kept, from2000.get()), drawn), "");

  KvDxfAuditBatch batch("proxy-graphics");
  for (const DwgVersion target :
       {KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1021, KvDb::kDwgAC1032}) {
    for (const int32_t fileType : {0, 1}) {
      SCOPED_TRACE(std::to_string(int(target)) + (fileType ? " DXF" : " DWG"));
      const std::string file = save(from2000.get(), target, fileType);
      if (fileType) batch.add("from2000-" + std::to_string(int(target)), file);
      const KvSmartPtr<KvDbDatabase> back = load(file);
      if (target > KvDb::kDwgAC1014) {
        EXPECT_EQ(graphicsOf(back.get(), 0xA000), kept);
        continue;
      }
      // Release 14 streams have no polyline with a normal (type 32): the graphics are recorded
      // afresh for the version, and draw what the version's own recording of them draws.
      const Graphics r14 = graphicsOf(back.get(), 0xA000);
      EXPECT_FALSE(holds(recordTypes(r14), 32));
      EXPECT_EQ(std::string(kvdbProxyGraphicsBreach(r14.data(), r14.size(), target).toAnsi()), "");
      EXPECT_EQ(kvgrdata_log::compareLogs(drawingOf(r14, back.get()),
                                          drawingOf(record(target), back.get())),
                "");
    }
  }

  // A drawing of version 2007 saved as 2000 gets fresh graphics, with the text as 2000 records
  // it; as 2018 it keeps its own.
  const Graphics recorded2007 = record(KvDb::kDwgAC1021);
  ASSERT_TRUE(holds(recordTypes(recorded2007), 36));
  const KvSmartPtr<KvDbDatabase> fromDxf2007 =
      load(withGraphics(KvDb::kDwgAC1021, recorded2007));
  const KvSmartPtr<KvDbDatabase> from2007 = load(save(fromDxf2007.get(), KvDb::kDwgAC1021, 0));
  const Graphics of2007 = graphicsOf(from2007.get(), 0xA000);
  ASSERT_TRUE(holds(recordTypes(of2007), 36));
  for (const int32_t fileType : {0, 1}) {
    SCOPED_TRACE(fileType ? "DXF" : "DWG");
    const std::string older = save(from2007.get(), KvDb::kDwgAC1015, fileType);
    if (fileType) batch.add("from2007-2000", older);
    const KvSmartPtr<KvDbDatabase> back = load(older);
    const Graphics fresh = graphicsOf(back.get(), 0xA000);
    ASSERT_GT(fresh.size(), 8u) << "no graphics records";
    const std::vector<int32_t> types = recordTypes(fresh);
    EXPECT_FALSE(holds(types, 36));
    EXPECT_TRUE(holds(types, 10));
    EXPECT_EQ(kvgrdata_log::compareLogs(drawingOf(fresh, back.get()),
                                        drawingOf(of2007, from2007.get())),
              "");
    const KvSmartPtr<KvDbDatabase> newer =
        load(save(from2007.get(), KvDb::kDwgAC1032, fileType));
    EXPECT_EQ(graphicsOf(newer.get(), 0xA000), of2007);
  }

  // Written back as its own records in the versions they came in, the proxies keep their
  // graphics in the entity part: 2007 (group 92) and 2018 (group 160).
  for (const DwgVersion version : {KvDb::kDwgAC1021, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    const Graphics own = record(version);
    const KvSmartPtr<KvDbDatabase> read = load(withGraphics(version, own));
    ASSERT_EQ(graphicsOf(read.get(), 0xA000), own);
    const std::string text = save(read.get(), version);
    EXPECT_NE(text.find("KVTESTENTITY"), std::string::npos);
    batch.add("own-" + std::to_string(int(version)), text);
    EXPECT_EQ(graphicsOf(load(text).get(), 0xA000), own);
  }
  if (!batch.check()) GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
}

namespace {

// A graphics stream of the records given as (type, payload), its header counting them.
Graphics streamOf(const std::vector<std::pair<int32_t, Graphics>>& records) {
  Graphics out(8);
  for (const auto& [type, payload] : records) {
    const int32_t size = int32_t(8 + payload.size());
    const size_t at = out.size();
    out.resize(at + 8);
    std::memcpy(out.data() + at, &size, 4);
    std::memcpy(out.data() + at + 4, &type, 4);
    out.insert(out.end(), payload.begin(), payload.end());
  }
  const int32_t length = int32_t(out.size()), count = int32_t(records.size());
  std::memcpy(out.data(), &length, 4);
  std::memcpy(out.data() + 4, &count, 4);
  return out;
}

Graphics doublesOf(std::initializer_list<double> values) {
  Graphics out(8 * values.size());
  size_t at = 0;
  for (const double v : values) {
    std::memcpy(out.data() + at, &v, 8);
    at += 8;
  }
  return out;
}

Graphics int32Of(int32_t v) {
  Graphics out(4);
  std::memcpy(out.data(), &v, 4);
  return out;
}

// The graphics groups of a proxy's entity part (before the original class's own groups): the
// size and the bytes in hexadecimal; empty when there are none.
std::pair<std::string, std::string> entityPartGraphics(const Record& r) {
  std::pair<std::string, std::string> found;
  for (size_t i = 0; i < r.size() && r[i] != Group(100, "KvTestUnknownEntity"); ++i) {
    if (r[i].first != 92 && r[i].first != 160) continue;
    found.first = r[i].second;
    for (size_t k = i + 1; k < r.size() && r[k].first == 310; ++k)
      found.second += r[k].second;
    break;
  }
  return found;
}

// The record without the graphics groups of its entity part.
Record withoutEntityPartGraphics(const Record& r) {
  Record out;
  bool own = false;
  for (const Group& g : r) {
    own = own || g == Group(100, "KvTestUnknownEntity");
    if (own || (g.first != 92 && g.first != 160 && g.first != 310)) out.push_back(g);
  }
  return out;
}

}  // namespace

// Graphics that draw nothing, as proxies of some programs carry them (a header alone, a header
// with stray bytes, traits for primitives that never come), go to DWG and DXF files of 2000 and
// 2018 as none: no graphics in a DWG record, the empty graphics record of the proxy form in DXF
// and no graphics groups in the original form. Graphics that draw keep every byte, their traits
// with them. The proxy keeps its class and its data either way.
TEST_F(ProxyDxf, GraphicsThatDrawNothingGoOutAsNoneAndOthersByteForByte) {
  const Graphics circle = doublesOf({1.5, 2.5, 0.0, 3.25, 0.0, 0.0, 1.0});
  const Graphics twelve = {12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const struct {
    const char* name;
    Graphics stored;
    bool draws;
  } cases[] = {
      {"the header alone", streamOf({}), false},
      {"the header and four bytes", twelve, false},
      {"traits and a transform without a primitive",
       streamOf({{14, int32Of(3)}, {30, doublesOf({0.0, 0.0, 1.0})}, {31, {}}}), false},
      {"a colour and a circle", streamOf({{14, int32Of(3)}, {2, circle}}), true},
      {"a circle inside a transform",
       streamOf({{30, doublesOf({0.0, 0.6, 0.8})}, {2, circle}, {31, {}}}), true},
  };
  // A drawing read from a 2000 DWG file: every target of 2000 or later keeps its stored graphics
  // as they are, so what a save does to them is this rule alone.
  const KvSmartPtr<KvDbDatabase> base =
      load(save(load(fixture(KvDb::kDwgAC1015)).get(), KvDb::kDwgAC1015, 0));
  const Record original =
      withoutEntityPartGraphics(recordsOf(save(base.get(), KvDb::kDwgAC1015)).at("A000"));
  KvDxfAuditBatch batch("proxy-empty-graphics");
  for (const auto& c : cases) {
    {
      const KvDbObjectPtr entity = idOf(base.get(), 0xA000).openOrThrow(KvDb::openForWriting);
      uint8_t* bytes =
          KvDbEntityImpl::of(KvDbEntity::cast(entity.get()).get())->graphicsBuffer(c.stored.size());
      std::memcpy(bytes, c.stored.data(), c.stored.size());
    }
    ASSERT_EQ(graphicsOf(base.get(), 0xA000), c.stored) << c.name;
    for (const DwgVersion target : {KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
      for (const int32_t fileType : {0, 1}) {
        SCOPED_TRACE(testing::Message()
                     << c.name << ", " << int(target) << (fileType ? " DXF" : " DWG"));
        const std::string file = save(base.get(), target, fileType);
        const KvSmartPtr<KvDbDatabase> back = load(file);
        const KvSmartPtr<KvDbProxyEntity> proxy =
            KvDbProxyEntity::cast(idOf(back.get(), 0xA000).openOrThrow().get());
        ASSERT_TRUE(proxy);
        EXPECT_EQ(proxy->sourceClassName(), KvString(u"KvTestUnknownEntity"));
        // Back in the data's own version the record is the original one, graphics aside.
        EXPECT_TRUE(sameRecord(
            original,
            withoutEntityPartGraphics(recordsOf(save(back.get(), KvDb::kDwgAC1015)).at("A000"))));
        const Graphics none = fileType && target == KvDb::kDwgAC1032 ? streamOf({}) : Graphics();
        EXPECT_EQ(graphicsOf(back.get(), 0xA000), c.draws ? c.stored : none);
        if (fileType == 0) continue;
        batch.add(std::string(c.name) + "-" + std::to_string(int(target)), file);
        const auto [size, hex] = entityPartGraphics(recordsOf(file).at("A000"));
        if (target == KvDb::kDwgAC1015) {
          // The original form: graphics groups only for graphics that draw.
          EXPECT_EQ(size, c.draws ? std::to_string(c.stored.size()) : std::string());
        } else {
          // The proxy form always carries a graphics record: the empty one for none.
          EXPECT_EQ(size, std::to_string(c.draws ? c.stored.size() : 8));
          if (!c.draws) EXPECT_EQ(hex, "0800000000000000");
        }
      }
    }
  }
  if (!batch.check()) GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
}

// The live entities of a block record, in its order.
std::vector<KvDbObjectId> entitiesOf(KvDbObjectId blockId) {
  std::vector<KvDbObjectId> ids;
  const KvSmartPtr<KvDbBlockTableRecord> block =
      KvSmartPtr<KvDbBlockTableRecord>::queryFrom(blockId.openOrThrow().get());
  if (!block) return ids;
  for (KvDbObjectId id = block->nextEntityId(KvDbObjectId()); !id.isNull();
       id = block->nextEntityId(id))
    if (!id.objectErased()) ids.push_back(id);
  return ids;
}

// Release 12 holds no proxies: a save to it writes what the proxy's graphics explode into in its
// place, DXF and DWG alike, and leaves out (and counts) a proxy whose graphics draw nothing.
TEST_F(ProxyDxf, ARelease12SaveWritesTheProxysExplosionInItsPlace) {
  const KvSmartPtr<Drawn> entity(new Drawn([](KvGiWorldDraw* draw) {
    static const KvGePoint3d kPoints[2] = {{0, 0, 0}, {4, 3, 0}};
    draw->worldGeometry().emitCircle({1.5, 2.5, 0.0}, 3.25, KvGeVector3d(0.0, 0.0, 1.0));
    draw->worldGeometry().emitPolyline(2, kPoints, nullptr, -1);
  }), kvAdopt);
  KvArray<uint8_t> bytes;
  kvdbRecordProxyGraphics(entity.get(), KvDb::kDwgAC1015, bytes, nullptr, true);
  const Graphics recorded(bytes.begin(), bytes.end());
  std::string text = fixture(KvDb::kDwgAC1015);
  const size_t at = text.find("100\r\nKvTestUnknownEntity\r\n");
  ASSERT_NE(at, std::string::npos);
  text.insert(at, graphicsGroups(recorded, KvDb::kDwgAC1015));
  const KvSmartPtr<KvDbDatabase> db = load(text);
  ASSERT_EQ(graphicsOf(db.get(), 0xA000), recorded);
  for (const int32_t fileType : {1, 0}) {
    SCOPED_TRACE(fileType ? "DXF" : "DWG");
    const KvSmartPtr<KvDbDatabase> back = load(save(db.get(), KvDb::kDwgAC1009, fileType));
    // The two pieces stand in a new block, which a reference in model space shows.
    const std::vector<KvDbObjectId> placed = entitiesOf(back->modelSpaceBlockId());
    ASSERT_EQ(placed.size(), 1u);
    const KvSmartPtr<KvDbBlockReference> reference =
        KvSmartPtr<KvDbBlockReference>::queryFrom(placed[0].openOrThrow().get());
    ASSERT_TRUE(reference);
    std::vector<std::string> pieces;
    for (const KvDbObjectId& id : entitiesOf(reference->blockRecordId()))
      pieces.push_back(id.openOrThrow()->dynamicClass()->className().toAnsi());
    EXPECT_EQ(pieces, (std::vector<std::string>{"AcDbCircle", "AcDbLine"}));
    const KvSmartPtr<KvDbCircle> circle =
        KvSmartPtr<KvDbCircle>::queryFrom(entitiesOf(reference->blockRecordId())[0].openOrThrow().get());
    ASSERT_TRUE(circle);
    EXPECT_DOUBLE_EQ(circle->fetchRadius(), 3.25);
  }
}

// The radius of the first circle record of a stream; -1 without one.
double firstCircleRadius(const Graphics& bytes) {
  size_t at = 8;
  while (at + 8 <= bytes.size()) {
    int32_t size = 0, type = 0;
    std::memcpy(&size, bytes.data() + at, 4);
    std::memcpy(&type, bytes.data() + at + 4, 4);
    if (size < 8) break;
    if (type == 2 && at + 8 + 24 + 8 <= bytes.size()) {
      double radius = 0;
      std::memcpy(&radius, bytes.data() + at + 8 + 24, 8);
      return radius;
    }
    at += size_t(size);
  }
  return -1;
}

// A proxy entity transforms only when its class's edit flags allow it (0x2) and the matrix
// scales uniformly: its graphics are recorded again through the matrix, and the matrix is added
// to the "ACAD_PROXY_DATA" record of its extension dictionary, transform after transform.
TEST_F(ProxyDxf, AProxyTransformsByRecordingItsGraphicsAgain) {
  const KvSmartPtr<Drawn> drawn(new Drawn([](KvGiWorldDraw* draw) {
    draw->worldGeometry().emitCircle({1.5, 2.5, 0.0}, 3.25, KvGeVector3d(0.0, 0.0, 1.0));
  }), kvAdopt);
  KvArray<uint8_t> bytes;
  kvdbRecordProxyGraphics(drawn.get(), KvDb::kDwgAC1015, bytes, nullptr, true);
  const Graphics recorded(bytes.begin(), bytes.end());
  ASSERT_DOUBLE_EQ(firstCircleRadius(recorded), 3.25);
  const KvGeMatrix3d twice = KvGeMatrix3d::uniformScaleMatrix(2.0);
  KvGeMatrix3d stretch;
  stretch.entry[0][0] = 3.0;
  const struct {
    const char* name;
    const char* flags;
    KvGeMatrix3d matrix;
    KvResult result;
  } cases[] = {
      {"allowed", "2", twice, eOk},
      {"edit flags 0", "0", twice, eNotAllowedForThisProxy},
      {"not uniform", "2", stretch, eCannotScaleNonUniformly},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = fixture(KvDb::kDwgAC1015);
    const std::string entityFlags = "KvTestApp\r\n90\r\n0\r\n280\r\n1\r\n281\r\n1\r\n";
    const size_t flagsAt = text.find(entityFlags);
    ASSERT_NE(flagsAt, std::string::npos);
    text.replace(flagsAt, entityFlags.size(),
                 std::string("KvTestApp\r\n90\r\n") + c.flags + "\r\n280\r\n1\r\n281\r\n1\r\n");
    const size_t at = text.find("100\r\nKvTestUnknownEntity\r\n");
    ASSERT_NE(at, std::string::npos);
    text.insert(at, graphicsGroups(recorded, KvDb::kDwgAC1015));
    const KvSmartPtr<KvDbDatabase> db = load(text);
    const KvSmartPtr<KvDbProxyEntity> proxy =
        KvDbProxyEntity::cast(idOf(db.get(), 0xA000).openOrThrow(KvDb::openForWriting).get());
    ASSERT_TRUE(proxy);
    const auto stored = [&]() -> KvSmartPtr<KvDbProxyEntityData> {
      const KvSmartPtr<KvDbDictionary> dictionary =
          KvSmartPtr<KvDbDictionary>::queryFrom(proxy->extensionDictionaryId().open().get());
      if (!dictionary) return KvSmartPtr<KvDbProxyEntityData>();
      return KvSmartPtr<KvDbProxyEntityData>::queryFrom(
          dictionary->openFor(KvString(u"ACAD_PROXY_DATA")).get());
    };
    EXPECT_EQ(proxy->transformEntity(c.matrix), c.result);
    if (c.result != eOk) {
      EXPECT_EQ(graphicsOf(db.get(), 0xA000), recorded);
      EXPECT_FALSE(stored());
      continue;
    }
    EXPECT_DOUBLE_EQ(firstCircleRadius(graphicsOf(db.get(), 0xA000)), 6.5);
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->matrix(), twice);
    EXPECT_EQ(proxy->transformEntity(c.matrix), eOk);
    EXPECT_DOUBLE_EQ(firstCircleRadius(graphicsOf(db.get(), 0xA000)), 13.0);
    EXPECT_EQ(stored()->matrix(), twice * twice);
    // A move after the scaling: the record maps the original position to where the graphics
    // now are, so the later transform applies after the earlier ones.
    const KvGeMatrix3d move = KvGeMatrix3d::translationMatrix(KvGeVector3d(1.0, 0.0, 0.0));
    EXPECT_EQ(proxy->transformEntity(move), eOk);
    EXPECT_EQ(stored()->matrix(), move * twice * twice);
    EXPECT_EQ(stored()->matrix() * KvGePoint3d(1.5, 2.5, 0.0), KvGePoint3d(7.0, 10.0, 0.0));
  }
}

// Proxies copy only as their class's edit flag 0x80 allows. Without it a deep copy of a proxy
// object gives nothing when it copies within the drawing or copies chosen objects and is refused
// in any other context; a copy of a proxy object or entity into another drawing is refused
// unless it binds, attaches or inserts an external reference, copies a whole drawing or moves
// objects. The refusal names the class as 'application - "class"'.
TEST_F(ProxyDxf, ProxiesCopyAsTheirClassAllows) {
  const struct {
    const char* name;
    uint64_t handle;
    const char* classFlags;
    bool otherDatabase;
    int32_t context;
    // 0 no copy, 1 a copy, 2 refused.
    int outcome;
  } cases[] = {
      {"object, deep copy", 0xA002, "1", false, KvDbCloneContext::kDeepCopy, 0},
      {"object, deep copy of chosen objects", 0xA002, "1", false,
       KvDbCloneContext::kCopyObjects, 0},
      {"object, deep copy binding a reference", 0xA002, "1", false, KvDbCloneContext::kXrefBind,
       2},
      {"object, copy to another drawing", 0xA002, "1", true,
       KvDbCloneContext::kCopyObjectsToOtherDatabase, 2},
      {"object, attaching a reference", 0xA002, "1", true, KvDbCloneContext::kXrefAttach, 1},
      {"object allowed, deep copy", 0xA002, "129", false, KvDbCloneContext::kDeepCopy, 1},
      {"object allowed, copy to another drawing", 0xA002, "129", true,
       KvDbCloneContext::kCopyObjectsToOtherDatabase, 1},
      {"entity, copy to another drawing", 0xA000, "1", true,
       KvDbCloneContext::kCopyObjectsToOtherDatabase, 2},
      {"entity, whole drawing", 0xA000, "1", true, KvDbCloneContext::kWholeDatabase, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = fixture(KvDb::kDwgAC1015);
    // Both classes take the case's flags (a copy drags along what the copied object refers to).
    for (const char* was : {"1", "0"}) {
      const std::string flags = std::string("KvTestApp\r\n90\r\n") + was + "\r\n";
      const size_t flagsAt = text.find(flags);
      ASSERT_NE(flagsAt, std::string::npos);
      text.replace(flagsAt, flags.size(),
                   std::string("KvTestApp\r\n90\r\n") + c.classFlags + "\r\n");
    }
    const KvSmartPtr<KvDbDatabase> db = load(text);
    const KvSmartPtr<KvDbDatabase> other = plainDrawing();
    KvStaticRxObject<KvDbIdMappingImpl> map(db.get(), c.otherDatabase ? other.get() : db.get(),
                                            c.context);
    const KvDbObjectPtr proxy = idOf(db.get(), c.handle).openOrThrow();
    ASSERT_TRUE(proxy->isKindOf(c.handle == 0xA000 ? KvDbProxyEntity::staticClass()
                                                   : KvDbProxyObject::staticClass()));
    KvDbObjectPtr copy;
    std::string refusal;
    try {
      copy = c.otherDatabase ? proxy->copyForOtherDatabase(nullptr, map, false)
                             : proxy->copyDeep(nullptr, map, false);
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eNotAllowedForThisProxy) << e.fullText().toAnsi();
      refusal = e.fullText().toAnsi();
    }
    EXPECT_EQ(c.outcome == 2, !refusal.empty()) << refusal;
    EXPECT_EQ(c.outcome == 1, bool(copy));
    if (c.outcome == 2) {
      const std::string named = c.handle == 0xA000 ? "KvTestApp - \"KvTestUnknownEntity\""
                                                   : "KvTestApp - \"KvTestUnknownObject\"";
      EXPECT_NE(refusal.find(named), std::string::npos) << refusal;
    }
  }
}

}  // namespace kvdbproxyroundtriptest

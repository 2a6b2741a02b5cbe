#include <gtest/gtest.h>

#include "KvDbBuiltinClassTable.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDwgClassRecords.h"
#include "KvDbFilerController.h"
#include "KvDwgFileStream.h"
#include "KvFakeSystemServices.h"
#include "KvGiModule.h"
#include "KvProxyClass.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestSupport.h"

namespace kvdbdwgclassrecordstest {

namespace {

const KvRxStaticModuleRecord kModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {nullptr, nullptr},
};

class TestController : public KvDbFilerController {
 public:
  static KvSmartPtr<TestController> create() {
    return KvSmartPtr<TestController>(new KvRxObjectImpl<TestController>(), kvAdopt);
  }
  void loadObjectAt(int64_t) override {}
};

using Stream = KvStaticRxObject<KvDwgStream>;
using FileStream = KvStaticRxObject<KvDwgFileStream>;

struct ClassFields {
  const KvChar* name;
  const KvChar* dxfName;
  const KvChar* application;
  int32_t proxyFlags;
  bool entity;
  uint32_t instances;
  uint16_t dwgVersion, maintenance;
};

class DwgClassRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbCoreModuleName)).get(), nullptr);
    database = newDatabase();
  }
  void TearDown() override {
    database = nullptr;
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  static KvSmartPtr<KvDbDatabase> newDatabase() {
    return KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  }
  static KvProxyClassPtr proxyOf(const ClassFields& f) {
    KvProxyClassPtr p = KvProxyClass::createInstance();
    KvRxClassDescription d;
    d.name = KvString(f.name);
    d.dxfClassName = KvString(f.dxfName);
    d.applicationName = KvString(f.application);
    d.proxyFlags = f.proxyFlags;
    d.dwgVersion = f.dwgVersion;
    d.maintenanceVersion = f.maintenance;
    p->describe(d);
    p->setEntity(f.entity);
    p->setInstanceCount(f.instances);
    return p;
  }
  // The section body written for the database at the version.
  KvArray<uint8_t> writeBody(KvDbDatabase* db, KvDb::DwgVersion version, uint64_t* bits = nullptr) {
    KvSmartPtr<TestController> c = TestController::create();
    c->attachDatabase(db, nullptr);
    c->setVersion(version, 0);
    KvArray<uint8_t> bytes;
    FileStream out;
    out.setController(c.get());
    out.attachForWrite(bytes);
    kvdbWriteDwgClassRecords(out);
    if (bits) *bits = out.bitPosition();
    out.finishWrite();
    return bytes;
  }
  // Reads a body into a new database; the end position is given in bits.
  KvSmartPtr<KvDbDatabase> readBody(const KvArray<uint8_t>& bytes, KvDb::DwgVersion version,
                                    int64_t end) {
    KvSmartPtr<KvDbDatabase> db = newDatabase();
    KvSmartPtr<TestController> c = TestController::create();
    c->attachDatabase(db.get(), nullptr);
    c->setVersion(version, 0);
    FileStream in;
    in.setController(c.get());
    in.attachArrayForRead(bytes);
    kvdbReadDwgClassRecords(*c, in, end);
    return db;
  }

  KvFakeSystemServices services;
  KvSmartPtr<KvDbDatabase> database;
};

TEST_F(DwgClassRecords, NoClassesInAC1018IsTheHighestNumber499AndTheFlag) {
  uint64_t bits = 0;
  const KvArray<uint8_t> bytes = writeBody(database.get(), KvDb::kDwgAC1018, &bits);
  Stream raw;
  raw.attachArrayForRead(bytes);
  EXPECT_EQ(raw.readInt32(), 499);
  EXPECT_TRUE(raw.readBool());
  EXPECT_EQ(raw.bitPosition(), bits);
  EXPECT_TRUE(readBody(bytes, KvDb::kDwgAC1018, int64_t(bits))->drawingClasses().empty());
  // Older files have no prefix: nothing at all.
  EXPECT_TRUE(writeBody(database.get(), KvDb::kDwgAC1015).isEmpty());
}

TEST_F(DwgClassRecords, RecordsRoundTripWithGapsPerVersion) {
  const ClassFields kA = {u"KvTestThingA", u"THINGA", u"ThingApp", 0x0401, true, 7, 27, 3};
  const ClassFields kB = {u"KvTestThingB", u"THINGB", u"OtherApp", 0x0001, false, 0, 23, 1};
  database->placeClassAtNumber(500, proxyOf(kA).get());
  database->placeClassAtNumber(502, proxyOf(kB).get());
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    uint64_t bits = 0;
    const KvArray<uint8_t> bytes = writeBody(database.get(), version, &bits);
    const bool extended = version > KvDb::kDwgAC1015;
    if (extended) {
      Stream raw;
      raw.attachArrayForRead(bytes);
      EXPECT_EQ(raw.readInt32(), 502);
    }
    const KvSmartPtr<KvDbDatabase> back = readBody(bytes, version, int64_t(bits));
    const auto classes = back->drawingClasses();
    ASSERT_EQ(classes.size(), 3u);
    EXPECT_EQ(classes[1], nullptr);
    const ClassFields* expected[] = {&kA, nullptr, &kB};
    for (size_t i : {size_t(0), size_t(2)}) {
      const ClassFields& f = *expected[i];
      const KvProxyClassPtr p = KvProxyClass::cast(classes[i]);
      ASSERT_NE(p.get(), nullptr);
      EXPECT_EQ(p->className(), KvString(f.name));
      EXPECT_EQ(p->dxfClassName(), KvString(f.dxfName));
      EXPECT_EQ(p->applicationName(), KvString(f.application));
      EXPECT_EQ(p->proxyBits(), f.proxyFlags);
      EXPECT_EQ(p->isEntity(), f.entity);
      EXPECT_EQ(p->wasZombie(), 1);
      uint16_t maintenance = 0;
      EXPECT_EQ(p->classVersion(&maintenance), extended ? f.dwgVersion : 0);
      EXPECT_EQ(maintenance, extended ? f.maintenance : 0);
      // Files up to 2000 count no instances: a class keeps the count of one it starts with.
      EXPECT_EQ(p->instanceCount(), extended ? f.instances : 1u);
    }
  }
}

TEST_F(DwgClassRecords, TheR13OnlyProxyBitIsKeptOnlyForAC1012AndReadUnsigned) {
  database->placeClassAtNumber(
      500, proxyOf({u"KvTestThing", u"THING", u"App", 0x8401, false, 1, 0, 0}).get());
  const struct {
    KvDb::DwgVersion version;
    int32_t flags;
  } kCases[] = {
      {KvDb::kDwgAC1012, 0x8401},
      {KvDb::kDwgAC1014, 0x0401},
      {KvDb::kDwgAC1015, 0x0401},
      {KvDb::kDwgAC1018, 0x0401},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.version));
    uint64_t bits = 0;
    const KvArray<uint8_t> bytes = writeBody(database.get(), c.version, &bits);
    const KvSmartPtr<KvDbDatabase> back = readBody(bytes, c.version, int64_t(bits));
    ASSERT_EQ(back->drawingClasses().size(), 1u);
    EXPECT_EQ(back->drawingClasses()[0]->proxyBits(), c.flags);
  }
}

// A record by hand: number, flags, names, zombie, item class id and, for "AC1018", the rest.
void writeRecord(KvDwgStream& out, int16_t number, const KvChar* name, bool extended) {
  out.writeInt16(number);
  out.writeInt16(0);
  out.writeString(KvString(u"App"));
  out.writeString(KvString(name));
  out.writeString(KvString(u"DXF"));
  out.writeBool(true);
  out.writeInt16(499);
  if (extended)
    for (int i = 0; i < 5; ++i)
      out.writeInt32(i == 0 ? 1 : 0);
}

TEST_F(DwgClassRecords, ReadingStopsAtTheStopNumber) {
  KvArray<uint8_t> bytes;
  Stream out;
  out.attachForWrite(bytes);
  out.writeInt32(510);
  out.writeBool(true);
  writeRecord(out, 510, u"KvTestStop", true);
  writeRecord(out, 511, u"KvTestAfter", true);
  const uint64_t end = out.bitPosition();
  out.finishWrite();
  const KvSmartPtr<KvDbDatabase> back = readBody(bytes, KvDb::kDwgAC1018, int64_t(end));
  ASSERT_EQ(back->drawingClasses().size(), 11u);
  EXPECT_EQ(back->drawingClasses()[10]->className(), KvString(u"KvTestStop"));
  EXPECT_EQ(back->drawingClassIndex(KvString(u"KvTestAfter")), -1);
}

TEST_F(DwgClassRecords, ARecordPastTheEndNeedsRecovery) {
  KvArray<uint8_t> bytes;
  Stream out;
  out.attachForWrite(bytes);
  writeRecord(out, 500, u"KvTestWhole", false);
  const uint64_t first = out.bitPosition();
  writeRecord(out, 501, u"KvTestCut", false);
  out.finishWrite();
  KvSmartPtr<KvDbDatabase> db = newDatabase();
  KvSmartPtr<TestController> c = TestController::create();
  c->attachDatabase(db.get(), nullptr);
  c->setVersion(KvDb::kDwgAC1015, 0);
  FileStream in;
  in.setController(c.get());
  in.attachArrayForRead(bytes);
  EXPECT_EQ(errorRaisedBy([&] { kvdbReadDwgClassRecords(*c, in, int64_t(first) + 20); }),
            eDwgNeedsRecovery);
  ASSERT_EQ(db->drawingClasses().size(), 1u);
  EXPECT_EQ(db->drawingClasses()[0]->className(), KvString(u"KvTestWhole"));
}

TEST_F(DwgClassRecords, AProxyOfAKnownClassIsWrittenAsThatClass) {
  // The dictionary class is registered by the core module under "AcDbDictionary".
  KvRxClass* known = kvdbBuiltinClass(KvDbBuiltinType::kDictionary);
  ASSERT_NE(known, nullptr);
  database->placeClassAtNumber(
      500, proxyOf({u"AcDbDictionary", u"OLDNAME", u"OldApp", 0x7, true, 9, 1, 1}).get());
  uint64_t bits = 0;
  const KvArray<uint8_t> bytes = writeBody(database.get(), KvDb::kDwgAC1018, &bits);
  const KvSmartPtr<KvDbDatabase> back = readBody(bytes, KvDb::kDwgAC1018, int64_t(bits));
  const KvProxyClassPtr p = KvProxyClass::cast(back->drawingClasses()[0]);
  ASSERT_NE(p.get(), nullptr);
  EXPECT_EQ(p->dxfClassName(), known->dxfClassName());
  EXPECT_EQ(p->applicationName(), known->applicationName());
  EXPECT_EQ(p->proxyBits(), known->proxyBits() & 0x7FFF);
  EXPECT_EQ(p->classVersion(), known->classVersion());
  EXPECT_EQ(p->wasZombie(), 0);
  EXPECT_FALSE(p->isEntity());
  EXPECT_EQ(p->instanceCount(), 9u);
}

TEST_F(DwgClassRecords, ReadingNeedsTheProxyClass) {
  KvArray<uint8_t> bytes;
  Stream out;
  out.attachForWrite(bytes);
  writeRecord(out, 500, u"KvTestThing", false);
  const uint64_t end = out.bitPosition();
  out.finishWrite();
  KvProxyClass::unregisterClass();
  EXPECT_EQ(errorRaisedBy([&] { readBody(bytes, KvDb::kDwgAC1015, int64_t(end)); }),
            eNotInitializedYet);
  KvProxyClass::registerClass();
}

}  // namespace

}  // namespace kvdbdwgclassrecordstest

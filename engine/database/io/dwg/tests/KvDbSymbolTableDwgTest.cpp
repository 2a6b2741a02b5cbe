#include <gtest/gtest.h>

#include <vector>

#include "KvDbDatabaseImpl.h"
#include "KvDbRegAppTable.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbSymbolTables.h"
#include "KvDwgTestDatabase.h"
#include "KvTestHostAppServices.h"
#include "KvTestSupport.h"

namespace kvdbsymboltabledwgtest {

namespace {

class SymbolTableDwg : public KvDwgDatabaseTest {
 protected:
  void SetUp() override {
    KvDwgDatabaseTest::SetUp();
    table = database->addObject(KvDbRegAppTable::createInstance().get(), KvDbObjectId(),
                                KvDbHandle(0x10));
    xrefBlock = add(0x11);
  }
  KvDbObjectId addApp(const KvString& name, uint8_t flags = 0) {
    const KvSmartPtr<KvDbRegAppTableRecord> r = KvDbRegAppTableRecord::createInstance();
    r->putName(name);
    r->recordImpl()->flags_ = flags;
    if (flags & KvDbRecordFlags::kXrefDependent) r->recordImpl()->xrefBlockId_ = xrefBlock;
    return KvDbSymbolTable::cast(table.openOrThrow(KvDb::openForWriting).get())->addRecord(r.get());
  }
  void write(KvDbObjectId id, KvDb::DwgVersion version, KvArray<uint8_t>& bytes) {
    controller->setVersion(version, 0);
    KvDwgTestFileStream out;
    out.setController(controller.get());
    out.setCurrentObject(id);
    out.attachForWrite(bytes);
    id.openOrThrow()->writeToDwgFiler(out);
    out.finishWrite();
  }
  void read(KvDbObjectId id, const KvArray<uint8_t>& bytes) {
    KvDwgTestFileStream in;
    in.setController(controller.get());
    in.setCurrentObject(id);
    in.attachArrayForRead(bytes);
    id.openOrThrow(KvDb::openForWriting)->readFromDwgFiler(in);
  }
  // A reader standing after the object base's fields of what was written.
  void skipObjectBase(KvDwgTestFileStream& in, const KvArray<uint8_t>& bytes) {
    in.setController(controller.get());
    in.attachArrayForRead(bytes);
    const KvDbObjectId scratch =
        database->addObject(KvSmartPtr<KvDbObject>(new KvDwgTestThing(), kvAdopt).get());
    KvDbObjectPtr o = scratch.openOrThrow(KvDb::openForWriting);
    o->KvDbObject::readDwgFields(in);
  }
  std::vector<KvDbObjectId> items(KvDbObjectId t) {
    return KvDbSymbolTable::cast(t.openOrThrow().get())->tableImpl()->items_;
  }

  KvTestHostAppServices host;
  KvDbObjectId table, xrefBlock;
};

TEST_F(SymbolTableDwg, RecordFlagsFollowTheVersion) {
  const struct {
    KvDb::DwgVersion version;
    uint8_t flags;
    bool newForm;        // one BS of xref dependence instead of B, BS, B
    int16_t dependence;  // the BS of the new form, or the xref index + 1 of the old one
    bool xdep;
    // What a new record holds after reading: R2007 files carry only flag 0x10.
    uint8_t flagsRead;
  } kCases[] = {
      {KvDb::kDwgAC1015, 0x30, false, 1, true, 0x70},
      {KvDb::kDwgAC1018, 0x00, false, 0, false, 0x40},
      {KvDb::kDwgAC1018, 0x40, false, 0, false, 0x40},
      {KvDb::kDwgAC1021, 0x10, true, 0x100, true, 0x10},
      {KvDb::kDwgAC1021, 0x60, true, 0, false, 0x00},
  };
  uint64_t handle = 0x20;
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << int(c.version) << " flags " << int(c.flags));
    KvString name;
    name.setFormatted(u"App%d", int(handle));
    const KvDbObjectId id = addApp(name, c.flags);
    {
      KvDbObjectPtr o = id.openOrThrow(KvDb::openForWriting);
      static_cast<KvDbRegAppTableRecord*>(o.get())->recordImpl()->flags_ = c.flags;
    }
    KvArray<uint8_t> bytes;
    write(id, c.version, bytes);

    KvDwgTestFileStream raw;
    skipObjectBase(raw, bytes);
    EXPECT_EQ(raw.readString(), kvdbRecordNameOf(id));
    if (c.newForm) {
      EXPECT_EQ(raw.readInt16(), c.dependence);
    } else {
      EXPECT_TRUE(raw.readBool());
      EXPECT_EQ(raw.readInt16(), c.dependence);
      EXPECT_EQ(raw.readBool(), c.xdep);
    }
    uint8_t code = 0;
    const KvDbHandle block = raw.readHandleRef(code);
    EXPECT_EQ(code, 5);
    EXPECT_EQ(uint64_t(block), c.xdep ? uint64_t(xrefBlock.handle()) : 0u);
    EXPECT_EQ(raw.readUInt8(), 0);  // the application's DWG byte

    ++handle;
    const KvDbObjectId copy = database->addObject(KvDbRegAppTableRecord::createInstance().get());
    read(copy, bytes);
    KvDbObjectPtr o = copy.openOrThrow();
    const auto* r = static_cast<KvDbRegAppTableRecord*>(o.get());
    EXPECT_EQ(r->recordImpl()->name_, kvdbRecordNameOf(id));
    EXPECT_EQ(r->recordImpl()->flags_, c.flagsRead);
    EXPECT_EQ(r->recordImpl()->xrefBlockId_, c.xdep ? xrefBlock : KvDbObjectId());
  }
}

TEST_F(SymbolTableDwg, LongNamesTravelThroughR14FilesAndComeBack) {
  database->databaseImpl()->hostServices_ = &host;
  const KvDbObjectId id = addApp(KvString(u"Floor Plan"));
  {
    KvDbObjectPtr t = table.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(t.get())->downgradeForSave(t.get(), 0, KvDb::kDwgAC1014);
  }
  KvArray<uint8_t> bytes;
  write(id, KvDb::kDwgAC1014, bytes);

  // A new record read from the file: the short name and the extension dictionary that holds
  // the full one.
  const KvDbObjectId copy = database->addObject(KvDbRegAppTableRecord::createInstance().get());
  read(copy, bytes);
  KvDbSymbolTable::cast(table.openOrThrow(KvDb::openForWriting).get())
      ->tableImpl()
      ->appendLoadedItem(copy);
  EXPECT_EQ(kvdbRecordNameOf(copy), KvString(u"FLOOR_PLAN"));
  EXPECT_FALSE(copy.openOrThrow()->extensionDictionaryId().isNull());
  // Objects made in memory count as converted already; this one comes from the file.
  copy.stub()->clearFlags(KvDbStubFlags::kConvertedAfterLoad);
  copy.openOrThrow(KvDb::openForWriting)->upgradeOnce(0, KvDb::kDwgAC1014);
  EXPECT_EQ(kvdbRecordNameOf(copy), KvString(u"Floor Plan"));
  EXPECT_TRUE(copy.openOrThrow()->extensionDictionaryId().isNull());
}

TEST_F(SymbolTableDwg, CopiesCarryTheWholeFlagsByteAndTheDwgByte) {
  const KvDbObjectId id = addApp(KvString(u"Copied"), 0x7F);
  KvDbObjectPtr o = id.openOrThrow(KvDb::openForWriting);
  KvDwgTestStream both;
  KvArray<uint8_t> scratch;
  both.attachForWrite(scratch);
  auto* r = static_cast<KvDbRegAppTableRecord*>(o.get());
  r->recordImpl()->flags_ = 0x7F;
  kvdbCopyObjectThroughFiler(both, *o);
  EXPECT_EQ(r->recordImpl()->flags_, 0x7F);
  EXPECT_EQ(r->dwgByte(), 0);
}

TEST_F(SymbolTableDwg, TablesLeaveOutWhatTheFileCannotHold) {
  database->startUndoStep();  // erased records keep their objects
  const KvDbObjectId a = addApp(KvString(u"A"));
  const KvDbObjectId dependent = addApp(KvString(u"X|Dep"), 0x10);
  const KvDbObjectId erased = addApp(KvString(u"Gone"));
  const KvDbObjectId b = addApp(KvString(u"B"));
  ASSERT_EQ(erased.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);

  for (bool visRetain : {false, true}) {
    SCOPED_TRACE(visRetain);
    database->databaseImpl()->header_.vars.VISRETAIN = visRetain;
    KvArray<uint8_t> bytes;
    write(table, KvDb::kDwgAC1015, bytes);
    KvDwgTestFileStream raw;
    skipObjectBase(raw, bytes);
    EXPECT_EQ(raw.readInt32(), 4);
    std::vector<uint64_t> handles;
    for (int i = 0; i < 4; ++i) {
      uint8_t code = 0;
      handles.push_back(uint64_t(raw.readHandleRef(code)));
      EXPECT_EQ(code, 2);
    }
    // Only the layer and text style tables keep dependent records under VISRETAIN.
    EXPECT_EQ(handles, (std::vector<uint64_t>{uint64_t(a.handle()), 0, 0, uint64_t(b.handle())}));

    const KvDbObjectId copy = database->addObject(KvDbRegAppTable::createInstance().get());
    read(copy, bytes);
    EXPECT_EQ(items(copy), (std::vector<KvDbObjectId>{a, {}, {}, b}));
    EXPECT_EQ(KvDbSymbolTable::cast(copy.openOrThrow().get())->fetchRecordId(KvString(u"b")), b);
  }
  (void)dependent;
}

TEST_F(SymbolTableDwg, LayerTablesKeepDependentRecordsUnderVisretain) {
  const KvDbObjectId layers =
      database->addObject(KvDbLayerTable::createInstance().get(), KvDbObjectId(), KvDbHandle(0x30));
  // The layer record class is not part of this library: application records stand in.
  const KvDbObjectId dependent = addApp(KvString(u"X|Dep"), 0x10);
  const KvDbObjectId last = addApp(KvString(u"Last"), 0x10);
  KvDbSymbolTable::cast(layers.openOrThrow(KvDb::openForWriting).get())->tableImpl()->items_ = {
      dependent, last};
  for (bool visRetain : {true, false}) {
    SCOPED_TRACE(visRetain);
    database->databaseImpl()->header_.vars.VISRETAIN = visRetain;
    KvArray<uint8_t> bytes;
    write(layers, KvDb::kDwgAC1018, bytes);
    const KvDbObjectId copy = database->addObject(KvDbLayerTable::createInstance().get());
    read(copy, bytes);
    // Null entries at the end of a file's list are dropped.
    EXPECT_EQ(items(copy), visRetain ? (std::vector<KvDbObjectId>{dependent, last})
                                     : std::vector<KvDbObjectId>{});
  }
}

TEST_F(SymbolTableDwg, EntryCountsThatNoDataBacksFailCleanly) {
  KvArray<uint8_t> bytes;
  write(table, KvDb::kDwgAC1015, bytes);
  KvDwgTestFileStream raw;
  skipObjectBase(raw, bytes);
  const int64_t countAt = raw.tell();
  for (int32_t count : {0x7FFFFFF0, -5}) {
    SCOPED_TRACE(count);
    // The same object base, then the count and nothing more.
    KvArray<uint8_t> forged;
    KvDwgTestStream out;
    out.attachForWrite(forged);
    KvDwgTestStream base;
    base.attachArrayForRead(bytes);
    for (int64_t i = 0; i < countAt; ++i)
      out.writeBool(base.readBool());
    out.writeInt32(count);
    out.finishWrite();
    EXPECT_EQ(errorRaisedBy([&] { read(table, forged); }), eDwgObjectImproperlyRead);
  }
}

}  // namespace

}  // namespace kvdbsymboltabledwgtest

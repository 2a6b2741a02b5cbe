// Resolving an external reference through the host's file search: the referenced drawing is read
// by an I/O module that builds it in memory, merged into the host and attached to the block.
#include <gtest/gtest.h>

#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbIOModule.h"
#include "KvDbLayoutTestSupport.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbObjectsModule.h"
#include "KvDbSymbolTable.h"
#include "KvDbXrefResolve.h"
#include "KvGiModule.h"
#include "KvMemoryStream.h"
#include "KvRxDynamicLinker.h"
#include "KvTestHostAppServices.h"

namespace kvdbxrefresolvetest {

namespace {

constexpr const KvChar* kFoundPath = u"/drawings/plan.dwg";

// Linetypes of the referenced drawing whose names sort before the standard ones: lent to the host
// they take the block name in front and stand after them by name.
constexpr const KvChar* kOwnLinetypes[] = {u"A1", u"A2", u"A3", u"A4"};

// Reads every stream as a drawing with default contents and the linetypes above.
class DrawingBuildingIO : public KvDbIOModule {
 public:
  void onLoad() override {}
  void onUnload() override {}
  void readDrawing(KvDbDatabase* database, KvStreamBuf*, bool, KvAuditInfo*, const KvString&,
                   bool) override {
    database->createDefaultObjects(0);
    const KvDbSymbolTablePtr table =
        KvDbSymbolTable::cast(database->linetypeTableId().openOrThrow(KvDb::openForWriting).get());
    for (const KvChar* name : kOwnLinetypes) {
      const KvSmartPtr<KvDbLinetypeTableRecord> record = KvDbLinetypeTableRecord::createInstance();
      record->putName(KvString(name));
      table->addRecord(record.get());
    }
  }
  void writeDrawing(KvDbDatabase*, KvStreamBuf*, int32_t, KvDb::DwgVersion, bool,
                    int32_t) override {}
};

// Finds the referenced drawing by its stored path.
class FindingHost : public KvTestHostAppServices {
 public:
  KvString findFile(const KvString& name, const KvDbBaseDatabase*, int32_t) override {
    return name == KvString(u"plan.dwg") ? KvString(kFoundPath) : KvString();
  }
};

}  // namespace

class XrefResolve : public KvDbLayoutTest {
 protected:
  static constexpr KvRxStaticModuleRecord kWithIO[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kKvGiModuleName, kvgiModuleEntry},
      {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
      {kvdbEntitiesModuleName, KvRxStaticModule<QuietEntitiesModule>::entry},
      {kvdbIOModuleName, KvRxStaticModule<DrawingBuildingIO>::entry},
      {nullptr, nullptr},
  };

  void SetUp() override {
    KvDbLayoutTest::SetUp();
    kvrxSetStaticModuleTable(kWithIO);
    database->databaseImpl()->hostServices_ = &finder;
    services.onCreateFile = [](const KvString& name, uint32_t, uint32_t, uint32_t) {
      return name == KvString(kFoundPath) ? KvSmartPtr<KvStreamBuf>(KvMemoryStream::createNew(256))
                                          : KvSmartPtr<KvStreamBuf>();
    };
  }
  void TearDown() override {
    services.onCreateFile = nullptr;
    kvrxSetStaticModuleTable(kModules);
    KvDbLayoutTest::TearDown();
  }

  // A block of the host that refers to the drawing at the path.
  KvDbObjectId addReferenceBlock(const KvChar* name, const KvChar* path) {
    const KvDbBlockTableRecordPtr block = KvDbBlockTableRecord::createInstance();
    block->putName(KvString(name));
    block->putPathName(KvString(path));
    KvDbBlockTableRecordImpl::of(block.get())->flags_ |= KvDbBlockFlags::kExternalReference;
    return KvDbSymbolTable::cast(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(block.get());
  }

  FindingHost finder;
};

// The lent records change their names inside the referenced drawing's own tables, so the names
// are looked up there afresh: the standard linetypes and the lent ones are all found again.
TEST_F(XrefResolve, TheReferencedDrawingFindsItsRecordsByNameAfterTheMerge) {
  const KvDbObjectId blockId = addReferenceBlock(u"PLAN", u"plan.dwg");
  KvDbDatabase* referenced = nullptr;
  {
    const KvDbBlockTableRecordPtr block =
        KvDbBlockTableRecord::query(blockId.openOrThrow(KvDb::openForReading).get());
    ASSERT_NE(block.get(), nullptr);
    ASSERT_EQ(kvdbResolveXrefBlock(block.get()), eOk);
    referenced = block->xrefDatabase();
  }
  ASSERT_NE(referenced, nullptr);
  const KvDbSymbolTablePtr table =
      KvDbSymbolTable::cast(referenced->linetypeTableId().openOrThrow().get());
  const struct {
    const char16_t* name;
    KvDbObjectId expected;
  } kCases[] = {
      {u"ByBlock", referenced->byBlockLinetypeId()},
      {u"ByLayer", referenced->byLayerLinetypeId()},
      {u"Continuous", referenced->continuousLinetypeId()},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(KvString(c.name).toAnsi());
    EXPECT_FALSE(c.expected.isNull());
    EXPECT_EQ(table->fetchRecordId(KvString(c.name)), c.expected);
  }
  // Every lent linetype answers to the name it now carries.
  std::vector<KvDbObjectId> lent;
  for (auto it = table->newIterator(); !it->done(); it->step()) {
    const KvDbSymbolTableRecordPtr record = it->openRecord();
    ASSERT_NE(record.get(), nullptr);
    EXPECT_EQ(table->fetchRecordId(record->fetchName()), record->id())
        << record->fetchName().toAnsi();
    if (record->fetchName().indexOf(u'|') > 0) lent.push_back(record->id());
  }
  EXPECT_EQ(lent.size(), std::size(kOwnLinetypes));
}

}  // namespace kvdbxrefresolvetest

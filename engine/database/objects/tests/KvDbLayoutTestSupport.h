// A drawing with its default objects (layouts included), a stand-in viewport entity and the DWG
// and DXF filers the layout tests write and read through.
#ifndef KV_DB_LAYOUT_TEST_SUPPORT_H
#define KV_DB_LAYOUT_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbBinaryDxfFilerImpl.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDxfFilerClasses.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvDbEntitiesModule.h"
#include "KvDbFilerController.h"
#include "KvDbLayout.h"
#include "KvDbLayoutImpl.h"
#include "KvDbObjectsModule.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbTestEntity.h"
#include "KvDwgFileStream.h"
#include "KvFakeSystemServices.h"
#include "KvGeExtents3d.h"
#include "KvGiClasses.h"
#include "KvGiModule.h"
#include "KvMemoryStream.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"

// A paper-space viewport as the layout sees one: an entity with the DXF 69 number and 68 status
// a file gave it.
class KvTestViewport : public KvDbTestEntity, public KvDbLayoutViewport {
 public:
  KvTestViewport(int16_t n, int16_t s) : number(n), status(s) {}
  int16_t fileViewportId() const override { return number; }
  int16_t fileStatus() const override { return status; }
  int16_t number;
  int16_t status;
};

struct KvTestReport {
  KvString name, validation, fix;
  bool operator==(const KvTestReport&) const = default;
};
inline void PrintTo(const KvTestReport& r, std::ostream* os) {
  *os << r.name.toAnsi() << " / " << r.validation.toAnsi() << " / " << r.fix.toAnsi();
}
class KvTestRecordingAudit : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString&, const KvString& value, const KvString& validation,
                      const KvString& fix) override {
    reports.push_back({value, validation, fix});
  }
  std::vector<KvTestReport> reports;
};

class KvTestLayoutHost : public KvTestHostAppServices {
 public:
  void reportWarningText(const KvString& text) override { warnings.push_back(text.toAnsi()); }
  std::vector<std::string> warnings;
};

// An entity that covers a fixed box, standing in for drawn geometry.
class BoxEntity : public KvDbTestEntity {
 public:
  explicit BoxEntity(const KvGeExtents3d& box) : box_(box) {}
  KvResult geometricExtents(KvGeExtents3d& extents) const override {
    requireOpenForRead();
    extents = box_;
    return eOk;
  }

 private:
  KvGeExtents3d box_;
};

class KvDbLayoutTest : public ::testing::Test {
 protected:
  // Stands in for the entities module, which new drawings ask for a multileader style.
  class QuietEntitiesModule : public KvDbEntitiesModule {
   public:
    void onLoad() override {}
    void onUnload() override {}
    void auditDatabase(KvDbDatabase*, KvDbAuditInfo*) override {}
    std::unique_ptr<KvAuditInfo> newAuditInfo() override { return nullptr; }
    void ensureCurrentMLeaderStyle(KvDbDatabase*, KvDbAuditInfo*) override {}
  };
  // The dimension style table under its DWG type, so that later objects get their handles.
  class DimStyleTableImpl : public KvDbSymbolTableImpl {
   public:
    bool acceptsRecordClass(const KvRxClass*) const override { return true; }
    KvString tableDxfName() const override { return KvString(u"DIMSTYLE"); }
  };
  class DimStyleTable : public KvDbSymbolTable {
   public:
    DimStyleTable() : KvDbSymbolTable(new DimStyleTableImpl()) {}
    KvRxClass* dynamicClass() const override {
      return kvdbBuiltinClass(KvDbBuiltinType::kDimStyleTable);
    }
    static KvRxObjectPtr make() { return KvRxObjectPtr(new DimStyleTable(), kvAdopt); }
  };
  class Controller : public KvDbFilerController {
   public:
    static KvSmartPtr<Controller> create(KvDbDatabase* database, KvDb::DwgVersion version) {
      KvSmartPtr<Controller> c(new KvRxObjectImpl<Controller>(), kvAdopt);
      c->attachDatabase(database, nullptr);
      c->setVersion(version, 0);
      return c;
    }
    void loadObjectAt(int64_t) override {}
  };

  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kKvGiModuleName, kvgiModuleEntry},
      {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
      {kvdbEntitiesModuleName, KvRxStaticModule<QuietEntitiesModule>::entry},
      {nullptr, nullptr},
  };
  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbObjectsModuleName)).get(), nullptr);
    kvdbRegisterBuiltinClass(KvDbBuiltinType::kDimStyleTable, &DimStyleTable::make,
                             KvDbSymbolTable::staticClass());
    kvdbRegisterDxfFilerClasses();
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    database->databaseImpl()->hostServices_ = &host;
    database->createDefaultObjects(0);
  }
  void TearDown() override {
    database = nullptr;
    kvdbUnregisterDxfFilerClasses();
    kvdbUnregisterBuiltinClass(KvDbBuiltinType::kDimStyleTable);
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxDynamicLinker()->closeModule(KvString(kvdbObjectsModuleName));
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }

  KvDbObjectId modelBlock() const { return database->modelSpaceBlockId(); }
  KvDbObjectId paperBlock() const { return database->paperSpaceBlockId(); }
  KvSmartPtr<KvDbDictionary> layoutDictionary(KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbDictionary::cast(database->layoutDictionaryId(true).openOrThrow(mode).get());
  }
  KvDbObjectId layoutNamed(const KvChar* name) { return layoutDictionary()->idFor(KvString(name)); }
  static KvDbLayoutPtr openLayout(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbLayout::cast(id.openOrThrow(mode).get());
  }
  static KvDbLayoutImpl* implOf(KvDbObjectId id) {
    return KvDbLayoutImpl::of(openLayout(id).get());
  }
  KvDbObjectId addViewport(KvDbObjectId block, int16_t number, int16_t status) {
    const auto owner = KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForWriting).get());
    KvSmartPtr<KvTestViewport> viewport(new KvTestViewport(number, status), kvAdopt);
    return owner->addEntity(viewport.get());
  }
  KvDbObjectId addEntity(KvDbObjectId block) {
    const auto owner = KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForWriting).get());
    return owner->addEntity(KvDbTestEntity::create().get());
  }
  // A further paper-space block record, named by the block table.
  KvDbObjectId addPaperBlock() {
    const auto block = KvDbBlockTableRecord::createInstance();
    block->putName(KvString(u"*Paper_Space"));
    return KvDbSymbolTable::cast(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(block.get());
  }
  // A new paper layout stored in the dictionary but tied to nothing.
  KvDbObjectId addLayout(const KvChar* name, KvDbObjectId block, int32_t tabOrder) {
    const KvDbLayoutPtr layout = KvDbLayout::createInstance();
    KvDbLayoutImpl* impl = KvDbLayoutImpl::of(layout.get());
    impl->layoutName = KvString(name);
    impl->blockTableRecordId = block;
    impl->tabOrder = tabOrder;
    return layoutDictionary(KvDb::openForWriting)->store(KvString(name), layout.get());
  }

  // The record as a DWG file stream of the version writes it.
  KvArray<uint8_t> writeDwg(KvDbObjectId id, KvDb::DwgVersion version) {
    KvDbFilerController::clearFilingMarks(database.get());
    const auto controller = Controller::create(database.get(), version);
    KvStaticRxObject<KvDwgFileStream> out;
    out.setController(controller.get());
    out.setCurrentObject(id);
    KvArray<uint8_t> bytes;
    out.attachForWrite(bytes);
    id.openOrThrow()->writeToDwgFiler(out);
    out.finishWrite();
    return bytes;
  }
  void readDwg(KvDbObjectId id, const KvArray<uint8_t>& bytes, KvDb::DwgVersion version) {
    KvDbFilerController::clearFilingMarks(database.get());
    const auto controller = Controller::create(database.get(), version);
    KvStaticRxObject<KvDwgFileStream> in;
    in.setController(controller.get());
    in.setCurrentObject(id);
    in.attachArrayForRead(bytes);
    id.openOrThrow(KvDb::openForWriting)->readFromDwgFiler(in);
  }

  static KvSmartPtr<KvDbDxfFiler> newDxfFiler(bool binary) {
    return binary ? KvSmartPtr<KvDbDxfFiler>(KvDbBinaryDxfFilerImpl::createInstance().get())
                  : KvSmartPtr<KvDbDxfFiler>(KvDbAsciiDxfFilerImpl::createInstance().get());
  }
  std::string writeDxf(KvDbObjectId id, KvDb::DwgVersion version, bool binary) {
    KvDbFilerController::clearFilingMarks(database.get());
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    const KvSmartPtr<KvDbDxfWriter> writer = KvDbDxfWriter::createInstance();
    writer->setStream(stream.get());
    writer->attachDatabase(database.get(), nullptr);
    writer->setVersion(version, 0);
    const auto filer = newDxfFiler(binary);
    filer->setController(writer.get());
    id.openOrThrow()->writeDxf(*filer);
    filer->writeString(0, KvString(u"EOF"));
    std::string bytes(size_t(stream->size()), '\0');
    stream->moveTo(0, KvStreamBuf::kBegin);
    if (!bytes.empty()) stream->readBytes(bytes.data(), uint32_t(bytes.size()));
    return bytes;
  }
  void readDxf(KvDbObjectId id, const std::string& text, KvDb::DwgVersion version, bool binary) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(text.data(), uint32_t(text.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(database.get(), nullptr);
    loader->setVersion(version, 0);
    loader->setCurrentObjectId(id);
    const auto filer = newDxfFiler(binary);
    filer->setController(loader.get());
    ASSERT_EQ(filer->nextGroupCode(), 0);
    ASSERT_EQ(filer->readStringValue().toAnsi(), std::string("LAYOUT"));
    ASSERT_EQ(id.openOrThrow(KvDb::openForWriting)->readDxf(*filer), eOk);
    ASSERT_EQ(filer->nextGroupCode(), 0);
    EXPECT_EQ(filer->readStringValue().toAnsi(), std::string("EOF"));
  }

  KvFakeSystemServices services;
  KvTestLayoutHost host;
  KvSmartPtr<KvDbDatabase> database;
};

#endif  // KV_DB_LAYOUT_TEST_SUPPORT_H

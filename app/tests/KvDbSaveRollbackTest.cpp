// A save converts the drawing for the target version inside one transaction and takes the
// conversion back afterwards: the drawing must leave the save exactly as it came, object by
// object, while the file holds the converted state.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "KvDb3dSolid.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryVar.h"
#include "KvDbEntitiesModule.h"
#include "KvDbFilerController.h"
#include "KvDbIOModule.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbLine.h"
#include "KvDbLoadSteps.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerTestData.h"
#include "KvDbObjectsModule.h"
#include "KvDbRootModule.h"
#include "KvDbXrecord.h"
#include "KvDwgFileTestSupport.h"
#include "KvFakeSystemServices.h"
#include "KvGiClasses.h"
#include "KvMemoryStream.h"
#include "KvResBuf.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"

KvRxModule* kvdbEntitiesModuleEntry(const KvString& name);

namespace {

constexpr KvRxStaticModuleRecord kModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
    {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
    {kvdbIOModuleName, kvdbIOModuleEntry},
    {kvDbRootModuleName, kvDbRootModuleEntry},
    {nullptr, nullptr},
};

KvString textOf(size_t length, char16_t fill) {
  return KvString(std::u16string(length, fill).c_str());
}

struct ObjectState {
  std::string className;
  bool erased = false;
  std::vector<uint8_t> fields;
  bool operator==(const ObjectState&) const = default;
};

// Every object of the drawing by handle, as its complete DWG record says it is.
std::map<uint64_t, ObjectState> snapshotOf(KvDbDatabase* database) {
  std::map<uint64_t, ObjectState> objects;
  const uint64_t seed = database->fetchHANDSEED().value();
  for (uint64_t handle = 1; handle < seed; ++handle) {
    const KvDbObjectId id = database->getObjectIdByHandle(KvDbHandle(handle));
    if (id.isNull()) continue;
    const KvSmartPtr<KvDbObject> object = id.open(KvDb::openForReading, true);
    if (!object) continue;
    ObjectState& state = objects[handle];
    state.className = object->dynamicClass()->className().toAnsi();
    state.erased = object->isMarkedErased();
    state.fields = kvdwgfiletest::stateOf(database, object.get()).fields;
  }
  return objects;
}

KvResBufPtr textChain(const KvString& text) { return KvResBuf::createWithString(1, text); }

// Xrecord texts are limited in length; a variable's value is not.
KvDbObjectId storeVariable(KvDbDatabase* database, const KvString& key, const KvString& text) {
  const KvSmartPtr<KvDbDictionaryVar> v =
      KvDbDictionaryVar::cast(KvDbDictionaryVar::pseudoConstructor().get());
  v->setValueText(text);
  const KvDbDictionaryPtr named = KvDbDictionary::cast(
      database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
  return named->store(key, v.get());
}

KvDbObjectId storeXrecord(KvDbDatabase* database, const KvString& key, const KvString& text) {
  const KvSmartPtr<KvDbXrecord> x = KvDbXrecord::createInstance();
  EXPECT_EQ(x->storeResBufChain(textChain(text).get()), eOk);
  const KvDbDictionaryPtr named = KvDbDictionary::cast(
      database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
  return named->store(key, x.get());
}

// The conversion of a save: rewrites a long text, adds objects (one erased again at once),
// erases one, moves a line and changes a header text.
class Conversion : public KvDbLoadStep {
 public:
  void run(KvDbDatabase* database, int32_t, int32_t flags) override {
    if (flags & kvdbConvertFlagAfterLoad) return;
    ++runs;
    {
      KvDbDictionaryVar::cast(longText.openOrThrow(KvDb::openForWriting).get())
          ->setValueText(textOf(75000, u'c'));
    }
    added = storeXrecord(database, KvString(u"ADDED_FOR_SAVE"), KvString(u"kept in the file"));
    const KvDbObjectId transient =
        storeXrecord(database, KvString(u"ADDED_AND_ERASED"), KvString(u"never written"));
    ASSERT_EQ(transient.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
    ASSERT_EQ(doomed.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
    KvDbLine::cast(line.openOrThrow(KvDb::openForWriting).get())->putEndPoint(KvGePoint3d(7, 8, 9));
    database->assignPROJECTNAME(textOf(71000, u'p'));
  }
  KvDbObjectId longText, doomed, line, added;
  int runs = 0;
};

class KvDbSaveRollbackTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    for (const KvChar* name : {kvdbObjectsModuleName, kvdbEntitiesModuleName, kvdbIOModuleName})
      ASSERT_NE(kvrxLoadModuleByName(KvString(name)).get(), nullptr);
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    database->databaseImpl()->hostServices_ = &host;
    database->createDefaultObjects(0);
  }
  void TearDown() override {
    database = nullptr;
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }

  KvFakeSystemServices services;
  KvWarningRecordingHost host;
  KvSmartPtr<KvDbDatabase> database;
};

}  // namespace

// SAB data cannot become the SAT text of a Release 2000 DWG or a 2010 DXF file until a modeller
// is built: such a save leaves the solid out with a word and writes the rest; the drawing keeps
// it, and a save that holds SAB writes it.
TEST_F(KvDbSaveRollbackTest, ASaveThatCannotHoldASolidsDataLeavesOnlyThatSolidOut) {
  KvDbObjectId solid, line;
  {
    const auto made = KvDb3dSolid::createInstance();
    kvdbSetModelerData(*made, kvSampleSab(21800));
    const auto model = KvDbBlockTableRecord::query(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    solid = model->addEntity(made.get());
    line = model->addEntity(KvDbLine::createInstance().get());
  }
  const std::string handle = solid.handleValue().toHexText().toAnsi();
  const struct {
    int32_t fileType;
    KvDb::DwgVersion version;
    bool leftOut;
  } cases[] = {{0, KvDb::kDwgAC1015, true},
               {1, KvDb::kDwgAC1024, true},
               {0, KvDb::kDwgAC1018, false},
               {1, KvDb::kDwgAC1032, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fileType << " " << int(c.version));
    host.warnings.clear();
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    try {
      database->saveToStream(stream.get(), c.fileType, c.version, false, 16);
    } catch (const KvError& e) {
      FAIL() << "the save failed: " << e.fullText().toAnsi();
    }
    const std::vector<std::string> expected = {"left out: 3DSOLID " + handle +
                                               ": SAB data cannot be written as SAT yet"};
    EXPECT_EQ(host.warnings, c.leftOut ? expected : std::vector<std::string>{});
    EXPECT_FALSE(solid.objectErased());
    EXPECT_FALSE(line.objectErased());
    // The file holds the line, and the solid only where it could.
    stream->moveTo(0, KvStreamBuf::kBegin);
    KvSmartPtr<KvDbDatabase> back =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    back->databaseImpl()->hostServices_ = &host;
    back->loadFromStream(stream.get(), false, nullptr, KvString(), false);
    EXPECT_FALSE(back->getObjectIdByHandle(line.handleValue()).open().isNull());
    EXPECT_EQ(back->getObjectIdByHandle(solid.handleValue()).open().isNull(), c.leftOut);
  }
}

TEST_F(KvDbSaveRollbackTest, TheDrawingLeavesAnOlderVersionSaveObjectByObjectAsItCame) {
  KvSmartPtr<Conversion> conversion(new KvRxObjectImpl<Conversion>(), kvAdopt);
  conversion->longText = storeVariable(database.get(), KvString(u"LONG"), textOf(70001, u'o'));
  conversion->doomed = storeXrecord(database.get(), KvString(u"DOOMED"), KvString(u"doomed text"));
  {
    const auto line = KvDbLine::createInstance();
    line->putStartPoint(KvGePoint3d(1, 2, 3));
    line->putEndPoint(KvGePoint3d(4, 5, 6));
    conversion->line = KvDbBlockTableRecord::query(
                           database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
                           ->addEntity(line.get());
  }
  database->assignPROJECTNAME(KvString(u"Site"));
  kvdbProvideLoadStep(kvdbConvertHeaderForVersionStep, conversion.get());

  const std::map<uint64_t, ObjectState> before = snapshotOf(database.get());
  const uint64_t seedBefore = database->fetchHANDSEED().value();
  ASSERT_GT(before.size(), 20u);

  for (int32_t fileType : {1, 2}) {
    SCOPED_TRACE(fileType);
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    try {
      database->saveToStream(stream.get(), fileType, KvDb::kDwgAC1014, false, 16);
    } catch (const KvError& e) {
      FAIL() << "the save failed: " << e.fullText().toAnsi();
    }
    ASSERT_EQ(conversion->runs, fileType);
    std::string file(size_t(stream->size()), '\0');
    stream->moveTo(0, KvStreamBuf::kBegin);
    stream->readBytes(file.data(), uint32_t(file.size()));

    // The file holds the converted drawing ...
    EXPECT_NE(file.find("ADDED_FOR_SAVE"), std::string::npos);
    EXPECT_NE(file.find(std::string(75000, 'c')), std::string::npos);
    EXPECT_EQ(file.find(std::string(70001, 'o')), std::string::npos);
    EXPECT_EQ(file.find("DOOMED"), std::string::npos);
    EXPECT_EQ(file.find("never written"), std::string::npos);

    // ... and the drawing is the one before the save, object by object.
    const std::map<uint64_t, ObjectState> after = snapshotOf(database.get());
    for (const auto& [handle, state] : before) {
      SCOPED_TRACE(testing::Message() << "handle " << std::hex << handle << " " << state.className);
      const auto found = after.find(handle);
      ASSERT_NE(found, after.end());
      EXPECT_EQ(found->second.className, state.className);
      EXPECT_EQ(found->second.erased, state.erased);
      EXPECT_TRUE(found->second.fields == state.fields) << "fields differ";
    }
    // What the conversion added is gone again.
    for (const auto& [handle, state] : after) {
      if (handle >= seedBefore) {
        EXPECT_TRUE(state.erased) << std::hex << handle;
      }
    }
    EXPECT_TRUE(conversion->added.objectErased());
    EXPECT_EQ(database->fetchPROJECTNAME(), KvString(u"Site"));
    EXPECT_EQ(database->transactionDepth(), 0);
  }
}

// A save converts the drawing for the target version inside one transaction and takes the
// conversion back afterwards: the drawing must leave the save exactly as it came, object by
// object, while the file holds the converted state.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KvDb3dSolid.h"
#include "KvDbAttribute.h"
#include "KvDbAttributeDefinition.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryVar.h"
#include "KvDbEllipse.h"
#include "KvDbEngineTest.h"
#include "KvDbEntitiesModule.h"
#include "KvDbField.h"
#include "KvDbFilerController.h"
#include "KvDbIOModule.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbIOModuleSeam.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLeader.h"
#include "KvDbLine.h"
#include "KvDbMText.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerTestData.h"
#include "KvDbObjectIterator.h"
#include "KvDbObjectsModule.h"
#include "KvDbPolyline.h"
#include "KvDbRawHeader.h"
#include "KvDbRegAppTable.h"
#include "KvDbRootModule.h"
#include "KvDbSubDMesh.h"
#include "KvDbSymbolTable.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbUndoFiler.h"
#include "KvDbUndoObjFiler.h"
#include "KvDbViewport.h"
#include "KvDbXrecord.h"
#include "KvDwgFileTestSupport.h"
#include "KvFakeSystemServices.h"
#include "KvGiClasses.h"
#include "KvGiModule.h"
#include "KvIndependentReader.h"
#include "KvMemoryStream.h"
#include "KvResBuf.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"
#include "KvTimeStamp.h"

KvRxModule* kvdbEntitiesModuleEntry(const KvString& name);

namespace {

constexpr KvRxStaticModuleRecord kModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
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
class Conversion {
 public:
  void run(KvDbDatabase* database) {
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

// The save's conversion while a test puts one in place of the header round trip's driver.
Conversion* gConversion = nullptr;

void convertForSave(KvDbDatabase* database, int32_t, int32_t, bool afterLoad) {
  if (!afterLoad) gConversion->run(database);
}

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

// SAB data that no modeller can read (these are made up) cannot become the SAT text of a Release
// 2000 DWG or a 2010 DXF file: such a save leaves the solid out with a word and writes the rest;
// the drawing keeps it, and a save that holds SAB writes it.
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
                                               ": its SAB data could not be converted to SAT text"};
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
  const auto conversion = std::make_unique<Conversion>();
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
  gConversion = conversion.get();
  const KvDbIOModuleSeamOverride converting(KvDbIOModuleSeam{nullptr, convertForSave});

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

// --- every older version: the drawing leaves each save as it came, the file holds what it can ---

namespace kvdbrevertaftersave {

namespace {

using kvdwgfiletest::ObjectState;

struct DrawingState {
  std::map<uint64_t, std::pair<ObjectState, bool>> objects;  // by handle: fields, erased
  std::vector<uint8_t> header;
  // The Release 2000 header also names the first VX record.
  std::vector<uint8_t> olderHeader;
  KvDbObjectId vxTable;
  int32_t version = 0;
  int32_t maintenance = 0;
  // The live entries of "AcDbVariableDictionary", with their values.
  std::vector<std::string> variables;
  // The handle the next new object takes: the HANDSEED a later file gets.
  uint64_t nextHandleSeed = 0;
};

// The keys and values of the live dictionary variables.
std::vector<std::string> variablesOf(KvDbDatabase* database) {
  std::vector<std::string> found;
  const KvDbDictionaryPtr named =
      KvDbDictionary::cast(database->namedObjectsDictionaryId().openOrThrow().get());
  const KvDbObjectId id = named->idFor(KvString(u"AcDbVariableDictionary"));
  if (id.isNull() || id.objectErased()) return found;
  const KvDbDictionaryPtr variables = KvDbDictionary::cast(id.openOrThrow().get());
  for (auto it = variables->createIterator(); !it->atEnd(); it->advance()) {
    if (it->id().objectErased()) continue;
    const KvSmartPtr<KvDbDictionaryVar> v = KvDbDictionaryVar::cast(it->id().openOrThrow().get());
    found.push_back(std::string(it->key().toAnsi()) + "=" + v->valueText().toAnsi());
  }
  return found;
}

// Files the header as a copy does, without HANDSEED, which the state holds apart.
class HeaderCopyStream : public KvDwgFileStream {
 public:
  KvDb::FilerKind filerKind() const override { return KvDb::kCopyFiler; }
};

// The header as the DWG header record of the version files it, apart from TDUUPDATE: every save
// stamps the drawing with its time before it converts anything, and that stamp stays.
std::vector<uint8_t> headerOf(KvDbDatabase* database, KvDb::DwgVersion version) {
  struct StampAside {
    KvTimeStamp& stamp;
    KvTimeStamp kept;
    ~StampAside() { stamp = kept; }
  } aside{kvdbRawHeader(database).vars.TDUUPDATE, kvdbRawHeader(database).vars.TDUUPDATE};
  aside.stamp = KvTimeStamp();
  KvSmartPtr<kvdwgfiletest::SnapshotController> controller(
      new KvRxObjectImpl<kvdwgfiletest::SnapshotController>(), kvAdopt);
  controller->attachDatabase(database, nullptr);
  controller->setVersion(version, 0);
  KvArray<uint8_t> bytes;
  KvStaticRxObject<HeaderCopyStream> out;
  out.setController(controller.get());
  out.attachForWrite(bytes);
  database->writeDwgHeader(out);
  out.finishWrite();
  KvDbFilerController::clearFilingMarks(database);
  controller->forgetDatabase();
  database->setFilerController(nullptr);
  return {bytes.begin(), bytes.end()};
}

// The objects up to the header's HANDSEED, or up to the handle the next new object takes when
// everyHandle is set (objects made since the drawing was read lie beyond its HANDSEED).
DrawingState stateOf(KvDbDatabase* database, bool everyHandle = false) {
  DrawingState state;
  const uint64_t seed = everyHandle ? database->nextHandleSeed().value()
                                    : database->fetchHANDSEED().value();
  for (uint64_t handle = 1; handle < seed; ++handle) {
    const KvDbObjectId id = database->getObjectIdByHandle(KvDbHandle(handle));
    if (id.isNull()) continue;
    const KvSmartPtr<KvDbObject> object = id.open(KvDb::openForReading, true);
    if (!object) continue;
    state.objects[handle] = {kvdwgfiletest::stateOf(database, object.get()),
                             object->isMarkedErased()};
  }
  state.header = headerOf(database, KvDb::kDwgAC1032);
  state.olderHeader = headerOf(database, KvDb::kDwgAC1015);
  state.vxTable = kvdbRawHeader(database).ids.vxTable;
  state.version = database->fileVersion(&state.maintenance);
  state.variables = variablesOf(database);
  state.nextHandleSeed = database->nextHandleSeed().value();
  return state;
}

// Every object of the state before is in the state after at its handle, with its class, erase
// state and fields.
void expectObjectsAsBefore(const DrawingState& before, const DrawingState& after) {
  for (const auto& [handle, object] : before.objects) {
    SCOPED_TRACE(testing::Message() << "handle " << std::hex << handle << " "
                                    << object.first.className);
    const auto found = after.objects.find(handle);
    if (found == after.objects.end()) {
      ADD_FAILURE() << "missing after the save";
      continue;
    }
    EXPECT_EQ(found->second.second, object.second) << "erase state differs";
    EXPECT_EQ(found->second.first, object.first);
  }
}

// The drawing's listed classes by name, in their order.
std::vector<std::string> classNamesOf(KvDbDatabase* database) {
  std::vector<std::string> names;
  for (const auto& [name, c] : kvdbDrawingClassItems(database))
    names.push_back(name.toAnsi());
  return names;
}

struct SaveCase {
  const char* name;
  int32_t fileType;  // 0 DWG, 1 DXF
  KvDb::DwgVersion version;
};

constexpr SaveCase kSaves[] = {
    {"DWG R14", 0, KvDb::kDwgAC1014},  {"DWG 2000", 0, KvDb::kDwgAC1015},
    {"DWG 2004", 0, KvDb::kDwgAC1018}, {"DWG 2007", 0, KvDb::kDwgAC1021},
    {"DWG 2010", 0, KvDb::kDwgAC1024}, {"DWG 2013", 0, KvDb::kDwgAC1027},
    {"DXF R12", 1, KvDb::kDwgAC1009},  {"DXF 2000", 1, KvDb::kDwgAC1015},
};

// The model space, or the paper space, of the drawing, open for write.
KvSmartPtr<KvDbBlockTableRecord> spaceOf(KvDbDatabase* database, bool paper) {
  const KvDbObjectId id = paper ? database->paperSpaceBlockId() : database->modelSpaceBlockId();
  return KvDbBlockTableRecord::query(id.openOrThrow(KvDb::openForWriting).get());
}

}  // namespace

constexpr KvChar kFieldCode[] = u"%<\\AcVar Date>%";
constexpr KvChar kLongKey[] = u"Notes of the ground floor, revised";

class RevertAfterSave : public KvDbDrawingEngineTest<> {
 protected:
  // The sample drawing (a layer, a text style, a block with a line inserted in model space,
  // entities, a dictionary with an xrecord) with a field on the line, a paper-space viewport and
  // header changes, some of which the older versions cannot hold.
  void makeDrawing() {
    made = kvdwgfiletest::makeSampleDrawing(database.get());
    const auto viewport = KvDbViewport::createInstance();
    viewport->putCenterPoint(KvGePoint3d(5, 4, 0));
    viewport->putWidth(8);
    viewport->putHeight(6);
    made["viewport"] = openAs<KvDbBlockTableRecord>(database->paperSpaceBlockId())
                           ->addEntity(viewport.get());
    {
      // A field of the line, kept in its "ACAD_FIELD" dictionary.
      const KvDbFieldPtr field = KvDbField::createInstance();
      field->putEvaluatorId(KvString(u"AcVar"));
      field->putFieldCode(KvString(kFieldCode));
      made["field"] = openAs<KvDbLine>(made["line"])->putField(KvString(u"TEXT"), field.get());
    }
    // A key Release 14 cannot hold: too long, in small letters, with blanks.
    {
      const auto note = KvDbXrecord::createInstance();
      const KvResBufPtr text = KvResBuf::createWithString(1, KvString(u"long key"));
      EXPECT_EQ(note->storeResBufChain(text.get()), eOk);
      made["long key"] =
          openAs<KvDbDictionary>(made["dictionary"])->store(KvString(kLongKey), note.get());
    }
    database->assignLTSCALE(2.5);
    database->assignCELWEIGHT(211);
    database->assignDIMLWD(-2);
    database->assignPROJECTNAME(KvString(u"Revert"));
  }

  std::map<std::string, KvDbObjectId> made;
};

TEST_F(RevertAfterSave, EachOlderVersionSaveLeavesTheDrawingAsItWas) {
  makeDrawing();
  // The first save completes the drawing (standard records and dictionaries a file needs, key
  // forms): that is no conversion and is not taken back. The snapshot follows it.
  ASSERT_TRUE(saveDrawing(database.get(), 0, KvDb::kDwgAC1032));
  const DrawingState before = stateOf(database.get());
  ASSERT_GT(before.objects.size(), 30u);
  for (const SaveCase& c : kSaves) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), c.fileType, c.version);
    ASSERT_TRUE(stream);
    const DrawingState after = stateOf(database.get());
    EXPECT_EQ(after.version, before.version);
    EXPECT_EQ(after.maintenance, before.maintenance);
    EXPECT_TRUE(after.header == before.header) << "header fields differ";
    EXPECT_TRUE(after.olderHeader == before.olderHeader) << "Release 2000 header fields differ";
    EXPECT_EQ(after.vxTable, before.vxTable);
    EXPECT_EQ(after.variables, before.variables);
    EXPECT_EQ(after.nextHandleSeed, before.nextHandleSeed);
    expectObjectsAsBefore(before, after);
    // Whatever the conversion added is erased again.
    for (const auto& [handle, object] : after.objects)
      if (!before.objects.count(handle)) {
        EXPECT_TRUE(object.second) << std::hex << handle << " " << object.first.className;
      }
  }
}

// Saves in a row, each making objects for its file (a Release 12 file takes its tables apart,
// older files get dictionaries and round-trip records) and taking them back: after every save
// the drawing is the one before, object by object with the same class at the same handle, with
// the same listed classes; also with differential undo recording.
TEST_F(RevertAfterSave, SavesInARowEachLeaveTheDrawingAsItWas) {
  const struct {
    const char* name;
    SaveCase saves[3];
    bool differentialUndo;
  } sequences[] = {
      {"DXF R12 three times", {kSaves[6], kSaves[6], kSaves[6]}, false},
      {"DWG R14, DXF R12, DWG 2000", {kSaves[0], kSaves[6], kSaves[1]}, false},
      {"DXF 2000, DWG R14, DXF R12", {kSaves[7], kSaves[0], kSaves[6]}, false},
      {"DWG R14, DXF R12, DWG 2000, differential undo", {kSaves[0], kSaves[6], kSaves[1]}, true},
  };
  for (const auto& sequence : sequences) {
    SCOPED_TRACE(sequence.name);
    kvdbSetDiffUndoEnabled(sequence.differentialUndo);
    struct SwitchOff {
      ~SwitchOff() { kvdbSetDiffUndoEnabled(false); }
    } switchOff;
    database = newDatabase();
    database->createDefaultObjects(0);
    made.clear();
    makeDrawing();
    ASSERT_TRUE(saveDrawing(database.get(), 0, KvDb::kDwgAC1032));
    const KvDbUndoFiler* filer = kvdbExistingUndoFiler(database.get());
    ASSERT_NE(filer, nullptr);
    EXPECT_EQ(filer->isDifferential(), sequence.differentialUndo);
    const DrawingState before = stateOf(database.get());
    // The drawing's own class list, in its order: a save numbers the classes for its file only.
    const std::vector<std::string> classesBefore = classNamesOf(database.get());
    for (const SaveCase& c : sequence.saves) {
      SCOPED_TRACE(c.name);
      ASSERT_TRUE(saveDrawing(database.get(), c.fileType, c.version));
      const DrawingState after = stateOf(database.get());
      EXPECT_EQ(classNamesOf(database.get()), classesBefore);
      EXPECT_TRUE(after.header == before.header) << "header fields differ";
      EXPECT_EQ(after.variables, before.variables);
      EXPECT_EQ(after.nextHandleSeed, before.nextHandleSeed);
      expectObjectsAsBefore(before, after);
      for (const auto& [handle, object] : after.objects)
        if (!before.objects.count(handle)) {
          EXPECT_TRUE(object.second) << std::hex << handle << " " << object.first.className;
        }
    }
  }
}

// A smoothed MESH goes to a Release 12 file as polyface meshes in a block of their own, each face,
// vertex and sequence end an object the save makes and takes back, and a viewport on the sheet
// gets its view as extended data: after each of two saves in a row the drawing is the one
// before, object by object (class, erase state and fields at every handle), with the same header
// and listed classes, and with the next handle where it was: the handles the save gave out are
// free again only when every object it made is erased.
TEST_F(RevertAfterSave, ASmoothedMeshLeavesEachRelease12SaveAsItCame) {
  made = kvdwgfiletest::makeSampleDrawing(database.get());
  constexpr int32_t kSide = 12;
  KvArray<KvGePoint3d> vertices;
  KvArray<int32_t> faces;
  for (int32_t r = 0; r <= kSide; ++r)
    for (int32_t c = 0; c <= kSide; ++c)
      vertices.append(KvGePoint3d(c, r, 0.1 * ((r * c) % 5)));
  for (int32_t r = 0; r < kSide; ++r)
    for (int32_t c = 0; c < kSide; ++c) {
      const int32_t a = r * (kSide + 1) + c;
      for (const int32_t v : {4, a, a + 1, a + kSide + 2, a + kSide + 1})
        faces.append(v);
    }
  const KvSmartPtr<KvDbSubDMesh> mesh = KvDbSubDMesh::createInstance();
  ASSERT_EQ(mesh->putControlMesh(vertices, faces), eOk);
  ASSERT_EQ(mesh->putSubdivisionLevel(1), eOk);
  made["mesh"] =
      openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId())->addEntity(mesh.get());
  // A viewport on the sheet: a Release 12 file keeps its view in the extended data.
  const auto viewport = KvDbViewport::createInstance();
  viewport->putCenterPoint(KvGePoint3d(5, 4, 0));
  viewport->putWidth(8);
  viewport->putHeight(6);
  made["viewport"] =
      openAs<KvDbBlockTableRecord>(database->paperSpaceBlockId())->addEntity(viewport.get());
  ASSERT_TRUE(saveDrawing(database.get(), 0, KvDb::kDwgAC1032));
  const DrawingState before = stateOf(database.get(), true);
  ASSERT_TRUE(before.objects.count(made["mesh"].handleValue().value()));
  ASSERT_TRUE(before.objects.count(made["viewport"].handleValue().value()));
  const std::vector<std::string> classesBefore = classNamesOf(database.get());
  for (int save = 1; save <= 2; ++save) {
    SCOPED_TRACE(testing::Message() << "save " << save);
    const KvSmartPtr<KvMemoryStream> stream =
        saveDrawing(database.get(), 1, KvDb::kDwgAC1009);
    ASSERT_TRUE(stream);
    // The file holds the mesh as faces and vertices: four faces for each quadrilateral once
    // smoothed, each face and vertex a VERTEX entity.
    std::string text(size_t(stream->size()), '\0');
    stream->moveTo(0, KvStreamBuf::kBegin);
    stream->readBytes(text.data(), uint32_t(text.size()));
    size_t vertexEntities = 0;
    for (size_t at = text.find("\nVERTEX"); at != std::string::npos;
         at = text.find("\nVERTEX", at + 1))
      ++vertexEntities;
    EXPECT_GT(vertexEntities, size_t(4 * kSide * kSide));
    const DrawingState after = stateOf(database.get(), true);
    EXPECT_EQ(classNamesOf(database.get()), classesBefore);
    EXPECT_TRUE(after.header == before.header) << "header fields differ";
    EXPECT_TRUE(after.olderHeader == before.olderHeader) << "Release 2000 header fields differ";
    EXPECT_EQ(after.version, before.version);
    EXPECT_EQ(after.variables, before.variables);
    EXPECT_EQ(after.nextHandleSeed, before.nextHandleSeed);
    EXPECT_EQ(after.objects.size(), before.objects.size());
    expectObjectsAsBefore(before, after);
  }
}

// Each kind of object an older version holds in another form, saved twice in each of the older
// versions: after every save the drawing is the one before, object by object (class, erase state
// and fields at every handle up to the next one), with the same header and the next handle where
// it was. A conversion that changed a field, its extended data or a table outside the save's
// recorded undo would leave its change behind, and the next save would add to it.
TEST_F(RevertAfterSave, EachConvertedKindLeavesTwoSavesInEachOlderVersionAsItCame) {
  using Add = void (*)(KvDbDatabase*);
  const struct {
    const char* name;
    Add add;
  } kinds[] = {
      {"viewport with a frozen layer",
       [](KvDbDatabase* db) {
         const auto layer = KvDbLayerTableRecord::createInstance();
         layer->putName(KvString(u"HIDDEN"));
         const KvDbObjectId hidden =
             openAs<KvDbSymbolTable>(db->layerTableId())->addRecord(layer.get());
         const auto viewport = KvDbViewport::createInstance();
         viewport->putCenterPoint(KvGePoint3d(5, 4, 0));
         viewport->putWidth(8);
         viewport->putHeight(6);
         KvArray<KvDbObjectId> frozen;
         frozen.append(hidden);
         viewport->addFrozenLayers(frozen);
         spaceOf(db, true)->addEntity(viewport.get());
       }},
      {"smoothed mesh",
       [](KvDbDatabase* db) {
         KvArray<KvGePoint3d> vertices;
         KvArray<int32_t> faces;
         for (const KvGePoint3d& p : {KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0),
                                      KvGePoint3d(2, 2, 1), KvGePoint3d(0, 2, 0)})
           vertices.append(p);
         for (const int32_t v : {4, 0, 1, 2, 3})
           faces.append(v);
         const KvSmartPtr<KvDbSubDMesh> mesh = KvDbSubDMesh::createInstance();
         ASSERT_EQ(mesh->putControlMesh(vertices, faces), eOk);
         ASSERT_EQ(mesh->putSubdivisionLevel(1), eOk);
         spaceOf(db, false)->addEntity(mesh.get());
       }},
      {"lightweight polyline",
       [](KvDbDatabase* db) {
         const auto polyline = KvDbPolyline::createInstance();
         polyline->insertVertex(0, KvGePoint2d(0, 0), 0.5);
         polyline->insertVertex(1, KvGePoint2d(4, 0));
         polyline->insertVertex(2, KvGePoint2d(4, 3));
         polyline->putClosed(true);
         spaceOf(db, false)->addEntity(polyline.get());
       }},
      {"ellipse",
       [](KvDbDatabase* db) {
         const auto ellipse = KvDbEllipse::createInstance();
         ellipse->putEllipse(KvGePoint3d(10, 5, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(4, 0, 0),
                             0.5, 0.0, 2.0);
         spaceOf(db, false)->addEntity(ellipse.get());
       }},
      {"multiline text",
       [](KvDbDatabase* db) {
         const auto text = KvDbMText::createInstance();
         text->putLocation(KvGePoint3d(1, 2, 0));
         text->putContents(KvString(u"{\\fArial|b1;Ground} floor\\Pnotes"));
         spaceOf(db, false)->addEntity(text.get());
       }},
      {"leader",
       [](KvDbDatabase* db) {
         const auto leader = KvDbLeader::createInstance();
         leader->appendVertex(KvGePoint3d(0, 0, 0));
         leader->appendVertex(KvGePoint3d(2, 2, 0));
         leader->appendVertex(KvGePoint3d(4, 2, 0));
         spaceOf(db, false)->addEntity(leader.get());
       }},
      {"line with extended data",
       [](KvDbDatabase* db) {
         const auto app = KvDbRegAppTableRecord::createInstance();
         app->putName(KvString(u"KV_NOTES"));
         openAs<KvDbSymbolTable>(db->regAppTableId())->addRecord(app.get());
         const auto line = KvDbLine::createInstance();
         line->putEndPoint(KvGePoint3d(3, 1, 0));
         const KvDbObjectId id = spaceOf(db, false)->addEntity(line.get());
         const KvResBufPtr chain = KvResBuf::createWithString(1001, KvString(u"KV_NOTES"));
         chain->linkNext(KvResBuf::createWithString(1000, KvString(u"kept \u00e9")).get());
         openAs<KvDbLine>(id)->setXData(chain.get());
       }},
      {"block reference with attributes",
       [](KvDbDatabase* db) {
         const auto door = KvDbBlockTableRecord::createInstance();
         door->putName(KvString(u"DOOR"));
         const KvDbObjectId block =
             openAs<KvDbSymbolTable>(db->blockTableId())->addRecord(door.get());
         openAs<KvDbBlockTableRecord>(block)->addEntity(KvDbLine::createInstance().get());
         const auto insert = KvDbBlockReference::createInstance();
         insert->putBlockRecordId(block);
         insert->putPosition(KvGePoint3d(10, 20, 0));
         spaceOf(db, false)->addEntity(insert.get());
         const KvDbAttributePtr number = KvDbAttribute::createInstance();
         number->putTag(KvString(u"NO"));
         number->putTextString(KvString(u"7"));
         number->putHeight(0.5);
         insert->appendAttribute(number.get());
         const KvDbAttributePtr note = KvDbAttribute::createInstance();
         note->putTag(KvString(u"NOTE"));
         note->putHeight(0.5);
         note->convertIntoMTextAttribute(true);
         note->putTextString(KvString(u"two words"));
         insert->appendAttribute(note.get());
       }},
      {"text style and layer with long names",
       [](KvDbDatabase* db) {
         const auto style = KvDbTextStyleTableRecord::createInstance();
         style->putName(KvString(u"Notes of the ground floor revised"));
         openAs<KvDbSymbolTable>(db->textStyleTableId())->addRecord(style.get());
         const auto layer = KvDbLayerTableRecord::createInstance();
         layer->putName(KvString(u"Walls of the ground floor revised"));
         openAs<KvDbSymbolTable>(db->layerTableId())->addRecord(layer.get());
       }},
  };
  const SaveCase saves[] = {kSaves[6], kSaves[6], kSaves[0], kSaves[0], kSaves[1], kSaves[1],
                            kSaves[7], kSaves[7], kSaves[2], kSaves[2], kSaves[3], kSaves[3],
                            kSaves[4], kSaves[4]};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    database = newDatabase();
    database->createDefaultObjects(0);
    try {
      kind.add(database.get());
    } catch (const KvError& e) {
      ADD_FAILURE() << "the drawing could not be made: " << e.fullText().toAnsi();
      continue;
    }
    ASSERT_TRUE(saveDrawing(database.get(), 0, KvDb::kDwgAC1032));
    const DrawingState before = stateOf(database.get(), true);
    for (const SaveCase& c : saves) {
      SCOPED_TRACE(c.name);
      ASSERT_TRUE(saveDrawing(database.get(), c.fileType, c.version));
      const DrawingState after = stateOf(database.get(), true);
      EXPECT_TRUE(after.header == before.header) << "header fields differ";
      EXPECT_EQ(after.nextHandleSeed, before.nextHandleSeed);
      EXPECT_EQ(after.objects.size(), before.objects.size());
      expectObjectsAsBefore(before, after);
    }
  }
}

// The live objects of a drawing read from a file, by handle, with their classes.
std::map<uint64_t, std::string> liveObjectsOf(KvDbDatabase* database) {
  std::map<uint64_t, std::string> live;
  const uint64_t seed = database->fetchHANDSEED().value();
  for (uint64_t handle = 1; handle < seed; ++handle) {
    const KvDbObjectId id = database->getObjectIdByHandle(KvDbHandle(handle));
    if (id.isNull() || id.objectErased()) continue;
    const KvSmartPtr<KvDbObject> object = id.open(KvDb::openForReading);
    if (object) live[handle] = object->dynamicClass()->className().toAnsi();
  }
  return live;
}

// A file read and saved again, in the version it came in, gives a file with the same objects
// under the same handles and the same HANDSEED, however often that is done: the round-trip
// objects each save makes for an older file are taken out again when the file is read.
TEST_F(RevertAfterSave, ReadingAndSavingAgainKeepsTheHandlesOfTheFile) {
  const SaveCase targets[] = {
      {"DWG R14", kFileTypeDwg, KvDb::kDwgAC1014},
      {"DWG 2000", kFileTypeDwg, KvDb::kDwgAC1015},
      {"binary DXF 2000", kFileTypeBinaryDxf, KvDb::kDwgAC1015},
      {"DXF 2000", kFileTypeAsciiDxf, KvDb::kDwgAC1015},
      {"DWG 2004", kFileTypeDwg, KvDb::kDwgAC1018},
      {"DWG 2018", kFileTypeDwg, KvDb::kDwgAC1032},
  };
  makeDrawing();
  for (const SaveCase& c : targets) {
    SCOPED_TRACE(c.name);
    KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), c.fileType, c.version);
    ASSERT_TRUE(file);
    std::vector<uint64_t> seeds;
    std::vector<std::map<uint64_t, std::string>> objects;
    for (int round = 0; round < 3; ++round) {
      const KvSmartPtr<KvDbDatabase> read = loadDrawing(file.get());
      ASSERT_TRUE(read);
      seeds.push_back(read->fetchHANDSEED().value());
      objects.push_back(liveObjectsOf(read.get()));
      file = saveDrawing(read.get(), c.fileType, c.version);
      ASSERT_TRUE(file);
    }
    EXPECT_GT(objects[0].size(), 30u);
    for (size_t round = 1; round < seeds.size(); ++round) {
      SCOPED_TRACE(testing::Message() << "read " << round + 1);
      EXPECT_EQ(seeds[round], seeds[0]);
      EXPECT_EQ(objects[round], objects[0]);
    }
  }
}

TEST_F(RevertAfterSave, TheWrittenFileReadsBackWithWhatItsVersionHolds) {
  makeDrawing();
  for (const SaveCase& c : kSaves) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), c.fileType, c.version);
    ASSERT_TRUE(stream);
    const KvSmartPtr<KvDbDatabase> back = loadDrawing(stream.get());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->fetchLTSCALE(), 2.5);
    if (c.version >= KvDb::kDwgAC1015) {
      EXPECT_EQ(back->fetchCELWEIGHT(), 211);
      EXPECT_EQ(back->fetchDIMLWD(), -2);
    }
    const KvDbObjectId layer = openAs<KvDbSymbolTable>(back->layerTableId(), KvDb::openForReading)
                                   ->fetchRecordId(KvString(u"WALLS"));
    ASSERT_FALSE(layer.isNull());
    EXPECT_EQ(openAs<KvDbLayerTableRecord>(layer, KvDb::openForReading)->fetchColor().indexValue(),
              1);
    EXPECT_FALSE(openAs<KvDbSymbolTable>(back->blockTableId(), KvDb::openForReading)
                     ->fetchRecordId(KvString(u"DOOR"))
                     .isNull());
    const KvSmartPtr<KvDbLine> line = openAs<KvDbLine>(
        back->getObjectIdByHandle(made["line"].handleValue()), KvDb::openForReading);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->fetchStartPoint(), KvGePoint3d(1.5, -2.25, 0.125));
    EXPECT_EQ(line->fetchEndPoint(), KvGePoint3d(10, 20, 30));
    // Fields came with the 2004 format.
    if (c.version >= KvDb::kDwgAC1018) {
      const KvDbFieldPtr field = openAs<KvDbField>(line->fieldId(KvString(u"TEXT")),
                                                   KvDb::openForReading);
      ASSERT_TRUE(field);
      EXPECT_EQ(field->fetchFieldCode(), KvString(kFieldCode));
      EXPECT_EQ(field->fetchEvaluatorId(), KvString(u"AcVar"));
    }
    const KvSmartPtr<KvDbViewport> viewport = openAs<KvDbViewport>(
        back->getObjectIdByHandle(made["viewport"].handleValue()), KvDb::openForReading);
    ASSERT_TRUE(viewport);
    EXPECT_EQ(viewport->fetchCenterPoint(), KvGePoint3d(5, 4, 0));
    EXPECT_EQ(viewport->fetchWidth(), 8);
    EXPECT_EQ(viewport->fetchHeight(), 6);
    // The named objects dictionary and xrecords are not part of a Release 12 file.
    if (c.version > KvDb::kDwgAC1009) {
      const KvSmartPtr<KvDbDictionary> notes = openAs<KvDbDictionary>(
          openAs<KvDbDictionary>(back->namedObjectsDictionaryId(), KvDb::openForReading)
              ->idFor(KvString(u"QM_NOTES")),
          KvDb::openForReading);
      ASSERT_TRUE(notes);
      const KvSmartPtr<KvDbXrecord> note =
          openAs<KvDbXrecord>(notes->idFor(KvString(u"FIRST")), KvDb::openForReading);
      ASSERT_TRUE(note);
      const KvResBufPtr chain = note->dataChain(nullptr);
      ASSERT_TRUE(chain);
      EXPECT_EQ(chain->stringValue(), KvString(u"kept note"));
      // Release 14 shortens the key in the file and keeps the full one beside it.
      EXPECT_FALSE(notes->idFor(KvString(kLongKey)).isNull());
    }
  }
}

// Conversions for the older DXF versions that hand an object's identity to a replacement after
// the save already recorded the object, or that record an object too big for one filer call: the
// save must write the file, and its rollback must bring the drawing back as it came.
class OlderDxfSave : public KvDbDrawingEngineTest<> {
 public:
  // A layer state of the layer table's "ACAD_LAYERSTATES" dictionary, as drawings hold them: a
  // row per layer of its name, flags, colour, transparency and layer handle, more than 64 KiB in
  // all; some handles are null, some name no object. The transparency (440) does not fit a
  // Release 2000 file, so the save turns the xrecord into a proxy.
  void addLayerState() {
    const KvDbObjectId layer =
        openAs<KvDbSymbolTable>(database->layerTableId(), KvDb::openForReading)
            ->fetchRecordId(KvString(u"0"));
    ASSERT_FALSE(layer.isNull());
    const KvSmartPtr<KvDbSymbolTable> layers = openAs<KvDbSymbolTable>(database->layerTableId());
    layers->ensureExtensionDictionary();
    const KvSmartPtr<KvDbDictionary> extension =
        openAs<KvDbDictionary>(layers->extensionDictionaryId());
    const KvSmartPtr<KvDbDictionary> states = KvDbDictionary::createInstance();
    extension->store(KvString(u"ACAD_LAYERSTATES"), states.get());
    KvResBufPtr head = KvResBuf::newWithInt32(91, 0);
    KvResBuf* tail = head.get();
    const auto append = [&](const KvResBufPtr& b) { tail = tail->linkNext(b.get()).get(); };
    append(KvResBuf::createWithString(301, KvString(u"Plan")));
    for (int32_t row = 0; row < 1500; ++row) {
      append(KvResBuf::createWithString(
          8, KvString(u"LAYER-") + KvString(std::to_string(row).c_str(), kvCodePageUndefined)));
      append(KvResBuf::newWithInt32(90, row % 8));
      append(KvResBuf::createWithInt16(62, int16_t(row % 255 + 1)));
      append(KvResBuf::newWithInt32(440, 0x02000000 | row));
      if (row % 3 == 0) {
        append(KvResBuf::createWithObjectId(330, layer));
      } else if (row % 3 == 1) {
        append(KvResBuf::createWithObjectId(330, KvDbObjectId()));
      } else {
        const KvResBufPtr dangling = KvResBuf::create(330);
        dangling->storeHandle(KvDbHandle(0x7FFF0000 + uint64_t(row)));
        append(dangling);
      }
    }
    const KvSmartPtr<KvDbXrecord> state = KvDbXrecord::createInstance();
    EXPECT_EQ(state->storeResBufChain(head.get()), eOk);
    stateId = states->store(KvString(u"Plan"), state.get());
  }

  // A block of a multiline attribute definition and a reference to it with a multiline
  // attribute, each with a field on a line of its text: Release 13 and 14 files split them into
  // single-line texts, each line with its own field in the drawing's field list, and the list
  // itself goes to those files as a proxy.
  void addMultilineAttributes() {
    const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
    block->putName(KvString(u"TITLE"));
    openAs<KvDbSymbolTable>(database->blockTableId())->addRecord(block.get());
    const auto fieldFor = [](const char16_t* code) {
      const KvDbFieldPtr child = KvDbField::createInstance();
      child->putEvaluatorId(KvString(u"AcVar"));
      child->putFieldCode(KvString(u"%<\\AcVar Author>%"));
      const std::vector<KvSmartPtr<KvDbField>> children{child};
      const KvDbFieldPtr field = KvDbField::createInstance();
      field->putFieldCode(KvString(code), KvDbFieldSetOption::textField, &children);
      return field;
    };
    const KvSmartPtr<KvDbAttributeDefinition> definition =
        KvDbAttributeDefinition::createInstance();
    definition->putTag(KvString(u"FIRM"));
    definition->putPrompt(KvString(u"Firm"));
    definition->putHeight(2.5);
    definition->convertIntoMTextAttributeDefinition(true);
    definition->putTextString(KvString(u"Drawn by\\P%<\\_FldIdx 0>%"));
    block->addEntity(definition.get());
    definition->putField(KvString(u"TEXT"), fieldFor(u"Drawn by\\P%<\\_FldIdx 0>%").get());
    const KvSmartPtr<KvDbBlockReference> insert = KvDbBlockReference::createInstance();
    insert->putBlockRecordId(block->id());
    openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId())->addEntity(insert.get());
    const KvDbAttributePtr attribute = KvDbAttribute::createInstance();
    attribute->putTag(KvString(u"FIRM"));
    attribute->putHeight(2.5);
    insert->appendAttribute(attribute.get());
    attribute->convertIntoMTextAttribute(true);
    attribute->putTextString(KvString(u"Institute\\Pof %<\\_FldIdx 0>%\\Pand plans"));
    attribute->putField(KvString(u"TEXT"),
                        fieldFor(u"Institute\\Pof %<\\_FldIdx 0>%\\Pand plans").get());
  }

  KvDbObjectId stateId;
};

TEST_F(OlderDxfSave, EachSaveWritesTheFileAndLeavesTheDrawingAsItWas) {
  const struct {
    const char* name;
    void (OlderDxfSave::*build)();
    int32_t fileType;  // 1 ASCII, 2 binary
    KvDb::DwgVersion version;
  } cases[] = {
      {"layer state, DXF 2000", &OlderDxfSave::addLayerState, 1, KvDb::kDwgAC1015},
      {"layer state, binary DXF 2000", &OlderDxfSave::addLayerState, 2, KvDb::kDwgAC1015},
      {"layer state, DXF R14", &OlderDxfSave::addLayerState, 1, KvDb::kDwgAC1014},
      {"multiline attributes, DXF R14", &OlderDxfSave::addMultilineAttributes, 1, KvDb::kDwgAC1014},
      {"multiline attributes, DXF R13", &OlderDxfSave::addMultilineAttributes, 1, KvDb::kDwgAC1012},
  };
  KvDxfAuditBatch audited("older-dxf-save");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    database = newDatabase();
    database->createDefaultObjects(0);
    (this->*c.build)();
    // The first save completes the drawing; the state after it is what each later save keeps.
    ASSERT_TRUE(saveDrawing(database.get(), 0, KvDb::kDwgAC1032));
    const DrawingState before = stateOf(database.get());
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), c.fileType, c.version);
    ASSERT_TRUE(stream);
    const DrawingState after = stateOf(database.get());
    expectObjectsAsBefore(before, after);
    if (!stateId.isNull()) {
      const KvSmartPtr<KvDbXrecord> state = openAs<KvDbXrecord>(stateId, KvDb::openForReading);
      ASSERT_TRUE(state) << "the layer state is no xrecord again";
      int32_t items = 0;
      for (KvResBufPtr b = state->dataChain(database.get()); b; b = b->nextInChain())
        ++items;
      EXPECT_EQ(items, 2 + 1500 * 5);
    }
    const std::string text = contentsOf(stream.get());
    const KvSmartPtr<KvDbDatabase> back = loadDrawing(stream.get());
    ASSERT_TRUE(back);
    if (!stateId.isNull()) {
      // The layer state is still under its key, whatever form the older file gave it.
      const KvDbObjectId extension =
          openAs<KvDbSymbolTable>(back->layerTableId(), KvDb::openForReading)
              ->extensionDictionaryId();
      ASSERT_FALSE(extension.isNull());
      const KvSmartPtr<KvDbDictionary> states =
          openAs<KvDbDictionary>(openAs<KvDbDictionary>(extension, KvDb::openForReading)
                                     ->idFor(KvString(u"ACAD_LAYERSTATES")),
                                 KvDb::openForReading);
      ASSERT_TRUE(states);
      EXPECT_FALSE(states->idFor(KvString(u"Plan")).isNull());
    } else {
      const std::vector<KvDbObjectId> inserts =
          modelSpaceEntitiesOf<KvDbBlockReference>(back.get());
      ASSERT_EQ(inserts.size(), 1u);
      std::vector<std::string> tags;
      const auto insert = openAs<KvDbBlockReference>(inserts[0], KvDb::openForReading);
      for (KvDbObjectIteratorPtr it = insert->attributeIterator(); !it->done(); it->step())
        tags.push_back(
            openAs<KvDbAttribute>(it->objectId(), KvDb::openForReading)->fetchTag().toAnsi());
      EXPECT_EQ(tags, std::vector<std::string>{"FIRM"});
    }
    if (c.fileType == 1) audited.add(c.name, text);
    stateId = KvDbObjectId();
  }
  if (!audited.check()) GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
}

}  // namespace kvdbrevertaftersave

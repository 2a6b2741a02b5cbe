// Recovery of damaged Release 13 to 2000 DWG files: drawings written by the program are damaged in
// a table of ways; the plain read must fail, the recovering read must bring back every object the
// damage did not touch, field by field, report what it found with the texts of the recovery, and
// leave a drawing that writes to DXF which the independent reader audits clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbArc.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableImpl.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseDictionaries.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbDictionary.h"
#include "KvDbEngineTest.h"
#include "KvDbFilerController.h"
#include "KvDbHostAppProgressMeter.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLine.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbPoint.h"
#include "KvDbPreviewImage.h"
#include "KvDbProxyObject.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbXrecord.h"
#include "KvDwgFileFormat.h"
#include "KvDwgFileSplitStream.h"
#include "KvDwgFileStream.h"
#include "KvDwgFileTestSupport.h"
#include "KvDwgObjectMap.h"
#include "KvDwgRecover.h"
#include "KvDbIOModuleImpl.h"
#include "KvDwgRecoverTestSupport.h"
#include "KvMemoryStream.h"
#include "KvProxyClass.h"
#include "KvProxyStuff.h"
#include "KvResBuf.h"
#include "KvqProgramRun.h"

namespace kvdwgrecovertest {

namespace fmt = KvDwgFileFormat;

namespace {

using namespace kvdwgfiletest;
using kvdwgrecovertest::RecordingAudit;

// One way of damaging a file, and what the reads must make of it.
struct Damage {
  const char* name;
  KvResult plainResult;
  // Lines the recovery must report ("value / default") and tell (information lines).
  std::vector<std::string> reports;
  std::vector<std::string> infos;
};

class KvDwgRecover : public kvdwgrecovertest::SampleDrawingTest {
 protected:
  KvResult plainLoad(const std::string& bytes, KvSmartPtr<KvDbDatabase>* out = nullptr) {
    KvSmartPtr<KvDbDatabase> loaded;
    const KvResult result = read(bytes, loaded, nullptr);
    if (out) *out = loaded;
    return result;
  }

  KvResult recover(const std::string& bytes, KvSmartPtr<KvDbDatabase>& loaded,
                   RecordingAudit& audit, std::string* text = nullptr) {
    return read(bytes, loaded, &audit, text);
  }

  // The recovering loader alone, without the audit and the repairs of the read that follow it:
  // what the recovery itself makes of the bytes.
  KvResult recoverOnly(const std::string& bytes, KvSmartPtr<KvDbDatabase>& loaded,
                       RecordingAudit& audit, std::string* text = nullptr) {
    loaded = newDatabase();
    const auto stream = namedStream(bytes, fileName);
    audit.setFixErrors(true);
    try {
      // The loader the read entry chooses, with the version it read from the file's start.
      const KvSmartPtr<KvDbFilerController> loader =
          kvdbOpenDrawingLoader(stream.get(), true).loader;
      if (!dynamic_cast<::KvDwgRecover*>(loader.get())) return eWrongObjectType;
      loader->setAuditInfo(&audit);
      loader->attachDatabase(loaded.get(), nullptr);
      loader->loadObjects();
    } catch (const KvError& e) {
      if (text) *text = e.fullText().toAnsi();
      return e.resultCode();
    }
    return eOk;
  }

  // The drawing's DWG and DXF read back plainly, and an audit of each finds nothing.
  void expectCleanReadBacks(KvDbDatabase* db) {
    for (const int32_t type : {0, 1}) {
      SCOPED_TRACE(type);
      const std::string file = save(db, KvDb::kDwgAC1032, type);
      ASSERT_FALSE(file.empty());
      KvSmartPtr<KvDbDatabase> back;
      ASSERT_EQ(plainLoad(file, &back), eOk);
      KvDbRecordingAudit after;
      after.setFixErrors(false);
      back->runAudit(&after);
      EXPECT_TRUE(after.errors.empty()) << ::testing::PrintToString(after.errors);
    }
  }

  // The file address of each object record, by handle, from the map of an intact file.
  static std::map<uint64_t, uint64_t> recordAddresses(const std::string& file) {
    const uint32_t mapAt = le32(file, 25 + 9 * 2 + 1);
    const auto stream = namedStream(file, u"map");
    stream->moveTo(mapAt, KvStreamBuf::kBegin);
    std::map<uint64_t, uint64_t> addresses;
    for (const KvDwgMapEntry& e : kvdbReadObjectMap(*stream, file.size(), true))
      addresses[e.handle] = e.address;
    return addresses;
  }
};

// What the recovery shows on the host's meter: one line per run of the meter, its text, its
// number of steps and how many it went.
class PhaseMeter : public KvDbHostAppProgressMeter {
 public:
  void start(const KvString& text) override {
    shown = text.toAnsi();
    limit = steps = 0;
  }
  void setLimit(int32_t max) override {
    limit = max;
    steps = 0;
  }
  void meterProgress() override { ++steps; }
  void stop() override {
    if (shown.empty()) return;
    runs.push_back(shown + " limit " + std::to_string(limit) + " steps " + std::to_string(steps));
    shown.clear();
  }
  std::string shown;
  int32_t limit = 0, steps = 0;
  std::vector<std::string> runs;
};

class MeterHost : public KvTestHostAppServices {
 public:
  KvDbHostAppProgressMeter* progressMeter() override { return &meter; }
  void releaseProgressMeter(KvDbHostAppProgressMeter*) override {}
  PhaseMeter meter;
};

}  // namespace

// The meter runs over the object map (a step for each 2032 bytes of its pages), over the walk
// that rebuilds a broken map (a step for each 2032 bytes of records) and over the objects (a step
// for each object loaded, as many as the entries found at most).
TEST_F(KvDwgRecover, TheMeterRunsOverTheMapTheRebuildAndTheObjects) {
  makeDrawing();
  {
    const auto space = openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId());
    for (int i = 0; i < 3000; ++i) {
      const auto point = KvDbPoint::createInstance();
      point->putPosition(KvGePoint3d(i, 2 * i, 0));
      space->addEntity(point.get());
    }
  }
  const std::string file = save(database.get(), KvDb::kDwgAC1015);
  ASSERT_FALSE(file.empty());
  const uint32_t mapAt = le32(file, 25 + 9 * 2 + 1);
  const uint32_t mapSize = le32(file, 25 + 9 * 2 + 5);
  uint64_t firstRecord = UINT64_MAX;
  const std::map<uint64_t, uint64_t> records = recordAddresses(file);
  for (const auto& [handle, address] : records)
    firstRecord = std::min(firstRecord, address);
  ASSERT_GT(mapSize, 2 * 2032u);
  std::string broken = file;
  const size_t length = size_t(uint8_t(file[mapAt])) << 8 | uint8_t(file[mapAt + 1]);
  broken[mapAt + length] = char(~broken[mapAt + length]);
  // Without a map entry to start from, the walk starts past the classes' end and its padding and
  // runs to the end of the file.
  const std::string classesEnd(reinterpret_cast<const char*>(fmt::kSentinels[fmt::kClassesEnd]),
                               fmt::kSentinelSize);
  const uint64_t walkFrom = file.find(classesEnd) + fmt::kSentinelSize + 512;
  ASSERT_LE(walkFrom, firstRecord);
  const std::string map = "Loading Object Map... limit " + std::to_string(mapSize / 2032 + 1) +
                          " steps ";
  const std::string walk = "Loading Object Map from Objects... limit " +
                           std::to_string((file.size() - walkFrom) / 2032 + 1) + " steps ";
  const struct {
    const char* name;
    std::string bytes;
    // The runs before the objects', and the fewest and most steps of the last of them: the
    // walk covers at least the bytes of the records, at most those to the end.
    std::vector<std::string> runs;
    uint64_t fewestSteps, mostSteps;
  } cases[] = {
      {"intact", file, {map}, mapSize / 2032, mapSize / 2032},
      // The first page's CRC stops the map before a step.
      {"broken map page",
       broken,
       {map + "0", walk},
       (mapAt - firstRecord) / 2032,
       (file.size() - walkFrom) / 2032},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MeterHost meterHost;
    KvSmartPtr<KvDbDatabase> loaded = newDatabase();
    loaded->databaseImpl()->hostServices_ = &meterHost;
    RecordingAudit audit;
    audit.setFixErrors(true);
    const auto stream = namedStream(c.bytes, fileName);
    ASSERT_NO_THROW(loaded->loadFromStream(stream.get(), false, &audit, KvString(), false));
    const std::vector<std::string>& runs = meterHost.meter.runs;
    // The audit that follows the read has a run of its own.
    ASSERT_GT(runs.size(), c.runs.size()) << ::testing::PrintToString(runs);
    for (size_t i = 0; i + 1 < c.runs.size(); ++i)
      EXPECT_EQ(runs[i], c.runs[i]);
    const std::string& last = runs[c.runs.size() - 1];
    const std::string& shown = c.runs.back();
    ASSERT_EQ(last.compare(0, shown.size(), shown), 0) << last << " for " << shown;
    const uint64_t lastSteps = std::stoull(last.substr(shown.size()));
    EXPECT_GE(lastSteps, c.fewestSteps) << last;
    EXPECT_LE(lastSteps, c.mostSteps) << last;
    const std::string objects = runs[c.runs.size()];
    const std::string head = "Recovering objects... limit " + std::to_string(records.size()) +
                             " steps ";
    ASSERT_EQ(objects.compare(0, head.size(), head), 0) << objects;
    const int steps = std::stoi(objects.substr(head.size()));
    EXPECT_GT(steps, 0);
    EXPECT_LE(size_t(steps), records.size());
    loaded->databaseImpl()->hostServices_ = &host;
  }
}

// A map whose closing page is lost ends at its section's end: what its pages listed is the
// entry table, and nothing is rebuilt.
TEST_F(KvDwgRecover, AMapWithoutItsClosingPageEndsAtItsSection) {
  makeDrawing();
  const std::string file = save(database.get(), KvDb::kDwgAC1015);
  ASSERT_FALSE(file.empty());
  const uint32_t mapSize = le32(file, 25 + 9 * 2 + 5);
  std::string bytes = file;
  // The closing page is its length (2) and its CRC: four bytes the section no longer covers.
  const uint32_t shorter = mapSize - 4;
  for (int i = 0; i < 4; ++i)
    bytes[25 + 9 * 2 + 5 + i] = char(shorter >> (8 * i));
  RecordingAudit audit;
  KvSmartPtr<KvDbDatabase> loaded;
  std::string text;
  ASSERT_EQ(recover(bytes, loaded, audit, &text), eOk) << text;
  EXPECT_FALSE(audit.reported("ObjectMap has errors / Reconstruct")) << audit.all();
  EXPECT_FALSE(audit.told("Handle table (ObjectMap) was reconstructed from objects."))
      << audit.all();
  const size_t entries = recordAddresses(file).size();
  EXPECT_TRUE(audit.told("Total objects in the handle table found " + std::to_string(entries) +
                         "."))
      << audit.all();
  for (const auto& [name, id] : made)
    EXPECT_TRUE(loaded->getObjectIdByHandle(id.handle()).open()) << name;
}

// A standard linetype whose record is lost is made again under the id the database and the
// drawing's references hold, so that they name a linetype again.
TEST_F(KvDwgRecover, LostStandardLinetypesComeBackUnderTheirIds) {
  makeDrawing();
  const struct {
    const char* name;
    KvDbObjectId (KvDbDatabase::*id)() const;
    const char* report;
  } cases[] = {
      {"ByBlock", &KvDbDatabase::byBlockLinetypeId, "LineType ByBlock / Created"},
      {"ByLayer", &KvDbDatabase::byLayerLinetypeId, "LineType ByLayer / Created"},
      {"Continuous", &KvDbDatabase::continuousLinetypeId, "LineType Continuous / Created"},
  };
  const std::string file = save(database.get(), KvDb::kDwgAC1015);
  ASSERT_FALSE(file.empty());
  const std::map<uint64_t, uint64_t> records = recordAddresses(file);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbHandle handle = (database.get()->*c.id)().handle();
    // A record of length 0 names no class: the entry is left out and its id holds nothing.
    std::string bytes = file;
    const uint64_t at = records.at(handle.value());
    bytes[at] = bytes[at + 1] = 0;
    RecordingAudit audit;
    KvSmartPtr<KvDbDatabase> loaded;
    std::string text;
    ASSERT_EQ(recoverOnly(bytes, loaded, audit, &text), eOk) << text << audit.all();
    EXPECT_TRUE(audit.reported(c.report)) << audit.all();
    const KvDbObjectId id = (loaded.get()->*c.id)();
    EXPECT_EQ(id.handle(), handle);
    const KvSmartPtr<KvDbSymbolTableRecord> record =
        KvSmartPtr<KvDbSymbolTableRecord>::queryFrom(loaded->getObjectIdByHandle(handle).open().get());
    ASSERT_TRUE(record);
    EXPECT_EQ(std::string(record->fetchName().toAnsi()), c.name);
    EXPECT_EQ(record->ownerObjectId(), loaded->linetypeTableId());
  }
}

// A standard dictionary whose record is lost is made again under the id the header and the named
// objects dictionary held.
TEST_F(KvDwgRecover, LostStandardDictionariesComeBackUnderTheirIds) {
  makeDrawing();
  const struct {
    const char* key;
    KvDbObjectId (KvDbDatabase::*id)(bool);
  } cases[] = {
      {"ACAD_GROUP", &KvDbDatabase::groupDictionaryId},
      {"ACAD_MLINESTYLE", &KvDbDatabase::mlineStyleDictionaryId},
      {"ACAD_LAYOUT", &KvDbDatabase::layoutDictionaryId},
  };
  const std::string file = save(database.get(), KvDb::kDwgAC1015);
  ASSERT_FALSE(file.empty());
  const std::map<uint64_t, uint64_t> records = recordAddresses(file);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const KvDbHandle handle = (database.get()->*c.id)(false).handle();
    std::string bytes = file;
    const uint64_t at = records.at(handle.value());
    bytes[at] = bytes[at + 1] = 0;
    RecordingAudit audit;
    KvSmartPtr<KvDbDatabase> loaded;
    std::string text;
    ASSERT_EQ(recoverOnly(bytes, loaded, audit, &text), eOk) << text << audit.all();
    EXPECT_TRUE(audit.reported("AcDbDictionary (" + std::string(c.key) + ") / Created"))
        << audit.all();
    const KvDbObjectId id = (loaded.get()->*c.id)(false);
    EXPECT_EQ(id.handle(), handle);
    EXPECT_TRUE(KvSmartPtr<KvDbDictionary>::queryFrom(id.open().get()));
    const auto named = openAs<KvDbDictionary>(loaded->namedObjectsDictionaryId(), KvDb::openForReading);
    EXPECT_EQ(named->idFor(KvString(c.key)), id);
  }
}

// A standard dictionary's key naming an object of another kind (an xrecord): the object keeps
// its id and a new dictionary takes the key, named in the report, instead of the recovery failing.
TEST_F(KvDwgRecover, AStandardDictionaryOfAnotherKindIsReplacedAndNamed) {
  const struct {
    const char* key;
    KvDbObjectId (KvDbDatabase::*id)(bool);
  } cases[] = {
      {"ACAD_GROUP", &KvDbDatabase::groupDictionaryId},
      {"ACAD_MLINESTYLE", &KvDbDatabase::mlineStyleDictionaryId},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    makeDrawing();
    KvDbHandle other;
    {
      const auto named = openAs<KvDbDictionary>(database->namedObjectsDictionaryId(),
                                                KvDb::openForWriting);
      const KvDbObjectId own = named->idFor(KvString(c.key));
      named->removeKey(KvString(c.key));
      own.open(KvDb::openForWriting)->setErased(true);
      other = named->store(KvString(c.key), KvDbXrecord::createInstance().get()).handle();
    }
    const std::string file = save(database.get(), KvDb::kDwgAC1015);
    ASSERT_FALSE(file.empty());
    RecordingAudit audit;
    KvSmartPtr<KvDbDatabase> loaded;
    std::string text;
    ASSERT_EQ(recoverOnly(file, loaded, audit, &text), eOk) << text << audit.all();
    EXPECT_TRUE(audit.reported("Dictionary " + std::string(c.key) + ": AcDbXrecord(" +
                               std::string(other.toHexText().toAnsi()) + ") / Replaced"))
        << audit.all();
    const KvDbObjectId id = (loaded.get()->*c.id)(false);
    EXPECT_NE(id.handle(), other);
    EXPECT_TRUE(KvSmartPtr<KvDbDictionary>::queryFrom(id.open().get()));
    const auto named = openAs<KvDbDictionary>(loaded->namedObjectsDictionaryId(), KvDb::openForReading);
    EXPECT_EQ(named->idFor(KvString(c.key)), id);
  }
}

// The block table keeps the model-space record in its own slot; a file whose slot names no record,
// or the wrong one, while the record itself is intact, comes back with the slot holding the record
// the drawing's header names.
TEST_F(KvDwgRecover, TheModelSpaceSlotTakesTheDrawingsModelSpaceRecord) {
  const struct {
    const char* name;
    bool paperSpace;  // the slot names the paper-space record, else no record
  } cases[] = {{"slot empty", false}, {"slot naming paper space", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    makeDrawing();
    const KvDbHandle model = database->modelSpaceBlockId().handle();
    {
      const auto table = openAs<KvDbBlockTable>(database->blockTableId(), KvDb::openForWriting);
      ASSERT_TRUE(table);
      // The record stays listed among the table's records, so that the save writes it.
      KvDbBlockTableImpl* t = KvDbBlockTableImpl::of(table.get());
      t->modelSpaceId_ = c.paperSpace ? database->paperSpaceBlockId() : KvDbObjectId();
      t->appendLoadedItem(database->modelSpaceBlockId());
    }
    const std::string file = save(database.get(), KvDb::kDwgAC1015);
    ASSERT_FALSE(file.empty());
    RecordingAudit audit;
    KvSmartPtr<KvDbDatabase> loaded;
    std::string text;
    ASSERT_EQ(recoverOnly(file, loaded, audit, &text), eOk) << text << audit.all();
    EXPECT_FALSE(audit.reported("Model Space / Created")) << audit.all();
    EXPECT_EQ(loaded->modelSpaceBlockId().handle(), model);
    const auto table = openAs<KvDbBlockTable>(loaded->blockTableId(), KvDb::openForReading);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->modelSpaceIdRef(), loaded->modelSpaceBlockId());
    EXPECT_NE(table->paperSpaceIdRef(), table->modelSpaceIdRef());
  }
}

// A registered-application table without ACAD whose first item names no handle: the recovery
// makes ACAD again and adds it to the table, where it took the first item's id when that was a
// dead one.
TEST_F(KvDwgRecover, ARegAppTableWhoseFirstItemIsNullGetsACADAdded) {
  makeDrawing();
  {
    const auto table = openAs<KvDbSymbolTable>(database->regAppTableId(), KvDb::openForWriting);
    ASSERT_TRUE(table);
    const auto acad = KvSmartPtr<KvDbSymbolTableRecord>::queryFrom(
        table->openRecord(KvString(u"ACAD"), KvDb::openForWriting).get());
    ASSERT_TRUE(acad);
    acad->putName(KvString(u"NOT_ACAD"));
    std::vector<KvDbObjectId>& items = KvDbSymbolTableImpl::of(table.get())->items_;
    items.insert(items.begin(), KvDbObjectId());
  }
  const std::string file = save(database.get(), KvDb::kDwgAC1015);
  ASSERT_FALSE(file.empty());
  RecordingAudit audit;
  KvSmartPtr<KvDbDatabase> loaded;
  std::string text;
  ASSERT_EQ(recoverOnly(file, loaded, audit, &text), eOk) << text << audit.all();
  EXPECT_TRUE(audit.reported("RegApp ACAD / Created")) << audit.all();
  const auto table = openAs<KvDbSymbolTable>(loaded->regAppTableId(), KvDb::openForReading);
  ASSERT_TRUE(table);
  const KvDbObjectId acad = table->fetchRecordId(KvString(u"ACAD"));
  ASSERT_FALSE(acad.isNull());
  EXPECT_EQ(acad.open()->ownerObjectId(), table->id());
  EXPECT_FALSE(table->fetchRecordId(KvString(u"NOT_ACAD")).isNull());
}

// The recovery reads the preview at the image seeker and the auxiliary header's count of saves as
// a plain read of the file finds them.
TEST_F(KvDwgRecover, ThePreviewAndTheCountOfSavesComeBack) {
  makeDrawing();
  // Without a bitmap device the save writes the images the drawing holds.
  KvDbPreviewImage& image = kvdbPreviewImage(database.get());
  image.headerData.resize(80);
  image.bitmap.resize(300);
  for (int32_t i = 0; i < 300; ++i)
    image.bitmap.writableData()[i] = uint8_t(i * 7);
  // Twice saved, the second time with its preview: the second save counts 2.
  ASSERT_FALSE(save(database.get(), KvDb::kDwgAC1015).empty());
  const auto saved = namedStream(std::string(), u"saved.dwg");
  ASSERT_NO_THROW(database->saveToStream(saved.get(), 0, KvDb::kDwgAC1015, true, 16));
  const std::string file = contentOf(saved.get());
  const uint32_t auxAt = le32(file, 25 + 9 * 5 + 1);
  ASSERT_NE(auxAt, 0u);
  // Three prologue bytes, the version and the maintenance release (2 bytes each), then the count.
  const int32_t saves = int32_t(le32(file, auxAt + 3 + 2 + 2));
  EXPECT_EQ(saves, 2);
  KvSmartPtr<KvDbDatabase> plain;
  ASSERT_EQ(plainLoad(file, &plain), eOk);
  const KvDbPreviewImage& expected = kvdbPreviewImage(plain.get());
  ASSERT_TRUE(expected.hasImage());
  RecordingAudit audit;
  KvSmartPtr<KvDbDatabase> loaded;
  std::string text;
  ASSERT_EQ(recoverOnly(file, loaded, audit, &text), eOk) << text << audit.all();
  EXPECT_EQ(kvdbSaveCounts(loaded.get()).saves, saves);
  const KvDbPreviewImage& preview = kvdbPreviewImage(loaded.get());
  EXPECT_EQ(std::vector<uint8_t>(preview.bitmap.begin(), preview.bitmap.end()),
            std::vector<uint8_t>(expected.bitmap.begin(), expected.bitmap.end()));
  EXPECT_EQ(std::vector<uint8_t>(preview.png.begin(), preview.png.end()),
            std::vector<uint8_t>(expected.png.begin(), expected.png.end()));
  EXPECT_EQ(std::vector<uint8_t>(preview.headerData.begin(), preview.headerData.end()),
            std::vector<uint8_t>(expected.headerData.begin(), expected.headerData.end()));
}

// An entity that its block's list no longer reaches, from its start or back from its end, is
// appended to the block it names as owner once the recovery has met errors; one that the list
// still reaches stays listed once.
// A record whose stored end of data lies beyond it is read up to its end: the object keeps what
// its data holds before the damage stops it, here the extended data that follows the end of data
// in Release 2000 records.
TEST_F(KvDwgRecover, AnEndOfDataBeyondTheRecordIsReadUpToTheDamage) {
  makeDrawing();
  {
    const KvResBufPtr chain = KvResBuf::createWithString(1001, KvString(u"ACAD"));
    chain->linkNext(KvResBuf::createWithString(1000, KvString(u"kept")).get());
    made["line"].openOrThrow(KvDb::openForWriting)->setXData(chain.get());
  }
  const std::string file = save(database.get(), KvDb::kDwgAC1015);
  ASSERT_FALSE(file.empty());
  const KvDbHandle lineHandle = made["line"].handle();
  const uint64_t at = recordAddresses(file).at(lineHandle.value());
  // A short record: a one-word length, then the data, whose end of data follows the type.
  const uint32_t length = uint8_t(file[at]) | uint32_t(uint8_t(file[at + 1])) << 8;
  ASSERT_LT(length, 0x8000u);
  KvArray<uint8_t> data;
  for (uint32_t i = 0; i < length; ++i)
    data.pushBack(uint8_t(file[at + 2 + i]));
  KvStaticRxObject<KvDwgFileSplitStream> in;
  in.openObjectForRead(data, 8 * uint64_t(length));
  in.readObjectType();
  const uint64_t bit = in.bitPosition();
  std::string bytes = file;
  for (uint64_t b = bit; b < bit + 32; ++b)
    bytes[at + 2 + b / 8] = char(uint8_t(bytes[at + 2 + b / 8]) | (0x80 >> (b % 8)));
  RecordingAudit audit;
  KvSmartPtr<KvDbDatabase> loaded;
  std::string text;
  ASSERT_EQ(recoverOnly(bytes, loaded, audit, &text), eOk) << text << audit.all();
  EXPECT_TRUE(audit.reported("Object AcDbLine(" + std::string(lineHandle.toHexText().toAnsi()) +
                             ") has invalid data / Recover"))
      << audit.all();
  const KvDbObjectPtr line = loaded->getObjectIdByHandle(lineHandle, false).open();
  ASSERT_TRUE(line) << audit.all();
  const KvResBufPtr kept = line->xDataFor(KvString(u"ACAD"));
  ASSERT_TRUE(kept) << audit.all();
  ASSERT_TRUE(kept->nextInChain());
  EXPECT_EQ(std::string(kept->nextInChain()->stringValue().toAnsi()), "kept");
}

TEST_F(KvDwgRecover, EntitiesTheirBlockLostAreAppendedToIt) {
  makeDrawing();
  const std::string file = save(database.get(), KvDb::kDwgAC1015);
  ASSERT_FALSE(file.empty());
  const std::map<uint64_t, uint64_t> records = recordAddresses(file);
  // Model space's chain runs line, circle, arc, point, insert.
  const struct {
    const char* name;
    std::vector<const char*> lost;
    std::vector<const char*> listed;
  } cases[] = {
      // The arc is reached from neither end.
      {"circle and point lost", {"circle", "point"}, {"line", "arc", "insert"}},
      // The walk back from the end reaches all that follow the circle.
      {"circle lost", {"circle"}, {"line", "arc", "point", "insert"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = file;
    for (const char* lost : c.lost) {
      const uint64_t at = records.at(made[lost].handle().value());
      bytes[at] = bytes[at + 1] = 0;
    }
    RecordingAudit audit;
    KvSmartPtr<KvDbDatabase> loaded;
    std::string text;
    ASSERT_EQ(recover(bytes, loaded, audit, &text), eOk) << text << audit.all();
    EXPECT_FALSE(audit.reported("Remains entry / Skip")) << audit.all();
    std::multiset<uint64_t> listed;
    forEachModelSpaceEntity(loaded.get(),
                            [&](KvDbObjectId id) { listed.insert(id.handle().value()); });
    std::multiset<uint64_t> expected;
    for (const char* name : c.listed)
      expected.insert(made[name].handle().value());
    EXPECT_EQ(listed, expected) << audit.all();
  }
}

// A further paper-space block whose layout is gone gets a new one, named with the first free
// number from the drawing's count of layouts, when a Release 2000 file is recovered with errors;
// Release 14 files have no layouts.
TEST_F(KvDwgRecover, APaperSpaceBlockWithoutItsLayoutGetsANewOneInRelease2000Files) {
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1014}) {
    SCOPED_TRACE(int(version));
    makeDrawing();
    // The drawing's second paper layout goes, its block stays.
    const KvDbObjectId blockId = openAs<KvDbSymbolTable>(database->blockTableId(),
                                                         KvDb::openForReading)
                                     ->fetchRecordId(KvString(u"*Paper_Space0"));
    ASSERT_FALSE(blockId.isNull());
    int32_t layoutsLeft = 0;
    {
      const auto block = openForWrite<KvDbBlockTableRecord>(blockId);
      const KvDbObjectId gone = block->owningLayoutId();
      ASSERT_FALSE(gone.isNull());
      const auto layouts = openForWrite<KvDbDictionary>(database->layoutDictionaryId(false));
      layouts->removeId(gone);
      layoutsLeft = layouts->entryCount();
      ASSERT_EQ(gone.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
      block->putLayoutId(KvDbObjectId());
    }
    const std::string file = save(database.get(), version);
    ASSERT_FALSE(file.empty());
    // A lost circle makes the recovery count an error.
    std::string bytes = file;
    const uint64_t at = recordAddresses(file).at(made["circle"].handle().value());
    bytes[at] = bytes[at + 1] = 0;
    RecordingAudit audit;
    KvSmartPtr<KvDbDatabase> loaded;
    std::string text;
    // The recovering loader alone: the audit of the read that follows repairs layouts of its own.
    ASSERT_EQ(recoverOnly(bytes, loaded, audit, &text), eOk) << text << audit.all();
    const KvDbObjectId back = loaded->getObjectIdByHandle(blockId.handle(), false);
    const auto record = openAs<KvDbBlockTableRecord>(back, KvDb::openForReading);
    ASSERT_TRUE(record) << audit.all();
    const KvDbObjectId layoutId = record->owningLayoutId();
    if (version == KvDb::kDwgAC1014) {
      EXPECT_TRUE(layoutId.isNull());
      continue;
    }
    ASSERT_FALSE(layoutId.isNull()) << audit.all();
    const KvDbObjectPtr layout = layoutId.open(KvDb::openForReading);
    ASSERT_TRUE(layout);
    EXPECT_EQ(std::string(layout->dynamicClass()->className().toAnsi()), "AcDbLayout");
    const auto layouts =
        openAs<KvDbDictionary>(loaded->layoutDictionaryId(false), KvDb::openForReading);
    ASSERT_TRUE(layouts);
    KvString name;
    name.setFormatted(u"Layout%d", layoutsLeft);
    EXPECT_EQ(layouts->idFor(name), layoutId);
  }
}

TEST_F(KvDwgRecover, DamagedFilesComeBackWithEveryUntouchedObject) {
  makeDrawing();
  std::map<uint64_t, ObjectState> before;
  for (const auto& [name, id] : made)
    before[id.handle().value()] = stateOf(database.get(), id.openOrThrow().get());
  const std::string file = save(database.get(), KvDb::kDwgAC1015);
  ASSERT_FALSE(file.empty());
  const std::map<uint64_t, uint64_t> records = recordAddresses(file);
  const uint32_t headerAt = le32(file, 25 + 1);
  const uint32_t classesAt = le32(file, 25 + 9 + 1);
  const uint32_t classesSize = le32(file, 25 + 9 + 5);
  const uint32_t mapAt = le32(file, 25 + 9 * 2 + 1);
  const uint64_t circle = made["circle"].handle().value();
  const uint64_t circleAt = records.at(circle);
  const std::string circleHandle(made["circle"].handle().toHexText().toAnsi());
  // The arc's record is the middle of the object records: a cut there keeps what lies before.
  const uint64_t cutAt = records.at(made["arc"].handle().value()) + 5;

  struct Case {
    Damage damage;
    std::string bytes;
    // Objects the damage may take: handles that need not come back as they were.
    std::set<uint64_t> touched;
    // Whether the objects not taken keep every field: a cut file loses objects that others
    // list, and those lists come back shorter.
    bool fieldsKept = true;
  };
  std::vector<Case> cases;
  {
    Case c{{"cut object map",
            eDwgNeedsRecovery,
            {"ObjectMap has errors / Reconstruct"},
            {"Handle table (ObjectMap) was reconstructed from objects."}},
           file.substr(0, mapAt + 7),
           {}};
    cases.push_back(c);
  }
  {
    std::string bytes = file;
    const size_t length = size_t(uint8_t(file[mapAt])) << 8 | uint8_t(file[mapAt + 1]);
    bytes[mapAt + length] = 0;
    bytes[mapAt + length + 1] = 0;
    cases.push_back({{"zeroed map page CRC",
                      eDwgCRCError,
                      {"CRC does not match in ObjectMap / ", "ObjectMap has errors / Reconstruct"},
                      {"Handle table (ObjectMap) was reconstructed from objects."}},
                     bytes,
                     {}});
  }
  {
    std::string bytes = file;
    for (uint64_t at = circleAt + 6; at < circleAt + 14; ++at)
      bytes[at] = char(bytes[at] ^ 0xA5);
    // The circle's record is read on its own, not inside its block's record: its CRC fails.
    cases.push_back({{"record bytes flipped",
                      eDwgCRCError,
                      {"CRC does not match in Object " + circleHandle + " / "},
                      {}},
                     bytes,
                     {circle}});
  }
  {
    // The last record before the map claims the most one length word can say: more than lies
    // before the map.
    uint64_t lastAt = 0, last = 0;
    for (const auto& [handle, address] : records)
      if (address > lastAt) std::tie(lastAt, last) = std::pair(address, handle);
    std::string bytes = file;
    bytes[lastAt] = char(0xFF);
    bytes[lastAt + 1] = char(0x7F);
    cases.push_back({{"record length lying",
                      eDwgNeedsRecovery,
                      {"Object " + std::string(KvDbHandle(last).toHexText().toAnsi()) +
                       " has invalid size 32767 / Resize"},
                      {}},
                     bytes,
                     {last}});
  }
  {
    std::string bytes = file;
    std::fill(bytes.begin() + classesAt, bytes.begin() + classesAt + classesSize, char(0xFF));
    cases.push_back({{"missing class list", eInvalidInput, {"Classes list / Skip"}, {}},
                     bytes,
                     takenWithTheClassList(made)});
  }
  {
    Case c{{"truncated in the objects area",
            eDwgNeedsRecovery,
            {"Unable to recover address of section ObjectMap / Failed",
             "ObjectMap has errors / Reconstruct", "PlotStyle Normal / Created"},
            {"Handle table (ObjectMap) was reconstructed from objects."}},
           file.substr(0, cutAt),
           {},
           false};
    for (const auto& [handle, address] : records)
      if (address + 5 >= cutAt) c.touched.insert(handle);
    cases.push_back(c);
  }
  {
    std::string bytes = file;
    for (size_t at = headerAt + 16 + 4 + 30; at < headerAt + 16 + 4 + 38; ++at)
      bytes[at] = char(bytes[at] ^ 0x3C);
    cases.push_back(
        {{"damaged header section", eDwgCRCError, {"CRC does not match in Header / "}, {}},
         bytes,
         {}});
  }

  KvDxfAuditBatch probe("recover");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage.name);
    EXPECT_EQ(plainLoad(c.bytes), c.damage.plainResult);
    RecordingAudit audit;
    KvSmartPtr<KvDbDatabase> loaded;
    std::string text;
    ASSERT_EQ(recover(c.bytes, loaded, audit, &text), eOk) << text << audit.all();
    for (const std::string& line : c.damage.reports)
      EXPECT_TRUE(audit.reported(line)) << line << "\n" << audit.all();
    for (const std::string& line : c.damage.infos)
      EXPECT_TRUE(audit.told(line)) << line << "\n" << audit.all();
    EXPECT_TRUE(audit.told("Recover .dwg file.")) << audit.all();
    EXPECT_FALSE(audit.told("Total errors found during recover: 0.")) << audit.all();
    for (const auto& [handle, state] : before) {
      if (c.touched.count(handle)) continue;
      const KvSmartPtr<KvDbObject> object = loaded->getObjectIdByHandle(KvDbHandle(handle)).open();
      if (!object) {
        ADD_FAILURE() << "missing " << std::hex << handle << " " << state.className;
        continue;
      }
      if (c.fieldsKept)
        EXPECT_EQ(stateOf(loaded.get(), object.get()), state) << std::hex << handle;
      else
        EXPECT_EQ(stateOf(loaded.get(), object.get()).className, state.className);
    }
    const std::string dxf = save(loaded.get(), KvDb::kDwgAC1032, 1);
    ASSERT_FALSE(dxf.empty());
    probe.add(c.damage.name, dxf);
  }
  if (!probe.check()) GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
}

TEST_F(KvDwgRecover, IntactFilesOfEveryReadVersionRecoverWithoutFindings) {
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015}) {
    SCOPED_TRACE(int(version));
    makeDrawing();
    const std::string file = save(database.get(), version);
    ASSERT_FALSE(file.empty());
    RecordingAudit audit;
    KvSmartPtr<KvDbDatabase> loaded;
    std::string text;
    ASSERT_EQ(recover(file, loaded, audit, &text), eOk) << text;
    EXPECT_TRUE(audit.told("Total errors found during recover: 0.")) << audit.all();
    const size_t entries = recordAddresses(file).size();
    EXPECT_TRUE(
        audit.told("Total objects in the handle table found " + std::to_string(entries) + "."))
        << audit.all();
    EXPECT_TRUE(audit.told("Loaded objects " + std::to_string(entries) +
                           " (with errors 0). Invalid objects 0."))
        << audit.all();
    for (const auto& [name, id] : made) {
      const KvSmartPtr<KvDbObject> object = loaded->getObjectIdByHandle(id.handle()).open();
      ASSERT_TRUE(object) << name;
      EXPECT_EQ(object->dynamicClass(), id.openOrThrow()->dynamicClass()) << name;
      if (version == KvDb::kDwgAC1015) {
        EXPECT_EQ(stateOf(loaded.get(), object.get()),
                  stateOf(database.get(), id.openOrThrow().get()))
            << name;
      }
    }
  }
}

// Damage that also takes an older version's map or classes is recovered the same way.
TEST_F(KvDwgRecover, OlderVersionsRebuildTheirMapAndLoseNoObject) {
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1012, KvDb::kDwgAC1014}) {
    SCOPED_TRACE(int(version));
    makeDrawing();
    const std::string file = save(database.get(), version);
    ASSERT_FALSE(file.empty());
    const uint32_t mapAt = le32(file, 25 + 9 * 2 + 1);
    std::string bytes = file;
    const size_t length = size_t(uint8_t(file[mapAt])) << 8 | uint8_t(file[mapAt + 1]);
    bytes[mapAt + length] = char(~bytes[mapAt + length]);
    EXPECT_EQ(plainLoad(bytes), eDwgCRCError);
    RecordingAudit audit;
    KvSmartPtr<KvDbDatabase> loaded;
    std::string text;
    ASSERT_EQ(recover(bytes, loaded, audit, &text), eOk) << text;
    EXPECT_TRUE(audit.told("Handle table (ObjectMap) was reconstructed from objects."))
        << audit.all();
    // Every object the plain read of the intact file gives (the older versions' conversions
    // leave some records unused) comes back with its class.
    KvSmartPtr<KvDbDatabase> intact;
    ASSERT_EQ(plainLoad(file, &intact), eOk);
    for (const auto& [handle, address] : recordAddresses(file)) {
      const KvSmartPtr<KvDbObject> expected =
          intact->getObjectIdByHandle(KvDbHandle(handle)).open();
      if (!expected) continue;
      const KvSmartPtr<KvDbObject> object = loaded->getObjectIdByHandle(KvDbHandle(handle)).open();
      ASSERT_TRUE(object) << std::hex << handle;
      EXPECT_EQ(object->dynamicClass(), expected->dynamicClass()) << std::hex << handle;
    }
  }
}

// Files that cannot be recovered end with an error that names the file, after the summary.
TEST_F(KvDwgRecover, UnrecoverableFilesGiveCleanErrorsNamingTheFile) {
  makeDrawing();
  const std::string file = save(database.get(), KvDb::kDwgAC1015);
  ASSERT_FALSE(file.empty());
  const uint32_t classesAt = le32(file, 25 + 9 + 1);
  const uint32_t classesSize = le32(file, 25 + 9 + 5);
  std::string noRecords = file.substr(0, classesAt + classesSize + 512);
  noRecords.append(64, '\0');
  std::string hugeCount = file;
  hugeCount.replace(21, 4, "\xFF\xFF\xFF\x7F");
  hugeCount.erase(classesAt, classesSize);
  const struct {
    const char* name;
    std::string bytes;
    KvResult result;
    const char* says;
  } cases[] = {
      {"version text only", "AC1015" + std::string(10, '\0'), eRecoveryFailed,
       "File too short (Failed)"},
      {"header and nothing else", "AC1015" + std::string(40, '\0'), eRecoveryFailed,
       "Unable to find the end of section Classes (Failed) while reading the file's structure, "
       "after 11 problems: Header section-locator (Skip); Classes section-locator (Skip); "
       "ObjectMap section-locator (Skip); and 8 more"},
      {"sections without object records", noRecords, eInvalidInput,
       "Invalid input while reading the file's structure, after 3 problems: Unable to recover "
       "address of section ObjectMap (Failed); ObjectMap has errors (Reconstruct); Object at "
       "address"},
      {"no classes and a locator count beyond the file", hugeCount, eRecoveryFailed,
       "Unable to find the end of section Classes (Failed) while reading the file's structure, "
       "after 8 problems: Section-locator records (Skip)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingAudit audit;
    KvSmartPtr<KvDbDatabase> loaded;
    std::string text;
    EXPECT_EQ(recover(c.bytes, loaded, audit, &text), c.result) << audit.all();
    EXPECT_NE(text.find("site plan.dwg"), std::string::npos) << text;
    EXPECT_FALSE(loaded->isLoading());
    EXPECT_TRUE(audit.told("Recovery failed.")) << audit.all();
    EXPECT_TRUE(audit.told("Total objects in the handle table found 0.")) << audit.all();
    // What failed, and what the recovery had met and done before.
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
  }
}

// The converter recovers a damaged drawing on its own: the conversion succeeds, says what
// stopped the plain read, and the DXF it writes passes the independent reader's audit.
// The search for a section's end reads the file a window at a time: a small drawing padded with
// zeros to half a gigabyte recovers in the memory the drawing itself needs.
TEST_F(KvDwgRecover, ASearchOfAPaddedFileHoldsAWindowNotTheFile) {
  makeDrawing();
  const std::string file = save(database.get(), KvDb::kDwgAC1015);
  ASSERT_FALSE(file.empty());
  const uint32_t mapAt = le32(file, 25 + 9 * 2 + 1);
  KvTempFolder temp;
  const std::string cut = temp.path("cut.dwg"), padded = temp.path("padded.dwg");
  writeWholeFile(cut, std::vector<uint8_t>(file.begin(), file.begin() + mapAt + 7));
  std::filesystem::copy_file(cut, padded);
  // Sparse: the zeros take no disk.
  std::filesystem::resize_file(padded, uint64_t(512) << 20);
  const ProgramRun plain = runProgram(temp, {"/InFile", cut, "/OutFile", temp.path("c.dxf")});
  const ProgramRun big = runProgram(temp, {"/InFile", padded, "/OutFile", temp.path("p.dxf")});
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(big.status, 0) << big.err;
  EXPECT_TRUE(neededRecovery(big.err)) << big.err;
  EXPECT_LT(big.peakKilobytes, plain.peakKilobytes + 64 * 1024)
      << plain.peakKilobytes << " KB without the zeros";
}

TEST_F(KvDwgRecover, TheConverterConvertsADamagedDrawing) {
  makeDrawing();
  const std::string file = save(database.get(), KvDb::kDwgAC1015);
  ASSERT_FALSE(file.empty());
  const uint32_t mapAt = le32(file, 25 + 9 * 2 + 1);
  std::string bytes = file;
  bytes[mapAt + 2] = char(~bytes[mapAt + 2]);
  kvdwgrecovertest::expectTheConverterRecovers(bytes);
}

// A record whose bytes no longer match its checksum is read as it stands, and its errors stay in
// the count: the converter's audit line says so, and the next line names them.
TEST_F(KvDwgRecover, TheConverterNamesTheErrorsTheAuditLeft) {
  makeDrawing();
  const std::string file = save(database.get(), KvDb::kDwgAC1015);
  ASSERT_FALSE(file.empty());
  const uint64_t circle = made["circle"].handle().value();
  const uint64_t circleAt = recordAddresses(file).at(circle);
  const std::string circleHandle(made["circle"].handle().toHexText().toAnsi());
  std::string bytes = file;
  for (uint64_t at = circleAt + 6; at < circleAt + 14; ++at)
    bytes[at] = char(bytes[at] ^ 0xA5);
  KvTempFolder temp;
  const std::string input = temp.path("plan.dwg");
  writeWholeFile(input, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  const ProgramRun run =
      runProgram(temp, {"/InFile", input, "/OutFile", temp.path("plan.dxf"), "/OutVer", "acad2018"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(neededRecovery(run.err)) << run.err;
  // Found: the checksum, the handle the damaged bytes hold in place of the circle's (read, as
  // the stored end of data that the damage made too large no longer stops the record), the
  // record's data, the block's last entity (repaired by the read) and the circle's owner (set by
  // the audit).
  EXPECT_NE(run.err.find("qm: " + input + ": audit: 5 errors found, 2 fixed\n"), std::string::npos)
      << run.err;
  const std::string unfixed = "qm: " + input + ": audit: left unfixed: 1 .dwg file (CRC does not " +
                              "match in Object " + circleHandle +
                              "), 1 AcDbCircle (Object AcDbCircle has handle different from " +
                              "ObjectMap Handle ";
  const size_t line = run.err.find(unfixed);
  ASSERT_NE(line, std::string::npos) << run.err;
  const size_t end = run.err.find('\n', line);
  EXPECT_NE(run.err.substr(line, end - line).find(
                "), 1 AcDbCircle (Object AcDbCircle has invalid data)"),
            std::string::npos)
      << run.err;

  // The output is whole: converted again, it needs no recovery and leaves nothing unfixed.
  const ProgramRun again = runProgram(
      temp, {"/InFile", temp.path("plan.dxf"), "/OutFile", temp.path("again.dxf"), "/OutVer", "acad2018"});
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_EQ(again.err.find("left unfixed"), std::string::npos) << again.err;
}

// A drawing whose header names another table as its named objects dictionary, as a damaged file
// reads: the audit mends the reference before the steps that use it, naming the object it named
// and the dictionary it names now (the drawing's own, found as the owner of the dictionaries the
// header keeps, or a new one taking them in), and the drawing saves and reads back whole. An audit
// that only checks reports the reference and ends.
TEST_F(KvDwgRecover, AHeaderNamingAnotherTableAsTheNamedObjectsDictionaryIsMended) {
  for (const bool ownLost : {false, true}) {
    SCOPED_TRACE(ownLost);
    makeDrawing();
    const KvDbHandle own = database->namedObjectsDictionaryId().handleValue();
    const std::string tableText =
        "AcDbDimStyleTable" +
        std::string(kvdbHandleInParentheses(database->dimStyleTableId().handleValue()).toAnsi());
    KvDbHeader::DatabaseIds& ids = database->databaseImpl()->header_.ids;
    ids.namedObjectsDictionary = database->dimStyleTableId();
    if (ownLost) {
      // The drawing's own dictionary is gone with the header's cache of the dictionaries it
      // holds, all but the layouts.
      for (const KvDbWellKnownDictionary* which : KvDbWellKnownDictionaries::kAll)
        if (which != &KvDbWellKnownDictionaries::kLayout) ids.*which->cache = KvDbObjectId();
      database->getObjectIdByHandle(own).openOrThrow(KvDb::openForWriting)->setErased(true);
    }

    KvDbRecordingAudit check;
    check.setFixErrors(false);
    ASSERT_NO_THROW(database->runAudit(&check)) << ::testing::PrintToString(check.errors);
    const std::string found = "Database|Named objects dictionary " + tableText + "|Invalid|";
    EXPECT_TRUE(std::any_of(check.errors.begin(), check.errors.end(),
                            [&](const std::string& e) { return e.rfind(found, 0) == 0; }))
        << ::testing::PrintToString(check.errors);

    KvDbRecordingAudit audit;
    audit.setFixErrors(true);
    ASSERT_NO_THROW(database->runAudit(&audit)) << ::testing::PrintToString(audit.errors);
    const KvDbObjectId now = database->namedObjectsDictionaryId();
    ASSERT_TRUE(KvSmartPtr<KvDbDictionary>::queryFrom(now.openOrThrow().get()));
    EXPECT_EQ(now.handleValue() == own, !ownLost);
    const std::string line = found + (ownLost ? "Created " : "Set to ") + "AcDbDictionary" +
                             std::string(kvdbHandleInParentheses(now.handleValue()).toAnsi());
    EXPECT_NE(std::find(audit.errors.begin(), audit.errors.end(), line), audit.errors.end())
        << line << "\n" << ::testing::PrintToString(audit.errors);
    EXPECT_EQ(openAs<KvDbDictionary>(now, KvDb::openForReading)
                  ->idFor(KvString(KvDbWellKnownDictionaries::kLayout.key)),
              ids.layoutDictionary);

    // The mended drawing saves as a DWG file that reads back without recovery, with its notes.
    const std::string file = save(database.get(), KvDb::kDwgAC1015);
    ASSERT_FALSE(file.empty());
    KvSmartPtr<KvDbDatabase> loaded;
    ASSERT_EQ(plainLoad(file, &loaded), eOk);
    EXPECT_TRUE(KvSmartPtr<KvDbDictionary>::queryFrom(
        loaded->namedObjectsDictionaryId().openOrThrow().get()));
    EXPECT_FALSE(loaded->layoutDictionaryId(false).isNull());
    KvDbRecordingAudit after;
    after.setFixErrors(false);
    loaded->runAudit(&after);
    for (const std::string& e : after.errors)
      EXPECT_EQ(e.find("Named objects"), std::string::npos) << e;
  }
}

// Finds the run of one-byte hard owner references to the ids in the bits of the file and gives
// the one of the handle the other handle; false when the run is not found once.
bool retargetHeaderHandle(std::string& bytes, const std::vector<KvDbObjectId>& run,
                          KvDbHandle from, KvDbHandle to) {
  const auto bit = [&](size_t i) { return (uint8_t(bytes[i / 8]) >> (7 - i % 8)) & 1; };
  std::vector<uint8_t> pattern;
  for (const KvDbObjectId& id : run) {
    if (id.handle().value() > 0xFF) return false;
    const uint32_t word = 0x3100u | uint32_t(id.handle().value());
    for (int b = 15; b >= 0; --b) pattern.push_back(uint8_t((word >> b) & 1));
  }
  size_t found = std::string::npos;
  for (size_t at = 0; at + pattern.size() <= bytes.size() * 8; ++at) {
    size_t k = 0;
    while (k < pattern.size() && bit(at + k) == pattern[k]) ++k;
    if (k < pattern.size()) continue;
    if (found != std::string::npos) return false;
    found = at;
  }
  if (found == std::string::npos) return false;
  for (size_t i = 0; i < run.size(); ++i) {
    if (run[i].handle() != from) continue;
    for (int b = 0; b < 8; ++b) {
      const size_t at = found + i * 16 + 8 + size_t(b);
      const uint8_t mask = uint8_t(1u << (7 - at % 8));
      const bool set = (to.value() >> (7 - b)) & 1;
      bytes[at / 8] = char(set ? uint8_t(bytes[at / 8]) | mask : uint8_t(bytes[at / 8]) & ~mask);
    }
    return true;
  }
  return false;
}

// A damaged header may name another table in the slot of a table: the recovery takes the table
// of that kind the file holds, with its records, and leaves the other table as it was. Else the
// audit would put an empty table in the slot, and the layers and entities naming the records
// would keep ids no table lists (a DWG written from it reads back with undefined linetypes), or
// the writers would take the text styles for the blocks and fail the whole file.
TEST_F(KvDwgRecover, AHeaderNamingAnotherTableInATablesSlotGetsTheFilesTable) {
  const struct {
    const char* name;
    KvDbObjectId (KvDbDatabase::*id)() const;
  } cases[] = {
      {"AcDbLinetypeTable", &KvDbDatabase::linetypeTableId},
      {"AcDbBlockTable", &KvDbDatabase::blockTableId},
      {"AcDbLayerTable", &KvDbDatabase::layerTableId},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    makeDrawing();
    const auto fence = KvDbLinetypeTableRecord::createInstance();
    fence->putName(KvString(u"FENCE"));
    fence->putDescription(KvString(u"kept pattern"));
    const KvDbObjectId fenceId =
        openForWrite<KvDbSymbolTable>(database->linetypeTableId())->addRecord(fence.get());
    openForWrite<KvDbLayerTableRecord>(made.at("layer"))->putLinetypeId(fenceId);
    const KvDbHandle own = (database.get()->*c.id)().handle();
    const KvDbHandle styles = database->textStyleTableId().handle();
    // The header holds the tables' handles in a row of hard owner references (code 3, one byte
    // each here): the slot's byte is given the text styles' handle.
    const std::string file = save(database.get(), KvDb::kDwgAC1015);
    ASSERT_FALSE(file.empty());
    std::string bytes = file;
    ASSERT_TRUE(retargetHeaderHandle(bytes, {database->blockTableId(), database->layerTableId(),
                                             database->textStyleTableId(),
                                             database->linetypeTableId()},
                                     own, styles));

    RecordingAudit audit;
    KvSmartPtr<KvDbDatabase> loaded;
    std::string text;
    ASSERT_EQ(recover(bytes, loaded, audit, &text), eOk) << text << audit.all();
    EXPECT_TRUE(audit.reported("Root object " + std::string(c.name) + " / Created")) << audit.all();
    EXPECT_EQ((loaded.get()->*c.id)().handle(), own) << audit.all();
    EXPECT_EQ(loaded->textStyleTableId().handle(), styles);
    const auto linetypes =
        KvSmartPtr<KvDbSymbolTable>::queryFrom(loaded->linetypeTableId().open().get());
    ASSERT_TRUE(linetypes);
    EXPECT_EQ(linetypes->fetchRecordId(KvString(u"FENCE")).handle(), fenceId.handle())
        << audit.all();
    EXPECT_EQ(KvSmartPtr<KvDbLayerTableRecord>::queryFrom(
                  loaded->getObjectIdByHandle(made.at("layer").handle()).open().get())
                  ->fetchLinetypeId()
                  .handle(),
              fenceId.handle());

    expectCleanReadBacks(loaded.get());
  }
}

// A recovered drawing whose class list was damaged holds its plot style placeholders as proxies
// of a nameless class whose flags forbid erasing them. The audit removes such an entry, which no
// reader can take for a placeholder: the removal must hold, else the entry is written again and
// every read of the output removes it once more.
TEST_F(KvDwgRecover, AProxyInThePlotStyleNamesThatMayNotBeErasedIsRemovedAllTheSame) {
  makeDrawing();
  const KvSmartPtr<KvProxyClass> nameless = KvProxyClass::createInstance();
  KvRxClassDescription d;
  d.applicationName = KvString(u"AutoCAD 20");
  d.proxyFlags = 0;
  nameless->describe(d);
  database->addDrawingClass(nameless.get(), false);
  const KvSmartPtr<KvDbProxyObject> proxy = KvDbProxyObject::createInstance();
  proxy->proxyData().setOriginalClass(nameless.get());
  proxy->proxyData().data() = KvBitData{KvArray<uint8_t>(), 0};
  const KvDbObjectId names = database->plotStyleNameDictionaryId(true);
  const KvDbObjectId proxyId =
      openForWrite<KvDbDictionary>(names)->store(KvString(u"Broken"), proxy.get());
  ASSERT_FALSE(proxyId.isNull());

  KvDbRecordingAudit audit;
  audit.setFixErrors(true);
  ASSERT_NO_THROW(database->runAudit(&audit)) << ::testing::PrintToString(audit.errors);
  const std::string line =
      "ACAD_PLOTSTYLENAME Dictionary|Entry object Broken|Object of class AcDbProxyObject can't be "
      "cast to AcDbPlaceHolder.|Removed";
  EXPECT_NE(std::find(audit.errors.begin(), audit.errors.end(), line), audit.errors.end())
      << ::testing::PrintToString(audit.errors);
  EXPECT_TRUE(proxyId.objectErased());

  expectCleanReadBacks(database.get());
}

// A class record whose number a damage raised far beyond what the classes section could list
// takes the number after the class before it: kept, it left a gap of tens of thousands of
// numbers, each written to the DXF output as a class entry, and the output took minutes to read.
TEST_F(KvDwgRecover, AClassNumberBeyondTheSectionTakesTheNextNumber) {
  makeDrawing();
  const std::string file = save(database.get(), KvDb::kDwgAC1015);
  ASSERT_FALSE(file.empty());
  // The classes section: its sentinel, its size and then the records, the first one's number a
  // short of two code bits 00 and 16 bits.
  const uint64_t at = (uint64_t(le32(file, 25 + 9 * 1 + 1)) + 16 + 4) * 8;
  const auto bits = [&](const std::string& b, uint64_t from, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
      value = (value << 1) | ((uint8_t(b[(from + i) / 8]) >> (7 - (from + i) % 8)) & 1);
    return value;
  };
  ASSERT_EQ(bits(file, at, 2), 0u);
  ASSERT_EQ(bits(file, at + 2, 8) | (bits(file, at + 10, 8) << 8), 500u);
  std::string bytes = file;
  const uint64_t high = at + 10;
  for (int i = 0; i < 8; ++i) {
    const uint64_t bit = high + i;
    const uint8_t mask = uint8_t(1u << (7 - bit % 8));
    const bool set = (0xD1 >> (7 - i)) & 1;
    bytes[bit / 8] = char(set ? uint8_t(bytes[bit / 8]) | mask : uint8_t(bytes[bit / 8]) & ~mask);
  }

  RecordingAudit audit;
  KvSmartPtr<KvDbDatabase> loaded;
  std::string text;
  ASSERT_EQ(recover(bytes, loaded, audit, &text), eOk) << text << audit.all();
  const std::string first = std::string(database->drawingClasses().front()->className().toAnsi());
  EXPECT_TRUE(audit.reported("Class " + first + " has invalid number 53748 / Set to 500"))
      << audit.all();
  KvSmartPtr<KvDbDatabase> intact;
  ASSERT_EQ(plainLoad(file, &intact), eOk);
  EXPECT_EQ(loaded->drawingClasses().size(), intact->drawingClasses().size());
  EXPECT_EQ(std::string(loaded->drawingClasses().front()->className().toAnsi()), first);
  expectCleanReadBacks(loaded.get());
}

}  // namespace kvdwgrecovertest

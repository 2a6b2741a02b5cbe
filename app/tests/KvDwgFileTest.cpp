// DWG files of Release 13, 14 and 2000 written by the program and read back: the objects must
// come back field by field, the container must have the layout of its version, and damaged files
// must give clean errors that name the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbArc.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDatabaseLoadState.h"
#include "KvDbDictionary.h"
#include "KvDbDimensionKinds.h"
#include "KvDbEllipse.h"
#include "KvDbFace.h"
#include "KvDbHatch.h"
#include "KvDbLeader.h"
#include "KvDbLibraryInfo.h"
#include "KvDbMText.h"
#include "KvDbPolyline.h"
#include "KvDbSolid.h"
#include "KvDbSpline.h"
#include "KvDbText.h"
#include "KvDbXline.h"
#include "KvDbEngineTest.h"
#include "KvDbFilerController.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLine.h"
#include "KvDbPoint.h"
#include "KvDbRecordingHost.h"
#include "KvDbSymbolTable.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbXrecord.h"
#include "KvDwgCrc.h"
#include "KvDwgFileFormat.h"
#include "KvDwgFileTestSupport.h"
#include "KvDwgFileStream.h"
#include "KvMemoryStream.h"
#include "KvObjLoadResolver.h"
#include "KvqProgramRun.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdwgfiletest {

namespace fmt = KvDwgFileFormat;

namespace {

using namespace kvdwgfiletest;

// The host keeps the warnings of every load.
class KvDwgFile : public KvDbEngineTest<KvWarningRecordingHost> {
 protected:
  void TearDown() override {
    database = nullptr;
    KvDbEngineTest::TearDown();
  }

  // The sample drawing (makeSampleDrawing).
  void makeDrawing() {
    database = newDatabase();
    database->createDefaultObjects(0);
    made.clear();
    const std::map<std::string, KvDbObjectId> named = makeSampleDrawing(database.get());
    for (const auto& [name, id] : named)
      made.push_back(id);
    layerId = named.at("layer");
  }

  std::string save(KvDb::DwgVersion version) {
    const auto stream = namedStream(std::string(), u"saved.dwg");
    try {
      database->saveToStream(stream.get(), 0, version, false, 16);
    } catch (const KvError& e) {
      ADD_FAILURE() << "the save failed: " << e.fullText().toAnsi();
      return std::string();
    }
    return contentOf(stream.get());
  }

  // The result of reading the bytes into a new drawing, and the error's text.
  KvResult load(const std::string& bytes, KvSmartPtr<KvDbDatabase>& loaded, std::string* text,
                const char16_t* name = u"site plan.dwg") {
    loaded = newDatabase();
    const auto stream = namedStream(bytes, name);
    try {
      loaded->loadFromStream(stream.get(), false, nullptr, KvString(), false);
    } catch (const KvError& e) {
      if (text) *text = e.fullText().toAnsi();
      return e.resultCode();
    }
    return eOk;
  }

  KvSmartPtr<KvDbDatabase> database;
  KvDbObjectId layerId;
  // Every object makeDrawing made.
  std::vector<KvDbObjectId> made;
};

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015};

}  // namespace

TEST_F(KvDwgFile, EveryObjectComesBackFieldByField) {
  for (const KvDb::DwgVersion version : kVersions) {
    SCOPED_TRACE(int(version));
    makeDrawing();
    std::map<uint64_t, ObjectState> before;
    for (const KvDbObjectId& id : made)
      before[id.handle().value()] = stateOf(database.get(), id.openOrThrow().get());
    ASSERT_EQ(before.size(), 11u);
    const std::string file = save(version);
    ASSERT_FALSE(file.empty());
    KvSmartPtr<KvDbDatabase> loaded;
    std::string text;
    ASSERT_EQ(load(file, loaded, &text), eOk) << text;
    // Each object made comes back under its handle with its class; from a Release 2000 file
    // with every field of the newest version, references included (they travel as handles).
    // Release 13 and 14 files lack fields of later versions: their objects must come back the
    // same from a second save and load instead.
    std::map<uint64_t, ObjectState> first;
    for (const auto& [handle, state] : before) {
      const KvSmartPtr<KvDbObject> object = loaded->getObjectIdByHandle(KvDbHandle(handle)).open();
      if (!object) {
        ADD_FAILURE() << "missing " << std::hex << handle << " " << state.className;
        continue;
      }
      first[handle] = stateOf(loaded.get(), object.get());
      EXPECT_EQ(first[handle].className, state.className);
      if (version == KvDb::kDwgAC1015) {
        EXPECT_EQ(first[handle], state) << std::hex << handle;
      }
    }
    database = loaded;
    const std::string again = save(version);
    KvSmartPtr<KvDbDatabase> second;
    ASSERT_EQ(load(again, second, &text), eOk) << text;
    for (const auto& [handle, state] : first) {
      const KvSmartPtr<KvDbObject> object = second->getObjectIdByHandle(KvDbHandle(handle)).open();
      ASSERT_TRUE(object) << std::hex << handle;
      EXPECT_EQ(stateOf(second.get(), object.get()), state) << std::hex << handle;
    }
    const auto named =
        openAs<KvDbDictionary>(second->namedObjectsDictionaryId(), KvDb::openForReading);
    const auto notes =
        openAs<KvDbDictionary>(named->idFor(KvString(u"QM_NOTES")), KvDb::openForReading);
    ASSERT_TRUE(notes);
    EXPECT_TRUE(notes->hasKey(KvString(u"FIRST")));
  }
}

// The ids of a file's map wait for their objects through resolvers made in blocks, one block
// each for memory checkers. Blocks shared by a few resolvers each, let go as the objects are
// read, give the drawing that resolvers of their own give, in the plain and the paged formats.
TEST_F(KvDwgFile, ResolversSharingBlocksReadTheSameDrawing) {
  struct Capacity {
    explicit Capacity(size_t capacity) {
      KvObjLoadResolverMaker::setBlockCapacityForTesting(capacity);
    }
    ~Capacity() { KvObjLoadResolverMaker::setBlockCapacityForTesting(0); }
  };
  makeDrawing();
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    const std::string file = save(version);
    ASSERT_FALSE(file.empty());
    std::map<uint64_t, ObjectState> states[2];
    for (int shared = 0; shared < 2; ++shared) {
      const Capacity capacity(shared ? 3 : 1);
      KvSmartPtr<KvDbDatabase> loaded;
      std::string text;
      ASSERT_EQ(load(file, loaded, &text), eOk) << text;
      for (const KvDbObjectId& id : made) {
        const KvSmartPtr<KvDbObject> object = loaded->getObjectIdByHandle(id.handle()).open();
        ASSERT_TRUE(object) << std::hex << id.handle().value();
        states[shared][id.handle().value()] = stateOf(loaded.get(), object.get());
      }
    }
    EXPECT_EQ(states[1], states[0]);
    EXPECT_EQ(states[1].size(), made.size());
  }
}

TEST_F(KvDwgFile, TheContainerHasTheLayoutOfItsVersion) {
  const struct {
    KvDb::DwgVersion version;
    const char* text;
    uint32_t locators;
    uint8_t byte17, byte18;
  } cases[] = {
      {KvDb::kDwgAC1012, "AC1012", 5, 0, 0},
      {KvDb::kDwgAC1014, "AC1014", 6, 0, 0},
      {KvDb::kDwgAC1015, "AC1015", 6, 0x21, 0x37},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    makeDrawing();
    const std::string file = save(c.version);
    ASSERT_GT(file.size(), 1000u);
    EXPECT_EQ(file.substr(0, 6), c.text);
    EXPECT_EQ(file.substr(6, 5), std::string(5, '\0'));
    EXPECT_EQ(uint8_t(file[12]), 1);
    EXPECT_EQ(uint8_t(file[17]), c.byte17);
    EXPECT_EQ(uint8_t(file[18]), c.byte18);
    EXPECT_EQ(uint16_t(uint8_t(file[19]) | uint8_t(file[20]) << 8),
              uint16_t(database->fetchDWGCODEPAGE()));
    ASSERT_EQ(le32(file, 21), c.locators);
    // Records 0 to n-1 in order, each within the file.
    uint32_t address[6] = {}, size[6] = {};
    for (uint32_t i = 0; i < c.locators; ++i) {
      const size_t at = 25 + 9 * i;
      EXPECT_EQ(uint8_t(file[at]), i);
      address[i] = le32(file, at + 1);
      size[i] = le32(file, at + 5);
      EXPECT_GT(size[i], 0u);
      EXPECT_LE(uint64_t(address[i]) + size[i], file.size());
    }
    // The CRC of the header bytes, XORed with the constant of the record count.
    const size_t crcAt = 25 + 9 * c.locators;
    const uint16_t expected =
        kvdbCrc16(0, file.data(), crcAt) ^ (c.locators == 5 ? 0x3CC4 : 0x8461);
    EXPECT_EQ(uint16_t(uint8_t(file[crcAt]) | uint8_t(file[crcAt + 1]) << 8), expected);
    EXPECT_EQ(
        file.compare(crcAt + 2, 16,
                     std::string(reinterpret_cast<const char*>(fmt::kFileHeaderSentinel), 16)),
        0);
    const auto sentinelAt = [&](size_t at, int which) {
      return file.compare(at, 16, reinterpret_cast<const char*>(fmt::kSentinels[which]), 16) == 0;
    };
    EXPECT_TRUE(sentinelAt(address[0], fmt::kHeaderBegin));
    EXPECT_TRUE(sentinelAt(address[0] + size[0] - 16, fmt::kHeaderEnd));
    EXPECT_TRUE(sentinelAt(address[1], fmt::kClassesBegin));
    EXPECT_TRUE(sentinelAt(address[1] + size[1] - 16, fmt::kClassesEnd));
    // A framed section's CRC covers its length and data.
    const uint32_t headerLength = le32(file, address[0] + 16);
    EXPECT_EQ(headerLength + 16 + 4 + 2 + 16, size[0]);
    EXPECT_EQ(kvdbCrc16(0xC0C1, file.data() + address[0] + 16, 4 + headerLength + 2), 0);
    // The preview at the image seeker holds no images: length 1, count 0.
    const uint32_t seeker = le32(file, 13);
    EXPECT_TRUE(sentinelAt(seeker, fmt::kPreviewBegin));
    EXPECT_EQ(le32(file, seeker + 16), 1u);
    EXPECT_EQ(uint8_t(file[seeker + 20]), 0);
    EXPECT_TRUE(sentinelAt(seeker + 21, fmt::kPreviewEnd));
    // The template holds 0 and MEASUREMENT; Release 13 puts it right after the classes.
    EXPECT_EQ(size[4], 4u);
    if (c.version == KvDb::kDwgAC1012) {
      EXPECT_EQ(address[4], address[1] + size[1]);
    } else {
      EXPECT_EQ(address[4] + size[4], file.size());
      // The auxiliary header follows the file-header sentinel: 123 bytes starting FF 77 01.
      EXPECT_EQ(address[5], crcAt + 2 + 16);
      EXPECT_EQ(size[5], 123u);
      EXPECT_EQ(file.substr(address[5], 3), std::string("\xFF\x77\x01"));
    }
    // The second header follows the ObjFreeSpace data; its length counts 6 or 14 extra bytes.
    const size_t second = address[3] + size[3];
    EXPECT_TRUE(sentinelAt(second, fmt::kSecondHeaderBegin));
    const uint32_t stated = le32(file, second + 16);
    const size_t extra = c.version == KvDb::kDwgAC1012 ? 6 : 14;
    const size_t trailer = c.version == KvDb::kDwgAC1012 ? 0 : 8;
    const size_t data = stated - extra;
    EXPECT_EQ(kvdbCrc16(0xC0C1, file.data() + second + 16, 4 + data + 2), 0);
    EXPECT_TRUE(sentinelAt(second + 16 + 4 + data + 2 + trailer, fmt::kSecondHeaderEnd));
  }
}

TEST_F(KvDwgFile, DamagedFilesGiveCleanErrorsNamingTheFile) {
  makeDrawing();
  const std::string file = save(KvDb::kDwgAC1015);
  ASSERT_FALSE(file.empty());
  const uint32_t headerAt = le32(file, 26);
  const uint32_t mapAt = le32(file, 25 + 9 * 2 + 1);
  const uint32_t objectsAt = mapAt / 2;  // inside the object records
  std::vector<std::pair<std::string, std::string>> damaged;
  for (size_t cut : {size_t(0), size_t(10), size_t(30), size_t(headerAt + 40), size_t(objectsAt),
                     size_t(mapAt + 3), file.size() - 40, file.size() - 1}) {
    damaged.push_back({"cut at " + std::to_string(cut), file.substr(0, cut)});
  }
  const auto flipped = [&](size_t at) {
    std::string copy = file;
    copy[at] = char(copy[at] ^ 0x5A);
    return copy;
  };
  damaged.push_back({"flipped code page", flipped(19)});
  damaged.push_back({"flipped locator", flipped(30)});
  damaged.push_back({"flipped header variables", flipped(headerAt + 16 + 4 + 20)});
  damaged.push_back({"flipped object map", flipped(mapAt + 5)});
  damaged.push_back({"flipped object record", flipped(objectsAt)});
  for (const auto& [what, bytes] : damaged) {
    SCOPED_TRACE(what);
    KvSmartPtr<KvDbDatabase> loaded;
    std::string text;
    const KvResult result = load(bytes, loaded, &text);
    EXPECT_NE(result, eOk);
    EXPECT_NE(text.find("site plan.dwg"), std::string::npos) << text;
    EXPECT_FALSE(loaded->isLoading());
  }
  // The damage the CRCs guard is reported as such.
  for (size_t at : {size_t(19), size_t(headerAt + 16 + 4 + 20), size_t(mapAt + 5)}) {
    KvSmartPtr<KvDbDatabase> loaded;
    EXPECT_EQ(load(flipped(at), loaded, nullptr), eDwgCRCError) << at;
  }
}

// A file header that names a code page the engine has no table for: the drawing reads as
// ANSI_1252 and the host hears it once, on the plain read (the header's CRC made right) and on
// the recovery of a file whose CRC no longer matches, and every DXF written from it says so.
TEST_F(KvDwgFile, AnUnknownCodePageReadsAsAnsi1252WithOneWarning) {
  makeDrawing();
  const std::string file = save(KvDb::kDwgAC1014);
  ASSERT_FALSE(file.empty());
  const uint32_t locators = le32(file, fmt::kLocatorCountOffset);
  const size_t crcAt = fmt::kLocatorCountOffset + 4 + locators * fmt::kLocatorRecordSize;
  for (const int16_t codePage : {int16_t(94), int16_t(46), int16_t(-1)}) {
    for (const bool recover : {false, true}) {
      SCOPED_TRACE(std::to_string(codePage) + (recover ? ", recovered" : ", plain read"));
      std::string bytes = file;
      bytes[fmt::kCodePageOffset] = char(uint16_t(codePage) & 0xFF);
      bytes[fmt::kCodePageOffset + 1] = char(uint16_t(codePage) >> 8);
      if (!recover) {
        const uint16_t crc = uint16_t(kvdbCrc16(fmt::kFileHeaderCrcSeed, bytes.data(), crcAt) ^
                                      fmt::fileHeaderCrcMask(locators));
        bytes[crcAt] = char(crc & 0xFF);
        bytes[crcAt + 1] = char(crc >> 8);
      }
      host.warnings.clear();
      KvSmartPtr<KvDbDatabase> loaded = newDatabase();
      KvDbRecordingAudit audit;
      audit.setFixErrors(true);
      try {
        loaded->loadFromStream(namedStream(bytes, u"site plan.dwg").get(), false,
                               recover ? &audit : nullptr, KvString(), false);
      } catch (const KvError& e) {
        FAIL() << e.fullText().toAnsi();
      }
      EXPECT_EQ(loaded->fetchDWGCODEPAGE(), int32_t(kvCodePageAnsi1252));
      const std::string said =
          "unknown code page " + std::to_string(codePage) + ": read as ANSI_1252";
      EXPECT_EQ(std::count(host.warnings.begin(), host.warnings.end(), said), 1)
          << ::testing::PrintToString(host.warnings);
      for (const KvDb::DwgVersion version : {KvDb::kDwgAC1014, KvDb::kDwgAC1032}) {
        const KvSmartPtr<KvMemoryStream> dxf = saveDrawing(loaded.get(), 1, version);
        ASSERT_TRUE(dxf);
        EXPECT_NE(withoutCarriageReturns(contentsOf(dxf.get()))
                      .find("$DWGCODEPAGE\n  3\nANSI_1252\n"),
                  std::string::npos);
      }
    }
  }
  // The converter reads such a file whose object records are damaged too: the normal read
  // says it and fails, the recovery reads the header again, and the user hears it once.
  std::string bytes = file;
  bytes[fmt::kCodePageOffset] = 94;
  bytes[fmt::kCodePageOffset + 1] = 0;
  const uint16_t crc = uint16_t(kvdbCrc16(fmt::kFileHeaderCrcSeed, bytes.data(), crcAt) ^
                                fmt::fileHeaderCrcMask(locators));
  bytes[crcAt] = char(crc & 0xFF);
  bytes[crcAt + 1] = char(crc >> 8);
  const size_t objectsAt = le32(file, 25 + 9 * 2 + 1) / 2;
  bytes[objectsAt] = char(bytes[objectsAt] ^ 0x5A);
  KvTempFolder temp;
  writeWholeFile(temp.path("plan.dwg"), std::vector<uint8_t>(bytes.begin(), bytes.end()));
  const ProgramRun run = runProgram(temp, {"/InFile", temp.path("plan.dwg"), "/OutFile",
                                           temp.path("plan.dxf"), "/OutVer", "acad2018"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(neededRecovery(run.err)) << run.err;
  size_t told = 0;
  for (size_t at = run.err.find("unknown code page 94"); at != std::string::npos;
       at = run.err.find("unknown code page 94", at + 1))
    ++told;
  EXPECT_EQ(told, 1u) << run.err;
}

// A read ends by noting where the drawing stands: the last model space entity (an erased one
// does not count), the model space block, and a next handle above every object of the file.
TEST_F(KvDwgFile, AReadRecordsWhereTheDrawingStood) {
  const struct {
    const char* what;
    bool sample;
  } cases[] = {{"the sample drawing", true}, {"an empty model space", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    database = newDatabase();
    database->createDefaultObjects(0);
    KvDbHandle lastHandle;
    if (c.sample) {
      const std::map<std::string, KvDbObjectId> named = makeSampleDrawing(database.get());
      lastHandle = named.at("insert").handle();
      // An entity erased after the last one keeps no place in the file.
      const auto line = KvDbLine::createInstance();
      const KvDbObjectId erased =
          openForWrite<KvDbBlockTableRecord>(database->modelSpaceBlockId())->addEntity(line.get());
      ASSERT_EQ(erased.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
    }
    for (const KvDb::DwgVersion version : kVersions) {
      SCOPED_TRACE(int(version));
      KvSmartPtr<KvDbDatabase> loaded;
      std::string text;
      ASSERT_EQ(load(save(version), loaded, &text), eOk) << text;
      const KvDbLoadBaseline& baseline = kvdbLoadBaseline(loaded.get());
      EXPECT_EQ(baseline.modelSpace, loaded->modelSpaceBlockId());
      EXPECT_FALSE(baseline.modelSpace.isNull());
      EXPECT_EQ(baseline.lastModelSpaceEntity.handle(), lastHandle);
      EXPECT_EQ(baseline.lastModelSpaceEntity.isNull(), !c.sample);
      EXPECT_GE(baseline.nextHandle, loaded->fetchHANDSEED());
      KvDbHandle highest;
      const auto objects = loaded->databaseImpl()->handleTree_.get();
      for (KvHandleTreeIterator it(*objects); !it.done(); it.next())
        highest = std::max(highest, KvDbHandle(it.currentHandle()));
      EXPECT_LT(highest, baseline.nextHandle);
    }
  }
}

// The marker behind the header variables names the engine that saved the file, read with or
// without the CRC stream; a drawing not read from a file has none.
TEST_F(KvDwgFile, AFileReadNamesTheEngineThatSavedIt) {
  makeDrawing();
  for (const KvDb::DwgVersion version : kVersions) {
    SCOPED_TRACE(int(version));
    const std::string bytes = save(version);
    ASSERT_FALSE(bytes.empty());
    for (const bool checked : {true, false}) {
      SCOPED_TRACE(checked ? "CRC checked" : "CRC unchecked");
      host.setChecksSectionCrc(checked);
      KvSmartPtr<KvDbDatabase> loaded;
      std::string text;
      ASSERT_EQ(load(bytes, loaded, &text), eOk) << text;
      const KvDbSavedByMarker& marker = kvdbFileSavedBy(loaded.get());
      EXPECT_TRUE(marker.found);
      EXPECT_EQ(marker.version[0], uint8_t(KvDbLibraryInfo::kMajorVersion));
      EXPECT_EQ(marker.version[1], uint8_t(KvDbLibraryInfo::kMinorVersion));
      EXPECT_EQ(marker.versionText, kvdbLibraryInfo().productVersionText().toAnsi());
    }
    host.setChecksSectionCrc(true);
  }
  EXPECT_FALSE(kvdbFileSavedBy(database.get()).found);
}

TEST_F(KvDwgFile, OnlyRelease13To2000FilesAreReadAndWrittenHere) {
  makeDrawing();
  for (const KvDb::DwgVersion version : kVersions) {
    const std::string file = save(version);
    KvSmartPtr<KvDbDatabase> loaded;
    std::string text;
    EXPECT_EQ(load(file, loaded, &text), eOk) << int(version) << text;
  }
  const struct {
    KvDb::DwgVersion version;
    const char* text;
  } others[] = {{KvDb::kDwgAC1009, "AC1009"},
                {KvDb::kDwgAC1018, "AC1018"},
                {KvDb::DwgVersion(27), "AC1021"},
                {KvDb::kDwgAC1032, "AC1032"}};
  for (const auto& other : others) {
    SCOPED_TRACE(other.text);
    const auto stream = namedStream(std::string(), u"later.dwg");
    std::string text;
    const KvResult saved = [&] {
      try {
        database->saveToStream(stream.get(), 0, other.version, false, 16);
      } catch (const KvError& e) {
        text = e.fullText().toAnsi();
        return e.resultCode();
      }
      return eOk;
    }();
    // The paged formats and Release 12 have writers of their own (KvDwgR18FileWriter,
    // KvDwgR21FileWriter, KvDwgR27FileWriter, KvDwgR12FileWriter).
    EXPECT_EQ(saved, eOk) << text;
    // Each of those versions has a loader: a file of it cut after its first bytes is a damaged
    // file (Release 12 files fail where the bytes end, the paged ones need recovery).
    std::string head = std::string(other.text) + std::string(26, '\0');
    KvSmartPtr<KvDbDatabase> loaded;
    EXPECT_EQ(load(head, loaded, &text, u"later.dwg"),
              other.version == KvDb::kDwgAC1009 ? eEndOfFile : eDwgNeedsRecovery);
    EXPECT_NE(text.find("later.dwg"), std::string::npos) << text;
  }
}

namespace {

// Every field of a hatch that the files carry, loops, edges, pattern lines and seeds included.
void expectSameHatch(const KvDbHatch& x, const KvDbHatch& y) {
  EXPECT_EQ(x.fetchPatternName(), y.fetchPatternName());
  EXPECT_EQ(x.fetchPatternType(), y.fetchPatternType());
  EXPECT_EQ(x.isSolidFill(), y.isSolidFill());
  EXPECT_EQ(x.isAssociative(), y.isAssociative());
  EXPECT_EQ(x.fetchHatchStyle(), y.fetchHatchStyle());
  EXPECT_NEAR(x.fetchElevation(), y.fetchElevation(), 1e-12);
  const KvGeVector3d n = x.fetchNormal();
  const KvGeVector3d m = y.fetchNormal();
  EXPECT_NEAR(n.x, m.x, 1e-12);
  EXPECT_NEAR(n.y, m.y, 1e-12);
  EXPECT_NEAR(n.z, m.z, 1e-12);
  if (!x.isSolidFill()) {
    EXPECT_EQ(x.isPatternDouble(), y.isPatternDouble());
    EXPECT_NEAR(x.fetchPatternScale(), y.fetchPatternScale(), 1e-12);
    EXPECT_NEAR(x.fetchPatternAngle(), y.fetchPatternAngle(), 1e-12);
    ASSERT_EQ(x.numPatternDefinitions(), y.numPatternDefinitions());
    for (int32_t i = 0; i < x.numPatternDefinitions(); ++i) {
      const KvHatchPatternLine& u = x.patternDefinitionAt(i);
      const KvHatchPatternLine& v = y.patternDefinitionAt(i);
      EXPECT_NEAR(u.angle, v.angle, 1e-12) << i;
      EXPECT_EQ(u.basePoint, v.basePoint) << i;
      EXPECT_EQ(KvGePoint2d(u.offset.x, u.offset.y), KvGePoint2d(v.offset.x, v.offset.y)) << i;
      ASSERT_EQ(u.dashes.length(), v.dashes.length()) << i;
      for (int32_t d = 0; d < u.dashes.length(); ++d)
        EXPECT_NEAR(u.dashes[d], v.dashes[d], 1e-12) << i;
    }
  }
  ASSERT_EQ(x.numLoops(), y.numLoops());
  for (int32_t i = 0; i < x.numLoops(); ++i) {
    SCOPED_TRACE(testing::Message() << "loop " << i);
    const KvDbHatchLoop& a = x.loopAt(i);
    const KvDbHatchLoop& b = y.loopAt(i);
    EXPECT_EQ(a.typeFlags, b.typeFlags);
    EXPECT_EQ(a.closed, b.closed);
    ASSERT_EQ(a.vertices.length(), b.vertices.length());
    for (int32_t k = 0; k < a.vertices.length(); ++k)
      EXPECT_EQ(a.vertices[k], b.vertices[k]) << k;
    ASSERT_EQ(a.bulges.length(), b.bulges.length());
    for (int32_t k = 0; k < a.bulges.length(); ++k)
      EXPECT_EQ(a.bulges[k], b.bulges[k]) << k;
    ASSERT_EQ(a.edges.size(), b.edges.size());
    for (size_t k = 0; k < a.edges.size(); ++k) {
      SCOPED_TRACE(testing::Message() << "edge " << k);
      const KvDbHatchEdge& u = a.edges[k];
      const KvDbHatchEdge& v = b.edges[k];
      EXPECT_EQ(u.kind, v.kind);
      EXPECT_EQ(u.start, v.start);
      EXPECT_EQ(u.end, v.end);
      EXPECT_EQ(u.center, v.center);
      EXPECT_NEAR(u.radius, v.radius, 1e-12);
      EXPECT_EQ(KvGePoint2d(u.majorAxis.x, u.majorAxis.y),
                KvGePoint2d(v.majorAxis.x, v.majorAxis.y));
      EXPECT_NEAR(u.ratio, v.ratio, 1e-12);
      EXPECT_NEAR(u.startAngle, v.startAngle, 1e-9);
      EXPECT_NEAR(u.endAngle, v.endAngle, 1e-9);
      EXPECT_EQ(u.counterClockwise, v.counterClockwise);
    }
  }
  ASSERT_EQ(x.numSeedPoints(), y.numSeedPoints());
  for (int32_t i = 0; i < x.numSeedPoints(); ++i)
    EXPECT_EQ(x.seedPointAt(i), y.seedPointAt(i)) << i;
}

KvSmartPtr<KvDbHatch> solidHatch() {
  auto e = KvDbHatch::createInstance();
  e->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
  e->putAssociative(false);
  e->appendPolylineLoop(KvDbHatchLoop::kExternal | KvDbHatchLoop::kPolyline,
                        {KvGePoint2d(0, 0), KvGePoint2d(8, 0), KvGePoint2d(8, 6)},
                        {0.0, 0.5, -0.25});
  e->appendSeedPoint(KvGePoint2d(4, 2));
  return e;
}

KvSmartPtr<KvDbHatch> patternHatch() {
  auto e = KvDbHatch::createInstance();
  e->putAssociative(false);
  e->putElevation(-1.5);
  e->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
  e->putPatternDouble(true);
  e->putPatternScale(0.75);
  e->putPatternAngle(0.5);
  e->putHatchStyle(KvDbHatch::kStyleOuter);
  e->appendEdgeLoop(KvDbHatchLoop::kExternal,
                    {KvDbHatchEdge::line({1, 1}, {3, 1}),
                     KvDbHatchEdge::arc({2, 1}, 1, 0, std::numbers::pi, true)});
  e->appendPolylineLoop(KvDbHatchLoop::kPolyline,
                        {KvGePoint2d(1.5, 1.1), KvGePoint2d(2.5, 1.1), KvGePoint2d(2, 1.6)},
                        {});
  e->appendSeedPoint(KvGePoint2d(2, 1.5));
  return e;
}

// The entity kinds a Release 13 to 2000 file holds, each made in the drawing's model space.
struct ChainKind {
  const char* name;
  std::function<KvSmartPtr<KvDbEntity>()> make;
};

template <class T>
KvSmartPtr<KvDbEntity> entity(const KvSmartPtr<T>& e) {
  return KvSmartPtr<KvDbEntity>(e.get());
}

const std::vector<ChainKind>& chainKinds() {
  static const std::vector<ChainKind> kinds = {
      {"HATCH solid", [] { return entity(solidHatch()); }},
      {"HATCH pattern", [] { return entity(patternHatch()); }},
      {"LINE",
       [] {
         auto e = KvDbLine::createInstance();
         e->putEndPoint(KvGePoint3d(4, 1, 0));
         return entity(e);
       }},
      {"CIRCLE",
       [] {
         auto e = KvDbCircle::createInstance();
         e->putRadius(2);
         return entity(e);
       }},
      {"ARC",
       [] {
         auto e = KvDbArc::createInstance();
         e->putRadius(2);
         e->putEndAngle(2);
         return entity(e);
       }},
      {"POINT",
       [] {
         auto e = KvDbPoint::createInstance();
         e->putPosition(KvGePoint3d(1, 2, 3));
         return entity(e);
       }},
      {"TEXT",
       [] {
         auto e = KvDbText::createInstance();
         e->putTextString(KvString(u"note"));
         e->putHeight(2.5);
         return entity(e);
       }},
      {"MTEXT",
       [] {
         auto e = KvDbMText::createInstance();
         e->putContents(KvString(u"two\\Plines"));
         e->putTextHeight(1.5);
         return entity(e);
       }},
      {"SOLID",
       [] {
         auto e = KvDbSolid::createInstance();
         e->putPointAt(1, KvGePoint3d(1, 0, 0));
         e->putPointAt(2, KvGePoint3d(0, 1, 0));
         e->putPointAt(3, KvGePoint3d(1, 1, 0));
         return entity(e);
       }},
      {"3DFACE",
       [] {
         auto e = KvDbFace::createInstance();
         e->setVertexAt(1, KvGePoint3d(1, 0, 0));
         e->setVertexAt(2, KvGePoint3d(1, 1, 1));
         e->setVertexAt(3, KvGePoint3d(0, 1, 0));
         return entity(e);
       }},
      {"ELLIPSE",
       [] {
         auto e = KvDbEllipse::createInstance();
         e->putEllipse(KvGePoint3d(1, 1, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(3, 0, 0), 0.5,
                       0, 2 * std::numbers::pi);
         return entity(e);
       }},
      {"SPLINE",
       [] {
         auto e = KvDbSpline::createInstance();
         e->setFitData({KvGePoint3d(0, 0, 0), KvGePoint3d(1, 2, 0), KvGePoint3d(3, 1, 0)}, 3,
                       0.0, KvGeVector3d(), KvGeVector3d());
         return entity(e);
       }},
      {"RAY",
       [] {
         auto e = KvDbRay::createInstance();
         e->putDirection(KvGeVector3d(1, 0, 0));
         return entity(e);
       }},
      {"XLINE",
       [] {
         auto e = KvDbXline::createInstance();
         e->putDirection(KvGeVector3d(0, 1, 0));
         return entity(e);
       }},
      {"LWPOLYLINE",
       [] {
         auto e = KvDbPolyline::createInstance();
         e->insertVertex(0, KvGePoint2d(0, 0), 0.5);
         e->insertVertex(1, KvGePoint2d(3, 0));
         e->insertVertex(2, KvGePoint2d(3, 2));
         return entity(e);
       }},
      {"POLYLINE 2D",
       [] {
         auto e = KvDb2dPolyline::createInstance();
         for (const KvGePoint3d& p : {KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0),
                                      KvGePoint3d(2, 2, 0)}) {
           auto v = KvDb2dVertex::createInstance();
           v->putPosition(p);
           e->appendVertex(v.get());
         }
         return entity(e);
       }},
      {"POLYLINE 3D",
       [] {
         auto e = KvDb3dPolyline::createInstance();
         for (const KvGePoint3d& p : {KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 1),
                                      KvGePoint3d(2, 2, 2)}) {
           auto v = KvDb3dPolylineVertex::createInstance();
           v->putPosition(p);
           e->appendVertex(v.get());
         }
         return entity(e);
       }},
      {"DIMENSION",
       [] {
         auto e = KvDbAlignedDimension::createInstance();
         e->putXLine1Point(KvGePoint3d(0, 0, 0));
         e->putXLine2Point(KvGePoint3d(4, 0, 0));
         e->putDimLinePoint(KvGePoint3d(2, 1, 0));
         return entity(e);
       }},
      {"LEADER",
       [] {
         auto e = KvDbLeader::createInstance();
         e->appendVertex(KvGePoint3d(0, 0, 0));
         e->appendVertex(KvGePoint3d(2, 1, 0));
         e->appendVertex(KvGePoint3d(3, 1, 0));
         return entity(e);
       }},
  };
  return kinds;
}

struct Member {
  uint64_t handle = 0;
  std::string className;
  bool operator==(const Member&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Member& m) {
  return os << std::hex << m.handle << std::dec << " " << m.className;
}

std::vector<Member> modelSpaceOf(KvDbDatabase* drawing) {
  std::vector<Member> members;
  forEachModelSpaceEntity(drawing, [&](KvDbObjectId id) {
    members.push_back(
        {id.handle().value(), id.openOrThrow()->dynamicClass()->className().toAnsi()});
  });
  return members;
}

}  // namespace

// A hatch in a block is followed by the rest of the block's entities in every file: in a
// Release 13 file it travels as a block reference that carries it, and the hatch made again from
// that reference takes the reference's place in the chain of the block's entities.
TEST_F(KvDwgFile, AHatchIsFollowedByTheRestOfItsBlock) {
  for (const KvDb::DwgVersion version : kVersions) {
    for (const bool solid : {true, false}) {
      SCOPED_TRACE(testing::Message() << int(version) << (solid ? " solid" : " pattern"));
      database = newDatabase();
      database->createDefaultObjects(0);
      host.warnings.clear();
      std::vector<KvDbObjectId> made;
      {
        const auto space = openForWrite<KvDbBlockTableRecord>(database->modelSpaceBlockId());
        const KvSmartPtr<KvDbHatch> hatch = solid ? solidHatch() : patternHatch();
        hatch->putColorIndex(3);
        made.push_back(space->addEntity(hatch.get()));
        const auto line = KvDbLine::createInstance();
        line->putStartPoint(KvGePoint3d(1.5, -2.25, 0.125));
        line->putEndPoint(KvGePoint3d(10, 20, 30));
        made.push_back(space->addEntity(line.get()));
        const auto circle = KvDbCircle::createInstance();
        circle->putCenter(KvGePoint3d(4, 5, 0));
        circle->putRadius(2.25);
        circle->putColorIndex(6);
        made.push_back(space->addEntity(circle.get()));
        const auto text = KvDbText::createInstance();
        text->putPosition(KvGePoint3d(1, 1, 0));
        text->putTextString(KvString(u"after the hatch"));
        text->putHeight(0.5);
        text->putRotation(0.25);
        made.push_back(space->addEntity(text.get()));
      }
      const std::vector<Member> before = modelSpaceOf(database.get());
      ASSERT_EQ(before.size(), 4u);
      std::map<uint64_t, ObjectState> states;
      for (size_t i = 1; i < made.size(); ++i)
        states[made[i].handle().value()] = stateOf(database.get(), made[i].openOrThrow().get());
      // The hatch as made, outside the drawing: the save converts the one inside.
      const KvSmartPtr<KvDbHatch> original = solid ? solidHatch() : patternHatch();
      const std::string file = save(version);
      ASSERT_FALSE(file.empty());
      KvSmartPtr<KvDbDatabase> loaded;
      std::string text;
      ASSERT_EQ(load(file, loaded, &text), eOk) << text;
      EXPECT_EQ(modelSpaceOf(loaded.get()), before);
      EXPECT_TRUE(host.warnings.empty()) << host.warnings.front();
      const auto hatch = openAs<KvDbHatch>(
          loaded->getObjectIdByHandle(made[0].handle()), KvDb::openForReading);
      ASSERT_TRUE(hatch);
      expectSameHatch(*original, *hatch);
      EXPECT_EQ(hatch->fetchColorIndex(), 3);
      for (const auto& [handle, state] : states) {
        const KvSmartPtr<KvDbObject> object =
            loaded->getObjectIdByHandle(KvDbHandle(handle)).open();
        ASSERT_TRUE(object) << std::hex << handle;
        EXPECT_EQ(stateOf(loaded.get(), object.get()), state) << std::hex << handle;
      }
    }
  }
}

// Each entity kind followed by a line in model space: the line, and the kind's entity in its
// place before it, come back from every file of Release 13 to 2000, whatever the save made of the
// kind on the way (a carrier block reference, another class of the older version).
TEST_F(KvDwgFile, EveryEntityKindIsFollowedByTheNextEntityOfItsBlock) {
  for (const KvDb::DwgVersion version : kVersions) {
    for (const ChainKind& kind : chainKinds()) {
      SCOPED_TRACE(testing::Message() << int(version) << " " << kind.name);
      database = newDatabase();
      database->createDefaultObjects(0);
      host.warnings.clear();
      KvDbObjectId lineId;
      {
        const auto space = openForWrite<KvDbBlockTableRecord>(database->modelSpaceBlockId());
        const KvSmartPtr<KvDbEntity> first = kind.make();
        space->addEntity(first.get());
        const auto line = KvDbLine::createInstance();
        line->putStartPoint(KvGePoint3d(-1, -2, 0));
        line->putEndPoint(KvGePoint3d(5, 6, 7));
        lineId = space->addEntity(line.get());
      }
      const std::vector<Member> before = modelSpaceOf(database.get());
      ASSERT_EQ(before.size(), 2u);
      const ObjectState line = stateOf(database.get(), lineId.openOrThrow().get());
      const std::string file = save(version);
      ASSERT_FALSE(file.empty());
      KvSmartPtr<KvDbDatabase> loaded;
      std::string text;
      ASSERT_EQ(load(file, loaded, &text), eOk) << text;
      const std::vector<Member> after = modelSpaceOf(loaded.get());
      // Every kind is tried, so that a failure names all the kinds it touches.
      if (after.size() != 2u) {
        ADD_FAILURE() << after.size() << " entities, the first "
                      << (after.empty() ? Member{} : after.front());
        continue;
      }
      EXPECT_EQ(after[0].handle, before[0].handle);
      EXPECT_EQ(after[1], before[1]);
      EXPECT_TRUE(host.warnings.empty()) << host.warnings.front();
      const KvSmartPtr<KvDbObject> back = loaded->getObjectIdByHandle(lineId.handle()).open();
      ASSERT_TRUE(back);
      EXPECT_EQ(stateOf(loaded.get(), back.get()), line);
    }
  }
}

// A model space listing more entities than the writer joins into one record buffer (the files of
// 2004 and later list a block's entities in its record) goes out as its data followed by its
// handle part sent apart: the file reads back with every entity in its place and the point of
// each, and without a warning.
TEST_F(KvDwgFile, AModelSpaceListingMoreEntitiesThanARecordBufferHoldsComesBackWhole) {
  constexpr int kPoints = 120000;
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1018, KvDb::kDwgAC1021, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    database = newDatabase();
    database->createDefaultObjects(0);
    host.warnings.clear();
    {
      const auto space = openForWrite<KvDbBlockTableRecord>(database->modelSpaceBlockId());
      for (int k = 0; k < kPoints; ++k) {
        const auto point = KvDbPoint::createInstance();
        point->putPosition(KvGePoint3d(k, -k, 0.5));
        space->addEntity(point.get());
      }
    }
    const std::vector<Member> before = modelSpaceOf(database.get());
    ASSERT_EQ(before.size(), size_t(kPoints));
    const std::string file = save(version);
    ASSERT_FALSE(file.empty());
    KvSmartPtr<KvDbDatabase> loaded;
    std::string text;
    ASSERT_EQ(load(file, loaded, &text), eOk) << text;
    EXPECT_EQ(modelSpaceOf(loaded.get()), before);
    EXPECT_TRUE(host.warnings.empty()) << host.warnings.front();
    for (const size_t k : {size_t(0), size_t(kPoints / 2), size_t(kPoints - 1)}) {
      const auto point = openAs<KvDbPoint>(
          loaded->getObjectIdByHandle(KvDbHandle(before[k].handle)), KvDb::openForReading);
      ASSERT_TRUE(point) << k;
      EXPECT_EQ(point->fetchPosition(), KvGePoint3d(double(k), -double(k), 0.5)) << k;
    }
  }
}

}  // namespace kvdwgfiletest

// DWG files of Release 13, 14 and 2000 written by the program and read back: the objects must
// come back field by field, the container must have the layout of its version, and damaged files
// must give clean errors that name the file.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "KvDbArc.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbEngineTest.h"
#include "KvDbFilerController.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLine.h"
#include "KvDbPoint.h"
#include "KvDbSymbolTable.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbXrecord.h"
#include "KvDwgCrc.h"
#include "KvDwgFileFormat.h"
#include "KvDwgFileTestSupport.h"
#include "KvDwgFileStream.h"
#include "KvMemoryStream.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdwgfiletest {

namespace fmt = KvDwgFileFormat;

namespace {

using namespace kvdwgfiletest;

class KvDwgFile : public KvDbEngineTest<> {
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

}  // namespace kvdwgfiletest

// DWG files of the 2004, 2007, 2010, 2013 and 2018 formats read by the paged-format loaders. The
// files are laid out by the test itself: every object of a drawing written through the object
// stream of its version into the sections of a paged container (the 2007 one for 2007 files), as
// those formats keep them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../../engine/database/io/dwg/tests/KvDwgR18TestContainer.h"
#include "../../engine/database/io/dwg/tests/KvDwgR21TestDrawing.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDatabaseSummaryInfo.h"
#include "KvDbDictionary.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDwgClassRecords.h"
#include "KvDbEngineTest.h"
#include "KvDbEntity.h"
#include "KvDbFilerController.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLine.h"
#include "KvDbMLeaderStyleFormat.h"
#include "KvDbObjectImpl.h"
#include "KvDbSymbolTable.h"
#include "KvDbText.h"
#include "KvDbXDataApplications.h"
#include "KvDbXrecord.h"
#include "KvDwgCrc.h"
#include "KvDwgFileFormat.h"
#include "KvDwgFileStream.h"
#include "KvDwgFileTestSupport.h"
#include "KvDwgRecoverTestSupport.h"
#include "KvDwgObjectMap.h"
#include "KvDwgR18FileController.h"
#include "KvDwgR18FileLoader.h"
#include "KvDwgR18SmallSections.h"
#include "KvDwgR21FileSplitStream.h"
#include "KvHandleTree.h"
#include "KvMemoryStream.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdwgr18loadertest {

namespace fmt = KvDwgFileFormat;
using KvDwgR18Test::Bytes;
using kvpagedtest::PagedDrawingWriter;

namespace {

// A file of the version (2007 or a 2004-family one) holding the sections.
Bytes fileOfSections(std::vector<KvDwgR18Test::SectionContent> sections, KvDb::DwgVersion version) {
  if (version != KvDb::kDwgAC1021)
    return KvDwgR18Test::readAll(
        *KvDwgR18Test::buildContainer(sections, kvdbDwgVersionText(version)).file);
  std::vector<KvDwgR21Test::SectionSpec> specs;
  for (auto& section : sections) {
    KvDwgR21Test::SectionSpec spec;
    spec.name = section.name;
    spec.data = std::move(section.data);
    specs.push_back(std::move(spec));
  }
  return KvDwgR21Test::bytesOf(*KvDwgR21Test::buildFile(specs));
}

std::vector<uint8_t> stateOf(KvDbDatabase* database, KvDbObject* object) {
  return kvdwgfiletest::stateOf(database, object).fields;
}

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1018, KvDb::kDwgAC1021, KvDb::kDwgAC1024,
                                          KvDb::kDwgAC1027, KvDb::kDwgAC1032};

class KvDwgR18Loader : public KvDbEngineTest<> {
 protected:
  void TearDown() override {
    database = nullptr;
    KvDbEngineTest::TearDown();
  }

  // A drawing with a layer of a non-ASCII name, a line on it, a circle, a text and an xrecord.
  void makeDrawing() {
    database = newDatabase();
    database->createDefaultObjects(0);
    KvDbDatabase* db = database.get();
    const auto layer = KvDbLayerTableRecord::createInstance();
    layer->putName(KvString(u"W\u00c4NDE \u4e2d"));
    made = {openAs<KvDbSymbolTable>(db->layerTableId())->addRecord(layer.get())};
    const auto space = openAs<KvDbBlockTableRecord>(db->modelSpaceBlockId());
    const auto line = KvDbLine::createInstance();
    line->putStartPoint(KvGePoint3d(1.5, -2.25, 0.125));
    line->putEndPoint(KvGePoint3d(10, 20, 30));
    line->setLayerByName(KvString(u"W\u00c4NDE \u4e2d"));
    made.push_back(space->addEntity(line.get()));
    const auto circle = KvDbCircle::createInstance();
    circle->putCenter(KvGePoint3d(4, 5, 0));
    circle->putRadius(2.25);
    circle->putColorIndex(6);
    made.push_back(space->addEntity(circle.get()));
    const auto text = KvDbText::createInstance();
    text->putPosition(KvGePoint3d(1, 1, 0));
    text->putTextString(KvString(u"Gr\u00fc\u00dfe"));
    made.push_back(space->addEntity(text.get()));
    const auto named = openAs<KvDbDictionary>(db->namedObjectsDictionaryId());
    const auto note = KvDbXrecord::createInstance();
    KvResBufPtr chain = KvResBuf::createWithString(1, KvString(u"kept note"));
    chain->linkNext(KvResBuf::createWithReal(40, 2.5).get());
    ASSERT_EQ(note->storeResBufChain(chain.get()), eOk);
    made.push_back(named->store(KvString(u"QM_NOTE"), note.get()));
  }

  Bytes fileOf(KvDb::DwgVersion version, const char* leaveOut = nullptr) {
    if (version <= KvDb::kDwgAC1021) kvpagedtest::stampMLeaderStyles(database.get());
    if (version == KvDb::kDwgAC1021) return kvpagedtest::fileOf2007(database.get(), leaveOut);
    std::vector<KvDwgR18Test::SectionContent> sections =
        PagedDrawingWriter(database.get(), version).sections();
    if (leaveOut) std::erase_if(sections, [&](const auto& s) { return s.name == leaveOut; });
    const KvDwgR18Test::Built built = KvDwgR18Test::buildContainer(sections, kvdbDwgVersionText(version));
    return KvDwgR18Test::readAll(*built.file);
  }

  KvResult load(const Bytes& bytes, KvSmartPtr<KvDbDatabase>& loaded, std::string* text) {
    loaded = newDatabase();
    const auto stream = kvdwgfiletest::namedStream(std::string(bytes.begin(), bytes.end()), u"paged plan.dwg");
    try {
      loaded->loadFromStream(stream.get(), false, nullptr, KvString(), false);
    } catch (const KvError& e) {
      if (text) *text = e.fullText().toAnsi();
      return e.resultCode();
    }
    return eOk;
  }

  KvSmartPtr<KvDbDatabase> database;
  std::vector<KvDbObjectId> made;
};

}  // namespace

TEST_F(KvDwgR18Loader, EveryObjectComesBackFieldByField) {
  for (const KvDb::DwgVersion version : kVersions) {
    SCOPED_TRACE(int(version));
    makeDrawing();
    // Every object the file holds, default objects included.
    std::map<uint64_t, std::vector<uint8_t>> before;
    std::map<uint64_t, std::string> classes;
    const Bytes file = fileOf(version);
    for (KvHandleTreeIterator it(*database->databaseImpl()->handleTree_); !it.done(); it.next()) {
      KvDbStub* stub = it.current();
      if (!stub || !stub->object() || stub->hasFlag(KvDbStubFlags::kErased)) continue;
      const KvSmartPtr<KvDbObject> object = KvDbObjectId(stub).open();
      const uint64_t handle = stub->handle().value();
      before[handle] = stateOf(database.get(), object.get());
      classes[handle] = object->dynamicClass()->className().toAnsi();
    }
    KvSmartPtr<KvDbDatabase> loaded;
    std::string text;
    ASSERT_EQ(load(file, loaded, &text), eOk) << text;
    EXPECT_EQ(loaded->fetchMEASUREMENT(), 1);
    // The test lays the header section out without the marker another engine would not write.
    EXPECT_FALSE(kvdbFileSavedBy(loaded.get()).found);
    const KvDbDatabaseSummaryInfoPtr info = kvdbSummaryInfoOf(loaded.get());
    EXPECT_EQ(info->title(), KvString(u"Grundriss"));
    EXPECT_EQ(info->author(), KvString(u"QM"));
    KvString phase;
    EXPECT_TRUE(info->customInfo(KvString(u"Phase"), phase));
    if (version > KvDb::kDwgAC1018) {
      EXPECT_EQ(phase, KvString(u"\u4e8c"));
    }
    for (const KvDbObjectId& id : made) {
      const uint64_t handle = id.handle().value();
      const KvSmartPtr<KvDbObject> object = loaded->getObjectIdByHandle(KvDbHandle(handle)).open();
      ASSERT_TRUE(object) << std::hex << handle << " " << classes[handle];
      EXPECT_EQ(object->dynamicClass()->className().toAnsi(), classes[handle]);
      EXPECT_EQ(stateOf(loaded.get(), object.get()), before[handle])
          << std::hex << handle << " " << classes[handle];
    }
    EXPECT_EQ(openAs<KvDbText>(loaded->getObjectIdByHandle(made[3].handle()), KvDb::openForReading)
                  ->fetchTextString(),
              KvString(u"Gr\u00fc\u00dfe"));
  }
}

// The loader reads every record through one kept stream and buffer per level of nested loads:
// records of very different lengths, with and without texts (the string part from 2007 on),
// read one after another must each come back whole, nothing of the record before showing
// through.
TEST_F(KvDwgR18Loader, RecordsOfEveryLengthReadInTurnComeBackFieldByField) {
  for (const KvDb::DwgVersion version : kVersions) {
    SCOPED_TRACE(int(version));
    database = newDatabase();
    database->createDefaultObjects(0);
    KvDbDatabase* db = database.get();
    std::vector<KvDbObjectId> entities;
    for (int k = 0; k < 60; ++k) {
      const auto space = openAs<KvDbBlockTableRecord>(db->modelSpaceBlockId());
      KvDbObjectId id;
      switch (k % 4) {
        case 0: {
          const auto text = KvDbText::createInstance();
          text->putPosition(KvGePoint3d(k, 2 * k, 0));
          // Long texts first, shorter ones later: each record is shorter than the last long one.
          const std::u16string letters(size_t(2000 - 30 * k), char16_t(u'a' + k % 26));
          text->putTextString(KvString(letters.c_str()));
          id = space->addEntity(text.get());
          break;
        }
        case 1: {
          const auto line = KvDbLine::createInstance();
          line->putStartPoint(KvGePoint3d(k, -k, 0.5));
          line->putEndPoint(KvGePoint3d(-k, k, 1.5));
          id = space->addEntity(line.get());
          break;
        }
        case 2: {
          const auto text = KvDbText::createInstance();
          text->putPosition(KvGePoint3d(-k, 0, 0));
          text->putTextString(KvString());
          id = space->addEntity(text.get());
          break;
        }
        default: {
          const auto circle = KvDbCircle::createInstance();
          circle->putCenter(KvGePoint3d(k, k, 0));
          circle->putRadius(0.5 + k);
          circle->putColorIndex(int16_t(1 + k % 7));
          id = space->addEntity(circle.get());
        }
      }
      entities.push_back(id);
    }
    std::map<uint64_t, std::vector<uint8_t>> before;
    for (const KvDbObjectId& id : entities)
      before[id.handle().value()] = stateOf(db, id.open().get());
    const Bytes file = fileOf(version);
    KvSmartPtr<KvDbDatabase> loaded;
    std::string text;
    ASSERT_EQ(load(file, loaded, &text), eOk) << text;
    for (const auto& [handle, state] : before) {
      const KvSmartPtr<KvDbObject> object = loaded->getObjectIdByHandle(KvDbHandle(handle)).open();
      ASSERT_TRUE(object) << std::hex << handle;
      EXPECT_EQ(stateOf(loaded.get(), object.get()), state) << std::hex << handle;
    }
    database = nullptr;
  }
}

// The plain header names the application that wrote the file: a byte each at 0x11 and 0x12,
// and from 2018 on a 32-bit maintenance number at 0x40 in place of the byte.
TEST_F(KvDwgR18Loader, TheWritingApplicationsNumbersAreKeptWithTheDrawing) {
  makeDrawing();
  struct Case {
    KvDb::DwgVersion version;
    uint8_t appVersion;
    uint32_t appMaintenance;
  };
  const Case cases[] = {{KvDb::kDwgAC1018, 25, 77},
                        {KvDb::kDwgAC1021, 27, 12},
                        {KvDb::kDwgAC1024, 29, 0},
                        {KvDb::kDwgAC1027, 31, 200},
                        {KvDb::kDwgAC1032, 33, 0x12345}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.version));
    Bytes file = fileOf(c.version);
    file[0x11] = c.appVersion;
    if (c.version > KvDb::kDwgAC1027) {
      file[0x12] = 0x99;
      for (int k = 0; k < 4; ++k)
        file[0x40 + k] = uint8_t(c.appMaintenance >> (8 * k));
    } else {
      file[0x12] = uint8_t(c.appMaintenance);
    }
    KvSmartPtr<KvDbDatabase> loaded;
    std::string text;
    ASSERT_EQ(load(file, loaded, &text), eOk) << text;
    const KvDbFileApplication application = kvdbFileApplication(loaded.get());
    EXPECT_EQ(application.version, c.appVersion);
    EXPECT_EQ(application.maintenance, int32_t(c.appMaintenance));
  }
  // A drawing not read from a file has none.
  EXPECT_EQ(kvdbFileApplication(database.get()).version, 0);
}

// The host decides whether the CRC-16 that closes the header section is checked: a file whose
// CRC is wrong but whose pages are intact fails with a CRC error, or loads when the host turns
// the check off.
TEST_F(KvDwgR18Loader, TheHostDecidesWhetherSectionCrcsAreChecked) {
  makeDrawing();
  const struct {
    KvDb::DwgVersion version;
    bool checks;
    KvResult expected;
  } cases[] = {{KvDb::kDwgAC1018, true, eDwgCRCError},  {KvDb::kDwgAC1018, false, eOk},
               {KvDb::kDwgAC1021, true, eDwgCRCError},  {KvDb::kDwgAC1021, false, eOk},
               {KvDb::kDwgAC1032, true, eDwgCRCError},  {KvDb::kDwgAC1032, false, eOk}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.version)) + (c.checks ? " checked" : " unchecked"));
    if (c.version <= KvDb::kDwgAC1021) kvpagedtest::stampMLeaderStyles(database.get());
    std::vector<KvDwgR18Test::SectionContent> sections =
        PagedDrawingWriter(database.get(), c.version).sections();
    for (auto& section : sections)
      // The CRC stands before the closing sentinel.
      if (section.name == "AcDb:Header") section.data[section.data.size() - 17] ^= 0x5A;
    const Bytes file = fileOfSections(std::move(sections), c.version);
    host.setChecksSectionCrc(c.checks);
    KvSmartPtr<KvDbDatabase> loaded;
    std::string text;
    EXPECT_EQ(load(file, loaded, &text), c.expected) << text;
    if (c.expected == eOk)
      EXPECT_EQ(openAs<KvDbText>(loaded->getObjectIdByHandle(made[3].handle()),
                                 KvDb::openForReading)
                    ->fetchTextString(),
                KvString(u"Gr\u00fc\u00dfe"));
    host.setChecksSectionCrc(true);
  }
}

// The signature record of a file read, of the 2004 or the 2007 container, is written again by a
// save into a paged version, in "AcDb:Signature" numbered after every other section; a drawing
// read without one saves without.
TEST_F(KvDwgR18Loader, TheSignatureOfAFileReadIsWrittenAgainBySaves) {
  makeDrawing();
  KvDwgSignatureRecord record;
  record.sections = {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
  record.signature = {0x30, 0x82, 0x01, 0x0A, 0x02, 0x01, 0x01, 0x31, 0x0B};
  struct Case {
    KvDb::DwgVersion read;
    bool signedFile;
  };
  const Case cases[] = {{KvDb::kDwgAC1018, true},
                        {KvDb::kDwgAC1018, false},
                        {KvDb::kDwgAC1021, true},
                        {KvDb::kDwgAC1021, false}};
  for (const Case& c : cases) {
    const bool signedFile = c.signedFile;
    SCOPED_TRACE(std::string(kvdbDwgVersionText(c.read)) + (signedFile ? " signed" : " not signed"));
    kvpagedtest::stampMLeaderStyles(database.get());
    std::vector<KvDwgR18Test::SectionContent> sections =
        PagedDrawingWriter(database.get(), c.read).sections();
    if (signedFile) {
      const auto bytes = KvDwgR18Test::newFile();
      record.write(*bytes);
      sections.push_back({"AcDb:Signature", KvDwgR18Test::readAll(*bytes), 0x7400, 1});
    }
    const Bytes file = fileOfSections(std::move(sections), c.read);
    KvSmartPtr<KvDbDatabase> loaded;
    std::string text;
    ASSERT_EQ(load(file, loaded, &text), eOk) << text;
    const KvSmartPtr<KvMemoryStream> saved =
        saveDrawing(loaded.get(), 0, KvDb::kDwgAC1018);
    ASSERT_TRUE(saved);
    KvDwgR18FileController reader;
    reader.openContainer(saved.get());
    KvDwgR18FileSection* signature = reader.findSection("AcDb:Signature");
    if (!signedFile) {
      EXPECT_EQ(signature, nullptr);
      continue;
    }
    ASSERT_NE(signature, nullptr);
    // Every other description, the empty-named one too (which readers do not keep), is numbered
    // below it.
    EXPECT_EQ(signature->sectionNumber(), int32_t(reader.fileInfo()->sections.size()));
    KvDwgSignatureRecord back;
    signature->moveTo(0, KvStreamBuf::kBegin);
    back.read(*signature);
    EXPECT_EQ(back.sections, record.sections);
    EXPECT_EQ(back.signature, record.signature);
    // The file written is read again, signature and all.
    KvSmartPtr<KvDbDatabase> again;
    ASSERT_EQ(load(KvDwgR18Test::readAll(*saved), again, &text), eOk) << text;
  }
}

TEST_F(KvDwgR18Loader, MissingRequiredSectionNeedsRecoveryNamingTheFile) {
  makeDrawing();
  for (const char* section : {"AcDb:Header", "AcDb:Classes", "AcDb:Handles", "AcDb:AcDbObjects"}) {
    for (const KvDb::DwgVersion version : {KvDb::kDwgAC1018, KvDb::kDwgAC1021, KvDb::kDwgAC1032}) {
      SCOPED_TRACE(std::string(section) + " " + std::to_string(int(version)));
      KvSmartPtr<KvDbDatabase> loaded;
      std::string text;
      EXPECT_EQ(load(fileOf(version, section), loaded, &text), eDwgNeedsRecovery);
      EXPECT_NE(text.find("paged plan.dwg"), std::string::npos) << text;
      EXPECT_NE(text.find(section), std::string::npos) << text;
    }
  }
}

// Cut and flipped copies of a good file: each load ends with an error naming the file, or
// loads; never a crash or a hang.
TEST_F(KvDwgR18Loader, DamagedFilesGiveCleanErrors) {
  makeDrawing();
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1018, KvDb::kDwgAC1027}) {
    const Bytes good = fileOf(version);
    std::vector<Bytes> damaged;
    for (size_t cut : {size_t(0x80), size_t(0x100), good.size() / 3, good.size() / 2,
                       good.size() - 0x40})
      damaged.emplace_back(good.begin(), good.begin() + long(cut));
    for (size_t at = 0x100; at < good.size(); at += good.size() / 37) {
      Bytes flipped = good;
      flipped[at] ^= 0x5A;
      damaged.push_back(flipped);
    }
    int failed = 0;
    for (const Bytes& bytes : damaged) {
      KvSmartPtr<KvDbDatabase> loaded;
      std::string text;
      if (load(bytes, loaded, &text) == eOk) continue;
      ++failed;
      EXPECT_NE(text.find("paged plan.dwg"), std::string::npos) << text << " " << bytes.size();
    }
    // Every cut loses pages the maps name.
    EXPECT_GE(failed, 5) << int(version);
  }
}

// Cut and flipped copies of a good file. The container's codes repair a single flipped byte
// anywhere behind the plain header, so those copies load the same drawing; a cut loses pages the
// maps name (the section map's pages close the file, before the trailing header block) and fails
// naming the file.
TEST_F(KvDwgR18Loader, Cut2007FilesFailNamingTheFileAndSingleFlippedBytesAreRepaired) {
  makeDrawing();
  const Bytes good = fileOf(KvDb::kDwgAC1021);
  for (size_t cut : {size_t(0x80), size_t(0x400), size_t(0x480) + 0x200, good.size() / 3,
                     good.size() / 2}) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    KvSmartPtr<KvDbDatabase> loaded;
    std::string text;
    EXPECT_NE(load(Bytes(good.begin(), good.begin() + long(cut)), loaded, &text), eOk);
    EXPECT_NE(text.find("paged plan.dwg"), std::string::npos) << text;
  }
  for (size_t at = 0x80; at < good.size(); at += good.size() / 41) {
    SCOPED_TRACE("byte flipped at " + std::to_string(at));
    Bytes flipped = good;
    flipped[at] ^= 0x5A;
    KvSmartPtr<KvDbDatabase> loaded;
    std::string text;
    ASSERT_EQ(load(flipped, loaded, &text), eOk) << text;
    const KvSmartPtr<KvDbText> back =
        openAs<KvDbText>(loaded->getObjectIdByHandle(made[3].handle()), KvDb::openForReading);
    EXPECT_EQ(back->fetchTextString(), KvString(u"Gr\u00fc\u00dfe"));
  }
}

}  // namespace kvdwgr18loadertest

// DWG files of the 2007 format read by KvDwgR21FileLoader. The files are laid out by the test
// itself: every object of a drawing written through the 2007 object stream (texts in the string
// part of each record) into the sections of a 2007 container, as the format keeps them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../../engine/database/io/dwg/tests/KvDwgR21TestContainer.h"
#include "../../engine/database/io/dwg/tests/KvDwgR21TestDrawing.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseSummaryInfo.h"
#include "KvDbDictionary.h"
#include "KvDbEngineTest.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLine.h"
#include "KvDbSymbolTable.h"
#include "KvDbText.h"
#include "KvDbXrecord.h"
#include "KvDwgFileTestSupport.h"
#include "KvHandleTree.h"
#include "KvResBuf.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr const char16_t* kFileName = u"plan 2007.dwg";

class KvDwgR21Loader : public KvDbEngineTest<> {
 protected:
  void TearDown() override {
    database = nullptr;
    KvDbEngineTest::TearDown();
  }

  // A layer of a non-ASCII name, a line on it, a circle, a text and an xrecord.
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

  // The drawing as a 2007 file; `leaveOut` drops the named section.
  Bytes fileOf(const char* leaveOut = nullptr) {
    kvpagedtest::stampMLeaderStyles(database.get());
    std::vector<KvDwgR21Test::SectionSpec> specs;
    for (auto& s : kvpagedtest::PagedDrawingWriter(database.get(), KvDb::kDwgAC1021).sections()) {
      if (leaveOut && s.name == leaveOut) continue;
      KvDwgR21Test::SectionSpec spec;
      spec.name = s.name;
      spec.data = s.data;
      specs.push_back(spec);
    }
    return KvDwgR21Test::bytesOf(*KvDwgR21Test::buildFile(specs));
  }

  KvResult load(const Bytes& bytes, KvSmartPtr<KvDbDatabase>& loaded, std::string* text) {
    loaded = newDatabase();
    const auto stream =
        kvdwgfiletest::namedStream(std::string(bytes.begin(), bytes.end()), kFileName);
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

TEST_F(KvDwgR21Loader, EveryObjectComesBackFieldByField) {
  makeDrawing();
  std::map<uint64_t, std::vector<uint8_t>> before;
  std::map<uint64_t, std::string> classes;
  const Bytes file = fileOf();
  for (KvHandleTreeIterator it(*database->databaseImpl()->handleTree_); !it.done(); it.next()) {
    KvDbStub* stub = it.current();
    if (!stub || !stub->object() || stub->hasFlag(KvDbStubFlags::kErased)) continue;
    const KvSmartPtr<KvDbObject> object = KvDbObjectId(stub).open();
    const uint64_t handle = stub->handle().value();
    before[handle] = kvdwgfiletest::stateOf(database.get(), object.get()).fields;
    classes[handle] = object->dynamicClass()->className().toAnsi();
  }
  KvSmartPtr<KvDbDatabase> loaded;
  std::string text;
  ASSERT_EQ(load(file, loaded, &text), eOk) << text;
  EXPECT_EQ(loaded->fetchMEASUREMENT(), 1);
  const KvDbDatabaseSummaryInfoPtr info = kvdbSummaryInfoOf(loaded.get());
  EXPECT_EQ(info->title(), KvString(u"Grundriss"));
  KvString phase;
  EXPECT_TRUE(info->customInfo(KvString(u"Phase"), phase));
  EXPECT_EQ(phase, KvString(u"\u4e8c"));
  // The drawing's own objects read back field by field, texts from the string parts included.
  for (const KvDbObjectId& id : made) {
    const uint64_t handle = id.handle().value();
    const KvSmartPtr<KvDbObject> object = loaded->getObjectIdByHandle(KvDbHandle(handle)).open();
    ASSERT_TRUE(object) << std::hex << handle << " " << classes[handle];
    EXPECT_EQ(object->dynamicClass()->className().toAnsi(), classes[handle]);
    EXPECT_EQ(kvdwgfiletest::stateOf(loaded.get(), object.get()).fields, before[handle])
        << std::hex << handle << " " << classes[handle];
  }
  EXPECT_EQ(openAs<KvDbText>(loaded->getObjectIdByHandle(made[3].handle()), KvDb::openForReading)
                ->fetchTextString(),
            KvString(u"Gr\u00fc\u00dfe"));
}

TEST_F(KvDwgR21Loader, MissingRequiredSectionNeedsRecoveryNamingTheFile) {
  makeDrawing();
  for (const char* section : {"AcDb:Header", "AcDb:Classes", "AcDb:Handles", "AcDb:AcDbObjects"}) {
    SCOPED_TRACE(section);
    KvSmartPtr<KvDbDatabase> loaded;
    std::string text;
    EXPECT_EQ(load(fileOf(section), loaded, &text), eDwgNeedsRecovery);
    EXPECT_NE(text.find("plan 2007.dwg"), std::string::npos) << text;
    EXPECT_NE(text.find(section), std::string::npos) << text;
  }
}

// Cut and flipped copies of a good file. The container's codes repair a single flipped byte
// anywhere behind the plain header, so those copies load the same drawing; a cut loses pages the
// maps name (the section map's pages close the file, before the trailing header block) and fails
// naming the file.
TEST_F(KvDwgR21Loader, CutFilesFailNamingTheFileAndSingleFlippedBytesAreRepaired) {
  makeDrawing();
  const Bytes good = fileOf();
  for (size_t cut : {size_t(0x80), size_t(0x400), size_t(0x480) + 0x200, good.size() / 3,
                     good.size() / 2}) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    KvSmartPtr<KvDbDatabase> loaded;
    std::string text;
    EXPECT_NE(load(Bytes(good.begin(), good.begin() + long(cut)), loaded, &text), eOk);
    EXPECT_NE(text.find("plan 2007.dwg"), std::string::npos) << text;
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

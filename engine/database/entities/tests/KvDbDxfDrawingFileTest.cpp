// Whole drawings written to DXF files and read back through the real writer, loader and filers
// of both encodings, and the loader's handling of damaged and unusual files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "KvAuditInfo.h"
#include "KvCollectingAudit.h"
#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbArc.h"
#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbBinaryDxfFilerImpl.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbCircle.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionaryWithDefault.h"
#include "KvDbDimStyleTable.h"
#include "KvDbDwgVersion.h"
#include "KvDbDxfAdapters.h"
#include "KvDbDxfFileTestSupport.h"
#include "KvDbDxfFilerClasses.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvDbEllipse.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbFace.h"
#include "KvDbFileType.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLine.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbMInsertBlock.h"
#include "KvDbMText.h"
#include "KvDbMTextImpl.h"
#include "KvDbObjectImpl.h"
#include "KvDbObjectsModule.h"
#include "KvDbPoint.h"
#include "KvDbPreviewImage.h"
#include "KvDbSolid.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbSymbolTables.h"
#include "KvDbTestFilers.h"
#include "KvError.h"
#include "KvFallbackMeasurerScope.h"
#include "KvGiClasses.h"
#include "KvIndependentReader.h"
#include "KvMemoryStream.h"
#include "KvNoFontFilesScope.h"
#include "KvRxDynamicLinker.h"
#include "KvRxEvent.h"
#include "KvRxRuntime.h"
#include "KvTestSupport.h"

namespace kvdbdxfdrawingfiletest {

namespace {

using Groups = std::vector<std::pair<int, std::string>>;

constexpr KvDb::DwgVersion kVersions[] = {
    KvDb::kDwgAC1009, KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1018,
    KvDb::kDwgAC1021, KvDb::kDwgAC1024, KvDb::kDwgAC1027, KvDb::kDwgAC1032,
};

class DxfDrawingFile : public KvDbDxfFileTest {
 protected:
  KvSmartPtr<KvDbDatabase> newDrawing() {
    KvSmartPtr<KvDbDatabase> db = emptyDatabase();
    db->createDefaultObjects(0);
    return db;
  }

  // A hand-made ASCII file without HEADER is read as the version given: a HEADER that names
  // only the version goes in front (without one the file would be a Release 12 file).
  void loadInto(KvDbDatabase* db, const std::string& bytes, KvDb::DwgVersion version, bool binary,
                KvDbAuditInfo* audit = nullptr) {
    std::string file = bytes;
    if (!binary && version > KvDb::kDwgAC1009 && file.find("HEADER") == std::string::npos)
      file = std::string("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\n") +
             kvdbDwgVersionString(version) + "\n0\nENDSEC\n" + file;
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    if (!file.empty()) stream->writeBytes(file.data(), uint32_t(file.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    const KvSmartPtr<KvDbDxfFiler> filer = newFiler(binary);
    loader->setStream(stream.get());
    loader->setFiler(filer.get());
    loader->setAuditInfo(audit);
    loader->attachDatabase(db, nullptr);
    if (binary) static_cast<KvDbBinaryDxfFilerImpl*>(filer.get())->startReading();
    loader->loadDrawing();
  }
  KvSmartPtr<KvDbDatabase> load(const std::string& bytes, KvDb::DwgVersion version, bool binary,
                                KvDbAuditInfo* audit = nullptr) {
    KvSmartPtr<KvDbDatabase> db = emptyDatabase();
    loadInto(db.get(), bytes, version, binary, audit);
    return db;
  }

  // The groups of ASCII DXF text, values trimmed, up to "0 EOF".
  static Groups groupsOf(const std::string& text) {
    Groups groups;
    size_t at = 0;
    auto nextLine = [&] {
      const size_t end = text.find('\n', at);
      std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at = end == std::string::npos ? text.size() : end + 1;
      line.erase(0, line.find_first_not_of(' '));
      while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
      return line;
    };
    while (at < text.size()) {
      const int code = std::stoi(nextLine());
      const std::string value = nextLine();
      groups.emplace_back(code, value);
      if (code == 0 && value == "EOF") break;
    }
    return groups;
  }
  // The sections in file order, each with the group 0 values inside it.
  static std::vector<std::pair<std::string, std::vector<std::string>>> layoutOf(
      const Groups& groups) {
    std::vector<std::pair<std::string, std::vector<std::string>>> sections;
    bool inside = false;
    for (size_t i = 0; i + 1 < groups.size(); ++i) {
      if (groups[i] == Groups::value_type{0, "SECTION"}) {
        sections.push_back({groups[i + 1].second, {}});
        inside = true;
        ++i;
      } else if (groups[i] == Groups::value_type{0, "ENDSEC"}) {
        inside = false;
      } else if (groups[i].first == 0 && inside) {
        sections.back().second.push_back(groups[i].second);
      }
    }
    return sections;
  }
  // Group 2 values that follow group 0 "TABLE".
  static std::vector<std::string> tableNames(const Groups& groups) {
    std::vector<std::string> names;
    for (size_t i = 0; i + 1 < groups.size(); ++i)
      if (groups[i] == Groups::value_type{0, "TABLE"}) names.push_back(groups[i + 1].second);
    return names;
  }

  // A drawing with every kind of basic entity in model space, a layer and a linetype of its
  // own, and a block holding entities that model space inserts twice.
  struct Sample {
    KvSmartPtr<KvDbDatabase> db;
    KvDbObjectId block;
  };
  Sample sampleDrawing() {
    Sample s{newDrawing(), KvDbObjectId()};
    KvDbDatabase* db = s.db.get();
    {
      const auto lt = KvDbLinetypeTableRecord::createInstance();
      lt->putName(KvString(u"HIDDENX"));
      lt->putDescription(KvString(u"Hidden lines"));
      KvDbSymbolTable::cast(db->linetypeTableId().openOrThrow(KvDb::openForWriting).get())
          ->addRecord(lt.get());
      const auto layer = KvDbLayerTableRecord::createInstance();
      layer->putName(KvString(u"Walls"));
      KvDbSymbolTable::cast(db->layerTableId().openOrThrow(KvDb::openForWriting).get())
          ->addRecord(layer.get());
    }
    const KvDbObjectId walls = KvDbSymbolTable::cast(db->layerTableId().openOrThrow().get())
                                   ->fetchRecordId(KvString(u"Walls"));
    {
      const auto record = KvDbBlockTableRecord::createInstance();
      record->putName(KvString(u"DOOR"));
      record->putOrigin(KvGePoint3d(1, 2, 0));
      s.block = KvDbSymbolTable::cast(db->blockTableId().openOrThrow(KvDb::openForWriting).get())
                    ->addRecord(record.get());
      const auto line = KvDbLine::createInstance();
      line->putStartPoint(KvGePoint3d(0, 0, 0));
      line->putEndPoint(KvGePoint3d(0, 2.5, 0));
      record->addEntity(line.get());
      const auto arc = KvDbArc::createInstance();
      arc->putCenter(KvGePoint3d(0, 0, 0));
      arc->putRadius(2.5);
      arc->putStartAngle(0.0);
      arc->putEndAngle(1.5);
      record->addEntity(arc.get());
    }
    const KvSmartPtr<KvDbBlockTableRecord> model = KvDbBlockTableRecord::query(
        db->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    auto add = [&](KvDbEntity* e, int16_t color) {
      model->addEntity(e);
      e->putColorIndex(color);
      e->putLayerId(walls);
      e->putLinetypeByName(KvString(u"HIDDENX"));
    };
    {
      const auto e = KvDbLine::createInstance();
      e->putStartPoint(KvGePoint3d(1.25, -2.5, 3));
      e->putEndPoint(KvGePoint3d(4, 5.5, -6));
      e->putThickness(0.75);
      add(e.get(), 1);
    }
    {
      const auto e = KvDbCircle::createInstance();
      e->putCenter(KvGePoint3d(10, 20, 0));
      e->putRadius(7.5);
      add(e.get(), 2);
    }
    {
      const auto e = KvDbArc::createInstance();
      e->putCenter(KvGePoint3d(-3, 4, 0));
      e->putRadius(1.5);
      e->putStartAngle(0.25);
      e->putEndAngle(2.75);
      add(e.get(), 3);
    }
    {
      const auto e = KvDbPoint::createInstance();
      e->putPosition(KvGePoint3d(0.5, 0.25, 0.125));
      add(e.get(), 4);
    }
    {
      const auto e = KvDbEllipse::createInstance();
      e->putEllipse(KvGePoint3d(5, 5, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(4, 0, 0), 0.5, 0.0,
                    6.283185307179586);
      add(e.get(), 5);
    }
    {
      const auto e = KvDbSolid::createInstance();
      e->putPointAt(0, KvGePoint3d(0, 0, 0));
      e->putPointAt(1, KvGePoint3d(1, 0, 0));
      e->putPointAt(2, KvGePoint3d(0, 1, 0));
      e->putPointAt(3, KvGePoint3d(1, 1, 0));
      add(e.get(), 6);
    }
    {
      const auto e = KvDbFace::createInstance();
      e->setVertexAt(0, KvGePoint3d(0, 0, 1));
      e->setVertexAt(1, KvGePoint3d(2, 0, 1));
      e->setVertexAt(2, KvGePoint3d(2, 2, 1));
      e->setVertexAt(3, KvGePoint3d(0, 2, 1));
      add(e.get(), 7);
    }
    {
      const auto e = KvDbBlockReference::createInstance();
      model->addEntity(e.get());
      e->putBlockRecordId(s.block);
      e->putPosition(KvGePoint3d(30, 40, 0));
      e->putRotation(0.5);
    }
    {
      const auto e = KvDbMInsertBlock::createInstance();
      model->addEntity(e.get());
      e->putBlockRecordId(s.block);
      e->putPosition(KvGePoint3d(-30, 40, 0));
      e->putColumnCount(3);
      e->putRowCount(2);
      e->putColumnSpacing(5);
      e->putRowSpacing(6);
    }
    return s;
  }

  // Each entity of a block as its DXF record (ASCII, the version), with the groups that carry
  // handles left out: the handles of a file read back need not be those written.
  std::vector<Groups> entityRecords(KvDbDatabase* db, KvDbObjectId block,
                                    KvDb::DwgVersion version) {
    const KvSmartPtr<KvDbBlockTableRecord> record =
        KvDbBlockTableRecord::query(block.openOrThrow().get());
    std::vector<Groups> records;
    db->databaseImpl()->fileVersion_ = version;
    const KvSmartPtr<KvDbDxfWriter> writer = KvDbDxfWriter::createInstance();
    writer->attachDatabase(db, nullptr);
    writer->setVersion(version, 0);
    for (KvDbObjectId id = record->nextEntityId(KvDbObjectId()); !id.isNull();
         id = record->nextEntityId(id)) {
      const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
      writer->setStream(stream.get());
      const KvSmartPtr<KvDbDxfFiler> filer = newFiler(false);
      filer->setController(writer.get());
      id.openOrThrow()->writeDxf(*filer);
      filer->writeTagString(0, KvString(u"EOF"));
      Groups groups;
      for (const auto& g : groupsOf(bytesOf(*stream)))
        if (g.first != 5 && g.first != 330 && g.first != 360 && g.first != 105) groups.push_back(g);
      // Entities the version has no record for write nothing.
      if (groups.size() > 1) records.push_back(groups);
    }
    return records;
  }
};

struct FileLayout {
  KvDb::DwgVersion version;
  std::vector<std::string> sections;
  std::vector<std::string> tables;
  bool spaceBlocks;
};

TEST_F(DxfDrawingFile, SectionsAndTablesFollowTheVersion) {
  const std::vector<std::string> all = {"VPORT", "LTYPE", "LAYER",    "STYLE",       "VIEW",
                                        "UCS",   "APPID", "DIMSTYLE", "BLOCK_RECORD"};
  const std::vector<std::string> r12 = {"VPORT", "LTYPE", "LAYER", "STYLE",
                                        "VIEW",  "UCS",   "APPID", "DIMSTYLE"};
  const std::vector<std::string> r10 = {"VPORT", "LTYPE", "LAYER", "STYLE", "VIEW", "UCS"};
  const std::vector<std::string> r9 = {"LTYPE", "LAYER", "STYLE", "VIEW"};
  const std::vector<std::string> old = {"HEADER", "TABLES", "BLOCKS", "ENTITIES"};
  const std::vector<std::string> full = {"HEADER", "CLASSES",  "TABLES",
                                         "BLOCKS", "ENTITIES", "OBJECTS"};
  const FileLayout layouts[] = {
      {KvDb::kDwgAC1004, old, r9, false},  {KvDb::kDwgAC1006, old, r10, false},
      {KvDb::kDwgAC1009, old, r12, true},  {KvDb::kDwgAC1012, full, all, true},
      {KvDb::kDwgAC1015, full, all, true}, {KvDb::kDwgAC1024, full, all, true},
      {KvDb::kDwgAC1032, full, all, true},
  };
  for (const FileLayout& expected : layouts) {
    SCOPED_TRACE(int(expected.version));
    const KvSmartPtr<KvDbDatabase> db = newDrawing();
    const Groups groups = groupsOf(save(db.get(), expected.version, false));
    std::vector<std::string> names;
    for (const auto& s : layoutOf(groups))
      names.push_back(s.first);
    EXPECT_EQ(names, expected.sections);
    EXPECT_EQ(tableNames(groups), expected.tables);
    EXPECT_EQ(groups.back(), (Groups::value_type{0, "EOF"}));
    // The space blocks appear as BLOCK/ENDBLK pairs from Release 12 on, never in older files.
    int spaces = 0;
    bool inBlocks = false;
    for (size_t i = 0; i + 1 < groups.size(); ++i) {
      if (groups[i] == Groups::value_type{2, "BLOCKS"}) inBlocks = true;
      if (groups[i] == Groups::value_type{0, "ENDSEC"}) inBlocks = false;
      if (!inBlocks || groups[i] != Groups::value_type{0, "BLOCK"}) continue;
      for (size_t j = i + 1; j < groups.size() && groups[j].first != 0; ++j) {
        if (groups[j].first != 2) continue;
        std::string name = groups[j].second;
        for (char& c : name)
          c = char(toupper(c));
        if (name == "*MODEL_SPACE" || name == "*PAPER_SPACE" || name == "$MODEL_SPACE" ||
            name == "$PAPER_SPACE")
          ++spaces;
        break;
      }
    }
    EXPECT_EQ(spaces, expected.spaceBlocks ? 2 : 0);
  }
}

TEST_F(DxfDrawingFile, OldFilesLeaveThePaperSpaceEntitiesOut) {
  const KvSmartPtr<KvDbDatabase> db = newDrawing();
  {
    const KvSmartPtr<KvDbBlockTableRecord> paper = KvDbBlockTableRecord::query(
        db->paperSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    const auto point = KvDbPoint::createInstance();
    paper->addEntity(point.get());
  }
  for (const auto& [version, written] :
       {std::pair{KvDb::kDwgAC1006, false}, std::pair{KvDb::kDwgAC1009, true},
        std::pair{KvDb::kDwgAC1015, true}}) {
    SCOPED_TRACE(int(version));
    bool found = false;
    for (const auto& s : layoutOf(groupsOf(save(db.get(), version, false))))
      if (s.first == "ENTITIES") found = s.second == std::vector<std::string>{"POINT"};
    EXPECT_EQ(found, written);
  }
}

TEST_F(DxfDrawingFile, ObjectsStartWithTheNamedObjectsDictionaryAndHoldEachObjectOnce) {
  const KvSmartPtr<KvDbDatabase> db = newDrawing();
  for (bool binary : {false, true}) {
    const std::string text = save(db.get(), KvDb::kDwgAC1015, binary);
    ASSERT_FALSE(lastQueue.empty());
    EXPECT_EQ(lastQueue.front(), db->namedObjectsDictionaryId());
    std::map<KvDbStub*, int> seen;
    for (const KvDbObjectId& id : lastQueue)
      ++seen[id.stub()];
    for (const auto& [stub, count] : seen)
      EXPECT_EQ(count, 1);
    if (binary) continue;
    // Every handle in the file is written once, the first object of OBJECTS is the dictionary.
    const Groups groups = groupsOf(text);
    std::map<std::string, int> handles;
    for (size_t i = 1; i < groups.size(); ++i)
      if (groups[i].first == 5 && groups[i - 1].first == 0) ++handles[groups[i].second];
    for (const auto& [handle, count] : handles)
      EXPECT_EQ(count, 1) << handle;
    for (const auto& s : layoutOf(groups))
      if (s.first == "OBJECTS") {
        ASSERT_FALSE(s.second.empty());
        EXPECT_EQ(s.second.front(), "DICTIONARY");
      }
  }
}

class RecordingReactor : public KvRxEventReactor {
 public:
  void dxfOutBegin(KvDbDatabase*) override { calls.push_back("begin"); }
  void dxfOutEnd(KvDbDatabase*) override { calls.push_back("end"); }
  void dxfOutAbort(KvDbDatabase*) override { calls.push_back("abort"); }
  std::vector<std::string> calls;
};

// A stream that refuses every byte, as a full disk does: a failure of the file itself, which no
// leaving out of one object can get past.
class RefusingStream : public KvStreamBuf {
 public:
  uint64_t position() override { return 0; }
  uint64_t size() override { return 0; }
  void truncateHere() override {}
  uint64_t moveTo(int64_t, SeekOrigin) override { return 0; }
  void writeBytes(const void*, uint32_t) override { kvThrowError(eFileWriteError); }
};

TEST_F(DxfDrawingFile, AFailedWriteTellsTheReactorsItWasAborted) {
  const KvSmartPtr<KvDbDatabase> db = newDrawing();
  const KvSmartPtr<KvRxEvent> events = kvrxEventService();
  ASSERT_TRUE(events);
  const KvSmartPtr<RecordingReactor> reactor(new KvRxObjectImpl<RecordingReactor>(), kvAdopt);
  events->addReactor(reactor.get());
  db->databaseImpl()->fileVersion_ = KvDb::kDwgAC1015;
  KvStaticRxObject<RefusingStream> stream;
  const KvSmartPtr<KvDbDxfWriter> writer = KvDbDxfWriter::createInstance();
  writer->setStream(&stream);
  writer->setFiler(newFiler(false).get());
  EXPECT_EQ(errorRaisedBy([&] { writer->writeFile(db.get()); }), eFileWriteError);
  EXPECT_EQ(reactor->calls, (std::vector<std::string>{"begin", "abort"}));
  events->removeReactor(reactor.get());
}

// A block record that cannot be written (its name was lost, as a damaged file leaves it) is one
// object's failure: the record and its block are left out and named, and the rest is written.
TEST_F(DxfDrawingFile, ABlockRecordThatCannotBeWrittenIsLeftOutWithItsBlock) {
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "ascii");
    const KvSmartPtr<KvDbDatabase> db = newDrawing();
    KvDbObjectId broken;
    for (const char16_t* name : {u"BROKEN", u"KEPT"}) {
      const auto table =
          KvDbSymbolTable::cast(db->blockTableId().openOrThrow(KvDb::openForWriting).get());
      const auto record = KvDbBlockTableRecord::createInstance();
      record->putName(KvString(name));
      const KvDbObjectId id = table->addRecord(record.get());
      if (name[0] != u'B') continue;
      broken = id;
      KvRecordingDwgFiler filer(KvDb::kFileFiler, KvDb::kDwgAC1032, db.get());
      record->writeDwgFields(filer);
      const auto text = std::find(filer.values.begin(), filer.values.end(),
                                  KvRecordingDwgFiler::Value(KvString(name)));
      ASSERT_NE(text, filer.values.end());
      *text = KvString();
      filer.position = 0;
      record->readDwgFields(filer);
      ASSERT_TRUE(record->fetchName().isEmpty());
    }
    const std::string handle = broken.handle().toHexText().toAnsi();
    host.warnings.clear();
    const std::string bytes = save(db.get(), KvDb::kDwgAC1015, binary);
    std::vector<std::string> leftOut;
    for (const std::string& w : host.warnings)
      if (w.find("left out") != std::string::npos) leftOut.push_back(w);
    ASSERT_EQ(leftOut.size(), 1u) << ::testing::PrintToString(host.warnings);
    EXPECT_EQ(
        leftOut[0].rfind("left out: BLOCK_RECORD " + handle + ": it could not be written: ", 0), 0u)
        << leftOut[0];
    // Neither the record nor its block begin is in the file.
    const KvDbObjectId begin =
        KvSmartPtr<KvDbBlockTableRecord>::queryFrom(broken.openOrThrow().get())->blockBeginId();
    ASSERT_FALSE(begin.isNull());
    if (!binary) {
      for (const KvDbObjectId& id : {broken, begin}) {
        const std::string group =
            "\n  5\r\n" + std::string(id.handle().toHexText().toAnsi()) + "\r\n";
        EXPECT_EQ(bytes.find(group), std::string::npos) << group;
      }
    }
    const KvSmartPtr<KvDbDatabase> back = load(bytes, KvDb::kDwgAC1015, binary);
    EXPECT_TRUE(back->getObjectIdByHandle(broken.handle()).isNull());
    EXPECT_TRUE(back->getObjectIdByHandle(begin.handle()).isNull());
    // The other blocks are those of the drawing, without the one left out.
    const auto namesOf = [](KvDbDatabase* drawing) {
      std::vector<std::string> names;
      const auto blocks = KvDbSymbolTable::cast(drawing->blockTableId().openOrThrow().get());
      for (KvSmartPtr<KvDbSymbolTableIterator> it = blocks->newIterator(); !it->done(); it->step())
        names.push_back(it->openRecord()->fetchName().toAnsi());
      return names;
    };
    std::vector<std::string> expected = namesOf(db.get());
    ASSERT_EQ(std::count(expected.begin(), expected.end(), ""), 1);
    expected.erase(std::find(expected.begin(), expected.end(), ""));
    EXPECT_EQ(namesOf(back.get()), expected);
    EXPECT_NE(std::find(expected.begin(), expected.end(), "KEPT"), expected.end());
  }
}

TEST_F(DxfDrawingFile, WholeDrawingsComeBackFromEveryVersionAndEncoding) {
  const Sample sample = sampleDrawing();
  for (const KvDb::DwgVersion version : kVersions) {
    for (const bool binary : {false, true}) {
      SCOPED_TRACE(std::to_string(int(version)) + (binary ? " binary" : " ascii"));
      const std::string file = save(sample.db.get(), version, binary);
      const KvSmartPtr<KvDbDatabase> back = load(file, version, binary);
      EXPECT_TRUE(host.warnings.empty()) << host.warnings.front();
      host.warnings.clear();
      // Tables: the records made for the drawing are there.
      const auto layers = KvDbSymbolTable::cast(back->layerTableId().openOrThrow().get());
      EXPECT_FALSE(layers->fetchRecordId(KvString(u"Walls")).isNull());
      const auto linetypes = KvDbSymbolTable::cast(back->linetypeTableId().openOrThrow().get());
      const KvDbObjectId hidden = linetypes->fetchRecordId(KvString(u"HIDDENX"));
      ASSERT_FALSE(hidden.isNull());
      EXPECT_EQ(std::string(KvDbLinetypeTableRecord::query(hidden.openOrThrow().get())
                                ->fetchDescription()
                                .toAnsi()),
                "Hidden lines");
      const auto blocks = KvDbSymbolTable::cast(back->blockTableId().openOrThrow().get());
      const KvDbObjectId door = blocks->fetchRecordId(KvString(u"DOOR"));
      ASSERT_FALSE(door.isNull());
      const auto doorRecord = KvDbBlockTableRecord::query(door.openOrThrow().get());
      EXPECT_EQ(doorRecord->fetchOrigin(), KvGePoint3d(1, 2, 0));
      // Entities, field by field as their records show them, in model space and in the block.
      EXPECT_EQ(entityRecords(back.get(), back->modelSpaceBlockId(), version),
                entityRecords(sample.db.get(), sample.db->modelSpaceBlockId(), version));
      EXPECT_EQ(entityRecords(back.get(), door, version),
                entityRecords(sample.db.get(), sample.block, version));
      // A few values read directly, so that a field both sides drop is seen too.
      const auto model = KvDbBlockTableRecord::query(back->modelSpaceBlockId().openOrThrow().get());
      std::vector<std::string> classes;
      for (KvDbObjectId id = model->nextEntityId(KvDbObjectId()); !id.isNull();
           id = model->nextEntityId(id))
        classes.push_back(id.openOrThrow()->dynamicClass()->className().toAnsi());
      // Release 12 has no ellipses.
      std::vector<std::string> expected = {"AcDbLine",  "AcDbCircle",         "AcDbArc",
                                           "AcDbPoint", "AcDbEllipse",        "AcDbSolid",
                                           "AcDbFace",  "AcDbBlockReference", "AcDbMInsertBlock"};
      if (version <= KvDb::kDwgAC1009) expected.erase(expected.begin() + 4);
      EXPECT_EQ(classes, expected);
      const KvDbObjectId first = model->nextEntityId(KvDbObjectId());
      const auto line = KvDbLine::cast(first.openOrThrow().get());
      EXPECT_EQ(line->fetchEndPoint(), KvGePoint3d(4, 5.5, -6));
      EXPECT_EQ(line->fetchColorIndex(), 1);
      EXPECT_EQ(std::string(line->fetchLayerName().toAnsi()), "Walls");
      EXPECT_EQ(std::string(line->fetchLinetypeName().toAnsi()), "HIDDENX");
    }
  }
}

TEST_F(DxfDrawingFile, WrittenFilesReadBackWrittenAgainGiveTheSameGroups) {
  // The values that follow the clock (time in the drawing, time of the save) cannot be shared by
  // two saves.
  auto withoutClockValues = [](const std::string& text) {
    Groups groups = groupsOf(text);
    for (size_t i = 0; i + 1 < groups.size(); ++i)
      if (groups[i].first == 9 &&
          (groups[i].second == "$TDUPDATE" || groups[i].second == "$TDUUPDATE" ||
           groups[i].second == "$TDINDWG" || groups[i].second == "$TDUSRTIMER"))
        groups[i + 1].second = "(clock)";
    return groups;
  };
  const Sample sample = sampleDrawing();
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    const std::string first = save(sample.db.get(), version, false);
    const KvSmartPtr<KvDbDatabase> back = load(first, version, false);
    const Groups again = withoutClockValues(save(back.get(), version, false));
    const Groups before = withoutClockValues(first);
    const auto [a, b] = std::mismatch(again.begin(), again.end(), before.begin(), before.end());
    EXPECT_TRUE(a == again.end() && b == before.end())
        << "first difference after group " << (a - again.begin()) << ": "
        << (a == again.end() ? std::string("(end)") : std::to_string(a->first) + " " + a->second)
        << " written again, "
        << (b == before.end() ? std::string("(end)") : std::to_string(b->first) + " " + b->second)
        << " at first, after " << (a == again.begin() ? std::string() : std::prev(a)->second);
  }
}

// --- loader ------------------------------------------------------------------------------------

std::string dxf(std::initializer_list<std::pair<int, const char*>> groups) {
  std::string text;
  for (const auto& [code, value] : groups)
    text += std::to_string(code) + "\n" + value + "\n";
  return text;
}

// The recovery's one finding of a file that ends early comes first.
void expectShortFileFinding(const std::vector<std::string>& findings) {
  ASSERT_FALSE(findings.empty());
  EXPECT_EQ(findings[0], ".dwg file|File too short||");
  EXPECT_EQ(std::count(findings.begin(), findings.end(), std::string(".dwg file|File too short||")),
            1);
}

TEST_F(DxfDrawingFile, AFileThatEndsEarlyLoadsWhatItHadInRecoveryMode) {
  const Sample sample = sampleDrawing();
  std::string file = save(sample.db.get(), KvDb::kDwgAC1015, false);
  // Cut inside the ENTITIES section, inside its second entity.
  const size_t entities = file.find("ENTITIES");
  const size_t cut = file.find("\r\n  0\r\nCIRCLE\r\n", entities);
  ASSERT_NE(cut, std::string::npos);
  file.resize(cut + 14);
  KvCollectingAudit audit;
  audit.setFixErrors(true);
  const KvSmartPtr<KvDbDatabase> db = load(file, KvDb::kDwgAC1015, false, &audit);
  // The end of the file is one finding; the completion then reports what the file never got
  // to (its OBJECTS section).
  expectShortFileFinding(audit.findings);
  const auto model = KvDbBlockTableRecord::query(db->modelSpaceBlockId().openOrThrow().get());
  const KvDbObjectId first = model->nextEntityId(KvDbObjectId());
  ASSERT_FALSE(first.isNull());
  EXPECT_TRUE(KvDbLine::cast(first.openOrThrow().get()));
  EXPECT_TRUE(model->nextEntityId(first).isNull());
  EXPECT_FALSE(db->layerTableId().isNull());

  // Without audit information the load fails with the line in a warning.
  host.warnings.clear();
  const KvSmartPtr<KvDbDatabase> failed = emptyDatabase();
  EXPECT_EQ(errorRaisedBy([&] { loadInto(failed.get(), file, KvDb::kDwgAC1015, false); }),
            eEndOfFile);
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_EQ(host.warnings[0].rfind("Syntax error or premature end of file on line/offset ", 0), 0u)
      << host.warnings[0];
}

// The line of a text file on which the byte at the offset stands, counted from 1.
size_t lineAt(const std::string& file, size_t offset) {
  return size_t(std::count(file.begin(), file.begin() + ptrdiff_t(offset), '\n')) + 1;
}

TEST_F(DxfDrawingFile, AFailedLoadNamesTheLineOrByteTheGroupCodeTheSectionAndTheRecord) {
  const Sample sample = sampleDrawing();
  const std::string text = save(sample.db.get(), KvDb::kDwgAC1015, false);
  const std::string binary = save(sample.db.get(), KvDb::kDwgAC1015, true);
  // The handle of the first LINE record of ENTITIES, from its group 5.
  const size_t entities = text.find("ENTITIES");
  const size_t line = text.find("\r\n  0\r\nLINE\r\n  5\r\n", entities);
  ASSERT_NE(line, std::string::npos);
  const size_t handleAt = line + std::strlen("\r\n  0\r\nLINE\r\n  5\r\n");
  const std::string handle = text.substr(handleAt, text.find('\r', handleAt) - handleAt);
  struct Case {
    const char* what;
    bool binary;
    // Damages the file and gives the place the message must name.
    std::function<std::string(std::string&)> damage;
  };
  const Case cases[] = {
      {"a code line that holds no code inside a record", false,
       [&](std::string& f) {
         const size_t at = f.find("100\r\nAcDbLine\r\n", line);
         f.replace(at, 3, "lOO");
         return "Invalid group code \"lOO\" at line " + std::to_string(lineAt(f, at)) +
                " (in ENTITIES, LINE " + handle + ")";
       }},
      {"a code where a table must start", false,
       [&](std::string& f) {
         const size_t at = f.find("\r\n  0\r\nTABLE\r\n", f.find("ENDTAB")) + 2;
         f.replace(at, 3, "1071");
         return "Invalid group code 1071 at line " + std::to_string(lineAt(f, at)) + " (in TABLES)";
       }},
      {"a code line that holds no code in the header", false,
       [&](std::string& f) {
         const size_t at = f.find("\r\n 10\r\n", f.find("$INSBASE")) + 2;
         f.replace(at, 3, "x10");
         return "Invalid group code \"x10\" at line " + std::to_string(lineAt(f, at)) +
                " (in HEADER)";
       }},
      {"a binary file cut inside the handle of a record", true,
       [&](std::string& f) {
         const size_t at =
             f.find(std::string("LINE\0\x05\0", 7), f.find("ENTITIES")) + std::strlen("LINE") + 1;
         f.resize(at + 3);
         return "at byte " + std::to_string(at) + ", group code 5 (in ENTITIES, LINE)";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = c.binary ? binary : text;
    const std::string place = c.damage(file);
    const KvSmartPtr<KvDbDatabase> db = emptyDatabase();
    std::string failure;
    try {
      loadInto(db.get(), file, KvDb::kDwgAC1015, c.binary);
    } catch (const KvError& e) {
      failure = e.fullText().toAnsi();
    }
    EXPECT_NE(failure.find(place), std::string::npos) << failure << "\nwanted: " << place;
  }
}

TEST_F(DxfDrawingFile, AFileThatEndsBeforeItsBlockTableGetsTheSpacesInRecoveryMode) {
  const Sample sample = sampleDrawing();
  std::string file = save(sample.db.get(), KvDb::kDwgAC1015, false);
  // Cut inside the layer table, before the block records.
  const size_t cut = file.find("\r\n  0\r\nLAYER\r\n", file.find("TABLES"));
  ASSERT_NE(cut, std::string::npos);
  ASSERT_LT(cut, file.find("BLOCK_RECORD"));
  file.resize(cut + 14);
  KvCollectingAudit audit;
  audit.setFixErrors(true);
  const KvSmartPtr<KvDbDatabase> db = load(file, KvDb::kDwgAC1015, false, &audit);
  EXPECT_EQ(audit.findings[0], ".dwg file|File too short||");
  ASSERT_FALSE(db->blockTableId().isNull());
  for (const KvDbObjectId& space : {db->modelSpaceBlockId(), db->paperSpaceBlockId()})
    ASSERT_TRUE(KvDbBlockTableRecord::query(space.openOrThrow().get()));
  // What was recovered can be written.
  EXPECT_FALSE(save(db.get(), KvDb::kDwgAC1032, false).empty());
}

// A file cut inside its HEADER: in recovery mode the variables before the cut are the drawing's,
// the rest keep their defaults, the header's line is told and the short file is one finding;
// without audit information the load fails with the header's warning.
TEST_F(DxfDrawingFile, AFileCutInsideItsHeaderLoadsWithDefaultsInRecoveryMode) {
  Sample sample = sampleDrawing();
  auto& vars = sample.db->databaseImpl()->header_.vars;
  vars.LTSCALE = 2.5;
  vars.PDMODE = 3;
  for (const bool binary : {false, true}) {
    const std::string file = save(sample.db.get(), KvDb::kDwgAC1015, binary);
    // Binary files of this version give each group code two bytes and end texts with a zero.
    const size_t codeSize = binary ? 2 : 0;
    const size_t lineEnd = binary ? 1 : 2;
    const size_t clayer = file.find("$CLAYER");
    ASSERT_LT(file.find("$LTSCALE"), clayer);
    ASSERT_LT(clayer, file.find("$PDMODE"));
    const size_t clayerItem = binary ? clayer - codeSize : file.rfind('\n', clayer - 2) + 1;
    const size_t clayerValue = clayer + std::strlen("$CLAYER") + lineEnd;
    const struct {
      const char* where;
      size_t length;
      KvDb::DwgVersion version;
    } cuts[] = {
        {"right after the section name", file.find("HEADER") + 6 + lineEnd, KvDb::kDwgAC1009},
        {"inside the version", file.find("AC1015") + 3, KvDb::kDwgAC1009},
        {"between two variables", clayerItem, KvDb::kDwgAC1015},
        {"after a variable's name", clayerValue, KvDb::kDwgAC1015},
        {"inside a value's group code", clayerValue + 1, KvDb::kDwgAC1015},
    };
    for (const auto& cut : cuts) {
      SCOPED_TRACE(std::string(cut.where) + (binary ? " binary" : " ascii"));
      const std::string bytes = file.substr(0, cut.length);
      host.warnings.clear();
      KvCollectingAudit audit;
      audit.setFixErrors(true);
      const KvSmartPtr<KvDbDatabase> db = emptyDatabase();
      ASSERT_EQ(errorRaisedBy([&] { loadInto(db.get(), bytes, KvDb::kDwgAC1015, binary, &audit); }),
                eOk);
      expectShortFileFinding(audit.findings);
      ASSERT_EQ(host.warnings.size(), 1u);
      EXPECT_EQ(host.warnings[0].rfind("Error in drawing header on line/offset ", 0), 0u)
          << host.warnings[0];
      const KvDbDatabaseImpl* impl = db->databaseImpl();
      EXPECT_EQ(impl->fileVersion_, cut.version);
      const bool versionRead = cut.version == KvDb::kDwgAC1015;
      EXPECT_EQ(impl->header_.vars.LTSCALE, versionRead ? 2.5 : 1.0);
      EXPECT_EQ(impl->header_.vars.PDMODE, 0);
      // The drawing has its spaces and tables, and it writes.
      for (const KvDbObjectId& space : {db->modelSpaceBlockId(), db->paperSpaceBlockId()})
        ASSERT_TRUE(KvDbBlockTableRecord::query(space.openOrThrow().get()));
      EXPECT_FALSE(db->layerTableId().isNull());
      EXPECT_FALSE(save(db.get(), KvDb::kDwgAC1032, false).empty());

      host.warnings.clear();
      const KvSmartPtr<KvDbDatabase> failed = emptyDatabase();
      EXPECT_NE(errorRaisedBy([&] { loadInto(failed.get(), bytes, KvDb::kDwgAC1015, binary); }),
                eOk);
      ASSERT_EQ(host.warnings.size(), 1u);
      EXPECT_EQ(host.warnings[0].rfind("Error in drawing header on line/offset ", 0), 0u)
          << host.warnings[0];
    }
  }
}

// A TABLE group of a name no symbol table has is passed over up to its ENDTAB and the load goes
// on; the records it held are named to the host, and a recovery has its finding too. The load
// puts a HEADER section of ten lines before the file.
TEST_F(DxfDrawingFile, UnknownTablesArePassedOverAndTheirRecordsNamed) {
  const struct {
    std::string records;
    const char* warning;
  } cases[] = {
      {dxf({{0, "FOO"}, {2, "x"}}),
       "DXF table FOOBAR at line 17 is no symbol table: left out with its 1 record"},
      {dxf({{0, "FOO"}, {2, "x"}, {0, "BAR"}, {0, "FOO"}}),
       "DXF table FOOBAR at line 17 is no symbol table: left out with its 3 records"},
      {"", "DXF table FOOBAR at line 17 is no symbol table: left out"},
  };
  for (const auto& c : cases) {
    const std::string file =
        dxf({{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "FOOBAR"}, {5, "99"}, {70, "1"}}) +
        c.records +
        dxf({{0, "ENDTAB"},
             {0, "ENDSEC"},
             {0, "SECTION"},
             {2, "ENTITIES"},
             {0, "ENDSEC"},
             {0, "EOF"}});
    for (const bool withAudit : {false, true}) {
      SCOPED_TRACE(std::string(c.warning) + (withAudit ? " recovering" : ""));
      host.warnings.clear();
      KvCollectingAudit audit;
      audit.setFixErrors(true);
      const KvSmartPtr<KvDbDatabase> db =
          load(file, KvDb::kDwgAC1015, false, withAudit ? &audit : nullptr);
      EXPECT_FALSE(db->layerTableId().isNull());
      EXPECT_EQ(std::count(host.warnings.begin(), host.warnings.end(), c.warning), 1)
          << testing::PrintToString(host.warnings);
      if (withAudit) {
        ASSERT_FALSE(audit.findings.empty());
        EXPECT_EQ(audit.findings[0], "Database|Unknown Symbol Table FOOBAR|Invalid|Ignored");
      }
    }
  }
}

// A preview travels in its THUMBNAILIMAGE section whichever section loop reads the file: that of
// a file without HEADER (read as Release 12) as well as that of a newer one.
TEST_F(DxfDrawingFile, ThePreviewSectionIsReadByEverySectionLoop) {
  const struct {
    KvDb::DwgVersion version;
    const char* count;  // group 90
    const char* image;  // the 310 group's bytes as hex text
    std::string bytes;
  } cases[] = {
      {KvDb::kDwgAC1009, "3", "0102FF", std::string("\x01\x02\xFF", 3)},
      {KvDb::kDwgAC1015, "3", "0102FF", std::string("\x01\x02\xFF", 3)},
      {KvDb::kDwgAC1009, "9", "89504E470D0A1A0A00", std::string("\x89PNG\r\n\x1A\n\0", 9)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(kvdbDwgVersionString(c.version)) + " " + c.image);
    const std::string file = dxf({{0, "SECTION"},
                                  {2, "ENTITIES"},
                                  {0, "ENDSEC"},
                                  {0, "SECTION"},
                                  {2, "THUMBNAILIMAGE"},
                                  {90, c.count},
                                  {310, c.image},
                                  {0, "ENDSEC"},
                                  {0, "EOF"}});
    const KvSmartPtr<KvDbDatabase> db = load(file, c.version, false);
    const KvDbPreviewImage& preview = kvdbPreviewImage(db.get());
    const bool png = c.bytes.size() > 8;
    const KvArray<uint8_t>& kept = png ? preview.png : preview.bitmap;
    EXPECT_EQ(std::string(kept.begin(), kept.end()), c.bytes);
    EXPECT_TRUE((png ? preview.bitmap : preview.png).isEmpty());
  }
}

struct StrayGroup {
  int code;
  KvResult expected;
};

TEST_F(DxfDrawingFile, StrayGroupsBetweenEntitiesAreSkippedOnlyWhenHarmless) {
  const StrayGroup cases[] = {{8, eOk}, {62, eOk}, {410, eOk}, {40, eInvalidGroupCode}};
  for (const StrayGroup& c : cases) {
    SCOPED_TRACE(c.code);
    const std::string code = std::to_string(c.code);
    // Before the first entity the stray group stands alone; later ones belong to an entity.
    const std::string file = dxf({{0, "SECTION"}, {2, "ENTITIES"}}) + code + "\n7\n" +
                             dxf({{0, "POINT"},
                                  {5, "A0"},
                                  {100, "AcDbEntity"},
                                  {8, "0"},
                                  {100, "AcDbPoint"},
                                  {10, "1"},
                                  {20, "2"},
                                  {30, "3"},
                                  {0, "POINT"},
                                  {5, "A1"},
                                  {100, "AcDbEntity"},
                                  {8, "0"},
                                  {100, "AcDbPoint"},
                                  {10, "4"},
                                  {20, "5"},
                                  {30, "6"},
                                  {0, "ENDSEC"},
                                  {0, "EOF"}});
    const KvSmartPtr<KvDbDatabase> db = emptyDatabase();
    EXPECT_EQ(errorRaisedBy([&] { loadInto(db.get(), file, KvDb::kDwgAC1015, false); }),
              c.expected);
    if (c.expected != eOk) continue;
    const auto model = KvDbBlockTableRecord::query(db->modelSpaceBlockId().openOrThrow().get());
    int count = 0;
    for (KvDbObjectId id = model->nextEntityId(KvDbObjectId()); !id.isNull();
         id = model->nextEntityId(id))
      ++count;
    EXPECT_EQ(count, 2);
  }
}

// The section's end is told in any letter case; a record name of its length (CIRCLE) or nearly
// its spelling is no end, and the load then fails on the names that follow.
TEST_F(DxfDrawingFile, TheEntitiesSectionEndsAtItsNameInAnyLetterCase) {
  const struct {
    const char* end;
    bool ends;
  } cases[] = {{"ENDSEC", true},  {"endsec", true}, {"EndSec", true},  {"eNDSEc", true},
               {"ENDSEQ", false}, {"ENDSE", false}, {"ENDSECT", false}, {"END_EC", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.end);
    const std::string file =
        dxf({{0, "SECTION"}, {2, "ENTITIES"}, {0, "CIRCLE"}, {5, "A0"}, {100, "AcDbEntity"},
             {8, "0"}, {100, "AcDbCircle"}, {10, "1"}, {20, "2"}, {30, "0"}, {40, "3"},
             {0, c.end}, {0, "EOF"}});
    const KvSmartPtr<KvDbDatabase> db = emptyDatabase();
    const KvResult result =
        errorRaisedBy([&] { loadInto(db.get(), file, KvDb::kDwgAC1015, false); });
    if (!c.ends) {
      EXPECT_NE(result, eOk);
      continue;
    }
    ASSERT_EQ(result, eOk);
    const auto model = KvDbBlockTableRecord::query(db->modelSpaceBlockId().openOrThrow().get());
    const KvDbObjectId first = model->nextEntityId(KvDbObjectId());
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(KvDbCircle::cast(first.openOrThrow().get()));
    EXPECT_TRUE(model->nextEntityId(first).isNull());
  }
}

TEST_F(DxfDrawingFile, MissingSpacesAreCreatedWithTheNamesOfTheVersion) {
  const std::string file = dxf({{0, "SECTION"},
                                {2, "ENTITIES"},
                                {0, "POINT"},
                                {10, "1"},
                                {20, "2"},
                                {30, "3"},
                                {0, "ENDSEC"},
                                {0, "EOF"}});
  for (const auto& [version, model, paper] :
       {std::tuple{KvDb::kDwgAC1015, "*Model_Space", "*Paper_Space"},
        std::tuple{KvDb::kDwgAC1009, "$MODEL_SPACE", "$PAPER_SPACE"}}) {
    SCOPED_TRACE(int(version));
    const KvSmartPtr<KvDbDatabase> db = emptyDatabase();
    // The spaces are made by the ENTITIES reader in a database that has none.
    db->databaseImpl()->fileVersion_ = version;
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(file.data(), uint32_t(file.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->setFiler(newFiler(false).get());
    loader->attachDatabase(db.get(), nullptr);
    loader->setVersion(version, 0);
    loader->filer()->setController(loader.get());
    KvString name;
    ASSERT_TRUE(loader->nextSection(name));
    loader->readEntitiesSection();
    ASSERT_FALSE(db->modelSpaceBlockId().isNull());
    ASSERT_FALSE(db->paperSpaceBlockId().isNull());
    const auto ms = KvDbBlockTableRecord::query(db->modelSpaceBlockId().openOrThrow().get());
    const auto ps = KvDbBlockTableRecord::query(db->paperSpaceBlockId().openOrThrow().get());
    EXPECT_EQ(std::string(ms->recordImpl()->fetchName().toAnsi()), model);
    EXPECT_EQ(std::string(ps->recordImpl()->fetchName().toAnsi()), paper);
    EXPECT_FALSE(ms->nextEntityId(KvDbObjectId()).isNull());
  }
}

// A file without HEADER is read into the default contents; when it brings a named objects
// dictionary of its own, that one takes the standard dictionaries it lacks, those the records
// made so far refer to among them, instead of leaving them unowned and written nowhere.
TEST_F(DxfDrawingFile, AReleaseTwelveFileWithItsOwnNamedObjectsKeepsTheStandardDictionaries) {
  const std::string file = dxf({{0, "SECTION"}, {2, "ENTITIES"}, {0, "POINT"}, {8, "0"},
                                {10, "1"},      {20, "2"},       {30, "3"},   {0, "ENDSEC"},
                                {0, "SECTION"}, {2, "OBJECTS"},  {0, "DICTIONARY"},
                                {0, "ENDSEC"},  {0, "EOF"}});
  const KvSmartPtr<KvDbDatabase> db = load(file, KvDb::kDwgAC1009, false);
  const KvDbDictionaryPtr named =
      KvDbDictionary::cast(db->namedObjectsDictionaryId().openOrThrow().get());
  for (const char16_t* key : {u"ACAD_GROUP", u"ACAD_PLOTSTYLENAME", u"ACAD_MLINESTYLE"}) {
    SCOPED_TRACE(KvString(key).toAnsi());
    EXPECT_TRUE(named->hasKey(KvString(key)));
  }
  EXPECT_EQ(db->groupDictionaryId(false), named->idFor(KvString(u"ACAD_GROUP")));
  EXPECT_EQ(db->plotStyleNameDictionaryId(false), named->idFor(KvString(u"ACAD_PLOTSTYLENAME")));
  // Layer 0 names the plot style "Normal" of the dictionary that is written.
  const KvDbDictionaryPtr plotStyles =
      KvDbDictionary::cast(db->plotStyleNameDictionaryId(false).openOrThrow().get());
  const KvDbObjectId zeroId =
      KvSmartPtr<KvDbLayerTable>::queryFrom(db->layerTableId().openOrThrow(KvDb::openForWriting).get())
          ->layerZero();
  const auto zero = KvDbLayerTableRecord::cast(zeroId.openOrThrow().get());
  EXPECT_TRUE(plotStyles->hasId(zero->fetchPlotStyleNameId()));

  KvCollectingAudit audit;
  audit.setFixErrors(false);
  db->runAudit(&audit);
  EXPECT_EQ(audit.findings, std::vector<std::string>());
}

// A file need not have an ENTITIES section: the spaces of its block table are the drawing's all
// the same, and the drawing writes.
TEST_F(DxfDrawingFile, AFileWithoutAnEntitiesSectionKeepsTheSpacesOfItsBlockTable) {
  const Sample sample = sampleDrawing();
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    std::string file = save(sample.db.get(), version, false);
    const size_t begin = file.rfind("  0\r\nSECTION\r\n", file.find("\r\nENTITIES\r\n"));
    const size_t end = file.find("ENDSEC\r\n", begin);
    ASSERT_NE(end, std::string::npos);
    file.erase(begin, end + 8 - begin);
    const KvSmartPtr<KvDbDatabase> db = load(file, version, false);
    ASSERT_EQ(db->modelSpaceBlockId().handle(), sample.db->modelSpaceBlockId().handle());
    ASSERT_EQ(db->paperSpaceBlockId().handle(), sample.db->paperSpaceBlockId().handle());
    const auto model = KvDbBlockTableRecord::query(db->modelSpaceBlockId().openOrThrow().get());
    EXPECT_TRUE(model->nextEntityId(KvDbObjectId()).isNull());
    EXPECT_EQ(errorRaisedBy([&] { save(db.get(), KvDb::kDwgAC1032, false); }), eOk);
  }
}

// Records that lie in no section a loader reads: after a record that is no section's start (a
// flipped bit makes "SECTION" "WECTION"), or in a section of a name no loader knows. A load
// leaves them out in one read, saying where and how many, and reads the rest of the file; a
// recovery does the same and has its finding too.
TEST_F(DxfDrawingFile, RecordsOutsideTheSectionsReadAreNamedAndLeftOutInOneRead) {
  const Sample sample = sampleDrawing();
  const std::string saved = save(sample.db.get(), KvDb::kDwgAC1015, false);
  const size_t entities = saved.find("\r\nENTITIES\r\n");
  ASSERT_NE(entities, std::string::npos);
  const size_t start = saved.rfind("SECTION\r\n", entities);
  const struct {
    const char* what;
    size_t at;
    const char* from;
    const char* to;
    const char* finding;  // with the line of the value changed
    const char* warning;  // the same
  } cases[] = {
      {"a record between sections", start, "SECTION", "WECTION",
       "WECTION|line %d|Outside any section|Left out with the 9 records after it",
       "DXF record WECTION on line %d lies outside any section: Left out with the 9 records "
       "after it"},
      {"a section of no known name", entities + 2, "ENTITIES", "ENTITIEZ",
       "ENTITIEZ|line %d|Not readable|Left out with its 9 records",
       "DXF section ENTITIEZ on line %d cannot be read yet: Left out with its 9 records"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = saved;
    ASSERT_EQ(file.compare(c.at, std::strlen(c.from), c.from), 0);
    file.replace(c.at, std::strlen(c.from), c.to);
    const int line = int(std::count(file.begin(), file.begin() + c.at, '\n')) + 1;
    char warning[160];
    std::snprintf(warning, sizeof warning, c.warning, line);
    host.warnings.clear();
    {
      const KvSmartPtr<KvDbDatabase> read = emptyDatabase();
      EXPECT_EQ(errorRaisedBy([&] { loadInto(read.get(), file, KvDb::kDwgAC1015, false); }), eOk);
      EXPECT_EQ(host.warnings, std::vector<std::string>{warning});
      EXPECT_EQ(read->modelSpaceBlockId().handle(), sample.db->modelSpaceBlockId().handle());
    }
    host.warnings.clear();
    KvCollectingAudit audit;
    audit.setFixErrors(true);
    const KvSmartPtr<KvDbDatabase> db = load(file, KvDb::kDwgAC1015, false, &audit);
    char expected[160];
    std::snprintf(expected, sizeof expected, c.finding, line);
    EXPECT_NE(std::find(audit.findings.begin(), audit.findings.end(), expected),
              audit.findings.end())
        << expected << "\n"
        << ::testing::PrintToString(audit.findings);
    EXPECT_NE(std::find(host.warnings.begin(), host.warnings.end(), warning), host.warnings.end())
        << warning << "\n" << ::testing::PrintToString(host.warnings);
    // What follows is read: the objects, and the spaces of the block table.
    EXPECT_EQ(db->namedObjectsDictionaryId().handle(),
              sample.db->namedObjectsDictionaryId().handle());
    EXPECT_EQ(db->modelSpaceBlockId().handle(), sample.db->modelSpaceBlockId().handle());
    EXPECT_EQ(errorRaisedBy([&] { save(db.get(), KvDb::kDwgAC1032, false); }), eOk);
  }
}

TEST_F(DxfDrawingFile, AnEntityOwnedByAnotherBlockLandsInModelSpace) {
  const Sample sample = sampleDrawing();
  std::string file = save(sample.db.get(), KvDb::kDwgAC1015, false);
  // The first entity of ENTITIES names the DOOR block's record as its owner.
  const std::string door = sample.block.handle().toHexText().toAnsi();
  const std::string model = sample.db->modelSpaceBlockId().handle().toHexText().toAnsi();
  const size_t entities = file.find("ENTITIES");
  const size_t owner = file.find("330\r\n" + model + "\r\n", entities);
  ASSERT_NE(owner, std::string::npos);
  file.replace(owner, 5 + model.size(), "330\r\n" + door);
  KvCollectingAudit audit;
  audit.setFixErrors(true);
  const KvSmartPtr<KvDbDatabase> db = load(file, KvDb::kDwgAC1015, false, &audit);
  const std::string modelBack = db->modelSpaceBlockId().handleText().toAnsi();
  bool found = false;
  for (const std::string& f : audit.findings)
    found =
        found || f == std::string("AcDbLine|Owner Id (") + door + ")|Invalid|Set to " + modelBack;
  EXPECT_TRUE(found) << (audit.findings.empty() ? "" : audit.findings[0]);
  const auto ms = KvDbBlockTableRecord::query(db->modelSpaceBlockId().openOrThrow().get());
  EXPECT_TRUE(KvDbLine::cast(ms->nextEntityId(KvDbObjectId()).openOrThrow().get()));
}

TEST_F(DxfDrawingFile, RecordsAndLayersOfNamesAlikeInLengthAndFirstLettersAreEachTheirOwn) {
  // Names read again and again are found by their bytes: ones of one length sharing all but
  // their last letter, or only their last, are still told apart.
  const KvSmartPtr<KvDbDatabase> db = newDrawing();
  const char16_t* layers[] = {u"LAYA1", u"LAYA2", u"XAYA1", u"L", u"M"};
  for (const char16_t* name : layers) {
    const auto layer = KvDbLayerTableRecord::createInstance();
    layer->putName(KvString(name));
    KvDbSymbolTable::cast(db->layerTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(layer.get());
  }
  std::vector<std::pair<std::string, std::string>> expected;
  {
    const KvSmartPtr<KvDbBlockTableRecord> model = KvDbBlockTableRecord::query(
        db->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    for (int i = 0; i < 30; ++i) {
      KvSmartPtr<KvDbEntity> e;
      switch (i % 3) {
        case 0: e = KvDbLine::createInstance(); break;
        case 1: e = KvDbCircle::createInstance(); break;
        default: e = KvDbPoint::createInstance(); break;
      }
      model->addEntity(e.get());
      const KvString layer(layers[(i * 7 / 3) % 5]);
      ASSERT_EQ(e->setLayerByName(layer), eOk);
      expected.emplace_back(e->dynamicClass()->className().toAnsi(), layer.toAnsi());
    }
  }
  const KvSmartPtr<KvDbDatabase> back = load(save(db.get(), KvDb::kDwgAC1015, false),
                                             KvDb::kDwgAC1015, false);
  std::vector<std::pair<std::string, std::string>> read;
  const auto ms = KvDbBlockTableRecord::query(back->modelSpaceBlockId().openOrThrow().get());
  for (KvDbObjectId id = ms->nextEntityId(KvDbObjectId()); !id.isNull();
       id = ms->nextEntityId(id)) {
    const auto e = KvDbEntity::cast(id.openOrThrow().get());
    read.emplace_back(e->dynamicClass()->className().toAnsi(), e->fetchLayerName().toAnsi());
  }
  EXPECT_EQ(read, expected);
}

TEST_F(DxfDrawingFile, ARepeatedHandleGetsANewOneInsteadOfOverwriting) {
  const std::string file =
      dxf({{0, "SECTION"}, {2, "ENTITIES"},    {0, "POINT"},        {5, "A0"}, {100, "AcDbEntity"},
           {8, "0"},       {100, "AcDbPoint"}, {10, "1"},           {20, "2"}, {30, "3"},
           {0, "LINE"},    {5, "A0"},          {100, "AcDbEntity"}, {8, "0"},  {100, "AcDbLine"},
           {10, "4"},      {20, "5"},          {30, "6"},           {11, "7"}, {21, "8"},
           {31, "9"},      {0, "ENDSEC"},      {0, "EOF"}});
  KvCollectingAudit audit;
  audit.setFixErrors(true);
  const KvSmartPtr<KvDbDatabase> db = load(file, KvDb::kDwgAC1015, false, &audit);
  const KvDbObjectId a0 = db->getObjectIdByHandle(KvDbHandle(0xA0));
  EXPECT_TRUE(KvDbPoint::cast(a0.openOrThrow().get()));
  const auto ms = KvDbBlockTableRecord::query(db->modelSpaceBlockId().openOrThrow().get());
  const KvDbObjectId second = ms->nextEntityId(a0);
  ASSERT_FALSE(second.isNull());
  EXPECT_NE(second, a0);
  EXPECT_TRUE(KvDbLine::cast(second.openOrThrow().get()));
  const std::string expected =
      std::string("LINE|(A0)|Invalid|Set to ") + second.handleText().toAnsi();
  EXPECT_NE(std::find(audit.findings.begin(), audit.findings.end(), expected), audit.findings.end())
      << expected << " among " << ::testing::PrintToString(audit.findings);
}

// The two highest handles would leave no handle for new objects: the record gets a new one, and
// new objects are numbered after it.
TEST_F(DxfDrawingFile, AHandleAtTheTopOfTheRangeGetsANewOne) {
  for (const char* top : {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFE"}) {
    SCOPED_TRACE(top);
    const std::string file = dxf({{0, "SECTION"},
                                  {2, "ENTITIES"},
                                  {0, "LINE"},
                                  {5, top},
                                  {100, "AcDbEntity"},
                                  {8, "0"},
                                  {100, "AcDbLine"},
                                  {10, "4"},
                                  {20, "5"},
                                  {30, "6"},
                                  {11, "7"},
                                  {21, "8"},
                                  {31, "9"},
                                  {0, "ENDSEC"},
                                  {0, "EOF"}});
    KvCollectingAudit audit;
    audit.setFixErrors(true);
    const KvSmartPtr<KvDbDatabase> db = load(file, KvDb::kDwgAC1015, false, &audit);
    const auto ms = KvDbBlockTableRecord::query(db->modelSpaceBlockId().openOrThrow().get());
    const KvDbObjectId line = ms->nextEntityId(KvDbObjectId());
    ASSERT_FALSE(line.isNull());
    EXPECT_TRUE(KvDbLine::cast(line.openOrThrow().get()));
    EXPECT_TRUE(line.handle().leavesRoomAbove());
    const std::string expected = std::string("LINE|(") + top + ")|Duplicate or invalid handle " +
                                 top + "|Set to " + line.handleText().toAnsi();
    EXPECT_NE(std::find(audit.findings.begin(), audit.findings.end(), expected),
              audit.findings.end())
        << expected << " among " << ::testing::PrintToString(audit.findings);
    const auto added = KvDbLine::createInstance();
    db->addObject(added.get());
    EXPECT_GT(added->objectHandle(), line.handle());
  }
}

// A layer naming as its plot style one of the two handles at the top of the range, which no
// object of a drawing can hold: the audit reports the reference and gives the layer the default
// plot style again, new objects still get handles above those read, and the file written again
// names the default.
TEST_F(DxfDrawingFile, APlotStyleAtTheTopOfTheRangeIsReportedAndCleared) {
  for (const uint64_t top : {~0ull, ~0ull - 1}) {
    const std::string hex = KvDbHandle(top).toHexText().toAnsi();
    SCOPED_TRACE(hex);
    std::string file;
    {
      const KvSmartPtr<KvDbDatabase> made = newDrawing();
      const KvDbObjectId zero = KvDbSymbolTable::cast(made->layerTableId().openOrThrow().get())
                                    ->fetchRecordId(KvString(u"0"));
      KvDbLayerTableRecord::query(zero.openOrThrow(KvDb::openForWriting).get())
          ->putPlotStyleNameId(made->getObjectIdByHandle(KvDbHandle(top), true));
      file = save(made.get(), KvDb::kDwgAC1015, false);
    }
    const Groups written = groupsOf(file);
    ASSERT_NE(std::find(written.begin(), written.end(), Groups::value_type{390, hex}),
              written.end());
    // The highest handle of a record; $HANDSEED, also a group 5, is the one above it.
    uint64_t highest = 0;
    for (size_t i = 1; i < written.size(); ++i) {
      const auto& [code, value] = written[i];
      if ((code == 5 || code == 105) && written[i - 1] != Groups::value_type{9, "$HANDSEED"})
        highest = std::max<uint64_t>(highest, std::stoull(value, nullptr, 16));
    }

    KvCollectingAudit audit;
    audit.setFixErrors(true);
    const KvSmartPtr<KvDbDatabase> db = load(file, KvDb::kDwgAC1015, false, &audit);
    db->runAudit(&audit);
    const KvDbObjectId zero = KvDbSymbolTable::cast(db->layerTableId().openOrThrow().get())
                                  ->fetchRecordId(KvString(u"0"));
    const std::string expected = std::string("AcDbLayerTableRecord") + zero.handleText().toAnsi() +
                                 "|PlotStyleName Id (" + hex + ")|Invalid|Set to Null";
    EXPECT_NE(std::find(audit.findings.begin(), audit.findings.end(), expected),
              audit.findings.end())
        << expected << " among " << ::testing::PrintToString(audit.findings);
    const auto styles = KvDbDictionaryWithDefault::cast(
        db->plotStyleNameDictionaryId(false).openOrThrow().get());
    ASSERT_TRUE(styles);
    ASSERT_FALSE(styles->defaultId().isNull());
    EXPECT_EQ(KvDbLayerTableRecord::query(zero.openOrThrow().get())->fetchPlotStyleNameId(),
              styles->defaultId());

    const auto added = KvDbLine::createInstance();
    const KvDbObjectId addedId = db->addObject(added.get());
    EXPECT_GT(added->objectHandle().value(), highest);
    EXPECT_TRUE(added->objectHandle().leavesRoomAbove());
    EXPECT_EQ(db->getObjectIdByHandle(added->objectHandle()), addedId);

    const Groups again = groupsOf(save(db.get(), KvDb::kDwgAC1015, false));
    const std::string normal = styles->defaultId().handle().toHexText().toAnsi();
    for (const auto& [code, value] : again) {
      EXPECT_NE(value, hex) << code;
      if (code == 390) EXPECT_EQ(value, normal);
    }
  }
}

struct AdapterCase {
  const char* name;
  KvDb::DwgVersion version;
  std::string record;
  const char* expected;  // class name, or the error text; null: dropped with a warning
};

TEST_F(DxfDrawingFile, AmbiguousRecordsBecomeTheirRealClass) {
  const AdapterCase cases[] = {
      {"R12 insert", KvDb::kDwgAC1009,
       dxf({{0, "INSERT"}, {8, "0"}, {2, "DOOR"}, {10, "1"}, {20, "2"}, {30, "0"}}),
       "AcDbBlockReference"},
      {"R12 grid insert", KvDb::kDwgAC1009,
       dxf({{0, "INSERT"},
            {8, "0"},
            {2, "DOOR"},
            {10, "1"},
            {20, "2"},
            {30, "0"},
            {70, "3"},
            {71, "2"}}),
       "AcDbMInsertBlock"},
      {"R2000 multiple insert", KvDb::kDwgAC1015,
       dxf({{0, "INSERT"},
            {5, "B0"},
            {100, "AcDbEntity"},
            {8, "0"},
            {100, "AcDbMInsertBlock"},
            {2, "DOOR"},
            {10, "1"},
            {20, "2"},
            {30, "0"},
            {70, "3"},
            {71, "2"}}),
       "AcDbMInsertBlock"},
      {"R2000 insert", KvDb::kDwgAC1015,
       dxf({{0, "INSERT"},
            {5, "B0"},
            {100, "AcDbEntity"},
            {8, "0"},
            {100, "AcDbBlockReference"},
            {2, "DOOR"},
            {10, "1"},
            {20, "2"},
            {30, "0"}}),
       "AcDbBlockReference"},
      {"R12 dimension", KvDb::kDwgAC1009, dxf({{0, "DIMENSION"}, {8, "0"}, {70, "38"}}),
       "AcDbOrdinateDimension"},
      {"R12 vertex", KvDb::kDwgAC1009, dxf({{0, "VERTEX"}, {8, "0"}, {70, "192"}}),
       "AcDbPolyFaceMeshVertex"},
      {"R2000 polyline", KvDb::kDwgAC1015,
       dxf({{0, "POLYLINE"},
            {5, "B0"},
            {100, "AcDbEntity"},
            {8, "0"},
            {100, "AcDb3dPolyline"},
            {70, "8"}}),
       "AcDb3dPolyline"},
      {"R2000 dimension type 7", KvDb::kDwgAC1015,
       dxf({{0, "DIMENSION"},
            {5, "B0"},
            {100, "AcDbEntity"},
            {8, "0"},
            {100, "AcDbDimension"},
            {70, "7"}}),
       nullptr},
  };
  for (const AdapterCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Sample sample = sampleDrawing();
    sample.db->databaseImpl()->fileVersion_ = c.version;
    const std::string file =
        dxf({{0, "SECTION"}, {2, "ENTITIES"}}) + c.record + dxf({{0, "ENDSEC"}, {0, "EOF"}});
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(file.data(), uint32_t(file.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->setFiler(newFiler(false).get());
    loader->attachDatabase(sample.db.get(), nullptr);
    loader->setVersion(c.version, 0);
    loader->filer()->setController(loader.get());
    KvString name;
    ASSERT_TRUE(loader->nextSection(name));
    std::string outcome;
    try {
      ASSERT_EQ(loader->filer()->nextGroupCode(), 0);
      loader->filer()->pushBackItem();
      host.warnings.clear();
      const KvSmartPtr<KvDbObject> object = loader->loadObject();
      if (object)
        outcome = object->dynamicClass()->className().toAnsi();
      else if (!host.warnings.empty())
        outcome = host.warnings[0];
    } catch (const KvError& e) {
      outcome = e.description().toAnsi();
    }
    if (c.expected)
      EXPECT_EQ(outcome, c.expected);
    else
      EXPECT_EQ(outcome.rfind("Object ", 0), 0u) << outcome;
  }
}

// Records of the adapters' names, mixed in one file: each becomes its own class (a multiple
// insert between plain ones, a 3D polyline's vertices, then a 2D one's), every block's record
// lists its inserts in file order, and no record stays open after the load.
TEST_F(DxfDrawingFile, MixedAmbiguousRecordsOfOneFileEachBecomeTheirRealClass) {
  const KvSmartPtr<KvDbDatabase> db = newDrawing();
  KvDbObjectId blockIds[2];
  for (int b = 0; b < 2; ++b) {
    const auto record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(b == 0 ? u"DOOR" : u"WINDOW"));
    blockIds[b] = KvDbSymbolTable::cast(db->blockTableId().openOrThrow(KvDb::openForWriting).get())
                      ->addRecord(record.get());
    const auto line = KvDbLine::createInstance();
    line->putEndPoint(KvGePoint3d(1, b + 1, 0));
    record->addEntity(line.get());
  }
  {
    const KvSmartPtr<KvDbBlockTableRecord> model = KvDbBlockTableRecord::query(
        db->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    // Multiple inserts where the look ahead could keep a plain insert's answer, and the other way.
    const bool multiple[] = {true, false, false, true, false};
    for (int i = 0; i < 5; ++i) {
      const KvSmartPtr<KvDbBlockReference> e =
          multiple[i] ? KvSmartPtr<KvDbBlockReference>(KvDbMInsertBlock::createInstance().get())
                      : KvDbBlockReference::createInstance();
      model->addEntity(e.get());
      e->putBlockRecordId(blockIds[i % 2]);
      e->putPosition(KvGePoint3d(i, 0, 0));
      if (multiple[i]) KvDbMInsertBlock::cast(e.get())->putColumnCount(2);
    }
    const auto p3 = KvDb3dPolyline::createInstance();
    model->addEntity(p3.get());
    for (int v = 0; v < 3; ++v) {
      const auto vertex = KvDb3dPolylineVertex::createInstance();
      vertex->putPosition(KvGePoint3d(v, v, v));
      p3->appendVertex(vertex.get());
    }
    const auto p2 = KvDb2dPolyline::createInstance();
    model->addEntity(p2.get());
    for (int v = 0; v < 2; ++v) {
      const auto vertex = KvDb2dVertex::createInstance();
      vertex->putPosition(KvGePoint3d(v, 2 * v, 0));
      p2->appendVertex(vertex.get());
    }
  }
  const auto classesOf = [](const KvDbObjectId& owner, bool vertices) {
    std::vector<std::string> classes;
    const KvSmartPtr<KvDbObject> o = owner.openOrThrow();
    const KvSmartPtr<KvDbBlockTableRecord> record = KvDbBlockTableRecord::query(o.get());
    for (KvDbObjectId id = record->nextEntityId(KvDbObjectId()); !id.isNull();
         id = record->nextEntityId(id)) {
      const KvSmartPtr<KvDbObject> e = id.openOrThrow();
      classes.push_back(e->dynamicClass()->className().toAnsi());
      if (!vertices) continue;
      KvSmartPtr<KvDbObjectIterator> it;
      if (const auto p = KvDb3dPolyline::query(e.get())) it = p->vertexIterator();
      if (const auto p = KvDb2dPolyline::query(e.get())) it = p->vertexIterator();
      for (; it && !it->done(); it->step())
        classes.push_back(it->objectId().openOrThrow()->dynamicClass()->className().toAnsi());
    }
    return classes;
  };
  const std::vector<std::string> expected = classesOf(db->modelSpaceBlockId(), true);
  ASSERT_EQ(expected.size(), 12u);
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
    for (const bool binary : {false, true}) {
      SCOPED_TRACE(std::to_string(int(version)) + (binary ? " binary" : " ascii"));
      const KvSmartPtr<KvDbDatabase> back = load(save(db.get(), version, binary), version, binary);
      EXPECT_TRUE(host.warnings.empty()) << host.warnings.front();
      host.warnings.clear();
      EXPECT_EQ(classesOf(back->modelSpaceBlockId(), true), expected);
      const auto table = KvDbSymbolTable::cast(back->blockTableId().openOrThrow().get());
      std::vector<KvDbObjectId> inserts;
      {
        const KvSmartPtr<KvDbObject> o = back->modelSpaceBlockId().openOrThrow();
        const KvSmartPtr<KvDbBlockTableRecord> model = KvDbBlockTableRecord::query(o.get());
        for (KvDbObjectId id = model->nextEntityId(KvDbObjectId()); inserts.size() < 5;
             id = model->nextEntityId(id))
          inserts.push_back(id);
      }
      for (int b = 0; b < 2; ++b) {
        const KvDbObjectId id = table->fetchRecordId(KvString(b == 0 ? u"DOOR" : u"WINDOW"));
        ASSERT_FALSE(id.isNull());
        EXPECT_EQ(KvDbObjectImpl::of(id.stub()->object())->currentOpenMode(), -1);
        KvArray<KvDbObjectId> references;
        KvDbBlockTableRecord::query(id.openOrThrow(KvDb::openForWriting).get())
            ->blockReferenceIds(references);
        std::vector<KvDbObjectId> listed(references.begin(), references.end());
        std::vector<KvDbObjectId> wanted;
        for (size_t i = size_t(b); i < inserts.size(); i += 2)
          wanted.push_back(inserts[i]);
        EXPECT_EQ(listed, wanted);
        EXPECT_EQ(classesOf(id, false), std::vector<std::string>{"AcDbLine"});
      }
    }
  }
}

// One load reads many INSERTs naming the same blocks and remembers what it found: after every
// change to the block table the block read must still be the one the table's own search gives.
TEST_F(DxfDrawingFile, BlocksFoundByNameFollowChangesToTheTableDuringOneLoad) {
  const KvSmartPtr<KvDbDatabase> db = newDrawing();
  auto addBlock = [&](const char16_t* name) {
    const auto record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(name));
    return KvDbSymbolTable::cast(db->blockTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(record.get());
  };
  const KvDbObjectId door = addBlock(u"DOOR");
  KvDbObjectId window;
  const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
  loader->attachDatabase(db.get(), nullptr);
  loader->setVersion(KvDb::kDwgAC1015, 0);
  auto tableSearch = [&](const char16_t* name) {
    return KvDbSymbolTable::cast(db->blockTableId().openOrThrow().get())
        ->fetchRecordId(KvString(name));
  };
  // 'D' the door, 'W' the window, '-' nothing.
  const struct {
    const char* change;
    const char16_t* name;
    char expected;
  } steps[] = {
      {"", u"DOOR", 'D'},
      {"", u"door", 'D'},
      {"rename", u"DOOR", '-'},
      {"", u"GONE", 'D'},
      {"rename back", u"DOOR", 'D'},
      {"add", u"WINDOW", 'W'},
      {"", u"DOOR", 'D'},
      {"", u"Window", 'W'},
      {"rename case", u"Door", 'D'},
      {"", u"DOOR", 'D'},
      {"erase", u"DOOR", '-'},
      {"", u"WINDOW", 'W'},
  };
  for (const auto& step : steps) {
    const std::string change = step.change;
    if (change == "rename" || change == "rename back")
      KvDbBlockTableRecord::query(door.openOrThrow(KvDb::openForWriting).get())
          ->putName(KvString(change == "rename" ? u"GONE" : u"DOOR"));
    if (change == "add") window = addBlock(u"WINDOW");
    if (change == "erase") {
      ASSERT_EQ(door.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
    }
    if (change == "rename case")
      KvDbBlockTableRecord::query(door.openOrThrow(KvDb::openForWriting).get())
          ->putName(KvString(u"Door"));
    for (int copy = 0; copy < 3; ++copy) {
      const auto insert = KvDbBlockReference::createInstance();
      KvDbBlockTableRecord::query(db->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
          ->addEntity(insert.get());
      const std::string file = dxf({{100, "AcDbEntity"}, {8, "0"}, {100, "AcDbBlockReference"}}) +
                               "2\n" + KvString(step.name).toAnsi() + "\n" +
                               dxf({{10, "0"}, {20, "0"}, {30, "0"}, {0, "EOF"}});
      const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
      stream->writeBytes(file.data(), uint32_t(file.size()));
      stream->moveTo(0, KvStreamBuf::kBegin);
      loader->setStream(stream.get());
      const KvSmartPtr<KvDbDxfFiler> filer = newFiler(false);
      filer->setController(loader.get());
      loader->setCurrentObjectId(insert->id());
      ASSERT_EQ(insert->readDxf(*filer), eOk);
      const std::string where = "after \"" + change + "\", reading " + KvString(step.name).toAnsi();
      const KvDbObjectId read = insert->blockRecordId();
      EXPECT_EQ(read, tableSearch(step.name)) << where;
      if (step.expected == 'D') EXPECT_EQ(read, door) << where;
      if (step.expected == 'W') EXPECT_EQ(read, window) << where;
      if (step.expected == '-') EXPECT_TRUE(read.isNull()) << where;
    }
  }
}

TEST_F(DxfDrawingFile, AFileWithoutHeaderIsARelease12FileWithTheDefaultContents) {
  // What the HEADER pre-scan leaves for a file without HEADER: version 16, no handle seed.
  const std::string file = dxf({{0, "SECTION"},
                                {2, "ENTITIES"},
                                {0, "LINE"},
                                {8, "0"},
                                {10, "1"},
                                {20, "2"},
                                {30, "0"},
                                {11, "3"},
                                {21, "4"},
                                {31, "0"},
                                {0, "ENDSEC"},
                                {0, "EOF"}});
  const KvSmartPtr<KvDbDatabase> db = load(file, KvDb::kDwgAC1009, false);
  EXPECT_EQ(db->fileVersion(), KvDb::kDwgAC1009);
  EXPECT_FALSE(db->layerTableId().isNull());
  EXPECT_FALSE(db->namedObjectsDictionaryId().isNull());
  const auto ms = KvDbBlockTableRecord::query(db->modelSpaceBlockId().openOrThrow().get());
  const auto line = KvDbLine::cast(ms->nextEntityId(KvDbObjectId()).openOrThrow().get());
  ASSERT_TRUE(line);
  EXPECT_EQ(line->fetchEndPoint(), KvGePoint3d(3, 4, 0));
}

TEST_F(DxfDrawingFile, ABlockWithoutEndKeepsNoEndAndTheNextBlockIsReadNormally) {
  const Sample sample = sampleDrawing();
  const std::string file = save(sample.db.get(), KvDb::kDwgAC1015, false);
  // The DOOR block loses its ENDBLK record.
  const size_t begin = file.find("AcDbBlockBegin\r\n  2\r\nDOOR");
  ASSERT_NE(begin, std::string::npos);
  const size_t end = file.find("  0\r\nENDBLK\r\n", begin);
  const size_t next = file.find("  0\r\n", end + 5);
  ASSERT_NE(next, std::string::npos);
  const std::string cut = file.substr(0, end) + file.substr(next);
  const KvSmartPtr<KvDbDatabase> db = load(cut, KvDb::kDwgAC1015, false);
  const auto blocks = KvDbSymbolTable::cast(db->blockTableId().openOrThrow().get());
  const auto door =
      KvDbBlockTableRecord::query(blocks->fetchRecordId(KvString(u"DOOR")).openOrThrow().get());
  EXPECT_FALSE(door->blockBeginId().isNull());
  EXPECT_TRUE(door->blockEndId().isNull());
  // Both of its entities are there.
  const KvDbObjectId first = door->nextEntityId(KvDbObjectId());
  ASSERT_FALSE(first.isNull());
  EXPECT_FALSE(door->nextEntityId(first).isNull());
}

TEST_F(DxfDrawingFile, Release12BlocksJoinTheRecordOfTheirNameUnderANewHandle) {
  const Sample sample = sampleDrawing();
  const std::string file = save(sample.db.get(), KvDb::kDwgAC1009, false);
  const KvSmartPtr<KvDbDatabase> db = load(file, KvDb::kDwgAC1009, false);
  const auto blocks = KvDbSymbolTable::cast(db->blockTableId().openOrThrow().get());
  const KvDbObjectId doorId = blocks->fetchRecordId(KvString(u"DOOR"));
  ASSERT_FALSE(doorId.isNull());
  const auto door = KvDbBlockTableRecord::query(doorId.openOrThrow().get());
  const KvDbObjectId begin = door->blockBeginId();
  ASSERT_FALSE(begin.isNull());
  EXPECT_EQ(begin.stub()->owner(), doorId);
  // Every object has a handle of its own.
  std::map<uint64_t, int> seen;
  for (KvDbObjectId id = door->nextEntityId(KvDbObjectId()); !id.isNull();
       id = door->nextEntityId(id))
    ++seen[id.handle().value()];
  ++seen[begin.handle().value()];
  ++seen[door->blockEndId().handle().value()];
  EXPECT_EQ(seen.size(), 4u);
}

}  // namespace

namespace {

// A record no class reads is dropped, named with its handle and line, and the load goes on in
// one read; a recovery drops it the same way and has its finding too.
TEST_F(DxfDrawingFile, RecordsNoClassReadsAreNamedAndLeftOutInOneRead) {
  const std::string file = dxf({{0, "SECTION"},
                                {2, "ENTITIES"},
                                {0, "NO_SUCH_ENTITY"},
                                {5, "A0"},
                                {8, "0"},
                                {10, "1"},
                                {0, "POINT"},
                                {5, "A1"},
                                {100, "AcDbEntity"},
                                {8, "0"},
                                {100, "AcDbPoint"},
                                {10, "1"},
                                {20, "2"},
                                {30, "3"},
                                {0, "ENDSEC"},
                                {0, "EOF"}});
  // The line within the file read, behind the 10 lines of the HEADER section the load puts first.
  const int line =
      int(std::count(file.begin(), file.begin() + file.find("NO_SUCH_ENTITY"), '\n')) + 1 + 10;
  char warning[120];
  std::snprintf(warning, sizeof warning,
                "DXF record NO_SUCH_ENTITY (A0) on line %d cannot be read yet: Left out", line);
  host.warnings.clear();
  {
    const KvSmartPtr<KvDbDatabase> read = emptyDatabase();
    EXPECT_EQ(errorRaisedBy([&] { loadInto(read.get(), file, KvDb::kDwgAC1015, false); }), eOk);
    EXPECT_EQ(host.warnings, std::vector<std::string>{warning});
    const KvDbObjectId dropped = read->getObjectIdByHandle(KvDbHandle(0xA0));
    EXPECT_TRUE(dropped.isNull() || !dropped.stub()->objectField());
    EXPECT_TRUE(KvDbPoint::cast(read->getObjectIdByHandle(KvDbHandle(0xA1)).openOrThrow().get()));
  }
  KvCollectingAudit audit;
  audit.setFixErrors(true);
  const KvSmartPtr<KvDbDatabase> db = load(file, KvDb::kDwgAC1015, false, &audit);
  EXPECT_NE(std::find(audit.findings.begin(), audit.findings.end(),
                      "NO_SUCH_ENTITY|(A0)|Not readable|Left out"),
            audit.findings.end())
      << ::testing::PrintToString(audit.findings);
  EXPECT_TRUE(KvDbPoint::cast(db->getObjectIdByHandle(KvDbHandle(0xA1)).openOrThrow().get()));
}

}  // namespace

namespace {

TEST_F(DxfDrawingFile, ATableNoClassMakesFailsTheLoadAndIsPassedOverWholeInRecovery) {
  // The dimension style table stands for a table whose class is not loaded.
  KvDbDimStyleTable::unregisterClass();
  const std::string file =
      dxf({{0, "SECTION"}, {2, "TABLES"},       {0, "TABLE"},   {2, "DIMSTYLE"},    {5, "A"},
           {70, "1"},      {0, "DIMSTYLE"},     {105, "2B"},    {2, "Standard"},    {70, "0"},
           {0, "ENDTAB"},  {0, "ENDSEC"},       {0, "SECTION"}, {2, "ENTITIES"},    {0, "POINT"},
           {5, "A1"},      {100, "AcDbEntity"}, {8, "0"},       {100, "AcDbPoint"}, {10, "1"},
           {20, "2"},      {30, "3"},           {0, "ENDSEC"},  {0, "EOF"}});
  const KvSmartPtr<KvDbDatabase> failed = emptyDatabase();
  EXPECT_EQ(errorRaisedBy([&] { loadInto(failed.get(), file, KvDb::kDwgAC1015, false); }),
            eBadDxfFile);
  KvCollectingAudit audit;
  audit.setFixErrors(true);
  const KvSmartPtr<KvDbDatabase> db = load(file, KvDb::kDwgAC1015, false, &audit);
  EXPECT_TRUE(KvDbPoint::cast(db->getObjectIdByHandle(KvDbHandle(0xA1)).openOrThrow().get()));
  EXPECT_NE(
      std::find(audit.findings.begin(), audit.findings.end(), "DIMSTYLE||Not readable|Left out"),
      audit.findings.end())
      << ::testing::PrintToString(audit.findings);
  KvDbDimStyleTable::registerClass();
}

namespace {

std::vector<KvDbObjectId> mtextsIn(KvDbDatabase* db) {
  std::vector<KvDbObjectId> found;
  const auto model = KvDbBlockTableRecord::query(db->modelSpaceBlockId().openOrThrow().get());
  for (KvDbObjectId id = model->nextEntityId(KvDbObjectId()); !id.isNull();
       id = model->nextEntityId(id))
    if (!id.isErasedOrOwnerErased() && KvDbMText::cast(id.openOrThrow().get())) found.push_back(id);
  return found;
}

}  // namespace

// Release 14 has no line spacing groups: the line spacing travels in the MText's round-trip
// block, and loading the file, ASCII or binary, takes it back.
TEST_F(DxfDrawingFile, LineSpacingTravelsThroughRelease14Files) {
  const KvNoFontFilesScope fonts;
  const KvFallbackMeasurerScope measurer;
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "ascii");
    const int32_t format = binary ? kFileTypeBinaryDxf : kFileTypeAsciiDxf;
    const KvSmartPtr<KvDbDatabase> db = newDrawing();
    KvDbObjectId id;
    {
      const KvSmartPtr<KvDbMText> m = KvDbMText::createInstance();
      m->putTextHeight(2.0);
      m->putContents(KvString(u"alpha"));
      m->putLineSpacingStyle(2);
      m->putLineSpacingFactor(1.5);
      id = KvDbBlockTableRecord::query(
               db->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
               ->addEntity(m.get());
    }
    {
      const KvDbObjectPtr m = id.openOrThrow(KvDb::openForWriting);
      KvDbObjectImpl::of(m.get())->downgradeForSave(m.get(), format, KvDb::kDwgAC1014);
    }
    const std::string file = save(db.get(), KvDb::kDwgAC1014, binary);
    const KvSmartPtr<KvDbDatabase> back = load(file, KvDb::kDwgAC1014, binary);
    const std::vector<KvDbObjectId> read = mtextsIn(back.get());
    ASSERT_EQ(read.size(), 1u);
    {
      const KvDbObjectPtr m = read.front().openOrThrow(KvDb::openForWriting);
      KvDbObjectImpl::of(m.get())->upgradeAfterLoad(m.get(), format, KvDb::kDwgAC1014);
    }
    const KvSmartPtr<KvDbMText> m = KvDbMText::cast(read.front().openOrThrow().get());
    EXPECT_EQ(m->fetchLineSpacingFactor(), 1.5);
    EXPECT_EQ(m->fetchLineSpacingStyle(), 2);
  }
}

// A columned MText in an older file is one MTEXT a column, side by side, which the independent
// reader takes as a sound drawing; loading the file and converting the first MTEXT gives back
// the one MText with its columns and the text as it was, the others gone.
TEST_F(DxfDrawingFile, ColumnedMTextTravelsThroughOlderFilesAsOneMTextAColumn) {
  const KvNoFontFilesScope fonts;
  const KvFallbackMeasurerScope measurer;
  const KvString contents(u"alpha\\Pbeta\\Pgamma delta epsilon zeta eta theta");
  const KvGePoint3d location(5.0, 7.0, 0.0);
  KvDxfAuditBatch audit("mtext-columns");
  for (const KvDb::DwgVersion version :
       {KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1021,
        KvDb::kDwgAC1024, KvDb::kDwgAC1027}) {
    for (const bool binary : {false, true}) {
      SCOPED_TRACE(std::to_string(int(version)) + (binary ? " binary" : " ascii"));
      const int32_t format = binary ? kFileTypeBinaryDxf : kFileTypeAsciiDxf;
      const KvSmartPtr<KvDbDatabase> db = newDrawing();
      KvDbObjectId id;
      {
        const KvSmartPtr<KvDbMText> m = KvDbMText::createInstance();
        m->putTextHeight(2.0);
        m->putContents(contents);
        m->putStaticColumns(12.0, 2.0, 3);
        m->putDefinedHeight(6.0);
        m->putAttachment(5);
        m->putLocation(location);
        id = KvDbBlockTableRecord::query(
                 db->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
                 ->addEntity(m.get());
      }
      {
        const KvDbObjectPtr m = id.openOrThrow(KvDb::openForWriting);
        KvDbObjectImpl::of(m.get())->downgradeForSave(m.get(), format, version);
      }
      ASSERT_EQ(mtextsIn(db.get()).size(), 3u);
      const std::string file = save(db.get(), version, binary);
      if (!binary) audit.add("columns-" + std::to_string(int(version)), file);
      const KvSmartPtr<KvDbDatabase> back = load(file, version, binary);
      EXPECT_TRUE(host.warnings.empty()) << host.warnings.front();
      host.warnings.clear();
      const std::vector<KvDbObjectId> read = mtextsIn(back.get());
      ASSERT_EQ(read.size(), 3u);
      {
        const KvDbObjectPtr m = read.front().openOrThrow(KvDb::openForWriting);
        KvDbObjectImpl::of(m.get())->upgradeAfterLoad(m.get(), format, version);
      }
      ASSERT_EQ(mtextsIn(back.get()), std::vector<KvDbObjectId>{read.front()});
      const KvSmartPtr<KvDbMText> m = KvDbMText::cast(read.front().openOrThrow().get());
      EXPECT_EQ(m->fetchContents(), contents) << m->fetchContents().toAnsi();
      EXPECT_EQ(m->fetchColumnType(), 1);
      EXPECT_EQ(m->mtextImpl()->columns_.columnCount, 3);
      EXPECT_NEAR(m->fetchLocation().x, location.x, 1e-9);
      EXPECT_NEAR(m->fetchLocation().y, location.y, 1e-9);
    }
  }
  if (!audit.check()) GTEST_SKIP() << "python3-ezdxf is not installed";
}

}  // namespace

}  // namespace kvdbdxfdrawingfiletest

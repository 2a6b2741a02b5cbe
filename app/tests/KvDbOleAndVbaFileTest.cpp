// OLE items and VBA projects through whole files: the drawing's numbering of OLE items survives
// DWG and DXF (a drawing read numbers its new items above every item it read), what DWG files
// cannot hold of a frame is named on the host's warning channel, and a VBA project that is not
// the drawing's own leaves a 2004-and-later DWG file that reads normally.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbDictionary.h"
#include "KvDbEngineTest.h"
#include "KvDbFileType.h"
#include "KvDbOleFrame.h"
#include "KvDbVbaProject.h"
#include "KvError.h"
#include "KvMemoryStream.h"
#include "KvResBuf.h"
#include "KvqServices.h"

namespace kvdboleandvbafiletest {

namespace {

KvBinaryData pattern(int32_t n, int32_t seed) {
  KvBinaryData data;
  for (int32_t i = 0; i < n; ++i)
    data.pushBack(uint8_t(i * seed + 1));
  return data;
}

class OleAndVbaFile : public KvDbDrawingEngineTest<KvWarningRecordingHost> {
 protected:
  // A new frame in model space, closed once, so that it has taken its number.
  static KvDbObjectId addFrame(KvDbDatabase* drawing) {
    const auto space = KvDbBlockTableRecord::query(
        drawing->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    const KvSmartPtr<KvDbOle2Frame> frame = KvDbOle2Frame::createInstance();
    const KvDbObjectId id = space->addEntity(frame.get());
    frame->setPosition(
        {KvGePoint3d(0, 5, 0), KvGePoint3d(8, 5, 0), KvGePoint3d(0, 0, 0), KvGePoint3d(8, 0, 0)});
    frame->setItemData(pattern(40, 3));
    return id;
  }
  static int32_t itemIdOf(KvDbObjectId id) {
    return KvDbOle2Frame::cast(id.openOrThrow().get())->itemId();
  }
  static std::vector<KvDbObjectId> framesOf(KvDbDatabase* drawing) {
    std::vector<KvDbObjectId> found;
    forEachModelSpaceEntity(drawing, [&](KvDbObjectId id) {
      if (!id.objectErased() && KvSmartPtr<KvDbOle2Frame>::queryFrom(id.openOrThrow().get()))
        found.push_back(id);
    });
    return found;
  }
  static std::vector<int32_t> itemIds(KvDbDatabase* drawing) {
    std::vector<int32_t> ids;
    for (const KvDbObjectId id : framesOf(drawing))
      ids.push_back(itemIdOf(id));
    return ids;
  }
  static KvDbDictionaryPtr namedObjects(KvDbDatabase* drawing) {
    return KvDbDictionary::cast(
        drawing->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
  }
  // The dictionary "ACAD_VBA" with a project of the bytes under each key.
  static void storeProjects(KvDbDatabase* drawing,
                            const std::vector<std::pair<const KvChar*, int32_t>>& projects) {
    const KvDbDictionaryPtr vba = KvDbDictionary::createInstance();
    namedObjects(drawing)->store(KvString(u"ACAD_VBA"), vba.get());
    int32_t seed = 5;
    for (const auto& [key, bytes] : projects) {
      const KvSmartPtr<KvDbVbaProject> project = KvDbVbaProject::createInstance();
      vba->store(KvString(key), project.get());
      project->setProjectData(pattern(bytes, seed++));
    }
  }
  static KvBinaryData projectBytes(KvDbDatabase* drawing, const KvChar* key) {
    const KvDbDictionaryPtr named = namedObjects(drawing);
    const KvDbDictionaryPtr vba =
        KvDbDictionary::cast(named->idFor(KvString(u"ACAD_VBA")).openOrThrow().get());
    const KvDbObjectId id = vba->idFor(KvString(key));
    KvBinaryData data;
    if (!id.isNull()) KvDbVbaProject::cast(id.openOrThrow().get())->projectData(data);
    return data;
  }
  bool warned(const std::string& part) const {
    for (const std::string& w : host.warnings)
      if (w.find(part) != std::string::npos) return true;
    return false;
  }
};

const struct {
  int32_t fileType;
  KvDb::DwgVersion version;
} kTargets[] = {
    {kFileTypeDwg, KvDb::kDwgAC1015},      {kFileTypeDwg, KvDb::kDwgAC1018},
    {kFileTypeDwg, KvDb::kDwgAC1032},      {kFileTypeAsciiDxf, KvDb::kDwgAC1015},
    {kFileTypeAsciiDxf, KvDb::kDwgAC1032}, {kFileTypeBinaryDxf, KvDb::kDwgAC1032},
};

}  // namespace

// New frames number their items 1, 2, ...; the counter lives in the drawing's own "ACAD" data
// behind the items that were there, and nothing else of that data changes.
TEST_F(OleAndVbaFile, NewFramesTakeTheNextNumberOfTheDrawing) {
  KvResBufPtr acad = KvResBuf::createWithString(1001, u"ACAD");
  acad->linkNext(KvResBuf::createWithString(1000, u"KEEP ME").get());
  database->setXData(acad.get());
  const KvDbObjectId first = addFrame(database.get());
  const KvDbObjectId second = addFrame(database.get());
  EXPECT_EQ(itemIdOf(first), 1);
  EXPECT_EQ(itemIdOf(second), 2);
  EXPECT_EQ(kvdbOleCounter(database.get()), 2);
  // An item id set on a frame that closed before is the frame's own.
  KvDbOle2Frame::cast(first.openOrThrow(KvDb::openForWriting).get())->setItemId(9);
  EXPECT_EQ(itemIdOf(first), 9);
  EXPECT_EQ(kvdbOleCounter(database.get()), 2);

  std::vector<std::string> items;
  for (KvResBufPtr at = database->xDataFor(KvString(u"ACAD")); at; at = at->nextInChain())
    items.push_back(
        std::to_string(at->groupCode()) + " " +
        (at->groupCode() == 1071 ? std::to_string(at->intValue()) : at->stringValue().toAnsi()));
  EXPECT_EQ(items,
            (std::vector<std::string>{"1001 ACAD", "1000 KEEP ME", "1000 OLE COUNTER", "1071 2"}));
  kvdbRaiseOleCounter(database.get(), 1);
  EXPECT_EQ(kvdbOleCounter(database.get()), 2);
}

TEST_F(OleAndVbaFile, ACounterWithoutItsValueIsRefused) {
  KvResBufPtr acad = KvResBuf::createWithString(1001, u"ACAD");
  acad->linkNext(KvResBuf::createWithString(1000, u"OLE COUNTER").get())
      ->linkNext(KvResBuf::createWithString(1000, u"not a number").get());
  database->setXData(acad.get());
  try {
    kvdbOleCounter(database.get());
    ADD_FAILURE() << "a counter without its value was read";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidResBuf);
  }
}

// A drawing read from a file numbers its new items above every item it read, in DWG and DXF,
// whatever the counter of the drawing that wrote it said.
TEST_F(OleAndVbaFile, ADrawingReadNumbersNewItemsAboveTheItemsRead) {
  addFrame(database.get());
  const KvDbObjectId high = addFrame(database.get());
  KvDbOle2Frame::cast(high.openOrThrow(KvDb::openForWriting).get())->setItemId(40);
  for (const auto& target : kTargets) {
    SCOPED_TRACE(std::to_string(target.fileType) + " " + std::to_string(int(target.version)));
    const KvSmartPtr<KvMemoryStream> file =
        saveDrawing(database.get(), target.fileType, target.version);
    ASSERT_TRUE(file);
    const KvSmartPtr<KvDbDatabase> read = loadDrawing(file.get());
    ASSERT_TRUE(read);
    std::vector<int32_t> ids = itemIds(read.get());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 40}));
    EXPECT_EQ(kvdbOleCounter(read.get()), 40);
    EXPECT_EQ(itemIdOf(addFrame(read.get())), 41);
  }
  EXPECT_EQ(kvdbOleCounter(database.get()), 2);
}

// DXF gives a frame a user type name and an object type; a DWG file keeps both inside the OLE
// object's bytes only, so writing one names the frame and what is left out. DXF keeps them.
TEST_F(OleAndVbaFile, WhatDwgCannotHoldOfAFrameIsNamed) {
  const KvDbObjectId id = addFrame(database.get());
  {
    const auto frame = KvDbOle2Frame::cast(id.openOrThrow(KvDb::openForWriting).get());
    frame->setUserTypeName(KvString(u"Paintbrush Picture"));
    frame->setObjectType(2);
  }
  const KvSmartPtr<KvMemoryStream> dxf =
      saveDrawing(database.get(), kFileTypeAsciiDxf, KvDb::kDwgAC1032);
  ASSERT_TRUE(dxf);
  EXPECT_FALSE(warned("Paintbrush Picture"));
  const KvSmartPtr<KvDbDatabase> fromDxf = loadDrawing(dxf.get());
  ASSERT_TRUE(fromDxf);
  const std::vector<KvDbObjectId> frames = framesOf(fromDxf.get());
  ASSERT_EQ(frames.size(), 1u);
  {
    const auto frame = KvDbOle2Frame::cast(frames[0].openOrThrow().get());
    EXPECT_EQ(frame->userTypeName(), KvString(u"Paintbrush Picture"));
    EXPECT_EQ(frame->objectType(), 2);
  }
  const KvSmartPtr<KvMemoryStream> dwg = saveDrawing(fromDxf.get(), kFileTypeDwg, KvDb::kDwgAC1032);
  ASSERT_TRUE(dwg);
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_NE(host.warnings[0].find("\"Paintbrush Picture\" and object type 2"), std::string::npos)
      << host.warnings[0];
  EXPECT_NE(host.warnings[0].find("AcDbOle2Frame"), std::string::npos) << host.warnings[0];
  const KvSmartPtr<KvDbDatabase> fromDwg = loadDrawing(dwg.get());
  ASSERT_TRUE(fromDwg);
  EXPECT_EQ(itemIds(fromDwg.get()), std::vector<int32_t>{1});
}

// Only the project under "VBAProject" has its bytes in the section of 2004-and-later DWG files.
// Another project's record would announce bytes the file lacks: it is written empty with a
// warning, and the file reads normally. Files that keep the bytes in the record keep them all.
TEST_F(OleAndVbaFile, OnlyTheDrawingsOwnProjectGoesToTheVbaSection) {
  storeProjects(database.get(), {{u"VBAProject", 300}, {u"Spare", 1000}});
  const struct {
    KvDb::DwgVersion version;
    bool spareKept;
  } cases[] = {{KvDb::kDwgAC1015, true}, {KvDb::kDwgAC1018, false}, {KvDb::kDwgAC1032, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    host.warnings.clear();
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), kFileTypeDwg, c.version);
    ASSERT_TRUE(file);
    EXPECT_EQ(warned("its 1000 bytes are left out"), !c.spareKept);
    const KvSmartPtr<KvDbDatabase> read = loadDrawing(file.get());
    ASSERT_TRUE(read);
    EXPECT_EQ(projectBytes(read.get(), u"VBAProject"), pattern(300, 5));
    EXPECT_EQ(projectBytes(read.get(), u"Spare"), c.spareKept ? pattern(1000, 6) : KvBinaryData());
    EXPECT_FALSE(warned("recover"));
  }
  // The drawing itself keeps both projects.
  EXPECT_EQ(projectBytes(database.get(), u"Spare"), pattern(1000, 6));
}

// The OLE frames of the development corpus's drawings keep their data blocks byte for byte
// through every DWG version from Release 14 and through ASCII and binary DXF (bytes 102 to 105,
// which say whether the frame is in model space, are written from the owner).
TEST(OleFrameCorpus, FramesKeepTheirBlocksThroughEveryFormat) {
  const std::filesystem::path corpus =
      std::filesystem::path(kvDxfProbePath()).parent_path() / ".." / ".." / "shared" / "corpus-dev";
  std::ifstream counts(corpus / "INDEPENDENT-COUNTS.tsv");
  if (!counts) GTEST_SKIP() << "no development corpus at " << corpus;
  std::vector<std::pair<std::string, size_t>> drawings;
  for (std::string line; std::getline(counts, line);) {
    std::istringstream fields(line);
    std::string file, type;
    size_t count = 0;
    if (fields >> file >> type >> count && type == "OLE2FRAME") drawings.emplace_back(file, count);
  }
  if (drawings.empty()) GTEST_SKIP() << "the corpus holds no drawing with OLE frames";
  KvqServices engine;
  engine.initializeKit();
  using Blocks = std::map<uint64_t, std::vector<uint8_t>>;
  const auto blocksOf = [](KvDbDatabase* drawing) {
    Blocks blocks;
    const uint64_t seed = drawing->fetchHANDSEED().value();
    for (uint64_t h = 1; h < seed; ++h) {
      const KvDbObjectId id = drawing->getObjectIdByHandle(KvDbHandle(h), false);
      if (id.isNull() || id.objectErased()) continue;
      const auto frame = KvSmartPtr<KvDbOle2Frame>::queryFrom(id.open().get());
      if (!frame) continue;
      const KvBinaryData block = frame->oleDataBlock();
      std::vector<uint8_t> bytes(block.begin(), block.end());
      if (bytes.size() >= 106) std::fill(bytes.begin() + 102, bytes.begin() + 106, uint8_t(0));
      blocks[h] = bytes;
    }
    return blocks;
  };
  const auto load = [&engine](const std::string& bytes) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    return engine.loadDrawingStream(stream.get(), false, false, KvString());
  };
  const struct {
    int32_t fileType;
    KvDb::DwgVersion version;
  } formats[] = {
      {kFileTypeDwg, KvDb::kDwgAC1014},       {kFileTypeDwg, KvDb::kDwgAC1015},
      {kFileTypeDwg, KvDb::kDwgAC1018},       {kFileTypeDwg, KvDb::kDwgAC1021},
      {kFileTypeDwg, KvDb::kDwgAC1024},       {kFileTypeDwg, KvDb::kDwgAC1027},
      {kFileTypeDwg, KvDb::kDwgAC1032},       {kFileTypeAsciiDxf, KvDb::kDwgAC1032},
      {kFileTypeBinaryDxf, KvDb::kDwgAC1015}, {kFileTypeAsciiDxf, KvDb::kDwgAC1014},
  };
  for (const auto& [file, count] : drawings) {
    SCOPED_TRACE(file);
    std::ifstream in(corpus / file, std::ios::binary);
    ASSERT_TRUE(in);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    KvSmartPtr<KvDbDatabase> drawing;
    ASSERT_NO_THROW(drawing = load(bytes));
    const Blocks original = blocksOf(drawing.get());
    ASSERT_EQ(original.size(), count);
    for (const auto& format : formats) {
      SCOPED_TRACE(std::to_string(format.fileType) + " " + std::to_string(int(format.version)));
      const KvSmartPtr<KvMemoryStream> saved = KvMemoryStream::createNew(4096);
      ASSERT_NO_THROW(
          drawing->saveToStream(saved.get(), format.fileType, format.version, false, 16));
      std::string written(size_t(saved->size()), '\0');
      saved->moveTo(0, KvStreamBuf::kBegin);
      saved->readBytes(written.data(), uint32_t(written.size()));
      KvSmartPtr<KvDbDatabase> again;
      ASSERT_NO_THROW(again = load(written));
      EXPECT_EQ(blocksOf(again.get()), original);
    }
  }
}

}  // namespace kvdboleandvbafiletest

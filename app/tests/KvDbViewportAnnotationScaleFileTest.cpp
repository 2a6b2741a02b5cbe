// A paper-space viewport's annotation scale through whole drawings: the xrecord that names a
// SCALE object of the scale list is kept by every DWG version from 2000 and by DXF in both
// encodings, the DXF files pass the independent reader's audit, and the viewports of the
// development corpus give their recorded scales before and after a DWG round trip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "KvDbAnnotationScaleLookup.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbEngineTest.h"
#include "KvDbObjectContext.h"
#include "KvDbRoundTripValues.h"
#include "KvDbSymbolTable.h"
#include "KvDbViewport.h"
#include "KvIndependentReader.h"
#include "KvMemoryStream.h"
#include "KvTestPaths.h"
#include "KvqServices.h"

namespace kvdbviewportannotationscalefiletest {

namespace {

// One of the default imperial scales, neither the unit scale nor the current one.
constexpr const KvChar* kScaleName = u"1/4\" = 1'-0\"";

class ViewportAnnotationScaleFile : public KvDbDrawingEngineTest<> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<>::SetUp();
    const KvDbViewportPtr viewport = KvDbViewport::createInstance();
    viewport->putCenterPoint(KvGePoint3d(6, 4, 0));
    viewport->putWidth(4);
    viewport->putHeight(3);
    viewportId =
        openAs<KvDbBlockTableRecord>(database->paperSpaceBlockId())->addEntity(viewport.get());
    const KvDbObjectContextPtr scale = kvdbAnnotationScaleByName(kScaleName, database.get());
    ASSERT_TRUE(scale);
    ASSERT_EQ(openAs<KvDbViewport>(viewportId)->putAnnotationScale(scale.get()), eOk);
  }
  // The recorded scale's name of the drawing's viewport with the fixture's handle.
  static std::string recordedName(KvDbDatabase* drawing, KvDbHandle handle) {
    const KvDbObjectId id = drawing->getObjectIdByHandle(handle);
    if (id.isNull()) return "no viewport";
    const KvDbViewportPtr viewport = openAs<KvDbViewport>(id, KvDb::openForReading);
    if (!viewport) return "no viewport";
    const KvDbObjectContextPtr scale = viewport->annotationScaleFromXrecord();
    return scale ? scale->fetchName().toAnsi() : "none";
  }

  KvDbObjectId viewportId;
};

TEST_F(ViewportAnnotationScaleFile, EveryVersionFrom2000KeepsTheRecordedScale) {
  const KvDbHandle handle = viewportId.handleValue();
  const std::string expected = KvString(kScaleName).toAnsi();
  ASSERT_EQ(recordedName(database.get(), handle), expected);
  const struct {
    int32_t fileType;
    KvDb::DwgVersion version;
  } kCases[] = {
      {0, KvDb::kDwgAC1032}, {0, KvDb::kDwgAC1024}, {0, KvDb::kDwgAC1021},
      {0, KvDb::kDwgAC1018}, {0, KvDb::kDwgAC1015}, {1, KvDb::kDwgAC1032},
      {2, KvDb::kDwgAC1032}, {1, KvDb::kDwgAC1015}, {2, KvDb::kDwgAC1015},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.fileType << " " << int(c.version));
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), c.fileType, c.version);
    ASSERT_TRUE(stream);
    EXPECT_EQ(recordedName(database.get(), handle), expected);
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(recordedName(loaded.get(), handle), expected);
  }
}

// The DWG and DXF drawings of the development corpus, never copied into the project; empty where
// the corpus is absent.
std::vector<std::filesystem::path> corpusDrawingFiles() {
  const std::filesystem::path corpus =
      std::filesystem::path(kvDxfProbePath()).parent_path() / ".." / ".." / "shared" / "corpus-dev";
  std::vector<std::filesystem::path> files;
  for (const char* kind : {"dwg", "dxf"}) {
    const std::filesystem::path folder = corpus / kind;
    if (!std::filesystem::is_directory(folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().extension() == std::string(".") + kind) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A memory stream over the bytes, at its start.
KvSmartPtr<KvMemoryStream> streamOf(const std::string& bytes) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  if (!bytes.empty()) stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
  stream->moveTo(0, KvStreamBuf::kBegin);
  return stream;
}

// Read as the converter reads: a drawing the plain read refuses is recovered.
KvSmartPtr<KvDbDatabase> readAsConverter(KvqServices& engine, const std::string& bytes) {
  KvSmartPtr<KvMemoryStream> stream = streamOf(bytes);
  try {
    return engine.loadDrawingStream(stream.get(), false, false, KvString());
  } catch (const KvError&) {
    stream = streamOf(bytes);
    return engine.recoverDrawingStream(stream.get(), nullptr, KvString());
  }
}

// By viewport handle, in every block of the drawing: the recorded scale's name, "none" when
// nothing is recorded; the lookup, which falls back, must give the recorded scale when there is
// one and some scale of the drawing otherwise.
std::map<uint64_t, std::string> recordedScales(KvDbDatabase* drawing) {
  std::map<uint64_t, std::string> scales;
  const auto blocks = KvDbSymbolTable::cast(drawing->blockTableId().openOrThrow().get());
  for (const auto it = blocks->newIterator(); !it->done(); it->step()) {
    const auto block = KvDbBlockTableRecord::query(it->openRecord().get());
    if (!block) continue;
    for (KvDbObjectId id = block->nextEntityId({}); !id.isNull(); id = block->nextEntityId(id)) {
      const auto viewport = KvSmartPtr<KvDbViewport>::queryFrom(id.open().get());
      if (!viewport) continue;
      const KvDbObjectContextPtr recorded = viewport->annotationScaleFromXrecord();
      const KvDbObjectContextPtr lookedUp =
          kvdbLookupAnnotationScale(viewport.get(), KvString(kvdbAnnotationScaleXrecordKey));
      EXPECT_TRUE(lookedUp);
      if (recorded) {
        EXPECT_EQ(recorded.get(), lookedUp.get());
      }
      scales[id.handleValue().value()] = recorded ? recorded->fetchName().toAnsi() : "none";
    }
  }
  return scales;
}

TEST(ViewportAnnotationScaleCorpus, ViewportsKeepTheirRecordedScalesThrough2018Dwg) {
  const std::vector<std::filesystem::path> files = corpusDrawingFiles();
  if (files.empty()) GTEST_SKIP() << "no development corpus";
  KvqServices engine;
  engine.initializeKit();
  size_t viewports = 0;
  size_t recorded = 0;
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    KvSmartPtr<KvDbDatabase> drawing;
    ASSERT_NO_THROW(drawing = readAsConverter(engine, text));
    const std::map<uint64_t, std::string> before = recordedScales(drawing.get());
    const KvSmartPtr<KvMemoryStream> saved = KvMemoryStream::createNew(4096);
    ASSERT_NO_THROW(drawing->saveToStream(saved.get(), 0, KvDb::kDwgAC1032, false, 16));
    drawing = nullptr;
    saved->moveTo(0, KvStreamBuf::kBegin);
    KvSmartPtr<KvDbDatabase> loaded;
    ASSERT_NO_THROW(loaded = engine.loadDrawingStream(saved.get(), false, false, KvString()));
    EXPECT_EQ(recordedScales(loaded.get()), before);
    viewports += before.size();
    recorded += size_t(std::count_if(before.begin(), before.end(),
                                     [](const auto& entry) { return entry.second != "none"; }));
  }
  std::cout << "[ corpus   ] " << files.size() << " drawings: " << viewports << " viewports, "
            << recorded << " with a recorded annotation scale, each kept through 2018 DWG"
            << std::endl;
}

TEST_F(ViewportAnnotationScaleFile, WrittenDxfPassesTheIndependentReadersAudit) {
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
  KvDxfAuditBatch folder("annoscale");
  for (const auto& [fileType, version] : {std::pair{1, KvDb::kDwgAC1032},
                                          {2, KvDb::kDwgAC1032},
                                          {1, KvDb::kDwgAC1015},
                                          {2, KvDb::kDwgAC1015}}) {
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), fileType, version);
    ASSERT_NE(stream.get(), nullptr);
    folder.add("annoscale-" + std::to_string(fileType) + "-" + std::to_string(version) + ".dxf",
               contentsOf(stream.get()));
  }
  folder.check();
}

}  // namespace

}  // namespace kvdbviewportannotationscalefiletest

// Reactive text through files: Release 14 to 2018 DWG and 2018 DXF keep it field by field (the
// DXF passes the independent reader's audit); Release 13 files get the text it shows instead,
// and the drawing itself is unchanged by the save.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbEngineTest.h"
#include "KvDbFileType.h"
#include "KvDbRText.h"
#include "KvDbText.h"

namespace kvdbrtextfiletest {

namespace {

class RTextFile : public KvDbDrawingEngineTest<KvWarningRecordingHost> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<KvWarningRecordingHost>::SetUp();
    ASSERT_NE(kvrxLoadModuleOrEntry(KvString(kvdbRTextModuleName), kvdbRTextModuleEntry), nullptr);
  }
  void TearDown() override {
    for (const auto& path : paths_) std::filesystem::remove(path);
    KvDbDrawingEngineTest<KvWarningRecordingHost>::TearDown();
  }

  KvDbObjectId addRText() {
    const KvSmartPtr<KvDbBlockTableRecord> space = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    const KvSmartPtr<RText> r = RText::createInstance();
    r->applyDatabaseDefaults(database.get());
    r->putPosition(KvGePoint3d(4.0, 5.0, 0.0));
    r->putRotation(0.5);
    r->putHeight(1.25);
    r->putFlags(RTextFlags::expression);
    r->putContents(KvString(u"$(+,40,2)"));
    return space->addEntity(r.get());
  }

  std::string writeTemporary(const std::string& bytes) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("kv_rtext_" + std::to_string(::getpid()) + "_" + std::to_string(paths_.size()) + ".dxf");
    std::ofstream(path, std::ios::binary) << bytes;
    paths_.push_back(path);
    return path.string();
  }

  std::vector<std::filesystem::path> paths_;
};

// The strings of the TEXT entities of model space and of the blocks its inserts show.
std::vector<std::string> shownTexts(KvDbDatabase* drawing) {
  std::vector<std::string> found;
  const auto addText = [&](KvDbObjectId id) {
    if (const auto text = KvSmartPtr<KvDbText>::queryFrom(id.openOrThrow().get()))
      found.push_back(std::string(text->fetchTextString().toAnsi()));
  };
  forEachModelSpaceEntity(drawing, [&](KvDbObjectId id) {
    if (id.objectErased()) return;
    addText(id);
    const auto insert = KvSmartPtr<KvDbBlockReference>::queryFrom(id.openOrThrow().get());
    if (!insert) return;
    const auto block = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
        insert->blockRecordId().openOrThrow().get());
    for (KvDbObjectId inner = block->nextEntityId(KvDbObjectId()); !inner.isNull();
         inner = block->nextEntityId(inner))
      if (!inner.objectErased()) addText(inner);
  });
  return found;
}

}  // namespace

TEST_F(RTextFile, NewerFilesKeepItFieldByField) {
  const KvDbObjectId id = addRText();
  const KvSmartPtr<RText> original = RText::cast(id.openOrThrow().get());
  const struct {
    int32_t fileType;
    KvDb::DwgVersion version;
  } targets[] = {
      {kFileTypeDwg, KvDb::kDwgAC1014},      {kFileTypeDwg, KvDb::kDwgAC1015},
      {kFileTypeDwg, KvDb::kDwgAC1018},      {kFileTypeDwg, KvDb::kDwgAC1021},
      {kFileTypeDwg, KvDb::kDwgAC1024},      {kFileTypeDwg, KvDb::kDwgAC1027},
      {kFileTypeDwg, KvDb::kDwgAC1032},      {kFileTypeAsciiDxf, KvDb::kDwgAC1032},
      {kFileTypeAsciiDxf, KvDb::kDwgAC1015},
  };
  std::vector<std::string> audited;
  for (const auto& t : targets) {
    SCOPED_TRACE(std::to_string(t.fileType) + " " + std::to_string(int(t.version)));
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), t.fileType, t.version);
    ASSERT_TRUE(stream);
    if (t.fileType == kFileTypeAsciiDxf) audited.push_back(writeTemporary(contentsOf(stream.get())));
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
    ASSERT_TRUE(loaded);
    const std::vector<KvDbObjectId> found = modelSpaceEntitiesOf<RText>(loaded.get());
    ASSERT_EQ(found.size(), 1u);
    const KvSmartPtr<RText> back = RText::cast(found[0].openOrThrow().get());
    EXPECT_TRUE(back->fetchPosition().isEqualTo(original->fetchPosition()));
    EXPECT_NEAR(back->fetchRotation(), original->fetchRotation(), 1e-12);
    EXPECT_EQ(back->fetchHeight(), original->fetchHeight());
    EXPECT_EQ(back->fetchFlags(), original->fetchFlags());
    EXPECT_EQ(back->fetchContents(), original->fetchContents());
    EXPECT_EQ(back->displayText(), KvString(u"42"));
  }
  if (!kvHaveIndependentReader()) GTEST_SKIP() << "python3-ezdxf is not installed";
  const KvIndependentVerdict verdict = KvIndependentReader::instance().audit(audited);
  EXPECT_EQ(verdict.status, 0) << verdict.findings;
}

TEST_F(RTextFile, Release13GetsTheTextItShows) {
  addRText();
  const KvSmartPtr<KvMemoryStream> stream =
      saveDrawing(database.get(), kFileTypeDwg, KvDb::kDwgAC1012);
  ASSERT_TRUE(stream);
  for (const std::string& warning : host.warnings) EXPECT_EQ(warning.find("RText"), std::string::npos);
  // The save's replacement is taken back.
  EXPECT_EQ(modelSpaceEntitiesOf<RText>(database.get()).size(), 1u);
  const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(modelSpaceEntitiesOf<RText>(loaded.get()).empty());
  EXPECT_EQ(shownTexts(loaded.get()), std::vector<std::string>{"42"});
}

}  // namespace kvdbrtextfiletest

// MText saved to Release 12 DWG and DXF, which have no MTEXT record: each one comes back as TEXT
// entities whose strings, positions and heights are those of its layout, for every attachment,
// both line spacing styles and each column kind; nothing is left out, the drawing itself is
// unchanged by the save, and the DXF passes the independent reader's audit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbEngineTest.h"
#include "KvDbFileType.h"
#include "KvDbMText.h"
#include "KvDbText.h"
#include "KvMTextFragmentInfo.h"

namespace kvdbmtextrelease12filetest {

namespace {

// One line of text as a reader of the file sees it: in world coordinates.
struct Piece {
  std::string text;
  double x = 0.0, y = 0.0, height = 0.0;
};

bool before(const Piece& a, const Piece& b) {
  if (a.text != b.text) return a.text < b.text;
  if (std::fabs(a.y - b.y) > 1e-6) return a.y < b.y;
  return a.x < b.x;
}

std::string narrow(const KvString& s) { return std::string(s.toAnsi()); }

// The live MTexts of model space. (An entity class without a query of its own inherits the
// drawable's, which answers for every entity: the class is asked through the smart pointer.)
std::vector<KvDbObjectId> mtextsOf(KvDbDatabase* drawing) {
  std::vector<KvDbObjectId> found;
  forEachModelSpaceEntity(drawing, [&](KvDbObjectId id) {
    if (!id.objectErased() && KvSmartPtr<KvDbMText>::queryFrom(id.openOrThrow().get()))
      found.push_back(id);
  });
  return found;
}

// The MTexts of the drawing: every attachment, both spacing styles and each column kind, some
// wrapping at their reference width.
struct Sample {
  int32_t attachment;
  int32_t spacing;
  int32_t columns;  // 0 none, 1 static, 2 dynamic
  double width;
  const char16_t* contents;
};

constexpr Sample kSamples[] = {
    {1, 1, 0, 0.0, u"top left\\Psecond line"},
    {2, 1, 0, 0.0, u"top centre\\Psecond"},
    {3, 2, 0, 0.0, u"top right\\Pnext"},
    {4, 1, 0, 0.0, u"middle left\\Pnext"},
    {5, 2, 0, 0.0, u"middle centre\\Pnext"},
    {6, 1, 0, 0.0, u"middle right\\Pnext"},
    {7, 2, 0, 0.0, u"bottom left\\Pnext"},
    {8, 1, 0, 0.0, u"bottom centre\\Pnext"},
    {9, 2, 0, 0.0, u"bottom right\\Pnext"},
    {1, 1, 0, 12.0, u"words that wrap at the reference width of the text"},
    {1, 2, 1, 0.0, u"static columns\\Pof text"},
    {1, 1, 2, 0.0, u"dynamic columns\\Pof text"},
};

class MTextRelease12File : public KvDbDrawingEngineTest<KvWarningRecordingHost> {
 protected:
  void buildDrawing() {
    const KvSmartPtr<KvDbBlockTableRecord> space = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    double y = 0.0;
    for (const Sample& s : kSamples) {
      const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
      mtext->applyDatabaseDefaults(database.get());
      mtext->putContents(KvString(s.contents));
      mtext->putTextHeight(2.5);
      mtext->putLocation(KvGePoint3d(10.0 * s.attachment, y, 0.0));
      mtext->putAttachment(s.attachment);
      mtext->putLineSpacingStyle(s.spacing);
      if (s.width > 0.0) mtext->putWidth(s.width);
      if (s.columns == 1) mtext->putStaticColumns(40.0, 2.0, 2);
      if (s.columns == 2) mtext->putDynamicColumns(40.0, 2.0, true);
      space->addEntity(mtext.get());
      y += 20.0;
    }
  }

  // What the layout of every MText of model space puts where, as TEXT would show it.
  static std::vector<Piece> laidOut(KvDbDatabase* drawing) {
    std::vector<Piece> pieces;
    for (const KvDbObjectId id : mtextsOf(drawing)) {
      const auto mtext = KvDbMText::cast(id.openOrThrow().get());
      mtext->explodeFragments(
          [](const MTextFragmentInfo& f, void* data) {
            if (!(f.text == KvString(u"\t")) && !f.text.isEmpty())
              static_cast<std::vector<Piece>*>(data)->push_back(
                  {narrow(f.text), f.location.x, f.location.y, f.textHeight});
            return 1;
          },
          &pieces);
    }
    std::sort(pieces.begin(), pieces.end(), before);
    return pieces;
  }

  // Every TEXT of model space and of the blocks its inserts show, in world coordinates.
  static std::vector<Piece> texts(KvDbDatabase* drawing) {
    std::vector<Piece> pieces;
    const auto add = [&](KvDbObjectId id, const KvGeMatrix3d& placement) {
      const auto text = KvDbText::cast(id.openOrThrow().get());
      const KvGePoint3d at = placement * text->fetchPosition();
      pieces.push_back({narrow(text->fetchTextString()), at.x, at.y, text->fetchHeight()});
    };
    forEachModelSpaceEntity(drawing, [&](KvDbObjectId id) {
      if (id.objectErased()) return;
      const KvDbObjectPtr object = id.openOrThrow();
      if (KvSmartPtr<KvDbText>::queryFrom(object.get())) return add(id, KvGeMatrix3d());
      const auto insert = KvSmartPtr<KvDbBlockReference>::queryFrom(object.get());
      if (!insert) return;
      const KvGeMatrix3d placement = insert->insertTransform();
      const auto block = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
          insert->blockRecordId().openOrThrow().get());
      for (KvDbObjectId inner = block->nextEntityId(KvDbObjectId()); !inner.isNull();
           inner = block->nextEntityId(inner))
        if (!inner.objectErased() && KvSmartPtr<KvDbText>::queryFrom(inner.openOrThrow().get()))
          add(inner, placement);
    });
    std::sort(pieces.begin(), pieces.end(), before);
    return pieces;
  }

  std::string writeTemporary(const std::string& bytes) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("kv_mtext_r12_" + std::to_string(::getpid()) + "_" + std::to_string(paths_.size()) +
         ".dxf");
    std::ofstream(path, std::ios::binary) << bytes;
    paths_.push_back(path);
    return path.string();
  }
  void TearDown() override {
    for (const auto& path : paths_) std::filesystem::remove(path);
    KvDbDrawingEngineTest<KvWarningRecordingHost>::TearDown();
  }

  std::vector<std::filesystem::path> paths_;
};

}  // namespace

TEST_F(MTextRelease12File, EveryMTextComesBackAsTextAtItsLaidOutPlaces) {
  buildDrawing();
  const std::vector<Piece> expected = laidOut(database.get());
  // Every sample has at least two lines, wrapped or broken.
  ASSERT_GE(expected.size(), 2 * std::size(kSamples));
  std::vector<std::string> audited;
  for (const int32_t fileType : {kFileTypeDwg, kFileTypeAsciiDxf}) {
    SCOPED_TRACE(fileType == kFileTypeDwg ? "DWG" : "DXF");
    host.warnings.clear();
    const KvSmartPtr<KvMemoryStream> stream =
        saveDrawing(database.get(), fileType, KvDb::kDwgAC1009);
    ASSERT_TRUE(stream);
    for (const std::string& warning : host.warnings) {
      EXPECT_EQ(warning.find("MText"), std::string::npos) << warning;
      EXPECT_EQ(warning.find("MTEXT"), std::string::npos) << warning;
    }
    // The save's replacement is taken back: the drawing still holds its MTexts.
    EXPECT_EQ(mtextsOf(database.get()).size(), std::size(kSamples));
    if (fileType == kFileTypeAsciiDxf) {
      const std::string bytes = contentsOf(stream.get());
      EXPECT_EQ(bytes.find("\nMTEXT"), std::string::npos);
      audited.push_back(writeTemporary(bytes));
    }
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(mtextsOf(loaded.get()).empty());
    const std::vector<Piece> found = texts(loaded.get());
    ASSERT_EQ(found.size(), expected.size());
    for (size_t i = 0; i < found.size(); ++i) {
      SCOPED_TRACE(expected[i].text);
      EXPECT_EQ(found[i].text, expected[i].text);
      EXPECT_NEAR(found[i].x, expected[i].x, 1e-6);
      EXPECT_NEAR(found[i].y, expected[i].y, 1e-6);
      EXPECT_NEAR(found[i].height, expected[i].height, 1e-9);
    }
  }
  if (!kvHaveIndependentReader()) GTEST_SKIP() << "python3-ezdxf is not installed";
  const KvIndependentVerdict verdict = KvIndependentReader::instance().audit(audited);
  EXPECT_EQ(verdict.status, 0) << verdict.findings;
}

}  // namespace kvdbmtextrelease12filetest

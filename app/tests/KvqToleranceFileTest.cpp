// Feature control frames through whole drawings: Release 12 DWG and DXF files, which have no
// frame, get its explode (the box lines and the texts, in a block inserted where the frame
// stood) placed on the frame's laid-out boxes; later files keep the frame; the DXF files read
// clean in the independent DXF reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDimOverrides.h"
#include "KvDbEngineTest.h"
#include "KvDbFcf.h"
#include "KvDbLine.h"
#include "KvDbText.h"
#include "KvIndependentReader.h"

namespace kvqtolerancefiletest {

namespace {

class KvqToleranceFile : public KvDbDrawingEngineTest<KvWarningRecordingHost> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<KvWarningRecordingHost>::SetUp();
    const KvDbFcfPtr frame = KvDbFcf::createInstance();
    frame->setText(KvString(u"A%%vB"));
    frame->setLocation(KvGePoint3d(1, 2, 0));
    frameId = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
                  database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
                  ->addEntity(frame.get());
    frame->applyDatabaseDefaults();
    KvDbDimOverrides::setDimtxt(*frame, 0.18, true);
  }

  KvDbObjectId frameId;
};

bool near(const KvGePoint3d& a, const KvGePoint3d& b) { return a.distanceTo(b) <= 1e-9; }

}  // namespace

TEST_F(KvqToleranceFile, ReleaseTwelveFilesHoldTheFramesLinesAndTextsOnItsBoxes) {
  KvArray<KvGePoint3d> outline, corners;
  KvDbFcf::cast(frameId.openOrThrow().get())->outlinePoints(outline);
  KvDbFcf::cast(frameId.openOrThrow().get())->boundingPoints(corners);
  ASSERT_EQ(outline.length(), 4);
  KvDxfAuditBatch audit("tolerance-r12");
  for (const int32_t fileType : {kFileTypeAsciiDxf, kFileTypeDwg}) {
    SCOPED_TRACE(fileType);
    host.warnings.clear();
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), fileType, KvDb::kDwgAC1009);
    ASSERT_NE(file.get(), nullptr);
    EXPECT_TRUE(host.warnings.empty()) << host.warnings.front();
    if (fileType == kFileTypeAsciiDxf) audit.add("tolerance-r12", contentsOf(file.get()));
    // The save leaves the drawing's frame as it was.
    EXPECT_TRUE(KvDbFcf::query(frameId.openOrThrow().get()));
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(file.get());
    ASSERT_NE(loaded.get(), nullptr);
    EXPECT_TRUE(modelSpaceEntitiesOf<KvDbFcf>(loaded.get()).empty());
    const std::vector<KvDbObjectId> inserts = modelSpaceEntitiesOf<KvDbBlockReference>(loaded.get());
    ASSERT_EQ(inserts.size(), 1u);
    const KvSmartPtr<KvDbBlockReference> insert =
        KvDbBlockReference::cast(inserts[0].openOrThrow().get());
    const KvGeMatrix3d toWorld = insert->insertTransform();
    const KvSmartPtr<KvDbBlockTableRecord> block = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
        insert->blockRecordId().openOrThrow().get());
    std::vector<std::pair<KvGePoint3d, KvGePoint3d>> lines;
    std::vector<std::pair<std::string, KvGePoint3d>> texts;
    for (KvDbObjectId id = block->nextEntityId(KvDbObjectId()); !id.isNull();
         id = block->nextEntityId(id)) {
      const KvDbObjectPtr object = id.openOrThrow();
      if (const KvSmartPtr<KvDbLine> line = KvDbLine::query(object.get()))
        lines.emplace_back(KvGePoint3d(line->fetchStartPoint()).applyMatrix(toWorld),
                           KvGePoint3d(line->fetchEndPoint()).applyMatrix(toWorld));
      else if (const KvSmartPtr<KvDbText> text = KvDbText::query(object.get()))
        texts.emplace_back(text->fetchTextString().toAnsi(),
                           KvGePoint3d(text->fetchPosition()).applyMatrix(toWorld));
      else
        ADD_FAILURE() << "a piece of another kind";
    }
    // Three borders and the top and bottom of the one row.
    ASSERT_EQ(lines.size(), 5u);
    for (const KvGePoint3d& corner : outline) {
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const auto& l) {
        return near(l.first, corner) || near(l.second, corner);
      })) << corner.x << " " << corner.y;
    }
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].first, "A");
    EXPECT_EQ(texts[1].first, "B");
    for (const auto& t : texts) {
      EXPECT_GT(t.second.x, corners[0].x);
      EXPECT_LT(t.second.x, corners[1].x);
      EXPECT_GT(t.second.y, corners[2].y);
      EXPECT_LT(t.second.y, corners[0].y);
    }
    EXPECT_LT(texts[0].second.x, texts[1].second.x);
  }
  // Later files keep the frame.
  const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), kFileTypeAsciiDxf, KvDb::kDwgAC1032);
  ASSERT_NE(file.get(), nullptr);
  audit.add("tolerance-2018", contentsOf(file.get()));
  const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(file.get());
  ASSERT_NE(loaded.get(), nullptr);
  EXPECT_EQ(modelSpaceEntitiesOf<KvDbFcf>(loaded.get()).size(), 1u);
  audit.check();
}

}  // namespace kvqtolerancefiletest

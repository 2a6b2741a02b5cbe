// Leaders through Release 12 DWG and DXF files, which have no leader: the leader's explode (its
// lines along the vertices, the closed filled arrowhead as a solid at the first vertex) in a
// block inserted where the leader stood, and its MText annotation as text; the DXF file reads
// clean in the independent DXF reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbEngineTest.h"
#include "KvDbLeader.h"
#include "KvDbLine.h"
#include "KvDbMText.h"
#include "KvDbSolid.h"
#include "KvDbText.h"
#include "KvIndependentReader.h"

namespace kvqleaderrelease12test {

namespace {

class KvqLeaderRelease12 : public KvDbDrawingEngineTest<KvWarningRecordingHost> {
 protected:
  KvDbObjectId addEntity(KvDbEntity* entity) {
    return KvSmartPtr<KvDbBlockTableRecord>::fromObject(
               database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(entity);
  }
};

bool near(const KvGePoint3d& a, const KvGePoint3d& b) { return a.distanceTo(b) <= 1e-9; }

}  // namespace

TEST_F(KvqLeaderRelease12, FilesHoldTheLinesArrowheadAndAnnotationAtTheVertices) {
  const KvSmartPtr<KvDbMText> note = KvDbMText::createInstance();
  note->putLocation(KvGePoint3d(10, 6, 0));
  note->putContents(KvString(u"NOTE"));
  const KvDbObjectId noteId = addEntity(note.get());
  note->applyDatabaseDefaults();
  note->putTextHeight(0.5);
  note->downgradeToRead();
  const KvDbLeaderPtr leader = KvDbLeader::createInstance();
  const std::vector<KvGePoint3d> vertices = {{0, 0, 0}, {5, 5, 0}, {9, 5, 0}};
  for (const KvGePoint3d& v : vertices) leader->appendVertex(v);
  const KvDbObjectId leaderId = addEntity(leader.get());
  leader->setDimasz(0.5);
  leader->attachAnnotationWithFrame(noteId, KvGeVector3d(1, 0, 0), 1, 4, true);
  leader->downgradeToRead();
  KvDxfAuditBatch audit("leader-r12");
  for (const int32_t fileType : {kFileTypeAsciiDxf, kFileTypeDwg}) {
    SCOPED_TRACE(fileType);
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), fileType, KvDb::kDwgAC1009);
    ASSERT_NE(file.get(), nullptr);
    if (fileType == kFileTypeAsciiDxf) audit.add("leader-r12", contentsOf(file.get()));
    EXPECT_TRUE(KvDbLeader::query(leaderId.openOrThrow().get()));
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(file.get());
    ASSERT_NE(loaded.get(), nullptr);
    EXPECT_TRUE(modelSpaceEntitiesOf<KvDbLeader>(loaded.get()).empty());
    std::vector<std::pair<KvGePoint3d, KvGePoint3d>> lines;
    std::vector<KvGePoint3d> solidCorners;
    std::vector<std::string> texts;
    for (const KvDbObjectId& id : modelSpaceEntitiesOf<KvDbBlockReference>(loaded.get())) {
      const KvSmartPtr<KvDbBlockReference> insert = KvDbBlockReference::cast(id.openOrThrow().get());
      const KvGeMatrix3d toWorld = insert->insertTransform();
      const KvSmartPtr<KvDbBlockTableRecord> block = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
          insert->blockRecordId().openOrThrow().get());
      for (KvDbObjectId e = block->nextEntityId(KvDbObjectId()); !e.isNull();
           e = block->nextEntityId(e)) {
        const KvDbObjectPtr object = e.openOrThrow();
        if (const KvSmartPtr<KvDbLine> line = KvDbLine::query(object.get()))
          lines.emplace_back(KvGePoint3d(line->fetchStartPoint()).applyMatrix(toWorld),
                             KvGePoint3d(line->fetchEndPoint()).applyMatrix(toWorld));
        else if (const KvSmartPtr<KvDbText> text = KvDbText::query(object.get()))
          texts.push_back(text->fetchTextString().toAnsi());
        else if (const KvSmartPtr<KvDbSolid> solid = KvDbSolid::query(object.get()))
          for (int32_t k = 0; k < 4; ++k)
            solidCorners.push_back(KvGePoint3d(solid->pointAt(k)).applyMatrix(toWorld));
      }
    }
    // The path's lines meet at the inner vertices and end at the last one; the first starts an
    // arrow size back from the tip, where the arrowhead ends.
    for (size_t i = 1; i < vertices.size(); ++i)
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                              [&](const auto& l) { return near(l.second, vertices[i]); }))
          << i;
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const auto& l) {
      return near(l.first, KvGePoint3d(0.5 / std::sqrt(2.0), 0.5 / std::sqrt(2.0), 0));
    }));
    EXPECT_TRUE(std::any_of(solidCorners.begin(), solidCorners.end(),
                            [&](const KvGePoint3d& p) { return near(p, vertices[0]); }));
    // The annotation, exploded into text by the MText's own conversion.
    for (const KvDbObjectId& id : modelSpaceEntitiesOf<KvDbText>(loaded.get()))
      texts.push_back(KvDbText::cast(id.openOrThrow().get())->fetchTextString().toAnsi());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "NOTE"), texts.end());
  }
  audit.check();
}

}  // namespace kvqleaderrelease12test

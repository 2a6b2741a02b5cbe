// The replacement step of saves to versions that cannot hold an entity: its pieces take its
// place, several as a reference to a new "*X" block; an entity whose explode fails is kept and
// reported, never erased without a word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbEngineTest.h"
#include "KvDbExplodeToBlockForSave.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLine.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbPolyline.h"
#include "KvDbSymbolTable.h"
#include "KvIndependentReader.h"
#include "KvMemoryStream.h"

namespace kvdbexplodetoblockforsavetest {

namespace {

class WarningHost : public KvTestHostAppServices {
 public:
  void reportWarningTextInGroup(const char*, const KvString& text) override {
    warnings.push_back(text.toAnsi());
  }
  std::vector<std::string> warnings;
};

class ExplodeForSave : public KvDbDrawingEngineTest<WarningHost> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<WarningHost>::SetUp();
    {
      const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::createInstance();
      layer->putName(KvString(u"Walls"));
      layerId = openAs<KvDbSymbolTable>(database->layerTableId())->addRecord(layer.get());
    }
    {
      const KvSmartPtr<KvDbLinetypeTableRecord> linetype =
          KvDbLinetypeTableRecord::createInstance();
      linetype->putName(KvString(u"Dashes"));
      linetypeId = openAs<KvDbSymbolTable>(database->linetypeTableId())->addRecord(linetype.get());
    }
  }

  // An open polyline through the points, on the test's layer, colour and linetype.
  KvDbObjectId addPolyline(const std::vector<KvGePoint2d>& points) {
    const KvSmartPtr<KvDbPolyline> polyline = KvDbPolyline::createInstance();
    for (uint32_t i = 0; i < points.size(); ++i)
      polyline->insertVertex(i, points[i]);
    const KvDbObjectId id =
        openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId())->addEntity(polyline.get());
    EXPECT_EQ(polyline->putLayerId(layerId), eOk);
    polyline->putColorIndex(3);
    polyline->putLinetypeId(linetypeId);
    return id;
  }
  KvDbObjectId addLine() {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putEndPoint(KvGePoint3d(4, 4, 0));
    return openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId())->addEntity(line.get());
  }

  // Runs the step on the entity open for write.
  KvDbObjectPtr replace(KvDbObjectId id, bool inPlace, KvResult& result) {
    const KvSmartPtr<KvDbEntity> entity = openAs<KvDbEntity>(id);
    return kvdbExplodeToBlockForSave(&result, entity.get(), KvDb::kDwgAC1015, inPlace);
  }

  std::vector<std::string> classesIn(KvDbObjectId blockId) {
    std::vector<std::string> found;
    const auto block = openAs<KvDbBlockTableRecord>(blockId, KvDb::openForReading);
    for (KvDbObjectId e = block->nextEntityId(KvDbObjectId()); !e.isNull();
         e = block->nextEntityId(e))
      if (!e.objectErased()) found.push_back(e.openOrThrow()->dynamicClass()->className().toAnsi());
    return found;
  }

  KvDbObjectId layerId, linetypeId;
};

}  // namespace

TEST_F(ExplodeForSave, PiecesTakeTheEntitysPlace) {
  const std::vector<KvGePoint2d> three = {{0, 0}, {10, 0}, {10, 5}, {0, 5}};
  const std::vector<KvGePoint2d> one = {{0, 0}, {10, 0}};
  const struct {
    const char* what;
    std::vector<KvGePoint2d> points;
    bool inPlace;
    const char* atHandle;  // the class the entity's handle opens afterwards
    const char* answer;    // the class of the answer, "" for none
  } cases[] = {
      {"three lines in place", three, true, "AcDbBlockReference", ""},
      {"one line in place", one, true, "AcDbLine", ""},
      {"three lines handed back", three, false, "AcDbPolyline", "AcDbBlockReference"},
      {"one line handed back", one, false, "AcDbPolyline", "AcDbLine"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id = addPolyline(c.points);
    const KvDbHandle handle = id.handleValue();
    const size_t blocks = classesIn(database->modelSpaceBlockId()).size();
    KvResult result = eInvalidInput;
    const KvDbObjectPtr answer = replace(id, c.inPlace, result);
    EXPECT_EQ(result, eOk);
    EXPECT_EQ(answer ? std::string(answer->dynamicClass()->className().toAnsi()) : std::string(),
              c.answer);
    // The handle stays in the drawing, now held by the replacement when it was put in place.
    const KvDbObjectId now = database->getObjectIdByHandle(handle);
    ASSERT_FALSE(now.isNull());
    EXPECT_FALSE(now.objectErased());
    EXPECT_EQ(std::string(now.openOrThrow()->dynamicClass()->className().toAnsi()), c.atHandle);
    EXPECT_EQ(classesIn(database->modelSpaceBlockId()).size(), blocks);

    KvSmartPtr<KvDbBlockReference> reference = KvSmartPtr<KvDbBlockReference>::queryFrom(
        c.inPlace ? now.openOrThrow().get() : answer.get());
    if (c.points.size() == 4) {
      ASSERT_TRUE(reference);
      // The reference wears the entity's properties and its block holds the pieces in order.
      EXPECT_EQ(reference->layerObjectId(), layerId);
      EXPECT_EQ(reference->fetchColorIndex(), 3);
      EXPECT_EQ(reference->fetchLinetypeId(), linetypeId);
      const auto block =
          openAs<KvDbBlockTableRecord>(reference->blockRecordId(), KvDb::openForReading);
      EXPECT_TRUE(block->isAnonymous());
      EXPECT_EQ(std::string(block->fetchName().firstChars(2).toAnsi()), "*X");
      EXPECT_EQ(classesIn(reference->blockRecordId()),
                (std::vector<std::string>{"AcDbLine", "AcDbLine", "AcDbLine"}));
      std::vector<double> ends;
      for (KvDbObjectId e = block->nextEntityId(KvDbObjectId()); !e.isNull();
           e = block->nextEntityId(e))
        ends.push_back(openAs<KvDbLine>(e, KvDb::openForReading)->fetchEndPoint().y);
      EXPECT_EQ(ends, (std::vector<double>{0, 5, 5}));
    } else if (c.inPlace) {
      const auto line = openAs<KvDbLine>(now, KvDb::openForReading);
      EXPECT_EQ(line->layerObjectId(), layerId);
      EXPECT_EQ(line->fetchEndPoint().x, 10.0);
    }
  }
  EXPECT_TRUE(host.warnings.empty()) << host.warnings.front();

  // The drawing with its replacements writes DXF that the independent reader accepts.
  KvDxfAuditBatch probe("explode-for-save");
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), 1, version);
    ASSERT_TRUE(stream);
    probe.add("replaced-" + std::to_string(version), contentsOf(stream.get()));
  }
  probe.check();
}

TEST_F(ExplodeForSave, AnEntityThatDoesNotExplodeIsKeptAndReported) {
  const struct {
    const char* what;
    bool line;
    KvResult expected;
  } cases[] = {
      {"a kind without explode", true, eNotApplicable},
      {"a polyline without vertices", false, eDegenerateGeometry},
  };
  int expectedWarnings = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id = c.line ? addLine() : addPolyline({});
    for (bool inPlace : {true, false}) {
      KvResult result = eOk;
      const KvDbObjectPtr answer = replace(id, inPlace, result);
      EXPECT_EQ(result, c.expected);
      EXPECT_FALSE(answer);
      // Still there, not erased, under its own handle.
      EXPECT_FALSE(id.objectErased());
      EXPECT_EQ(database->getObjectIdByHandle(id.handleValue()), id);
      ++expectedWarnings;
      ASSERT_EQ(host.warnings.size(), size_t(expectedWarnings));
      const std::string& warning = host.warnings.back();
      EXPECT_NE(warning.find(id.handleValue().toHexText().toAnsi()), std::string::npos) << warning;
      EXPECT_NE(warning.find(c.line ? "AcDbLine" : "AcDbPolyline"), std::string::npos) << warning;
    }
  }
}

}  // namespace kvdbexplodetoblockforsavetest

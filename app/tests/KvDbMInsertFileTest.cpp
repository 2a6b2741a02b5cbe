// Multiple inserts through whole files of every version: DWG of Release 14 to 2018 and DXF of
// Release 12 to 2018 read back with the same grid, insertion and block; Release 12 DXF, whose
// INSERT record has no subclass marker, keeps the grid in its 70, 71, 44 and 45 groups; the
// DXF files pass the independent reader's audit.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbEngineTest.h"
#include "KvDbLine.h"
#include "KvDbMInsertBlock.h"
#include "KvDbSymbolTable.h"
#include "KvDxfTextLines.h"
#include "KvIndependentReader.h"
#include "KvMemoryStream.h"

namespace kvdbminsertfiletest {

namespace {

struct Grid {
  KvGePoint3d position;
  std::array<double, 3> scale;
  double rotation;
  KvGeVector3d normal;
  int16_t rows, columns;
  double rowSpacing, columnSpacing;
};

// A grid in the world plane, one turned and mirrored on a tilted plane, and a single cell.
const Grid kGrids[] = {
    {{4, 5, 6}, {2, 2, 2}, 0.75, {0, 0, 1}, 3, 4, 12.5, -7.25},
    {{-1.5, 2, 3}, {-1, 0.5, 3}, 4.0, {0, 0.6, 0.8}, 2, 7, -3, 0.125},
    {{0, 0, 0}, {1, 1, 1}, 0, {0, 0, 1}, 1, 1, 0, 0},
};

// Whether the ASCII DXF text holds group 70 with 4 directly followed by group 71 with 3 (the
// column and row counts of the first grid).
bool hasCountsOfFirstGrid(const std::string& text) {
  const std::vector<std::string> lines = kvDxfTextLines(text);
  for (size_t i = 0; i + 3 < lines.size(); i += 2)
    if (lines[i] == "70" && lines[i + 1] == "4" && lines[i + 2] == "71" && lines[i + 3] == "3")
      return true;
  return false;
}

class KvDbMInsertFile : public KvDbDrawingEngineTest<> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<>::SetUp();
    const KvSmartPtr<KvDbBlockTableRecord> cell = KvDbBlockTableRecord::createInstance();
    cell->putName(KvString(u"CELL"));
    const KvDbObjectId block =
        openAs<KvDbSymbolTable>(database->blockTableId())->addRecord(cell.get());
    const KvSmartPtr<KvDbLine> edge = KvDbLine::createInstance();
    edge->putEndPoint(KvGePoint3d(2, 1, 0));
    openAs<KvDbBlockTableRecord>(block)->addEntity(edge.get());
    const KvSmartPtr<KvDbBlockTableRecord> space =
        openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId());
    for (const Grid& g : kGrids) {
      const KvSmartPtr<KvDbMInsertBlock> m = KvDbMInsertBlock::createInstance();
      space->addEntity(m.get());
      m->putBlockRecordId(block);
      m->putNormal(g.normal);
      m->putPosition(g.position);
      m->putScaleFactors(g.scale[0], g.scale[1], g.scale[2]);
      m->putRotation(g.rotation);
      m->putRowCount(g.rows);
      m->putColumnCount(g.columns);
      m->putRowSpacing(g.rowSpacing);
      m->putColumnSpacing(g.columnSpacing);
    }
  }

  static void expectGrids(KvDbDatabase* drawing) {
    const std::vector<KvDbObjectId> found = modelSpaceEntitiesOf<KvDbMInsertBlock>(drawing);
    ASSERT_EQ(found.size(), std::size(kGrids));
    for (size_t i = 0; i < found.size(); ++i) {
      SCOPED_TRACE(i);
      const Grid& g = kGrids[i];
      const KvSmartPtr<KvDbMInsertBlock> m =
          openAs<KvDbMInsertBlock>(found[i], KvDb::openForReading);
      EXPECT_EQ(m->dynamicClass(), KvDbMInsertBlock::staticClass());
      EXPECT_TRUE(m->fetchPosition().isEqualTo(g.position))
          << m->fetchPosition().x << " " << m->fetchPosition().y << " " << m->fetchPosition().z;
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(m->fetchScaleFactors()[k], g.scale[k], 1e-12) << k;
      EXPECT_NEAR(m->fetchRotation(), g.rotation, 1e-12);
      EXPECT_NEAR((m->fetchNormal() - g.normal).length(), 0.0, 1e-12);
      EXPECT_EQ(m->fetchRowCount(), g.rows);
      EXPECT_EQ(m->fetchColumnCount(), g.columns);
      EXPECT_DOUBLE_EQ(m->fetchRowSpacing(), g.rowSpacing);
      EXPECT_DOUBLE_EQ(m->fetchColumnSpacing(), g.columnSpacing);
      const KvSmartPtr<KvDbBlockTableRecord> block =
          openAs<KvDbBlockTableRecord>(m->blockRecordId(), KvDb::openForReading);
      ASSERT_NE(block.get(), nullptr);
      EXPECT_EQ(std::string(block->fetchName().toAnsi()), "CELL");
    }
  }
};

TEST_F(KvDbMInsertFile, EveryDwgVersionReadsBackTheSameGrids) {
  for (const KvDb::DwgVersion version :
       {KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1021,
        KvDb::kDwgAC1024, KvDb::kDwgAC1027, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), 0, version);
    ASSERT_NE(stream.get(), nullptr);
    const KvSmartPtr<KvDbDatabase> back = loadDrawing(stream.get());
    ASSERT_NE(back.get(), nullptr);
    expectGrids(back.get());
  }
}

TEST_F(KvDbMInsertFile, EveryDxfVersionReadsBackTheSameGridsAndPassesTheIndependentReader) {
  KvDxfAuditBatch folder("minsert");
  const struct {
    int32_t fileType;
    KvDb::DwgVersion version;
  } cases[] = {
      {1, KvDb::kDwgAC1009}, {2, KvDb::kDwgAC1009}, {1, KvDb::kDwgAC1012}, {1, KvDb::kDwgAC1014},
      {1, KvDb::kDwgAC1015}, {1, KvDb::kDwgAC1018}, {1, KvDb::kDwgAC1021}, {1, KvDb::kDwgAC1024},
      {1, KvDb::kDwgAC1027}, {1, KvDb::kDwgAC1032}, {2, KvDb::kDwgAC1032},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.fileType) + " " + std::to_string(int(c.version)));
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), c.fileType, c.version);
    ASSERT_NE(stream.get(), nullptr);
    const std::string text = contentsOf(stream.get());
    if (c.fileType == 1) {
      // Release 12 carries the grid without the subclass marker that names the class later.
      EXPECT_EQ(text.find("AcDbMInsertBlock") != std::string::npos, c.version > KvDb::kDwgAC1009);
      EXPECT_TRUE(hasCountsOfFirstGrid(text));
    }
    const KvSmartPtr<KvDbDatabase> back = loadDrawing(stream.get());
    ASSERT_NE(back.get(), nullptr);
    expectGrids(back.get());
    folder.add("minsert-" + std::to_string(c.fileType) + "-" + std::to_string(int(c.version)),
               text);
  }
  folder.check();
}

}  // namespace

}  // namespace kvdbminsertfiletest

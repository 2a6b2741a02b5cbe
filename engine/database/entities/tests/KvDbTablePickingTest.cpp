// What a pick that misses a table's cells answers: nothing for a ray beside the table's plane,
// -1 for a pick off the table, and the row or column whose indicator band it lies on.
#include <gtest/gtest.h>

#include "KvDbDatabase.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbTable.h"
#include "KvDbTableContent.h"
#include "KvDbTableImpl.h"

namespace kvdbtablepickingtest {

namespace {

class TablePickingTest : public KvDbDrawingTest {
 protected:
  void SetUp() override {
    KvDbDrawingTest::SetUp();
    newDrawing(0);
  }
};

}  // namespace

TEST_F(TablePickingTest, AMissAnswersTheIndicatorItLiesOnOrNothing) {
  // Three rows of 1.0 under the origin, two columns of 2.0; text height 0.18 and the imperial
  // pick margin 0.12 give a row band 2.5 x 0.18 + 0.12 = 0.57 wide left of the table and a
  // column band 0.18 + 0.12 = 0.30 high above it.
  const KvDbTablePtr table = KvDbTable::createInstance();
  database->addObject(table.get(), database->modelSpaceBlockId());
  table->putTableStyleId(database->tableStyleIdLoaded());
  table->putSize(3, 2);
  const KvSmartPtr<KvDbTableContent> content = table->tableContent();
  for (int32_t r = 0; r < 3; ++r) {
    table->putRowHeight(r, 1.0);
    for (int32_t c = 0; c < 2; ++c)
      content->putTextHeight(r, c, 0.18);
  }
  for (int32_t c = 0; c < 2; ++c)
    table->putColumnWidth(c, 2.0);
  const struct {
    const char* name;
    KvGePoint3d pick;
    KvGeVector3d view;
    bool hit;
    int32_t row, column;
  } cases[] = {
      {"in cell (1, 1)", {3.0, -1.5, 0.0}, {0, 0, -1}, true, 1, 1},
      {"beside the plane", {3.0, -1.5, 0.0}, {1, 0, 0}, false, 7, 8},
      {"far off the table", {30.0, 30.0, 0.0}, {0, 0, -1}, false, -1, -1},
      {"on the band of row 2", {-0.1, -2.5, 0.0}, {0, 0, -1}, false, 2, -1},
      {"beyond the row band", {-1.0, -2.5, 0.0}, {0, 0, -1}, false, -1, -1},
      {"on the band of column 1", {3.0, 0.2, 0.0}, {0, 0, -1}, false, -1, 1},
      {"right of row 0", {5.0, -0.5, 0.0}, {0, 0, -1}, false, -1, -1},
  };
  for (const auto& c : cases) {
    int32_t row = 7, column = 8, fragment = 9;
    EXPECT_EQ(table->hitTest(c.pick, c.view, 0.0, 0.0, row, column, &fragment), c.hit) << c.name;
    EXPECT_EQ(row, c.row) << c.name;
    EXPECT_EQ(column, c.column) << c.name;
    // An unbroken table has the one fragment; a ray beside the plane reaches none.
    EXPECT_EQ(fragment, c.view.z == 0.0 ? 9 : 0) << c.name;
  }
}

}  // namespace kvdbtablepickingtest

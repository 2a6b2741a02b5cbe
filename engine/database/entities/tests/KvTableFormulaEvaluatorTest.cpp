// Table formulas computed: the expression reading over a grid of numbers, and formula cells of a
// table evaluated when its block is generated, their values stored with the cell.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbField.h"
#include "KvDbMText.h"
#include "KvDbObjectIterator.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbTable.h"
#include "KvDbTableContent.h"
#include "KvError.h"
#include "KvTableFormulaEvaluator.h"
#include "KvValue.h"

namespace kvtableformulaevaluatortest {

namespace {

// A grid given by the test; NaN marks a cell holding text, an empty optional an empty cell.
class Grid : public KvTableFormulaCells {
 public:
  Grid(int32_t rows, int32_t columns) : rows_(rows), columns_(columns), cells_(size_t(rows * columns)) {}
  void set(int32_t r, int32_t c, double v) { cells_[size_t(r * columns_ + c)] = {true, v}; }
  int32_t rowCount() const override { return rows_; }
  int32_t columnCount() const override { return columns_; }
  bool number(int32_t r, int32_t c, double& value, bool& empty) const override {
    const Cell& cell = cells_[size_t(r * columns_ + c)];
    empty = !cell.set;
    if (empty) return true;
    if (std::isnan(cell.v)) return false;
    value = cell.v;
    return true;
  }

 private:
  struct Cell {
    bool set = false;
    double v = 0.0;
  };
  int32_t rows_, columns_;
  std::vector<Cell> cells_;
};

TEST(TableExpression, ArithmeticReferencesAndAggregatesOverAGrid) {
  // A1..A3 = 2, 3, 5; B1 = 10; B2 text; B3 empty; C column empty.
  Grid grid(3, 3);
  const double a1 = 2, a2 = 3, a3 = 5, b1 = 10;
  grid.set(0, 0, a1);
  grid.set(1, 0, a2);
  grid.set(2, 0, a3);
  grid.set(0, 1, b1);
  grid.set(1, 1, std::nan(""));
  struct Case {
    const char16_t* expression;
    double expected;
  };
  const Case cases[] = {
      {u"(A1+B1)", a1 + b1},
      {u"(a1 + b1 * 2)", a1 + b1 * 2},
      {u"((A1+B1)*2)", (a1 + b1) * 2},
      {u"(-A2^2)", -(a2 * a2)},
      {u"(2^3^2)", std::pow(2.0, 9.0)},
      {u"(2^-1*A1)", 0.5 * a1},
      {u"(B1/A1-1.5e1)", b1 / a1 - 15.0},
      {u"(sum(A1:A3))", a1 + a2 + a3},
      {u"(SUM(A3:A1))", a1 + a2 + a3},
      {u"(sum(A1:B3))", a1 + a2 + a3 + b1},  // the text and the empty cell add nothing
      {u"(count(A1:C3))", 4},
      {u"(average(A1:A3))", (a1 + a2 + a3) / 3},
      {u"(average(A1:B3))", (a1 + a2 + a3 + b1) / 4},
      {u"(sum(A1,B1;7)+count(C1:C3))", a1 + b1 + 7},
      {u"(sum(A1*2,A2))", a1 * 2 + a2},
      {u"(B3+1)", 1},  // an empty cell is 0 in arithmetic
      {u"(sum())", 0},
  };
  for (const Case& c : cases) {
    double result = -1;
    std::u16string reason;
    ASSERT_TRUE(kvdbEvaluateTableExpression(c.expression, grid, result, reason))
        << std::string(reason.begin(), reason.end());
    EXPECT_DOUBLE_EQ(result, c.expected);
  }
  const char16_t* refused[] = {
      u"(A1+)",     u"(A1",        u"(B2*2)",        u"(A1/(A2-A2))", u"(D1)",
      u"(A4)",      u"(sum(A1:D1))", u"(average(C1:C3))", u"(#ERR+A1)",  u"(max(A1))",
      u"(A1) junk", u"(1e999)",    u"(zzzz1)",
  };
  for (const char16_t* expression : refused) {
    double result = 7;
    std::u16string reason;
    EXPECT_FALSE(kvdbEvaluateTableExpression(expression, grid, result, reason))
        << std::string(expression, expression + std::char_traits<char16_t>::length(expression));
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(result, 7);
  }
  // Deep nesting is refused, not followed down the stack.
  const std::u16string deep = std::u16string(100000, u'(') + u"1" + std::u16string(100000, u')');
  double result = 0;
  std::u16string reason;
  EXPECT_FALSE(kvdbEvaluateTableExpression(deep, grid, result, reason));
}

class TableFormulaTest : public KvDbDrawingTest {
 protected:
  void SetUp() override {
    KvDbDrawingTest::SetUp();
    newDrawing(0);
  }
  void TearDown() override {
    kvdbUnregisterTableFormulaEvaluator();
    KvDbDrawingTest::TearDown();
  }

  KvDbTablePtr open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForWriting) {
    return KvDbTable::cast(id.openOrThrow(mode).get());
  }

  // A column of numbers 2, 3, 5, then A4 = sum(A1:A3) and B4 = A4*2 (a formula on a formula);
  // the formula cells hold the stale value 1 as a file written without evaluation would.
  KvDbObjectId addTable() {
    const KvDbTablePtr table = KvDbTable::createInstance();
    const KvDbObjectId id = database->addObject(table.get(), database->modelSpaceBlockId());
    table->putTableStyleId(database->tableStyleIdLoaded());
    table->putSize(4, 2);
    const KvSmartPtr<KvDbTableContent> content = table->tableContent();
    for (int32_t r = 0; r < 4; ++r) {
      table->putCellStyleName(r, -1, KvString(u"_DATA"));
      for (int32_t c = 0; c < 2; ++c) content->putValue(r, c, KvValue(1.0));
    }
    const double numbers[] = {2, 3, 5};
    for (int32_t r = 0; r < 3; ++r) content->putValue(r, 0, KvValue(numbers[r]));
    content->putFormula(3, 0, 0, KvString(u"=sum(A1:A3)"));
    content->putFormula(3, 1, 0, KvString(u"=A4*2"));
    EXPECT_FALSE(table->fetchTableStyleId().isNull());
    EXPECT_FALSE(content->tableDataImpl()->tableStyleId.isNull());
    EXPECT_TRUE(content->hasFormula(3, 0, 0));
    EXPECT_TRUE(content->hasFormula(3, 1, 0));
    for (int32_t c = 0; c < 2; ++c) {
      KvTableCellData* cell = content->tableDataImpl()->cellAt(3, c);
      cell->contents.writableAt(0).value.assignDouble(1.0);
    }
    return id;
  }

  double stored(KvDbObjectId id, int32_t row, int32_t column) {
    const KvDbTablePtr table = open(id, KvDb::openForReading);
    const KvTableCellData* cell = table->tableContent()->tableDataImpl()->cellAt(row, column);
    EXPECT_EQ(cell->contents[0].value.dataType(), KvValue::dtDouble);
    return cell->contents[0].value.doubleValue();
  }

  std::vector<std::u16string> blockTexts(KvDbObjectId id) {
    const KvDbObjectId block = open(id, KvDb::openForReading)->blockRecordId();
    std::vector<std::u16string> out;
    const auto record = KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForReading).get());
    for (KvDbObjectIteratorPtr it = record->newEntityIterator(); !it->done(); it->step())
      if (const auto mtext = KvDbMText::query(it->entity().get()))
        out.emplace_back(mtext->fetchText().view());
    return out;
  }
};

TEST_F(TableFormulaTest, GeneratingTheBlockEvaluatesFormulasAndStoresTheirValues) {
  kvdbRegisterTableFormulaEvaluator();
  const KvDbObjectId id = addTable();
  ASSERT_EQ(open(id)->recomputeTableBlock(true), eOk);
  const double sum = 2 + 3 + 5;
  EXPECT_DOUBLE_EQ(stored(id, 3, 0), sum);
  EXPECT_DOUBLE_EQ(stored(id, 3, 1), sum * 2);
  const std::vector<std::u16string> texts = blockTexts(id);
  // The formula cells' texts read as number cells holding those values would.
  const auto shown = [&](double v) {
    KvValue value(v);
    return std::u16string(value.valueString(database.get()).view());
  };
  EXPECT_NE(std::find(texts.begin(), texts.end(), shown(sum)), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), shown(sum * 2)), texts.end());
  // A changed number reaches both formulas at the next generation.
  open(id)->tableContent()->putValue(0, 0, KvValue(12.0));
  ASSERT_EQ(open(id)->recomputeTableBlock(true), eOk);
  EXPECT_DOUBLE_EQ(stored(id, 3, 0), 12 + 3 + 5);
  EXPECT_DOUBLE_EQ(stored(id, 3, 1), (12 + 3 + 5) * 2);
}

TEST_F(TableFormulaTest, WithoutTheEvaluatorOrInACircleTheStoredValuesStay) {
  // No evaluator: the stale numbers stay numbers.
  const KvDbObjectId id = addTable();
  ASSERT_EQ(open(id)->recomputeTableBlock(true), eOk);
  EXPECT_DOUBLE_EQ(stored(id, 3, 0), 1.0);
  EXPECT_DOUBLE_EQ(stored(id, 3, 1), 1.0);
  // A4 and B4 reach each other: the generation completes and neither value changes.
  kvdbRegisterTableFormulaEvaluator();
  open(id)->tableContent()->putFormula(3, 0, 0, KvString(u"=B4+1"));
  ASSERT_EQ(open(id)->recomputeTableBlock(true), eOk);
  EXPECT_DOUBLE_EQ(stored(id, 3, 0), 1.0);
  EXPECT_DOUBLE_EQ(stored(id, 3, 1), 1.0);
  // Once the circle is broken the next generation computes both again.
  open(id)->tableContent()->putFormula(3, 0, 0, KvString(u"=A1+A2"));
  ASSERT_EQ(open(id)->recomputeTableBlock(true), eOk);
  EXPECT_DOUBLE_EQ(stored(id, 3, 0), 5.0);
  EXPECT_DOUBLE_EQ(stored(id, 3, 1), 10.0);
}

TEST_F(TableFormulaTest, AFormulaEvaluatedOutsideItsTableIsAnError) {
  kvdbRegisterTableFormulaEvaluator();
  KvArray<KvDbObjectId> ids;
  {
    const KvSmartPtr<KvDbField> field = KvDbField::createInstance();
    field->putFieldCode(KvString(u"\\AcExpr (1+2)"), 0);
    field->putEvaluationOptions(63);
    ids.pushBack(database->addObject(field.get()));
  }
  kvdbEvaluateFields(database.get(), 255, nullptr, &ids, KvString(), 1);
  const KvSmartPtr<KvDbField> read = KvDbField::cast(ids[0].openOrThrow().get());
  EXPECT_EQ(read->fetchEvaluatorId(), KvString(u"AcExpr"));
  EXPECT_EQ(read->fetchEvaluationStatus(), 8);
}

}  // namespace

}  // namespace kvtableformulaevaluatortest

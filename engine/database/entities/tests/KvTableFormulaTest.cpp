// Cell references and the rewriting of formula references when rows and columns come and go.
#include <gtest/gtest.h>

#include <string>

#include "KvTableFormula.h"

namespace kvtableformulatest {

namespace {

std::string ansi(const KvString& s) { return s.toAnsi(); }

TEST(KvTableFormulaTest, ReferencesParseInBijectiveBase26AndRefuseOverflow) {
  struct Case {
    const char16_t* token;
    bool ok;
    int32_t column, row;
  } const cases[] = {
      {u"a1", true, 0, 0},
      {u"ab12", true, 27, 11},
      {u"z3", true, 25, 2},
      {u"zz1", true, 701, 0},
      {u"aaa1", true, 702, 0},
      {u"a1x", true, 0, 0},
      {u"a0", false, 0, 0},
      {u"1", false, 0, 0},
      {u"a", false, 0, 0},
      {u"a2147483648", false, 0, 0},
      {u"a2147483647", true, 0, 2147483646},
      {u"zzzzzzzz1", false, 0, 0},
      {u"", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ansi(KvString(c.token)));
    int32_t column = -5, row = -5;
    EXPECT_EQ(kvdbParseCellReference(KvString(c.token), column, row), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(column, c.column);
    EXPECT_EQ(row, c.row);
  }
  struct Name {
    int32_t column;
    const char* name;
  } const names[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {701, "ZZ"}, {702, "AAA"}, {18277, "ZZZ"}};
  for (const Name& n : names) {
    EXPECT_EQ(ansi(kvdbCellColumnName(n.column)), n.name);
    int32_t column = 0, row = 0;
    const std::string token = ansi(kvdbCellColumnName(n.column)) + "1";
    std::u16string lowerToken;
    for (char ch : token)
      lowerToken += char16_t(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    ASSERT_TRUE(kvdbParseCellReference(KvString(std::u16string_view(lowerToken)), column, row));
    EXPECT_EQ(column, n.column);
  }
}

TEST(KvTableFormulaTest, ReferencesMoveWithInsertedAndRemovedRowsAndColumns) {
  struct Case {
    const char* what;
    const char16_t* code;
    int32_t rowIndex, rowDelta, columnIndex, columnDelta;
    const char* expected;
  } const cases[] = {
      {"two rows inserted at 1", u"\\AcExpr (A1+A2)", 1, 2, 0, 0, "\\AcExpr (A1+A4)"},
      {"row 2 removed", u"\\AcExpr (A2+A3)", 1, -1, 0, 0, "\\AcExpr (#ERR+A2)"},
      {"row 2 removed from a sum", u"\\AcExpr (sum(A1:A3))", 1, -1, 0, 0, "\\AcExpr (sum(A1:A2))"},
      {"column B removed", u"\\AcExpr (B1*2)", 0, 0, 1, -1, "\\AcExpr (#ERR*2)"},
      {"column B removed from a sum", u"\\AcExpr (Sum(B1:C1))", 0, 0, 1, -1,
       "\\AcExpr (Sum(#ERR:B1))"},
      {"column inserted before Z", u"\\AcExpr (Z1+Y1)", 0, 0, 25, 1, "\\AcExpr (AA1+Y1)"},
      {"beyond ZZ", u"\\AcExpr (ZZ7)", 0, 0, 0, 1, "\\AcExpr (AAA7)"},
      {"format option kept", u"\\AcExpr (A1+A2) \\f \"%lu2\"", 0, 1, 0, 0,
       "\\AcExpr (A2+A3) \\f \"%lu2\""},
      {"no expression", u"%<\\_FldIdx 0>%", 0, 5, 0, 5, "%<\\_FldIdx 0>%"},
      {"numbers alone", u"\\AcExpr (2*3.5)", 0, 4, 0, 4, "\\AcExpr (2*3.5)"},
      {"reference ending the code", u"\\AcExpr A1+A2", 0, 1, 0, 0, "\\AcExpr A2+A3"},
      {"removed reference ending the code", u"\\AcExpr A1*B1", 0, 0, 1, -1,
       "\\AcExpr A1*#ERR"},
      {"name ending the code", u"\\AcExpr (2)*pi", 0, 1, 0, 0, "\\AcExpr (2)*pi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ansi(kvdbShiftFormulaReferences(KvString(c.code), c.rowIndex, c.rowDelta,
                                              c.columnIndex, c.columnDelta)),
              c.expected);
  }
}

}  // namespace

}  // namespace kvtableformulatest

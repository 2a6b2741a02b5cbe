// The text side of table formulas: cell references (a column of letters in bijective base 26,
// then a 1-based row number, as A1 or ab12) and the rewriting of the references inside a formula
// field's code when rows or columns are inserted or removed.
#ifndef KV_TABLE_FORMULA_H
#define KV_TABLE_FORMULA_H

#include <cstdint>
#include <string_view>

#include "KvString.h"

// Parses a lower-case token: letters "a" to "z" make the column, the decimal digits after them
// the row; characters after the digits are ignored. False unless both are above 0 and fit in 32
// bits; the results are 0-based.
bool kvdbParseCellReference(const KvString& token, int32_t& column, int32_t& row);

// The column's name in capitals: "A" for 0, "Z" for 25, "AA" for 26, and so on without end.
KvString kvdbCellColumnName(int32_t column);

// The code with its references shifted after the expression marker "\AcExpr": rows at or after
// rowIndex move by rowDelta and columns at or after columnIndex by columnDelta. A reference into
// rows or columns that a negative delta removed becomes "#ERR" (removed rows only outside count,
// sum and average). A format option ("\f" and a quoted format) and what follows it are kept as
// they are. A code without the marker comes back unchanged.
KvString kvdbShiftFormulaReferences(const KvString& code, int32_t rowIndex, int32_t rowDelta,
                                    int32_t columnIndex, int32_t columnDelta);

// The expression of a formula field's code: what follows the marker "\AcExpr " up to a format
// option ("\f"), without the blanks before it. False, and the view untouched, without the marker.
bool kvdbFormulaExpression(std::u16string_view code, std::u16string_view& expression);

#endif  // KV_TABLE_FORMULA_H

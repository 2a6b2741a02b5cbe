// libFuzzer target for the cell reference parser, the formula reference rewriter and the
// expression evaluator: arbitrary text must parse or be refused, rewrite into text no longer
// than a few times its length, and evaluate to a finite number or be refused with a reason,
// never crash or hang.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "KvTableFormula.h"
#include "KvTableFormulaEvaluator.h"

namespace kvtableformulafuzz {

// A 30 by 16 grid whose cells are numbers, texts or empty by their position.
class Grid : public KvTableFormulaCells {
 public:
  int32_t rowCount() const override { return 16; }
  int32_t columnCount() const override { return 30; }
  bool number(int32_t row, int32_t column, double& value, bool& empty) const override {
    if (row < 0 || column < 0 || row >= 16 || column >= 30) std::abort();
    empty = (row + column) % 5 == 0;
    value = row * 1.5 - column;
    return (row * column) % 7 != 3;
  }
};

extern "C" const char* kvFuzzAlphabet() {
  return "\\AcExpr (sum(A1:B2)+count(zz9)*average(aaa12)) \\f \"%lu2\" #ERR 0123456789abcxyz";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  // The first four bytes choose the shifts.
  const int32_t rowIndex = data[0] % 16;
  const int32_t rowDelta = int32_t(data[1] % 9) - 4;
  const int32_t columnIndex = data[2] % 30;
  const int32_t columnDelta = int32_t(data[3] % 9) - 4;
  std::u16string text;
  for (size_t i = 4; i < size; ++i)
    text += char16_t(data[i]);
  const KvString code{std::u16string_view(text)};
  int32_t column = 0, row = 0;
  if (kvdbParseCellReference(code, column, row) && (column < 0 || row < 0)) std::abort();
  const KvString shifted =
      kvdbShiftFormulaReferences(code, rowIndex, rowDelta, columnIndex, columnDelta);
  // Every reference grows by at most a few characters ("#ERR" or one more letter and digit).
  if (size_t(shifted.length()) > 4 * text.size() + 16) std::abort();
  double result = 0.0;
  std::u16string reason;
  if (kvdbEvaluateTableExpression(text, Grid(), result, reason)) {
    if (!std::isfinite(result)) std::abort();
  } else if (reason.empty()) {
    std::abort();
  }
  return 0;
}

}  // namespace kvtableformulafuzz

// The evaluator of table cell formulas ("\AcExpr (...)" fields): arithmetic over numbers and
// cell references with sum, average and count over ranges. A formula only means something in
// its table, so the table data that asks for an evaluation names itself for that time through a
// KvTableFormulaScope; a formula field evaluated outside any table ends in an evaluation error.
#ifndef KV_TABLE_FORMULA_EVALUATOR_H
#define KV_TABLE_FORMULA_EVALUATOR_H

#include <string>
#include <string_view>

#include "KvFdFieldEngine.h"

class KvDbLinkedTableData;

// The table data whose formulas are being evaluated on this thread, innermost last; scopes nest
// when a formula refers to a cell that holds another formula.
class KvTableFormulaScope {
 public:
  explicit KvTableFormulaScope(const KvDbLinkedTableData* table);
  ~KvTableFormulaScope();
  KvTableFormulaScope(const KvTableFormulaScope&) = delete;
  KvTableFormulaScope& operator=(const KvTableFormulaScope&) = delete;
  // Null outside every scope.
  static const KvDbLinkedTableData* current();

 private:
  const KvDbLinkedTableData* previous_;
};

// Reads the value of a cell (0-based row and column); false when the cell cannot give a number
// (counted as nothing by the aggregates, as an error by arithmetic). empty is set for a cell
// without data, which counts 0 in arithmetic and nothing in the aggregates.
class KvTableFormulaCells {
 public:
  virtual ~KvTableFormulaCells() = default;
  virtual int32_t rowCount() const = 0;
  virtual int32_t columnCount() const = 0;
  virtual bool number(int32_t row, int32_t column, double& value, bool& empty) const = 0;
};

// The expression after "\AcExpr " (its format option cut off already). False with a reason
// for a malformed expression, a reference outside the grid, a text cell in arithmetic, a
// division by zero or a result that is no finite number.
bool kvdbEvaluateTableExpression(std::u16string_view expression, const KvTableFormulaCells& cells,
                                 double& result, std::u16string& reason);

class KvTableFormulaEvaluator : public KvFdFieldEvaluator {
 public:
  KvResult prepareField(KvDbField* field) override;
  KvResult compileField(KvDbField* field, KvDbDatabase* database,
                        KvFdFieldResult* result) override;
  KvResult evaluateField(KvDbField* field, int32_t occasions, KvDbDatabase* database,
                         KvFdFieldResult* result) override;
  KvResult formatFieldValue(KvDbField* field, KvString& valueText) override;
};

// Answers the evaluator id "AcExpr", and fields without an id whose code is a formula.
class KvTableFormulaEvaluatorLoader : public KvFdFieldEvaluatorLoader {
 public:
  KvFdFieldEvaluator* getEvaluator(const KvString& evaluatorId) override;
  KvFdFieldEvaluator* findEvaluator(KvDbField* field, KvString& evaluatorId) override;
};

// Adds the formula loader to the field engine (once; nothing without an engine) and takes it
// away again. Hosts that want formulas computed call the first at start-up.
void kvdbRegisterTableFormulaEvaluator();
void kvdbUnregisterTableFormulaEvaluator();

#endif  // KV_TABLE_FORMULA_EVALUATOR_H

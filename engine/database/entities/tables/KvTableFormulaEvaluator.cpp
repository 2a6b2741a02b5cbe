// Table formulas computed: a recursive-descent reading of the expression, references read from
// the table that asked for the evaluation (a formula cell evaluated in its turn, so that the
// table's circular-reference guard sees every nested step).
#include "KvTableFormulaEvaluator.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "KvDbField.h"
#include "KvDbTableContent.h"
#include "KvError.h"
#include "KvRxObject.h"
#include "KvTableFormula.h"
#include "KvValue.h"

namespace {

constexpr std::u16string_view kMarker = u"\\AcExpr ";
constexpr std::u16string_view kEvaluatorId = u"AcExpr";
constexpr int32_t kSuccess = 2;
constexpr int32_t kEvaluationError = 8;
constexpr uint32_t kOptionEvaluate = 0x2;
// Nesting of parentheses and functions a formula may use; deeper ones are refused rather than
// taking the stack.
constexpr int32_t kMaxDepth = 200;
// Cells one aggregate may visit: a range over a whole grid of this size is the most a table
// holds in practice, and a reference like A1:ZZ99999 must not walk millions of empty cells.
constexpr int64_t kMaxRangeCells = 1000000;

thread_local const KvDbLinkedTableData* currentTable = nullptr;

char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }
bool isLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

struct Failure {
  std::u16string reason;
};

// What one aggregate gathers.
struct Gathered {
  double sum = 0.0;
  int64_t count = 0;
};

class Parser {
 public:
  Parser(std::u16string_view text, const KvTableFormulaCells& cells) : s_(text), cells_(cells) {}

  double whole() {
    const double v = expression();
    skip();
    if (at_ != s_.size()) fail(u"unexpected text");
    return v;
  }

 private:
  [[noreturn]] static void fail(const char16_t* reason) { throw Failure{reason}; }

  void skip() {
    while (at_ < s_.size() && (s_[at_] == u' ' || s_[at_] == u'\t')) ++at_;
  }
  bool take(char16_t c) {
    skip();
    if (at_ < s_.size() && s_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  struct Deeper {
    explicit Deeper(int32_t& d) : depth(d) {
      if (++depth > kMaxDepth) fail(u"nested too deeply");
    }
    ~Deeper() { --depth; }
    int32_t& depth;
  };

  double expression() {
    const Deeper guard(depth_);
    double v = term();
    for (;;) {
      if (take(u'+'))
        v += term();
      else if (take(u'-'))
        v -= term();
      else
        return v;
    }
  }
  double term() {
    double v = unary();
    for (;;) {
      if (take(u'*')) {
        v *= unary();
      } else if (take(u'/')) {
        const double d = unary();
        if (d == 0.0) fail(u"division by zero");
        v /= d;
      } else {
        return v;
      }
    }
  }
  // Powers bind tighter than a sign: -2^2 is -4, 2^-1 is a half.
  double power() {
    const double base = primary();
    if (!take(u'^')) return base;
    const Deeper guard(depth_);
    return std::pow(base, unary());
  }
  double unary() {
    if (take(u'-')) {
      const Deeper guard(depth_);
      return -unary();
    }
    if (take(u'+')) {
      const Deeper guard(depth_);
      return unary();
    }
    return power();
  }

  // A run of letters, then digits; the letters lower-cased.
  void word(std::string& letters, std::string& digits) {
    while (at_ < s_.size() && isLetter(s_[at_])) letters.push_back(char(lower(s_[at_++])));
    while (at_ < s_.size() && isDigit(s_[at_])) digits.push_back(char(s_[at_++]));
  }

  bool reference(const std::string& letters, const std::string& digits, int32_t& row,
                 int32_t& column) {
    if (letters.empty() || digits.empty() || letters.size() > 3 || digits.size() > 9) return false;
    std::u16string all(letters.begin(), letters.end());
    all.append(digits.begin(), digits.end());
    return kvdbParseCellReference(KvString(std::u16string_view(all)), column, row);
  }

  double cell(int32_t row, int32_t column) const {
    if (row >= cells_.rowCount() || column >= cells_.columnCount())
      fail(u"reference outside the table");
    double v = 0.0;
    bool empty = false;
    if (!cells_.number(row, column, v, empty)) fail(u"cell without a number");
    return empty ? 0.0 : v;
  }

  double primary() {
    skip();
    if (at_ >= s_.size()) fail(u"missing operand");
    const char16_t c = s_[at_];
    if (c == u'(') {
      ++at_;
      const double v = expression();
      if (!take(u')')) fail(u"missing )");
      return v;
    }
    if (isDigit(c) || c == u'.') return number();
    if (c == u'#') fail(u"reference to a removed cell");
    if (!isLetter(c)) fail(u"unexpected character");
    std::string letters, digits;
    word(letters, digits);
    int32_t row = 0, column = 0;
    if (!digits.empty()) {
      if (!reference(letters, digits, row, column)) fail(u"not a cell reference");
      return cell(row, column);
    }
    if (!take(u'(')) fail(u"unknown name");
    const Deeper guard(depth_);
    const Gathered g = arguments();
    if (letters == "sum") return g.sum;
    if (letters == "count") return double(g.count);
    if (letters == "average") {
      if (g.count == 0) fail(u"average of nothing");
      return g.sum / double(g.count);
    }
    fail(u"unknown function");
  }

  double number() {
    std::string narrow;
    while (at_ < s_.size() && (isDigit(s_[at_]) || s_[at_] == u'.')) narrow.push_back(char(s_[at_++]));
    if (at_ < s_.size() && (s_[at_] == u'e' || s_[at_] == u'E')) {
      size_t look = at_ + 1;
      if (look < s_.size() && (s_[look] == u'+' || s_[look] == u'-')) ++look;
      if (look < s_.size() && isDigit(s_[look])) {
        narrow.push_back('e');
        for (size_t i = at_ + 1; i < look; ++i) narrow.push_back(char(s_[i]));
        at_ = look;
        while (at_ < s_.size() && isDigit(s_[at_])) narrow.push_back(char(s_[at_++]));
      }
    }
    char* end = nullptr;
    const double v = std::strtod(narrow.c_str(), &end);
    if (narrow.empty() || end != narrow.c_str() + narrow.size()) fail(u"malformed number");
    return v;
  }

  // The arguments of an aggregate up to its ")": ranges and single references give the cells
  // that hold numbers; any other expression counts as one number.
  Gathered arguments() {
    Gathered g;
    if (take(u')')) return g;
    do {
      skip();
      const size_t start = at_;
      std::string letters, digits;
      word(letters, digits);
      int32_t r0 = 0, c0 = 0;
      bool handled = false;
      if (reference(letters, digits, r0, c0)) {
        skip();
        const bool range = at_ < s_.size() && s_[at_] == u':';
        const bool alone = at_ < s_.size() && (s_[at_] == u',' || s_[at_] == u';' || s_[at_] == u')');
        if (range || alone) {
          int32_t r1 = r0, c1 = c0;
          if (range) {
            ++at_;
            skip();
            std::string l2, d2;
            word(l2, d2);
            if (!reference(l2, d2, r1, c1)) fail(u"malformed range");
          }
          gatherRange(std::min(r0, r1), std::min(c0, c1), std::max(r0, r1), std::max(c0, c1), g);
          handled = true;
        }
      }
      if (!handled) {
        at_ = start;
        g.sum += expression();
        ++g.count;
      }
    } while (take(u',') || take(u';'));
    if (!take(u')')) fail(u"missing )");
    return g;
  }

  void gatherRange(int32_t r0, int32_t c0, int32_t r1, int32_t c1, Gathered& g) const {
    if (r1 >= cells_.rowCount() || c1 >= cells_.columnCount()) fail(u"range outside the table");
    if (int64_t(r1 - r0 + 1) * int64_t(c1 - c0 + 1) > kMaxRangeCells) fail(u"range too large");
    for (int32_t r = r0; r <= r1; ++r)
      for (int32_t c = c0; c <= c1; ++c) {
        double v = 0.0;
        bool empty = false;
        if (!cells_.number(r, c, v, empty) || empty) continue;
        g.sum += v;
        ++g.count;
      }
  }

  std::u16string_view s_;
  const KvTableFormulaCells& cells_;
  size_t at_ = 0;
  int32_t depth_ = 0;
};

// Text that is a number as a whole, a decimal comma taken as a point.
bool numberFromText(std::u16string_view text, double& value) {
  std::string narrow;
  for (char16_t c : text) {
    if (c > 0x7f) return false;
    narrow.push_back(c == u',' ? '.' : char(c));
  }
  const size_t first = narrow.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  const size_t last = narrow.find_last_not_of(" \t");
  narrow = narrow.substr(first, last - first + 1);
  char* end = nullptr;
  value = std::strtod(narrow.c_str(), &end);
  return end == narrow.c_str() + narrow.size() && std::isfinite(value);
}

// The cells of a table data, a formula cell evaluated through the table so that its guard
// against circles holds.
class TableCells : public KvTableFormulaCells {
 public:
  explicit TableCells(const KvDbLinkedTableData* table) : table_(table) {}
  int32_t rowCount() const override { return table_->numRows(); }
  int32_t columnCount() const override { return table_->numColumns(); }
  bool number(int32_t row, int32_t column, double& value, bool& empty) const override {
    const KvTableCellData* cell = table_->tableDataImpl()->cellAt(row, column);
    empty = true;
    if (!cell || cell->contents.isEmpty()) return true;
    const KvValue v = table_->fetchValue(row, column, 0, kOptionEvaluate);
    if (!v.hasData()) return true;
    empty = false;
    int32_t whole = 0;
    KvString text;
    if (v.dataType() == KvValue::dtDouble) {
      value = v.doubleValue();
      return std::isfinite(value);
    }
    if (v.fetchLong(whole)) {
      value = whole;
      return true;
    }
    if (v.fetchString(text)) {
      if (text.isEmpty()) {
        empty = true;
        return true;
      }
      return numberFromText(text.view(), value);
    }
    return false;
  }

 private:
  const KvDbLinkedTableData* table_;
};

// The expression of a formula field's code: what follows the marker, its format option cut off.
bool expressionOf(const KvDbField* field, std::u16string& out) {
  const KvString code = field->composeFieldCode(4096);
  std::u16string_view expression;
  if (!kvdbFormulaExpression(code.view(), expression)) return false;
  out.assign(expression);
  return true;
}

KvStaticRxObject<KvTableFormulaEvaluator> theEvaluator;
KvStaticRxObject<KvTableFormulaEvaluatorLoader> theLoader;

}  // namespace

KvTableFormulaScope::KvTableFormulaScope(const KvDbLinkedTableData* table)
    : previous_(currentTable) {
  currentTable = table;
}

KvTableFormulaScope::~KvTableFormulaScope() { currentTable = previous_; }

const KvDbLinkedTableData* KvTableFormulaScope::current() { return currentTable; }

bool kvdbEvaluateTableExpression(std::u16string_view expression, const KvTableFormulaCells& cells,
                                 double& result, std::u16string& reason) {
  try {
    Parser parser(expression, cells);
    const double v = parser.whole();
    if (!std::isfinite(v)) {
      reason = u"no finite result";
      return false;
    }
    result = v;
    return true;
  } catch (const Failure& failure) {
    reason = failure.reason;
    return false;
  }
}

KvResult KvTableFormulaEvaluator::prepareField(KvDbField*) { return eOk; }

KvResult KvTableFormulaEvaluator::compileField(KvDbField* field, KvDbDatabase*,
                                               KvFdFieldResult* result) {
  std::u16string expression;
  if (!field || !expressionOf(field, expression)) {
    result->setEvaluationStatus(kEvaluationError, 0, KvString(u"not a formula"));
    return eOk;
  }
  result->setEvaluationStatus(kSuccess, 0, KvString());
  return eOk;
}

KvResult KvTableFormulaEvaluator::evaluateField(KvDbField* field, int32_t, KvDbDatabase*,
                                                KvFdFieldResult* result) {
  std::u16string expression, reason;
  const KvDbLinkedTableData* table = KvTableFormulaScope::current();
  double value = 0.0;
  bool done = false;
  if (!field || !expressionOf(field, expression)) {
    reason = u"not a formula";
  } else if (!table) {
    reason = u"no table";
  } else {
    try {
      done = kvdbEvaluateTableExpression(expression, TableCells(table), value, reason);
    } catch (const KvError&) {
      // A referenced formula that reaches back to this one: the table marks and reports it.
      reason = u"circular reference";
    }
  }
  if (!done) {
    result->setEvaluationStatus(kEvaluationError, int32_t(eInvalidInput),
                                KvString(std::u16string_view(reason)));
    return eOk;
  }
  KvValue computed;
  computed.assignDouble(value);
  result->setFieldValue(&computed);
  result->setEvaluationStatus(kSuccess, 0, KvString());
  return eOk;
}

KvResult KvTableFormulaEvaluator::formatFieldValue(KvDbField* field, KvString& valueText) {
  if (!field) return eInvalidInput;
  KvValue value = field->fetchValue();
  valueText = value.valueString(field->owningDatabase());
  return eOk;
}

KvFdFieldEvaluator* KvTableFormulaEvaluatorLoader::getEvaluator(const KvString& evaluatorId) {
  return evaluatorId.view() == kEvaluatorId ? static_cast<KvFdFieldEvaluator*>(&theEvaluator)
                                            : nullptr;
}

KvFdFieldEvaluator* KvTableFormulaEvaluatorLoader::findEvaluator(KvDbField* field,
                                                                 KvString& evaluatorId) {
  if (!field || !field->fetchFieldCode().view().starts_with(kMarker)) return nullptr;
  evaluatorId = KvString(kEvaluatorId);
  return &theEvaluator;
}

void kvdbRegisterTableFormulaEvaluator() {
  if (const KvSmartPtr<KvFdFieldEngine> engine = kvFdFieldEngine())
    engine->registerEvaluatorLoader(&theLoader);
}

void kvdbUnregisterTableFormulaEvaluator() {
  if (const KvSmartPtr<KvFdFieldEngine> engine = kvFdFieldEngine())
    engine->unregisterEvaluatorLoader(&theLoader);
}

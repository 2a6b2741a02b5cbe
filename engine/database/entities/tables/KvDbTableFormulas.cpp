// Formulas of table cells: a pair of fields per formula, evaluation with a guard against
// circular references, and the rewriting of references when rows or columns come and go.
#include <algorithm>

#include "KvDbDatabase.h"
#include "KvDbField.h"
#include "KvDbTableContent.h"
#include "KvError.h"
#include "KvFdFieldEngine.h"
#include "KvTableFormula.h"
#include "KvTableFormulaEvaluator.h"

namespace {

constexpr std::u16string_view kParentCode = u"%<\\_FldIdx 0>%";
constexpr std::u16string_view kExpressionStart = u"\\AcExpr ";
constexpr uint32_t kComposeWithChildren = 4096;
constexpr uint32_t kParentCodeOption = 256;
constexpr int32_t kAllOccasions = 63;
constexpr int32_t kEvaluateContext = 255;
constexpr int16_t kCircularState = 3;
constexpr uint32_t kChangedSinceLinked = 0x8;
constexpr uint32_t kLinked = 0x4;
constexpr uint32_t kOptionEvaluate = 0x2;
constexpr uint32_t kOptionPlainText = 0x8;

KvSmartPtr<KvDbField> openFieldObject(const KvDbObjectId& id, KvDb::OpenMode mode) {
  if (id.isNull()) return {};
  KvDbObjectPtr object;
  if (id.openCore(object, mode) != eOk) return {};
  return KvDbField::query(object.get());
}

bool isEditable(const KvTableCellData& cell) { return (cell.state & 0x3) == 0; }

// Text that reads as a number once its decimal comma is a point.
bool isNumericText(std::u16string_view text) {
  bool digit = false;
  for (char16_t c : text) {
    if (c >= u'0' && c <= u'9')
      digit = true;
    else if (c != u',' && c != u'.' && c != u'-' && c != u'+' && c != u'e' && c != u'E' &&
             c != u' ')
      return false;
  }
  return digit;
}

}  // namespace

bool KvDbLinkedTableDataImpl::isFormulaContent(const KvCellContentData& content) const {
  if (content.kind != KvCellContentData::kField || content.objectId.isNull()) return false;
  const KvSmartPtr<KvDbField> field = openFieldObject(content.objectId, KvDb::openForReading);
  return field && field->composeFieldCode(kComposeWithChildren).view().find(kExpressionStart) !=
                      std::u16string_view::npos;
}

void KvDbLinkedTableDataImpl::enableFormulaFieldEvaluation() {
  for (const KvDbObjectId& id : fieldIds) {
    if (id.isNull()) continue;
    KvDbObjectPtr object;
    if (id.openCore(object, KvDb::openForWriting) != eOk) continue;
    const KvSmartPtr<KvDbField> field = KvDbField::query(object.get());
    // A cell naming an object of another class is passed over, not raised: this runs in the
    // load, which one damaged reference must not stop; the object and the reference stay.
    if (!field) continue;
    if (field->composeFieldCode(kComposeWithChildren).view().find(kExpressionStart) ==
        std::u16string_view::npos)
      continue;
    field->putEvaluationOptions(kAllOccasions);
    for (int32_t i = 0; i < field->childCount(); ++i)
      if (const KvSmartPtr<KvDbField> child = field->openChildAt(i, KvDb::openForWriting))
        child->putEvaluationOptions(kAllOccasions);
  }
}

void KvDbLinkedTableDataImpl::adjustFormulas(int32_t index, int32_t count, bool rowsChanged) {
  for (const KvTableRowData& row : rows)
    for (const KvTableCellData& cell : row.cells) {
      if (cell.contents.isEmpty() || !isFormulaContent(cell.contents[0])) continue;
      const KvSmartPtr<KvDbField> parent =
          openFieldObject(cell.contents[0].objectId, KvDb::openForWriting);
      const KvSmartPtr<KvDbField> child =
          parent ? parent->openChildAt(0, KvDb::openForWriting) : KvSmartPtr<KvDbField>();
      if (!child) continue;
      const KvString code = child->composeFieldCode(kComposeWithChildren);
      const KvString shifted = rowsChanged ? kvdbShiftFormulaReferences(code, index, count, 0, 0)
                                           : kvdbShiftFormulaReferences(code, 0, 0, index, count);
      child->putFieldCode(shifted, 0);
    }
}

void KvDbLinkedTableData::putFormula(int32_t row, int32_t column, int32_t index,
                                     const KvString& text) {
  requireOpenForWrite();
  KvDbLinkedTableDataImpl* d = tableDataImpl();
  KvTableCellData* cell = d->cellAt(row, column);
  if (!cell) throw KvError(eInvalidInput);
  if (!isEditable(*cell)) throw KvError(eIsWriteProtected);
  if (index < 0 || index >= cell->contents.length()) throw KvError(eInvalidInput);
  // A table's own content is not an object of the drawing by itself: its fields go where its
  // table style lives.
  KvDbDatabase* database = owningDatabase() ? owningDatabase() : d->tableStyleDatabase();
  // Markup typed around the formula (a font, a colour) is not part of the expression.
  const KvString plain = kvdbTablePlainText(text, database);
  const std::u16string_view typed = text.view();
  const std::u16string_view bare = plain.view();
  if (bare.empty() || bare[0] != u'=' || !database || !d->tableStyleDatabase()) {
    putText(row, column, index, text);
    return;
  }
  KvCellContentData& content = cell->contents.writableAt(index);
  // The field a formula replaces belongs to this table data: it goes with the content.
  const KvDbObjectId previous =
      content.kind == KvCellContentData::kField ? content.objectId : KvDbObjectId();
  std::u16string parentCode(kParentCode);
  if (typed.empty() || typed[0] != u'=') {
    const size_t equals = typed.find(u'=');
    parentCode = u"{" +
                 std::u16string(equals == std::u16string_view::npos ? typed.substr(0, 0)
                                                                    : typed.substr(0, equals)) +
                 parentCode + u"}";
  }
  const size_t first = bare.find_first_not_of(u'=');
  const std::u16string expression(first == std::u16string_view::npos ? std::u16string_view()
                                                                     : bare.substr(first));
  const KvSmartPtr<KvDbField> parent = KvDbField::createInstance();
  parent->putFieldCode(KvString(std::u16string_view(parentCode)), kParentCodeOption);
  parent->putEvaluationOptions(kAllOccasions);
  // Owned by this table data rather than by nothing: the field then goes with the content, when
  // it is replaced or the table data is erased, instead of staying behind in the drawing.
  database->addObject(parent.get(), id());
  const KvSmartPtr<KvDbField> child = KvDbField::createInstance();
  child->putFieldCode(KvString(std::u16string_view(u"\\AcExpr (" + expression + u")")), 0);
  child->putEvaluationOptions(kAllOccasions);
  parent->putField(KvString(), child.get());
  content.kind = KvCellContentData::kField;
  content.objectId = parent->id();
  content.attributes.clear();
  if (cell->state & kLinked) cell->state |= kChangedSinceLinked;
  releaseOwnedField(previous, content.objectId);
}

KvString KvDbLinkedTableData::fetchFormula(int32_t row, int32_t column, int32_t index) const {
  requireOpenForRead();
  const KvTableCellData* cell = tableDataImpl()->cellAt(row, column);
  if (!cell || index < 0 || index >= cell->contents.length()) throw KvError(eInvalidInput);
  const KvCellContentData& content = cell->contents[index];
  if (content.kind != KvCellContentData::kField || content.objectId.isNull()) return KvString();
  const KvSmartPtr<KvDbField> parent = openFieldObject(content.objectId, KvDb::openForReading);
  const KvSmartPtr<KvDbField> child =
      parent ? parent->openChildAt(0, KvDb::openForReading) : KvSmartPtr<KvDbField>();
  if (!child) return KvString();
  const KvString code = child->composeFieldCode(kComposeWithChildren);
  std::u16string_view expression;
  if (!kvdbFormulaExpression(code.view(), expression)) return KvString();
  return KvString(expression);
}

bool KvDbLinkedTableData::hasFormula(int32_t row, int32_t column, int32_t index) const {
  requireOpenForRead();
  const KvDbLinkedTableDataImpl* d = tableDataImpl();
  const KvTableCellData* cell = d->cellAt(row, column);
  return cell && index >= 0 && index < cell->contents.length() &&
         d->isFormulaContent(cell->contents[index]);
}

KvValue KvDbLinkedTableData::fetchValue(int32_t row, int32_t column, int32_t index,
                                        uint32_t options) const {
  requireOpenForRead();
  KvDbLinkedTableDataImpl* d = tableDataImpl();
  KvTableCellData* cell = d->cellAt(row, column);
  if (!cell || index < 0 || index >= cell->contents.length()) return KvValue();
  const KvCellContentData& content = cell->contents[index];
  KvValue result = content.value;
  bool found = false;
  const KvSmartPtr<KvDbField> field = content.kind == KvCellContentData::kField
                                          ? openFieldObject(content.objectId, KvDb::openForReading)
                                          : KvSmartPtr<KvDbField>();
  if (field && (options & kOptionEvaluate)) {
    if (cell->evaluationState == kCircularState) {
      cell->evaluationState = 0;
      throw KvError(eInvalidInput);
    }
    const KvDbObjectId fieldId = content.objectId;
    for (const KvDbObjectId& held : d->evaluationStack)
      if (held == fieldId) {
        cell->evaluationState = kCircularState;
        throw KvError(eInvalidInput);
      }
    d->evaluationStack.pushBack(fieldId);
    const auto pop = [&] {
      for (int32_t i = d->evaluationStack.length() - 1; i >= 0; --i)
        if (d->evaluationStack[i] == fieldId) {
          d->evaluationStack.removeAt(i);
          break;
        }
    };
    try {
      KvArray<KvDbObjectId> ids;
      ids.pushBack(fieldId);
      const KvTableFormulaScope scope(this);
      kvdbEvaluateFields(owningDatabase() ? owningDatabase() : field->owningDatabase(),
                         kEvaluateContext, nullptr, &ids, KvString(), 1);
    } catch (...) {
      pop();
      throw;
    }
    pop();
    if (cell->evaluationState == kCircularState) throw KvError(eInvalidInput);
    cell->evaluationState = 0;
    if (const KvSmartPtr<KvDbField> child = field->openChildAt(0, KvDb::openForReading)) {
      if (child->fetchEvaluationStatus() == 2 || (child->fetchState() & 0x10)) {
        const KvString code = child->composeFieldCode(kComposeWithChildren);
        const KvValue value = child->fetchValue();
        const bool numeric = value.dataType() == 1 || value.dataType() == 2;
        if ((numeric || code.view().starts_with(kExpressionStart)) && value.hasData()) {
          result = value;
          found = true;
        }
      }
    }
  }
  if (field && !found) {
    const KvValue own = field->fetchValue();
    if (own.hasData()) result = own;
  }
  KvString text;
  if ((options & kOptionPlainText) && result.fetchString(text)) {
    const KvString plain = kvdbTablePlainText(text, owningDatabase());
    if (plain != text) result.assignString(plain);
  }
  // Under evaluation a number typed with a decimal comma reads as a number, whether or not plain
  // text was asked for; a text that is no number keeps its commas ("Smith, John").
  if ((options & kOptionEvaluate) && result.fetchString(text) && isNumericText(text.view())) {
    std::u16string replaced(text.view());
    std::replace(replaced.begin(), replaced.end(), u',', u'.');
    result.assignString(KvString(std::u16string_view(replaced)));
  }
  return result;
}

// Measuring a table's cells and fitting its rows and columns: each content becomes the MText or
// block reference that shows it in the table's block, measured, and placed inside its cell; the
// layout then grows rows and columns (never shrinks them) until every content fits.
#include <algorithm>
#include <cmath>

#include "KvDbAttribute.h"
#include "KvDbAttributeDefinition.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbField.h"
#include "KvDbFilerController.h"
#include "KvDbMText.h"
#include "KvDbObjectIterator.h"
#include "KvDbRawHeader.h"
#include "KvDbTable.h"
#include "KvDbTableContent.h"
#include "KvDbTableImpl.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbViewExtents.h"
#include "KvError.h"

namespace {

constexpr double kTolerance = 1e-10;
constexpr double kQuarterTurn = 1.5707963267948966;

bool nearZero(double v) { return std::abs(v) <= kTolerance; }

// Margin kinds of the cell formats.
constexpr int32_t kTop = 1;
constexpr int32_t kLeft = 2;
constexpr int32_t kBottom = 4;
constexpr int32_t kRight = 8;
constexpr int32_t kHorizontalSpacing = 16;
constexpr int32_t kVerticalSpacing = 32;

bool isVerticalStyle(KvDbObjectId style) {
  if (style.isNull()) return false;
  KvDbObjectPtr object;
  if (style.openCore(object, KvDb::openForReading) != eOk) return false;
  const auto record = KvSmartPtr<KvDbTextStyleTableRecord>::queryFrom(object.get());
  return record && record->isVertical();
}

// The offset of a text laid out at a quarter turn (q 1 to 3) or unturned (q 0).
KvGePoint3d quarterTurnOffset(int32_t q, int32_t a, double W, double H, double mL, double mT,
                              double ah, double aw) {
  if (q == 0) {
    const int32_t column = (a - 1) % 3, row = (a - 1) / 3;
    const double x = column == 0 ? mL : column == 1 ? W / 2 : W - mL;
    const double y = row == 0 ? -mT : row == 1 ? -H / 2 : mT - H;
    return {x, y, 0.0};
  }
  struct Entry {
    double x, y;
  };
  if (q == 1) {
    const Entry e[9] = {{mL, -mT - aw - 0.1},
                        {W / 2 - ah / 2, -mT - aw / 2 - 0.05},
                        {W - mL - ah, -mT},
                        {mL + ah / 2, -H / 2 - aw / 2 - 0.05},
                        {W / 2, -H / 2},
                        {W - mL - ah / 2, aw / 2 - H / 2 + 0.05},
                        {mL + ah, mT - H},
                        {W / 2 + ah / 2, mT - H + aw / 2 + 0.05},
                        {W - mL, mT - H + aw + 0.1}};
    return {e[a - 1].x, e[a - 1].y, 0.0};
  }
  if (q == 2) {
    const Entry e[9] = {
        {mL + aw + 0.1, -mT - ah},    {W / 2, -mT - ah},    {W - mL - aw - 0.1, -mT - ah},
        {mL + aw + 0.1, -H / 2},      {W / 2, -H / 2},      {W - mL - aw - 0.1, -H / 2},
        {mL + aw + 0.1, mT - H + ah}, {W / 2, mT - H + ah}, {W - mL - aw - 0.1, mT - H + ah}};
    return {e[a - 1].x, e[a - 1].y, 0.0};
  }
  const Entry e[9] = {{mL + ah, -mT},           {W / 2 + ah / 2, -mT - aw / 2 - 0.05},
                      {W - mL, -mT - aw - 0.1}, {mL + ah / 2, aw / 2 - H / 2 + 0.05},
                      {W / 2, -H / 2},          {W - mL - ah / 2, -H / 2 - aw / 2 - 0.05},
                      {mL, mT - H + aw + 0.1},  {W / 2 - ah / 2, mT - H + aw / 2 + 0.05},
                      {W - mL - ah, mT - H}};
  return {e[a - 1].x, e[a - 1].y, 0.0};
}

// A text turned by any other angle r: the offset by the quadrant of r; the needed size too.
KvGePoint3d generalRotationOffset(double r, int32_t a, double W, double H, double mL, double mT,
                                  double ah, double aw, double& neededHeight, double& neededWidth) {
  const double s = std::sin(r), c = std::cos(r);
  neededHeight = 0.1 * s + aw * s + ah * c + mT;
  neededWidth = 0.1 * s + ah * s + aw * c + mL;
  const double P = aw * s, Q = ah * c, R = aw * c, S = ah * s, e = 0.05 * s, b = 0.1 * c;
  const int32_t quadrant = r < kQuarterTurn        ? 1
                           : r < 3.141592653589793 ? 2
                           : r < 4.71238898038469  ? 3
                                                   : 4;
  double x = 0.0, y = 0.0;
  const double half = s * aw / 2;
  switch (a) {
    case 1:
      x = mL, y = -mT;
      if (quadrant == 1) y -= 2 * e + P;
      if (quadrant == 2) x -= R + b, y -= P - Q + 2 * e;
      if (quadrant == 3) x -= S + R + b, y += Q;
      if (quadrant == 4) x -= S;
      break;
    case 2:
      x = W / 2 - S / 2, y = -mT;
      if (quadrant == 1) y -= half + c * ah / 2 + e;
      if (quadrant == 2) y -= half - c * ah / 2 + e;
      if (quadrant == 3) y += half + c * ah / 2 + e;
      if (quadrant == 4) y += half - c * ah / 2 + e;
      y += c * ah / 2;
      break;
    case 3:
      x = W - mL, y = -mT;
      if (quadrant == 1) x -= S;
      if (quadrant == 2) x += R - S + b, y += Q;
      if (quadrant == 3) x += R + b, y += P + Q + 2 * e;
      if (quadrant == 4) y += P + 2 * e;
      break;
    case 4:
      y = -H / 2 - (half + e);
      x = quadrant == 1   ? mL + S / 2
          : quadrant == 2 ? mL + S / 2 - R - b
          : quadrant == 3 ? mL - (R + S / 2 + b)
                          : mL - S / 2;
      break;
    case 5:
      x = W / 2, y = -H / 2;
      break;
    case 6:
      x = W - mL, y = -H / 2 + half + e;
      if (quadrant == 1) x -= S / 2;
      if (quadrant == 2) x += R - S / 2 + b;
      if (quadrant == 3) x += R + S / 2 + b;
      if (quadrant == 4) x += S / 2;
      break;
    case 7:
      x = mL, y = mT - H;
      if (quadrant == 1) x += S;
      if (quadrant == 2) x += S - R - b, y -= Q;
      if (quadrant == 3) x -= R + b, y -= P + Q + 2 * e;
      if (quadrant == 4) y -= P + 2 * e;
      break;
    case 8:
      x = W / 2 + S / 2, y = mT - H;
      if (quadrant == 1) y += half + c * ah / 2 + e;
      if (quadrant == 2) y += half - c * ah / 2 + e;
      if (quadrant == 3) y -= half + c * ah / 2 + e;
      if (quadrant == 4) y -= half - c * ah / 2 + e;
      y -= c * ah / 2;
      break;
    default:
      x = W - mL, y = mT - H;
      if (quadrant == 1) y += 2 * e + P;
      if (quadrant == 2) x += R + b, y += P - Q + 2 * e;
      if (quadrant == 3) x += S + R + b, y -= Q;
      if (quadrant == 4) x += S;
      break;
  }
  return {x, y, 0.0};
}

// The block's text shows the cell's field through a copy, children and all: the table content
// stays the one owner of its field, and the block's entities, replaced at every regeneration,
// never take it along. A field that does not copy leaves the text with the value it shows.
// A formula's format goes to the copy's expression, so that the text shows the evaluated value
// as the cell formats it.
void attachFieldCopy(KvDbMText* mtext, KvDbObjectId fieldId, const KvString& format) {
  KvDbObjectPtr object;
  if (fieldId.openCore(object, KvDb::openForReading) != eOk) return;
  const auto field = KvSmartPtr<KvDbField>::queryFrom(object.get());
  if (!field) return;
  try {
    const KvDbFieldPtr copy = kvdbCloneTextFieldInto(field.get(), mtext);
    if (copy && !format.isEmpty())
      if (const KvDbFieldPtr child = copy->openChildAt(0, KvDb::openForWriting))
        child->putFormat(format);
  } catch (const KvError&) {
  }
}

// A formula cell of a table open for write is evaluated before it is measured, and the value
// becomes the content's stored value, so that files read by programs that do not evaluate show
// the same number. The evaluation goes through the table data's evaluating fetch: it is the one
// that guards against formulas reaching back to themselves, and it reads the expression's own
// result where the formula's text field would still hold the value it had before. Any failure
// leaves the stored value as it was.
bool evaluateFormula(const KvDbTable* table, KvDbTableContent* data, int32_t row, int32_t column,
                     int32_t index, KvString& format) {
  if (!table->isOpenForWrite() || !data->hasFormula(row, column, index)) return false;
  KvTableCellData* cell = data->tableDataImpl()->cellAt(row, column);
  if (!cell || index >= cell->contents.length()) return false;
  format = cell->contents[index].value.fetchFormat();
  try {
    KvValue value = data->fetchValue(row, column, index, 0x2);
    // Only a value the expression itself produced now: without an evaluator the fetch answers
    // the text field's cached text, which would replace a stored number by a string.
    const KvDbFieldPtr parent = KvDbField::cast(data->fetchFieldId(row, column, index).openOrThrow().get());
    const KvDbFieldPtr child = parent->openChildAt(0, KvDb::openForReading);
    const bool number = value.dataType() == KvValue::dtDouble || value.dataType() == KvValue::dtLong;
    if (!child || child->fetchEvaluationStatus() != 2 || !value.hasData() || !number) return false;
    if (!format.isEmpty()) value.putFormat(format);
    cell->contents.writableAt(index).value.assignFrom(value);
  } catch (const KvError&) {
    return false;
  }
  return true;
}

double boxWidth(const KvGeExtents3d& e) { return e.maxPoint.x - e.minPoint.x; }
double boxHeight(const KvGeExtents3d& e) { return e.maxPoint.y - e.minPoint.y; }

bool isBlockContent(const KvDbTableContent* content, int32_t row, int32_t column, int32_t index) {
  return content->fetchContentType(row, column, index) == KvCellContentData::kBlock;
}

}  // namespace

// --- one cell ----------------------------------------------------------------------------------

void KvDbTableImpl::evaluateFormulas(const KvDbTable* table) {
  const KvSmartPtr<KvDbTableContent> data = table->tableContent();
  const int32_t rows = table->fetchRowCount(), columns = table->fetchColumnCount();
  for (int32_t row = 0; row < rows; ++row)
    for (int32_t column = 0; column < columns; ++column) {
      if (table->isCoveredByMerge(row, column)) continue;
      const int32_t contents = data->numContents(row, column);
      for (int32_t index = 0; index < contents; ++index) {
        if (isBlockContent(data.get(), row, column, index)) continue;
        if (data->fetchFieldId(row, column, index).isNull()) continue;
        KvString format;
        evaluateFormula(table, data.get(), row, column, index, format);
      }
    }
}

void KvDbTableImpl::spannedSize(const KvDbTable* table, int32_t row, int32_t column, double& width,
                                double& height) {
  const int32_t rows = table->fetchRowCount(), columns = table->fetchColumnCount();
  const int32_t rs = std::max(table->mergedRowSpan(row, column), 1);
  const int32_t cs = std::max(table->mergedColumnSpan(row, column), 1);
  width = height = 0.0;
  for (int32_t c = column; c < column + cs && c < columns; ++c)
    width += table->fetchColumnWidth(c);
  for (int32_t r = row; r < row + rs && r < rows; ++r)
    height += table->fetchRowHeight(r);
}

void KvDbTableImpl::layoutCellText(const KvDbTable* table, int32_t row, int32_t column, double W,
                                   double H, KvCellContentGeometry& result, int32_t content) {
  if (table->isCoveredByMerge(row, column)) {
    result.produced = false;
    result.height = result.width = 0.0;
    return;
  }
  const KvSmartPtr<KvDbTableContent> data = table->tableContent();
  const int32_t index = content < 0 ? 0 : content;
  const int32_t q = table->fetchTextRotation(row, column);
  const KvDbObjectId field = isBlockContent(data.get(), row, column, index)
                                 ? KvDbObjectId()
                                 : data->fetchFieldId(row, column, index);
  KvString format;
  const bool evaluated = !field.isNull() && evaluateFormula(table, data.get(), row, column, index, format);
  const KvString text = data->fetchText(row, column, index);
  const double r = data->fetchRotation(row, column, index);
  const double mL = data->fetchMargin(row, column, kLeft);
  const double mT = data->fetchMargin(row, column, kTop);
  const double t = data->fetchTextHeight(row, column, index);
  if (text.isEmpty() && field.isNull()) {
    result.produced = false;
    if (q == 1 || q == 3) {
      result.width = mL + 4.0 * t / 3.0;
      result.height = mT + t;
    } else {
      result.width = mL + t;
      result.height = mT + 4.0 * t / 3.0;
    }
    return;
  }
  KvDbDatabase* database = table->owningDatabase();
  const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
  if (database) mtext->applyDatabaseDefaults(database);
  // Measured before the block holds it, the text must break its words as the block shows it.
  mtext->markAsCellText();
  const KvDbObjectId style = data->fetchTextStyle(row, column, index);
  if (!style.isNull()) mtext->putTextStyle(style);
  // A height of 0 is no height an MText takes: it keeps the database's default then.
  if (t > kTolerance) mtext->putTextHeight(t);
  mtext->setColorValue(data->fetchContentColor(row, column, index));
  mtext->putRotation(r);
  const int32_t alignment = std::clamp(data->fetchAlignment(row, column), 1, 9);
  mtext->putAttachment(alignment);
  mtext->putFlowDirection(5);
  const double available = (q == 1 || q == 3) ? H - mT : W - mL;
  mtext->putWidth(isVerticalStyle(style) ? std::max(0.0, H - mT) : std::max(0.0, available));
  mtext->putContents(text);
  if (!field.isNull()) attachFieldCopy(mtext.get(), field, evaluated ? format : KvString());

  if (content >= 0) {
    mtext->putWidth(std::max(0.0, W));
    result.produced = true;
    result.height = mtext->fetchActualHeight();
    result.width = mtext->fetchActualWidth();
    result.entity = KvSmartPtr<KvDbEntity>(mtext.get());
    mtext->putWidth(result.width + 0.1);
    return;
  }
  const double ah = mtext->fetchActualHeight();
  const double aw = mtext->fetchActualWidth();
  const double cellTextHeight = table->fetchTextHeight(row, column);
  double height = 0.0, width = 0.0;
  if (q == 1 || q == 3) {
    width = mL + ah;
    height = mT + cellTextHeight;
  } else {
    height = mT + ah;
    width = mL + cellTextHeight;
  }
  KvGePoint3d offset;
  if (nearZero(r) || q != 0)
    offset = quarterTurnOffset(q, alignment, W, H, mL, mT, ah, aw);
  else
    offset = generalRotationOffset(r, alignment, W, H, mL, mT, ah, aw, height, width);
  if (table->fetchFlowDirection() == 1) offset.y += H;
  const double h = mtext->fetchTextHeight();
  if (nearZero(r) && ah <= h + kTolerance) height += h / 3.0;
  result.produced = true;
  result.height = height;
  result.width = width;
  result.entity = KvSmartPtr<KvDbEntity>(mtext.get());
  result.offset = offset;
}

void KvDbTableImpl::layoutCellBlock(const KvDbTable* table, int32_t row, int32_t column, double W,
                                    double H, KvCellContentGeometry& result, int32_t content) {
  const KvSmartPtr<KvDbTableContent> data = table->tableContent();
  const int32_t index = content < 0 ? 0 : content;
  const KvDbObjectId blockId = data->fetchBlockTableRecordId(row, column, index);
  KvDbObjectPtr blockObject;
  if (blockId.isNull() || blockId.openCore(blockObject, KvDb::openForReading) != eOk ||
      !KvDbBlockTableRecord::query(blockObject.get())) {
    result.height = result.width = 0.0;
    return;
  }
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::query(blockObject.get());
  KvDbDatabase* database = table->owningDatabase();
  const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::createInstance();
  if (database) reference->applyDatabaseDefaults(database);
  reference->putBlockRecordId(blockId);
  reference->setColorValue(data->fetchContentColor(row, column, index));
  KvGeExtents3d E;
  if (reference->geometricExtents(E) != eOk) E = KvGeExtents3d();
  const KvGePoint3d base = block->fetchOrigin();
  const KvGeMatrix3d Rm = KvGeMatrix3d::rotationMatrix(data->fetchRotation(row, column, index),
                                                       KvGeVector3d::kZAxis, base);
  if (E.isValidExtents()) E = kvdbTransformedBox(E, Rm);
  reference->transformBy(Rm);
  if (block->hasAttributeDefinitions()) {
    const KvGeMatrix3d T = KvGeMatrix3d::translationMatrix(KvGePoint3d::kOrigin - base);
    for (KvDbObjectIteratorPtr it = block->newEntityIterator(); !it->done(); it->step()) {
      KvDbObjectPtr object;
      if (it->objectId().openCore(object, KvDb::openForReading) != eOk) continue;
      const auto definition = KvSmartPtr<KvDbAttributeDefinition>::queryFrom(object.get());
      // A constant definition gets no attribute: the block draws it itself, and the cell keeps
      // values only for the others (their 1-based index counts the others alone).
      if (!definition || definition->isConstant()) continue;
      const KvSmartPtr<KvDbAttribute> attribute = KvDbAttribute::createInstance();
      if (database) attribute->applyDatabaseDefaults(database);
      attribute->setAttributeFromBlock(definition.get(), T);
      attribute->putTextString(
          data->fetchBlockAttributeValue(row, column, index, definition->id()));
      KvGeExtents3d a;
      if (attribute->geometricExtents(a) == eOk && a.isValidExtents())
        E.includeExtents(kvdbTransformedBox(a, Rm));
      attribute->transformBy(Rm);
      reference->appendAttribute(attribute.get());
    }
  }
  double k = data->fetchBlockScale(row, column, index);
  const bool autoScale = data->fetchAutoScale(row, column, index);
  const double mL = data->fetchMargin(row, column, kLeft);
  const double mT = data->fetchMargin(row, column, kTop);
  if (content < 0) {
    if (autoScale) {
      k = 1.0;
      if (!nearZero(boxWidth(E))) k = (W - mL) / boxWidth(E);
      const double k2 = nearZero(boxHeight(E)) ? 1.0 : (H - mT) / boxHeight(E);
      k = std::min(k, k2);
      // Measured at its natural size (no cell to fit) the factor means nothing: it is not kept.
      if (table->isOpenForWrite() && W > 0.0 && H > 0.0 && k > 0.0)
        const_cast<KvDbTable*>(table)->tableContent()->putBlockScale(row, column, index, k);
    }
    KvGeExtents3d scaled = E;
    if (E.isValidExtents()) scaled = kvdbTransformedBox(E, KvGeMatrix3d::uniformScaleMatrix(k));
    const KvGePoint3d offset = blockOffsetInCell(table, row, column, W, H, scaled);
    if (!autoScale) {
      // The block is drawn at its scale: that is the room it takes.
      result.height = boxHeight(scaled) + mT;
      result.width = boxWidth(scaled) + mL;
    } else {
      const double t = data->fetchTextHeight(row, column, index);
      result.width = mL + t;
      result.height = mT + 4.0 * t / 3.0;
    }
    result.produced = true;
    result.entity = KvSmartPtr<KvDbEntity>(reference.get());
    result.scale = k;
    result.offset = KvGePoint3d(offset.x, offset.y, 0.0);
    return;
  }
  result.height = boxHeight(E);
  result.width = boxWidth(E);
  result.offset = E.minPoint;
  if (!autoScale) {
    result.height *= k;
    result.width *= k;
    result.offset = KvGePoint3d(result.offset.x * k, result.offset.y * k, result.offset.z * k);
    result.scale = k;
  } else {
    result.scale = 0.0;
  }
  result.produced = true;
  result.entity = KvSmartPtr<KvDbEntity>(reference.get());
}

KvGePoint3d KvDbTableImpl::blockOffsetInCell(const KvDbTable* table, int32_t row, int32_t column,
                                             double W, double H, const KvGeExtents3d& extents) {
  const int32_t a = table->fetchAlignment(row, column);
  if (a < 1 || a > 9) return KvGePoint3d::kOrigin;
  const bool up = table->fetchFlowDirection() == 1;
  const double x0 = extents.minPoint.x, y0 = extents.minPoint.y;
  const double x1 = extents.maxPoint.x, y1 = extents.maxPoint.y;
  const double mL = table->fetchCellMargin(row, column, kLeft);
  const double mR = table->fetchCellMargin(row, column, kRight);
  const double mT = table->fetchCellMargin(row, column, kTop);
  const double mB = table->fetchCellMargin(row, column, kBottom);
  const int32_t horizontal = (a - 1) % 3, vertical = (a - 1) / 3;
  const double x = horizontal == 1   ? (W - (x1 - x0)) / 2 - x0
                   : horizontal == 2 ? W - x1 - mR
                                     : mL - x0;
  double y = 0.0;
  if (vertical == 1) {
    const double u = (H - (y1 - y0)) / 2;
    y = up ? u - y0 : -(y1 + u);
  } else if (vertical == 2) {
    y = up ? mB - y0 : mB - y0 - H;
  } else {
    y = up ? H - y1 - mT : -y1 - mT;
  }
  return {x, y, 0.0};
}

void KvDbTableImpl::measureMultipleContents(const KvDbTable* table, int32_t row, int32_t column,
                                            double W, double H, KvCellContentGeometry& result) {
  const KvSmartPtr<KvDbTableContent> data = table->tableContent();
  const int32_t n = data->numContents(row, column);
  const int32_t L = data->fetchContentLayout(row, column);
  const double g =
      table->fetchCellMargin(row, column, L == 4 ? kHorizontalSpacing : kVerticalSpacing);
  const double mL = table->fetchCellMargin(row, column, kLeft);
  const double mT = table->fetchCellMargin(row, column, kTop);
  const double cellText = table->fetchTextHeight(row, column);
  double HT = 0.0, WT = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    KvCellContentGeometry record;
    const bool autoScale = data->fetchAutoScale(row, column, i);
    if (isBlockContent(data.get(), row, column, i)) {
      const double t = data->fetchTextHeight(row, column, i);
      if (!autoScale) {
        layoutCellBlock(table, row, column, 0.0, 0.0, record, i);
      } else if (L == 1 || (L != 2 && L != 4)) {
        record.height = 4.0 * t / 3.0;
        record.width = t;
      } else {
        record.height = 4.0 * cellText / 3.0;
        record.width = cellText;
      }
      if (L == 2) {
        WT += record.width;
        HT = std::max(HT, record.height);
      } else if (L == 4) {
        HT += record.height;
        WT = std::max(WT, record.width);
      } else {
        const double candidateHeight = autoScale ? mL + 4.0 * t / 3.0 : record.height + mL;
        const double candidateWidth = autoScale ? mT + t : record.width + mT;
        HT = std::max(HT, candidateHeight);
        WT = std::max(WT, candidateWidth);
      }
      continue;
    }
    if (L == 2) {
      layoutCellText(table, row, column, n > 0 ? W / n : W, H, record, i);
      HT = std::max(HT, record.height);
      WT += data->fetchTextHeight(row, column, i);
    } else if (L == 4) {
      layoutCellText(table, row, column, W, 0.0, record, i);
      HT += record.height;
      WT = std::max(WT, cellText);
    } else {
      layoutCellText(table, row, column, W, H, record, i);
      HT = std::max(HT, mL + record.height);
      WT = std::max(WT, mT + cellText);
    }
  }
  if (L == 4) {
    HT += 2 * mL + (n - 1) * g;
    WT += 2 * mT;
  } else if (L == 2) {
    WT += 2 * mT + (n - 1) * g;
    HT += 2 * mL;
  }
  result.height = HT;
  result.width = WT;
}

// --- several contents placed -------------------------------------------------------------------

namespace {

// A block record whose scale asks for fitting gets the factor that fits it into W x H.
double fitAutoScaled(KvCellContentGeometry& record, double W, double H) {
  if (!nearZero(record.scale)) return record.scale;
  double f = 1.0;
  if (record.width > kTolerance && record.height > kTolerance)
    f = std::min(W / record.width, H / record.height);
  else if (record.width > kTolerance)
    f = W / record.width;
  else if (record.height > kTolerance)
    f = H / record.height;
  record.offset = KvGePoint3d(record.offset.x * f, record.offset.y * f, record.offset.z * f);
  record.height *= f;
  record.width *= f;
  record.scale = f;
  return f;
}

int32_t horizontalOf(int32_t a) { return (a - 1) % 3; }
int32_t verticalOf(int32_t a) { return (a - 1) / 3; }

}  // namespace

void KvDbTableImpl::placeBlockReference(KvDbBlockReference* reference, double x, double y, double z,
                                        double scale) {
  reference->putScaleFactors(scale, scale, scale);
  const KvGePoint3d target(x, y, z);
  const KvGeMatrix3d move = KvGeMatrix3d::translationMatrix(target - reference->fetchPosition()) *
                            KvGeMatrix3d::uniformScaleMatrix(scale);
  for (KvDbObjectIteratorPtr it = reference->attributeIterator(); it && !it->done(); it->step()) {
    if (const auto attribute = KvSmartPtr<KvDbEntity>::queryFrom(it->entity().get()))
      attribute->transformEntity(move);
  }
  reference->putPosition(target);
}

void KvDbTableImpl::placeStackedVertically(const KvDbTable* table, int32_t row, int32_t column,
                                           double W, double H,
                                           std::vector<KvCellContentGeometry>& records) {
  const int32_t a = std::clamp(table->fetchAlignment(row, column), 1, 9);
  const double g = table->fetchCellMargin(row, column, kVerticalSpacing);
  double y = 0.0, c = 0.0;
  for (KvCellContentGeometry& record : records) {
    if (!record.produced || !record.entity) continue;
    if (const auto mtext = KvDbMText::query(record.entity.get())) {
      double x = 0.0;
      const double reference = nearZero(c) ? record.width : c;
      if (horizontalOf(a) == 1) x = reference / 2;
      if (horizontalOf(a) == 2) x = reference;
      double ty = y;
      if (verticalOf(a) == 1) ty -= record.height / 2;
      if (verticalOf(a) == 2) ty -= record.height;
      mtext->putLocation(KvGePoint3d(x, ty, 0.0));
      y -= record.height;
    } else if (const auto reference = KvDbBlockReference::query(record.entity.get())) {
      const double scale = fitAutoScaled(record, W, H);
      KvGePoint3d o = record.offset;
      o.y += record.height;
      if (!nearZero(c)) {
        if (horizontalOf(a) == 1) o.x += record.width / 2 - c / 2;
        if (horizontalOf(a) == 2) o.x += record.width - c;
      }
      placeBlockReference(reference.get(), -o.x, y - o.y, -o.z, scale);
      y -= record.height;
    }
    if (nearZero(c)) c = record.width;
    y -= g;
  }
}

void KvDbTableImpl::placeStackedHorizontally(const KvDbTable* table, int32_t row, int32_t column,
                                             double W, double H,
                                             std::vector<KvCellContentGeometry>& records) {
  const int32_t a = std::clamp(table->fetchAlignment(row, column), 1, 9);
  const double g = table->fetchCellMargin(row, column, kHorizontalSpacing);
  double x = 0.0, c = 0.0;
  for (KvCellContentGeometry& record : records) {
    if (!record.produced || !record.entity) continue;
    if (const auto mtext = KvDbMText::query(record.entity.get())) {
      double tx = x;
      if (horizontalOf(a) == 1) tx += record.width / 2;
      if (horizontalOf(a) == 2) tx += record.width;
      double ty = 0.0;
      if (verticalOf(a) == 1) ty += nearZero(c) ? record.height / 2 : c / 2;
      if (verticalOf(a) == 0 && !nearZero(c)) ty += c;
      mtext->putLocation(KvGePoint3d(tx, ty, 0.0));
      x += record.width;
    } else if (const auto reference = KvDbBlockReference::query(record.entity.get())) {
      const double scale = fitAutoScaled(record, W, H);
      KvGePoint3d o = record.offset;
      if (!nearZero(c)) {
        if (verticalOf(a) == 1) o.y += record.height / 2 - c / 2;
        if (verticalOf(a) == 0) o.y += record.height - c;
      }
      placeBlockReference(reference.get(), x - o.x, -o.y, -o.z, scale);
      x += record.width;
    }
    if (nearZero(c)) c = record.height;
    x += g;
  }
}

void KvDbTableImpl::placeFlowing(const KvDbTable* table, int32_t row, int32_t column,
                                 std::vector<KvCellContentGeometry>& records) {
  const int32_t a = std::clamp(table->fetchAlignment(row, column), 1, 9);
  double W = 0.0, H = 0.0;
  spannedSize(table, row, column, W, H);
  const double IW =
      W - table->fetchCellMargin(row, column, kLeft) - table->fetchCellMargin(row, column, kRight);
  const double IH =
      H - table->fetchCellMargin(row, column, kTop) - table->fetchCellMargin(row, column, kBottom);
  const double g = table->fetchCellMargin(row, column, kVerticalSpacing);
  double x = 0.0, lineY = 0.0, l = 0.0, m = 0.0;
  int32_t k = 0;
  for (KvCellContentGeometry& record : records) {
    if (!record.produced || !record.entity) continue;
    if (const auto mtext = KvDbMText::query(record.entity.get())) {
      if (x + record.width > IW) {
        const double R = IW - x;
        if (2.0 * mtext->fetchTextHeight() > R) {
          const double e = k != 0 ? m : verticalOf(a) == 0 ? m : verticalOf(a) == 1 ? m / 2 : 0.0;
          lineY -= e + g;
          l = 0.0;
          m = record.height;
          ++k;
          x = 0.0;
        } else {
          record.width = R;
          mtext->putWidth(R);
        }
      }
      double tx = x;
      if (horizontalOf(a) == 1) tx += record.width / 2;
      if (horizontalOf(a) == 2) tx += record.width;
      double ty = lineY;
      if (verticalOf(a) == 1) {
        if (k != 0)
          ty -= record.height / 2;
        else if (!nearZero(l))
          ty += l / 2;
      } else if (verticalOf(a) == 2) {
        if (k != 0) ty -= record.height;
      } else if (!nearZero(l)) {
        ty += l;
      }
      mtext->putLocation(KvGePoint3d(tx, ty, 0.0));
    } else if (const auto reference = KvDbBlockReference::query(record.entity.get())) {
      if (nearZero(record.scale)) {
        double f = 1.0;
        if (record.width > kTolerance && record.height > kTolerance)
          f = std::min(IW / record.width, IH / record.height);
        record.offset = KvGePoint3d(record.offset.x * f, record.offset.y * f, record.offset.z * f);
        record.width *= f;
        record.height *= f;
        record.scale = f;
      }
      KvGePoint3d o = record.offset;
      if (!nearZero(l)) {
        if (verticalOf(a) == 1) o.y += record.height / 2;
        if (verticalOf(a) == 0) o.y += record.height;
      }
      placeBlockReference(reference.get(), x - o.x, lineY - o.y, -o.z, record.scale);
    }
    if (nearZero(l)) l = record.height;
    m = std::max(m, record.height);
    x += record.width + g;
  }
}

// --- the whole table ---------------------------------------------------------------------------

void KvDbTableImpl::measureCells(const KvDbTable* table, KvTableLayoutGrid& grid) {
  const int32_t R = table->fetchRowCount(), C = table->fetchColumnCount();
  grid.assign(std::size_t(std::max(R, 0)),
              std::vector<KvCellContentGeometry>(std::size_t(std::max(C, 0))));
  for (int32_t r = 0; r < R; ++r)
    for (int32_t c = 0; c < C; ++c) {
      if (table->isCoveredByMerge(r, c)) continue;
      double W = 0.0, H = 0.0;
      spannedSize(table, r, c, W, H);
      KvCellContentGeometry& element = grid[r][c];
      switch (table->fetchCellKind(r, c)) {
        case 2:
          layoutCellBlock(table, r, c, W, H, element, -1);
          break;
        case 3:
          layoutMultipleContents(table, r, c, W, H, element);
          break;
        default:
          layoutCellText(table, r, c, W, H, element, -1);
          break;
      }
    }
}

void KvDbTableImpl::collectStoredCellSizes(const KvDbTable* table, KvTableLayoutGrid& grid) {
  const int32_t R = table->fetchRowCount(), C = table->fetchColumnCount();
  grid.assign(std::size_t(std::max(R, 0)),
              std::vector<KvCellContentGeometry>(std::size_t(std::max(C, 0))));
  for (int32_t r = 0; r < R; ++r)
    for (int32_t c = 0; c < C; ++c) {
      if (table->isCoveredByMerge(r, c)) continue;
      KvCellContentGeometry& element = grid[r][c];
      element.produced = true;
      spannedSize(table, r, c, element.width, element.height);
    }
}

namespace {

// Rows and columns are fitted alike; an axis says which sizes, spans and needs it reads, and a cell
// is named along the axis first.
struct FitAxis {
  double (KvDbTable::*size)(int32_t) const;
  void (KvDbTable::*putSize)(int32_t, double);
  int32_t (KvDbTable::*span)(int32_t, int32_t) const;
  double KvCellContentGeometry::*need;
  bool alongRows;
};

bool fitAxis(KvDbTable* table, const KvTableLayoutGrid& grid, int32_t count, int32_t across,
             const FitAxis& axis) {
  bool changed = false;
  for (int32_t i = 0; i < count; ++i) {
    double need = 0.0;
    for (int32_t j = 0; j < across; ++j) {
      const int32_t r = axis.alongRows ? i : j, c = axis.alongRows ? j : i;
      const double wanted = grid[r][c].*axis.need;
      if (table->isCoveredByMerge(r, c)) {
        need = std::max(need, wanted);
        continue;
      }
      const int32_t n = std::max((table->*axis.span)(r, c), 1);
      const int32_t last = std::min(i + n - 1, count - 1);
      double S = 0.0;
      for (int32_t k = i; k <= last; ++k)
        S += (table->*axis.size)(k);
      if (wanted > S) {
        // The excess is shared evenly: the spanned rows or columns keep their differences.
        for (int32_t k = i; k <= last; ++k)
          (table->*axis.putSize)(k, (table->*axis.size)(k) + (wanted - S) / n);
        changed = true;
      }
    }
    if (need > 0.0 && need > (table->*axis.size)(i)) {
      (table->*axis.putSize)(i, need);
      changed = true;
    }
  }
  return changed;
}

}  // namespace

bool KvDbTableImpl::fitRowsAndColumns(KvDbTable* table, const KvTableLayoutGrid& grid) {
  const int32_t R = int32_t(grid.size());
  const int32_t C = R == 0 ? 0 : int32_t(grid[0].size());
  const bool rows = fitAxis(table, grid, R, C,
                            {&KvDbTable::fetchRowHeight, &KvDbTable::putRowHeight,
                             &KvDbTable::mergedRowSpan, &KvCellContentGeometry::height, true});
  const bool columns = fitAxis(table, grid, C, R,
                               {&KvDbTable::fetchColumnWidth, &KvDbTable::putColumnWidth,
                                &KvDbTable::mergedColumnSpan, &KvCellContentGeometry::width, false});
  textHeightQuarter = 0.0;
  return rows || columns;
}

void KvDbTableImpl::layoutMultipleContents(const KvDbTable* table, int32_t row, int32_t column,
                                           double W, double H, KvCellContentGeometry& E) {
  const KvSmartPtr<KvDbTableContent> data = table->tableContent();
  const int32_t n = data->numContents(row, column);
  const int32_t L = data->fetchContentLayout(row, column);
  const double s =
      table->fetchCellMargin(row, column, L == 4 ? kHorizontalSpacing : kVerticalSpacing);
  std::vector<KvCellContentGeometry> records(std::size_t(std::max(n, 0)));
  double sumW = 0.0, sumH = 0.0;
  int32_t autoFit = 0, texts = 0;
  for (int32_t i = 0; i < n; ++i) {
    KvCellContentGeometry& record = records[std::size_t(i)];
    if (isBlockContent(data.get(), row, column, i)) {
      layoutCellBlock(table, row, column, W, H, record, i);
      if (!record.produced) continue;
      if (!nearZero(record.scale)) {
        sumH += record.height;
        sumW += record.width;
      } else {
        ++autoFit;
      }
      continue;
    }
    const double w = L == 2 ? W / n : W;
    const double h = L == 4 ? H / n : H;
    layoutCellText(table, row, column, w, h, record, i);
    if (record.produced) ++texts;
  }
  const double top = table->fetchCellMargin(row, column, kTop);
  const double left = table->fetchCellMargin(row, column, kLeft);
  if (L == 2) {
    double free = W - (n - 1) * s - sumW - 2 * left;
    if (autoFit > 0) free /= (autoFit + texts);
    placeStackedHorizontally(table, row, column, free, H - 2 * top, records);
  } else if (L == 4) {
    double free = H - (n - 1) * s - sumH - 2 * top;
    if (autoFit > 0) free /= (autoFit + texts);
    placeStackedVertically(table, row, column, W - 2 * left, free, records);
  } else {
    double free = W - (n - 1) * s - sumW - 2 * left;
    if (autoFit > 0) free /= (autoFit + texts);
    if (free < 2.0 * table->fetchTextHeight(row, column))
      placeStackedVertically(table, row, column, W - left, H - (n - 1) * s - sumH - top, records);
    else
      placeFlowing(table, row, column, records);
  }
  // The contents go into an anonymous block of their own, inserted into the cell.
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
  block->putName(KvString(u"*U"));
  KvDbDatabase* database = table->owningDatabase();
  KvDbObjectId blockId;
  if (table->hasId() && database) {
    const KvDbObjectPtr tableObject = database->blockTableId().openOrThrow(KvDb::openForWriting);
    blockId = KvDbBlockTable::cast(tableObject.get())->addRecord(block.get());
    kvdbMarkHardPointed(blockId);
    const_cast<KvDbTableImpl*>(this)->madeContentBlocks.push_back(blockId);
    for (const KvCellContentGeometry& record : records)
      if (record.produced && record.entity) block->addEntity(record.entity.get());
  }
  const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::createInstance();
  if (table->hasId() && database) reference->applyDatabaseDefaults(database);
  reference->putBlockRecordId(blockId);
  KvGeExtents3d extents;
  if (blockId.isNull() || reference->geometricExtents(extents) != eOk) extents = KvGeExtents3d();
  const KvGePoint3d offset = blockOffsetInCell(table, row, column, W, H, extents);
  E.produced = true;
  E.height = boxHeight(extents);
  E.width = boxWidth(extents);
  E.scale = 1.0;
  E.entity = KvSmartPtr<KvDbEntity>(reference.get());
  E.offset = KvGePoint3d(offset.x, offset.y, 0.0);
}

void KvDbTableImpl::updateTextHeightCache(const KvDbTable* table) {
  if (!nearZero(textHeightQuarter)) return;
  double largest = 1e-16;
  const int32_t R = table->fetchRowCount(), C = table->fetchColumnCount();
  const KvSmartPtr<KvDbTableContent> data = table->tableContent();
  for (int32_t r = 0; r < R; ++r)
    for (int32_t c = 0; c < C; ++c)
      largest = std::max(largest, data->fetchTextHeight(r, c, 0));
  const KvDbDatabase* database = table->owningDatabase();
  pickMargin = database && kvdbRawHeader(database).vars.MEASUREMENT == 1 ? 3.0 : 0.12;
  textHeightQuarter = largest * 0.25;
  maxTextHeight = largest;
}

// --- minimum sizes -----------------------------------------------------------------------------

double KvDbTable::fetchMinimumColumnWidth(int32_t column) const {
  requireOpenForRead();
  if (column >= fetchColumnCount() || column < 0)
    return fetchTextHeight(-1, -1) + 2.0 * fetchHorizontalCellMargin();
  double widest = 0.0;
  KvCellContentGeometry record;
  for (int32_t r = 0; r < fetchRowCount(); ++r) {
    double ws = 0.0, hs = 0.0;
    KvDbTableImpl::spannedSize(this, r, column, ws, hs);
    record = KvCellContentGeometry();
    switch (fetchCellKind(r, column)) {
      case 2:
        KvDbTableImpl::layoutCellBlock(this, r, column, 0.0, 0.0, record, -1);
        break;
      case 3:
        KvDbTableImpl::measureMultipleContents(this, r, column, ws, hs, record);
        break;
      default:
        KvDbTableImpl::layoutCellText(this, r, column, 0.0, 0.0, record, -1);
        break;
    }
    widest = std::max(widest, record.width);
  }
  return widest;
}

double KvDbTable::fetchMinimumRowHeight(int32_t row) const {
  requireOpenForRead();
  if (row >= fetchRowCount() || row < 0)
    return 4.0 * fetchTextHeight(-1, -1) / 3.0 + 2.0 * fetchVerticalCellMargin();
  double tallest = 0.0;
  KvCellContentGeometry record;
  for (int32_t c = 0; c < fetchColumnCount(); ++c) {
    double ws = 0.0, hs = 0.0;
    KvDbTableImpl::spannedSize(this, row, c, ws, hs);
    record = KvCellContentGeometry();
    switch (fetchCellKind(row, c)) {
      case 2:
        KvDbTableImpl::layoutCellBlock(this, row, c, ws, hs, record, -1);
        break;
      case 3:
        KvDbTableImpl::measureMultipleContents(this, row, c, ws, hs, record);
        break;
      default:
        KvDbTableImpl::layoutCellText(this, row, c, 0.0, 0.0, record, -1);
        break;
    }
    tallest = std::max(tallest, record.height);
  }
  return tallest;
}

double KvDbTable::fetchMinimumWidth() const {
  requireOpenForRead();
  double sum = 0.0;
  for (int32_t c = 0; c < fetchColumnCount(); ++c)
    sum += fetchMinimumColumnWidth(c);
  return sum;
}

double KvDbTable::fetchMinimumHeight() const {
  requireOpenForRead();
  double sum = 0.0;
  for (int32_t r = 0; r < fetchRowCount(); ++r)
    sum += fetchMinimumRowHeight(r);
  return sum;
}

// The table's property interface over its content: sizes, margins, flow, cell formats by cell and
// by row kind, grid lines, cell contents, rows and columns, merges and the sub-selection. Almost
// everything forwards to the content; what the table adds is the argument checks, the row-kind
// addressing and the values derived from the content's.
#include <algorithm>
#include <cmath>
#include <utility>

#include "KvDbTable.h"
#include "KvDbTableContent.h"
#include "KvDbTableImpl.h"
#include "KvDbTableStyle.h"
#include "KvDbTableStyleImpl.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvTextConversion.h"

namespace {

constexpr double kTolerance = 1e-10;
constexpr double kPi = 3.141592653589793;

// Row kinds as the row-kind setters take them in a mask.
constexpr int32_t kDataRows = 1;
constexpr int32_t kTitleRow = 2;
constexpr int32_t kHeaderRow = 4;

// Margin kinds of the content.
constexpr int32_t kMarginTop = 1;
constexpr int32_t kMarginLeft = 2;
constexpr int32_t kMarginBottom = 4;
constexpr int32_t kMarginRight = 8;

// The cell edge mask (1 top, 2 right, 4 bottom, 8 left) as grid edge kinds (1 top, 4 bottom, 8
// left, 32 right).
int32_t gridEdgesOf(int32_t cellEdges) {
  return (cellEdges & (1 | 4 | 8)) | ((cellEdges & 2) ? 32 : 0);
}

// A getter answers for one edge: the first the mask names.
int32_t firstGridEdgeOf(int32_t cellEdges) {
  const int32_t edges = gridEdgesOf(cellEdges);
  return edges & -edges;
}

bool near(double a, double b) { return std::fabs(a - b) <= kTolerance; }

}  // namespace

// --- row-kind addressing -----------------------------------------------------------------------

namespace {

// Every row the mask of kinds names: the title row, the header row, then each row of the data
// region whose own style is "_DATA" (rows of other styles there are the user's and are skipped).
template <typename Visit>
void forEachRowOfKinds(const KvDbTable& table, int32_t kinds, Visit visit) {
  if (kinds & kTitleRow) {
    const int32_t row = table.titleRowIndex();
    if (row >= 0) visit(row);
  }
  if (kinds & kHeaderRow) {
    const int32_t row = table.headerRowIndex();
    if (row >= 0) visit(row);
  }
  if (kinds & kDataRows) {
    const int32_t first = table.firstDataRowIndex();
    if (first < 0) return;
    const int32_t rows = table.fetchRowCount();
    for (int32_t row = first; row < rows; ++row)
      if (table.fetchCellStyleName(row, -1) == KvTableStyleNames::kData) visit(row);
  }
}

}  // namespace

int32_t KvDbTable::rowKind(int32_t row) const {
  const KvString name = fetchCellStyleName(row, -1);
  if (name == KvTableStyleNames::kTitle) return kTitleRow;
  if (name == KvTableStyleNames::kHeader) return kHeaderRow;
  if (name == KvTableStyleNames::kData) return kDataRows;
  return 0;
}

// --- sizes ---------------------------------------------------------------------------------------

void KvDbTable::putRowCount(int32_t rows) {
  if (rows <= 0) throw KvError(eInvalidInput);
  requireOpenForChange();
  const KvSmartPtr<KvDbTableContent> content = tableContent();
  content->resize(rows, content->numColumns());
  tableImpl()->takeContentCounts();
}

void KvDbTable::putColumnCount(int32_t columns) {
  if (columns <= 0) throw KvError(eInvalidInput);
  requireOpenForChange();
  const KvSmartPtr<KvDbTableContent> content = tableContent();
  content->resize(content->numRows(), columns);
  tableImpl()->takeContentCounts();
}

double KvDbTable::fetchWidth() const {
  requireOpenForRead();
  double sum = 0.0;
  for (const KvTableColumnData& c : tableImpl()->contentData()->columns)
    sum += c.width;
  return sum;
}

double KvDbTable::fetchHeight() const {
  requireOpenForRead();
  double sum = 0.0;
  for (const KvTableRowData& r : tableImpl()->contentData()->rows)
    sum += r.height;
  return sum;
}

void KvDbTable::putWidth(double width) {
  if (!(width > 0.0)) throw KvError(eInvalidInput);
  requireOpenForChange();
  const double current = fetchWidth();
  KvArray<KvTableColumnData>& columns = tableImpl()->contentData()->columns;
  if (columns.isEmpty()) return;
  const bool scalable = std::fabs(current) >= kTolerance;
  for (int32_t c = 0; c < columns.length(); ++c) {
    double& w = columns.writableAt(c).width;
    w = scalable ? w * (width / current) : width / columns.length();
  }
}

void KvDbTable::putHeight(double height) {
  if (!(height > 0.0)) throw KvError(eInvalidInput);
  requireOpenForChange();
  const double current = fetchHeight();
  KvArray<KvTableRowData>& rows = tableImpl()->contentData()->rows;
  const bool scalable = std::fabs(current) >= kTolerance;
  for (int32_t r = 0; r < rows.length(); ++r) {
    double& h = rows.writableAt(r).height;
    h = scalable ? h * (height / current) : height / rows.length();
  }
  tableImpl()->textHeightQuarter = 0.0;
}

void KvDbTable::putAllColumnWidths(double width) {
  if (!(width > 0.0)) throw KvError(eInvalidInput);
  requireOpenForChange();
  KvArray<KvTableColumnData>& columns = tableImpl()->contentData()->columns;
  for (int32_t c = 0; c < columns.length(); ++c)
    columns.writableAt(c).width = width;
}

void KvDbTable::putAllRowHeights(double height) {
  if (!(height > 0.0)) throw KvError(eInvalidInput);
  requireOpenForChange();
  KvArray<KvTableRowData>& rows = tableImpl()->contentData()->rows;
  for (int32_t r = 0; r < rows.length(); ++r)
    rows.writableAt(r).height = height;
  tableImpl()->textHeightQuarter = 0.0;
}

double KvDbTable::fetchRowHeight(int32_t row) const {
  requireOpenForRead();
  return tableContent()->fetchRowHeight(row);
}

double KvDbTable::fetchColumnWidth(int32_t column) const {
  requireOpenForRead();
  return tableContent()->fetchColumnWidth(column);
}

void KvDbTable::putRowHeight(int32_t row, double height) {
  if (!(height > 0.0)) throw KvError(eInvalidInput);
  requireOpenForChange();
  tableContent()->putRowHeight(row, height);
  tableImpl()->textHeightQuarter = 0.0;
}

void KvDbTable::putColumnWidth(int32_t column, double width) {
  if (!(width > 0.0)) throw KvError(eInvalidInput);
  requireOpenForChange();
  tableContent()->putColumnWidth(column, width);
}

// --- margins and flow ----------------------------------------------------------------------------

double KvDbTable::fetchHorizontalCellMargin() const {
  requireOpenForRead();
  return tableContent()->fetchMargin(-1, -1, kMarginLeft);
}

void KvDbTable::putHorizontalCellMargin(double margin) {
  requireOpenForChange();
  const KvSmartPtr<KvDbTableContent> content = tableContent();
  content->putMargin(-1, -1, kMarginLeft, margin);
  content->putMargin(-1, -1, kMarginRight, margin);
}

double KvDbTable::fetchVerticalCellMargin() const {
  requireOpenForRead();
  return tableContent()->fetchMargin(-1, -1, kMarginTop);
}

void KvDbTable::putVerticalCellMargin(double margin) {
  requireOpenForChange();
  const KvSmartPtr<KvDbTableContent> content = tableContent();
  content->putMargin(-1, -1, kMarginTop, margin);
  content->putMargin(-1, -1, kMarginBottom, margin);
}

int32_t KvDbTable::fetchFlowDirection() const {
  requireOpenForRead();
  return tableContent()->fetchFlowDirection();
}

void KvDbTable::putFlowDirection(int32_t direction) {
  requireOpenForChange();
  const KvSmartPtr<KvDbTableContent> content = tableContent();
  if (direction != content->fetchFlowDirection()) {
    // The rows grow the other way from the position: it moves by the table's height across the
    // direction, in the table's plane.
    const KvGeVector3d normal = fetchNormal();
    KvGeMatrix3d toPlane;
    toPlane.makeWcsToOcs(normal);
    const KvGeVector3d v = KvGeMatrix3d::transformVector(toPlane, fetchDirection());
    KvGeVector3d w = direction == 1 ? v.cross(KvGeVector3d::kZAxis) : KvGeVector3d::kZAxis.cross(v);
    if (w.length() > kTolerance) {
      w = w * (1.0 / w.length());
      // The offset was found in the plane's frame; the position is in world coordinates.
      KvGeMatrix3d toWorld;
      toWorld.makeOcsToWcs(normal);
      putPosition(fetchPosition() + KvGeMatrix3d::transformVector(toWorld, w) * fetchHeight());
    }
  }
  content->putFlowDirection(direction);
}

// --- formats by cell and by row kind -------------------------------------------------------------

int32_t KvDbTable::fetchAlignment(int32_t row, int32_t column) const {
  requireOpenForRead();
  return tableContent()->fetchAlignment(row, column);
}

int32_t KvDbTable::fetchAlignmentOfRowKind(int32_t kind) const {
  requireOpenForRead();
  const int32_t row = rowIndexOfKind(kind);
  return row < 0 ? 1 : tableContent()->fetchAlignment(row, -1);
}

void KvDbTable::putAlignment(int32_t row, int32_t column, int32_t alignment) {
  requireOpenForChange();
  tableContent()->putAlignment(row, column, alignment);
}

void KvDbTable::putAlignmentOfRowKinds(int32_t alignment, int32_t kinds) {
  requireOpenForChange();
  const KvSmartPtr<KvDbTableContent> content = tableContent();
  forEachRowOfKinds(*this, kinds, [&](int32_t row) { content->putAlignment(row, -1, alignment); });
}

namespace {

KvCmColor backgroundWithNone(const KvCmColor& current, bool none) {
  if (none) return KvCmColor(KvCmEntityColor::kNone);
  if (current.methodCode() != KvCmEntityColor::kNone) return current;
  KvCmColor shown;
  // Index 0 is by block.
  shown.setIndexColor(0);
  return shown;
}

}  // namespace

bool KvDbTable::isBackgroundNone(int32_t row, int32_t column) const {
  return fetchBackgroundColor(row, column).methodCode() == KvCmEntityColor::kNone;
}

bool KvDbTable::isBackgroundNoneOfRowKind(int32_t kind) const {
  // A kind without a row shows no background.
  if (rowIndexOfKind(kind) < 0) return true;
  return fetchBackgroundColorOfRowKind(kind).methodCode() == KvCmEntityColor::kNone;
}

void KvDbTable::putBackgroundNone(int32_t row, int32_t column, bool none) {
  requireOpenForChange();
  const KvSmartPtr<KvDbTableContent> content = tableContent();
  content->putBackgroundColor(row, column,
                              backgroundWithNone(content->fetchBackgroundColor(row, column), none));
}

void KvDbTable::putBackgroundNoneOfRowKinds(bool none, int32_t kinds) {
  requireOpenForChange();
  const KvSmartPtr<KvDbTableContent> content = tableContent();
  // Each row by the rule of one cell: putting back a row's colour unchanged would leave a row
  // without background without one still.
  forEachRowOfKinds(*this, kinds, [&](int32_t row) {
    content->putBackgroundColor(row, -1,
                                backgroundWithNone(content->fetchBackgroundColor(row, -1), none));
  });
}

KvCmColor KvDbTable::fetchBackgroundColor(int32_t row, int32_t column) const {
  requireOpenForRead();
  return tableContent()->fetchBackgroundColor(row, column);
}

KvCmColor KvDbTable::fetchBackgroundColorOfRowKind(int32_t kind) const {
  requireOpenForRead();
  const int32_t row = rowIndexOfKind(kind);
  return row < 0 ? KvCmColor() : tableContent()->fetchBackgroundColor(row, -1);
}

void KvDbTable::putBackgroundColor(int32_t row, int32_t column, const KvCmColor& color) {
  requireOpenForChange();
  tableContent()->putBackgroundColor(row, column, color);
}

void KvDbTable::putBackgroundColorOfRowKinds(const KvCmColor& color, int32_t kinds) {
  requireOpenForChange();
  const KvSmartPtr<KvDbTableContent> content = tableContent();
  forEachRowOfKinds(*this, kinds,
                    [&](int32_t row) { content->putBackgroundColor(row, -1, color); });
}

KvCmColor KvDbTable::fetchContentColor(int32_t row, int32_t column) const {
  requireOpenForRead();
  return tableContent()->fetchContentColor(row, column);
}

KvCmColor KvDbTable::fetchContentColorOfRowKind(int32_t kind) const {
  requireOpenForRead();
  const int32_t row = rowIndexOfKind(kind);
  return row < 0 ? KvCmColor() : tableContent()->fetchContentColor(row, -1);
}

void KvDbTable::putContentColor(int32_t row, int32_t column, const KvCmColor& color) {
  requireOpenForChange();
  tableContent()->putContentColor(row, column, color);
}

void KvDbTable::putContentColorOfRowKinds(const KvCmColor& color, int32_t kinds) {
  requireOpenForChange();
  const KvSmartPtr<KvDbTableContent> content = tableContent();
  forEachRowOfKinds(*this, kinds, [&](int32_t row) { content->putContentColor(row, -1, color); });
}

KvDbObjectId KvDbTable::fetchTextStyle(int32_t row, int32_t column) const {
  requireOpenForRead();
  return tableContent()->fetchTextStyle(row, column);
}

KvDbObjectId KvDbTable::fetchTextStyleOfRowKind(int32_t kind) const {
  requireOpenForRead();
  const int32_t row = rowIndexOfKind(kind);
  return row < 0 ? KvDbObjectId() : tableContent()->fetchTextStyle(row, -1);
}

void KvDbTable::putTextStyle(int32_t row, int32_t column, const KvDbObjectId& style) {
  requireOpenForChange();
  tableContent()->putTextStyle(row, column, style);
}

void KvDbTable::putTextStyleOfRowKinds(const KvDbObjectId& style, int32_t kinds) {
  requireOpenForChange();
  const KvSmartPtr<KvDbTableContent> content = tableContent();
  forEachRowOfKinds(*this, kinds, [&](int32_t row) { content->putTextStyle(row, -1, style); });
}

double KvDbTable::fetchTextHeight(int32_t row, int32_t column) const {
  requireOpenForRead();
  return tableContent()->fetchTextHeight(row, column);
}

double KvDbTable::fetchTextHeightOfRowKind(int32_t kind) const {
  requireOpenForRead();
  const int32_t row = rowIndexOfKind(kind);
  return row < 0 ? 0.0 : tableContent()->fetchTextHeight(row, -1);
}

void KvDbTable::putTextHeight(int32_t row, int32_t column, double height) {
  requireOpenForChange();
  tableContent()->putTextHeight(row, column, height);
}

void KvDbTable::putTextHeightOfRowKinds(double height, int32_t kinds) {
  requireOpenForChange();
  const KvSmartPtr<KvDbTableContent> content = tableContent();
  forEachRowOfKinds(*this, kinds, [&](int32_t row) { content->putTextHeight(row, -1, height); });
}

// --- grid lines ----------------------------------------------------------------------------------

int32_t KvDbTable::fetchGridLineweight(int32_t row, int32_t column, int32_t edges) const {
  requireOpenForRead();
  return tableContent()->fetchGridLineweight(row, column, firstGridEdgeOf(edges));
}

int32_t KvDbTable::fetchGridLineweightOfRowKind(int32_t edgeKind, int32_t rowKind) const {
  requireOpenForRead();
  const int32_t row = rowIndexOfKind(rowKind);
  if (row >= 0) return tableContent()->fetchGridLineweight(row, -1, edgeKind);
  const KvSmartPtr<KvDbTableStyle> style = kvdbOpenTableStyleOf(fetchTableStyleId());
  return style ? style->fetchGridLineweight(edgeKind, rowKind) : KvGridProperty().lineweight;
}

void KvDbTable::putGridLineweight(int32_t row, int32_t column, int32_t edges, int32_t lineweight) {
  requireOpenForChange();
  tableContent()->putGridLineweight(row, column, gridEdgesOf(edges), lineweight);
}

void KvDbTable::putGridLineweightOfRowKinds(int32_t lineweight, int32_t edgeKinds,
                                            int32_t rowKinds) {
  requireOpenForChange();
  const KvSmartPtr<KvDbTableContent> content = tableContent();
  forEachRowOfKinds(*this, rowKinds, [&](int32_t row) {
    content->putGridLineweight(row, -1, edgeKinds, lineweight);
  });
}

KvCmColor KvDbTable::fetchGridColor(int32_t row, int32_t column, int32_t edges) const {
  requireOpenForRead();
  return tableContent()->fetchGridColor(row, column, firstGridEdgeOf(edges));
}

KvCmColor KvDbTable::fetchGridColorOfRowKind(int32_t edgeKind, int32_t rowKind) const {
  requireOpenForRead();
  const int32_t row = rowIndexOfKind(rowKind);
  if (row >= 0) return tableContent()->fetchGridColor(row, -1, edgeKind);
  const KvSmartPtr<KvDbTableStyle> style = kvdbOpenTableStyleOf(fetchTableStyleId());
  return style ? style->fetchGridColor(edgeKind, rowKind) : KvGridProperty().color;
}

void KvDbTable::putGridColor(int32_t row, int32_t column, int32_t edges, const KvCmColor& color) {
  requireOpenForChange();
  tableContent()->putGridColor(row, column, gridEdgesOf(edges), color);
}

void KvDbTable::putGridColorOfRowKinds(const KvCmColor& color, int32_t edgeKinds,
                                       int32_t rowKinds) {
  requireOpenForChange();
  const KvSmartPtr<KvDbTableContent> content = tableContent();
  forEachRowOfKinds(*this, rowKinds,
                    [&](int32_t row) { content->putGridColor(row, -1, edgeKinds, color); });
}

int32_t KvDbTable::fetchGridVisibility(int32_t row, int32_t column, int32_t edges) const {
  requireOpenForRead();
  return tableContent()->fetchGridVisibility(row, column, firstGridEdgeOf(edges));
}

int32_t KvDbTable::fetchGridVisibilityOfRowKind(int32_t edgeKind, int32_t rowKind) const {
  requireOpenForRead();
  const int32_t row = rowIndexOfKind(rowKind);
  if (row >= 0) return tableContent()->fetchGridVisibility(row, -1, edgeKind);
  const KvSmartPtr<KvDbTableStyle> style = kvdbOpenTableStyleOf(fetchTableStyleId());
  return style ? style->fetchGridVisibility(edgeKind, rowKind) : KvGridProperty().visibility;
}

void KvDbTable::putGridVisibility(int32_t row, int32_t column, int32_t edges, int32_t visibility) {
  requireOpenForChange();
  tableContent()->putGridVisibility(row, column, gridEdgesOf(edges), visibility);
}

void KvDbTable::putGridVisibilityOfRowKinds(int32_t visibility, int32_t edgeKinds,
                                            int32_t rowKinds) {
  requireOpenForChange();
  const KvSmartPtr<KvDbTableContent> content = tableContent();
  forEachRowOfKinds(*this, rowKinds, [&](int32_t row) {
    content->putGridVisibility(row, -1, edgeKinds, visibility);
  });
}

// --- cell contents -------------------------------------------------------------------------------

namespace {

// The cell's first content, appended to a cell without contents.
void requireFirstContent(KvDbTableContent& content, int32_t row, int32_t column) {
  if (content.numContents(row, column) == 0) content.insertContent(row, column, -1);
}

}  // namespace

void KvDbTable::putCellKind(int32_t row, int32_t column, int32_t kind) {
  requireOpenForChange();
  const KvSmartPtr<KvDbTableContent> content = tableContent();
  if (content->numContents(row, column) != 0) return;
  content->insertContent(row, column, 0);
  if (kind == 2)
    content->putBlockTableRecordId(row, column, KvDbObjectId());
  else if (kind == 1)
    content->putText(row, column, KvString());
}

void KvDbTable::clearCellContents(int32_t row, int32_t column) {
  requireOpenForChange();
  const KvSmartPtr<KvDbTableContent> content = tableContent();
  if (!content->tableDataImpl()->cellAt(row, column)) throw KvError(eInvalidInput);
  if (!content->isContentEditable(row, column)) throw KvError(eIsWriteProtected);
  content->removeAllContents(row, column);
}

void KvDbTable::putTextString(int32_t row, int32_t column, const KvString& text) {
  requireOpenForChange();
  const KvSmartPtr<KvDbTableContent> content = tableContent();
  requireFirstContent(*content, row, column);
  // Texts from older programs carry the characters their code page lacked as escapes.
  const bool escaped = text.view().find(u"\\U+") != std::u16string_view::npos;
  content->putText(row, column, 0, escaped ? kvrxDecodeCharEscapes(text) : text);
}

KvDbObjectId KvDbTable::fetchFieldId(int32_t row, int32_t column) const {
  requireOpenForRead();
  return tableContent()->fetchFieldId(row, column, 0);
}

void KvDbTable::putFieldId(int32_t row, int32_t column, const KvDbObjectId& field) {
  requireOpenForChange();
  const KvSmartPtr<KvDbTableContent> content = tableContent();
  content->putFieldContent(row, column, field, false);
  content->tableDataImpl()->collectFieldIds();
}

int32_t KvDbTable::fetchTextRotation(int32_t row, int32_t column) const {
  requireOpenForRead();
  const double r = tableContent()->fetchRotation(row, column);
  if (near(r, 0.0)) return 0;
  if (near(r, kPi / 2)) return 1;
  if (near(r, kPi) || near(r, -kPi)) return 2;
  if (near(r, 3 * kPi / 2)) return 3;
  return 0;
}

void KvDbTable::putTextRotation(int32_t row, int32_t column, int32_t quarterTurns) {
  requireOpenForChange();
  const double angle = quarterTurns == 1   ? kPi / 2
                       : quarterTurns == 2 ? kPi
                       : quarterTurns == 3 ? 3 * kPi / 2
                                           : 0.0;
  tableContent()->putRotation(row, column, angle);
}

bool KvDbTable::isAutoScale(int32_t row, int32_t column) const {
  requireOpenForRead();
  return tableContent()->fetchAutoScale(row, column);
}

void KvDbTable::putAutoScale(int32_t row, int32_t column, bool autoScale) {
  requireOpenForChange();
  tableContent()->putAutoScale(row, column, autoScale);
}

KvDbObjectId KvDbTable::fetchBlockTableRecordId(int32_t row, int32_t column) const {
  requireOpenForRead();
  const KvSmartPtr<KvDbTableContent> content = tableContent();
  if (content->fetchContentType(row, column, 0) != KvCellContentData::kBlock) return {};
  return content->fetchBlockTableRecordId(row, column, 0);
}

void KvDbTable::putBlockTableRecordId(int32_t row, int32_t column, const KvDbObjectId& block,
                                      bool autoScale) {
  requireOpenForChange();
  const KvSmartPtr<KvDbTableContent> content = tableContent();
  requireFirstContent(*content, row, column);
  content->putBlockTableRecordId(row, column, block);
  content->putAutoScale(row, column, autoScale);
}

double KvDbTable::fetchBlockScale(int32_t row, int32_t column) const {
  requireOpenForRead();
  return tableContent()->fetchBlockScale(row, column);
}

void KvDbTable::putBlockScale(int32_t row, int32_t column, double scale) {
  requireOpenForChange();
  tableContent()->putBlockScale(row, column, scale);
}

double KvDbTable::fetchBlockRotation(int32_t row, int32_t column) const {
  requireOpenForRead();
  return tableContent()->fetchRotation(row, column);
}

void KvDbTable::putBlockRotation(int32_t row, int32_t column, double rotation) {
  requireOpenForChange();
  tableContent()->putRotation(row, column, rotation);
}

KvString KvDbTable::fetchBlockAttributeValue(int32_t row, int32_t column,
                                             const KvDbObjectId& definition) const {
  requireOpenForRead();
  return tableContent()->fetchBlockAttributeValue(row, column, 0, definition);
}

void KvDbTable::putBlockAttributeValue(int32_t row, int32_t column, const KvDbObjectId& definition,
                                       const KvString& text) {
  requireOpenForChange();
  tableContent()->putBlockAttributeValue(row, column, 0, definition, text);
}

// --- rows and columns ----------------------------------------------------------------------------

void KvDbTable::insertColumns(int32_t column, double width, int32_t count) {
  if (near(width, 0.0)) throw KvError(eInvalidInput);
  requireOpenForChange();
  const KvSmartPtr<KvDbTableContent> content = tableContent();
  const int32_t first = content->insertColumns(column, count);
  for (int32_t c = first; c < first + count; ++c)
    content->putColumnWidth(c, width);
}

void KvDbTable::deleteColumns(int32_t column, int32_t count) {
  requireOpenForChange();
  tableContent()->removeColumns(column, count);
}

void KvDbTable::insertRows(int32_t row, double height, int32_t count) {
  if (near(height, 0.0)) throw KvError(eInvalidInput);
  requireOpenForChange();
  const KvSmartPtr<KvDbTableContent> content = tableContent();
  const int32_t first = content->insertRows(row, count);
  for (int32_t r = first; r < first + count; ++r)
    content->putRowHeight(r, height);
  tableImpl()->textHeightQuarter = 0.0;
}

void KvDbTable::deleteRows(int32_t row, int32_t count) {
  requireOpenForChange();
  tableContent()->removeRows(row, count);
}

// --- merges --------------------------------------------------------------------------------------

void KvDbTable::unmergeCells(int32_t top, int32_t bottom, int32_t left, int32_t right) {
  const int32_t rows = fetchRowCount();
  const int32_t columns = fetchColumnCount();
  for (int32_t r : {top, bottom})
    if (r < 0 || r >= rows) throw KvError(eInvalidInput);
  for (int32_t c : {left, right})
    if (c < 0 || c >= columns) throw KvError(eInvalidInput);
  if (top > bottom) std::swap(top, bottom);
  if (left > right) std::swap(left, right);
  requireOpenForChange();
  const KvSmartPtr<KvDbTableContent> content = tableContent();
  for (int32_t r = top; r <= bottom; ++r)
    for (int32_t c = left; c <= right; ++c) {
      const KvCellRange merge = content->fetchMergedRange(r, c);
      if (merge.topRow >= 0) content->removeMergedRange(merge);
    }
}

bool KvDbTable::isMergedCell(int32_t row, int32_t column, int32_t* top, int32_t* bottom,
                             int32_t* left, int32_t* right) const {
  requireOpenForRead();
  const KvCellRange merge = tableContent()->fetchMergedRange(row, column);
  if (merge.topRow < 0) return false;
  if (top) *top = merge.topRow;
  if (bottom) *bottom = merge.bottomRow;
  if (left) *left = merge.leftColumn;
  if (right) *right = merge.rightColumn;
  return true;
}

// --- sub-selection -------------------------------------------------------------------------------

KvResult KvDbTable::fetchSubSelection(int32_t& top, int32_t& bottom, int32_t& left, int32_t& right,
                                      int32_t* tag) const {
  requireOpenForRead();
  top = bottom = left = right = -1;
  const KvDbTableImpl* impl = tableImpl();
  if (!(impl->stateFlags & 0x01)) return eSubSelectionSetEmpty;
  top = impl->subSelection[0];
  bottom = impl->subSelection[1];
  left = impl->subSelection[2];
  right = impl->subSelection[3];
  if (tag) *tag = impl->subSelectionExtra;
  return eOk;
}

KvResult KvDbTable::putSubSelection(int32_t top, int32_t bottom, int32_t left, int32_t right,
                                    int32_t tag) {
  requireOpenForRead();
  if (top < 0 || bottom < 0 || left < 0 || right < 0) return eInvalidInput;
  clearSubSelection();
  const int32_t rows = fetchRowCount();
  const int32_t columns = fetchColumnCount();
  if (top >= rows || bottom >= rows || left >= columns || right >= columns) return eInvalidInput;
  KvDbTableImpl* impl = tableImpl();
  int32_t range[4] = {std::min(top, bottom), std::max(top, bottom), std::min(left, right),
                      std::max(left, right)};
  const KvSmartPtr<KvDbTableContent> content = tableContent();
  // Only the merges of the cells asked for widen the range, not those the widening reaches.
  const int32_t asked[4] = {range[0], range[1], range[2], range[3]};
  for (int32_t r = asked[0]; r <= asked[1]; ++r)
    for (int32_t c = asked[2]; c <= asked[3]; ++c) {
      const KvCellRange merge = content->fetchMergedRange(r, c);
      if (merge.topRow < 0) continue;
      range[0] = std::min(range[0], merge.topRow);
      range[1] = std::max(range[1], merge.bottomRow);
      range[2] = std::min(range[2], merge.leftColumn);
      range[3] = std::max(range[3], merge.rightColumn);
    }
  for (int32_t i = 0; i < 4; ++i)
    impl->subSelection[i] = range[i];
  impl->stateFlags |= 0x01;
  impl->subSelectionExtra = tag;
  return eOk;
}

KvResult KvDbTable::putSubSelectionRange(const KvCellRange& range, int32_t tag) {
  const KvResult result =
      putSubSelection(range.topRow, range.bottomRow, range.leftColumn, range.rightColumn, 0);
  if (result == eOk) tableImpl()->subSelectionExtra = tag;
  return result;
}

void KvDbTable::clearSubSelection() {
  requireOpenForRead();
  KvDbTableImpl* impl = tableImpl();
  impl->stateFlags &= uint8_t(~0x01);
  for (int32_t& i : impl->subSelection)
    i = -1;
  impl->subSelectionExtra = 0;
  // The selection rings go: drawn again, the table's data unchanged.
  recordGraphicsModified(true);
}

bool KvDbTable::hasSubSelection() const {
  requireOpenForRead();
  return (tableImpl()->stateFlags & 0x01) != 0;
}

// --- reserved operations -------------------------------------------------------------------------

void KvDbTable::fetchReservedCellData(int32_t, int32_t, int32_t&, int32_t&) const {
  requireOpenForRead();
}

void KvDbTable::putReservedRowKindData(int32_t, int32_t, int32_t) { requireOpenForWrite(); }

void KvDbTable::putReservedData(int32_t first, int32_t second) {
  putReservedRowKindData(first, second, 7);
}

KvString KvDbTable::fetchReservedCellText(int32_t, int32_t) const {
  requireOpenForRead();
  return KvString();
}

void KvDbTable::putReservedRowKindText(const KvString&, int32_t) { requireOpenForWrite(); }

void KvDbTable::putReservedText(const KvString& text) { putReservedRowKindText(text, 7); }

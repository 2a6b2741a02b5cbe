#include "KvDbTableContent.h"

#include <algorithm>

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbFieldList.h"
#include "KvDbObjectFields.h"
#include "KvDbTableClassRegistration.h"
#include "KvDbTableStyle.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

KvRxClass* gLinkedDataClass = nullptr;
KvRxClass* gLinkedTableDataClass = nullptr;
KvRxClass* gFormattedTableDataClass = nullptr;
KvRxClass* gTableContentClass = nullptr;

}  // namespace

// --- implementation ----------------------------------------------------------------------------

KvDbLinkedTableDataImpl::KvDbLinkedTableDataImpl() {
  KvTableRowData row;
  row.format.recordKind = 2;
  row.cells.pushBack(KvTableCellData());
  rows.pushBack(row);
  KvTableColumnData column;
  column.format.recordKind = 3;
  columns.pushBack(column);
}

KvTableCellData* KvDbLinkedTableDataImpl::cellAt(int32_t row, int32_t column) {
  if (row < 0 || row >= rows.length() || column < 0 || column >= rows[row].cells.length())
    return nullptr;
  return &rows.writableAt(row).cells.writableAt(column);
}

const KvTableCellData* KvDbLinkedTableDataImpl::cellAt(int32_t row, int32_t column) const {
  if (row < 0 || row >= rows.length() || column < 0 || column >= rows[row].cells.length())
    return nullptr;
  return &rows[row].cells[column];
}

void KvDbLinkedTableDataImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                               KvDb::DwgVersion version) {
  KvDbObjectImpl::downgradeForSave(self, format, version);
  // Readers of the older files find the fields of table cells through the drawing's list.
  if (database_ && !database_->namedObjectsDictionaryId().isNull()) {
    const KvDbObjectPtr object =
        database_->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting);
    if (const KvDbDictionaryPtr named = KvDbDictionary::castByBuiltinClass(object.get())) {
      const KvString key(kvdbFieldListKey);
      // Without the list's class (the entities module stopping) a save goes on without one.
      if (!named->hasKey(key) && KvDbFieldList::staticClass())
        named->store(key, KvDbFieldList::createInstance().get());
    }
  }
  bool pending = false;
  for (const KvTableRowData& row : rows)
    for (const KvTableCellData& cell : row.cells)
      pending |= cell.format.hasData != 1;
  if (!pending) return;
  // Recorded, so that the save's rollback gives the cells their own flags back.
  self->requireOpenForWrite();
  for (int32_t r = 0; r < rows.length(); ++r) {
    KvTableRowData& row = rows.writableAt(r);
    for (int32_t c = 0; c < row.cells.length(); ++c)
      row.cells.writableAt(c).format.hasData = 1;
  }
}

void KvDbLinkedTableDataImpl::collectFieldIds() {
  fieldIds.clear();
  const int32_t width = numColumns();
  for (const KvTableRowData& row : rows)
    for (int32_t c = 0; c < width && c < row.cells.length(); ++c)
      for (const KvCellContentData& content : row.cells[c].contents)
        if (content.kind == KvCellContentData::kField) fieldIds.pushBack(content.objectId);
}

int32_t KvDbLinkedTableDataImpl::evenOutGrid() {
  int32_t changes = 0;
  if (rows.isEmpty()) return 0;
  // The column records decide; without any, row 0 does.
  if (columns.isEmpty()) {
    for (int32_t c = 0; c < rows[0].cells.length(); ++c) {
      KvTableColumnData column;
      column.format.recordKind = 3;
      columns.pushBack(column);
    }
    changes += columns.isEmpty() ? 0 : 1;
  }
  const int32_t width = columns.length();
  for (int32_t r = 0; r < rows.length(); ++r) {
    if (rows[r].cells.length() == width) continue;
    rows.writableAt(r).cells.resize(width);
    ++changes;
  }
  return changes;
}

// --- classes -----------------------------------------------------------------------------------

KvRxClass* KvDbLinkedData::staticClass() { return gLinkedDataClass; }
void KvDbLinkedData::registerClass() {
  kvdbRegisterTableClass(gLinkedDataClass, u"AcDbLinkedData", KvDbObject::staticClass(),
                         &KvDbLinkedData::pseudoConstructor);
}
void KvDbLinkedData::unregisterClass() { kvrxUnregisterClassFrom(gLinkedDataClass); }
KvRxClass* KvDbLinkedData::dynamicClass() const { return gLinkedDataClass; }

KvRxObject* KvDbLinkedData::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gLinkedDataClass)) return own;
  return KvDbObject::extensionFor(requested);
}
KvRxObjectPtr KvDbLinkedData::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbLinkedData(), kvAdopt);
}
KvDbLinkedData::KvDbLinkedData() : KvDbObject(new KvDbLinkedDataImpl()) {}
KvDbLinkedData::KvDbLinkedData(KvDbLinkedDataImpl* impl) : KvDbObject(impl) {}

KvString KvDbLinkedData::fetchName() const {
  requireOpenForRead();
  return static_cast<KvDbLinkedDataImpl*>(impl())->name;
}
void KvDbLinkedData::putName(const KvString& name) {
  requireOpenForWrite();
  static_cast<KvDbLinkedDataImpl*>(impl())->name = name;
}
KvString KvDbLinkedData::fetchDescription() const {
  requireOpenForRead();
  return static_cast<KvDbLinkedDataImpl*>(impl())->description;
}
void KvDbLinkedData::putDescription(const KvString& description) {
  requireOpenForWrite();
  static_cast<KvDbLinkedDataImpl*>(impl())->description = description;
}

KvRxClass* KvDbLinkedTableData::staticClass() { return gLinkedTableDataClass; }
void KvDbLinkedTableData::registerClass() {
  kvdbRegisterTableClass(gLinkedTableDataClass, u"AcDbLinkedTableData",
                         KvDbLinkedData::staticClass(), &KvDbLinkedTableData::pseudoConstructor);
}
void KvDbLinkedTableData::unregisterClass() { kvrxUnregisterClassFrom(gLinkedTableDataClass); }
KvRxClass* KvDbLinkedTableData::dynamicClass() const { return gLinkedTableDataClass; }

KvRxObject* KvDbLinkedTableData::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gLinkedTableDataClass)) return own;
  return KvDbLinkedData::extensionFor(requested);
}
KvRxObjectPtr KvDbLinkedTableData::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbLinkedTableData(), kvAdopt);
}
KvDbLinkedTableData::KvDbLinkedTableData() : KvDbLinkedData(new KvDbLinkedTableDataImpl()) {}
KvDbLinkedTableData::KvDbLinkedTableData(KvDbLinkedTableDataImpl* impl) : KvDbLinkedData(impl) {}
KvDbLinkedTableDataImpl* KvDbLinkedTableData::tableDataImpl() const {
  return static_cast<KvDbLinkedTableDataImpl*>(impl());
}
int32_t KvDbLinkedTableData::numRows() const {
  requireOpenForRead();
  return tableDataImpl()->rows.length();
}
int32_t KvDbLinkedTableData::numColumns() const {
  requireOpenForRead();
  return tableDataImpl()->numColumns();
}

KvRxClass* KvDbFormattedTableData::staticClass() { return gFormattedTableDataClass; }
void KvDbFormattedTableData::registerClass() {
  kvdbRegisterTableClass(gFormattedTableDataClass, u"AcDbFormattedTableData",
                         KvDbLinkedTableData::staticClass(),
                         &KvDbFormattedTableData::pseudoConstructor);
}
void KvDbFormattedTableData::unregisterClass() {
  kvrxUnregisterClassFrom(gFormattedTableDataClass);
}
KvRxClass* KvDbFormattedTableData::dynamicClass() const { return gFormattedTableDataClass; }

KvRxObject* KvDbFormattedTableData::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gFormattedTableDataClass)) return own;
  return KvDbLinkedTableData::extensionFor(requested);
}
KvRxObjectPtr KvDbFormattedTableData::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbFormattedTableData(), kvAdopt);
}
KvDbFormattedTableData::KvDbFormattedTableData()
    : KvDbLinkedTableData(new KvDbFormattedTableDataImpl()) {}
KvDbFormattedTableData::KvDbFormattedTableData(KvDbFormattedTableDataImpl* impl)
    : KvDbLinkedTableData(impl) {}

KvRxClass* KvDbTableContent::staticClass() { return gTableContentClass; }
void KvDbTableContent::registerClass() {
  kvdbRegisterTableClass(gTableContentClass, u"AcDbTableContent",
                         KvDbFormattedTableData::staticClass(),
                         &KvDbTableContent::pseudoConstructor);
}
void KvDbTableContent::unregisterClass() { kvrxUnregisterClassFrom(gTableContentClass); }
KvRxClass* KvDbTableContent::dynamicClass() const { return gTableContentClass; }

KvRxObject* KvDbTableContent::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gTableContentClass)) return own;
  return KvDbFormattedTableData::extensionFor(requested);
}
KvRxObjectPtr KvDbTableContent::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbTableContent(), kvAdopt);
}
KvSmartPtr<KvDbTableContent> KvDbTableContent::createInstance() {
  if (!gTableContentClass) throw KvError(eNotInitializedYet);
  const KvRxObjectPtr made = gTableContentClass->newInstance();
  const KvSmartPtr<KvDbTableContent> content = query(made.get());
  if (!content)
    throw KvError_NotThatKindOfClass(made ? made->dynamicClass() : nullptr, gTableContentClass);
  return content;
}
KvDbTableContent::KvDbTableContent() : KvDbFormattedTableData(new KvDbTableContentImpl()) {}
KvDbTableContent::KvDbTableContent(KvDbTableContentImpl* impl) : KvDbFormattedTableData(impl) {}

KvDbObjectId KvDbTableContent::fetchTableStyle() const {
  requireOpenForRead();
  return tableDataImpl()->tableStyleId;
}

void KvDbTableContent::putTableStyle(const KvDbObjectId& id) {
  requireOpenForWrite();
  tableDataImpl()->tableStyleId = id;
}

// --- grid changes ------------------------------------------------------------------------------

namespace {

KvTableRowData freshRow(int32_t cells) {
  KvTableRowData row;
  row.format.recordKind = 2;
  row.cells.resize(cells);
  return row;
}

KvTableColumnData freshColumn() {
  KvTableColumnData column;
  column.format.recordKind = 3;
  return column;
}

// The two edges of a range along one axis: rows (top, bottom) or columns (left, right).
int32_t& lowEdge(KvCellRange& r, bool rows) { return rows ? r.topRow : r.leftColumn; }
int32_t& highEdge(KvCellRange& r, bool rows) { return rows ? r.bottomRow : r.rightColumn; }

// Ranges after count rows (columns) were inserted at index: those reaching across the insertion
// point grow, those at or beyond it move.
// Every range reaching across grows, not only one starting just before the index: a range
// starting further up would otherwise lose its last cells to the insertion. Ranges keep their
// order rather than being appended again, so the first range holding a cell stays the first.
void shiftRangesForInsert(KvArray<KvCellRange>& ranges, int32_t index, int32_t count, bool rows) {
  for (int32_t i = 0; i < ranges.length(); ++i) {
    KvCellRange& r = ranges.writableAt(i);
    if (lowEdge(r, rows) >= index) {
      lowEdge(r, rows) += count;
      highEdge(r, rows) += count;
    } else if (highEdge(r, rows) >= index) {
      highEdge(r, rows) += count;
    }
  }
}

// Ranges after count rows (columns) were removed at index: those beyond the span move back,
// overlapping ones keep what is left of them (a range starting inside the span starts at index
// now), and those left with nothing are dropped.
// A range starting inside the span moves its top to the index rather than keeping it: kept, the
// top would name a row the range never held.
void shiftRangesForRemove(KvArray<KvCellRange>& ranges, int32_t index, int32_t count, bool rows) {
  for (int32_t i = ranges.length() - 1; i >= 0; --i) {
    KvCellRange& r = ranges.writableAt(i);
    int32_t& low = lowEdge(r, rows);
    int32_t& high = highEdge(r, rows);
    if (high < index) continue;
    if (low >= index + count) {
      low -= count;
      high -= count;
      continue;
    }
    const int32_t newLow = low < index ? low : index;
    const int32_t newHigh = high >= index + count ? high - count : index - 1;
    if (newHigh < newLow) {
      ranges.removeAt(i);
      continue;
    }
    low = newLow;
    high = newHigh;
  }
}

}  // namespace

void KvDbLinkedTableDataImpl::resize(int32_t rowCount, int32_t columnCount) {
  if (rowCount < rows.length() || columnCount < numColumns()) mergedRanges.clear();
  columns.resize(columnCount);
  for (int32_t c = 0; c < columns.length(); ++c)
    columns.writableAt(c).format.recordKind = 3;
  rows.resize(rowCount);
  for (int32_t r = 0; r < rows.length(); ++r) {
    KvTableRowData& row = rows.writableAt(r);
    row.cells.resize(columnCount);
    row.format.recordKind = 2;
  }
}

const KvTableCellData* KvDbLinkedTableDataImpl::findLinkAnchor(int32_t& row,
                                                               int32_t& column) const {
  const KvTableCellData* cell = cellAt(row, column);
  if (!cell || !(cell->state & 0x4)) return nullptr;
  if (!cell->dataLinkId.isNull()) return cell;
  for (int32_t i = row; i >= 0; --i)
    for (int32_t j = column; j >= 0; --j) {
      const KvTableCellData* candidate = cellAt(i, j);
      if (candidate && candidate->linkKind != 0 && row < i + candidate->linkedRowCount &&
          column < j + candidate->linkedColumnCount) {
        row = i;
        column = j;
        return candidate;
      }
    }
  return nullptr;
}

bool KvDbLinkedTableDataImpl::canInsertAt(int32_t index, bool insertRows) const {
  const int32_t length = insertRows ? rows.length() : numColumns();
  if (index <= 0 || index >= length) return true;
  const int32_t across = insertRows ? numColumns() : rows.length();
  for (int32_t k = 0; k < across; ++k) {
    int32_t row = insertRows ? index : k;
    int32_t column = insertRows ? k : index;
    if (findLinkAnchor(row, column) && (insertRows ? row < index : column < index)) return false;
  }
  return true;
}

int32_t KvDbLinkedTableDataImpl::insertRows(int32_t index, int32_t count) {
  if (count <= 0 || !canInsertAt(index, true)) throw KvError(eInvalidInput);
  if (index < 0 || index > rows.length()) index = rows.length();
  const KvTableRowData fresh = freshRow(numColumns());
  for (int32_t i = 0; i < count; ++i)
    rows.insertAtIndex(index, fresh);
  shiftRangesForInsert(mergedRanges, index, count, true);
  return index;
}

int32_t KvDbLinkedTableDataImpl::insertColumns(int32_t index, int32_t count) {
  if (count <= 0 || !canInsertAt(index, false)) throw KvError(eInvalidInput);
  const int32_t width = numColumns();
  if (index < 0 || index > width) index = width;
  for (int32_t i = 0; i < count; ++i) {
    columns.insertAtIndex(index <= columns.length() ? index : columns.length(), freshColumn());
    for (int32_t r = 0; r < rows.length(); ++r)
      rows.writableAt(r).cells.insertAtIndex(index, KvTableCellData());
  }
  shiftRangesForInsert(mergedRanges, index, count, false);
  return index;
}

void KvDbLinkedTableDataImpl::removeRows(int32_t index, int32_t count) {
  const int32_t length = rows.length();
  if (index < 0 || index >= length || count <= 0 || (index == 0 && count > length - 1))
    throw KvError(eInvalidInput);
  count = std::min(count, length - index);
  rows.eraseRange(index, index + count);
  shiftRangesForRemove(mergedRanges, index, count, true);
}

void KvDbLinkedTableDataImpl::removeColumns(int32_t index, int32_t count) {
  const int32_t width = numColumns();
  if (index < 0 || index >= width || count <= 0 || (index == 0 && count > width - 1))
    throw KvError(eInvalidInput);
  count = std::min(count, width - index);
  for (int32_t r = 0; r < rows.length(); ++r)
    rows.writableAt(r).cells.eraseRange(index, index + count);
  if (index < columns.length())
    columns.eraseRange(index, std::min(index + count, columns.length()));
  shiftRangesForRemove(mergedRanges, index, count, false);
}

bool KvDbLinkedTableDataImpl::isMergedCell(int32_t row, int32_t column) const {
  for (const KvCellRange& r : mergedRanges)
    if (r.holds(row, column)) return true;
  return false;
}

KvDbTableStylePtr kvdbOpenTableStyleOf(const KvDbObjectId& id) {
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, KvDb::openForReading) != eOk) return {};
  const KvDbTableStylePtr style = KvDbTableStyle::query(object.get());
  if (!style) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbTableStyle::staticClass());
  return style;
}

void KvDbLinkedTableDataImpl::removeMergedRange(const KvCellRange& range) {
  for (int32_t i = mergedRanges.length() - 1; i >= 0; --i) {
    const KvCellRange& r = mergedRanges[i];
    if (r.topRow == range.topRow && r.bottomRow == range.bottomRow &&
        r.leftColumn == range.leftColumn && r.rightColumn >= range.rightColumn)
      mergedRanges.removeAt(i);
  }
}

KvTableFormat* KvDbLinkedTableDataImpl::formatAt(int32_t row, int32_t column, int32_t content) {
  if (row == -1 && column == -1) return &tableFormat;
  if (column == -1)
    return row >= 0 && row < rows.length() ? &rows.writableAt(row).format : nullptr;
  if (row == -1)
    return column >= 0 && column < numColumns() && column < columns.length()
               ? &columns.writableAt(column).format
               : nullptr;
  KvTableCellData* cell = cellAt(row, column);
  if (!cell) return nullptr;
  if (content >= 0 && content < cell->contents.length())
    return &cell->contents.writableAt(content).format;
  return &cell->format;
}

KvGridFormat* KvDbLinkedTableDataImpl::gridFormatAt(int32_t row, int32_t column,
                                                    int32_t edgeKind) {
  KvTableFormat* format = formatAt(row, column);
  return format ? format->gridFormatFor(edgeKind) : nullptr;
}

KvString KvDbLinkedTableDataImpl::cellStyleNameAt(int32_t row, int32_t column) const {
  if (tableStyleId.isNull()) return KvString();
  int32_t id = 0;
  if (row == -1 && column >= 0 && column < columns.length()) {
    id = columns[column].cellStyleId;
  } else if (column == -1 && row >= 0 && row < rows.length()) {
    id = rows[row].cellStyleId;
  } else if (const KvTableCellData* cell = cellAt(row, column)) {
    id = cell->cellStyleId;
    if (id == 0 && column < columns.length()) id = columns[column].cellStyleId;
    if (id == 0) id = rows[row].cellStyleId;
  }
  const KvDbTableStylePtr style = kvdbOpenTableStyleOf(tableStyleId);
  return style ? style->cellStyleNameOfId(id) : KvString();
}

KvCellRange KvDbLinkedTableDataImpl::fetchMergedRange(int32_t row, int32_t column) const {
  for (const KvCellRange& r : mergedRanges)
    if (r.holds(row, column))
      return r.bottomRow < rows.length() && r.rightColumn < numColumns() ? r : KvCellRange();
  return KvCellRange();
}

KvString KvDbLinkedTableData::fetchColumnName(int32_t column) const {
  requireOpenForRead();
  const KvDbLinkedTableDataImpl* d = tableDataImpl();
  return column >= 0 && column < d->columns.length() ? d->columns[column].name : KvString();
}

void KvDbLinkedTableData::putColumnName(int32_t column, const KvString& name) {
  requireOpenForWrite();
  KvDbLinkedTableDataImpl* d = tableDataImpl();
  if (column >= 0 && column < d->columns.length()) d->columns.writableAt(column).name = name;
}

int32_t KvDbLinkedTableData::appendRows(int32_t count) {
  if (count <= 0) throw KvError(eInvalidInput);
  requireOpenForWrite();
  KvDbLinkedTableDataImpl* d = tableDataImpl();
  return d->insertRows(d->rows.length(), count);
}

int32_t KvDbLinkedTableData::appendColumns(int32_t count) {
  if (count <= 0) throw KvError(eInvalidInput);
  requireOpenForWrite();
  KvDbLinkedTableDataImpl* d = tableDataImpl();
  return d->insertColumns(d->numColumns(), count);
}

bool KvDbLinkedTableData::canInsert(int32_t index, bool rows) const {
  requireOpenForRead();
  return tableDataImpl()->canInsertAt(index, rows);
}

bool KvDbLinkedTableData::canRemove(int32_t index, int32_t count, bool rows) const {
  requireOpenForRead();
  const KvDbLinkedTableDataImpl* d = tableDataImpl();
  const int32_t length = rows ? d->rows.length() : d->numColumns();
  if (length == 1) return false;
  const int32_t across = rows ? d->numColumns() : d->rows.length();
  // Only the span that exists is looked at: a count from outside sizes no loop beyond it.
  const int64_t end = std::min<int64_t>(int64_t(index) + std::max(count, 0), length);
  for (int64_t i = std::max(index, 0); i < end; ++i)
    for (int32_t k = 0; k < across; ++k) {
      const KvTableCellData* cell = rows ? d->cellAt(int32_t(i), k) : d->cellAt(k, int32_t(i));
      if (cell && (cell->state & 0x4)) return false;
    }
  return true;
}

int32_t KvDbLinkedTableData::insertRows(int32_t index, int32_t count) {
  requireOpenForWrite();
  KvDbLinkedTableDataImpl* d = tableDataImpl();
  const int32_t before = d->rows.length();
  const int32_t at = d->insertRows(index, count);
  // Rows appended at the end move no reference.
  if (at < before) d->adjustFormulas(at, count, true);
  return at;
}

int32_t KvDbLinkedTableData::insertColumns(int32_t index, int32_t count) {
  requireOpenForWrite();
  KvDbLinkedTableDataImpl* d = tableDataImpl();
  const int32_t before = d->numColumns();
  const int32_t at = d->insertColumns(index, count);
  if (at < before) d->adjustFormulas(at, count, false);
  return at;
}

void KvDbLinkedTableData::removeRows(int32_t index, int32_t count) {
  requireOpenForWrite();
  KvDbLinkedTableDataImpl* d = tableDataImpl();
  const int32_t before = d->rows.length();
  d->removeRows(index, count);
  d->adjustFormulas(index, d->rows.length() - before, true);
}

void KvDbLinkedTableData::removeColumns(int32_t index, int32_t count) {
  requireOpenForWrite();
  KvDbLinkedTableDataImpl* d = tableDataImpl();
  const int32_t before = d->numColumns();
  d->removeColumns(index, count);
  d->adjustFormulas(index, d->numColumns() - before, false);
}

void KvDbLinkedTableData::resize(int32_t rowCount, int32_t columnCount) {
  if (rowCount < 0 || columnCount < 0) throw KvError(eInvalidInput);
  requireOpenForWrite();
  tableDataImpl()->resize(rowCount, columnCount);
}

void KvDbFormattedTableData::addMergedRange(const KvCellRange& range) {
  requireOpenForWrite();
  tableDataImpl()->mergedRanges.pushBack(range);
}

void KvDbFormattedTableData::removeMergedRange(const KvCellRange& range) {
  requireOpenForWrite();
  tableDataImpl()->removeMergedRange(range);
}

bool KvDbFormattedTableData::isMergedCell(int32_t row, int32_t column) const {
  requireOpenForRead();
  return tableDataImpl()->isMergedCell(row, column);
}

KvCellRange KvDbFormattedTableData::fetchMergedRange(int32_t row, int32_t column) const {
  requireOpenForRead();
  return tableDataImpl()->fetchMergedRange(row, column);
}

// --- table content: cell styles and sizes ------------------------------------------------------

KvString KvDbTableContent::fetchCellStyle(int32_t row, int32_t column) const {
  requireOpenForRead();
  return tableDataImpl()->cellStyleNameAt(row, column);
}

void KvDbTableContent::putCellStyle(int32_t row, int32_t column, const KvString& name) {
  requireOpenForWrite();
  KvDbLinkedTableDataImpl* d = tableDataImpl();
  if (d->tableStyleId.isNull()) throw KvError(eNotApplicable);
  const KvDbTableStylePtr style = kvdbOpenTableStyleOf(d->tableStyleId);
  if (!style) throw KvError(eNotApplicable);
  const int32_t found = style->cellStyleIdOfName(name);
  const int32_t id = found < 0 ? 0 : found;
  if (row == -1 && column >= 0 && column < d->numColumns() && column < d->columns.length()) {
    d->columns.writableAt(column).cellStyleId = id;
    return;
  }
  if (column != -1) {
    KvTableCellData* cell = d->cellAt(row, column);
    if (!cell) throw KvError(eInvalidInput);
    cell->cellStyleId = id;
    return;
  }
  if (row < 0 || row >= d->rows.length()) throw KvError(eInvalidInput);
  const int32_t data = style->cellStyleIdOfName(KvString(u"_DATA"));
  d->rows.writableAt(row).cellStyleId = id != 0 ? id : (data < 0 ? 0 : data);
}

double KvDbTableContent::fetchRowHeight(int32_t row) const {
  requireOpenForRead();
  const KvDbLinkedTableDataImpl* d = tableDataImpl();
  return row >= 0 && row < d->rows.length() ? d->rows[row].height : 0.0;
}

void KvDbTableContent::putRowHeight(int32_t row, double height) {
  requireOpenForWrite();
  KvDbLinkedTableDataImpl* d = tableDataImpl();
  if (row < 0 || row >= d->rows.length()) throw KvError(eInvalidIndex);
  d->rows.writableAt(row).height = height;
}

double KvDbTableContent::fetchColumnWidth(int32_t column) const {
  requireOpenForRead();
  const KvDbLinkedTableDataImpl* d = tableDataImpl();
  return column >= 0 && column < d->columns.length() ? d->columns[column].width : 0.0;
}

void KvDbTableContent::putColumnWidth(int32_t column, double width) {
  requireOpenForWrite();
  KvDbLinkedTableDataImpl* d = tableDataImpl();
  if (column < 0 || column >= d->columns.length()) throw KvError(eInvalidIndex);
  d->columns.writableAt(column).width = width;
}

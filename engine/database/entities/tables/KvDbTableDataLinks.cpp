// Cell ranges tied to data links: marking a range, finding its link from any of its cells,
// removing links, and the update that moves data between the table and the link's own copy,
// the table growing or shrinking with the source.
#include <algorithm>
#include <vector>

#include "KvDbDataLink.h"
#include "KvDbTableContent.h"
#include "KvError.h"

namespace {

constexpr uint32_t kContentLocked = 0x1;
constexpr uint32_t kLinked = 0x4;
constexpr uint32_t kLinkedAndLocked = 0x5;
constexpr int32_t kDataLinkKind = 3;
// What one update may bring into a table: rows, columns and cells, counted from the anchor.
constexpr int64_t kMaxLinkedRows = int64_t(1) << 16;
constexpr int64_t kMaxLinkedColumns = int64_t(1) << 14;
constexpr int64_t kMaxLinkedCells = int64_t(1) << 22;

KvSmartPtr<KvDbDataLink> openLink(const KvDbObjectId& id, KvDb::OpenMode mode) {
  if (id.isNull()) throw KvError(eInvalidInput);
  const KvDbObjectPtr object = id.openOrThrow(mode);
  const auto link = KvSmartPtr<KvDbDataLink>::queryFrom(object.get());
  if (!link) throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbDataLink::staticClass());
  return link;
}

// Any field, block or value with data makes a cell not clear (a double, a field or a block
// counted as clear would be written over or removed by an update, and its data lost).
bool isCellClear(const KvTableCellData* cell) {
  if (!cell) return true;
  for (const KvCellContentData& content : cell->contents) {
    if (content.kind != KvCellContentData::kValue) return false;
    if (content.value.hasData()) return false;
  }
  return true;
}

void unlinkAndEmpty(KvTableCellData* cell) {
  if (!cell) return;
  cell->state &= ~(kContentLocked | kLinked);
  cell->contents.clear();
}

}  // namespace

int32_t KvDbLinkedTableData::fetchDataLinkIds(const KvCellRange& range,
                                              KvArray<KvDbObjectId>& ids) const {
  requireOpenForRead();
  const KvDbLinkedTableDataImpl* d = tableDataImpl();
  if (!d->cellAt(range.bottomRow, range.rightColumn) || !d->cellAt(range.topRow, range.leftColumn))
    return 0;
  for (int32_t r = range.topRow; r <= range.bottomRow; ++r)
    for (int32_t c = range.leftColumn; c <= range.rightColumn; ++c) {
      const KvTableCellData* cell = d->cellAt(r, c);
      if (cell && cell->linkKind != 0) ids.pushBack(cell->dataLinkId);
    }
  return ids.length();
}

KvDbObjectId KvDbLinkedTableData::fetchDataLinkId(int32_t row, int32_t column) const {
  requireOpenForRead();
  const KvTableCellData* anchor = tableDataImpl()->findLinkAnchor(row, column);
  return anchor ? anchor->dataLinkId : KvDbObjectId();
}

KvDbObjectPtr KvDbLinkedTableData::openDataLink(int32_t row, int32_t column,
                                                KvDb::OpenMode mode) const {
  const KvDbObjectId id = fetchDataLinkId(row, column);
  if (id.isNull()) return {};
  return KvDbObjectPtr(openLink(id, mode).get());
}

KvCellRange KvDbLinkedTableData::fetchDataLinkRange(int32_t row, int32_t column) const {
  requireOpenForRead();
  const KvTableCellData* anchor = tableDataImpl()->findLinkAnchor(row, column);
  if (!anchor) return KvCellRange();
  return {row, column, row + anchor->linkedRowCount - 1, column + anchor->linkedColumnCount - 1};
}

void KvDbLinkedTableData::putDataLink(int32_t row, int32_t column, const KvDbObjectId& link,
                                      bool update) {
  const KvSmartPtr<KvDbDataLink> target = openLink(link, KvDb::openForReading);
  requireOpenForWrite();
  KvTableCellData* cell = tableDataImpl()->cellAt(row, column);
  if (!cell) throw KvError(eInvalidInput);
  // A cell inside another link's range belongs to that link.
  if ((cell->state & kLinked) && cell->dataLinkId.isNull()) return;
  cell->linkKind = kDataLinkKind;
  cell->dataLinkId = link;
  cell->state |= kLinked;
  if (update) updateDataLink(row, column, 1, target->updateOption());
}

void KvDbLinkedTableData::putDataLink(const KvCellRange& range, const KvDbObjectId& link,
                                      bool update) {
  const KvSmartPtr<KvDbDataLink> target = openLink(link, KvDb::openForReading);
  requireOpenForWrite();
  KvDbLinkedTableDataImpl* d = tableDataImpl();
  KvTableCellData* anchor = d->cellAt(range.topRow, range.leftColumn);
  if (!anchor) throw KvError(eInvalidInput);
  const bool anchored = anchor->linkKind != 0 && !anchor->dataLinkId.isNull();
  if (!anchored)
    for (int32_t r = range.topRow; r <= range.bottomRow; ++r)
      for (int32_t c = range.leftColumn; c <= range.rightColumn; ++c)
        if (const KvTableCellData* cell = d->cellAt(r, c); cell && (cell->state & kLinked)) return;
  anchor->linkKind = kDataLinkKind;
  anchor->dataLinkId = link;
  anchor->state |= kLinked;
  if (update) updateDataLink(range.topRow, range.leftColumn, 1, target->updateOption());
}

void KvDbLinkedTableData::removeDataLink(int32_t row, int32_t column) {
  requireOpenForWrite();
  KvDbLinkedTableDataImpl* d = tableDataImpl();
  const KvTableCellData* found = d->findLinkAnchor(row, column);
  if (!found) throw KvError(eInvalidInput);
  // A link not yet updated has no counts: its anchor alone is unlinked, where a range of no
  // cells would leave it linked.
  const int32_t rows = std::max(found->linkedRowCount, 1);
  const int32_t columns = std::max(found->linkedColumnCount, 1);
  for (int32_t r = row; r < row + rows; ++r)
    for (int32_t c = column; c < column + columns; ++c)
      if (KvTableCellData* cell = d->cellAt(r, c)) {
        cell->state &= ~(kContentLocked | kLinked);
        cell->linkKind = 0;
        cell->dataLinkId = KvDbObjectId();
      }
}

void KvDbLinkedTableData::removeAllDataLinks() {
  requireOpenForWrite();
  KvDbLinkedTableDataImpl* d = tableDataImpl();
  for (int32_t r = 0; r < d->rows.length(); ++r)
    for (int32_t c = 0; c < d->rows[r].cells.length(); ++c) {
      KvTableCellData* cell = d->cellAt(r, c);
      if (!(cell->state & kLinked) && cell->linkKind == 0) continue;
      cell->state &= ~(kContentLocked | kLinked);
      cell->linkKind = 0;
      cell->dataLinkId = KvDbObjectId();
      cell->linkedRowCount = 0;
      cell->linkedColumnCount = 0;
    }
}

void KvDbLinkedTableData::updateAllDataLinks(int32_t direction, int32_t options) {
  requireOpenForWrite();
  std::vector<std::pair<int32_t, int32_t>> anchors;
  const KvDbLinkedTableDataImpl* d = tableDataImpl();
  for (int32_t r = 0; r < d->rows.length(); ++r)
    for (int32_t c = 0; c < d->rows[r].cells.length(); ++c) {
      const KvTableCellData& cell = d->rows[r].cells[c];
      if ((cell.state & kLinked) && !cell.dataLinkId.isNull()) anchors.emplace_back(r, c);
    }
  // From the last: an update that adds or removes rows leaves the anchors above it in place.
  for (auto it = anchors.rbegin(); it != anchors.rend(); ++it)
    updateDataLink(it->first, it->second, direction, options);
}

void KvDbLinkedTableData::updateDataLink(int32_t row, int32_t column, int32_t direction,
                                         int32_t options) {
  KvDbLinkedTableDataImpl* d = tableDataImpl();
  const KvTableCellData* found = d->findLinkAnchor(row, column);
  if (!found || found->dataLinkId.isNull()) return;
  const KvSmartPtr<KvDbDataLink> link = openLink(found->dataLinkId, KvDb::openForWriting);
  requireOpenForWrite();
  const KvDbObjectPtr contentObject = link->contentId().openOrThrow(KvDb::openForWriting);
  const auto source = KvSmartPtr<KvDbLinkedTableData>::queryFrom(contentObject.get());
  if (!source || !KvDbTableContent::query(contentObject.get()))
    throw KvError_NotThatKindOfClass(contentObject->dynamicClass(),
                                     KvDbTableContent::staticClass());
  int32_t oldRows = found->linkedRowCount, oldColumns = found->linkedColumnCount;
  // A link never updated from its source has no range to copy back yet.
  if (direction == 2 && oldRows > 0 && oldColumns > 0) {
    // Column widths and row heights go along; the link's own states and link fields stay.
    source->copyFrom(this, 0x3001040, {row, column, row + oldRows - 1, column + oldColumns - 1},
                     {0, 0, oldRows - 1, oldColumns - 1});
  }
  link->update(direction, options);
  if (direction != 1) return;

  const int32_t N = source->numRows(), M = source->numColumns();
  if (N <= 0 || M <= 0) return;
  // The source sizes the table: a source beyond what one table holds changes nothing.
  if (int64_t(N) * M > kMaxLinkedCells || int64_t(row) + N > kMaxLinkedRows ||
      int64_t(column) + M > kMaxLinkedColumns)
    throw KvError(eInvalidInput);
  const int32_t newBottom = row + N - 1, newRight = column + M - 1;
  const auto formatted = KvSmartPtr<KvDbFormattedTableData>::queryFrom(this);
  // Rows missing at the table's end come in one step, the formats of the row above copied.
  auto appendRows = [&](int32_t at, int32_t count) {
    if (formatted && at > 0)
      formatted->insertRowsCopyingFormat(at, at - 1, count);
    else
      insertRows(at, count);
  };
  auto cellAt = [&](int32_t r, int32_t c) { return tableDataImpl()->cellAt(r, c); };
  auto rowClearAcross = [&](int32_t r, int32_t from, int32_t to) {
    for (int32_t c = from; c <= std::min(to, numColumns() - 1); ++c)
      if (!isCellClear(cellAt(r, c))) return false;
    return true;
  };
  auto columnClearAcross = [&](int32_t c, int32_t from, int32_t to) {
    for (int32_t r = from; r <= std::min(to, numRows() - 1); ++r)
      if (!isCellClear(cellAt(r, c))) return false;
    return true;
  };
  if (oldRows > 0 && oldColumns > 0) {
    const int32_t oldBottom = row + oldRows - 1, oldRight = column + oldColumns - 1;
    if (newBottom < oldBottom || newRight < oldRight) {
      for (int32_t c = oldRight; c > newRight; --c) {
        for (int32_t r = row; r <= oldBottom; ++r)
          unlinkAndEmpty(cellAt(r, c));
        if (columnClearAcross(c, 0, numRows() - 1)) {
          removeColumns(c, 1);
          --oldColumns;
        }
      }
      bool removing = true;
      for (int32_t r = oldBottom; r > newBottom; --r) {
        for (int32_t c = column; c < column + oldColumns; ++c)
          unlinkAndEmpty(cellAt(r, c));
        // A row that still holds data elsewhere stops the removals above it.
        if (removing && rowClearAcross(r, 0, numColumns() - 1)) {
          removeRows(r, 1);
          --oldRows;
        } else {
          removing = false;
        }
      }
      if (KvTableCellData* anchor = cellAt(row, column)) anchor->state = kLinkedAndLocked;
    }
    for (int32_t r = row + oldRows; r <= newBottom; ++r) {
      if (r >= numRows()) {
        appendRows(r, newBottom - r + 1);
        break;
      }
      if (!rowClearAcross(r, column, newRight)) insertRows(r, 1);
    }
    for (int32_t c = column + oldColumns; c <= newRight; ++c) {
      if (c >= numColumns()) {
        insertColumns(numColumns(), newRight - c + 1);
        break;
      }
      if (!columnClearAcross(c, row, newBottom)) insertColumns(c, 1);
    }
  } else {
    for (int32_t c = column; c <= newRight; ++c) {
      if (c >= numColumns()) {
        insertColumns(numColumns(), newRight - c + 1);
        break;
      }
      if (c > column && !isCellClear(cellAt(row, c))) insertColumns(c, 1);
    }
    for (int32_t r = row; r <= newBottom; ++r) {
      if (r >= numRows()) {
        appendRows(r, newBottom - r + 1);
        break;
      }
      if (r > row && !(newRight < numColumns() && rowClearAcross(r, column, newRight)))
        insertRows(r, 1);
    }
  }
  uint32_t copyOptions = 0x1040;
  if (options & 0x40000) copyOptions |= 0x1000000;
  if (options & 0x20000) copyOptions |= 0x2200;
  if (options & 0x80000) copyOptions |= 0x2000000;
  copyFrom(source.get(), copyOptions, {0, 0, N - 1, M - 1}, {row, column, newBottom, newRight});
  KvTableCellData* anchor = cellAt(row, column);
  if (!anchor) return;
  anchor->linkKind = kDataLinkKind;
  anchor->linkedRowCount = N;
  anchor->linkedColumnCount = M;
  for (int32_t r = row; r <= newBottom; ++r)
    for (int32_t c = column; c <= newRight; ++c)
      if (KvTableCellData* cell = cellAt(r, c)) cell->state = kLinkedAndLocked;
}

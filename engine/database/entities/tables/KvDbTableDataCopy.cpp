// Copying ranges of cells between table data objects under option bits that say which parts of a
// cell travel: templates, data links and whole-table copies all go through here.
#include <algorithm>

#include "KvDbDatabase.h"
#include "KvDbField.h"
#include "KvDbTableContent.h"
#include "KvError.h"

namespace {

using namespace KvTableCopyOptions;

constexpr uint32_t kLinked = 0x4;
constexpr uint32_t kChangedSinceLinked = 0x8;
constexpr uint32_t kFormatChangedSinceLinked = 0x40;

int32_t rowCountOf(const KvCellRange& r) { return r.bottomRow - r.topRow + 1; }
int32_t columnCountOf(const KvCellRange& r) { return r.rightColumn - r.leftColumn + 1; }

bool insideGrid(const KvDbLinkedTableDataImpl& d, const KvCellRange& r) {
  return r.topRow >= 0 && r.leftColumn >= 0 && r.topRow <= r.bottomRow &&
         r.leftColumn <= r.rightColumn && r.bottomRow < d.rows.length() &&
         r.rightColumn < d.numColumns();
}

// A copy of the source field with its children, owned by the target table data, in the source
// field's database; null when it cannot be made.
KvDbObjectId copyOfField(const KvDbObjectId& id, const KvDbObjectId& owner) {
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, KvDb::openForReading) != eOk) return {};
  const KvSmartPtr<KvDbField> source = KvDbField::query(object.get());
  KvDbDatabase* database = source ? source->owningDatabase() : nullptr;
  if (!database) return {};
  const KvRxObjectPtr copied = source->duplicate();
  const KvSmartPtr<KvDbField> copy = KvDbField::query(copied.get());
  if (!copy) return {};
  database->addObject(copy.get(), owner);
  KvDbField::cloneChildrenInto(source.get(), copy.get());
  return copy->id();
}

void copyContents(const KvTableCellData& from, KvTableCellData& to, uint32_t options,
                  const KvDbObjectId& owner) {
  to.contents.resize(from.contents.length());
  for (int32_t k = 0; k < from.contents.length(); ++k) {
    const KvCellContentData& source = from.contents[k];
    KvCellContentData& target = to.contents.writableAt(k);
    if (source.kind == KvCellContentData::kBlock) {
      if (!(options & kBlockFormatOnly)) target = source;
    } else if (source.kind == KvCellContentData::kField) {
      if (!source.objectId.isNull() && !(options & kSameFieldId)) {
        target = source;
        target.objectId = copyOfField(source.objectId, owner);
      } else if (!(options & kFieldFormatOnly)) {
        target = source;
      }
    } else if (source.kind == KvCellContentData::kValue && !(options & kSkipValues)) {
      target.value = source.value;
    }
    if (!(options & kSkipContentFormat)) target.format = source.format;
  }
}

}  // namespace

void KvDbLinkedTableDataImpl::copyFrom(const KvDbLinkedTableDataImpl& source, uint32_t options,
                                       const KvCellRange& from, const KvCellRange& target,
                                       KvCellRange* output, KvDbFormattedTableData* owner,
                                       KvDbLinkedTableData* self) {
  if (!insideGrid(source, from)) throw KvError(eInvalidInput);
  if (target.topRow < 0 || target.leftColumn < 0) throw KvError(eInvalidInput);
  const int32_t n = rowCountOf(from);
  const int32_t m = columnCountOf(from);
  if (rows.isEmpty() && !(options & kMakeRoom)) return;
  KvCellRange placed = target;
  const bool fits = rowCountOf(target) == n && columnCountOf(target) == m &&
                    rows.length() >= target.topRow + n && numColumns() >= target.leftColumn + m;
  if (!fits) {
    if (!(options & kMakeRoom)) return;
    if (owner) {
      // The owner grows the target range by rows and columns that take the formats of its last
      // row and column; a larger target stays as it is.
      if (!insideGrid(*this, target)) throw KvError(eInvalidInput);
      if (n > rowCountOf(target))
        owner->insertRowsCopyingFormat(target.bottomRow + 1, target.bottomRow,
                                       n - rowCountOf(target));
      if (m > columnCountOf(target))
        owner->insertColumnsCopyingFormat(target.rightColumn + 1, target.rightColumn,
                                          m - columnCountOf(target));
    } else {
      // Without an owner the grid only grows: cells beyond the copy keep what they hold.
      resize(std::max(rows.length(), target.topRow + n),
             std::max(numColumns(), target.leftColumn + m));
    }
  }
  placed.bottomRow = target.topRow + n - 1;
  placed.rightColumn = target.leftColumn + m - 1;
  if (!insideGrid(*this, placed)) throw KvError(eInvalidInput);
  if (output) *output = target;

  const KvDbObjectId ownerId = self ? self->id() : KvDbObjectId();
  for (int32_t r = from.topRow, t = target.topRow; r <= from.bottomRow; ++r, ++t) {
    for (int32_t c = from.leftColumn, u = target.leftColumn; c <= from.rightColumn; ++c, ++u) {
      if (options & (kSkipTitleAndHeader | kSkipData)) {
        const KvString name = source.cellStyleNameAt(r, c);
        if ((options & kSkipTitleAndHeader) && (name == u"_TITLE" || name == u"_HEADER")) continue;
        if ((options & kSkipData) && name == u"_DATA") continue;
      }
      const KvTableCellData& from_ = source.rows[r].cells[c];
      KvTableCellData& to = rows.writableAt(t).cells.writableAt(u);
      if (!(options & kSkipContents) &&
          (!(to.state & kChangedSinceLinked) || (options & kOverwriteChangedContent))) {
        KvArray<KvDbObjectId> replaced;
        for (const KvCellContentData& content : to.contents)
          if (content.kind == KvCellContentData::kField) replaced.pushBack(content.objectId);
        copyContents(from_, to, options, ownerId);
        if (self)
          for (const KvDbObjectId& previous : replaced) {
            bool kept = false;
            for (const KvCellContentData& content : to.contents)
              kept |= content.objectId == previous;
            if (!kept) self->releaseOwnedField(previous, {});
          }
      }
      to.state &= ~kChangedSinceLinked;
      if (!(options & kSkipLinks) && (from_.state & kLinked)) {
        to.state |= kLinked;
        to.linkKind = from_.linkKind;
        to.dataLinkId = from_.dataLinkId;
        to.linkedRowCount = from_.linkedRowCount;
        to.linkedColumnCount = from_.linkedColumnCount;
        to.linkFlags = from_.linkFlags;
      }
      if (!(options & kSkipCellStyle)) to.cellStyleId = from_.cellStyleId;
      if (!(options & kSkipCellFormat) &&
          (!(to.state & kFormatChangedSinceLinked) || (options & kOverwriteChangedFormat))) {
        to.format = from_.format;
        to.state &= ~kFormatChangedSinceLinked;
      }
      if (!(options & kSkipCellState)) to.state = from_.state;
    }
    KvTableRowData& row = rows.writableAt(t);
    row.cellStyleId = source.rows[r].cellStyleId;
    row.format = source.rows[r].format;
    if (options & kCopyRowHeights) row.height = source.rows[r].height;
  }
  if (options & kCopyColumnWidths)
    for (int32_t c = from.leftColumn, u = target.leftColumn;
         c <= from.rightColumn && c < source.columns.length() && u < columns.length(); ++c, ++u)
      columns.writableAt(u).width = source.columns[c].width;
  if (options & kSkipMerges) return;
  for (int32_t r = from.topRow; r <= from.bottomRow; ++r)
    for (int32_t c = from.leftColumn; c <= from.rightColumn; ++c) {
      const KvCellRange merged = source.fetchMergedRange(r, c);
      if (merged.topRow != r || merged.leftColumn != c) continue;
      mergedRanges.pushBack({merged.topRow + target.topRow - from.topRow,
                             merged.leftColumn + target.leftColumn - from.leftColumn,
                             merged.bottomRow + target.topRow - from.topRow,
                             merged.rightColumn + target.leftColumn - from.leftColumn});
    }
}

void KvDbLinkedTableData::copyFrom(const KvDbLinkedTableData* source, uint32_t options,
                                   const KvCellRange& from, const KvCellRange& target,
                                   KvCellRange* output) {
  requireOpenForWrite();
  if (!source) throw KvError(eInvalidInput);
  if (source != this) source->requireOpenForRead();
  // Copying a table onto itself reads from a snapshot, so cells written early are not read
  // again as sources.
  if (source == this) {
    const KvDbLinkedTableDataImpl* d = tableDataImpl();
    KvDbLinkedTableDataImpl snapshot;
    snapshot.tableStyleId = d->tableStyleId;
    snapshot.rows = d->rows;
    snapshot.columns = d->columns;
    snapshot.mergedRanges = d->mergedRanges;
    tableDataImpl()->copyFrom(snapshot, options, from, target, output, nullptr, this);
    return;
  }
  tableDataImpl()->copyFrom(*source->tableDataImpl(), options, from, target, output, nullptr,
                            this);
}

void KvDbLinkedTableData::copyAllFrom(const KvDbLinkedTableData* source, uint32_t options) {
  requireOpenForWrite();
  if (!source) throw KvError(eInvalidInput);
  source->requireOpenForRead();
  const KvDbLinkedTableDataImpl* s = source->tableDataImpl();
  KvDbLinkedTableDataImpl* d = tableDataImpl();
  if (s == d) return;
  d->tableFormat = s->tableFormat;
  d->tableStyleId = s->tableStyleId;
  if (s->rows.isEmpty() || s->numColumns() == 0) return;
  const KvCellRange whole{0, 0, s->rows.length() - 1, s->numColumns() - 1};
  d->copyFrom(*s, options, whole, whole, nullptr, nullptr, this);
}

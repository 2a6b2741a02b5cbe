// What the table's layout, breaking and drawing share: sums of sizes, the label rows a broken
// table repeats, merge blocks that must not be cut, the frame of the generated block, and the
// listing and clearing of overrides across both cell models.
#include <algorithm>
#include <cmath>

#include "KvDbIdMapping.h"
#include "KvDbSubentPath.h"
#include "KvDbTable.h"
#include "KvDbTableContent.h"
#include "KvDbTableImpl.h"
#include "KvDbTableStyleImpl.h"
#include "KvError.h"

namespace {

constexpr double kTolerance = 1e-10;

bool isTitleOrHeader(const KvDbTable* owner, int32_t row) {
  const int32_t kind = owner->rowKind(row);
  return kind == 2 || kind == 4;
}

}  // namespace

// --- sizes and label rows ------------------------------------------------------------------------

double KvDbTableImpl::sumRowHeights(int32_t first, int32_t last) const {
  const KvDbLinkedTableDataImpl* d = contentData();
  double sum = 0.0;
  for (int32_t r = std::max(first, 0); r <= last && r < d->rows.length(); ++r)
    sum += d->rows[r].height;
  return sum;
}

double KvDbTableImpl::sumColumnWidths(int32_t first, int32_t last) const {
  const KvDbLinkedTableDataImpl* d = contentData();
  double sum = 0.0;
  for (int32_t c = std::max(first, 0); c <= last && c < d->columns.length(); ++c)
    sum += d->columns[c].width;
  return sum;
}

bool KvDbTableImpl::isLabelRow(const KvDbTable* owner, int32_t row) const {
  if (!isTitleOrHeader(owner, row)) return false;
  const KvDbLinkedTableDataImpl* d = contentData();
  for (int32_t c = 0; c < d->numColumns(); ++c) {
    const KvCellRange merge = d->fetchMergedRange(row, c);
    if (merge.topRow < 0 || merge.bottomRow == merge.topRow) continue;
    for (int32_t r = merge.topRow; r <= merge.bottomRow; ++r)
      if (!isTitleOrHeader(owner, r)) return false;
  }
  return true;
}

void KvDbTableImpl::countLabelRows(const KvDbTable* owner, int32_t& top, int32_t& bottom) const {
  top = bottom = 0;
  const int32_t rows = contentData()->rows.length();
  if (breakData.breakOptions & 0x2)
    while (top < rows && isLabelRow(owner, top))
      ++top;
  if (breakData.breakOptions & 0x4)
    while (bottom < rows && isLabelRow(owner, rows - 1 - bottom))
      ++bottom;
}

void KvDbTableImpl::labelRowHeights(const KvDbTable* owner, double& top, double& bottom) const {
  int32_t topRows = 0, bottomRows = 0;
  countLabelRows(owner, topRows, bottomRows);
  const int32_t rows = contentData()->rows.length();
  top = sumRowHeights(0, topRows - 1);
  bottom = sumRowHeights(rows - bottomRows, rows - 1);
}

int32_t KvDbTableImpl::lastRowOfMergeBlock(int32_t row) const {
  const KvDbLinkedTableDataImpl* d = contentData();
  // Each row is looked at once: the block only grows downwards, within the grid.
  int32_t last = row;
  for (int32_t r = row; r <= last && r < d->rows.length(); ++r)
    for (int32_t c = 0; c < d->numColumns(); ++c) {
      const KvCellRange merge = d->fetchMergedRange(r, c);
      if (merge.topRow == r && merge.leftColumn == c) last = std::max(last, merge.bottomRow);
    }
  return std::min(last, std::max(row, d->rows.length() - 1));
}

// --- the block's frame ---------------------------------------------------------------------------

KvGeMatrix3d KvDbTableImpl::blockTransform(const KvDbTable* owner, int32_t flow) const {
  const KvGeVector3d normal = owner->fetchNormal();
  KvGeMatrix3d toPlane;
  toPlane.makeWcsToOcs(normal);
  KvGeVector3d v = KvGeMatrix3d::transformVector(toPlane, owner->fetchDirection());
  const KvGeVector3d z = KvGeVector3d::kZAxis;
  const KvGeVector3d x = KvGeVector3d::kXAxis;
  KvGeVector3d u = flow == 1 ? z.cross(v) : v.cross(z);
  if (v.length() > kTolerance) v = v * (1.0 / v.length());
  if (u.length() > kTolerance) u = u * (1.0 / u.length());
  const KvGeVector3d w = v.cross(u);
  // The angle from a to b about w, in [0, 2 pi).
  auto angleAbout = [&](const KvGeVector3d& a, const KvGeVector3d& b) {
    double angle = std::atan2(a.cross(b).dotProduct(w), a.dotProduct(b));
    if (angle < 0.0) angle += 2.0 * 3.141592653589793;
    return angle;
  };
  const double angle = flow == 1 ? angleAbout(x, v) : angleAbout(v, x);
  KvGeMatrix3d toWorld, rotation, move;
  toWorld.makeOcsToWcs(normal);
  rotation.makeRotation(angle, z);
  move.makeTranslation(owner->fetchPosition() - KvGePoint3d::kOrigin);
  return move * toWorld * rotation;
}

// --- table operations ----------------------------------------------------------------------------

double KvDbTable::fetchCellMargin(int32_t row, int32_t column, int32_t kind) const {
  requireOpenForRead();
  return tableContent()->fetchMargin(row, column, kind);
}

bool KvDbTable::listCellOverrides(int32_t row, int32_t column, KvArray<int32_t>& ids) const {
  requireOpenForRead();
  const KvSmartPtr<KvDbTableContent> content = tableContent();
  // The cell's own format and its first content's: alignment and background live in the one,
  // the text's properties in the other.
  const uint32_t cell =
      content->fetchCellOverrides(row, column, -1) | content->fetchCellOverrides(row, column, 0);
  const struct {
    uint32_t bit;
    int32_t id;
  } cellProperties[] = {{0x10, 130}, {0x200, 132}, {0x20, 133}, {0x40, 134}, {0x80, 135}};
  for (const auto& p : cellProperties)
    if (cell & p.bit) ids.pushBack(p.id);
  // Edges top, right, bottom, left: offsets 0 to 3 of the edge properties.
  const int32_t edgeKinds[4] = {1, 32, 4, 8};
  for (int32_t e = 0; e < 4; ++e) {
    const uint32_t grid = content->fetchGridOverrides(row, column, edgeKinds[e]);
    if (grid & 0x8) ids.pushBack(136 + e);
    if (grid & 0x2) ids.pushBack(140 + e);
    if (grid & 0x10) ids.pushBack(144 + e);
  }
  return !ids.isEmpty();
}

void KvDbTable::clearOverrides(int32_t kind) {
  requireOpenForChange();
  KvDbTableImpl* impl = tableImpl();
  const KvSmartPtr<KvDbTableContent> content = tableContent();
  const int32_t rows = content->numRows();
  const int32_t columns = content->numColumns();
  if (kind == 0 || kind == 1) {
    impl->tableOverrides.clear();
    impl->tableOverrideFlags = impl->gridColorOverrideFlags = impl->gridLineweightOverrideFlags =
        impl->gridVisibilityOverrideFlags = 0;
    content->clearOverrides(-1, -1);
    for (int32_t r = 0; r < rows; ++r)
      content->clearOverrides(r, -1);
    return;
  }
  if (kind != 2) return;
  for (int32_t r = 0; r < impl->cells.length(); ++r)
    for (int32_t c = 0; c < impl->cells[r].length(); ++c) {
      KvTableEntityCell& cell = impl->cells.writableAt(r).writableAt(c);
      cell.overrides.clear();
      cell.edgeFlags = 0;
      cell.sharedEdgeFlags = 0;
      cell.overrideFlags = 0;
    }
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c)
      content->clearOverrides(r, c);
    content->clearOverrides(r, -1);
  }
}

KvSmartPtr<KvDbObject> KvDbTable::copyDeep(KvDbObject* owner, KvDbIdMapping& map, bool primary) {
  KvSmartPtr<KvDbObject> copy = KvDbBlockReference::copyDeep(owner, map, primary);
  const KvSmartPtr<KvDbTable> table = copy ? KvDbTable::query(copy.get()) : KvSmartPtr<KvDbTable>();
  if (!table) return copy;
  KvDbCloneIdPair pair;
  pair.key = table->blockRecordId();
  const bool blockCopied = !pair.key.isNull() && map.lookup(pair) && pair.cloned;
  KvDbTableImpl* impl = table->tableImpl();
  if (blockCopied)
    impl->stateFlags |= 0x04;
  else
    impl->stateFlags &= uint8_t(~0x04);
  return copy;
}

KvSmartPtr<KvDbObject> KvDbTable::copyForOtherDatabase(KvDbObject* owner, KvDbIdMapping& map,
                                                        bool primary) {
  KvSmartPtr<KvDbObject> copy = KvDbBlockReference::copyForOtherDatabase(owner, map, primary);
  if (!copy || map.cloneContext() != KvDbCloneContext::kCopyObjectsToOtherDatabase) return copy;
  if (const KvSmartPtr<KvDbTable> table = KvDbTable::query(copy.get()))
    table->tableImpl()->putBlockRecordId(KvDbObjectId());
  return copy;
}

KvResult KvDbTable::databaseDefaultsHook(KvDbDatabase* database, bool subEntities) {
  const KvResult result = KvDbBlockReference::databaseDefaultsHook(database, subEntities);
  KvDbTableImpl* impl = tableImpl();
  if (impl->contentData()->tableStyleId.isNull()) impl->useCurrentTableStyle(this);
  return result;
}

KvResult KvDbTable::eraseHook(bool erasing) {
  if (erasing) tableImpl()->stateFlags &= uint8_t(~0x08);
  return KvDbBlockReference::eraseHook(erasing);
}

void KvDbTable::highlightDefault(const KvDbFullSubentPath* path, bool highlight) const {
  KvDbTableImpl* impl = tableImpl();
  const bool changed = ((impl->stateFlags & 0x08) != 0) != highlight;
  if (highlight)
    impl->stateFlags |= 0x08;
  else
    impl->stateFlags &= uint8_t(~0x08);
  KvDbBlockReference::highlightDefault(path, highlight);
  // A highlighted table draws its selection rings: it is drawn again, its data unchanged. Asked
  // after the base, whose switch of a write-open table to read and back would otherwise run the
  // close hook with the mark set and regenerate the block for nothing.
  if (changed) recordGraphicsModified(true);
}

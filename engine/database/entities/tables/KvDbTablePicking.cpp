// What a table answers about its geometry: drawing through its generated block, the corners and
// attachment points of cells, transformation folded into its placement and sizes, and the hit
// tests that find the cell, row, column, grid line or content under a pick ray.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbHostAppServices.h"
#include "KvDbSubentPath.h"
#include "KvDbSymbolTable.h"
#include "KvDbTable.h"
#include "KvDbTableContent.h"
#include "KvDbTableImpl.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvError.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiTextStyle.h"
#include "KvTableFormat.h"
#include "KvTableFormula.h"

namespace {

constexpr double kTolerance = 1e-10;

KvGeVector3d unit(const KvGeVector3d& v) {
  const double l = v.length();
  return l > kTolerance ? v * (1.0 / l) : v;
}

// The table's own frame in world coordinates: x along the direction, y along the rows, z the
// normal.
void tableAxes(const KvDbTable* table, KvGeVector3d& X, KvGeVector3d& Y, KvGeVector3d& N) {
  N = unit(table->fetchNormal());
  X = unit(table->fetchDirection());
  Y = unit(table->fetchFlowDirection() == 0 ? X.cross(N) : N.cross(X));
}

// World point to table coordinates.
KvGePoint3d toTable(const KvDbTable* table, const KvGePoint3d& p) {
  KvGeVector3d X, Y, N;
  tableAxes(table, X, Y, N);
  const KvGeVector3d d = p - table->fetchPosition();
  return {d.dotProduct(X), d.dotProduct(Y), d.dotProduct(N)};
}

// Where the ray meets the table's plane; false when it runs parallel to it.
bool rayOnPlane(const KvDbTable* table, const KvGePoint3d& pick, const KvGeVector3d& view,
                KvGePoint3d& hit) {
  const KvGeVector3d N = unit(table->fetchNormal());
  const double along = view.dotProduct(N);
  if (std::abs(along) <= 1e-10 * std::max(view.length(), 1.0)) return false;
  const double t = (table->fetchPosition() - pick).dotProduct(N) / along;
  hit = pick + view * t;
  return true;
}

void appendTablePath(const KvDbTable* table, KvArray<KvDbFullSubentPath>* paths) {
  if (!paths) return;
  KvDbFullSubentPath path;
  path.objectIds.pushBack(table->id());
  paths->pushBack(path);
}

}  // namespace

// --- drawing -----------------------------------------------------------------------------------

namespace {

// The on-screen aid of a highlighted table: bands of row numbers and column letters, the
// selected cells' parts of them, rings around linked ranges and the sub-selection. It is drawn
// over the block and never stored.
class EditOverlay {
 public:
  EditOverlay(const KvDbTable* table, KvDbTableImpl* impl, KvGiWorldDraw* draw)
      : table_(table),
        impl_(impl),
        draw_(draw),
        geometry_(draw->worldGeometry()),
        traits_(draw->traits()) {}

  void draw() {
    const KvCmEntityColor remembered = traits_.getTrueColor();
    traits_.assignFillType(1);
    KvDbDatabase* database = table_->owningDatabase();
    if (!database) return;
    const KvDbHostAppServices* host = database->hostServices();
    band_ =
        KvCmEntityColor(uint32_t(host ? host->fetchTableIndicatorColor() : int32_t(0xC2ADADADu)));
    flowUp_ = table_->fetchFlowDirection() == 1;
    d_ = flowUp_ ? 1.0 : -1.0;
    impl_->updateTextHeightCache(table_);
    bh_ = impl_->maxTextHeight + impl_->pickMargin;
    bw_ = 2.5 * impl_->maxTextHeight + impl_->pickMargin;
    M_ = impl_->blockTransform(table_, table_->fetchFlowDirection());
    X_ = KvGeMatrix3d::transformVector(M_, KvGeVector3d::kXAxis);
    N_ = KvGeMatrix3d::transformVector(M_, KvGeVector3d::kZAxis);
    textStyle(database);
    showSelection_ = !host || host->fetchTableSelectIndicator();
    if (!host || host->fetchTableIndicator()) labelFrames();
    if (!host || host->fetchTableLinkIndicator()) linkedRanges();
    if (showSelection_) selectionRing();
    traits_.assignTrueColor(remembered);
  }

 private:
  void textStyle(KvDbDatabase* database) {
    const KvDbObjectPtr tableObject = database->textStyleTableId().openOrThrow();
    const auto styles = KvDbSymbolTable::cast(tableObject.get());
    const KvSmartPtr<KvDbSymbolTableIterator> it = styles->newIterator();
    // Without font services the labels keep the default style: they are an on-screen aid.
    try {
      if (!it->done()) kvdbFillGiTextStyle(it->recordId(), style_);
    } catch (const KvError&) {
    }
    style_.assignTextHeight(impl_->maxTextHeight);
  }

  double textWidth(const KvString& text) {
    KvGiContext* context = draw_->drawContext();
    if (!context) return 0.0;
    KvGePoint3d low, high;
    context->textBox(style_, text.c_str(), text.length(), 0, low, high, nullptr);
    return high.x - low.x;
  }

  KvGePoint3d world(double x, double y) const {
    KvGePoint3d p(x, y, 0.0);
    p.applyMatrix(M_);
    return p + shift_;
  }

  void rectangle(double x0, double y0, double x1, double y1, bool outline) {
    const KvGePoint3d p[4] = {world(x0, y0), world(x1, y0), world(x1, y1), world(x0, y1)};
    geometry_.emitPolygon(4, p);
    if (outline) {
      traits_.assignTrueColor(table_->fetchEntityColor());
      geometry_.emitPolyline(4, p, nullptr, -1);
    }
  }

  void segment(double x0, double y0, double x1, double y1) {
    const KvGePoint3d p[2] = {world(x0, y0), world(x1, y1)};
    geometry_.emitPolyline(2, p, nullptr, -1);
  }

  void text(const KvString& s, double x, double y) {
    geometry_.emitText(world(x, y), N_, X_, s.c_str(), s.length(), true, &style_);
  }

  // The rows of one frame: label rows repeated above and below the fragment's own.
  void labelFrame(const std::vector<int32_t>& rows) {
    double height = 0.0;
    for (int32_t r : rows)
      height += table_->fetchRowHeight(r);
    const double width = table_->fetchWidth();
    traits_.assignTrueColor(band_);
    rectangle(-bw_, -bh_ * d_, 0.0, (height)*d_, true);
    traits_.assignTrueColor(band_);
    rectangle(0.0, 0.0, width, -bh_ * d_, true);
    int32_t top = -1, bottom = -1, left = -1, right = -1;
    if ((impl_->stateFlags & 0x01) && showSelection_ &&
        table_->fetchSubSelection(top, bottom, left, right) == eOk) {
      traits_.assignTrueColor(KvCmEntityColor(0xC2FFD58Du));
      double y = 0.0;
      for (int32_t r : rows) {
        const double h = table_->fetchRowHeight(r);
        if (r >= top && r <= bottom) rectangle(-bw_, y * d_, 0.0, (y + h) * d_, false);
        y += h;
      }
      const double x0 = impl_->sumColumnWidths(0, left - 1);
      const double x1 = impl_->sumColumnWidths(0, right);
      rectangle(x0, 0.0, x1, -bh_ * d_, false);
    }
    traits_.assignTrueColor(KvCmEntityColor(0xC2060606u));
    const double th = impl_->maxTextHeight;
    double x = 0.0;
    for (int32_t c = 0; c < table_->fetchColumnCount(); ++c) {
      const double w = table_->fetchColumnWidth(c);
      // Named as formulas name columns: bijective base 26, no column runs out of letters.
      const KvString label = kvdbCellColumnName(c);
      text(label, x + (w - textWidth(label)) / 2, flowUp_ ? -(th + bh_) / 2 : (bh_ - th) / 2);
      segment(x + w, 0.0, x + w, -bh_ * d_);
      x += w;
    }
    double y = 0.0;
    for (int32_t r : rows) {
      const double h = table_->fetchRowHeight(r);
      const KvString label(std::to_string(r + 1).c_str());
      const double rowTop = y * d_;
      text(label, -(textWidth(label) + bw_) / 2,
           flowUp_ ? rowTop + (h - th) / 2 : rowTop - (h + th) / 2);
      segment(0.0, rowTop, -bw_, rowTop);
      y += h;
    }
  }

  void labelFrames() {
    const KvTableBreakData& b = impl_->breakData;
    const int32_t R = table_->fetchRowCount();
    if (b.breakOptions & 0x1) impl_->computeFragments(table_);
    if (!(b.breakOptions & 0x1) || b.rowRanges.length() < 2) {
      std::vector<int32_t> rows;
      for (int32_t r = 0; r < R; ++r)
        rows.push_back(r);
      shift_ = KvGeVector3d();
      labelFrame(rows);
      return;
    }
    int32_t T = 0, B = 0;
    impl_->countLabelRows(table_, T, B);
    for (int32_t i = 0; i < b.rowRanges.length(); ++i) {
      std::vector<int32_t> rows;
      if (i > 0)
        for (int32_t r = 0; r < T; ++r)
          rows.push_back(r);
      for (int32_t r = b.rowRanges[i].firstRow; r <= b.rowRanges[i].lastRow; ++r)
        rows.push_back(r);
      // The repeated bottom rows are numbered too: the band runs beside them, and a band part
      // without a number or separator would read as one tall row.
      if (i < b.rowRanges.length() - 1)
        for (int32_t r = R - B; r < R; ++r)
          rows.push_back(r);
      shift_ = b.rowRanges[i].offset;
      labelFrame(rows);
    }
    shift_ = KvGeVector3d();
  }

  // A ring a sixteenth of the largest text height either side of the range's outline.
  // An L-shaped mark of size s at a corner of a linked range, turned for the corner (0 top
  // left, 1 top right, 2 bottom right, 3 bottom left).
  void cornerMarker(double x, double y, int32_t kind, double size) {
    const double x0 = x - size / 2, y0 = y + size / 2;
    const double shape[6][2] = {{x0, y0},
                                {x0 + 2.5 * size, y0},
                                {x0 + 2.5 * size, y0 - size},
                                {x0 + size, y0 - size},
                                {x0 + size, y0 - 2.5 * size},
                                {x0, y0 - 2.5 * size}};
    const double turns[4] = {0.0, -1.5707963267948966, 3.141592653589793, 1.5707963267948966};
    const double cs = std::cos(turns[kind & 3]), sn = std::sin(turns[kind & 3]);
    KvGePoint3d points[6];
    for (int32_t i = 0; i < 6; ++i) {
      const double dx = shape[i][0] - x, dy = shape[i][1] - y;
      points[i] = world(x + dx * cs - dy * sn, y + dx * sn + dy * cs);
    }
    const int32_t faces[7] = {6, 0, 1, 2, 3, 4, 5};
    geometry_.emitShell(6, points, 7, faces, nullptr, nullptr, nullptr);
  }

  // labelFragment names the fragment whose copy of repeated label rows the ring goes round; -1
  // takes the fragment the rows belong to.
  void ring(const KvCellRange& range, const KvCmEntityColor& color, bool markers = false,
            int32_t labelFragment = -1) {
    KvGePoint3d a[4], b[4];
    int32_t f = impl_->cellCornersInBlock(table_, range.topRow, range.leftColumn, a);
    const int32_t last = impl_->cellCornersInBlock(table_, range.bottomRow, range.rightColumn, b);
    const KvArray<KvTableBreakRowRange>& ranges = impl_->breakData.rowRanges;
    if (labelFragment >= 0 && labelFragment < ranges.length() && labelFragment != f) {
      // Bottom label rows sit under the fragment's own rows, lower or higher than in the last
      // fragment they belong to; top label rows start every fragment alike.
      int32_t T = 0, B = 0;
      impl_->countLabelRows(table_, T, B);
      const int32_t firstBottom = table_->fetchRowCount() - B;
      if (B > 0 && range.topRow >= firstBottom && f == last && f > 0) {
        double Ht = 0.0, Hb = 0.0;
        impl_->labelRowHeights(table_, Ht, Hb);
        const KvTableBreakRowRange& own = ranges[labelFragment];
        const double there = (labelFragment > 0 ? Ht : 0.0) +
                             impl_->sumRowHeights(own.firstRow, own.lastRow) +
                             impl_->sumRowHeights(firstBottom, range.topRow - 1);
        const double here = Ht + impl_->sumRowHeights(ranges[f].firstRow, range.topRow - 1);
        const double dy = (there - here) * d_;
        for (KvGePoint3d* corners : {a, b})
          for (int32_t i = 0; i < 4; ++i) corners[i].y += dy;
      }
      f = labelFragment;
    }
    shift_ = f > 0 && f < ranges.length() ? ranges[f].offset : KvGeVector3d();
    const double g = impl_->textHeightQuarter / 4;
    const double x0 = a[0].x, x1 = b[3].x, y0 = a[0].y, y1 = b[3].y;
    const double sy = y1 < y0 ? 1.0 : -1.0;
    const KvGePoint3d points[8] = {world(x0 - g, y0 + sy * g), world(x1 + g, y0 + sy * g),
                                   world(x1 + g, y1 - sy * g), world(x0 - g, y1 - sy * g),
                                   world(x0 + g, y0 - sy * g), world(x1 - g, y0 - sy * g),
                                   world(x1 - g, y1 + sy * g), world(x0 + g, y1 + sy * g)};
    const int32_t faces[10] = {4, 0, 1, 2, 3, -4, 4, 5, 6, 7};
    traits_.assignTrueColor(color);
    geometry_.emitShell(8, points, 10, faces, nullptr, nullptr, nullptr);
    if (markers) {
      // The top is the first row's edge, whichever way the rows run.
      traits_.assignTrueColor(KvCmEntityColor(0xC200FF00u));
      const double s = impl_->textHeightQuarter;
      const double top = flowUp_ ? y1 : y0, bottom = flowUp_ ? y0 : y1;
      cornerMarker(x0, top, 0, s);
      cornerMarker(x1, top, 1, s);
      cornerMarker(x1, bottom, 2, s);
      cornerMarker(x0, bottom, 3, s);
    }
    shift_ = KvGeVector3d();
  }

  void selectionRing() {
    int32_t top = -1, bottom = -1, left = -1, right = -1;
    if (!(impl_->stateFlags & 0x01)) return;
    int32_t tag = 0;
    if (table_->fetchSubSelection(top, bottom, left, right, &tag) != eOk) return;
    // A range wholly within repeated label rows is ringed in the fragment it was picked in.
    int32_t labelFragment = -1;
    const KvTableBreakData& b = impl_->breakData;
    if ((b.breakOptions & 0x1) && (b.breakOptions & 0x6)) {
      impl_->computeFragments(table_);
      int32_t T = 0, B = 0;
      impl_->countLabelRows(table_, T, B);
      const int32_t R = table_->fetchRowCount();
      if ((T > 0 && bottom < T) || (B > 0 && top >= R - B)) labelFragment = tag;
    }
    ring({top, left, bottom, right}, KvCmEntityColor(0xC2FFD58Du), false, labelFragment);
  }

  void linkedRanges() {
    const KvSmartPtr<KvDbTableContent> data = table_->tableContent();
    for (int32_t r = 0; r < table_->fetchRowCount(); ++r)
      for (int32_t c = 0; c < table_->fetchColumnCount(); ++c) {
        const KvTableCellData* cell = impl_->contentData()->cellAt(r, c);
        if (!cell || cell->dataLinkId.isNull() || cell->linkedRowCount <= 0 ||
            cell->linkedColumnCount <= 0)
          continue;
        const KvCellRange range{
            r, c, std::min(r + cell->linkedRowCount, table_->fetchRowCount()) - 1,
            std::min(c + cell->linkedColumnCount, table_->fetchColumnCount()) - 1};
        if (!(impl_->breakData.breakOptions & 0x1)) {
          ring(range, KvCmEntityColor(0xC5000000u), true);
          continue;
        }
        // A broken table shows the range part by part, in every fragment that holds some of it.
        impl_->computeFragments(table_);
        const KvArray<KvTableBreakRowRange>& fragments = impl_->breakData.rowRanges;
        for (int32_t i = 0; i < fragments.length(); ++i) {
          const int32_t top = std::max(range.topRow, fragments[i].firstRow);
          const int32_t bottom = std::min(range.bottomRow, fragments[i].lastRow);
          if (top <= bottom)
            ring({top, range.leftColumn, bottom, range.rightColumn}, KvCmEntityColor(0xC5000000u),
                 true);
        }
      }
  }

  const KvDbTable* table_;
  KvDbTableImpl* impl_;
  KvGiWorldDraw* draw_;
  KvGiWorldGeometry& geometry_;
  KvGiSubEntityTraits& traits_;
  KvGiTextStyle style_;
  KvCmEntityColor band_;
  bool flowUp_ = false, showSelection_ = true;
  double d_ = -1.0, bh_ = 0.0, bw_ = 0.0;
  KvGeMatrix3d M_;
  KvGeVector3d X_, N_, shift_;
};

}  // namespace

bool KvDbTable::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  requireOpenForRead();
  if (hasId()) {
    const bool done = KvDbBlockReference::onDrawWorld(worldDraw);
    if ((tableImpl()->stateFlags & 0x08) && worldDraw->regenKind() < 5)
      EditOverlay(this, tableImpl(), worldDraw).draw();
    return done;
  }
  KvDbTableImpl* impl = tableImpl();
  if (!impl->residentBlock) {
    // A table being made or dragged lays itself out for the drawing; dragging skips measuring.
    if (worldDraw->whileDragging()) impl->stateFlags |= 0x10;
    try {
      const_cast<KvDbTable*>(this)->recomputeTableBlock(true);
    } catch (const KvError&) {
      impl->residentBlock = KvSmartPtr<KvDbObject>();
    }
    impl->stateFlags &= uint8_t(~0x10);
    if (!impl->residentBlock) return true;
  }
  const auto block = KvDbBlockTableRecord::query(impl->residentBlock.get());
  if (!block) return true;
  const KvGeMatrix3d m = insertTransform();
  const bool push = !m.isEqualTo(KvGeMatrix3d::kIdentity);
  if (push) worldDraw->worldGeometry().pushTransformMatrix(m);
  worldDraw->worldGeometry().drawNested(block.get());
  if (push) worldDraw->worldGeometry().popTransform();
  return true;
}

int32_t KvDbTableImpl::cellCornersInBlock(const KvDbTable* table, int32_t row, int32_t column,
                                          KvGePoint3d corners[4]) {
  const bool up = table->fetchFlowDirection() == 1;
  const double d = up ? 1.0 : -1.0;
  int32_t fragment = 0;
  double y = 0.0;
  int32_t first = 0;
  if (breakData.breakOptions & 0x1) {
    computeFragments(table);
    const KvArray<KvTableBreakRowRange>& ranges = breakData.rowRanges;
    for (int32_t i = 0; i < ranges.length(); ++i)
      if (row >= ranges[i].firstRow && row <= ranges[i].lastRow) {
        fragment = i;
        first = ranges[i].firstRow;
        break;
      }
    if (fragment > 0) {
      double top = 0.0, bottom = 0.0;
      labelRowHeights(table, top, bottom);
      y += top;
    }
  }
  y += sumRowHeights(first, row - 1);
  const double x = sumColumnWidths(0, column - 1);
  int32_t rs = std::max(table->mergedRowSpan(row, column), 1);
  int32_t cs = std::max(table->mergedColumnSpan(row, column), 1);
  double h = sumRowHeights(row, row + rs - 1);
  double w = sumColumnWidths(column, column + cs - 1);
  if (std::abs(h) <= kTolerance) h = table->fetchRowHeight(row);
  if (std::abs(w) <= kTolerance) w = table->fetchColumnWidth(column);
  corners[0] = KvGePoint3d(x, d * y, 0.0);
  corners[1] = KvGePoint3d(x + w, d * y, 0.0);
  corners[2] = KvGePoint3d(x, d * (y + h), 0.0);
  corners[3] = KvGePoint3d(x + w, d * (y + h), 0.0);
  return fragment;
}

void KvDbTable::fetchCellCorners(int32_t row, int32_t column, bool outer,
                                 KvGePoint3d corners[4]) const {
  requireOpenForRead();
  if (row < 0 || column < 0 || row >= fetchRowCount() || column >= fetchColumnCount())
    throw KvError(eInvalidInput);
  KvDbTableImpl* impl = tableImpl();
  const int32_t fragment = impl->cellCornersInBlock(this, row, column, corners);
  if (!outer) {
    const double mx = fetchHorizontalCellMargin(), my = fetchVerticalCellMargin();
    const double d = fetchFlowDirection() == 1 ? 1.0 : -1.0;
    corners[0] = corners[0] + KvGeVector3d(mx, d * my, 0.0);
    corners[1] = corners[1] + KvGeVector3d(-mx, d * my, 0.0);
    corners[2] = corners[2] + KvGeVector3d(mx, -d * my, 0.0);
    corners[3] = corners[3] + KvGeVector3d(-mx, -d * my, 0.0);
  }
  // cellCornersInBlock answers only fragments of the list, so no index beyond it reaches here.
  const KvGeMatrix3d m = impl->blockTransform(this, fetchFlowDirection());
  const KvGeVector3d shift = fragment > 0 && fragment < impl->breakData.rowRanges.length()
                                 ? impl->breakData.rowRanges[fragment].offset
                                 : KvGeVector3d();
  for (int32_t i = 0; i < 4; ++i) {
    corners[i].applyMatrix(m);
    corners[i] = corners[i] + shift;
  }
}

KvGePoint3d KvDbTable::fetchCellAttachmentPoint(int32_t row, int32_t column) const {
  requireOpenForRead();
  if (row < 0 || column < 0 || row >= fetchRowCount() || column >= fetchColumnCount())
    throw KvError(eInvalidInput);
  KvDbTableImpl* impl = tableImpl();
  KvGePoint3d c[4];
  const int32_t fragment = impl->cellCornersInBlock(this, row, column, c);
  const int32_t a = std::clamp(fetchAlignment(row, column), 1, 9);
  const double mx = fetchHorizontalCellMargin(), my = fetchVerticalCellMargin();
  const double left = c[0].x, right = c[1].x, top = c[0].y, bottom = c[2].y;
  // Top is the first row's edge, below the cell when rows run upwards; the margin is taken
  // inwards there too, so the point never lies outside its cell.
  const double d = top > bottom ? 1.0 : -1.0;
  const int32_t h = (a - 1) % 3, v = (a - 1) / 3;
  const double x = h == 0 ? left + mx : h == 1 ? (left + right) / 2 : right - mx;
  const double y = v == 0 ? top - d * my : v == 1 ? (top + bottom) / 2 : bottom + d * my;
  KvGePoint3d p(x, y, 0.0);
  p.applyMatrix(impl->blockTransform(this, fetchFlowDirection()));
  if (fragment > 0 && fragment < impl->breakData.rowRanges.length())
    p = p + impl->breakData.rowRanges[fragment].offset;
  return p;
}

// --- transformation ----------------------------------------------------------------------------

KvResult KvDbTable::transformByMatrix(const KvGeMatrix3d& matrix) {
  if (!matrix.isUniformOrthogonal()) return eCannotScaleNonUniformly;
  requireOpenForChange();
  KvDbTableImpl* impl = tableImpl();
  const KvGeMatrix3d M = matrix * impl->blockTransform(this, 1);
  const KvGePoint3d origin(M.entry[0][3], M.entry[1][3], M.entry[2][3]);
  const KvGeVector3d xAxis(M.entry[0][0], M.entry[1][0], M.entry[2][0]);
  const KvGeVector3d zAxis(M.entry[0][2], M.entry[1][2], M.entry[2][2]);
  const double s = xAxis.length();
  putPosition(origin);
  putDirection(xAxis * (1.0 / s));
  putNormal(zAxis * (1.0 / s));
  if (M.determinant3x3() < 0.0) {
    if (M.entry[0][0] < 0.0) {
      putPosition(fetchPosition() + fetchDirection() * fetchWidth());
      putDirection(fetchDirection() * -1.0);
    } else if (M.entry[1][1] < 0.0) {
      const int32_t flow = fetchFlowDirection();
      const KvGeVector3d v = KvGeMatrix3d::transformVector(
          KvGeMatrix3d::wcsToOcsMatrix(fetchNormal()), fetchDirection());
      KvGeVector3d w;
      const double height = fetchHeight();
      if (flow == 0) {
        putFlowDirection(1);
        w = v.cross(KvGeVector3d::kZAxis);
      } else {
        putFlowDirection(0);
        w = KvGeVector3d::kZAxis.cross(v);
      }
      // putFlowDirection keeps the first row in place; the mirror wants the other edge there.
      putPosition(fetchPosition() - w * height);
    }
  }
  if (std::abs(s - 1.0) > kTolerance) {
    // Each level scales what it sets itself; the levels every cell falls back to (the table's
    // margins, each row's text height) take the scaled value they show, so that what cells
    // inherit grows with them and no cell gains an override it did not have.
    const KvSmartPtr<KvDbTableContent> data = tableContent();
    const KvDbLinkedTableDataImpl* d = impl->contentData();
    const int32_t R = fetchRowCount(), C = fetchColumnCount();
    const int32_t marginKinds[6] = {2, 1, 8, 4, 16, 32};
    const auto setHere = [](const KvTableFormat* f, uint32_t bit) {
      return f && ((f->cellOverrideMask | f->content.overrideMask) & bit) != 0;
    };
    const auto marginBit = [](int32_t kind) -> uint32_t {
      switch (kind) {
        case 1:
          return KvTableFormatBits::kTopMargin;
        case 2:
          return KvTableFormatBits::kLeftMargin;
        case 4:
          return KvTableFormatBits::kBottomMargin;
        case 8:
          return KvTableFormatBits::kRightMargin;
        case 16:
          return KvTableFormatBits::kHorizontalSpacing;
        default:
          return KvTableFormatBits::kVerticalSpacing;
      }
    };
    auto scaleMargins = [&](int32_t r, int32_t c, bool always) {
      const KvTableFormat* f = const_cast<KvDbLinkedTableDataImpl*>(d)->formatAt(r, c);
      for (int32_t kind : marginKinds)
        if (always || setHere(f, marginBit(kind)))
          data->putMargin(r, c, kind, data->fetchMargin(r, c, kind) * s);
    };
    auto scaleTextHeight = [&](int32_t r, int32_t c) {
      const double scaled = data->fetchTextHeight(r, c) * s;
      if (std::abs(scaled) > kTolerance) data->putTextHeight(r, c, scaled);
    };
    for (int32_t r = 0; r < R; ++r)
      for (int32_t c = 0; c < C; ++c) {
        const uint32_t state = data->fetchCellState(r, c);
        const bool locked = (state & 0x30) != 0;
        if (locked) data->putCellState(r, c, 0);
        scaleMargins(r, c, false);
        const KvTableCellData* cell = d->cellAt(r, c);
        if (fetchCellKind(r, c) == 2) {
          data->putBlockScale(r, c, data->fetchBlockScale(r, c) * s);
        } else if (cell) {
          // A cell with a cell style of its own does not fall back to its row.
          const bool own = setHere(&cell->format, KvTableFormatBits::kTextHeight) ||
                           (!cell->contents.isEmpty() &&
                            setHere(&cell->contents[0].format, KvTableFormatBits::kTextHeight));
          if (own || cell->cellStyleId != 0) scaleTextHeight(r, c);
        }
        if (locked) data->putCellState(r, c, state);
      }
    scaleMargins(-1, -1, true);
    for (int32_t r = 0; r < R; ++r) {
      putRowHeight(r, fetchRowHeight(r) * s);
      scaleMargins(r, -1, false);
      scaleTextHeight(r, -1);
    }
    for (int32_t c = 0; c < C; ++c) {
      putColumnWidth(c, fetchColumnWidth(c) * s);
      if (setHere(const_cast<KvDbLinkedTableDataImpl*>(d)->formatAt(-1, c),
                  KvTableFormatBits::kTextHeight))
        scaleTextHeight(-1, c);
    }
    KvTableBreakData& b = impl->breakData;
    if (b.breakOptions & 0x1) {
      b.breakSpacing *= s;
      for (int32_t i = 0; i < b.positions.length(); ++i) {
        KvTableBreakPosition& p = b.positions.writableAt(i);
        p.height *= s;
        // Fragments step along the world direction, so these offsets are world vectors: the
        // matrix turns them; the placement-relative M would turn a rotated table's twice.
        p.offset = KvGeMatrix3d::transformVector(matrix, p.offset);
      }
    }
  }
  transformXData(matrix);
  impl->textHeightQuarter = 0.0;
  return eOk;
}

// --- hit tests ---------------------------------------------------------------------------------

bool KvDbTableImpl::hitTestPoint(const KvDbTable* table, const KvGePoint3d& pick,
                                 const KvGeVector3d& view, double dx, double dy, int32_t& row,
                                 int32_t& column, int32_t& fragment) {
  KvGePoint3d hit;
  if (!rayOnPlane(table, pick, view, hit)) return false;
  KvGePoint3d Q = toTable(table, hit);
  row = column = fragment = -1;
  computeFragments(table);
  updateTextHeightCache(table);
  const double Mr = 2.5 * maxTextHeight + pickMargin;
  const double Mc = pickMargin + maxTextHeight;
  const int32_t R = table->fetchRowCount(), C = table->fetchColumnCount();
  int32_t T = 0, B = 0;
  double Ht = 0.0, Hb = 0.0;
  int32_t first = 0, last = R - 1;
  const KvArray<KvTableBreakRowRange>& ranges = breakData.rowRanges;
  const bool broken = (breakData.breakOptions & 0x1) && ranges.length() >= 2;
  if (!broken) {
    fragment = 0;
  } else {
    countLabelRows(table, T, B);
    labelRowHeights(table, Ht, Hb);
    const double Wt = table->fetchWidth();
    for (int32_t i = 0; i < ranges.length(); ++i) {
      const KvGePoint3d F = toTable(table, table->fetchPosition() + ranges[i].offset);
      double h = sumRowHeights(ranges[i].firstRow, ranges[i].lastRow) + Hb + (i > 0 ? Ht : 0.0);
      if (F.y - dy - Mc <= Q.y && Q.y <= F.y + h + dy && F.x - dx - Mr <= Q.x &&
          Q.x <= F.x + Wt + dx) {
        fragment = i;
        Q = KvGePoint3d(Q.x - F.x, Q.y - F.y, Q.z - F.z);
        first = ranges[i].firstRow;
        last = ranges[i].lastRow;
        break;
      }
    }
    if (fragment < 0) return false;
  }
  double y = 0.0;
  auto tryRow = [&](int32_t k) {
    if (row >= 0) return;
    const double hk = table->fetchRowHeight(k);
    if (y - dy <= Q.y && Q.y < y + hk + dy)
      row = k;
    else
      y += hk;
  };
  if (broken) {
    for (int32_t k = 0; k < T && row < 0; ++k)
      tryRow(k);
    if (fragment == 0) y = 0.0;
  }
  for (int32_t k = first; k <= last && row < 0; ++k)
    tryRow(k);
  if (broken)
    for (int32_t k = R - B; k < R && row < 0; ++k)
      tryRow(k);
  double x = 0.0;
  for (int32_t k = 0; k < C && column < 0; ++k) {
    const double wk = table->fetchColumnWidth(k);
    if (x - dx <= Q.x && Q.x < x + wk + dx)
      column = k;
    else
      x += wk;
  }
  lastHitPoint = Q;
  if (row >= 0 && column >= 0) return true;
  if (row >= 0 && !(-Mr <= Q.x && Q.x <= 0.0)) row = -1;
  if (column >= 0 && !(-Mc <= Q.y && Q.y <= 0.0)) column = -1;
  return false;
}

bool KvDbTableImpl::isNearGridLine(const KvDbTable* /*table*/, int32_t row, int32_t column,
                                   double dx, double dy, int32_t fragment) const {
  int32_t b = row + 1, e = column + 1;
  const KvCellRange merge = contentData()->fetchMergedRange(row, column);
  if (merge.topRow >= 0) {
    b = merge.bottomRow + 1;
    e = merge.rightColumn + 1;
  }
  int32_t first = 0;
  const KvArray<KvTableBreakRowRange>& ranges = breakData.rowRanges;
  if ((breakData.breakOptions & 0x1) && fragment >= 0 && fragment < ranges.length()) {
    first = ranges[fragment].firstRow;
    b = std::min(b, ranges[fragment].lastRow + 1);
  }
  const double y0 = sumRowHeights(first, row - 1);
  const double y1 = y0 + sumRowHeights(row, b - 1);
  const double x0 = sumColumnWidths(0, column - 1);
  const double x1 = x0 + sumColumnWidths(column, e - 1);
  const KvGePoint3d& p = lastHitPoint;
  return std::abs(x0 - p.x) < dx || std::abs(x1 - p.x) < dx || std::abs(y0 - p.y) < dy ||
         std::abs(y1 - p.y) < dy;
}

int32_t KvDbTableImpl::hitContentIndex(const KvDbTable* table, int32_t row, int32_t column,
                                       double W, double H, double left, double top) const {
  const KvSmartPtr<KvDbTableContent> data = table->tableContent();
  const int32_t n = data->numContents(row, column);
  if (n <= 0) return 0;
  const int32_t L = data->fetchContentLayout(row, column);
  const double s = table->fetchCellMargin(row, column, L == 4 ? 16 : 32);
  const double mTop = table->fetchCellMargin(row, column, 1);
  const double mLeft = table->fetchCellMargin(row, column, 2);
  std::vector<KvCellContentGeometry> records(static_cast<std::size_t>(n));
  double sumW = 0.0, sumH = 0.0;
  int32_t autoFit = 0, texts = 0;
  for (int32_t i = 0; i < n; ++i) {
    KvCellContentGeometry& record = records[std::size_t(i)];
    if (data->fetchContentType(row, column, i) == KvCellContentData::kBlock) {
      layoutCellBlock(table, row, column, W, H, record, i);
      if (!record.produced) continue;
      if (std::abs(record.scale) > kTolerance) {
        sumW += record.width;
        sumH += record.height;
      } else {
        ++autoFit;
      }
    } else {
      layoutCellText(table, row, column, L == 2 ? W / n : W, L == 4 ? H / n : H, record, i);
      if (record.produced) ++texts;
    }
  }
  bool downwards = L == 4;
  double free = 0.0;
  if (L == 4) {
    free = H - (n - 1) * s - sumH - 2 * mTop;
  } else {
    free = W - (n - 1) * s - sumW - 2 * mLeft;
  }
  if (autoFit > 0) free /= (autoFit + texts);
  double u = free;
  if (L != 2 && L != 4 && free < 2.0 * table->fetchTextHeight(row, column)) {
    downwards = true;
    u = W - mLeft;
  }
  for (KvCellContentGeometry& record : records) {
    if (!record.produced || std::abs(record.scale) > kTolerance) continue;
    if (record.width <= kTolerance || record.height <= kTolerance) continue;
    double k = 1.0;
    if (L == 2)
      k = std::min(free / record.width, (H - 2 * mTop) / record.height);
    else if (L == 4)
      k = std::min((W - 2 * mLeft) / record.width, free / record.height);
    else
      k = u / record.width;
    record.width *= k;
    record.height *= k;
  }
  const KvGePoint3d& p = lastHitPoint;
  double position = downwards ? top : left;
  for (int32_t i = 0; i < n; ++i) {
    const KvCellContentGeometry& record = records[std::size_t(i)];
    if (!record.produced) continue;
    position += downwards ? record.height : record.width;
    if ((downwards ? p.y : p.x) < position) return i;
    position += s;
  }
  return n - 1;
}

bool KvDbTable::hitTest(const KvGePoint3d& pick, const KvGeVector3d& view, double dx, double dy,
                        int32_t& row, int32_t& column, int32_t* fragment) const {
  requireOpenForRead();
  // A ray beside the plane leaves the outputs as they were; a miss on the plane answers -1, or
  // the row (column) whose indicator the pick lies on.
  int32_t r = row, c = column, f = fragment ? *fragment : -1;
  if (!tableImpl()->hitTestPoint(this, pick, view, dx, dy, r, c, f)) {
    row = r;
    column = c;
    if (fragment) *fragment = f;
    return false;
  }
  int32_t top = r, left = c;
  if (isMergedCell(r, c, &top, nullptr, &left, nullptr)) {
    r = top;
    c = left;
  }
  row = r;
  column = c;
  if (fragment) *fragment = f;
  return true;
}

bool KvDbTable::hitTestItem(const KvGePoint3d& pick, const KvGeVector3d& view, double dx, double dy,
                            int32_t& row, int32_t& column, int32_t& content, int32_t& kind,
                            int32_t* fragment) const {
  requireOpenForRead();
  KvDbTableImpl* impl = tableImpl();
  content = 0;
  int32_t r = -1, c = -1, f = -1;
  const bool hit = impl->hitTestPoint(this, pick, view, dx, dy, r, c, f);
  if (fragment) *fragment = f;
  if (!hit) {
    row = r;
    column = c;
    if (r < 0 && c < 0) {
      kind = 0;
      return false;
    }
    if (r < 0) {
      row = 0;
      kind = 4;
    } else {
      column = 0;
      kind = 2;
    }
    return true;
  }
  int32_t top = r, bottom = r, left = c, right = c;
  if (isMergedCell(r, c, &top, &bottom, &left, &right)) {
    r = top;
    c = left;
  }
  const double W = impl->sumColumnWidths(c, right);
  const double H = impl->sumRowHeights(r, bottom);
  if ((std::abs(dx) > kTolerance || std::abs(dy) > kTolerance) &&
      impl->isNearGridLine(this, r, c, dx, dy, f)) {
    row = column = -1;
    kind = 8;
    return true;
  }
  row = r;
  column = c;
  if (tableContent()->numContents(r, c) > 1) {
    int32_t first = 0;
    if ((impl->breakData.breakOptions & 0x1) && f >= 0 && f < impl->breakData.rowRanges.length())
      first = impl->breakData.rowRanges[f].firstRow;
    content = impl->hitContentIndex(this, r, c, W, H, impl->sumColumnWidths(0, c - 1),
                                    impl->sumRowHeights(first, r - 1));
  }
  kind = 1;
  return true;
}

KvResult KvDbTable::selectAt(const KvGePoint3d& pick, const KvGeVector3d& view, double dx,
                             double dy, bool fallBackToFirstCell, int32_t& row, int32_t& column,
                             KvArray<KvDbFullSubentPath>* paths) const {
  if (!hitTest(pick, view, dx, dy, row, column)) {
    if (!fallBackToFirstCell) return eSubSelectionSetEmpty;
    row = column = 0;
  }
  appendTablePath(this, paths);
  return eOk;
}

namespace {

// The top-left (bottom-right) cell of the merge that holds the stored sub-selection's minimum
// (maximum) corner; the given cell when it is not merged.
void widenToStoredCorner(const KvDbTable* table, bool topLeft, int32_t& row, int32_t& column) {
  int32_t top = -1, bottom = -1, left = -1, right = -1;
  if (table->fetchSubSelection(top, bottom, left, right) != eOk) return;
  const int32_t r = topLeft ? top : bottom, c = topLeft ? left : right;
  int32_t mt = 0, mb = 0, ml = 0, mr = 0;
  if (!table->isMergedCell(r, c, &mt, &mb, &ml, &mr)) return;
  row = topLeft ? mt : mb;
  column = topLeft ? ml : mr;
}

}  // namespace

KvResult KvDbTable::selectWindow(const KvGePoint3d& first, const KvGePoint3d& second,
                                 const KvGeVector3d& view, double dx, double dy, int32_t& minRow,
                                 int32_t& maxRow, int32_t& minColumn, int32_t& maxColumn,
                                 KvArray<KvDbFullSubentPath>* paths) const {
  requireOpenForRead();
  KvDbTableImpl* impl = tableImpl();
  int32_t r1 = -1, c1 = -1, f1 = -1;
  if (!impl->hitTestPoint(this, first, view, dx, dy, r1, c1, f1)) return eOutOfRange;
  int32_t r2 = -1, c2 = -1, f2 = -1;
  if (impl->hitTestPoint(this, second, view, dx, dy, r2, c2, f2) && f2 == f1) {
    minRow = std::min(r1, r2);
    maxRow = std::max(r1, r2);
    minColumn = std::min(c1, c2);
    maxColumn = std::max(c1, c2);
  } else {
    KvGePoint3d hit;
    if (!rayOnPlane(this, second, view, hit)) return eOutOfRange;
    const KvGePoint3d Q = toTable(this, hit);
    const int32_t R = fetchRowCount(), C = fetchColumnCount();
    const double Wt = fetchWidth(), Ht = fetchHeight();
    auto rowAt = [&](double y) {
      double at = 0.0;
      for (int32_t i = 0; i < R; ++i) {
        const double h = fetchRowHeight(i);
        if (at <= y && y < at + h) return i;
        at += h;
      }
      return R;
    };
    auto columnAt = [&](double x) {
      double at = 0.0;
      for (int32_t i = 0; i < C; ++i) {
        const double w = fetchColumnWidth(i);
        if (at <= x && x < at + w) return i;
        at += w;
      }
      return C;
    };
    if (Q.x < 0 && Q.y < 0) {
      minRow = 0, maxRow = r1, minColumn = 0, maxColumn = c1;
    } else if (Q.x >= Wt && Q.y >= Ht) {
      minRow = r1, maxRow = R - 1, minColumn = c1, maxColumn = C - 1;
    } else if (0 < Q.y && Q.y < Ht) {
      const int32_t i = rowAt(Q.y);
      minRow = std::min(r1, i), maxRow = std::max(r1, i);
      if (Q.x < 0)
        minColumn = 0, maxColumn = c1;
      else
        minColumn = c1, maxColumn = C - 1;
    } else if (0 < Q.x && Q.x < Wt) {
      const int32_t i = columnAt(Q.x);
      minColumn = std::min(c1, i), maxColumn = std::max(c1, i);
      if (Q.y < 0)
        minRow = 0, maxRow = r1;
      else
        minRow = r1, maxRow = R - 1;
    }
  }
  widenToStoredCorner(this, true, minRow, minColumn);
  widenToStoredCorner(this, false, maxRow, maxColumn);
  appendTablePath(this, paths);
  return eOk;
}

bool KvDbTable::reportSubSelection(KvArray<KvDbFullSubentPath>& paths) const {
  requireOpenForRead();
  if (hasSubSelection()) appendTablePath(this, &paths);
  return true;
}

KvResult KvDbTable::moveCurrentCell(int32_t code, int32_t& row, int32_t& column,
                                    KvArray<KvDbFullSubentPath>* paths) const {
  requireOpenForRead();
  KvResult result = eOk;
  if (row < 0 || column < 0) {
    result = eInvalidInput;
  } else {
    const int32_t R = fetchRowCount(), C = fetchColumnCount();
    int32_t r = row, c = column;
    switch (code) {
      case 3:
        widenToStoredCorner(this, true, r, c);
        if (r == 0 && c == 0)
          result = eInvalidInput;
        else if (c == 0)
          r -= 1;
        else
          c -= 1;
        break;
      case 4: {
        int32_t ignored = c;
        widenToStoredCorner(this, false, r, ignored);
        if (r == R - 1)
          result = eInvalidInput;
        else
          r += 1;
        break;
      }
      case 5: {
        int32_t ignored = c;
        widenToStoredCorner(this, true, r, ignored);
        if (r == 0)
          result = eInvalidInput;
        else
          r -= 1;
        break;
      }
      default: {
        int32_t ignored = r;
        widenToStoredCorner(this, false, ignored, c);
        if (c == C - 1 && row == R - 1) {
          result = eInvalidInput;
        } else if (c == C - 1) {
          r = row + 1;
          c = 0;
        } else {
          c += 1;
        }
        break;
      }
    }
    if (result == eOk) {
      widenToStoredCorner(this, true, r, c);
      row = r;
      column = c;
    }
  }
  appendTablePath(this, paths);
  return result;
}

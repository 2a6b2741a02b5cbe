// The table's block: breaking into fragments, the extents over every fragment, and the "*T"
// block regenerated from the laid-out content: per cell its fill and its content, then the grid
// lines, long runs of equal edges joined into one line. The entities the block held give their
// ids to the new ones, so the block's handles stay the same from one regeneration to the next.
#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "KvDbBlockReference.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDefpointsLayer.h"
#include "KvDbFilerController.h"
#include "KvDbLine.h"
#include "KvDbMText.h"
#include "KvDbObjectImpl.h"
#include "KvDbObjectIterator.h"
#include "KvDbSolid.h"
#include "KvDbTable.h"
#include "KvDbTableContent.h"
#include "KvDbTableImpl.h"
#include "KvError.h"
#include "KvGeScale3d.h"

namespace {

constexpr double kTolerance = 1e-10;
constexpr double kTwoPi = 6.283185307179586;

KvGeVector3d unit(const KvGeVector3d& v) {
  const double l = v.length();
  return l > kTolerance ? v * (1.0 / l) : v;
}

}  // namespace

// --- fragments ---------------------------------------------------------------------------------

void KvDbTableImpl::blockFrame(const KvDbTable* table, KvGeVector3d& x, KvGeVector3d& y,
                               double& rotation) const {
  const KvGeMatrix3d toPlane = KvGeMatrix3d::wcsToOcsMatrix(table->fetchNormal());
  x = unit(KvGeMatrix3d::transformVector(toPlane, table->fetchDirection()));
  const KvGeVector3d z = KvGeVector3d::kZAxis;
  y = unit(table->fetchFlowDirection() == 0 ? x.cross(z) : z.cross(x));
  rotation = std::atan2(x.y, x.x);
  if (rotation < 0.0) rotation += kTwoPi;
  if (rotation >= kTwoPi) rotation -= kTwoPi;
}

void KvDbTableImpl::computeFragments(const KvDbTable* table) {
  KvTableBreakData& b = breakData;
  if ((b.breakOptions & 0x1) == 0) return;
  KvGeVector3d X, Y;
  double rotation = 0.0;
  blockFrame(table, X, Y, rotation);
  const int32_t R = contentData()->rows.length();
  const double Wt = sumColumnWidths(0, contentData()->columns.length() - 1);
  b.rowRanges.clear();
  int32_t T = 0, B = 0;
  countLabelRows(table, T, B);
  double Ht = 0.0, Hb = 0.0;
  labelRowHeights(table, Ht, Hb);
  const int32_t entries = b.positions.length();
  double w = entries > 0 ? b.positions[0].height : 0.0;
  double A = Hb;
  KvTableBreakRowRange current;
  int32_t k = 0;
  KvGeVector3d Pa, Pm;
  const bool manual = (b.breakOptions & 0x8) != 0;
  bool usedManual = false;
  for (int32_t r = 0; r < R;) {
    const int32_t g = std::max(lastRowOfMergeBlock(r), r);
    const double Gh = sumRowHeights(r, g);
    A += Gh;
    if (A - w > kTolerance && r > T && r < R - B) {
      ++k;
      if (r > 0) {
        current.lastRow = r - 1;
        current.height = A - Gh;
        b.rowRanges.pushBack(current);
        current = KvTableBreakRowRange();
        current.firstRow = r;
      }
      const bool ownOffset = manual && k < entries && (b.positions[k].flags & 0x1) != 0;
      if (ownOffset) {
        Pm = b.positions[k].offset;
        usedManual = true;
      }
      switch (b.breakFlowDirection) {
        case 1:
          Pa = Pa + X * (Wt + b.breakSpacing);
          if (!ownOffset) Pm = Pm + X * (b.breakSpacing + Wt);
          break;
        case 4:
          Pa = Pa - X * (Wt + b.breakSpacing);
          if (!ownOffset) Pm = Pm - X * (b.breakSpacing + Wt);
          break;
        case 2:
          A -= Gh;
          Pa = Pa + Y * (A + b.breakSpacing);
          if (!ownOffset) Pm = Pm + Y * (b.breakSpacing + A);
          break;
        default:
          break;
      }
      KvGeVector3d offset = Pa;
      if (manual) {
        if (ownOffset)
          offset = Pm;
        else if (k < entries && b.positions[k].flags == 0)
          offset = Pm;
        if (usedManual && k >= entries) offset = Pm;
      }
      current.offset = offset;
      A = Gh + Ht + Hb;
      if (b.breakOptions & 0x10) {
        w = table->fetchManualBreakHeight(k);
        if (std::abs(w) <= kTolerance) w = entries > 0 ? b.positions[0].height : 0.0;
      } else {
        w = entries > 0 ? b.positions[0].height : 0.0;
      }
    }
    r = g + 1;
  }
  if (B < R - current.firstRow) {
    current.lastRow = R - 1;
    current.height = A - Hb;
    b.rowRanges.pushBack(current);
  }
}

double KvDbTable::fetchManualBreakHeight(int32_t index) const {
  requireOpenForRead();
  const KvTableBreakData& b = tableImpl()->breakData;
  return index >= 0 && index < b.positions.length() ? b.positions[index].height : 0.0;
}

double KvDbTable::fetchBreakSpacing() const {
  requireOpenForRead();
  return tableImpl()->breakData.breakSpacing;
}

KvResult KvDbTable::geometricExtents(KvGeExtents3d& extents) const {
  requireOpenForRead();
  KvDbTableImpl* impl = tableImpl();
  const KvGePoint3d O = fetchPosition();
  const KvGeVector3d N = fetchNormal();
  const KvGeVector3d X = unit(fetchDirection());
  const KvGeVector3d Y = unit(fetchFlowDirection() != 0 ? N.cross(X) : X.cross(N));
  const double Wt = fetchWidth();
  auto addBox = [&](const KvGePoint3d& c0, double h) {
    extents.include(c0);
    extents.include(c0 + X * Wt);
    extents.include(c0 + X * Wt + Y * h);
    extents.include(c0 + Y * h);
  };
  if ((impl->breakData.breakOptions & 0x1) == 0) {
    addBox(O, fetchHeight());
    return eOk;
  }
  impl->computeFragments(this);
  double Ht = 0.0, Hb = 0.0;
  impl->labelRowHeights(this, Ht, Hb);
  const KvArray<KvTableBreakRowRange>& ranges = impl->breakData.rowRanges;
  for (int32_t i = 0; i < ranges.length(); ++i) {
    double h = impl->sumRowHeights(ranges[i].firstRow, ranges[i].lastRow);
    if (i < ranges.length() - 1) h += Hb;
    if (i > 0) h += Ht;
    addBox(O + ranges[i].offset, h);
  }
  // A broken table with no fragment (no rows) still reports its own box rather than leaving the
  // caller's extents empty behind a success.
  if (ranges.isEmpty()) addBox(O, fetchHeight());
  return eOk;
}

// --- block generation --------------------------------------------------------------------------

namespace {

struct KvTableGridLineProps {
  int32_t lineweight = -1;
  KvDbObjectId linetypeId;
  KvCmColor color;
  KvDbObjectId layerId;
  bool hidden = false;
};

struct KvTableBorderRun {
  // 0 none, 1 single, 2 double.
  int32_t style = 0;
  int32_t first = -1;
  int32_t second = -1;
};

using LineList = std::vector<KvSmartPtr<KvDbLine>>;

bool samePoint(const KvGePoint3d& a, const KvGePoint3d& b) { return a.isEqualTo(b); }

class BlockGeneration {
 public:
  BlockGeneration(KvDbTable* table, KvDbTableImpl* impl, KvDbBlockTableRecord* block,
                  KvDbObjectId hiddenLayer)
      : table_(table),
        impl_(impl),
        block_(block),
        hiddenLayer_(hiddenLayer),
        content_(table->tableContent()) {
    rows_ = table->fetchRowCount();
    columns_ = table->fetchColumnCount();
    impl_->blockFrame(table, X_, Y_, rotation_);
    runs_.assign(std::size_t(std::max(columns_, 0) + 1), KvTableBorderRun());
  }

  void beginBlockReuse() {
    for (KvDbObjectIteratorPtr it = block_->newEntityIterator(); !it->done(); it->step())
      old_.push_back(it->objectId());
  }

  KvDbObjectId appendToTableBlock(KvDbEntity* entity) {
    while (next_ < old_.size()) {
      const KvDbObjectId previous = old_[next_++];
      KvDbObjectPtr object;
      if (previous.openCore(object, KvDb::openForWriting) != eOk) continue;
      object->passIdentityTo(entity, false, false);
      return previous;
    }
    return block_->addEntity(entity);
  }

  void finishBlockReuse(const KvGeMatrix3d& M) {
    for (; next_ < old_.size(); ++next_) {
      KvDbObjectPtr object;
      if (old_[next_].openCore(object, KvDb::openForWriting) == eOk) object->setErased(true);
    }
    if (M.isEqualTo(KvGeMatrix3d::kIdentity)) return;
    for (KvDbObjectIteratorPtr it = block_->newEntityIterator(); !it->done(); it->step())
      if (const auto entity =
              KvSmartPtr<KvDbEntity>::queryFrom(it->entity(KvDb::openForWriting).get()))
        entity->transformEntity(M);
  }

  void run(KvTableLayoutGrid& grid) {
    grid_ = &grid;
    const bool breaking = (impl_->breakData.breakOptions & 0x1) != 0;
    int32_t T = 0, B = 0;
    if (breaking) {
      impl_->computeFragments(table_);
      impl_->countLabelRows(table_, T, B);
    }
    const KvArray<KvTableBreakRowRange>& ranges = impl_->breakData.rowRanges;
    KvGePoint3d P;
    int32_t f = 0;
    for (int32_t r = 0; r < rows_;) {
      if (breaking && r + B < rows_ && f < ranges.length() && r > ranges[f].lastRow) {
        ++f;
        for (int32_t k = rows_ - B; k < rows_; ++k)
          emitRow(k, P);
        emitBottomBorder(P, B > 0 ? rows_ - 1 : r - 1);
        if (f < ranges.length()) P = KvGePoint3d::kOrigin + ranges[f].offset;
        resetRuns();
        for (int32_t k = 0; k < T; ++k)
          emitRow(k, P);
      }
      emitRow(r, P);
      ++r;
    }
    if (rows_ > 0) emitBottomBorder(P, rows_ - 1);
    for (const KvSmartPtr<KvDbLine>& line : horizontal_)
      appendToTableBlock(line.get());
    for (const KvSmartPtr<KvDbLine>& line : vertical_)
      appendToTableBlock(line.get());
  }

 private:
  void resetRuns() {
    for (KvTableBorderRun& run : runs_)
      run = KvTableBorderRun();
  }

  // Rows repeated in later fragments show a fresh copy of their contents.
  KvSmartPtr<KvDbEntity> contentOf(int32_t r, int32_t c, KvCellContentGeometry& element) {
    if (!element.entity) return {};
    if (!emitted_.insert(int64_t(r) * 1000003 + c).second) {
      KvCellContentGeometry again;
      double W = 0.0, H = 0.0;
      KvDbTableImpl::spannedSize(table_, r, c, W, H);
      switch (table_->fetchCellKind(r, c)) {
        case 1:
          KvDbTableImpl::layoutCellText(table_, r, c, W, H, again, -1);
          break;
        case 2:
          KvDbTableImpl::layoutCellBlock(table_, r, c, W, H, again, -1);
          break;
        default:
          impl_->layoutMultipleContents(table_, r, c, W, H, again);
          break;
      }
      return again.entity;
    }
    return element.entity;
  }

  void emitRow(int32_t r, KvGePoint3d& P) {
    emitRowContents(r, P);
    const KvGePoint3d Q = emitRowGridLines(r, P);
    emitRightBorder(r, Q);
    P = P + Y_ * table_->fetchRowHeight(r);
  }

  void emitRowContents(int32_t r, const KvGePoint3d& P) {
    if (impl_->stateFlags & 0x10) return;
    KvGePoint3d Pc = P;
    const KvGeMatrix3d turn = KvGeMatrix3d::rotationMatrix(rotation_, KvGeVector3d::kZAxis);
    for (int32_t c = 0; c < columns_; ++c) {
      const double columnWidth = table_->fetchColumnWidth(c);
      if (table_->isCoveredByMerge(r, c)) {
        Pc = Pc + X_ * columnWidth;
        continue;
      }
      double W = 0.0, H = 0.0;
      KvDbTableImpl::spannedSize(table_, r, c, W, H);
      if (!table_->isBackgroundNone(r, c)) {
        const KvSmartPtr<KvDbSolid> solid = KvDbSolid::createInstance();
        solid->copyPropertiesFrom(table_);
        solid->setColorValue(table_->fetchBackgroundColor(r, c));
        solid->putPointAt(0, Pc);
        solid->putPointAt(1, Pc + X_ * W);
        solid->putPointAt(2, Pc + Y_ * H);
        solid->putPointAt(3, Pc + Y_ * H + X_ * W);
        appendToTableBlock(solid.get());
      }
      KvCellContentGeometry& element = (*grid_)[std::size_t(r)][std::size_t(c)];
      const int32_t kind = table_->fetchCellKind(r, c);
      if (element.produced && element.entity && kind != 0) {
        const KvSmartPtr<KvDbEntity> entity = contentOf(r, c, element);
        if (entity) {
          entity->copyPropertiesFrom(table_);
          KvGeVector3d o = element.offset - KvGePoint3d::kOrigin;
          o = KvGeMatrix3d::transformVector(turn, o);
          const KvGePoint3d Q = Pc + o;
          if (kind == 1) {
            if (const auto mtext = KvDbMText::query(entity.get())) {
              mtext->putLocation(Q);
              mtext->setColorValue(table_->fetchContentColor(r, c));
              mtext->putDirection(KvGeMatrix3d::transformVector(turn, mtext->fetchDirection()));
              appendToTableBlock(mtext.get());
            }
          } else if (const auto reference = KvDbBlockReference::query(entity.get())) {
            const KvCmColor color =
                kind == 2 ? table_->fetchContentColor(r, c) : KvCmColor(KvCmEntityColor::kByBlock);
            reference->setColorValue(color);
            const KvGeMatrix3d m = KvGeMatrix3d::translationMatrix(Q - KvGePoint3d::kOrigin) *
                                   turn * KvGeMatrix3d::uniformScaleMatrix(element.scale);
            reference->transformBy(m);
            appendToTableBlock(reference.get());
          }
        }
      }
      Pc = Pc + X_ * columnWidth;
    }
  }

  // --- grid lines ------------------------------------------------------------------------------

  KvTableGridLineProps resolveGridLineProps(int32_t edge, int32_t r, int32_t c) const {
    KvTableGridLineProps props;
    bool hidden = content_->fetchGridVisibility(r, c, edge) != 0;
    if (edge == 2 || edge == 16) {
      const int32_t own = edge == 2 ? 1 : 8;
      const int32_t nr = edge == 2 ? std::max(r - 1, 0) : r;
      const int32_t nc = edge == 16 ? std::max(c - 1, 0) : c;
      const int32_t nEdge = edge == 2 ? 4 : 32;
      const uint32_t m =
          content_->fetchGridOverrides(r, c, own) | content_->fetchGridOverrides(nr, nc, nEdge);
      if ((m & 0x10) && table_->fetchCellStyleName(r, c) == table_->fetchCellStyleName(nr, nc))
        hidden = content_->fetchGridVisibility(nr, nc, nEdge) != 0 ||
                 content_->fetchGridVisibility(r, c, own) != 0;
      props.lineweight = content_->fetchGridLineweight(r, c, (m & 0x2) ? own : edge);
      props.color = content_->fetchGridColor(r, c, (m & 0x8) ? own : edge);
      props.linetypeId = content_->fetchGridLinetype(r, c, (m & 0x4) ? own : edge);
    } else {
      props.lineweight = content_->fetchGridLineweight(r, c, edge);
      props.color = content_->fetchGridColor(r, c, edge);
      props.linetypeId = content_->fetchGridLinetype(r, c, edge);
      const bool inside = (edge == 1 && r > 0) || (edge == 8 && c > 0);
      if (inside) {
        const int32_t nr = edge == 1 ? r - 1 : r, nc = edge == 8 ? c - 1 : c;
        const int32_t nEdge = edge == 1 ? 4 : 32;
        const uint32_t m = content_->fetchGridOverrides(r, c, edge);
        if (!(m & 0x2) && props.lineweight == -2)
          props.lineweight = content_->fetchGridLineweight(nr, nc, nEdge);
        if (!(m & 0x8) && props.color.followsBlock())
          props.color = content_->fetchGridColor(nr, nc, nEdge);
        if (!(m & 0x4) && props.linetypeId.isNull())
          props.linetypeId = content_->fetchGridLinetype(nr, nc, nEdge);
      }
    }
    if (hidden) {
      props.hidden = true;
      props.lineweight = 0;
      props.color = KvCmColor();
      props.color.setIndexColor(8);
      props.layerId = hiddenLayer_;
    } else {
      props.layerId = table_->layerObjectId();
    }
    if (props.linetypeId.isNull()) props.linetypeId = table_->fetchLinetypeId();
    return props;
  }

  KvSmartPtr<KvDbLine> makeGridLine(const KvGePoint3d& from, const KvGePoint3d& to,
                                    const KvTableGridLineProps& props) const {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->copyPropertiesFrom(table_);
    line->putStartPoint(from);
    line->putEndPoint(to);
    if (!props.layerId.isNull()) line->putLayerId(props.layerId, true, true);
    line->putLineWeight(props.lineweight);
    line->setColorValue(props.color);
    if (!props.linetypeId.isNull()) line->putLinetypeId(props.linetypeId);
    return line;
  }

  static bool hasSameLineProps(const KvDbLine* line, const KvTableGridLineProps& props) {
    return line->fetchLineWeight() == props.lineweight && line->colorValue() == props.color &&
           line->fetchLinetypeId() == props.linetypeId && line->layerObjectId() == props.layerId;
  }

  // Continues the line when it has the properties and ends where the segment starts; else a new
  // line joins the list. The index of the line that holds the segment.
  // joint (and jointMoved) are where a continued line may end instead of from: the segment's
  // start before its ends were fitted.
  int32_t extendOrAdd(LineList& list, int32_t candidate, const KvGePoint3d& from,
                      const KvGePoint3d& to, const KvTableGridLineProps& props,
                      const KvGePoint3d* joint = nullptr, const KvGePoint3d* jointMoved = nullptr) {
    if (candidate >= 0 && candidate < int32_t(list.size())) {
      KvDbLine* line = list[std::size_t(candidate)].get();
      const KvGePoint3d end = line->fetchEndPoint();
      const bool meets = samePoint(end, from) || (joint && samePoint(end, *joint)) ||
                         (jointMoved && samePoint(end, *jointMoved));
      if (hasSameLineProps(line, props) && meets) {
        line->putEndPoint(to);
        return candidate;
      }
    }
    list.push_back(makeGridLine(from, to, props));
    return int32_t(list.size()) - 1;
  }

  // --- ends of lines meeting double edges ------------------------------------------------------

  bool inside(int32_t r, int32_t c) const { return r >= 0 && c >= 0 && r < rows_ && c < columns_; }
  bool D(int32_t r, int32_t c, int32_t e) const { return inside(r, c) && lineStyle(r, c, e) == 2; }
  double hs(int32_t r, int32_t c, int32_t e) const {
    return inside(r, c) ? halfSpacing(r, c, e) : 0.0;
  }
  bool covered(int32_t r, int32_t c) const {
    return inside(r, c) && table_->isCoveredByMerge(r, c);
  }
  bool openCell(int32_t r, int32_t c) const { return c == 0 || !covered(r, c); }

  // Moves the ends along the line: a plus moves a point towards the line's end.
  static void moveEnds(KvGePoint3d& start, KvGePoint3d& end, double atStart, double atEnd) {
    KvGeVector3d u = end - start;
    const double l = u.length();
    if (l <= kTolerance) return;
    u = u * (1.0 / l);
    start = start + u * atStart;
    end = end + u * atEnd;
  }

  // A single line's ends drawn back or out to the double edges it meets.
  void fitSingleLineEnds(int32_t edge, int32_t r, int32_t c, KvGePoint3d& start,
                         KvGePoint3d& end) const {
    double a = 0.0, b = 0.0;
    const int32_t n = r + 1 < rows_ ? r + 1 : r, kind = r + 1 < rows_ ? 1 : 4;
    switch (edge) {
      case 1:
        if (D(r, c, 8))
          a = r > 0 ? hs(r, c, 8) : -hs(r, c, 8);
        else if (r > 0 && D(r - 1, c, 8))
          a = hs(r - 1, c, 8);
        if (D(r, c, 32))
          b = -hs(r, c, 32);
        else if (r > 0 && D(r - 1, c, 32))
          b = -hs(r - 1, c, 32);
        break;
      case 8:
        if (D(r, c, 1) || (c > 0 && D(r, c - 1, 1))) a = hs(r, c, 1);
        if (D(n, c, kind) || (c > 0 && D(n, c - 1, kind))) b = -hs(r, c, 4);
        break;
      case 32:
        if (D(r, c, 1)) a = hs(r, c, 1);
        if (D(n, c, kind)) b = -hs(r, c, 4);
        break;
      default:
        if (D(r, c, 8)) a = hs(r, c, 8);
        if (D(r, c, 32)) b = -hs(r, c, 32);
        break;
    }
    moveEnds(start, end, a, b);
  }

  // first and second: the lines shifted by -h and +h across the edge, as start-end pairs, their
  // ends moved to meet the lines of crossing double edges.
  void fitDoubleLineEnds(int32_t edge, int32_t r, int32_t c, KvGePoint3d first[2],
                         KvGePoint3d second[2]) const {
    double fa = 0.0, fb = 0.0, sa = 0.0, sb = 0.0;
    switch (edge) {
      case 1: {
        const bool firstLeft = r > 0 && D(r - 1, c, 8) && (c == 0 || !covered(r - 1, c));
        const bool firstRight =
            r > 0 && D(r - 1, c, 32) && (c == columns_ - 1 || !covered(r - 1, c + 1));
        if (firstLeft) fa = hs(r - 1, c, 8);
        if (firstRight) fb = -hs(r - 1, c, 32);
        const bool secondLeft = D(r, c, 8) && openCell(r, c);
        const bool secondRight = D(r, c, 32) && (c == columns_ - 1 || !covered(r, c + 1));
        if (secondLeft && !firstLeft) fa = -hs(r, c, 8);
        if (secondRight && !firstRight) fb = hs(r, c, 32);
        if (secondLeft)
          sa = hs(r, c, 8);
        else if (firstLeft)
          sa = -hs(r - 1, c, 8);
        if (secondRight)
          sb = -hs(r, c, 32);
        else if (firstRight)
          sb = hs(r - 1, c, 32);
        break;
      }
      case 4: {
        const double h = hs(r, c, 4);
        if (D(r, c, 8) && openCell(r, c)) fa = h, sa = -h;
        if (D(r, c, 32) && (c == columns_ - 1 || !covered(r, c + 1))) fb = -h, sb = h;
        break;
      }
      case 8: {
        const double h = hs(r, c, 8);
        if (c > 0) {
          fa = D(r, c - 1, 1) ? h : D(r, c, 1) ? -h : 0.0;
          fb = D(r, c - 1, 4) ? -h : h;
          if (D(r, c - 1, 1) || D(r, c, 1)) {
            sa = D(r, c, 1) ? h : -h;
            sb = D(r, c, 4) ? -h : h;
          }
        } else if (r > 0) {
          const bool top = D(r, 0, 1) && !(r < rows_ - 1 && covered(r, 0));
          if (top && !D(r - 1, 0, 8)) fa = -h;
          if (D(r, 0, 4) && !(r + 1 < rows_ && D(r + 1, 0, 8))) fb = h;
          if (top) sa = h;
          if (D(r, 0, 4)) sb = -h;
        } else {
          if (D(0, 0, 1)) fa = -h, sa = h;
          // The outer line reaches the outer bottom line, as in every later row: left short,
          // the corner of a one-row table would stay open.
          if (D(0, 0, 4) && !(rows_ > 1 && D(1, 0, 8))) fb = h;
          if (D(0, 0, 4) && (rows_ < 2 || !covered(1, 0))) sb = -h;
        }
        break;
      }
      default: {
        const double h = hs(r, c, 8);
        if (D(r, c, 1)) fa = h;
        if (D(r, c, 4)) fb = -h;
        if (D(r, c, 1) && r == 0) sa = -h;
        if (D(r, c, 4) && (r + 1 == rows_ || !D(r + 1, c, 32))) sb = h;
        break;
      }
    }
    moveEnds(first[0], first[1], fa, fb);
    moveEnds(second[0], second[1], sa, sb);
  }

  int32_t lineStyle(int32_t r, int32_t c, int32_t edge) const {
    return content_->fetchGridLineStyle(r, c, edge);
  }
  double halfSpacing(int32_t r, int32_t c, int32_t edge) const {
    return content_->fetchGridDoubleLineSpacing(r, c, edge) / 2.0;
  }

  // A double edge: two lines shifted across the edge by half its spacing, their ends fitted;
  // each continues the run's line that ends where it starts (or that start moved along by
  // jointShift).
  void addDoublePair(LineList& list, KvTableBorderRun& run, const KvGePoint3d& from,
                     const KvGePoint3d& to, const KvGeVector3d& across, double h,
                     const KvTableGridLineProps& props, int32_t edge, int32_t r, int32_t c,
                     double jointShift = 0.0) {
    KvGePoint3d first[2] = {from - across * h, to - across * h};
    KvGePoint3d second[2] = {from + across * h, to + across * h};
    const KvGePoint3d rawFirst = first[0], rawSecond = second[0];
    fitDoubleLineEnds(edge, r, c, first, second);
    const KvGeVector3d along = unit(to - from);
    const KvGePoint3d movedFirst = rawFirst + along * jointShift;
    const KvGePoint3d movedSecond = rawSecond + along * jointShift;
    const int32_t a = extendOrAdd(list, run.style == 2 ? run.first : -1, first[0], first[1], props,
                                  &rawFirst, &movedFirst);
    const int32_t b = extendOrAdd(list, run.style == 2 ? run.second : -1, second[0], second[1],
                                  props, &rawSecond, &movedSecond);
    run = {2, a, b};
  }

  KvGePoint3d emitRowGridLines(int32_t r, KvGePoint3d P) {
    const int32_t topKind =
        r > 0 && table_->fetchCellStyleName(r - 1, -1) == table_->fetchCellStyleName(r, -1) ? 2 : 1;
    KvTableBorderRun top;
    for (int32_t c = 0; c < columns_; ++c) {
      const double columnWidth = table_->fetchColumnWidth(c);
      if (table_->isCoveredByMerge(r, c)) {
        runs_[std::size_t(c)] = KvTableBorderRun();
        // A merge that starts in this row drew its top edge across this column already: the
        // next cell's top edge goes on with that line. Only a merge from a row above breaks it.
        int32_t mergeTop = r;
        table_->isMergedCell(r, c, &mergeTop);
        if (mergeTop != r) top = KvTableBorderRun();
        P = P + X_ * columnWidth;
        continue;
      }
      const int32_t rs = std::max(table_->mergedRowSpan(r, c), 1);
      const int32_t cs = std::max(table_->mergedColumnSpan(r, c), 1);
      double W = 0.0, H = 0.0;
      KvDbTableImpl::spannedSize(table_, r, c, W, H);
      const int32_t topEdge =
          topKind == 1 || table_->fetchCellStyleName(r - 1, c) != table_->fetchCellStyleName(r, c)
              ? 1
              : 2;
      const KvTableGridLineProps topProps = resolveGridLineProps(topEdge, r, c);
      if (lineStyle(r, c, 1) != 2) {
        const int32_t last = horizontal_.empty() ? -1 : int32_t(horizontal_.size()) - 1;
        const bool continues = top.style == 1 && last >= 0;
        KvGePoint3d start = P, end = P + X_ * W;
        fitSingleLineEnds(1, r, continues ? std::min(c + cs - 1, columns_ - 1) : c, start, end);
        const int32_t index = extendOrAdd(horizontal_, continues ? last : -1, continues ? P : start,
                                          end, topProps, &P);
        top = {1, index, -1};
      } else {
        double x = 0.0;
        for (int32_t k = c; k < c + cs && k < columns_; ++k) {
          const double w = table_->fetchColumnWidth(k);
          addDoublePair(horizontal_, top, P + X_ * x, P + X_ * (x + w), Y_, halfSpacing(r, k, 1),
                        topProps, 1, r, k, 2.0 * hs(r, c, 8));
          x += w;
        }
      }
      const int32_t leftEdge =
          c == 0 || table_->fetchCellStyleName(r, c - 1) != table_->fetchCellStyleName(r, c) ? 8
                                                                                             : 16;
      const KvTableGridLineProps leftProps = resolveGridLineProps(leftEdge, r, c);
      KvTableBorderRun& run = runs_[std::size_t(c)];
      if (lineStyle(r, c, 8) != 2) {
        const bool continues = run.style == 1;
        KvGePoint3d start = P, end = P + Y_ * H;
        fitSingleLineEnds(8, std::min(r + rs - 1, rows_ - 1), c, start, end);
        const int32_t index = extendOrAdd(vertical_, continues ? run.first : -1,
                                          continues ? P : start, end, leftProps, &P);
        run = {1, index, -1};
      } else {
        double y = 0.0;
        for (int32_t k = r; k < r + rs && k < rows_; ++k) {
          const double h = table_->fetchRowHeight(k);
          addDoublePair(vertical_, run, P + Y_ * y, P + Y_ * (y + h), X_, halfSpacing(k, c, 8),
                        leftProps, 8, k, c);
          y += h;
        }
      }
      P = P + X_ * columnWidth;
    }
    return P;
  }

  void emitRightBorder(int32_t r, const KvGePoint3d& Q) {
    if (columns_ <= 0) return;
    const int32_t c = columns_ - 1;
    const KvTableGridLineProps props = resolveGridLineProps(32, r, c);
    KvTableBorderRun& run = runs_[std::size_t(columns_)];
    const KvGePoint3d end = Q + Y_ * table_->fetchRowHeight(r);
    if (lineStyle(r, c, 32) == 2) {
      addDoublePair(vertical_, run, Q, end, X_, halfSpacing(r, c, 8), props, 32, r, c);
    } else {
      const bool continues = run.style == 1;
      KvGePoint3d start = Q, stop = end;
      fitSingleLineEnds(32, r, c, start, stop);
      const int32_t index = extendOrAdd(vertical_, continues ? run.first : -1,
                                        continues ? Q : start, stop, props, &Q);
      run = {1, index, -1};
    }
  }

  void emitBottomBorder(const KvGePoint3d& P, int32_t r) {
    if (r < 0) return;
    const int32_t edge = r == 0 && rows_ > 1 ? 1 : 4;
    KvTableBorderRun bottom;
    double x = 0.0;
    for (int32_t c = 0; c < columns_; ++c) {
      const double w = table_->fetchColumnWidth(c);
      const KvTableGridLineProps props = resolveGridLineProps(edge, r, c);
      const KvGePoint3d from = P + X_ * x, to = P + X_ * (x + w);
      if (lineStyle(r, c, 4) == 2) {
        addDoublePair(horizontal_, bottom, from, to, Y_, halfSpacing(r, c, 4), props, 4, r, c);
      } else {
        const bool continues = bottom.style == 1;
        KvGePoint3d start = from, stop = to;
        fitSingleLineEnds(4, r, c, start, stop);
        const int32_t index = extendOrAdd(horizontal_, continues ? bottom.first : -1,
                                          continues ? from : start, stop, props, &from);
        bottom = {1, index, -1};
      }
      x += w;
    }
  }

  KvDbTable* table_;
  KvDbTableImpl* impl_;
  KvDbBlockTableRecord* block_;
  KvDbObjectId hiddenLayer_;
  KvSmartPtr<KvDbTableContent> content_;
  KvTableLayoutGrid* grid_ = nullptr;
  int32_t rows_ = 0, columns_ = 0;
  KvGeVector3d X_, Y_;
  double rotation_ = 0.0;
  std::vector<KvTableBorderRun> runs_;
  LineList horizontal_, vertical_;
  std::vector<KvDbObjectId> old_;
  std::size_t next_ = 0;
  std::set<int64_t> emitted_;
};

// The anonymous blocks the block's references insert (the cells with several contents).
std::vector<KvDbObjectId> insertedContentBlocks(KvDbBlockTableRecord* block) {
  std::vector<KvDbObjectId> out;
  if (!block) return out;
  for (KvDbObjectIteratorPtr it = block->newEntityIterator(); !it->done(); it->step()) {
    const auto reference = KvDbBlockReference::query(it->entity().get());
    if (!reference) continue;
    KvDbObjectPtr object;
    if (reference->blockRecordId().openCore(object, KvDb::openForReading) != eOk) continue;
    const auto record = KvDbBlockTableRecord::query(object.get());
    if (record && record->isAnonymous() && record->fetchName().substring(0, 2) == u"*U")
      out.push_back(record->id());
  }
  return out;
}

}  // namespace

KvResult KvDbTable::recomputeTableBlock(bool force) {
  if (!force && !isChanged()) return eOk;
  KvDbTableImpl* impl = tableImpl();
  const KvDbObjectId styleId = impl->contentData()->tableStyleId;
  impl->tableStyleId = styleId;
  if (styleId.isNull() && testState0x200()) return eOk;
  // Without a style there are no cell styles to lay the cells out by.
  if (!styleId.canLoad()) return eInvalidInput;
  KvDbDatabase* database = owningDatabase();
  if (!database && !styleId.isNull()) database = styleId.database();
  if (!database) return eInvalidInput;
  requireOpenForWrite();
  impl->tableValueFlags =
      6 | (isTitleSuppressed() ? 0x20 : 0) | (fetchFlowDirection() == 0 ? 0x10 : 0);

  // The block: the one the table has when it opens for write, else a new "*T".
  KvSmartPtr<KvDbBlockTableRecord> block;
  const KvDbObjectId current = blockRecordId();
  if (!current.isNull()) {
    KvDbObjectPtr object;
    if (current.openCore(object, KvDb::openForWriting) == eOk)
      block = KvDbBlockTableRecord::query(object.get());
  } else if (!hasId() && impl->residentBlock) {
    // A table outside a drawing regenerates into the block it holds, not a new one each time.
    block = KvDbBlockTableRecord::query(impl->residentBlock.get());
  }
  if (!block) {
    block = KvDbBlockTableRecord::createInstance();
    block->putName(KvString(u"*T"));
    if (hasId()) {
      const KvDbObjectPtr tableObject = database->blockTableId().openOrThrow(KvDb::openForWriting);
      KvDbBlockTable::cast(tableObject.get())->addRecord(block.get());
      putBlockRecordId(block->id());
      kvdbMarkHardPointed(block->id());
    }
  }
  if (!hasId()) impl->residentBlock = KvSmartPtr<KvDbObject>(block.get());

  BlockGeneration generation(this, impl, block.get(),
                             hasId() ? kvdbDefpointsLayerId(database) : KvDbObjectId());
  generation.beginBlockReuse();
  impl->madeContentBlocks.clear();
  const std::vector<KvDbObjectId> previousContentBlocks = insertedContentBlocks(block.get());
  KvTableLayoutGrid grid;
  if (impl->stateFlags & 0x10) {
    impl->collectStoredCellSizes(this, grid);
  } else {
    impl->measureCells(this, grid);
    if (impl->fitRowsAndColumns(this, grid)) {
      grid.clear();
      impl->measureCells(this, grid);
    }
  }
  generation.run(grid);
  const std::array<double, 3> s = fetchScaleFactors();
  KvGeMatrix3d S;
  S.makeScale3d(KvGeScale3d(s[0], s[1], s[2]));
  const KvGeMatrix3d M =
      (S * KvGeMatrix3d::rotationMatrix(fetchRotation(), KvGeVector3d::kZAxis)).inverted();
  generation.finishBlockReuse(M);
  // Blocks of earlier measurements that nothing inserts any more go.
  std::vector<KvDbObjectId> stale = previousContentBlocks;
  stale.insert(stale.end(), impl->madeContentBlocks.begin(), impl->madeContentBlocks.end());
  impl->madeContentBlocks.clear();
  const std::vector<KvDbObjectId> kept = insertedContentBlocks(block.get());
  for (const KvDbObjectId& id : stale) {
    if (std::find(kept.begin(), kept.end(), id) != kept.end()) continue;
    KvDbObjectPtr object;
    if (id.openCore(object, KvDb::openForWriting) != eOk) continue;
    const auto record = KvDbBlockTableRecord::query(object.get());
    if (!record || object->isMarkedErased()) continue;
    // A reference listed there may have handed its id to one that inserts another block.
    KvArray<KvDbObjectId> users;
    record->blockReferenceIds(users);
    bool used = false;
    for (const KvDbObjectId& user : users) {
      KvDbObjectPtr reference;
      if (user.openCore(reference, KvDb::openForReading) != eOk) continue;
      const auto insert = KvDbBlockReference::query(reference.get());
      used = used || (insert && insert->blockRecordId() == id);
    }
    if (!used) object->setErased(true);
  }
  // Regenerating is not a change of the table.
  KvDbObjectImpl::of(this)->clearState(KvDbObjectState::kGraphicsModified);
  return eOk;
}

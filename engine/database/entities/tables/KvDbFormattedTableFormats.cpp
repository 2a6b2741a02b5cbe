// The formats of formatted table data: every property resolves from the inside out (content,
// cell, row, the cell style the table style gives the level, then a fixed default), and counts at
// a level only where the level's override mask has its bit. Setters store an override only where
// the value differs from what the level would inherit.
#include <cmath>

#include "KvDbField.h"
#include "KvDbTableContent.h"
#include "KvDbTableStyle.h"
#include "KvError.h"

namespace {

namespace Bits = KvTableFormatBits;

constexpr double kEpsilon = 1e-10;
constexpr uint32_t kFormatLocks = 0x30;
constexpr uint32_t kAutoScaleFlag = 0x100;

bool nearlyEqual(double a, double b) { return std::fabs(a - b) <= kEpsilon; }
bool sameValue(double a, double b) { return nearlyEqual(a, b); }
bool sameValue(const KvCmColor& a, const KvCmColor& b) { return a == b; }
bool sameValue(const KvDbObjectId& a, const KvDbObjectId& b) { return a == b; }

bool isSet(const KvTableFormat& f, uint32_t bit) {
  return ((f.cellOverrideMask | f.content.overrideMask) & bit) != 0;
}

void setBoth(KvTableFormat& f, uint32_t bit, bool on) {
  if (on) {
    f.cellOverrideMask |= bit;
    f.content.overrideMask |= bit;
  } else {
    f.cellOverrideMask &= ~bit;
    f.content.overrideMask &= ~bit;
  }
}

// One content property: its override bit, its place in the content format, the table style's
// value for a cell style name and the fixed default.
template <class T>
struct ContentProperty {
  uint32_t bit;
  T KvContentFormat::*member;
  T (KvDbTableStyle::*styleValue)(const KvString&) const;
  T fallback;
};

const ContentProperty<double> kRotation{Bits::kRotation, &KvContentFormat::rotation,
                                        &KvDbTableStyle::cellStyleRotation, 0.0};
const ContentProperty<KvCmColor> kContentColor{Bits::kContentColor, &KvContentFormat::color,
                                               &KvDbTableStyle::cellStyleContentColor,
                                               KvCmColor(KvCmEntityColor::kByBlock)};
const ContentProperty<KvDbObjectId> kTextStyle{Bits::kTextStyle, &KvContentFormat::textStyle,
                                               &KvDbTableStyle::cellStyleTextStyle, KvDbObjectId()};
const ContentProperty<double> kTextHeight{Bits::kTextHeight, &KvContentFormat::textHeight,
                                          &KvDbTableStyle::cellStyleTextHeight, 0.18};

// Columns (row -1) and the table (both -1) inherit from no style.
bool isColumnOrTable(int32_t row) { return row == -1; }

}  // namespace

// --- resolution --------------------------------------------------------------------------------

// The resolution walks, shared by the public getters and setters.
class KvDbFormattedTableResolver {
 public:
  explicit KvDbFormattedTableResolver(const KvDbFormattedTableData* self)
      : d_(self->tableDataImpl()) {}

  KvDbLinkedTableDataImpl* data() const { return d_; }
  KvSmartPtr<KvDbTableStyle> style() const { return kvdbOpenTableStyleOf(d_->tableStyleId); }

  template <class T>
  T styleValue(const ContentProperty<T>& p, const KvString& name) const {
    if (name.isEmpty()) return p.fallback;
    const KvSmartPtr<KvDbTableStyle> s = style();
    return s ? ((*s).*p.styleValue)(name) : p.fallback;
  }

  template <class T>
  T cellLevel(const ContentProperty<T>& p, int32_t row, int32_t column, int32_t content) const {
    if (row == -1 || column == -1) return rowLevel(p, row, column);
    const KvTableCellData* cell = d_->cellAt(row, column);
    if (!cell) {
      if constexpr (std::is_same_v<T, KvDbObjectId>) return KvDbObjectId();
      throw KvError(eInvalidInput);
    }
    if (content >= 0 && content < cell->contents.length()) {
      const KvTableFormat& f = cell->contents[content].format;
      if (isSet(f, p.bit)) return f.content.*p.member;
    }
    if (isSet(cell->format, p.bit)) return cell->format.content.*p.member;
    if (cell->cellStyleId == 0) return rowLevel(p, row, -1);
    return styleValue(p, d_->cellStyleNameAt(row, column));
  }

  template <class T>
  T rowLevel(const ContentProperty<T>& p, int32_t row, int32_t column) const {
    if (row != -1 && column != -1) return cellLevel(p, row, column, 0);
    const KvTableFormat* f = d_->formatAt(row, column);
    if (!f) {
      if constexpr (std::is_same_v<T, KvDbObjectId>) return KvDbObjectId();
      throw KvError(eInvalidInput);
    }
    if (isSet(*f, p.bit)) return f->content.*p.member;
    if (isColumnOrTable(row)) return p.fallback;
    return styleValue(p, d_->cellStyleNameAt(row, -1));
  }

  double blockScaleAt(int32_t row, int32_t column, int32_t content) const {
    if (row == -1 || column == -1) return blockScaleRow(row, column);
    const KvTableCellData* cell = d_->cellAt(row, column);
    if (!cell) throw KvError(eInvalidInput);
    const auto counts = [](const KvTableFormat& f) {
      return (f.cellOverrideMask & Bits::kBlockScale) ||
             ((f.content.overrideMask & Bits::kBlockScale) && !nearlyEqual(f.content.blockScale, 0));
    };
    if (content >= 0 && content < cell->contents.length() &&
        counts(cell->contents[content].format))
      return cell->contents[content].format.content.blockScale;
    if (counts(cell->format)) return cell->format.content.blockScale;
    return blockScaleRow(row, -1);
  }

  double blockScaleRow(int32_t row, int32_t column) const {
    if (row != -1 && column != -1) return blockScaleAt(row, column, 0);
    const KvTableFormat* f = d_->formatAt(row, column);
    if (!f) throw KvError(eInvalidInput);
    if (isSet(*f, Bits::kBlockScale) && !nearlyEqual(f->content.blockScale, 0))
      return f->content.blockScale;
    return 1.0;
  }

  bool autoScaleAt(int32_t row, int32_t column, int32_t content) const {
    if (row == -1 || column == -1) return autoScaleRow(row, column);
    const KvTableCellData* cell = d_->cellAt(row, column);
    if (!cell) return false;
    if (content >= 0 && content < cell->contents.length()) {
      const KvTableFormat& f = cell->contents[content].format;
      if (f.content.overrideMask & Bits::kAutoScale)
        return (f.content.propertyFlags & kAutoScaleFlag) != 0;
    }
    if (isSet(cell->format, Bits::kAutoScale))
      return (cell->format.content.propertyFlags & kAutoScaleFlag) != 0;
    return autoScaleRow(row, -1);
  }

  bool autoScaleRow(int32_t row, int32_t column) const {
    if (row != -1 && column != -1) return autoScaleAt(row, column, 0);
    const KvTableFormat* f = d_->formatAt(row, column);
    if (!f || !(f->content.overrideMask & Bits::kAutoScale)) return false;
    return (f->content.propertyFlags & kAutoScaleFlag) != 0;
  }

  int32_t alignment(int32_t row, int32_t column) const {
    const KvTableFormat* f = d_->formatAt(row, column);
    if (!f) throw KvError(eInvalidInput);
    if (isSet(*f, Bits::kAlignment)) return f->content.alignment;
    if (isColumnOrTable(row)) return 1;
    if (column != -1) {
      const KvTableFormat& rowFormat = d_->rows[row].format;
      if (rowFormat.cellOverrideMask & Bits::kAlignment) return rowFormat.content.alignment;
    }
    return styleAlignment(d_->cellStyleNameAt(row, column));
  }

  int32_t styleAlignment(const KvString& name) const {
    if (name.isEmpty()) return 1;
    const KvSmartPtr<KvDbTableStyle> s = style();
    return s ? s->cellStyleAlignment(name) : 1;
  }

  KvCmColor styleBackground(const KvString& name) const {
    const KvSmartPtr<KvDbTableStyle> s = name.isEmpty() ? nullptr : style();
    return s ? s->cellStyleBackgroundColor(name) : KvCmColor(KvCmEntityColor::kNone);
  }

  KvCmColor background(int32_t row, int32_t column) const {
    const KvTableFormat* f = d_->formatAt(row, column, 0);
    if (!f) throw KvError(eIsWriteProtected);
    if (isSet(*f, Bits::kBackgroundColor)) return f->backgroundColor;
    if (isColumnOrTable(row)) return KvCmColor(KvCmEntityColor::kNone);
    if (column != -1) {
      const KvTableFormat& own = d_->cellAt(row, column)->format;
      if (isSet(own, Bits::kBackgroundColor)) return own.backgroundColor;
      const KvTableFormat& rowFormat = d_->rows[row].format;
      if (isSet(rowFormat, Bits::kBackgroundColor)) return rowFormat.backgroundColor;
    }
    return styleBackground(d_->cellStyleNameAt(row, column));
  }

  // --- grid ---

  // The cell across an outer edge and the kind of its matching edge; false without one.
  bool neighbour(int32_t row, int32_t column, int32_t edge, int32_t& nRow, int32_t& nColumn,
                 int32_t& nEdge) const {
    if (row < 0 || column < 0 || !d_->cellAt(row, column)) return false;
    nRow = row;
    nColumn = column;
    switch (edge) {
      case 1:
        nRow = row - 1;
        nEdge = 4;
        return row > 0;
      case 4:
        nRow = row + 1;
        nEdge = 1;
        return row < d_->rows.length() - 1;
      case 8:
        nColumn = column - 1;
        nEdge = 32;
        return column > 0;
      case 32:
        nColumn = column + 1;
        nEdge = 8;
        return column < d_->numColumns() - 1;
      default:
        return false;
    }
  }

  // The kind of the style line between a cell and a like neighbour: 2 or 16; 0 for none.
  int32_t insideKind(int32_t row, int32_t column, int32_t edge) const {
    if (edge == 2 || edge == 16) return edge;
    if (row < 0 || column < 0) return 0;
    if (edge == 1 && row > 0)
      return d_->cellStyleNameAt(row - 1, column) == d_->cellStyleNameAt(row, column) ? 2 : 0;
    if (edge == 4 && row < d_->rows.length() - 1)
      return d_->cellStyleNameAt(row + 1, column) == d_->cellStyleNameAt(row, column) ? 2 : 0;
    if (edge == 8 && column > 0) return 16;
    if (edge == 32 && column < d_->numColumns() - 1) return 16;
    return 0;
  }

 private:
  KvDbLinkedTableDataImpl* d_;
};

namespace {

using Resolver = KvDbFormattedTableResolver;

// The target of a content property setter at cell level and the value it inherits there.
template <class T, class Inherit>
KvTableFormat& cellTarget(KvDbLinkedTableDataImpl* d, int32_t row, int32_t column, int32_t content,
                          Inherit inherit, T& inherited) {
  KvTableCellData* cell = d->cellAt(row, column);
  if (!cell) throw KvError(eInvalidInput);
  if (!d->canModifyFormat(row, column, true)) throw KvError(eIsWriteProtected);
  if (content >= 0) {
    if (cell->contents.isEmpty()) cell->contents.pushBack(KvCellContentData());
    if (content >= cell->contents.length()) throw KvError(eInvalidInput);
    inherited = inherit(-1);
    return cell->contents.writableAt(content).format;
  }
  inherited = inherit(-2);
  return cell->format;
}

}  // namespace

template <class T>
static void putContentProperty(KvDbFormattedTableData* self, const ContentProperty<T>& p,
                               int32_t row, int32_t column, int32_t content, const T& value,
                               bool cellForm) {
  self->requireOpenForWrite();
  const Resolver resolve(self);
  KvDbLinkedTableDataImpl* d = resolve.data();
  if (row != -1 && column != -1) {
    if (!cellForm) content = 0;
    T inherited{};
    KvTableFormat& target = cellTarget<T>(
        d, row, column, content,
        [&](int32_t level) {
          return level == -1 ? resolve.cellLevel(p, row, column, -1)
                             : resolve.rowLevel(p, row, -1);
        },
        inherited);
    target.content.*p.member = value;
    target.hasData = 1;
    setBoth(target, p.bit, !sameValue(value, inherited));
    return;
  }
  KvTableFormat* f = d->formatAt(row, column);
  if (!f) throw KvError(eInvalidInput);
  f->content.*p.member = value;
  f->hasData = 1;
  if (isColumnOrTable(row)) {
    setBoth(*f, p.bit, true);
    return;
  }
  const KvString name = d->cellStyleNameAt(row, -1);
  setBoth(*f, p.bit, name.isEmpty() || !sameValue(value, resolve.styleValue(p, name)));
}

// --- the public operations ---------------------------------------------------------------------

bool KvDbFormattedTableData::isCellFormatEditable(int32_t row, int32_t column) const {
  requireOpenForRead();
  const KvTableCellData* cell = tableDataImpl()->cellAt(row, column);
  return cell && !(cell->state & kFormatLocks);
}

double KvDbFormattedTableData::fetchRotation(int32_t row, int32_t column, int32_t content) const {
  requireOpenForRead();
  return Resolver(this).cellLevel(kRotation, row, column, content);
}
double KvDbFormattedTableData::fetchRotation(int32_t row, int32_t column) const {
  requireOpenForRead();
  return Resolver(this).rowLevel(kRotation, row, column);
}
void KvDbFormattedTableData::putRotation(int32_t row, int32_t column, int32_t content,
                                         double value) {
  putContentProperty(this, kRotation, row, column, content, value, true);
}
void KvDbFormattedTableData::putRotation(int32_t row, int32_t column, double value) {
  putContentProperty(this, kRotation, row, column, 0, value, false);
}

KvCmColor KvDbFormattedTableData::fetchContentColor(int32_t row, int32_t column,
                                                    int32_t content) const {
  requireOpenForRead();
  return Resolver(this).cellLevel(kContentColor, row, column, content);
}
KvCmColor KvDbFormattedTableData::fetchContentColor(int32_t row, int32_t column) const {
  requireOpenForRead();
  return Resolver(this).rowLevel(kContentColor, row, column);
}
void KvDbFormattedTableData::putContentColor(int32_t row, int32_t column, int32_t content,
                                             const KvCmColor& value) {
  putContentProperty(this, kContentColor, row, column, content, value, true);
}
void KvDbFormattedTableData::putContentColor(int32_t row, int32_t column, const KvCmColor& value) {
  putContentProperty(this, kContentColor, row, column, 0, value, false);
}

KvDbObjectId KvDbFormattedTableData::fetchTextStyle(int32_t row, int32_t column,
                                                    int32_t content) const {
  requireOpenForRead();
  return Resolver(this).cellLevel(kTextStyle, row, column, content);
}
KvDbObjectId KvDbFormattedTableData::fetchTextStyle(int32_t row, int32_t column) const {
  requireOpenForRead();
  return Resolver(this).rowLevel(kTextStyle, row, column);
}
void KvDbFormattedTableData::putTextStyle(int32_t row, int32_t column, int32_t content,
                                          const KvDbObjectId& value) {
  if (value.isNull() || !value.canLoad()) throw KvError(eInvalidInput);
  putContentProperty(this, kTextStyle, row, column, content, value, true);
}
void KvDbFormattedTableData::putTextStyle(int32_t row, int32_t column, const KvDbObjectId& value) {
  if (value.isNull() || !value.canLoad()) throw KvError(eInvalidInput);
  putContentProperty(this, kTextStyle, row, column, 0, value, false);
}

double KvDbFormattedTableData::fetchTextHeight(int32_t row, int32_t column,
                                               int32_t content) const {
  requireOpenForRead();
  return Resolver(this).cellLevel(kTextHeight, row, column, content);
}
double KvDbFormattedTableData::fetchTextHeight(int32_t row, int32_t column) const {
  requireOpenForRead();
  return Resolver(this).rowLevel(kTextHeight, row, column);
}
void KvDbFormattedTableData::putTextHeight(int32_t row, int32_t column, int32_t content,
                                           double value) {
  if (!(value > 0.0)) throw KvError(eInvalidInput);
  putContentProperty(this, kTextHeight, row, column, content, value, true);
}
void KvDbFormattedTableData::putTextHeight(int32_t row, int32_t column, double value) {
  if (!(value > 0.0)) throw KvError(eInvalidInput);
  putContentProperty(this, kTextHeight, row, column, 0, value, false);
}

double KvDbFormattedTableData::fetchBlockScale(int32_t row, int32_t column,
                                               int32_t content) const {
  requireOpenForRead();
  return Resolver(this).blockScaleAt(row, column, content);
}
double KvDbFormattedTableData::fetchBlockScale(int32_t row, int32_t column) const {
  requireOpenForRead();
  return Resolver(this).blockScaleRow(row, column);
}
void KvDbFormattedTableData::putBlockScale(int32_t row, int32_t column, int32_t content,
                                           double value) {
  requireOpenForWrite();
  const Resolver resolve(this);
  KvDbLinkedTableDataImpl* d = tableDataImpl();
  if (row == -1 || column == -1) return putBlockScale(row, column, value);
  double inherited = 1.0;
  KvTableFormat& target = cellTarget<double>(
      d, row, column, content,
      [&](int32_t level) {
        return level == -1 ? resolve.blockScaleAt(row, column, -1)
                           : resolve.blockScaleRow(row, -1);
      },
      inherited);
  target.content.blockScale = value;
  target.hasData = 1;
  setBoth(target, Bits::kBlockScale, !nearlyEqual(value, inherited));
}
void KvDbFormattedTableData::putBlockScale(int32_t row, int32_t column, double value) {
  requireOpenForWrite();
  if (row != -1 && column != -1) return putBlockScale(row, column, 0, value);
  KvTableFormat* f = tableDataImpl()->formatAt(row, column);
  if (!f) throw KvError(eInvalidInput);
  f->content.blockScale = value;
  setBoth(*f, Bits::kBlockScale, true);
  // The override goes to files only with the record's has-data flag.
  f->hasData = 1;
}

bool KvDbFormattedTableData::fetchAutoScale(int32_t row, int32_t column, int32_t content) const {
  requireOpenForRead();
  return Resolver(this).autoScaleAt(row, column, content);
}
bool KvDbFormattedTableData::fetchAutoScale(int32_t row, int32_t column) const {
  requireOpenForRead();
  return Resolver(this).autoScaleRow(row, column);
}
void KvDbFormattedTableData::putAutoScale(int32_t row, int32_t column, int32_t content,
                                          bool value) {
  requireOpenForWrite();
  if (row == -1 || column == -1) return putAutoScale(row, column, value);
  const Resolver resolve(this);
  bool inherited = false;
  KvTableFormat& target = cellTarget<bool>(
      tableDataImpl(), row, column, content,
      [&](int32_t level) {
        return level == -1 ? resolve.autoScaleAt(row, column, -1) : resolve.autoScaleRow(row, -1);
      },
      inherited);
  if (value == inherited) {
    target.content.overrideMask &= ~Bits::kAutoScale;
    target.content.propertyFlags &= ~kAutoScaleFlag;
    return;
  }
  target.content.overrideMask |= Bits::kAutoScale;
  // Files carry a record's fields only with its has-data flag: an override without it would
  // be lost at the next save.
  target.hasData = 1;
  if (value)
    target.content.propertyFlags |= kAutoScaleFlag;
  else
    target.content.propertyFlags &= ~kAutoScaleFlag;
}
void KvDbFormattedTableData::putAutoScale(int32_t row, int32_t column, bool value) {
  requireOpenForWrite();
  if (row != -1 && column != -1) return putAutoScale(row, column, 0, value);
  KvTableFormat* f = tableDataImpl()->formatAt(row, column);
  if (!f) throw KvError(eInvalidInput);
  if (value) {
    f->content.overrideMask |= Bits::kAutoScale;
    f->content.propertyFlags |= kAutoScaleFlag;
    // As at cell level: without the has-data flag the override would not reach a file.
    f->hasData = 1;
  } else {
    f->content.overrideMask &= ~Bits::kAutoScale;
    f->content.propertyFlags &= ~kAutoScaleFlag;
  }
}

int32_t KvDbFormattedTableData::fetchAlignment(int32_t row, int32_t column) const {
  requireOpenForRead();
  return Resolver(this).alignment(row, column);
}

void KvDbFormattedTableData::putAlignment(int32_t row, int32_t column, int32_t value) {
  requireOpenForWrite();
  const Resolver resolve(this);
  KvDbLinkedTableDataImpl* d = tableDataImpl();
  KvTableFormat* f = d->formatAt(row, column);
  if (!f) throw KvError(eInvalidInput);
  if (isColumnOrTable(row)) {
    f->content.alignment = value;
    f->hasData = 1;
    return;
  }
  int32_t reference = 1;
  KvString name;
  if (column != -1) {
    if (!d->canModifyFormat(row, column, true)) throw KvError(eIsWriteProtected);
    if (d->cellAt(row, column)->cellStyleId != 0) {
      name = d->cellStyleNameAt(row, column);
      reference = resolve.styleAlignment(name);
    } else {
      name = d->cellStyleNameAt(row, -1);
      reference = resolve.alignment(row, -1);
    }
  } else {
    name = d->cellStyleNameAt(row, -1);
    reference = resolve.styleAlignment(name);
  }
  f->content.alignment = value;
  f->hasData = 1;
  setBoth(*f, Bits::kAlignment, !(value == reference && !name.isEmpty()));
}

KvCmColor KvDbFormattedTableData::fetchBackgroundColor(int32_t row, int32_t column) const {
  requireOpenForRead();
  return Resolver(this).background(row, column);
}

void KvDbFormattedTableData::putBackgroundColor(int32_t row, int32_t column,
                                                const KvCmColor& color) {
  requireOpenForWrite();
  const Resolver resolve(this);
  KvDbLinkedTableDataImpl* d = tableDataImpl();
  KvTableFormat* f = d->formatAt(row, column);
  if (!f) throw KvError(eIsWriteProtected);
  const bool none = color.methodCode() == KvCmEntityColor::kNone;
  if (isColumnOrTable(row)) {
    f->backgroundColor = color;
    f->backgroundFill = !none;
    f->hasData = 1;
    return;
  }
  KvCmColor reference(KvCmEntityColor::kNone);
  if (column != -1) {
    if (!d->canModifyFormat(row, column, true)) throw KvError(eIsWriteProtected);
    reference = d->cellAt(row, column)->cellStyleId != 0
                    ? resolve.styleBackground(d->cellStyleNameAt(row, column))
                    : resolve.background(row, -1);
  } else {
    reference = resolve.styleBackground(d->cellStyleNameAt(row, -1));
  }
  f->backgroundColor = color;
  f->backgroundFill = !none;
  f->hasData = 1;
  // An override stays wherever the colour differs from what the level shows without it, so
  // "no fill" on a cell of a filled row holds.
  setBoth(*f, Bits::kBackgroundColor, !(color == reference));
}

int32_t KvDbFormattedTableData::fetchContentLayout(int32_t row, int32_t column) const {
  requireOpenForRead();
  const KvTableCellData* cell = tableDataImpl()->cellAt(row, column);
  return cell && (cell->format.cellOverrideMask & Bits::kContentLayout) ? cell->format.contentLayout
                                                                         : 1;
}

void KvDbFormattedTableData::putContentLayout(int32_t row, int32_t column, int32_t layout) {
  requireOpenForWrite();
  KvTableCellData* cell = tableDataImpl()->cellAt(row, column);
  if (!cell) throw KvError(eInvalidInput);
  if (cell->state & kFormatLocks) throw KvError(eIsWriteProtected);
  if (layout == 1) {
    cell->format.cellOverrideMask &= ~Bits::kContentLayout;
  } else {
    cell->format.cellOverrideMask |= Bits::kContentLayout;
    // The override goes to files only with the record's has-data flag.
    cell->format.hasData = 1;
  }
  cell->format.contentLayout = layout;
}

int32_t KvDbFormattedTableData::fetchFlowDirection() const {
  requireOpenForRead();
  const Resolver resolve(this);
  const KvTableFormat& f = tableDataImpl()->tableFormat;
  if (f.cellOverrideMask & Bits::kFlowDirection) return (f.tableFlags & Bits::kTableFlowsUp) ? 1 : 0;
  const KvSmartPtr<KvDbTableStyle> s = resolve.style();
  return s ? s->fetchFlowDirection() : 0;
}

void KvDbFormattedTableData::putFlowDirection(int32_t direction) {
  requireOpenForWrite();
  const Resolver resolve(this);
  KvTableFormat& f = tableDataImpl()->tableFormat;
  const KvSmartPtr<KvDbTableStyle> s = resolve.style();
  if (s && s->fetchFlowDirection() == direction)
    f.cellOverrideMask &= ~Bits::kFlowDirection;
  else
    f.cellOverrideMask |= Bits::kFlowDirection;
  f.hasData = 1;
  if (direction)
    f.tableFlags |= Bits::kTableFlowsUp;
  else
    f.tableFlags &= ~Bits::kTableFlowsUp;
}

namespace {

uint32_t marginBit(int32_t kind) {
  switch (kind) {
    case 1:
      return Bits::kTopMargin;
    case 2:
      return Bits::kLeftMargin;
    case 4:
      return Bits::kBottomMargin;
    case 8:
      return Bits::kRightMargin;
    case 16:
      return Bits::kHorizontalSpacing;
    case 32:
      return Bits::kVerticalSpacing;
    default:
      return 0;
  }
}

}  // namespace

double KvDbFormattedTableData::fetchMargin(int32_t row, int32_t column, int32_t kind) const {
  requireOpenForRead();
  const Resolver resolve(this);
  KvDbLinkedTableDataImpl* d = tableDataImpl();
  const KvTableFormat* f = d->formatAt(row, column);
  if (!f) throw KvError(eInvalidInput);
  const uint32_t bit = marginBit(kind);
  const int slot = KvCellMargins::slotOf(kind);
  if (bit && (f->cellOverrideMask & bit)) return f->margins.values[slot];
  const KvSmartPtr<KvDbTableStyle> s = resolve.style();
  if (row == -1 && column == -1) return s ? s->cellStyleMargin(kind, KvString(u"Table")) : 0.06;
  if (bit && (d->tableFormat.cellOverrideMask & bit)) return d->tableFormat.margins.values[slot];
  if (row >= 0 && bit && (d->rows[row].format.cellOverrideMask & bit))
    return d->rows[row].format.margins.values[slot];
  return s ? s->cellStyleMargin(kind, d->cellStyleNameAt(row, column)) : 0.06;
}

void KvDbFormattedTableData::putMargin(int32_t row, int32_t column, int32_t kinds, double value) {
  requireOpenForWrite();
  KvTableFormat* f = tableDataImpl()->formatAt(row, column);
  if (!f) throw KvError(eInvalidInput);
  for (int32_t kind : KvTableFormat::kEdgeKinds) {
    if (!(kinds & kind)) continue;
    f->margins.values[KvCellMargins::slotOf(kind)] = value;
    f->cellOverrideMask |= marginBit(kind);
  }
  f->marginsPresent = 1;
  // Margins set alone would otherwise never reach a file: the record's fields are written only
  // with its has-data flag.
  f->hasData = 1;
}

// --- grid properties ---------------------------------------------------------------------------

namespace {

// One grid property: its override bit, its place in the grid format, the style's value for an
// edge kind and a cell style name, and the default.
template <class T>
struct GridProperty {
  uint32_t bit;
  T KvGridFormat::*member;
  T (KvDbTableStyle::*styleValue)(int32_t, const KvString&) const;
  T fallback;
};

const GridProperty<int32_t> kLineStyle{Bits::kGridLineStyle, &KvGridFormat::lineStyle,
                                       &KvDbTableStyle::cellStyleGridLineStyle, 1};
const GridProperty<int32_t> kLineweight{Bits::kGridLineweight, &KvGridFormat::lineweight,
                                        &KvDbTableStyle::cellStyleGridLineweight, -2};
const GridProperty<KvDbObjectId> kLinetype{Bits::kGridLinetype, &KvGridFormat::linetype,
                                           &KvDbTableStyle::cellStyleGridLinetype, KvDbObjectId()};
const GridProperty<KvCmColor> kGridColor{Bits::kGridColor, &KvGridFormat::color,
                                         &KvDbTableStyle::cellStyleGridColor,
                                         KvCmColor(KvCmEntityColor::kByBlock)};
const GridProperty<int32_t> kVisibility{Bits::kGridVisibility, &KvGridFormat::visibility,
                                        &KvDbTableStyle::cellStyleGridVisibility, 0};
const GridProperty<double> kSpacing{Bits::kGridSpacing, &KvGridFormat::spacing,
                                    &KvDbTableStyle::cellStyleGridSpacing, 0.045};

constexpr int32_t kDoubleLine = 2;

template <class T>
T fetchGrid(const Resolver& resolve, const GridProperty<T>& p, int32_t row, int32_t column,
            int32_t edge) {
  KvDbLinkedTableDataImpl* d = resolve.data();
  const KvGridFormat* grid = d->gridFormatAt(row, column, edge);
  if (!grid) throw KvError(eInvalidInput);
  if (grid->overrideMask & p.bit) return grid->*p.member;
  const KvSmartPtr<KvDbTableStyle> style = resolve.style();
  int32_t nRow = 0, nColumn = 0, nEdge = 0;
  const bool across = resolve.neighbour(row, column, edge, nRow, nColumn, nEdge);
  if (across) {
    const KvGridFormat* other = d->gridFormatAt(nRow, nColumn, nEdge);
    const uint32_t mask = other ? other->overrideMask : 0;
    const uint32_t accepted = p.bit == Bits::kGridSpacing ? (Bits::kGridSpacing | Bits::kGridLineStyle)
                                                          : p.bit;
    if (other && (mask & accepted)) return other->*p.member;
    if (style && (p.bit == Bits::kGridLineStyle || p.bit == Bits::kGridSpacing)) {
      const KvString name = d->cellStyleNameAt(nRow, nColumn);
      if (style->cellStyleGridLineStyle(nEdge, name) == kDoubleLine) {
        if constexpr (std::is_same_v<T, int32_t>) return kDoubleLine;
        if constexpr (std::is_same_v<T, double>) return style->cellStyleGridSpacing(nEdge, name);
      }
    }
  }
  const bool visibility = p.bit == Bits::kGridVisibility;
  if (!visibility || column != -1) {
    const KvGridFormat* level = d->gridFormatAt(row, -1, edge);
    if (level && (level->overrideMask & p.bit)) return level->*p.member;
    if (visibility && across && nRow >= 0) {
      const KvGridFormat* otherRow = d->gridFormatAt(nRow, -1, nEdge);
      if (otherRow && (otherRow->overrideMask & p.bit)) return otherRow->*p.member;
    }
  }
  if (!style) return p.fallback;
  const KvString name = d->cellStyleNameAt(row, column);
  if constexpr (std::is_same_v<T, int32_t>) {
    if (visibility) {
      // A line is drawn when either side's style shows it.
      const int32_t first = style->cellStyleGridVisibility(edge, name);
      int32_t second = 1;
      const int32_t inside = resolve.insideKind(row, column, edge);
      if (inside != 0) {
        second = style->cellStyleGridVisibility(inside, name);
      } else if (across) {
        const KvTableCellData* cell = d->cellAt(nRow, nColumn);
        if (cell && cell->cellStyleId != 0)
          second = style->cellStyleGridVisibility(nEdge, d->cellStyleNameAt(nRow, nColumn));
      }
      return first == 1 && second == 1 ? 1 : 0;
    }
  }
  return ((*style).*p.styleValue)(edge, name);
}

template <class T>
void putGrid(KvDbLinkedTableDataImpl* d, const Resolver& resolve, const GridProperty<T>& p,
             int32_t row, int32_t column, int32_t edges, const T& value) {
  KvTableFormat* f = d->formatAt(row, column);
  if (!f) throw KvError(eInvalidInput);
  for (int32_t edge : KvTableFormat::kEdgeKinds) {
    if (!(edges & edge)) continue;
    KvGridFormat* grid = f->gridFormatFor(edge);
    if (!grid) continue;
    grid->overrideMask |= p.bit;
    grid->present = true;
    grid->*p.member = value;
    f->hasData = 1;
    int32_t nRow = 0, nColumn = 0, nEdge = 0;
    if (edge == 2 || edge == 16 || !resolve.neighbour(row, column, edge, nRow, nColumn, nEdge))
      continue;
    if (KvGridFormat* other = d->gridFormatAt(nRow, nColumn, nEdge))
      if (other->overrideMask & p.bit) other->*p.member = value;
  }
}

}  // namespace

#define KV_GRID_ACCESSORS(Name, Type, Property)                                                 \
  Type KvDbFormattedTableData::fetchGrid##Name(int32_t row, int32_t column, int32_t edge)       \
      const {                                                                                   \
    requireOpenForRead();                                                                       \
    return fetchGrid(Resolver(this), Property, row, column, edge);                              \
  }                                                                                             \
  void KvDbFormattedTableData::putGrid##Name(int32_t row, int32_t column, int32_t edges,        \
                                             const Type& value) {                               \
    requireOpenForWrite();                                                                      \
    putGrid(tableDataImpl(), Resolver(this), Property, row, column, edges, value);              \
  }

KV_GRID_ACCESSORS(LineStyle, int32_t, kLineStyle)
KV_GRID_ACCESSORS(Lineweight, int32_t, kLineweight)
KV_GRID_ACCESSORS(Linetype, KvDbObjectId, kLinetype)
KV_GRID_ACCESSORS(Color, KvCmColor, kGridColor)
KV_GRID_ACCESSORS(Visibility, int32_t, kVisibility)
KV_GRID_ACCESSORS(DoubleLineSpacing, double, kSpacing)
#undef KV_GRID_ACCESSORS

void KvDbFormattedTableData::fetchGridProperty(int32_t row, int32_t column, int32_t edge,
                                               KvGridProperty& property) const {
  requireOpenForRead();
  if (!tableDataImpl()->gridFormatAt(row, column, edge)) return;
  const Resolver resolve(this);
  const uint32_t mask = property.propertyMask;
  if (mask & Bits::kGridColor) property.color = fetchGrid(resolve, kGridColor, row, column, edge);
  if (mask & Bits::kGridSpacing)
    property.spacing = fetchGrid(resolve, kSpacing, row, column, edge);
  if (mask & Bits::kGridLineStyle)
    property.lineStyle = fetchGrid(resolve, kLineStyle, row, column, edge);
  if (mask & Bits::kGridLineweight)
    property.lineweight = fetchGrid(resolve, kLineweight, row, column, edge);
  if (mask & Bits::kGridVisibility)
    property.visibility = fetchGrid(resolve, kVisibility, row, column, edge);
  if (mask & Bits::kGridLinetype)
    property.linetype = fetchGrid(resolve, kLinetype, row, column, edge);
}

void KvDbFormattedTableData::putGridProperty(int32_t row, int32_t column, int32_t edges,
                                             const KvGridProperty& property) {
  requireOpenForWrite();
  KvTableFormat* f = tableDataImpl()->formatAt(row, column);
  if (!f) return;
  const uint32_t mask = property.propertyMask;
  for (int32_t edge : KvTableFormat::kEdgeKinds) {
    if (!(edges & edge)) continue;
    KvGridFormat* grid = f->gridFormatFor(edge);
    if (!grid) continue;
    if (mask & Bits::kGridLineStyle) grid->lineStyle = property.lineStyle;
    if (mask & Bits::kGridLineweight) grid->lineweight = property.lineweight;
    if (mask & Bits::kGridLinetype) grid->linetype = property.linetype;
    if (mask & Bits::kGridColor) grid->color = property.color;
    if (mask & Bits::kGridVisibility) grid->visibility = property.visibility;
    if (mask & Bits::kGridSpacing) grid->spacing = property.spacing;
    grid->overrideMask |= mask;
    grid->present = true;
    f->hasData = 1;
  }
}

void KvDbFormattedTableData::putGridPropertyOnRange(const KvCellRange& range, int32_t edges,
                                                    const KvGridProperty& property) {
  requireOpenForWrite();
  const int32_t inside = edges & (2 | 16);
  if (inside && range.topRow == range.bottomRow && range.leftColumn == range.rightColumn)
    putGridProperty(range.topRow, range.leftColumn, edges, property);
  if (edges & (8 | 32))
    for (int32_t r = range.topRow; r <= range.bottomRow; ++r) {
      if (edges & 8) putGridProperty(r, range.leftColumn, 8, property);
      if (edges & 32) putGridProperty(r, range.rightColumn, 32, property);
    }
  if (edges & (1 | 4))
    for (int32_t c = range.leftColumn; c <= range.rightColumn; ++c) {
      if (edges & 1) putGridProperty(range.topRow, c, 1, property);
      if (edges & 4) putGridProperty(range.bottomRow, c, 4, property);
    }
  if (inside)
    for (int32_t r = range.topRow; r <= range.bottomRow; ++r)
      for (int32_t c = range.leftColumn; c <= range.rightColumn; ++c) {
        if ((edges & 2) && r != range.bottomRow) putGridProperty(r, c, 4, property);
        if ((edges & 16) && c != range.rightColumn) putGridProperty(r, c, 32, property);
      }
}

// --- override masks ----------------------------------------------------------------------------

uint32_t KvDbFormattedTableData::fetchGridOverrides(int32_t row, int32_t column,
                                                    int32_t edge) const {
  requireOpenForRead();
  const KvGridFormat* grid = tableDataImpl()->gridFormatAt(row, column, edge);
  return grid ? grid->overrideMask : 0;
}

uint32_t KvDbFormattedTableData::fetchCellOverrides(int32_t row, int32_t column,
                                                    int32_t content) const {
  requireOpenForRead();
  const KvTableFormat* f = tableDataImpl()->formatAt(row, column, content);
  return f ? f->cellOverrideMask : 0;
}

void KvDbFormattedTableData::addGridOverrides(int32_t row, int32_t column, int32_t edges,
                                              uint32_t bits) {
  requireOpenForWrite();
  KvTableFormat* f = tableDataImpl()->formatAt(row, column);
  if (!f) return;
  for (int32_t edge : KvTableFormat::kEdgeKinds) {
    KvGridFormat* grid = f->gridFormatFor(edge);
    if (!grid) break;
    if (!(edges & edge)) continue;
    grid->overrideMask |= bits;
    grid->present = true;
  }
}

void KvDbFormattedTableData::addCellOverrides(int32_t row, int32_t column, int32_t content,
                                              uint32_t bits) {
  requireOpenForWrite();
  if (KvTableFormat* f = tableDataImpl()->formatAt(row, column, content))
    f->cellOverrideMask |= bits;
}

void KvDbFormattedTableData::clearOverrides(int32_t row, int32_t column) {
  requireOpenForWrite();
  KvDbLinkedTableDataImpl* d = tableDataImpl();
  KvTableFormat* first = d->formatAt(row, column, 0);
  if (!first) return;
  first->cellOverrideMask = 0;
  first->content.overrideMask = 0;
  KvTableFormat* level = d->formatAt(row, column);
  for (KvGridFormat& grid : level->grids) {
    grid.overrideMask = 0;
    grid.present = false;
  }
  if (KvTableCellData* cell = d->cellAt(row, column)) {
    cell->format.cellOverrideMask = 0;
    cell->format.content.overrideMask = 0;
    for (int32_t k = 0; k < cell->contents.length(); ++k) {
      KvTableFormat& f = cell->contents.writableAt(k).format;
      f.cellOverrideMask = 0;
      f.content.overrideMask = 0;
    }
  }
}

// --- insertion with formats, field contents ----------------------------------------------------

int32_t KvDbFormattedTableData::insertRowsCopyingFormat(int32_t index, int32_t source,
                                                        int32_t count) {
  if (count < 1) throw KvError(eInvalidInput);
  const int32_t first = insertRows(index, count);
  KvDbLinkedTableDataImpl* d = tableDataImpl();
  if (source == -1 || source == first) return first;
  // The source is addressed in the grid after the insertion.
  const int32_t from = source;
  if (from < 0 || from >= d->rows.length()) return first;
  const KvTableRowData pattern = d->rows[from];
  for (int32_t r = first; r < first + count; ++r) {
    KvTableRowData& row = d->rows.writableAt(r);
    row.height = pattern.height;
    row.format = pattern.format;
    row.cellStyleId = pattern.cellStyleId;
    for (int32_t c = 0; c < row.cells.length() && c < pattern.cells.length(); ++c) {
      KvTableCellData& cell = row.cells.writableAt(c);
      for (const KvCellContentData& content : pattern.cells[c].contents) {
        KvCellContentData fresh;
        fresh.format = content.format;
        cell.contents.pushBack(fresh);
      }
      cell.format = pattern.cells[c].format;
      cell.cellStyleId = pattern.cells[c].cellStyleId;
    }
  }
  for (int32_t c = 0; c < d->numColumns(); ++c) {
    const KvCellRange merged = d->fetchMergedRange(from, c);
    if (merged.topRow == -1) continue;
    if (merged.topRow == from && merged.bottomRow == from)
      for (int32_t r = first; r < first + count; ++r)
        d->mergedRanges.pushBack({r, merged.leftColumn, r, merged.rightColumn});
    c = merged.rightColumn;
  }
  return first;
}

int32_t KvDbFormattedTableData::insertColumnsCopyingFormat(int32_t index, int32_t source,
                                                           int32_t count) {
  if (count < 1) throw KvError(eInvalidInput);
  const int32_t first = insertColumns(index, count);
  KvDbLinkedTableDataImpl* d = tableDataImpl();
  if (source == -1 || source == first) return first;
  const int32_t from = source;
  if (from < 0 || from >= d->numColumns()) return first;
  for (int32_t c = first; c < first + count; ++c) {
    if (from < d->columns.length() && c < d->columns.length()) {
      const KvTableColumnData pattern = d->columns[from];
      KvTableColumnData& column = d->columns.writableAt(c);
      column.width = pattern.width;
      column.format = pattern.format;
      column.cellStyleId = pattern.cellStyleId;
    }
    for (int32_t r = 0; r < d->rows.length(); ++r) {
      const KvTableCellData pattern = d->rows[r].cells[from];
      KvTableCellData& cell = d->rows.writableAt(r).cells.writableAt(c);
      for (const KvCellContentData& content : pattern.contents) {
        KvCellContentData fresh;
        fresh.format = content.format;
        cell.contents.pushBack(fresh);
      }
      cell.format = pattern.format;
      cell.cellStyleId = pattern.cellStyleId;
    }
  }
  for (int32_t r = 0; r < d->rows.length(); ++r) {
    const KvCellRange merged = d->fetchMergedRange(r, from);
    if (merged.topRow == -1) continue;
    if (merged.leftColumn == from && merged.rightColumn == from)
      for (int32_t c = first; c < first + count; ++c)
        d->mergedRanges.pushBack({merged.topRow, c, merged.bottomRow, c});
    r = merged.bottomRow;
  }
  return first;
}

void KvDbFormattedTableData::putFieldContent(int32_t row, int32_t column, int32_t content,
                                             const KvDbObjectId& field, bool applyFormat) {
  requireOpenForWrite();
  KvTableCellData* cell = tableDataImpl()->cellAt(row, column);
  if (!cell || content < 0 || content >= cell->contents.length()) throw KvError(eInvalidInput);
  KvCellContentData& target = cell->contents.writableAt(content);
  const KvDbObjectId previous =
      target.kind == KvCellContentData::kField ? target.objectId : KvDbObjectId();
  target.kind = KvCellContentData::kField;
  target.objectId = field;
  target.attributes.clear();
  releaseOwnedField(previous, field);
  if (field.isNull() || !applyFormat) return;
  const KvDbObjectPtr object = field.openOrThrow(KvDb::openForWriting);
  if (const KvSmartPtr<KvDbField> opened = KvDbField::query(object.get()))
    opened->putFormat(cell->format.content.formatString);
}

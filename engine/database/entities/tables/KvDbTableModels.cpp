// The two models of a table kept in agreement: the own cell grid of older files rebuilt from the
// table content, and the content built from the own grid after such a file was read. A cell's
// own overrides travel in the content cell's format record (its override mask and grid edges),
// the table-level overrides stay in the table's own list.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "KvDbAttributeDefinition.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbObjectIterator.h"
#include "KvDbTable.h"
#include "KvDbTableContent.h"
#include "KvDbTableImpl.h"
#include "KvDbTableStyle.h"
#include "KvDbTableStyleImpl.h"
#include "KvError.h"
#include "KvTableFormat.h"

namespace {

const KvChar kChecksumKey[] = u"ACAD_ROUNDTRIP_2008_CELL_CHECKSUM";

// Cell edges top, right, bottom, left and the content grid edge kinds they lie on.
constexpr int32_t kEdgeMasks[4] = {1, 2, 4, 8};
constexpr int32_t kGridKinds[4] = {1, 32, 4, 8};

KvTableVariant vBool(bool v) {
  KvTableVariant x;
  x.assignBool(v);
  return x;
}
KvTableVariant vInt16(int16_t v) {
  KvTableVariant x;
  x.assignInt16(v);
  return x;
}
KvTableVariant vDouble(double v) {
  KvTableVariant x;
  x.assignDouble(v);
  return x;
}
KvTableVariant vColor(const KvCmColor& c) {
  KvTableVariant x;
  x.putColor(c);
  return x;
}
KvTableVariant vId(const KvDbObjectId& id) {
  KvTableVariant x;
  x.putObjectId(id);
  return x;
}

KvString rowStyleNameOfKind(int32_t kind) {
  return KvString(kind == 2   ? KvTableStyleNames::kTitle
                  : kind == 4 ? KvTableStyleNames::kHeader
                              : KvTableStyleNames::kData);
}

// The content's cell to own-grid cell: the cell's own overrides from its format record.
void overridesFromFormat(const KvTableFormat& f, KvTableEntityCell& cell) {
  using namespace KvTableProperty;
  const uint32_t mask = f.cellOverrideMask | f.content.overrideMask;
  if (mask & KvTableFormatBits::kAlignment) cell.overrides.put(kCellAlignment, vInt16(int16_t(f.content.alignment)));
  if (mask & KvTableFormatBits::kContentColor) cell.overrides.put(kCellContentColor, vColor(f.content.color));
  if (mask & KvTableFormatBits::kTextStyle) cell.overrides.put(kCellTextStyle, vId(f.content.textStyle));
  if (mask & KvTableFormatBits::kTextHeight) cell.overrides.put(kCellTextHeight, vDouble(f.content.textHeight));
  if (mask & KvTableFormatBits::kBackgroundColor) {
    const bool none = f.backgroundColor.methodCode() == KvCmEntityColor::kNone;
    cell.overrides.put(kCellBackgroundNone, vBool(none));
    if (!none) cell.overrides.put(kCellBackgroundColor, vColor(f.backgroundColor));
  }
}

// The content cell's grid edges into the own grid, through the edge setters: an edge the cell
// shares with its neighbour is held once, by the side that set it first.
void edgeOverridesFromFormat(KvDbTableImpl& t, int32_t row, int32_t column,
                             const KvTableFormat& f) {
  using namespace KvTableProperty;
  for (int32_t e = 0; e < 4; ++e) {
    const KvGridFormat* grid = f.gridFormatFor(kGridKinds[e]);
    if (!grid || !grid->present || grid->overrideMask == 0) continue;
    if (grid->overrideMask & KvTableFormatBits::kGridColor)
      t.putCellEdgeOverride(row, column, e, kCellEdgeColor, vColor(grid->color));
    if (grid->overrideMask & KvTableFormatBits::kGridLineweight)
      t.putCellEdgeOverride(row, column, e, kCellEdgeLineweight, vInt16(int16_t(grid->lineweight)));
    if (grid->overrideMask & KvTableFormatBits::kGridVisibility)
      t.putCellEdgeOverride(row, column, e, kCellEdgeVisibility, vBool(grid->visibility == 0));
  }
}

// The reverse: the own-grid cell's overrides into the content cell's format record.
void overridesToFormat(const KvTableEntityCell& cell, KvTableFormat& f) {
  using namespace KvTableProperty;
  KvTableVariant v;
  auto mark = [&](uint32_t bit) {
    f.cellOverrideMask |= bit;
    f.hasData = 1;
  };
  if (cell.fetchOverride(kCellAlignment, v) && v.type() == KvVariant::kInt16) {
    f.content.alignment = v.int16Value();
    mark(KvTableFormatBits::kAlignment);
  }
  if (cell.fetchOverride(kCellContentColor, v) && v.type() == KvTableVariant::kColor) {
    f.content.color = v.asColor();
    mark(KvTableFormatBits::kContentColor);
  }
  if (cell.fetchOverride(kCellTextStyle, v) && v.type() == KvTableVariant::kObjectId) {
    f.content.textStyle = v.asObjectId();
    mark(KvTableFormatBits::kTextStyle);
  }
  if (cell.fetchOverride(kCellTextHeight, v) && v.type() == KvVariant::kDouble) {
    f.content.textHeight = v.doubleValue();
    mark(KvTableFormatBits::kTextHeight);
  }
  const bool none = cell.fetchOverride(kCellBackgroundNone, v) && v.type() == KvVariant::kBool &&
                    v.boolValue();
  if (none) {
    f.backgroundColor = KvCmColor(KvCmEntityColor::kNone);
    mark(KvTableFormatBits::kBackgroundColor);
  } else if (cell.fetchOverride(kCellBackgroundColor, v) && v.type() == KvTableVariant::kColor) {
    f.backgroundColor = v.asColor();
    f.backgroundFill = true;
    mark(KvTableFormatBits::kBackgroundColor);
  }
  for (int32_t e = 0; e < 4; ++e) {
    KvGridFormat* grid = f.gridFormatFor(kGridKinds[e]);
    if (!grid) continue;
    if (cell.fetchOverride(kCellEdgeColor + e, v) && v.type() == KvTableVariant::kColor) {
      grid->color = v.asColor();
      grid->overrideMask |= KvTableFormatBits::kGridColor;
      grid->present = true;
    }
    if (cell.fetchOverride(kCellEdgeLineweight + e, v) && v.type() == KvVariant::kInt16) {
      grid->lineweight = v.int16Value();
      grid->overrideMask |= KvTableFormatBits::kGridLineweight;
      grid->present = true;
    }
    if (cell.fetchOverride(kCellEdgeVisibility + e, v) && v.type() == KvVariant::kBool) {
      grid->visibility = v.boolValue() ? 0 : 1;
      grid->overrideMask |= KvTableFormatBits::kGridVisibility;
      grid->present = true;
    }
    if (grid->present) f.hasData = 1;
  }
}


// The rows whose formats the older model keeps once per row group as table overrides: the title
// row (group 0), the header row (1) and the data rows (2). A row of the data region styled
// otherwise is not a data row.
int32_t groupRow(const KvDbTable* owner, int32_t group) {
  return owner->rowIndexOfKind(group == 0 ? 2 : group == 1 ? 4 : 1);
}

// The row group's table overrides from the row's format: a property the row overrides is
// stored, one it leaves to its cell style is removed.
void rowOverridesFromFormat(KvDbTableImpl& t, const KvTableFormat& f, int32_t group) {
  using namespace KvTableProperty;
  const uint32_t mask = f.cellOverrideMask | f.content.overrideMask;
  auto keep = [&](uint32_t bit, int32_t id, const KvTableVariant& value) {
    if (mask & bit)
      t.putTableOverride(id + group, value);
    else
      t.removeTableOverride(id + group);
  };
  keep(KvTableFormatBits::kAlignment, kAlignment, vInt16(int16_t(f.content.alignment)));
  keep(KvTableFormatBits::kContentColor, kContentColor, vColor(f.content.color));
  keep(KvTableFormatBits::kTextStyle, kTextStyle, vId(f.content.textStyle));
  keep(KvTableFormatBits::kTextHeight, kTextHeight, vDouble(f.content.textHeight));
  const bool none = f.backgroundColor.methodCode() == KvCmEntityColor::kNone;
  keep(KvTableFormatBits::kBackgroundColor, kBackgroundNone, vBool(none));
  if (none)
    t.removeTableOverride(kBackgroundColor + group);
  else
    keep(KvTableFormatBits::kBackgroundColor, kBackgroundColor, vColor(f.backgroundColor));
  for (int32_t k = 0; k < 6; ++k) {
    const KvGridFormat* grid = f.gridFormatFor(1 << k);
    const uint32_t gridMask = grid && grid->present ? grid->overrideMask : 0;
    const int32_t edge = 6 * group + k;
    auto keepEdge = [&](uint32_t bit, int32_t id, const KvTableVariant& value) {
      if (gridMask & bit)
        t.putTableOverride(id + edge, value);
      else
        t.removeTableOverride(id + edge);
    };
    if (!grid) {
      t.removeTableOverride(kGridColor + edge);
      t.removeTableOverride(kGridLineweight + edge);
      t.removeTableOverride(kGridVisibility + edge);
      continue;
    }
    keepEdge(KvTableFormatBits::kGridColor, kGridColor, vColor(grid->color));
    keepEdge(KvTableFormatBits::kGridLineweight, kGridLineweight, vInt16(int16_t(grid->lineweight)));
    keepEdge(KvTableFormatBits::kGridVisibility, kGridVisibility, vBool(grid->visibility == 0));
  }
}

// A row whose formats differ from those its row group keeps in the older model (another data
// row, a row of the data region styled otherwise) hands the difference to its cells, which the
// older model holds one by one; a cell's own override comes first.
void rowDifferencesToCells(KvDbTableImpl& t, KvDbTableContent& content, int32_t row,
                           int32_t representative) {
  using namespace KvTableProperty;
  const KvDbLinkedTableDataImpl* d = content.tableDataImpl();
  auto cellOverrides = [&](int32_t c) {
    const KvTableCellData* cell = d->cellAt(row, c);
    if (!cell) return uint32_t(0);
    uint32_t mask = cell->format.cellOverrideMask | cell->format.content.overrideMask;
    if (!cell->contents.isEmpty())
      mask |= cell->contents[0].format.cellOverrideMask | cell->contents[0].format.content.overrideMask;
    return mask;
  };
  auto hand = [&](uint32_t bit, int32_t id, const KvTableVariant& value) {
    for (int32_t c = 0; c < int32_t(t.numColumns) && c < t.cells[row].length(); ++c)
      if (!(cellOverrides(c) & bit)) t.cells.writableAt(row).writableAt(c).overrides.put(id, value);
  };
  const int32_t alignment = content.fetchAlignment(row, -1);
  if (alignment != content.fetchAlignment(representative, -1))
    hand(KvTableFormatBits::kAlignment, kCellAlignment, vInt16(int16_t(alignment)));
  const KvCmColor color = content.fetchContentColor(row, -1);
  if (color != content.fetchContentColor(representative, -1))
    hand(KvTableFormatBits::kContentColor, kCellContentColor, vColor(color));
  const KvDbObjectId style = content.fetchTextStyle(row, -1);
  if (!(style == content.fetchTextStyle(representative, -1)) && !style.isNull())
    hand(KvTableFormatBits::kTextStyle, kCellTextStyle, vId(style));
  const double height = content.fetchTextHeight(row, -1);
  if (std::fabs(height - content.fetchTextHeight(representative, -1)) > 1e-10)
    hand(KvTableFormatBits::kTextHeight, kCellTextHeight, vDouble(height));
  const KvCmColor background = content.fetchBackgroundColor(row, -1);
  if (background != content.fetchBackgroundColor(representative, -1)) {
    const bool none = background.methodCode() == KvCmEntityColor::kNone;
    hand(KvTableFormatBits::kBackgroundColor, kCellBackgroundNone, vBool(none));
    if (!none) hand(KvTableFormatBits::kBackgroundColor, kCellBackgroundColor, vColor(background));
  }
}

// The reverse: a row group's table overrides set on each row of the group through the
// content, which keeps an override only where the value differs from the row's cell style.
void rowOverridesToContent(const KvDbTableImpl& t, KvDbTable* owner, KvDbTableContent& content,
                           int32_t group) {
  using namespace KvTableProperty;
  KvArray<int32_t> rows;
  const int32_t first = groupRow(owner, group);
  if (first < 0) return;
  if (group == 2) {
    for (int32_t r = first; r < content.numRows(); ++r)
      if (owner->fetchCellStyleName(r, -1) == KvTableStyleNames::kData) rows.pushBack(r);
  } else {
    rows.pushBack(first);
  }
  KvTableVariant v;
  for (int32_t row : rows) {
    if (t.fetchTableOverride(kAlignment + group, v) && v.type() == KvVariant::kInt16)
      content.putAlignment(row, -1, v.int16Value());
    if (t.fetchTableOverride(kContentColor + group, v) && v.type() == KvTableVariant::kColor)
      content.putContentColor(row, -1, v.asColor());
    if (t.fetchTableOverride(kTextStyle + group, v) && v.type() == KvTableVariant::kObjectId &&
        !v.asObjectId().isNull() && v.asObjectId().canLoad())
      content.putTextStyle(row, -1, v.asObjectId());
    if (t.fetchTableOverride(kTextHeight + group, v) && v.type() == KvVariant::kDouble &&
        v.doubleValue() > 0.0)
      content.putTextHeight(row, -1, v.doubleValue());
    const bool none = t.fetchTableOverride(kBackgroundNone + group, v) &&
                      v.type() == KvVariant::kBool && v.boolValue();
    if (none)
      content.putBackgroundColor(row, -1, KvCmColor(KvCmEntityColor::kNone));
    else if (t.fetchTableOverride(kBackgroundColor + group, v) && v.type() == KvTableVariant::kColor)
      content.putBackgroundColor(row, -1, v.asColor());
    for (int32_t k = 0; k < 6; ++k) {
      const int32_t edge = 6 * group + k;
      if (t.fetchTableOverride(kGridColor + edge, v) && v.type() == KvTableVariant::kColor)
        content.putGridColor(row, -1, 1 << k, v.asColor());
      if (t.fetchTableOverride(kGridLineweight + edge, v) && v.type() == KvVariant::kInt16)
        content.putGridLineweight(row, -1, 1 << k, int32_t(v.int16Value()));
      if (t.fetchTableOverride(kGridVisibility + edge, v) && v.type() == KvVariant::kBool)
        content.putGridVisibility(row, -1, 1 << k, v.boolValue() ? 0 : 1);
    }
  }
}

// The ids of the attribute definitions among the block's entities, in order, constant ones
// included; empty when the block does not open.
std::vector<std::pair<KvDbObjectId, bool>> attributeDefinitionsOf(const KvDbObjectId& blockId) {
  std::vector<std::pair<KvDbObjectId, bool>> out;
  KvDbObjectPtr object;
  if (blockId.isNull() || blockId.openCore(object, KvDb::openForReading) != eOk) return out;
  const auto block = KvDbBlockTableRecord::query(object.get());
  if (!block) return out;
  for (KvDbObjectIteratorPtr it = block->newEntityIterator(); !it->done(); it->step()) {
    KvDbObjectPtr entity;
    if (it->objectId().openCore(entity, KvDb::openForReading) != eOk || entity->isMarkedErased())
      continue;
    if (const auto definition = KvSmartPtr<KvDbAttributeDefinition>::queryFrom(entity.get()))
      out.emplace_back(it->objectId(), definition->isConstant());
  }
  return out;
}

// A block cell's attributes in the older model: one per attribute definition of the block that
// is not constant, in the block's order and numbered from 1, with the content's text for it (the
// definition's default where the content has none). Entries of the block contents without a
// definition id first take the id of the definition at their 1-based index, constant ones
// counted. False, and nothing changed, when the block holds no definitions or does not open.
bool blockCellAttributes(KvDbTableContent& content, int32_t row, int32_t column,
                         const KvDbObjectId& blockId, KvArray<KvTableEntityCell>& cells) {
  const std::vector<std::pair<KvDbObjectId, bool>> definitions = attributeDefinitionsOf(blockId);
  if (definitions.empty()) return false;
  KvTableCellData* cell = content.tableDataImpl()->cellAt(row, column);
  if (!cell) return false;
  for (int32_t k = 0; k < cell->contents.length(); ++k) {
    if (cell->contents[k].kind != KvCellContentData::kBlock) continue;
    KvCellContentData& block = cell->contents.writableAt(k);
    for (int32_t i = 0; i < block.attributes.length(); ++i) {
      KvCellContentAttribute& a = block.attributes.writableAt(i);
      if (a.attributeDefinitionId.isNull() && a.index >= 1 &&
          size_t(a.index) <= definitions.size())
        a.attributeDefinitionId = definitions[size_t(a.index) - 1].first;
    }
  }
  KvTableEntityCell& target = cells.writableAt(column);
  target.attributes.clear();
  int16_t index = 0;
  for (const auto& [id, constant] : definitions) {
    if (constant) continue;
    KvTableCellAttribute attribute;
    attribute.attributeDefinitionId = id;
    attribute.index = ++index;
    attribute.text = content.fetchBlockAttributeValue(row, column, 0, id);
    target.attributes.pushBack(attribute);
  }
  return true;
}

}  // namespace

void KvDbTableImpl::putCellEdgeOverride(int32_t row, int32_t column, int32_t edge, int32_t base,
                                        const KvTableVariant& value) {
  KvTableEntityCell* cell = cellAt(row, column);
  if (!cell || edge < 0 || edge > 3) throw KvError(eInvalidInput);
  const int32_t mask = kEdgeMasks[edge];
  const int32_t opposite = (edge + 2) % 4;
  KvTableEntityCell* n = neighbourCell(row, column, mask);
  if ((cell->edgeFlags & mask) && (cell->sharedEdgeFlags & mask)) {
    if (n) n->overrides.put(base + opposite, value);
    return;
  }
  cell->overrides.put(base + edge, value);
  cell->edgeFlags |= mask;
  if (!n) return;
  n->edgeFlags |= kEdgeMasks[opposite];
  n->sharedEdgeFlags |= uint8_t(kEdgeMasks[opposite]);
  n->overrideFlags |= 1u << (base + opposite - KvTableProperty::kCellAlignment);
}

bool KvDbTableImpl::fetchCellEdgeOverride(int32_t row, int32_t column, int32_t edge, int32_t base,
                                          KvTableVariant& value) const {
  const KvTableEntityCell* cell = cellAt(row, column);
  if (!cell || edge < 0 || edge > 3) return false;
  if (cell->fetchOverride(base + edge, value)) return true;
  const int32_t mask = kEdgeMasks[edge];
  if (!(cell->edgeFlags & mask) || !(cell->sharedEdgeFlags & mask)) return false;
  // Across the edge: top, right, bottom, left.
  constexpr int32_t kRowStep[4] = {-1, 0, 1, 0};
  constexpr int32_t kColumnStep[4] = {0, 1, 0, -1};
  const KvTableEntityCell* n = cellAt(row + kRowStep[edge], column + kColumnStep[edge]);
  return n && n->fetchOverride(base + (edge + 2) % 4, value);
}

void KvDbTableImpl::mergeOwnGridCells(int32_t top, int32_t bottom, int32_t left, int32_t right) {
  using namespace KvTableProperty;
  if (top < 0 || left < 0 || top > bottom || left > right || bottom >= int32_t(numRows) ||
      right >= int32_t(numColumns))
    throw KvError(eInvalidInput);
  KvTableEntityCell* anchor = cellAt(top, left);
  if (!anchor || anchor->merged) return;
  anchor->rowSpan = bottom - top + 1;
  anchor->columnSpan = right - left + 1;
  for (int32_t r = top; r <= bottom; ++r)
    for (int32_t c = left; c <= right; ++c) {
      if (r == top && c == left) continue;
      KvTableEntityCell* covered = cellAt(r, c);
      if (!covered) continue;
      covered->merged = true;
      covered->rowSpan = covered->columnSpan = 1;
    }
  for (const int32_t base : {kCellEdgeColor, kCellEdgeLineweight, kCellEdgeVisibility}) {
    // The border as the range's corners give it, read before any of it is set.
    KvTableVariant v[4];
    const bool has[4] = {fetchCellEdgeOverride(top, left, 0, base, v[0]),
                         fetchCellEdgeOverride(top, right, 1, base, v[1]),
                         fetchCellEdgeOverride(bottom, left, 2, base, v[2]),
                         fetchCellEdgeOverride(top, left, 3, base, v[3])};
    // A corner without an override leaves the border cells' own edges alone: taking theirs away
    // would lose the lines a neighbour outside the range draws along them.
    auto give = [&](int32_t r, int32_t c, int32_t e) {
      if (has[e]) putCellEdgeOverride(r, c, e, base, v[e]);
    };
    for (int32_t c = left + 1; c <= right; ++c)
      give(top, c, 0);
    for (int32_t r = top; r <= bottom; ++r)
      give(r, left, 3);
    for (int32_t r = top; r <= bottom; ++r)
      give(r, right, 1);
    for (int32_t c = left; c <= right; ++c)
      give(bottom, c, 2);
  }
}

void KvDbTableImpl::normaliseOverrides() {
  using namespace KvTableProperty;
  tableOverrideFlags = gridColorOverrideFlags = gridLineweightOverrideFlags =
      gridVisibilityOverrideFlags = 0;
  auto dropRowGroup = [&](int32_t group) {
    for (int32_t base = kContentColor; base <= kValueFormat; base += 3)
      removeTableOverride(base + group);
    for (int32_t kind = 0; kind < 6; ++kind) {
      removeTableOverride(kGridColor + 6 * group + kind);
      removeTableOverride(kGridLineweight + 6 * group + kind);
      removeTableOverride(kGridVisibility + 6 * group + kind);
    }
  };
  const bool titleSuppressed = effectiveTitleSuppressed();
  const bool headerSuppressed = effectiveHeaderSuppressed();
  if (titleSuppressed) dropRowGroup(0);
  if (headerSuppressed) dropRowGroup(1);
  if (numRows <= 2 && !titleSuppressed && !headerSuppressed) dropRowGroup(2);
  for (int32_t i = 0; i < tableOverrides.length(); ++i) {
    const int32_t id = tableOverrides.at(i).propertyId;
    if (id >= 1 && id < 40)
      tableOverrideFlags |= 1u << (id - 1);
    else if (id >= kGridColor && id < kGridColor + 18)
      gridColorOverrideFlags |= 1u << (id - kGridColor);
    else if (id >= kGridLineweight && id < kGridLineweight + 18)
      gridLineweightOverrideFlags |= 1u << (id - kGridLineweight);
    else if (id >= kGridVisibility && id < kGridVisibility + 18)
      gridVisibilityOverrideFlags |= 1u << (id - kGridVisibility);
  }
  for (int32_t r = 0; r < cells.length(); ++r)
    for (int32_t c = 0; c < cells[r].length(); ++c) {
      KvTableEntityCell& cell = cells.writableAt(r).writableAt(c);
      // Bits above the cell's own properties and edges (the value's data type and what later
      // files add) are kept as they are.
      cell.overrideFlags &= ~0x3FFFFu;
      for (int32_t e = 0; e < 4; ++e) {
        const int32_t mask = kEdgeMasks[e];
        if (!(cell.edgeFlags & mask) || !(cell.sharedEdgeFlags & mask)) continue;
        const KvTableEntityCell* n = neighbourCell(r, c, mask);
        if (!n) continue;
        const int32_t opposite = (e + 2) % 4;
        if (n->hasOverride(kCellEdgeColor + opposite)) cell.overrideFlags |= 1u << (6 + e);
        if (n->hasOverride(kCellEdgeLineweight + opposite)) cell.overrideFlags |= 1u << (10 + e);
        if (n->hasOverride(kCellEdgeVisibility + opposite)) cell.overrideFlags |= 1u << (14 + e);
      }
      cell.collectOverrideFlags();
    }
}

void KvDbTableImpl::rebuildFromContent(KvDbTable* owner, bool limitRowsToBreaks) {
  using namespace KvTableProperty;
  const KvDbLinkedTableDataImpl* d = contentData();
  const int32_t rowCount = d->rows.length();
  const int32_t columnCount = d->numColumns();
  if (rowCount == 0 || columnCount == 0) return;
  int32_t rowsKept = rowCount;
  if (limitRowsToBreaks && breakData.breakOptions != 0 && !breakData.rowRanges.isEmpty())
    rowsKept = std::min(rowCount, breakData.rowRanges.last().lastRow + 1);
  numRows = uint32_t(rowsKept);
  numColumns = uint32_t(columnCount);
  resetCellGrid();
  // The writers call this while saving, which must not add a style to the drawing: the current
  // one is only named, never made.
  if (!d->tableStyleId.isNull())
    tableStyleId = d->tableStyleId;
  else if (tableStyleId.isNull())
    if (KvDbDatabase* database = owner->owningDatabase()) tableStyleId = database->fetchCTABLESTYLE();

  const bool upward = (d->tableFormat.tableFlags & KvTableFormatBits::kTableFlowsUp) != 0;
  const int32_t styleFlow = [&] {
    const KvSmartPtr<KvDbTableStyle> style = styleForRead();
    return style ? style->fetchFlowDirection() : 0;
  }();
  if ((upward ? 1 : 0) != styleFlow)
    putTableOverride(kFlowDirection, vInt16(upward ? 1 : 0));
  else
    removeTableOverride(kFlowDirection);

  // Title and header rows by the names of the content's rows. Both overrides are set or removed
  // each time, where keeping one an earlier rebuild left would report a title the content has
  // as suppressed.
  const KvString row0 = owner->fetchCellStyleName(0, -1);
  const bool styleTitle = styleTitleSuppressed();
  const bool styleHeader = styleHeaderSuppressed();
  bool titleSuppressed = row0 != KvTableStyleNames::kTitle;
  bool headerSuppressed = titleSuppressed ? row0 != KvTableStyleNames::kHeader
                          : rowCount >= 2 ? owner->fetchCellStyleName(1, -1) != KvTableStyleNames::kHeader
                                          : styleHeader;
  if (titleSuppressed != styleTitle)
    putTableOverride(kTitleSuppressed, vBool(titleSuppressed));
  else
    removeTableOverride(kTitleSuppressed);
  if (headerSuppressed != styleHeader)
    putTableOverride(kHeaderSuppressed, vBool(true));
  else
    removeTableOverride(kHeaderSuppressed);

  // Margins: the table level's left and top; a negative value counts as 0.
  const KvCellMargins& margins = d->tableFormat.margins;
  if (d->tableFormat.marginsPresent) {
    const double horizontal = std::max(0.0, margins.values[KvCellMargins::slotOf(2)]);
    const double vertical = std::max(0.0, margins.values[KvCellMargins::slotOf(1)]);
    const KvSmartPtr<KvDbTableStyle> style = styleForRead();
    const double styleH = style ? style->fetchHorizontalCellMargin() : 0.06;
    const double styleV = style ? style->fetchVerticalCellMargin() : 0.06;
    if (std::fabs(horizontal - styleH) > 1e-10)
      putTableOverride(kHorizontalMargin, vDouble(horizontal));
    else
      removeTableOverride(kHorizontalMargin);
    if (std::fabs(vertical - styleV) > 1e-10)
      putTableOverride(kVerticalMargin, vDouble(vertical));
    else
      removeTableOverride(kVerticalMargin);
  }
  tableValueFlags = 6;
  if (effectiveTitleSuppressed()) tableValueFlags |= 0x20;
  if (effectiveFlowDirection() == 0) tableValueFlags |= 0x10;

  for (int32_t r = 0; r < rowsKept; ++r)
    rowHeights.writableAt(r) = d->rows[r].height;
  for (int32_t c = 0; c < columnCount; ++c)
    columnWidths.writableAt(c) = c < d->columns.length() ? d->columns[c].width : 0.0;

  for (int32_t r = 0; r < rowsKept; ++r)
    for (int32_t c = 0; c < columnCount; ++c) {
      const KvTableCellData* source = d->cellAt(r, c);
      KvTableEntityCell& cell = cells.writableAt(r).writableAt(c);
      if (!source) continue;
      if (!source->contents.isEmpty()) {
        const KvCellContentData& first = source->contents[0];
        cell.rotation = first.format.content.rotation;
        if (first.kind == KvCellContentData::kBlock) {
          cell.cellType = 2;
          cell.autoFit = (first.format.content.propertyFlags & KvTableFormatBits::kAutoScale) != 0;
          cell.contentId = first.objectId;
          cell.blockScale = first.format.content.blockScale;
          // A block that does not open keeps the content's entries as they are: a missing
          // block is no reason to fail the write.
          // Resolving the content's attribute entries may write to the content: the cell is
          // looked up again after it.
          const bool fromBlock = blockCellAttributes(*content, r, c, KvDbObjectId(first.objectId),
                                                     cells.writableAt(r));
          source = d->cellAt(r, c);
          if (!fromBlock) {
            int16_t index = 0;
            for (const KvCellContentAttribute& a : first.attributes) {
              KvTableCellAttribute attribute;
              attribute.attributeDefinitionId = a.attributeDefinitionId;
              attribute.index = a.index > 0 ? int16_t(a.index) : ++index;
              attribute.text = a.text;
              cell.attributes.pushBack(attribute);
            }
          }
        } else {
          cell.cellType = 1;
          if (first.kind == KvCellContentData::kField) cell.contentId = first.objectId;
          if (first.value.hasData()) {
            cell.value = first.value;
            cell.overrides.put(kCellDataType, vInt16(int16_t(first.value.dataType())));
          }
        }
      }
      // A cell's overrides are what the content marks as overridden, not each value compared
      // with its row's table-level one: a property the cell overrides with its row's value stays
      // overridden, so that it does not follow a later change of the row.
      overridesFromFormat(source->format, cell);
      // What a cell's first content overrides stands for the cell's text in the older model.
      if (!source->contents.isEmpty()) overridesFromFormat(source->contents[0].format, cell);
      edgeOverridesFromFormat(*this, r, c, source->format);
      if (!source->contents.isEmpty())
        edgeOverridesFromFormat(*this, r, c, source->contents[0].format);
      const KvCellRange merge = d->fetchMergedRange(r, c);
      if (merge.topRow == r && merge.leftColumn == c) {
        cell.rowSpan = merge.bottomRow - merge.topRow + 1;
        cell.columnSpan = merge.rightColumn - merge.leftColumn + 1;
      } else if (merge.topRow >= 0) {
        cell.merged = true;
      }
    }
  // Merges after every edge is set: a range's border comes from its corners' edges.
  for (int32_t r = 0; r < rowsKept; ++r)
    for (int32_t c = 0; c < columnCount; ++c) {
      const KvTableEntityCell& cell = cells[r][c];
      if (cell.merged || (cell.rowSpan < 2 && cell.columnSpan < 2)) continue;
      mergeOwnGridCells(r, std::min(rowsKept - 1, r + cell.rowSpan - 1), c,
                        std::min(columnCount - 1, c + cell.columnSpan - 1));
    }
  int32_t representatives[3];
  for (int32_t group = 0; group < 3; ++group) {
    representatives[group] = groupRow(owner, group);
    if (representatives[group] >= 0)
      rowOverridesFromFormat(*this, d->rows[representatives[group]].format, group);
  }
  for (int32_t r = 0; r < rowsKept; ++r) {
    // The group the older model reads the row into, by its place.
    const int32_t kind = ownGridRowKind(r);
    const int32_t representative = representatives[kind == 2 ? 0 : kind == 4 ? 1 : 2];
    if (representative >= 0 && representative != r)
      rowDifferencesToCells(*this, *content, r, representative);
  }
  normaliseOverrides();
}

void KvDbTableImpl::mergeEdgesToCoveredCell(int32_t row, int32_t column, KvTableFormat& format) {
  using namespace KvTableProperty;
  int32_t range[4];
  if (!findMergeOf(row, column, range)) return;
  const int32_t top = range[0], bottom = range[1], left = range[2], right = range[3];
  const KvTableEntityCell* anchor = cellAt(top, left);
  if (!anchor) return;
  // Edges top, right, bottom, left: on the merge's border the covered cell shows the anchor's.
  const bool onBorder[4] = {row == top, column == right, row == bottom, column == left};
  KvTableEntityCell edges;
  for (int32_t e = 0; e < 4; ++e) {
    if (!onBorder[e]) continue;
    const int32_t mask = kEdgeMasks[e];
    // A shared edge of the anchor holds its value in the neighbour's opposite edge.
    const KvTableEntityCell* holder = anchor;
    int32_t held = e;
    if ((anchor->edgeFlags & mask) && (anchor->sharedEdgeFlags & mask)) {
      holder = neighbourCell(top, left, mask);
      held = (e + 2) % 4;
      if (!holder) continue;
    }
    KvTableVariant v;
    for (const int32_t base : {kCellEdgeColor, kCellEdgeLineweight, kCellEdgeVisibility})
      if (holder->fetchOverride(base + held, v)) edges.overrides.put(base + e, v);
  }
  overridesToFormat(edges, format);
}

void KvDbTableImpl::buildContentFromOwnGrid(KvDbTable* owner) {
  KvDbLinkedTableDataImpl* d = contentData();
  if (!tableStyleId.isNull()) {
    d->tableStyleId = tableStyleId;
  } else {
    useCurrentTableStyle(owner);
  }
  // Through the content's setter, which marks a direction other than the style's as the table's
  // own: a flag alone would read back as the style's.
  content->putFlowDirection(effectiveFlowDirection());
  const int32_t rowCount = int32_t(numRows);
  const int32_t columnCount = int32_t(numColumns);
  evenOutOwnGrid();
  if (d->rows.length() != rowCount || d->numColumns() != columnCount) {
    d->resize(rowCount, columnCount);
    // Set as the table's own margins, else they read back as the style's.
    content->putMargin(-1, -1, 1 | 4, effectiveVerticalMargin());
    content->putMargin(-1, -1, 2 | 8, effectiveHorizontalMargin());
  }
  if (rowCount == 0 || columnCount == 0) return;
  d->mergedRanges.clear();
  for (int32_t r = 0; r < rowCount; ++r) {
    KvTableRowData& row = d->rows.writableAt(r);
    row.height = rowHeights[r];
    owner->putCellStyleName(r, -1, rowStyleNameOfKind(ownGridRowKind(r)));
  }
  for (int32_t group = 0; group < 3; ++group)
    rowOverridesToContent(*this, owner, *content, group);
  for (int32_t c = 0; c < columnCount && c < d->columns.length(); ++c)
    d->columns.writableAt(c).width = columnWidths[c];
  for (int32_t r = 0; r < rowCount; ++r)
    for (int32_t c = 0; c < columnCount; ++c) {
      const KvTableEntityCell& cell = cells[r][c];
      KvTableCellData& target = d->rows.writableAt(r).cells.writableAt(c);
      if (cell.merged) {
        mergeEdgesToCoveredCell(r, c, target.format);
        continue;
      }
      if (target.contents.isEmpty()) target.contents.pushBack(KvCellContentData());
      KvCellContentData& first = target.contents.writableAt(0);
      double checksum = 0.0;
      if (cell.cellType == 2) {
        first.kind = KvCellContentData::kBlock;
        first.objectId = cell.contentId;
        first.value = KvValue();
        if (cell.autoFit)
          first.format.content.propertyFlags |= KvTableFormatBits::kAutoScale;
        else
          first.format.content.propertyFlags &= ~KvTableFormatBits::kAutoScale;
        if (std::fabs(cell.blockScale) > 1e-10) first.format.content.blockScale = cell.blockScale;
        first.attributes.clear();
        for (const KvTableCellAttribute& a : cell.attributes) {
          KvCellContentAttribute attribute;
          attribute.attributeDefinitionId = a.attributeDefinitionId;
          attribute.index = a.index;
          attribute.text = a.text;
          first.attributes.pushBack(attribute);
        }
      } else {
        checksum = kvAnsiTextChecksum(cell.valueText());
        if (!cell.contentId.isNull()) {
          first.kind = KvCellContentData::kField;
          first.objectId = cell.contentId;
        } else {
          first.kind = KvCellContentData::kValue;
          first.objectId = KvDbObjectId();
          first.value = cell.value;
          first.format.content.dataType = cell.value.dataType();
          first.format.content.unitType = cell.value.unitType();
          first.format.content.formatString = cell.value.fetchFormat();
        }
      }
      first.format.content.rotation = cell.rotation;
      if (cell.rotation != 0.0) {
        // A rotation without its bit reads back as none.
        first.format.content.overrideMask |= KvTableFormatBits::kRotation;
        first.format.cellOverrideMask |= KvTableFormatBits::kRotation;
        first.format.hasData = 1;
      }
      // A shared edge holds its value in the neighbour's opposite edge.
      KvTableEntityCell resolved = cell;
      for (int32_t e = 0; e < 4; ++e) {
        if (!(cell.edgeFlags & kEdgeMasks[e]) || !(cell.sharedEdgeFlags & kEdgeMasks[e])) continue;
        for (const int32_t base :
             {KvTableProperty::kCellEdgeColor, KvTableProperty::kCellEdgeLineweight,
              KvTableProperty::kCellEdgeVisibility}) {
          KvTableVariant v;
          if (fetchCellEdgeOverride(r, c, e, base, v)) resolved.overrides.put(base + e, v);
        }
      }
      overridesToFormat(resolved, target.format);
      // The checksum tells, on the next load, whether an older application edited the text.
      bool found = false;
      for (int32_t i = 0; i < target.customDataMap.length(); ++i)
        if (target.customDataMap[i].key == kChecksumKey) {
          target.customDataMap.writableAt(i).value = KvValue(checksum);
          found = true;
        }
      if (!found) {
        KvTableDataMapEntry entry;
        entry.key = KvString(kChecksumKey);
        entry.value = KvValue(checksum);
        target.customDataMap.pushBack(entry);
      }
      if (cell.rowSpan > 1 || cell.columnSpan > 1) {
        const int32_t bottom = std::min(rowCount - 1, r + cell.rowSpan - 1);
        const int32_t right = std::min(columnCount - 1, c + cell.columnSpan - 1);
        if (bottom > r || right > c) d->mergedRanges.pushBack(KvCellRange{r, c, bottom, right});
      }
    }
  // An auto-fitted block takes the scale that fits it into its cell, whatever scale the file
  // gave; the fit reads the formats and merges set above, so it comes last.
  for (int32_t r = 0; r < rowCount; ++r)
    for (int32_t c = 0; c < columnCount; ++c) {
      const KvTableEntityCell& cell = cells[r][c];
      if (cell.merged || cell.cellType != 2 || !cell.autoFit) continue;
      KvCellContentGeometry fit;
      layoutCellBlock(owner, r, c, columnWidths[c], rowHeights[r], fit, -1);
      if (!fit.produced || !(fit.scale > 0.0)) continue;
      d->rows.writableAt(r).cells.writableAt(c).contents.writableAt(0).format.content.blockScale =
          fit.scale;
    }
  d->collectFieldIds();
  textHeightQuarter = 0.0;
  // No table geometry is made here: the round-trip writer makes the one an older file carries,
  // and one made at every read would stay in the drawing without an owner.
}

#include "KvDbTable.h"

#include <cmath>

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbField.h"
#include "KvDbMessageText.h"
#include "KvDbSpatialFilter.h"
#include "KvDbTableClassRegistration.h"
#include "KvDbTableContent.h"
#include "KvDbTableGeometry.h"
#include "KvDbTableImpl.h"
#include "KvDbTableStyle.h"
#include "KvDbTableStyleImpl.h"
#include "KvDbTableTemplate.h"
#include "KvError.h"

namespace {

KvRxClass* gClass = nullptr;

// Message table entries of the audit report.
constexpr int32_t kMsgInvalid = 546;       // "Invalid"
constexpr int32_t kMsgSetToDefault = 563;  // "Set to Default"
constexpr int32_t kMsgTableStyle = 853;    // "TableStyle (%ls)"

// The cell style ids a new table style gives its row styles; the names stand for them in a
// table without a style.
constexpr int32_t kDefaultTitleId = 1;
constexpr int32_t kDefaultHeaderId = 2;
constexpr int32_t kDefaultDataId = 3;

KvSmartPtr<KvDbTableStyle> openStyle(const KvDbObjectId& id) {
  if (id.isNull()) return nullptr;
  KvDbObjectPtr object;
  if (id.openCore(object, KvDb::openForReading) != eOk) return nullptr;
  return KvDbTableStyle::query(object.get());
}

KvString defaultStyleName(int32_t id) {
  switch (id) {
    case kDefaultTitleId:
      return KvString(KvTableStyleNames::kTitle);
    case kDefaultHeaderId:
      return KvString(KvTableStyleNames::kHeader);
    case kDefaultDataId:
      return KvString(KvTableStyleNames::kData);
    default:
      return KvString();
  }
}

int32_t defaultStyleId(const KvString& name) {
  if (name == KvTableStyleNames::kTitle) return kDefaultTitleId;
  if (name == KvTableStyleNames::kHeader) return kDefaultHeaderId;
  if (name == KvTableStyleNames::kData) return kDefaultDataId;
  return 0;
}

KvTableCellData& writableCell(KvDbLinkedTableDataImpl* d, int32_t row, int32_t column) {
  if (row < 0 || column < 0 || row >= d->rows.length() || column >= d->numColumns())
    throw KvError(eInvalidInput);
  return d->rows.writableAt(row).cells.writableAt(column);
}

}  // namespace

// --- override lists ----------------------------------------------------------------------------

bool KvTableOverrideList::fetch(int32_t id, KvTableVariant& value) const {
  for (const KvTablePropertyOverride& e : entries_)
    if (e.propertyId == id) {
      value = e.value;
      return true;
    }
  return false;
}

bool KvTableOverrideList::has(int32_t id) const {
  for (const KvTablePropertyOverride& e : entries_)
    if (e.propertyId == id) return true;
  return false;
}

void KvTableOverrideList::put(int32_t id, const KvTableVariant& value) {
  for (int32_t i = 0; i < entries_.length(); ++i)
    if (entries_[i].propertyId == id) {
      entries_.writableAt(i).value = value;
      return;
    }
  KvTablePropertyOverride entry;
  entry.propertyId = id;
  entry.value = value;
  entries_.pushBack(entry);
}

void KvTableOverrideList::remove(int32_t id) {
  for (int32_t i = 0; i < entries_.length(); ++i)
    if (entries_[i].propertyId == id) {
      entries_.removeAt(i);
      return;
    }
}

bool KvTableOverrideList::operator==(const KvTableOverrideList& other) const {
  if (entries_.length() != other.entries_.length()) return false;
  for (int32_t i = 0; i < entries_.length(); ++i) {
    const KvTablePropertyOverride& a = entries_[i];
    const KvTablePropertyOverride& b = other.entries_[i];
    if (a.propertyId != b.propertyId || a.value.type() != b.value.type()) return false;
    switch (a.value.type()) {
      case KvVariant::kBool:
        if (a.value.boolValue() != b.value.boolValue()) return false;
        break;
      case KvVariant::kInt16:
        if (a.value.int16Value() != b.value.int16Value()) return false;
        break;
      case KvVariant::kDouble:
        if (a.value.doubleValue() != b.value.doubleValue()) return false;
        break;
      case KvTableVariant::kColor:
        if (!(a.value.asColor() == b.value.asColor())) return false;
        break;
      case KvTableVariant::kObjectId:
        if (!(a.value.asObjectId() == b.value.asObjectId())) return false;
        break;
      case KvTableVariant::kFormatData:
        if (!(a.value.asFormatData() == b.value.asFormatData())) return false;
        break;
      default:
        break;
    }
  }
  return true;
}

void KvTableEntityCell::collectOverrideFlags() {
  for (int32_t i = 0; i < overrides.length(); ++i) {
    const int32_t bit = overrides.at(i).propertyId - KvTableProperty::kCellAlignment;
    if (bit >= 0 && bit < 32) overrideFlags |= 1u << bit;
  }
}

void KvTableEntityCell::noteValueType() {
  if (!value.hasData()) return;
  KvTableVariant type;
  type.assignInt16(int16_t(value.dataType()));
  overrides.put(KvTableProperty::kCellDataType, type);
}

KvString KvTableEntityCell::valueText() const {
  KvString text;
  if (value.fetchString(text)) return text;
  if (!value.hasData()) return KvString();
  return value.format(value.fetchFormat(), 0, nullptr);
}

double kvAnsiTextChecksum(const KvString& text) {
  const std::string narrow = text.toAnsi();
  double sum = 0.0;
  for (size_t i = 0; i < narrow.size(); ++i)
    sum += double(i + 1) * double(int8_t(narrow[i]));
  return sum;
}

// --- implementation ----------------------------------------------------------------------------

KvDbTableImpl::KvDbTableImpl() {
  cells.resize(1);
  cells.writableAt(0).resize(1);
  rowHeights.resize(1);
  columnWidths.resize(1);
  KvRxClass* contentClass = KvDbTableContent::staticClass();
  if (!contentClass) throw KvError(eNotInitializedYet);
  const KvRxObjectPtr made = contentClass->newInstance();
  content = KvDbTableContent::query(made.get());
  if (!content)
    throw KvError_NotThatKindOfClass(made ? made->dynamicClass() : nullptr, contentClass);
  stateFlags = 2;
}

KvDbTableImpl::~KvDbTableImpl() = default;

KvDbTableImpl* KvDbTableImpl::of(const KvDbTable* table) {
  return static_cast<KvDbTableImpl*>(KvDbBlockReferenceImpl::of(table));
}

KvDbLinkedTableDataImpl* KvDbTableImpl::contentData() const { return content->tableDataImpl(); }

KvTableEntityCell* KvDbTableImpl::cellAt(int32_t row, int32_t column) {
  if (row < 0 || column < 0 || row >= cells.length() || column >= cells[row].length())
    return nullptr;
  return &cells.writableAt(row).writableAt(column);
}

const KvTableEntityCell* KvDbTableImpl::cellAt(int32_t row, int32_t column) const {
  if (row < 0 || column < 0 || row >= cells.length() || column >= cells[row].length())
    return nullptr;
  return &cells[row][column];
}

KvTableEntityCell* KvDbTableImpl::neighbourCell(int32_t row, int32_t column, int32_t edge) {
  switch (edge) {
    case 1:
      return cellAt(row - 1, column);
    case 2:
      return cellAt(row, column + 1);
    case 4:
      return cellAt(row + 1, column);
    case 8:
      return cellAt(row, column - 1);
    default:
      return nullptr;
  }
}

void KvDbTableImpl::resetCellGrid() {
  cells.clear();
  cells.resize(int32_t(numRows));
  for (int32_t r = 0; r < int32_t(numRows); ++r)
    cells.writableAt(r).resize(int32_t(numColumns));
  rowHeights.resize(int32_t(numRows));
  columnWidths.resize(int32_t(numColumns));
}

int32_t KvDbTableImpl::evenOutOwnGrid() {
  int32_t changes = 0;
  if (cells.length() != int32_t(numRows)) {
    cells.resize(int32_t(numRows));
    ++changes;
  }
  for (int32_t r = 0; r < cells.length(); ++r)
    if (cells[r].length() != int32_t(numColumns)) {
      cells.writableAt(r).resize(int32_t(numColumns));
      ++changes;
    }
  if (rowHeights.length() != int32_t(numRows)) {
    rowHeights.resize(int32_t(numRows));
    ++changes;
  }
  if (columnWidths.length() != int32_t(numColumns)) {
    columnWidths.resize(int32_t(numColumns));
    ++changes;
  }
  return changes;
}

void KvDbTableImpl::takeContentCounts() {
  const KvDbLinkedTableDataImpl* d = contentData();
  numRows = uint32_t(d->rows.length());
  numColumns = uint32_t(d->numColumns());
  evenOutOwnGrid();
}

bool KvDbTableImpl::findMergeOf(int32_t row, int32_t column, int32_t range[4]) const {
  const KvTableEntityCell* cell = cellAt(row, column);
  if (!cell || !cell->merged) return false;
  // The anchor lies above and to the left; the nearest one whose span reaches the cell.
  for (int32_t r = row; r >= 0; --r)
    for (int32_t c = column; c >= 0; --c) {
      const KvTableEntityCell* anchor = cellAt(r, c);
      if (!anchor || anchor->merged) continue;
      if (r + anchor->rowSpan - 1 >= row && c + anchor->columnSpan - 1 >= column &&
          (anchor->rowSpan > 1 || anchor->columnSpan > 1)) {
        range[0] = r;
        range[1] = r + anchor->rowSpan - 1;
        range[2] = c;
        range[3] = c + anchor->columnSpan - 1;
        return true;
      }
    }
  return false;
}

KvResult KvDbTableImpl::transformedCopyBody(const KvDbBlockReference* reference,
                                            const KvGeMatrix3d& matrix,
                                            KvSmartPtr<KvDbEntity>& copy) const {
  copy = nullptr;
  KvSmartPtr<KvDbEntity> made;
  // The entity's own copy: the table regenerates its block from its cells, so nothing of the
  // block reference's copy (which reaches this body) applies.
  const KvResult result = reference->KvDbEntity::copyTransformed(matrix, made);
  if (result != eOk) return result;
  copy = made;
  return eOk;
}

KvSmartPtr<KvDbSpatialFilter> KvDbTableImpl::activeSpatialFilter(
    const KvDbBlockReference* /*self*/) const {
  return nullptr;
}

void KvDbTableImpl::ensureTableGeometry() {
  if (!roundTripIds[1].isNull() || !database_) return;
  const KvSmartPtr<KvDbTableGeometry> geometry = KvDbTableGeometry::createInstance();
  geometry->resize(int32_t(numRows), int32_t(numColumns));
  roundTripIds[1] = database_->addObject(geometry.get());
}

KvSmartPtr<KvDbTableStyle> KvDbTableImpl::styleForRead() const {
  KvDbObjectId id = content ? contentData()->tableStyleId : KvDbObjectId();
  if (id.isNull()) id = tableStyleId;
  return openStyle(id);
}

bool KvDbTableImpl::styleTitleSuppressed() const {
  const KvSmartPtr<KvDbTableStyle> style = styleForRead();
  return style && style->isTitleSuppressed();
}

bool KvDbTableImpl::styleHeaderSuppressed() const {
  const KvSmartPtr<KvDbTableStyle> style = styleForRead();
  return style && style->isHeaderSuppressed();
}

bool KvDbTableImpl::effectiveTitleSuppressed() const {
  KvTableVariant v;
  if (fetchTableOverride(KvTableProperty::kTitleSuppressed, v) && v.type() == KvVariant::kBool)
    return v.boolValue();
  return styleTitleSuppressed();
}

bool KvDbTableImpl::effectiveHeaderSuppressed() const {
  // The override's presence turns the style's value round; its stored value is not read.
  const bool style = styleHeaderSuppressed();
  return tableOverrides.has(KvTableProperty::kHeaderSuppressed) ? !style : style;
}

int32_t KvDbTableImpl::effectiveFlowDirection() const {
  KvTableVariant v;
  if (fetchTableOverride(KvTableProperty::kFlowDirection, v) && v.type() == KvVariant::kInt16)
    return v.int16Value();
  const KvSmartPtr<KvDbTableStyle> style = styleForRead();
  return style ? style->fetchFlowDirection() : 0;
}

double KvDbTableImpl::effectiveHorizontalMargin() const {
  KvTableVariant v;
  if (fetchTableOverride(KvTableProperty::kHorizontalMargin, v) && v.type() == KvVariant::kDouble)
    return v.doubleValue();
  const KvSmartPtr<KvDbTableStyle> style = styleForRead();
  return style ? style->fetchHorizontalCellMargin() : 0.06;
}

double KvDbTableImpl::effectiveVerticalMargin() const {
  KvTableVariant v;
  if (fetchTableOverride(KvTableProperty::kVerticalMargin, v) && v.type() == KvVariant::kDouble)
    return v.doubleValue();
  const KvSmartPtr<KvDbTableStyle> style = styleForRead();
  return style ? style->fetchVerticalCellMargin() : 0.06;
}

int32_t KvDbTableImpl::ownGridRowKind(int32_t row) const {
  if (row >= 2) return 1;
  const bool title = !effectiveTitleSuppressed();
  const bool header = !effectiveHeaderSuppressed();
  if (title && header) return row == 0 ? 2 : 4;
  if (title) return row == 0 ? 2 : 1;
  if (header) return row == 0 ? 4 : 1;
  return 1;
}

void KvDbTableImpl::useCurrentTableStyle(KvDbTable* owner) {
  KvDbDatabase* database = owner->owningDatabase();
  if (!database) return;
  KvDbObjectId current;
  try {
    current = database->tableStyleIdLoaded();
  } catch (const KvError&) {
    // A drawing without the dictionary of table styles: the table keeps none.
    return;
  }
  if (current.isNull()) return;
  tableStyleId = current;
  contentData()->tableStyleId = current;
}

KvDbObjectId KvDbTableImpl::effectiveCellTextStyle(int32_t row, int32_t column) const {
  using namespace KvTableProperty;
  KvTableVariant v;
  const KvTableEntityCell* cell = cellAt(row, column);
  if (cell && cell->fetchOverride(kCellTextStyle, v) && v.type() == KvTableVariant::kObjectId)
    return v.asObjectId();
  const int32_t kind = ownGridRowKind(row);
  const int32_t group = kind == 2 ? 0 : kind == 4 ? 1 : 2;
  if (fetchTableOverride(kTextStyle + group, v) && v.type() == KvTableVariant::kObjectId)
    return v.asObjectId();
  const KvSmartPtr<KvDbTableStyle> style = styleForRead();
  return style ? style->fetchTextStyle(kind) : KvDbObjectId();
}

void KvDbTableImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  auto* table = static_cast<KvDbTable*>(self);
  if (!self->owningDatabase()) throw KvError(eNoDatabase);
  KvDbBlockReferenceImpl::audit(self, info);
  bool valid = false;
  try {
    const KvDbObjectId id = contentData()->tableStyleId;
    KvDbObjectPtr object;
    valid = !id.isNull() && id.openCore(object, KvDb::openForReading) == eOk &&
            KvDbTableStyle::query(object.get());
  } catch (const KvError&) {
    valid = false;
  }
  if (valid) return;
  const bool fixing = info.isFixing();
  info.printError(self, kvdbMessageText(self, kMsgTableStyle, tableStyleId.handleText().c_str()),
                  kvdbMessageText(self, kMsgInvalid), kvdbMessageText(self, kMsgSetToDefault));
  info.addErrorsFound(1);
  if (!fixing) return;
  self->requireOpenForWrite();
  useCurrentTableStyle(table);
  info.addErrorsFixed(1);
}

// --- class -------------------------------------------------------------------------------------

KvRxClass* KvDbTable::staticClass() { return gClass; }

void KvDbTable::registerClass() {
  kvdbRegisterTableClass(gClass, u"AcDbTable", KvDbBlockReference::staticClass(),
                         &KvDbTable::pseudoConstructor);
}

void KvDbTable::unregisterClass() { kvrxUnregisterClassFrom(gClass); }

KvRxClass* KvDbTable::dynamicClass() const { return gClass; }

KvRxObject* KvDbTable::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbBlockReference::extensionFor(requested);
}

KvRxObjectPtr KvDbTable::pseudoConstructor() { return KvRxObjectPtr(new KvDbTable(), kvAdopt); }

KvSmartPtr<KvDbTable> KvDbTable::createInstance() {
  if (!gClass) throw KvError(eNotInitializedYet);
  return cast(gClass->newInstance().get());
}

KvDbTable::KvDbTable() : KvDbBlockReference(new KvDbTableImpl()) {}

KvDbTable::~KvDbTable() = default;

KvDbTableImpl* KvDbTable::tableImpl() const { return KvDbTableImpl::of(this); }

void KvDbTable::requireOpenForChange() {
  requireOpenForWrite();
  tableImpl()->setGraphicsChanged(true);
}

KvSmartPtr<KvDbTableContent> KvDbTable::tableContent() const { return tableImpl()->content; }

// --- properties --------------------------------------------------------------------------------

KvDbObjectId KvDbTable::fetchTableStyleId() const {
  requireOpenForRead();
  return tableImpl()->contentData()->tableStyleId;
}

void KvDbTable::putTableStyleId(const KvDbObjectId& id) {
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, KvDb::openForReading) != eOk) throw KvError(eInvalidInput);
  if (!KvDbTableStyle::query(object.get()))
    throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbTableStyle::staticClass());
  // Closed before the table joins its reactors: a style still open here would tell its tables
  // of that change only when it closes, after the change is over (followStyle).
  object = nullptr;
  requireOpenForChange();
  KvDbTableImpl* impl = tableImpl();
  const KvDbObjectId previous = impl->contentData()->tableStyleId;
  const KvDbObjectId self = this->id();
  // The table follows its style as the style's persistent reactor.
  if (!(previous == id) && !self.isNull()) {
    KvDbObjectPtr old;
    if (!previous.isNull() && previous.openCore(old, KvDb::openForWriting) == eOk)
      KvDbTableImpl::followStyle(old, self, false);
    KvDbObjectPtr next;
    if (id.openCore(next, KvDb::openForWriting) == eOk)
      KvDbTableImpl::followStyle(next, self, true);
  }
  impl->contentData()->tableStyleId = id;
  impl->tableStyleId = id;
}

KvGeVector3d KvDbTable::fetchDirection() const {
  requireOpenForRead();
  return tableImpl()->horizontalDirection;
}

void KvDbTable::putDirection(const KvGeVector3d& direction) {
  const double length = direction.length();
  // Refused with the geometry error's code rather than stored unchanged: a table without a
  // direction has no frame to lay its cells out in.
  if (!(length > 1e-10)) throw KvError(eInvalidInput);
  requireOpenForChange();
  tableImpl()->horizontalDirection = direction * (1.0 / length);
}

int32_t KvDbTable::fetchRowCount() const {
  requireOpenForRead();
  return tableImpl()->contentData()->rows.length();
}

int32_t KvDbTable::fetchColumnCount() const {
  requireOpenForRead();
  return tableImpl()->contentData()->numColumns();
}

void KvDbTable::putSize(int32_t rows, int32_t columns) {
  if (rows <= 0 || columns <= 0) throw KvError(eInvalidInput);
  requireOpenForChange();
  KvDbTableImpl* impl = tableImpl();
  impl->contentData()->resize(rows, columns);
  impl->takeContentCounts();
}

void KvDbTable::copyFromTemplate(const KvDbTableTemplate* source, uint32_t options) {
  requireOpenForChange();
  tableImpl()->content->copyAllFrom(source, options);
  tableImpl()->stateFlags &= uint8_t(~0x02);
}

KvString KvDbTable::fetchCellStyleName(int32_t row, int32_t column) const {
  requireOpenForRead();
  const KvDbLinkedTableDataImpl* d = tableImpl()->contentData();
  int32_t id = 0;
  if (row >= 0 && column < 0) {
    if (row >= d->rows.length()) return KvString();
    id = d->rows[row].cellStyleId;
  } else if (row < 0 && column >= 0) {
    if (column >= d->columns.length()) return KvString();
    id = d->columns[column].cellStyleId;
  } else if (const KvTableCellData* cell = d->cellAt(row, column)) {
    id = cell->cellStyleId;
  }
  if (id == 0) return KvString();
  if (const KvSmartPtr<KvDbTableStyle> style = openStyle(d->tableStyleId))
    return style->cellStyleNameOfId(id);
  return defaultStyleName(id);
}

void KvDbTable::putCellStyleName(int32_t row, int32_t column, const KvString& name) {
  requireOpenForChange();
  KvDbLinkedTableDataImpl* d = tableImpl()->contentData();
  int32_t id = 0;
  if (const KvSmartPtr<KvDbTableStyle> style = openStyle(d->tableStyleId))
    id = style->cellStyleIdOfName(name);
  else
    id = defaultStyleId(name);
  if (row >= 0 && column < 0 && row < d->rows.length())
    d->rows.writableAt(row).cellStyleId = id;
  else if (row < 0 && column >= 0 && column < d->columns.length())
    d->columns.writableAt(column).cellStyleId = id;
  else
    writableCell(d, row, column).cellStyleId = id;
}

int32_t KvDbTable::titleRowIndex() const {
  return fetchCellStyleName(0, -1) == KvTableStyleNames::kTitle ? 0 : -1;
}

int32_t KvDbTable::headerRowIndex() const {
  if (fetchCellStyleName(0, -1) == KvTableStyleNames::kHeader) return 0;
  if (fetchRowCount() > 1 && fetchCellStyleName(1, -1) == KvTableStyleNames::kHeader) return 1;
  return -1;
}

int32_t KvDbTable::firstDataRowIndex() const {
  const int32_t rows = fetchRowCount();
  for (int32_t r = 0; r < rows; ++r)
    if (fetchCellStyleName(r, -1) == KvTableStyleNames::kData) return r;
  return -1;
}

int32_t KvDbTable::rowIndexOfKind(int32_t kind) const {
  switch (kind) {
    case 2:
      return titleRowIndex();
    case 4:
      return headerRowIndex();
    case 1:
      return firstDataRowIndex();
    default:
      return -1;
  }
}

bool KvDbTable::isTitleSuppressed() const {
  return fetchCellStyleName(0, -1) != KvTableStyleNames::kTitle;
}

bool KvDbTable::isHeaderSuppressed() const {
  int32_t label = 0;
  if (fetchCellStyleName(0, -1) == KvTableStyleNames::kTitle) {
    if (fetchRowCount() < 2) return false;
    label = 1;
  }
  return fetchCellStyleName(label, -1) != KvTableStyleNames::kHeader;
}

void KvDbTable::suppressTitleRow(bool suppress) {
  const int32_t rows = fetchRowCount();
  if (rows == 0) return;
  const KvString first = fetchCellStyleName(0, -1);
  if (first != KvTableStyleNames::kTitle && !suppress) {
    if (first == KvTableStyleNames::kHeader && rows > 1)
      putCellStyleName(1, -1, KvString(KvTableStyleNames::kHeader));
    putCellStyleName(0, -1, KvString(KvTableStyleNames::kTitle));
  } else if (first == KvTableStyleNames::kTitle && suppress) {
    if (rows > 1 && fetchCellStyleName(1, -1) == KvTableStyleNames::kHeader) {
      putCellStyleName(0, -1, KvString(KvTableStyleNames::kHeader));
      putCellStyleName(1, -1, KvString(KvTableStyleNames::kData));
    } else {
      putCellStyleName(0, -1, KvString(KvTableStyleNames::kData));
    }
  }
}

void KvDbTable::suppressHeaderRow(bool suppress) {
  const int32_t rows = fetchRowCount();
  if (rows == 0) return;
  int32_t label = 0;
  if (fetchCellStyleName(0, -1) == KvTableStyleNames::kTitle) {
    // A title alone has no header row to show or hide.
    if (rows < 2) return;
    label = 1;
  }
  const bool header = fetchCellStyleName(label, -1) == KvTableStyleNames::kHeader;
  if (header && suppress)
    putCellStyleName(label, -1, KvString(KvTableStyleNames::kData));
  else if (!header && !suppress)
    putCellStyleName(label, -1, KvString(KvTableStyleNames::kHeader));
}

int32_t KvDbTable::mergedRowSpan(int32_t row, int32_t column) const {
  requireOpenForRead();
  const KvCellRange range = tableImpl()->contentData()->fetchMergedRange(row, column);
  if (range.topRow < 0) return 1;
  if (range.topRow != row || range.leftColumn != column) return 0;
  return range.bottomRow - range.topRow + 1;
}

int32_t KvDbTable::mergedColumnSpan(int32_t row, int32_t column) const {
  requireOpenForRead();
  const KvCellRange range = tableImpl()->contentData()->fetchMergedRange(row, column);
  if (range.topRow < 0) return 1;
  if (range.topRow != row || range.leftColumn != column) return 0;
  return range.rightColumn - range.leftColumn + 1;
}

bool KvDbTable::isCoveredByMerge(int32_t row, int32_t column) const {
  requireOpenForRead();
  const KvCellRange range = tableImpl()->contentData()->fetchMergedRange(row, column);
  return range.topRow >= 0 && (range.topRow != row || range.leftColumn != column);
}

void KvDbTable::mergeCells(int32_t top, int32_t bottom, int32_t left, int32_t right) {
  KvDbLinkedTableDataImpl* d = tableImpl()->contentData();
  if (top < 0 || top > bottom || bottom >= d->rows.length() || left < 0 || left > right ||
      right >= d->numColumns())
    throw KvError(eInvalidInput);
  if (top == bottom && left == right) return;
  requireOpenForChange();
  const KvCellRange wanted{top, left, bottom, right};
  const KvCellRange atTopLeft = d->fetchMergedRange(top, left);
  const KvCellRange atBottomRight = d->fetchMergedRange(bottom, right);
  const bool inTopLeft = atTopLeft.topRow >= 0;
  const bool inBottomRight = atBottomRight.topRow >= 0;
  // Both corners in one merge: the range is merged already.
  if (inTopLeft && inBottomRight && atTopLeft == atBottomRight) return;
  if ((inTopLeft && atTopLeft == wanted) || (inBottomRight && atBottomRight == wanted)) return;
  if (inTopLeft && (atTopLeft.topRow != top || atTopLeft.leftColumn != left))
    throw KvError(eInvalidInput);
  if (inBottomRight && (atBottomRight.bottomRow != bottom || atBottomRight.rightColumn != right))
    throw KvError(eInvalidInput);
  KvArray<KvCellRange>& ranges = d->mergedRanges;
  for (int32_t i = ranges.length() - 1; i >= 0; --i)
    if ((inTopLeft && ranges[i] == atTopLeft) || (inBottomRight && ranges[i] == atBottomRight))
      ranges.removeAt(i);
  ranges.pushBack(wanted);
}

int32_t KvDbTable::fetchCellKind(int32_t row, int32_t column) const {
  requireOpenForRead();
  const KvTableCellData* cell = tableImpl()->contentData()->cellAt(row, column);
  if (!cell || cell->contents.isEmpty()) return 1;
  if (cell->contents.length() > 1) return 3;
  switch (cell->contents[0].kind) {
    case KvCellContentData::kValue:
    case KvCellContentData::kField:
      return 1;
    case KvCellContentData::kBlock:
      return 2;
    default:
      return 0;
  }
}

KvString KvDbTable::fetchTextString(int32_t row, int32_t column) const {
  requireOpenForRead();
  const KvTableCellData* cell = tableImpl()->contentData()->cellAt(row, column);
  if (!cell || cell->contents.isEmpty()) return KvString();
  const KvCellContentData& first = cell->contents[0];
  if (first.kind == KvCellContentData::kField) {
    KvDbObjectPtr object;
    if (first.objectId.openCore(object, KvDb::openForReading) == eOk)
      if (const KvSmartPtr<KvDbField> field = KvDbField::query(object.get()))
        return field->fetchValue().format(KvString(), 0, owningDatabase());
    return KvString();
  }
  if (first.kind != KvCellContentData::kValue) return KvString();
  KvString text;
  if (first.value.fetchString(text)) return text;
  return first.value.hasData() ? first.value.format(first.value.fetchFormat(), 0, owningDatabase())
                               : KvString();
}

bool KvDbTable::listTableOverrides(KvArray<int32_t>& ids) const {
  requireOpenForRead();
  ids.clear();
  KvDbTableImpl* impl = tableImpl();
  if (impl->contentData()->tableStyleId.isNull()) return true;
  impl->rebuildFromContent(const_cast<KvDbTable*>(this), false);
  for (int32_t i = 0; i < impl->tableOverrides.length(); ++i)
    ids.pushBack(impl->tableOverrides.at(i).propertyId);
  return true;
}

#include "KvDbDataTable.h"

#include <algorithm>

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbDwgVersion.h"
#include "KvDbDxfFiler.h"
#include "KvDbFileType.h"
#include "KvDbHostAppServices.h"
#include "KvDbObjectImpl.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvReadAhead.h"
#include "KvResBuf.h"

KV_RX_DEFINE_MEMBERS(KvDbDataCell, KvRxObject, &KvDbDataCell::pseudoConstructor)
KV_RX_DEFINE_MEMBERS(KvDbDataColumn, KvRxObject, &KvDbDataColumn::pseudoConstructor)

namespace {

KvRxClass* gClass = nullptr;

const KvChar kSubclassName[] = u"AcDbDataTable";
// Files up to AC1015 spell the subclass marker in capitals.
const KvChar kOldSubclassName[] = u"ACDBDATATABLE";
constexpr KvDb::DwgVersion kLastOldMarker = KvDb::kDwgAC1015;
// Cells of a column type outside 1 to 11 take no file space; a record may ask for at most this
// many of them, so that its counts alone cannot make it grow without bound.
constexpr int64_t kMaxEmptyCells = int64_t(1) << 20;
// Lists read from a file grow by at most this many ahead of the data actually read.
constexpr int32_t kReadBatch = 4096;

bool isTyped(int32_t type) { return type >= 1 && type <= 11; }

class KvDbDataTableImpl : public KvDbObjectImpl {
 public:
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void audit(KvDbObject* self, KvAuditInfo& info) override;

  KvArray<KvDbDataColumnPtr> columns;
  uint16_t flags = 2;
  mutable uint32_t rowCountCache = 0;
  mutable uint32_t columnCountCache = 0;
  KvString name;

  int32_t rows() const { return columns.isEmpty() ? 0 : columns[0]->numCells(); }
};

KvDbDataTableImpl* implOf(const KvDbDataTable* object) {
  return static_cast<KvDbDataTableImpl*>(KvDbObjectImpl::of(object));
}

// Whether the cell holds the kind its column's type files.
bool holdsKind(const KvDbDataCell* cell, int32_t type) {
  if (!cell) return false;
  const uint32_t kind = cell->value().type();
  switch (type) {
    case 1:
      return kind == KvVariant::kInt32 || kind == KvVariant::kInt16 ||
             kind == KvVariant::kInt8 || kind == KvVariant::kInt64 ||
             kind == KvVariant::kBool;
    case 2:
      return kind == KvVariant::kDouble;
    case 3:
      return kind == KvVariant::kString;
    case 4:
    case 11:
      return kind == KvFieldVariant::kPoint3d;
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
      return kind == KvFieldVariant::kObjectId;
    case 10:
      return kind == KvVariant::kBool;
    default:
      return true;
  }
}

// The neutral value of a column type: 0, 0.0, "", the origin, the null id, false.
KvDbDataCellPtr neutralCell(int32_t type) {
  KvDbDataCellPtr cell = KvDbDataCell::createObject();
  switch (type) {
    case 1:
      cell->setInteger(0);
      break;
    case 2:
      cell->setReal(0.0);
      break;
    case 3:
      cell->setText(KvString());
      break;
    case 4:
      cell->setPoint(KvGePoint3d(0, 0, 0));
      break;
    case 5:
      cell->setObjectId(KvDbObjectId());
      break;
    case 6:
      cell->setHardOwnerId(KvDbObjectId());
      break;
    case 7:
      cell->setSoftOwnerId(KvDbObjectId());
      break;
    case 8:
      cell->setHardPointerId(KvDbObjectId());
      break;
    case 9:
      cell->setSoftPointerId(KvDbObjectId());
      break;
    case 10:
      cell->setBool(false);
      break;
    case 11:
      cell->setVector(KvGeVector3d(0, 0, 0));
      break;
    default:
      break;
  }
  return cell;
}

// The cell that a writer files at a row: the column's own when it holds the column's kind,
// else the neutral value, with a word to the host (a save never stops at one bad cell).
KvDbDataCellPtr cellToWrite(const KvDbDataTable* table, const KvDbDataColumn* column, int32_t row) {
  const KvDbDataCellPtr cell = column->cellAt(row);
  if (holdsKind(cell.get(), column->columnType())) return cell;
  KvDbDatabase* database = table->owningDatabase();
  if (KvDbHostAppServices* host = database ? database->hostServices() : nullptr) {
    KvString where;
    where.setFormatted(u": row %i of column \"%ls\" does not hold the column's type %i", int(row),
                       column->columnName().wideText(), int(column->columnType()));
    host->reportWarningText(kvdbObjectDescription(table) + where +
                            KvString(u"; written as its neutral value"));
  }
  return neutralCell(column->columnType());
}

void KvDbDataTableImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                         KvDb::DwgVersion version) {
  if (version <= KvDb::kDwgAC1009 || (format == kFileTypeAsciiDxf && version <= KvDb::kDwgAC1014)) {
    self->setErased(true);
    return;
  }
  KvDbObjectImpl::downgradeForSave(self, format, version);
}

// More than the base audit: a cell that its column's writer cannot file is reported and, when
// fixing, made filable, so that a save does not depend on the warning path of the writers.
void KvDbDataTableImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbObjectImpl::audit(self, info);
  const int32_t rowCount = rows();
  for (const KvDbDataColumnPtr& column : columns) {
    const int32_t type = column->columnType();
    for (int32_t row = 0; row < std::max(rowCount, column->numCells()); ++row) {
      const KvDbDataCellPtr cell = column->cellAt(row);
      if (row < rowCount && holdsKind(cell.get(), type)) continue;
      KvString value;
      value.setFormatted(u"Row %i of column \"%ls\"", int(row), column->columnName().wideText());
      const bool extra = row >= rowCount;
      info.printError(
          self, value, KvString(extra ? u"More cells than rows" : u"Not of the column type"),
          KvString(info.isFixing() ? (extra ? u"Removed" : u"Set to the neutral value") : u""));
      info.addErrorsFound(1);
      if (!info.isFixing()) continue;
      self->requireOpenForWrite();
      if (extra)
        column->removeCellAt(row--);
      else if (cell)
        column->setCellAt(row, neutralCell(type));
      else
        column->appendCell(neutralCell(type));
      info.addErrorsFixed(1);
    }
  }
}

void writeCellDwg(KvDbDwgFiler& filer, int32_t type, const KvDbDataCell& c) {
  switch (type) {
    case 1:
      filer.writeInt32(c.integer());
      break;
    case 2:
      filer.writeDouble(c.real());
      break;
    case 3:
      filer.writeString(c.text());
      break;
    case 4:
      filer.writePoint3d(c.point());
      break;
    case 5:
    case 8:
      filer.writeHardPointerRef(c.objectId());
      break;
    case 6:
      filer.writeHardOwnerRef(c.objectId());
      break;
    case 7:
      filer.writeSoftOwnerRef(c.objectId());
      break;
    case 9:
      filer.writeSoftPointerRef(c.objectId());
      break;
    case 10:
      filer.writeBool(c.boolValue());
      break;
    case 11:
      filer.writeVector3d(c.vector());
      break;
    default:
      break;
  }
}

// Each reference is read as the kind it was written, not with the pointer kinds swapped: a hard
// pointer read as soft would not keep its object in the drawing.
KvDbDataCellPtr readCellDwg(KvDbDwgFiler& filer, int32_t type) {
  KvDbDataCellPtr cell = KvDbDataCell::createObject();
  KvDbObjectId id;
  switch (type) {
    case 1:
      cell->setInteger(filer.readInt32());
      break;
    case 2:
      cell->setReal(filer.readDouble());
      break;
    case 3:
      cell->setText(filer.readString());
      break;
    case 4:
      cell->setPoint(filer.readPoint3d());
      break;
    case 5:
    case 8:
      filer.readHardPointerRef(id);
      cell->setObjectId(id);
      break;
    case 6:
      filer.readHardOwnerRef(id);
      cell->setObjectId(id);
      break;
    case 7:
      filer.readSoftOwnerRef(id);
      cell->setObjectId(id);
      break;
    case 9:
      filer.readSoftPointerRef(id);
      cell->setObjectId(id);
      break;
    case 10:
      cell->setBool(filer.readBool());
      break;
    case 11:
      cell->setVector(filer.readVector3d());
      break;
    default:
      break;
  }
  return cell;
}

void writeCellDxf(KvDbDxfFiler& filer, int32_t type, const KvDbDataCell& c) {
  switch (type) {
    case 1:
      filer.writeInt32(93, c.integer());
      break;
    case 2:
      filer.writeDouble(40, c.real());
      break;
    case 3:
      filer.writeString(3, c.text());
      break;
    case 4:
      filer.writePoint3d(10, c.point());
      break;
    case 5:
      filer.writeObjectId(331, c.objectId());
      break;
    case 6:
      filer.writeObjectId(360, c.objectId());
      break;
    case 7:
      filer.writeObjectId(350, c.objectId());
      break;
    case 8:
      filer.writeObjectId(340, c.objectId());
      break;
    case 9:
      filer.writeObjectId(330, c.objectId());
      break;
    case 10:
      filer.writeInt16(71, c.boolValue() ? 1 : 0);
      break;
    case 11:
      filer.writeVector3d(11, c.vector());
      break;
    default:
      break;
  }
}

// The column type a DXF cell group belongs to; 0 for a group that is no cell.
int32_t cellTypeOfGroup(int code) {
  switch (code) {
    case 93:
      return 1;
    case 40:
      return 2;
    case 3:
      return 3;
    case 10:
      return 4;
    case 331:
      return 5;
    case 360:
      return 6;
    case 350:
      return 7;
    case 340:
      return 8;
    case 330:
      return 9;
    case 71:
      return 10;
    case 11:
      return 11;
    default:
      return 0;
  }
}

KvDbDataCellPtr readCellDxf(KvDbDxfFiler& filer, int32_t type) {
  KvDbDataCellPtr cell = KvDbDataCell::createObject();
  KvDbObjectId id;
  switch (type) {
    case 1:
      cell->setInteger(filer.readInt32());
      break;
    case 2:
      cell->setReal(filer.readDouble());
      break;
    case 3:
      cell->setText(filer.readStringValue());
      break;
    case 4: {
      KvGePoint3d p;
      filer.readPoint3d(p);
      cell->setPoint(p);
      break;
    }
    case 5:
      filer.readObjectId(id);
      cell->setObjectId(id);
      break;
    case 6:
      filer.readObjectId(id);
      cell->setHardOwnerId(id);
      break;
    case 7:
      filer.readObjectId(id);
      cell->setSoftOwnerId(id);
      break;
    case 8:
      filer.readObjectId(id);
      cell->setHardPointerId(id);
      break;
    case 9:
      filer.readObjectId(id);
      cell->setSoftPointerId(id);
      break;
    case 10:
      cell->setBool(filer.readInt16() != 0);
      break;
    case 11: {
      KvGeVector3d v;
      filer.readVector3d(v);
      cell->setVector(v);
      break;
    }
    default:
      break;
  }
  return cell;
}

}  // namespace

// --- cells and columns ------------------------------------------------------------------------

KvRxObjectPtr KvDbDataCell::pseudoConstructor() { return createObject(); }
KvSmartPtr<KvDbDataCell> KvDbDataCell::createObject() {
  return KvRxObjectImpl<KvDbDataCell>::createObject();
}
void KvDbDataCell::setId(KvDbObjectId id, CellType type) {
  value_.putObjectId(id);
  type_ = type;
}
void KvDbDataCell::setVector(const KvGeVector3d& v) {
  value_.putPoint3d(KvGePoint3d(v.x, v.y, v.z));
  type_ = kVector;
}
void KvDbDataCell::setPoint(const KvGePoint3d& p) {
  value_.putPoint3d(p);
  type_ = kPoint;
}
void KvDbDataCell::setText(const KvString& text) {
  value_.assignString(text);
  type_ = kCharPtr;
}
void KvDbDataCell::setReal(double value) {
  value_.assignDouble(value);
  type_ = kDouble;
}
void KvDbDataCell::setInteger(int32_t value) {
  value_.assignInt32(value);
  type_ = kInteger;
}
void KvDbDataCell::setBool(bool value) {
  value_.assignBool(value);
  type_ = kBool;
}
KvGeVector3d KvDbDataCell::vector() const {
  const KvGePoint3d& v = value_.asPoint3d();
  return {v.x, v.y, v.z};
}
KvGePoint3d KvDbDataCell::point() const {
  const KvGePoint3d& v = value_.asPoint3d();
  return {v.x, v.y, v.z};
}
int32_t KvDbDataCell::integer() const {
  switch (value_.type()) {
    case KvVariant::kInt8:
      return value_.int8Value();
    case KvVariant::kInt16:
      return value_.int16Value();
    case KvVariant::kInt64:
      return int32_t(value_.int64Value());
    case KvVariant::kBool:
      return value_.boolValue() ? 1 : 0;
    default:
      return value_.int32Value();
  }
}

KvRxObjectPtr KvDbDataColumn::pseudoConstructor() { return createObject(); }
KvSmartPtr<KvDbDataColumn> KvDbDataColumn::createObject() {
  return KvRxObjectImpl<KvDbDataColumn>::createObject();
}
void KvDbDataColumn::setCapacity(int32_t n) {
  if (n > cells_.length()) cells_.reserve(n);
}
void KvDbDataColumn::setGrowLength(int32_t n) {
  if (n != 0) cells_.setGrowLength(n);
}
KvDbDataCellPtr KvDbDataColumn::cellAt(int32_t index) const {
  return index >= 0 && index < cells_.length() ? cells_[index] : KvDbDataCellPtr();
}
void KvDbDataColumn::setCellAt(int32_t index, const KvDbDataCellPtr& cell) {
  if (index >= 0 && index < cells_.length()) cells_.writableAt(index) = cell;
}
void KvDbDataColumn::insertCellAt(int32_t index, const KvDbDataCellPtr& cell) {
  if (index >= 0 && index < cells_.length()) cells_.insertAtIndex(index, cell);
}
void KvDbDataColumn::removeCellAt(int32_t index) {
  if (index >= 0 && index < cells_.length()) cells_.removeAt(index);
}

// --- the table --------------------------------------------------------------------------------

KvRxClass* KvDbDataTable::staticClass() { return gClass; }

void KvDbDataTable::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(kSubclassName);
  d.parent = KvDbObject::staticClass();
  d.constructor = &KvDbDataTable::pseudoConstructor;
  d.dwgVersion = 23;
  d.maintenanceVersion = 20;
  d.proxyFlags = 0;
  d.dxfClassName = KvString(u"DATATABLE");
  d.applicationName = KvString(u"ObjectDBX Classes");
  d.customFlags = 0x180;
  kvrxRegisterClassInto(gClass, d);
}

void KvDbDataTable::unregisterClass() { kvrxUnregisterClassFrom(gClass); }
KvRxClass* KvDbDataTable::dynamicClass() const { return gClass; }
KvRxObject* KvDbDataTable::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbObject::extensionFor(requested);
}
KvRxObjectPtr KvDbDataTable::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbDataTable(), kvAdopt);
}
KvSmartPtr<KvDbDataTable> KvDbDataTable::createInstance() {
  return KvSmartPtr<KvDbDataTable>(new KvDbDataTable(), kvAdopt);
}
KvDbDataTable::KvDbDataTable() : KvDbObject(new KvDbDataTableImpl()) {}
KvDbDataTable::~KvDbDataTable() = default;

int32_t KvDbDataTable::numColumns() const {
  requireOpenForRead();
  return implOf(this)->columns.length();
}

int32_t KvDbDataTable::numRows() const {
  requireOpenForRead();
  return implOf(this)->rows();
}

void KvDbDataTable::setRowCapacity(int32_t n) {
  requireOpenForWrite();
  for (const KvDbDataColumnPtr& c : implOf(this)->columns)
    c->setCapacity(n);
}

void KvDbDataTable::setRowGrowLength(int32_t n) {
  requireOpenForWrite();
  for (const KvDbDataColumnPtr& c : implOf(this)->columns)
    c->setGrowLength(n);
}

int32_t KvDbDataTable::rowCapacity() const {
  requireOpenForRead();
  const auto& columns = implOf(this)->columns;
  return columns.isEmpty() ? 0 : columns[0]->capacity();
}

int32_t KvDbDataTable::rowGrowLength() const {
  requireOpenForRead();
  const auto& columns = implOf(this)->columns;
  return columns.isEmpty() ? 0 : columns[0]->growLength();
}

void KvDbDataTable::setColumnCapacity(int32_t n) {
  requireOpenForWrite();
  if (n > implOf(this)->columns.length()) implOf(this)->columns.reserve(n);
}

void KvDbDataTable::setColumnGrowLength(int32_t n) {
  requireOpenForWrite();
  if (n != 0) implOf(this)->columns.setGrowLength(n);
}

int32_t KvDbDataTable::columnCapacity() const {
  requireOpenForRead();
  return implOf(this)->columns.physicalLength();
}

int32_t KvDbDataTable::columnGrowLength() const {
  requireOpenForRead();
  return implOf(this)->columns.growLength();
}

KvString KvDbDataTable::tableName() const {
  requireOpenForRead();
  return implOf(this)->name;
}

void KvDbDataTable::setTableName(const KvString& name) {
  requireOpenForWrite();
  implOf(this)->name = name;
}

uint16_t KvDbDataTable::flags() const {
  requireOpenForRead();
  return implOf(this)->flags;
}

void KvDbDataTable::setFlags(uint16_t flags) {
  requireOpenForWrite();
  implOf(this)->flags = flags;
}

KvDbDataColumnPtr KvDbDataTable::columnAt(int32_t index) const {
  requireOpenForRead();
  const auto& columns = implOf(this)->columns;
  return index >= 0 && index < columns.length() ? columns[index] : KvDbDataColumnPtr();
}

KvString KvDbDataTable::columnNameAt(int32_t index) const {
  const KvDbDataColumnPtr column = columnAt(index);
  if (!column) kvThrowError(eInvalidInput);
  return column->columnName();
}

int32_t KvDbDataTable::columnTypeAt(int32_t index) const {
  const KvDbDataColumnPtr column = columnAt(index);
  if (!column) kvThrowError(eInvalidInput);
  return column->columnType();
}

namespace {

KvDbDataColumnPtr newColumn(int32_t type, const KvString& name, int32_t rows) {
  KvDbDataColumnPtr column = KvDbDataColumn::createObject();
  column->setColumnType(type);
  column->setColumnName(name);
  for (int32_t i = 0; i < rows; ++i)
    column->appendCell(KvDbDataCell::createObject());
  return column;
}

}  // namespace

void KvDbDataTable::appendColumn(int32_t type, const KvString& name) {
  requireOpenForWrite();
  KvDbDataTableImpl* d = implOf(this);
  d->columns.pushBack(newColumn(type, name, d->rows()));
}

void KvDbDataTable::insertColumnAt(int32_t index, int32_t type, const KvString& name) {
  KvDbDataTableImpl* d = implOf(this);
  requireOpenForRead();
  if (index < 0 || index >= d->columns.length()) kvThrowError(eInvalidInput);
  requireOpenForWrite();
  d->columns.insertAtIndex(index, newColumn(type, name, d->rows()));
}

void KvDbDataTable::removeColumnAt(int32_t index) {
  KvDbDataTableImpl* d = implOf(this);
  requireOpenForRead();
  if (index < 0 || index >= d->columns.length()) kvThrowError(eInvalidInput);
  requireOpenForWrite();
  d->columns.removeAt(index);
}

void KvDbDataTable::rowAt(int32_t row, KvArray<KvDbDataCellPtr>& cells) const {
  requireOpenForRead();
  const KvDbDataTableImpl* d = implOf(this);
  if (d->columns.isEmpty() || row < 0 || row >= d->rows()) kvThrowError(eInvalidInput);
  for (const KvDbDataColumnPtr& c : d->columns)
    cells.pushBack(c->cellAt(row));
}

void KvDbDataTable::setRowAt(int32_t row, const KvArray<KvDbDataCellPtr>& cells) {
  KvDbDataTableImpl* d = implOf(this);
  requireOpenForRead();
  if (d->columns.isEmpty() || row < 0 || row >= d->rows() || cells.length() != d->columns.length())
    kvThrowError(eInvalidInput);
  requireOpenForWrite();
  for (int32_t i = 0; i < cells.length(); ++i)
    d->columns[i]->setCellAt(row, cells[i]);
}

void KvDbDataTable::appendRow(const KvArray<KvDbDataCellPtr>& cells) {
  KvDbDataTableImpl* d = implOf(this);
  requireOpenForRead();
  if (cells.length() != d->columns.length()) kvThrowError(eInvalidInput);
  requireOpenForWrite();
  for (int32_t i = 0; i < cells.length(); ++i)
    d->columns[i]->appendCell(cells[i]);
}

void KvDbDataTable::insertRowAt(int32_t row, const KvArray<KvDbDataCellPtr>& cells) {
  KvDbDataTableImpl* d = implOf(this);
  requireOpenForRead();
  if (d->columns.isEmpty() || row < 0 || row >= d->rows() || cells.length() != d->columns.length())
    kvThrowError(eInvalidInput);
  requireOpenForWrite();
  for (int32_t i = 0; i < cells.length(); ++i)
    d->columns[i]->insertCellAt(row, cells[i]);
}

void KvDbDataTable::removeRowAt(int32_t row) {
  KvDbDataTableImpl* d = implOf(this);
  requireOpenForRead();
  if (d->columns.isEmpty() || row < 0 || row >= d->rows()) kvThrowError(eInvalidInput);
  requireOpenForWrite();
  for (const KvDbDataColumnPtr& c : d->columns)
    c->removeCellAt(row);
}

KvDbDataCellPtr KvDbDataTable::cellAt(int32_t row, int32_t column) const {
  const KvDbDataColumnPtr c = columnAt(column);
  if (!c || row < 0 || row >= c->numCells()) kvThrowError(eInvalidInput);
  return c->cellAt(row);
}

void KvDbDataTable::setCellAt(int32_t row, int32_t column, const KvDbDataCellPtr& cell) {
  const KvDbDataColumnPtr c = columnAt(column);
  if (!c || row < 0 || row >= c->numCells()) kvThrowError(eInvalidInput);
  requireOpenForWrite();
  c->setCellAt(row, cell);
}

void KvDbDataTable::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  const KvDbDataTableImpl* d = implOf(this);
  const int32_t rows = d->rows();
  d->columnCountCache = uint32_t(d->columns.length());
  d->rowCountCache = uint32_t(rows);
  filer.writeInt16(int16_t(d->flags));
  filer.writeInt32(d->columns.length());
  filer.writeInt32(rows);
  filer.writeString(d->name);
  for (const KvDbDataColumnPtr& c : d->columns) {
    filer.writeInt32(c->columnType());
    filer.writeString(c->columnName());
    if (!isTyped(c->columnType())) continue;
    for (int32_t row = 0; row < rows; ++row)
      writeCellDwg(filer, c->columnType(), *cellToWrite(this, c.get(), row));
  }
}

void KvDbDataTable::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  KvDbDataTableImpl* d = implOf(this);
  d->columns.clear();
  d->flags = uint16_t(filer.readInt16());
  const int32_t columns = filer.readInt32();
  const int32_t rows = filer.readInt32();
  if (columns < 0 || rows < 0) kvThrowError(eDwgObjectImproperlyRead);
  d->columnCountCache = uint32_t(columns);
  d->rowCountCache = uint32_t(rows);
  d->name = filer.readString();
  int64_t emptyCells = 0;
  KvArray<KvDbDataColumnPtr> read;
  for (int32_t i = 0; i < columns; ++i) {
    kvrxReserveReadAhead(read, i, columns, kReadBatch);
    KvDbDataColumnPtr column = KvDbDataColumn::createObject();
    column->setColumnType(filer.readInt32());
    column->setColumnName(filer.readString());
    if (!isTyped(column->columnType())) {
      emptyCells += rows;
      if (emptyCells > kMaxEmptyCells) kvThrowError(eDwgObjectImproperlyRead);
    }
    for (int32_t row = 0; row < rows; ++row)
      column->appendCell(readCellDwg(filer, column->columnType()));
    read.pushBack(column);
  }
  d->columns = std::move(read);
}

void KvDbDataTable::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  const KvDbDataTableImpl* d = implOf(this);
  filer.writeSubclassMarker(
      KvString(filer.dwgVersion() > kLastOldMarker ? kSubclassName : kOldSubclassName));
  const int32_t rows = d->rows();
  d->columnCountCache = uint32_t(d->columns.length());
  d->rowCountCache = uint32_t(rows);
  filer.writeInt16(70, int16_t(d->flags));
  filer.writeInt32(90, d->columns.length());
  filer.writeInt32(91, rows);
  filer.writeString(1, d->name);
  for (const KvDbDataColumnPtr& c : d->columns) {
    filer.writeInt32(92, c->columnType());
    filer.writeString(2, c->columnName());
    if (!isTyped(c->columnType())) continue;
    for (int32_t row = 0; row < rows; ++row)
      writeCellDxf(filer, c->columnType(), *cellToWrite(this, c.get(), row));
  }
}

KvResult KvDbDataTable::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (filer.dwgVersion() > kLastOldMarker) {
    if (!filer.atSubclassMarker(KvString(kSubclassName))) return eOk;
  } else {
    if (filer.atEndOfObject()) return eOk;
    const int code = filer.nextGroupCode();
    KvString marker;
    filer.readString(marker);
    if (code != 100 || !(marker == KvString(kOldSubclassName))) return eOk;
  }
  KvDbDataTableImpl* d = implOf(this);
  d->columns.clear();
  KvArray<KvDbDataColumnPtr> read;
  // Names and cells before the first 92 go to the column that group then types.
  KvDbDataColumnPtr column = KvDbDataColumn::createObject();
  bool typed = false;
  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    switch (code) {
      case 1:
        filer.readString(d->name);
        continue;
      case 2:
        column->setColumnName(filer.readStringValue());
        continue;
      case 70:
        d->flags = uint16_t(filer.readInt16());
        continue;
      case 90:
        d->columnCountCache = filer.readUInt32();
        continue;
      case 91:
        d->rowCountCache = filer.readUInt32();
        continue;
      case 92:
        if (typed) {
          read.pushBack(column);
          column = KvDbDataColumn::createObject();
        }
        column->setColumnType(filer.readInt32());
        typed = true;
        continue;
      default:
        break;
    }
    const int32_t type = cellTypeOfGroup(code);
    if (type == 0) {
      // An unknown group is passed over whole: its value is the item already taken.
      filer.pushBackItem();
      filer.readResBuf();
      continue;
    }
    // A cell keeps the kind of its group, whatever its column's type: the writer and the audit
    // deal with cells of another kind.
    column->appendCell(readCellDxf(filer, type));
  }
  if (typed) read.pushBack(column);
  // Every column gets as many cells as the longest column or the row count, whichever is more,
  // so that each row has a cell in every column: untyped columns file no cells, and a file may
  // hold fewer cells than it says. Cells that take no file space are bounded in all.
  int32_t rows = int32_t(std::min<uint32_t>(d->rowCountCache, uint32_t(kMaxEmptyCells)));
  for (const KvDbDataColumnPtr& c : read)
    rows = std::max(rows, c->numCells());
  int64_t emptyCells = 0;
  for (const KvDbDataColumnPtr& c : read)
    emptyCells += rows - c->numCells();
  if (emptyCells > kMaxEmptyCells) return eBadDxfSequence;
  for (const KvDbDataColumnPtr& c : read)
    for (int32_t row = c->numCells(); row < rows; ++row)
      c->appendCell(KvDbDataCell::createObject());
  d->columns = std::move(read);
  return eOk;
}

void KvDbDataTable::writeR12DxfFields(KvDbDxfFiler&) const { requireOpenForRead(); }

KvResult KvDbDataTable::readR12DxfFields(KvDbDxfFiler&) { return eNotApplicable; }

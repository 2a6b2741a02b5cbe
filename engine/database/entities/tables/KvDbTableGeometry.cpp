#include "KvDbTableGeometry.h"

#include <string>

#include "KvAuditInfo.h"
#include "KvDbDwgFiler.h"
#include "KvDbDwgRecords.h"
#include "KvDbDxfFiler.h"
#include "KvDbTableClassRegistration.h"
#include "KvError.h"
#include "KvTableFormat.h"

namespace {

KvRxClass* gGeometryClass = nullptr;

constexpr const KvChar* kSubclassName = u"AcDbTableGeometry";

KvDbTableGeometryImpl* implOf(const KvDbTableGeometry* geometry) {
  return static_cast<KvDbTableGeometryImpl*>(geometry->impl());
}

// Row and column counts as read: negative counts and products beyond 32 bits fail the object.
void requireCounts(int32_t rows, int32_t columns) {
  if (rows < 0 || columns < 0 || int64_t(rows) * columns > INT32_MAX)
    throw KvError(eDwgObjectImproperlyRead);
}

// Cells that a file announced but did not hold are cut from the counts, with a word to the
// audit when there is one.
void reportShortGrid(KvDbFiler& filer, const KvDbObject* self, int32_t announced, int32_t kept) {
  KvDbAuditInfo* audit = filer.auditInfo();
  if (!audit) return;
  audit->printError(
      self,
      KvString(("Table geometry rows " + std::to_string(announced)).c_str(), kvCodePageUndefined),
      KvString(u"Invalid"),
      KvString(("Set to " + std::to_string(kept)).c_str(), kvCodePageUndefined));
  audit->addErrorsFound(1);
  audit->addErrorsFixed(1);
}

}  // namespace

// --- records -----------------------------------------------------------------------------------

bool KvTableContentGeometry::operator==(const KvTableContentGeometry& other) const {
  auto same = [](const KvGeVector3d& a, const KvGeVector3d& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
  };
  return same(firstVector, other.firstVector) && same(secondVector, other.secondVector) &&
         extents[0] == other.extents[0] && extents[1] == other.extents[1] &&
         extents[2] == other.extents[2] && extents[3] == other.extents[3] &&
         contentNumber == other.contentNumber;
}

bool KvTableCellGeometry::operator==(const KvTableCellGeometry& other) const {
  if (flags != other.flags || firstExtent != other.firstExtent ||
      secondExtent != other.secondExtent || reference != other.reference ||
      contents.length() != other.contents.length())
    return false;
  for (int32_t i = 0; i < contents.length(); ++i)
    if (!(contents[i] == other.contents[i])) return false;
  return true;
}

void KvTableCellGeometry::writeDwg(KvDbDwgFiler& filer) const {
  filer.writeInt32(flags);
  filer.writeDouble(firstExtent);
  filer.writeDouble(secondExtent);
  filer.writeSoftPointerRef(reference);
  filer.writeInt32(contents.length());
  for (const KvTableContentGeometry& content : contents) {
    filer.writeVector3d(content.firstVector);
    filer.writeVector3d(content.secondVector);
    for (double extent : content.extents)
      filer.writeDouble(extent);
    filer.writeInt32(content.contentNumber);
  }
}

void KvTableCellGeometry::readDwg(KvDbDwgFiler& filer) {
  flags = filer.readInt32();
  firstExtent = filer.readDouble();
  secondExtent = filer.readDouble();
  filer.readHardPointerRef(reference);
  const int32_t count = filer.readInt32();
  // A content is ten doubles and a number (22 bits at least); the list grows as they arrive.
  kvdbRequireDwgRecords(filer, count, 22);
  contents.clear();
  for (int32_t i = 0; i < count; ++i) {
    KvTableContentGeometry content;
    content.firstVector = filer.readVector3d();
    content.secondVector = filer.readVector3d();
    for (double& extent : content.extents)
      extent = filer.readDouble();
    content.contentNumber = filer.readInt32();
    contents.pushBack(content);
  }
}

void KvTableCellGeometry::writeDxf(KvDbDxfFiler& filer) const {
  filer.writeInt32(93, flags);
  filer.writeDouble(40, firstExtent);
  filer.writeDouble(41, secondExtent);
  filer.writeObjectId(330, reference);
  filer.writeInt32(94, contents.length());
  for (const KvTableContentGeometry& content : contents) {
    filer.writeVector3d(10, content.firstVector);
    filer.writeVector3d(11, content.secondVector);
    for (int i = 0; i < 4; ++i)
      filer.writeDouble(43 + i, content.extents[i]);
    filer.writeInt32(95, 0);
  }
}

void KvTableCellGeometry::readDxf(KvDbDxfFiler& filer) {
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 93:
        flags = filer.readInt32();
        break;
      case 40:
        firstExtent = filer.readDouble();
        break;
      case 41:
        secondExtent = filer.readDouble();
        break;
      case 330:
        filer.readObjectId(reference);
        break;
      case 94: {
        const int32_t count = filer.readInt32();
        contents.clear();
        // Contents are taken as they arrive, up to the count.
        for (int32_t i = 0; i < count && !filer.atSubclassDataEnd(); ++i) {
          KvTableContentGeometry content;
          bool ended = false;
          while (!ended && !filer.atSubclassDataEnd()) {
            switch (filer.nextGroupCode()) {
              case 10:
                filer.readVector3d(content.firstVector);
                break;
              case 11:
                filer.readVector3d(content.secondVector);
                break;
              case 43:
              case 44:
              case 45:
              case 46: {
                // The code was consumed; the index comes from a second look at it.
                filer.pushBackItem();
                const int code = filer.nextGroupCode();
                content.extents[code - 43] = filer.readDouble();
                break;
              }
              case 95:
                ended = filer.readInt32() == 0;
                break;
              default:
                break;
            }
          }
          contents.pushBack(content);
        }
        return;
      }
      default:
        break;
    }
  }
}

// --- object ------------------------------------------------------------------------------------

KvRxClass* KvDbTableGeometry::staticClass() { return gGeometryClass; }

void KvDbTableGeometry::registerClass() {
  kvdbRegisterTableClass(gGeometryClass, u"AcDbTableGeometry", KvDbObject::staticClass(),
                         &KvDbTableGeometry::pseudoConstructor);
}

void KvDbTableGeometry::unregisterClass() { kvrxUnregisterClassFrom(gGeometryClass); }

KvRxClass* KvDbTableGeometry::dynamicClass() const { return gGeometryClass; }

KvRxObject* KvDbTableGeometry::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gGeometryClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbTableGeometry::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbTableGeometry(), kvAdopt);
}

KvSmartPtr<KvDbTableGeometry> KvDbTableGeometry::createInstance() {
  if (!gGeometryClass) throw KvError(eNotInitializedYet);
  const KvRxObjectPtr made = gGeometryClass->newInstance();
  const KvSmartPtr<KvDbTableGeometry> geometry = query(made.get());
  if (!geometry)
    throw KvError_NotThatKindOfClass(made ? made->dynamicClass() : nullptr, gGeometryClass);
  return geometry;
}

KvDbTableGeometry::KvDbTableGeometry() : KvDbObject(new KvDbTableGeometryImpl()) {}

KvDbTableGeometryImpl* KvDbTableGeometry::tableGeometryImpl() const { return implOf(this); }

void KvDbTableGeometry::resize(int32_t rows, int32_t columns) {
  if (rows < 0 || columns < 0 || int64_t(rows) * columns > INT32_MAX) throw KvError(eInvalidInput);
  requireOpenForWrite();
  KvDbTableGeometryImpl* d = implOf(this);
  d->rowCount = rows;
  d->columnCount = columns;
  d->cells.clear();
  if (int64_t(rows) * columns == 0) return;
  for (int32_t r = 0; r < rows; ++r) {
    KvArray<KvTableCellGeometry> row;
    row.resize(columns);
    d->cells.pushBack(row);
  }
}

void KvDbTableGeometry::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  const KvDbTableGeometryImpl* d = implOf(this);
  filer.writeInt32(d->rowCount);
  filer.writeInt32(d->columnCount);
  filer.writeInt32(d->rowCount * d->columnCount);
  const KvTableCellGeometry fresh;
  for (int32_t r = 0; r < d->rowCount; ++r)
    for (int32_t c = 0; c < d->columnCount; ++c) {
      const bool held = r < d->cells.length() && c < d->cells[r].length();
      (held ? d->cells[r][c] : fresh).writeDwg(filer);
    }
}

void KvDbTableGeometry::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  KvDbTableGeometryImpl* d = implOf(this);
  const int32_t rows = filer.readInt32();
  const int32_t columns = filer.readInt32();
  filer.readInt32();
  requireCounts(rows, columns);
  d->cells.clear();
  d->rowCount = rows;
  d->columnCount = columns;
  if (int64_t(rows) * columns == 0) return;
  // A cell is at least its flags, two extents and a content count (8 bits).
  kvdbRequireDwgRecords(filer, int64_t(rows) * columns, 8);
  for (int32_t r = 0; r < rows; ++r) {
    KvArray<KvTableCellGeometry> row;
    for (int32_t c = 0; c < columns; ++c) {
      KvTableCellGeometry cell;
      cell.readDwg(filer);
      row.pushBack(cell);
    }
    d->cells.pushBack(row);
  }
}

void KvDbTableGeometry::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  const KvDbTableGeometryImpl* d = implOf(this);
  filer.writeSubclassMarker(KvString(kSubclassName));
  filer.writeInt32(90, d->rowCount);
  filer.writeInt32(91, d->columnCount);
  filer.writeInt32(92, d->rowCount * d->columnCount);
  const KvTableCellGeometry fresh;
  for (int32_t r = 0; r < d->rowCount; ++r)
    for (int32_t c = 0; c < d->columnCount; ++c) {
      const bool held = r < d->cells.length() && c < d->cells[r].length();
      (held ? d->cells[r][c] : fresh).writeDxf(filer);
    }
}

KvResult KvDbTableGeometry::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclassName))) return eOk;
  KvDbTableGeometryImpl* d = implOf(this);
  int32_t rows = 0;
  int32_t columns = 0;
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 90:
        rows = filer.readInt32();
        break;
      case 91:
        columns = filer.readInt32();
        break;
      case 92: {
        filer.readInt32();
        if (rows < 0 || columns < 0 || int64_t(rows) * columns > INT32_MAX) return eBadDxfSequence;
        d->cells.clear();
        d->rowCount = rows;
        d->columnCount = columns;
        if (int64_t(rows) * columns == 0) break;
        // The grid grows as cells arrive; a file that ends early keeps the rows it completed.
        int32_t complete = 0;
        for (int32_t r = 0; r < rows && !filer.atSubclassDataEnd(); ++r) {
          KvArray<KvTableCellGeometry> row;
          for (int32_t c = 0; c < columns && !filer.atSubclassDataEnd(); ++c) {
            KvTableCellGeometry cell;
            cell.readDxf(filer);
            row.pushBack(cell);
          }
          row.resize(columns);
          d->cells.pushBack(row);
          ++complete;
        }
        if (complete < rows) {
          reportShortGrid(filer, this, rows, complete);
          d->rowCount = complete;
        }
        break;
      }
      default:
        break;
    }
  }
  return eOk;
}

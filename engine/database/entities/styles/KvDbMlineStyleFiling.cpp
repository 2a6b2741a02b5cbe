// The DWG record and the DXF groups of the multiline style.
#include <algorithm>
#include <cstdint>

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbLinetypeTable.h"
#include "KvDbMlineStyle.h"
#include "KvDbMlineStyleImpl.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

const KvChar kSubclassName[] = u"AcDbMlineStyle";
// The DWG record counts its elements in one byte.
constexpr int32_t kMostDwgElements = 255;
// The last DWG version whose file records give element linetypes as table indexes.
constexpr KvDb::DwgVersion kLastIndexedVersion = KvDb::kDwgAC1027;

// Whether the filer's records give element linetypes as indexes of the linetype table.
bool linetypesByIndex(const KvDbFiler& filer) {
  return filer.filerKind() == KvDb::kFileFiler && filer.dwgVersion() <= kLastIndexedVersion;
}

// The linetype table of the database, open for read; KvError_NotThatKindOfClass when the id
// names something else.
KvDbSymbolTablePtr openLinetypeTable(KvDbDatabase* database) {
  if (!database) throw KvError(eNoDatabase);
  const KvDbObjectPtr object = database->linetypeTableId().openOrThrow(KvDb::openForReading);
  const KvDbSymbolTablePtr table = KvDbSymbolTable::query(object.get());
  if (!table) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbSymbolTable::staticClass());
  return table;
}

// The table's index of the linetype: 32767 ByLayer (and null), 32766 ByBlock, else its item
// position; KvError_InvalidKey for an id the table does not hold.
int16_t linetypeIndexOf(const KvDbSymbolTable& table, KvDbObjectId linetype) {
  const int32_t index = KvDbSymbolTableImpl::of(&table)->indexOfId(linetype);
  if (index < 0 || index > INT16_MAX) throw KvError_InvalidKey();
  return int16_t(index);
}

// The record at the index; an index the table does not know gives "Continuous".
KvDbObjectId linetypeAtIndex(const KvDbSymbolTable& table, int16_t index, KvDbDatabase* database) {
  try {
    const KvDbObjectId id = KvDbSymbolTableImpl::of(&table)->idAtIndex(index);
    if (!id.isNull()) return id;
  } catch (const KvError_InvalidIndex&) {
  }
  return database->continuousLinetypeId();
}

// The DXF spelling of an element's linetype.
KvString linetypeName(KvDbDatabase* database, KvDbObjectId linetype) {
  if (database && linetype == database->byLayerLinetypeId()) return KvString(u"BYLAYER");
  if (database && linetype == database->byBlockLinetypeId()) return KvString(u"BYBLOCK");
  return kvdbRecordNameOf(linetype);
}

}  // namespace

// --- DWG -----------------------------------------------------------------------------------

void KvDbMlineStyle::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  const KvDbMlineStyleImpl* impl = mlineStyleImpl();
  filer.writeString(impl->name);
  filer.writeString(impl->description);
  filer.writeInt16(int16_t(KvDbMlineStyleImpl::dwgFlagsOf(impl->flags)));
  impl->fillColor.writeDwg(filer);
  filer.writeDouble(impl->startAngle);
  filer.writeDouble(impl->endAngle);
  // A style read from DXF may hold more elements than the record can count: the record keeps
  // the first ones, so that the count and the elements written agree.
  const int32_t count = std::min(impl->elements.length(), kMostDwgElements);
  filer.writeUInt8(uint8_t(count));
  const bool byIndex = linetypesByIndex(filer);
  KvDbSymbolTablePtr table;
  if (byIndex) table = openLinetypeTable(owningDatabase());
  for (int32_t i = 0; i < count; ++i) {
    const KvDbMlineStyleElement& element = impl->elements[i];
    filer.writeDouble(element.offset);
    element.color.writeDwg(filer);
    if (byIndex)
      filer.writeInt16(linetypeIndexOf(*table, element.linetype));
    else
      filer.writeHardPointerRef(element.linetype);
  }
}

void KvDbMlineStyle::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  KvDbMlineStyleImpl* impl = mlineStyleImpl();
  impl->name = filer.readString();
  impl->description = filer.readString();
  impl->flags = KvDbMlineStyleImpl::memoryFlagsOf(uint16_t(filer.readInt16()));
  impl->fillColor.readDwg(filer);
  impl->startAngle = filer.readDouble();
  impl->endAngle = filer.readDouble();
  const int32_t count = filer.readUInt8();
  const bool byIndex = linetypesByIndex(filer);
  KvDbDatabase* database = filer.database();
  KvDbSymbolTablePtr table;
  if (byIndex) table = openLinetypeTable(database);
  KvArray<KvDbMlineStyleElement> elements;
  for (int32_t i = 0; i < count; ++i) {
    KvDbMlineStyleElement element;
    element.offset = filer.readDouble();
    element.color.readDwg(filer);
    if (byIndex)
      element.linetype = linetypeAtIndex(*table, filer.readInt16(), database);
    else
      filer.readSoftPointerRef(element.linetype);
    elements.pushBack(element);
  }
  impl->elements = elements;
}

// --- DXF -----------------------------------------------------------------------------------

void KvDbMlineStyle::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  const KvDbMlineStyleImpl* impl = mlineStyleImpl();
  KvDbDatabase* database = owningDatabase();
  filer.writeSubclassMarker(KvString(kSubclassName));
  filer.writeString(2, impl->name);
  filer.writeInt16(70, int16_t(impl->flags));
  filer.writeTagString(3, impl->description);
  impl->fillColor.writeDxfGroups(filer, 0);
  filer.writeAngle(51, impl->startAngle);
  filer.writeAngle(52, impl->endAngle);
  const int32_t count = std::min(impl->elements.length(), int32_t(INT16_MAX));
  filer.writeInt16(71, int16_t(count));
  for (int32_t i = 0; i < count; ++i) {
    const KvDbMlineStyleElement& element = impl->elements[i];
    filer.writeDouble(49, element.offset);
    element.color.writeDxfGroups(filer, 0);
    filer.writeString(6, linetypeName(database, element.linetype));
  }
}

KvResult KvDbMlineStyle::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclassName))) return eOk;
  mlineStyleImpl()->readDxfData(filer, this);
  return eOk;
}

namespace {

// The element the DXF groups describe, until it is complete.
struct PendingElement {
  KvCmColor color{KvCmEntityColor::kByBlock};
  KvString linetypeName;
  bool hasOffset = false;
  double offset = 0.0;
};

KvDbObjectId linetypeNamed(const KvDbSymbolTable* table, const KvString& name) {
  if (!table) return KvDbObjectId();
  const KvDbObjectId id = name.isEmpty() ? KvDbObjectId() : table->fetchRecordId(name);
  return id.isNull() ? table->fetchRecordId(KvString(u"CONTINUOUS")) : id;
}

}  // namespace

void KvDbMlineStyleImpl::readDxfData(KvDbDxfFiler& filer, KvDbMlineStyle* self) {
  elements.clear();
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 2: {
        KvString read;
        filer.readString(read);
        name = read.trimLeadingSpace();
        repairName(self, filer.auditInfo());
        break;
      }
      case 3:
        filer.readString(description);
        break;
      case 51:
        startAngle = filer.readAngle();
        break;
      case 52:
        endAngle = filer.readAngle();
        break;
      case 62:
        filer.pushBackItem();
        fillColor.readDxfGroups(filer, 0);
        break;
      case 70:
        flags = uint16_t(filer.readInt16());
        break;
      case 71: {
        int32_t remaining = filer.readInt16();
        KvDbSymbolTablePtr table;
        if (KvDbDatabase* database = filer.database()) table = openLinetypeTable(database);
        PendingElement pending;
        bool complete = false;
        bool leave = false;
        while (remaining > 0 && !leave) {
          const bool ended = filer.atSubclassDataEnd();
          if (ended) {
            // The last element ends with the object.
            if (!pending.hasOffset) break;
            complete = true;
          } else {
            switch (filer.nextGroupCode()) {
              case 6:
                filer.readString(pending.linetypeName);
                break;
              case 49:
                if (pending.hasOffset) {
                  filer.pushBackItem();
                  complete = true;
                } else {
                  pending.offset = filer.readDouble();
                  pending.hasOffset = true;
                }
                break;
              case 62:
                filer.pushBackItem();
                pending.color.readDxfGroups(filer, 0);
                break;
              case 0:
                filer.pushBackItem();
                leave = true;
                break;
              default:
                break;
            }
          }
          if (complete) {
            insertElement(pending.offset, pending.color,
                          linetypeNamed(table.get(), pending.linetypeName), true);
            pending = PendingElement();
            complete = false;
            --remaining;
          }
          if (ended) break;
        }
        break;
      }
      default:
        break;
    }
  }
}

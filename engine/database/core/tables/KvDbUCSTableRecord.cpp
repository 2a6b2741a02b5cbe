#include "KvDbUCSTableRecord.h"

#include <vector>

#include "KvDbBuiltinClassTable.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbObjectId.h"
#include "KvDbSymbolTableImpl.h"
#include "KvError.h"
#include "KvUCSInfo.h"

namespace {

const KvChar kRecordMarker[] = u"AcDbUCSTableRecord";
constexpr int kAxisPrecision = 16;

struct OrthographicOrigin {
  int16_t type;
  KvGePoint3d origin;
};

class UcsRecordImpl : public KvDbSymbolTableRecordImpl, public KvUCSInfo {
 public:
  // The record's own axis check in place of the object audit; the table checks its name.
  void audit(KvDbObject*, KvAuditInfo& info) override {
    const KvDbObjectPtr self = id_.open();
    checkAxes(&info, self.get());
  }
  // After the names come back, a normal read repairs the axes with a host warning per problem;
  // a recovering read (audit not null) leaves them to the audit it runs on every object, which
  // prints what it repairs.
  void composeForLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version,
                      KvAuditInfo* audit) override {
    KvDbSymbolTableRecordImpl::upgradeAfterLoad(self, format, version);
    if (audit || self->isMarkedErased()) return;
    checkAxes(nullptr, self);
  }
  std::vector<OrthographicOrigin> origins;
};

UcsRecordImpl* implOf(const KvDbObject* record) {
  return static_cast<UcsRecordImpl*>(KvDbObjectImpl::of(record));
}

}  // namespace

KvRxClass* KvDbUCSTableRecord::staticClass() {
  return kvdbBuiltinClass(KvDbBuiltinType::kUCSTableRecord);
}

void KvDbUCSTableRecord::registerClass() {
  kvdbRegisterBuiltinClass(KvDbBuiltinType::kUCSTableRecord, &KvDbUCSTableRecord::pseudoConstructor,
                           KvDbSymbolTableRecord::staticClass());
}

void KvDbUCSTableRecord::unregisterClass() {
  kvdbUnregisterBuiltinClass(KvDbBuiltinType::kUCSTableRecord);
}

KvRxClass* KvDbUCSTableRecord::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbUCSTableRecord::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbSymbolTableRecord::extensionFor(requested);
}

KvRxObjectPtr KvDbUCSTableRecord::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbUCSTableRecord(), kvAdopt);
}

KvSmartPtr<KvDbUCSTableRecord> KvDbUCSTableRecord::createInstance() {
  return kvdbCreateBuiltinInstanceOf<KvDbUCSTableRecord>(KvDbBuiltinType::kUCSTableRecord);
}

KvDbUCSTableRecord::KvDbUCSTableRecord() : KvDbSymbolTableRecord(new UcsRecordImpl()) {}

KvGePoint3d KvDbUCSTableRecord::fetchOrigin() const {
  requireOpenForRead();
  return implOf(this)->ucsOrigin;
}

void KvDbUCSTableRecord::putOrigin(const KvGePoint3d& origin) {
  requireOpenForWrite();
  implOf(this)->ucsOrigin = origin;
}

KvGeVector3d KvDbUCSTableRecord::fetchXAxis() const {
  requireOpenForRead();
  return implOf(this)->ucsXAxis;
}

void KvDbUCSTableRecord::putXAxis(const KvGeVector3d& axis) {
  requireOpenForWrite();
  implOf(this)->ucsXAxis = axis;
}

KvGeVector3d KvDbUCSTableRecord::fetchYAxis() const {
  requireOpenForRead();
  return implOf(this)->ucsYAxis;
}

void KvDbUCSTableRecord::putYAxis(const KvGeVector3d& axis) {
  requireOpenForWrite();
  implOf(this)->ucsYAxis = axis;
}

KvGePoint3d KvDbUCSTableRecord::fetchOrthographicOrigin(int16_t type) const {
  requireOpenForRead();
  const UcsRecordImpl* r = implOf(this);
  for (const OrthographicOrigin& o : r->origins)
    if (o.type == type) return o.origin;
  return r->ucsOrigin;
}

void KvDbUCSTableRecord::addOrthographicOrigin(int16_t type, const KvGePoint3d& origin) {
  requireOpenForWrite();
  implOf(this)->origins.push_back({type, origin});
}

void KvDbUCSTableRecord::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbSymbolTableRecord::writeDwgFields(filer);
  const UcsRecordImpl* r = implOf(this);
  filer.writePoint3d(r->ucsOrigin);
  filer.writeVector3d(r->ucsXAxis);
  filer.writeVector3d(r->ucsYAxis);
  if (filer.dwgVersion() <= KvDb::kDwgAC1014) return;
  filer.writeDouble(r->elevation);
  filer.writeHardPointerRef(r->ucsBaseId);
  filer.writeHardPointerRef(r->namedUcsId);
  filer.writeInt16(int16_t(r->ucsOrthoType));
  filer.writeInt16(int16_t(r->origins.size()));
  for (const OrthographicOrigin& o : r->origins) {
    filer.writeInt16(o.type);
    filer.writePoint3d(o.origin);
  }
}

void KvDbUCSTableRecord::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbSymbolTableRecord::readDwgFields(filer);
  UcsRecordImpl* r = implOf(this);
  r->ucsOrigin = filer.readPoint3d();
  r->ucsXAxis = filer.readVector3d();
  r->ucsYAxis = filer.readVector3d();
  r->origins.clear();
  if (filer.dwgVersion() <= KvDb::kDwgAC1014) return;
  r->elevation = filer.readDouble();
  filer.readHardPointerRef(r->ucsBaseId);
  filer.readHardPointerRef(r->namedUcsId);
  r->ucsOrthoType = filer.readInt16();
  const int16_t count = filer.readInt16();
  // Each entry is read before it is kept: a count larger than the data ends in the filer's
  // read error, not in a large allocation.
  for (int16_t i = 0; i < count; ++i) {
    OrthographicOrigin o;
    o.type = filer.readInt16();
    o.origin = filer.readPoint3d();
    r->origins.push_back(o);
  }
}

void KvDbUCSTableRecord::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbSymbolTableRecord::writeDxfFields(filer);
  const UcsRecordImpl* r = implOf(this);
  filer.writePoint3d(10, r->ucsOrigin);
  filer.writeVector3d(11, r->ucsXAxis, kAxisPrecision);
  filer.writeVector3d(12, r->ucsYAxis, kAxisPrecision);
  const KvDb::DwgVersion version = filer.dwgVersion();
  if (version == KvDb::kDwgAC1013 || version == KvDb::kDwgAC1014) {
    filer.writeInt16IfNotDefault(79, int16_t(r->ucsOrthoType), 0);
    filer.writeDoubleIfNotDefault(146, r->elevation, 0.0);
  } else {
    filer.writeInt16(79, int16_t(r->ucsOrthoType));
    filer.writeDouble(146, r->elevation);
  }
  if (r->ucsOrthoType != 0) filer.writeObjectId(346, r->ucsBaseId);
  for (const OrthographicOrigin& o : r->origins) {
    filer.writeInt16(71, o.type);
    filer.writePoint3d(13, o.origin);
  }
}

KvResult KvDbUCSTableRecord::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbSymbolTableRecord::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kRecordMarker))) return eOk;
  UcsRecordImpl* r = implOf(this);
  r->origins.clear();
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 2:
        r->assignName(filer.readStringValue());
        break;
      case 10:
        filer.readPoint3d(r->ucsOrigin);
        break;
      case 11:
        filer.readVector3d(r->ucsXAxis);
        break;
      case 12:
        filer.readVector3d(r->ucsYAxis);
        break;
      case 13: {
        // An origin without its type (no 71 before it) belongs to no entry and is dropped:
        // outside input must not stop the load.
        KvGePoint3d origin;
        filer.readPoint3d(origin);
        if (!r->origins.empty()) r->origins.back().origin = origin;
        break;
      }
      case 70:
        r->flags_ = uint8_t(filer.readInt16());
        break;
      case 71:
        r->origins.push_back({filer.readInt16(), KvGePoint3d()});
        break;
      case 79:
        r->ucsOrthoType = filer.readInt16();
        break;
      case 146:
        r->elevation = filer.readDouble();
        break;
      case 346:
        filer.readObjectId(r->ucsBaseId);
        break;
      default:
        break;
    }
  }
  if (filer.filerKind() == KvDb::kBagFiler && !r->checkAxes(nullptr, nullptr)) return eInvalidInput;
  return eOk;
}

void KvDbUCSTableRecord::writeR12DxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbSymbolTableRecord::writeR12DxfFields(filer);
  const UcsRecordImpl* r = implOf(this);
  filer.writePoint3d(10, r->ucsOrigin);
  filer.writeVector3d(11, r->ucsXAxis);
  filer.writeVector3d(12, r->ucsYAxis);
}

KvResult KvDbUCSTableRecord::readR12DxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  UcsRecordImpl* r = implOf(this);
  r->origins.clear();
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  double* coordinates[3][3] = {
      {&r->ucsOrigin.x, &r->ucsOrigin.y, &r->ucsOrigin.z},
      {&r->ucsXAxis.x, &r->ucsXAxis.y, &r->ucsXAxis.z},
      {&r->ucsYAxis.x, &r->ucsYAxis.y, &r->ucsYAxis.z},
  };
  while (!filer.atEndOfObject() && !filer.atExtendedData()) {
    const int code = filer.nextGroupCode();
    switch (code) {
      case 2:
        r->assignName(filer.readStringValue());
        break;
      case 70:
        r->flags_ = uint8_t(filer.readInt16());
        break;
      case 10:
        if (bag) {
          filer.readPoint3d(r->ucsOrigin);
          break;
        }
        [[fallthrough]];
      case 11:
        if (bag && code == 11) {
          filer.readVector3d(r->ucsXAxis);
          break;
        }
        [[fallthrough]];
      case 12:
        if (bag && code == 12) {
          filer.readVector3d(r->ucsYAxis);
          break;
        }
        *coordinates[code - 10][0] = filer.readDouble();
        break;
      case 20:
      case 21:
      case 22:
        *coordinates[code - 20][1] = filer.readDouble();
        break;
      case 30:
      case 31:
      case 32:
        *coordinates[code - 30][2] = filer.readDouble();
        break;
      default:
        break;
    }
  }
  return eOk;
}

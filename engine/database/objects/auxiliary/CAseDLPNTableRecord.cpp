#include "CAseDLPNTableRecord.h"

#include "KvDbObjectImpl.h"

namespace {

KvRxClass* gClass = nullptr;

// The record keeps nothing of its own.
class CAseDLPNTableRecordImpl : public KvDbObjectImpl {};

}  // namespace

KvRxClass* CAseDLPNTableRecord::staticClass() { return gClass; }

void CAseDLPNTableRecord::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"CAseDLPNTableRecord");
  d.parent = KvDbObject::staticClass();
  d.constructor = &CAseDLPNTableRecord::pseudoConstructor;
  d.dwgVersion = KvDb::kDwgAC1012;
  d.maintenanceVersion = 0;
  d.proxyFlags = 1;
  d.dxfClassName = KvString(u"OBJECT_PTR");
  d.applicationName = KvString(u"ASE-LPNTableRecord");
  d.customFlags = 0x180;
  kvrxRegisterClassInto(gClass, d);
}

void CAseDLPNTableRecord::unregisterClass() { kvrxUnregisterClassFrom(gClass); }

KvRxClass* CAseDLPNTableRecord::dynamicClass() const { return gClass; }

KvRxObject* CAseDLPNTableRecord::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr CAseDLPNTableRecord::pseudoConstructor() {
  return KvRxObjectPtr(new CAseDLPNTableRecord(), kvAdopt);
}

CAseDLPNTableRecord::CAseDLPNTableRecord() : KvDbObject(new CAseDLPNTableRecordImpl()) {}

CAseDLPNTableRecord::~CAseDLPNTableRecord() = default;

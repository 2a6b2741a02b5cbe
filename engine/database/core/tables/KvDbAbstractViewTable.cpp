#include "KvDbAbstractViewTable.h"

#include "KvDbSymbolTableImpl.h"
#include "KvError.h"

namespace {
KvRxClass* gAbstractViewTableClass = nullptr;
}  // namespace

// Takes every record class.
class KvDbAbstractViewTableImpl : public KvDbSymbolTableImpl {
 public:
  bool acceptsRecordClass(const KvRxClass* recordClass) const override {
    const KvRxClass* base = KvDbSymbolTableRecord::staticClass();
    return recordClass && base && recordClass->derivesFrom(base);
  }
  KvString tableDxfName() const override { return KvString(u"SYMBOL_TABLE_RECORD"); }
};

KvRxClass* KvDbAbstractViewTable::staticClass() { return gAbstractViewTableClass; }

void KvDbAbstractViewTable::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"AcDbAbstractViewTable");
  d.parent = KvDbSymbolTable::staticClass();
  d.constructor = &KvDbAbstractViewTable::createInstance;
  d.dwgVersion = 19;
  d.customFlags = 384;
  kvrxRegisterClassInto(gAbstractViewTableClass, d);
}

void KvDbAbstractViewTable::unregisterClass() { kvrxUnregisterClassFrom(gAbstractViewTableClass); }

KvRxClass* KvDbAbstractViewTable::dynamicClass() const { return gAbstractViewTableClass; }

KvRxObject* KvDbAbstractViewTable::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gAbstractViewTableClass)) return own;
  return KvDbSymbolTable::extensionFor(requested);
}

KvRxObjectPtr KvDbAbstractViewTable::createInstance() {
  return KvRxObjectPtr(new KvDbAbstractViewTable(), kvAdopt);
}

KvDbAbstractViewTable::KvDbAbstractViewTable() : KvDbSymbolTable(new KvDbAbstractViewTableImpl()) {}

KvDbAbstractViewTable::KvDbAbstractViewTable(KvDbSymbolTableImpl* impl) : KvDbSymbolTable(impl) {}

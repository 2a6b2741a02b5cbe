#include "KvDbSequenceEnd.h"

#include "KvDbBuiltinClassTable.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntityImpl.h"
#include "KvDbFiler.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

// Group -2 carries the owner in the in-memory DXF form.
constexpr int kOwnerGroup = -2;

class KvDbSequenceEndImpl : public KvDbEntityImpl {
 public:
  bool readUnknownDxfGroup(KvDbDxfFiler& filer, int32_t code) override {
    if (code != kOwnerGroup) return KvDbEntityImpl::readUnknownDxfGroup(filer, code);
    KvDbObjectId owner;
    filer.readObjectId(owner);
    if (id_.isNull()) kvThrowError(eNotInDatabase);
    id_.stub()->setOwner(owner);
    return true;
  }
};

}  // namespace

KvRxClass* KvDbSequenceEnd::staticClass() { return kvdbBuiltinClass(kBuiltinNumber); }

KvRxClass* KvDbSequenceEnd::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbSequenceEnd::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbEntity::extensionFor(requested);
}

void KvDbSequenceEnd::registerClass() {
  kvdbRegisterBuiltinClass(kBuiltinNumber, &KvDbSequenceEnd::pseudoConstructor,
                           KvDbEntity::staticClass());
}

void KvDbSequenceEnd::unregisterClass() { kvdbUnregisterBuiltinClass(kBuiltinNumber); }

KvRxObjectPtr KvDbSequenceEnd::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbSequenceEnd(), kvAdopt);
}

KvSmartPtr<KvDbSequenceEnd> KvDbSequenceEnd::createInstance() {
  const KvRxObjectPtr object =
      kvdbCreateBuiltinObject(staticClass(), staticClass(), "KvDbSequenceEnd");
  return KvSmartPtr<KvDbSequenceEnd>(static_cast<KvDbSequenceEnd*>(object.get()));
}

KvDbSequenceEnd::KvDbSequenceEnd() : KvDbEntity(new KvDbSequenceEndImpl()) {}

KvDbSequenceEnd::~KvDbSequenceEnd() = default;

KvResult KvDbSequenceEnd::eraseHook(bool erasing) {
  // No caller erases a sequence end, but the undo of its addition takes it back as it takes back
  // its owner's: refused, it would outlive the rollback of the save that made it, live under an
  // erased owner and keeping the save's handles spent.
  if (erasing && !isBeingUndone()) return eCannotBeErasedByCaller;
  return KvDbEntity::eraseHook(erasing);
}

void KvDbSequenceEnd::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbEntity::writeDxfFields(filer);
  if (filer.filerKind() == KvDb::kBagFiler) filer.writeObjectId(kOwnerGroup, ownerObjectId());
}

KvResult KvDbSequenceEnd::readDxf(KvDbDxfFiler& filer) {
  const KvResult result = KvDbEntity::readDxf(filer);
  if (result != eOk || filer.filerKind() != KvDb::kBagFiler) return result;
  const KvRxClass* polyline = kvdbBuiltinClass(KvDbBuiltinType::k2dPolyline);
  const KvDbObjectId owner = hasId() ? ownerObjectId() : KvDbObjectId();
  if (!polyline || owner.isNull()) return eOk;
  KvDbObjectPtr object;
  if (owner.openCore(object, KvDb::openForReading) != eOk) return eOk;
  if (!object->dynamicClass() || !object->dynamicClass()->derivesFrom(polyline)) return eOk;
  if (KvDbEntityImpl* impl = KvDbEntityImpl::of(static_cast<const KvDbEntity*>(object.get())))
    impl->applyDefaultWidths();
  return eOk;
}

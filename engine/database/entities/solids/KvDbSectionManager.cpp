#include "KvDbSectionManager.h"

#include <algorithm>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntitiesClassTable.h"
#include "KvDbObjectImpl.h"
#include "KvDbObjectIterator.h"
#include "KvDbSection.h"
#include "KvDbSectionSettings.h"
#include "KvDbSymbolTable.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

constexpr const KvChar* kClassName = u"AcDbSectionManager";
KvRxClass* gClass = nullptr;

class KvDbSectionManagerImpl : public KvDbObjectImpl {
 public:
  bool requiresFullUpdate = true;
  std::vector<KvDbObjectId> sectionIds;

  void fullUpdate(KvDbDatabase* database) {
    if (!requiresFullUpdate) return;
    requiresFullUpdate = false;
    if (!database || !KvDbSection::staticClass()) return;
    KvDbObjectPtr tableObject;
    if (database->blockTableId().openCore(tableObject, KvDb::openForReading) != eOk) return;
    const KvSmartPtr<KvDbSymbolTable> table = KvSmartPtr<KvDbSymbolTable>::queryFrom(tableObject.get());
    if (!table) return;
    for (KvSmartPtr<KvDbSymbolTableIterator> it = table->newIterator(true, true); !it->done();
         it->step(true, true)) {
      KvDbObjectPtr object;
      if (it->recordId().openCore(object, KvDb::openForReading) != eOk || !object) continue;
      const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::query(object.get());
      if (!block) continue;
      for (KvDbObjectIteratorPtr e = block->newEntityIterator(); !e->done(); e->step()) {
        const KvDbObjectId id = e->objectId();
        const KvRxClass* c = id.objectClass();
        if (!c || !c->derivesFrom(KvDbSection::staticClass())) continue;
        // Listed once: a list read from a file may name some already.
        if (std::find(sectionIds.begin(), sectionIds.end(), id) == sectionIds.end())
          sectionIds.push_back(id);
      }
    }
  }
};

KvDbSectionManagerImpl* managerOf(const KvDbSectionManager* manager) {
  return static_cast<KvDbSectionManagerImpl*>(KvDbObjectImpl::of(manager));
}

}  // namespace

KvRxClass* KvDbSectionManager::staticClass() { return gClass; }

void KvDbSectionManager::registerClass() {
  kvdbRegisterEntitiesClass(gClass, kClassName, KvDbObject::staticClass(),
                            &KvDbSectionManager::pseudoConstructor);
}

void KvDbSectionManager::unregisterClass() { kvrxUnregisterClassFrom(gClass); }
KvRxClass* KvDbSectionManager::dynamicClass() const { return gClass; }

KvRxObject* KvDbSectionManager::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbSectionManager::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbSectionManager(), kvAdopt);
}

KvSmartPtr<KvDbSectionManager> KvDbSectionManager::createInstance() {
  if (!gClass) throw KvError(eNotInitializedYet);
  const KvRxObjectPtr made = gClass->newInstance();
  KvSmartPtr<KvDbSectionManager> manager = query(made.get());
  if (!manager) kvrxThrowNotThatKindOfClass(made ? made->dynamicClass() : nullptr, gClass);
  return manager;
}

KvDbSectionManager::KvDbSectionManager() : KvDbObject(new KvDbSectionManagerImpl()) {}

bool KvDbSectionManager::requiresFullUpdate() const {
  requireOpenForRead();
  return managerOf(this)->requiresFullUpdate;
}

const std::vector<KvDbObjectId>& KvDbSectionManager::fetchSectionIds() const {
  requireOpenForRead();
  return managerOf(this)->sectionIds;
}

void KvDbSectionManager::fullUpdate() {
  if (!managerOf(this)->requiresFullUpdate) return;
  requireOpenForWrite();
  managerOf(this)->fullUpdate(owningDatabase());
}

void KvDbSectionManager::updateSection(KvDbSectionManager* manager, KvDbSection* section) {
  if (!manager || !section) return;
  const KvDbObjectImpl* impl = KvDbObjectImpl::of(section);
  const bool isNew = impl->hasState(KvDbObjectState::kNew);
  const bool modified = impl->hasState(KvDbObjectState::kModified);
  const bool toggled = section->eraseStateChangedSinceOpen();
  const bool erased = section->isMarkedErased();
  const KvDbObjectId id = section->id();
  KvDbSectionManagerImpl* list = managerOf(manager);
  if (!isNew && (!modified || (toggled && erased))) {
    if (toggled && erased) {
      manager->requireOpenForWrite();
      if (!list->requiresFullUpdate) {
        const auto at = std::find(list->sectionIds.begin(), list->sectionIds.end(), id);
        if (at != list->sectionIds.end()) list->sectionIds.erase(at);
      }
    }
    return;
  }
  manager->requireOpenForWrite();
  manager->fullUpdate();
  if (std::find(list->sectionIds.begin(), list->sectionIds.end(), id) == list->sectionIds.end())
    list->sectionIds.push_back(id);
  if (!section->isLiveSectionEnabled()) return;
  for (const KvDbObjectId other : std::vector<KvDbObjectId>(list->sectionIds)) {
    if (other == id) continue;
    KvDbObjectPtr object;
    if (other.openCore(object, KvDb::openForReading) != eOk || !object) continue;
    const KvSmartPtr<KvDbSection> live = KvDbSection::query(object.get());
    if (!live || !live->isLiveSectionEnabled()) continue;
    object = nullptr;
    const KvSmartPtr<KvDbSection> writable =
        KvDbSection::query(other.openOrThrow(KvDb::openForWriting).get());
    writable->putLiveSectionEnabled(false);
  }
}

KvDbObjectId KvDbSectionManager::fetchLiveSection() {
  requireOpenForRead();
  // The scan only completes the list the manager stands for, as the DWG writer's does: read
  // access is enough.
  managerOf(this)->fullUpdate(owningDatabase());
  for (const KvDbObjectId& id : managerOf(this)->sectionIds) {
    KvDbObjectPtr object;
    if (id.openCore(object, KvDb::openForReading) != eOk || !object) continue;
    const KvSmartPtr<KvDbSection> section = KvDbSection::query(object.get());
    if (!section) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbSection::staticClass());
    if (section->isLiveSectionEnabled()) return id;
  }
  return KvDbObjectId();
}

void KvDbSectionManager::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  KvDbSectionManagerImpl* impl = managerOf(this);
  impl->fullUpdate(owningDatabase());
  filer.writeBool(impl->requiresFullUpdate);
  kvdbWriteDwgIdArray(filer, impl->sectionIds);
}

void KvDbSectionManager::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  KvDbSectionManagerImpl* impl = managerOf(this);
  impl->requiresFullUpdate = filer.readBool();
  kvdbReadDwgIdArray(filer, impl->sectionIds);
}

void KvDbSectionManager::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  const KvDbSectionManagerImpl* impl = managerOf(this);
  filer.writeSubclassMarker(KvString(kClassName));
  filer.writeInt16(70, impl->requiresFullUpdate ? 1 : 0);
  filer.writeInt32(90, int32_t(impl->sectionIds.size()));
  for (const KvDbObjectId& id : impl->sectionIds) filer.writeObjectId(330, id);
}

KvResult KvDbSectionManager::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kClassName))) return eOk;
  KvDbSectionManagerImpl* impl = managerOf(this);
  impl->sectionIds.clear();
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 70:
        impl->requiresFullUpdate = filer.readInt16() == 1;
        break;
      case 330: {
        KvDbObjectId id;
        filer.readObjectId(id);
        impl->sectionIds.push_back(id);
        break;
      }
      default:
        // The count of 90 is not needed to read the ids; it sizes nothing.
        break;
    }
  }
  return eOk;
}

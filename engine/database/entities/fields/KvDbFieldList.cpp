#include "KvDbFieldList.h"

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntitiesClassTable.h"
#include "KvDbField.h"
#include "KvDbHostAppServices.h"
#include "KvDbIOModule.h"
#include "KvError.h"

namespace {

KvRxClass* gFieldListClass = nullptr;

const KvChar kIdSetMarker[] = u"AcDbIdSet";


// Whether a field belongs to a tree kept in the "ACAD_FIELD" dictionary of an object's extension
// dictionary (a text's own fields). Fields owned elsewhere (table cells) answer false, and so
// does a chain that cannot be opened: such an id stays listed.
bool inExtensionDictionaryTree(KvDbObjectId fieldId) {
  // Fields nest a few levels; the bound only stops an owner cycle of a damaged drawing.
  constexpr int kMaxOwnerSteps = 64;
  KvDbObjectId at = fieldId;
  for (int step = 0; step < kMaxOwnerSteps && !at.isNull(); ++step) {
    KvDbObjectPtr object;
    if (at.openCore(object, KvDb::openForReading) != eOk) return false;
    if (KvDbField::query(object.get())) {
      at = object->ownerObjectId();
      continue;
    }
    // The tree's dictionary, then the extension dictionary holding it, then that one's owner.
    if (!KvDbDictionary::castByBuiltinClass(object.get())) return false;
    const KvDbObjectId extension = object->ownerObjectId();
    KvDbObjectPtr extensionObject;
    if (extension.isNull() || extension.openCore(extensionObject, KvDb::openForReading) != eOk ||
        !KvDbDictionary::castByBuiltinClass(extensionObject.get()))
      return false;
    KvDbObjectPtr holder;
    const KvDbObjectId holderId = extensionObject->ownerObjectId();
    if (holderId.isNull() || holderId.openCore(holder, KvDb::openForReading) != eOk) return false;
    return holder->extensionDictionaryId() == extension;
  }
  return false;
}

void takeOutOfSave(KvDbObject* self) {
  KvDbObjectPtr owner;
  const KvDbObjectId ownerId = self->ownerObjectId();
  if (!ownerId.isNull() && ownerId.openCore(owner, KvDb::openForWriting) == eOk)
    if (const KvSmartPtr<KvDbDictionary> dictionary =
            KvDbDictionary::castByBuiltinClass(owner.get()))
      if (dictionary->hasId(self->id())) dictionary->removeId(self->id());
  self->setErased(true);
}

}  // namespace

void KvDbFieldListImpl::append(KvDbObjectId id) {
  index[id] = ids.length();
  ids.pushBack(id);
}

void KvDbFieldListImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                         KvDb::DwgVersion version) {
  KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr;
  const bool newObjects = !host || host->newObjectsInOlderFiles();
  if (version > KvDb::kDwgAC1009 && version <= KvDb::kDwgAC1015 && newObjects && host &&
      !host->keepFieldsEnabled()) {
    // Without round-trip data the object base leaves every "ACAD_FIELD" entry out of files up
    // to 2000, so the texts' fields are not written: listing them would leave references to
    // objects the file does not hold. The save's rollback lists them again.
    KvDbFieldList* list = static_cast<KvDbFieldList*>(self);
    const KvArray<KvDbObjectId> listed = ids;
    for (const KvDbObjectId& id : listed)
      if (inExtensionDictionaryTree(id)) list->removeField(id);
    if (ids.isEmpty()) {
      takeOutOfSave(self);
      return;
    }
  }
  if (version <= KvDb::kDwgAC1009 || (version <= KvDb::kDwgAC1015 && !newObjects)) {
    // Taken out of the drawing being written; the save's rollback puts it back.
    takeOutOfSave(self);
    return;
  }
  KvDbObjectImpl::downgradeForSave(self, format, version);
  if (version <= KvDb::kDwgAC1014 && !self->id().isNull()) kvdbSaveAsProxy(self, format, version);
}

void KvDbFieldListImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                         KvDb::DwgVersion version) {
  bool unresolved = false;
  for (const KvDbObjectId& id : ids)
    unresolved |= !id.canLoad();
  if (unresolved) {
    self->requireOpenForWrite(false, true);
    KvArray<KvDbObjectId> kept;
    for (const KvDbObjectId& id : ids)
      if (id.canLoad()) kept.pushBack(id);
    ids.clear();
    index.clear();
    for (const KvDbObjectId& id : kept)
      append(id);
  }
  KvDbObjectImpl::upgradeAfterLoad(self, format, version);
}

KvRxClass* KvDbFieldList::staticClass() { return gFieldListClass; }

void KvDbFieldList::registerClass() {
  kvdbRegisterEntitiesClass(gFieldListClass, kvdbFieldListClassName, KvDbObject::staticClass(), &KvDbFieldList::pseudoConstructor);
}

void KvDbFieldList::unregisterClass() { kvrxUnregisterClassFrom(gFieldListClass); }

KvRxClass* KvDbFieldList::dynamicClass() const { return gFieldListClass; }

KvRxObject* KvDbFieldList::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gFieldListClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbFieldList::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbFieldList(), kvAdopt);
}

KvSmartPtr<KvDbFieldList> KvDbFieldList::createInstance() {
  if (!gFieldListClass) throw KvError(eNotInitializedYet);
  const KvRxObjectPtr made = gFieldListClass->newInstance();
  return cast(made.get());
}

KvDbFieldList::KvDbFieldList() : KvDbObject(new KvDbFieldListImpl()) {}

void KvDbFieldList::addField(KvDbObjectId fieldId) {
  requireOpenForRead();
  KvDbFieldListImpl* l = listImpl();
  if (l->index.count(fieldId)) return;
  requireOpenForWrite(true, true);
  l->append(fieldId);
}

KvResult KvDbFieldList::removeField(KvDbObjectId fieldId) {
  requireOpenForRead();
  KvDbFieldListImpl* l = listImpl();
  const auto found = l->index.find(fieldId);
  if (found == l->index.end()) return eOk;
  requireOpenForWrite(true, true);
  const int32_t position = found->second;
  l->index.erase(found);
  l->ids.removeAt(position);
  for (int32_t i = position; i < l->ids.length(); ++i)
    l->index[l->ids[i]] = i;
  return eOk;
}

int32_t KvDbFieldList::fieldCount() const {
  requireOpenForRead();
  return listImpl()->ids.length();
}

KvDbObjectId KvDbFieldList::fieldIdAt(int32_t position) const {
  requireOpenForRead();
  const KvArray<KvDbObjectId>& ids = listImpl()->ids;
  if (position < 0 || position >= ids.length()) throw KvError_InvalidIndex();
  return ids[position];
}

void KvDbFieldList::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbObject::writeDwgFields(filer);
  const KvDbFieldListImpl* l = listImpl();
  filer.writeInt32(l->ids.length());
  filer.writeBool(l->flag);
  for (const KvDbObjectId& id : l->ids)
    filer.writeSoftPointerRef(id);
}

void KvDbFieldList::readDwgFields(KvDbDwgFiler& filer) {
  KvDbObject::readDwgFields(filer);
  KvDbFieldListImpl* l = listImpl();
  // The count comes from the file: the list grows with each reference read.
  const int32_t count = filer.readInt32();
  l->ids.clear();
  l->index.clear();
  l->flag = filer.readBool();
  for (int32_t i = 0; i < count; ++i) {
    KvDbObjectId id;
    filer.readHardPointerRef(id);
    if (!id.isNull() && id.canLoad()) l->append(id);
  }
}

void KvDbFieldList::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbObject::writeDxfFields(filer);
  const KvDbFieldListImpl* l = listImpl();
  filer.writeSubclassMarker(KvString(kIdSetMarker));
  filer.writeInt32(90, l->ids.length());
  for (const KvDbObjectId& id : l->ids)
    filer.writeObjectId(330, id);
  filer.writeSubclassMarker(KvString(kvdbFieldListClassName));
}

KvResult KvDbFieldList::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kIdSetMarker))) return eOk;
  KvDbFieldListImpl* l = listImpl();
  l->ids.clear();
  l->index.clear();
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 330: {
        // Fields later in the file are not read yet: an id is kept when it names an object at
        // all, and the load resolves it with the rest of the file.
        KvDbObjectId id;
        filer.readObjectId(id);
        if (!id.isNull()) l->append(id);
        break;
      }
      default:
        // 90 (the count) sizes nothing; the ids themselves tell how many there are.
        break;
    }
  }
  // Without a loader nothing resolves the handles after the read (a bag of groups carries ids
  // already): what names no object is dropped now.
  if (!filer.controller()) {
    const KvArray<KvDbObjectId> read = l->ids;
    l->ids.clear();
    l->index.clear();
    for (const KvDbObjectId& id : read)
      if (id.canLoad()) l->append(id);
  }
  filer.atSubclassMarker(KvString(kvdbFieldListClassName));
  return eOk;
}

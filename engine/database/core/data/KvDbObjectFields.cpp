// The fields an object keeps under keys: in the "ACAD_FIELD" dictionary of its extension
// dictionary once it has an id, in a runtime dictionary of holders until then.
#include "KvDbObjectFields.h"

#include <vector>

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvError.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxObject.h"

namespace {

// Holds one field of an object without id: the field's id when it has one (holding the object
// would keep a resident field open), else the field itself.
class FieldContainer : public KvRxObject {
 public:
  explicit FieldContainer(KvDbObject* field) {
    if (field->hasId())
      id = field->id();
    else
      object = KvDbObjectPtr(field);
  }
  KvDbObjectPtr open(KvDb::OpenMode mode) const {
    if (object) return object;
    KvDbObjectPtr opened;
    if (id.isNull() || id.openCore(opened, mode) != eOk) return KvDbObjectPtr();
    return opened;
  }

  KvDbObjectId id;
  KvDbObjectPtr object;
};

const KvString& fieldKey() {
  static const KvString key(kvdbFieldDictionaryKey);
  return key;
}

// The pending fields by key; null when the object holds none.
KvRxDictionaryPtr pendingFieldsOf(const KvDbObjectImpl& impl) {
  const KvRxDictionaryPtr outer = KvRxDictionaryPtr::queryFrom(impl.pendingFields());
  if (!outer) return KvRxDictionaryPtr();
  return KvRxDictionaryPtr::queryFrom(outer->lookup(fieldKey()).get());
}

const FieldContainer* pendingField(const KvDbObjectImpl& impl, const KvString& key) {
  const KvRxDictionaryPtr fields = pendingFieldsOf(impl);
  if (!fields) return nullptr;
  const KvRxObjectPtr held = fields->lookup(key);
  return dynamic_cast<const FieldContainer*>(held.get());
}

KvDbDictionaryPtr openDictionary(KvDbObjectId id, KvDb::OpenMode mode) {
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, mode) != eOk) return KvDbDictionaryPtr();
  return KvDbDictionary::castByBuiltinClass(object.get());
}

KvDbObjectPtr openFieldList(KvDbDatabase* database, bool create) {
  const KvDbDictionaryPtr root = openDictionary(
      database->namedObjectsDictionaryId(), create ? KvDb::openForWriting : KvDb::openForReading);
  if (!root) return KvDbObjectPtr();
  const KvString key(kvdbFieldListKey);
  if (!root->hasKey(key)) {
    if (!create) return KvDbObjectPtr();
    const KvRxDictionaryPtr classes = kvrxClassDictionary();
    const KvSmartPtr<KvRxClass> c =
        classes ? KvSmartPtr<KvRxClass>::queryFrom(
                      classes->lookup(KvString(kvdbFieldListClassName)).get())
                : KvSmartPtr<KvRxClass>();
    if (!c) return KvDbObjectPtr();
    const KvDbObjectPtr list = KvDbObjectPtr::queryFrom(c->newInstance().get());
    if (!list) return KvDbObjectPtr();
    root->store(key, list.get());
  }
  KvDbObjectPtr list;
  if (root->idFor(key).openCore(list, KvDb::openForWriting) != eOk) return KvDbObjectPtr();
  return list;
}

}  // namespace

void kvdbAddToFieldList(KvDbDatabase* database, KvDbObjectId fieldId) {
  if (!database || fieldId.isNull()) return;
  const KvDbObjectPtr list = openFieldList(database, true);
  if (KvDbFieldIdList* ids = dynamic_cast<KvDbFieldIdList*>(list.get())) ids->addField(fieldId);
}

void kvdbRemoveFromFieldList(KvDbDatabase* database, KvDbObjectId fieldId) {
  if (!database || fieldId.isNull()) return;
  const KvDbObjectPtr list = openFieldList(database, false);
  if (list && dynamic_cast<KvDbFieldIdList*>(list.get())) list->removeField(fieldId);
}

KvDbObjectId KvDbObject::putField(const KvString& key, KvDbObject* field) {
  requireOpenForWrite(true, true);
  if (!field) throw KvError(eInvalidInput);
  field->requireOpenForRead();
  KvDbDatabase* database = impl_->database_;
  const bool resident = !impl_->id_.isNull();
  if (database && field->hasId() && field->owningDatabase() != database)
    throw KvError(eWrongDatabase);
  if (database && resident && !field->hasId()) database->addObject(field);

  if (resident) {
    ensureExtensionDictionary();
    const KvDbDictionaryPtr xdict = openDictionary(extensionDictionaryId(), KvDb::openForWriting);
    if (!xdict) throw KvError(eNotThatKindOfClass);
    KvDbObjectId dictionaryId = xdict->idFor(fieldKey());
    if (dictionaryId.isNull() || dictionaryId.objectErased()) {
      const KvDbDictionaryPtr made = KvDbDictionary::createInstance();
      made->setHardOwnership(true);
      dictionaryId = xdict->store(fieldKey(), made.get());
    }
    const KvDbDictionaryPtr fields = openDictionary(dictionaryId, KvDb::openForWriting);
    if (!fields) throw KvError(eNotThatKindOfClass);
    const KvDbObjectId replaced = fields->idFor(key);
    fields->store(key, field);
    // A field stored over another under the same key erases that one: the list lets it go too.
    if (!replaced.isNull() && replaced != field->id()) kvdbRemoveFromFieldList(database, replaced);
  } else {
    KvRxDictionaryPtr outer = KvRxDictionaryPtr::queryFrom(impl_->pendingFields());
    if (!outer) {
      outer = KvRxDictionary::createInstance();
      impl_->putPendingFields(KvRxObjectPtr(outer.get()));
    }
    KvRxDictionaryPtr fields = KvRxDictionaryPtr::queryFrom(outer->lookup(fieldKey()).get());
    if (!fields) {
      fields = KvRxDictionary::createInstance();
      outer->store(fieldKey(), fields.get());
    }
    const KvSmartPtr<FieldContainer> holder(new KvRxObjectImpl<FieldContainer>(field), kvAdopt);
    fields->store(key, holder.get());
  }
  const KvDbObjectId id = field->hasId() ? field->id() : KvDbObjectId();
  if (database && !id.isNull()) kvdbAddToFieldList(database, id);
  return id;
}

KvResult KvDbObject::removeField(KvDbObjectId fieldId) {
  if (fieldId.isNull()) return eInvalidInput;
  requireOpenForWrite(true, true);
  const KvDbDictionaryPtr fields = openFieldDictionary(KvDb::openForWriting);
  if (!fields || !fields->hasId(fieldId)) {
    // A field held while the object has no id goes from its holders.
    const KvRxDictionaryPtr pending = pendingFieldsOf(*impl_);
    if (!pending) return eKeyNotFound;
    const KvRxDictionaryIteratorPtr it = pending->createIterator(KvRxDictionary::kIdOrder);
    for (; it && !it->finished(); it->advance()) {
      const FieldContainer* holder = dynamic_cast<const FieldContainer*>(it->currentObject().get());
      if (holder && holder->id == fieldId) {
        pending->removeById(it->currentId());
        return eOk;
      }
    }
    return eKeyNotFound;
  }
  fields->removeId(fieldId);
  if (fields->entryCount() == 0) {
    // The emptied field dictionary goes with its entry: no owner would be left to keep it.
    if (const KvDbDictionaryPtr xdict =
            openDictionary(extensionDictionaryId(), KvDb::openForWriting)) {
      xdict->removeKey(fieldKey());
      fields->setErased(true);
    }
  }
  kvdbRemoveFromFieldList(impl_->database_, fieldId);
  return eOk;
}

KvDbObjectId KvDbObject::removeFieldByKey(const KvString& key) {
  requireOpenForRead();
  const KvDbObjectId id = fieldId(key);
  if (!id.isNull()) {
    removeField(id);
    return id;
  }
  if (const KvRxDictionaryPtr pending = pendingFieldsOf(*impl_)) {
    if (pending->containsKey(key)) {
      requireOpenForWrite(true, true);
      pending->removeByKey(key);
    }
  }
  return KvDbObjectId();
}

KvDbObjectId KvDbObject::fieldDictionaryId() const {
  requireOpenForRead();
  const KvDbDictionaryPtr xdict = openDictionary(extensionDictionaryId(), KvDb::openForReading);
  if (!xdict) return KvDbObjectId();
  const KvDbObjectId id = xdict->idFor(fieldKey());
  return id.isNull() || id.objectErased() ? KvDbObjectId() : id;
}

KvDbDictionaryPtr KvDbObject::openFieldDictionary(KvDb::OpenMode mode) const {
  return openDictionary(fieldDictionaryId(), mode);
}

bool KvDbObject::hasFields() const {
  if (const KvDbDictionaryPtr fields = openFieldDictionary(KvDb::openForReading))
    if (fields->entryCount() > 0) return true;
  const KvRxDictionaryPtr pending = pendingFieldsOf(*impl_);
  return pending && pending->entryCount() > 0;
}

KvDbObjectId KvDbObject::fieldId(const KvString& key) const {
  if (const KvDbDictionaryPtr fields = openFieldDictionary(KvDb::openForReading))
    return fields->idFor(key);
  const FieldContainer* holder = pendingField(*impl_, key);
  return holder ? holder->id : KvDbObjectId();
}

KvDbObjectPtr KvDbObject::openField(const KvString& key, KvDb::OpenMode mode) const {
  if (const KvDbDictionaryPtr fields = openFieldDictionary(KvDb::openForReading)) {
    KvDbObjectPtr field;
    const KvDbObjectId id = fields->idFor(key);
    if (id.isNull() || id.openCore(field, mode) != eOk) return KvDbObjectPtr();
    return field;
  }
  const FieldContainer* holder = pendingField(*impl_, key);
  return holder ? holder->open(mode) : KvDbObjectPtr();
}

void KvDbObjectImpl::moveFieldsToDatabase(KvDbObject* self) {
  if (!hasPendingFields()) return;
  const KvRxObjectPtr taken = takePendingFields();
  const KvRxDictionaryPtr outer = KvRxDictionaryPtr::queryFrom(taken.get());
  const KvRxDictionaryPtr fields =
      outer ? KvRxDictionaryPtr::queryFrom(outer->lookup(fieldKey()).get()) : KvRxDictionaryPtr();
  if (!fields || fields->entryCount() == 0 || id_.isNull()) return;
  // Collected first: storing may open other objects, and the holders must not change under the
  // walk.
  std::vector<std::pair<KvString, KvDbObjectPtr>> moving;
  const KvRxDictionaryIteratorPtr it = fields->createIterator(KvRxDictionary::kIdOrder);
  for (; it && !it->finished(); it->advance()) {
    const FieldContainer* holder = dynamic_cast<const FieldContainer*>(it->currentObject().get());
    if (!holder) continue;
    if (KvDbObjectPtr field = holder->open(KvDb::openForWriting))
      moving.emplace_back(it->currentKey(), std::move(field));
  }
  for (const auto& [key, field] : moving)
    self->KvDbObject::putField(key, field.get());
}

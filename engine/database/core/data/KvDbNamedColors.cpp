#include "KvDbNamedColors.h"

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbEntity.h"
#include "KvDbEntityImpl.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvRxClass.h"
#include "KvRxDictionary.h"

KvRxClass* kvdbColorClass() {
  KvRxDictionaryPtr classes = kvrxClassDictionary();
  if (!classes) return nullptr;
  KvRxObjectPtr found = classes->lookup(KvString(kvdbColorClassName));
  return static_cast<KvRxClass*>(found.get());
}

namespace {

KvCmColor colorWithKeyNames(const KvCmColor& color, const KvString& key) {
  KvCmColor named;
  named.setPackedColor(color.packedColor());
  named.assignNamesFromKey(key);
  return named;
}

}  // namespace

KvDbColorHolder* kvdbCastToColorObject(KvDbObject* object) {
  return dynamic_cast<KvDbColorHolder*>(object);
}

KvDbObjectPtr kvdbCreateColorObject() {
  KvRxClass* c = kvdbColorClass();
  if (!c) kvThrowError(eNotInitializedYet);
  KvDbObjectPtr object = KvDbObject::cast(c->newInstance().get());
  if (!object || !kvdbCastToColorObject(object.get())) kvThrowError(eNotInitializedYet);
  return object;
}

KvCmColor kvdbColorOfObject(KvDbObjectId id) {
  const KvDbObjectPtr object = id.openOrThrow();
  const KvDbColorHolder* holder = kvdbCastToColorObject(object.get());
  if (!holder) kvrxThrowNotThatKindOfClass(object->dynamicClass(), kvdbColorClass());
  return holder->heldColor();
}

KvDbObjectId kvdbFindOrCreateColorObject(KvDbDatabase* database, const KvString& key,
                                         const KvCmColor& color) {
  if (!database || key.isEmpty()) return KvDbObjectId();
  const KvDbObjectId dictionaryId = database->colorDictionaryId(true);
  if (dictionaryId.isNull()) return KvDbObjectId();
  const KvDbDictionaryPtr dictionary =
      KvDbDictionary::cast(dictionaryId.openOrThrow(KvDb::openForReading).get());
  if (!dictionary) kvrxThrowNotThatKindOfClass(nullptr, KvDbDictionary::staticClass());
  const KvDbObjectId existing = dictionary->idFor(key);
  if (!existing.isNull() && !existing.objectErased()) return existing;
  if (color.methodCode() != KvCmEntityColor::kByColor) return KvDbObjectId();
  const KvDbObjectPtr object = kvdbCreateColorObject();
  kvdbCastToColorObject(object.get())->assignHeldColor(colorWithKeyNames(color, key));
  const KvDbDictionaryPtr writable =
      KvDbDictionary::cast(dictionaryId.openOrThrow(KvDb::openForWriting).get());
  return writable->store(key, object.get());
}

void kvdbColorIdForName(KvDbEntity* entity, const KvString& key) {
  if (!entity || key.indexOf(u'$') < 0) return;
  KvDbEntityImpl* impl = entity->entityImpl();
  KvDbDatabase* database = impl->database_;
  if (!database) return;
  KvCmColor packed;
  packed.setPackedColor(impl->color_.color());
  const KvDbObjectId id = kvdbFindOrCreateColorObject(database, key, packed);
  KvDbObjectId kept;
  if (!id.isNull() && kvdbColorOfObject(id).packedColor() == impl->color_.color()) kept = id;
  impl->putColorId(kept);
}

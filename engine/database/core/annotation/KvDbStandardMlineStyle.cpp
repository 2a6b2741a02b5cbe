// The standard multiline style and the dictionary that holds the drawing's multiline styles.
#include "KvDbStandardMlineStyle.h"

#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseDictionaries.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDwgClassMap.h"
#include "KvRxClass.h"

namespace {

constexpr const KvChar* kStandardName = u"Standard";

}  // namespace

bool kvdbIsMlineStyle(const KvDbObject* object) {
  const KvRxClass* styleClass = kvdbBuiltinClass(KvDbBuiltinType::kMlineStyle);
  if (!object || !styleClass) return false;
  const KvRxClass* own = object->dynamicClass();
  return own && own->derivesFrom(styleClass);
}

KvDbObjectPtr kvdbCreateStandardMlineStyle(KvDbObjectId linetype) {
  if (!kvdbBuiltinClass(KvDbBuiltinType::kMlineStyle)) return nullptr;
  const KvRxObjectPtr made = kvdbCreateBuiltinInstance(KvDbBuiltinType::kMlineStyle);
  KvDbStandardMlineStyleSource* source = dynamic_cast<KvDbStandardMlineStyleSource*>(made.get());
  if (!source) return nullptr;
  source->makeStandardStyle(linetype);
  return KvDbObject::cast(made.get());
}

KvDbObjectId kvdbEnsureStandardMlineStyle(KvDbDictionary* dictionary) {
  const KvString key(kStandardName);
  const KvDbObjectId present = dictionary->idFor(key);
  if (!present.isNull() && !present.objectErased()) {
    KvDbObjectPtr object;
    if (present.openCore(object, KvDb::openForReading) == eOk && kvdbIsMlineStyle(object.get()))
      return present;
  }
  KvDbDatabase* database = dictionary->owningDatabase();
  const KvDbObjectPtr style =
      kvdbCreateStandardMlineStyle(database ? database->byLayerLinetypeId() : KvDbObjectId());
  if (!style) return KvDbObjectId();
  if (!dictionary->isOpenForWrite()) dictionary->upgradeToWrite();
  // Storing erases whatever object held the key.
  return dictionary->store(key, style.get());
}

// Undo records are kept for the dictionary and its style: they are part of the drawing from
// now on, as any object the user adds.
KvDbObjectId KvDbDatabase::mlineStyleDictionaryId(bool create) {
  KvDbObjectId& cached = databaseImpl()->header_.ids.mlineStyleDictionary;
  if (!cached.isNull() && !cached.objectErased()) return cached;
  const KvDbDictionaryPtr named =
      KvDbDictionary::cast(namedObjectsDictionaryId().openOrThrow(KvDb::openForReading).get());
  cached = named->idFor(KvString(KvDbWellKnownDictionaries::kMlineStyle.key));
  if (!create || (!cached.isNull() && !cached.objectErased())) return cached;
  named->upgradeToWrite();
  const KvDbDictionaryPtr made = KvDbDictionary::createInstance();
  cached = named->store(KvString(KvDbWellKnownDictionaries::kMlineStyle.key), made.get());
  kvdbEnsureStandardMlineStyle(made.get());
  return cached;
}

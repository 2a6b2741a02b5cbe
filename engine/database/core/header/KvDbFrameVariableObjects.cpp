#include "KvDbFrameVariableObjects.h"

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvRxClass.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"

namespace {

constexpr KvChar kRasterKey[] = u"ACAD_IMAGE_VARS";
constexpr KvChar kRasterClass[] = u"AcDbRasterVariables";
constexpr KvChar kWipeoutKey[] = u"ACAD_WIPEOUT_VARS";
constexpr KvChar kWipeoutClass[] = u"AcDbWipeoutVariables";

KvRxClass* registeredClass(const KvChar* className) {
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  if (!classes) return nullptr;
  return static_cast<KvRxClass*>(classes->lookup(KvString(className)).get());
}

template <class Holder>
KvSmartPtr<Holder> requireHolder(const KvDbObjectPtr& object, const KvChar* className) {
  if (!object) return nullptr;
  auto* holder = dynamic_cast<Holder*>(object.get());
  if (!holder) {
    const KvRxClass* expected = registeredClass(className);
    kvrxThrowNotThatKindOfClass(object->dynamicClass(),
                                expected ? expected : KvDbObject::staticClass());
  }
  return KvSmartPtr<Holder>(holder);
}

template <class Holder>
KvSmartPtr<Holder> makeHolder(const KvChar* className) {
  KvRxClass* c = registeredClass(className);
  if (!c) throw KvError(KvString(className) + KvString(u" class not registered"));
  const KvRxObjectPtr made = c->newInstance();
  auto* holder = dynamic_cast<Holder*>(made.get());
  if (!holder) kvrxThrowNotThatKindOfClass(made ? made->dynamicClass() : nullptr, c);
  return KvSmartPtr<Holder>(holder);
}

KvDbDictionaryPtr openNamedObjects(KvDbDatabase* database, KvDb::OpenMode mode) {
  const KvDbObjectId id = database->namedObjectsDictionaryId();
  if (id.isNull()) throw KvError(eNullObjectId);
  return KvDbDictionary::cast(id.openOrThrow(mode).get());
}

}  // namespace

bool kvdbHasRegisteredClass(const KvChar* className) {
  return registeredClass(className) != nullptr;
}

KvSmartPtr<KvDbRasterVariables> kvdbOpenRasterVariables(KvDbDatabase* database,
                                                        KvDb::OpenMode mode) {
  if (!database) throw KvError(eNoDatabase);
  KvDbDictionaryPtr named = openNamedObjects(database, KvDb::openForReading);
  if (named->hasKey(KvString(kRasterKey)))
    return requireHolder<KvDbRasterVariables>(named->openFor(KvString(kRasterKey), mode),
                                              kRasterClass);
  KvSmartPtr<KvDbRasterVariables> made = makeHolder<KvDbRasterVariables>(kRasterClass);
  made->setUnits(int16_t(database->fetchINSUNITS()));
  named->upgradeToWrite();
  named->store(KvString(kRasterKey), made.get());
  if (mode == KvDb::openForReading) made->downgradeToRead();
  return made;
}

KvSmartPtr<KvDbWipeoutVariables> kvdbOpenWipeoutVariables(KvDbDatabase* database,
                                                          KvDb::OpenMode mode) {
  if (!database) throw KvError(eNoDatabase);
  KvDbDictionaryPtr named = openNamedObjects(database, KvDb::openForReading);
  if (named->hasKey(KvString(kWipeoutKey)))
    return requireHolder<KvDbWipeoutVariables>(named->openFor(KvString(kWipeoutKey), mode),
                                               kWipeoutClass);
  if (mode != KvDb::openForWriting) return nullptr;
  KvSmartPtr<KvDbWipeoutVariables> made = makeHolder<KvDbWipeoutVariables>(kWipeoutClass);
  named->upgradeToWrite();
  named->store(KvString(kWipeoutKey), made.get());
  return made;
}

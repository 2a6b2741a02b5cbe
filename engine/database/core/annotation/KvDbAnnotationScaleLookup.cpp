#include "KvDbAnnotationScaleLookup.h"

#include <utility>

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbEntitiesModule.h"
#include "KvDbObject.h"
#include "KvDbObjectContext.h"
#include "KvDbRoundTripValues.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvResBuf.h"
#include "KvRxDictionary.h"

namespace {

constexpr int32_t kScaleReferenceCode = 340;

// The name of the SCALE object the last resolvable 340 item of the object's xrecord points at;
// empty when nothing is named. Items that point nowhere, at erased objects or at other classes
// are passed over.
KvString recordedScaleName(const KvDbObject* object, const KvString& key) {
  KvDbDatabase* database = object->owningDatabase();
  // Read access only: the walk never creates the dictionary or the entry.
  const KvSmartPtr<KvDbXrecord> xrecord =
      kvdbXrecordAtKey(const_cast<KvDbObject*>(object), key, false);
  if (!xrecord) return {};
  // What decodes before damage is used; a damaged rest names nothing.
  KvResult status = eOk;
  KvString name;
  // Loaded only for an object that records something: objects without the record never need
  // the module.
  KvSmartPtr<KvDbEntitiesModule> entities;
  for (KvResBufPtr item = xrecord->dataChain(database, &status); item; item = item->nextInChain()) {
    if (item->groupCode() != kScaleReferenceCode) continue;
    KvDbObjectPtr scale;
    if (item->objectIdValue(database).openCore(scale, KvDb::openForReading) != eOk) continue;
    KvString scaleName;
    bool unitScale = false;
    if (!entities) entities = kvdbLoadEntitiesModule();
    if (entities->readScaleObject(scale.get(), scaleName, unitScale)) name = std::move(scaleName);
  }
  return name;
}

const KvRxClass* registeredClass(const KvChar* name) {
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  const KvRxObjectPtr found = classes ? classes->lookup(KvString(name)) : KvRxObjectPtr();
  // The class dictionary keeps the class alive.
  return static_cast<const KvRxClass*>(found.get());
}

// What the entities module reads of one scale list entry.
struct ListedEntry {
  bool isScale = false;
  KvString name;
  bool isUnitScale = false;
};

// The first entry of the scale list (made with the default scales when missing or empty) that
// opens and that accept takes, walked in key order; null when none does.
template <typename Accept>
KvDbObjectPtr findInScaleList(KvDbDatabase* database, Accept accept) {
  if (!database) kvThrowError(eNoDatabase);
  const KvDbObjectId listId = database->scaleListDictionaryId(true);
  if (listId.isNull()) return {};
  const KvDbDictionaryPtr list = KvDbDictionary::cast(listId.openOrThrow().get());
  const KvSmartPtr<KvDbEntitiesModule> entities = kvdbLoadEntitiesModule();
  for (const KvSmartPtr<KvDbDictionaryIterator> it = list->createIterator(); !it->atEnd();
       it->advance()) {
    KvDbObjectPtr entry = it->object();
    if (!entry) continue;
    ListedEntry read;
    read.isScale = entities->readScaleObject(entry.get(), read.name, read.isUnitScale);
    if (accept(*entry, read)) return entry;
  }
  return {};
}

KvDbObjectContextCollection* annotationScales(KvDbDatabase* database) {
  const KvDbObjectContextManagerPtr manager = database->contextManager();
  return manager ? manager->contextCollection(KvString(kvdbAnnotationScalesCollection)) : nullptr;
}

}  // namespace

KvSmartPtr<KvDbObjectContext> kvdbRequireAnnotationScale(KvSmartPtr<KvDbObjectContext> context) {
  if (!context) return context;
  // The scale class belongs to the entities module, which the core knows only by name.
  const KvRxClass* scaleClass = registeredClass(u"KvDbAnnotationScale");
  if (!scaleClass) kvThrowError(eNotThatKindOfClass);
  if (!context->isKindOf(scaleClass))
    kvrxThrowNotThatKindOfClass(context->dynamicClass(), scaleClass);
  return context;
}

KvSmartPtr<KvDbObject> kvdbCurrentListedScale(KvDbDatabase* database) {
  return findInScaleList(database, [](const KvDbObject&, const ListedEntry& read) {
    return read.isScale && read.isUnitScale;
  });
}

KvDbObjectId kvdbListedScaleIdByName(KvDbDatabase* database, const KvString& name) {
  const KvDbObjectPtr found =
      findInScaleList(database, [&](const KvDbObject& entry, const ListedEntry& read) {
        if (!read.isScale)
          kvrxThrowNotThatKindOfClass(entry.dynamicClass(), registeredClass(u"AcDbScale"));
        return read.name.compareCodeUnits(name) == 0;
      });
  return found ? found->id() : KvDbObjectId();
}

KvSmartPtr<KvDbObjectContext> kvdbLookupAnnotationScale(const KvDbObject* object,
                                                        const KvString& key) {
  if (!object) kvThrowError(eNullObjectPointer);
  KvDbDatabase* database = object->owningDatabase();
  if (!database) kvThrowError(eNoDatabase);
  const KvString recorded = recordedScaleName(object, key);
  if (!recorded.isEmpty()) return kvdbAnnotationScaleByName(recorded, database);

  KvString fallbackName(u"1:1");
  if (const KvSmartPtr<KvDbObject> listed = kvdbCurrentListedScale(database)) {
    bool unitScale = false;
    kvdbLoadEntitiesModule()->readScaleObject(listed.get(), fallbackName, unitScale);
  }
  // By name, after the collection has caught up with the scale list.
  if (KvSmartPtr<KvDbObjectContext> named = kvdbAnnotationScaleByName(fallbackName, database))
    return named;
  KvDbObjectContextCollection* scales = annotationScales(database);
  if (!scales) return {};
  if (KvSmartPtr<KvDbObjectContext> current = scales->currentContext())
    return kvdbRequireAnnotationScale(std::move(current));
  const KvSmartPtr<KvDbObjectContextCollectionIterator> it = scales->newIterator();
  return it->done() ? KvSmartPtr<KvDbObjectContext>()
                    : kvdbRequireAnnotationScale(it->fetchContext());
}

KvSmartPtr<KvDbObjectContext> kvdbAnnotationScaleFromXrecord(const KvDbObject* object,
                                                             const KvString& key) {
  if (!object) kvThrowError(eNullObjectPointer);
  object->requireOpenForRead();
  KvDbDatabase* database = object->owningDatabase();
  if (!database) return {};
  const KvString recorded = recordedScaleName(object, key);
  if (recorded.isEmpty()) return {};
  return kvdbAnnotationScaleByName(recorded, database);
}

#include "KvDbCurrentAnnotationScale.h"

#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryVar.h"
#include "KvDbDwgClassMap.h"
#include "KvDbEntitiesModule.h"
#include "KvDbHeaderSetter.h"
#include "KvDbLayoutViewports.h"
#include "KvDbObjectContext.h"
#include "KvDbUndoFiler.h"
#include "KvError.h"
#include "KvResBuf.h"
#include "KvSysvarErrors.h"

namespace {

constexpr const KvChar kName[] = u"CANNOSCALE";

// The annotation-scale collection after the scale list has been made and the collection filled
// from it; null when the database has no such collection.
KvDbObjectContextCollection* filledScales(KvDbDatabase* database) {
  database->scaleListDictionaryId(true);
  kvdbLoadEntitiesModule()->syncAnnotationScales(database);
  const KvSmartPtr<KvDbObjectContextManager> manager = database->contextManager();
  return manager ? manager->contextCollection(KvString(kvdbAnnotationScalesCollection)) : nullptr;
}

}  // namespace

void KvDbDatabase::assignCANNOSCALE(KvDbObjectContext* scale) {
  static constexpr KvDbHeaderSetter::Variable kVariable{kName, kvdbCannoscaleUndoCode,
                                                        &KvDbDatabaseImpl::fireWillChangeCANNOSCALE,
                                                        &KvDbDatabaseImpl::fireChangedCANNOSCALE};
  filledScales(this);
  const KvSmartPtr<KvDbObjectContext> held = dbImpl_->currentAnnotationScale_;
  const KvString heldName = held ? held->fetchName() : KvString();
  // Scales are compared by name: another object of the same name takes the held one's place
  // without being a change.
  if (scale && held && scale->fetchName().compareCodeUnits(heldName) == 0) {
    dbImpl_->setCurrentAnnotationScale(scale);
    return;
  }
  KvDbHeaderSetter::commit(
      this, kVariable, [&](KvDbUndoFiler& f) { f.writeString(heldName); },
      [&] {
        dbImpl_->setCurrentAnnotationScale(scale);
        kvdbLoadEntitiesModule()->fireAnnotationScaleChanged(this, scale, !held);
      });
}

void KvDbDatabase::assignCurrentAnnotationScale(KvDbObjectContext* scale) {
  if (fetchTILEMODE() || isLoading()) {
    assignCANNOSCALE(scale);
    return;
  }
  const KvDbObjectPtr layoutObject = currentSpaceLayoutId().openOrThrow(KvDb::openForReading);
  const auto* layout = dynamic_cast<const KvDbLayoutViewports*>(layoutObject.get());
  if (!layout)
    throw KvError_NotThatKindOfClass(layoutObject->dynamicClass(),
                                     kvdbBuiltinClass(KvDbBuiltinType::kLayout));
  const KvDbObjectId main = layout->mainViewportId();
  if (main == layout->paperViewportId()) throw kvdbInvalidSysvarValueError(kName);
  KvDbObjectPtr viewportObject;
  if (main.openCore(viewportObject, KvDb::openForWriting) != eOk) {
    assignCANNOSCALE(scale);
    return;
  }
  auto* viewport = dynamic_cast<KvDbPaperViewport*>(viewportObject.get());
  if (!viewport)
    throw KvError_NotThatKindOfClass(viewportObject->dynamicClass(),
                                     kvdbBuiltinClass(KvDbBuiltinType::kViewport));
  // A scale the viewport cannot record would otherwise be dropped without a word.
  if (viewport->putAnnotationScale(scale) != eOk) throw kvdbInvalidSysvarValueError(kName);
}

void kvdbSysVarSetCANNOSCALE(KvDbDatabase* database, KvResBuf* value) {
  if (!database) return;
  if (!value) throw KvError_InvalidResBuf();
  KvDbObjectContextCollection* scales = filledScales(database);
  const KvDbObjectContextPtr found =
      scales ? scales->fetchContext(value->stringValue()) : KvDbObjectContextPtr();
  if (!found) throw kvdbInvalidSysvarValueError(kName);
  database->assignCANNOSCALE(found.get());
}

void kvdbApplyCannoscaleUndo(KvDbDatabase* database, KvDbUndoFiler& filer) {
  const KvString name = filer.readString();
  KvDbObjectContextPtr scale;
  if (!name.isEmpty())
    if (KvDbObjectContextCollection* scales = filledScales(database))
      scale = scales->fetchContext(name);
  database->assignCANNOSCALE(scale.get());
}

KvString kvdbVariableDictionaryScaleName(KvDbDatabase* database) {
  const KvDbObjectId namedId = database->namedObjectsDictionaryId();
  if (namedId.isNull()) return KvString();
  // cast raises KvError_NotThatKindOfClass for an object of another class.
  const KvDbDictionaryPtr named =
      KvDbDictionary::cast(namedId.openOrThrow(KvDb::openForReading).get());
  const KvDbObjectId variablesId = named->idFor(KvString(u"AcDbVariableDictionary"));
  if (variablesId.isNull() || variablesId.objectErased()) return KvString();
  const KvDbDictionaryPtr variables =
      KvDbDictionary::cast(variablesId.openOrThrow(KvDb::openForReading).get());
  const KvDbObjectId entryId = variables->idFor(KvString(kName));
  if (entryId.isNull() || entryId.objectErased()) return KvString();
  return KvDbDictionaryVar::cast(entryId.openOrThrow(KvDb::openForReading).get())->valueText();
}

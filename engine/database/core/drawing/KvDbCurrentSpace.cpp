// Which space, layout and annotation scale are current, and the drawing's variable dictionary.
#include "KvDbAnnotationScaleLookup.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryVar.h"
#include "KvDbDwgClassMap.h"
#include "KvDbLayoutViewports.h"
#include "KvDbObjectContext.h"
#include "KvDbViewportTable.h"
#include "KvError.h"

namespace {

constexpr const KvChar kVariableDictionaryKey[] = u"AcDbVariableDictionary";

// The object as the built-in class of the number; KvError_NotThatKindOfClass for another.
void requireBuiltin(const KvDbObjectPtr& object, uint16_t type) {
  const KvRxClass* wanted = kvdbBuiltinClass(type);
  if (!wanted || !object->isKindOf(wanted))
    throw KvError_NotThatKindOfClass(object->dynamicClass(), wanted);
}

const KvDbLayoutViewports& asLayout(const KvDbObjectPtr& object) {
  const auto* layout = dynamic_cast<const KvDbLayoutViewports*>(object.get());
  if (!layout)
    throw KvError_NotThatKindOfClass(object->dynamicClass(),
                                     kvdbBuiltinClass(KvDbBuiltinType::kLayout));
  return *layout;
}

KvDbDictionaryPtr openNamedObjects(KvDbDatabase* database, KvDb::OpenMode mode) {
  return KvDbDictionary::cast(database->namedObjectsDictionaryId().openOrThrow(mode).get());
}

}  // namespace

KvDbObjectId KvDbDatabase::layoutOfBlock(KvDbObjectId blockId) {
  return KvSmartPtr<KvDbBlockTableRecord>::fromObject(blockId.openOrThrow(KvDb::openForReading).get())
      ->owningLayoutId();
}

KvDbObjectId KvDbDatabase::currentSpaceLayoutId() {
  return layoutOfBlock(fetchTILEMODE() ? modelSpaceBlockId() : paperSpaceBlockId());
}

KvDbObjectId KvDbDatabase::activeViewportId() {
  if (fetchTILEMODE()) {
    const KvDbObjectPtr table = viewportTableId().openOrThrow(KvDb::openForReading);
    return KvSmartPtr<KvDbViewportTable>::fromObject(table.get())->activeViewportId();
  }
  const KvDbObjectPtr layout = currentSpaceLayoutId().openOrThrow(KvDb::openForReading);
  return asLayout(layout).mainViewportId();
}

KvSmartPtr<KvDbObjectContext> KvDbDatabase::currentAnnotationScale() {
  if (fetchTILEMODE()) return storedAnnotationScale();
  const KvDbObjectPtr layout = currentSpaceLayoutId().openOrThrow(KvDb::openForReading);
  // A sheet without a viewport (none made yet, or all erased) shows the model-space scale.
  KvDbObjectPtr viewport;
  if (asLayout(layout).mainViewportId().openCore(viewport, KvDb::openForReading) != eOk)
    return storedAnnotationScale();
  requireBuiltin(viewport, KvDbBuiltinType::kViewport);
  if (KvSmartPtr<KvDbObjectContext> own =
          kvdbAnnotationScaleFromXrecord(viewport.get(), KvString(kvdbAnnotationScaleXrecordKey)))
    return own;
  return storedAnnotationScale();
}

KvSmartPtr<KvDbObject> KvDbDatabase::variableDictionaryEntry(const KvString& name,
                                                             KvDb::OpenMode mode) {
  const bool create = mode == KvDb::openForWriting;
  KvDbObjectId variablesId =
      openNamedObjects(this, KvDb::openForReading)->idFor(KvString(kVariableDictionaryKey));
  KvDbDictionaryPtr variables;
  if (!variablesId.isNull() && !variablesId.objectErased()) {
    variables = KvDbDictionary::cast(variablesId.openOrThrow(mode).get());
    if (const KvDbObjectId entryId = variables->idFor(name);
        !entryId.isNull() && !entryId.objectErased()) {
      const KvDbObjectPtr entry = entryId.openOrThrow(mode);
      KvDbDictionaryVar::cast(entry.get());
      return entry;
    }
  }
  if (!create) return KvDbObjectPtr();
  if (!variables) {
    variables = KvDbDictionary::createInstance();
    openNamedObjects(this, KvDb::openForWriting)->store(KvString(kVariableDictionaryKey),
                                                       variables.get());
  }
  const KvRxClass* varClass = KvDbDictionaryVar::staticClass();
  if (!varClass) throw KvError(eNotInitializedYet);
  const KvDbObjectPtr entry = KvDbObject::cast(varClass->newInstance().get());
  variables->store(name, entry.get());
  return entry;
}

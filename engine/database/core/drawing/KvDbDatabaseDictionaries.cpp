// The well-known dictionaries of a drawing, found under their keys in the named objects
// dictionary.
#include "KvDbDatabaseDictionaries.h"

#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryImpl.h"
#include "KvDbDictionaryWithDefault.h"
#include "KvDbDwgClassMap.h"
#include "KvDbResidentObject.h"
#include "KvDbStandardStyles.h"
#include "KvDbUndoSuspended.h"
#include "KvError.h"

namespace {

namespace dict = KvDbWellKnownDictionaries;

// How a well-known dictionary is made when it is asked for and missing.
struct Making {
  const KvDbWellKnownDictionary& which;
  // The dictionary is made without undo records.
  bool withoutUndo;
  // Made only when the key is absent; otherwise also when its entry is erased.
  bool onlyWhenAbsent;
};

constexpr Making kGroup{dict::kGroup, false, false};
constexpr Making kLayout{dict::kLayout, true, false};
constexpr Making kPlotSettings{dict::kPlotSettings, true, false};
constexpr Making kColor{dict::kColor, true, true};
constexpr Making kMaterial{dict::kMaterial, true, false};
constexpr Making kVisualStyle{dict::kVisualStyle, true, false};
constexpr Making kTableStyle{dict::kTableStyle, true, true};
constexpr Making kMleaderStyle{dict::kMleaderStyle, true, true};
constexpr Making kDetailViewStyle{dict::kDetailViewStyle, true, true};
constexpr Making kSectionViewStyle{dict::kSectionViewStyle, true, true};

KvDbDictionaryPtr openNamedObjects(KvDbDatabase* database, KvDb::OpenMode mode) {
  const KvDbObjectId id = database->namedObjectsDictionaryId();
  return KvDbDictionary::cast(id.openOrThrow(mode).get());
}

KvDbObjectId entryOfNamedObjects(KvDbDatabase* database, const KvChar* key) {
  return openNamedObjects(database, KvDb::openForReading)->idFor(KvString(key));
}

KvDbObjectId wellKnown(KvDbDatabase* database, const Making& making, bool create) {
  const KvDbWellKnownDictionary& which = making.which;
  KvDbObjectId& cached = database->databaseImpl()->header_.ids.*which.cache;
  if (!cached.isNull() && !cached.objectErased()) return cached;
  cached = entryOfNamedObjects(database, which.key);
  const bool missing = cached.isNull() || (!making.onlyWhenAbsent && cached.objectErased());
  if (!create || !missing) return cached;
  if (making.withoutUndo) database->suspendUndoRecording(true);
  try {
    KvDbDictionaryPtr made = KvDbDictionary::createInstance();
    cached =
        openNamedObjects(database, KvDb::openForWriting)->store(KvString(which.key), made.get());
    // The material and visual style dictionaries are never empty: whoever asks for one to be
    // made (a value check, a viewport read from an older drawing) finds the standard materials
    // ("ByLayer", "ByBlock" and "Global", a null CMATERIAL then naming "ByLayer") or the
    // standard visual styles in it. Their classes belong to the objects module; without it the
    // dictionary stays empty.
    if (&which == &dict::kMaterial || &which == &dict::kVisualStyle)
      if (const KvSmartPtr<KvDbStandardStyleMaker> maker = kvdbStandardStyleMaker()) {
        if (&which == &dict::kMaterial)
          maker->ensureStandardMaterials(database);
        else
          maker->createDefaultVisualStyles(database);
      }
  } catch (...) {
    if (making.withoutUndo) database->suspendUndoRecording(false);
    throw;
  }
  if (making.withoutUndo) database->suspendUndoRecording(false);
  return cached;
}

}  // namespace

KvDbObjectId KvDbDatabase::groupDictionaryId(bool create) {
  return wellKnown(this, kGroup, create);
}
KvDbObjectId KvDbDatabase::layoutDictionaryId(bool create) {
  return wellKnown(this, kLayout, create);
}
KvDbObjectId KvDbDatabase::plotSettingsDictionaryId(bool create) {
  return wellKnown(this, kPlotSettings, create);
}
KvDbObjectId KvDbDatabase::colorDictionaryId(bool create) {
  return wellKnown(this, kColor, create);
}
KvDbObjectId KvDbDatabase::materialDictionaryId(bool create) {
  return wellKnown(this, kMaterial, create);
}
KvDbObjectId KvDbDatabase::visualStyleDictionaryId(bool create) {
  return wellKnown(this, kVisualStyle, create);
}
KvDbObjectId KvDbDatabase::tableStyleDictionaryId(bool create) {
  return wellKnown(this, kTableStyle, create);
}
KvDbObjectId KvDbDatabase::mleaderStyleDictionaryId(bool create) {
  return wellKnown(this, kMleaderStyle, create);
}
KvDbObjectId KvDbDatabase::detailViewStyleDictionaryId(bool create) {
  return wellKnown(this, kDetailViewStyle, create);
}
KvDbObjectId KvDbDatabase::sectionViewStyleDictionaryId(bool create) {
  return wellKnown(this, kSectionViewStyle, create);
}

namespace {

// The last answer of the material dictionary for one of the standard names, and the dictionary
// and stamp it came from: every entity's audit and DXF write ask for one, and the answer holds
// until the dictionary changes its entries (its stamp) or another dictionary answers.
struct KvStandardMaterialMemo {
  const KvDbDictionaryImpl* dictionary = nullptr;
  uint64_t stamp = 0;
  KvDbObjectId id;
};

// The names are kept as strings made once: every entity's audit asks for one of them.
// A missing or erased standard material is looked up, not made again here: the askers are the
// audits and writes of every entity, which must leave the drawing as they found it; the
// materials are ensured after each read and whenever the dictionary is made.
KvDbObjectId standardMaterial(KvDbDatabase* database, const KvString& name,
                              KvStandardMaterialMemo& memo) {
  // A database still without its named objects dictionary has no materials to offer.
  if (database->namedObjectsDictionaryId().isNull()) return {};
  const KvDbObjectId dictionaryId = database->materialDictionaryId(false);
  if (dictionaryId.isNull()) return {};
  // The dictionary stays in memory and closed between the lookups: its keys are searched where
  // they stand, without an open and a close per entity.
  if (const KvDbObject* resident =
          kvdbObjectReadableInPlace(dictionaryId, KvDbDictionary::staticClass())) {
    KvDbDictionaryImpl* dictionary = KvDbDictionaryImpl::of(resident);
    // An unsorted index is sorted by the search, which a kept answer would skip.
    if (memo.dictionary == dictionary && memo.stamp == dictionary->stamp_.value() &&
        dictionary->sorted_)
      return memo.id;
    int32_t position = 0;
    const KvDbObjectId found = dictionary->findKey(name, position)
                                   ? dictionary->entryAtPosition(position).id
                                   : KvDbObjectId();
    memo = {dictionary, dictionary->stamp_.value(), found};
    return found;
  }
  KvDbObjectPtr object;
  if (dictionaryId.openCore(object, KvDb::openForReading) != eOk) return {};
  const KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(object.get());
  return dictionary ? dictionary->idFor(name) : KvDbObjectId();
}

}  // namespace

KvDbObjectId KvDbDatabase::globalMaterialId() {
  static const KvString name(u"Global");
  // One per thread: drawings are read and written on several at once.
  thread_local KvStandardMaterialMemo memo;
  return standardMaterial(this, name, memo);
}
KvDbObjectId KvDbDatabase::byBlockMaterialId() {
  static const KvString name(u"ByBlock");
  // One per thread: drawings are read and written on several at once.
  thread_local KvStandardMaterialMemo memo;
  return standardMaterial(this, name, memo);
}
KvDbObjectId KvDbDatabase::byLayerMaterialId() {
  static const KvString name(u"ByLayer");
  // One per thread: drawings are read and written on several at once.
  thread_local KvStandardMaterialMemo memo;
  return standardMaterial(this, name, memo);
}

KvDbObjectId KvDbDatabase::plotStyleNameDictionaryId(bool create) {
  KvDbObjectId& cached = databaseImpl()->header_.ids.plotStyleNameDictionary;
  if (!cached.isNull() && !cached.objectErased()) return cached;
  KvDbObjectPtr object;
  if (namedObjectsDictionaryId().openCore(object, KvDb::openForReading) != eOk) return {};
  const KvDbDictionaryPtr named = KvDbDictionary::castByBuiltinClass(object.get());
  if (!named) return {};
  cached = named->idFor(KvString(dict::kPlotStyleName.key));
  if (!create || (!cached.isNull() && !cached.objectErased())) return cached;
  // The placeholder class belongs to the objects module: without it nothing can be made.
  if (!kvdbBuiltinClass(KvDbBuiltinType::kPlaceHolder)) return cached;
  object = nullptr;
  const KvDbUndoSuspended undoOff(this);
  const KvSmartPtr<KvDbDictionaryWithDefault> made =
      KvDbDictionaryWithDefault::cast(KvDbDictionaryWithDefault::newInstance().get());
  const KvRxObjectPtr normal = kvdbCreateBuiltinObject(
      kvdbBuiltinClass(KvDbBuiltinType::kPlaceHolder), nullptr, "KvDbPlaceHolder");
  cached = openNamedObjects(this, KvDb::openForWriting)
               ->store(KvString(dict::kPlotStyleName.key), made.get());
  made->setDefaultId(made->store(KvString(u"Normal"), KvDbObject::cast(normal.get()).get()));
  return cached;
}

KvDbObjectId KvDbDatabase::sectionManagerId() {
  return entryOfNamedObjects(this, u"ACAD_SECTION_MANAGER");
}

KvDbObjectId KvDbDatabase::imageDictionaryId(KvDbDatabase* database) {
  if (!database) throw KvError(eNoDatabase);
  return entryOfNamedObjects(database, u"ACAD_IMAGE_DICT");
}

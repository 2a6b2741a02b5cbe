// The well-known dictionaries of a drawing, found under their keys in the named objects
// dictionary.
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryWithDefault.h"
#include "KvDbDwgClassMap.h"
#include "KvDbUndoSuspended.h"
#include "KvError.h"

namespace {

struct WellKnownDictionary {
  const KvChar* key;
  KvDbObjectId KvDbHeader::DatabaseIds::*cache;
  // The dictionary is made without undo records.
  bool withoutUndo;
  // Made only when the key is absent; otherwise also when its entry is erased.
  bool onlyWhenAbsent;
};

constexpr WellKnownDictionary kGroup{u"ACAD_GROUP", &KvDbHeader::DatabaseIds::groupDictionary,
                                     false, false};
constexpr WellKnownDictionary kLayout{u"ACAD_LAYOUT", &KvDbHeader::DatabaseIds::layoutDictionary,
                                      true, false};
constexpr WellKnownDictionary kPlotSettings{
    u"ACAD_PLOTSETTINGS", &KvDbHeader::DatabaseIds::plotSettingsDictionary, true, false};
constexpr WellKnownDictionary kColor{u"ACAD_COLOR", &KvDbHeader::DatabaseIds::colorDictionary, true,
                                     true};
constexpr WellKnownDictionary kMaterial{u"ACAD_MATERIAL",
                                        &KvDbHeader::DatabaseIds::materialDictionary, true, false};
constexpr WellKnownDictionary kVisualStyle{
    u"ACAD_VISUALSTYLE", &KvDbHeader::DatabaseIds::visualStyleDictionary, true, false};
constexpr WellKnownDictionary kTableStyle{
    u"ACAD_TABLESTYLE", &KvDbHeader::DatabaseIds::tableStyleDictionary, true, true};
constexpr WellKnownDictionary kMleaderStyle{
    u"ACAD_MLEADERSTYLE", &KvDbHeader::DatabaseIds::mleaderStyleDictionary, true, true};
constexpr WellKnownDictionary kDetailViewStyle{
    u"ACAD_DETAILVIEWSTYLE", &KvDbHeader::DatabaseIds::detailViewStyleDictionary, true, true};
constexpr WellKnownDictionary kSectionViewStyle{
    u"ACAD_SECTIONVIEWSTYLE", &KvDbHeader::DatabaseIds::sectionViewStyleDictionary, true, true};

constexpr KvChar kPlotStyleNameKey[] = u"ACAD_PLOTSTYLENAME";

KvDbDictionaryPtr openNamedObjects(KvDbDatabase* database, KvDb::OpenMode mode) {
  const KvDbObjectId id = database->namedObjectsDictionaryId();
  return KvDbDictionary::cast(id.openOrThrow(mode).get());
}

KvDbObjectId entryOfNamedObjects(KvDbDatabase* database, const KvChar* key) {
  return openNamedObjects(database, KvDb::openForReading)->idFor(KvString(key));
}

KvDbObjectId wellKnown(KvDbDatabase* database, const WellKnownDictionary& which, bool create) {
  KvDbObjectId& cached = database->databaseImpl()->header_.ids.*which.cache;
  if (!cached.isNull() && !cached.objectErased()) return cached;
  cached = entryOfNamedObjects(database, which.key);
  const bool missing = cached.isNull() || (!which.onlyWhenAbsent && cached.objectErased());
  if (!create || !missing) return cached;
  if (which.withoutUndo) database->suspendUndoRecording(true);
  try {
    KvDbDictionaryPtr made = KvDbDictionary::createInstance();
    cached =
        openNamedObjects(database, KvDb::openForWriting)->store(KvString(which.key), made.get());
  } catch (...) {
    if (which.withoutUndo) database->suspendUndoRecording(false);
    throw;
  }
  if (which.withoutUndo) database->suspendUndoRecording(false);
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

KvDbObjectId standardMaterial(KvDbDatabase* database, const KvChar* name) {
  // A database still without its named objects dictionary has no materials to offer.
  if (database->namedObjectsDictionaryId().isNull()) return {};
  const KvDbObjectId dictionaryId = database->materialDictionaryId(false);
  KvDbObjectPtr object;
  if (dictionaryId.isNull() || dictionaryId.openCore(object, KvDb::openForReading) != eOk)
    return {};
  const KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(object.get());
  return dictionary ? dictionary->idFor(KvString(name)) : KvDbObjectId();
}

}  // namespace

KvDbObjectId KvDbDatabase::globalMaterialId() { return standardMaterial(this, u"Global"); }
KvDbObjectId KvDbDatabase::byBlockMaterialId() { return standardMaterial(this, u"ByBlock"); }
KvDbObjectId KvDbDatabase::byLayerMaterialId() { return standardMaterial(this, u"ByLayer"); }

KvDbObjectId KvDbDatabase::plotStyleNameDictionaryId(bool create) {
  KvDbObjectId& cached = databaseImpl()->header_.ids.plotStyleNameDictionary;
  if (!cached.isNull() && !cached.objectErased()) return cached;
  KvDbObjectPtr object;
  if (namedObjectsDictionaryId().openCore(object, KvDb::openForReading) != eOk) return {};
  const KvDbDictionaryPtr named = KvDbDictionary::castByBuiltinClass(object.get());
  if (!named) return {};
  cached = named->idFor(KvString(kPlotStyleNameKey));
  if (!create || (!cached.isNull() && !cached.objectErased())) return cached;
  // The placeholder class belongs to the objects module: without it nothing can be made.
  if (!kvdbBuiltinClass(KvDbBuiltinType::kPlaceHolder)) return cached;
  object = nullptr;
  const KvDbUndoSuspended undoOff(this);
  const KvSmartPtr<KvDbDictionaryWithDefault> made =
      KvDbDictionaryWithDefault::cast(KvDbDictionaryWithDefault::newInstance().get());
  const KvRxObjectPtr normal = kvdbCreateBuiltinObject(
      kvdbBuiltinClass(KvDbBuiltinType::kPlaceHolder), nullptr, "KvDbPlaceHolder");
  cached =
      openNamedObjects(this, KvDb::openForWriting)->store(KvString(kPlotStyleNameKey), made.get());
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

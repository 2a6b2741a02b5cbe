#include "KvDbRenderObjects.h"

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvRxClass.h"
#include "KvString.h"

namespace {

constexpr KvChar kSceneModule[] = u"SCENEOE";

void lookUp(KvDbObjectId& id, KvDbDatabase* database, bool create, const KvChar* key,
            const KvChar* className) {
  id = KvDbObjectId();
  if (!database) return;
  KvDbDictionaryPtr root = KvDbDictionary::cast(
      database->namedObjectsDictionaryId().openOrThrow(KvDb::openForReading).get());
  id = root->idFor(KvString(key));
  if (!id.isNull() || !create) return;
  const KvDbObjectPtr made =
      KvDbObject::cast(kvrxCreateObjectOfClass(KvString(className), KvString(kSceneModule)).get());
  root->upgradeToWrite();
  id = root->store(KvString(key), made.get());
}

}  // namespace

void kvdbCreateRenderGlobal(KvDbObjectId& id, KvDbDatabase* database, bool create) {
  lookUp(id, database, create, u"ACAD_RENDER_GLOBAL", u"AcDbRenderGlobal");
}

void kvdbCreateRenderEnvironment(KvDbObjectId& id, KvDbDatabase* database, bool create) {
  lookUp(id, database, create, u"ACAD_RENDER_ENVIRONMENT", u"AcDbRenderEnvironment");
}

void kvdbCreateMentalRayRenderSettings(KvDbObjectId& id, KvDbDatabase* database, bool create) {
  lookUp(id, database, create, u"ACAD_RENDER_ACTIVE_SETTINGS", u"AcDbMentalRayRenderSettings");
}

void kvdbCreateRapidRTRenderSettings(KvDbObjectId& id, KvDbDatabase* database, bool create) {
  lookUp(id, database, create, u"ACAD_RENDER_ACTIVE_RAPIDRT_SETTINGS",
         u"AcDbRapidRTRenderSettings");
}

KvDbObjectPtr kvdbOpenRenderGlobal(KvDb::OpenMode mode, KvDbDatabase* database, bool create) {
  KvDbObjectId id;
  kvdbCreateRenderGlobal(id, database, create);
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, mode) != eOk || !object) return KvDbObjectPtr();
  if (!kvrxCastToNamedClass(object.get(), KvString(u"AcDbRenderGlobal"))) return KvDbObjectPtr();
  return object;
}

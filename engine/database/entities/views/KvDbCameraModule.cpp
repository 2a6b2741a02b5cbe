#include "KvDbCameraModule.h"

#include <utility>

#include "KvDbBlockTableRecord.h"
#include "KvDbCamera.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLoadSteps.h"
#include "KvDbSymbolTable.h"
#include "KvDbViewCamera.h"
#include "KvDbViewTableRecord.h"
#include "KvError.h"

namespace {

const KvChar kCameraLayer[] = u"*temporary_system_cameras_layer";

constexpr KvRxClassRegistration kClasses[] = {
    kvrxRegistrationOf<KvDbCamera>(),
};

// A camera id that names an object of another class is left alone, not raised: the caller is
// the close of the view record, which a damaged link must not stop.
KvDbCameraPtr openCamera(KvDbObjectId id, KvDb::OpenMode mode) {
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, mode) != eOk || !object) return KvDbCameraPtr();
  return KvDbCamera::query(object.get());
}

// The id of the hidden layer that holds the cameras of views, made when the drawing lacks it.
KvDbObjectId cameraLayer(KvDbDatabase* database) {
  const KvSmartPtr<KvDbSymbolTable> layers =
      KvDbSymbolTable::cast(database->layerTableId().openOrThrow().get());
  const KvString name(kCameraLayer);
  if (const KvDbObjectId id = layers->fetchRecordId(name); !id.isNull()) return id;
  const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::createInstance();
  layer->putName(name);
  layers->upgradeToWrite();
  return layers->addRecord(layer.get());
}

void createCamera(KvDbViewTableRecord* record, KvDbDatabase* database) {
  const KvDbObjectId layer = cameraLayer(database);
  const KvSmartPtr<KvDbBlockTableRecord> space = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
      database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
  const KvDbCameraPtr camera = KvDbCamera::createInstance();
  camera->applyDatabaseDefaults(database);
  space->addEntity(camera.get());
  camera->putLayerId(layer, true, true);
  camera->putViewId(record->id());
  // The record is the one being closed: it cannot be opened again to take the link.
  if (record->fetchCameraId() != camera->id()) record->putCameraId(camera->id());
  if (database->transactionDepth() != 0) camera->updateFromView();
}

}  // namespace

CameraModule::CameraModule() = default;

CameraModule::~CameraModule() = default;

void CameraModule::onLoad() {
  KvRxModuleSteps undo;
  try {
    undo.acquireModule(kvdbCoreModuleName, kvdbCoreModuleEntry);
    undo.registerClasses(kClasses);
    kvdbProvideObjectStepFunction(kvdbSynchronizeViewCameraStep, [](KvDbObject* object, int32_t) {
      synchronizeViewCamera(KvDbViewTableRecord::query(object).get());
    });
    undo.add([] { kvdbWithdrawLoadStep(kvdbSynchronizeViewCameraStep); });
  } catch (...) {
    undo.abandon();
    throw;
  }
  unloadSteps_ = std::move(undo);
  loaded_ = true;
}

void CameraModule::onUnload() {
  if (!loaded_) throw KvError(eNotInitializedYet);
  loaded_ = false;
  std::exchange(unloadSteps_, {}).unwind();
}

void CameraModule::synchronizeViewCamera(KvDbViewTableRecord* record) {
  if (!record) return;
  KvDbDatabase* database = record->owningDatabase();
  if (!database || record->fetchPaperSpaceView()) return;
  const KvDbObjectId cameraId = record->fetchCameraId();
  const bool hasCamera = !cameraId.isNull() && !cameraId.objectErased();
  if (!record->fetchPerspective()) {
    if (!hasCamera) return;
    const KvDbCameraPtr camera = openCamera(cameraId, KvDb::openForWriting);
    if (!camera) return;
    record->putCameraId(KvDbObjectId());
    camera->putViewId(KvDbObjectId());
    camera->setErased(true);
    return;
  }
  if (!hasCamera) {
    createCamera(record, database);
    return;
  }
  // The view is open here, so the camera reads it through the view's own object.
  const KvDbCameraPtr camera = openCamera(cameraId, KvDb::openForReading);
  if (!camera) return;
  // The glyph shows the view's values, so the camera's graphics are stale now.
  camera->recordGraphicsModified(true);
  camera->updateFromView();
}

void CameraModule::synchronizeAllCameras(KvDbDatabase* database) {
  if (!database) return;
  const KvSmartPtr<KvDbSymbolTable> views =
      KvDbSymbolTable::cast(database->viewTableId().openOrThrow().get());
  for (KvSmartPtr<KvDbSymbolTableIterator> it = views->newIterator(true, true); !it->done();
       it->step(true, true)) {
    KvDbObjectPtr object;
    if (it->recordId().openCore(object, KvDb::openForWriting) != eOk || !object) continue;
    if (const KvSmartPtr<KvDbViewTableRecord> view = KvDbViewTableRecord::query(object.get()))
      kvdbSynchronizeViewCamera(view.get());
  }
}

KvRxModule* kvdbCameraModuleEntry(const KvString& name) {
  return KvRxStaticModule<CameraModule>::entry(name);
}

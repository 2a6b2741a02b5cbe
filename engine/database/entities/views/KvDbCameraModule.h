// The camera module ("ACCAMERA"): loading it registers the camera entity and provides the
// service that keeps the cameras of named views in step with them; unloading takes both away.
#ifndef KV_DB_CAMERA_MODULE_H
#define KV_DB_CAMERA_MODULE_H

#include "KvRxDynamicLinker.h"
#include "KvRxModuleSteps.h"
#include "KvString.h"

class KvDbDatabase;
class KvDbViewTableRecord;

inline constexpr const KvChar* kvdbCameraModuleName = u"ACCAMERA";

// The module keeps the database core module loaded while it is loaded. Loading twice without
// unloading fails at the class; a load that fails undoes what it did before the failure.
class CameraModule : public KvRxModule {
 public:
  CameraModule();
  ~CameraModule() override;

  void onLoad() override;
  // eNotInitializedYet when the module is not loaded.
  void onUnload() override;

  // A paper-space view or one without a database is left alone. A view that is not perspective
  // loses its camera (erased, unlinked first so that the view stays). A perspective view without
  // a live camera gets one in model space on the layer "*temporary_system_cameras_layer" (made
  // when missing); its values are copied at once inside a transaction, else at the next
  // synchronisation. A perspective view with a camera refreshes it.
  static void synchronizeViewCamera(KvDbViewTableRecord* record);
  // Synchronises every live record of the database's VIEW table; a null database does nothing.
  static void synchronizeAllCameras(KvDbDatabase* database);

 private:
  KvRxModuleSteps unloadSteps_;
  bool loaded_ = false;
};

// The entry function of the module table.
KvRxModule* kvdbCameraModuleEntry(const KvString& name);

#endif  // KV_DB_CAMERA_MODULE_H

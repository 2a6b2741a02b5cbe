// Cameras of named views through whole drawings: a DWG file of every version that holds the
// camera class gives back the camera linked both ways with its view; older files leave it out
// and keep the view; DXF keeps the camera's entity data without the link, and the independent
// DXF reader audits the file clean.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbCamera.h"
#include "KvDbCameraModule.h"
#include "KvDbEngineTest.h"
#include "KvDbSceneModule.h"
#include "KvDbSymbolTable.h"
#include "KvDbViewTableRecord.h"
#include "KvTestPaths.h"
#include "KvqProgramRun.h"

namespace kvqcamerafiletest {

namespace {

const KvChar kCameraLayer[] = u"*temporary_system_cameras_layer";

class KvqCameraFile : public KvDbDrawingEngineTest<> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<>::SetUp();
    ASSERT_NE(kvrxLoadModuleOrEntry(KvString(kvdbCameraModuleName), kvdbCameraModuleEntry),
              nullptr);
    ASSERT_NE(kvrxLoadModuleOrEntry(KvString(kvdbSceneModuleName), kvdbSceneModuleEntry), nullptr);
    const KvSmartPtr<KvDbViewTableRecord> view = KvDbViewTableRecord::createInstance();
    view->putName(KvString(u"Eye"));
    view->putTarget(KvGePoint3d(10, 20, 0));
    view->putViewDirection(KvGeVector3d(-30, -40, 25));
    view->putLensLength(85.0);
    view->putPerspective(true);
    view->putCameraPlottable(true);
    KvDbSymbolTable::cast(database->viewTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(view.get());
  }
  void TearDown() override {
    database = nullptr;
    for (const KvChar* name : {kvdbCameraModuleName, kvdbSceneModuleName})
      kvrxDynamicLinker()->closeModule(KvString(name));
    KvDbDrawingEngineTest<>::TearDown();
  }

  static KvDbObjectId viewIn(KvDbDatabase* drawing) {
    return KvDbSymbolTable::cast(drawing->viewTableId().openOrThrow().get())
        ->fetchRecordId(KvString(u"Eye"));
  }
};

TEST_F(KvqCameraFile, DwgFilesKeepTheCameraOfAView) {
  ASSERT_EQ(modelSpaceEntitiesOf<KvDbCamera>(database.get()).size(), 1u);
  CameraModule::synchronizeAllCameras(database.get());
  struct Case {
    KvDb::DwgVersion version;
    bool holdsCameras;
  };
  for (const Case c :
       {Case{KvDb::kDwgAC1015, false}, Case{KvDb::kDwgAC1018, true}, Case{KvDb::kDwgAC1021, true},
        Case{KvDb::kDwgAC1024, true}, Case{KvDb::kDwgAC1027, true}, Case{KvDb::kDwgAC1032, true}}) {
    SCOPED_TRACE(int(c.version));
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), 0, c.version);
    ASSERT_NE(file.get(), nullptr);
    // The save leaves the drawing as it was.
    EXPECT_EQ(modelSpaceEntitiesOf<KvDbCamera>(database.get()).size(), 1u);
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(file.get());
    ASSERT_NE(loaded.get(), nullptr);
    const KvDbObjectId view = viewIn(loaded.get());
    ASSERT_FALSE(view.isNull());
    const std::vector<KvDbObjectId> cameras = modelSpaceEntitiesOf<KvDbCamera>(loaded.get());
    if (!c.holdsCameras) {
      EXPECT_TRUE(cameras.empty());
      continue;
    }
    ASSERT_EQ(cameras.size(), 1u);
    const KvDbCameraPtr camera = KvDbCamera::cast(cameras[0].openOrThrow().get());
    EXPECT_EQ(camera->fetchViewId(), view);
    EXPECT_EQ(camera->fetchLayerName(), KvString(kCameraLayer));
    EXPECT_EQ(KvDbViewTableRecord::query(view.openOrThrow().get())->fetchCameraId(), cameras[0]);
    // Its values come from the view at the next synchronisation.
    camera->downgradeToRead();
    CameraModule::synchronizeAllCameras(loaded.get());
    const KvDbCameraPtr refreshed = KvDbCamera::cast(cameras[0].openOrThrow().get());
    EXPECT_EQ(refreshed->fetchPosition(), KvGePoint3d(-20, -20, 25));
    EXPECT_EQ(refreshed->fetchLensLength(), 85.0);
  }
}

TEST_F(KvqCameraFile, DxfKeepsTheCameraWithoutItsLinkAndAuditsClean) {
  const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), 1, KvDb::kDwgAC1032);
  ASSERT_NE(file.get(), nullptr);
  const std::string text = contentsOf(file.get());
  EXPECT_TRUE(text.find("\nCAMERA\r\n") != std::string::npos ||
              text.find("\nCAMERA\n") != std::string::npos);
  const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(file.get());
  ASSERT_NE(loaded.get(), nullptr);
  const std::vector<KvDbObjectId> cameras = modelSpaceEntitiesOf<KvDbCamera>(loaded.get());
  ASSERT_EQ(cameras.size(), 1u);
  EXPECT_TRUE(KvDbCamera::cast(cameras[0].openOrThrow().get())->fetchViewId().isNull());
  EXPECT_EQ(KvDbCamera::cast(cameras[0].openOrThrow().get())->fetchLayerName(),
            KvString(kCameraLayer));
  if (!kvHaveIndependentReader()) GTEST_SKIP() << "no independent DXF reader";
  KvTempFolder temp;
  std::ofstream(temp.path("camera.dxf"), std::ios::binary) << text;
  const ProgramRun probe = checkWithIndependentReader({temp.path("camera.dxf")});
  EXPECT_EQ(probe.status, 0) << probe.out << probe.err;
}

}  // namespace

}  // namespace kvqcamerafiletest

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbCamera.h"
#include "KvDbCameraModule.h"
#include "KvDbEntityImpl.h"
#include "KvDbLayerTableRecord.h"
#include "../../objects/tests/KvDbLayoutTestSupport.h"
#include "../../objects/tests/KvDbObjectsFilingTest.h"
#include "KvDbSymbolTable.h"
#include "KvDbViewTableRecord.h"
#include "KvError.h"
#include "KvGeExtents3d.h"

namespace kvdbcameratest {

namespace {

using ViewPtr = KvSmartPtr<KvDbViewTableRecord>;

// The quiet entities module and the dimension style table of the layout tests, which let a
// drawing make its default objects without the entities library.
struct LayoutParts : KvDbLayoutTest {
  using KvDbLayoutTest::DimStyleTable;
  using KvDbLayoutTest::QuietEntitiesModule;
};

class Camera : public KvDbObjectsFilingTest {
 protected:
  static constexpr KvRxStaticModuleRecord kCameraModules[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
      {kvdbEntitiesModuleName, KvRxStaticModule<LayoutParts::QuietEntitiesModule>::entry},
      {nullptr, nullptr},
  };

  void SetUp() override {
    KvDbObjectsFilingTest::SetUp();
    kvrxSetStaticModuleTable(kCameraModules);
    kvdbRegisterBuiltinClass(68, &LayoutParts::DimStyleTable::make, KvDbSymbolTable::staticClass());
    ASSERT_NE(kvrxLoadModuleOrEntry(KvString(kvdbCameraModuleName), kvdbCameraModuleEntry),
              nullptr);
    // A whole drawing: the cameras need the real tables and spaces.
    drawing.reset();
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    database->databaseImpl()->hostServices_ = &host;
    try {
      database->createDefaultObjects(0);
    } catch (const KvError& e) {
      FAIL() << e.fullText().toAnsi();
    }
  }
  void TearDown() override {
    try {
      database = nullptr;
      for (const KvChar* name : {kvdbCameraModuleName, kvdbEntitiesModuleName})
        if (kvrxDynamicLinker()->findModule(KvString(name)))
          kvrxDynamicLinker()->closeModule(KvString(name));
      kvdbUnregisterBuiltinClass(68);
      KvDbObjectsFilingTest::TearDown();
    } catch (const KvError& e) {
      ADD_FAILURE() << e.fullText().toAnsi();
    }
  }

  static ViewPtr openView(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return ViewPtr::fromObject(id.openOrThrow(mode, true).get());
  }
  static KvDbCameraPtr openCamera(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbCamera::cast(id.openOrThrow(mode, true).get());
  }
  KvSmartPtr<KvDbSymbolTable> viewTable(KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbSymbolTable::cast(database->viewTableId().openOrThrow(mode).get());
  }
  // A model-space view, perspective or not; closing it hands it to the camera module.
  KvDbObjectId addView(const char* name, bool perspective, bool paper = false) {
    const ViewPtr view = KvDbViewTableRecord::createInstance();
    view->putName(KvString(name, kvCodePageUtf8));
    view->putTarget(KvGePoint3d(1, 2, 3));
    view->putViewDirection(KvGeVector3d(0, -10, 5));
    view->putLensLength(35.0);
    view->putViewTwist(0.25);
    view->putFrontClipping(true);
    view->putFrontClipDistance(2.0);
    view->putBackClipping(true);
    view->putBackClipDistance(-3.0);
    view->putCameraPlottable(true);
    view->putPerspective(perspective);
    view->putPaperSpaceView(paper);
    return viewTable(KvDb::openForWriting)->addRecord(view.get());
  }
  // A camera in model space, not linked to any view.
  KvDbObjectId addCamera() {
    const KvSmartPtr<KvDbBlockTableRecord> space = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    const KvDbCameraPtr camera = KvDbCamera::createInstance();
    camera->applyDatabaseDefaults(database.get());
    return space->addEntity(camera.get());
  }
  std::vector<KvString> viewNames() {
    std::vector<KvString> names;
    const auto table = viewTable();
    for (auto it = table->newIterator(true, true); !it->done(); it->step(true, true))
      names.push_back(KvDbSymbolTableRecord::cast(it->recordId().openOrThrow().get())->fetchName());
    return names;
  }
};

TEST_F(Camera, RegistersItsClassAndTakesItAwayAgain) {
  KvRxClass* c = KvDbCamera::staticClass();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->className(), KvString(u"AcDbCamera"));
  EXPECT_EQ(c->parentClass(), KvDbEntity::staticClass());
  uint16_t maintenance = 7;
  EXPECT_EQ(c->classVersion(&maintenance), 25);
  EXPECT_EQ(maintenance, 0);
  EXPECT_EQ(c->proxyBits(), 0xC3);
  EXPECT_EQ(c->dxfClassName(), KvString(u"CAMERA"));
  EXPECT_EQ(c->applicationName(), KvString(u"ACCAMERA"));
  EXPECT_EQ(c->customBits(), 387u);
  EXPECT_THROW(
      {
        try {
          KvDbCamera::registerClass();
        } catch (const KvError& e) {
          EXPECT_EQ(e.resultCode(), eExtendedError);
          throw;
        }
      },
      KvError);
  kvrxDynamicLinker()->closeModule(KvString(kvdbCameraModuleName));
  EXPECT_EQ(KvDbCamera::staticClass(), nullptr);
  EXPECT_THROW(KvDbCamera::createInstance(), KvError);
}

// A perspective view gets its camera when it is closed; the values follow at the next
// synchronisation, here the close of the changed view.
TEST_F(Camera, CopiesTheViewValuesWithFieldAnglesOfItsLens) {
  const KvDbObjectId view = addView("V", true);
  const KvDbObjectId id = openView(view)->fetchCameraId();
  ASSERT_FALSE(id.isNull());
  EXPECT_EQ(openCamera(id)->fetchHorizontalFieldAngle(), 40.0);
  EXPECT_EQ(openCamera(id)->fetchVerticalFieldAngle(), 30.0);
  openView(view, KvDb::openForWriting)->putLensLength(50.0);
  const KvDbCameraPtr camera = openCamera(id);
  EXPECT_EQ(camera->fetchViewId(), view);
  EXPECT_EQ(camera->fetchTarget(), KvGePoint3d(1, 2, 3));
  EXPECT_EQ(camera->fetchPosition(), KvGePoint3d(1, -8, 8));
  EXPECT_EQ(camera->fetchLensLength(), 50.0);
  EXPECT_NEAR(camera->fetchHorizontalFieldAngle(), 0.6733, 1e-4);
  EXPECT_NEAR(camera->fetchVerticalFieldAngle(), 0.4711, 1e-4);
  EXPECT_EQ(camera->fetchViewTwist(), 0.25);
  EXPECT_TRUE(camera->fetchPlottable());
  EXPECT_TRUE(camera->fetchFrontClipOn());
  EXPECT_EQ(camera->fetchFrontClipDistance(), 2.0);
  EXPECT_TRUE(camera->fetchBackClipOn());
  EXPECT_EQ(camera->fetchBackClipDistance(), -3.0);
  KvGeExtents3d box;
  EXPECT_EQ(camera->geometricExtents(box), eInvalidExtents);
}

// The view reference goes through every DWG version that holds a camera. Read while another
// live camera holds the view, the camera gets a copy of that view, which joins the table under a
// free name when the camera is closed.
TEST_F(Camera, ReadForAViewOfAnotherCameraGetsACopyUnderAFreeName) {
  const KvDbObjectId view = addView("Front", true);
  const KvDbObjectId id = openView(view)->fetchCameraId();
  ASSERT_FALSE(id.isNull());
  int copies = 0;
  for (const KvDb::DwgVersion version : dwgVersions()) {
    if (version < KvDb::kDwgAC1018) continue;
    SCOPED_TRACE(int(version));
    const KvDbObjectId copy =
        readDwg(KvDbCamera::staticClass(), writeDwg(id, version), version);
    ++copies;
    const std::string name = copies == 1 ? std::string("Copy of Front")
                                         : "Copy (" + std::to_string(copies) + ") of Front";
    const KvDbCameraPtr camera = openCamera(copy);
    const ViewPtr made = openView(camera->fetchViewId());
    EXPECT_EQ(std::string(made->fetchName().toAnsi()), name);
    EXPECT_EQ(made->fetchCameraId(), copy);
    EXPECT_EQ(made->fetchLensLength(), 35.0);
    EXPECT_EQ(made->fetchTarget(), KvGePoint3d(1, 2, 3));
  }
  EXPECT_EQ(copies, 5);
  EXPECT_EQ(openView(view)->fetchCameraId(), id);
  EXPECT_EQ(openCamera(id)->fetchViewId(), view);
}

TEST_F(Camera, UniqueNamesStepAboveTheLargestNumberedCopy) {
  addView("Top", false);
  addView("Copy of Top", false);
  addView("Copy (7) of Top", false);
  addView("Copy (x) of Top", false);
  addView("Copy (9) of Other", false);
  const ViewPtr record = KvDbViewTableRecord::createInstance();
  record->putName(KvString(u"Top"));
  const KvDbObjectId id = kvdbAddViewWithUniqueName(viewTable(KvDb::openForWriting).get(),
                                                    record.get());
  EXPECT_EQ(openView(id)->fetchName(), KvString(u"Copy (8) of Top"));
}

TEST_F(Camera, DxfCarriesOnlyTheEntityGroups) {
  const KvDbObjectId id = openView(addView("V", true))->fetchCameraId();
  ASSERT_FALSE(id.isNull());
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary);
    const std::string text = writeDxf(id, KvDb::kDwgAC1032, binary);
    if (!binary) {
      const Groups groups = dxfGroups(text);
      ASSERT_FALSE(groups.empty());
      EXPECT_EQ(groups.front(), (std::pair<int, std::string>{0, "CAMERA"}));
      std::vector<std::string> markers;
      for (const auto& [code, value] : groups)
        if (code == 100) markers.push_back(value);
      EXPECT_EQ(markers, (std::vector<std::string>{"AcDbEntity"}));
    }
    const KvDbObjectPtr loaded =
        loadDxf(text, KvDb::kDwgAC1032, binary, KvDbCamera::staticClass());
    const KvDbCameraPtr camera = KvDbCamera::query(loaded.get());
    ASSERT_NE(camera.get(), nullptr);
    EXPECT_TRUE(camera->fetchViewId().isNull());
  }
}

// An in-memory copy carries the view's own fields: a copy outside the database gets a view of
// its own with them, which joins the table under a free name once the copy is closed in it.
TEST_F(Camera, InMemoryCopyCarriesTheViewWithIt) {
  const KvDbObjectId view = addView("V", true);
  const KvDbObjectId id = openView(view)->fetchCameraId();
  openView(view, KvDb::openForWriting)->putLensLength(35.0);
  KvDbObjectId copyId;
  {
    const KvDbCameraPtr copy = KvDbCamera::createInstance();
    copy->assignFrom(openCamera(id).get());
    EXPECT_TRUE(copy->fetchViewId().isNull());
    EXPECT_EQ(copy->fetchLensLength(), 35.0);
    EXPECT_EQ(copy->fetchTarget(), KvGePoint3d(1, 2, 3));
    EXPECT_EQ(copy->fetchPosition(), KvGePoint3d(1, -8, 8));
    const KvSmartPtr<KvDbBlockTableRecord> space = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    copyId = space->addEntity(copy.get());
  }
  const ViewPtr made = openView(openCamera(copyId)->fetchViewId());
  EXPECT_EQ(made->fetchName(), KvString(u"Copy of V"));
  EXPECT_EQ(made->fetchCameraId(), copyId);
  EXPECT_EQ(made->fetchLensLength(), 35.0);
  EXPECT_EQ(openView(view)->fetchCameraId(), id);
}

TEST_F(Camera, PerspectiveViewsGetACameraOnTheHiddenLayerAndLoseItAgain) {
  EXPECT_TRUE(KvDbSymbolTable::cast(database->layerTableId().openOrThrow().get())
                  ->fetchRecordId(KvString(u"*temporary_system_cameras_layer"))
                  .isNull());
  const KvDbObjectId paper = addView("Paper", true, true);
  const KvDbObjectId flat = addView("Flat", false);
  const KvDbObjectId view = addView("Eye", true);
  EXPECT_TRUE(openView(paper)->fetchCameraId().isNull());
  EXPECT_TRUE(openView(flat)->fetchCameraId().isNull());
  const KvDbObjectId cameraId = openView(view)->fetchCameraId();
  ASSERT_FALSE(cameraId.isNull());
  {
    const KvDbCameraPtr camera = openCamera(cameraId);
    EXPECT_EQ(camera->fetchViewId(), view);
    EXPECT_EQ(camera->fetchLayerName(), KvString(u"*temporary_system_cameras_layer"));
    EXPECT_EQ(camera->ownerBlockRecord(), database->modelSpaceBlockId());
  }
  // The next synchronisation copies the values.
  CameraModule::synchronizeAllCameras(database.get());
  EXPECT_EQ(openCamera(cameraId)->fetchPosition(), KvGePoint3d(1, -8, 8));
  openView(view, KvDb::openForWriting)->putPerspective(false);
  EXPECT_TRUE(cameraId.objectErased());
  EXPECT_TRUE(openView(view)->fetchCameraId().isNull());
  EXPECT_FALSE(view.objectErased());
}

TEST_F(Camera, ErasingEitherSideErasesTheOther) {
  const KvDbObjectId first = addView("A", true);
  const KvDbObjectId second = addView("B", true);
  const KvDbObjectId firstCamera = openView(first)->fetchCameraId();
  const KvDbObjectId secondCamera = openView(second)->fetchCameraId();
  ASSERT_FALSE(firstCamera.isNull());
  ASSERT_FALSE(secondCamera.isNull());
  openCamera(firstCamera, KvDb::openForWriting)->setErased(true);
  EXPECT_TRUE(first.objectErased());
  openView(second, KvDb::openForWriting)->setErased(true);
  EXPECT_TRUE(secondCamera.objectErased());
}

// Older files cannot hold a camera: it leaves the drawing for the save, and its view stays.
TEST_F(Camera, LeavesFilesOlderThanItsClassWithoutItsView) {
  struct Case {
    KvDb::DwgVersion version;
    bool kept;
  };
  for (const Case c : {Case{KvDb::kDwgAC1015, false}, Case{KvDb::kDwgAC1014, false},
                       Case{KvDb::kDwgAC1018, true}, Case{KvDb::kDwgAC1027, true}}) {
    SCOPED_TRACE(int(c.version));
    const KvDbObjectId view = addView(("V" + std::to_string(int(c.version))).c_str(), true);
    const KvDbObjectId id = openView(view)->fetchCameraId();
    {
      const KvDbCameraPtr camera = openCamera(id, KvDb::openForWriting);
      KvDbObjectImpl::of(camera.get())->downgradeForSave(camera.get(), 0, c.version);
    }
    EXPECT_EQ(!id.objectErased(), c.kept);
    EXPECT_FALSE(view.objectErased());
    if (c.kept) {
      EXPECT_EQ(openCamera(id)->fetchViewId(), view);
    }
  }
}

TEST_F(Camera, HandOverExchangesTheCameraIds) {
  const KvDbObjectId view = addView("Eye", true);
  const KvDbObjectId cameraId = openView(view)->fetchCameraId();
  ASSERT_FALSE(cameraId.isNull());
  const ViewPtr taker = KvDbViewTableRecord::createInstance();
  taker->putName(KvString(u"Eye"));
  taker->handOverTo(view);
  EXPECT_EQ(taker->fetchCameraId(), cameraId);
}

// A camera record as a damaged file holds it: the entity fields and a view reference to any
// object.
class HandWrittenCamera : public KvDbEntity {
 public:
  explicit HandWrittenCamera(KvDbObjectId view) : view_(view) {}
  void writeDwgFields(KvDbDwgFiler& filer) const override {
    KvDbEntity::writeDwgFields(filer);
    filer.writeHardPointerRef(view_);
  }

 private:
  KvDbObjectId view_;
};

// Damaged records: a view reference that names another kind of object links nothing, linking
// to one by hand is refused, and a record cut short fails on the data's end.
TEST_F(Camera, DamagedRecordsChangeNoLink) {
  const KvDbObjectId layer = KvDbSymbolTable::cast(database->layerTableId().openOrThrow().get())
                                 ->fetchRecordId(KvString(u"0"));
  KvSmartPtr<KvDbEntity> hand(new HandWrittenCamera(layer), kvAdopt);
  const KvArray<uint8_t> record =
      writeDwg(database->addObject(hand.get(), database->modelSpaceBlockId()), KvDb::kDwgAC1032);
  const KvDbObjectId read = readDwg(KvDbCamera::staticClass(), record, KvDb::kDwgAC1032);
  EXPECT_EQ(openCamera(read)->fetchViewId(), layer);
  EXPECT_EQ(viewNames().size(), 0u);
  EXPECT_THROW(openCamera(addCamera(), KvDb::openForWriting)->putViewId(layer),
               KvError_NotThatKindOfClass);

  const KvDbObjectId view = addView("V", true);
  const KvDbObjectId id = openView(view)->fetchCameraId();
  KvArray<uint8_t> bytes = writeDwg(id, KvDb::kDwgAC1032);
  while (bytes.length() > 4)
    bytes.removeLast();
  const KvDbObjectId cut =
      database->addObject(KvDbCamera::createInstance().get(), database->modelSpaceBlockId());
  EXPECT_THROW(readDwgInto(cut, bytes, KvDb::kDwgAC1032), KvError);
  EXPECT_EQ(openView(view)->fetchCameraId(), id);
}

}  // namespace

}  // namespace kvdbcameratest

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "../../objects/tests/KvDbLayoutTestSupport.h"
#include "../../objects/tests/KvDbObjectsFilingTest.h"
#include "KvDbAbstractViewportData.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbCamera.h"
#include "KvDbCameraModule.h"
#include "KvDbConversionScope.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbFilerController.h"
#include "KvDwgFileStream.h"
#include "KvDbEntityImpl.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbRecordingDraw.h"
#include "KvDbSymbolTable.h"
#include "KvDbViewTableRecord.h"
#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiContextualColors.h"
#include "KvGiModule.h"
#include "KvResBuf.h"
#include "KvRuntimeInterfaces.h"
#include "KvDbSubentPath.h"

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
      {kKvGiModuleName, kvgiModuleEntry},
      {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
      {kvdbEntitiesModuleName, KvRxStaticModule<LayoutParts::QuietEntitiesModule>::entry},
      {nullptr, nullptr},
  };

  void SetUp() override {
    KvDbObjectsFilingTest::SetUp();
    kvrxSetStaticModuleTable(kCameraModules);
    kvdbRegisterBuiltinClass(KvDbBuiltinType::kDimStyleTable, &LayoutParts::DimStyleTable::make,
                             KvDbSymbolTable::staticClass());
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
      kvdbUnregisterBuiltinClass(KvDbBuiltinType::kDimStyleTable);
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
  // Without its class no camera is made, and the class cannot be taken away again.
  for (void (*call)() : {+[] { KvDbCamera::createInstance(); }, +[] { KvDbCamera::unregisterClass(); }}) {
    KvResult raised = eOk;
    try {
      call();
    } catch (const KvError& e) {
      raised = e.resultCode();
    }
    EXPECT_EQ(raised, eNotInitializedYet);
  }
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

// The name as it stands when the table lacks it (compared without regard to case), else "Copy of "
// with it, else a numbered copy above the largest number that a live copy of the same name holds
// (numbers compared by case-sensitive name; below 1 counts as 1).
TEST_F(Camera, UniqueNamesStepAboveTheLargestNumberedCopy) {
  struct Case {
    std::vector<const char*> held;
    const char* erased;  // a held name erased before the new record comes
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {{}, nullptr, "A", "A"},
      {{"b"}, nullptr, "B", "Copy of B"},
      {{"C", "Copy of C"}, nullptr, "C", "Copy (2) of C"},
      {{"Top", "Copy of Top", "Copy (7) of Top", "Copy (x) of Top", "Copy (9) of Other"}, nullptr,
       "Top", "Copy (8) of Top"},
      {{"E", "Copy of E", "copy (5) of E"}, nullptr, "E", "Copy (2) of E"},
      {{"H", "Copy of H", "Copy (5) of h"}, nullptr, "H", "Copy (2) of H"},
      {{"G", "Copy of G", "Copy (4) of G"}, "Copy (4) of G", "G", "Copy (2) of G"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* held : c.held) {
      const KvDbObjectId id = addView(held, false);
      if (c.erased && std::string(held) == c.erased)
        openView(id, KvDb::openForWriting)->setErased(true);
    }
    const ViewPtr record = KvDbViewTableRecord::createInstance();
    record->putName(KvString(c.name, kvCodePageUtf8));
    const KvDbObjectId id = kvdbAddViewWithUniqueName(viewTable(KvDb::openForWriting).get(),
                                                      record.get());
    EXPECT_EQ(std::string(openView(id)->fetchName().toAnsi()), c.expected);
  }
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

// A camera made while a transaction is open takes the view's values at once; without one they
// wait for the next synchronisation.
TEST_F(Camera, ACameraMadeInATransactionTakesTheViewAtOnce) {
  for (const bool transaction : {false, true}) {
    SCOPED_TRACE(transaction);
    const KvDbObjectId id = addView(transaction ? "In" : "Out", false);
    if (transaction) database->startTransaction();
    {
      const ViewPtr view = openView(id, KvDb::openForWriting);
      view->putPerspective(true);
      CameraModule::synchronizeViewCamera(view.get());
      const KvDbObjectId cameraId = view->fetchCameraId();
      ASSERT_FALSE(cameraId.isNull());
      // Before the view closes, which synchronises it again.
      const KvDbCameraPtr camera = openCamera(cameraId);
      EXPECT_EQ(camera->fetchPosition(),
                transaction ? KvGePoint3d(1, -8, 8) : KvGePoint3d(0, 0, 0));
      EXPECT_NEAR(camera->fetchHorizontalFieldAngle(), transaction ? 2.0 * std::atan(0.5) : 40.0,
                  1e-12);
    }
    if (transaction) database->endTransaction();
  }
}

// Erasing a highlighted camera clears its highlight.
TEST_F(Camera, ErasingClearsTheHighlight) {
  const KvDbObjectId id = openView(addView("H", true))->fetchCameraId();
  const KvDbCameraPtr camera = openCamera(id, KvDb::openForWriting);
  camera->highlight(true);
  EXPECT_EQ(camera->fetchCameraFlags() & 0x2, 0x2);
  camera->setErased(true);
  EXPECT_EQ(camera->fetchCameraFlags() & 0x2, 0);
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

// Transforming a camera moves its view as a whole: the target as a point, the direction and
// the up vector as vectors. The view brings the camera up to date at the next synchronisation.
TEST_F(Camera, TransformingMovesItsView) {
  struct Case {
    const char* name;
    KvGeMatrix3d matrix;
    KvGePoint3d target;
    KvGeVector3d direction;
  };
  const double quarter = std::acos(0.0);
  const Case cases[] = {
      {"translation", KvGeMatrix3d::translationMatrix(KvGeVector3d(5, -1, 2)), {6, 1, 5}, {0, -10, 5}},
      // (x, y, z) -> (-y, x, z)
      {"quarter turn about z", KvGeMatrix3d::rotationMatrix(quarter, KvGeVector3d::kZAxis),
       {-2, 1, 3}, {10, 0, 5}},
      // (x, y, z) -> (x, 4 - y, 6 - z): the target is on the axis.
      {"half turn about x through the target",
       KvGeMatrix3d::rotationMatrix(2 * quarter, KvGeVector3d::kXAxis, KvGePoint3d(1, 2, 3)),
       {1, 2, 3}, {0, 10, -5}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId view = addView(("T" + std::to_string(++n)).c_str(), true);
    const KvDbObjectId id = openView(view)->fetchCameraId();
    ASSERT_FALSE(id.isNull());
    KvGeVector3d up;
    {
      const ViewPtr v = openView(view);
      up = KvDbAbstractViewportData::cast(v.get())->fetchViewUpVector(v.get());
    }
    EXPECT_EQ(openCamera(id, KvDb::openForWriting)->transformByMatrix(c.matrix), eOk);
    const ViewPtr v = openView(view);
    EXPECT_TRUE(v->fetchTarget().isEqualTo(c.target));
    EXPECT_TRUE(v->fetchViewDirection().equalsComponentwise(c.direction, 1e-9));
    const KvGeVector3d turned = KvGeMatrix3d::transformVector(c.matrix, up);
    EXPECT_TRUE(
        KvDbAbstractViewportData::cast(v.get())->fetchViewUpVector(v.get()).equalsComponentwise(turned, 1e-9));
    EXPECT_EQ(v->fetchLensLength(), 35.0);
    EXPECT_TRUE(v->fetchPerspective());
    CameraModule::synchronizeAllCameras(database.get());
    const KvDbCameraPtr camera = openCamera(id);
    EXPECT_TRUE(camera->fetchTarget().isEqualTo(c.target));
    EXPECT_TRUE(camera->fetchPosition().isEqualTo(c.target + c.direction));
  }
}

// A transformed camera moves the world points of its extended data along with its view.
TEST_F(Camera, TransformingMovesTheExtendedData) {
  database->ensureRegApp(KvString(u"KEEP"));
  const KvDbObjectId view = addView("X", true);
  const KvDbObjectId id = openView(view)->fetchCameraId();
  ASSERT_FALSE(id.isNull());
  const KvDbCameraPtr camera = openCamera(id, KvDb::openForWriting);
  const KvResBufPtr data = KvResBuf::createWithString(1001, u"KEEP");
  data->linkNext(KvResBuf::createWithPoint3d(1011, KvGePoint3d(1, 1, 0)).get());
  camera->setXData(data.get());
  EXPECT_EQ(camera->transformByMatrix(KvGeMatrix3d::translationMatrix(KvGeVector3d(0, 0, 5))),
            eOk);
  const KvResBufPtr kept = camera->xDataFor(KvString(u"KEEP"));
  ASSERT_NE(kept.get(), nullptr);
  ASSERT_NE(kept->nextInChain().get(), nullptr);
  EXPECT_TRUE(kept->nextInChain()->point3dValue().isEqualTo(KvGePoint3d(1, 1, 5)));
}

// A camera outside the database moves its own view and takes the values at once; one without
// any view has only its extended data to move.
TEST_F(Camera, TransformingAPendingViewUpdatesTheCameraAtOnce) {
  const KvDbObjectId id = openView(addView("P", true))->fetchCameraId();
  CameraModule::synchronizeAllCameras(database.get());
  const KvDbCameraPtr copy = KvDbCamera::createInstance();
  copy->assignFrom(openCamera(id).get());
  ASSERT_EQ(copy->fetchTarget(), KvGePoint3d(1, 2, 3));
  EXPECT_EQ(copy->transformByMatrix(KvGeMatrix3d::translationMatrix(KvGeVector3d(0, 0, -3))), eOk);
  EXPECT_TRUE(copy->fetchTarget().isEqualTo(KvGePoint3d(1, 2, 0)));
  EXPECT_TRUE(copy->fetchPosition().isEqualTo(KvGePoint3d(1, -8, 5)));

  const KvDbCameraPtr bare = KvDbCamera::createInstance();
  EXPECT_EQ(bare->transformByMatrix(KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 0, 0))), eOk);
  EXPECT_EQ(bare->fetchPosition(), KvGePoint3d(0, 0, 0));
}

// The camera stands at the point seen at the view's centre, which lies off the record's target
// by the centre offset along the view's right and up directions.
TEST_F(Camera, TargetIsTheViewCentre) {
  struct Case {
    KvGePoint2d centre;
    KvGePoint3d target;
  };
  // Looking down -z (direction (0, 0, 10), no twist): right is +x, up is +y.
  const Case cases[] = {{{0, 0}, {1, 2, 3}}, {{2, 0}, {3, 2, 3}}, {{-1, 4}, {0, 6, 3}}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    KvDbObjectId viewId;
    {
      const ViewPtr view = KvDbViewTableRecord::createInstance();
      view->putName(KvString(("C" + std::to_string(++n)).c_str(), kvCodePageUtf8));
      view->putTarget(KvGePoint3d(1, 2, 3));
      view->putViewDirection(KvGeVector3d(0, 0, 10));
      view->putCenterPoint(c.centre);
      view->putPerspective(true);
      viewId = viewTable(KvDb::openForWriting)->addRecord(view.get());
    }
    // The view's close made the camera; the next synchronisation copies the values.
    CameraModule::synchronizeAllCameras(database.get());
    const KvDbCameraPtr camera = openCamera(openView(viewId)->fetchCameraId());
    EXPECT_TRUE(camera->fetchTarget().isEqualTo(c.target));
    EXPECT_TRUE(camera->fetchPosition().isEqualTo(c.target + KvGeVector3d(0, 0, 10)));
  }
}

// A graphics-cache node that takes redraw requests, counting them.
class CameraRedrawNode : public KvGsCache, public KvDbGsRedrawTarget {
 public:
  void graphicsModified(const KvDbEntity*) override { ++asked; }
  int asked = 0;
};

// Closing a changed view brings its camera up to date and asks for the camera to be drawn again;
// a view that is not closed changed asks for nothing.
TEST_F(Camera, AChangedViewAsksForItsCameraToBeDrawnAgain) {
  const KvDbObjectId view = addView("R", true);
  const KvDbObjectId id = openView(view)->fetchCameraId();
  ASSERT_FALSE(id.isNull());
  KvStaticRxObject<CameraRedrawNode> node;
  openCamera(id)->attachGsNode(&node);
  openView(view);
  EXPECT_EQ(node.asked, 0);
  openView(view, KvDb::openForWriting)->putLensLength(80.0);
  EXPECT_EQ(node.asked, 1);
  EXPECT_EQ(openCamera(id)->fetchLensLength(), 80.0);
  openCamera(id)->attachGsNode(nullptr);
}

// Highlighting asks for a new drawing even of a camera open for read.
TEST_F(Camera, HighlightingMarksTheGraphicsChanged) {
  const KvDbObjectId id = openView(addView("H", true))->fetchCameraId();
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on);
    const KvDbCameraPtr camera = openCamera(id);
    EXPECT_FALSE(camera->testState0x20000Or0x80());
    camera->highlight(on);
    EXPECT_TRUE(camera->testState0x20000Or0x80());
    EXPECT_EQ((camera->fetchCameraFlags() & 0x2) != 0, on);
  }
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

// A file stream of a chosen filer kind that notes the hard pointers written through it.
class KindStream : public KvDwgFileStream {
 public:
  explicit KindStream(KvDb::FilerKind kind) : kind_(kind) {}
  KvDb::FilerKind filerKind() const override { return kind_; }
  void writeHardPointerRef(const KvDbObjectId& id) override {
    hardPointers.push_back(id);
    KvDwgFileStream::writeHardPointerRef(id);
  }
  std::vector<KvDbObjectId> hardPointers;

 private:
  KvDb::FilerKind kind_;
};

// The view goes out as a hard pointer through file, translation and clone filers, and through
// no filer of undo, bag, id scan or purge. A camera read through a wblock-clone filer remembers
// it; one read through any other keeps the flag clear.
TEST_F(Camera, FilerKindsDecideWhetherTheViewTravels) {
  struct Case {
    KvDb::FilerKind kind;
    bool writesView;
    bool wblockFlag;
  };
  const KvDbObjectId view = addView("K", true);
  const KvDbObjectId id = openView(view)->fetchCameraId();
  ASSERT_FALSE(id.isNull());
  const Case cases[] = {
      {KvDb::kFileFiler, true, false},       {KvDb::kIdTranslationFiler, true, false},
      {KvDb::kDeepCloneFiler, true, false},  {KvDb::kOtherDatabaseCopyFiler, true, true},
      {KvDb::kUndoFiler, false, false},      {KvDb::kBagFiler, false, false},
      {KvDb::kIdScanFiler, false, false},    {KvDb::kPurgeFiler, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    const KvSmartPtr<Controller> controller = Controller::create(database.get(), KvDb::kDwgAC1032);
    KvStaticRxObject<KindStream> out(c.kind);
    out.setController(controller.get());
    out.setCurrentObject(id);
    KvArray<uint8_t> bytes;
    out.attachForWrite(bytes);
    openCamera(id)->writeDwgFields(out);
    out.finishWrite();
    EXPECT_EQ(std::count(out.hardPointers.begin(), out.hardPointers.end(), view) == 1,
              c.writesView);
    if (!c.writesView) continue;
    const KvDbObjectId read =
        database->addObject(KvDbCamera::createInstance().get(), database->modelSpaceBlockId());
    KvDbFilerController::clearFilingMarks(database.get());
    KvStaticRxObject<KindStream> in(c.kind);
    in.setController(controller.get());
    in.setCurrentObject(read);
    in.attachArrayForRead(bytes);
    openCamera(read, KvDb::openForWriting)->readDwgFields(in);
    const KvDbCameraPtr camera = openCamera(read);
    EXPECT_EQ((camera->fetchCameraFlags() & 0x1) != 0, c.wblockFlag);
    EXPECT_EQ(camera->fetchCameraFlags() & 0x2, 0);
  }
}

// The erase that a version conversion makes stays with the object it erased: the view of an
// erased camera survives while the drawing converts.
TEST_F(Camera, ErasingDuringAConversionLeavesTheView) {
  const KvDbObjectId view = addView("Conv", true);
  const KvDbObjectId id = openView(view)->fetchCameraId();
  ASSERT_FALSE(id.isNull());
  {
    const KvDbConversionScope converting(database.get());
    openCamera(id, KvDb::openForWriting)->setErased(true);
  }
  EXPECT_TRUE(id.objectErased());
  EXPECT_FALSE(view.objectErased());
}

// Views outside a drawing, and no drawing at all, make no camera.
TEST_F(Camera, NothingOutsideADrawingIsSynchronised) {
  const ViewPtr loose = KvDbViewTableRecord::createInstance();
  loose->putPerspective(true);
  CameraModule::synchronizeViewCamera(loose.get());
  EXPECT_TRUE(loose->fetchCameraId().isNull());
  CameraModule::synchronizeAllCameras(nullptr);
  EXPECT_TRUE(KvDbSymbolTable::cast(database->layerTableId().openOrThrow().get())
                  ->fetchRecordId(KvString(u"*temporary_system_cameras_layer"))
                  .isNull());
}

// A camera made for a view starts from the drawing's defaults before it moves to its layer.
TEST_F(Camera, AViewsCameraTakesTheDrawingsDefaults) {
  database->databaseImpl()->header_.vars.CELTSCALE = 3.5;
  const KvDbObjectId id = openView(addView("D", true))->fetchCameraId();
  ASSERT_FALSE(id.isNull());
  EXPECT_EQ(openCamera(id)->fetchLinetypeScale(), 3.5);
}

// A viewport drawing with a chosen scale at the camera, a chosen glyph size and the true colour
// in force at each primitive.
class GlyphDraw : public KvRecordingDrawOf<KvGiViewportDraw> {
 public:
  static constexpr int32_t kStandardDisplay = 2;
  GlyphDraw(double px, double py, KvGiContext* context)
      : KvRecordingDrawOf(kStandardDisplay), viewport_(px, py), context_(context) {
    colourTraits_.geometry = &geometry_;
  }
  KvGiViewport& viewportInfo() const override { return viewport_; }
  KvGiViewportGeometry& viewportGeometry() const override { return geometry_; }
  KvGiSubEntityTraits& traits() const override { return colourTraits_; }
  KvGiContext* drawContext() const override { return context_; }

  std::vector<const KvRecordedPrimitive*> of(const char* kind) const {
    std::vector<const KvRecordedPrimitive*> found;
    for (const KvRecordedPrimitive& p : geometry_.primitives)
      if (p.kind == kind) found.push_back(&p);
    return found;
  }
  void useContextualColours(KvGiContextualColors* colours) { viewport_.colours = colours; }
  void placeEye(const KvGePoint3d& at) { viewport_.eye = at; }
  int32_t fillType() const { return colourTraits_.fillType; }
  // The true colour that was in force when primitive i was emitted.
  KvCmEntityColor colourAt(size_t i) const {
    KvCmEntityColor colour;
    for (const auto& change : colourTraits_.changes)
      if (change.first <= i) colour = change.second;
    return colour;
  }

 private:
  class Viewport : public KvGiViewport {
   public:
    Viewport(double px, double py) : px_(px), py_(py) {}
    void addReference() const override {}
    void release() const override {}
    int32_t referenceCount() const override { return 1; }
    KvGeVector3d viewDirection() const override { return KvGeVector3d(0, 0, 1); }
    KvGeMatrix3d modelToEyeTransform() const override { return KvGeMatrix3d(); }
    KvGeMatrix3d eyeToWorldTransform() const override { return KvGeMatrix3d(); }
    void viewportDcCorners(KvGePoint2d& lowerLeft, KvGePoint2d& upperRight) const override {
      lowerLeft = KvGePoint2d(0, 0);
      upperRight = KvGePoint2d(1000, 1000);
    }
    void pixelsPerUnit(const KvGePoint3d&, KvGePoint2d& pixels, bool) const override {
      pixels = KvGePoint2d(px_, py_);
    }
    KvGiContextualColors* contextualColors() const override { return colours; }
    KvGePoint3d cameraLocation() const override { return eye; }
    KvGiContextualColors* colours = nullptr;
    KvGePoint3d eye{0, 0, -1000};

   private:
    double px_, py_;
  };
  class ColourTraits : public KvRecordingTraits {
   public:
    void assignTrueColor(const KvCmEntityColor& colour) override {
      changes.push_back({geometry->primitives.size(), colour});
    }
    void assignFillType(int32_t type) override { fillType = type; }
    KvRecordingGeometry* geometry = nullptr;
    std::vector<std::pair<size_t, KvCmEntityColor>> changes;
    int32_t fillType = 0;
  };

  mutable Viewport viewport_;
  mutable ColourTraits colourTraits_;
  KvGiContext* context_;
};

// A drawing context over the drawing with its own glyph size setting.
class GlyphSizeContext : public KvGiContextForDbDatabase {
 public:
  int32_t glyphSizeSetting(int32_t code) const override { return code == 1 ? size : 0; }
  int32_t size = 50;
};

KvCmEntityColor rgbOf(uint8_t r, uint8_t g, uint8_t b) {
  KvCmEntityColor c;
  c.assignRgb(r, g, b);
  return c;
}

// Colour i is (3i + 1, 3i + 2, 3i + 3).
class NumberedColours : public KvGiContextualColors {
 public:
  void setFlag(uint32_t, bool) override {}
  bool flag(uint32_t) const override { return false; }
  KvCmEntityColor colorAt(int32_t i) const override {
    return rgbOf(uint8_t(3 * i + 1), uint8_t(3 * i + 2), uint8_t(3 * i + 3));
  }
  bool switchAt(int32_t) const override { return false; }
};

struct GlyphCamera {
  KvGePoint3d target{0, 0, 0};
  KvGeVector3d direction{0, 0, 10};  // from the target to the camera
  double lensLength = 50;
  double twist = 0;
  bool frontOn = false;
  double front = 0;
  bool backOn = false;
  double back = 0;
};

class CameraGlyph : public Camera {
 protected:
  // The camera of a perspective model view with these values, synchronised with its view.
  KvDbObjectId cameraOf(const GlyphCamera& g) {
    const ViewPtr view = KvDbViewTableRecord::createInstance();
    view->putName(KvString(("Glyph" + std::to_string(++views_)).c_str(), kvCodePageUtf8));
    view->putTarget(g.target);
    view->putViewDirection(g.direction);
    view->putLensLength(g.lensLength);
    view->putViewTwist(g.twist);
    view->putFrontClipping(g.frontOn);
    view->putFrontClipDistance(g.front);
    view->putBackClipping(g.backOn);
    view->putBackClipDistance(g.back);
    view->putPerspective(true);
    const KvDbObjectId viewId = viewTable(KvDb::openForWriting)->addRecord(view.get());
    CameraModule::synchronizeAllCameras(database.get());
    const KvDbObjectId id = openView(viewId)->fetchCameraId();
    EXPECT_FALSE(id.isNull());
    return id;
  }
  static void drawCamera(KvDbObjectId camera, GlyphDraw& into, bool highlighted = false) {
    const KvDbCameraPtr c = openCamera(camera);
    c->highlight(highlighted);
    c->onDrawViewport(&into);
    c->highlight(false);
  }
  // The glyph's local coordinates of a point: along right, up and the view direction.
  static KvGePoint3d local(const KvGePoint3d& p, const KvGePoint3d& origin, const KvGeVector3d& r,
                           const KvGeVector3d& u, const KvGeVector3d& d) {
    const KvGeVector3d v = p - origin;
    return KvGePoint3d(v.dotProduct(r), v.dotProduct(u), v.dotProduct(d));
  }

 private:
  int views_ = 0;
};

TEST_F(CameraGlyph, AStoredCameraDrawsItsBarrelAndBodyAtAFixedScreenSize) {
  // Looking straight down: D = -Z, U = +Y, R = +X. Twisted by a quarter turn U becomes +X.
  // Looking along +X the arbitrary axis gives up +Z: U = (0, 0, 1), R = D x U = (0, -1, 0).
  struct Case {
    const char* name;
    double twist;
    KvGeVector3d d, up, right;
  };
  const Case cases[] = {
      {"plain", 0, KvGeVector3d(0, 0, -1), KvGeVector3d(0, 1, 0), KvGeVector3d(1, 0, 0)},
      {"quarter turn", M_PI / 2, KvGeVector3d(0, 0, -1), KvGeVector3d(1, 0, 0),
       KvGeVector3d(0, -1, 0)},
      {"level", 0, KvGeVector3d(1, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(0, -1, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GlyphCamera g;
    g.target = KvGePoint3d(5, 6, 0);
    g.direction = c.d * -10.0;
    g.twist = c.twist;
    const KvDbObjectId id = cameraOf(g);
    const KvGePoint3d position = openCamera(id)->fetchPosition();
    ASSERT_EQ(position, g.target + g.direction);
    const KvGeVector3d d = c.d;
    GlyphDraw draw(1, 1, nullptr);
    drawCamera(id, draw);

    // Glyph size 50 at one pixel a unit: n = 10 pixels, m = 10 units.
    const auto circles = draw.of("circle");
    ASSERT_EQ(circles.size(), 2u);
    EXPECT_EQ(circles[0]->points[0], position);
    EXPECT_EQ(circles[1]->points[0], position + d * 10);
    for (const KvRecordedPrimitive* circle : circles) {
      EXPECT_DOUBLE_EQ(circle->radius, 10);
      EXPECT_LT((circle->normal - d).length(), 1e-12);
    }
    const auto segments = draw.of("polyline");
    ASSERT_EQ(segments.size(), 38u);
    double low[3] = {1e9, 1e9, 1e9}, high[3] = {-1e9, -1e9, -1e9};
    for (size_t i = 0; i < segments.size(); ++i) {
      ASSERT_EQ(segments[i]->points.size(), 2u);
      if (i < 4 || i >= 16) continue;  // the body is segments 5 to 16
      for (const KvGePoint3d& p : segments[i]->points) {
        const KvGePoint3d q = local(p, position, c.right, c.up, d);
        const double v[3] = {q.x, q.y, q.z};
        for (int k = 0; k < 3; ++k) {
          low[k] = std::min(low[k], v[k]);
          high[k] = std::max(high[k], v[k]);
        }
      }
    }
    EXPECT_NEAR(low[0], -15, 1e-9);
    EXPECT_NEAR(high[0], 27, 1e-9);
    EXPECT_NEAR(low[1], -13, 1e-9);
    EXPECT_NEAR(high[1], 13, 1e-9);
    EXPECT_NEAR(low[2], -14, 1e-9);
    EXPECT_NEAR(high[2], 0, 1e-9);
    // The barrel's first edge runs forward from the top of the first circle.
    const KvGePoint3d top = local(segments[0]->points[0], position, c.right, c.up, d);
    const KvGePoint3d front = local(segments[0]->points[1], position, c.right, c.up, d);
    EXPECT_NEAR(top.y, 10, 1e-9);
    EXPECT_NEAR(front.z, 10, 1e-9);
    // Everything in the body colour.
    EXPECT_EQ(draw.colourAt(0), rgbOf(51, 102, 255));
    EXPECT_EQ(draw.colourAt(39), rgbOf(51, 102, 255));
  }
}

// Every edge of the barrel, body, viewfinder and button, in glyph units along right, up and the
// view direction, each drawn from its first point to its second, all with fill type 2.
TEST_F(CameraGlyph, EveryBodyEdgeRunsBetweenItsOwnCorners) {
  struct Edge {
    double from[3];
    double to[3];
  };
  const Edge edges[] = {
      {{0, 1, 0}, {0, 1, 1}},
      {{-1, 0, 0}, {-1, 0, 1}},
      {{0, -1, 0}, {0, -1, 1}},
      {{1, 0, 0}, {1, 0, 1}},
      {{-1.5, 1.3, 0}, {2.7, 1.3, 0}},
      {{2.7, 1.3, 0}, {2.7, -1.3, 0}},
      {{2.7, -1.3, 0}, {-1.5, -1.3, 0}},
      {{-1.5, -1.3, 0}, {-1.5, 1.3, 0}},
      {{-1.5, 1.3, -1.4}, {2.7, 1.3, -1.4}},
      {{2.7, 1.3, -1.4}, {2.7, -1.3, -1.4}},
      {{2.7, -1.3, -1.4}, {-1.5, -1.3, -1.4}},
      {{-1.5, -1.3, -1.4}, {-1.5, 1.3, -1.4}},
      {{-1.5, 1.3, -1.4}, {-1.5, 1.3, 0}},
      {{2.7, 1.3, -1.4}, {2.7, 1.3, 0}},
      {{2.7, -1.3, -1.4}, {2.7, -1.3, 0}},
      {{-1.5, -1.3, -1.4}, {-1.5, -1.3, 0}},
      {{-0.7, 1.8, 0}, {0.7, 1.8, 0}},
      {{0.7, 1.8, 0}, {0.7, 1.8, -1.4}},
      {{0.7, 1.8, -1.4}, {-0.7, 1.8, -1.4}},
      {{-0.7, 1.8, -1.4}, {-0.7, 1.8, 0}},
      {{-0.7, 1.8, 0}, {-0.7, 1.3, 0}},
      {{0.7, 1.8, 0}, {0.7, 1.3, 0}},
      {{0.7, 1.8, -1.4}, {0.7, 1.3, -1.4}},
      {{-0.7, 1.8, -1.4}, {-0.7, 1.3, -1.4}},
      {{-0.7, 1.3, -1.4}, {-0.7, 1.3, 0}},
      {{0.7, 1.3, -1.4}, {0.7, 1.3, 0}},
      {{1.7, 1.4, -0.4}, {2.2, 1.4, -0.4}},
      {{2.2, 1.4, -0.4}, {2.2, 1.3, -0.4}},
      {{2.2, 1.3, -0.4}, {1.7, 1.3, -0.4}},
      {{1.7, 1.3, -0.4}, {1.7, 1.4, -0.4}},
      {{1.7, 1.4, -1.0}, {2.2, 1.4, -1.0}},
      {{2.2, 1.4, -1.0}, {2.2, 1.3, -1.0}},
      {{2.2, 1.3, -1.0}, {1.7, 1.3, -1.0}},
      {{1.7, 1.3, -1.0}, {1.7, 1.4, -1.0}},
      {{1.7, 1.4, -1.0}, {1.7, 1.4, -0.4}},
      {{2.2, 1.4, -1.0}, {2.2, 1.4, -0.4}},
      {{2.2, 1.3, -1.0}, {2.2, 1.3, -0.4}},
      {{1.7, 1.3, -1.0}, {1.7, 1.3, -0.4}},
  };
  GlyphCamera g;
  g.target = KvGePoint3d(5, 6, 0);
  const KvDbObjectId id = cameraOf(g);
  const KvGePoint3d position = openCamera(id)->fetchPosition();
  const KvGeVector3d d(0, 0, -1), u(0, 1, 0), r(1, 0, 0);
  GlyphDraw draw(1, 1, nullptr);
  drawCamera(id, draw);
  EXPECT_EQ(draw.fillType(), 2);
  const auto segments = draw.of("polyline");
  ASSERT_EQ(segments.size(), std::size(edges));
  for (size_t i = 0; i < segments.size(); ++i) {
    SCOPED_TRACE(i + 1);
    const KvGePoint3d from = local(segments[i]->points[0], position, r, u, d);
    const KvGePoint3d to = local(segments[i]->points[1], position, r, u, d);
    // The unit is 10 at one pixel a unit and glyph size 50.
    EXPECT_TRUE(from.isEqualTo(KvGePoint3d(10 * edges[i].from[0], 10 * edges[i].from[1], 10 * edges[i].from[2])));
    EXPECT_TRUE(to.isEqualTo(KvGePoint3d(10 * edges[i].to[0], 10 * edges[i].to[1], 10 * edges[i].to[2])));
  }
}

TEST_F(CameraGlyph, GlyphSizeAndScaleGiveTheUnit) {
  const KvDbObjectId id = cameraOf(GlyphCamera{});
  const KvSmartPtr<GlyphSizeContext> context(KvRxObjectImpl<GlyphSizeContext>::createObject());
  context->attachDatabase(database.get(), false);
  database->assignCAMERADISPLAY(true);
  context->size = 100;
  {
    // n = 100 x 15 / 100 + 3 = 18 pixels at (2 + 4) / 2 pixels a unit.
    GlyphDraw draw(2, 4, context.get());
    drawCamera(id, draw);
    ASSERT_EQ(draw.of("circle").size(), 2u);
    EXPECT_DOUBLE_EQ(draw.of("circle")[0]->radius, 6);
  }
  {
    // The division truncates: 33 x 15 / 100 = 4.95 gives n = 7.
    context->size = 33;
    GlyphDraw draw(1, 1, context.get());
    drawCamera(id, draw);
    ASSERT_EQ(draw.of("circle").size(), 2u);
    EXPECT_DOUBLE_EQ(draw.of("circle")[0]->radius, 7);
  }
  {
    // CAMERADISPLAY off hides every camera.
    database->assignCAMERADISPLAY(false);
    GlyphDraw draw(1, 1, context.get());
    drawCamera(id, draw);
    EXPECT_TRUE(draw.of("circle").empty());
  }
  context->attachDatabase(nullptr, false);
}

TEST_F(CameraGlyph, NothingIsDrawnWithoutAScaleOrADirection) {
  const KvDbObjectId id = cameraOf(GlyphCamera{});
  for (const auto& pixels : {std::pair<double, double>{0, 1}, {1, 0}, {1e-11, 1}}) {
    GlyphDraw draw(pixels.first, pixels.second, nullptr);
    drawCamera(id, draw);
    EXPECT_TRUE(draw.of("circle").empty() && draw.of("polyline").empty());
  }
  GlyphCamera close;
  close.direction = KvGeVector3d(0, 0, 1e-13);
  const KvDbObjectId closeId = cameraOf(close);
  GlyphDraw draw(1, 1, nullptr);
  drawCamera(closeId, draw);
  EXPECT_TRUE(draw.of("circle").empty() && draw.of("polyline").empty());
}

// Traits that note what a camera asks beyond the entity's.
class CameraTraits : public KvRecordingTraits {
 public:
  void assignThickness(double t) override { thickness = t; }
  void assignShadowFlags(uint32_t flags) override { shadowFlags = flags; }
  double thickness = -1;
  uint32_t shadowFlags = 0;
};

// The standard passes leave the camera to the viewport drawing; the extents pass gets its
// position as a point of no width; other passes get nothing. Its traits have no thickness and no
// shadows.
TEST_F(CameraGlyph, WorldDrawingGivesOnlyTheExtentsPassItsPosition) {
  struct Case {
    int32_t kind;
    bool done;
    size_t primitives;
  };
  const KvDbObjectId id = cameraOf(GlyphCamera{});
  const KvDbCameraPtr camera = openCamera(id);
  const KvGePoint3d position = camera->fetchPosition();
  ASSERT_EQ(position, KvGePoint3d(0, 0, 10));
  for (const Case& c : {Case{2, false, 0}, Case{3, false, 0}, Case{4, false, 0},
                        Case{5, true, 0}, Case{6, true, 0}, Case{7, true, 1}}) {
    SCOPED_TRACE(c.kind);
    KvRecordingWorldDraw draw(c.kind);
    EXPECT_EQ(camera->onDrawWorld(&draw), c.done);
    ASSERT_EQ(draw.primitives().size(), c.primitives);
    if (c.primitives == 0) continue;
    const KvRecordedPrimitive& point = draw.primitives()[0];
    EXPECT_EQ(point.kind, "polyline");
    EXPECT_EQ(point.points, (std::vector<KvGePoint3d>{position, position}));
    EXPECT_EQ(draw.recordedTraits().lineWeight, 0);
  }
  KvStaticRxObject<CameraTraits> traits;
  EXPECT_EQ(camera->onApplyTraits(&traits) & 0x1800u, 0x1800u);
  EXPECT_EQ(traits.thickness, 0.0);
  EXPECT_EQ(traits.shadowFlags, 3u);
}

// A context that plots or draws on screen.
class PlotGlyphContext : public KvGiContextForDbDatabase {
 public:
  bool isPlotOutput() const override { return plot; }
  bool plot = false;
};

// A camera that is not plottable shows on screen but stays out of plots.
TEST_F(CameraGlyph, ANonPlottableCameraIsLeftOutOfPlots) {
  struct Case {
    bool plottable, plot, drawn;
  };
  const KvDbObjectId id = cameraOf(GlyphCamera{});
  const KvSmartPtr<PlotGlyphContext> context(KvRxObjectImpl<PlotGlyphContext>::createObject());
  context->attachDatabase(database.get(), false);
  database->assignCAMERADISPLAY(true);
  for (const Case& c : {Case{false, false, true}, Case{false, true, false},
                        Case{true, true, true}, Case{true, false, true}}) {
    SCOPED_TRACE(std::to_string(c.plottable) + " " + std::to_string(c.plot));
    openView(openCamera(id)->fetchViewId(), KvDb::openForWriting)->putCameraPlottable(c.plottable);
    ASSERT_EQ(openCamera(id)->fetchPlottable(), c.plottable);
    context->plot = c.plot;
    GlyphDraw draw(1, 1, context.get());
    drawCamera(id, draw);
    EXPECT_EQ(!draw.of("circle").empty(), c.drawn);
  }
  context->attachDatabase(nullptr, false);
}

// A viewport that looks from the camera's own eye shows no glyph of it.
TEST_F(CameraGlyph, NothingIsDrawnFromTheCamerasOwnEye) {
  struct Case {
    KvGePoint3d eye;
    bool drawn;
  };
  const KvDbObjectId id = cameraOf(GlyphCamera{});  // the eye stands at (0, 0, 10)
  for (const Case& c : {Case{{0, 0, 10}, false}, Case{{0, 0, 10 + 1e-12}, false},
                        Case{{0, 0, 10.001}, true}, Case{{0, 0, 0}, true}}) {
    SCOPED_TRACE(c.eye.z);
    GlyphDraw draw(1, 1, nullptr);
    draw.placeEye(c.eye);
    drawCamera(id, draw);
    EXPECT_EQ(!draw.of("circle").empty(), c.drawn);
    EXPECT_EQ(!draw.of("polyline").empty(), c.drawn);
  }
}

TEST_F(CameraGlyph, AHighlightedCameraShowsWhatItSees) {
  // Target 10 ahead; lens 50 gives half fields of 0.35 and 0.24 per unit of distance.
  struct Case {
    const char* name;
    bool frontOn;
    double front;
    bool backOn;
    double back;
    double sight;                     // where the line of sight ends
    double nearD, farD;               // the pyramid edges, none when equal
    std::vector<double> clipPlanes;   // distances of the clip rectangles drawn, in order
  };
  const Case cases[] = {
      {"no clipping", false, 0, false, 0, 10, 0, 10, {}},
      {"front and back", true, 2, true, -3, 13, 8, 13, {8, 13}},
      {"front plane behind the camera", true, 12, false, 0, 10, 0, 10, {}},
      {"front beyond the target", true, -4, false, 0, 14, 10, 14, {14}},
      // The back plane before the front one is taken at the front plane and not drawn twice.
      {"back before front", true, 2, true, 5, 10, 8, 10, {8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GlyphCamera g;
    g.frontOn = c.frontOn;
    g.front = c.front;
    g.backOn = c.backOn;
    g.back = c.back;
    const KvDbObjectId id = cameraOf(g);
    const KvGePoint3d position = openCamera(id)->fetchPosition();
    const KvGeVector3d d(0, 0, -1), u(0, 1, 0), r(1, 0, 0);
    GlyphDraw draw(1, 1, nullptr);
    drawCamera(id, draw, true);
    const auto segments = draw.of("polyline");
    const size_t pyramid = std::fabs(c.nearD - c.farD) > 1e-10 ? 4 : 0;
    ASSERT_EQ(segments.size(), 38 + 1 + 4 + pyramid + 4 * c.clipPlanes.size());
    // Primitive indices count the two circles before the segments.
    const size_t first = 2 + 38;
    EXPECT_EQ(draw.colourAt(first), rgbOf(255, 102, 102));

    const KvGePoint3d sightEnd = local(segments[38]->points[1], position, r, u, d);
    EXPECT_NEAR(sightEnd.z, c.sight, 1e-9);
    // The target rectangle: corners (-w, -h), (w, -h), (w, h), (-w, h).
    const double expected[4][2] = {{-3.5, -2.4}, {3.5, -2.4}, {3.5, 2.4}, {-3.5, 2.4}};
    for (int i = 0; i < 4; ++i) {
      const KvGePoint3d p = local(segments[39 + i]->points[0], position, r, u, d);
      EXPECT_NEAR(p.x, expected[i][0], 1e-9);
      EXPECT_NEAR(p.y, expected[i][1], 1e-9);
      EXPECT_NEAR(p.z, 10, 1e-9);
    }
    size_t at = 43;
    if (pyramid) {
      for (int i = 0; i < 4; ++i) {
        const KvGePoint3d from = local(segments[at + i]->points[0], position, r, u, d);
        const KvGePoint3d to = local(segments[at + i]->points[1], position, r, u, d);
        EXPECT_NEAR(from.z, c.nearD, 1e-9);
        EXPECT_NEAR(to.z, c.farD, 1e-9);
        EXPECT_NEAR(to.x, expected[i][0] * c.farD / 10, 1e-9);
      }
      at += 4;
    }
    for (double plane : c.clipPlanes) {
      EXPECT_EQ(draw.colourAt(2 + at), rgbOf(51, 102, 255));
      const KvGePoint3d corner = local(segments[at]->points[0], position, r, u, d);
      EXPECT_NEAR(corner.z, plane, 1e-9);
      EXPECT_NEAR(corner.x, -0.35 * plane, 1e-9);
      EXPECT_NEAR(corner.y, -0.24 * plane, 1e-9);
      at += 4;
    }
  }
}

// A camera outside a database shows what it sees without being highlighted; a stored one does
// not.
TEST_F(CameraGlyph, ACameraOutsideADatabaseShowsWhatItSees) {
  const KvDbObjectId id = cameraOf(GlyphCamera{});
  const KvDbCameraPtr loose = KvDbCamera::createInstance();
  loose->assignFrom(openCamera(id).get());
  ASSERT_FALSE(loose->isStored());
  GlyphDraw looseDraw(1, 1, nullptr);
  loose->onDrawViewport(&looseDraw);
  // The body, the line of sight, the target rectangle and the pyramid edges.
  EXPECT_EQ(looseDraw.of("polyline").size(), 38u + 1 + 4 + 4);
  EXPECT_EQ(looseDraw.of("circle").size(), 2u);
  GlyphDraw storedDraw(1, 1, nullptr);
  drawCamera(id, storedDraw);
  EXPECT_EQ(storedDraw.of("polyline").size(), 38u);
}

TEST_F(CameraGlyph, ContextualColoursReplaceTheDefaults) {
  KvStaticRxObject<NumberedColours> colours;
  GlyphDraw draw(1, 1, nullptr);
  draw.useContextualColours(&colours);
  GlyphCamera clipped;
  clipped.frontOn = true;
  clipped.front = 2;
  const KvDbObjectId clippedId = cameraOf(clipped);
  drawCamera(clippedId, draw, true);
  ASSERT_EQ(draw.of("polyline").size(), 38u + 1 + 4 + 4 + 4);
  // Body, frustum and clip colours are the viewport's colours 12, 13 and 14.
  EXPECT_EQ(draw.colourAt(0), colours.colorAt(12));
  EXPECT_EQ(draw.colourAt(2 + 38), colours.colorAt(13));
  EXPECT_EQ(draw.colourAt(2 + 38 + 1 + 4 + 4), colours.colorAt(14));
}

}  // namespace

}  // namespace kvdbcameratest

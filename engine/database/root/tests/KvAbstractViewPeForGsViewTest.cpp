#include "KvAbstractViewPeForGsView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "KvDbBaseProtocolExtensions.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbRootModule.h"
#include "KvFakeSystemServices.h"
#include "KvGiClasses.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiDefaultContext.h"
#include "KvGiModule.h"
#include "KvGsInterfaces.h"
#include "KvGsViewRenderSettings.h"
#include "KvGsViewWrapperMinimalImpl.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"
#include "KvTestSupport.h"

namespace kvabstractviewpeforgsviewtest {

namespace {

// A view that keeps its rendering settings and knows the extents of what it shows.
class FullView : public KvGsViewWrapperMinimalImpl, public KvGsViewRenderSettings {
 public:
  FullView() : KvGsViewWrapperMinimalImpl(nullptr) {}
  void assignVisualStyle(KvDbStub* id) override { visualStyle_ = id; }
  KvDbStub* visualStyle() const override { return visualStyle_; }
  void assignBackground(KvDbStub* id) override { background_ = id; }
  KvDbStub* background() const override { return background_; }
  void enableDefaultLighting(bool on, int32_t type) override {
    lightingOn_ = on;
    lightingType_ = type;
  }
  bool isDefaultLightingOn() const override { return lightingOn_; }
  int32_t defaultLightingType() const override { return lightingType_; }
  bool viewExtents(KvGeExtents3d& extents) const override {
    if (!shown.isValidExtents()) return false;
    extents = shown;
    return true;
  }
  KvGeExtents3d shown;

 private:
  KvDbStub* visualStyle_ = nullptr;
  KvDbStub* background_ = nullptr;
  bool lightingOn_ = true;
  int32_t lightingType_ = 1;
};

class KvAbstractViewPeForGsViewTest : public ::testing::Test {
 protected:
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kKvGiModuleName, kvgiModuleEntry},
      {kvDbRootModuleName, kvDbRootModuleEntry},
      {nullptr, nullptr},
  };
  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbCoreModuleName)).get(), nullptr);
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    database->databaseImpl()->hostServices_ = &host;
  }
  void TearDown() override {
    database = nullptr;
    kvrxDynamicLinker()->closeModule(KvString(kvdbCoreModuleName));
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  static KvSmartPtr<FullView> fullView() { return KvRxObjectImpl<FullView>::createObject(); }
  static KvAbstractViewPEPtr protocolOf(const KvRxObject* view) {
    return KvAbstractViewPE::query(view);
  }

  KvFakeSystemServices services;
  KvTestHostAppServices host;
  KvSmartPtr<KvDbDatabase> database;
};

}  // namespace

// Gs views answer the view protocol while the root module is loaded.
TEST_F(KvAbstractViewPeForGsViewTest, GsViewsAnswerTheViewProtocol) {
  const KvSmartPtr<KvGsViewWrapperMinimalImpl> view = KvGsViewWrapperMinimalImpl::createNew();
  const KvAbstractViewPEPtr protocol = protocolOf(view.get());
  ASSERT_TRUE(protocol);
  EXPECT_EQ(protocol.get(), kvdbAbstractViewForGsView());
  EXPECT_EQ(kvdbAbstractViewForGsView()->dynamicClass(), KvAbstractViewPeForGsView::staticClass());
  // Any other object is refused.
  try {
    protocol->fetchViewTarget(database.get());
    ADD_FAILURE() << "a database was read as a view";
  } catch (const KvError& error) {
    EXPECT_EQ(error.resultCode(), eNotThatKindOfClass);
  }
}

TEST_F(KvAbstractViewPeForGsViewTest, RenderModesAndLightingKeepTheirRanges) {
  const KvSmartPtr<FullView> view = fullView();
  const KvAbstractViewPEPtr pe = protocolOf(view.get());
  ASSERT_TRUE(pe);
  for (const int32_t mode : {0, 3, 6}) {
    pe->putRenderMode(view.get(), mode);
    EXPECT_EQ(view->mode(), mode);
    EXPECT_EQ(pe->fetchRenderMode(view.get()), mode);
  }
  pe->putRenderMode(view.get(), 7);
  pe->putRenderMode(view.get(), -1);
  EXPECT_EQ(view->mode(), 6);  // unchanged
  view->assignMode(9);
  EXPECT_EQ(pe->fetchRenderMode(view.get()), 0);

  const struct { int32_t given, stored; } types[] = {{0, 0}, {2, 2}, {1, 1}, {5, 1}, {-3, 1}};
  pe->putDefaultLightingOn(view.get(), false);
  for (const auto& t : types) {
    pe->putDefaultLightingType(view.get(), t.given);
    EXPECT_EQ(view->defaultLightingType(), t.stored) << t.given;
    EXPECT_EQ(pe->fetchDefaultLightingType(view.get()), t.stored);
    EXPECT_FALSE(pe->fetchDefaultLightingOn(view.get()));  // the switch stays
  }
  pe->putDefaultLightingType(view.get(), 2);
  pe->putDefaultLightingOn(view.get(), true);
  EXPECT_EQ(view->defaultLightingType(), 2);  // the type stays
  // A view that keeps no lighting reads lighting on, two distant lights.
  const KvSmartPtr<KvGsViewWrapperMinimalImpl> plain = KvGsViewWrapperMinimalImpl::createNew();
  EXPECT_TRUE(pe->fetchDefaultLightingOn(plain.get()));
  EXPECT_EQ(pe->fetchDefaultLightingType(plain.get()), 1);
}

// A parallel view fits the box in its eye coordinates, scaled by the factor, centred on the box
// in the plane of the old target.
TEST_F(KvAbstractViewPeForGsViewTest, ZoomingAParallelViewFitsTheBox) {
  const struct { double factor, width, height; } cases[] = {{1.0, 10.0, 4.0}, {1.1, 11.0, 4.4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.factor);
    const KvSmartPtr<FullView> view = fullView();
    const KvAbstractViewPEPtr pe = protocolOf(view.get());
    pe->putView(view.get(), KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 5), KvGeVector3d(0, 1, 0), 1.0,
                1.0, false, KvGeVector2d());
    const KvGeExtents3d box(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 4, 0));
    ASSERT_TRUE(pe->fitToExtents(view.get(), &box, c.factor));
    EXPECT_NEAR(view->viewFieldWidth(), c.width, 1e-12);
    EXPECT_NEAR(view->viewFieldHeight(), c.height, 1e-12);
    EXPECT_NEAR(view->cameraTarget().distanceTo(KvGePoint3d(5, 2, 0)), 0.0, 1e-12);
    // The direction and the up vector are kept.
    EXPECT_NEAR(((view->cameraPosition() - view->cameraTarget()) - KvGeVector3d(0, 0, 5)).length(),
                0.0, 1e-12);
    EXPECT_NEAR((view->cameraUp() - KvGeVector3d(0, 1, 0)).length(), 0.0, 1e-12);
  }
  // From the view's own extents, and not at all without them.
  const KvSmartPtr<FullView> view = fullView();
  const KvAbstractViewPEPtr pe = protocolOf(view.get());
  view->shown = KvGeExtents3d(KvGePoint3d(-2, -1, 0), KvGePoint3d(2, 1, 0));
  ASSERT_TRUE(pe->fitToExtents(view.get(), nullptr, 1.0));
  EXPECT_NEAR(view->viewFieldWidth(), 4.0, 1e-12);
  const KvSmartPtr<KvGsViewWrapperMinimalImpl> plain = KvGsViewWrapperMinimalImpl::createNew();
  const double width = plain->viewFieldWidth();
  EXPECT_FALSE(pe->fitToExtents(plain.get(), nullptr, 1.0));
  EXPECT_EQ(plain->viewFieldWidth(), width);
}

// Copying one Gs view into another copies the camera, lens, clipping, corners and rendering;
// the visual style and background stay when they belong to the context's database.
TEST_F(KvAbstractViewPeForGsViewTest, CopyingAGsViewCopiesCameraClippingAndRendering) {
  KvGiContextForDbDatabase context;
  context.attachDatabase(database.get(), false);
  const KvSmartPtr<FullView> source = fullView();
  const KvSmartPtr<FullView> copy = fullView();
  copy->assignUserContext(&context);
  const KvAbstractViewPEPtr pe = protocolOf(source.get());
  pe->putView(source.get(), KvGePoint3d(1, 2, 3), KvGeVector3d(0, -4, 3), KvGeVector3d(0, 0.6, 0.8),
              12.0, 7.0, true, KvGeVector2d(5, 5));
  source->assignLensLength(70.0);
  source->enableFrontClip(true);
  source->assignFrontClip(2.5);
  source->enableBackClip(true);
  source->assignBackClip(-9.0);
  source->assignViewportCorners(KvGePoint2d(0.1, 0.2), KvGePoint2d(0.6, 0.9));
  source->assignMode(4);
  const KvRxObjectPtr dictionary = KvDbDictionary::staticClass()->newInstance();
  const KvDbObjectId style = database->addObject(KvDbObject::cast(dictionary.get()).get());
  ASSERT_FALSE(style.isNull());
  source->assignVisualStyle(style.stub());
  source->assignBackground(style.stub());
  source->enableDefaultLighting(false, 2);

  pe->putViewFrom(copy.get(), source.get());
  EXPECT_NEAR(copy->cameraTarget().distanceTo(KvGePoint3d(1, 2, 3)), 0.0, 1e-12);
  EXPECT_NEAR(copy->cameraPosition().distanceTo(KvGePoint3d(1, -2, 6)), 0.0, 1e-12);
  EXPECT_NEAR((copy->cameraUp() - KvGeVector3d(0, 0.6, 0.8)).length(), 0.0, 1e-12);
  EXPECT_EQ(copy->viewFieldWidth(), 12.0);
  EXPECT_EQ(copy->viewFieldHeight(), 7.0);
  EXPECT_TRUE(copy->isPerspectiveView());
  EXPECT_EQ(copy->currentLensLength(), 70.0);
  EXPECT_TRUE(copy->hasFrontClip());
  EXPECT_TRUE(copy->hasBackClip());
  EXPECT_EQ(copy->frontClip(), 2.5);
  EXPECT_EQ(copy->backClip(), -9.0);
  KvGePoint2d lowerLeft, upperRight;
  copy->getViewportCorners(lowerLeft, upperRight);
  EXPECT_EQ(lowerLeft, KvGePoint2d(0.1, 0.2));
  EXPECT_EQ(upperRight, KvGePoint2d(0.6, 0.9));
  EXPECT_EQ(copy->mode(), 4);
  EXPECT_EQ(copy->visualStyle(), style.stub());
  EXPECT_EQ(copy->background(), style.stub());
  EXPECT_FALSE(copy->isDefaultLightingOn());
  EXPECT_EQ(copy->defaultLightingType(), 2);
  EXPECT_FALSE(pe->hasViewOffset(copy.get()));

  // Without a context to say whose the ids are, they are not carried over.
  const KvSmartPtr<FullView> stray = fullView();
  pe->putViewFrom(stray.get(), source.get());
  EXPECT_EQ(stray->visualStyle(), nullptr);
  EXPECT_EQ(stray->mode(), 4);
  context.attachDatabase(nullptr, false);
}

namespace {

KvDbDatabase* gOther = nullptr;
KvDbDatabase* otherDatabase(const KvDbObjectId&) { return gOther; }
KvDbDatabase* noDatabase(const KvDbObjectId&) { return nullptr; }
KvDbDatabase* ownDatabase(const KvDbObjectId& id) { return id.database(); }

}  // namespace

// Without the base database protocol on the id's database, the resolvers added are asked in
// order; an answer of none or of the id's own database passes to the next.
TEST_F(KvAbstractViewPeForGsViewTest, DatabasesOfIdsComeFromTheResolvers) {
  const KvRxObjectPtr dictionary = KvDbDictionary::staticClass()->newInstance();
  const KvDbObjectId id = database->addObject(KvDbObject::cast(dictionary.get()).get());
  ASSERT_EQ(id.database(), database.get());
  ASSERT_FALSE(KvDbBaseDatabasePE::query(database.get()));
  const KvSmartPtr<KvDbDatabase> other =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  gOther = other.get();
  EXPECT_EQ(kvdbDatabaseForId(KvDbObjectId()), nullptr);
  EXPECT_EQ(kvdbDatabaseForId(id), database.get());
  kvdbAddDatabaseResolver(noDatabase);
  kvdbAddDatabaseResolver(ownDatabase);
  EXPECT_EQ(kvdbDatabaseForId(id), database.get());
  kvdbAddDatabaseResolver(otherDatabase);
  EXPECT_EQ(kvdbDatabaseForId(id), other.get());
  // A view whose context shows the id's own database no longer takes the id as its own.
  KvGiContextForDbDatabase context;
  context.attachDatabase(database.get(), false);
  const KvSmartPtr<FullView> view = fullView();
  view->assignUserContext(&context);
  const KvAbstractViewPEPtr pe = protocolOf(view.get());
  EXPECT_TRUE(pe->translateVisualStyleId(view.get(), id).isNull());
  kvdbRemoveDatabaseResolver(otherDatabase);
  EXPECT_EQ(pe->translateVisualStyleId(view.get(), id), id);
  kvdbRemoveDatabaseResolver(ownDatabase);
  kvdbRemoveDatabaseResolver(noDatabase);
  EXPECT_EQ(kvdbDatabaseForId(id), database.get());
  view->assignUserContext(nullptr);
  context.attachDatabase(nullptr, false);
  gOther = nullptr;
}

// A direction too short to be told apart at the target's distance from the origin is lengthened.
TEST_F(KvAbstractViewPeForGsViewTest, CamerasStayApartFromFarTargets) {
  const KvSmartPtr<FullView> view = fullView();
  const KvAbstractViewPEPtr pe = protocolOf(view.get());
  const KvGePoint3d far(0, 0, 1e9);
  pe->putView(view.get(), far, KvGeVector3d(0, 0, 1e-3), KvGeVector3d(0, 1, 0), 1, 1, false,
              KvGeVector2d());
  EXPECT_NEAR(view->cameraPosition().z - far.z, 1e-7 * 1e9 / 1e-3 * 1e-3, 1e-6);
  pe->putView(view.get(), KvGePoint3d(0, 0, 10), KvGeVector3d(0, 0, 2), KvGeVector3d(0, 1, 0), 1, 1,
              false, KvGeVector2d());
  EXPECT_NEAR(view->cameraPosition().z, 12.0, 1e-12);
}

// Every operation refuses an object that is no Gs view, the ones answering "none" for what a Gs
// view does not keep included; on a Gs view those answer none and change nothing.
// A view copied from an object that no view protocol serves is refused, and keeps its camera.
TEST_F(KvAbstractViewPeForGsViewTest, CopyingFromAnObjectThatIsNoViewIsRefused) {
  const KvSmartPtr<FullView> view = fullView();
  const KvAbstractViewPEPtr pe = protocolOf(view.get());
  ASSERT_TRUE(pe);
  const KvGePoint3d target = pe->fetchViewTarget(view.get());
  EXPECT_EQ(errorRaisedBy([&] { pe->putViewFrom(view.get(), database.get()); }),
            eNotThatKindOfClass);
  EXPECT_EQ(errorRaisedBy([&] { pe->copyViewFrom(view.get(), database.get()); }),
            eNotThatKindOfClass);
  EXPECT_EQ(errorRaisedBy([&] { pe->copyViewFrom(view.get(), nullptr); }), eNotThatKindOfClass);
  EXPECT_EQ(pe->fetchViewTarget(view.get()), target);
}

TEST_F(KvAbstractViewPeForGsViewTest, EveryOperationRefusesObjectsThatAreNoGsView) {
  const KvSmartPtr<FullView> view = fullView();
  const KvAbstractViewPEPtr pe = protocolOf(view.get());
  ASSERT_TRUE(pe);
  const KvGePoint3d origin;
  const KvGeVector3d x(1, 0, 0), y(0, 1, 0);
  const struct {
    const char* name;
    std::function<void(KvRxObject*)> call;
  } operations[] = {
      {"hasViewportCorners", [&](KvRxObject* o) { EXPECT_TRUE(pe->hasViewportCorners(o)); }},
      {"fetchFrontClipAtEye", [&](KvRxObject* o) { EXPECT_FALSE(pe->fetchFrontClipAtEye(o)); }},
      {"putFrontClipAtEye", [&](KvRxObject* o) { pe->putFrontClipAtEye(o, true); }},
      {"hasUcs", [&](KvRxObject* o) { EXPECT_FALSE(pe->hasUcs(o)); }},
      {"fetchOrthoUcsType",
       [&](KvRxObject* o) { EXPECT_EQ(pe->fetchOrthoUcsType(o, nullptr), 0); }},
      {"putUcsFrom", [&](KvRxObject* o) { pe->putUcsFrom(o, view.get()); }},
      {"putUcs", [&](KvRxObject* o) { pe->putUcs(o, origin, y, x); }},
      {"putUcsByName", [&](KvRxObject* o) { EXPECT_FALSE(pe->putUcsByName(o, KvDbObjectId())); }},
      {"putOrthoUcs", [&](KvRxObject* o) { EXPECT_FALSE(pe->putOrthoUcs(o, 1, nullptr)); }},
      {"fetchUcsName", [&](KvRxObject* o) { EXPECT_TRUE(pe->fetchUcsName(o).isNull()); }},
      {"fetchElevation", [&](KvRxObject* o) { EXPECT_EQ(pe->fetchElevation(o), 0.0); }},
      {"putElevation", [&](KvRxObject* o) { pe->putElevation(o, 5.0); }},
      {"fetchPlotSettingsObject",
       [&](KvRxObject* o) { EXPECT_FALSE(pe->fetchPlotSettingsObject(o, true)); }},
      {"fetchAnnotationScale",
       [&](KvRxObject* o) { EXPECT_TRUE(pe->fetchAnnotationScale(o).isNull()); }},
      {"fetchUcs",
       [&](KvRxObject* o) {
         KvGePoint3d at(9, 9, 9);
         KvGeVector3d ux, uy;
         pe->fetchUcs(o, at, ux, uy);
         EXPECT_EQ(at, origin);
         EXPECT_EQ((ux - x).length(), 0.0);
         EXPECT_EQ((uy - y).length(), 0.0);
       }},
  };
  for (const auto& op : operations) {
    SCOPED_TRACE(op.name);
    EXPECT_EQ(errorRaisedBy([&] { op.call(database.get()); }), eNotThatKindOfClass);
    EXPECT_EQ(errorRaisedBy([&] { op.call(view.get()); }), eOk);
  }
  // None of them moved the camera or switched clipping on.
  EXPECT_FALSE(view->hasFrontClip());
  EXPECT_FALSE(pe->fetchFrontClipAtEye(view.get()));
}

}  // namespace kvabstractviewpeforgsviewtest

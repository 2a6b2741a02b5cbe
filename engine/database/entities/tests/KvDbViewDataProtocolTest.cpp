// The view and viewport protocol over the paper-space viewport and the VIEW and VPORT records:
// each operation reads and writes the object's own fields, the derived view quantities, putView's
// field fitting, fitting to extents, the overall viewport's view state and the shared copies.
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "KvAbstractViewPE.h"
#include "KvDbAbstractViewportData.h"
#include "KvDbAbstractViewportDataForDbViewport.h"
#include "KvDbAbstractViewportDataForTabRec.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseReactor.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbObjectImpl.h"
#include "KvDbAbstractViewTableRecord.h"
#include "KvDbLayoutEntitiesTestSupport.h"
#include "KvDbRecordingHost.h"
#include "KvDbRegAppTable.h"
#include "KvDbSun.h"
#include "KvDbUCSTableRecord.h"
#include "KvDbViewTableRecord.h"
#include "KvDbViewport.h"
#include "KvDbViewportImpl.h"
#include "KvDbViewportTableRecord.h"
#include "KvGiToneOperatorParameters.h"
#include "KvGsViewVisibility.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdbviewdataprotocoltest {

namespace {

void expectPoint(const KvGePoint3d& actual, const KvGePoint3d& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9);
  EXPECT_NEAR(actual.y, expected.y, 1e-9);
  EXPECT_NEAR(actual.z, expected.z, 1e-9);
}

bool same(const KvGeVector2d& a, const KvGeVector2d& b) { return a.x == b.x && a.y == b.y; }

void expectVector(const KvGeVector3d& actual, const KvGeVector3d& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9);
  EXPECT_NEAR(actual.y, expected.y, 1e-9);
  EXPECT_NEAR(actual.z, expected.z, 1e-9);
}

// The VPORT implementation with every setter the shared copies reach recorded by name, in the
// order they come, before it stores the value as usual.
class RecordingVportData : public KvDbAbstractViewportDataForDbVpTabRec {
  using Base = KvDbAbstractViewportDataForDbVpTabRec;

 public:
#define KV_RECORDED_PUT(Name, Param)                                   \
  void put##Name(KvRxObject* view, Param value) const override {       \
    calls.push_back(#Name);                                            \
    Base::put##Name(view, value);                                      \
  }
  KV_RECORDED_PUT(UcsSavedWithViewport, bool)
  KV_RECORDED_PUT(UcsFollow, bool)
  KV_RECORDED_PUT(UcsIconVisible, bool)
  KV_RECORDED_PUT(UcsIconAtOrigin, bool)
  KV_RECORDED_PUT(CircleSides, uint16_t)
  KV_RECORDED_PUT(SnapOn, bool)
  KV_RECORDED_PUT(SnapIsometric, bool)
  KV_RECORDED_PUT(SnapAngle, double)
  KV_RECORDED_PUT(SnapBase, const KvGePoint2d&)
  KV_RECORDED_PUT(SnapIncrement, const KvGeVector2d&)
  KV_RECORDED_PUT(SnapIsoPair, uint16_t)
  KV_RECORDED_PUT(GridOn, bool)
  KV_RECORDED_PUT(GridIncrement, const KvGeVector2d&)
  KV_RECORDED_PUT(GridBoundToLimits, bool)
  KV_RECORDED_PUT(GridAdaptive, bool)
  KV_RECORDED_PUT(GridSubdivisionRestricted, bool)
  KV_RECORDED_PUT(GridFollow, bool)
  KV_RECORDED_PUT(GridMajor, uint16_t)
  KV_RECORDED_PUT(Brightness, double)
  KV_RECORDED_PUT(Contrast, double)
  KV_RECORDED_PUT(AmbientLightColor, const KvCmColor&)
  KV_RECORDED_PUT(Elevation, double)
#undef KV_RECORDED_PUT
  KvDbObjectId putSun(KvRxObject* view, KvDbObject* sun) const override {
    calls.push_back("Sun");
    return Base::putSun(view, sun);
  }
  KvResult putViewCubeDisplay(KvRxObject* view, int16_t value) const override {
    calls.push_back("ViewCubeDisplay");
    return Base::putViewCubeDisplay(view, value);
  }
  void putUcs(KvRxObject* view, const KvGePoint3d& origin, const KvGeVector3d& xAxis,
              const KvGeVector3d& yAxis) const override {
    calls.push_back("Ucs");
    Base::putUcs(view, origin, xAxis, yAxis);
  }
  bool putUcsByName(KvRxObject* view, KvDbObjectId id) const override {
    calls.push_back("UcsByName");
    return Base::putUcsByName(view, id);
  }
  bool putOrthoUcs(KvRxObject* view, int32_t type, KvDbDatabase* database) const override {
    calls.push_back("OrthoUcs");
    return Base::putOrthoUcs(view, type, database);
  }
  mutable std::vector<std::string> calls;
};

class KvDbViewDataProtocolTest : public KvDbLayoutEntitiesTest {
 protected:
  // A viewport added to the block and closed, so that the layout lists it.
  KvDbObjectId addViewport(KvDbObjectId block, double cx, double cy, double w, double h) {
    const KvDbViewportPtr viewport = KvDbViewport::createInstance();
    KvDbViewportImpl* impl = viewport->viewportImpl();
    impl->centerPoint = KvGePoint3d(cx, cy, 0.0);
    impl->width = w;
    impl->height = h;
    const auto owner = KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForWriting).get());
    return owner->addEntity(viewport.get());
  }
  // The layout's overall viewport, then a floating one of 200 x 100.
  void addLayoutViewports() {
    overall = addViewport(paperBlock(), 5, 4, 10, 8);
    floating = addViewport(paperBlock(), 50, 40, 200, 100);
  }
  KvDbObjectId addBox(KvDbObjectId block, const KvGeExtents3d& box) {
    const auto owner = KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForWriting).get());
    return owner->addEntity(KvSmartPtr<BoxEntity>(new BoxEntity(box), kvAdopt).get());
  }
  KvDbObjectId addRecord(KvDbObjectId table, KvDbSymbolTableRecord* record, const KvChar* name) {
    record->putName(KvString(name));
    return KvDbSymbolTable::cast(table.openOrThrow(KvDb::openForWriting).get())->addRecord(record);
  }
  KvDbObjectId addViewRecord(const std::string& name = "V1") {
    const std::u16string text(name.begin(), name.end());
    return addRecord(database->viewTableId(), KvDbViewTableRecord::createInstance().get(),
                     text.c_str());
  }
  KvDbObjectId addViewportRecord(const KvChar* name = u"T1") {
    return addRecord(database->viewportTableId(), KvDbViewportTableRecord::createInstance().get(),
                     name);
  }
  static KvDbObjectPtr open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return id.openOrThrow(mode);
  }
  static KvDbAbstractViewportDataPtr dataOf(const KvRxObject* object) {
    return KvDbAbstractViewportData::cast(object);
  }
  static KvDbViewportImpl* vpImpl(const KvDbObjectPtr& object) {
    return KvDbViewport::cast(object.get())->viewportImpl();
  }

  KvDbObjectId overall;
  KvDbObjectId floating;
};

TEST_F(KvDbViewDataProtocolTest, EachViewKindAnswersBothProtocolsWithItsOwnImplementation) {
  addLayoutViewports();
  const KvDbObjectPtr viewport = open(floating);
  const KvDbObjectPtr view = open(addViewRecord());
  const KvDbObjectPtr vport = open(addViewportRecord());
  for (const KvDbObjectPtr& object : {viewport, view, vport}) {
    const KvSmartPtr<KvAbstractViewPE> pe = KvAbstractViewPE::query(object.get());
    const KvDbAbstractViewportDataPtr data = KvDbAbstractViewportData::query(object.get());
    ASSERT_TRUE(pe);
    EXPECT_EQ(static_cast<KvRxObject*>(pe.get()), static_cast<KvRxObject*>(data.get()));
    EXPECT_EQ(pe->referenceCount(), 1);
  }
  EXPECT_NE(dataOf(viewport.get()).get(), dataOf(view.get()).get());
  EXPECT_NE(dataOf(view.get()).get(), dataOf(vport.get()).get());
  EXPECT_EQ(dataOf(viewport.get())->dynamicClass(),
            KvDbAbstractViewportDataForDbViewport::staticClass());

  const KvDbObjectPtr entity = open(addEntity(modelBlock()));
  EXPECT_FALSE(KvDbAbstractViewportData::query(entity.get()));
  EXPECT_THROW(dataOf(viewport.get())->fetchSnapOn(view.get()), KvError_NotThatKindOfClass);
  EXPECT_THROW(dataOf(view.get())->fetchViewTwist(viewport.get()), KvError_NotThatKindOfClass);
}

// Every setting of the viewport protocol on each kind: what the setter stores is what the object's
// own accessor and the getter report, also when the object was opened for read only.
TEST_F(KvDbViewDataProtocolTest, ProtocolClassesRegisterOnce) {
  EXPECT_STREQ(KvAbstractViewPE::staticClass()->className().toAnsi(), "KvAbstractViewPE");
  EXPECT_EQ(KvDbAbstractViewportDataForDbViewport::staticClass()->parentClass(),
            KvDbAbstractViewportData::staticClass());
  for (void (*registerClass)() : {&KvAbstractViewPE::registerClass,
                                  &KvDbAbstractViewportData::registerClass,
                                  &KvDbAbstractViewportDataForDbViewport::registerClass}) {
    try {
      registerClass();
      ADD_FAILURE() << "registered twice";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eExtendedError);
    }
  }
}

TEST_F(KvDbViewDataProtocolTest, ProtocolClassesHaveTheirNamesAndParents) {
  const struct {
    KvRxClass* cls;
    const char* name;
    KvRxClass* parent;
  } cases[] = {
      {KvAbstractViewPE::staticClass(), "KvAbstractViewPE", KvRxObject::staticClass()},
      {KvDbAbstractViewportData::staticClass(), "KvDbAbstractViewportData",
       KvAbstractViewPE::staticClass()},
      {KvDbAbstractViewportDataForDbViewport::staticClass(),
       "KvDbAbstractViewportDataForDbViewport", KvDbAbstractViewportData::staticClass()},
      {KvDbAbstractViewportDataForAbstractViewTabRec::staticClass(),
       "KvDbAbstractViewportDataForAbstractViewTabRec", KvDbAbstractViewportData::staticClass()},
      {KvDbAbstractViewportDataForDbViewTabRec::staticClass(),
       "KvDbAbstractViewportDataForDbViewTabRec",
       KvDbAbstractViewportDataForAbstractViewTabRec::staticClass()},
      {KvDbAbstractViewportDataForDbVpTabRec::staticClass(), "KvDbAbstractViewportDataForDbVpTabRec",
       KvDbAbstractViewportDataForAbstractViewTabRec::staticClass()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.cls, nullptr);
    EXPECT_STREQ(c.cls->className().toAnsi(), c.name);
    EXPECT_EQ(c.cls->parentClass(), c.parent);
  }
  // Each record kind answers with its own implementation.
  const KvDbObjectPtr view = open(addViewRecord());
  const KvDbObjectPtr vport = open(addViewportRecord());
  EXPECT_EQ(dataOf(view.get())->dynamicClass(),
            KvDbAbstractViewportDataForDbViewTabRec::staticClass());
  EXPECT_EQ(dataOf(vport.get())->dynamicClass(),
            KvDbAbstractViewportDataForDbVpTabRec::staticClass());
}

TEST_F(KvDbViewDataProtocolTest, SettersChangeTheObjectsOwnFieldsAndRestoreReadAccess) {
  addLayoutViewports();
  using Data = KvDbAbstractViewportData;
  struct Case {
    const char* name;
    std::function<void(const Data*, KvRxObject*)> put;
    std::function<bool(const Data*, const KvRxObject*)> readBack;
    std::function<bool(const KvRxObject*)> ownField;  // the viewport's, then the VPORT record's
    std::function<bool(const KvRxObject*)> recordField;
  };
  const auto vp = [](const KvRxObject* o) { return KvDbViewport::cast(o); };
  const auto rec = [](const KvRxObject* o) { return KvDbViewportTableRecord::query(o); };
  const auto any = [](const KvRxObject* o) { return KvDbAbstractViewTableRecord::query(o); };
  const Case cases[] = {
      {"snap on", [](auto d, auto o) { d->putSnapOn(o, true); },
       [](auto d, auto o) { return d->fetchSnapOn(o); },
       [&](auto o) { return vp(o)->fetchSnapOn(); }, [&](auto o) { return rec(o)->fetchSnapOn(); }},
      {"grid off", [](auto d, auto o) { d->putGridOn(o, false); },
       [](auto d, auto o) { return !d->fetchGridOn(o); },
       [&](auto o) { return !vp(o)->fetchGridOn(); },
       [&](auto o) { return !rec(o)->fetchGridOn(); }},
      {"ucs follow", [](auto d, auto o) { d->putUcsFollow(o, true); },
       [](auto d, auto o) { return d->fetchUcsFollow(o); },
       [&](auto o) { return vp(o)->fetchUcsFollow(); },
       [&](auto o) { return rec(o)->fetchUcsFollow(); }},
      {"grid beyond limits", [](auto d, auto o) { d->putGridBoundToLimits(o, false); },
       [](auto d, auto o) { return !d->fetchGridBoundToLimits(o); },
       [&](auto o) { return (vp(o)->fetchStatusFlags() & KvDbViewport::kGridBeyondLimits) != 0; },
       [&](auto o) { return !rec(o)->fetchGridWithinLimits(); }},
      {"grid subdivides", [](auto d, auto o) { d->putGridSubdivisionRestricted(o, false); },
       [](auto d, auto o) { return !d->fetchGridSubdivisionRestricted(o); },
       [&](auto o) { return (vp(o)->fetchStatusFlags() & KvDbViewport::kGridSubdivision) != 0; },
       [&](auto o) { return !rec(o)->fetchGridSubdivisionLimited(); }},
      {"icon hidden", [](auto d, auto o) { d->putUcsIconVisible(o, false); },
       [](auto d, auto o) { return !d->fetchUcsIconVisible(o); },
       [&](auto o) { return !vp(o)->fetchUcsIconVisible(); },
       [&](auto o) { return !rec(o)->fetchIconOn(); }},
      {"circle sides", [](auto d, auto o) { d->putCircleSides(o, 250); },
       [](auto d, auto o) { return d->fetchCircleSides(o) == 250; },
       [&](auto o) { return vp(o)->fetchCircleZoomPercent() == 250; },
       [&](auto o) { return rec(o)->fetchCircleSides() == 250; }},
      {"grid major", [](auto d, auto o) { d->putGridMajor(o, 7); },
       [](auto d, auto o) { return d->fetchGridMajor(o) == 7; },
       [&](auto o) { return vp(o)->fetchGridMajor() == 7; },
       [&](auto o) { return rec(o)->fetchGridMajor() == 7; }},
      {"snap angle", [](auto d, auto o) { d->putSnapAngle(o, 0.125); },
       [](auto d, auto o) { return d->fetchSnapAngle(o) == 0.125; },
       [&](auto o) { return vp(o)->fetchSnapAngle() == 0.125; },
       [&](auto o) { return rec(o)->fetchSnapAngle() == 0.125; }},
      {"snap spacing", [](auto d, auto o) { d->putSnapIncrement(o, KvGeVector2d(2, 3)); },
       [](auto d, auto o) { return same(d->fetchSnapIncrement(o), KvGeVector2d(2, 3)); },
       [&](auto o) { return same(vp(o)->fetchSnapSpacing(), KvGeVector2d(2, 3)); },
       [&](auto o) { return rec(o)->fetchSnapIncrements() == KvGePoint2d(2, 3); }},
      {"grid spacing", [](auto d, auto o) { d->putGridIncrement(o, KvGeVector2d(4, 5)); },
       [](auto d, auto o) { return same(d->fetchGridIncrement(o), KvGeVector2d(4, 5)); },
       [&](auto o) { return same(vp(o)->fetchGridSpacing(), KvGeVector2d(4, 5)); },
       [&](auto o) { return rec(o)->fetchGridIncrements() == KvGePoint2d(4, 5); }},
      {"iso pair", [](auto d, auto o) { d->putSnapIsoPair(o, 2); },
       [](auto d, auto o) { return d->fetchSnapIsoPair(o) == 2; },
       [&](auto o) { return vp(o)->fetchSnapIsoPair() == 2; },
       [&](auto o) { return rec(o)->fetchSnapIsoPair() == 2; }},
      {"brightness", [](auto d, auto o) { d->putBrightness(o, 0.5); },
       [](auto d, auto o) { return d->fetchBrightness(o) == 0.5; },
       [&](auto o) { return vp(o)->fetchBrightness() == 0.5; },
       [&](auto o) { return any(o)->fetchBrightness() == 0.5; }},
      {"back clip", [](auto d, auto o) { d->putBackClipOn(o, true); },
       [](auto d, auto o) { return d->fetchBackClipOn(o); },
       [&](auto o) { return vp(o)->fetchBackClipOn(); },
       [&](auto o) { return any(o)->fetchBackClipping(); }},
      {"front clip not at eye", [](auto d, auto o) { d->putFrontClipAtEye(o, false); },
       [](auto d, auto o) { return !d->fetchFrontClipAtEye(o); },
       [&](auto o) { return (vp(o)->fetchStatusFlags() & KvDbViewport::kFrontClipNotAtEye) != 0; },
       [&](auto o) { return !any(o)->fetchFrontClipAtEye(); }},
      {"lens", [](auto d, auto o) { d->putLensLength(o, 35); },
       [](auto d, auto o) { return d->fetchLensLength(o) == 35; },
       [&](auto o) { return vp(o)->fetchLensLength() == 35; },
       [&](auto o) { return any(o)->fetchLensLength() == 35; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name(c.name);
    // What both record kinds keep; the rest only VPORT records do.
    const bool common = name == "lens" || name == "back clip" || name == "brightness" ||
                        name == "front clip not at eye";
    const KvDbObjectId vportId = addViewportRecord();
    KvArray<KvDbObjectId> ids{floating, vportId};
    if (common) ids.append(addViewRecord(name));
    for (const KvDbObjectId id : ids) {
      const bool isViewport = id == floating;
      if (isViewport || common) {
        // Viewport setters and the records' scoped ones upgrade a read-only object themselves.
        const KvDbObjectPtr object = open(id);
        c.put(dataOf(object.get()).get(), object.get());
        EXPECT_FALSE(object->isOpenForWrite());
      } else {
        // The VPORT-only setters of a record need it open for write.
        {
          const KvDbObjectPtr readOnly = open(id);
          EXPECT_THROW(c.put(dataOf(readOnly.get()).get(), readOnly.get()), KvError);
        }
        const KvDbObjectPtr writable = open(id, KvDb::openForWriting);
        c.put(dataOf(writable.get()).get(), writable.get());
      }
      const KvDbObjectPtr object = open(id);
      EXPECT_TRUE(c.readBack(dataOf(object.get()).get(), object.get()));
      EXPECT_TRUE(isViewport ? c.ownField(object.get()) : c.recordField(object.get()));
    }
  }
  // GRIDDISPLAY as the system variables compose it: bound, adaptive, subdividing, not following.
  const KvDbObjectPtr object = open(floating, KvDb::openForWriting);
  const auto data = dataOf(object.get());
  data->putGridBoundToLimits(object.get(), true);
  data->putGridAdaptive(object.get(), true);
  data->putGridSubdivisionRestricted(object.get(), false);
  data->putGridFollow(object.get(), false);
  const int gridDisplay = (data->fetchGridBoundToLimits(object.get()) ? 0 : 1) |
                          (data->fetchGridAdaptive(object.get()) ? 2 : 0) |
                          (data->fetchGridSubdivisionRestricted(object.get()) ? 0 : 4) |
                          (data->fetchGridFollow(object.get()) ? 8 : 0);
  EXPECT_EQ(gridDisplay, 6);
  EXPECT_TRUE(object->isOpenForWrite());
}

TEST_F(KvDbViewDataProtocolTest, ViewportDerivesTargetUpVectorAndFieldWidth) {
  addLayoutViewports();
  const KvDbObjectPtr object = open(floating, KvDb::openForWriting);
  const auto data = dataOf(object.get());
  KvDbViewportImpl* impl = vpImpl(object);
  impl->target = KvGePoint3d(1, 1, 1);
  impl->viewHeight = 50;
  expectPoint(data->fetchViewTarget(object.get()), KvGePoint3d(1, 1, 1));
  impl->viewCenter = KvGePoint2d(2, 3);
  expectPoint(data->fetchViewTarget(object.get()), KvGePoint3d(3, 4, 1));
  EXPECT_DOUBLE_EQ(data->fetchFieldWidth(object.get()), 100.0);
  impl->height = 0.0;
  EXPECT_EQ(data->fetchFieldWidth(object.get()), 0.0);
  impl->viewDirection = KvGeVector3d(0, 0, 0);
  expectVector(data->fetchViewDirection(object.get()), KvGeVector3d(0, 0, 1));
  expectVector(data->fetchViewUpVector(object.get()), KvGeVector3d(0, 1, 0));
}

TEST_F(KvDbViewDataProtocolTest, PutViewKeepsTheViewportsPaperShape) {
  addLayoutViewports();
  struct Case {
    double width, height, expectedViewHeight;
  } const cases[] = {{400, 100, 200}, {100, 100, 100}, {100, 0, 50}};
  const KvGePoint3d target(7, 8, 0);
  for (const Case& c : cases) {
    const KvDbObjectPtr object = open(floating);
    dataOf(object.get())->putView(object.get(), target, KvGeVector3d::kZAxis, KvGeVector3d::kYAxis,
                                  c.width, c.height, false, KvGeVector2d());
    EXPECT_DOUBLE_EQ(KvDbViewport::cast(object.get())->fetchViewHeight(), c.expectedViewHeight);
    EXPECT_EQ(vpImpl(object)->target, target);
    EXPECT_EQ(vpImpl(object)->width, 200.0);
    EXPECT_FALSE(object->isOpenForWrite());
  }
  // An offset stays the view centre; the stored target moves so that the centre is seen at T.
  const KvDbObjectPtr object = open(floating);
  const auto data = dataOf(object.get());
  data->putView(object.get(), target, KvGeVector3d::kZAxis, KvGeVector3d::kYAxis, 100, 50, false,
                KvGeVector2d(1, 0));
  EXPECT_EQ(vpImpl(object)->viewCenter, KvGePoint2d(1, 0));
  expectPoint(vpImpl(object)->target, KvGePoint3d(6, 8, 0));
  expectPoint(data->fetchViewTarget(object.get()), target);
  // A view height below 1e-50 is refused.
  EXPECT_THROW(data->putView(object.get(), target, KvGeVector3d::kZAxis, KvGeVector3d::kYAxis, 0,
                             0, false, KvGeVector2d()),
               KvError);
  EXPECT_FALSE(object->isOpenForWrite());
}

TEST_F(KvDbViewDataProtocolTest, PutViewGivesTheOverallViewportThePaperSizeAndAnOriginTarget) {
  addLayoutViewports();
  const KvDbObjectPtr object = open(overall);
  dataOf(object.get())->putView(object.get(), KvGePoint3d(30, 20, 5), KvGeVector3d::kZAxis,
                                KvGeVector3d::kYAxis, 420, 297, false, KvGeVector2d(3, 3));
  const KvDbViewportImpl* impl = vpImpl(object);
  EXPECT_EQ(impl->target, KvGePoint3d(0, 0, 0));
  EXPECT_EQ(impl->centerPoint, KvGePoint3d(0, 0, 0));
  EXPECT_EQ(impl->viewCenter, KvGePoint2d(30, 20));
  EXPECT_EQ(impl->viewHeight, 297.0);
  EXPECT_EQ(impl->width, 420.0);
  EXPECT_EQ(impl->height, 297.0);
}

TEST_F(KvDbViewDataProtocolTest, TwistIsReadBackAsTheUpVectorThatStoresIt) {
  addLayoutViewports();
  const KvGeVector3d direction = KvGeVector3d(1, -2, 3).unitCopy();
  const KvDbObjectId recordId = addViewportRecord();
  for (const KvDbObjectId id : {floating, recordId}) {
    const KvDbObjectPtr object = open(id, KvDb::openForWriting);
    const auto data = dataOf(object.get());
    data->putView(object.get(), KvGePoint3d(), direction, KvGeVector3d::kZAxis, 10, 10, false,
                  KvGeVector2d());
    const double twist = data->fetchViewTwist(object.get());
    const KvGeVector3d up = data->fetchViewUpVector(object.get());
    // The part of the given up vector perpendicular to the direction, made unit.
    expectVector(up, KvGeVector3d::kZAxis.perpendicularPart(direction).unitCopy());
    data->putView(object.get(), KvGePoint3d(), direction, up, 10, 10, false, KvGeVector2d());
    EXPECT_NEAR(data->fetchViewTwist(object.get()), twist, 1e-12);
  }
  const KvDbObjectPtr record = open(recordId, KvDb::openForWriting);
  KvDbViewportTableRecord::query(record.get())->putViewDirection(KvGeVector3d::kZAxis);
  KvDbViewportTableRecord::query(record.get())->putViewTwist(0.5);
  const auto data = dataOf(record.get());
  const KvGeVector3d up = data->fetchViewUpVector(record.get());
  expectVector(up, KvGeVector3d(std::sin(0.5), std::cos(0.5), 0));
  data->putView(record.get(), KvGePoint3d(), KvGeVector3d::kZAxis, up, 10, 10, false,
                KvGeVector2d());
  EXPECT_NEAR(KvDbViewportTableRecord::query(record.get())->fetchViewTwist(), 0.5, 1e-12);
}

TEST_F(KvDbViewDataProtocolTest, UcsAndSunSettersStoreOrRefuseWhatTheViewportTakes) {
  addLayoutViewports();
  const KvDbObjectPtr object = open(floating);
  const auto data = dataOf(object.get());
  data->putUcsSavedWithViewport(object.get(), true);
  ASSERT_TRUE(data->putOrthoUcs(object.get(), 3, database.get()));
  ASSERT_EQ(data->fetchOrthoUcsType(object.get(), database.get()), 3);
  KvGePoint3d origin;
  KvGeVector3d x, y;
  data->fetchUcs(object.get(), origin, x, y);
  // Axes that are not perpendicular change nothing.
  EXPECT_EQ(errorRaisedBy([&] {
              data->putUcs(object.get(), KvGePoint3d(7, 7, 7), KvGeVector3d(1, 0, 0),
                           KvGeVector3d(1, 1, 0));
            }),
            eInvalidAxis);
  EXPECT_FALSE(object->isOpenForWrite());
  KvGePoint3d o2;
  KvGeVector3d x2, y2;
  data->fetchUcs(object.get(), o2, x2, y2);
  EXPECT_EQ(o2, origin);
  EXPECT_EQ(data->fetchOrthoUcsType(object.get(), database.get()), 3);
  // Perpendicular axes are stored as unit axes, and the UCS is no longer orthographic or named.
  data->putUcs(object.get(), KvGePoint3d(1, 2, 3), KvGeVector3d(2, 0, 0), KvGeVector3d(0, 3, 0));
  data->fetchUcs(object.get(), o2, x2, y2);
  EXPECT_EQ(o2, KvGePoint3d(1, 2, 3));
  expectVector(x2, KvGeVector3d::kXAxis);
  expectVector(y2, KvGeVector3d::kYAxis);
  EXPECT_EQ(data->fetchOrthoUcsType(object.get(), database.get()), 0);
  EXPECT_EQ(vpImpl(object)->ucsBaseId, KvDbObjectId());
  EXPECT_EQ(data->fetchUcsName(object.get()), KvDbObjectId());

  // A new sun is handed to the drawing, owned by the viewport.
  const KvSmartPtr<KvDbSun> sun = KvDbSun::createInstance();
  const KvDbObjectId sunId = data->putSun(object.get(), sun.get());
  ASSERT_FALSE(sunId.isNull());
  EXPECT_EQ(data->fetchSun(object.get()), sunId);
  EXPECT_EQ(open(sunId)->ownerObjectId(), floating);
  EXPECT_FALSE(object->isOpenForWrite());
  // One already in the drawing gives no sun.
  EXPECT_EQ(data->putSun(object.get(), open(sunId).get()), KvDbObjectId());
  EXPECT_EQ(data->fetchSun(object.get()), KvDbObjectId());
  // A viewport of no drawing cannot take one.
  const KvDbViewportPtr loose = KvDbViewport::createInstance();
  EXPECT_EQ(errorRaisedBy([&] { data->putSun(loose.get(), KvDbSun::createInstance().get()); }),
            eNoDatabase);
}

TEST_F(KvDbViewDataProtocolTest, ViewportSettersFilterWhatTheViewportRefuses) {
  addLayoutViewports();
  const KvDbObjectId walls = addRecord(database->layerTableId(),
                                       KvDbLayerTableRecord::createInstance().get(), u"Walls");
  const KvDbObjectPtr object = open(floating);
  const auto data = dataOf(object.get());
  const KvGeVector2d snap = data->fetchSnapIncrement(object.get());
  data->putSnapIncrement(object.get(), KvGeVector2d(0.5, 1e-14));
  EXPECT_TRUE(same(data->fetchSnapIncrement(object.get()), snap));
  data->putRenderMode(object.get(), 7);
  EXPECT_EQ(data->fetchRenderMode(object.get()), 0);
  data->putRenderMode(object.get(), 262);
  EXPECT_EQ(data->fetchRenderMode(object.get()), 6);
  data->putFrozenLayers(object.get(), KvArray<KvDbObjectId>{walls, walls});
  KvArray<KvDbObjectId> frozen{KvDbObjectId(), KvDbObjectId(), KvDbObjectId()};
  data->fetchFrozenLayers(object.get(), frozen);
  EXPECT_EQ(frozen, (KvArray<KvDbObjectId>{walls}));
  open(walls, KvDb::openForWriting)->setErased(true);
  data->fetchFrozenLayers(object.get(), frozen);
  EXPECT_TRUE(frozen.isEmpty());
}

TEST_F(KvDbViewDataProtocolTest, UcsFallsBackToTheDatabaseWhileTheViewDoesNotKeepIt) {
  addLayoutViewports();
  // Added first: closing the changed VPORT table gives the drawing the active record's UCS.
  const KvDbObjectId recordId = addViewportRecord();
  database->assignUCS(KvGePoint3d(1, 2, 3), KvGeVector3d::kYAxis, KvGeVector3d(-1, 0, 0),
                      KvDbObjectId(), 0);
  database->assignPUCS(KvGePoint3d(4, 5, 6), KvGeVector3d::kXAxis, KvGeVector3d::kZAxis,
                       KvDbObjectId(), 0);
  database->assignELEVATION(2.5);
  database->assignPELEVATION(7.5);
  struct Case {
    KvDbObjectId id;
    KvGePoint3d origin;
    KvGeVector3d xAxis;
    double elevation;
  };
  const Case cases[] = {{overall, KvGePoint3d(4, 5, 6), KvGeVector3d::kXAxis, 7.5},
                        {floating, KvGePoint3d(1, 2, 3), KvGeVector3d::kYAxis, 2.5},
                        {recordId, KvGePoint3d(1, 2, 3), KvGeVector3d::kYAxis, 2.5}};
  for (const Case& c : cases) {
    // The VPORT record's UCS-saved setter needs write access.
    const KvDbObjectPtr object = open(c.id, KvDb::openForWriting);
    const auto data = dataOf(object.get());
    data->putUcs(object.get(), KvGePoint3d(9, 9, 9), KvGeVector3d::kXAxis, KvGeVector3d::kYAxis);
    data->putElevation(object.get(), 1.0);
    KvGePoint3d origin;
    KvGeVector3d x, y;
    data->putUcsSavedWithViewport(object.get(), true);
    data->fetchUcs(object.get(), origin, x, y);
    EXPECT_EQ(origin, KvGePoint3d(9, 9, 9));
    EXPECT_EQ(data->fetchElevation(object.get()), 1.0);
    EXPECT_EQ(data->fetchOrthoUcsType(object.get(), nullptr), 0);
    data->putUcsSavedWithViewport(object.get(), false);
    data->fetchUcs(object.get(), origin, x, y);
    EXPECT_EQ(origin, c.origin);
    expectVector(x, c.xAxis);
    EXPECT_EQ(data->fetchElevation(object.get()), c.elevation);
  }
}

TEST_F(KvDbViewDataProtocolTest, OrthographicUcsHoldsOnlyWhileItIsKeptOverTheDatabasesBase) {
  addLayoutViewports();
  const KvDbObjectPtr object = open(floating);
  const auto data = dataOf(object.get());
  EXPECT_TRUE(data->putOrthoUcs(object.get(), 3, nullptr));
  EXPECT_EQ(data->fetchOrthoUcsType(object.get(), nullptr), 3);
  KvGePoint3d origin;
  KvGeVector3d x, y;
  data->fetchUcs(object.get(), origin, x, y);
  expectVector(y, KvGeVector3d::kZAxis);
  data->putUcsSavedWithViewport(object.get(), false);
  EXPECT_EQ(data->fetchOrthoUcsType(object.get(), nullptr), 0);
  data->putUcsSavedWithViewport(object.get(), true);
  // Another base UCS than the database's.
  vpImpl(object)->ucsBaseId = overall;
  EXPECT_EQ(data->fetchOrthoUcsType(object.get(), nullptr), 0);
}

TEST_F(KvDbViewDataProtocolTest, PlotSettingsObjectIsTheLayoutOnlyForTheFirstViewport) {
  addLayoutViewports();
  const KvDbObjectPtr first = open(overall);
  const KvRxObjectPtr layout = dataOf(first.get())->fetchPlotSettingsObject(first.get(), false);
  EXPECT_TRUE(KvDbLayout::query(layout.get()));
  const KvDbObjectPtr other = open(floating);
  EXPECT_EQ(dataOf(other.get())->fetchPlotSettingsObject(other.get(), true).get(),
            static_cast<KvRxObject*>(other.get()));
  const KvDbObjectPtr vport = open(addViewportRecord());
  const KvRxObjectPtr model = dataOf(vport.get())->fetchPlotSettingsObject(vport.get(), false);
  EXPECT_EQ(KvDbObject::cast(model.get())->id(), layoutNamed(u"Model"));
  EXPECT_FALSE(dataOf(open(addViewRecord()).get())->fetchPlotSettingsObject(nullptr, false));
}

TEST_F(KvDbViewDataProtocolTest, SunMustBeOfTheRegisteredSunClass) {
  addLayoutViewports();
  const KvDbObjectPtr object = open(floating);
  const auto data = dataOf(object.get());
  const KvDbObjectPtr stranger = KvDbTestEntity::create();
  // The objects module registers the sun class; without it no sun can be checked.
  KvDbSun::unregisterClass();
  try {
    data->putSun(object.get(), stranger.get());
    ADD_FAILURE() << "no sun class is registered";
  } catch (const KvError& e) {
    EXPECT_STREQ(e.description().toAnsi(), "AcDbSun class not registered");
  }
  KvDbSun::registerClass();
  EXPECT_EQ(data->putSun(object.get(), stranger.get()), KvDbObjectId());
  EXPECT_EQ(data->fetchSun(object.get()), KvDbObjectId());
  EXPECT_FALSE(object->isOpenForWrite());
  const KvDbObjectId sun = data->putSun(object.get(), KvDbSun::createInstance().get());
  EXPECT_FALSE(sun.isNull());
  EXPECT_EQ(data->fetchSun(object.get()), sun);
}

// The protocol reaches the parameters each kind keeps with itself, also from read access.
TEST_F(KvDbViewDataProtocolTest, ToneOperatorParametersGoThroughTheObjectsOwnStore) {
  addLayoutViewports();
  for (const KvDbObjectId id : {floating, addViewRecord(), addViewportRecord()}) {
    const KvDbObjectPtr object = open(id);
    const auto data = dataOf(object.get());
    KvGiToneOperatorParametersStatic tone;
    data->fetchToneOperatorParameters(object.get(), tone);
    EXPECT_EQ(tone, KvGiToneOperatorParametersStatic());
    ASSERT_TRUE(tone.setBrightness(120.0));
    tone.setOption2(true);
    data->putToneOperatorParameters(object.get(), tone);
    EXPECT_FALSE(object->isOpenForWrite());
    KvGiToneOperatorParametersStatic own;
    if (const auto viewport = KvSmartPtr<KvDbViewport>::queryFrom(object.get()))
      viewport->fetchToneOperatorParameters(own);
    else
      KvSmartPtr<KvDbAbstractViewTableRecord>::queryFrom(object.get())
          ->fetchToneOperatorParameters(own);
    EXPECT_EQ(own, tone);
    KvGiToneOperatorParametersStatic back;
    data->fetchToneOperatorParameters(object.get(), back);
    EXPECT_EQ(back, tone);
  }
}

TEST_F(KvDbViewDataProtocolTest, ViewCubeDisplayLivesInItsOwnExtendedData) {
  addLayoutViewports();
  const KvDbObjectId recordId = addViewportRecord();
  for (const KvDbObjectId id : {floating, recordId}) {
    const KvDbObjectPtr object = open(id, KvDb::openForWriting);
    const auto data = dataOf(object.get());
    EXPECT_EQ(data->fetchViewCubeDisplay(object.get()), 3);
    EXPECT_EQ(data->putViewCubeDisplay(object.get(), 4), eOutOfRange);
    EXPECT_EQ(data->putViewCubeDisplay(object.get(), -1), eOutOfRange);
    EXPECT_FALSE(object->xDataFor(KvString(u"ACAD_NAV_VCDISPLAY")));
    EXPECT_EQ(data->putViewCubeDisplay(object.get(), 0), eOk);
    EXPECT_EQ(data->fetchViewCubeDisplay(object.get()), 0);
    const KvResBufPtr chain = object->xDataFor(KvString(u"ACAD_NAV_VCDISPLAY"));
    ASSERT_TRUE(chain);
    ASSERT_TRUE(chain->nextInChain());
    EXPECT_EQ(chain->nextInChain()->groupCode(), 1070);
    EXPECT_FALSE(chain->nextInChain()->nextInChain());
    // A damaged value is replaced, not added to.
    chain->linkNext(KvResBuf::createWithString(1000, u"junk").get());
    object->setXData(chain.get());
    EXPECT_EQ(data->putViewCubeDisplay(object.get(), 2), eOk);
    const KvResBufPtr mended = object->xDataFor(KvString(u"ACAD_NAV_VCDISPLAY"));
    EXPECT_EQ(mended->nextInChain()->int16Value(), 2);
    EXPECT_FALSE(mended->nextInChain()->nextInChain());
  }
  const auto regApps = KvDbSymbolTable::cast(open(database->regAppTableId()).get());
  EXPECT_FALSE(regApps->fetchRecordId(KvString(u"ACAD_NAV_VCDISPLAY")).isNull());
}

TEST_F(KvDbViewDataProtocolTest, AClosedObjectIsRefusedAndTheViewCubeSetterNeedsWriteAccess) {
  addLayoutViewports();
  for (const KvDbObjectId id : {floating, addViewportRecord(), addViewRecord("cube")}) {
    SCOPED_TRACE(id.handle().value());
    // Closed: reading and the setters that reopen for write alike are refused.
    const auto whileClosed = [&](const std::function<void(const KvDbAbstractViewportData*,
                                                           KvRxObject*)>& call) {
      return errorRaisedBy([&] {
        const KvDbObjectPtr object = open(id);
        KvDbObjectImpl::of(object.get())->applyOpenMode(KvDb::kNotOpen);
        struct Reopen {
          KvDbObjectImpl* impl;
          ~Reopen() { impl->applyOpenMode(KvDb::openForReading); }
        } reopen{KvDbObjectImpl::of(object.get())};
        call(dataOf(object.get()).get(), object.get());
      });
    };
    EXPECT_EQ(whileClosed([](auto d, auto o) { d->fetchLensLength(o); }), eNotOpenForRead);
    EXPECT_EQ(whileClosed([](auto d, auto o) { d->putLensLength(o, 35); }), eNotOpenForRead);
    // The view cube setting is written without reopening: read access is not enough.
    const KvDbObjectPtr readOnly = open(id);
    EXPECT_EQ(errorRaisedBy([&] { dataOf(readOnly.get())->putViewCubeDisplay(readOnly.get(), 1); }),
              eNotOpenForWrite);
    EXPECT_EQ(dataOf(readOnly.get())->fetchViewCubeDisplay(readOnly.get()), 3);
  }
  // A refused setting leaves no application behind in the drawing either.
  const auto regApps = KvDbSymbolTable::cast(open(database->regAppTableId()).get());
  EXPECT_TRUE(regApps->fetchRecordId(KvString(u"ACAD_NAV_VCDISPLAY")).isNull());
}

// Counts the changes of objects that the database reports.
class ChangeCounter : public KvStaticRxObject<KvDbDatabaseReactor> {
 public:
  void objectChanged(const KvDbDatabase*, const KvDbObject*) override { ++changes; }
  int changes = 0;
};

class StandInView : public KvGsViewVisibility {
 public:
  bool isViewVisible() const override { return true; }
  void showView() override {}
  void hideView() override {}
};

TEST_F(KvDbViewDataProtocolTest, ViewportAnswersItsFixedQueriesAndLinksAGsViewWithoutAChange) {
  addLayoutViewports();
  const KvDbObjectPtr object = open(floating);
  const auto data = dataOf(object.get());
  // No screen corners of its own: the whole screen, and corners given change nothing.
  data->putViewportCorners(object.get(), KvGePoint2d(0.25, 0.25), KvGePoint2d(0.5, 0.5));
  EXPECT_EQ(data->fetchLowerLeftCorner(object.get()), KvGePoint2d(0, 0));
  EXPECT_EQ(data->fetchUpperRightCorner(object.get()), KvGePoint2d(1, 1));
  EXPECT_FALSE(data->hasViewportCorners(object.get()));
  EXPECT_TRUE(data->hasViewOffset(object.get()));
  EXPECT_TRUE(data->hasUcs(object.get()));
  EXPECT_FALSE(data->rendersForPlot(object.get()));
  vpImpl(object)->viewCenter = KvGePoint2d(2, -3);
  EXPECT_TRUE(same(data->fetchViewOffset(object.get()), KvGeVector2d(2, -3)));

  // The link to a graphics view is transient: read access does, and nothing is changed.
  ChangeCounter counter;
  database->addReactor(&counter);
  struct Listening {
    KvDbDatabase* database;
    ChangeCounter* counter;
    ~Listening() { database->removeReactor(counter); }
  } listening{database.get(), &counter};
  StandInView view;
  {
    const KvDbObjectPtr readOnly = open(floating);
    EXPECT_EQ(errorRaisedBy([&] { data->putGsView(readOnly.get(), &view); }), eOk);
    EXPECT_FALSE(readOnly->isOpenForWrite());
    EXPECT_EQ(data->fetchGsView(readOnly.get()), &view);
  }
  EXPECT_EQ(counter.changes, 0);
  data->putGsView(object.get(), nullptr);

  // A sun of another drawing is refused.
  const KvSmartPtr<KvDbDatabase> other =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  other->databaseImpl()->hostServices_ = &host;
  other->createDefaultObjects(0);
  const KvSmartPtr<KvDbSun> foreign = KvDbSun::createInstance();
  other->addObject(foreign.get(), other->namedObjectsDictionaryId());
  EXPECT_EQ(errorRaisedBy([&] { data->putSun(object.get(), foreign.get()); }), eWrongDatabase);
  EXPECT_FALSE(object->isOpenForWrite());
}

TEST_F(KvDbViewDataProtocolTest, FitToExtentsFramesTheModelWithTheMargin) {
  addLayoutViewports();
  addBox(modelBlock(), KvGeExtents3d(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 4, 0)));
  {
    const KvDbObjectPtr object = open(floating, KvDb::openForWriting);
    kvdbFitViewToExtents(object.get());
    // The field 10.2 x 4.08 is wider than the viewport's 2 : 1, so the width decides.
    expectPoint(dataOf(object.get())->fetchViewTarget(object.get()), KvGePoint3d(5, 2, 0));
    EXPECT_NEAR(vpImpl(object)->viewHeight, 5.1, 1e-9);
    vpImpl(object)->viewHeight = 1000;
    vpImpl(object)->viewCenter = KvGePoint2d(-40, 7);
  }
  const KvDbObjectPtr object = open(floating, KvDb::openForWriting);
  KvDbViewport::cast(object.get())->putStandardScale(KvDbViewport::kScaleToFit);
  expectPoint(dataOf(object.get())->fetchViewTarget(object.get()), KvGePoint3d(5, 2, 0));
  EXPECT_NEAR(vpImpl(object)->viewHeight, 5.1, 1e-9);
  EXPECT_EQ(vpImpl(object)->target, KvGePoint3d(0, 0, 0)) << "the stored target stays";

  // A VPORT record takes the fitted field as it is.
  const KvDbObjectPtr record = open(addViewportRecord(), KvDb::openForWriting);
  const auto r = KvDbViewportTableRecord::query(record.get());
  r->putViewWidth(8);
  r->putViewHeight(4);
  kvdbFitViewToExtents(record.get());
  EXPECT_NEAR(r->fetchViewHeight(), 4.08, 1e-9);
  EXPECT_NEAR(r->fetchViewWidth(), 10.2, 1e-9);
  expectPoint(dataOf(record.get())->fetchViewTarget(record.get()), KvGePoint3d(5, 2, 0));
}

TEST_F(KvDbViewDataProtocolTest, AuditFramesAViewportRecordWhoseCentreIsLost) {
  addBox(modelBlock(), KvGeExtents3d(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 4, 0)));
  const struct {
    const char* label;
    KvGePoint2d centre;
    std::string finding;  // empty: none
  } kCases[] = {
      {"far right", KvGePoint2d(2e100, 1), "Viewport center (2e+100. 1)|Invalid|Set to (0, 0)"},
      {"far down", KvGePoint2d(3, -5e100), "Viewport center (3. -5e+100)|Invalid|Set to (0, 0)"},
      {"at the bound", KvGePoint2d(1e100, -1e100), ""},
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    const std::string name = "Lost" + std::to_string(++n);
    const KvDbObjectId id = addViewportRecord(KvString(name.c_str(), kvCodePageUtf8).c_str());
    {
      const KvDbObjectPtr object = open(id, KvDb::openForWriting);
      const auto r = KvDbViewportTableRecord::query(object.get());
      r->putViewWidth(8);
      r->putViewHeight(4);
      r->putCenterPoint(c.centre);
    }
    const int32_t errors = c.finding.empty() ? 0 : 1;
    auto findings = [](const KvDbRecordingAudit& audit) {
      std::vector<std::string> out;
      for (const std::string& line : audit.errors)
        if (line.find("Viewport center") != std::string::npos)
          out.push_back(line.substr(line.find('|') + 1));
      return out;
    };
    const std::vector<std::string> expected =
        errors ? std::vector<std::string>{c.finding} : std::vector<std::string>{};
    {
      KvDbRecordingAudit looking;
      open(id, KvDb::openForWriting)->auditObject(looking);
      EXPECT_EQ(findings(looking), expected);
      EXPECT_EQ(looking.numErrors(), errors);
      EXPECT_FALSE(looking.isRepaired());
      const auto r = KvDbViewportTableRecord::query(open(id).get());
      EXPECT_EQ(r->fetchCenterPoint(), c.centre) << "changed without fixing";
      EXPECT_EQ(r->fetchViewHeight(), 4);
    }
    KvDbRecordingAudit fixing;
    fixing.setFixErrors(true);
    const KvDbObjectPtr object = open(id, KvDb::openForWriting);
    object->auditObject(fixing);
    EXPECT_EQ(findings(fixing), expected);
    EXPECT_EQ(fixing.numFixes(), errors);
    EXPECT_EQ(fixing.isRepaired(), errors == 1);
    const auto r = KvDbViewportTableRecord::query(object.get());
    if (errors) {
      // Framed on the model with the margin: the field 10.2 x 4.08 around (5, 2).
      EXPECT_NEAR(r->fetchViewHeight(), 4.08, 1e-9);
      EXPECT_NEAR(r->fetchViewWidth(), 10.2, 1e-9);
      expectPoint(dataOf(object.get())->fetchViewTarget(object.get()), KvGePoint3d(5, 2, 0));
    } else {
      EXPECT_EQ(r->fetchCenterPoint(), c.centre);
      EXPECT_EQ(r->fetchViewHeight(), 4);
    }
  }
}

TEST_F(KvDbViewDataProtocolTest, PerspectiveViewWithoutAFieldIsNotFitted) {
  const KvDbObjectPtr object = open(addViewportRecord(), KvDb::openForWriting);
  const auto r = KvDbViewportTableRecord::query(object.get());
  r->putPerspective(true);
  r->putViewWidth(0);
  r->putViewHeight(0);
  const KvGeExtents3d box(KvGePoint3d(0, 0, -1), KvGePoint3d(10, 4, 1));
  EXPECT_FALSE(dataOf(object.get())->fitToExtents(object.get(), &box, 1.0));
  EXPECT_EQ(r->fetchViewWidth(), 0.0);
  EXPECT_EQ(r->fetchViewHeight(), 0.0);
  // With a field the eye backs off until the whole box is inside the cone.
  r->putViewWidth(4);
  r->putViewHeight(3);
  ASSERT_TRUE(dataOf(object.get())->fitToExtents(object.get(), &box, 1.0));
  EXPECT_TRUE(std::isfinite(r->fetchViewHeight()));
  EXPECT_GT(r->fetchViewHeight(), 0.0);
}

TEST_F(KvDbViewDataProtocolTest, ExtentsFallBackToTheLimitsAndAddTheLayoutsViewportFrames) {
  addLayoutViewports();
  const KvDbObjectPtr object = open(floating);
  KvGeExtents3d extents;
  // Nothing to measure: the model layout's stored extents stand in, seen from the view.
  implOf(layoutNamed(u"Model"))->extMin = KvGePoint3d(1, 2, 0);
  implOf(layoutNamed(u"Model"))->extMax = KvGePoint3d(11, 6, 0);
  vpImpl(object)->viewCenter = KvGePoint2d(1, 1);
  EXPECT_TRUE(dataOf(object.get())->fetchViewExtents(object.get(), extents));
  expectPoint(extents.minPoint, KvGePoint3d(0, 1, 0));
  expectPoint(extents.maxPoint, KvGePoint3d(10, 5, 0));

  // The overall viewport adds the floating viewport's frame, in its eye coordinates.
  const KvDbObjectPtr first = open(overall);
  KvGeExtents3d frames;
  const KvGeMatrix3d identity;
  EXPECT_TRUE(
      dataOf(first.get())->extendViewExtents(first.get(), frames, true, false, &identity));
  expectPoint(frames.minPoint, KvGePoint3d(-50, -10, 0));
  expectPoint(frames.maxPoint, KvGePoint3d(150, 90, 0));
  // A switched-off, invisible viewport adds nothing; an ordinary one adds nothing of its own.
  {
    const KvDbObjectPtr other = open(floating, KvDb::openForWriting);
    KvDbViewport::cast(other.get())->setOff();
    KvDbViewport::cast(other.get())->putVisibility(1);
  }
  KvGeExtents3d none;
  EXPECT_FALSE(dataOf(first.get())->extendViewExtents(first.get(), none, true, false, &identity));
  EXPECT_FALSE(none.isValidExtents());
  EXPECT_FALSE(dataOf(object.get())->extendViewExtents(object.get(), none, true, false, nullptr));

  // A VPORT record without entities measures the limits, and says so only when they are not empty.
  const KvDbObjectId recordId = addViewportRecord();
  {
    const KvDbObjectPtr writable = open(recordId, KvDb::openForWriting);
    KvDbViewportTableRecord::query(writable.get())->putCenterPoint(KvGePoint2d(0, 0));
    KvDbViewportTableRecord::query(writable.get())->putTarget(KvGePoint3d(0, 0, 0));
  }
  const KvDbObjectPtr record = open(recordId);
  database->assignLIMMIN(KvGePoint2d(0, 0));
  database->assignLIMMAX(KvGePoint2d(12, 9));
  EXPECT_TRUE(dataOf(record.get())->fetchViewExtents(record.get(), extents));
  expectPoint(extents.minPoint, KvGePoint3d(0, 0, 0));
  expectPoint(extents.maxPoint, KvGePoint3d(12, 9, 0));
  database->assignLIMMAX(KvGePoint2d(0, 0));
  EXPECT_FALSE(dataOf(record.get())->fetchViewExtents(record.get(), extents));
}

TEST_F(KvDbViewDataProtocolTest, TheSheetsExtentsAreTheFramesOfTheViewportsItShows) {
  // The overall viewport alone: no other viewport gives a frame.
  overall = addViewport(paperBlock(), 5, 4, 10, 8);
  const KvDbObjectPtr first = open(overall);
  const KvGeMatrix3d identity;
  KvGeExtents3d none;
  EXPECT_FALSE(dataOf(first.get())->extendViewExtents(first.get(), none, true, false, &identity));
  EXPECT_FALSE(none.isValidExtents());

  // A switched-off viewport that is still visible gives its frame.
  floating = addViewport(paperBlock(), 50, 40, 200, 100);
  {
    const KvDbObjectPtr other = open(floating, KvDb::openForWriting);
    KvDbViewport::cast(other.get())->setOff();
  }
  KvGeExtents3d frames;
  EXPECT_TRUE(
      dataOf(first.get())->extendViewExtents(first.get(), frames, true, false, &identity));
  expectPoint(frames.minPoint, KvGePoint3d(-50, -10, 0));
  expectPoint(frames.maxPoint, KvGePoint3d(150, 90, 0));

  // The whole extents of an empty sheet are those frames, seen from the sheet's own view.
  const KvGeMatrix3d toEye = dataOf(first.get())->fetchWorldToEye(first.get());
  KvGeExtents3d seen;
  EXPECT_TRUE(dataOf(first.get())->extendViewExtents(first.get(), seen, true, false, &toEye));
  KvGeExtents3d whole;
  EXPECT_TRUE(dataOf(first.get())->extendViewExtents(first.get(), whole, false, false, nullptr));
  expectPoint(whole.minPoint, seen.minPoint);
  expectPoint(whole.maxPoint, seen.maxPoint);

  // An ordinary viewport over an empty model space has the model layout's extents as a whole.
  implOf(layoutNamed(u"Model"))->extMin = KvGePoint3d(1, 2, 0);
  implOf(layoutNamed(u"Model"))->extMax = KvGePoint3d(11, 6, 0);
  const KvDbObjectPtr object = open(floating);
  KvGeExtents3d fetched, extended;
  EXPECT_TRUE(dataOf(object.get())->fetchViewExtents(object.get(), fetched));
  EXPECT_TRUE(dataOf(object.get())->extendViewExtents(object.get(), extended, false, false,
                                                       nullptr));
  ASSERT_TRUE(fetched.isValidExtents());
  expectPoint(extended.minPoint, fetched.minPoint);
  expectPoint(extended.maxPoint, fetched.maxPoint);
}

TEST_F(KvDbViewDataProtocolTest, OverallViewStateNamesWhatIsNoPlanView) {
  addLayoutViewports();
  const KvDbObjectPtr first = open(overall, KvDb::openForWriting);
  const auto vp = KvDbViewport::cast(first.get());
  vp->putViewHeight(8);
  EXPECT_EQ(vp->overallViewStateFlags(), 0u);
  vp->putViewDirection(KvGeVector3d(1, 1, 1));
  EXPECT_EQ(vp->overallViewStateFlags(), uint32_t(KvDbViewport::kNotPlanView));
  vp->putViewDirection(KvGeVector3d(0, 0, 5));
  vp->putTwistAngle(0.1);
  vp->putRenderMode(3);
  vp->enablePerspective();
  EXPECT_EQ(vp->overallViewStateFlags(), 7u);
  const KvDbObjectPtr other = open(floating, KvDb::openForWriting);
  KvDbViewport::cast(other.get())->putRenderMode(3);
  EXPECT_EQ(KvDbViewport::cast(other.get())->overallViewStateFlags(), 0u);

  // The plan view goes to the graphics view; the viewport itself keeps its state.
  const KvDbObjectPtr target = open(addViewportRecord(), KvDb::openForWriting);
  const auto record = KvDbViewportTableRecord::query(target.get());
  record->putRenderMode(4);
  record->putViewDirection(KvGeVector3d(1, 0, 0));
  KvDbViewport::applyPlanViewToGsView(target.get(), KvDbViewport::cast(other.get()).get());
  EXPECT_EQ(record->fetchRenderMode(), 4) << "a floating viewport leaves the view alone";
  expectVector(record->fetchViewDirection(), KvGeVector3d(1, 0, 0));
  KvDbViewport::applyPlanViewToGsView(target.get(), vp.get());
  EXPECT_EQ(record->fetchRenderMode(), 0);
  expectVector(record->fetchViewDirection(), KvGeVector3d::kZAxis);
  EXPECT_FALSE(record->fetchPerspective());
  EXPECT_EQ(vp->overallViewStateFlags(), 7u);

  vp->resetOverallViewState(KvDbViewport::kNotWireframe);
  EXPECT_EQ(vp->overallViewStateFlags(), 5u);
  vp->resetOverallViewState(KvDbViewport::kNotPlanView | KvDbViewport::kPerspective);
  EXPECT_EQ(vp->overallViewStateFlags(), 0u);
  EXPECT_EQ(vp->fetchTwistAngle(), 0.0);
}

TEST_F(KvDbViewDataProtocolTest, ViewRecordAnswersViewportOnlySettingsWithConstants) {
  const KvDbObjectPtr object = open(addViewRecord(), KvDb::openForWriting);
  const auto data = dataOf(object.get());
  data->putGridOn(object.get(), true);
  data->putSnapIncrement(object.get(), KvGeVector2d(7, 7));
  data->putCircleSides(object.get(), 500);
  data->putViewportCorners(object.get(), KvGePoint2d(0.2, 0.2), KvGePoint2d(0.5, 0.5));
  EXPECT_FALSE(data->fetchGridOn(object.get()));
  EXPECT_TRUE(same(data->fetchGridIncrement(object.get()), KvGeVector2d(0, 0)));
  EXPECT_TRUE(same(data->fetchSnapIncrement(object.get()), KvGeVector2d(1, 1)));
  EXPECT_EQ(data->fetchSnapAngle(object.get()), 0.0);
  EXPECT_EQ(data->fetchCircleSides(object.get()), 100);
  EXPECT_EQ(data->fetchGridMajor(object.get()), 5);
  EXPECT_TRUE(data->fetchUcsIconVisible(object.get()));
  EXPECT_TRUE(data->fetchUcsIconAtOrigin(object.get()));
  EXPECT_EQ(data->fetchLowerLeftCorner(object.get()), KvGePoint2d(0, 0));
  EXPECT_EQ(data->fetchUpperRightCorner(object.get()), KvGePoint2d(1, 1));
  EXPECT_FALSE(data->hasViewportCorners(object.get()));
  KvGeExtents3d extents;
  EXPECT_FALSE(data->fetchViewExtents(object.get(), extents));

  EXPECT_FALSE(data->hasUcs(object.get()));
  KvGePoint3d origin;
  KvGeVector3d x, y;
  EXPECT_EQ(errorRaisedBy([&] { data->fetchUcs(object.get(), origin, x, y); }), eBadUCS);
  data->putUcs(object.get(), KvGePoint3d(1, 1, 1), KvGeVector3d::kXAxis, KvGeVector3d::kYAxis);
  EXPECT_TRUE(data->hasUcs(object.get()));
  data->putUcsSavedWithViewport(object.get(), true);
  EXPECT_TRUE(data->fetchUcsSavedWithViewport(object.get()));
  data->putUcsSavedWithViewport(object.get(), false);
  EXPECT_FALSE(data->hasUcs(object.get()));
}

TEST_F(KvDbViewDataProtocolTest, ViewRecordIgnoresEveryViewportOnlySettingAndAnswersItsConstants) {
  const KvDbObjectPtr object = open(addViewRecord(), KvDb::openForWriting);
  const auto data = dataOf(object.get());
  // Every viewport-only setter, each with a value other than the constant answered.
  data->putSnapOn(object.get(), true);
  data->putSnapIsometric(object.get(), true);
  data->putSnapAngle(object.get(), 0.5);
  data->putSnapBase(object.get(), KvGePoint2d(3, 4));
  data->putSnapIsoPair(object.get(), 2);
  data->putUcsFollow(object.get(), true);
  data->putGridMajor(object.get(), 9);
  data->putGridIncrement(object.get(), KvGeVector2d(5, 5));
  data->putGridBoundToLimits(object.get(), false);
  data->putGridAdaptive(object.get(), false);
  data->putGridSubdivisionRestricted(object.get(), false);
  data->putGridFollow(object.get(), true);
  data->putUcsIconVisible(object.get(), false);
  data->putUcsIconAtOrigin(object.get(), false);
  StandInView view;
  data->putGsView(object.get(), &view);
  EXPECT_FALSE(data->fetchSnapOn(object.get()));
  EXPECT_FALSE(data->fetchSnapIsometric(object.get()));
  EXPECT_EQ(data->fetchSnapAngle(object.get()), 0.0);
  EXPECT_EQ(data->fetchSnapBase(object.get()), KvGePoint2d(0, 0));
  EXPECT_EQ(data->fetchSnapIsoPair(object.get()), 0);
  EXPECT_FALSE(data->fetchUcsFollow(object.get()));
  EXPECT_EQ(data->fetchGridMajor(object.get()), 5);
  EXPECT_TRUE(same(data->fetchGridIncrement(object.get()), KvGeVector2d(0, 0)));
  EXPECT_TRUE(data->fetchGridBoundToLimits(object.get()));
  EXPECT_TRUE(data->fetchGridAdaptive(object.get()));
  EXPECT_TRUE(data->fetchGridSubdivisionRestricted(object.get()));
  EXPECT_FALSE(data->fetchGridFollow(object.get()));
  EXPECT_TRUE(data->fetchUcsIconVisible(object.get()));
  EXPECT_TRUE(data->fetchUcsIconAtOrigin(object.get()));
  EXPECT_EQ(data->fetchGsView(object.get()), nullptr);
  EXPECT_FALSE(data->fetchPlotSettingsObject(object.get(), false));
  // Keeping the UCS with the view is switched off only: true does not associate one.
  ASSERT_FALSE(data->hasUcs(object.get()));
  data->putUcsSavedWithViewport(object.get(), true);
  EXPECT_FALSE(data->hasUcs(object.get()));
  EXPECT_FALSE(data->fetchUcsSavedWithViewport(object.get()));
}

TEST_F(KvDbViewDataProtocolTest, RecordsKeepNoFrozenLayersNoAnnotationScaleAndDrawForNoPlot) {
  const KvDbObjectId walls = addRecord(database->layerTableId(),
                                       KvDbLayerTableRecord::createInstance().get(), u"Walls");
  for (const KvDbObjectId id : {addViewRecord(), addViewportRecord()}) {
    SCOPED_TRACE(id.handle().value());
    const KvDbObjectPtr object = open(id, KvDb::openForWriting);
    const auto data = dataOf(object.get());
    data->putFrozenLayers(object.get(), KvArray<KvDbObjectId>{walls});
    KvArray<KvDbObjectId> frozen{database->layerTableId()};
    data->fetchFrozenLayers(object.get(), frozen);
    EXPECT_EQ(frozen, (KvArray<KvDbObjectId>{database->layerTableId()}));
    EXPECT_TRUE(data->fetchAnnotationScale(object.get()).isNull());
    EXPECT_FALSE(data->rendersForPlot(object.get()));
  }
  // A VPORT record's link to a graphics view is transient: read access does.
  const KvDbObjectPtr vport = open(addViewportRecord(u"T2"));
  StandInView view;
  EXPECT_EQ(errorRaisedBy([&] { dataOf(vport.get())->putGsView(vport.get(), &view); }), eOk);
  EXPECT_EQ(dataOf(vport.get())->fetchGsView(vport.get()), &view);
  EXPECT_FALSE(vport->isOpenForWrite());
  dataOf(vport.get())->putGsView(vport.get(), nullptr);
}

TEST_F(KvDbViewDataProtocolTest, ARecordsTwistIsReadBackAsItsUpVectorAndStoredAgainFromIt) {
  for (const KvDbObjectId id : {addViewRecord(), addViewportRecord()}) {
    SCOPED_TRACE(id.handle().value());
    const KvDbObjectPtr object = open(id, KvDb::openForWriting);
    const auto data = dataOf(object.get());
    KvDbAbstractViewTableRecord::query(object.get())->putViewTwist(0.5);
    const KvGeVector3d direction(0, 0, 1);
    const KvGeVector3d up = data->fetchViewUpVector(object.get());
    // The plan frame's Y axis turned by 0.5 about minus the direction.
    expectVector(up, KvGeVector3d(std::sin(0.5), std::cos(0.5), 0));
    data->putView(object.get(), KvGePoint3d(0, 0, 0), direction, up, 10, 10, false,
                  KvGeVector2d());
    EXPECT_NEAR(data->fetchViewTwist(object.get()), 0.5, 1e-12);
  }
}

TEST_F(KvDbViewDataProtocolTest, RecordPutViewDerivesAMissingSideFromItsAspect) {
  struct Case {
    double oldWidth, width, height, expectedWidth, expectedHeight;
  } const cases[] = {{8, 0, 10, 20, 10}, {8, 0, 0, 0, 0}, {0, 0, 10, 0, 10}};
  for (const Case& c : cases) {
    const KvDbObjectId id = addViewportRecord();
    {
      const KvDbObjectPtr writable = open(id, KvDb::openForWriting);
      KvDbViewportTableRecord::query(writable.get())->putViewWidth(c.oldWidth);
      KvDbViewportTableRecord::query(writable.get())->putViewHeight(4);
    }
    const KvDbObjectPtr object = open(id);
    dataOf(object.get())->putView(object.get(), KvGePoint3d(1, 2, 3), KvGeVector3d::kZAxis,
                                  KvGeVector3d::kYAxis, c.width, c.height, false, KvGeVector2d(2, 0));
    const auto r = KvDbViewportTableRecord::query(object.get());
    EXPECT_EQ(r->fetchViewWidth(), c.expectedWidth);
    EXPECT_EQ(r->fetchViewHeight(), c.expectedHeight);
    EXPECT_EQ(r->fetchCenterPoint(), KvGePoint2d(2, 0));
    expectPoint(r->fetchTarget(), KvGePoint3d(-1, 2, 3));
    expectPoint(dataOf(object.get())->fetchViewTarget(object.get()), KvGePoint3d(1, 2, 3));
    EXPECT_FALSE(object->isOpenForWrite());
  }
}

TEST_F(KvDbViewDataProtocolTest, VportCornersOutsideTheUnitSquareChangeNothing) {
  const KvDbObjectPtr object = open(addViewportRecord(), KvDb::openForWriting);
  const auto data = dataOf(object.get());
  data->putViewportCorners(object.get(), KvGePoint2d(0.25, 0), KvGePoint2d(0.75, 1));
  for (const KvGePoint2d& lowerLeft : {KvGePoint2d(-0.1, 0), KvGePoint2d(0.1, 0)})
    EXPECT_THROW(data->putViewportCorners(object.get(), lowerLeft, KvGePoint2d(lowerLeft.x, 1.5)),
                 KvError);
  EXPECT_EQ(data->fetchLowerLeftCorner(object.get()), KvGePoint2d(0.25, 0));
  EXPECT_EQ(data->fetchUpperRightCorner(object.get()), KvGePoint2d(0.75, 1));
}

TEST_F(KvDbViewDataProtocolTest, CopiesGoThroughTheSourcesOwnProtocol) {
  addLayoutViewports();
  const KvDbObjectPtr source = open(addViewportRecord(u"S"), KvDb::openForWriting);
  const auto from = dataOf(source.get());
  from->putView(source.get(), KvGePoint3d(3, 4, 0), KvGeVector3d::kZAxis, KvGeVector3d::kYAxis, 40,
                20, false, KvGeVector2d());
  from->putFrontClipDistance(source.get(), 10);
  from->putBackClipDistance(source.get(), 10);
  from->putRenderMode(source.get(), 2);
  from->putSnapOn(source.get(), true);
  from->putGridMajor(source.get(), 9);
  from->putViewportCorners(source.get(), KvGePoint2d(0.5, 0), KvGePoint2d(1, 1));

  const KvDbObjectPtr viewport = open(floating);
  dataOf(viewport.get())->putViewFrom(viewport.get(), source.get());
  EXPECT_FALSE(viewport->isOpenForWrite());
  expectPoint(dataOf(viewport.get())->fetchViewTarget(viewport.get()), KvGePoint3d(3, 4, 0));
  EXPECT_EQ(vpImpl(viewport)->viewHeight, 20.0);
  EXPECT_EQ(vpImpl(viewport)->frontClipDistance, 10.0);
  EXPECT_EQ(vpImpl(viewport)->backClipDistance, 0.0);
  EXPECT_EQ(vpImpl(viewport)->renderMode, 2);

  const KvDbObjectPtr target = open(addViewportRecord(u"T"), KvDb::openForWriting);
  const auto to = dataOf(target.get());
  to->putViewCubeDisplay(target.get(), 1);
  to->putViewFrom(target.get(), source.get());
  EXPECT_EQ(to->fetchLowerLeftCorner(target.get()), KvGePoint2d(0.5, 0));
  to->putViewportSettingsFrom(target.get(), source.get());
  EXPECT_TRUE(to->fetchSnapOn(target.get()));
  EXPECT_EQ(to->fetchGridMajor(target.get()), 9);
  EXPECT_EQ(to->fetchViewCubeDisplay(target.get()), 1);

  // A VIEW record's constants travel as they are.
  const KvDbObjectPtr view = open(addViewRecord());
  to->putViewportSettingsFrom(target.get(), view.get());
  EXPECT_FALSE(to->fetchSnapOn(target.get()));
  EXPECT_TRUE(same(to->fetchSnapIncrement(target.get()), KvGeVector2d(1, 1)));
  EXPECT_EQ(to->fetchGridMajor(target.get()), 5);

  // No UCS in the source: not even the elevation moves.
  to->putElevation(target.get(), 4.0);
  to->putUcsFrom(target.get(), view.get());
  EXPECT_EQ(KvDbViewportTableRecord::query(target.get())->fetchElevation(), 4.0);
}

TEST_F(KvDbViewDataProtocolTest, ViewportSettingsCopyTheTwentyOneSettingsInTheirOrder) {
  const KvDbObjectPtr source = open(addViewportRecord(u"FROM"), KvDb::openForWriting);
  const auto from = dataOf(source.get());
  from->putUcsSavedWithViewport(source.get(), true);
  from->putCircleSides(source.get(), 250);
  from->putSnapAngle(source.get(), 0.5);
  from->putSnapBase(source.get(), KvGePoint2d(3, 4));
  from->putSnapIsoPair(source.get(), 2);
  from->putGridIncrement(source.get(), KvGeVector2d(6, 7));
  from->putGridAdaptive(source.get(), false);
  from->putGridMajor(source.get(), 12);
  from->putBrightness(source.get(), 0.25);
  from->putContrast(source.get(), 0.75);
  from->putViewCubeDisplay(source.get(), 1);
  const KvDbObjectPtr target = open(addViewportRecord(u"TO"), KvDb::openForWriting);
  KvStaticRxObject<RecordingVportData> recorder;
  recorder.putViewportSettingsFrom(target.get(), source.get());
  EXPECT_EQ(recorder.calls,
            (std::vector<std::string>{"UcsSavedWithViewport", "UcsFollow", "UcsIconVisible",
                                      "UcsIconAtOrigin", "CircleSides", "SnapOn", "SnapIsometric",
                                      "SnapAngle", "SnapBase", "SnapIncrement", "SnapIsoPair",
                                      "GridOn", "GridIncrement", "GridBoundToLimits",
                                      "GridAdaptive", "GridSubdivisionRestricted", "GridFollow",
                                      "GridMajor", "Brightness", "Contrast",
                                      "AmbientLightColor"}));
  const auto to = dataOf(target.get());
  EXPECT_TRUE(to->fetchUcsSavedWithViewport(target.get()));
  EXPECT_EQ(to->fetchCircleSides(target.get()), 250);
  EXPECT_EQ(to->fetchSnapAngle(target.get()), 0.5);
  EXPECT_EQ(to->fetchSnapBase(target.get()), KvGePoint2d(3, 4));
  EXPECT_EQ(to->fetchSnapIsoPair(target.get()), 2);
  EXPECT_TRUE(same(to->fetchGridIncrement(target.get()), KvGeVector2d(6, 7)));
  EXPECT_FALSE(to->fetchGridAdaptive(target.get()));
  EXPECT_EQ(to->fetchGridMajor(target.get()), 12);
  EXPECT_EQ(to->fetchBrightness(target.get()), 0.25);
  EXPECT_EQ(to->fetchContrast(target.get()), 0.75);
  // Neither the sun nor the view cube travel with the settings.
  EXPECT_EQ(to->fetchViewCubeDisplay(target.get()), 3);
}

TEST_F(KvDbViewDataProtocolTest, CopiesFromAViewRecordTakeItsConstantsAndNoUcsItLacks) {
  const KvDbObjectPtr view = open(addViewRecord(), KvDb::openForWriting);
  ASSERT_FALSE(dataOf(view.get())->hasUcs(view.get()));
  const KvDbObjectPtr target = open(addViewportRecord(), KvDb::openForWriting);
  const auto to = dataOf(target.get());
  to->putElevation(target.get(), 4.5);
  to->putSnapOn(target.get(), true);
  to->putCircleSides(target.get(), 250);
  to->putGridMajor(target.get(), 12);
  // A source without a UCS of its own gives nothing, not even its elevation.
  KvStaticRxObject<RecordingVportData> recorder;
  recorder.putUcsFrom(target.get(), view.get());
  EXPECT_TRUE(recorder.calls.empty());
  EXPECT_EQ(to->fetchElevation(target.get()), 4.5);
  // Its viewport settings are the constants it answers.
  to->putViewportSettingsFrom(target.get(), view.get());
  EXPECT_FALSE(to->fetchSnapOn(target.get()));
  EXPECT_EQ(to->fetchCircleSides(target.get()), 100);
  EXPECT_EQ(to->fetchGridMajor(target.get()), 5);
  EXPECT_TRUE(same(to->fetchSnapIncrement(target.get()), KvGeVector2d(1, 1)));
}

TEST_F(KvDbViewDataProtocolTest, AViewCopyThatFailsLeavesTheViewportOpenForReadOnly) {
  addLayoutViewports();
  const KvDbObjectPtr viewport = open(floating);
  const KvDbObjectPtr line = open(addEntity(modelBlock()));
  EXPECT_EQ(errorRaisedBy([&] { dataOf(viewport.get())->putViewFrom(viewport.get(), line.get()); }),
            eNotThatKindOfClass);
  EXPECT_FALSE(viewport->isOpenForWrite());
}

TEST_F(KvDbViewDataProtocolTest, UcsCopyTakesTheOrthographicThenTheNamedThenThePlainUcs) {
  const KvDbObjectId ucsId = addRecord(database->ucsTableId(),
                                       KvDbUCSTableRecord::createInstance().get(), u"TILTED");
  {
    const KvDbObjectPtr object = open(ucsId, KvDb::openForWriting);
    const auto ucs = KvDbUCSTableRecord::query(object.get());
    ucs->putOrigin(KvGePoint3d(1, 2, 3));
    ucs->putXAxis(KvGeVector3d::kYAxis);
    ucs->putYAxis(KvGeVector3d::kZAxis);
  }
  using Prepare = std::function<void(const KvDbAbstractViewportDataPtr&, KvRxObject*)>;
  const struct {
    const char* name;
    Prepare prepare;
    std::vector<std::string> calls;
  } cases[] = {
      {"orthographic",
       [this](auto d, auto o) { d->putOrthoUcs(o, 3, database.get()); },
       {"OrthoUcs", "Elevation"}},
      {"named", [ucsId](auto d, auto o) { d->putUcsByName(o, ucsId); }, {"UcsByName", "Elevation"}},
      {"origin and axes",
       [](auto d, auto o) {
         d->putUcs(o, KvGePoint3d(5, 0, 0), KvGeVector3d::kXAxis, KvGeVector3d::kZAxis);
       },
       {"Ucs", "Elevation"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string name = u"U" + std::u16string(1, char16_t(u'A' + (&c - cases)));
    const KvDbObjectPtr source = open(addViewportRecord(name.c_str()), KvDb::openForWriting);
    const auto from = dataOf(source.get());
    from->putUcsSavedWithViewport(source.get(), true);
    c.prepare(from, source.get());
    from->putElevation(source.get(), 6.5);
    const KvDbObjectPtr target =
        open(addViewportRecord((name + u"T").c_str()), KvDb::openForWriting);
    dataOf(target.get())->putUcsSavedWithViewport(target.get(), true);
    KvStaticRxObject<RecordingVportData> recorder;
    recorder.putUcsFrom(target.get(), source.get());
    EXPECT_EQ(recorder.calls, c.calls);
    KvGePoint3d fromOrigin, toOrigin;
    KvGeVector3d fromX, fromY, toX, toY;
    from->fetchUcs(source.get(), fromOrigin, fromX, fromY);
    recorder.fetchUcs(target.get(), toOrigin, toX, toY);
    expectPoint(toOrigin, fromOrigin);
    expectVector(toX, fromX);
    expectVector(toY, fromY);
    EXPECT_EQ(recorder.fetchElevation(target.get()), 6.5);
    EXPECT_EQ(recorder.fetchUcsName(target.get()), from->fetchUcsName(source.get()));
  }
  // A named UCS that has been erased is copied by its origin and axes.
  const KvDbObjectPtr source = open(addViewportRecord(u"ERASED"), KvDb::openForWriting);
  dataOf(source.get())->putUcsSavedWithViewport(source.get(), true);
  dataOf(source.get())->putUcsByName(source.get(), ucsId);
  ASSERT_EQ(open(ucsId, KvDb::openForWriting)->setErased(), eOk);
  const KvDbObjectPtr target = open(addViewportRecord(u"ERASEDT"), KvDb::openForWriting);
  KvStaticRxObject<RecordingVportData> recorder;
  recorder.putUcsFrom(target.get(), source.get());
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"Ucs", "Elevation"}));
}

}  // namespace

}  // namespace kvdbviewdataprotocoltest

// The snapshot a model keeps of each viewport index's view: what a fill takes from the view, the
// change mask of every kind of change (tolerances, clips turned off, deviations that are not
// compared), the geometry invalidated exactly for the changes it depends on, and the viewport
// indices of a model's views.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiVisualStyleDataContainer.h"
#include "KvGsBaseModel.h"
#include "KvGsInterfaces.h"
#include "KvGsPropertiesInterface.h"
#include "KvGsViewImpl.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

namespace kvgsviewpropstest {

namespace {

// The change bits by the field that sets them.
constexpr uint32_t kIds = 0x1, kRegenKind = 0x2, kRenderMode = 0x4, kWorldToDevice = 0x8,
                   kDeviation0 = 0x40, kDeviation1 = 0x80, kDeviation4 = 0x400, kPosition = 0x800,
                   kTarget = 0x1000, kUp = 0x2000, kEyeVector = 0x4000, kCorners = 0x8000,
                   kClips = 0x10000, kFrozen = 0x20000, kScalar = 0x40000, kWord = 0x1000000,
                   kValueA = 0x2000000, kValueB = 0x4000000, kStyle = 0x8000000;
// The fields the model's cached geometry depends on.
constexpr uint32_t kGeometryFields = kRegenKind | kRenderMode | kFrozen | kValueA | kStyle;

// A view whose tessellation deviations the test sets; it notes how they were asked for.
class DeviationView : public KvGsViewImpl {
 public:
  double values[5] = {0.5, 0.25, 0.125, 0.0625, 0.03125};
  mutable int requests = 0, freshRequests = 0;
  mutable KvGePoint3d askedAt;
  double deviation(int32_t kind, const KvGePoint3d& point, bool recompute) const override {
    ++requests;
    if (recompute) ++freshRequests;
    askedAt = point;
    return kind >= 0 && kind < 5 ? values[kind] : -1.0;
  }
};

// A model that notes every invalidation of a view's geometry.
class InvalidationRecorder : public KvGsBaseModel {
 public:
  std::vector<uint32_t> masks;
  void invalidateViewGeometry(KvGsViewImpl* view, uint32_t mask) override {
    masks.push_back(mask);
    KvGsBaseModel::invalidateViewGeometry(view, mask);
  }
};

// Viewport properties that do nothing: a view's update needs some.
class IdleProperties : public KvRxObject, public KvGsPropertiesInterface {
 public:
  void update(KvGiDrawable*, KvGsView*, uint32_t) override {}
  void display(KvGsBaseVectorizer*, KvGsPropertiesDirectRenderOutput*, uint32_t) override {}
  static KvRxObjectPtr construct() { return KvRxObjectImpl<IdleProperties>::createObject(); }
};

const KvGePoint3d kEye{0, 0, 10};
const KvGePoint3d kLookAt{0, 0, 0};

// A view seen square at one device unit per drawing unit, with its front clip on.
void setUpView(DeviationView& view) {
  view.assignScreenRect({0, 0, 100, 100});
  view.placeCamera(kEye, kLookAt, KvGeVector3d::kYAxis, 100, 100, 0);
  view.assignViewportCorners({0, 0}, {1, 1});
  view.enableFrontClip(true);
  view.assignFrontClip(5);
  KvGsClientViewInfo info = view.clientViewInfo();
  info.viewportId = 2;
  view.assignClientViewInfo(info);
}

KvDbStub* stubAt(uintptr_t slot) {
  alignas(8) static char stubs[8][8];
  return reinterpret_cast<KvDbStub*>(stubs[slot]);
}

void camera(DeviationView& v, const KvGePoint3d& eye, const KvGePoint3d& target,
            const KvGeVector3d& up = KvGeVector3d::kYAxis) {
  v.placeCamera(eye, target, up, 100, 100, 0);
}

void settings(DeviationView& v, const std::function<void(KvGsViewImpl::RecordSettings&)>& edit) {
  KvGsViewImpl::RecordSettings s = v.recordSettings();
  edit(s);
  v.assignRecordSettings(s);
}

struct ChangeCase {
  std::string name;
  std::function<void(DeviationView&)> change;
  uint32_t mask;
};

std::vector<ChangeCase> changeCases() {
  return {
      {"nothing", [](DeviationView&) {}, 0},
      // 4e-11 moves every term of the matrix by at most 4e-11 at this scale.
      {"target within tolerance",
       [](DeviationView& v) {
         camera(v, kEye, {4e-11, 0, 0});
       },
       0},
      {"target moved",
       [](DeviationView& v) {
         camera(v, kEye, {1, 0, 0});
       },
       kTarget | kEyeVector | kWorldToDevice},
      {"pan",
       [](DeviationView& v) {
         camera(v, {3, 0, 10}, {3, 0, 0});
       },
       kPosition | kTarget | kWorldToDevice},
      // The eye comes closer along its own axis: a parallel projection looks the same.
      {"dolly",
       [](DeviationView& v) {
         camera(v, {0, 0, 4}, kLookAt);
       },
       kPosition | kEyeVector},
      {"up turned", [](DeviationView& v) { camera(v, kEye, kLookAt, KvGeVector3d::kXAxis); },
       kUp | kWorldToDevice},
      {"screen place",
       [](DeviationView& v) {
         v.assignScreenRect({0, 0, 200, 100});
       },
       kWorldToDevice},
      {"corners",
       [](DeviationView& v) {
         v.assignViewportCorners({0, 0}, {0.5, 1});
       },
       kCorners},
      {"deviation 0", [](DeviationView& v) { v.values[0] = 0.75; }, kDeviation0},
      {"deviation 1", [](DeviationView& v) { v.values[1] = 0.75; }, kDeviation1},
      {"deviation 2", [](DeviationView& v) { v.values[2] = 0.75; }, 0},
      {"deviation 3", [](DeviationView& v) { v.values[3] = 0.75; }, 0},
      {"deviation 4", [](DeviationView& v) { v.values[4] = 0.75; }, kDeviation4},
      {"front clip off", [](DeviationView& v) { v.enableFrontClip(false); }, kClips},
      {"front clip moved", [](DeviationView& v) { v.assignFrontClip(6); }, kClips},
      {"back clip moved while off", [](DeviationView& v) { v.assignBackClip(3); }, 0},
      {"back clip on", [](DeviationView& v) { v.enableBackClip(true); }, kClips},
      {"frozen layer", [](DeviationView& v) { v.addFrozenLayer(stubAt(1)); }, kFrozen},
      {"viewport id",
       [](DeviationView& v) {
         KvGsClientViewInfo info = v.clientViewInfo();
         info.viewportId = 3;
         v.assignClientViewInfo(info);
       },
       kIds},
      {"viewport object",
       [](DeviationView& v) {
         KvGsClientViewInfo info = v.clientViewInfo();
         info.viewportObjectId = stubAt(2);
         v.assignClientViewInfo(info);
       },
       kIds},
      // Without a visual style the render mode stands for it.
      {"render mode 1 (same kind)", [](DeviationView& v) { v.assignMode(1); },
       kRenderMode | kStyle},
      {"render mode 2", [](DeviationView& v) { v.assignMode(2); },
       kRenderMode | kRegenKind | kStyle},
      {"render mode 5", [](DeviationView& v) { v.assignMode(5); },
       kRenderMode | kRegenKind | kStyle},
      {"render mode -1", [](DeviationView& v) { v.assignMode(-1); },
       kRenderMode | kRegenKind | kStyle},
      {"scale", [](DeviationView& v) { settings(v, [](auto& s) { s.scale = 2; }); }, kScalar},
      {"info value", [](DeviationView& v) { settings(v, [](auto& s) { s.infoValue = 9; }); },
       kWord},
      {"first setting", [](DeviationView& v) { settings(v, [](auto& s) { s.settings[0] = 9; }); },
       kValueA},
      {"second setting", [](DeviationView& v) { settings(v, [](auto& s) { s.settings[1] = 9; }); },
       kValueB},
      {"visual style",
       [](DeviationView& v) {
         const auto style = KvGiVisualStyleDataContainer::createObject();
         ASSERT_TRUE(style->configureForType(4));
         v.assignViewportVisualStyle(*style);
       },
       kStyle},
      {"pan and frozen layer",
       [](DeviationView& v) {
         camera(v, {3, 0, 10}, {3, 0, 0});
         v.addFrozenLayer(stubAt(1));
       },
       kPosition | kTarget | kWorldToDevice | kFrozen},
  };
}

class GsBaseModelViewProps : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    view_ = KvRxObjectImpl<DeviationView>::createObject();
    setUpView(*view_);
  }

  kvgi_pipeline_test::Runtime runtime_;
  KvSmartPtr<DeviationView> view_;
};

TEST_F(GsBaseModelViewProps, ANewSnapshotIsEmptyAndComparesAsNeverFilled) {
  const KvGsBaseModel::ViewProps fresh;
  EXPECT_EQ(fresh.regenKind, 0u);
  EXPECT_EQ(fresh.viewportId, 0u);
  EXPECT_EQ(fresh.viewportObjectId, nullptr);
  EXPECT_EQ(fresh.frontClip, 0.0);
  EXPECT_EQ(fresh.visualStyle, 0u);
  EXPECT_TRUE(fresh.frozenLayers.isEmpty());
  for (const auto& row : fresh.worldToDevice.entry)
    for (double e : row)
      EXPECT_EQ(e, 0.0);
  KvGsBaseModel::ViewProps filled;
  filled.fill(*view_);
  EXPECT_NE(filled.regenKind, 0u);
  EXPECT_EQ(KvGsBaseModel::ViewProps::compare(fresh, filled), 0x3FFFFFFFu);
  EXPECT_EQ(KvGsBaseModel::ViewProps::compare(filled, fresh), 0x3FFFFFFFu);
  EXPECT_EQ(KvGsBaseModel::ViewProps::compare(fresh, fresh), 0x3FFFFFFFu);
  EXPECT_EQ(KvGsBaseModel::ViewProps::compare(filled, filled), 0u);
}

TEST_F(GsBaseModelViewProps, AFillTakesTheViewAsItStands) {
  view_->addFrozenLayer(stubAt(3));
  settings(*view_, [](auto& s) {
    s.scale = 1.5;
    s.infoValue = 11;
    s.settings[0] = 12;
    s.settings[1] = 13;
  });
  view_->assignMode(3);
  KvGsBaseModel::ViewProps props;
  props.fill(*view_);
  EXPECT_EQ(props.viewportId, 2u);
  EXPECT_EQ(props.renderMode, 3);
  EXPECT_EQ(props.regenKind, 4u);
  EXPECT_EQ(props.visualStyle, 3u);
  EXPECT_TRUE(props.position.isEqualTo(kEye));
  EXPECT_TRUE(props.eyeVector.equalsComponentwise(KvGeVector3d(0, 0, 10), 0));
  EXPECT_EQ(props.corners[1].x, 1.0);
  // Every deviation asked for once, computed afresh.
  EXPECT_EQ(view_->requests, 5);
  EXPECT_EQ(view_->freshRequests, 5);
  for (int k = 0; k < 5; ++k)
    EXPECT_EQ(props.deviations[k], view_->values[k]) << k;
  EXPECT_EQ(props.frontClip, 5.0);
  EXPECT_EQ(props.backClip, std::numeric_limits<double>::max());
  ASSERT_EQ(props.frozenLayers.length(), 1);
  EXPECT_EQ(props.frozenLayers[0], stubAt(3));
  EXPECT_EQ(props.viewScalar, 1.5);
  EXPECT_EQ(props.viewWord, 11u);
  EXPECT_EQ(props.viewValueA, 12u);
  EXPECT_EQ(props.viewValueB, 13u);
  // A point of the drawing lands where the screen rectangle puts it: the target in the middle,
  // one drawing unit to the right one device unit further.
  KvGePoint3d p(1, 0, 0);
  p.applyMatrix(props.worldToDevice);
  EXPECT_NEAR(p.x, 51, 1e-12);
  EXPECT_NEAR(p.y, 50, 1e-12);
}

TEST_F(GsBaseModelViewProps, RegenerationKindFollowsTheRenderMode) {
  const struct {
    int32_t mode;
    uint32_t kind;
  } cases[] = {{-2, 2}, {-1, 7}, {0, 2}, {1, 2}, {2, 3}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(KvGsBaseModel::ViewProps::regenKindOf(c.mode), c.kind) << c.mode;
    view_->assignMode(c.mode);
    KvGsBaseModel::ViewProps props;
    props.fill(*view_);
    EXPECT_EQ(props.regenKind, c.kind) << c.mode;
  }
}

TEST_F(GsBaseModelViewProps, EachChangeSetsItsBitsAndOnlyGeometryFieldsInvalidate) {
  for (const ChangeCase& c : changeCases()) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<DeviationView> view = KvRxObjectImpl<DeviationView>::createObject();
    setUpView(*view);
    const KvSmartPtr<InvalidationRecorder> model =
        KvRxObjectImpl<InvalidationRecorder>::createObject();
    view->attachToModel(model.get());
    // The first sight of an index stores the snapshot without invalidating anything.
    EXPECT_TRUE(model->masks.empty());
    const uint32_t index = model->viewLocalIdOf(view.get());
    EXPECT_NE(model->viewProps(index).regenKind, 0u);

    KvGsBaseModel::ViewProps before;
    before.fill(*view);
    c.change(*view);
    KvGsBaseModel::ViewProps after;
    after.fill(*view);
    EXPECT_EQ(KvGsBaseModel::ViewProps::compare(before, after), c.mask);
    EXPECT_EQ(KvGsBaseModel::ViewProps::compare(after, before), c.mask);

    view->markUpToDate();
    EXPECT_EQ(model->updateViewProps(view.get()), c.mask);
    const bool invalidates = (c.mask & kGeometryFields) != 0;
    EXPECT_EQ(model->masks, invalidates ? std::vector<uint32_t>{c.mask} : std::vector<uint32_t>{});
    EXPECT_EQ(view->isValid(), !invalidates);
    // The fresh snapshot replaced the stored one.
    EXPECT_EQ(model->updateViewProps(view.get()), 0u);
    EXPECT_EQ(model->masks.size(), invalidates ? 1u : 0u);
  }
}

TEST_F(GsBaseModelViewProps, TheInvalidationMaskIsTheGeometryFields) {
  EXPECT_EQ(KvGsBaseModel::ViewProps::kInvalidationMask, kGeometryFields);
  EXPECT_EQ(KvGsBaseModel::ViewProps::kInvalidationMask, 0xA020006u);
}

TEST_F(GsBaseModelViewProps, TurningTheFrontClipOffStoresTheLargestDouble) {
  KvGsBaseModel::ViewProps on, off;
  on.fill(*view_);
  view_->enableFrontClip(false);
  off.fill(*view_);
  EXPECT_EQ(on.frontClip, 5.0);
  EXPECT_EQ(off.frontClip, 1.7976931348623157e308);
  EXPECT_EQ(KvGsBaseModel::ViewProps::compare(on, off), 0x10000u);
}

TEST_F(GsBaseModelViewProps, AViewsUpdateShowsItToItsModels) {
  KvRxClassDescription d;
  d.name = KvString(u"KvGsViewportProperties");
  d.parent = KvRxObject::staticClass();
  d.constructor = &IdleProperties::construct;
  KvRxClass* registered = kvrxRegisterClass(d);
  ASSERT_NE(registered, nullptr);
  const KvSmartPtr<InvalidationRecorder> first =
      KvRxObjectImpl<InvalidationRecorder>::createObject();
  const KvSmartPtr<InvalidationRecorder> second =
      KvRxObjectImpl<InvalidationRecorder>::createObject();
  view_->attachToModel(first.get());
  view_->attachToModel(second.get());
  view_->update();
  EXPECT_TRUE(first->masks.empty());
  view_->addFrozenLayer(stubAt(4));
  view_->enableFrontClip(false);
  view_->update();
  const std::vector<uint32_t> expected{kFrozen | kClips};
  EXPECT_EQ(first->masks, expected);
  EXPECT_EQ(second->masks, expected);
  view_->update();
  EXPECT_EQ(first->masks.size(), 1u);
  kvrxUnregisterClass(registered);
}

TEST_F(GsBaseModelViewProps, ViewportIdsAreTheIndicesOfTheModelsViews) {
  const KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
  std::set<uint32_t> ids{77};
  collectViewportIds(ids, model.get());
  EXPECT_TRUE(ids.empty());
  std::vector<KvSmartPtr<DeviationView>> views;
  for (int i = 0; i < 3; ++i) {
    views.push_back(KvRxObjectImpl<DeviationView>::createObject());
    views.back()->attachToModel(model.get());
  }
  ids = {77};
  collectViewportIds(ids, model.get());
  std::set<uint32_t> expected;
  for (const auto& v : views)
    expected.insert(model->viewLocalIdOf(v.get()));
  EXPECT_EQ(expected.size(), 3u);
  EXPECT_EQ(ids, expected);
  model->detachView(views[1].get());
  collectViewportIds(ids, model.get());
  expected.erase(model->viewLocalIdOf(views[1].get()));
  EXPECT_EQ(ids, expected);
}

}  // namespace

}  // namespace kvgsviewpropstest

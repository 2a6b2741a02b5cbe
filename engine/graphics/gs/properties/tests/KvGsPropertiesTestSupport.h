// What the tests of the visual-style, render-environment and render-settings properties share:
// drawables whose traits pass the test scripts, a context that opens them by id, a view that
// counts its invalidations, and a fixture with the property and traits classes registered as the
// graphics-system module leaves them.
#ifndef KV_GS_PROPERTIES_TEST_SUPPORT_H
#define KV_GS_PROPERTIES_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "KvGiContext.h"
#include "KvGiDrawable.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGsBackgroundProperties.h"
#include "KvGsProperties.h"
#include "KvGsRenderEnvironmentProperties.h"
#include "KvGsRenderSettingsProperties.h"
#include "KvGsTraitsClasses.h"
#include "KvGsViewImpl.h"
#include "KvGsVisualStyleProperties.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

namespace kvgs_properties_test {

// Distinct addresses that stand for object ids; compared, never followed.
inline KvGiObjectId idSlot(int which) {
  static char slots[32];
  return reinterpret_cast<KvGiObjectId>(&slots[which]);
}

// Its traits pass is whatever the test gives it; it counts the passes.
class ScriptedDrawable : public KvGiDrawable {
 public:
  std::function<void(KvGiDrawableTraits*)> script = [](KvGiDrawableTraits*) {};
  KvGiObjectId id = nullptr;
  int32_t kind = 0;
  mutable int passes = 0;

  DrawableType drawableKind() const override { return DrawableType(kind); }
  bool isStored() const override { return id != nullptr; }
  KvGiObjectId storedId() const override { return id; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override {
    ++passes;
    script(traits);
    return 0;
  }
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

class IdTableContext : public KvGiDummyContext<KvGiContext> {
 public:
  std::map<KvGiObjectId, KvSmartPtr<KvGiDrawable>> table;
  KvSmartPtr<KvGiDrawable> openDrawable(KvGiObjectId id) const override {
    const auto it = table.find(id);
    return it == table.end() ? KvSmartPtr<KvGiDrawable>() : it->second;
  }
};

class CountingGsView : public KvGsViewImpl {
 public:
  int invalidations = 0;
  void invalidateAll() override { ++invalidations; }
};

class PropertiesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    kvgsRegisterTraitsClasses();
    KvGsProperties::registerClass();
    KvGsBackgroundProperties::registerClass();
    KvGsVisualStyleProperties::registerClass();
    KvGsViewportProperties::registerClass();
    KvGsBackground::registerClass();
    KvGsSolidBackgroundImpl::registerClass();
    KvGsGradientBackgroundImpl::registerClass();
    KvGsImageBackgroundImpl::registerClass();
    KvGsGroundPlaneBackgroundImpl::registerClass();
    KvGsSkyBackgroundImpl::registerClass();
    KvGsIBLBackgroundImpl::registerClass();
    KvGsRenderEnvironmentProperties::registerClass();
    KvGsRenderSettingsProperties::registerClass();
    context_ = KvRxObjectImpl<IdTableContext>::createObject();
    view_ = KvRxObjectImpl<CountingGsView>::createObject();
    view_->assignUserContext(context_.get());
  }
  void TearDown() override {
    view_.release();
    KvGsRenderSettingsProperties::unregisterClass();
    KvGsRenderEnvironmentProperties::unregisterClass();
    KvGsIBLBackgroundImpl::unregisterClass();
    KvGsSkyBackgroundImpl::unregisterClass();
    KvGsGroundPlaneBackgroundImpl::unregisterClass();
    KvGsImageBackgroundImpl::unregisterClass();
    KvGsGradientBackgroundImpl::unregisterClass();
    KvGsSolidBackgroundImpl::unregisterClass();
    KvGsBackground::unregisterClass();
    KvGsViewportProperties::unregisterClass();
    KvGsVisualStyleProperties::unregisterClass();
    KvGsBackgroundProperties::unregisterClass();
    KvGsProperties::unregisterClass();
    kvgsUnregisterTraitsClasses();
  }
  // A drawable stored under the slot's id and opened by the view's context.
  KvSmartPtr<ScriptedDrawable> stored(int slot) {
    KvSmartPtr<ScriptedDrawable> d = KvRxObjectImpl<ScriptedDrawable>::createObject();
    d->id = idSlot(slot);
    context_->table[d->id] = d;
    return d;
  }
  template <class T>
  static KvSmartPtr<T> made(const char16_t* className) {
    return T::cast(kvrxCreateInstanceByName(KvString(className)).get());
  }

  kvgi_pipeline_test::Runtime runtime_;
  KvSmartPtr<IdTableContext> context_;
  KvSmartPtr<CountingGsView> view_;
};

}  // namespace kvgs_properties_test

#endif  // KV_GS_PROPERTIES_TEST_SUPPORT_H

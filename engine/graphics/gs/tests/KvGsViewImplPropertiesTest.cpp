// A graphics-system view and its vectorizer against properties that record what reaches them:
// the view makes its viewport properties through the class registered under their name, hands
// them its viewport drawable, itself and the kinds to update; the vectorizer lets them display;
// a style they hand back is adopted only when it differs.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGiClipClasses.h"
#include "KvGiContext.h"
#include "KvGiConveyorClasses.h"
#include "KvGiDrawable.h"
#include "KvGiModelToViewProcImpl.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiVariantValue.h"
#include "KvGiVisualStyleDataContainer.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsPropertiesInterface.h"
#include "KvGsViewImpl.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

namespace kvgsviewimplpropertiestest {
namespace {

KvGiObjectId viewportSlot(int which) {
  static char slots[8];
  return reinterpret_cast<KvGiObjectId>(&slots[which]);
}

class StoredViewport : public KvGiDrawable {
 public:
  KvGiObjectId id = nullptr;
  bool isStored() const override { return true; }
  KvGiObjectId storedId() const override { return id; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0; }
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

class IdContext : public KvGiDummyContext<KvGiContext> {
 public:
  std::map<KvGiObjectId, KvSmartPtr<KvGiDrawable>> table;
  bool flatWireframe = false;
  bool flatWireframeOutput() const override { return flatWireframe; }
  KvSmartPtr<KvGiDrawable> openDrawable(KvGiObjectId id) const override {
    const auto it = table.find(id);
    return it == table.end() ? KvSmartPtr<KvGiDrawable>() : it->second;
  }
};

struct UpdateCall {
  const KvGiDrawable* drawable;
  const KvGsView* view;
  uint32_t flags;
};
struct DisplayCall {
  const KvGsBaseVectorizer* vectorizer;
  const KvGsPropertiesDirectRenderOutput* output;
  uint32_t flags;
};

std::vector<UpdateCall>& updateCalls() {
  static std::vector<UpdateCall> calls;
  return calls;
}
std::vector<DisplayCall>& displayCalls() {
  static std::vector<DisplayCall> calls;
  return calls;
}
int& madeProperties() {
  static int count = 0;
  return count;
}

class RecordingProperties : public KvRxObject, public KvGsPropertiesInterface {
 public:
  void update(KvGiDrawable* drawable, KvGsView* view, uint32_t flags) override {
    updateCalls().push_back({drawable, view, flags});
  }
  void display(KvGsBaseVectorizer* vectorizer, KvGsPropertiesDirectRenderOutput* output,
               uint32_t flags) override {
    displayCalls().push_back({vectorizer, output, flags});
  }
  static KvRxObjectPtr construct() {
    ++madeProperties();
    return KvRxObjectImpl<RecordingProperties>::createObject();
  }
};

// Something of another kind registered under the properties' name.
class NotProperties : public KvRxObject {
 public:
  static KvRxObjectPtr construct() { return KvRxObjectImpl<NotProperties>::createObject(); }
};

class CountingView : public KvGsViewImpl {
 public:
  int invalidations = 0;
  void invalidateAll() override { ++invalidations; }
};

// Outputs are only passed along here: an address that stands for one, never followed.
KvGsPropertiesDirectRenderOutput* outputStandIn() {
  alignas(16) static char slot[16];
  return reinterpret_cast<KvGsPropertiesDirectRenderOutput*>(slot);
}

class ViewPropertiesHandOverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    kvgiInstallConveyorClasses();
    kvgiInstallModelToViewProc();
    kvgiInstallClipClasses();
    updateCalls().clear();
    displayCalls().clear();
    madeProperties() = 0;
    context_ = KvRxObjectImpl<IdContext>::createObject();
    view_ = KvRxObjectImpl<CountingView>::createObject();
    view_->assignUserContext(context_.get());
  }
  void TearDown() override { unregister(); }

  void registerAs(KvPseudoConstructor constructor) {
    unregister();
    KvRxClassDescription d;
    d.name = KvString(u"KvGsViewportProperties");
    d.parent = KvRxObject::staticClass();
    d.constructor = constructor;
    registered_ = kvrxRegisterClass(d);
  }
  void unregister() {
    if (registered_) kvrxUnregisterClass(registered_);
    registered_ = nullptr;
  }
  KvSmartPtr<StoredViewport> storedViewport(int slot) {
    KvSmartPtr<StoredViewport> d = KvRxObjectImpl<StoredViewport>::createObject();
    d->id = viewportSlot(slot);
    context_->table[d->id] = d;
    return d;
  }
  void showViewport(KvGiObjectId id) {
    KvGsClientViewInfo info = view_->clientViewInfo();
    info.viewportObjectId = id;
    view_->assignClientViewInfo(info);
  }

  kvgi_pipeline_test::Runtime runtime_;
  KvRxClass* registered_ = nullptr;
  KvSmartPtr<IdContext> context_;
  KvSmartPtr<CountingView> view_;
};

int32_t resultOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return 0;
}

TEST_F(ViewPropertiesHandOverTest, TheClassMustBeRegisteredAndMakeProperties) {
  EXPECT_EQ(resultOf([&] { view_->refreshProperties(0x03); }), eNotInitializedYet);
  EXPECT_EQ(view_->viewportProperties(), nullptr);
  registerAs(&NotProperties::construct);
  EXPECT_EQ(resultOf([&] { view_->refreshProperties(0x03); }), eNotThatKindOfClass);
  EXPECT_EQ(view_->viewportProperties(), nullptr);
  registerAs(&RecordingProperties::construct);
  EXPECT_EQ(resultOf([&] { view_->refreshProperties(0x03); }), 0);
  EXPECT_NE(view_->viewportProperties(), nullptr);
}

TEST_F(ViewPropertiesHandOverTest, RefreshHandsOverTheViewportDrawableItselfAndTheMask) {
  registerAs(&RecordingProperties::construct);
  const KvSmartPtr<StoredViewport> a = storedViewport(1);
  const KvSmartPtr<StoredViewport> b = storedViewport(2);
  struct Case {
    KvGiObjectId shown;  // the client info's viewport
    uint32_t mask;
    const KvGiDrawable* expected;  // null: the view's stand-in
  };
  const Case cases[] = {
      {viewportSlot(1), 0x03, a.get()}, {viewportSlot(2), 0x1F, b.get()}, {nullptr, 0x01, nullptr},
      {viewportSlot(5), 0x05, nullptr},  // an id that opens nothing
      {nullptr, 0x1E, nullptr},
  };
  const KvGiDrawable* standIn = nullptr;
  for (const Case& c : cases) {
    updateCalls().clear();
    showViewport(c.shown);
    view_->refreshProperties(c.mask);
    ASSERT_EQ(updateCalls().size(), 1u);
    const UpdateCall& call = updateCalls()[0];
    EXPECT_EQ(call.view, view_.get());
    EXPECT_EQ(call.flags, c.mask);
    ASSERT_NE(call.drawable, nullptr);
    if (c.expected) {
      EXPECT_EQ(call.drawable, c.expected);
    } else {
      // The same stand-in each time, so that the properties keep what they cached of it.
      if (!standIn) standIn = call.drawable;
      EXPECT_EQ(call.drawable, standIn);
      EXPECT_FALSE(call.drawable->isStored());
    }
  }
  EXPECT_EQ(madeProperties(), 1);
}

TEST_F(ViewPropertiesHandOverTest, TheViewsUpdateRefreshesEveryKind) {
  registerAs(&RecordingProperties::construct);
  view_->update();
  view_->update();
  ASSERT_EQ(updateCalls().size(), 2u);
  EXPECT_EQ(updateCalls()[0].flags, 0x1Fu);
  EXPECT_EQ(updateCalls()[1].flags, 0x1Fu);
  EXPECT_EQ(madeProperties(), 1);
}

TEST_F(ViewPropertiesHandOverTest, TheVectorizerDisplaysThePropertiesOfItsView) {
  registerAs(&RecordingProperties::construct);
  KvGsBaseVectorizer vectorizer;
  KvGsPropertiesDirectRenderOutput* const output = outputStandIn();
  // Without a view, then with a view that has no properties yet.
  EXPECT_FALSE(vectorizer.displayViewportProperties(output, 0x06));
  vectorizer.attachView(view_.get());
  EXPECT_EQ(vectorizer.gsView(), view_.get());
  EXPECT_FALSE(vectorizer.displayViewportProperties(output, 0x06));
  EXPECT_TRUE(displayCalls().empty());
  view_->refreshProperties(0x07);
  struct Case {
    KvGsPropertiesDirectRenderOutput* output;
    uint32_t flags;
  };
  const Case cases[] = {{output, 0x06}, {nullptr, 0x10}, {output, 0x1F}};
  for (const Case& c : cases) {
    displayCalls().clear();
    EXPECT_TRUE(vectorizer.displayViewportProperties(c.output, c.flags));
    ASSERT_EQ(displayCalls().size(), 1u);
    EXPECT_EQ(displayCalls()[0].vectorizer, &vectorizer);
    EXPECT_EQ(displayCalls()[0].output, c.output);
    EXPECT_EQ(displayCalls()[0].flags, c.flags);
  }
}

TEST_F(ViewPropertiesHandOverTest, AStyleHandedBackIsAdoptedOnlyWhenItDiffers) {
  KvGsBaseVectorizer vectorizer;
  vectorizer.attachView(view_.get());
  const KvSmartPtr<KvGiVisualStyleDataContainer> read =
      KvGiVisualStyleDataContainer::createObject();
  EXPECT_FALSE(view_->viewportVisualStyle(*read));

  const KvSmartPtr<KvGiVisualStyleDataContainer> style =
      KvGiVisualStyleDataContainer::createObject();
  style->configureForType(4);
  struct Step {
    int32_t displaySettings;  // property 25 of the style handed over
    int expectedInvalidations;
  };
  const Step steps[] = {{0x1, 1}, {0x1, 1}, {0x0, 2}, {0x0, 2}, {0x1, 3}};
  for (const Step& s : steps) {
    style->assignProperty(25, KvGiVariantValue::ofInt(s.displaySettings), 0);
    vectorizer.assignViewVisualStyle(*style);
    EXPECT_EQ(view_->invalidations, s.expectedInvalidations);
    ASSERT_TRUE(view_->viewportVisualStyle(*read));
    EXPECT_TRUE(read->isEqual(*style));
  }
  // The view keeps its own copy: the style handed over may change or go.
  style->assignProperty(25, KvGiVariantValue::ofInt(0x7), 0);
  ASSERT_TRUE(view_->viewportVisualStyle(*read));
  EXPECT_EQ(read->fetchProperty(25).intValue(), 0x1);
}

TEST_F(ViewPropertiesHandOverTest, AnotherRenderModeClearsTheOptionsItDoesNotKeep) {
  struct Case {
    int32_t mode;
    bool keepsWireframe;
    bool keepsHiddenLine;
  };
  const Case cases[] = {{1, true, false}, {2, false, true}, {3, false, false}, {0, false, false}};
  for (const Case& c : cases) {
    view_->assignMode(c.mode == 0 ? 5 : 0);  // from another mode
    view_->assignWireframeOption(true);
    view_->assignHiddenLineOption(true);
    EXPECT_EQ(view_->viewFlags() & 0xC000u, 0xC000u);
    const int before = view_->invalidations;
    view_->assignMode(c.mode);
    EXPECT_EQ(view_->invalidations, before + 1) << c.mode;
    EXPECT_EQ(view_->wireframeOption(), c.keepsWireframe) << c.mode;
    EXPECT_EQ(view_->hiddenLineOption(), c.keepsHiddenLine) << c.mode;
    EXPECT_EQ((view_->viewFlags() & 0x4000u) != 0, c.keepsWireframe);
    EXPECT_EQ((view_->viewFlags() & 0x8000u) != 0, c.keepsHiddenLine);
  }
  // The same mode again changes nothing.
  view_->assignWireframeOption(true);
  const int before = view_->invalidations;
  view_->assignMode(view_->mode());
  EXPECT_EQ(view_->invalidations, before);
  EXPECT_TRUE(view_->wireframeOption());
}

TEST_F(ViewPropertiesHandOverTest, FlatWireframeOutputShowsModeOneAsModeZeroUnlessTheViewKeepsWireframe) {
  struct Case {
    bool flatWireframe;
    bool wireframeOption;
    int32_t asked;
    int32_t taken;
  };
  const Case cases[] = {
      {true, false, 1, 0}, {true, true, 1, 1},  {false, false, 1, 1},
      {true, false, 2, 2}, {true, false, 0, 0}, {false, true, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(&c - cases));
    context_->flatWireframe = c.flatWireframe;
    view_->assignMode(c.asked == 3 ? 4 : 3);  // from another mode
    view_->assignWireframeOption(c.wireframeOption);
    view_->assignMode(c.asked);
    EXPECT_EQ(view_->mode(), c.taken);
  }
}

}  // namespace
}  // namespace kvgsviewimplpropertiestest

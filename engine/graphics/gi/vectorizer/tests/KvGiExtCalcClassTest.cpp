// How the extents calculator gets its accumulator from the class factory, and what it raises
// when the factory cannot give one.
#include "KvGiExtCalc.h"
#include "KvGiForObliqueExtCalc.h"

#include <gtest/gtest.h>

#include <functional>

#include "KvError.h"
#include "KvGiConveyorClasses.h"
#include "KvGiConveyorEmbranchmentImpl.h"
#include "KvGiConveyorNodes.h"
#include "KvGiDrawable.h"
#include "KvGiGeometry.h"
#include "KvGiCommonDraw.h"
#include "KvGiSubEntityTraits.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGiExtAccumImpl.h"
#include "KvGiModelToViewProcImpl.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiXformImpl.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvTestSupport.h"

namespace kvgiextcalcclasstest {
namespace {

KvRxObjectPtr extCalcMakesNothing() { return KvRxObjectPtr(); }

class ExtCalcClassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    kvgiInstallConveyorClasses();
    kvgiInstallModelToViewProc();
  }
  // Every case leaves the accumulator's class as the runtime installs it.
  void TearDown() override {
    if (!KvGiExtAccum::staticClass()) KvGiExtAccum::registerClass();
    kvgiInstallConstructor<KvGiExtAccum, KvGiExtAccumImpl>();
  }
  kvgi_pipeline_test::Runtime runtime_;
};

TEST_F(ExtCalcClassTest, AFactoryOfAnotherKindRaisesNotThatKindOfClass) {
  struct Row {
    const char* what;
    KvPseudoConstructor constructor;
    KvResult raised;
  };
  const Row rows[] = {
      {"a branch node", &kvrxConstructPlain<KvGiConveyorEmbranchmentImpl>, eNotThatKindOfClass},
      {"a transform node", &kvrxConstructPlain<KvGiXformImpl>, eNotThatKindOfClass},
      {"nothing", &extCalcMakesNothing, eNotInitializedYet},
  };
  // Making the calculator installs the library's constructors where a class has none: the one
  // assigned here must survive that.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    KvGiExtAccum::staticClass()->assignConstructor(row.constructor);
    EXPECT_EQ(errorRaisedBy([] { KvGiExtCalc calc; }), row.raised);
  }
  kvgiInstallConstructor<KvGiExtAccum, KvGiExtAccumImpl>();
  EXPECT_EQ(errorRaisedBy([] { KvGiExtCalc calc; }), eOk);
}

TEST_F(ExtCalcClassTest, AMissingClassRaisesNotInitializedYet) {
  KvGiExtAccum::unregisterClass();
  ASSERT_EQ(KvGiExtAccum::staticClass(), nullptr);
  EXPECT_EQ(errorRaisedBy([] { KvGiExtCalc calc; }), eNotInitializedYet);
}

}  // namespace
}  // namespace kvgiextcalcclasstest

namespace kvgiextcalcclasstest {
namespace {

// A drawable that runs what the test gives it, with the colour it finds on the traits.
class MeasuredDrawable : public KvStaticRxObject<KvGiDrawable> {
 public:
  std::function<void(KvGiWorldDraw&)> draw = [](KvGiWorldDraw&) {};
  mutable int16_t colourSeen = -1;
  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }
  uint32_t onApplyTraits(KvGiDrawableTraits* t) const override {
    if (auto* s = dynamic_cast<KvGiSubEntityTraits*>(t)) colourSeen = s->getColorIndex();
    return 0x10;  // a drawable the base vectorizer would hide
  }
  bool onDrawWorld(KvGiWorldDraw* w) const override {
    draw(*w);
    return true;
  }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

// Declared corners travel like any geometry, through the drawable's model transform; nested
// drawing neither resets the traits set before it nor hides a drawable by its flags.
TEST_F(ExtCalcClassTest, DeclaredCornersAreTransformedAndNestingResetsNothing) {
  KvGiExtCalc calc;
  calc.beginDrawing();
  calc.resetExtents();
  calc.traitsFace().assignColorIndex(3);
  MeasuredDrawable moved;
  moved.draw = [](KvGiWorldDraw& w) {
    w.worldGeometry().pushTransformMatrix(KvGeMatrix3d::translationMatrix(KvGeVector3d(10, 0, 0)));
    const KvGePoint3d corners[2] = {{0, 0, 0}, {1, 1, 1}};
    w.worldGeometry().declareExtents(corners);
    EXPECT_TRUE(w.regenAborted());
    w.worldGeometry().popTransform();
  };
  EXPECT_TRUE(calc.drawNested(&moved));
  EXPECT_EQ(moved.colourSeen, 3);
  EXPECT_FALSE(calc.worldDraw().regenAborted());
  KvGeExtents3d box;
  ASSERT_TRUE(calc.accumulatedExtents(box));
  EXPECT_TRUE(box.minPoint.isEqualTo(KvGePoint3d(10, 0, 0)));
  EXPECT_TRUE(box.maxPoint.isEqualTo(KvGePoint3d(11, 1, 1)));
  calc.endDrawing();
}

// A drawable that leaves its world drawing unfinished, so the viewport drawing follows, and
// strokes a segment in each while recording the kinds reported to it.
class KindRecorder : public KvStaticRxObject<KvGiDrawable> {
 public:
  mutable int32_t worldKind = -1, viewportKind = -1;
  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0; }
  bool onDrawWorld(KvGiWorldDraw* w) const override {
    worldKind = w->regenKind();
    const KvGePoint3d stroke[2] = {{0, 0, 0}, {2, 1, 0}};
    w->worldGeometry().emitPolyline(2, stroke, nullptr, -1);
    return false;
  }
  void onDrawViewport(KvGiViewportDraw* v) const override {
    viewportKind = v->regenKind();
    const KvGePoint3d stroke[2] = {{-1, 0, 0}, {0, 3, 0}};
    v->anyGeometry().emitPolyline(2, stroke, nullptr, -1);
  }
};

// The oblique-text calculator reports kind 4 through both faces and collects extents as the
// calculator it extends does.
TEST_F(ExtCalcClassTest, ObliqueCalculatorReportsKindFourToBothDrawings) {
  KvGiForObliqueExtCalc calc;
  calc.beginDrawing();
  calc.resetExtents();
  KvGeExtents3d box;
  EXPECT_FALSE(calc.accumulatedExtents(box));
  KindRecorder drawn;
  EXPECT_FALSE(calc.drawNested(&drawn));
  EXPECT_EQ(drawn.worldKind, 4);
  EXPECT_EQ(drawn.viewportKind, 4);
  ASSERT_TRUE(calc.accumulatedExtents(box));
  EXPECT_TRUE(box.minPoint.isEqualTo(KvGePoint3d(-1, 0, 0)));
  EXPECT_TRUE(box.maxPoint.isEqualTo(KvGePoint3d(2, 3, 0)));
  calc.endDrawing();
}

}  // namespace
}  // namespace kvgiextcalcclasstest

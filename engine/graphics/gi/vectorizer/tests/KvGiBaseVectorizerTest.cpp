#include "KvGiBaseVectorizer.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGiClipBoundary.h"
#include "KvCmEntityColor.h"
#include "KvGiContext.h"
#include "KvGiDgLinetypeModifiers.h"
#include "KvGiHatchPattern.h"
#include "KvGiMapper.h"
#include "KvGiLayerTraits.h"
#include "KvGiConveyorClasses.h"
#include "KvGiExtCalc.h"
#include "KvGiModelToViewProcImpl.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiRasterImage.h"
#include "KvGsViewWrapperMinimalImpl.h"

namespace kvgibasevectorizertest {
namespace {

using kvgi_pipeline_test::Sink;

// A drawable whose traits and drawing are given as functions.
class Drawable : public KvStaticRxObject<KvGiDrawable> {
 public:
  std::function<uint32_t(KvGiSubEntityTraits&)> traits = [](KvGiSubEntityTraits&) { return 0u; };
  std::function<void(KvGiWorldDraw&)> draw = [](KvGiWorldDraw&) {};

  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }
  uint32_t onApplyTraits(KvGiDrawableTraits* t) const override {
    KvSmartPtr<KvGiSubEntityTraits> sub = KvGiSubEntityTraits::query(t);
    return sub ? traits(*sub) : 0u;
  }
  bool onDrawWorld(KvGiWorldDraw* w) const override {
    draw(*w);
    return true;
  }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

// Records each polyline with the effective colour and the selection marker it came with.
class TraitsSink : public KvGiEmptyGeometry {
 public:
  explicit TraitsSink(KvGiBaseVectorizer& v) : v_(v) {}
  void polylineProc(int32_t count, const KvGePoint3d*, const KvGeVector3d*, const KvGeVector3d*,
                    intptr_t marker) override {
    seen.push_back({count, v_.effectiveTraits().trueColor, v_.selectionMarker(), marker});
  }
  struct Seen {
    int32_t count;
    KvCmEntityColor color;
    intptr_t currentMarker;
    intptr_t passedMarker;
  };
  std::vector<Seen> seen;

 private:
  KvGiBaseVectorizer& v_;
};

class VectorizerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    kvgiInstallConveyorClasses();
    kvgiInstallModelToViewProc();
  }
  kvgi_pipeline_test::Runtime runtime_;
};

const KvGePoint3d kLine[2] = {{0, 0, 0}, {1, 1, 0}};

// A drawable that pops more transforms than it pushed draws on, its next primitives in the world.
TEST_F(VectorizerTest, APopWithoutAPushIsPassedBy) {
  struct Row {
    int pushes;
    int pops;
  };
  const Row rows[] = {{0, 1}, {1, 2}, {2, 5}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.pops - r.pushes);
    KvGiBaseVectorizer v;
    Sink sink;
    v.outputFace().attachDestination(sink);
    v.beginDrawing();
    for (int i = 0; i < r.pushes; ++i)
      v.worldGeometry().pushTransformMatrix(KvGeMatrix3d::uniformScaleMatrix(4.0));
    for (int i = 0; i < r.pops; ++i) EXPECT_NO_THROW(v.worldGeometry().popTransform());
    EXPECT_TRUE(v.worldGeometry().modelToWorldMatrix().isEqualTo(KvGeMatrix3d::kIdentity));
    v.worldGeometry().emitPolyline(2, kLine, nullptr, -1);
    ASSERT_EQ(sink.out.size(), 1u);
    EXPECT_TRUE(sink.out[0].points[1].isEqualTo(kLine[1]));
    v.endDrawing();
  }
}

TEST_F(VectorizerTest, EffectiveTraitsRightAfterBeginDrawing) {
  KvGiBaseVectorizer v;
  v.beginDrawing();
  const KvGiSubEntityTraitsData& t = v.effectiveTraits();
  EXPECT_EQ(t.trueColor.color(), 0xC3000007u);
  EXPECT_EQ(t.lineWeight, 0);
  EXPECT_EQ(t.plotStyleNameType, 2);
  EXPECT_EQ(t.transparency.serializeOut(), 0x020000FFu);
  v.endDrawing();
}

// A change outside the recompute group copies only the trait that changed: the lock flag 0x10
// that resolution against a locking by-block record added stays when the draw flags change, and
// the draw flags stay when the lock flags change.
TEST_F(VectorizerTest, AChangeOutsideTheRecomputeGroupCopiesOnlyThatTrait) {
  KvGiBaseVectorizer v;
  v.beginDrawing();
  KvGiSubEntityTraitsData block;
  block.lockFlags = 0x10;
  v.assignByBlockTraits(&block);
  ASSERT_EQ(v.effectiveTraits().lockFlags & 0x10u, 0x10u);
  v.traitsFace().assignDrawFlags(0x2);
  EXPECT_EQ(v.effectiveTraits().drawFlags, 0x2u);
  EXPECT_EQ(v.effectiveTraits().lockFlags & 0x10u, 0x10u);
  v.traitsFace().assignShadowFlags(0x3);
  v.traitsFace().assignSelectionFlags(0x5);
  const KvGiSubEntityTraitsData& e = v.effectiveTraits();
  EXPECT_EQ(e.shadowFlags, 0x3u);
  EXPECT_EQ(e.selectionWord & 0xFFu, 0x5u);
  EXPECT_EQ(e.lockFlags & 0x10u, 0x10u);
  v.assignByBlockTraits(nullptr);
  v.endDrawing();
}

TEST_F(VectorizerTest, ColourByBlockResolvesAgainstTheEnclosingReference) {
  KvGiBaseVectorizer v;
  TraitsSink sink(v);
  v.outputFace().attachDestination(sink);
  Drawable inner;
  inner.traits = [](KvGiSubEntityTraits& t) {
    t.assignColorIndex(0);
    return 0u;
  };
  inner.draw = [](KvGiWorldDraw& w) { w.worldGeometry().emitPolyline(2, kLine, nullptr, -1); };
  Drawable reference;
  reference.traits = [](KvGiSubEntityTraits& t) {
    t.assignColorIndex(1);
    return 0x4u;  // hands its traits on as by-block traits
  };
  reference.draw = [&inner](KvGiWorldDraw& w) { w.worldGeometry().drawNested(&inner); };
  v.beginDrawing();
  v.drawNested(&reference);
  v.drawNested(&inner);
  v.endDrawing();
  ASSERT_EQ(sink.seen.size(), 2u);
  EXPECT_EQ(sink.seen[0].color.color(), 0xC3000001u);  // red through the reference
  EXPECT_EQ(sink.seen[1].color.color(), 0xC3000007u);  // foreground at the top
}

TEST_F(VectorizerTest, AByBlockStateHandsTheTraitsBeingSetOnUntilItIsReleased) {
  KvGiBaseVectorizer v;
  TraitsSink sink(v);
  v.outputFace().attachDestination(sink);
  Drawable byBlock;
  byBlock.traits = [](KvGiSubEntityTraits& t) {
    t.assignColorIndex(0);
    return 0u;
  };
  byBlock.draw = [](KvGiWorldDraw& w) { w.worldGeometry().emitPolyline(2, kLine, nullptr, -1); };
  v.beginDrawing();
  v.traitsFace().assignColorIndex(3);
  {
    const KvSmartPtr<KvGiByBlockSaveState> state = v.createByBlockSaveState();
    EXPECT_EQ(state->byBlockTraits().trueColor.color(), 0xC3000003u);
    v.drawNested(&byBlock);
  }
  v.drawNested(&byBlock);
  v.endDrawing();
  ASSERT_EQ(sink.seen.size(), 2u);
  EXPECT_EQ(sink.seen[0].color.color(), 0xC3000003u);  // green, handed on
  EXPECT_EQ(sink.seen[1].color.color(), 0xC3000007u);  // released: foreground again
}

// A drawing that raises inside a reference leaves no by-block traits of the reference behind.
TEST_F(VectorizerTest, ByBlockTraitsAreSetBackWhenANestedDrawingRaises) {
  KvGiBaseVectorizer v;
  TraitsSink sink(v);
  v.outputFace().attachDestination(sink);
  Drawable failing;
  failing.draw = [](KvGiWorldDraw&) { throw KvError(eInvalidInput); };
  Drawable reference;
  reference.traits = [](KvGiSubEntityTraits& t) {
    t.assignColorIndex(1);
    return 0x4u;
  };
  reference.draw = [&failing](KvGiWorldDraw& w) { w.worldGeometry().drawNested(&failing); };
  Drawable byBlock;
  byBlock.traits = [](KvGiSubEntityTraits& t) {
    t.assignColorIndex(0);
    return 0u;
  };
  byBlock.draw = [](KvGiWorldDraw& w) { w.worldGeometry().emitPolyline(2, kLine, nullptr, -1); };
  v.beginDrawing();
  EXPECT_THROW(v.drawNested(&reference), KvError);
  v.drawNested(&byBlock);
  v.endDrawing();
  ASSERT_EQ(sink.seen.size(), 1u);
  EXPECT_EQ(sink.seen[0].color.color(), 0xC3000007u);
}

TEST_F(VectorizerTest, DrawFlagsDifferingOnlyInIgnoredBitsRaiseNothing) {
  KvGiBaseVectorizer v;
  v.beginDrawing();
  KvGiSubEntityTraits& t = v.traitsFace();
  t.assignDrawFlags(0x1);
  EXPECT_EQ(v.effectiveTraits().drawFlags, 0x1u);
  t.assignDrawFlags(0x1 | 0x10000);
  EXPECT_EQ(t.getDrawFlags(), 0x10001u);
  EXPECT_EQ(v.effectiveTraits().drawFlags, 0x1u);  // no recompute was asked for
  t.assignDrawFlags(0x3);
  EXPECT_EQ(v.effectiveTraits().drawFlags, 0x3u);
  v.endDrawing();
}

// A vectorizer that logs the trait bit of every setter call on its traits face.
class SetterLogVectorizer : public KvGiBaseVectorizer {
 public:
  std::vector<uint32_t> calls;
  uint32_t pendingChanges() const { return changed_; }
  void clearPendingChanges() { changed_ = 0; }

 protected:
  void onTraitAssigned(uint32_t bit) override { calls.push_back(bit); }
};

// Each setter reports its trait, also when it sets the value already in force and so marks
// nothing changed.
TEST_F(VectorizerTest, EverySetterCallReportsItsTraitEvenWithTheValueInForce) {
  using Set = std::function<void(KvGiSubEntityTraits&)>;
  struct Row {
    const char* name;
    uint32_t bit;
    Set again;
  };
  const Row rows[] = {
      {"colour index", 0x1, [](KvGiSubEntityTraits& t) { t.assignColorIndex(t.getColorIndex()); }},
      {"true colour", 0x1, [](KvGiSubEntityTraits& t) { t.assignTrueColor(t.getTrueColor()); }},
      {"layer", 0x2, [](KvGiSubEntityTraits& t) { t.assignLayer(t.getLayer()); }},
      {"linetype", 0x4, [](KvGiSubEntityTraits& t) { t.assignLineType(t.getLineType()); }},
      {"fill type", 0x8, [](KvGiSubEntityTraits& t) { t.assignFillType(t.getFillType()); }},
      {"lineweight", 0x10, [](KvGiSubEntityTraits& t) { t.assignLineWeight(t.getLineWeight()); }},
      {"linetype scale", 0x20,
       [](KvGiSubEntityTraits& t) { t.assignLineTypeScale(t.getLineTypeScale()); }},
      {"thickness", 0x40, [](KvGiSubEntityTraits& t) { t.assignThickness(t.getThickness()); }},
      {"plot style", 0x80,
       [](KvGiSubEntityTraits& t) { t.assignPlotStyle(t.getPlotStyleType(), t.getPlotStyleId()); }},
      {"material", 0x100, [](KvGiSubEntityTraits& t) { t.assignMaterial(t.getMaterial()); }},
      {"mapper", 0x200, [](KvGiSubEntityTraits& t) { t.assignMapper(t.getMapper()); }},
      {"visual style", 0x400,
       [](KvGiSubEntityTraits& t) { t.assignVisualStyle(t.getVisualStyle()); }},
      {"transparency", 0x800,
       [](KvGiSubEntityTraits& t) { t.assignTransparency(t.getTransparency()); }},
      {"draw flags", 0x1000, [](KvGiSubEntityTraits& t) { t.assignDrawFlags(t.getDrawFlags()); }},
      {"selection geometry", 0x2000,
       [](KvGiSubEntityTraits& t) { t.assignSelectionGeom(t.getSelectionGeom()); }},
      {"shadow flags", 0x4000,
       [](KvGiSubEntityTraits& t) { t.assignShadowFlags(t.getShadowFlags()); }},
      {"sectionable", 0x8000,
       [](KvGiSubEntityTraits& t) { t.assignSectionable(t.getSectionable()); }},
      {"selection flags", 0x10000,
       [](KvGiSubEntityTraits& t) { t.assignSelectionFlags(t.getSelectionFlags()); }},
      {"secondary colour", 0x20000,
       [](KvGiSubEntityTraits& t) { t.assignSecondaryTrueColor(t.getSecondaryTrueColor()); }},
      {"line style modifiers", 0x40000,
       [](KvGiSubEntityTraits& t) { t.assignLineStyleModifiers(t.getLineStyleModifiers()); }},
      {"fill", 0x80000, [](KvGiSubEntityTraits& t) { t.assignFill(t.getFill()); }},
      {"lock flags", 0x200000, [](KvGiSubEntityTraits& t) { t.assignLockFlags(t.getLockFlags()); }},
      {"auxiliary data", 0x400000,
       [](KvGiSubEntityTraits& t) { t.assignAuxData(t.getAuxData().get()); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SetterLogVectorizer v;
    v.beginDrawing();
    v.effectiveTraits();  // settles the changes of the reset
    ASSERT_EQ(v.pendingChanges() & 0x7FFFFFu, 0u);
    v.calls.clear();
    r.again(v.traitsFace());
    EXPECT_EQ(v.calls, std::vector<uint32_t>{r.bit});
    EXPECT_EQ(v.pendingChanges() & 0x7FFFFFu, 0u);
    v.endDrawing();
  }
  // A plain vectorizer takes the same calls and goes on as before.
  KvGiBaseVectorizer plain;
  plain.beginDrawing();
  plain.traitsFace().assignColorIndex(3);
  EXPECT_EQ(plain.effectiveTraits().trueColor.indexValue(), 3);
  plain.endDrawing();
}

// Applying a whole record sets every trait through the setters in one fixed order, the fill
// plane among them, and answers the effective traits of that record.
TEST_F(VectorizerTest, ApplyingARecordRunsTheSettersInOrderAndAnswersItsEffectiveTraits) {
  SetterLogVectorizer v;
  v.beginDrawing();
  KvGiSubEntityTraitsData record;
  record.trueColor = KvCmEntityColor(0xC3000003);
  record.lineWeight = 25;
  record.thickness = 2.0;
  const KvGeVector3d plane(0, 0, 1);
  v.calls.clear();
  const KvGiSubEntityTraitsData& e = v.applyEffectiveTraits(record, &plane);
  const std::vector<uint32_t> order = {0x1,    0x8,    0x2,     0x4,     0x20,    0x10,
                                       0x80,   0x100,  0x40,    0x200,   0x400,   0x800,
                                       0x1000, 0x200000, 0x2000, 0x4000, 0x8000,  0x10000,
                                       0x20000, 0x40000, 0x80000, 0x400000};
  EXPECT_EQ(v.calls, order);
  EXPECT_EQ(e.trueColor.color(), 0xC3000003u);
  EXPECT_EQ(e.lineWeight, 25);
  EXPECT_EQ(e.thickness, 2.0);
  KvGeVector3d got;
  ASSERT_TRUE(v.traitsFace().getFillPlane(got));
  EXPECT_EQ((got - plane).length(), 0.0);
  v.endDrawing();
}

// A setter given a value other than the one in force raises its own changed bit; one given an
// equal value, compared as each trait is compared, raises nothing.
TEST_F(VectorizerTest, EachSetterRaisesItsBitOnlyForAValueThatDiffers) {
  using Set = std::function<void(KvGiSubEntityTraits&)>;
  static KvGiMapper mapper, sameMapper;
  mapper.uTiling = 2;
  sameMapper.uTiling = 2;
  static KvGiDgLinetypeModifiers modifiers, sameModifiers;
  modifiers.flags = sameModifiers.flags = 0x1;
  modifiers.dashScale = sameModifiers.dashScale = 2.5;
  sameModifiers.reserved = 9;
  static const KvSmartPtr<KvGiFill> fill = KvRxObjectImpl<KvGiFill>::createObject();
  static const KvSmartPtr<KvGiFill> aux = KvRxObjectImpl<KvGiFill>::createObject();
  KvDbStub* const id = reinterpret_cast<KvDbStub*>(uintptr_t(0x1000));
  struct Row {
    const char* name;
    uint32_t bit;
    Set first, again;
  };
  const Row rows[] = {
      {"colour index", 0x1, [](KvGiSubEntityTraits& t) { t.assignColorIndex(3); },
       [](KvGiSubEntityTraits& t) { t.assignColorIndex(3); }},
      {"no colour index", 0x1, [](KvGiSubEntityTraits& t) { t.assignColorIndex(257); },
       [](KvGiSubEntityTraits& t) { t.assignColorIndex(257); }},
      {"true colour", 0x1,
       [](KvGiSubEntityTraits& t) { t.assignTrueColor(KvCmEntityColor(0xC2FF0000)); },
       [](KvGiSubEntityTraits& t) { t.assignTrueColor(KvCmEntityColor(0xC2FF0000)); }},
      {"layer", 0x2, [id](KvGiSubEntityTraits& t) { t.assignLayer(id); },
       [id](KvGiSubEntityTraits& t) { t.assignLayer(id); }},
      {"linetype", 0x4, [id](KvGiSubEntityTraits& t) { t.assignLineType(id); },
       [id](KvGiSubEntityTraits& t) { t.assignLineType(id); }},
      {"fill type", 0x8, [](KvGiSubEntityTraits& t) { t.assignFillType(1); },
       [](KvGiSubEntityTraits& t) { t.assignFillType(1); }},
      {"lineweight", 0x10, [](KvGiSubEntityTraits& t) { t.assignLineWeight(35); },
       [](KvGiSubEntityTraits& t) { t.assignLineWeight(35); }},
      {"linetype scale", 0x20, [](KvGiSubEntityTraits& t) { t.assignLineTypeScale(2.0); },
       [](KvGiSubEntityTraits& t) { t.assignLineTypeScale(2.0); }},
      {"thickness", 0x40, [](KvGiSubEntityTraits& t) { t.assignThickness(3.0); },
       [](KvGiSubEntityTraits& t) { t.assignThickness(3.0); }},
      {"plot style", 0x80, [](KvGiSubEntityTraits& t) { t.assignPlotStyle(1, nullptr); },
       [](KvGiSubEntityTraits& t) { t.assignPlotStyle(1, nullptr); }},
      {"material", 0x100, [id](KvGiSubEntityTraits& t) { t.assignMaterial(id); },
       [id](KvGiSubEntityTraits& t) { t.assignMaterial(id); }},
      {"mapper", 0x200, [](KvGiSubEntityTraits& t) { t.assignMapper(&mapper); },
       [](KvGiSubEntityTraits& t) { t.assignMapper(&sameMapper); }},
      {"visual style", 0x400, [id](KvGiSubEntityTraits& t) { t.assignVisualStyle(id); },
       [id](KvGiSubEntityTraits& t) { t.assignVisualStyle(id); }},
      {"transparency", 0x800,
       [](KvGiSubEntityTraits& t) { t.assignTransparency(KvCmTransparency(0x02000080)); },
       [](KvGiSubEntityTraits& t) { t.assignTransparency(KvCmTransparency(0x02000080)); }},
      {"draw flags", 0x1000, [](KvGiSubEntityTraits& t) { t.assignDrawFlags(0x2); },
       [](KvGiSubEntityTraits& t) { t.assignDrawFlags(0x2); }},
      {"selection geometry", 0x2000, [](KvGiSubEntityTraits& t) { t.assignSelectionGeom(true); },
       [](KvGiSubEntityTraits& t) { t.assignSelectionGeom(true); }},
      {"shadow flags", 0x4000, [](KvGiSubEntityTraits& t) { t.assignShadowFlags(4); },
       [](KvGiSubEntityTraits& t) { t.assignShadowFlags(4); }},
      {"sectionable", 0x8000, [](KvGiSubEntityTraits& t) { t.assignSectionable(true); },
       [](KvGiSubEntityTraits& t) { t.assignSectionable(true); }},
      {"selection flags", 0x10000, [](KvGiSubEntityTraits& t) { t.assignSelectionFlags(5); },
       [](KvGiSubEntityTraits& t) { t.assignSelectionFlags(5); }},
      {"secondary colour", 0x20000,
       [](KvGiSubEntityTraits& t) { t.assignSecondaryTrueColor(KvCmEntityColor(0xC3000001)); },
       [](KvGiSubEntityTraits& t) { t.assignSecondaryTrueColor(KvCmEntityColor(0xC3000001)); }},
      {"line style modifiers", 0x40000,
       [](KvGiSubEntityTraits& t) { t.assignLineStyleModifiers(&modifiers); },
       [](KvGiSubEntityTraits& t) { t.assignLineStyleModifiers(&sameModifiers); }},
      {"fill", 0x80000, [](KvGiSubEntityTraits& t) { t.assignFill(fill.get()); },
       [](KvGiSubEntityTraits& t) { t.assignFill(fill.get()); }},
      {"lock flags", 0x200000, [](KvGiSubEntityTraits& t) { t.assignLockFlags(6); },
       [](KvGiSubEntityTraits& t) { t.assignLockFlags(6); }},
      {"auxiliary data", 0x400000, [](KvGiSubEntityTraits& t) { t.assignAuxData(aux.get()); },
       [](KvGiSubEntityTraits& t) { t.assignAuxData(aux.get()); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SetterLogVectorizer v;
    v.beginDrawing();
    v.effectiveTraits();
    ASSERT_EQ(v.pendingChanges() & 0x7FFFFFu, 0u);
    r.first(v.traitsFace());
    EXPECT_EQ(v.pendingChanges() & 0x7FFFFFu, r.bit);
    // Settle the change without the effective traits, which would open the made-up ids.
    v.clearPendingChanges();
    r.again(v.traitsFace());
    EXPECT_EQ(v.pendingChanges() & 0x7FFFFFu, 0u);
    v.clearPendingChanges();
    v.traitsFace().assignLineStyleModifiers(nullptr);
    v.traitsFace().assignLayer(nullptr);
    v.traitsFace().assignAuxData(nullptr);
    v.endDrawing();
  }
}

// An index is never equal to a true colour, even one whose nearest index is the same.
TEST_F(VectorizerTest, AnIndexReplacesATrueColourOfTheSameIndex) {
  SetterLogVectorizer v;
  v.beginDrawing();
  v.traitsFace().assignTrueColor(KvCmEntityColor(0xC2FFFFFF));
  v.clearPendingChanges();
  v.traitsFace().assignColorIndex(v.traitsFace().getColorIndex());
  EXPECT_EQ(v.pendingChanges() & 0x1u, 0x1u);
  EXPECT_EQ(v.traitsFace().getTrueColor().color(),
            0xC3000000u | uint32_t(v.traitsFace().getColorIndex()));
  v.endDrawing();
}

TEST_F(VectorizerTest, PolylineSegmentsTakeTheirOwnMarkers) {
  KvGiBaseVectorizer v;
  TraitsSink sink(v);
  v.outputFace().attachDestination(sink);
  v.beginDrawing();
  const KvGePoint3d four[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  v.setDrawContextFlags(0x100, true);
  v.worldGeometry().emitPolyline(4, four, nullptr, 10);
  ASSERT_EQ(sink.seen.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sink.seen[i].count, 2);
    EXPECT_EQ(sink.seen[i].currentMarker, intptr_t(10 + i));
    EXPECT_EQ(sink.seen[i].passedMarker, -1);
  }
  EXPECT_EQ(v.selectionMarker(), 12);
  sink.seen.clear();
  v.setDrawContextFlags(0x100, false);
  v.worldGeometry().emitPolyline(4, four, nullptr, 10);
  ASSERT_EQ(sink.seen.size(), 1u);
  EXPECT_EQ(sink.seen[0].count, 4);
  EXPECT_EQ(sink.seen[0].passedMarker, 10);
  v.endDrawing();
}

// Lines, rays and circles through points reach the conveyor as their conveyor calls: a line
// and a ray by base and direction, a world line mapped into the model, a circle or arc through
// three points with the unit normal of their plane times the thickness, and points of a set
// each with its own unit normal times the thickness.
TEST_F(VectorizerTest, PrimitivesReachTheConveyorAsTheirConveyorCalls) {
  class CallSink : public Sink {
   public:
    void xlineProc2(const KvGePoint3d& base, const KvGeVector3d& direction) override {
      calls.push_back({"xline", base, direction});
    }
    void rayProc2(const KvGePoint3d& base, const KvGeVector3d& direction) override {
      calls.push_back({"ray", base, direction});
    }
    void circle3ptProc(const KvGePoint3d& p1, const KvGePoint3d&, const KvGePoint3d&,
                       const KvGeVector3d* extrusion) override {
      calls.push_back({"circle3pt", p1, extrusion ? *extrusion : KvGeVector3d(9, 9, 9)});
    }
    void circArc3ptProc(const KvGePoint3d& p1, const KvGePoint3d&, const KvGePoint3d&, int32_t,
                        const KvGeVector3d* extrusion) override {
      calls.push_back({"arc3pt", p1, extrusion ? *extrusion : KvGeVector3d(9, 9, 9)});
    }
    void polypointProc(int32_t count, const KvGePoint3d* points, const KvCmEntityColor*,
                       const KvCmTransparency*, const KvGeVector3d*,
                       const KvGeVector3d* extrusions, const intptr_t*, int32_t) override {
      for (int32_t i = 0; i < count; ++i)
        calls.push_back(
            {"point", points[i], extrusions ? extrusions[i] : KvGeVector3d(9, 9, 9)});
    }
    struct Call {
      std::string kind;
      KvGePoint3d point;
      KvGeVector3d vector;
    };
    std::vector<Call> calls;
  };
  KvGiBaseVectorizer v;
  CallSink sink;
  v.outputFace().attachDestination(sink);
  v.beginDrawing();
  KvGiWorldGeometry& g = v.worldGeometry();
  g.emitXline(KvGePoint3d(1, 1, 0), KvGePoint3d(4, 5, 0));
  g.emitRay(KvGePoint3d(2, 0, 0), KvGePoint3d(2, 3, 0));
  g.pushTransformMatrix(KvGeMatrix3d::translationMatrix(KvGeVector3d(10, 0, 0)));
  const KvGePoint3d world[2] = {{10, 0, 0}, {11, 0, 0}};
  g.emitWorldLine(world);
  g.popTransform();
  v.traitsFace().assignThickness(3.0);
  g.emitCircleThroughPoints(KvGePoint3d(0, 0, 0), KvGePoint3d(0, 2, 0), KvGePoint3d(0, 0, 2));
  g.emitArcThroughPoints(KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0), KvGePoint3d(0, 2, 0), 0);
  const KvGePoint3d dots[2] = {{0, 0, 0}, {1, 0, 0}};
  const KvGeVector3d normals[2] = {{0, 0, 4}, {0, 2, 0}};
  g.emitPointSet(2, dots, nullptr, nullptr, normals, nullptr, 0);
  v.traitsFace().assignThickness(0.0);
  g.emitPointSet(1, dots, nullptr, nullptr, normals, nullptr, 0);
  v.endDrawing();

  ASSERT_EQ(sink.calls.size(), 7u);
  const struct {
    const char* kind;
    KvGePoint3d point;
    KvGeVector3d vector;
  } expected[] = {
      {"xline", {1, 1, 0}, {3, 4, 0}},  {"ray", {2, 0, 0}, {0, 3, 0}},
      {"circle3pt", {0, 0, 0}, {3, 0, 0}}, {"arc3pt", {0, 0, 0}, {0, 0, 3}},
      {"point", {0, 0, 0}, {0, 0, 3}},  {"point", {1, 0, 0}, {0, 3, 0}},
      {"point", {0, 0, 0}, {9, 9, 9}},
  };
  for (size_t i = 0; i < sink.calls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sink.calls[i].kind, expected[i].kind);
    EXPECT_TRUE(sink.calls[i].point.isEqualTo(expected[i].point));
    EXPECT_LT((sink.calls[i].vector - expected[i].vector).length(), 1e-12);
  }
  // The world line arrives where it was given in the world, through the model transform.
  ASSERT_EQ(sink.out.size(), 1u);
  EXPECT_TRUE(sink.out[0].points[0].isEqualTo(KvGePoint3d(10, 0, 0)));
  EXPECT_TRUE(sink.out[0].points[1].isEqualTo(KvGePoint3d(11, 0, 0)));
}

// A polyline that is not drawn (its layer is off) sets none of its segment markers.
TEST_F(VectorizerTest, AnUndrawnPolylineSetsNoSegmentMarker) {
  class OffVectorizer : public KvGiBaseVectorizer {
   public:
    void resolveTraits(const KvGiSubEntityTraitsData* b, KvGiSubEntityTraitsData& r) override {
      KvGiBaseVectorizer::resolveTraits(b, r);
      r.layerStateFlags = 0x1;
    }
  };
  OffVectorizer v;
  TraitsSink sink(v);
  v.outputFace().attachDestination(sink);
  v.beginDrawing();
  v.setDrawContextFlags(0x100, true);
  const KvGePoint3d four[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  v.worldGeometry().emitPolyline(4, four, nullptr, 10);
  EXPECT_TRUE(sink.seen.empty());
  EXPECT_EQ(v.selectionMarker(), 0);
  v.endDrawing();
}

// Records each polygon with the effective colour it is drawn in.
class PolygonSink : public KvGiEmptyGeometry {
 public:
  explicit PolygonSink(KvGiBaseVectorizer& v) : v_(v) {}
  void polygonProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d*,
                   const KvGeVector3d*) override {
    seen.push_back({{points, points + count}, v_.effectiveTraits().trueColor});
  }
  struct Seen {
    std::vector<KvGePoint3d> points;
    KvCmEntityColor color;
  };
  std::vector<Seen> seen;

 private:
  KvGiBaseVectorizer& v_;
};

TEST_F(VectorizerTest, PolygonSetsArriveMovedInTheirGroupsColours) {
  const int32_t positionCounts[] = {2, 1};
  const KvGePoint3d positions[] = {{0, 0, 0}, {5, 0, 0}, {0, 5, 0}};
  const int32_t vertexCounts[] = {3, 4};
  const KvGePoint3d vertices[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0},
                                  {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  KvCmEntityColor colors[2];
  colors[0].assignColorIndex(1);
  colors[1].assignColorIndex(3);
  const KvGeVector3d lift(0, 0, 7);
  KvGiBaseVectorizer v;
  PolygonSink sink(v);
  v.outputFace().attachDestination(sink);
  v.beginDrawing();
  KvGiSubEntityTraits& t = v.traitsFace();
  t.assignColorIndex(5);
  v.worldGeometry().pushTransformMatrix(KvGeMatrix3d::translationMatrix(lift));
  v.worldGeometry().emitPolygonSet(2, positionCounts, positions, vertexCounts, vertices, colors,
                                   nullptr, nullptr, nullptr);
  v.worldGeometry().popTransform();
  {
    ASSERT_EQ(sink.seen.size(), 3u);
    const size_t sizes[] = {3, 3, 4};
    const KvGePoint3d firsts[] = {{0, 0, 7}, {5, 0, 7}, {0, 5, 7}};
    const int16_t indices[] = {1, 1, 3};
    for (size_t i = 0; i < 3; ++i) {
      ASSERT_EQ(sink.seen[i].points.size(), sizes[i]);
      EXPECT_TRUE(sink.seen[i].points[0].isEqualTo(firsts[i])) << i;
      EXPECT_EQ(sink.seen[i].color.indexValue(), indices[i]) << i;
    }
    EXPECT_EQ(t.getTrueColor().indexValue(), 5) << "the drawing's colour comes back";
    v.endDrawing();
  }
}

// Records the raster images that arrive, with what they answer while they are alive.
class ImageSink : public KvGiEmptyGeometry {
 public:
  void rasterImageProc(const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,
                       const KvGiRasterImage* image, int32_t boundaryCount, const KvGePoint2d*,
                       bool transparency, double brightness, double contrast,
                       double fade) override {
    seen.push_back({origin, u, v, image->widthPixels(), image->heightPixels(),
                    image->alphaMode(), image->originKind(), image->pixelColor(1, 0),
                    boundaryCount, transparency, brightness, contrast, fade});
  }
  struct Seen {
    KvGePoint3d origin;
    KvGeVector3d u, v;
    uint32_t width, height;
    int32_t alphaMode, originKind;
    uint32_t secondPixel;
    int32_t boundaryCount;
    bool transparency;
    double brightness, contrast, fade;
  };
  std::vector<Seen> seen;
};

TEST_F(VectorizerTest, PixelImagesArriveAsBgraImagesWithPerPixelVectors) {
  const uint32_t pixels[8] = {0, 0x00FF0000, 0, 0, 0, 0, 0, 0};  // the second pixel red
  struct Case {
    KvGiPixelBlockBGRA32 block;
    int32_t mode;
    bool drawn;
  } cases[] = {{{pixels, 4, 2}, 0, true}, {{pixels, 4, 2}, 3, true}, {{pixels, 0, 2}, 1, false},
               {{pixels, 4, 0}, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    KvGiBaseVectorizer v;
    ImageSink sink;
    v.outputFace().attachDestination(sink);
    v.beginDrawing();
    v.worldGeometry().emitImage(c.block, KvGePoint3d(1, 2, 3), KvGeVector3d(8, 0, 0),
                                KvGeVector3d(0, 6, 0), c.mode);
    v.endDrawing();
    if (!c.drawn) {
      EXPECT_TRUE(sink.seen.empty());
      continue;
    }
    ASSERT_EQ(sink.seen.size(), 1u);
    const ImageSink::Seen& s = sink.seen[0];
    EXPECT_TRUE(s.origin.isEqualTo(KvGePoint3d(1, 2, 3)));
    EXPECT_LT((s.u - KvGeVector3d(2, 0, 0)).length(), 1e-12) << "one pixel across";
    EXPECT_LT((s.v - KvGeVector3d(0, 3, 0)).length(), 1e-12) << "one pixel up";
    EXPECT_EQ(s.width, 4u);
    EXPECT_EQ(s.height, 2u);
    EXPECT_EQ(s.alphaMode, c.mode);
    EXPECT_EQ(s.originKind, 11);
    EXPECT_EQ(s.secondPixel, 0xFF0000u);
    EXPECT_EQ(s.boundaryCount, 0);
    EXPECT_EQ(s.transparency, c.mode != 0);
    EXPECT_EQ(s.brightness, 50.0);
    EXPECT_EQ(s.contrast, 50.0);
    EXPECT_EQ(s.fade, 0.0);
  }
}

// A drawable that only answers its traits flags: a material as a context opens it.
class FlagDrawable : public KvStaticRxObject<KvGiDrawable> {
 public:
  explicit FlagDrawable(uint32_t flags, KvGiObjectId material = nullptr)
      : flags_(flags), material_(material) {}
  bool isStored() const override { return true; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }
  uint32_t onApplyTraits(KvGiDrawableTraits* t) const override {
    // A layer hands its material to the layer traits it is given.
    if (auto* layer = dynamic_cast<KvGiLayerTraits*>(t)) layer->assignMaterial(material_);
    return flags_;
  }
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}

 private:
  uint32_t flags_;
  KvGiObjectId material_;
};

KvGiObjectId fakeId(int n) { return reinterpret_cast<KvGiObjectId>(uintptr_t(0x1000 + 16 * n)); }

// Opens the layer and the materials of the test by their ids, counting the openings.
class MaterialContext : public KvStaticRxObject<KvGiDummyContext<KvGiContext>> {
 public:
  KvSmartPtr<KvGiDrawable> openDrawable(KvGiObjectId id) const override {
    ++opened[id];
    if (id == layer) return KvSmartPtr<KvGiDrawable>(&layerDrawable);
    if (id == byBlock) return KvSmartPtr<KvGiDrawable>(&byBlockMaterial);
    if (id == byLayer) return KvSmartPtr<KvGiDrawable>(&byLayerMaterial);
    if (id == plain || id == layerMaterial || id == referenceMaterial)
      return KvSmartPtr<KvGiDrawable>(&plainMaterial);
    return {};
  }
  KvGiObjectId layer = fakeId(1), byBlock = fakeId(2), byLayer = fakeId(3), plain = fakeId(4),
               layerMaterial = fakeId(5), referenceMaterial = fakeId(6);
  mutable std::map<KvGiObjectId, int> opened;
  mutable FlagDrawable layerDrawable{0x100000, fakeId(5)};
  mutable FlagDrawable byBlockMaterial{0x20000}, byLayerMaterial{0x40000}, plainMaterial{0};
};

// Records the effective material of each polyline.
class MaterialSink : public KvGiEmptyGeometry {
 public:
  explicit MaterialSink(KvGiBaseVectorizer& v) : v_(v) {}
  void polylineProc(int32_t, const KvGePoint3d*, const KvGeVector3d*, const KvGeVector3d*,
                    intptr_t) override {
    seen.push_back(v_.effectiveTraits().material);
  }
  std::vector<KvGiObjectId> seen;

 private:
  KvGiBaseVectorizer& v_;
};

TEST_F(VectorizerTest, MaterialsResolveByBlockAndByLayerAsTheMaterialsAnswer) {
  MaterialContext context;
  KvGiBaseVectorizer v;
  v.bindContext(&context);
  MaterialSink sink(v);
  v.outputFace().attachDestination(sink);
  auto drawing = [&context](KvGiObjectId material) {
    auto d = std::make_unique<Drawable>();
    d->traits = [&context, material](KvGiSubEntityTraits& t) {
      t.assignLayer(context.layer);
      t.assignMaterial(material);
      return 0u;
    };
    d->draw = [](KvGiWorldDraw& w) { w.worldGeometry().emitPolyline(2, kLine, nullptr, -1); };
    return d;
  };
  const auto byLayer = drawing(context.byLayer);
  const auto byBlock = drawing(context.byBlock);
  const auto plain = drawing(context.plain);
  Drawable reference;
  reference.traits = [&context](KvGiSubEntityTraits& t) {
    t.assignLayer(context.layer);
    t.assignMaterial(context.referenceMaterial);
    return 0x4u;  // its traits are the by-block traits of what it draws
  };
  reference.draw = [&](KvGiWorldDraw& w) {
    w.worldGeometry().drawNested(byBlock.get());
    w.worldGeometry().drawNested(byLayer.get());
  };
  v.beginDrawing();
  v.drawNested(byLayer.get());
  v.drawNested(plain.get());
  v.drawNested(&reference);
  v.drawNested(byBlock.get());
  v.drawNested(byLayer.get());
  v.endDrawing();
  const std::vector<KvGiObjectId> want = {
      context.layerMaterial,      // by layer: the layer's material
      context.plain,              // its own
      context.referenceMaterial,  // by block inside the reference: the reference's
      context.layerMaterial,      // by layer inside the reference
      context.byBlock,            // by block at the top: nothing to take it from
      context.layerMaterial,
  };
  EXPECT_EQ(sink.seen, want);
  // Each standard material is asked once; afterwards it is known by its id.
  EXPECT_EQ(context.opened[context.byBlock], 1);
  EXPECT_EQ(context.opened[context.byLayer], 1);
}

TEST_F(VectorizerTest, ThicknessBecomesTheExtrusion) {
  KvGiBaseVectorizer v;
  Sink sink;
  v.outputFace().attachDestination(sink);
  v.beginDrawing();
  v.traitsFace().assignThickness(5.0);
  v.worldGeometry().emitCircle(KvGePoint3d(), 1.0, KvGeVector3d(0, 0, 2));
  v.traitsFace().assignThickness(1e-11);
  v.worldGeometry().emitCircle(KvGePoint3d(), 1.0, KvGeVector3d(0, 0, 2));
  ASSERT_EQ(sink.out.size(), 2u);
  ASSERT_TRUE(sink.out[0].hasExtrusion);
  EXPECT_DOUBLE_EQ(sink.out[0].extrusion.z, 5.0);
  EXPECT_FALSE(sink.out[1].hasExtrusion);
  v.endDrawing();
}

TEST_F(VectorizerTest, ModelTransformsReachThePrimitives) {
  KvGiBaseVectorizer v;
  Sink sink;
  v.outputFace().attachDestination(sink);
  v.beginDrawing();
  Drawable moved;
  moved.draw = [](KvGiWorldDraw& w) {
    KvGiTransformScope scope(w.worldGeometry(),
                             KvGeMatrix3d::translationMatrix(KvGeVector3d(10, 0, 0)));
    w.worldGeometry().emitPolyline(2, kLine, nullptr, -1);
  };
  v.drawNested(&moved);
  v.worldGeometry().emitPolyline(2, kLine, nullptr, -1);
  ASSERT_EQ(sink.out.size(), 2u);
  EXPECT_DOUBLE_EQ(sink.out[0].points[1].x, 11.0);
  EXPECT_DOUBLE_EQ(sink.out[1].points[1].x, 1.0);
  v.endDrawing();
}

TEST_F(VectorizerTest, SelfNestingStopsAtTheDepthBound) {
  KvGiBaseVectorizer v;
  Sink sink;
  v.outputFace().attachDestination(sink);
  Drawable cyclic;
  cyclic.draw = [&cyclic](KvGiWorldDraw& w) {
    w.worldGeometry().emitPolyline(2, kLine, nullptr, -1);
    w.worldGeometry().drawNested(&cyclic);
  };
  v.beginDrawing();
  v.drawNested(&cyclic);
  EXPECT_EQ(sink.out.size(), size_t(KvGiBaseVectorizer::kMaxNesting));
  EXPECT_EQ(v.nestingRefusals(), 1);
  v.endDrawing();
}

TEST_F(VectorizerTest, ExtentsOfDeclaredAndDrawnGeometry) {
  KvGiExtCalc calc;
  calc.beginDrawing();
  KvGeExtents3d box;
  Drawable nothing;
  calc.resetExtents();
  calc.drawNested(&nothing);
  EXPECT_FALSE(calc.accumulatedExtents(box));

  Drawable declaring;
  declaring.draw = [](KvGiWorldDraw& w) {
    const KvGePoint3d corners[2] = {{0, 0, 0}, {1, 1, 1}};
    w.worldGeometry().declareExtents(corners);
    const KvGePoint3d far[2] = {{0, 0, 0}, {5, 5, 5}};
    w.worldGeometry().emitPolyline(2, far, nullptr, -1);
  };
  Drawable second;
  second.draw = [](KvGiWorldDraw& w) {
    w.worldGeometry().emitCircle(KvGePoint3d(3, 0, 0), 1.0, KvGeVector3d(0, 0, 1));
  };
  calc.drawNested(&declaring);
  ASSERT_TRUE(calc.accumulatedExtents(box));
  EXPECT_EQ(box.maxPoint.x, 1.0);
  calc.drawNested(&second);  // the first one's stop does not hide the second
  ASSERT_TRUE(calc.accumulatedExtents(box));
  EXPECT_DOUBLE_EQ(box.maxPoint.x, 4.0);
  EXPECT_DOUBLE_EQ(box.minPoint.y, -1.0);
  EXPECT_DOUBLE_EQ(box.maxPoint.z, 1.0);
  calc.endDrawing();
}

TEST_F(VectorizerTest, ExtentsSurviveAClipRegionThatClipsEverything) {
  KvGiExtCalc calc;
  calc.beginDrawing();
  calc.resetExtents();
  Drawable clipped;
  clipped.draw = [](KvGiWorldDraw& w) {
    // Two equal corners: a rectangle without area, inside which nothing stays visible.
    KvGiClipBoundary nothing;
    nothing.points.pushBack(KvGePoint2d(0, 0));
    nothing.points.pushBack(KvGePoint2d(0, 0));
    w.worldGeometry().pushClipRegion(&nothing);
    const KvGePoint3d hidden[2] = {{-50, -50, 0}, {50, 50, 0}};
    w.worldGeometry().emitPolyline(2, hidden, nullptr, -1);
    w.worldGeometry().popClipRegion();
    w.worldGeometry().emitPolyline(2, kLine, nullptr, -1);
  };
  calc.drawNested(&clipped);
  KvGeExtents3d box;
  ASSERT_TRUE(calc.accumulatedExtents(box));
  EXPECT_EQ(box.minPoint.x, 0.0);
  EXPECT_EQ(box.maxPoint.x, 1.0);
  calc.endDrawing();
}

// The material traits cache lives for one drawing: enabled and reset when it begins, emptied
// and disabled when it ends; the current record changes only for another material or when
// forced.
TEST_F(VectorizerTest, MaterialTraitsAreCurrentPerMaterialAndDrawing) {
  KvGiBaseVectorizer v;
  int a = 0, b = 0;
  const KvGiObjectId first = reinterpret_cast<KvGiObjectId>(&a);
  const KvGiObjectId second = reinterpret_cast<KvGiObjectId>(&b);
  KvGiMaterialTraitsData one, two;
  one.channelFlags = 0x3;
  one.channelMap(0).blendFactor = 0.25;
  two.channelFlags = 0x5;

  v.beginDrawing();
  KvGiMaterialTraitsCache& cache = v.materialTraitsCache();
  EXPECT_TRUE(cache.isEnabled());
  EXPECT_EQ(cache.current().channelFlags, 1u);
  v.setCurrentMaterialTraits(first, one, false);
  EXPECT_EQ(cache.current().channelFlags, 0x3u);
  EXPECT_EQ(cache.current().channelMap(0).blendFactor, 0.25);
  v.setCurrentMaterialTraits(first, two, false);
  EXPECT_EQ(cache.current().channelFlags, 0x3u) << "the same material is current already";
  v.setCurrentMaterialTraits(first, two, true);
  EXPECT_EQ(cache.current().channelFlags, 0x5u) << "forced";
  v.setCurrentMaterialTraits(second, one, false);
  EXPECT_EQ(cache.current().channelFlags, 0x3u);
  cache.keep(second, one);
  EXPECT_EQ(cache.keptCount(), 1u);
  v.endDrawing();
  EXPECT_FALSE(cache.isEnabled());
  EXPECT_EQ(cache.keptCount(), 0u);
  cache.keep(second, one);
  EXPECT_EQ(cache.keptCount(), 0u) << "nothing is kept while disabled";

  v.beginDrawing();
  EXPECT_EQ(cache.current().channelFlags, 1u) << "reset";
  v.setCurrentMaterialTraits(second, two, false);
  EXPECT_EQ(cache.current().channelFlags, 0x5u) << "the remembered material was forgotten";
  v.endDrawing();
}

// A point set's own markers are used while its points are drawn; the drawable's marker is in
// force again afterwards.
TEST_F(VectorizerTest, PointSetMarkersGiveWayToTheMarkerBefore) {
  // Breaks point sets down as the simplifier does, with the vectorizer as their context.
  class PointSink : public TraitsSink {
   public:
    explicit PointSink(KvGiBaseVectorizer& v) : TraitsSink(v), v_(v) {}
    void polypointProc(int32_t count, const KvGePoint3d* points, const KvCmEntityColor* colors,
                       const KvCmTransparency* transparencies, const KvGeVector3d* normals,
                       const KvGeVector3d* extrusions, const intptr_t* markers,
                       int32_t) override {
      polypointAsPolylines(&v_, count, points, colors, transparencies, normals, extrusions,
                           markers);
    }

   private:
    KvGiBaseVectorizer& v_;
  };
  KvGiBaseVectorizer v;
  PointSink sink(v);
  v.outputFace().attachDestination(sink);
  v.beginDrawing();
  v.traits().assignSelectionMarker(30);
  const KvGePoint3d points[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  const intptr_t markers[3] = {5, 6, 7};
  v.worldGeometry().emitPointSet(3, points, nullptr, nullptr, nullptr, markers, 0);
  ASSERT_EQ(sink.seen.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(sink.seen[i].currentMarker, markers[i]);
  EXPECT_EQ(v.selectionMarker(), 30);
  v.endDrawing();
}

// Eye and device primitives pass the output stages, which take their transforms from the
// graphics-system view when there is one: a device square of the unit becomes the view field
// about its centre; without a view it arrives as given.
// The faces are one drawing object: each answers for the interfaces of all of them, and for the
// graphics-system view when there is one.
TEST_F(VectorizerTest, EveryFaceAnswersForTheOthersAndForTheView) {
  class ViewVectorizer : public KvGiBaseVectorizer {
   public:
    const KvGsView* gsView() const override { return view.get(); }
    KvSmartPtr<KvGsViewWrapperMinimalImpl> view;
  };
  ViewVectorizer v;
  const KvRxObject* faces[] = {&v.traitsFace(), &v.worldDraw(), &v.viewportDraw(),
                               &v.worldGeometry(), &v.viewportGeometry()};
  for (const KvRxObject* face : faces) {
    EXPECT_EQ(KvGiSubEntityTraits::query(face).get(), &v.traitsFace());
    EXPECT_EQ(KvGiWorldDraw::query(face).get(), &v.worldDraw());
    EXPECT_EQ(KvGiViewportDraw::query(face).get(), &v.viewportDraw());
    EXPECT_EQ(KvGiWorldGeometry::query(face).get(), &v.worldGeometry());
    EXPECT_EQ(KvGiViewportGeometry::query(face).get(), &v.viewportGeometry());
    EXPECT_EQ(KvGsView::query(face).get(), nullptr);
  }
  v.view = KvGsViewWrapperMinimalImpl::createNew();
  const int32_t before = v.view->referenceCount();
  {
    const KvSmartPtr<KvGsView> view = KvGsView::query(&v.worldDraw());
    EXPECT_EQ(view.get(), v.view.get());
    EXPECT_EQ(v.view->referenceCount(), before + 1);
  }
  EXPECT_EQ(v.view->referenceCount(), before);
}

TEST_F(VectorizerTest, DevicePrimitivesAreMappedOntoTheViewField) {
  class ViewVectorizer : public KvGiBaseVectorizer {
   public:
    const KvGsView* gsView() const override { return view.get(); }
    KvSmartPtr<KvGsViewWrapperMinimalImpl> view;
  };
  class PointSink : public KvGiEmptyGeometry {
   public:
    void polylineProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d*,
                      const KvGeVector3d*, intptr_t) override {
      got.assign(points, points + count);
    }
    std::vector<KvGePoint3d> got;
  };
  const KvGePoint3d square[2] = {{0, 0, 0}, {1, 1, 0}};
  for (bool withView : {false, true}) {
    SCOPED_TRACE(withView ? "view" : "none");
    ViewVectorizer v;
    if (withView) {
      v.view = KvGsViewWrapperMinimalImpl::createNew();
      v.view->placeCamera(KvGePoint3d(0, 0, 10), KvGePoint3d(0, 0, 0), KvGeVector3d(0, 1, 0),
                          20.0, 10.0, 0);
    }
    PointSink sink;
    v.outputFace().attachDestination(sink);
    v.beginDrawing();
    v.viewportGeometry().emitPolylineDevice(2, square);
    ASSERT_EQ(sink.got.size(), 2u);
    EXPECT_TRUE(sink.got[0].isEqualTo(withView ? KvGePoint3d(-10, -5, 0) : square[0]));
    EXPECT_TRUE(sink.got[1].isEqualTo(withView ? KvGePoint3d(10, 5, 0) : square[1]));
    // Eye primitives pass stage 1 only, which the view does not set.
    v.viewportGeometry().emitPolylineEye(2, square);
    EXPECT_TRUE(sink.got[1].isEqualTo(square[1]));
    v.endDrawing();
  }
}

}  // namespace
}  // namespace kvgibasevectorizertest

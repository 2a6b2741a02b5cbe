#include "KvGiDgSymbols.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGiCommonDraw.h"
#include "KvGiConveyorClasses.h"
#include "KvGiGeometry.h"
#include "KvGiModelToViewProcImpl.h"
#include "KvGiPipelineTestSupport.h"
#include "KvResult.h"
#include "KvRxClass.h"

namespace kvgidgsymbolstest {
namespace {

using kvgi_pipeline_test::Context;

// A destination that logs every primitive with the traits in force on the node when it came.
struct LoggedPrimitive {
  std::string kind;
  int32_t count = 0;
  KvCmEntityColor color;
  int32_t lineWeight = 0;
  uint32_t drawFlags = 0;
  int32_t fillType = 0;
  uint32_t lockFlags = 0;
  KvCmEntityColor secondaryColor;
};

class TraitLog : public KvGiEmptyGeometry {
 public:
  explicit TraitLog(const Context& context) : context_(context) {}
  void polylineProc(int32_t count, const KvGePoint3d*, const KvGeVector3d*, const KvGeVector3d*,
                    intptr_t) override {
    log("polyline", count);
  }
  void polygonProc(int32_t count, const KvGePoint3d*, const KvGeVector3d*,
                   const KvGeVector3d*) override {
    log("polygon", count);
  }
  void circleProc(const KvGePoint3d&, double, const KvGeVector3d&, const KvGeVector3d*) override {
    log("circle", 1);
  }
  void shapeProc(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&, int32_t,
                 const KvGiTextStyle*, const KvGeVector3d*) override {
    log("shape", 1);
  }
  void rasterImageProc(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&,
                       const KvGiRasterImage*, int32_t, const KvGePoint2d*, bool, double, double,
                       double) override {
    log("raster", 1);
  }
  void metafileProc(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&,
                    const KvGiMetafile*, bool, bool) override {
    log("metafile", 1);
  }
  std::vector<LoggedPrimitive> out;

 private:
  void log(const char* kind, int32_t count) {
    const KvGiSubEntityTraitsData& t = context_.traits_.data;
    out.push_back({kind, count, t.trueColor, t.lineWeight, t.drawFlags, t.fillType, t.lockFlags,
                   t.secondaryTrueColor});
  }
  const Context& context_;
};

const KvGePoint3d kSymPoints[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};

// A symbol in colour 1 and lineweight 50 with draw flags 0x8001: a triangle outline, a shape, a
// raster image and a metafile, then a circle after a fill type change.
void drawSymbol(KvGiDgSymContainer& c) {
  KvGiSubEntityTraits& t = c.subEntityTraits();
  t.assignColorIndex(1);
  t.assignLineWeight(50);
  t.assignDrawFlags(0x8001);
  c.polylineProc(3, kSymPoints, nullptr, nullptr, -1);
  c.shapeProc(kSymPoints[0], {1, 0, 0}, {0, 1, 0}, 65, nullptr, nullptr);
  c.rasterImageProc(kSymPoints[0], {1, 0, 0}, {0, 1, 0}, nullptr, 0, nullptr, false, 50, 50, 0);
  c.metafileProc(kSymPoints[0], {1, 0, 0}, {0, 1, 0}, nullptr, false, false);
  t.assignFillType(1);
  c.circleProc(kSymPoints[1], 0.5, {0, 0, 1}, nullptr);
}

struct NodeTraits {
  KvCmEntityColor color;
  int32_t lineWeight, fillType;
  uint32_t drawFlags;
};

NodeTraits nodeTraitsOf(const Context& c) {
  const KvGiSubEntityTraitsData& d = c.traits_.data;
  return {d.trueColor, d.lineWeight, d.fillType, d.drawFlags};
}

TEST(KvGiDgSymbols, ReplayKeepsOnlyTheAskedTraitsAndRestoresTheNodesTraits) {
  kvgi_pipeline_test::Runtime runtime;
  struct Case {
    bool keepColor, keepLineweight;
    bool colorPasses;
    int32_t lineWeightSeen;
    uint32_t drawFlagsSeen;
    bool flushes;
  } cases[] = {
      {false, false, false, 13, 0x0001, true},  // draw flags still pass, less 0x8000
      {true, false, true, 13, 0x8001, true},
      {false, true, false, 50, 0x0001, true},
      {true, true, true, 50, 0x8001, true},
  };
  for (const Case& c : cases) {
    const KvSmartPtr<KvGiDgSymDrawable> held = KvGiDgSymDrawable::create();
    KvGiDgSymDrawable& symbol = *held;
    drawSymbol(symbol.container());
    EXPECT_EQ(symbol.container().traitMask(), 0x1u | 0x8u | 0x10u | 0x1000u);

    Context node;
    node.traits_.data.trueColor.assignColorIndex(5);
    node.traits_.data.lineWeight = 13;
    node.traits_.data.fillType = 2;
    node.traits_.data.drawFlags = 0x40;
    const NodeTraits before = nodeTraitsOf(node);
    TraitLog dest(node);
    kvgiDgReplaySymbol(symbol, &dest, node, c.keepColor, c.keepLineweight);

    // Shapes, raster images and metafiles are not part of a symbol.
    ASSERT_EQ(dest.out.size(), 2u) << c.keepColor << c.keepLineweight;
    EXPECT_EQ(dest.out[0].kind, "polyline");
    EXPECT_EQ(dest.out[0].count, 3);
    EXPECT_EQ(dest.out[1].kind, "circle");
    for (const LoggedPrimitive& p : dest.out) {
      EXPECT_EQ(p.color.indexValue(), c.colorPasses ? 1 : 5);
      EXPECT_EQ(p.lineWeight, c.lineWeightSeen);
      EXPECT_EQ(p.drawFlags, c.drawFlagsSeen);
    }
    EXPECT_EQ(dest.out[0].fillType, 2);
    EXPECT_EQ(dest.out[1].fillType, 1);  // the fill type always passes

    const NodeTraits after = nodeTraitsOf(node);
    EXPECT_EQ(after.color, before.color);
    EXPECT_EQ(after.lineWeight, before.lineWeight);
    EXPECT_EQ(after.fillType, before.fillType);
    EXPECT_EQ(after.drawFlags, before.drawFlags);
    EXPECT_EQ(node.flushes > 0, c.flushes);
  }
}

// Lock flags always pass to the node; a secondary colour only with the symbol's colours. Both
// are the node's own again after the replay.
TEST(KvGiDgSymbols, LockFlagsAlwaysPassAndTheSecondaryColourOnlyWithTheColours) {
  kvgi_pipeline_test::Runtime runtime;
  for (const bool keepColor : {false, true}) {
    const KvSmartPtr<KvGiDgSymDrawable> symbol = KvGiDgSymDrawable::create();
    KvGiDgSymContainer& c = symbol->container();
    KvCmEntityColor symbolSecondary;
    symbolSecondary.assignColorIndex(3);
    c.subEntityTraits().assignLockFlags(0x6);
    c.subEntityTraits().assignSecondaryTrueColor(symbolSecondary);
    c.polylineProc(3, kSymPoints, nullptr, nullptr, -1);
    EXPECT_EQ(c.traitMask(), 0x20000u | 0x200000u);

    Context node;
    node.traits_.data.lockFlags = 0x1;
    node.traits_.data.secondaryTrueColor.assignColorIndex(9);
    TraitLog dest(node);
    kvgiDgReplaySymbol(*symbol, &dest, node, keepColor, false);
    ASSERT_EQ(dest.out.size(), 1u) << keepColor;
    EXPECT_EQ(dest.out[0].lockFlags, 0x6u) << keepColor;
    EXPECT_EQ(dest.out[0].secondaryColor.indexValue(), keepColor ? 3 : 9) << keepColor;
    EXPECT_EQ(node.traits_.data.lockFlags, 0x1u) << keepColor;
    EXPECT_EQ(node.traits_.data.secondaryTrueColor.indexValue(), 9) << keepColor;
  }
}

TEST(KvGiDgSymbols, SymbolWithoutKeptTraitsTouchesNothingAndNullDestinationDoesNothing) {
  kvgi_pipeline_test::Runtime runtime;
  const KvSmartPtr<KvGiDgSymDrawable> held = KvGiDgSymDrawable::create();
  KvGiDgSymDrawable& symbol = *held;
  symbol.container().subEntityTraits().assignColorIndex(3);
  symbol.container().polylineProc(2, kSymPoints, nullptr, nullptr, -1);
  EXPECT_EQ(symbol.container().traitMask(), 0x1u);

  Context node;
  node.traits_.data.trueColor.assignColorIndex(7);
  TraitLog dest(node);
  kvgiDgReplaySymbol(symbol, &dest, node, false, false);
  ASSERT_EQ(dest.out.size(), 1u);
  EXPECT_EQ(dest.out[0].color.indexValue(), 7);
  EXPECT_EQ(node.traits_.data.trueColor.indexValue(), 7);
  // Only a colour, and the colour is not kept: nothing to flush.
  EXPECT_EQ(node.flushes, 0);

  kvgiDgReplaySymbol(symbol, nullptr, node, true, true);
  EXPECT_EQ(node.traits_.data.trueColor.indexValue(), 7);
  EXPECT_EQ(node.flushes, 0);
}

TEST(KvGiDgSymbols, ReplayRunsAgainAndAgainFromTheSameRecording) {
  kvgi_pipeline_test::Runtime runtime;
  const KvSmartPtr<KvGiDgSymDrawable> held = KvGiDgSymDrawable::create();
  KvGiDgSymDrawable& symbol = *held;
  drawSymbol(symbol.container());
  Context node;
  TraitLog dest(node);
  for (int i = 0; i < 3; ++i)
    kvgiDgReplaySymbol(symbol, &dest, node, true, true);
  ASSERT_EQ(dest.out.size(), 6u);
  for (size_t i = 0; i < dest.out.size(); i += 2) {
    EXPECT_EQ(dest.out[i].kind, "polyline");
    EXPECT_EQ(dest.out[i + 1].kind, "circle");
    EXPECT_EQ(dest.out[i].color.indexValue(), 1);
  }
}

TEST(KvGiDgSymbols, ExtentsOfAFreshSymbolAreNotApplicable) {
  const KvSmartPtr<KvGiDgSymDrawable> held = KvGiDgSymDrawable::create();
  KvGiDgSymDrawable& symbol = *held;
  KvGeExtents3d ext;
  EXPECT_EQ(symbol.getGeomExtents(ext), eNotApplicable);
  EXPECT_EQ(ext.minPoint.x, 1e20);
  EXPECT_EQ(ext.maxPoint.z, -1e20);
  symbol.setExtents(KvGeExtents3d({0, 0, 0}, {2, 1, 0}));
  EXPECT_EQ(symbol.getGeomExtents(ext), eOk);
  EXPECT_EQ(ext.maxPoint.x, 2.0);
  EXPECT_FALSE(symbol.isStored());
  EXPECT_EQ(symbol.storedId(), nullptr);
}

// A symbol's defining drawable: traits, then what it draws, as the test says.
class SymbolSource : public KvStaticRxObject<KvGiDrawable> {
 public:
  std::function<void(KvGiWorldDraw&)> draw = [](KvGiWorldDraw&) {};
  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0; }
  bool onDrawWorld(KvGiWorldDraw* w) const override {
    draw(*w);
    return true;
  }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

class KvGiDgSymbolRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    kvgiInstallConveyorClasses();
    kvgiInstallModelToViewProc();
  }
  kvgi_pipeline_test::Runtime runtime_;
};

TEST_F(KvGiDgSymbolRecording, RecordsPrimitivesWithTheirTraitsAndExtentsOnce) {
  SymbolSource source;
  source.draw = [](KvGiWorldDraw& w) {
    w.traits().assignColorIndex(1);
    w.traits().assignLineWeight(50);
    const KvGePoint3d line[2] = {{-1, 0, 0}, {2, 3, 0}};
    w.worldGeometry().emitPolyline(2, line, nullptr, -1);
    w.traits().assignColorIndex(2);
    const KvGePoint3d tri[3] = {{0, 0, 0}, {1, -2, 0}, {1, 1, 0}};
    w.worldGeometry().emitPolygon(3, tri);
  };
  const KvSmartPtr<KvGiDgSymDrawable> symbol = KvGiDgSymDrawable::create();
  ASSERT_TRUE(symbol->record(&source, nullptr));
  KvGeExtents3d ext;
  ASSERT_EQ(symbol->getGeomExtents(ext), eOk);
  EXPECT_TRUE(ext.minPoint.isEqualTo({-1, -2, 0}));
  EXPECT_TRUE(ext.maxPoint.isEqualTo({2, 3, 0}));
  EXPECT_EQ(symbol->container().traitMask() & 0x11u, 0x11u);

  for (bool keepColor : {true, false}) {
    Context node;
    node.traits_.data.trueColor.assignColorIndex(7);
    node.traits_.data.lineWeight = 9;
    TraitLog dest(node);
    kvgiDgReplaySymbol(*symbol, &dest, node, keepColor, true);
    ASSERT_EQ(dest.out.size(), 2u);
    EXPECT_EQ(dest.out[0].kind, "polyline");
    EXPECT_EQ(dest.out[1].kind, "polygon");
    EXPECT_EQ(dest.out[0].color.indexValue(), keepColor ? 1 : 7);
    EXPECT_EQ(dest.out[1].color.indexValue(), keepColor ? 2 : 7);
    EXPECT_EQ(dest.out[0].lineWeight, 50);
    EXPECT_EQ(dest.out[1].lineWeight, 50);
    EXPECT_EQ(node.traits_.data.trueColor.indexValue(), 7);
    EXPECT_EQ(node.traits_.data.lineWeight, 9);
  }
}

// Every symbol trait a drawable sets while it is recorded is marked in the mask and replayed:
// fill type, draw flags, lock flags and secondary colour as well as colour and lineweight.
TEST_F(KvGiDgSymbolRecording, EverySymbolTraitTheDrawableSetsIsMarkedAndReplayed) {
  SymbolSource source;
  source.draw = [](KvGiWorldDraw& w) {
    KvCmEntityColor secondary;
    secondary.assignColorIndex(4);
    w.traits().assignFillType(1);
    w.traits().assignDrawFlags(0x8002);
    w.traits().assignLockFlags(0x6);
    w.traits().assignSecondaryTrueColor(secondary);
    const KvGePoint3d line[2] = {{0, 0, 0}, {1, 1, 0}};
    w.worldGeometry().emitPolyline(2, line, nullptr, -1);
  };
  const KvSmartPtr<KvGiDgSymDrawable> symbol = KvGiDgSymDrawable::create();
  ASSERT_TRUE(symbol->record(&source, nullptr));
  EXPECT_EQ(symbol->container().traitMask() & 0x221008u, 0x221008u);

  Context node;
  node.traits_.data.fillType = 2;
  node.traits_.data.drawFlags = 0x40;
  node.traits_.data.lockFlags = 0x1;
  node.traits_.data.secondaryTrueColor.assignColorIndex(9);
  TraitLog dest(node);
  kvgiDgReplaySymbol(*symbol, &dest, node, true, true);
  ASSERT_EQ(dest.out.size(), 1u);
  EXPECT_EQ(dest.out[0].fillType, 1);
  EXPECT_EQ(dest.out[0].drawFlags, 0x8002u);
  EXPECT_EQ(dest.out[0].lockFlags, 0x6u);
  EXPECT_EQ(dest.out[0].secondaryColor.indexValue(), 4);
  EXPECT_EQ(node.traits_.data.fillType, 2);
  EXPECT_EQ(node.traits_.data.drawFlags, 0x40u);
  EXPECT_EQ(node.traits_.data.lockFlags, 0x1u);
  EXPECT_EQ(node.traits_.data.secondaryTrueColor.indexValue(), 9);
}

TEST_F(KvGiDgSymbolRecording, ASymbolThatRaisesOrDrawsNothingIsNotKept) {
  SymbolSource raising;
  raising.draw = [](KvGiWorldDraw& w) {
    const KvGePoint3d line[2] = {{0, 0, 0}, {1, 0, 0}};
    w.worldGeometry().emitPolyline(2, line, nullptr, -1);
    throw KvError(eInvalidInput);
  };
  const KvSmartPtr<KvGiDgSymDrawable> a = KvGiDgSymDrawable::create();
  EXPECT_FALSE(a->record(&raising, nullptr));
  KvGeExtents3d ext;
  EXPECT_EQ(a->getGeomExtents(ext), eNotApplicable);

  SymbolSource empty;
  const KvSmartPtr<KvGiDgSymDrawable> b = KvGiDgSymDrawable::create();
  EXPECT_FALSE(b->record(&empty, nullptr));
  EXPECT_FALSE(b->record(nullptr, nullptr));
}

TEST_F(KvGiDgSymbolRecording, RecordsEverySymbolOfARecordThatCanBeOpenedAndDrawn) {
  // Counted sources: the record's entries hold references to what they record.
  const KvSmartPtr<SymbolSource> drawing = KvRxObjectImpl<SymbolSource>::createObject();
  drawing->draw = [](KvGiWorldDraw& w) {
    const KvGePoint3d line[2] = {{0, 0, 0}, {4, 1, 0}};
    w.worldGeometry().emitPolyline(2, line, nullptr, -1);
  };
  const KvSmartPtr<SymbolSource> raising = KvRxObjectImpl<SymbolSource>::createObject();
  raising->draw = [](KvGiWorldDraw&) { throw KvError(eInvalidInput); };

  KvGiDgLinetypeRecord record;
  const KvSmartPtr<KvGiDgSymDrawable> older = KvGiDgSymDrawable::create();
  record.symbols[10] = nullptr;                                // drawn: recorded
  record.symbols[20] = nullptr;                                // cannot be opened
  record.symbols[30] = KvSmartPtr<KvGiDrawable>(older.get());  // raises: keeps its old entry
  record.symbols[40] = nullptr;                                // drawn after the failures
  std::vector<uint32_t> asked;
  kvgiDgRecordSymbols(record, nullptr, [&](uint32_t id) -> KvSmartPtr<KvGiDrawable> {
    asked.push_back(id);
    if (id == 10 || id == 40) return KvSmartPtr<KvGiDrawable>(drawing.get());
    if (id == 30) return KvSmartPtr<KvGiDrawable>(raising.get());
    return {};
  });
  EXPECT_EQ(asked, (std::vector<uint32_t>{10, 20, 30, 40}));
  ASSERT_TRUE(record.symbols[10]);
  EXPECT_FALSE(record.symbols[20]);
  EXPECT_EQ(record.symbols[30].get(), static_cast<KvGiDrawable*>(older.get()));
  ASSERT_TRUE(record.symbols[40]);
  EXPECT_NE(record.symbols[10].get(), record.symbols[40].get());
  const auto* recorded = static_cast<const KvGiDgSymDrawable*>(record.symbols[10].get());
  KvGeExtents3d ext;
  ASSERT_EQ(recorded->getGeomExtents(ext), eOk);
  EXPECT_TRUE(ext.maxPoint.isEqualTo({4, 1, 0}));
  // A copy of the record holds its own references to the same recordings.
  const int32_t before = record.symbols[10]->referenceCount();
  {
    const KvGiDgLinetypeRecord copy = record;
    EXPECT_EQ(record.symbols[10]->referenceCount(), before + 1);
  }
  EXPECT_EQ(record.symbols[10]->referenceCount(), before);
}

// The traits in force while a symbol draws, as the recorder resolves them: what a symbol that
// sets a trait to its present value sets.
KvGiSubEntityTraitsData traitsInForceWhileASymbolDraws() {
  KvGiDgSymContainer scratch;
  KvGiDgSymRecorder recorder;
  recorder.attach(nullptr, &scratch);
  KvGiSubEntityTraitsData seen;
  SymbolSource probe;
  probe.draw = [&](KvGiWorldDraw&) { seen = recorder.effectiveTraits(); };
  recorder.drawNested(&probe);
  return seen;
}

// A setter call counts, not a change: a symbol that sets its colour or lineweight to the value
// already in force keeps it at replay, where one that sets nothing shows the node's.
TEST_F(KvGiDgSymbolRecording, ATraitSetToTheValueInForceIsKeptAtReplay) {
  const KvGiSubEntityTraitsData start = traitsInForceWhileASymbolDraws();
  const int16_t startIndex = start.trueColor.indexValue();
  const int16_t nodeIndex = startIndex == 5 ? 6 : 5;
  const int32_t nodeLineWeight = start.lineWeight + 11;
  enum Sets { kNothing, kColorIndex, kTrueColor, kLineWeight, kColorAndLineWeight };
  struct Case {
    Sets sets;
    bool keepColor, keepLineweight;
    uint32_t maskBits;  // of 0x11
    bool symbolColor, symbolLineWeight;
  } cases[] = {
      {kNothing, true, true, 0x00, false, false},
      {kColorIndex, true, true, 0x01, true, false},
      {kColorIndex, false, true, 0x01, false, false},
      {kTrueColor, true, false, 0x01, true, false},
      {kLineWeight, true, true, 0x10, false, true},
      {kLineWeight, true, false, 0x10, false, false},
      {kColorAndLineWeight, true, true, 0x11, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sets " << c.sets << " keep " << c.keepColor << "/"
                                    << c.keepLineweight);
    SymbolSource source;
    source.draw = [&](KvGiWorldDraw& w) {
      KvGiSubEntityTraits& t = w.traits();
      if (c.sets == kColorIndex || c.sets == kColorAndLineWeight) t.assignColorIndex(startIndex);
      if (c.sets == kTrueColor) t.assignTrueColor(start.trueColor);
      if (c.sets == kLineWeight || c.sets == kColorAndLineWeight)
        t.assignLineWeight(start.lineWeight);
      const KvGePoint3d line[2] = {{0, 0, 0}, {3, 1, 0}};
      w.worldGeometry().emitPolyline(2, line, nullptr, -1);
    };
    const KvSmartPtr<KvGiDgSymDrawable> symbol = KvGiDgSymDrawable::create();
    ASSERT_TRUE(symbol->record(&source, nullptr));
    EXPECT_EQ(symbol->container().traitMask() & 0x11u, c.maskBits);

    Context node;
    node.traits_.data.trueColor.assignColorIndex(nodeIndex);
    node.traits_.data.lineWeight = nodeLineWeight;
    TraitLog dest(node);
    kvgiDgReplaySymbol(*symbol, &dest, node, c.keepColor, c.keepLineweight);
    ASSERT_EQ(dest.out.size(), 1u);
    EXPECT_EQ(dest.out[0].color.indexValue(), c.symbolColor ? startIndex : nodeIndex);
    EXPECT_EQ(dest.out[0].lineWeight, c.symbolLineWeight ? start.lineWeight : nodeLineWeight);
    EXPECT_EQ(node.traits_.data.trueColor.indexValue(), nodeIndex);
    EXPECT_EQ(node.traits_.data.lineWeight, nodeLineWeight);
  }
}

// A recorder turns text into geometry before its branch, so that the recording holds what a
// replay can move and turn; it draws on layers that are off or frozen as well.
TEST_F(KvGiDgSymbolRecording, TheRecorderAsksForTextAsGeometryOnEveryLayer) {
  KvGiDgSymRecorder recorder;
  EXPECT_EQ(recorder.drawContextFlags() & 0x10u, 0x10u);
  EXPECT_EQ(recorder.vectorizerFlags() & 0xCu, 0xCu);
}

class NotANode : public KvRxObject {};
KvRxObjectPtr makeNotANode() { return KvRxObjectImpl<NotANode>::createObject(); }

// The accumulator and the branch come from their registered classes: one that makes something
// else is the wrong kind. (A class left without a constructor gets it back from the vectorizer's
// own construction, so that case does not arise once the module is loaded.)
TEST_F(KvGiDgSymbolRecording, TheRecorderNeedsItsNodeClassesToMakeTheirOwnKind) {
  const auto codeOfRecorder = [] {
    try {
      KvGiDgSymRecorder recorder;
    } catch (const KvError& e) {
      return e.resultCode();
    }
    return eOk;
  };
  ASSERT_EQ(codeOfRecorder(), eOk);
  for (KvRxClass* c : {KvGiExtAccum::staticClass(), KvGiConveyorEmbranchment::staticClass()}) {
    ASSERT_TRUE(c);
    SCOPED_TRACE(c->className().toAnsi());
    c->assignConstructor(&makeNotANode);
    EXPECT_EQ(codeOfRecorder(), eNotThatKindOfClass);
    c->assignConstructor(nullptr);
    kvgiInstallConveyorClasses();
    EXPECT_EQ(codeOfRecorder(), eOk);
  }
}

}  // namespace
}  // namespace kvgidgsymbolstest

#include "KvGiDgLinetypeApplierImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeLine3d.h"
#include "KvGePolyline3d.h"
#include "KvGiLinetype.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiQuietSubEntityTraits.h"
#include "KvRxObject.h"

namespace kvgidglinetypeappliertest {
namespace {

constexpr double kWalkEps = 1e-9;

// One report of the applier, with the points its parameters name on the curve the receiver was
// told about at that moment.
struct WalkCall {
  std::string op;
  double from = 0.0;
  double to = 0.0;
  KvGePoint3d p0, p1;
  KvGiDgLinetypeStroke stroke;
  bool fit = false;
  bool hasEnd = false, hasStart = false;
  double endClip = 0.0, startClip = 0.0;
  KvGePoint3d endPoint, startPoint;
  const KvGeCurve3d* curve = nullptr;
  // The applier's flags as they were when the report came.
  uint16_t applyFlags = 0;
};

class WalkRecorder : public KvGiDgLinetypeApplierImpl::DgSegTaker {
 public:
  void addDot(double p) override { log("dot", p, p); }
  void addDash(double f, double t) override { log("plainDash", f, t); }
  void addElement(double p, const KvGiLinetypeElement&) override { log("element", p, p); }
  bool regenAborted() override {
    ++polls;
    return abortAtPoll > 0 && polls >= abortAtPoll;
  }
  void emitZeroLengthStroke(double p, const KvGiDgLinetypeStroke& s) override {
    log("zero", p, p).stroke = s;
  }
  void emitDash(double f, double t, const KvGiDgLinetypeStroke& s, const double* endClip,
                const double* startClip) override {
    WalkCall& c = log("dash", f, t);
    c.stroke = s;
    clips(c, endClip, startClip);
  }
  void emitSymbol(double f, double t, const KvGiDgLinetypeStroke& s, bool fit,
                  const double* endClip, const double* startClip) override {
    WalkCall& c = log("symbol", f, t);
    c.stroke = s;
    c.fit = fit;
    clips(c, endClip, startClip);
  }
  void setCurve(const KvGeCurve3d* c) override {
    curve = c;
    log("curve", 0, 0);
  }
  bool getNormal(KvGeVector3d& n) override {
    n = normal;
    return false;
  }
  void orientNormal() override { ++orients; }
  double symbolScale(bool viewField) override { return viewField ? fieldScale : viewScale; }

  std::vector<WalkCall> of(const std::string& op) const {
    std::vector<WalkCall> out;
    for (const WalkCall& c : calls)
      if (c.op == op) out.push_back(c);
    return out;
  }

  std::vector<WalkCall> calls;
  const KvGeCurve3d* curve = nullptr;
  KvGeVector3d normal{0, 0, 1};
  double viewScale = 1.0, fieldScale = 1.0;
  int32_t polls = 0, abortAtPoll = 0, orients = 0;
  const KvGiDgLinetypeApplierImpl* watched = nullptr;

 private:
  WalkCall& log(const char* op, double f, double t) {
    WalkCall c;
    c.op = op;
    c.from = f;
    c.to = t;
    c.curve = curve;
    if (watched != nullptr) c.applyFlags = watched->applyFlags();
    if (curve != nullptr && c.op != "curve") {
      c.p0 = curve->evalPoint(f);
      c.p1 = curve->evalPoint(t);
    }
    calls.push_back(c);
    return calls.back();
  }
  void clips(WalkCall& c, const double* endClip, const double* startClip) {
    c.hasEnd = endClip != nullptr;
    c.hasStart = startClip != nullptr;
    if (endClip) c.endPoint = curve->evalPoint(c.endClip = *endClip);
    if (startClip) c.startPoint = curve->evalPoint(c.startClip = *startClip);
  }
};

// Traits that carry line style modifiers and log the selection markers they are given.
class WalkTraits : public KvGiQuietSubEntityTraits {
 public:
  explicit WalkTraits(const KvGiDgLinetypeModifiers* m = nullptr) : modifiers(m) {}
  const KvGiDgLinetypeModifiers* getLineStyleModifiers() const override { return modifiers; }
  void assignSelectionMarker(intptr_t marker) override { markers.push_back(marker); }

  const KvGiDgLinetypeModifiers* modifiers;
  std::vector<intptr_t> markers;
};

KvGiDgLinetypeStroke walkStroke(uint32_t flags, double length) {
  KvGiDgLinetypeStroke s;
  s.flags = flags;
  s.length = length;
  return s;
}

KvGiDgLinetypeStroke symbolOn(KvGiDgLinetypeStroke s, uint32_t id, int32_t position,
                              uint32_t symbolFlags = 0) {
  s.symbolId = id;
  s.symbolPosition = position;
  s.symbolFlags = symbolFlags;
  return s;
}

KvGiDgLinetypeComponent walkComponent(std::vector<KvGiDgLinetypeStroke> strokes, uint32_t flags = 0,
                                      double phase = 0.0, double offset = 0.0) {
  KvGiDgLinetypeComponent c;
  c.flags = flags;
  c.phase = phase;
  c.offset = offset;
  for (const auto& s : strokes)
    c.strokes.append(s);
  return c;
}

KvGiDgLinetypeComponent dashGap(double dash, double gap, uint32_t flags = 0, double phase = 0.0) {
  return walkComponent({walkStroke(0x1, dash), walkStroke(0x0, gap)}, flags, phase);
}

// The applier wired to a recorder, as the node wires it.
struct WalkRig {
  explicit WalkRig(std::vector<KvGiDgLinetypeComponent> list, double scale = 1.0) {
    for (auto& c : list)
      components.append(c);
    applier.setComponents(&components);
    applier.setDgSegTaker(&taker);
    applier.setModifiers(&modifiers);
    applier.setScale(scale);
    applier.setTraitsRef([this] { return traits; });
    applier.setContextRef([this] { return context; });
    taker.watched = &applier;
  }
  bool apply(const KvGeCurve3d& curve) {
    return applier.applyToCurve(curve, taker, KvGiLinetypeApplier::kFitNever);
  }

  KvArray<KvGiDgLinetypeComponent> components;
  WalkRecorder taker;
  KvGiDgLinetypeModifierState modifiers;
  KvStaticRxObject<KvGiDgLinetypeApplierImpl> applier;
  KvGiSubEntityTraits* traits = nullptr;
  KvGiConveyorContext* context = nullptr;
};

KvGeLineSeg3d walkLine(double length) {
  return KvGeLineSeg3d(KvGePoint3d(0, 0, 0), KvGePoint3d(length, 0, 0));
}

// Radius 1 about the origin from angle 0: its parameter is its arc length.
KvGeCircArc3d unitArc(double sweep) {
  return KvGeCircArc3d(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 1.0, 0.0,
                       sweep);
}

// The point at arc length s along the line or the unit arc.
KvGePoint3d atLength(bool arc, double s) {
  return arc ? KvGePoint3d(std::cos(s), std::sin(s), 0) : KvGePoint3d(s, 0, 0);
}

void expectPoint(const KvGePoint3d& got, const KvGePoint3d& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, kWalkEps) << what;
  EXPECT_NEAR(got.y, want.y, kWalkEps) << what;
  EXPECT_NEAR(got.z, want.z, kWalkEps) << what;
}

TEST(KvGiDgLinetypeApplierTest, PlainInterfaceHoldsNoPattern) {
  WalkRig rig({dashGap(1.0, 1.0)}, 2.0);
  KvGiLinetype pattern;
  KvGiLinetypeElement dash;
  dash.length = 3.0;
  append(pattern.elements(), dash);
  rig.applier.setLinetype(pattern, 5.0);
  rig.applier.assignLinetype(pattern, 5.0);
  KvGiLinetype got;
  rig.applier.getLinetype(got);
  EXPECT_TRUE(got.elements().isEmpty());
  EXPECT_EQ(rig.applier.scaledDashSum(), 0.0);
  EXPECT_FALSE(rig.applier.hasVisibleDash());
  // The components and the scale the node gave stay in force.
  EXPECT_EQ(rig.applier.linetypeScale(), 2.0);
  const KvGeLineSeg3d line = walkLine(8.0);
  ASSERT_TRUE(rig.apply(line));
  EXPECT_EQ(rig.taker.of("dash").size(), 2u);
  EXPECT_TRUE(rig.taker.of("plainDash").empty());
  // The initial state the node starts from, made as the node makes it: counted from 1.
  const KvSmartPtr<KvGiDgLinetypeApplierImpl> fresh =
      KvRxObjectImpl<KvGiDgLinetypeApplierImpl>::createObject();
  EXPECT_EQ(fresh->referenceCount(), 1);
  EXPECT_EQ(fresh->applyFlags(), 0x4);
  EXPECT_EQ(fresh->markerBase(), 1);
  EXPECT_EQ(fresh->stretchRatio(), -1.0);
  EXPECT_EQ(fresh->elementSymbolStroke(), -1);
  // Without a receiver there is nowhere to report to.
  EXPECT_FALSE(fresh->applyToCurve(line, rig.taker, 0));
}

TEST(KvGiDgLinetypeApplierTest, DashesFollowTheArcLengthOfLinesAndArcs) {
  struct Case {
    bool arc;
    double length, dash, gap, scale;
  };
  const Case cases[] = {
      {false, 10.0, 1.0, 1.0, 1.0},  // exactly five patterns
      {false, 10.5, 1.0, 1.0, 1.0},  // the sixth dash runs past the end and is clipped there
      {false, 9.5, 1.0, 1.0, 1.0},   // ends in a gap
      {false, 7.0, 0.5, 0.25, 2.0},  // scaled pattern of 1.5
      {true, 2.0 * std::numbers::pi, 1.0, 1.0, 1.0},
      {true, 3.0, 0.4, 0.2, 1.0},
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.length) + (c.arc ? " arc" : " line");
    const KvGeLineSeg3d line = walkLine(c.length);
    const KvGeCircArc3d arc = unitArc(c.length);
    const KvGeCurve3d& curve = c.arc ? static_cast<const KvGeCurve3d&>(arc) : line;
    WalkRig rig({dashGap(c.dash, c.gap)}, c.scale);
    ASSERT_TRUE(rig.apply(curve)) << what;

    // Dash k covers [k P, k P + d] in arc length, P = (d + g) scale, cut where the curve ends.
    const double d = c.dash * c.scale, P = (c.dash + c.gap) * c.scale;
    std::vector<std::pair<double, double>> want;
    for (int k = 0; k * P < c.length - 1e-9; ++k)
      want.emplace_back(k * P, k * P + d);
    const std::vector<WalkCall> dashes = rig.taker.of("dash");
    ASSERT_EQ(dashes.size(), want.size()) << what;
    for (size_t k = 0; k < want.size(); ++k) {
      expectPoint(dashes[k].p0, atLength(c.arc, want[k].first), what);
      expectPoint(dashes[k].p1, atLength(c.arc, want[k].second), what);
      EXPECT_FALSE(dashes[k].hasStart) << what;
      EXPECT_EQ(dashes[k].hasEnd, want[k].second > c.length + 1e-9) << what << " dash " << k;
      if (dashes[k].hasEnd) expectPoint(dashes[k].endPoint, atLength(c.arc, c.length), what);
    }
    // The receiver measured on this curve and got it back at the end.
    ASSERT_FALSE(rig.taker.calls.empty());
    EXPECT_EQ(rig.taker.calls.front().op, "curve");
    EXPECT_EQ(rig.taker.curve, &curve) << what;
    EXPECT_EQ(rig.taker.orients, 1) << what;
    EXPECT_TRUE(rig.taker.of("zero").empty());
    EXPECT_TRUE(rig.taker.of("symbol").empty());
  }
}

TEST(KvGiDgLinetypeApplierTest, PatternOfNoLengthIsOneDashOverTheWholeRange) {
  const KvGeCircArc3d arc = unitArc(2.5);
  // Without symbols: one dash, the first stroke, no clips.
  WalkRig plain({walkComponent({walkStroke(0x1, 0.0), walkStroke(0x0, 0.0)})});
  ASSERT_TRUE(plain.apply(arc));
  const std::vector<WalkCall> dashes = plain.taker.of("dash");
  ASSERT_EQ(dashes.size(), 1u);
  EXPECT_NEAR(dashes[0].from, 0.0, kWalkEps);
  EXPECT_NEAR(dashes[0].to, 2.5, kWalkEps);
  EXPECT_EQ(dashes[0].stroke.flags, 0x1u);
  EXPECT_FALSE(dashes[0].hasEnd || dashes[0].hasStart);

  // The line scale zero makes every pattern of no length.
  WalkRig unscaled({dashGap(1.0, 1.0)}, 0.0);
  ASSERT_TRUE(unscaled.apply(arc));
  ASSERT_EQ(unscaled.taker.of("dash").size(), 1u);
  EXPECT_NEAR(unscaled.taker.of("dash")[0].to, 2.5, kWalkEps);

  // With a symbol the strokes are walked: never one dash over the range.
  WalkRig symbols(
      {walkComponent({symbolOn(walkStroke(0x1 | 0x2, 0.0), 7, 1), walkStroke(0x0, 0.0)})});
  ASSERT_TRUE(symbols.apply(arc));
  EXPECT_TRUE(symbols.taker.of("dash").empty());
}

TEST(KvGiDgLinetypeApplierTest, MoreThanTenThousandRepetitionsDrawOneContinuousPiece) {
  struct Case {
    double length, pattern;
    size_t dashes;
    bool continuous;
  };
  const Case cases[] = {
      {20000.0, 1.0, 1, true},       // 20000 repetitions
      {20000.0, 2.0, 10000, false},  // 10000 is not above the limit
      {30000.0, 2.5, 12000, true},   // 12000
  };
  for (const Case& c : cases) {
    const KvGeLineSeg3d line = walkLine(c.length);
    WalkRig rig({dashGap(c.pattern / 2.0, c.pattern / 2.0)});
    ASSERT_TRUE(rig.apply(line));
    const std::vector<WalkCall> dashes = rig.taker.of("dash");
    if (c.continuous) {
      ASSERT_EQ(dashes.size(), 1u) << c.pattern;
      expectPoint(dashes[0].p0, KvGePoint3d(0, 0, 0), "start");
      expectPoint(dashes[0].p1, KvGePoint3d(c.length, 0, 0), "end");
      // A stroke with every field zero.
      EXPECT_EQ(dashes[0].stroke.flags, 0u);
      EXPECT_EQ(dashes[0].stroke.length, 0.0);
    } else {
      EXPECT_EQ(dashes.size(), size_t(c.length / c.pattern)) << c.pattern;
      // Ten thousand steps along the line add up their rounding.
      EXPECT_NEAR(dashes.back().p1.x, c.length - c.pattern / 2.0, 1e-6);
    }
  }
}

TEST(KvGiDgLinetypeApplierTest, ZeroLengthDashReportsItsParameterAndASymbolSpan) {
  const KvGeLineSeg3d line = walkLine(3.0);
  WalkRig rig({walkComponent({symbolOn(walkStroke(0x1, 0.0), 9, 1), walkStroke(0x0, 1.0)})});
  ASSERT_TRUE(rig.apply(line));
  const std::vector<WalkCall> zeros = rig.taker.of("zero");
  const std::vector<WalkCall> symbols = rig.taker.of("symbol");
  ASSERT_EQ(zeros.size(), 3u);
  ASSERT_EQ(symbols.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    expectPoint(zeros[k].p0, KvGePoint3d(double(k), 0, 0), "zero stroke");
    EXPECT_EQ(symbols[k].from, zeros[k].from);
    EXPECT_NEAR(symbols[k].to - symbols[k].from, 1e-6, 1e-15);
    EXPECT_EQ(symbols[k].stroke.symbolId, 9u);
  }
  EXPECT_TRUE(rig.taker.of("dash").empty());
}

TEST(KvGiDgLinetypeApplierTest, PhaseSkipsWholeStrokesAndClipsTheStraddlingOne) {
  // Strokes 1, 1, 2, 1 (pattern 5); a phase of 2.5 passes over the first two and enters the
  // third by 0.5, which is drawn from 0.5 before the start, visible from the start.
  for (bool arc : {false, true}) {
    const KvGeLineSeg3d line = walkLine(6.0);
    const KvGeCircArc3d circle = unitArc(6.0);
    const KvGeCurve3d& curve = arc ? static_cast<const KvGeCurve3d&>(circle) : line;
    WalkRig rig({walkComponent(
        {walkStroke(0x1, 1.0), walkStroke(0x0, 1.0), walkStroke(0x1, 2.0), walkStroke(0x0, 1.0)}, 0,
        2.5)});
    ASSERT_TRUE(rig.apply(curve));
    const std::vector<WalkCall> dashes = rig.taker.of("dash");
    // Arc lengths: [-0.5, 1.5] clipped at 0, then 2.5..3.5, 4.5..6.5 clipped at 6.
    ASSERT_EQ(dashes.size(), 3u) << arc;
    expectPoint(dashes[0].p0, atLength(arc, -0.5), "straddling start");
    expectPoint(dashes[0].p1, atLength(arc, 1.5), "straddling end");
    ASSERT_TRUE(dashes[0].hasStart);
    expectPoint(dashes[0].startPoint, atLength(arc, 0.0), "start clip");
    EXPECT_EQ(dashes[0].stroke.length, 2.0);
    expectPoint(dashes[1].p0, atLength(arc, 2.5), "second");
    expectPoint(dashes[1].p1, atLength(arc, 3.5), "second");
    EXPECT_FALSE(dashes[1].hasStart);
    expectPoint(dashes[2].p0, atLength(arc, 4.5), "third");
    ASSERT_TRUE(dashes[2].hasEnd);
    expectPoint(dashes[2].endPoint, atLength(arc, 6.0), "end clip");
  }
}

TEST(KvGiDgLinetypeApplierTest, PhaseOnAnOffsetCurveStepsBackFromItsOwnStart) {
  // The unit arc from angle 1 walked at offset -1 runs on radius 2 (to the right of a turn to
  // the left); the straddling dash starts 0.5 of arc length, a quarter radian, before angle 1.
  const KvGeCircArc3d arc(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 1.0,
                          1.0, 7.0);
  WalkRig rig({walkComponent(
      {walkStroke(0x1, 1.0), walkStroke(0x0, 1.0), walkStroke(0x1, 2.0), walkStroke(0x0, 1.0)}, 0,
      2.5, -1.0)});
  ASSERT_TRUE(rig.apply(arc));
  const std::vector<WalkCall> dashes = rig.taker.of("dash");
  ASSERT_FALSE(dashes.empty());
  const auto onRadius2 = [](double angle) {
    return KvGePoint3d(2.0 * std::cos(angle), 2.0 * std::sin(angle), 0);
  };
  // Lengths along an offset curve are found numerically.
  const auto near = [](const KvGePoint3d& got, const KvGePoint3d& want) {
    return got.distanceTo(want) < 1e-5;
  };
  EXPECT_TRUE(near(dashes[0].p0, onRadius2(1.0 - 0.25)));
  EXPECT_TRUE(near(dashes[0].p1, onRadius2(1.0 + 0.75)));
  ASSERT_TRUE(dashes[0].hasStart);
  EXPECT_TRUE(near(dashes[0].startPoint, onRadius2(1.0)));
  EXPECT_NE(dashes[0].curve, &arc);
}

TEST(KvGiDgLinetypeApplierTest, CornerPassSkipsRepeatedVerticesAndRestartsPerSegment) {
  const KvGePoint3d v[] = {{0, 0, 0}, {3, 0, 0}, {3, 0, 0}, {3, 4, 0}};
  const KvGePolyline3d polyline(4, v);
  WalkRig rig({dashGap(1.0, 1.0, 0x4)});
  ASSERT_TRUE(rig.apply(polyline));
  const std::vector<WalkCall> dashes = rig.taker.of("dash");
  // Each segment starts the pattern again at its own start: 0..1, 2..3 on both.
  const KvGePoint3d want[][2] = {{{0, 0, 0}, {1, 0, 0}},
                                 {{2, 0, 0}, {3, 0, 0}},
                                 {{3, 0, 0}, {3, 1, 0}},
                                 {{3, 2, 0}, {3, 3, 0}}};
  ASSERT_EQ(dashes.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    expectPoint(dashes[k].p0, want[k][0], "segment dash " + std::to_string(k));
    expectPoint(dashes[k].p1, want[k][1], "segment dash " + std::to_string(k));
    EXPECT_NE(dashes[k].curve, &polyline);
  }
  // The pass puts the polyline back and keeps its flags.
  EXPECT_EQ(rig.taker.curve, &polyline);
  EXPECT_EQ(rig.applier.currentCurve(), &polyline);
  EXPECT_EQ(rig.applier.applyFlags() & 0xC, 0x4);

  // The never-corners modifier walks the polyline whole: the pattern runs on over the vertex.
  WalkRig never({dashGap(1.0, 1.0, 0x4)});
  KvGiDgLinetypeModifiers m;
  m.flags = 0x200;
  KvStaticRxObject<WalkTraits> traits(&m);
  never.traits = &traits;
  ASSERT_TRUE(never.apply(polyline));
  ASSERT_EQ(never.taker.of("dash").size(), 4u);
  expectPoint(never.taker.of("dash")[2].p0, KvGePoint3d(3, 1, 0), "whole walk");
}

TEST(KvGiDgLinetypeApplierTest, CornerPassOnACurveOfAnotherKindFailsTheComponent) {
  const KvGeCircArc3d circle = unitArc(2.0 * std::numbers::pi);
  struct Case {
    uint16_t applyFlags;
    bool applied;
  };
  // The node clears the corner pass while it draws circles; left on, the component fails.
  const Case cases[] = {{0x4, false}, {0x0, true}};
  for (const Case& c : cases) {
    WalkRig rig({dashGap(1.0, 1.0, 0x4), dashGap(0.5, 0.5)});
    rig.applier.setApplyFlags(c.applyFlags);
    EXPECT_EQ(rig.apply(circle), c.applied) << c.applyFlags;
    // A failed component stops the components after it too.
    EXPECT_EQ(rig.taker.of("dash").empty(), !c.applied) << c.applyFlags;
    EXPECT_EQ(rig.applier.applyFlags() & 0xC, c.applyFlags) << c.applyFlags;
    EXPECT_EQ(rig.taker.curve, &circle);
  }
}

TEST(KvGiDgLinetypeApplierTest, CompositePiecesGetTheirMarkersAndFlushes) {
  KvGeCurve3dList pieces;
  pieces.push_back(std::make_shared<KvGeLineSeg3d>(KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0)));
  pieces.push_back(std::make_shared<KvGeLineSeg3d>(KvGePoint3d(2, 0, 0), KvGePoint3d(2, 3, 0)));
  const KvGeCompositeCurve3d composite(pieces);
  struct Case {
    uint16_t flags;
    std::vector<intptr_t> markers;
    int32_t flushes;
  };
  const Case cases[] = {
      {0x4 | 0x2 | 0x80, {5, 6}, 2},
      {0x4 | 0x2, {5, 6}, 0},
      {0x4, {}, 0},
  };
  for (const Case& c : cases) {
    WalkRig rig({dashGap(1.0, 1.0, 0x4)});
    kvgi_pipeline_test::Context context;
    KvStaticRxObject<WalkTraits> traits;
    rig.context = &context;
    rig.traits = &traits;
    rig.applier.setMarkerBase(5);
    rig.applier.setApplyFlags(c.flags);
    ASSERT_TRUE(rig.apply(composite));
    EXPECT_EQ(traits.markers, c.markers) << c.flags;
    EXPECT_EQ(context.flushes, c.flushes) << c.flags;
    // The marker bit is off while a piece runs and back afterwards.
    EXPECT_EQ(rig.applier.applyFlags() & 0xFE, c.flags & 0xFE) << c.flags;
    const std::vector<WalkCall> dashes = rig.taker.of("dash");
    ASSERT_EQ(dashes.size(), 3u);
    expectPoint(dashes[0].p0, KvGePoint3d(0, 0, 0), "first piece");
    expectPoint(dashes[0].p1, KvGePoint3d(1, 0, 0), "first piece");
    // The second piece starts its pattern afresh at its own start.
    expectPoint(dashes[1].p0, KvGePoint3d(2, 0, 0), "second piece");
    expectPoint(dashes[1].p1, KvGePoint3d(2, 1, 0), "second piece");
    expectPoint(dashes[2].p0, KvGePoint3d(2, 2, 0), "second piece");
    EXPECT_EQ(rig.taker.curve, &composite);
    // While a piece runs it carries its marker already: no marker per dash, no corner pass.
    for (const WalkCall& d : dashes)
      EXPECT_EQ(d.applyFlags & (0x2 | 0x4 | 0x8), 0x8) << c.flags;
  }
}

TEST(KvGiDgLinetypeApplierTest, OffsetComponentRunsBesideTheCurve) {
  struct Case {
    KvGeVector3d normal;
    double offset, scale, side;
  };
  // Positive offsets lie to the left seen along the normal, times the linetype scale.
  const Case cases[] = {
      {{0, 0, 1}, 0.5, 2.0, 1.0},
      {{0, 0, -1}, 0.5, 2.0, -1.0},
      {{0, 0, 1}, -0.25, 1.0, -0.25},
  };
  for (const Case& c : cases) {
    const KvGeLineSeg3d line = walkLine(10.0);
    WalkRig rig({walkComponent({walkStroke(0x1, 1.0), walkStroke(0x0, 1.0)}, 0, 0.0, c.offset)},
                c.scale);
    rig.taker.normal = c.normal;
    ASSERT_TRUE(rig.apply(line));
    const std::vector<WalkCall> dashes = rig.taker.of("dash");
    const double P = 2.0 * c.scale;
    ASSERT_EQ(dashes.size(), size_t(std::ceil(10.0 / P - 1e-9))) << c.side;
    for (size_t k = 0; k < dashes.size(); ++k) {
      EXPECT_NE(dashes[k].curve, &line);
      expectPoint(dashes[k].p0, KvGePoint3d(k * P, c.side, 0), "offset dash");
    }
    EXPECT_EQ(rig.taker.curve, &line);
  }

  // An offset that is no number fails the component instead of walking an unusable curve.
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), 1e300}) {
    const KvGeLineSeg3d line = walkLine(10.0);
    WalkRig rig({walkComponent({walkStroke(0x1, 1.0), walkStroke(0x0, 1.0)}, 0, 0.0, bad)}, 1e10);
    EXPECT_FALSE(rig.apply(line)) << bad;
    EXPECT_TRUE(rig.taker.of("dash").empty()) << bad;
    EXPECT_EQ(rig.taker.curve, &line);
  }

  // Under the corner pass the whole polyline is offset first, then walked segment by segment:
  // the inner corner of (0,0) (4,0) (4,4) at distance 1 is (3,1).
  const KvGePoint3d v[] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}};
  const KvGePolyline3d polyline(3, v);
  WalkRig rig({walkComponent({walkStroke(0x1, 1.0), walkStroke(0x0, 1.0)}, 0x4, 0.0, 1.0)});
  ASSERT_TRUE(rig.apply(polyline));
  const std::vector<WalkCall> dashes = rig.taker.of("dash");
  const KvGePoint3d want[][2] = {{{0, 1, 0}, {1, 1, 0}},
                                 {{2, 1, 0}, {3, 1, 0}},
                                 {{3, 1, 0}, {3, 2, 0}},
                                 {{3, 3, 0}, {3, 4, 0}}};
  ASSERT_EQ(dashes.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    expectPoint(dashes[k].p0, want[k][0], "offset segment " + std::to_string(k));
    expectPoint(dashes[k].p1, want[k][1], "offset segment " + std::to_string(k));
  }
}

TEST(KvGiDgLinetypeApplierTest, AbortIsAskedEveryTenStrokesAndStopsTheWalk) {
  const KvGeLineSeg3d line = walkLine(100.0);
  WalkRig walked({dashGap(1.0, 1.0)});
  ASSERT_TRUE(walked.apply(line));
  // 50 repetitions of two strokes.
  EXPECT_EQ(walked.taker.polls, 10);
  EXPECT_EQ(walked.taker.of("dash").size(), 50u);

  WalkRig aborted({dashGap(1.0, 1.0), dashGap(0.5, 0.5)});
  aborted.taker.abortAtPoll = 1;
  EXPECT_FALSE(aborted.apply(line));
  // Strokes 0 to 8 were walked before the tenth asked: dashes 0, 2, 4, 6, 8.
  EXPECT_EQ(aborted.taker.of("dash").size(), 5u);
  EXPECT_EQ(aborted.taker.polls, 1);
}

TEST(KvGiDgLinetypeApplierTest, UnboundedCurveRaisesBeforeAnythingIsReported) {
  const KvGeLine3d line(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0));
  WalkRig rig({dashGap(1.0, 1.0)});
  try {
    rig.apply(line);
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eDegenerateGeometry);
  }
  EXPECT_TRUE(rig.taker.calls.empty());
}

TEST(KvGiDgLinetypeApplierTest, StraightStrokesGoByChordAndClipAsTheFlagsSay) {
  const double L = 2.0 * std::numbers::pi;
  const KvGeCircArc3d circle = unitArc(L);
  // A chord of 1 on the unit circle spans the angle 2 asin(1/2).
  const double chordAngle = 2.0 * std::asin(0.5);
  for (bool centred : {false, true}) {
    WalkRig rig(
        {walkComponent({walkStroke(0x1 | 0x2, 1.0), walkStroke(0x0, 1.0)}, centred ? 0x8 : 0x0)});
    ASSERT_TRUE(rig.apply(circle));
    const std::vector<WalkCall> dashes = rig.taker.of("dash");
    ASSERT_GE(dashes.size(), 3u);
    const size_t last = dashes.size() - 1;
    for (size_t k = centred ? 1 : 0; k < (centred ? last : dashes.size()); ++k)
      EXPECT_NEAR(dashes[k].p0.distanceTo(dashes[k].p1), 1.0, 1e-7) << centred << " " << k;
    // Every stroke starts where the one before ended: the gap is measured along the arc.
    for (size_t k = 1; k < dashes.size(); ++k)
      EXPECT_NEAR(dashes[k].from - dashes[k - 1].to, 1.0, 1e-7) << centred << " " << k;
    // The last dash runs past the curve's end.
    EXPECT_GT(dashes[last].to, L);
    if (centred) {
      // The shortened first and last strokes are equal; without the end clip bit the last
      // stroke is not clipped.
      EXPECT_NEAR(dashes[0].p0.distanceTo(dashes[0].p1),
                  dashes[last].p0.distanceTo(dashes[last].p1), 1e-7);
      EXPECT_FALSE(dashes[last].hasEnd);
    } else {
      const double period = chordAngle + 1.0;
      ASSERT_EQ(dashes.size(), size_t(std::ceil(L / period)));
      EXPECT_NEAR(dashes[last].from, last * period, 1e-7);
      ASSERT_TRUE(dashes[last].hasEnd);
      EXPECT_NEAR(dashes[last].endClip, L, 1e-9);
    }
  }
}

TEST(KvGiDgLinetypeApplierTest, CentredStrokesShareTheRestAndFitTheirSymbols) {
  const KvGeLineSeg3d line = walkLine(5.5);
  WalkRig rig({walkComponent({symbolOn(walkStroke(0x1, 1.0), 4, 3), walkStroke(0x0, 1.0)}, 0x8)});
  ASSERT_TRUE(rig.apply(line));
  const std::vector<WalkCall> dashes = rig.taker.of("dash");
  const std::vector<WalkCall> symbols = rig.taker.of("symbol");
  // a, gap 1, dash 1, gap 1, a with 2a + 3 = 5.5.
  ASSERT_EQ(dashes.size(), 3u);
  ASSERT_EQ(symbols.size(), 3u);
  const double a = (5.5 - 3.0) / 2.0;
  const double starts[] = {0.0, a + 1.0, a + 3.0}, ends[] = {a, a + 2.0, 5.5};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(dashes[k].p0.x, starts[k], kWalkEps) << k;
    EXPECT_NEAR(dashes[k].p1.x, ends[k], kWalkEps) << k;
    EXPECT_EQ(symbols[k].from, dashes[k].from);
    EXPECT_EQ(symbols[k].to, dashes[k].to);
    EXPECT_EQ(symbols[k].fit, k != 1) << k;
    EXPECT_FALSE(dashes[k].hasEnd) << k;
  }
  // The symbol reaching the end is clipped there in centred mode.
  EXPECT_TRUE(symbols[2].hasEnd);
  EXPECT_FALSE(symbols[1].hasEnd);
}

TEST(KvGiDgLinetypeApplierTest, ModifiersComeFromTheContextThenTheTraits) {
  KvGiDgLinetypeModifiers byTraits, byContext;
  byTraits.flags = byContext.flags = 0x1;
  byTraits.dashScale = 3.0;
  byContext.dashScale = 2.0;
  struct Case {
    bool traits, context;
    uint32_t componentFlags;
    double dash;
  };
  const Case cases[] = {
      {false, false, 0, 1.0},
      {true, false, 0, 3.0},
      {true, true, 0, 2.0},
      {true, true, 0x10, 1.0},  // the modifiers do not apply to this component
  };
  for (const Case& c : cases) {
    const KvGeLineSeg3d line = walkLine(12.0);
    WalkRig rig(
        {walkComponent({walkStroke(0x1 | 0x4, 1.0), walkStroke(0x0, 1.0)}, c.componentFlags)});
    KvStaticRxObject<WalkTraits> traits(&byTraits);
    kvgi_pipeline_test::Context context;
    context.traits_.data.lineStyleModifiers = &byContext;
    if (c.traits) rig.traits = &traits;
    if (c.context) rig.context = &context;
    ASSERT_TRUE(rig.apply(line));
    const std::vector<WalkCall> dashes = rig.taker.of("dash");
    ASSERT_GE(dashes.size(), 2u);
    EXPECT_NEAR(dashes[0].p1.x - dashes[0].p0.x, c.dash, kWalkEps) << c.dash;
    EXPECT_NEAR(dashes[1].p0.x, c.dash + 1.0, kWalkEps) << c.dash;
    // The active bit is back after the component.
    EXPECT_EQ(rig.modifiers.isActive(), c.traits || c.context);
  }
}

TEST(KvGiDgLinetypeApplierTest, PlanningFailureWalksOneSubstituteDash) {
  struct Case {
    double length, strokeLength;
  };
  const Case cases[] = {
      {0.0, 1.0},                                        // a curve of no length
      {10.0, std::numeric_limits<double>::quiet_NaN()},  // a pattern length from a bad file
      {1e6, 1.0},                                        // 500000 repetitions
  };
  for (const Case& c : cases) {
    const KvGeLineSeg3d line = walkLine(c.length);
    WalkRig rig({dashGap(c.strokeLength, c.strokeLength)});
    ASSERT_TRUE(rig.apply(line)) << c.length;
    const std::vector<WalkCall> dashes = rig.taker.of("dash");
    ASSERT_EQ(dashes.size(), 1u) << c.length;
    KvGeParamInterval range;
    line.getInterval(range);
    EXPECT_EQ(dashes[0].from, range.lowerBound);
    EXPECT_EQ(dashes[0].to, range.upperBound);
    EXPECT_EQ(dashes[0].stroke.flags, 0x1u);
    EXPECT_EQ(dashes[0].stroke.length, 1.0);
    EXPECT_FALSE(dashes[0].hasEnd || dashes[0].hasStart);
  }
}

TEST(KvGiDgLinetypeApplierTest, ElementSymbolsArePlacedOnceOnTheWholeCurve) {
  struct Case {
    uint32_t elementFlags;
    bool polyline;
    std::vector<KvGePoint3d> at;
  };
  const Case cases[] = {
      {0x1, false, {{0, 0, 0}}},
      {0x2, false, {{4, 0, 0}}},
      {0x4, true, {{2, 0, 0}, {2, 2, 0}}},  // interior vertices, after every segment was walked
      {0x1, true, {{0, 0, 0}}},
  };
  for (const Case& c : cases) {
    const KvGeLineSeg3d line = walkLine(4.0);
    const KvGePoint3d v[] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    const KvGePolyline3d polyline(4, v);
    const KvGeCurve3d& curve = c.polyline ? static_cast<const KvGeCurve3d&>(polyline) : line;
    WalkRig rig({walkComponent({symbolOn(walkStroke(0x1, 1.0), 5, 1),
                                symbolOn(walkStroke(0x0, 1.0), 6, 1, c.elementFlags)},
                               c.polyline ? 0x4 : 0x0)});
    ASSERT_TRUE(rig.apply(curve));
    std::vector<WalkCall> strokeSymbols, elementSymbols;
    for (const WalkCall& s : rig.taker.of("symbol"))
      (s.stroke.symbolId == 5 ? strokeSymbols : elementSymbols).push_back(s);
    // The dashes before the element stroke keep their own symbols; the element stroke gets none
    // along the walk.
    EXPECT_EQ(strokeSymbols.size(), rig.taker.of("dash").size());
    ASSERT_EQ(elementSymbols.size(), c.at.size()) << c.elementFlags;
    for (size_t k = 0; k < c.at.size(); ++k) {
      EXPECT_EQ(elementSymbols[k].from, elementSymbols[k].to);
      EXPECT_EQ(elementSymbols[k].curve, &curve);
      expectPoint(elementSymbols[k].p0, c.at[k], "element symbol");
    }
    EXPECT_EQ(rig.applier.elementSymbolStroke(), -1);
  }
}

TEST(KvGiDgLinetypeApplierTest, ViewScaledComponentsTakeTheReceiversSymbolScale) {
  struct Case {
    uint32_t flags;
    int32_t components;
    double dash;
  };
  // Receiver: view scale 2, field scale 3; the applier's scale is 1.
  const Case cases[] = {
      {0x10, 2, 2.0},         // several components
      {0x10, 1, 1.0},         // one component of the plain kind keeps the linetype scale
      {0x10 | 0x20, 1, 3.0},  // the field kind with two strokes
  };
  for (const Case& c : cases) {
    const KvGeLineSeg3d line = walkLine(20.0);
    std::vector<KvGiDgLinetypeComponent> list{dashGap(1.0, 1.0, c.flags)};
    if (c.components == 2) list.push_back(dashGap(1.0, 1.0));
    WalkRig rig(list, 1.0);
    rig.taker.viewScale = 2.0;
    rig.taker.fieldScale = 3.0;
    ASSERT_TRUE(rig.apply(line));
    const std::vector<WalkCall> dashes = rig.taker.of("dash");
    ASSERT_GE(dashes.size(), 2u);
    EXPECT_NEAR(dashes[0].p1.x, c.dash, kWalkEps) << c.flags;
    EXPECT_NEAR(dashes[1].p0.x, 2.0 * c.dash, kWalkEps) << c.flags;
    if (c.components == 2) {
      // The second component walks at the linetype scale again: 10 dashes of 1.
      size_t unit = 0;
      for (const WalkCall& d : dashes)
        unit += std::fabs(d.p1.x - d.p0.x - 1.0) < kWalkEps;
      EXPECT_EQ(unit, 10u);
    }
    EXPECT_EQ(rig.applier.linetypeScale(), 1.0);
  }
}

TEST(KvGiDgLinetypeApplierTest, RepetitionThatMakesNoProgressEndsTheWalk) {
  // Straight strokes repeat without a count; strokes of no length never reach the end.
  const KvGeLineSeg3d line = walkLine(5.0);
  WalkRig rig({walkComponent({symbolOn(walkStroke(0x1 | 0x2, 0.0), 7, 1), walkStroke(0x2, 0.0)})});
  ASSERT_TRUE(rig.apply(line));
  EXPECT_EQ(rig.taker.of("zero").size(), 1u);
  EXPECT_EQ(rig.taker.of("symbol").size(), 1u);
}

}  // namespace
}  // namespace kvgidglinetypeappliertest

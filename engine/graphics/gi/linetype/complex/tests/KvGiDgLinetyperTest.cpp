#include "KvGiDgLinetyperImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvGeCircArc3d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeExternalCurve3d.h"
#include "KvGeLine3d.h"
#include "KvGeParamInterval.h"
#include "KvGePolyline3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiConveyorClasses.h"
#include "KvGiDgOffsetCurves.h"
#include "KvGiDrawable.h"
#include "KvGiEdgeData.h"
#include "KvGiGeometry.h"
#include "KvGiLinetypeRedirImpl.h"
#include "KvGiModelToViewProcImpl.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiPolyline.h"
#include "KvGsViewWrapperMinimalImpl.h"

namespace kvgidglinetypertest {
namespace {

constexpr double kNodeEps = 1e-9;
constexpr double kNodePi = std::numbers::pi;

// A complex linetype's drawable: fills the complex face with its components and answers its
// flags (the complex bit among them) to either face.
class DgLinetype : public KvGiDrawable {
 public:
  bool isStored() const override { return true; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }

  KvArray<KvGiDgLinetypeComponent> components;
  double patternLength = 0.0;
  uint32_t flags = KvGiLinetyper::kNeedsSymbolLinetyper;
  // Multiplies the scale it is given, as a linetype under an annotation scale does.
  double scaleFactor = 1.0;
  mutable int opened = 0;

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override {
    KvGiDgLinetypeTraits* dg = KvGiDgLinetypeTraits::query(traits).get();
    if (!dg) return flags;
    ++opened;
    dg->assignComponents(components);
    dg->assignPatternLength(patternLength);
    dg->assignScale(dg->getScale() * scaleFactor);
    return flags;
  }
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

// A symbol's defining drawable: the unit line from its origin along x.
class UnitLineSymbol : public KvGiDrawable {
 public:
  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0; }
  bool onDrawWorld(KvGiWorldDraw* w) const override {
    const KvGePoint3d line[2] = {{0, 0, 0}, {1, 0, 0}};
    w->worldGeometry().emitPolyline(2, line, nullptr, -1);
    return true;
  }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

// A symbol of a unit circle about (0.5, 0, 0).
class UnitCircleSymbol : public KvGiDrawable {
 public:
  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0; }
  bool onDrawWorld(KvGiWorldDraw* w) const override {
    w->worldGeometry().emitCircle(KvGePoint3d(0.5, 0, 0), 0.5, KvGeVector3d(0, 0, 1));
    return true;
  }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

class DgRecords : public KvGiDummyContext<KvGiContext> {
 public:
  KvSmartPtr<KvGiDrawable> openDrawable(KvGiObjectId id) const override {
    auto found = byId.find(id);
    if (found == byId.end()) return {};
    return found->second;
  }
  template <class T>
  KvGiObjectId add(const KvSmartPtr<T>& drawable) {
    const KvGiObjectId id = reinterpret_cast<KvGiObjectId>(drawable.get());
    byId[id] = KvSmartPtr<KvGiDrawable>(drawable.get());
    return id;
  }
  std::map<KvGiObjectId, KvSmartPtr<KvGiDrawable>> byId;
};

// Every primitive with its points and the traits in force when it came.
struct DgLogged {
  std::string kind;
  std::vector<KvGePoint3d> points;
  std::vector<int32_t> faces;
  std::vector<uint8_t> edgeVisibility;
  int32_t lineWeight = 0;
  int32_t fillType = 0;
  int16_t color = 0;
};

class DgTraitsLog : public KvGiEmptyGeometry {
 public:
  explicit DgTraitsLog(const kvgi_pipeline_test::Context& context) : context_(context) {}
  void polylineProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d*,
                    const KvGeVector3d*, intptr_t) override {
    log("polyline", count, points);
  }
  void polygonProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d*,
                   const KvGeVector3d*) override {
    log("polygon", count, points);
  }
  void shellProc(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData* edgeData, const KvGiFaceData*,
                 const KvGiVertexData*) override {
    log("shell", vertexCount, vertices);
    out.back().faces.assign(faceList, faceList + faceListSize);
    if (edgeData && edgeData->visibility()) {
      int32_t edges = 0;
      for (int32_t at = 0; at < faceListSize; at += std::abs(faceList[at]) + 1)
        edges += std::abs(faceList[at]);
      out.back().edgeVisibility.assign(edgeData->visibility(), edgeData->visibility() + edges);
    }
  }
  void plineProc(const KvGiPolyline& polyline, const KvGeMatrix3d*, uint32_t, uint32_t) override {
    log("pline", 0, nullptr);
    out.back().lineWeight = int32_t(polyline.vertexCount());
  }
  std::vector<DgLogged> out;

 private:
  void log(const char* kind, int32_t count, const KvGePoint3d* points) {
    DgLogged p;
    p.kind = kind;
    if (count > 0) p.points.assign(points, points + count);
    p.lineWeight = context_.traits_.data.lineWeight;
    p.fillType = context_.traits_.data.fillType;
    p.color = context_.traits_.data.trueColor.indexValue();
    out.push_back(p);
  }
  const kvgi_pipeline_test::Context& context_;
};

KvGiDgLinetypeStroke dgStroke(uint32_t flags, double length) {
  KvGiDgLinetypeStroke s;
  s.flags = flags;
  s.length = length;
  return s;
}

KvGiDgLinetypeComponent dgComponent(std::vector<KvGiDgLinetypeStroke> strokes, uint32_t flags = 0) {
  KvGiDgLinetypeComponent c;
  c.flags = flags;
  for (const KvGiDgLinetypeStroke& s : strokes)
    c.strokes.append(s);
  return c;
}

// A dash of 1 and a gap of 1.
KvArray<KvGiDgLinetypeComponent> dashGap() {
  KvArray<KvGiDgLinetypeComponent> out;
  out.append(dgComponent({dgStroke(0x1, 1.0), dgStroke(0, 1.0)}));
  return out;
}

// The parameter of the point at arc length s on a line: affine in s over the line's interval.
double lineParam(const KvGeLineSeg3d& line, double s) {
  KvGeParamInterval range;
  line.getInterval(range);
  const double length = line.startPoint().distanceTo(line.endPoint());
  return range.lowerBound + (range.upperBound - range.lowerBound) * s / length;
}

class KvGiDgLinetyperNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    kvgiInstallConveyorClasses();
    kvgiInstallModelToViewProc();
    context_.drawContext_ = &records_;
    made_ = KvGiDgLinetyper::staticClass()->newInstance();
    node_ = dynamic_cast<KvGiDgLinetyperImpl*>(made_.get());
    ASSERT_NE(node_, nullptr) << "the class makes the complex linetyper";
    node_->setDrawContext(&context_);
    node_->outputSide().attachDestination(sink_);
    node_->inputSide().attachSource(entry_);
  }
  void TearDown() override {
    if (node_) node_->inputSide().detachSource(entry_);
  }

  KvSmartPtr<DgLinetype> linetype(KvArray<KvGiDgLinetypeComponent> components,
                                  double patternLength) {
    KvSmartPtr<DgLinetype> l = KvRxObjectImpl<DgLinetype>::createObject();
    l->components = std::move(components);
    l->patternLength = patternLength;
    return l;
  }
  bool passesStraight() { return &entry_.destination() == &sink_; }
  KvGiDgLinetypeCutter& cutter() { return node_->cutter(); }
  // The cutter walks curve from here on, as the applier would set it.
  void walk(const KvGeCurve3d& curve) {
    cutter().setCurve(&curve);
    cutter().orientNormal();
  }

  kvgi_pipeline_test::Runtime runtime_;
  kvgi_pipeline_test::Context context_;
  KvStaticRxObject<DgRecords> records_;
  DgTraitsLog sink_{context_};
  KvGiConveyorEntryPoint entry_;
  KvRxObjectPtr made_;
  KvGiDgLinetyperImpl* node_ = nullptr;
};

// The linetype is opened only when the id or the scale changes; with the cache on a linetype met
// before is taken from the cache at any scale, and clearing the cache opens it again.
TEST_F(KvGiDgLinetyperNodeTest, OpensALinetypeOnlyWhenItsIdOrScaleChanges) {
  for (bool cache : {false, true}) {
    SCOPED_TRACE(cache ? "cache on" : "cache off");
    if (cache)
      node_->enableCache();
    else
      node_->disableCache();
    const KvSmartPtr<DgLinetype> a = linetype(dashGap(), 2.0), b = linetype(dashGap(), 2.0);
    const KvGiObjectId ida = records_.add(a), idb = records_.add(b);
    const struct {
      const char* name;
      KvGiObjectId id;
      double scale;
      bool clearFirst;
      int openedA, openedB;
    } kSteps[] = {
        {"first", ida, 1.0, false, 1, 0},
        {"same id and scale", ida, 1.0, false, 1, 0},
        // The cache keeps one record per linetype, whatever its scale.
        {"other scale", ida, 2.0, false, cache ? 1 : 2, 0},
        {"other linetype", idb, 2.0, false, cache ? 1 : 2, 1},
        {"back to the first", ida, 2.0, false, cache ? 1 : 3, 1},
        {"after clearing", ida, 2.0, true, cache ? 2 : 4, 1},
    };
    for (const auto& step : kSteps) {
      SCOPED_TRACE(step.name);
      if (step.clearFirst) node_->clearCache();
      EXPECT_EQ(node_->setLinetype(step.id, step.scale, 0.0, 0.0),
                KvGiLinetyper::kNeedsSymbolLinetyper);
      EXPECT_EQ(a->opened, step.openedA);
      EXPECT_EQ(b->opened, step.openedB);
      EXPECT_FALSE(passesStraight());
    }
    EXPECT_EQ(cutter().cachedRecords(), cache ? 1u : 0u) << "cleared, then one set up again";
  }
}

// Only a pattern that is applied routes the sources through the node; the others pass whole.
TEST_F(KvGiDgLinetyperNodeTest, RoutesOnlyAppliedPatternsThroughTheNode) {
  int missing = 0;
  KvArray<KvGiDgLinetypeComponent> viewScaled;
  viewScaled.append(dgComponent({dgStroke(0x1, 0.001), dgStroke(0, 0.001)}, 0x10));
  const struct {
    const char* name;
    KvGiObjectId id;
    double minPattern;
    uint32_t answer;
  } kCases[] = {
      {"dashed", records_.add(linetype(dashGap(), 2.0)), 0.0, 0x400000},
      {"no components", records_.add(linetype({}, 2.0)), 0.0, 0x400000 | 0x80000 | 0x800000},
      {"too short for the view", records_.add(linetype(dashGap(), 0.002)), 0.01,
       0x400000 | 0x800000},
      {"view scaled: no length test", records_.add(linetype(viewScaled, 0.002)), 0.01, 0x400000},
      {"no drawable", reinterpret_cast<KvGiObjectId>(&missing), 0.0, 0x80000 | 0x800000},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(node_->setLinetype(c.id, 1.0, c.minPattern, 0.0), c.answer);
    const bool applied = !(c.answer & KvGiLinetypeCutter::kPassing);
    EXPECT_EQ(passesStraight(), !applied);
    sink_.out.clear();
    const KvGePoint3d points[2] = {{0, 0, 0}, {10, 0, 0}};
    entry_.destination().polylineProc(2, points, nullptr, nullptr, -1);
    if (!applied) {
      ASSERT_EQ(sink_.out.size(), 1u);
      EXPECT_EQ(sink_.out[0].points.size(), 2u);
    }
  }
}

// A linetype that sets its own scale keeps the ratio to the requested one in the cache: a later
// set-up of it at another scale takes that scale times the ratio without asking it again.
TEST_F(KvGiDgLinetyperNodeTest, ACachedLinetypeKeepsTheScaleItSetForItself) {
  node_->enableCache();
  const KvSmartPtr<DgLinetype> a = linetype(dashGap(), 2.0);
  a->scaleFactor = 2.5;
  const KvGiObjectId ida = records_.add(a), idb = records_.add(linetype(dashGap(), 2.0));
  const struct {
    KvGiObjectId id;
    double scale, effective;
    int opened;
  } kSteps[] = {{ida, 1.0, 2.5, 1}, {idb, 1.0, 1.0, 1}, {ida, 3.0, 7.5, 1}, {ida, 0.5, 1.25, 1}};
  for (const auto& s : kSteps) {
    node_->setLinetype(s.id, s.scale, 0.0, 0.0);
    EXPECT_NEAR(cutter().effectiveScale(), s.effective, kNodeEps);
    EXPECT_NEAR(cutter().dgApplier().linetypeScale(), s.effective, kNodeEps);
    EXPECT_NEAR(node_->dgLinetypeTraits()->getScale(), s.effective, kNodeEps);
    EXPECT_EQ(a->opened, s.opened);
  }
}

// The record is flagged for what it holds, and its symbols are recorded once at set-up.
TEST_F(KvGiDgLinetyperNodeTest, SetUpFlagsTheRecordAndRecordsItsSymbols) {
  const KvSmartPtr<UnitLineSymbol> symbol = KvRxObjectImpl<UnitLineSymbol>::createObject();
  const uint64_t symbolId = uint64_t(reinterpret_cast<uintptr_t>(records_.add(symbol)));
  KvGiDgLinetypeStroke carrying = dgStroke(0x1, 1.0);
  carrying.symbolId = symbolId;
  carrying.symbolPosition = 1;
  KvArray<KvGiDgLinetypeComponent> two = dashGap();
  two.append(dgComponent({carrying, dgStroke(0, 1.0)}));
  KvGiDgLinetypeStroke unknown = carrying;
  unknown.symbolId = 12345;
  KvArray<KvGiDgLinetypeComponent> unopened;
  unopened.append(dgComponent({unknown}));
  const struct {
    const char* name;
    KvArray<KvGiDgLinetypeComponent> components;
    uint32_t recordFlags;
    size_t symbols;
    bool recorded;
  } kCases[] = {
      {"one component", dashGap(), 0x0, 0, false},
      {"two components, one symbol", two, 0x4 | 0x8, 1, true},
      {"a symbol that cannot be opened", unopened, 0x8, 1, false},
      {"none", {}, 0x1, 0, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    node_->setLinetype(records_.add(linetype(c.components, 2.0)), 1.0, 0.0, 0.0);
    const KvGiDgLinetypeRecord& record = cutter().currentRecord();
    EXPECT_EQ(record.flags, c.recordFlags);
    ASSERT_EQ(record.symbols.size(), c.symbols);
    if (c.symbols) EXPECT_EQ(bool(record.symbols.begin()->second), c.recorded);
    EXPECT_EQ(record.components.length(), c.components.length());
    EXPECT_EQ(node_->dgLinetypeTraits()->getComponents().length(), c.components.length());
  }
}

// Through the redirector: the plain linetyper answers the complex bit, the complex linetyper is
// made and set up, and the line is dashed by its components.
TEST_F(KvGiDgLinetyperNodeTest, TheRedirectorHandsComplexLinetypesToThisNode) {
  node_->inputSide().detachSource(entry_);
  const KvSmartPtr<KvGiLinetypeRedir> redir =
      KvGiLinetypeRedir::cast(KvGiLinetypeRedir::staticClass()->newInstance().get());
  ASSERT_TRUE(redir);
  redir->setDrawContext(&context_);
  redir->outputSide().attachDestination(sink_);
  KvGiConveyorEntryPoint entry;
  redir->inputSide().attachSource(entry);
  EXPECT_EQ(redir->dgLinetypeTraits(), nullptr);
  const uint32_t answer = redir->setLinetype(records_.add(linetype(dashGap(), 2.0)), 1.0, 0, 0);
  EXPECT_EQ(answer, KvGiLinetyper::kNeedsSymbolLinetyper);
  EXPECT_EQ(redir->mode(), KvGiLinetypeRedir::kSymbol);
  EXPECT_NE(redir->dgLinetypeTraits(), nullptr);
  const KvGePoint3d points[2] = {{0, 0, 0}, {10, 0, 0}};
  entry.destination().polylineProc(2, points, nullptr, nullptr, -1);
  // Dashes of 1 every 2 along 10: five of them, each on the line.
  ASSERT_EQ(sink_.out.size(), 5u);
  double drawn = 0.0;
  for (const DgLogged& p : sink_.out) {
    ASSERT_EQ(p.kind, "polyline");
    for (const KvGePoint3d& q : p.points)
      EXPECT_NEAR(q.y, 0.0, kNodeEps);
    drawn += p.points.front().distanceTo(p.points.back());
  }
  EXPECT_NEAR(drawn, 5.0, 1e-6);
  redir->inputSide().detachSource(entry);
  node_->inputSide().attachSource(entry_);
}

// Distance of a point from the x axis.
double offAxis(const KvGePoint3d& p) { return std::hypot(p.y, p.z); }

// Dash widths from the stroke or the modifiers, and the outline that follows from them, on the
// line (0,0,0)-(10,0,0).
TEST_F(KvGiDgLinetyperNodeTest, DashWidthsComeFromTheStrokeOrTheModifiers) {
  const KvGeLineSeg3d line(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0));
  KvGiDgLinetypeStroke taper = dgStroke(0x1, 2.5);
  taper.widthSides = 3;
  taper.startWidth = 0.0;
  taper.endWidth = 0.5;
  KvGiDgLinetypeStroke growing = taper;
  growing.flags |= 0x20;
  KvGiDgLinetypeStroke plain = dgStroke(0x1, 2.5);
  KvGiDgLinetypeStroke even = plain;
  even.widthSides = 3;
  even.startWidth = even.endWidth = 1.0;
  const struct {
    const char* name;
    KvGiDgLinetypeStroke stroke;
    uint32_t modifierFlags;
    double startWidth, endWidth;
    std::string kind;
    double halfAtStart, halfAtEnd;  // of the outline, at the dash's two ends
  } kCases[] = {
      {"start width 0 without growth", taper, 0, 0, 0, "polyline", 0, 0},
      {"start width 0 growing", growing, 0, 0, 0, "polygon", 0.0, 0.25},
      {"tapered over the curve", plain, 0xC, 1.0, 3.0, "polygon", 0.75, 1.0},
      {"constant below the width tolerance", plain, 0x4, 1e-6, 0, "polyline", 0, 0},
      {"equal stroke widths", even, 0, 0, 0, "polygon", 0.5, 0.5},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    KvGiDgLinetypeModifiers m;
    m.flags = c.modifierFlags;
    m.startWidth = c.startWidth;
    m.endWidth = c.endWidth;
    cutter().modifierState().assign(&m);
    cutter().modifierState().curveLength = 10.0;
    walk(line);
    sink_.out.clear();
    cutter().emitDash(lineParam(line, 2.5), lineParam(line, 5.0), c.stroke, nullptr, nullptr);
    ASSERT_EQ(sink_.out.size(), 1u);
    const DgLogged& p = sink_.out[0];
    EXPECT_EQ(p.kind, c.kind);
    double startHalf = 0.0, endHalf = 0.0;
    for (const KvGePoint3d& q : p.points) {
      EXPECT_GE(q.x, 2.5 - kNodeEps);
      EXPECT_LE(q.x, 5.0 + kNodeEps);
      if (std::fabs(q.x - 2.5) <= kNodeEps) startHalf = std::max(startHalf, offAxis(q));
      if (std::fabs(q.x - 5.0) <= kNodeEps) endHalf = std::max(endHalf, offAxis(q));
    }
    EXPECT_NEAR(startHalf, c.halfAtStart, kNodeEps);
    EXPECT_NEAR(endHalf, c.halfAtEnd, kNodeEps);
    if (c.kind == "polygon") {
      EXPECT_EQ(p.fillType, 1) << "outlines are filled";
      EXPECT_EQ(p.lineWeight, 0);
    }
    if (c.name == std::string("equal stroke widths")) {
      // Two points with equal widths: the rectangle of the dash.
      ASSERT_EQ(p.points.size(), 4u);
      for (const KvGePoint3d& q : p.points)
        EXPECT_NEAR(offAxis(q), 0.5, kNodeEps);
    }
  }
  cutter().modifierState().assign(nullptr);
}

// A tapered width is read off the length from the curve's start: a dash before that start, or
// with its ends out of order, has none and is drawn as its thin centre line, not raised.
TEST_F(KvGiDgLinetyperNodeTest, ATaperedDashWithoutALengthFromTheStartIsDrawnThin) {
  const KvGeLineSeg3d line(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0));
  const KvGiDgLinetypeStroke plain = dgStroke(0x1, 2.5);
  KvGiDgLinetypeModifiers m;
  m.flags = 0xC;
  m.startWidth = 1.0;
  m.endWidth = 3.0;
  const struct {
    const char* what;
    double from, to;
  } cases[] = {
      {"ends out of order", 5.0, 2.5},
      {"before the start", -2.5, 2.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cutter().modifierState().assign(&m);
    cutter().modifierState().curveLength = 10.0;
    walk(line);
    sink_.out.clear();
    EXPECT_NO_THROW(cutter().emitDash(lineParam(line, c.from), lineParam(line, c.to), plain,
                                      nullptr, nullptr));
    ASSERT_EQ(sink_.out.size(), 1u);
    for (auto& p : sink_.out) { fprintf(stderr, "%s:", p.kind.c_str()); for (auto& q : p.points) fprintf(stderr, " (%g,%g)", q.x, q.y); fprintf(stderr, "\n"); }
  EXPECT_EQ(sink_.out[0].kind, "polyline");
  }
  cutter().modifierState().assign(nullptr);
}

// The traits a dash changes come back after it.
TEST_F(KvGiDgLinetyperNodeTest, AWideDashPutsTheTraitsBack) {
  const KvGeLineSeg3d line(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0));
  KvGiDgLinetypeStroke wide = dgStroke(0x1, 1.0);
  wide.widthSides = 3;
  wide.startWidth = wide.endWidth = 1.0;
  context_.traits_.data.lineWeight = 35;
  context_.traits_.data.fillType = 2;
  walk(line);
  cutter().emitDash(lineParam(line, 1), lineParam(line, 2), wide, nullptr, nullptr);
  ASSERT_EQ(sink_.out.size(), 1u);
  EXPECT_EQ(sink_.out[0].lineWeight, 0);
  EXPECT_EQ(sink_.out[0].fillType, 1);
  EXPECT_EQ(context_.traits_.data.lineWeight, 35);
  EXPECT_EQ(context_.traits_.data.fillType, 2);
}

// A dash clipped at both ends keeps only the part between its clips; a dash wholly before its
// start clip draws nothing.
TEST_F(KvGiDgLinetyperNodeTest, ClippedDashesShowOnlyBetweenTheirClips) {
  const KvGeLineSeg3d line(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0));
  KvGiDgLinetypeStroke wide = dgStroke(0x1, 4.0);
  wide.widthSides = 3;
  wide.startWidth = wide.endWidth = 1.0;
  const KvGiDgLinetypeStroke thin = dgStroke(0x1, 4.0);
  KvGiDgLinetypeStroke rigid = thin;
  rigid.flags |= 0x2;
  const struct {
    const char* name;
    KvGiDgLinetypeStroke stroke;
    double start, end;
    size_t count;
  } kCases[] = {
      {"wide", wide, 3.0, 5.0, 1},
      {"thin", thin, 3.0, 5.0, 1},
      {"straight", rigid, 3.0, 5.0, 1},
      {"start clip beyond the dash", thin, 7.0, 8.0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    walk(line);
    sink_.out.clear();
    const double startClip = lineParam(line, c.start), endClip = lineParam(line, c.end);
    cutter().emitDash(lineParam(line, 2.0), lineParam(line, 6.0), c.stroke, &endClip, &startClip);
    ASSERT_EQ(sink_.out.size(), c.count);
    if (!c.count) continue;
    double lo = 1e300, hi = -1e300;
    for (const KvGePoint3d& q : sink_.out[0].points) {
      lo = std::min(lo, q.x);
      hi = std::max(hi, q.x);
    }
    EXPECT_NEAR(lo, c.start, 1e-7);
    EXPECT_NEAR(hi, c.end, 1e-7);
  }
}

// A stroke width that is not finite gives no outline: the dash is its centre line, clipped or
// not, and no point that is not a number reaches the output.
TEST_F(KvGiDgLinetyperNodeTest, ADashWhoseWidthIsNotFiniteIsDrawnThin) {
  const KvGeLineSeg3d line(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* what;
    double startWidth, endWidth;
    bool clipped;
  } cases[] = {
      {"not a number, clipped", nan, nan, true},
      {"not a number", nan, nan, false},
      {"infinite end, clipped", 1.0, inf, true},
      {"infinite start", inf, 1.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvGiDgLinetypeStroke stroke = dgStroke(0x1 | 0x20 | 0x40, 4.0);
    stroke.widthSides = 1;
    stroke.capKind = 4;
    stroke.startWidth = c.startWidth;
    stroke.endWidth = c.endWidth;
    walk(line);
    sink_.out.clear();
    const double startClip = lineParam(line, 3.0), endClip = lineParam(line, 5.0);
    cutter().emitDash(lineParam(line, 2.0), lineParam(line, 6.0), stroke,
                      c.clipped ? &endClip : nullptr, c.clipped ? &startClip : nullptr);
    ASSERT_EQ(sink_.out.size(), 1u);
    EXPECT_EQ(sink_.out[0].kind, "polyline");
    double lo = 1e300, hi = -1e300;
    for (const KvGePoint3d& q : sink_.out[0].points) {
      ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
      lo = std::min(lo, q.x);
      hi = std::max(hi, q.x);
    }
    EXPECT_NEAR(lo, c.clipped ? 3.0 : 2.0, 1e-7);
    EXPECT_NEAR(hi, c.clipped ? 5.0 : 6.0, 1e-7);
  }
}

// A dash over a whole closed curve is built closed: the seam is mitred like every other vertex,
// so every point of the outer edge lies at one radius.
TEST_F(KvGiDgLinetyperNodeTest, ADashOverAWholeClosedCurveIsBuiltClosed) {
  const KvGeCircArc3d circle(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 1.0);
  KvGiDgLinetypeStroke wide = dgStroke(0x1, 1.0);
  wide.widthSides = 3;
  wide.startWidth = wide.endWidth = 0.2;
  walk(circle);
  KvGeParamInterval range;
  circle.getInterval(range);
  cutter().emitDash(range.lowerBound, range.upperBound, wide, nullptr, nullptr);
  ASSERT_EQ(sink_.out.size(), 1u);
  const std::vector<KvGePoint3d>& points = sink_.out[0].points;
  double outerMin = 1e300, outerMax = 0.0;
  for (const KvGePoint3d& q : points) {
    const double r = std::hypot(q.x, q.y);
    if (r > 1.0) {
      outerMin = std::min(outerMin, r);
      outerMax = std::max(outerMax, r);
    }
  }
  EXPECT_GT(outerMin, 1.1 - 1e-6);
  EXPECT_NEAR(outerMax, outerMin, 1e-9) << "the seam's points lie with the others";
}

// Open caps draw the two edges of an outline as polylines without fill: an even outline of n
// points gives two polylines of n / 2, each on its own side of the line.
TEST_F(KvGiDgLinetyperNodeTest, OpenCapsDrawTheTwoEdgesUnfilled) {
  const KvGePoint3d vertices[5] = {{0, 0, 0}, {1, 0, 0}, {2, 0.5, 0}, {3, 0, 0}, {4, 0, 0}};
  const KvGePolyline3d polyline(5, vertices);
  KvGiDgLinetypeStroke open = dgStroke(0x1, 1.0);
  open.widthSides = 3;
  open.startWidth = open.endWidth = 0.2;
  open.capKind = 1;
  walk(polyline);
  KvGeParamInterval range;
  polyline.getInterval(range);
  cutter().emitDash(range.lowerBound, range.upperBound, open, nullptr, nullptr);
  ASSERT_EQ(sink_.out.size(), 2u);
  for (auto& p : sink_.out) { fprintf(stderr, "%s:", p.kind.c_str()); for (auto& q : p.points) fprintf(stderr, " (%g,%g)", q.x, q.y); fprintf(stderr, "\n"); }
  EXPECT_EQ(sink_.out[0].kind, "polyline");
  EXPECT_EQ(sink_.out[1].kind, "polyline");
  ASSERT_EQ(sink_.out[0].points.size(), 5u);
  EXPECT_EQ(sink_.out[1].points.size(), 5u);
  EXPECT_EQ(sink_.out[0].fillType, 2);
  // The first edge runs on the right of the line (y below the centre line), the second on the
  // left.
  EXPECT_NEAR(sink_.out[0].points.front().y, -0.1, kNodeEps);
  EXPECT_NEAR(sink_.out[1].points.back().y, 0.1, kNodeEps);
}

// A zero-length stroke with a modifier width is a short line across that width along the curve;
// without one it is a dot.
TEST_F(KvGiDgLinetyperNodeTest, ZeroLengthStrokesAreShortLinesOrDots) {
  const KvGeLineSeg3d line(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0));
  const struct {
    const char* name;
    uint32_t flags;
    double width;
    std::vector<double> xs;
  } kCases[] = {
      {"constant width", 0x4, 0.4, {2.8, 3.2}},
      {"width 0", 0x4, 0.0, {3.0}},
      {"no modifiers", 0, 0.0, {3.0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    KvGiDgLinetypeModifiers m;
    m.flags = c.flags;
    m.startWidth = c.width;
    cutter().modifierState().assign(&m);
    walk(line);
    sink_.out.clear();
    context_.traits_.data.lineWeight = 20;
    cutter().emitZeroLengthStroke(lineParam(line, 3.0), dgStroke(0x1, 0.0));
    ASSERT_EQ(sink_.out.size(), 1u);
    ASSERT_EQ(sink_.out[0].points.size(), c.xs.size());
    for (size_t i = 0; i < c.xs.size(); ++i)
      EXPECT_NEAR(sink_.out[0].points[i].x, c.xs[i], kNodeEps);
    if (c.xs.size() == 2) EXPECT_EQ(sink_.out[0].lineWeight, 0);
    EXPECT_EQ(context_.traits_.data.lineWeight, 20);
  }
  cutter().modifierState().assign(nullptr);
}

// The node's normal for the strokes: up without one of its own, and never pointing down; the
// symbol scale without a view is the magnitude of the linetype scale.
TEST_F(KvGiDgLinetyperNodeTest, NormalAndSymbolScaleForTheApplier) {
  KvGeVector3d n;
  EXPECT_TRUE(cutter().getNormal(n)) << "no normal of its own yet";
  cutter().orientNormal();
  EXPECT_FALSE(cutter().getNormal(n));
  EXPECT_TRUE(n.equalsComponentwiseByDefault(KvGeVector3d(0, 0, 1)));
  // A polyline turning clockwise has the normal (0, 0, -1); its strokes are laid out facing up.
  node_->setLinetype(records_.add(linetype(dashGap(), 2.0)), -2.0, 0.0, 0.0);
  const KvGePoint3d clockwise[3] = {{0, 0, 0}, {4, 0, 0}, {4, -4, 0}};
  entry_.destination().polylineProc(3, clockwise, nullptr, nullptr, -1);
  EXPECT_FALSE(sink_.out.empty());
  EXPECT_FALSE(cutter().getNormal(n));
  EXPECT_TRUE(n.equalsComponentwiseByDefault(KvGeVector3d(0, 0, 1)));
  EXPECT_DOUBLE_EQ(cutter().symbolScale(false), 2.0);
  EXPECT_DOUBLE_EQ(cutter().symbolScale(true), 2.0);

  // With a view: its stored scale, or its larger field extent over the viewport's width.
  const KvSmartPtr<KvGsViewWrapperMinimalImpl> view = KvGsViewWrapperMinimalImpl::createNew();
  view->placeCamera(KvGePoint3d(0, 0, 1), KvGePoint3d(0, 0, 0), KvGeVector3d(0, 1, 0), 40.0, 30.0,
                    0);
  view->assignViewportCorners(KvGePoint2d(0.25, 0.0), KvGePoint2d(0.75, 1.0));
  view->assignLinetypeScaleMultiplier(-3.0);
  context_.view = view.get();
  EXPECT_DOUBLE_EQ(cutter().symbolScale(false), 3.0);
  EXPECT_DOUBLE_EQ(cutter().symbolScale(true), 80.0);
  context_.view = nullptr;
}

// Symbols placed at a stroke of the line (0,0,0)-(10,0,0): the recorded unit line is moved to
// the stroke's start, end or middle, offset, turned and scaled, flipped to read left to right,
// and clipped where it overhangs the clip.
TEST_F(KvGiDgLinetyperNodeTest, SymbolsArePlacedOnTheirStroke) {
  const KvSmartPtr<UnitLineSymbol> symbol = KvRxObjectImpl<UnitLineSymbol>::createObject();
  const uint64_t symbolId = uint64_t(reinterpret_cast<uintptr_t>(records_.add(symbol)));
  KvGiDgLinetypeStroke base = dgStroke(0x1, 2.0);
  base.symbolId = symbolId;
  base.symbolPosition = 1;
  KvArray<KvGiDgLinetypeComponent> components;
  components.append(dgComponent({base, dgStroke(0, 1.0)}));
  node_->setLinetype(records_.add(linetype(components, 3.0)), 1.0, 0.0, 0.0);
  ASSERT_TRUE(cutter().currentRecord().symbols.begin()->second);

  const KvGeLineSeg3d forward(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0));
  const KvGeLineSeg3d backward(KvGePoint3d(10, 0, 0), KvGePoint3d(0, 0, 0));
  using Change = void (*)(KvGiDgLinetypeStroke&);
  const double kNoClip = -1.0;
  const struct {
    const char* name;
    Change change;
    bool backwards;
    double from, to, endClip;
    bool drawn;
    KvGePoint3d a, b;
  } kCases[] = {
      // clang-format off
      {"at the start", [](auto&) {}, false, 2, 4, kNoClip, true, {2, 0, 0}, {3, 0, 0}},
      {"at the end", [](auto& s) { s.symbolPosition = 2; }, false, 2, 4, kNoClip, true,
       {4, 0, 0}, {5, 0, 0}},
      {"at the middle", [](auto& s) { s.symbolPosition = 3; }, false, 2, 4, kNoClip, true,
       {3, 0, 0}, {4, 0, 0}},
      {"middle after the end clip", [](auto& s) { s.symbolPosition = 3; }, false, 2, 4, 2.5,
       false, {}, {}},
      {"scale 2", [](auto& s) { s.symbolScale = 2.0; }, false, 2, 4, kNoClip, true,
       {2, 0, 0}, {2.5, 0, 0}},
      {"scale 0 counts as 1", [](auto& s) { s.symbolScale = 0.0; }, false, 2, 4, kNoClip, true,
       {2, 0, 0}, {3, 0, 0}},
      {"offset", [](auto& s) { s.symbolOffsetAlong = 0.5, s.symbolOffsetAcross = 0.25; }, false,
       2, 4, kNoClip, true, {2.5, 0.25, 0}, {3.5, 0.25, 0}},
      {"turned", [](auto& s) { s.symbolRotation = kNodePi / 2; }, false, 2, 4, kNoClip, true,
       {2, 0, 0}, {2, 1, 0}},
      {"a turn that is infinite turns nothing",
       [](auto& s) { s.symbolRotation = std::numeric_limits<double>::infinity(); }, false, 2, 4,
       kNoClip, true, {2, 0, 0}, {3, 0, 0}},
      {"a turn of two and a quarter", [](auto& s) { s.symbolRotation = kNodePi * 4.5; }, false,
       2, 4, kNoClip, true, {2, 0, 0}, {2, 1, 0}},
      {"running -x", [](auto&) {}, true, 2, 4, kNoClip, true, {8, 0, 0}, {7, 0, 0}},
      {"running -x, flipped", [](auto& s) { s.symbolFlags = 0x8; }, true, 2, 4, kNoClip, true,
       {8, 0, 0}, {9, 0, 0}},
      {"overhanging the end clip", [](auto&) {}, false, 4, 6, 4.5, true, {4, 0, 0}, {4.5, 0, 0}},
      {"overhanging, drawn whole", [](auto& s) { s.symbolFlags = 0x40; }, false, 4, 6, 4.5,
       true, {4, 0, 0}, {5, 0, 0}},
      {"an infinite offset places nothing",
       [](auto& s) { s.symbolOffsetAlong = std::numeric_limits<double>::infinity(); }, false, 2,
       4, kNoClip, false, {}, {}},
      {"an infinite offset over a clip places nothing",
       [](auto& s) { s.symbolOffsetAcross = -std::numeric_limits<double>::infinity(); }, false, 4,
       6, 4.5, false, {}, {}},
      // The placed symbol's numbers are finite, its reach over the clip (their squares) is not.
      {"a reach beyond the numbers over a clip places nothing",
       [](auto& s) { s.symbolScale = 1e-200; }, false, 4, 6, 4.5, false, {}, {}},
      // Element symbols come with from = to: at the curve's start, or ending at its end.
      {"element at the start", [](auto& s) { s.symbolPosition = 0, s.symbolFlags = 0x1; },
       false, 0, 0, kNoClip, true, {0, 0, 0}, {1, 0, 0}},
      {"element at the end", [](auto& s) { s.symbolPosition = 0, s.symbolFlags = 0x2; },
       false, 10, 10, kNoClip, true, {9, 0, 0}, {10, 0, 0}},
      {"no position, no element", [](auto& s) { s.symbolPosition = 0; }, false, 2, 4, kNoClip,
       false, {}, {}},
      // Stretched by the dash scale modifier (2, below) for stretchable dashes.
      {"stretchable under the dash scale", [](auto& s) { s.flags |= 0x4; }, false, 2, 4, kNoClip,
       true, {2, 0, 0}, {4, 0, 0}},
      // clang-format on
  };
  KvGiDgLinetypeModifiers stretch;
  stretch.flags = 0x1;
  stretch.dashScale = 2.0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const KvGeLineSeg3d& line = c.backwards ? backward : forward;
    walk(line);
    sink_.out.clear();
    KvGiDgLinetypeStroke stroke = base;
    c.change(stroke);
    cutter().modifierState().assign(stroke.isStretchable() ? &stretch : nullptr);
    const double endClip = lineParam(line, c.endClip);
    cutter().emitSymbol(lineParam(line, c.from), lineParam(line, c.to), stroke, false,
                        c.endClip == kNoClip ? nullptr : &endClip, nullptr);
    if (!c.drawn) {
      EXPECT_TRUE(sink_.out.empty());
      continue;
    }
    ASSERT_EQ(sink_.out.size(), 1u);
    const std::vector<KvGePoint3d>& p = sink_.out[0].points;
    ASSERT_EQ(p.size(), 2u);
    EXPECT_TRUE(p.front().isEqualTo(c.a)) << p.front().x << "," << p.front().y;
    EXPECT_TRUE(p.back().isEqualTo(c.b)) << p.back().x << "," << p.back().y;
  }
  cutter().modifierState().assign(nullptr);

  // A turn too large for the rotation (a damaged record's 1e300) still places the symbol, a unit
  // long from where it starts.
  walk(forward);
  sink_.out.clear();
  KvGiDgLinetypeStroke huge = base;
  huge.symbolRotation = 1e300;
  cutter().emitSymbol(lineParam(forward, 2), lineParam(forward, 4), huge, false, nullptr, nullptr);
  ASSERT_EQ(sink_.out.size(), 1u);
  ASSERT_EQ(sink_.out[0].points.size(), 2u);
  EXPECT_TRUE(sink_.out[0].points.front().isEqualTo(KvGePoint3d(2, 0, 0)));
  EXPECT_NEAR(sink_.out[0].points.front().distanceTo(sink_.out[0].points.back()), 1.0, 1e-9);

  // Fitted to a stroke of length 3 drawn over 2 units: the symbol shrinks along it by 2 / 3; a
  // start clip past the stroke's start leaves a start symbol out.
  walk(forward);
  sink_.out.clear();
  KvGiDgLinetypeStroke fitted = base;
  fitted.length = 3.0;
  cutter().emitSymbol(lineParam(forward, 2), lineParam(forward, 4), fitted, true, nullptr, nullptr);
  ASSERT_EQ(sink_.out.size(), 1u);
  EXPECT_NEAR(sink_.out[0].points.back().x - sink_.out[0].points.front().x, 2.0 / 3.0, 1e-9);
  sink_.out.clear();
  const double startClip = lineParam(forward, 2.5);
  cutter().emitSymbol(lineParam(forward, 2), lineParam(forward, 4), base, false, nullptr,
                      &startClip);
  EXPECT_TRUE(sink_.out.empty());
}

// The symbols clipped at a clip see the node's deviations: a circle symbol overhanging the end
// clip is cut into a polyline as fine as the deviation the node was given.
TEST_F(KvGiDgLinetyperNodeTest, ClippedSymbolsFollowTheNodesDeviation) {
  const KvSmartPtr<UnitCircleSymbol> symbol = KvRxObjectImpl<UnitCircleSymbol>::createObject();
  KvGiDgLinetypeStroke stroke = dgStroke(0x1, 2.0);
  stroke.symbolId = uint64_t(reinterpret_cast<uintptr_t>(records_.add(symbol)));
  stroke.symbolPosition = 1;
  KvArray<KvGiDgLinetypeComponent> components;
  components.append(dgComponent({stroke, dgStroke(0, 1.0)}));
  node_->setLinetype(records_.add(linetype(components, 3.0)), 1.0, 0.0, 0.0);
  const KvGeLineSeg3d line(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0));
  std::vector<size_t> points;
  for (double deviation : {0.1, 1e-4}) {
    SCOPED_TRACE(deviation);
    KvArray<double> deviations;
    for (int i = 0; i < 6; ++i) deviations.pushBack(deviation);
    node_->setDeviationValues(deviations);
    walk(line);
    sink_.out.clear();
    const double endClip = lineParam(line, 4.5);
    cutter().emitSymbol(lineParam(line, 4), lineParam(line, 6), stroke, false, &endClip, nullptr);
    size_t n = 0;
    for (const auto& p : sink_.out) {
      for (const KvGePoint3d& q : p.points) EXPECT_LE(q.x, 4.5 + 1e-9) << "clipped";
      n += p.points.size();
    }
    ASSERT_GT(n, 0u);
    points.push_back(n);
  }
  EXPECT_LT(points[0], points[1]) << "finer at the smaller deviation";
}

// A lightweight polyline along x with linetype generation, its vertices every 3 units, each
// segment widening from 1 to 2.
class DgWidePline : public KvGiPolyline {
 public:
  int32_t vertexCount() const override { return 6; }
  bool isClosedChain() const override { return false; }
  KvGeVector3d normal() const override { return KvGeVector3d(0, 0, 1); }
  double thickness() const override { return 0.0; }
  double constantWidth() const override { return 0.0; }
  bool hasVertexWidths() const override { return true; }
  bool hasLinetypeGeneration() const override { return true; }
  double elevation() const override { return 0.0; }
  SegmentType segmentType(int32_t) const override { return kLine; }
  void lineSegment3dAt(int32_t i, KvGeLineSeg3d& s) const override {
    s.set(KvGePoint3d(3.0 * i, 0, 0), KvGePoint3d(3.0 * (i + 1), 0, 0));
  }
  void lineSegment2dAt(int32_t, KvGeLineSeg2d&) const override {}
  void arcSegment3dAt(int32_t, KvGeCircArc3d&) const override {}
  void arcSegment2dAt(int32_t, KvGeCircArc2d&) const override {}
  void point2dAt(int32_t i, KvGePoint2d& p) const override { p = KvGePoint2d(3.0 * i, 0); }
  double bulgeAt(int32_t) const override { return 0.0; }
  void widthsAt(int32_t, double& s, double& e) const override {
    s = 1.0;
    e = 2.0;
  }
};

// A lightweight polyline is dashed as a thin line: its widths are the strokes' to give, so widths
// that vary do not break the pattern at every vertex. A continuous linetype leaves it whole to
// the destination.
TEST_F(KvGiDgLinetyperNodeTest, LightweightPolylinesAreDashedWithoutTheirWidths) {
  const KvStaticRxObject<DgWidePline> pline;
  for (bool dashed : {true, false}) {
    SCOPED_TRACE(dashed ? "dashed" : "continuous");
    node_->setLinetype(
        records_.add(linetype(dashed ? dashGap() : KvArray<KvGiDgLinetypeComponent>(), 2.0)), 1.0,
        0.0, 0.0);
    sink_.out.clear();
    cutter().plineProc(pline, nullptr, 0, 0);
    if (!dashed) {
      ASSERT_EQ(sink_.out.size(), 1u);
      EXPECT_EQ(sink_.out[0].kind, "pline");
      continue;
    }
    // Dashes of 1 every 2 along 15, across the vertices at 3, 6, 9 and 12.
    ASSERT_EQ(sink_.out.size(), 8u);
    for (const DgLogged& p : sink_.out) {
      EXPECT_EQ(p.kind, "polyline");
      for (const KvGePoint3d& q : p.points)
        EXPECT_NEAR(q.y, 0.0, kNodeEps);
    }
    EXPECT_EQ(cutter().dgApplier().applyFlags() & KvGiDgLinetypeApplierImpl::kCornerPass,
              KvGiDgLinetypeApplierImpl::kCornerPass)
        << "the corner pass is back after the polyline";
  }
}

// A wide outline that crosses itself: up to 44 points it gets its crossings as vertices and goes
// out as one polygon; longer, as a strip of quadrilaterals that shows only the outline's edges.
TEST_F(KvGiDgLinetyperNodeTest, SelfCrossingOutlinesAreRepairedOrStripped) {
  for (int32_t perRun : {6, 21}) {
    SCOPED_TRACE(perRun);
    // Out along y = 0 from x = 0 to 10 and back along y = 0.3 to x = 3: a band of width 1
    // overlaps itself, and the end of the way back crosses the outgoing edge at (3, 0.5).
    std::vector<KvGePoint3d> centre;
    for (int32_t i = 0; i < perRun; ++i)
      centre.emplace_back(10.0 * i / (perRun - 1), 0, 0);
    for (int32_t i = perRun - 1; i >= 0; --i)
      centre.emplace_back(3.0 + 7.0 * i / (perRun - 1), 0.3, 0);
    const KvGePolyline3d polyline(int32_t(centre.size()), centre.data());
    KvGiDgLinetypeStroke wide = dgStroke(0x1 | 0x2, 1.0);
    wide.widthSides = 3;
    wide.startWidth = wide.endWidth = 1.0;
    walk(polyline);
    sink_.out.clear();
    KvGeParamInterval range;
    polyline.getInterval(range);
    // Not rigid: the centre line is the polyline's vertices.
    wide.flags = 0x1;
    cutter().emitDash(range.lowerBound, range.upperBound, wide, nullptr, nullptr);
    ASSERT_EQ(sink_.out.size(), 1u);
    const DgLogged& p = sink_.out[0];
    const int32_t outline = 2 * int32_t(centre.size());
    if (outline <= 44) {
      EXPECT_EQ(p.kind, "polygon");
      EXPECT_GT(int32_t(p.points.size()), outline) << "crossings inserted";
      continue;
    }
    ASSERT_EQ(p.kind, "shell");
    ASSERT_EQ(int32_t(p.points.size()), outline);
    const int32_t quads = outline / 2 - 1;
    ASSERT_EQ(int32_t(p.faces.size()), 5 * quads);
    EXPECT_EQ(p.faces[0], 4);
    EXPECT_EQ(p.faces[1], 0);
    EXPECT_EQ(p.faces[2], 1);
    EXPECT_EQ(p.faces[3], outline - 2);
    EXPECT_EQ(p.faces[4], outline - 1);
    ASSERT_EQ(int32_t(p.edgeVisibility.size()), 4 * quads);
    // The first quad closes the near end, the last the far end; between them only the edges
    // along the outline show.
    EXPECT_EQ(p.edgeVisibility[0] + p.edgeVisibility[1] + p.edgeVisibility[2] + p.edgeVisibility[3],
              3);
    EXPECT_EQ(p.edgeVisibility[3], 1);
    EXPECT_EQ(p.edgeVisibility[4 * quads - 3], 1);
    EXPECT_EQ(p.edgeVisibility[4 * quads - 1], 0);
    int32_t across = 0;
    for (int32_t q = 1; q + 1 < quads; ++q)
      across += p.edgeVisibility[4 * q + 1] + p.edgeVisibility[4 * q + 3];
    EXPECT_EQ(across, 0);
  }
}

// With one marker per piece, a dash over two pieces of a composite curve is split at the joint,
// each part under its piece's marker.
TEST_F(KvGiDgLinetyperNodeTest, ADashOverTwoPiecesCarriesEachPiecesMarker) {
  const KvGeLineSeg3d first(KvGePoint3d(0, 0, 0), KvGePoint3d(5, 0, 0));
  const KvGeLineSeg3d second(KvGePoint3d(5, 0, 0), KvGePoint3d(5, 5, 0));
  const KvGeCurve3d* pieces[2] = {&first, &second};
  KvGeCompositeCurve3d composite;
  composite.setCurveList(pieces, 2);
  KvGeParamInterval range;
  composite.getInterval(range);
  const double from = composite.paramAtLength(range.lowerBound, 3.0);
  const double to = composite.paramAtLength(range.lowerBound, 7.0);
  cutter().dgApplier().setApplyFlags(cutter().dgApplier().applyFlags() |
                                     KvGiDgLinetypeApplierImpl::kMarkerPerPiece);
  walk(composite);
  context_.traits_.markers.clear();
  cutter().emitDash(from, to, dgStroke(0x1, 4.0), nullptr, nullptr);
  cutter().dgApplier().setApplyFlags(cutter().dgApplier().applyFlags() &
                                     ~KvGiDgLinetypeApplierImpl::kMarkerPerPiece);
  ASSERT_EQ(sink_.out.size(), 2u);
  EXPECT_TRUE(sink_.out[0].points.front().isEqualTo(KvGePoint3d(3, 0, 0)));
  EXPECT_TRUE(sink_.out[0].points.back().isEqualTo(KvGePoint3d(5, 0, 0)));
  EXPECT_TRUE(sink_.out[1].points.front().isEqualTo(KvGePoint3d(5, 0, 0)));
  EXPECT_TRUE(sink_.out[1].points.back().isEqualTo(KvGePoint3d(5, 2, 0)));
  const std::vector<intptr_t>& markers = context_.traits_.markers;
  ASSERT_GE(markers.size(), 2u);
  EXPECT_EQ(markers[markers.size() - 2], 1);
  EXPECT_EQ(markers.back(), 2);

  // A zero-length stroke and a symbol take the marker of the piece they lie on.
  cutter().dgApplier().setApplyFlags(cutter().dgApplier().applyFlags() |
                                     KvGiDgLinetypeApplierImpl::kMarkerPerPiece);
  context_.traits_.markers.clear();
  cutter().emitZeroLengthStroke(composite.paramAtLength(range.lowerBound, 7.0), dgStroke(0x1, 0));
  cutter().emitZeroLengthStroke(composite.paramAtLength(range.lowerBound, 1.0), dgStroke(0x1, 0));
  cutter().dgApplier().setApplyFlags(cutter().dgApplier().applyFlags() &
                                     ~KvGiDgLinetypeApplierImpl::kMarkerPerPiece);
  EXPECT_EQ(context_.traits_.markers, (std::vector<intptr_t>{2, 1}));
}

// Circles have no corners: a component asking for the corner pass is walked over the whole
// circle. Polylines are walked segment by segment under the corner pass, unless they outline a
// filled area (draw flag 0x400000); the applier's corner bit is back afterwards.
TEST_F(KvGiDgLinetyperNodeTest, TheCornerPassIsLeftOutWhereThereAreNoCorners) {
  KvArray<KvGiDgLinetypeComponent> corners;
  corners.append(dgComponent({dgStroke(0x1, 1.0), dgStroke(0, 1.0)}, 0x4));
  node_->setLinetype(records_.add(linetype(corners, 2.0)), 1.0, 0.0, 0.0);
  node_->assignFirstOption(1);
  entry_.destination().circleProc(KvGePoint3d(0, 0, 0), 2.0, KvGeVector3d(0, 0, 1), nullptr);
  // Dashes of 1 every 2 round a circumference of 4 pi (12.57): they start at 0, 2, ..., 12.
  ASSERT_EQ(sink_.out.size(), 7u);
  for (const DgLogged& p : sink_.out)
    for (const KvGePoint3d& q : p.points)
      EXPECT_NEAR(std::hypot(q.x, q.y), 2.0, 1e-6);
  EXPECT_TRUE(cutter().dgApplier().applyFlags() & KvGiDgLinetypeApplierImpl::kCornerPass);

  // Two legs of 3: the pattern restarts at the corner (two dashes a leg) or runs on (three).
  const KvGePoint3d legs[3] = {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}};
  for (uint32_t drawFlags : {0u, 0x400000u}) {
    SCOPED_TRACE(drawFlags);
    context_.traits_.data.drawFlags = drawFlags;
    sink_.out.clear();
    entry_.destination().polylineProc(3, legs, nullptr, nullptr, -1);
    EXPECT_EQ(sink_.out.size(), drawFlags ? 3u : 4u);
    EXPECT_TRUE(cutter().dgApplier().applyFlags() & KvGiDgLinetypeApplierImpl::kCornerPass);
  }
  context_.traits_.data.drawFlags = 0;
}

// A drawing whose model transform scales by 3.
class DgScaledContext : public kvgi_pipeline_test::Context {
 public:
  const KvGeMatrix3d& modelToWorldMatrix() const override { return scaled_; }

 private:
  KvGeMatrix3d scaled_ = KvGeMatrix3d::uniformScaleMatrix(3.0);
};

// A linetype answering the world-scale bit has its true widths measured in the world: the world
// scale follows the model transform from the next set-up on, and a constant true width of 1 is
// 3 wide on the line.
TEST_F(KvGiDgLinetyperNodeTest, TrueWidthsFollowTheModelTransformsScale) {
  DgScaledContext scaled;
  scaled.drawContext_ = &records_;
  node_->setDrawContext(&scaled);
  const KvSmartPtr<DgLinetype> world = linetype(dashGap(), 2.0);
  world->flags |= KvGiDgLinetypeCutter::kWorldScaled;
  const KvGiObjectId id = records_.add(world);
  node_->setLinetype(id, 1.0, 0.0, 0.0);
  EXPECT_DOUBLE_EQ(cutter().modifierState().worldScale, 1.0) << "not before the bit is known";
  node_->setLinetype(id, 1.0, 0.0, 0.0);
  EXPECT_NEAR(cutter().modifierState().worldScale, 3.0, kNodeEps);

  KvGiDgLinetypeModifiers m;
  m.flags = 0x4 | 0x80;
  m.startWidth = 1.0;
  cutter().modifierState().assign(&m);
  const KvGeLineSeg3d line(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0));
  walk(line);
  DgTraitsLog sink(scaled);
  node_->outputSide().attachDestination(sink);
  cutter().emitDash(lineParam(line, 1), lineParam(line, 2), dgStroke(0x1, 1.0), nullptr, nullptr);
  ASSERT_EQ(sink.out.size(), 1u);
  EXPECT_EQ(sink.out[0].kind, "polygon");
  double half = 0.0;
  for (const KvGePoint3d& q : sink.out[0].points)
    half = std::max(half, offAxis(q));
  EXPECT_NEAR(half, 1.5, kNodeEps);
  cutter().modifierState().assign(nullptr);
  node_->outputSide().attachDestination(sink_);
  node_->setDrawContext(&context_);
}

// A component offset from a file that is no number, or that takes the copy beyond the numbers,
// gives no offset curve: the component fails without raising, and a plain offset still works.
TEST_F(KvGiDgLinetyperNodeTest, ANonFiniteOffsetGivesNoCurveToWalk) {
  const KvGePoint3d vertices[3] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}};
  const KvGePolyline3d polyline(3, vertices);
  const struct {
    double distance;
    bool made;
  } kCases[] = {{std::nan(""), false},
                {std::numeric_limits<double>::infinity(), false},
                {1e308, false},
                {0.5, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.distance);
    std::shared_ptr<KvGeCurve3d> out;
    EXPECT_EQ(kvgiDgOffsetCurve(polyline, KvGeVector3d(0, 0, 1), c.distance, out), c.made);
    KvArray<KvGiDgLinetypeComponent> offset = dashGap();
    offset.writableAt(0).offset = c.distance;
    node_->setLinetype(records_.add(linetype(offset, 2.0)), 1.0, 0.0, 0.0);
    sink_.out.clear();
    EXPECT_NO_THROW(entry_.destination().polylineProc(3, vertices, nullptr, nullptr, -1));
    for (const DgLogged& p : sink_.out)
      for (const KvGePoint3d& q : p.points)
        EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
  }
}

// An external curve is walked through its native curve: its dash is the line's own.
TEST_F(KvGiDgLinetyperNodeTest, AnExternalCurvesDashIsItsNativeCurves) {
  KvGeLineSeg3d line(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0));
  const KvGeExternalCurve3d external(&line, true);
  KvGiDgLinetypeStroke wide = dgStroke(0x1, 1.0);
  wide.widthSides = 3;
  wide.startWidth = wide.endWidth = 1.0;
  walk(external);
  cutter().emitDash(lineParam(line, 1), lineParam(line, 3), wide, nullptr, nullptr);
  EXPECT_EQ(cutter().walkedCurve(), &external) << "the walked curve is put back";
  ASSERT_EQ(sink_.out.size(), 1u);
  ASSERT_EQ(sink_.out[0].points.size(), 4u);
  for (const KvGePoint3d& q : sink_.out[0].points) {
    EXPECT_TRUE(std::fabs(q.x - 1) <= kNodeEps || std::fabs(q.x - 3) <= kNodeEps);
    EXPECT_NEAR(std::fabs(q.y), 0.5, kNodeEps);
  }
}

// Symbols at the vertices of a polyline point along the corner's bisector; a symbol reaching back
// over a start clip is cut there.
TEST_F(KvGiDgLinetyperNodeTest, VertexSymbolsFollowTheCornerAndStartClipsCut) {
  const KvSmartPtr<UnitLineSymbol> symbol = KvRxObjectImpl<UnitLineSymbol>::createObject();
  KvGiDgLinetypeStroke stroke = dgStroke(0x1, 2.0);
  stroke.symbolId = uint64_t(reinterpret_cast<uintptr_t>(records_.add(symbol)));
  stroke.symbolPosition = 1;
  KvArray<KvGiDgLinetypeComponent> components;
  components.append(dgComponent({stroke, dgStroke(0, 1.0)}));
  node_->setLinetype(records_.add(linetype(components, 3.0)), 1.0, 0.0, 0.0);

  const KvGePoint3d legs[3] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}};
  const KvGePolyline3d polyline(3, legs);
  KvGiDgLinetypeStroke vertex = stroke;
  vertex.symbolPosition = 0;
  vertex.symbolFlags = 0x4;
  walk(polyline);
  // A polyline's parameter is its arc length: the corner lies 4 along.
  KvGeParamInterval range;
  polyline.getInterval(range);
  const double corner = range.lowerBound + 4.0;
  ASSERT_TRUE(polyline.evalPoint(corner).isEqualTo(KvGePoint3d(4, 0, 0)));
  cutter().emitSymbol(corner, corner, vertex, false, nullptr, nullptr);
  ASSERT_EQ(sink_.out.size(), 1u);
  const double h = std::sqrt(0.5);
  EXPECT_TRUE(sink_.out[0].points.front().isEqualTo(KvGePoint3d(4, 0, 0)));
  EXPECT_TRUE(sink_.out[0].points.back().isEqualTo(KvGePoint3d(4 + h, h, 0)))
      << sink_.out[0].points.back().x << "," << sink_.out[0].points.back().y;

  // At the end of the stroke 2..4, turned back: it reaches over the start clip at 3.5.
  const KvGeLineSeg3d line(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0));
  KvGiDgLinetypeStroke back = stroke;
  back.symbolPosition = 2;
  back.symbolRotation = kNodePi;
  walk(line);
  sink_.out.clear();
  const double startClip = lineParam(line, 3.5);
  cutter().emitSymbol(lineParam(line, 2), lineParam(line, 4), back, false, nullptr, &startClip);
  ASSERT_EQ(sink_.out.size(), 1u);
  ASSERT_EQ(sink_.out[0].points.size(), 2u);
  EXPECT_TRUE(sink_.out[0].points.front().isEqualTo(KvGePoint3d(4, 0, 0)));
  EXPECT_TRUE(sink_.out[0].points.back().isEqualTo(KvGePoint3d(3.5, 0, 0)))
      << sink_.out[0].points.back().x;
}

// A symbol in its own colour and lineweight: the stroke says which of them pass to the output;
// the node's traits are as before once the symbol is drawn.
class ColouredSymbol : public KvGiDrawable {
 public:
  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0; }
  bool onDrawWorld(KvGiWorldDraw* w) const override {
    w->traits().assignColorIndex(1);
    w->traits().assignLineWeight(50);
    const KvGePoint3d line[2] = {{0, 0, 0}, {1, 0, 0}};
    w->worldGeometry().emitPolyline(2, line, nullptr, -1);
    return true;
  }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

TEST_F(KvGiDgLinetyperNodeTest, SymbolsKeepOnlyTheTraitsTheirStrokeAsksFor) {
  const KvSmartPtr<ColouredSymbol> symbol = KvRxObjectImpl<ColouredSymbol>::createObject();
  KvGiDgLinetypeStroke stroke = dgStroke(0x1, 2.0);
  stroke.symbolId = uint64_t(reinterpret_cast<uintptr_t>(records_.add(symbol)));
  stroke.symbolPosition = 1;
  KvArray<KvGiDgLinetypeComponent> components;
  components.append(dgComponent({stroke}));
  node_->setLinetype(records_.add(linetype(components, 2.0)), 1.0, 0.0, 0.0);
  const KvGeLineSeg3d line(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0));
  const struct {
    uint32_t flags;
    int16_t color;
    int32_t lineWeight;
  } kCases[] = {{0x0, 7, 9}, {0x200, 1, 9}, {0x400, 7, 50}, {0x600, 1, 50}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.flags);
    context_.traits_.data.trueColor.assignColorIndex(7);
    context_.traits_.data.lineWeight = 9;
    KvGiDgLinetypeStroke s = stroke;
    s.symbolFlags = c.flags;
    walk(line);
    sink_.out.clear();
    cutter().emitSymbol(lineParam(line, 2), lineParam(line, 4), s, false, nullptr, nullptr);
    ASSERT_EQ(sink_.out.size(), 1u);
    EXPECT_EQ(sink_.out[0].color, c.color);
    EXPECT_EQ(sink_.out[0].lineWeight, c.lineWeight);
    EXPECT_EQ(context_.traits_.data.trueColor.indexValue(), 7);
    EXPECT_EQ(context_.traits_.data.lineWeight, 9);
  }
}

}  // namespace
}  // namespace kvgidglinetypertest

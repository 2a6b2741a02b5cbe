// The selection and collision drivers of the graphics system's vectorizer: drawables of a view
// drawn into the selection node (offered by their extents first, committed at marker changes
// and at their end, stopped when the reactor asks) and into the collision node in its two
// passes. Expected hits follow from where each drawable lies.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "KvGiClipClasses.h"
#include "KvGiCollideProcImpl.h"
#include "KvGiConveyorClasses.h"
#include "KvGiDrawable.h"
#include "KvGiDrawableDesc.h"
#include "KvGiModelToViewProcImpl.h"
#include "KvGiPathNode.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiSelectProcImpl.h"
#include "KvGiSelectionReactor.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsViewImpl.h"

namespace kvgsbasevectorizertest {

using P2 = KvGePoint2d;
using P3 = KvGePoint3d;

// A stored drawable (its id is its own address) that draws what the test gives it and counts
// how often it is drawn.
class Drawable : public KvStaticRxObject<KvGiDrawable> {
 public:
  std::function<void(KvGiWorldDraw&)> draw = [](KvGiWorldDraw&) {};
  mutable int draws = 0;

  bool isStored() const override { return true; }
  KvGiObjectId storedId() const override {
    return reinterpret_cast<KvGiObjectId>(const_cast<Drawable*>(this));
  }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0; }
  bool onDrawWorld(KvGiWorldDraw* w) const override {
    ++draws;
    draw(*w);
    return true;
  }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

Drawable* line(Drawable& d, P3 a, P3 b, intptr_t marker = 0) {
  d.draw = [a, b, marker](KvGiWorldDraw& w) {
    const P3 points[2] = {a, b};
    if (marker) w.traits().assignSelectionMarker(marker);
    w.worldGeometry().emitPolyline(2, points, nullptr, -1);
  };
  return &d;
}

// The closed box [x0, x0 + 1] x [0, 1] x [0, 1] as a shell of six quads.
Drawable* box(Drawable& d, double x0) {
  d.draw = [x0](KvGiWorldDraw& w) {
    std::vector<P3> v;
    for (int k = 0; k < 8; ++k) v.emplace_back(x0 + ((k & 1) ? 1 : 0), (k & 2) ? 1 : 0, (k & 4) ? 1 : 0);
    const int32_t faces[] = {4, 0, 2, 3, 1, 4, 4, 5, 7, 6, 4, 0, 1, 5, 4,
                             4, 2, 6, 7, 3, 4, 0, 4, 6, 2, 4, 1, 3, 7, 5};
    w.worldGeometry().emitShell(8, v.data(), 30, faces, nullptr, nullptr, nullptr);
  };
  return &d;
}

struct Hit {
  KvGiObjectId id;
  intptr_t marker;
};

class Reactor : public KvGiSelectionReactor {
 public:
  Reactor(bool pathForm, uint32_t answer) : pathForm_(pathForm), answer_(answer) {}
  uint32_t selected(const KvGiPathNode& path, const KvGiViewport&) override {
    if (!pathForm_) return kNotImplemented;
    if (!path.persistentDrawableId()) return 0;  // the probe
    hits.push_back({path.persistentDrawableId(), path.selectionMarker()});
    return answer_;
  }
  bool selected(const KvGiDrawableDesc& desc) override {
    hits.push_back({desc.id, desc.marker});
    // The description form asks to stop by the description's flag.
    if (answer_ & kStop)
      const_cast<KvGiDrawableDesc&>(desc).flags |= KvGiSelectProcImpl::kStopSelection;
    return true;
  }
  std::vector<Hit> hits;

 private:
  bool pathForm_;
  uint32_t answer_;
};

class GsVectorizerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    kvgiInstallConveyorClasses();
    kvgiInstallModelToViewProc();
    kvgiInstallClipClasses();
  }
  kvgi_pipeline_test::Runtime runtime_;
};

std::vector<KvGiObjectId> idsOf(const std::vector<Hit>& hits) {
  std::vector<KvGiObjectId> ids;
  for (const Hit& h : hits) ids.push_back(h.id);
  return ids;
}

TEST_F(GsVectorizerTest, AWindowSelectsWhatLiesInsideAndDrawsWhatItsExtentsSettleOnlyOnce) {
  Drawable inside, across, outside;
  line(inside, {2, 2, 0}, {8, 8, 0});
  line(across, {5, 5, 0}, {15, 5, 0});
  line(outside, {20, 20, 0}, {30, 30, 0});
  const std::vector<const KvGiDrawable*> view = {&inside, &across, &outside};
  const P2 window[2] = {{0, 0}, {10, 10}};
  struct Case {
    int32_t mode;
    bool pathForm;
    std::vector<KvGiObjectId> selected;
    int insideDraws, acrossDraws;
  };
  const Case cases[] = {
      // The description form lets the window settle drawables by their boxes: the one inside
      // is drawn for its extents and never again; the one across them must be drawn.
      {KvGiSelectProcImpl::kWindow, false, {inside.storedId()}, 1, 2},
      {KvGiSelectProcImpl::kCrossing, false, {inside.storedId(), across.storedId()}, 1, 2},
      // A path-form reactor is told of sub-entities: everything is drawn, no extents asked.
      {KvGiSelectProcImpl::kWindow, true, {inside.storedId()}, 1, 1},
      {KvGiSelectProcImpl::kCrossing, true, {inside.storedId(), across.storedId()}, 1, 1},
  };
  for (const Case& c : cases) {
    inside.draws = across.draws = outside.draws = 0;
    KvGsBaseVectorizer v;
    Reactor reactor(c.pathForm, KvGiSelectionReactor::kSkipDrawable);
    v.select(view, window, 2, c.mode, &reactor);
    EXPECT_EQ(idsOf(reactor.hits), c.selected) << c.mode << " " << c.pathForm;
    EXPECT_EQ(inside.draws, c.insideDraws) << c.mode << " " << c.pathForm;
    EXPECT_EQ(across.draws, c.acrossDraws) << c.mode << " " << c.pathForm;
    EXPECT_EQ(v.vectorizerFlags() & KvGsBaseVectorizer::kSelectionStopped, 0u);
  }
}

TEST_F(GsVectorizerTest, AReactorThatAsksToStopEndsTheWholeSelection) {
  for (const bool pathForm : {true, false}) {
    Drawable a, b, c;
    line(a, {1, 1, 0}, {2, 2, 0});
    line(b, {3, 3, 0}, {4, 4, 0});
    line(c, {5, 5, 0}, {6, 6, 0});
    KvGsBaseVectorizer v;
    Reactor reactor(pathForm, KvGiSelectionReactor::kStop | KvGiSelectionReactor::kSkipDrawable);
    const P2 window[2] = {{0, 0}, {10, 10}};
    v.select({&a, &b, &c}, window, 2, KvGiSelectProcImpl::kCrossing, &reactor);
    ASSERT_EQ(reactor.hits.size(), 1u) << pathForm;
    EXPECT_EQ(reactor.hits[0].id, a.storedId()) << pathForm;
    // Nothing after the stop is drawn.
    EXPECT_EQ(c.draws, 0) << pathForm;
    // The next selection starts afresh.
    Reactor again(pathForm, KvGiSelectionReactor::kSkipDrawable);
    v.select({&a, &b, &c}, window, 2, KvGiSelectProcImpl::kCrossing, &again);
    EXPECT_EQ(again.hits.size(), 3u) << pathForm;
  }
}

TEST_F(GsVectorizerTest, AMarkerChangeSettlesTheSubEntityBeforeIt) {
  // One drawable of two sub-entities: marker 1 inside the window, marker 2 running out of it.
  Drawable d;
  d.draw = [](KvGiWorldDraw& w) {
    const P3 in[2] = {{2, 2, 0}, {3, 3, 0}}, out[2] = {{5, 5, 0}, {15, 5, 0}};
    w.traits().assignSelectionMarker(1);
    w.worldGeometry().emitPolyline(2, in, nullptr, -1);
    w.traits().assignSelectionMarker(2);
    w.worldGeometry().emitPolyline(2, out, nullptr, -1);
  };
  KvGsBaseVectorizer v;
  Reactor reactor(true, 0);
  const P2 window[2] = {{0, 0}, {10, 10}};
  v.select({&d}, window, 2, KvGiSelectProcImpl::kWindow, &reactor);
  // The window holds the first sub-entity whole, not the second nor the drawable.
  ASSERT_EQ(reactor.hits.size(), 1u);
  EXPECT_EQ(reactor.hits[0].id, d.storedId());
  EXPECT_EQ(reactor.hits[0].marker, 1);
}

TEST_F(GsVectorizerTest, ANestedDrawableWithMarkersIsReportedOnce) {
  // A block-like drawable whose nested drawable has two sub-entities inside the window: each
  // sub-entity is reported once, and putting back the outer marker after the nested drawable
  // reports nothing again.
  Drawable inner, outer;
  inner.draw = [](KvGiWorldDraw& w) {
    const P3 a[2] = {{2, 2, 0}, {3, 3, 0}}, b[2] = {{4, 4, 0}, {5, 5, 0}};
    w.traits().assignSelectionMarker(1);
    w.worldGeometry().emitPolyline(2, a, nullptr, -1);
    w.traits().assignSelectionMarker(2);
    w.worldGeometry().emitPolyline(2, b, nullptr, -1);
  };
  outer.draw = [&inner](KvGiWorldDraw& w) {
    w.traits().assignSelectionMarker(7);
    w.worldGeometry().drawNested(&inner);
  };
  KvGsBaseVectorizer v;
  Reactor reactor(true, 0);
  const P2 window[2] = {{0, 0}, {10, 10}};
  v.select({&outer}, window, 2, KvGiSelectProcImpl::kWindow, &reactor);
  int innerOne = 0, innerTwo = 0;
  for (const Hit& h : reactor.hits) {
    if (h.id == inner.storedId() && h.marker == 1) ++innerOne;
    if (h.id == inner.storedId() && h.marker == 2) ++innerTwo;
  }
  EXPECT_EQ(innerOne, 1);
  EXPECT_EQ(innerTwo, 1);
}

struct Pair {
  KvGiObjectId a, b;
  bool operator==(const Pair& o) const { return a == o.a && b == o.b; }
};

class Recorder : public KvGiCollisionReactor {
 public:
  int32_t collided(const KvGiPathNode* a, const KvGiPathNode* b, double) override {
    return collided(a, b);
  }
  int32_t collided(const KvGiPathNode* a, const KvGiPathNode* b) override {
    pairs.push_back({a->persistentDrawableId(), b->persistentDrawableId()});
    return 0;
  }
  std::vector<Pair> pairs;
};

TEST_F(GsVectorizerTest, TheCollisionDriversReportTheOverlappingSurfaces) {
  // Boxes at x = 0 and x = 0.5 overlap; the one at x = 5 meets nothing; a line crosses the
  // first box but has no surface.
  Drawable a, b, c, wire;
  box(a, 0);
  box(b, 0.5);
  box(c, 5);
  line(wire, {-1, 0.5, 0.5}, {2, 0.5, 0.5});
  const std::vector<const KvGiDrawable*> view = {&a, &b, &c, &wire};
  KvGiCollisionSettings settings;
  {
    KvGsBaseVectorizer v;
    Recorder r;
    v.collideAll(view, &r, &settings);
    EXPECT_EQ(r.pairs, (std::vector<Pair>{{b.storedId(), a.storedId()}}));
  }
  struct Case {
    std::vector<const KvGiDrawable*> inputs, checks;
    uint32_t flags;
    std::vector<Pair> pairs;
  };
  const Case cases[] = {
      // Against the rest of the view.
      {{&a}, {}, 0, {{a.storedId(), b.storedId()}}},
      {{&c}, {}, 0, {}},
      // Against named checks only.
      {{&a}, {&c}, 0, {}},
      {{&c}, {&b, &a}, 0, {}},
      {{&b}, {&c, &a}, 0, {{b.storedId(), a.storedId()}}},
      // Among the inputs, the later one first.
      {{&a, &b}, {}, KvGiCollisionSettings::kWithinInputs, {{b.storedId(), a.storedId()}}},
  };
  for (const Case& k : cases) {
    KvGsBaseVectorizer v;
    Recorder r;
    settings.flags = k.flags;
    v.collideLists(k.inputs, k.checks, view, &r, &settings);
    EXPECT_EQ(r.pairs, k.pairs) << k.inputs.size() << " " << k.checks.size() << " " << k.flags;
  }
}

TEST_F(GsVectorizerTest, AClearanceBringsNearSurfacesTogether) {
  Drawable a, b;
  box(a, 0);
  box(b, 1.4);  // 0.4 apart
  for (const double clearance : {0.0, 0.5}) {
    KvGsBaseVectorizer v;
    Recorder r;
    KvGiCollisionSettings settings;
    settings.clearance = clearance;
    v.collideLists({&a}, {&b}, {&a, &b}, &r, &settings);
    EXPECT_EQ(r.pairs.size(), clearance > 0 ? 1u : 0u) << clearance;
  }
}


// A drawable held by the view itself (not stored): a line from (0, 0, 0) to (1, 2, 0).
class HeldLine : public KvStaticRxObject<KvGiDrawable> {
 public:
  mutable int draws = 0;
  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0; }
  bool onDrawWorld(KvGiWorldDraw* w) const override {
    ++draws;
    const P3 points[2] = {P3(0, 0, 0), P3(1, 2, 0)};
    w->worldGeometry().emitPolyline(2, points, nullptr, -1);
    return true;
  }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

// While output is suppressed a view's drawing still draws its drawables, but nothing reaches
// the geometry behind the vectorizer; that geometry is its output again once the drawing ends,
// and the next drawing without suppression reaches it.
TEST_F(GsVectorizerTest, ASuppressedViewDrawingDrawsItsDrawablesIntoNothing) {
  HeldLine held;
  const auto view = KvRxObjectImpl<KvGsViewImpl>::createObject();
  ASSERT_TRUE(view->addDrawable(&held, nullptr));
  KvGsBaseVectorizer vectorizer;
  vectorizer.attachView(view.get());
  kvgi_pipeline_test::Sink sink;
  vectorizer.outputFace().attachDestination(sink);
  const struct {
    uint32_t on, off;
    size_t reaching;  // primitives that reach the sink
  } steps[] = {{0x1, 0, 0}, {0x8, 0x1, 0}, {0, 0x8, 1}};
  int expectedDraws = 0;
  for (const auto& s : steps) {
    if (s.on) vectorizer.suppressOutput(s.on, true);
    if (s.off) vectorizer.suppressOutput(s.off, false);
    sink.out.clear();
    vectorizer.displayView();
    EXPECT_EQ(held.draws, ++expectedDraws) << s.on;
    EXPECT_EQ(&vectorizer.outputFace().destination(), &static_cast<KvGiConveyorGeometry&>(sink));
    ASSERT_EQ(sink.out.size(), s.reaching) << s.on;
    if (s.reaching) {
      ASSERT_EQ(sink.out[0].points.size(), 2u);
      EXPECT_EQ(sink.out[0].kind, "polyline");
    }
  }
  view->eraseAllDrawables();
}

// A view's table of pixel widths holds one entry per standard lineweight, thinnest first (0, 5,
// 9, ... 0.50 mm the twelfth, 2.11 mm the last): a lineweight finds its entry by that order, a
// weight between two standard ones the thinner one's, a weight past the thickest the last; with
// flag bit 0 of the configuration the view's scale decides instead.
TEST_F(GsVectorizerTest, ALineweightTakesTheWidthOfItsStandardWeightsEntry) {
  const auto view = KvRxObjectImpl<KvGsViewImpl>::createObject();
  uint8_t widths[24];
  for (int i = 0; i < 24; ++i)
    widths[i] = uint8_t(3 * i + 2);  // entry i is 3i + 2 pixels
  view->assignLineweightToDcScale(0.5);
  view->assignLineweightPixels(24, widths);
  KvGsBaseVectorizer vectorizer;
  vectorizer.attachView(view.get());
  const struct {
    double lineweight;
    int entry;
  } cases[] = {{5, 1},   {9, 2},    {25, 7},   {50, 11},  {53, 12},
               {55, 12}, {100, 17}, {211, 23}, {400, 23}, {1, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(vectorizer.lineweightToPixels(c.lineweight), 3.0 * c.entry + 2) << c.lineweight;
  // No weight, or none of a known size, is one pixel.
  EXPECT_EQ(vectorizer.lineweightToPixels(0), 1.0);
  EXPECT_EQ(vectorizer.lineweightToPixels(-3), 1.0);
  // A table shorter than the standard weights gives its last entry to the thicker ones.
  view->assignLineweightPixels(4, widths);
  EXPECT_EQ(vectorizer.lineweightToPixels(9), 8.0);
  EXPECT_EQ(vectorizer.lineweightToPixels(50), 11.0);
  KvGsBaseVectorizer::LineweightConfig scaled;
  scaled.flags = 1;
  scaled.scale = 0.25;
  vectorizer.applyLineweightConfig(scaled);
  EXPECT_EQ(vectorizer.lineweightToPixels(50), 50 * 0.5 * 0.25);
}

}  // namespace kvgsbasevectorizertest

// The selection node driven as the vectorizer drives it: primitives of one drawable at a time,
// then commitSelection. Windows, crossing windows, fences and polygons against lines, unbounded
// lines, filled triangles and extents; the flag word of the drawable; both reactor forms.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "KvGeBoundBlock3d.h"
#include "KvGiConveyorClasses.h"
#include "KvGiDrawableSelectPE.h"
#include "KvGiTextStyle.h"
#include "KvGiPolygonRoutines.h"
#include "KvGiDrawable.h"
#include "KvGiDrawableDesc.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiRasterImage.h"
#include "KvGiSelectProcImpl.h"
#include "KvGiSelectionReactor.h"
#include "KvRxClass.h"

namespace kvgiselectproctest {

using P2 = KvGePoint2d;
using P3 = KvGePoint3d;
using Node = KvGiSelectProcImpl;

class Stub : public KvStaticRxObject<KvGiDrawable> {
 public:
  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0; }
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

// A reactor that answers the path form (or declines it, as a description-form reactor does).
class Reactor : public KvGiSelectionReactor {
 public:
  explicit Reactor(bool pathForm, uint32_t answer = 0) : pathForm_(pathForm), answer_(answer) {}
  uint32_t selected(const KvGiPathNode& path, const KvGiViewport&) override {
    if (!pathForm_) return kNotImplemented;
    // The probe at the start of a selection names no drawable.
    if (path.transientDrawable()) hits.push_back(path.transientDrawable());
    return answer_;
  }
  bool selected(const KvGiDrawableDesc& desc) override {
    hits.push_back(desc.drawable);
    return true;
  }
  std::vector<const KvGiDrawable*> hits;

 private:
  bool pathForm_;
  uint32_t answer_;
};

class DensityViewport : public kvgi_pipeline_test::PlanViewport {
 public:
  void pixelsPerUnit(const KvGePoint3d&, KvGePoint2d& pixels, bool) const override {
    pixels = KvGePoint2d(density, density);
  }
  double density = 1.0;
};

class SelectContext : public kvgi_pipeline_test::Context {
 public:
  const KvGiViewport& viewportInfo() const override { return viewport; }
  DensityViewport viewport;
};

using Draw = std::function<void(KvGiConveyorGeometry&)>;

Draw line(P3 a, P3 b) {
  return [a, b](KvGiConveyorGeometry& g) {
    const P3 points[2] = {a, b};
    g.polylineProc(2, points, nullptr, nullptr, 0);
  };
}
Draw polyline(std::vector<P3> points) {
  return [points](KvGiConveyorGeometry& g) {
    g.polylineProc(int32_t(points.size()), points.data(), nullptr, nullptr, 0);
  };
}
Draw xline(P3 a, P3 b) {
  return [a, b](KvGiConveyorGeometry& g) { g.xlineProc(a, b); };
}
Draw ray(P3 a, P3 b) {
  return [a, b](KvGiConveyorGeometry& g) { g.rayProc(a, b); };
}
// One filled triangle as a shell.
Draw triangle(P3 a, P3 b, P3 c) {
  return [a, b, c](KvGiConveyorGeometry& g) {
    const P3 vertices[3] = {a, b, c};
    const int32_t faces[4] = {3, 0, 1, 2};
    g.shellProc(3, vertices, 4, faces, nullptr, nullptr, nullptr);
  };
}

class SelectProcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    kvgiInstallConveyorClasses();
    node_ = KvRxObjectImpl<Node>::createObject();
    node_->setDrawContext(&context_);
    node_->inputSide().attachSource(entry_);
  }
  void TearDown() override {
    if (!node_) return;
    node_->inputSide().detachSource(entry_);
    node_->setDrawContext(nullptr);
  }
  void select(std::vector<P2> points, int32_t mode, Reactor& reactor) {
    node_->setSelection(points.data(), int32_t(points.size()), mode, &reactor);
  }
  // Draws one drawable as the vectorizer would; answers its flag word at the end.
  uint32_t draw(const Stub& drawable, const Draw& primitives) {
    KvGiDrawableDesc desc;
    desc.drawable = &drawable;
    context_.desc = &desc;
    primitives(entry_.destination());
    node_->commitSelection(0);
    context_.desc = nullptr;
    return desc.flags;
  }
  bool selects(std::vector<P2> points, int32_t mode, const Draw& primitives,
               bool pathForm = true) {
    Reactor reactor(pathForm);
    select(points, mode, reactor);
    const Stub drawable;
    draw(drawable, primitives);
    node_->commitSelection(Node::kSelectionEnd);
    EXPECT_LE(reactor.hits.size(), 1u);
    return !reactor.hits.empty() && reactor.hits.front() == &drawable;
  }

  kvgi_pipeline_test::Runtime runtime_;
  SelectContext context_;
  KvGiConveyorEntryPoint entry_;
  KvSmartPtr<Node> node_;
};

const std::vector<P2> kWindow = {{0, 0}, {10, 10}};
const std::vector<P2> kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

// Every mode against the same lines around the square (0,0)-(10,10); the fence is the open
// polyline of the square's corners (its left side is not part of it).
TEST_F(SelectProcTest, LinesAgainstEveryMode) {
  struct Case {
    const char* what;
    Draw primitive;
    bool window, crossing, fence, windowPolygon, crossingPolygon;
  };
  const Case cases[] = {
      {"inside", line({2, 2, 0}, {8, 8, 0}), true, true, false, true, true},
      {"crossing the right side", line({5, 5, 0}, {15, 5, 0}), false, true, true, false, true},
      {"crossing the left side", line({-1, 5, 0}, {1, 5, 0}), false, true, false, false, true},
      {"outside", line({20, 20, 0}, {30, 30, 0}), false, false, false, false, false},
      {"around the square", polyline({{-1, -1, 0}, {11, -1, 0}, {11, 11, 0}, {-1, 11, 0}}), false,
       false, false, false, false},
      // Only the two-point window is widened: on a polygon's border a line touches it.
      {"on the top side", line({2, 10, 0}, {8, 10, 0}), true, true, true, false, true},
      {"a tenth beyond the top side", line({2, 10.1, 0}, {8, 10.1, 0}), true, false, false,
       false, false},
      {"a point inside", line({5, 5, 0}, {5, 5, 0}), true, true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(selects(kWindow, Node::kWindow, c.primitive), c.window);
    EXPECT_EQ(selects(kWindow, Node::kCrossing, c.primitive), c.crossing);
    EXPECT_EQ(selects(kSquare, Node::kFence, c.primitive), c.fence);
    EXPECT_EQ(selects(kSquare, Node::kWindowPolygon, c.primitive), c.windowPolygon);
    EXPECT_EQ(selects(kSquare, Node::kCrossingPolygon, c.primitive), c.crossingPolygon);
    // The description form of the reactor sees the same selection.
    EXPECT_EQ(selects(kWindow, Node::kWindow, c.primitive, false), c.window);
    EXPECT_EQ(selects(kWindow, Node::kCrossing, c.primitive, false), c.crossing);
  }
}

// The window grows by a quarter pixel on every side: at ten pixels per unit a line a tenth
// beyond the border is outside it, at one pixel per unit inside.
TEST_F(SelectProcTest, TheWindowWidensByAQuarterPixel) {
  const Draw beyond = line({2, 10.1, 0}, {8, 10.1, 0});
  const Draw nearer = line({2, 10.02, 0}, {8, 10.02, 0});
  context_.viewport.density = 10;
  EXPECT_FALSE(selects(kWindow, Node::kWindow, beyond));
  EXPECT_TRUE(selects(kWindow, Node::kWindow, nearer));
  const KvGeExtents2d& box = node_->selectionExtents();
  EXPECT_DOUBLE_EQ(box.minPoint.x, -0.025);
  EXPECT_DOUBLE_EQ(box.maxPoint.y, 10.025);
  context_.viewport.density = 1;
  EXPECT_TRUE(selects(kWindow, Node::kWindow, beyond));
  // A density of zero would widen it without bound.
  context_.viewport.density = 0;
  EXPECT_FALSE(selects(kWindow, Node::kWindow, beyond));
  EXPECT_TRUE(selects(kWindow, Node::kWindow, line({2, 10, 0}, {8, 10, 0})));
  // Two points in a polygon mode make no rectangle, and no window to lie inside.
  EXPECT_FALSE(selects(kWindow, Node::kWindowPolygon, line({2, 2, 0}, {8, 8, 0})));
}

// A fence of two points selects what crosses that one segment only.
TEST_F(SelectProcTest, AFenceOfTwoPointsIsOneSegment) {
  const std::vector<P2> fence = {{0, 0}, {10, 10}};
  EXPECT_TRUE(selects(fence, Node::kFence, line({0, 10, 0}, {10, 0, 0})));
  EXPECT_TRUE(selects(fence, Node::kFence, line({2, 2, 0}, {20, 20, 0}))) << "overlapping";
  EXPECT_FALSE(selects(fence, Node::kFence, line({1, 0, 0}, {11, 10, 0}))) << "parallel";
  EXPECT_FALSE(selects(fence, Node::kFence, line({6, 4, 0}, {9, 1, 0}))) << "stops short";
}

// An unbounded line has always some of it outside a window; through a crossing window it is
// selected where it meets it, a ray only ahead of its base.
TEST_F(SelectProcTest, UnboundedLines) {
  struct Case {
    const char* what;
    Draw primitive;
    bool crossing;
  };
  const Case cases[] = {
      {"xline through", xline({5, 5, 0}, {6, 5, 0}), true},
      {"xline past", xline({20, 0, 0}, {20, 1, 0}), false},
      {"xline based far away", xline({-50, 5, 0}, {-49, 5, 0}), true},
      {"xline along the bottom side", xline({-5, 0, 0}, {-4, 0, 0}), true},
      {"ray into", ray({-5, 5, 0}, {-4, 5, 0}), true},
      {"ray away", ray({-5, 5, 0}, {-6, 5, 0}), false},
      {"ray from inside", ray({5, 5, 0}, {5, 6, 0}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(selects(kWindow, Node::kWindow, c.primitive));
    EXPECT_FALSE(selects(kSquare, Node::kWindowPolygon, c.primitive));
    EXPECT_EQ(selects(kWindow, Node::kCrossing, c.primitive), c.crossing);
    EXPECT_EQ(selects(kSquare, Node::kCrossingPolygon, c.primitive), c.crossing);
  }
}

// A small window inside a large filled triangle: no edge crosses it, the face holds it.
TEST_F(SelectProcTest, AFilledTriangleHoldsTheSelectionPoints) {
  context_.traits_.data.drawFlags = KvGiGeometrySimplifier::kDrawFacesInWireframe;
  const Draw big = triangle({-100, -100, 0}, {100, -100, 0}, {0, 100, 0});
  const std::vector<P2> small = {{-1, -1}, {1, 1}};
  EXPECT_TRUE(selects(small, Node::kCrossing, big));
  EXPECT_TRUE(selects(small, Node::kCrossing, big, false));
  EXPECT_FALSE(selects(small, Node::kWindow, big));
  EXPECT_FALSE(selects({{200, 200}, {210, 210}}, Node::kCrossing, big));
  // Unfilled, only its edges count.
  context_.traits_.data.drawFlags = 0;
  EXPECT_FALSE(selects(small, Node::kCrossing, big));
  EXPECT_TRUE(selects({{-10, -10}, {300, 300}}, Node::kCrossing, big));
}

// The flag word of a drawable: geometry, window violations, and what the reactor's answer asks.
TEST_F(SelectProcTest, TheFlagWordRecordsTheOutcome) {
  const Stub a;
  {
    Reactor reactor(true);
    select(kWindow, Node::kWindow, reactor);
    EXPECT_EQ(draw(a, line({5, 5, 0}, {15, 5, 0})),
              Node::kHasGeometry | Node::kHasSelectable | Node::kViolatedInDrawable |
                  Node::kViolatedInMarker)
        << "a path-form reactor keeps the drawable open for its sub-entities";
  }
  {
    Reactor reactor(false);
    select(kWindow, Node::kWindow, reactor);
    EXPECT_TRUE(draw(a, line({5, 5, 0}, {15, 5, 0})) & KvGiDrawableDesc::kDecided);
    EXPECT_EQ(draw(a, line({5, 5, 0}, {6, 5, 0})), Node::kHasGeometry | Node::kHasSelectable);
    EXPECT_EQ(reactor.hits, std::vector<const KvGiDrawable*>{&a});
  }
  {
    // The description form names the drawable: it is reported once, however many of its lines hit.
    Reactor reactor(false);
    select(kWindow, Node::kCrossing, reactor);
    const uint32_t flags = draw(a, [](KvGiConveyorGeometry& g) {
      for (double y : {2.0, 4.0, 6.0}) line({5, y, 0}, {15, y, 0})(g);
    });
    EXPECT_TRUE(flags & KvGiDrawableDesc::kDecided);
    EXPECT_EQ(reactor.hits, std::vector<const KvGiDrawable*>{&a});
  }
  struct Answer {
    uint32_t answer, flags;
  };
  for (const Answer& answer : {Answer{0, 0}, Answer{KvGiSelectionReactor::kSkipDrawable, 0x1},
                               Answer{KvGiSelectionReactor::kStop, 0x20},
                               Answer{0x3, 0x21}}) {
    Reactor reactor(true, answer.answer);
    select(kWindow, Node::kCrossing, reactor);
    EXPECT_EQ(draw(a, line({5, 5, 0}, {15, 5, 0})) & 0x21, answer.flags) << answer.answer;
  }
}

// Sub-entities of one drawable in a window: each clean marker section is reported to a path-form
// reactor at the marker change; a description-form reactor gets none of them.
TEST_F(SelectProcTest, MarkerSectionsInAWindow) {
  const Stub drawable;
  for (bool pathForm : {true, false}) {
    Reactor reactor(pathForm);
    select(kWindow, Node::kWindow, reactor);
    KvGiDrawableDesc desc;
    desc.drawable = &drawable;
    context_.desc = &desc;
    line({2, 2, 0}, {3, 3, 0})(entry_.destination());
    node_->commitSelection(Node::kMarkerBoundary);
    line({5, 5, 0}, {15, 5, 0})(entry_.destination());
    node_->commitSelection(Node::kMarkerBoundary);
    line({4, 4, 0}, {4, 5, 0})(entry_.destination());
    node_->commitSelection(0);
    context_.desc = nullptr;
    EXPECT_EQ(reactor.hits.size(), pathForm ? 2u : 0u) << pathForm;
  }
}

// A window selects nested drawables for themselves; an enclosing drawable with a violating child
// is touched and not reported whole.
TEST_F(SelectProcTest, AViolationTouchesTheAncestors) {
  const Stub parent, inside, leaving;
  Reactor reactor(false);
  select(kWindow, Node::kWindow, reactor);
  KvGiDrawableDesc outer;
  outer.drawable = &parent;
  for (const Stub* child : {&inside, &leaving}) {
    KvGiDrawableDesc desc;
    desc.drawable = child;
    desc.previous = &outer;
    context_.desc = &desc;
    (child == &inside ? line({2, 2, 0}, {3, 3, 0}) : line({5, 5, 0}, {15, 5, 0}))(
        entry_.destination());
    node_->commitSelection(0);
  }
  context_.desc = &outer;
  node_->commitSelection(0);
  context_.desc = nullptr;
  EXPECT_EQ(outer.flags & (Node::kViolatedInDrawable | Node::kHasGeometry),
            Node::kViolatedInDrawable | Node::kHasGeometry);
  EXPECT_EQ(reactor.hits, std::vector<const KvGiDrawable*>{&inside});
}

// Extents inside a rectangle settle a drawable before it is drawn, for a description-form
// reactor; extents that reach out must be drawn.
TEST_F(SelectProcTest, ExtentsSettleADrawable) {
  const Stub drawable;
  const KvGeExtents3d inside(P3(1, 1, -5), P3(9, 9, 5));
  const KvGeExtents3d across(P3(1, 1, 0), P3(19, 9, 0));
  for (int32_t mode : {Node::kWindow, Node::kCrossing}) {
    Reactor reactor(false);
    select(kWindow, mode, reactor);
    KvGiDrawableDesc desc;
    desc.drawable = &drawable;
    context_.desc = &desc;
    EXPECT_FALSE(node_->selectByExtents(across));
    EXPECT_TRUE(node_->selectByExtents(inside));
    node_->commitSelection(0);
    context_.desc = nullptr;
    EXPECT_EQ(reactor.hits, std::vector<const KvGiDrawable*>{&drawable}) << mode;
    Reactor pathForm(true);
    select(kWindow, mode, pathForm);
    EXPECT_FALSE(node_->selectByExtents(inside)) << "a path-form reactor needs the sub-entities";
  }
  Reactor reactor(false);
  select(kSquare, Node::kCrossingPolygon, reactor);
  EXPECT_FALSE(node_->selectByExtents(inside)) << "only a rectangle is settled by extents";
}

// A primitive's bounds decide it before it is drawn when they lie clear of the selection: in a
// window that is a violation of the drawable, in a crossing window simply nothing.
TEST_F(SelectProcTest, BoundsClearOfTheSelectionSettleAPrimitive) {
  const KvGeBoundBlock3d away(P3(20, 20, 0), P3(30, 30, 5));
  const KvGeBoundBlock3d over(P3(5, 5, 0), P3(30, 30, 5));
  const Stub a;
  for (int32_t mode : {Node::kWindow, Node::kCrossing, Node::kCrossingPolygon}) {
    SCOPED_TRACE(mode);
    Reactor reactor(false);
    select(mode == Node::kCrossingPolygon ? kSquare : kWindow, mode, reactor);
    uint32_t flags = draw(a, [&](KvGiConveyorGeometry& g) {
      EXPECT_FALSE(g.blockTestProc(0, 0, P3(), &over));
      EXPECT_TRUE(g.blockTestProc(0, 0, P3(), &away));
      line({2, 2, 0}, {3, 3, 0})(g);
    });
    EXPECT_EQ((flags & Node::kViolatedInDrawable) != 0, mode == Node::kWindow);
    EXPECT_EQ(reactor.hits.size(), mode == Node::kWindow ? 0u : 1u);
  }
  // Once a window is violated every further primitive is settled.
  Reactor reactor(true);
  select(kWindow, Node::kWindow, reactor);
  draw(a, [&](KvGiConveyorGeometry& g) {
    EXPECT_FALSE(g.blockTestProc(0, 0, P3(), &over));
    line({5, 5, 0}, {15, 5, 0})(g);
    EXPECT_TRUE(g.blockTestProc(0, 0, P3(), &over));
  });
}

// A drawable class that selects its own points: they meet the selection when one lies inside it;
// in a window a point outside it is the hit.
class OwnPoints : public KvStaticRxObject<KvGiDrawableSelectProtocol> {
 public:
  bool handlesSelection(const KvGiPathNode&, uint32_t&) const override { return handles; }
  void selectPoints(const KvGiPathNode&, const P2* selection, int32_t count,
                    const KvGeTolerance& tolerance, const KvGeMatrix3d& toSelection, bool,
                    KvGiDrawablePESelectionReactor& reactor) const override {
    ++calls;
    for (const P3& p : points) {
      const P3 q = toSelection * p;
      const bool inside =
          kvgiClassifyPointInPolygon2d(P2(q.x, q.y), selection, count, tolerance) != 0;
      if (inside != reactor.windowSelection()) {
        reactor.selected();
        return;
      }
    }
  }
  std::vector<P3> points;
  bool handles = true;
  mutable int calls = 0;
};

class OpeningContext : public KvStaticRxObject<KvGiDummyContext<KvGiContext>> {
 public:
  KvSmartPtr<KvGiDrawable> openDrawable(KvGiObjectId) const override {
    return KvSmartPtr<KvGiDrawable>(drawable);
  }
  KvGiDrawable* drawable = nullptr;
};

// Point sets of a stored drawable whose class carries the selection protocol extension are
// selected by the extension when it takes them, by the node otherwise; the selection marker of
// the point set stands while the extension works.
TEST_F(SelectProcTest, AProtocolExtensionSelectsItsOwnPoints) {
  Stub drawable;
  OpeningContext opening;
  opening.drawable = &drawable;
  KvGiContext* const previous = context_.drawContext_;
  context_.drawContext_ = &opening;
  OwnPoints extension;
  KvGiDrawable::staticClass()->addExtension(KvGiDrawableSelectPE::staticClass(), &extension);
  struct Case {
    std::vector<P3> own;
    bool window, crossing;
  };
  const Case cases[] = {
      {{{5, 5, 0}}, true, true},
      {{{5, 5, 0}, {50, 50, 0}}, false, true},
      {{{50, 50, 0}}, false, false},
  };
  // What is drawn lies outside: only the extension's own points can select.
  const P3 drawn[1] = {{50, 50, 0}};
  const intptr_t markers[1] = {7};
  KvDbStub* const id = reinterpret_cast<KvDbStub*>(&extension);
  for (const Case& c : cases) {
    for (bool handles : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.own.size() << " own points, handled " << handles);
      extension.points = c.own;
      extension.handles = handles;
      for (int32_t mode : {Node::kWindow, Node::kCrossing}) {
        Reactor reactor(false);
        select(kWindow, mode, reactor);
        context_.traits_.markers.clear();
        KvGiDrawableDesc desc;
        desc.drawable = &drawable;
        desc.id = id;
        context_.desc = &desc;
        entry_.destination().polypointProc(1, drawn, nullptr, nullptr, nullptr, nullptr, markers,
                                           1);
        node_->commitSelection(0);
        context_.desc = nullptr;
        const bool expected = handles && (mode == Node::kWindow ? c.window : c.crossing);
        EXPECT_EQ(!reactor.hits.empty(), expected) << mode;
        // Set for the extension, and back before anything else draws the points.
        ASSERT_GE(context_.traits_.markers.size(), 2u);
        EXPECT_EQ(context_.traits_.markers[0], 7);
        EXPECT_EQ(context_.traits_.markers[1], 0);
      }
    }
  }
  EXPECT_EQ(extension.calls, 6);
  KvGiDrawable::staticClass()->removeExtension(KvGiDrawableSelectPE::staticClass());
  context_.drawContext_ = previous;
}

// Quick text is selected by the box it is shown as; a drawing context that draws no glyphs leaves
// other text without geometry, and nothing to select.
TEST_F(SelectProcTest, QuickTextIsSelectedByItsBox) {
  struct QuickText : KvStaticRxObject<KvGiDummyContext<KvGiContext>> {
    bool quickTextEnabled() const override { return quick; }
    void textBox(const KvGiTextStyle&, const KvChar*, int32_t length, uint32_t, KvGePoint3d& mn,
                 KvGePoint3d& mx, KvGePoint3d* end) override {
      mn = KvGePoint3d(0, 0, 0);
      mx = KvGePoint3d(length, 1, 0);
      if (end) *end = mx;
    }
    bool quick = true;
  } quickText;
  KvGiContext* const previous = context_.drawContext_;
  context_.drawContext_ = &quickText;
  const KvGiTextStyle style;
  const KvChar text[] = u"ABC";
  // The box of three characters at (2, 2): (2, 2) to (5, 3).
  const Draw draw = [&](KvGiConveyorGeometry& g) {
    g.textProc(P3(2, 2, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), text, 3, false, &style,
               nullptr);
  };
  EXPECT_TRUE(selects(kWindow, Node::kWindow, draw));
  EXPECT_TRUE(selects({{4, 0}, {10, 10}}, Node::kCrossing, draw));
  EXPECT_FALSE(selects({{4, 0}, {10, 10}}, Node::kWindow, draw));
  EXPECT_FALSE(selects({{6, 0}, {10, 10}}, Node::kCrossing, draw));
  quickText.quick = false;
  EXPECT_FALSE(selects(kWindow, Node::kWindow, draw));
  context_.drawContext_ = previous;
}

// The reactor is probed once when the selection starts: a reactor that throws there is taken
// for a path-form one. Mode 16 in a plain wireframe view is a crossing pick.
// A drawing context with the image highlight setting of the test's choice.
class HighlightContext : public KvGiDummyContext<KvGiContext> {
 public:
  int32_t imageHighlightSetting() const override { return setting; }
  int32_t setting = 0;
};

TEST_F(SelectProcTest, ImagesAreSelectedByTheirOutlineOnlyWhenTheContextHighlightsThem) {
  std::vector<uint32_t> pixels(100, 0xFF808080u);
  KvGiPixelBlockBGRA32 block{pixels.data(), 10, 10};
  const KvSmartPtr<KvGiRasterImage> image = KvGiRasterImageBGRA32Holder::create(block, 0);
  // Ten pixels of 0.4 units: inside the window at (2, 2), over its right side at (8, 2).
  const auto picture = [&](P3 origin) -> Draw {
    return [origin, &image](KvGiConveyorGeometry& g) {
      g.rasterImageProc(origin, KvGeVector3d(0.4, 0, 0), KvGeVector3d(0, 0.4, 0), image.get(), 0,
                        nullptr, false, 50, 50, 0);
    };
  };
  struct Case {
    int32_t setting;
    bool windowInside, crossingOver, windowOver;
  };
  const Case cases[] = {
      {0, false, false, false}, {1, false, false, false}, {2, true, true, false}, {3, true, true, false}};
  KvStaticRxObject<HighlightContext> highlight;
  context_.drawContext_ = &highlight;
  // The reactor skips the rest of a drawable it was told of: one report per image.
  const auto picks = [&](int32_t mode, const Draw& primitives) {
    Reactor reactor(true, KvGiSelectionReactor::kSkipDrawable);
    select(kWindow, mode, reactor);
    const Stub drawable;
    draw(drawable, primitives);
    node_->commitSelection(Node::kSelectionEnd);
    EXPECT_LE(reactor.hits.size(), 1u);
    return !reactor.hits.empty() && reactor.hits.front() == &drawable;
  };
  for (const Case& c : cases) {
    highlight.setting = c.setting;
    EXPECT_EQ(picks(Node::kWindow, picture({2, 2, 0})), c.windowInside) << c.setting;
    EXPECT_EQ(picks(Node::kCrossing, picture({8, 2, 0})), c.crossingOver) << c.setting;
    EXPECT_EQ(picks(Node::kWindow, picture({8, 2, 0})), c.windowOver) << c.setting;
    EXPECT_FALSE(picks(Node::kCrossing, picture({20, 2, 0}))) << c.setting;
  }
  context_.drawContext_ = nullptr;
}

TEST_F(SelectProcTest, StartingASelection) {
  class Throwing : public KvGiSelectionReactor {
   public:
    uint32_t selected(const KvGiPathNode&, const KvGiViewport&) override { throw 1; }
  } throwing;
  node_->setSelection(kWindow.data(), 2, Node::kCrossing, &throwing);
  EXPECT_TRUE(node_->pathFormReactor());
  Reactor declining(false);
  select(kWindow, Node::kDepthPick, declining);
  EXPECT_FALSE(node_->pathFormReactor());
  KvArray<P2> points;
  int32_t mode = -1;
  node_->selection(points, mode);
  EXPECT_EQ(mode, Node::kCrossing);
  EXPECT_FALSE(node_->depthOrdering());
  ASSERT_EQ(points.length(), 4);
  EXPECT_EQ(points[2], P2(10, 10));
  // Near the origin the coordinates' own spacing is finer than the default tolerance and
  // replaces it; far from it the default stays.
  select(kWindow, Node::kCrossing, declining);
  EXPECT_DOUBLE_EQ(node_->tolerance().equalPoint, std::ldexp(1.0, 4 - 52));
  EXPECT_DOUBLE_EQ(node_->tolerance().equalVector, std::ldexp(1.0, 4 - 52));
  select({{1e9, 0}, {1e9 + 1, 1}}, Node::kCrossing, declining);
  EXPECT_DOUBLE_EQ(node_->tolerance().equalPoint, 1e-10);
  // Without a drawing context a pick in depth order collects depths.
  const KvSmartPtr<Node> bare = KvRxObjectImpl<Node>::createObject();
  bare->setSelection(kWindow.data(), 2, Node::kDepthPick, &declining);
  bare->selection(points, mode);
  EXPECT_EQ(mode, Node::kDepthPick);
  // The class factory builds the node under its registered name.
  const KvRxObjectPtr made = KvGiSelectProc::staticClass()->newInstance();
  EXPECT_NE(dynamic_cast<Node*>(made.get()), nullptr);
  EXPECT_EQ(KvSmartPtr<KvGiSelectProc>::queryFrom(made.get()).get(),
            static_cast<KvGiSelectProc*>(dynamic_cast<Node*>(made.get())));
}

}  // namespace kvgiselectproctest

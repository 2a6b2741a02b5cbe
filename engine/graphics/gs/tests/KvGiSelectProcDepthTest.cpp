// A pick in depth order through the selection node: it needs a view that is not plain wireframe,
// which is why these tests live with the views. Hits come by decreasing depth with near ties in
// drawing order, the face deepest at the pick centre goes first among the faces, a stop is not
// honoured between two hits of one drawable at one depth, and each hit is reported under the
// transform its drawable was drawn with.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "KvGiConveyorClasses.h"
#include "KvGiDrawable.h"
#include "KvGiDrawableDesc.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiSelectProcImpl.h"
#include "KvGiSelectionReactor.h"
#include "KvGsViewWrapperMinimalImpl.h"

namespace kvgiselectprocdepthtest {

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

struct Report {
  const KvGiDrawable* drawable;
  const KvGiPathNode* path;
  intptr_t marker;
  KvGeMatrix3d modelToEye;
  KvGeMatrix3d eyeToModel;
};

class Reactor : public KvGiSelectionReactor {
 public:
  explicit Reactor(uint32_t answer = 0) : answer_(answer) {}
  uint32_t selected(const KvGiPathNode& path, const KvGiViewport& viewport) override {
    if (!path.transientDrawable()) return answer_;
    reports.push_back(
        {path.transientDrawable(), &path, path.selectionMarker(), viewport.modelToEyeTransform(),
         viewport.eyeToModelTransform()});
    return answer_;
  }
  std::vector<const KvGiDrawable*> drawables() const {
    std::vector<const KvGiDrawable*> out;
    for (const Report& r : reports) out.push_back(r.drawable);
    return out;
  }
  std::vector<Report> reports;

 private:
  uint32_t answer_;
};

// A viewport whose model-to-eye transform the test sets, as a block reference would change it.
class Viewport : public kvgi_pipeline_test::PlanViewport {
 public:
  KvGeMatrix3d modelToEyeTransform() const override { return modelToEye; }
  KvGeMatrix3d eyeToWorldTransform() const override { return eyeToWorld; }
  bool isPerspective() const override { return perspective; }
  KvGePoint3d cameraLocation() const override { return camera; }
  KvGePoint3d referencePoint() const override { return reference; }
  KvGeMatrix3d modelToEye, eyeToWorld;
  bool perspective = false;
  KvGePoint3d camera, reference;
};

class ViewContext : public kvgi_pipeline_test::Context {
 public:
  const KvGiViewport& viewportInfo() const override { return viewport; }
  const KvGsView* gsView() const override { return view.get(); }
  Viewport viewport;
  KvSmartPtr<KvGsViewWrapperMinimalImpl> view = KvGsViewWrapperMinimalImpl::createNew();
};

using Draw = std::function<void(KvGiConveyorGeometry&)>;

// A line across the pick box at the height z.
Draw lineAt(double z) {
  return [z](KvGiConveyorGeometry& g) {
    const P3 points[2] = {{-5, 0, z}, {5, 0, z}};
    g.polylineProc(2, points, nullptr, nullptr, 0);
  };
}
// A filled triangle over the pick box, in the plane z = height + slope x.
Draw faceAt(double height, double slope = 0.0) {
  return [height, slope](KvGiConveyorGeometry& g) {
    const P3 vertices[3] = {{-100, -100, height - 100 * slope},
                            {100, -100, height + 100 * slope},
                            {0, 100, height}};
    const int32_t faces[4] = {3, 0, 1, 2};
    g.shellProc(3, vertices, 4, faces, nullptr, nullptr, nullptr);
  };
}

class SelectProcDepthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    kvgiInstallConveyorClasses();
    context_.view->assignMode(2);
    node_ = KvRxObjectImpl<Node>::createObject();
    node_->setDrawContext(&context_);
    node_->inputSide().attachSource(entry_);
  }
  void TearDown() override {
    if (!node_) return;
    node_->inputSide().detachSource(entry_);
    node_->setDrawContext(nullptr);
  }
  void pick(Reactor& reactor) {
    const P2 box[2] = {{-1, -1}, {1, 1}};
    node_->setSelection(box, 2, Node::kDepthPick, &reactor);
  }
  void draw(const Stub& drawable, const Draw& primitives) {
    KvGiDrawableDesc desc;
    desc.drawable = &drawable;
    context_.desc = &desc;
    primitives(entry_.destination());
    node_->commitSelection(0);
    context_.desc = nullptr;
  }
  // Draws one drawable per primitive and answers the order of the reports as drawing indices.
  std::vector<int> order(const std::vector<Draw>& primitives) {
    Reactor reactor;
    pick(reactor);
    const std::vector<Stub> drawables(primitives.size());
    for (size_t i = 0; i < primitives.size(); ++i) draw(drawables[i], primitives[i]);
    node_->commitSelection(Node::kSelectionEnd);
    std::vector<int> out;
    for (const KvGiDrawable* d : reactor.drawables())
      out.push_back(int(static_cast<const Stub*>(d) - drawables.data()));
    return out;
  }

  kvgi_pipeline_test::Runtime runtime_;
  ViewContext context_;
  KvGiConveyorEntryPoint entry_;
  KvSmartPtr<Node> node_;
};

TEST_F(SelectProcDepthTest, HitsComeByDecreasingDepthWithNearTiesInDrawingOrder) {
  struct Case {
    std::vector<double> depths;
    std::vector<int> order;
  };
  const Case lines[] = {
      {{1, 5, 3}, {1, 2, 0}},
      {{3, 3 + 5e-11, 1}, {0, 1, 2}},
      {{3 + 5e-11, 3, 1}, {0, 1, 2}},
      {{1, 2 + 5e-11, 2}, {1, 2, 0}},
      {{2, 2, 2, 2}, {0, 1, 2, 3}},
      {{-4, 7, 7 + 1e-3}, {2, 1, 0}},
  };
  for (const Case& c : lines) {
    std::vector<Draw> primitives;
    for (double z : c.depths) primitives.push_back(lineAt(z));
    EXPECT_EQ(order(primitives), c.order) << testing::PrintToString(c.depths);
  }
  EXPECT_EQ(order({faceAt(1), faceAt(5), faceAt(3)}), (std::vector<int>{1, 2, 0}));
  EXPECT_TRUE(node_->depthHits().empty()) << "the report clears the collection";
}

// The face deepest at the pick centre goes in front of the other faces, even when another face
// reaches deeper at a corner of the box; a line hit deeper than every face keeps its place.
// A construction line meets the pick box where it is, whichever side of its base point: the
// depth is that of the meeting point on the line, behind the base as well as ahead of it.
TEST_F(SelectProcDepthTest, AConstructionLineHasTheDepthOfWhereItMeetsThePick) {
  // The same line twice, once based ahead and once behind: z runs from 4 to 6 across the box.
  const Draw ahead = [](KvGiConveyorGeometry& g) {
    g.xlineProc2(P3(5, 0, 10), KvGeVector3d(-1, 0, -1));
  };
  const Draw behind = [](KvGiConveyorGeometry& g) {
    g.xlineProc2(P3(5, 0, 10), KvGeVector3d(1, 0, 1));
  };
  EXPECT_EQ(order({ahead, lineAt(10), behind}), (std::vector<int>{1, 0, 2}));
}

TEST_F(SelectProcDepthTest, TheFaceDeepestAtTheCentreLeadsTheFaces) {
  // Rising ten per unit of x, 10 deep at the box's right corners and 0 at its centre.
  const Draw tilted = faceAt(0, 10);
  EXPECT_EQ(order({tilted, faceAt(5)}), (std::vector<int>{1, 0}));
  EXPECT_EQ(order({tilted, faceAt(5), lineAt(20)}), (std::vector<int>{2, 1, 0}));
  // Lines alone are never reordered by the faces' rule.
  EXPECT_EQ(order({lineAt(3), lineAt(9)}), (std::vector<int>{1, 0}));
}

// A drawable's depth is the greatest recorded, and the first recorded sets it (a hit below zero
// is no less a hit).
TEST_F(SelectProcDepthTest, TheFirstDepthSetsTheField) {
  Reactor reactor;
  pick(reactor);
  const Stub drawable;
  KvGiDrawableDesc desc;
  desc.drawable = &drawable;
  context_.desc = &desc;
  lineAt(-3)(entry_.destination());
  EXPECT_EQ(node_->pendingDepthHit().flags & 0x1, 0x1u);
  EXPECT_DOUBLE_EQ(node_->pendingDepthHit().depth, -3);
  lineAt(7)(entry_.destination());
  lineAt(2)(entry_.destination());
  EXPECT_DOUBLE_EQ(node_->pendingDepthHit().depth, 7);
  node_->commitSelection(0);
  context_.desc = nullptr;
  ASSERT_EQ(node_->depthHits().size(), 1u);
  node_->commitSelection(Node::kSelectionEnd);
  EXPECT_EQ(reactor.drawables(), std::vector<const KvGiDrawable*>{&drawable});
}

// Two sub-entities of one drawable at one depth are two hits over one saved path; a reactor
// that asks to stop at the first still gets the second, and nothing after it.
TEST_F(SelectProcDepthTest, AStopWaitsForTheNextHitOfTheSameDrawable) {
  for (uint32_t answer : {0u, KvGiSelectionReactor::kStop}) {
    Reactor reactor(answer);
    pick(reactor);
    const Stub x, y;
    KvGiDrawableDesc desc;
    desc.drawable = &x;
    desc.marker = 1;
    context_.desc = &desc;
    lineAt(5)(entry_.destination());
    desc.marker = 2;
    node_->commitSelection(Node::kMarkerBoundary);
    lineAt(5)(entry_.destination());
    node_->commitSelection(0);
    draw(y, lineAt(4));
    node_->commitSelection(Node::kSelectionEnd);
    const std::vector<const KvGiDrawable*> expected =
        answer ? std::vector<const KvGiDrawable*>{&x, &x}
               : std::vector<const KvGiDrawable*>{&x, &x, &y};
    ASSERT_EQ(reactor.drawables(), expected) << answer;
    EXPECT_EQ(reactor.reports[0].marker, 1);
    EXPECT_EQ(reactor.reports[1].marker, 2);
    EXPECT_EQ(reactor.reports[0].path, reactor.reports[1].path) << "one saved path";
  }
}

// Besides the transforms, the viewport a hit is reported with answers as the view's own does.
TEST_F(SelectProcDepthTest, TheReportingViewportAnswersAsTheViewsOwn) {
  context_.viewport.perspective = true;
  context_.viewport.camera = P3(1, 2, 30);
  context_.viewport.reference = P3(4, 5, 6);
  struct Seen : Reactor {
    uint32_t selected(const KvGiPathNode& path, const KvGiViewport& viewport) override {
      if (path.transientDrawable()) {
        perspective = viewport.isPerspective();
        camera = viewport.cameraLocation();
        reference = viewport.referencePoint();
      }
      return Reactor::selected(path, viewport);
    }
    bool perspective = false;
    P3 camera, reference;
  } reactor;
  pick(reactor);
  const Stub drawable;
  draw(drawable, lineAt(3));
  node_->commitSelection(Node::kSelectionEnd);
  ASSERT_EQ(reactor.reports.size(), 1u);
  EXPECT_TRUE(reactor.perspective);
  EXPECT_TRUE(reactor.camera.isEqualTo(P3(1, 2, 30)));
  EXPECT_TRUE(reactor.reference.isEqualTo(P3(4, 5, 6)));
}

// Each hit is reported with the model-to-eye transform its drawable was drawn under, and its
// inverse as eye-to-model; a drawable at the identity gets the view's world-to-eye transform and
// the view's eye-to-world transform.
TEST_F(SelectProcDepthTest, HitsCarryTheirDrawablesTransform) {
  Reactor reactor;
  pick(reactor);
  const Stub inBlock, plain;
  const KvGeMatrix3d worldToEye = KvGeMatrix3d::translationMatrix(KvGeVector3d(0, 0, 2));
  const KvGeMatrix3d inBlockToEye = KvGeMatrix3d::translationMatrix(KvGeVector3d(5, 0, 2));
  context_.viewport.eyeToWorld = KvGeMatrix3d::translationMatrix(KvGeVector3d(0, 0, -2));
  context_.viewport.modelToEye = inBlockToEye;
  draw(inBlock, lineAt(9));
  context_.viewport.modelToEye = worldToEye;
  draw(plain, lineAt(1));
  node_->commitSelection(Node::kSelectionEnd);
  ASSERT_EQ(reactor.drawables(), (std::vector<const KvGiDrawable*>{&inBlock, &plain}));
  EXPECT_TRUE(reactor.reports[0].modelToEye.isEqualTo(inBlockToEye));
  EXPECT_TRUE(reactor.reports[1].modelToEye.isEqualTo(worldToEye));
  EXPECT_TRUE(reactor.reports[0].eyeToModel.isEqualTo(
      KvGeMatrix3d::translationMatrix(KvGeVector3d(-5, 0, -2))));
  EXPECT_TRUE(reactor.reports[1].eyeToModel.isEqualTo(context_.viewport.eyeToWorld));
}

// Depth order follows the view: plain wireframe picks at once, and re-checking after the view
// changes switches the collection on.
TEST_F(SelectProcDepthTest, DepthOrderFollowsTheView) {
  context_.view->assignMode(0);
  node_->setDrawContext(&context_);
  Reactor reactor;
  pick(reactor);
  KvArray<P2> points;
  int32_t mode = -1;
  node_->selection(points, mode);
  EXPECT_EQ(mode, Node::kCrossing);
  const Stub a, b;
  draw(a, lineAt(1));
  EXPECT_EQ(reactor.drawables(), std::vector<const KvGiDrawable*>{&a}) << "reported at once";
  context_.view->assignMode(2);
  node_->commitSelection(Node::kRecheckDepthOrder);
  node_->selection(points, mode);
  EXPECT_EQ(mode, Node::kDepthPick);
  draw(b, lineAt(3));
  EXPECT_EQ(reactor.reports.size(), 1u) << "collected";
  node_->commitSelection(Node::kSelectionEnd);
  EXPECT_EQ(reactor.drawables(), (std::vector<const KvGiDrawable*>{&a, &b}));
}

}  // namespace kvgiselectprocdepthtest

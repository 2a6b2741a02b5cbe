// What a block reference records of its block: pieces split at clip boundaries and compounds,
// compounds handed to the view with their numbers, the rest of a block turned into nodes of the
// reference's chain, and the grid a multiple insert learns from its instances' transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "KvGiDrawable.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGsBaseModel.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsBlockNodes.h"
#include "KvGsNode.h"
#include "KvGsNodeUpdateContext.h"
#include "KvGsWorldDrawBlockRef.h"
#include "KvGsWorldDrawContList.h"

namespace {

KvDbStub* wbrStub(uintptr_t id) { return reinterpret_cast<KvDbStub*>(id * 16); }

// What one piece recorded, as the recorder saw it.
class WbrPiece : public KvRxObject {
 public:
  std::vector<std::string> events;
};

class WbrRecorder;
class WbrSink;

// A block entity: plain ones draw one polyline tagged with their id; a compound draws nested
// drawables of its own; one may ask for a node of its own.
class WbrEntity : public KvGiDrawable {
 public:
  bool isStored() const override { return id != 0; }
  KvGiObjectId storedId() const override { return id ? wbrStub(id) : nullptr; }
  void attachGsNode(KvGsCache* node) override { node_ = node; }
  KvGsCache* attachedGsNode() const override { return node_; }
  uint32_t supportFlags(uintptr_t) const override { return 0x23; }
  uintptr_t id = 0;
  bool compound = false;
  bool ownNode = false;
  KvGiWorldGeometry* target = nullptr;

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return compound ? 0x3 : 0x1; }
  bool onDrawWorld(KvGiWorldDraw*) const override {
    const KvGePoint3d points[2] = {KvGePoint3d(double(id), 0, 0), KvGePoint3d(double(id), 1, 0)};
    // One that needs a node of its own leaves everything to its viewport drawing.
    if (ownNode) return false;
    if (target) target->emitPolyline(2, points, nullptr, intptr_t(id));
    return true;
  }
  void onDrawViewport(KvGiViewportDraw*) const override {}

 private:
  KvGsCache* node_ = nullptr;
};

// Records every primitive into the open piece, and what the world draw asks of it.
class WbrRecorder : public KvGsBlockRefRecorder {
 public:
  WbrRecorder();
  ~WbrRecorder() override;
  KvGiWorldGeometry& geometry() override;
  void beginPiece() override {
    ++begun;
    open_ = KvRxObjectImpl<WbrPiece>::createObject();
  }
  KvRxObjectPtr endPiece(KvGsNode*& layer) override {
    layer = nullptr;
    KvSmartPtr<WbrPiece> piece = open_;
    open_ = KvSmartPtr<WbrPiece>();
    if (!piece || piece->events.empty()) return KvRxObjectPtr();
    return KvRxObjectPtr(piece.get());
  }
  KvGeExtents3d accumulatedExtents() const override { return extents; }
  uint8_t accumulatedLineweight() const override { return lineweight; }
  void resetAccumulatedExtents() override { ++resets; }
  uint32_t awareness() const override { return aware; }
  bool drawNested(const KvGiDrawable* drawable) override {
    // As a vectorizer does: traits first, then the world drawing, the viewport one when that
    // was not complete.
    drawable->applyTraits(nullptr);
    if (!drawable->drawWorld(nullptr)) drawable->drawViewport(nullptr);
    return true;
  }
  bool dragging() const override { return drag; }
  uint32_t regenFlags(const KvGiDrawable*) const override { return 0; }
  bool needsOwnNode(const KvGiDrawable* drawable) const override {
    const auto* e = dynamic_cast<const WbrEntity*>(drawable);
    return e && e->ownNode;
  }
  void drawNestedOfReference(const KvGiDrawable* drawable, int32_t index) override {
    const auto* e = dynamic_cast<const WbrEntity*>(drawable);
    handedToView.push_back({e ? e->id : 0, index});
  }
  void setRecording(bool) override {}
  void setSeparateDisplay(bool) override {}

  int32_t begun = 0, resets = 0, transforms = 0, lost = 0;
  bool drag = false;
  uint32_t aware = 0;
  uint8_t lineweight = 0;
  KvGeExtents3d extents;
  std::vector<std::pair<uintptr_t, int32_t>> handedToView;

  void note(const std::string& what) {
    if (open_)
      open_->events.push_back(what);
    else
      ++lost;
  }
  std::unique_ptr<WbrSink> sink_;

 private:
  KvSmartPtr<WbrPiece> open_;
};

// The recorder's geometry face: what arrives lands in the open piece (and counts as lost
// without one).
class WbrSink : public KvStaticRxObject<KvGiWorldGeometry> {
 public:
  explicit WbrSink(WbrRecorder& o) : owner(o) {}
  KvGeMatrix3d modelToWorldMatrix() const override { return KvGeMatrix3d(); }
  KvGeMatrix3d worldToModelMatrix() const override { return KvGeMatrix3d(); }
  void pushTransformMatrix(const KvGeMatrix3d&) override { ++owner.transforms; }
  void pushTransformNormal(const KvGeVector3d&) override {}
  void popTransform() override {}
  void emitCircleThroughPoints(const KvGePoint3d&, const KvGePoint3d&,
                               const KvGePoint3d&) override {}
  void emitCircle(const KvGePoint3d&, double, const KvGeVector3d&) override {}
  void emitArcThroughPoints(const KvGePoint3d&, const KvGePoint3d&, const KvGePoint3d&,
                            int32_t) override {}
  void emitArc(const KvGePoint3d&, double, const KvGeVector3d&, const KvGeVector3d&, double,
               int32_t) override {}
  void emitPolyline(int32_t, const KvGePoint3d*, const KvGeVector3d*, intptr_t marker) override {
    owner.note("line " + std::to_string(marker));
  }
  void emitPolygon(int32_t, const KvGePoint3d*) override {}
  void emitLwPolyline(const KvGiPolyline&, uint32_t, uint32_t) override {}
  void emitMesh(int32_t, int32_t, const KvGePoint3d*, const KvGiEdgeData*, const KvGiFaceData*,
                const KvGiVertexData*) override {}
  void emitShell(int32_t, const KvGePoint3d*, int32_t, const int32_t*, const KvGiEdgeData*,
                 const KvGiFaceData*, const KvGiVertexData*) override {}
  void emitText(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&, const KvChar*,
                int32_t, bool, const KvGiTextStyle*) override {}
  void emitTextScaled(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&, double, double,
                      double, const KvChar*) override {}
  void emitXline(const KvGePoint3d&, const KvGePoint3d&) override {}
  void emitRay(const KvGePoint3d&, const KvGePoint3d&) override {}
  void emitNurbs(const KvGeNurbCurve3d&) override {}
  void emitEllipticalArc(const KvGeEllipArc3d&, const KvGePoint3d*, int32_t) override {}
  bool drawNested(const KvGiDrawable*) override { return false; }
  void pushClipRegion(KvGiClipBoundary*) override { owner.note("clip"); }
  void popClipRegion() override { owner.note("unclip"); }
  void emitWorldLine(const KvGePoint3d[2]) override {}
  void emitImage(const KvGiPixelBlockBGRA32&, const KvGePoint3d&, const KvGeVector3d&,
                 const KvGeVector3d&, int32_t) override {}
  void emitEdgeLoop(const KvArray<KvGeCurve2d*>&) override {}
  void declareExtents(const KvGePoint3d[2]) override {}

  WbrRecorder& owner;
};

WbrRecorder::WbrRecorder() : sink_(std::make_unique<WbrSink>(*this)) {}
WbrRecorder::~WbrRecorder() = default;
KvGiWorldGeometry& WbrRecorder::geometry() { return *sink_; }

// Regenerates an entity node into a geometry object and a unit box at x = id, noting the ids.
class WbrVectorizer : public KvGsBaseVectorizer {
 public:
  bool regenAborted() const override { return false; }
  KvRxObjectPtr regenerateDrawable(const KvGiDrawable* drawable, KvGeExtents3d& extents) override {
    const auto* e = dynamic_cast<const WbrEntity*>(drawable);
    const double x = e ? double(e->id) : 0.0;
    regenerated.push_back(e ? e->id : 0);
    extents = KvGeExtents3d(KvGePoint3d(x, 0, 0), KvGePoint3d(x + 1, 1, 0));
    return KvRxObjectPtr(KvRxObjectImpl<WbrPiece>::createObject().get());
  }
  std::vector<uintptr_t> regenerated;
};

class GsWorldDrawBlockRef : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    model_ = KvGsBaseModel::createNew();
  }
  WbrEntity* entity(uintptr_t id) {
    kept_.push_back(KvRxObjectImpl<WbrEntity>::createObject());
    kept_.back()->id = id;
    return kept_.back().get();
  }
  template <class Node>
  KvSmartPtr<Node> referenceNode(int32_t kind) {
    KvSmartPtr<KvGsNode> made =
        model_->createNodeOfKind(kind, entity(900 + uintptr_t(kind)), false);
    return KvSmartPtr<Node>(dynamic_cast<Node*>(made.get()));
  }
  // What each piece recorded, in order.
  static std::vector<std::vector<std::string>> piecesOf(
      const KvSmartPtr<KvGsEntityNode::Metafile>& pieces) {
    std::vector<std::vector<std::string>> out;
    if (!pieces) return out;
    for (const KvGsEntityNode::Metafile::Part* p = &pieces->first; p; p = p->next.get()) {
      const auto* piece = dynamic_cast<const WbrPiece*>(p->geometry.get());
      out.push_back(piece ? piece->events : std::vector<std::string>{"?"});
    }
    return out;
  }
  static std::vector<uintptr_t> chainIds(KvGsNode* head) {
    std::vector<uintptr_t> ids;
    for (KvGsNode* n = head; n && ids.size() < 50;
         n = static_cast<KvGsEntityNode*>(n)->nextEntity())
      ids.push_back(reinterpret_cast<uintptr_t>(n->drawableId()) / 16);
    return ids;
  }

  kvgi_pipeline_test::Runtime runtime_;
  WbrVectorizer vectorizer_;
  WbrRecorder recorder_;
  KvSmartPtr<KvGsBaseModel> model_;
  std::vector<KvSmartPtr<WbrEntity>> kept_;
};

TEST_F(GsWorldDrawBlockRef, AClipBoundaryClosesThePieceItWasPushedIn) {
  KvSmartPtr<KvGsBlockReferenceNode> ref =
      referenceNode<KvGsBlockReferenceNode>(KvGsBaseModel::kBlockReferenceNode);
  ASSERT_TRUE(ref);
  KvGsUpdateSharedData shared(nullptr, &vectorizer_);
  KvGsNodeUpdateContext context(&vectorizer_, shared);
  WorldDrawBlockRef draw(context, *ref, *model_, recorder_);
  WbrEntity* a = entity(1);
  WbrEntity* b = entity(2);
  a->target = b->target = &draw.worldGeometry();
  draw.worldGeometry().drawNested(a);
  draw.worldGeometry().pushClipRegion(nullptr);
  draw.worldGeometry().drawNested(b);
  draw.worldGeometry().popClipRegion();
  const auto pieces = piecesOf(draw.finish());
  const std::vector<std::vector<std::string>> expected = {{"line 1", "clip"}, {"line 2", "unclip"}};
  EXPECT_EQ(pieces, expected);
  EXPECT_EQ(recorder_.lost, 0);
  EXPECT_EQ(draw.mode(), 0u) << "nothing left recording";
}

TEST_F(GsWorldDrawBlockRef, CompoundsGoToTheViewWithTheirNumbersBetweenPieces) {
  KvSmartPtr<KvGsBlockReferenceNode> ref =
      referenceNode<KvGsBlockReferenceNode>(KvGsBaseModel::kBlockReferenceNode);
  KvGsUpdateSharedData shared(nullptr, &vectorizer_);
  KvGsNodeUpdateContext context(&vectorizer_, shared);
  WorldDrawBlockRef draw(context, *ref, *model_, recorder_);
  WbrEntity* e[5] = {entity(1), entity(2), entity(3), entity(4), entity(5)};
  e[1]->compound = e[3]->compound = true;
  for (WbrEntity* x : e) {
    x->target = &draw.worldGeometry();
    draw.worldGeometry().drawNested(x);
  }
  EXPECT_EQ(draw.nestedIndex(), 2);
  const std::vector<std::pair<uintptr_t, int32_t>> handed = {{2, 0}, {4, 1}};
  EXPECT_EQ(recorder_.handedToView, handed);
  const std::vector<std::vector<std::string>> expected = {{"line 1"}, {"line 3"}, {"line 5"}};
  EXPECT_EQ(piecesOf(draw.finish()), expected);
  EXPECT_EQ(recorder_.resets, 1) << "only the first compound resets the extents";
}

TEST_F(GsWorldDrawBlockRef, AnEntityWithANodeOfItsOwnTurnsTheRestIntoReusedNodes) {
  KvSmartPtr<KvGsBlockReferenceNode> ref =
      referenceNode<KvGsBlockReferenceNode>(KvGsBaseModel::kBlockReferenceNode);
  WbrEntity* e[4] = {entity(1), entity(2), entity(3), entity(4)};
  e[1]->ownNode = true;
  recorder_.extents = KvGeExtents3d(KvGePoint3d(0, 0, 0), KvGePoint3d(3, 1, 0));
  recorder_.lineweight = 7;
  int64_t madeFirst = 0;
  for (int round = 0; round < 2; ++round) {
    KvGsUpdateSharedData shared(nullptr, &vectorizer_);
    KvGsNodeUpdateContext context(&vectorizer_, shared);
    WorldDrawBlockRef draw(context, *ref, *model_, recorder_);
    for (WbrEntity* x : e) {
      x->target = &draw.worldGeometry();
      draw.worldGeometry().drawNested(x);
    }
    EXPECT_TRUE(draw.mode() & WorldDrawBlockRef::kNodeMode);
    // The entities from the one with a node of its own on are nodes, not recorded geometry.
    const std::vector<std::vector<std::string>> expected = {{"line 1"}};
    EXPECT_EQ(piecesOf(draw.finish()), expected) << "round " << round;
    EXPECT_EQ(draw.lineweight(), 7);
    // On one thread every node is updated as it is linked, and its box joins the pieces' box
    // (0..3): the nodes stand at x = 2, 3 and 4, one unit wide.
    EXPECT_EQ(vectorizer_.regenerated, (std::vector<uintptr_t>{2, 3, 4}));
    vectorizer_.regenerated.clear();
    EXPECT_EQ(draw.extents().minPoint.x, 0.0);
    EXPECT_EQ(draw.extents().maxPoint.x, 5.0);
    EXPECT_EQ(ref->extents().maxPoint.x, 5.0) << "the node keeps what the world draw found";
    EXPECT_EQ(chainIds(ref->firstOwnNode()), (std::vector<uintptr_t>{2, 3, 4}));
    if (round == 0)
      madeFirst = model_->adoptedNodeCount();
    else
      EXPECT_EQ(model_->adoptedNodeCount(), madeFirst) << "the second round reuses the nodes";
  }
  EXPECT_EQ(madeFirst, 3);
}

TEST_F(GsWorldDrawBlockRef, AMultipleInsertLearnsItsGridFromTheInstanceTransforms) {
  struct Case {
    const char* what;
    // Translations of the instances after the first; whether each instance draws the block.
    std::vector<std::pair<double, double>> offsets;
    bool instancesDraw;
    int32_t columns, rows;
    double columnSpacing, rowSpacing;
  };
  const double dx = 2.5, dy = 4.0;
  const Case cases[] = {
      {"three columns, two rows",
       {{dx, 0}, {2 * dx, 0}, {0, dy}, {dx, dy}, {2 * dx, dy}},
       true,
       3,
       2,
       dx,
       dy},
      {"one column of three", {{0, dy}, {0, 2 * dy}}, true, 1, 3, 0.0, dy},
      {"one row of four", {{dx, 0}, {2 * dx, 0}, {3 * dx, 0}}, true, 4, 1, dx, 0.0},
      {"y within the band stays in the first row",
       {{dx, 5e-11}, {2 * dx, -5e-11}},
       true,
       3,
       1,
       dx,
       0.0},
      {"both translations outside the band teach nothing",
       {{dx, 0}, {dx, dy}},
       true,
       2,
       1,
       dx,
       0.0},
      {"a row the instances never filled has no spacing",
       {{dx, 0}, {2 * dx, 0}, {0, dy}},
       false,
       3,
       0,
       dx,
       0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvSmartPtr<KvGsMInsertBlockNode> node =
        referenceNode<KvGsMInsertBlockNode>(KvGsBaseModel::kMInsertBlockNode);
    ASSERT_TRUE(node);
    WbrRecorder recorder;
    KvGsUpdateSharedData shared(nullptr, &vectorizer_);
    KvGsNodeUpdateContext context(&vectorizer_, shared);
    WorldDrawMInsert draw(context, *node, *model_, recorder);
    WbrEntity* block[2] = {entity(11), entity(12)};
    for (WbrEntity* x : block)
      x->target = &draw.worldGeometry();
    KvGeMatrix3d base;
    base.entry[0][3] = 100.0;
    base.entry[1][3] = 200.0;
    draw.worldGeometry().pushTransformMatrix(base);
    for (WbrEntity* x : block)
      draw.worldGeometry().drawNested(x);
    for (const auto& [x, y] : c.offsets) {
      KvGeMatrix3d m;
      m.entry[0][3] = x;
      m.entry[1][3] = y;
      draw.worldGeometry().pushTransformMatrix(m);
      if (c.instancesDraw)
        for (WbrEntity* e : block)
          draw.worldGeometry().drawNested(e);
    }
    const std::vector<std::vector<std::string>> once = {{"line 11", "line 12"}};
    EXPECT_EQ(piecesOf(draw.finish()), once) << "only the first instance is recorded";
    const KvGsMInsertBlockNode::Grid& grid = node->grid();
    EXPECT_EQ(grid.columns, c.columns);
    EXPECT_EQ(grid.rows, c.rows);
    EXPECT_DOUBLE_EQ(grid.columnSpacing, c.columnSpacing);
    EXPECT_DOUBLE_EQ(grid.rowSpacing, c.rowSpacing);
    EXPECT_TRUE(std::isfinite(grid.rowSpacing));
    EXPECT_EQ(grid.first.entry[0][3], 100.0);
    EXPECT_EQ(grid.first.entry[1][3], 200.0);
    EXPECT_EQ(recorder.transforms, int32_t(c.offsets.size()) + 1) << "every transform forwarded";
  }
}

TEST_F(GsWorldDrawBlockRef, AMultipleInsertInNodeModeCollectsTheFirstInstanceOnly) {
  for (const bool dragging : {false, true}) {
    SCOPED_TRACE(dragging ? "dragged" : "still");
    KvSmartPtr<KvGsMInsertBlockNode> node =
        referenceNode<KvGsMInsertBlockNode>(KvGsBaseModel::kMInsertBlockNode);
    WbrRecorder recorder;
    recorder.drag = dragging;
    KvGsUpdateSharedData shared(nullptr, &vectorizer_);
    KvGsNodeUpdateContext context(&vectorizer_, shared);
    WbrEntity* block[3] = {entity(31), entity(32), entity(33)};
    block[1]->ownNode = true;
    {
      WorldDrawMInsert draw(context, *node, *model_, recorder);
      for (WbrEntity* x : block)
        x->target = &draw.worldGeometry();
      for (int i = 0; i < 3; ++i) {
        KvGeMatrix3d m;
        m.entry[0][3] = 3.0 * i;
        draw.worldGeometry().pushTransformMatrix(m);
        for (WbrEntity* x : block)
          draw.worldGeometry().drawNested(x);
      }
      EXPECT_TRUE(draw.mode() & WorldDrawBlockRef::kInstancesRepeat);
      EXPECT_EQ(draw.instance(), dragging ? 2 : 0);
      const std::vector<std::vector<std::string>> first = {{"line 31"}};
      EXPECT_EQ(piecesOf(draw.finish()), first);
      // Without dragging the reference's own chain holds the nodes; dragged, instance 0's list.
      KvGsNode* head = dragging ? (draw.instanceLists().empty() ? nullptr : draw.instanceLists()[0])
                                : node->firstOwnNode();
      EXPECT_EQ(chainIds(head), (std::vector<uintptr_t>{32, 33}));
      if (dragging) EXPECT_EQ(node->firstOwnNode(), nullptr);
    }
    // The grid was stored when the block turned into nodes: one instance so far.
    EXPECT_EQ(node->grid().columns, 1);
    EXPECT_EQ(node->grid().rows, 1);
    EXPECT_EQ(recorder.transforms, 3);
  }
}

}  // namespace

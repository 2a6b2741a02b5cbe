// The update of a block-reference or multiple-insert node: the reference's drawable draws its
// block into the node's world draw through the vectorizer's recorder; the node keeps the pieces,
// its own chain of the entities that became nodes, and the extents of all of it (a multiple
// insert's over its whole grid, at once or when its update state completes).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "KvGiConveyorGeometry.h"
#include "KvGiDrawable.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGsBaseModel.h"
#include "KvGsBaseVectorizeDevice.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsBlockNodes.h"
#include "KvGsMtContext.h"
#include "KvGsNode.h"
#include "KvGsNodeUpdateContext.h"
#include "KvGsViewImpl.h"
#include "KvGsWorldDrawBlockRef.h"
#include "KvGsWorldDrawRegen.h"

namespace {

KvDbStub* bruStub(uintptr_t id) { return reinterpret_cast<KvDbStub*>(id * 16); }

class BruPiece : public KvRxObject {
 public:
  std::vector<std::string> events;
};

// What the recorders of one test saw; a recorder lives for one node update only.
struct BruLog {
  std::vector<std::vector<std::string>> ended;
  std::vector<std::pair<uintptr_t, int32_t>> handedToView;
  int32_t transforms = 0;
  KvRxObjectPtr device;
  intptr_t markerLow = -1, markerHigh = -1;
  uint64_t updateKey = ~uint64_t(0);
  KvGeExtents3d extents;
  uint8_t lineweight = 0;
  uint32_t awareness = 0;
  bool dragging = false;
  // The geometry of the recorder in use: where the vectorizer draws the block's entities.
  KvGiWorldGeometry* drawingInto = nullptr;
};

class BruSink;

// A block entity: it draws one polyline tagged with its id into whatever the vectorizer draws
// into (target); a compound draws nested drawables of its own; one may need a node of its own.
class BruEntity : public KvGiDrawable {
 public:
  bool isStored() const override { return id != 0; }
  KvGiObjectId storedId() const override { return id ? bruStub(id) : nullptr; }
  void attachGsNode(KvGsCache* node) override { node_ = node; }
  KvGsCache* attachedGsNode() const override { return node_; }
  uint32_t supportFlags(uintptr_t) const override { return 0x23; }
  uintptr_t id = 0;
  bool compound = false;
  bool ownNode = false;
  // Null: the geometry of the world draw it is handed.
  const BruLog* log = nullptr;

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return compound ? 0x3 : 0x1; }
  bool onDrawWorld(KvGiWorldDraw* draw) const override {
    if (ownNode) return false;
    const KvGePoint3d points[2] = {KvGePoint3d(double(id), 0, 0), KvGePoint3d(double(id), 1, 0)};
    KvGiWorldGeometry* out = log ? log->drawingInto : (draw ? &draw->worldGeometry() : nullptr);
    if (out) out->emitPolyline(2, points, nullptr, intptr_t(id));
    return true;
  }
  void onDrawViewport(KvGiViewportDraw*) const override {}

 private:
  KvGsCache* node_ = nullptr;
};

// The reference: its block drawn under its transform, once per instance for a multiple insert
// (each later instance under its translation from the first).
class BruReference : public KvGiDrawable {
 public:
  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache* node) override { node_ = node; }
  KvGsCache* attachedGsNode() const override { return node_; }
  uint32_t supportFlags(uintptr_t) const override { return 0x23; }
  KvGeMatrix3d transform;
  std::vector<BruEntity*> block;
  std::vector<std::pair<double, double>> instances;
  bool throws = false;
  // Drawn after the block, as a block that holds a reference would.
  const KvGiDrawable* alsoNested = nullptr;
  mutable int32_t draws = 0;

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0x5; }
  bool onDrawWorld(KvGiWorldDraw* draw) const override {
    ++draws;
    KvGiWorldGeometry& g = draw->worldGeometry();
    g.pushTransformMatrix(transform);
    for (BruEntity* e : block)
      g.drawNested(e);
    if (alsoNested) g.drawNested(alsoNested);
    for (const auto& [x, y] : instances) {
      KvGeMatrix3d step;
      step.entry[0][3] = x;
      step.entry[1][3] = y;
      g.pushTransformMatrix(step);
      for (BruEntity* e : block)
        g.drawNested(e);
      g.popTransform();
    }
    if (throws) throw KvError(eInvalidInput);
    g.popTransform();
    return true;
  }
  void onDrawViewport(KvGiViewportDraw*) const override {}

 private:
  KvGsCache* node_ = nullptr;
};

class BruRecorder : public KvGsBlockRefRecorder {
 public:
  explicit BruRecorder(BruLog& log);
  ~BruRecorder() override;
  KvGiWorldGeometry& geometry() override;
  void beginPiece() override { open_ = KvRxObjectImpl<BruPiece>::createObject(); }
  KvRxObjectPtr endPiece(KvGsNode*& layer) override {
    layer = nullptr;
    KvSmartPtr<BruPiece> piece = open_;
    open_ = KvSmartPtr<BruPiece>();
    if (!piece || piece->events.empty()) return KvRxObjectPtr();
    log_.ended.push_back(piece->events);
    return KvRxObjectPtr(piece.get());
  }
  KvGeExtents3d accumulatedExtents() const override { return log_.extents; }
  uint8_t accumulatedLineweight() const override { return log_.lineweight; }
  void resetAccumulatedExtents() override {}
  uint32_t awareness() const override { return log_.awareness; }
  bool drawNested(const KvGiDrawable* drawable) override {
    drawable->applyTraits(nullptr);
    if (!drawable->drawWorld(nullptr)) drawable->drawViewport(nullptr);
    return true;
  }
  bool dragging() const override { return log_.dragging; }
  uint32_t regenFlags(const KvGiDrawable*) const override { return 0; }
  bool needsOwnNode(const KvGiDrawable* drawable) const override {
    const auto* e = dynamic_cast<const BruEntity*>(drawable);
    return e && e->ownNode;
  }
  void drawNestedOfReference(const KvGiDrawable* drawable, int32_t index) override {
    const auto* e = dynamic_cast<const BruEntity*>(drawable);
    log_.handedToView.push_back({e ? e->id : 0, index});
  }
  void setRecording(bool) override {}
  void setSeparateDisplay(bool) override {}
  KvRxObjectPtr extendedMetafileDevice() const override { return log_.device; }
  uint64_t updateKey() const override { return log_.updateKey; }
  void selectionMarkerLimits(intptr_t& low, intptr_t& high) const override {
    low = log_.markerLow;
    high = log_.markerHigh;
  }

  void note(const std::string& what) {
    if (open_) open_->events.push_back(what);
  }
  BruLog& log_;

 private:
  std::unique_ptr<BruSink> sink_;
  KvSmartPtr<BruPiece> open_;
};

// Where the vectorizer's geometry goes while the recorder is in use: polylines into the open
// piece, transforms counted.
class BruSink : public KvGsNestedOnlyGeometry {
 public:
  BruSink(BruRecorder& recorder, KvGsNestedDrawOwner& none)
      : KvGsNestedOnlyGeometry(none), recorder_(recorder) {}
  void pushTransformMatrix(const KvGeMatrix3d&) override { ++recorder_.log_.transforms; }
  void emitPolyline(int32_t, const KvGePoint3d*, const KvGeVector3d*, intptr_t marker) override {
    recorder_.note("line " + std::to_string(marker));
  }

 private:
  BruRecorder& recorder_;
};

class BruNoNested : public KvGsNestedDrawOwner {
 public:
  bool drawNestedDrawable(const KvGiDrawable*) override { return false; }
};
BruNoNested& bruNoNested() {
  static BruNoNested none;
  return none;
}

BruRecorder::BruRecorder(BruLog& log)
    : log_(log), sink_(std::make_unique<BruSink>(*this, bruNoNested())) {
  log_.drawingInto = sink_.get();
}
BruRecorder::~BruRecorder() { log_.drawingInto = nullptr; }
KvGiWorldGeometry& BruRecorder::geometry() { return *sink_; }

// A vectorizer whose recorder is the test's, and whose entity nodes regenerate into a unit box
// at x = id.
class BruVectorizer : public KvGsBaseVectorizer {
 public:
  bool regenAborted() const override { return false; }
  std::unique_ptr<KvGsBlockRefRecorder> createBlockRefRecorder() override {
    return std::make_unique<BruRecorder>(log);
  }
  KvRxObjectPtr regenerateDrawable(const KvGiDrawable* drawable, KvGeExtents3d& extents) override {
    const auto* e = dynamic_cast<const BruEntity*>(drawable);
    const double x = e ? double(e->id) : 0.0;
    regenerated.push_back(e ? e->id : 0);
    extents = KvGeExtents3d(KvGePoint3d(x, 0, 0), KvGePoint3d(x + 1, 1, 0));
    return KvRxObjectPtr(KvRxObjectImpl<BruPiece>::createObject().get());
  }
  BruLog log;
  std::vector<uintptr_t> regenerated;
};

// A running multithreaded regeneration as the node sees it: nothing is done with the work.
class BruMtContext : public KvGsMtContext {
 public:
  uint32_t numThreads() const override { return 2; }
  void pushStates(const KvGsUpdateStateList&) override {}
  void pushItem(KvGsNodeUpdateContext&, KvGsMtQueueItem*) override {}
  bool pushNodes(KvGsNodeUpdateContext&, KvGsNode*, int32_t) override { return true; }
  void processOwnNodes(KvGsNodeUpdateContext&) override {}
  void runThread(uint32_t) override {}
  KvGsBaseModel* model() const override { return nullptr; }
  bool run() override { return true; }
  void pushQueue(KvGsMtQueue*) override {}
  void popQueue(KvGsMtQueue*) override {}
  bool adoptQueue(KvGsNodeUpdateContext&, KvGsMtQueue*) override { return false; }
  void pushStNodes(KvGsUpdateState*, KvGsNode*, int32_t) override {}
  void storeThreadContext(uint32_t, KvGsNodeUpdateContext*) override {}
};

// Counts what reaches the vectorizer's output.
class BruOutput : public KvGiEmptyGeometry {
 public:
  void polylineProc(int32_t, const KvGePoint3d*, const KvGeVector3d*, const KvGeVector3d*,
                    intptr_t) override {
    ++polylines;
  }
  int32_t polylines = 0;
};

class GsBlockReferenceUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    model_ = KvGsBaseModel::createNew();
  }
  BruEntity* entity(uintptr_t id) {
    entities_.push_back(KvRxObjectImpl<BruEntity>::createObject());
    entities_.back()->id = id;
    entities_.back()->log = &vectorizer_.log;
    return entities_.back().get();
  }
  BruReference* reference() {
    references_.push_back(KvRxObjectImpl<BruReference>::createObject());
    return references_.back().get();
  }
  template <class Node>
  KvSmartPtr<Node> nodeFor(BruReference* drawable, int32_t kind) {
    KvSmartPtr<KvGsNode> made = model_->createNodeOfKind(kind, drawable, false);
    return KvSmartPtr<Node>(dynamic_cast<Node*>(made.get()));
  }
  // One update of the node for the vectorizer, on one thread.
  void update(KvGsNode& node, KvGsBaseVectorizer& vectorizer, int32_t* nodesFound = nullptr) {
    KvGsUpdateSharedData shared(nullptr, &vectorizer);
    KvGsNodeUpdateContext context(&vectorizer, shared);
    node.update(context, nullptr, nullptr);
    if (nodesFound) *nodesFound = context.accumulated().nodes;
  }
  static std::vector<std::vector<std::string>> piecesOf(const KvGsEntityNode& node) {
    std::vector<std::vector<std::string>> out;
    const KvSmartPtr<KvGsEntityNode::Metafile>& m = node.metafile();
    if (!m || !m->hasParts()) return out;
    for (const KvGsEntityNode::Metafile::Part* p = &m->first; p; p = p->next.get()) {
      const auto* piece = dynamic_cast<const BruPiece*>(p->geometry.get());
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
  BruVectorizer vectorizer_;
  KvSmartPtr<KvGsBaseModel> model_;
  std::vector<KvSmartPtr<BruEntity>> entities_;
  std::vector<KvSmartPtr<BruReference>> references_;
};

TEST_F(GsBlockReferenceUpdate, TheNodeKeepsWhatItsBlockRecordedUnderTheReference) {
  BruReference* drawable = reference();
  BruEntity* compound = entity(2);
  compound->compound = true;
  drawable->block = {entity(1), compound, entity(3)};
  const KvSmartPtr<KvGsBlockReferenceNode> node =
      nodeFor<KvGsBlockReferenceNode>(drawable, KvGsBaseModel::kBlockReferenceNode);
  ASSERT_TRUE(node);
  vectorizer_.log.extents = KvGeExtents3d(KvGePoint3d(-1, -2, 0), KvGePoint3d(4, 5, 0));
  vectorizer_.log.lineweight = 9;
  vectorizer_.log.awareness = 0x8000;
  int32_t found = 0;
  update(*node, vectorizer_, &found);
  EXPECT_EQ(piecesOf(*node), (std::vector<std::vector<std::string>>{{"line 1"}, {"line 3"}}));
  EXPECT_EQ(vectorizer_.log.handedToView, (std::vector<std::pair<uintptr_t, int32_t>>{{2, 0}}));
  EXPECT_EQ(vectorizer_.log.transforms, 1) << "the reference's transform reaches the vectorizer";
  EXPECT_EQ(found, 1) << "the node counts once for its state";
  EXPECT_EQ(node->extents().minPoint.x, -1.0);
  EXPECT_EQ(node->extents().maxPoint.y, 5.0);
  EXPECT_EQ(node->metafile()->extents.maxPoint.x, 4.0);
  EXPECT_EQ(node->lineweightLevel(), 9);
  EXPECT_EQ(node->viewportAwareness(), 0x8000u);
  EXPECT_FALSE(node->holdsNoGeometry());
  EXPECT_EQ(node->firstOwnNode(), nullptr);
  EXPECT_EQ(vectorizer_.log.drawingInto, nullptr) << "the recorder lived for the update only";
}

TEST_F(GsBlockReferenceUpdate, PiecesAreExtendedMetafilesWhereTheDeviceKeepsAnUpdateManager) {
  struct Case {
    const char* what;
    bool device;
    intptr_t low, high;
    uint64_t key;
    intptr_t keptLow, keptHigh;
    uint64_t keptKey;
  };
  const Case cases[] = {
      {"no update manager", false, 3, 9, 7, 0, 0, 0},
      {"both limits known", true, 3, 9, 7, 3, 9, 7},
      {"neither limit known", true, -1, -1, ~uint64_t(0), 0, 0, 0},
      {"one limit known", true, -1, 5, 7, -1, 5, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BruReference* drawable = reference();
    drawable->block = {entity(1), entity(2)};
    const KvSmartPtr<KvGsBlockReferenceNode> node =
        nodeFor<KvGsBlockReferenceNode>(drawable, KvGsBaseModel::kBlockReferenceNode);
    vectorizer_.log.device =
        c.device ? KvRxObjectPtr(KvRxObjectImpl<BruPiece>::createObject().get()) : KvRxObjectPtr();
    vectorizer_.log.markerLow = c.low;
    vectorizer_.log.markerHigh = c.high;
    vectorizer_.log.updateKey = c.key;
    update(*node, vectorizer_);
    ASSERT_TRUE(node->metafile());
    const auto* extended = dynamic_cast<const KvGsEntityNode::MetafileEx*>(node->metafile().get());
    ASSERT_EQ(extended != nullptr, c.device);
    EXPECT_EQ(piecesOf(*node), (std::vector<std::vector<std::string>>{{"line 1", "line 2"}}));
    if (!extended) continue;
    EXPECT_EQ(extended->deviceReference().get(), vectorizer_.log.device.get());
    EXPECT_EQ(extended->lowestSelectionMarker(), c.keptLow);
    EXPECT_EQ(extended->highestSelectionMarker(), c.keptHigh);
    EXPECT_EQ(extended->updateKey(), c.keptKey);
  }
}

TEST_F(GsBlockReferenceUpdate, TheOwnChainIsUpdatedAndLosesWhatTheBlockNoLongerDraws) {
  BruReference* drawable = reference();
  BruEntity* e[4] = {entity(1), entity(2), entity(3), entity(4)};
  e[1]->ownNode = true;
  const KvSmartPtr<KvGsBlockReferenceNode> node =
      nodeFor<KvGsBlockReferenceNode>(drawable, KvGsBaseModel::kBlockReferenceNode);
  struct Round {
    const char* what;
    std::vector<BruEntity*> block;
    bool ownNode;
    std::vector<std::vector<std::string>> pieces;
    std::vector<uintptr_t> chain;
  };
  const Round rounds[] = {
      {"the rest of the block from entity 2 on",
       {e[0], e[1], e[2], e[3]},
       true,
       {{"line 1"}},
       {2, 3, 4}},
      {"entity 4 removed", {e[0], e[1], e[2]}, true, {{"line 1"}}, {2, 3}},
      {"no entity needs a node", {e[0], e[1], e[2]}, false, {{"line 1", "line 2", "line 3"}}, {}},
      {"the first entity needs one", {e[1], e[2]}, true, {}, {2, 3}},
  };
  for (const Round& r : rounds) {
    SCOPED_TRACE(r.what);
    drawable->block = r.block;
    e[1]->ownNode = r.ownNode;
    vectorizer_.regenerated.clear();
    update(*node, vectorizer_);
    EXPECT_EQ(piecesOf(*node), r.pieces);
    EXPECT_EQ(chainIds(node->firstOwnNode()), r.chain);
    // On one thread the chain's nodes are regenerated as they are linked.
    EXPECT_EQ(vectorizer_.regenerated, r.chain);
    // A node's box is [id, id + 1] in x: the chain reaches one past its last id.
    if (!r.chain.empty()) EXPECT_EQ(node->extents().maxPoint.x, double(r.chain.back() + 1));
    EXPECT_FALSE(node->holdsNoGeometry()) << "pieces or a chain are geometry";
  }
}

TEST_F(GsBlockReferenceUpdate, AReferenceThatThrowsLeavesTheContextAtItsOwnState) {
  BruReference* drawable = reference();
  BruEntity* own = entity(2);
  own->ownNode = true;
  drawable->block = {entity(1), own, entity(3)};
  drawable->throws = true;
  const KvSmartPtr<KvGsBlockReferenceNode> node =
      nodeFor<KvGsBlockReferenceNode>(drawable, KvGsBaseModel::kBlockReferenceNode);
  KvSmartPtr<BruMtContext> mt(new BruMtContext(), kvAdopt);
  KvGsUpdateSharedData shared(nullptr, &vectorizer_);
  shared.assignMtContext(mt.get());
  KvGsNodeUpdateContext context(&vectorizer_, shared);
  // Under a multithreaded context the nodes of the rest are made under a state of their own.
  EXPECT_THROW(node->update(context, nullptr, nullptr), KvError);
  EXPECT_EQ(context.currentState(), shared.rootState());
  EXPECT_EQ(chainIds(node->firstOwnNode()), (std::vector<uintptr_t>{2, 3}));
}

// The box of every cell of the grid computed cell by cell: the instance box moved by the base
// transform's linear part applied to the cell's offset.
KvGeExtents3d bruGridBox(const KvGeExtents3d& instance, const KvGeMatrix3d& base, int32_t columns,
                         int32_t rows, double dx, double dy) {
  KvGeExtents3d all;
  for (int32_t c = 0; c < columns; ++c) {
    for (int32_t r = 0; r < rows; ++r) {
      const double ox = c * dx, oy = r * dy;
      const KvGeVector3d shift(base.entry[0][0] * ox + base.entry[0][1] * oy,
                               base.entry[1][0] * ox + base.entry[1][1] * oy,
                               base.entry[2][0] * ox + base.entry[2][1] * oy);
      all.include(instance.minPoint + shift);
      all.include(instance.maxPoint + shift);
    }
  }
  return all;
}

TEST_F(GsBlockReferenceUpdate, AMultipleInsertFinishesItsCacheOverTheGridAtOnceOrWithItsState) {
  struct Case {
    const char* what;
    bool multithreaded, dragging;
    int32_t finishedAtUpdate, finishedWithState;
  };
  const Case cases[] = {
      {"one thread", false, false, 1, 1},
      {"several threads", true, false, 0, 1},
      {"dragged", false, true, 0, 0},
      {"dragged on several threads", true, true, 0, 0},
  };
  const double dx = 3.0, dy = 5.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BruReference* drawable = reference();
    drawable->block = {entity(1), entity(2)};
    // A quarter turn about z, then a move: the grid's rows and columns turn with it.
    drawable->transform.entry[0][0] = 0.0;
    drawable->transform.entry[0][1] = -1.0;
    drawable->transform.entry[1][0] = 1.0;
    drawable->transform.entry[1][1] = 0.0;
    drawable->transform.entry[0][3] = 100.0;
    drawable->transform.entry[1][3] = 50.0;
    drawable->instances = {{dx, 0}, {2 * dx, 0}, {0, dy}, {dx, dy}, {2 * dx, dy}};
    const KvSmartPtr<KvGsMInsertBlockNode> node =
        nodeFor<KvGsMInsertBlockNode>(drawable, KvGsBaseModel::kMInsertBlockNode);
    ASSERT_TRUE(node);
    const KvGeExtents3d instance(KvGePoint3d(100, 50, 0), KvGePoint3d(101, 52, 0));
    vectorizer_.log.extents = instance;
    vectorizer_.log.dragging = c.dragging;
    KvSmartPtr<BruMtContext> mt(new BruMtContext(), kvAdopt);
    {
      KvGsUpdateSharedData shared(nullptr, &vectorizer_);
      if (c.multithreaded) shared.assignMtContext(mt.get());
      KvGsNodeUpdateContext context(&vectorizer_, shared);
      node->update(context, nullptr, nullptr);
      EXPECT_EQ(node->finishedCount(), c.finishedAtUpdate);
      EXPECT_EQ(node->grid().columns, 3) << "the grid is learnt from the transforms alone";
    }
    EXPECT_EQ(node->finishedCount(), c.finishedWithState) << "the state's work is done";
    if (!c.finishedWithState) continue;
    EXPECT_EQ(node->grid().rows, 2);
    const KvGeExtents3d expected = bruGridBox(instance, drawable->transform, 3, 2, dx, dy);
    EXPECT_TRUE(node->extents().isEqualTo(expected))
        << node->extents().minPoint.x << " " << node->extents().minPoint.y << " "
        << node->extents().maxPoint.x << " " << node->extents().maxPoint.y;
    EXPECT_EQ(piecesOf(*node), (std::vector<std::vector<std::string>>{{"line 1", "line 2"}}))
        << "one instance recorded";
  }
}

// A vectorizer that records nothing: it measures what goes into a piece.
class BruMeasuringVectorizer : public KvGsBaseVectorizer {
 public:
  bool regenAborted() const override { return false; }
};

TEST_F(GsBlockReferenceUpdate, AVectorizerThatRecordsNothingMeasuresThePiecesAndDrawsCompounds) {
  BruMeasuringVectorizer vectorizer;
  BruOutput output;
  vectorizer.outputFace().attachDestination(output);
  BruReference* drawable = reference();
  BruEntity* compound = entity(9);
  compound->compound = true;
  drawable->block = {entity(1), compound, entity(3)};
  for (BruEntity* e : drawable->block)
    e->log = nullptr;
  // Twice as large, then moved by (10, 20).
  drawable->transform.entry[0][0] = 2.0;
  drawable->transform.entry[1][1] = 2.0;
  drawable->transform.entry[0][3] = 10.0;
  drawable->transform.entry[1][3] = 20.0;
  const KvSmartPtr<KvGsBlockReferenceNode> node =
      nodeFor<KvGsBlockReferenceNode>(drawable, KvGsBaseModel::kBlockReferenceNode);
  update(*node, vectorizer);
  // Entities 1 and 3 draw x = id, y 0..1; the compound (x = 9) is the view's and not measured.
  EXPECT_DOUBLE_EQ(node->extents().minPoint.x, 10.0 + 2.0 * 1);
  EXPECT_DOUBLE_EQ(node->extents().maxPoint.x, 10.0 + 2.0 * 3);
  EXPECT_DOUBLE_EQ(node->extents().minPoint.y, 20.0);
  EXPECT_DOUBLE_EQ(node->extents().maxPoint.y, 20.0 + 2.0);
  EXPECT_EQ(output.polylines, 1) << "only the compound is drawn on the way";
  EXPECT_EQ(&vectorizer.outputFace().destination(), &output) << "the output is given back";
  EXPECT_FALSE(vectorizer.isRecordingMetafile());
}

class BruDevice : public KvGsBaseVectorizeDevice {};

// The block-reference extension as the test's drawing answers it: its references are plain ones.
bool bruIsReference(const KvRxObject* object, uint8_t* isMInsert) {
  if (!dynamic_cast<const BruReference*>(object)) return false;
  if (isMInsert) *isMInsert = 0;
  return true;
}

TEST_F(GsBlockReferenceUpdate, AReferenceWhoseBlockHoldsItIsRecordedOnce) {
  const KvSmartPtr<BruDevice> device = KvRxObjectImpl<BruDevice>::createObject();
  const KvSmartPtr<KvGsView> view = device->makeView(nullptr);
  model_->attachView(dynamic_cast<KvGsViewImpl*>(view.get()));
  device->assignCachesBlocks(true);
  kvgsAssignBlockRefQuery(&bruIsReference);
  // A damaged drawing: the block turns into nodes, and among them is the reference itself.
  BruReference* drawable = reference();
  BruEntity* own = entity(1);
  own->ownNode = true;
  drawable->block = {own};
  drawable->alsoNested = drawable;
  const KvSmartPtr<KvGsBlockReferenceNode> node =
      nodeFor<KvGsBlockReferenceNode>(drawable, KvGsBaseModel::kBlockReferenceNode);
  update(*node, vectorizer_);
  kvgsAssignBlockRefQuery(nullptr);
  // The node the model keeps for the drawable (not the test's own one) joins the chain and
  // draws the block once more; inside that, it meets itself and is left out.
  KvGsNode* kept = dynamic_cast<KvGsNode*>(model_->nodeOfDrawable(drawable));
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(kept, node.get());
  EXPECT_EQ(drawable->draws, 2);
  EXPECT_EQ(chainIds(node->firstOwnNode()), (std::vector<uintptr_t>{1, 0}));
  EXPECT_EQ(static_cast<KvGsEntityNode*>(node->firstOwnNode())->nextEntity(), kept);
  auto* keptReference = dynamic_cast<KvGsBlockReferenceNode*>(kept);
  ASSERT_NE(keptReference, nullptr);
  EXPECT_FALSE(keptReference->isUpdating());
  // Its chain starts at the same entity node, whose one successor is the outer chain's: the
  // walk ends there, no loop.
  const std::vector<uintptr_t> inner = chainIds(keptReference->firstOwnNode());
  ASSERT_FALSE(inner.empty());
  EXPECT_EQ(inner.front(), 1u);
  EXPECT_LE(inner.size(), 2u);
}

}  // namespace

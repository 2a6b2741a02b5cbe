#include "KvGsWorldDrawBlockRef.h"

#include <algorithm>
#include <cmath>

#include "KvError.h"
#include "KvGsBaseModel.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsBlockNodes.h"
#include "KvGsMtContext.h"
#include "KvGsNodeUpdateContext.h"
#include "KvGsWorldDrawRegen.h"
#include "KvResult.h"
#include "KvRxObject.h"
#include "KvThreadRegistry.h"

// The block's world geometry: primitives go to the recorder and open a piece when none is being
// recorded; transforms, nested drawables, clip regions and the attributes segment go to the world
// draw.
class WorldDrawBlockRef::Geometry : public KvStaticRxObject<KvGiWorldGeometry> {
 public:
  explicit Geometry(WorldDrawBlockRef& draw) : draw_(draw) {}

  KvGeMatrix3d modelToWorldMatrix() const override { return out().modelToWorldMatrix(); }
  KvGeMatrix3d worldToModelMatrix() const override { return out().worldToModelMatrix(); }
  void pushTransformMatrix(const KvGeMatrix3d& m) override { draw_.pushTransformMatrix(m); }
  void pushTransformNormal(const KvGeVector3d& n) override { out().pushTransformNormal(n); }
  void popTransform() override { out().popTransform(); }
  void emitCircleThroughPoints(const KvGePoint3d& a, const KvGePoint3d& b,
                               const KvGePoint3d& c) override {
    if (open()) out().emitCircleThroughPoints(a, b, c);
  }
  void emitCircle(const KvGePoint3d& c, double r, const KvGeVector3d& n) override {
    if (open()) out().emitCircle(c, r, n);
  }
  void emitArcThroughPoints(const KvGePoint3d& a, const KvGePoint3d& b, const KvGePoint3d& c,
                            int32_t type) override {
    if (open()) out().emitArcThroughPoints(a, b, c, type);
  }
  void emitArc(const KvGePoint3d& c, double r, const KvGeVector3d& n, const KvGeVector3d& s,
               double sweep, int32_t type) override {
    if (open()) out().emitArc(c, r, n, s, sweep, type);
  }
  void emitPolyline(int32_t count, const KvGePoint3d* p, const KvGeVector3d* n,
                    intptr_t marker) override {
    if (open()) out().emitPolyline(count, p, n, marker);
  }
  void emitPolygon(int32_t count, const KvGePoint3d* p) override {
    if (open()) out().emitPolygon(count, p);
  }
  void emitLwPolyline(const KvGiPolyline& pl, uint32_t first, uint32_t end) override {
    if (open()) out().emitLwPolyline(pl, first, end);
  }
  void emitMesh(int32_t rows, int32_t columns, const KvGePoint3d* v, const KvGiEdgeData* e,
                const KvGiFaceData* f, const KvGiVertexData* vd) override {
    if (open()) out().emitMesh(rows, columns, v, e, f, vd);
  }
  void emitShell(int32_t vc, const KvGePoint3d* v, int32_t fs, const int32_t* fl,
                 const KvGiEdgeData* e, const KvGiFaceData* f, const KvGiVertexData* vd) override {
    if (open()) out().emitShell(vc, v, fs, fl, e, f, vd);
  }
  void emitText(const KvGePoint3d& p, const KvGeVector3d& n, const KvGeVector3d& d, const KvChar* s,
                int32_t length, bool raw, const KvGiTextStyle* style) override {
    if (open()) out().emitText(p, n, d, s, length, raw, style);
  }
  void emitTextScaled(const KvGePoint3d& p, const KvGeVector3d& n, const KvGeVector3d& d, double h,
                      double w, double o, const KvChar* s) override {
    if (open()) out().emitTextScaled(p, n, d, h, w, o, s);
  }
  void emitXline(const KvGePoint3d& a, const KvGePoint3d& b) override {
    if (open()) out().emitXline(a, b);
  }
  void emitRay(const KvGePoint3d& a, const KvGePoint3d& b) override {
    if (open()) out().emitRay(a, b);
  }
  void emitNurbs(const KvGeNurbCurve3d& c) override {
    if (open()) out().emitNurbs(c);
  }
  void emitEllipticalArc(const KvGeEllipArc3d& a, const KvGePoint3d* ends, int32_t t) override {
    if (open()) out().emitEllipticalArc(a, ends, t);
  }
  bool drawNested(const KvGiDrawable* d) override { return draw_.drawNested(d); }
  void pushClipRegionEx(KvGiClipBoundary* b, KvGiAbstractClipBoundary* x) override {
    draw_.pushClipRegionEx(b, x);
  }
  void pushClipRegion(KvGiClipBoundary* b) override { draw_.pushClipRegion(b); }
  void popClipRegion() override { draw_.popClipRegion(); }
  void emitWorldLine(const KvGePoint3d p[2]) override {
    if (open()) out().emitWorldLine(p);
  }
  void emitImage(const KvGiPixelBlockBGRA32& i, const KvGePoint3d& o, const KvGeVector3d& u,
                 const KvGeVector3d& v, int32_t t) override {
    if (open()) out().emitImage(i, o, u, v, t);
  }
  void emitEdgeLoop(const KvArray<KvGeCurve2d*>& c) override {
    if (open()) out().emitEdgeLoop(c);
  }
  void declareExtents(const KvGePoint3d corners[2]) override { out().declareExtents(corners); }
  void markAttributesSegment() override { draw_.markAttributesSegment(); }

 private:
  KvGiWorldGeometry& out() const { return draw_.recorder().geometry(); }
  // Plain geometry lands in a piece; in node mode the block's own primitives have none to go to.
  bool open() { return draw_.beginRecording(); }

  WorldDrawBlockRef& draw_;
};

// The world face the reference's drawable is drawn with.
class WorldDrawBlockRef::Face : public KvStaticRxObject<KvGiWorldDraw> {
 public:
  Face(WorldDrawBlockRef& draw, KvGiWorldDraw* inner) : draw_(draw), inner_(inner) {}

  int32_t regenKind() const override { return inner_ ? inner_->regenKind() : 2; }
  bool regenAborted() const override { return inner_ && inner_->regenAborted(); }
  KvGiSubEntityTraits& traits() const override { return inner_->traits(); }
  KvGiGeometry& anyGeometry() const override { return draw_.worldGeometry(); }
  bool whileDragging() const override { return draw_.recorder().dragging(); }
  double deviationFor(int32_t type, const KvGePoint3d& point) const override {
    return inner_ ? inner_->deviationFor(type, point) : 0.0;
  }
  uint32_t isolineCount() const override { return inner_ ? inner_->isolineCount() : 4; }
  KvGiContext* drawContext() const override { return inner_ ? inner_->drawContext() : nullptr; }
  const KvGiPathNode* currentPath() const override {
    return inner_ ? inner_->currentPath() : nullptr;
  }
  bool displaySilhouettes() const override { return inner_ && inner_->displaySilhouettes(); }
  KvGiWorldGeometry& worldGeometry() const override { return draw_.worldGeometry(); }

 private:
  WorldDrawBlockRef& draw_;
  KvGiWorldDraw* inner_;
};

namespace {
KvDbStub* wdbStoredId(const KvGiDrawable* drawable) {
  return drawable && drawable->isStored() ? drawable->storedId() : nullptr;
}
// The merge takes the state's lock only while other threads may merge as well.
bool wdbMergeLocked() { return kvrxActiveThreads().activeCount.load() > 1; }
}  // namespace

WorldDrawBlockRef::WorldDrawBlockRef(KvGsNodeUpdateContext& context, KvGsBlockReferenceNode& node,
                                     KvGsBaseModel& model, KvGsBlockRefRecorder& recorder)
    : context_(context),
      node_(node),
      model_(model),
      recorder_(recorder),
      geometry_(std::make_unique<Geometry>(*this)) {
  KvGsBaseVectorizer* vectorizer = context.vectorizer();
  face_ = std::make_unique<Face>(*this, vectorizer ? &vectorizer->worldDraw() : nullptr);
  if (vectorizer) viewportFace_ = std::make_unique<KvGsNestedViewportDraw>(*vectorizer, *this);
}

WorldDrawBlockRef::~WorldDrawBlockRef() {
  // Never throws out of a destructor: a list that cannot be closed keeps what it had.
  try {
    closeNodePosition();
  } catch (...) {
  }
}

KvGiWorldGeometry& WorldDrawBlockRef::worldGeometry() { return *geometry_; }

KvGiWorldDraw& WorldDrawBlockRef::worldDraw() { return *face_; }

KvGiViewportDraw& WorldDrawBlockRef::viewportDraw() {
  // The update context of a node update always has a vectorizer; the face needs its viewport.
  if (!viewportFace_) throw KvError(eNotInitializedYet);
  return *viewportFace_;
}

bool WorldDrawBlockRef::multithreaded() const {
  return context_.sharedData().mtContext() != nullptr;
}

int32_t WorldDrawBlockRef::pieceCount() const {
  if (!pieces_) return 0;
  int32_t n = 1;
  for (const auto* p = pieces_->first.next.get(); p; p = p->next.get())
    ++n;
  return n;
}

bool WorldDrawBlockRef::beginRecording() {
  if (mode_ & ~kRecording) return false;
  if (!(mode_ & kRecording)) {
    recorder_.beginPiece();
    mode_ |= kRecording;
  }
  return true;
}

void WorldDrawBlockRef::flushPiece(bool withExtents) {
  if (!(mode_ & kRecording)) return;
  KvGsNode* layer = nullptr;
  KvRxObjectPtr recorded = recorder_.endPiece(layer);
  mode_ &= ~kRecording;
  if (withExtents) {
    const KvGeExtents3d box = recorder_.accumulatedExtents();
    if (box.isValidExtents()) extents_.includeExtents(box);
    lineweight_ = std::max(lineweight_, recorder_.accumulatedLineweight());
  }
  awareness_ |= recorder_.awareness();
  if (!recorded) return;
  if (!pieces_) {
    if (const KvRxObjectPtr device = recorder_.extendedMetafileDevice()) {
      const KvSmartPtr<KvGsEntityNode::MetafileEx> extended =
          KvGsEntityNode::MetafileEx::createNew(device, recorder_.updateKey());
      intptr_t low = -1, high = -1;
      recorder_.selectionMarkerLimits(low, high);
      extended->assignSelectionMarkerLimits(low, high);
      pieces_ = extended;
    } else {
      pieces_ = KvGsEntityNode::Metafile::createNew();
    }
    pieces_->first.layer = layer;
    pieces_->first.geometry = recorded;
    lastPiece_ = &pieces_->first;
    return;
  }
  lastPiece_->next = std::make_unique<KvGsEntityNode::Metafile::Part>();
  lastPiece_ = lastPiece_->next.get();
  lastPiece_->layer = layer;
  lastPiece_->geometry = recorded;
}

void WorldDrawBlockRef::pushTransformMatrix(const KvGeMatrix3d& matrix) {
  recorder_.geometry().pushTransformMatrix(matrix);
}

void WorldDrawBlockRef::pushClipRegionEx(KvGiClipBoundary* boundary,
                                         KvGiAbstractClipBoundary* extended) {
  // A boundary closes the piece it was pushed in, so that what follows is clipped apart. Outside
  // recording the push is still forwarded: its pop always is.
  const bool recording = beginRecording();
  recorder_.geometry().pushClipRegionEx(boundary, extended);
  if (recording) flushPiece(true);
}

void WorldDrawBlockRef::pushClipRegion(KvGiClipBoundary* boundary) {
  const bool recording = beginRecording();
  recorder_.geometry().pushClipRegion(boundary);
  if (recording) flushPiece(true);
}

void WorldDrawBlockRef::popClipRegion() { recorder_.geometry().popClipRegion(); }

KvGsNode** WorldDrawBlockRef::listHead(int32_t) { return &positionHead_; }

void WorldDrawBlockRef::openNodePosition(int32_t index) {
  closeNodePosition();
  positionIndex_ = index;
  positionHead_ = node_.firstOwnNode();
  KvGsNode** head = listHead(index);
  // While several threads regenerate, the rebuild publishes the nodes for them to update; on one
  // thread it updates each node as it links it.
  if (KvGsMtContext* mt = context_.sharedData().mtContext())
    position_ = mt->createChainRebuild(context_, model_, head);
  if (!position_)
    position_ = std::make_unique<WorldDrawRegenUpdate>(context_, model_, head, nullptr);
}

void WorldDrawBlockRef::closeNodePosition() {
  if (!position_) return;
  position_->finish();
  // The old nodes the block no longer draws leave the chain; the model keeps them, since another
  // reference of the block may still draw them.
  if (KvGsEntityNode* last = dynamic_cast<KvGsEntityNode*>(position_->tail()))
    last->assignNextEntity(nullptr);
  else if (KvGsNode** head = listHead(positionIndex_))
    *head = nullptr;
  if (const auto* updating = dynamic_cast<const WorldDrawRegenUpdate*>(position_.get())) {
    awareness_ |= updating->awareness();
    lineweight_ = std::max(lineweight_, updating->lineweight());
    if (updating->extents().isValidExtents()) extents_.includeExtents(updating->extents());
    nodeCount_ += updating->count();
  }
  position_.reset();
  if (listHead(positionIndex_) == &positionHead_) node_.assignFirstOwnNode(positionHead_);
}

KvGsNode* WorldDrawBlockRef::nodeFor(const KvGiDrawable* drawable) {
  if (!position_) openNodePosition(1);
  if (!position_->draw(drawable)) return nullptr;
  return position_->tail();
}

bool WorldDrawBlockRef::drawNested(const KvGiDrawable* drawable) {
  if (!drawable) return false;
  if (mode_ & kNodeMode) return nodeFor(drawable) != nullptr;
  if (recorder_.regenFlags(drawable) & kSeparateDisplayRegen) {
    context_.assignFlags(context_.flags() | kContextSeparateDisplay);
    recorder_.setSeparateDisplay(true);
  } else {
    recorder_.setSeparateDisplay(false);
  }
  // What the drawable draws through the vectorizer lands in the open piece.
  beginRecording();
  const KvStaticRxObject<GsDrawableNested> nested(*drawable, *this, nestedIndex_);
  recorder_.drawNested(&nested);
  if (mode_ & kCompoundRecorded) {
    flushPiece(true);
    mode_ &= ~kCompoundRecorded;
    if (nestedIndex_ == 0) {
      beginRecording();
      recorder_.resetAccumulatedExtents();
      flushPiece(false);
    }
    ++nestedIndex_;
  } else if (nested.separateNode()) {
    if (!(mode_ & kNodeMode)) geometry_->markAttributesSegment();
    nodeFor(drawable);
  }
  return true;
}

void WorldDrawBlockRef::markAttributesSegment() {
  flushPiece(true);
  mode_ |= kNodeMode;
  if (!position_) openNodePosition(1);
  if (multithreaded()) {
    closeState();
    // The nested nodes get a state of their own, so that other threads can update them.
    // Made for the reference's nested nodes: the drawing mode and the shared definition of the
    // state it is made from go with it.
    KvGsUpdateState* current = context_.currentState();
    nestedState_ =
        current ? current->createForNested(&node_) : KvGsUpdateState::createNested(nullptr);
    context_.makeStateCurrent(nestedState_.get());
    recorder_.setRecording(false);
  }
}

void WorldDrawBlockRef::closeState() {
  if (!nestedState_) return;
  const KvSmartPtr<KvGsUpdateState> state = nestedState_;
  nestedState_ = KvSmartPtr<KvGsUpdateState>();
  // Making the parent current merges what the nested nodes found into their state first.
  context_.makeStateCurrent(state->parent());
  const KvGsUpdateState::Results found = state->results();
  awareness_ |= found.awareness;
  lineweight_ = std::max(lineweight_, found.lineweight);
  if (found.extents.isValidExtents()) extents_.includeExtents(found.extents);
  recorder_.setRecording(true);
}

KvSmartPtr<KvGsEntityNode::Metafile> WorldDrawBlockRef::finish() {
  awareness_ |= recorder_.awareness();
  flushPiece(true);
  if (KvGsUpdateState* state = context_.currentState())
    context_.mergeResultsInto(state, wdbMergeLocked());
  // The last nodes are published under the state they were made for.
  closeNodePosition();
  closeState();
  // A block that no longer turns into nodes leaves no chain from an earlier update.
  if (!(mode_ & kNodeMode)) node_.assignFirstOwnNode(nullptr);
  node_.assignExtents(extents_);
  node_.assignLineweightLevel(lineweight_);
  return pieces_;
}

// ---- multiple inserts

WorldDrawMInsert::WorldDrawMInsert(KvGsNodeUpdateContext& context, KvGsMInsertBlockNode& node,
                                   KvGsBaseModel& model, KvGsBlockRefRecorder& recorder)
    : WorldDrawBlockRef(context, node, model, recorder), minsert_(node) {}

void WorldDrawMInsert::pushTransformMatrix(const KvGeMatrix3d& matrix) {
  WorldDrawBlockRef::pushTransformMatrix(matrix);
  if (mode() & kNodeMode) return;
  if (instance_ < 0) {
    base_ = matrix;
    firstRow_ = true;
    instance_ = 0;
    return;
  }
  const double x = matrix.entry[0][3];
  const double y = matrix.entry[1][3];
  if (std::fabs(y) <= kGridTolerance) {
    if (firstRow_) {
      ++columns_;
      columnOffset_ = x;
    }
  } else if (std::fabs(x) <= kGridTolerance) {
    firstRow_ = false;
    rowOffset_ = y;
  }
}

void WorldDrawMInsert::storeGrid() {
  if (columns_ <= 0) return;
  // instance_ is the index of the last instance seen: the grid holds one more.
  const int32_t instances = std::max(instance_, 0) + 1;
  const int32_t rows = instances / columns_;
  KvGsMInsertBlockNode::Grid grid = minsert_.grid();
  grid.first = base_;
  grid.columns = columns_;
  grid.rows = rows;
  // One column, or one row (or none, when fewer instances came than a row holds), has no
  // spacing to divide out.
  grid.columnSpacing = columns_ > 1 ? columnOffset_ / double(columns_ - 1) : 0.0;
  grid.rowSpacing = rows > 1 ? rowOffset_ / double(rows - 1) : 0.0;
  minsert_.assignGrid(grid);
  columns_ = 0;
}

KvGsNode** WorldDrawMInsert::listHead(int32_t index) {
  if (!perInstance_) return WorldDrawBlockRef::listHead(index);
  const size_t at = size_t(std::max(index, 0));
  if (instanceLists_.size() <= at) instanceLists_.resize(at + 1, nullptr);
  return &instanceLists_[at];
}

bool WorldDrawMInsert::drawNested(const KvGiDrawable* drawable) {
  if (!drawable) return false;
  KvDbStub* id = wdbStoredId(drawable);
  if (!started_) {
    started_ = true;
    firstId_ = id;
    perInstance_ = recorder().dragging();
    columns_ = 1;
    if (instance_ < 0) instance_ = 0;
    if (multithreaded() && !perInstance_) {
      // Other threads update the nodes made under this state: the cache is finished when the
      // state's work is done everywhere.
      if (KvGsUpdateState* state = context().currentState()) {
        const KvSmartPtr<KvGsMInsertBlockNode> held(&minsert_);
        state->addCompletion([held](KvGsUpdateState&) { held->finishCache(); });
        completesWithState_ = true;
      }
    }
    return WorldDrawBlockRef::drawNested(drawable);
  }
  const bool repeats = id && id == firstId_;
  if (mode() & kInstancesRepeat) {
    if (repeats && perInstance_) ++instance_;
    return true;
  }
  if (mode() & kNodeMode) {
    if (repeats) {
      // The model keeps one node per drawable, and a node has one successor: the instances
      // after the first cannot have chains of their own made of the same nodes. Collecting ends
      // with the first instance; a dragged insert counts the others.
      if (perInstance_) ++instance_;
      setMode(kInstancesRepeat);
      return true;
    }
    return WorldDrawBlockRef::drawNested(drawable);
  }
  if (!perInstance_) {
    // The first instance is recorded; the others are the grid's to draw.
    if (repeats) {
      ++instance_;
      repeating_ = true;
    }
    if (repeating_) return true;
  }
  return WorldDrawBlockRef::drawNested(drawable);
}

void WorldDrawMInsert::markAttributesSegment() {
  storeGrid();
  instance_ = 0;
  if (perInstance_) openNodePosition(0);
  WorldDrawBlockRef::markAttributesSegment();
}

KvSmartPtr<KvGsEntityNode::Metafile> WorldDrawMInsert::finish() {
  KvSmartPtr<KvGsEntityNode::Metafile> pieces = WorldDrawBlockRef::finish();
  minsert_.assignInstanceExtents(extents());
  storeGrid();
  if (!perInstance_ && !completesWithState_) minsert_.finishCache();
  return pieces;
}

// ---- the nested drawable

uint32_t GsDrawableNested::onApplyTraits(KvGiDrawableTraits* traits) const {
  plain_ = false;
  const uint32_t flags = drawable_.applyTraits(traits);
  if (flags & kDrawsNested) {
    draw_.flushPiece(true);
    draw_.setMode(WorldDrawBlockRef::kCompoundRecorded);
  }
  return flags;
}

bool GsDrawableNested::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  if (draw_.mode() & WorldDrawBlockRef::kCompoundRecorded) {
    draw_.recorder().drawNestedOfReference(&drawable_, index_);
    return true;
  }
  plain_ = true;
  return drawable_.drawWorld(worldDraw);
}

void GsDrawableNested::onDrawViewport(KvGiViewportDraw* viewportDraw) const {
  if (draw_.mode() & WorldDrawBlockRef::kCompoundRecorded) return;
  if (draw_.recorder().needsOwnNode(&drawable_)) {
    separateNode_ = true;
    return;
  }
  drawable_.drawViewport(viewportDraw);
}

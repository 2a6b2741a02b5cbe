// The update of block-reference and multiple-insert nodes: the reference's drawable draws its
// block into the node's world draw, which records what it can into pieces and turns the rest
// into the reference's own chain of nodes.
#include <atomic>
#include <memory>
#include <unordered_set>

#include "KvGiDrawable.h"
#include "KvGsBaseModel.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsBlockNodes.h"
#include "KvGsNodeUpdateContext.h"
#include "KvGsWorldDrawBlockRef.h"

namespace {

// Draws the reference into the world draw and keeps what it recorded on the node. The world
// draw is finished even when the drawable throws, so that the context is back at the state it
// was at and the chain is closed.
void brnRecord(KvGsEntityNode& node, KvGsNodeUpdateContext& context, const KvGiDrawable& drawable,
               WorldDrawBlockRef& draw) {
  try {
    if (!drawable.drawWorld(&draw.worldDraw())) drawable.drawViewport(&draw.viewportDraw());
  } catch (...) {
    draw.finish();
    throw;
  }
  KvSmartPtr<KvGsEntityNode::Metafile> pieces = draw.finish();
  if (!pieces) pieces = KvGsEntityNode::Metafile::createNew();
  pieces->extents = draw.extents();
  node.assignMetafile(pieces);
  node.assignViewportAwareness(draw.awareness());
  // The world draw left the node's extents and lineweight (a multiple insert's over its grid).
  KvGsUpdateState::Results& found = context.accumulated();
  ++found.nodes;
  found.awareness |= draw.awareness();
  if (node.lineweightLevel() > found.lineweight) found.lineweight = node.lineweightLevel();
  if (node.extents().isValidExtents()) found.extents.includeExtents(node.extents());
}

// The vector through the transform's linear part.
KvGeVector3d brnLinear(const KvGeMatrix3d& m, const KvGeVector3d& v) {
  return KvGeVector3d(m.entry[0][0] * v.x + m.entry[0][1] * v.y + m.entry[0][2] * v.z,
                      m.entry[1][0] * v.x + m.entry[1][1] * v.y + m.entry[1][2] * v.z,
                      m.entry[2][0] * v.x + m.entry[2][1] * v.y + m.entry[2][2] * v.z);
}

}  // namespace

void KvGsBlockReferenceNode::update(KvGsNodeUpdateContext& context, KvGsContainerNode* parent,
                                    void* argument) {
  KvGsBaseVectorizer* vectorizer = context.vectorizer();
  const KvSmartPtr<KvGiDrawable> drawable = openedDrawable();
  if (!vectorizer || !drawable || !baseModel()) return;
  // A reference met again inside its own update holds itself in a damaged drawing: it is
  // recorded once. (On several threads, a node another thread updates is left to it.)
  if (updating_.exchange(true)) return;
  struct Updating {
    std::atomic<bool>& flag;
    ~Updating() { flag.store(false); }
  } updating{updating_};
  // What the update hands on may let the node go (a rebuild that drops it); it stays until the
  // update is done with it.
  const KvSmartPtr<KvGsNode> alive(this);
  const std::unique_ptr<KvGsBlockRefRecorder> recorder = vectorizer->createBlockRefRecorder();
  if (!recorder) {
    KvGsEntityNode::update(context, parent, argument);
    return;
  }
  // What the vectorizer accumulated before belongs to other nodes.
  recorder->resetAccumulatedExtents();
  recordBlock(context, *drawable, *recorder);
}

void KvGsBlockReferenceNode::recordBlock(KvGsNodeUpdateContext& context,
                                         const KvGiDrawable& drawable,
                                         KvGsBlockRefRecorder& recorder) {
  WorldDrawBlockRef draw(context, *this, *baseModel(), recorder);
  brnRecord(*this, context, drawable, draw);
}

bool KvGsBlockReferenceNode::holdsNoGeometry() const {
  return KvGsEntityNode::holdsNoGeometry() && !first_;
}

void KvGsMInsertBlockNode::recordBlock(KvGsNodeUpdateContext& context, const KvGiDrawable& drawable,
                                       KvGsBlockRefRecorder& recorder) {
  WorldDrawMInsert draw(context, *this, *baseModel(), recorder);
  brnRecord(*this, context, drawable, draw);
}

void KvGsMInsertBlockNode::finishCache() {
  KvGeExtents3d instance = instanceExtents_;
  // The chain was made by this node's rebuilds, but a restored cache may loop: each node once.
  std::unordered_set<const KvGsNode*> seen;
  for (KvGsNode* n = firstOwnNode(); n && seen.insert(n).second;) {
    KvGeExtents3d box;
    if (n->cachedExtents(box) && box.isValidExtents()) instance.includeExtents(box);
    if (n->flags() & kPerViewportNext) break;
    const auto* entity = dynamic_cast<const KvGsEntityNode*>(n);
    n = entity ? entity->nextEntity() : nullptr;
  }
  KvGeExtents3d all;
  if (instance.isValidExtents()) {
    // The instances are translations of the first along the grid's axes: the farthest ones are
    // the corner cells, so their boxes bound every other.
    const int32_t columns = grid_.columns > 1 ? grid_.columns : 1;
    const int32_t rows = grid_.rows > 1 ? grid_.rows : 1;
    const KvGeVector3d across =
        brnLinear(grid_.first, KvGeVector3d(grid_.columnSpacing * (columns - 1), 0.0, 0.0));
    const KvGeVector3d up =
        brnLinear(grid_.first, KvGeVector3d(0.0, grid_.rowSpacing * (rows - 1), 0.0));
    const KvGeVector3d corners[4] = {KvGeVector3d(), across, up, across + up};
    for (const KvGeVector3d& shift : corners) {
      all.include(instance.minPoint + shift);
      all.include(instance.maxPoint + shift);
    }
  }
  assignExtents(all);
  finished_.fetch_add(1);
}

// The bitmap view's drawing through its models' node caches: a root that draws nested drawables
// has a container node whose entity nodes each keep a recording of what their drawable draws;
// a display rebuilds the container's list, regenerates every node (several threads share the
// nodes when the device regenerates on several), then plays the recordings in list order into
// the view's conveyor, so that the picture is the one drawing the root straight would give.
#include <algorithm>
#include <mutex>

#include "KvGeExtents3d.h"
#include "KvGiDrawable.h"
#include "KvGiGeometryMetafile.h"
#include "KvGsBaseModel.h"
#include "KvGsBitmapVectorizeView.h"
#include "KvGsEntityChain.h"
#include "KvGsNode.h"
#include "KvGsNodeUpdateContext.h"

namespace {

// The root's container node in the model: the one the root names, else the one the model keeps
// for the drawable, else a new one.
KvGsContainerNode* containerNodeOf(KvGsBaseModel& model, const KvGiDrawable& drawable,
                                   KvGsViewImpl::RootEntry& root) {
  if (auto* named = dynamic_cast<KvGsContainerNode*>(root.rootNode);
      named && named->baseModel() == &model)
    return named;
  auto* target = const_cast<KvGiDrawable*>(&drawable);
  auto* node = dynamic_cast<KvGsContainerNode*>(model.nodeOfDrawable(target));
  if (!node) {
    const KvSmartPtr<KvGsNode> made =
        model.createNodeOfKind(KvGsBaseModel::kContainerNode, target, drawable.isStored());
    model.addNode(made);
    model.storeNodeInDrawable(target, made.get());
    node = static_cast<KvGsContainerNode*>(made.get());
  }
  root.rootNode = node;
  return node;
}

}  // namespace

KvGsBaseVectorizer* KvGsBitmapVectorizeView::acquireVectorizer() const {
  auto* self = const_cast<KvGsBitmapVectorizeView*>(this);
  const std::lock_guard<std::mutex> hold(vectorizersLock_);
  if (!selfHandedOut_) {
    selfHandedOut_ = true;
    return self;
  }
  size_t free = 0;
  while (free < helpers_.size() && helpersHandedOut_[free])
    ++free;
  if (free == helpers_.size()) {
    helpers_.push_back(std::make_unique<KvGsBitmapRegenVectorizer>());
    helpersHandedOut_.push_back(false);
  }
  helpersHandedOut_[free] = true;
  // Taken while the view's own drawing is set up: a regeneration thread draws as it would.
  helpers_[free]->takeDrawingSetup(*self, drawingDeviations_);
  return helpers_[free].get();
}

void KvGsBitmapVectorizeView::releaseVectorizer(KvGsBaseVectorizer* vectorizer) const {
  const std::lock_guard<std::mutex> hold(vectorizersLock_);
  if (vectorizer == static_cast<const KvGsBaseVectorizer*>(this)) {
    selfHandedOut_ = false;
    return;
  }
  for (size_t i = 0; i < helpers_.size(); ++i)
    if (helpers_[i].get() == vectorizer) helpersHandedOut_[i] = false;
}

std::vector<int64_t> KvGsBitmapVectorizeView::regeneratedPerVectorizer() const {
  const std::lock_guard<std::mutex> hold(vectorizersLock_);
  std::vector<int64_t> counts{regenerated_};
  for (const auto& helper : helpers_)
    counts.push_back(helper->regeneratedCount());
  return counts;
}

KvRxObjectPtr KvGsBitmapVectorizeView::regenerateDrawable(const KvGiDrawable* drawable,
                                                          KvGeExtents3d& extents) {
  extents = KvGeExtents3d();
  KvSmartPtr<KvGiGeometryMetafile> metafile = recorder_.record(*this, drawable, drawingDeviations_);
  ++regenerated_;
  return KvRxObjectPtr(metafile.get());
}

bool KvGsBitmapVectorizeView::saveMetafile(const KvRxObject* geometry, KvGsFiler*) {
  return dynamic_cast<const KvGiGeometryMetafile*>(geometry) != nullptr;
}

KvRxObjectPtr KvGsBitmapVectorizeView::loadMetafile(KvGsFiler*) {
  return KvRxObjectPtr(KvGiGeometryMetafile::createInstance().get());
}

void KvGsBitmapVectorizeView::drawThroughCache(KvGsBaseModel& model, const KvGiDrawable& drawable,
                                               RootEntry& root) {
  KvGsContainerNode* container = containerNodeOf(model, drawable, root);
  const uint32_t viewport = model.viewLocalIdOf(this);
  {
    // The model does not follow the drawing's changes: the list is taken afresh at every display,
    // so that what was added or erased since shows as it is.
    const std::lock_guard<std::mutex> hold(container->lock());
    container->viewportDataFor(viewport).flags &= ~KvGsContainerNode::kEntityListValid;
  }
  {
    KvGsUpdateSharedData shared(container, this);
    KvGsNodeUpdateContext context(this, shared);
    container->update(context, nullptr, nullptr);
  }
  const KvGsContainerNode::VpData& data = container->viewportDataFor(viewport);
  // The count bounds the walk: a list read from a cache file may loop.
  KvGsNode* node = data.firstEntity;
  for (int32_t i = 0; i < data.entityCount && node; ++i) {
    if (regenAborted()) break;
    // One cast a node: this walk is the serial part of a display whose regeneration ran on
    // several threads.
    const auto* entity = dynamic_cast<const KvGsEntityNode*>(node);
    KvGsNode* next = kvgsNextAfterEntityNode(entity, viewport);
    if (entity) {
      if (const KvGsEntityNode::Metafile* metafile = entity->metafile().get()) {
        for (const auto* part = &metafile->first; part; part = part->next.get())
          if (const auto* recorded =
                  dynamic_cast<const KvGiGeometryMetafile*>(part->geometry.get()))
            kvgsPlayRecordedGeometry(*this, *recorded);
      }
    }
    node = next;
  }
}

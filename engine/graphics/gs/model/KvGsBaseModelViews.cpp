// The views a model is drawn by, the context a restored model opens its drawables through, and
// the checkpoint that lets a failed restore put a model back.
#include <algorithm>

#include "KvGiContext.h"
#include "KvGiDrawable.h"
#include "KvGsBaseModel.h"
#include "KvGsNodeRecordFormat.h"
#include "KvGsViewImpl.h"

using namespace kvgsnoderecord;

void KvGsBaseModel::assignDrawableContext(KvGiContext* context) {
  drawableContext_ = KvRxObjectPtr(context);
}

KvGiContext* KvGsBaseModel::drawableContext() const {
  return static_cast<KvGiContext*>(drawableContext_.get());
}

void KvGsBaseModel::attachView(KvGsViewImpl* view) {
  if (!view || std::find(views_.begin(), views_.end(), view) != views_.end()) return;
  views_.push_back(view);
  updateViewProps(view);
}

void KvGsBaseModel::detachView(KvGsViewImpl* view) {
  views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
}

KvGsBaseModel::LoadCheckpoint KvGsBaseModel::loadCheckpoint() const {
  LoadCheckpoint c;
  std::copy(std::begin(heads_), std::end(heads_), c.heads);
  c.materialCacheCount = materialCacheCount_;
  c.materialCacheHead = materialCacheHead_;
  c.modelFlags = modelFlags_;
  c.firstCounter = firstCounter_.load();
  c.secondCounter = secondCounter_.load();
  c.valueA = valueA_;
  c.valueB = valueB_;
  c.renderType = renderType_;
  c.transform = transform_;
  c.firstId = firstId_;
  c.secondId = secondId_;
  c.section = section_;
  c.nodeCount = nodes_.size();
  return c;
}

void KvGsBaseModel::rollBackLoad(const LoadCheckpoint& c) {
  std::copy(std::begin(c.heads), std::end(c.heads), heads_);
  materialCacheCount_ = c.materialCacheCount;
  materialCacheHead_ = c.materialCacheHead;
  modelFlags_ = c.modelFlags;
  firstCounter_.store(c.firstCounter);
  secondCounter_.store(c.secondCounter);
  valueA_ = c.valueA;
  valueB_ = c.valueB;
  renderType_ = c.renderType;
  transform_ = c.transform;
  firstId_ = c.firstId;
  secondId_ = c.secondId;
  section_ = c.section;
  if (c.nodeCount >= nodes_.size()) return;
  // A restored node that linked back told its drawable it is the drawable's node; the drawable
  // must not keep a node that is about to go.
  for (size_t i = c.nodeCount; i < nodes_.size(); ++i) {
    KvGsNode* node = nodes_[i].get();
    if (!node->drawableId() || !(node->flags() & KvGsNode::kDrawableLinksBack)) continue;
    const KvSmartPtr<KvGiDrawable> drawable = openDrawable(node->drawableId());
    if (drawable && nodeOfDrawable(drawable.get()) == node)
      storeNodeInDrawable(drawable.get(), nullptr);
  }
  nodes_.resize(c.nodeCount);
}

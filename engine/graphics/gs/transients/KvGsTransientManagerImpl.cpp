#include "KvGsTransientManagerImpl.h"

#include <algorithm>
#include <limits>
#include <set>

#include "KvGsBaseVectorizeDevice.h"
#include "KvGsNode.h"
#include "KvRxClass.h"

namespace {
constexpr uint32_t kNoViewport = 0xFFFFFFFFu;

bool modeInRange(int32_t mode) { return mode >= 0 && mode < KvGsTransientManagerImpl::kModeCount; }

bool listed(const std::vector<uint32_t>& ids, uint32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}
}  // namespace

KvSmartPtr<KvGiTransientManager> KvGsTransientManagerImpl::createFor(
    KvGsBaseVectorizeDevice* device) {
  return KvSmartPtr<KvGiTransientManager>(
      KvRxObjectImpl<KvGsTransientManagerImpl>::createObject(device));
}

int32_t KvGsTransientManagerImpl::renderTypeOfMode(int32_t mode) {
  return mode >= 4 ? mode + 1 : mode;
}

// Containers left in the views would keep drawing transients nobody can remove any more.
KvGsTransientManagerImpl::~KvGsTransientManagerImpl() { detachFromDevice(device_); }

void KvGsTransientManagerImpl::detachFromDevice(KvRxObject* device) {
  if (!device_ || device != static_cast<KvRxObject*>(device_)) return;
  for (const ModeRecord& mode : modes_)
    for (const auto& [id, record] : mode.viewports)
      takeOutOfView(record);
  device_ = nullptr;
  for (ModeRecord& mode : modes_) {
    mode.viewports.clear();
    mode.model = nullptr;
  }
  transients_.clear();
}

KvGsModel* KvGsTransientManagerImpl::modelOfMode(int32_t mode) const {
  return modeInRange(mode) ? modes_[mode].model.get() : nullptr;
}

KvGiTransientDrawableContainer* KvGsTransientManagerImpl::containerOf(int32_t mode,
                                                                      uint32_t viewportId) const {
  if (!modeInRange(mode)) return nullptr;
  auto found = modes_[mode].viewports.find(viewportId);
  return found == modes_[mode].viewports.end() ? nullptr : found->second.container.get();
}

std::vector<uint32_t> KvGsTransientManagerImpl::resolveIds(const KvArray<uint32_t>& ids) const {
  if (!ids.isEmpty()) return std::vector<uint32_t>(ids.begin(), ids.end());
  std::vector<uint32_t> every;
  if (!device_) return every;
  const int32_t count = device_->viewCount();
  for (int32_t i = 0; i < count; ++i) {
    KvGsView* view = device_->viewByIndex(i);
    if (!view) continue;
    const auto id = static_cast<uint32_t>(view->clientViewInfo().viewportId);
    if (id != kNoViewport && !listed(every, id)) every.push_back(id);
  }
  return every;
}

KvGsView* KvGsTransientManagerImpl::viewOf(uint32_t viewportId) const {
  if (!device_) return nullptr;
  for (int32_t i = device_->viewCount() - 1; i >= 0; --i) {
    KvGsView* view = device_->viewByIndex(i);
    if (view && static_cast<uint32_t>(view->clientViewInfo().viewportId) == viewportId) return view;
  }
  return nullptr;
}

void KvGsTransientManagerImpl::takeOutOfView(const ViewportRecord& record) const {
  KvGiTransientDrawableContainer* container = record.container.get();
  if (!container) return;
  if (KvGsView* view = viewOf(record.viewportId)) view->eraseDrawable(container, nullptr);
  if (auto* node = dynamic_cast<KvGsNode*>(container->attachedGsNode()))
    if (KvGsModel* model = node->owningModel()) model->notifyErased(container, nullptr);
}

void KvGsTransientManagerImpl::releaseModelWhenUnused(int32_t mode) {
  if (modes_[mode].viewports.empty()) modes_[mode].model = nullptr;
}

bool KvGsTransientManagerImpl::placeTransient(KvGiDrawable* drawable, int32_t mode, int32_t order,
                                              const KvArray<uint32_t>& viewportIds) {
  if (!drawable || !modeInRange(mode)) return false;
  const std::vector<uint32_t> ids = resolveIds(viewportIds);
  TransientRecord& record = transients_[drawable];
  if (!record.drawable) record.drawable = KvSmartPtr<KvGiDrawable>(drawable);
  ModeRecord& modeRecord = modes_[mode];
  for (const uint32_t id : ids) {
    const Placement placement{id, mode, order};
    if (std::find(record.placements.begin(), record.placements.end(), placement) !=
        record.placements.end())
      continue;
    KvGsView* view = viewOf(id);
    if (!view) continue;
    if (!modeRecord.model) {
      modeRecord.model = device_->makeModel();
      if (modeRecord.model) modeRecord.model->assignRenderType(renderTypeOfMode(mode));
    }
    auto viewport = modeRecord.viewports.find(id);
    if (viewport == modeRecord.viewports.end()) {
      ViewportRecord fresh;
      fresh.viewportId = id;
      fresh.container = KvGiTransientDrawableContainer::createNew();
      view->addDrawable(fresh.container.get(), modeRecord.model.get());
      viewport = modeRecord.viewports.emplace(id, std::move(fresh)).first;
    }
    OrderGroup& group = viewport->second.groups[order];
    group.order = order;
    group.entries.push_back(&record);
    record.placements.push_back(placement);
    viewport->second.container->addDrawable(order, drawable);
  }
  return true;
}

void KvGsTransientManagerImpl::detach(TransientRecord& record, const Placement& placement) {
  ModeRecord& modeRecord = modes_[placement.mode];
  auto viewport = modeRecord.viewports.find(placement.viewportId);
  if (viewport != modeRecord.viewports.end()) {
    ViewportRecord& vr = viewport->second;
    auto group = vr.groups.find(placement.order);
    if (group != vr.groups.end()) {
      auto& entries = group->second.entries;
      auto entry = std::find(entries.begin(), entries.end(), &record);
      if (entry != entries.end()) {
        entries.erase(entry);
        vr.container->removeDrawable(placement.order, record.drawable.get());
      }
      if (entries.empty()) vr.groups.erase(group);
    }
    if (vr.groups.empty()) {
      takeOutOfView(vr);
      modeRecord.viewports.erase(viewport);
    }
  }
  releaseModelWhenUnused(placement.mode);
}

bool KvGsTransientManagerImpl::removeTransient(KvGiDrawable* drawable,
                                               const KvArray<uint32_t>& viewportIds) {
  if (!drawable) return false;
  const std::vector<uint32_t> ids = resolveIds(viewportIds);
  auto found = transients_.find(drawable);
  if (found == transients_.end()) return true;
  TransientRecord& record = found->second;
  for (size_t i = record.placements.size(); i-- > 0;) {
    if (!listed(ids, record.placements[i].viewportId)) continue;
    const Placement placement = record.placements[i];
    detach(record, placement);
    record.placements.erase(record.placements.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (record.placements.empty()) transients_.erase(found);
  return true;
}

bool KvGsTransientManagerImpl::removeTransientGroup(int32_t mode, int32_t order,
                                                    const KvArray<uint32_t>& viewportIds) {
  if (!modeInRange(mode)) return false;
  const std::vector<uint32_t> ids = resolveIds(viewportIds);
  ModeRecord& modeRecord = modes_[mode];
  for (const uint32_t id : ids) {
    auto viewport = modeRecord.viewports.find(id);
    if (viewport == modeRecord.viewports.end()) continue;
    ViewportRecord& vr = viewport->second;
    auto group = vr.groups.find(order);
    if (group != vr.groups.end()) {
      const Placement placement{id, mode, order};
      for (TransientRecord* entry : group->second.entries) {
        auto& placements = entry->placements;
        placements.erase(std::remove(placements.begin(), placements.end(), placement),
                         placements.end());
        if (placements.empty()) transients_.erase(entry->drawable.get());
      }
      vr.groups.erase(group);
      vr.container->clearGroup(order);
    }
    if (vr.groups.empty()) {
      takeOutOfView(vr);
      modeRecord.viewports.erase(viewport);
    }
  }
  releaseModelWhenUnused(mode);
  return true;
}

void KvGsTransientManagerImpl::refreshTransient(KvGiDrawable* drawable,
                                                const KvArray<uint32_t>& viewportIds) {
  if (!drawable) return;
  auto found = transients_.find(drawable);
  if (found == transients_.end()) return;
  const std::vector<uint32_t> ids = resolveIds(viewportIds);
  std::set<uint32_t> toInvalidate;
  for (const Placement& placement : found->second.placements) {
    if (!listed(ids, placement.viewportId)) continue;
    const ModeRecord& modeRecord = modes_[placement.mode];
    if (!modeRecord.model) {
      toInvalidate.insert(placement.viewportId);
      continue;
    }
    auto viewport = modeRecord.viewports.find(placement.viewportId);
    if (viewport == modeRecord.viewports.end()) continue;
    KvGiTransientDrawableContainer* container = viewport->second.container.get();
    if (auto* node = dynamic_cast<KvGsContainerNode*>(container->attachedGsNode()))
      if (KvGsModel* model = node->owningModel()) model->notifyModified(drawable, container);
  }
  for (const uint32_t id : toInvalidate)
    if (KvGsView* view = viewOf(id)) view->invalidateAll();
}

bool KvGsTransientManagerImpl::placeChildTransient(KvGiDrawable* child, KvGiDrawable* parent) {
  refreshChildTransient(child, parent);
  return true;
}

bool KvGsTransientManagerImpl::removeChildTransient(KvGiDrawable* child, KvGiDrawable* parent) {
  refreshChildTransient(child, parent);
  return true;
}

// A child is drawn through its parent, so refreshing the parent everywhere covers it.
void KvGsTransientManagerImpl::refreshChildTransient(KvGiDrawable*, KvGiDrawable* parent) {
  refreshTransient(parent, KvArray<uint32_t>());
}

// The smallest order that no listed viewport of the mode uses is the smallest non-negative
// number missing from the union of their group keys, so one ordered walk over that union finds
// it without retrying view after view.
int32_t KvGsTransientManagerImpl::findFreeOrder(int32_t mode, int32_t& order,
                                                const KvArray<uint32_t>& viewportIds) {
  if (!modeInRange(mode)) return 0;
  const std::vector<uint32_t> ids = resolveIds(viewportIds);
  const ModeRecord& modeRecord = modes_[mode];
  std::set<int32_t> used;
  bool taken = false;
  for (const uint32_t id : ids) {
    auto viewport = modeRecord.viewports.find(id);
    if (viewport == modeRecord.viewports.end()) continue;
    for (const auto& [key, group] : viewport->second.groups) {
      if (key == order) taken = true;
      if (key >= 0) used.insert(key);
    }
  }
  if (!taken) return 1;
  int64_t candidate = 0;
  for (const int32_t key : used) {
    if (key != candidate) break;
    ++candidate;
  }
  if (candidate > std::numeric_limits<int32_t>::max()) return 0;
  order = static_cast<int32_t>(candidate);
  return 2;
}

KvGsTransientManagerPEImpl& KvGsTransientManagerPEImpl::instance() {
  static KvStaticRxObject<KvGsTransientManagerPEImpl> extension;
  return extension;
}

namespace {
KvGsBaseVectorizeDevice* vectorizeDeviceOf(KvRxObject* object) {
  // The language's own class query: it answers also while the runtime classes are unregistered.
  return dynamic_cast<KvGsBaseVectorizeDevice*>(object);
}
}  // namespace

KvGiTransientManager* KvGsTransientManagerPEImpl::transientManagerOf(KvRxObject* object) const {
  KvGsBaseVectorizeDevice* device = vectorizeDeviceOf(object);
  return device ? device->transientManager() : nullptr;
}

void KvGsTransientManagerPEImpl::assignTransientManager(KvRxObject* object,
                                                        KvGiTransientManager* manager) const {
  if (KvGsBaseVectorizeDevice* device = vectorizeDeviceOf(object))
    device->assignTransientManager(manager);
}

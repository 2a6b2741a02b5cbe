#include "KvGsModelCache.h"

#include "KvRaise.h"

template <class F>
void KvGsModelRedirectionWrapper::forAll(F f) const {
  for (const KvGsLayoutHelperIntCache::Entry& entry : cache_.entries())
    if (entry.model) f(*entry.model);
}

const KvGsModel& KvGsModelRedirectionWrapper::first() const {
  if (cache_.entries().empty() || !cache_.entries().front().model) kvThrowError(eInvalidIndex);
  return *cache_.entries().front().model;
}

void KvGsModelRedirectionWrapper::bindOpenDrawableFn(OpenDrawableFn open) {
  forAll([&](KvGsModel& m) { m.bindOpenDrawableFn(open); });
}
void KvGsModelRedirectionWrapper::onAdded(KvGiDrawable* added, KvGiObjectId parentId) {
  forAll([&](KvGsModel& m) { m.onAdded(added, parentId); });
}
void KvGsModelRedirectionWrapper::onModified(KvGiDrawable* modified, KvGiObjectId parentId) {
  forAll([&](KvGsModel& m) { m.onModified(modified, parentId); });
}
void KvGsModelRedirectionWrapper::onErased(KvGiDrawable* erased, KvGiObjectId parentId) {
  forAll([&](KvGsModel& m) { m.onErased(erased, parentId); });
}
void KvGsModelRedirectionWrapper::onUnerased(KvGiDrawable* unerased, KvGiObjectId parentId) {
  forAll([&](KvGsModel& m) { m.onUnerased(unerased, parentId); });
}
// Each model hears these as they came: a model may take a parent drawable in its own way.
void KvGsModelRedirectionWrapper::notifyModified(KvGiDrawable* modified, KvGiDrawable* parent) {
  forAll([&](KvGsModel& m) { m.notifyModified(modified, parent); });
}
void KvGsModelRedirectionWrapper::notifyErased(KvGiDrawable* erased, KvGiDrawable* parent) {
  forAll([&](KvGsModel& m) { m.notifyErased(erased, parent); });
}
void KvGsModelRedirectionWrapper::invalidateHint(int32_t hint) {
  forAll([&](KvGsModel& m) { m.invalidateHint(hint); });
}
void KvGsModelRedirectionWrapper::assignRenderType(int32_t type) {
  forAll([&](KvGsModel& m) { m.assignRenderType(type); });
}
int32_t KvGsModelRedirectionWrapper::renderType() const { return first().renderType(); }
void KvGsModelRedirectionWrapper::enableLightsInBlocks(bool on) {
  forAll([&](KvGsModel& m) { m.enableLightsInBlocks(on); });
}
bool KvGsModelRedirectionWrapper::lightsInBlocksEnabled() const {
  bool any = false;
  forAll([&](KvGsModel& m) { any = m.lightsInBlocksEnabled() || any; });
  return any;
}

KvGsLayoutHelperIntCache* KvGsLayoutHelperIntCache::of(const KvGiDrawable* database) {
  return database ? dynamic_cast<KvGsLayoutHelperIntCache*>(database->attachedGsNode()) : nullptr;
}

KvSmartPtr<KvGsModel> KvGsLayoutHelperIntCache::acquireModel(
    KvGiDrawable* database, KvGsDevice* device, bool plotGeneration,
    KvGsModel::OpenDrawableFn open) {
  if (!database || !device) kvThrowError(eNullPtr);
  KvGsLayoutHelperIntCache* cache = of(database);
  if (!cache) {
    // The graphics node holds the one reference of the cache.
    cache = new KvRxObjectImpl<KvGsLayoutHelperIntCache>();
    database->attachGsNode(cache);
  }
  const std::thread::id thread = std::this_thread::get_id();
  for (Entry& entry : cache->entries_)
    if (device->acceptsModel(entry.model.get()) && entry.plotGeneration == plotGeneration &&
        entry.threadId == thread) {
      entry.useCount->fetch_add(1);
      return entry.model;
    }
  KvSmartPtr<KvGsModel> model = device->makeModel();
  if (model) {
    model->bindOpenDrawableFn(open);
    Entry entry;
    entry.model = model;
    entry.plotGeneration = plotGeneration;
    entry.threadId = thread;
    entry.useCount = std::make_unique<std::atomic<int32_t>>(1);
    cache->entries_.push_back(std::move(entry));
    return model;
  }
  if (cache->entries_.empty()) {
    database->attachGsNode(nullptr);
    cache->release();
  }
  return KvSmartPtr<KvGsModel>();
}

void KvGsLayoutHelperIntCache::releaseModel(KvGiDrawable* database, const KvGsModel* model) {
  KvGsLayoutHelperIntCache* cache = of(database);
  if (!cache) kvThrowError(eNullPtr);
  for (auto it = cache->entries_.begin(); it != cache->entries_.end(); ++it) {
    if (it->model.get() != model) continue;
    if (it->useCount->fetch_sub(1) == 1) cache->entries_.erase(it);
    break;
  }
  if (cache->entries_.empty()) {
    database->attachGsNode(nullptr);
    cache->release();
  }
}

KvGsModel* KvGsLayoutHelperIntCache::model() {
  if (entries_.size() == 1) return entries_.front().model.get();
  return &wrapper_;
}

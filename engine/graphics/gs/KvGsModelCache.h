// The graphics-cache models that the layout helpers of one database share: one cache hangs on
// the database as its graphics node and hands out a model per device kind, plot-generation
// setting and thread, counting its users. The database's change notifications reach every
// cached model through the cache's notification model.
#ifndef KV_GS_MODEL_CACHE_H
#define KV_GS_MODEL_CACHE_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "KvGiDrawable.h"
#include "KvGsInterfaces.h"
#include "KvRuntimeInterfaces.h"

class KvGsLayoutHelperIntCache;

// Forwards each model operation to the cached models in order: setters and notifications to
// all, getters of values to the first (eInvalidIndex without one), getters of switches true
// when any model answers true. Lives inside its cache; references change nothing. The model
// interface here holds only the operations below, so only they have a rule.
class KvGsModelRedirectionWrapper : public KvStaticRxObject<KvGsModel> {
 public:
  explicit KvGsModelRedirectionWrapper(const KvGsLayoutHelperIntCache& cache) : cache_(cache) {}

  void bindOpenDrawableFn(OpenDrawableFn open) override;
  void onAdded(KvGiDrawable* added, KvGiObjectId parentId) override;
  void onModified(KvGiDrawable* modified, KvGiObjectId parentId) override;
  void onErased(KvGiDrawable* erased, KvGiObjectId parentId) override;
  void onUnerased(KvGiDrawable* unerased, KvGiObjectId parentId) override;
  void notifyModified(KvGiDrawable* modified, KvGiDrawable* parent) override;
  void notifyErased(KvGiDrawable* erased, KvGiDrawable* parent) override;
  void invalidateHint(int32_t hint) override;
  void assignRenderType(int32_t type) override;
  int32_t renderType() const override;
  void enableLightsInBlocks(bool on) override;
  bool lightsInBlocksEnabled() const override;

 private:
  template <class F>
  void forAll(F f) const;
  const KvGsModel& first() const;

  const KvGsLayoutHelperIntCache& cache_;
};

class KvGsLayoutHelperIntCache : public KvGsCache {
 public:
  struct Entry {
    KvSmartPtr<KvGsModel> model;
    bool plotGeneration = false;
    std::thread::id threadId;
    std::unique_ptr<std::atomic<int32_t>> useCount;
  };

  KvGsLayoutHelperIntCache() : wrapper_(*this) {}

  // The model a helper with this device, plot-generation flag and thread shares, its use count
  // raised; a new model from the device, bound to open, when none suits. The cache is made
  // and hung on the database when missing, and taken off again when it stays empty because the
  // device makes no model (then null).
  static KvSmartPtr<KvGsModel> acquireModel(KvGiDrawable* database, KvGsDevice* device,
                                            bool plotGeneration,
                                            KvGsModel::OpenDrawableFn open);
  // Lowers the model's use count; the last user removes its entry, and the last entry takes
  // the cache off the database. eNullPtr when the database has no cache.
  static void releaseModel(KvGiDrawable* database, const KvGsModel* model);
  // The database's cache, or null.
  static KvGsLayoutHelperIntCache* of(const KvGiDrawable* database);

  // The model that hears the database's changes: the one cached model, or the wrapper that
  // forwards to all of them (also when there is none).
  KvGsModel* model();
  // A cache node of a database draws nothing itself.
  void dropDrawable() {}
  bool fetchExtents(double*) const { return false; }

  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
  KvGsModelRedirectionWrapper wrapper_;
};

#endif  // KV_GS_MODEL_CACHE_H

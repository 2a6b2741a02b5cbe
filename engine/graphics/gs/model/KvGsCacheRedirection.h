// Cache redirection: a drawable keeps one graphics-cache pointer, yet several models may cache
// it at once. While only one model does, the drawable holds that model's node itself; while k >= 2
// do, it holds a redirection node listing one cache per model, whose model is the group of those
// k models, a model that forwards every model operation to them. One manager per process builds,
// shares and dismantles these objects; the graphics-system module creates it on its first load
// and drops it with its last unload.
#ifndef KV_GS_CACHE_REDIRECTION_H
#define KV_GS_CACHE_REDIRECTION_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

#include "KvGeExtents3d.h"
#include "KvGsInterfaces.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxClass.h"

class KvGiDrawable;
class KvGsCacheRedirectionManager;

// A model standing for a group of models that cache the same drawables; the group holds no
// reference to its models. Operations go to every model in ascending address order, except
// getters of values (the lowest-addressed model answers) and of switches (true when any model
// answers true).
class KvGsModelRedirectionHandler : public KvGsModel {
  KV_RX_DECLARE_MEMBERS(KvGsModelRedirectionHandler)

 public:
  // A group with room for n models, all null, with no manager.
  static KvSmartPtr<KvGsModelRedirectionHandler> create(int32_t n);
  // The models must be in ascending address order.
  static KvSmartPtr<KvGsModelRedirectionHandler> createForModels(
      int32_t n, KvGsModel* const* models, KvGsCacheRedirectionManager* manager);

  int32_t modelCount() const { return int32_t(models_.size()); }
  KvGsModel* modelAt(int32_t i) const { return models_[size_t(i)]; }
  // Null once the group has left its manager.
  KvGsCacheRedirectionManager* manager() const { return manager_; }
  // Redirection nodes built on this group.
  int32_t useCount() const { return uses_.load(); }

  void bindOpenDrawableFn(OpenDrawableFn open) override;
  void onAdded(KvGiDrawable* added, KvDbStub* parentId) override;
  void onModified(KvGiDrawable* modified, KvDbStub* parentId) override;
  void onErased(KvGiDrawable* erased, KvDbStub* parentId) override;
  void onUnerased(KvGiDrawable* unerased, KvDbStub* parentId) override;
  // Each model gets the parent drawable; the default would drop it on the way to the by-id form.
  void notifyModified(KvGiDrawable* modified, KvGiDrawable* parent) override;
  void notifyErased(KvGiDrawable* erased, KvGiDrawable* parent) override;
  void invalidateHint(int32_t hint) override;
  void assignRenderType(int32_t type) override;
  int32_t renderType() const override;
  void enableLightsInBlocks(bool on) override;
  bool lightsInBlocksEnabled() const override;

 protected:
  KvGsModelRedirectionHandler() = default;
  template <class T>
  friend class KvRxObjectImpl;

 private:
  friend class KvGsCacheRedirectionManager;
  friend struct KvGsModelGroupLess;
  template <class F>
  void forEachModel(F f) const;

  std::vector<KvGsModel*> models_;
  std::atomic<int32_t> uses_{0};
  KvGsCacheRedirectionManager* manager_ = nullptr;
};

// Orders groups by model count, then by the first model address that differs; equal model
// lists are one group.
struct KvGsModelGroupLess {
  bool operator()(const KvGsModelRedirectionHandler* a, const KvGsModelRedirectionHandler* b) const;
};

// The cache of a drawable cached by several models: one cache per model of its group, in the
// order they were attached (the i-th cache need not be the i-th model's).
class KvGsCacheRedirectionNode : public KvGsCache {
  KV_RX_DECLARE_MEMBERS(KvGsCacheRedirectionNode)

 public:
  // Takes as many caches as the group has models.
  static KvSmartPtr<KvGsCacheRedirectionNode> create(KvGsModelRedirectionHandler* group,
                                                     KvGsCache* const* caches);

  ~KvGsCacheRedirectionNode() override;

  // The group, so whoever asks the drawable's cache for its model reaches every model.
  KvGsModelRedirectionHandler* owningModel() const { return group_; }
  int32_t cacheCount() const { return int32_t(caches_.size()); }
  KvGsCache* cacheAt(int32_t i) const { return caches_[size_t(i)]; }
  // The drawable holding the node is being destroyed; the node is released.
  void onDrawableGone();
  // The union of the caches' well-formed extents; false, with out unchanged, when none has any.
  bool cachedExtents(KvGeExtents3d& out) const;

 protected:
  KvGsCacheRedirectionNode() = default;
  template <class T>
  friend class KvRxObjectImpl;

 private:
  friend class KvGsCacheRedirectionManager;
  // Counted: a node left in a drawable keeps its group readable after the manager is gone.
  KvGsModelRedirectionHandler* group_ = nullptr;
  std::vector<KvGsCache*> caches_;
};

class KvGsCacheRedirectionManager : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGsCacheRedirectionManager)

 public:
  static KvRxObjectPtr pseudoConstructor();
  // A manager of its own, apart from the process's instance.
  static KvSmartPtr<KvGsCacheRedirectionManager> createNew();
  ~KvGsCacheRedirectionManager() override;

  // Makes cache the drawable's cache for the cache's model, keeping those of other models.
  void attachCache(KvGiDrawable* drawable, KvGsCache* cache);
  // Removes the drawable's cache for the model, keeping the others.
  void detachModelCache(KvGiDrawable* drawable, const KvGsModel* model);
  // The drawable's cache for the model, or null; no reference is added.
  KvGsCache* cacheForModel(const KvGiDrawable* drawable, const KvGsModel* model);
  void onRedirectionNodeDrawableGone(KvGsCacheRedirectionNode* node);

  // Module loads that use the instance; separate from its reference count.
  int32_t userCount() const { return users_.load(); }
  // The groups in use, in their order.
  int32_t groupCount() const;
  const KvGsModelRedirectionHandler* groupAt(int32_t index) const;

 protected:
  KvGsCacheRedirectionManager();
  template <class T>
  friend class KvRxObjectImpl;

 private:
  friend KvGsCacheRedirectionManager* acquireRedirectionManager();
  friend void releaseRedirectionManager();

  void reserveScratch(size_t n);
  KvGsModelRedirectionHandler* findOrCreateScratchGroup();
  void loseUse(KvGsModelRedirectionHandler* group);
  void replaceNode(KvGiDrawable* drawable, KvGsCacheRedirectionNode* old,
                   KvGsModelRedirectionHandler* group);

  // Taken on every call, not only while several threads are registered: an uncontended lock
  // costs little and no thread can slip in between the count check and the access.
  std::recursive_mutex lock_;
  std::set<KvGsModelRedirectionHandler*, KvGsModelGroupLess> groups_;
  std::atomic<int32_t> users_{0};
  KvSmartPtr<KvGsModelRedirectionHandler> scratchGroup_;
  std::vector<KvGsCache*> scratchCaches_;
};

// The model a cache belongs to: a node's model, a redirection node's group; null for caches of
// other kinds.
KvGsModel* kvgsCacheOwningModel(const KvGsCache* cache);
// A cache's extents, for the caches that keep extents.
bool kvgsCacheExtents(const KvGsCache* cache, KvGeExtents3d& out);
// Tells a cache that its drawable is being destroyed.
void kvgsCacheDrawableGone(KvGsCache* cache);

// Creates the instance through its class when there is none (eNotInitializedYet while the class
// is not registered, NotThatKindOfClass when the class makes something else), then counts one
// more user.
KvGsCacheRedirectionManager* acquireRedirectionManager();
// One user less; the last one releases the instance. Nothing without an instance.
void releaseRedirectionManager();
// The instance, or null.
KvGsCacheRedirectionManager* redirectionManager();

#endif  // KV_GS_CACHE_REDIRECTION_H

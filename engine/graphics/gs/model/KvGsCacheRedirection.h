// The one process-wide redirection manager through which models share a drawable's single cache
// pointer, and the group and node classes it builds. The graphics-system module creates the
// manager on its first load and drops it with its last unload.
#ifndef KV_GS_CACHE_REDIRECTION_H
#define KV_GS_CACHE_REDIRECTION_H

#include <atomic>
#include <cstdint>

#include "KvGsInterfaces.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxClass.h"

// A model standing for a group of models that cache one drawable.
class KvGsModelRedirectionHandler : public KvGsModel {
  KV_RX_DECLARE_MEMBERS(KvGsModelRedirectionHandler)
};

// The cache of a drawable cached by several models: one cache per model.
class KvGsCacheRedirectionNode : public KvGsCache {
  KV_RX_DECLARE_MEMBERS(KvGsCacheRedirectionNode)
};

class KvGsCacheRedirectionManager : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGsCacheRedirectionManager)

 public:
  static KvRxObjectPtr pseudoConstructor();
  // Module loads that use the instance; separate from its reference count.
  int32_t userCount() const { return users_.load(); }

 private:
  friend KvGsCacheRedirectionManager* acquireRedirectionManager();
  friend void releaseRedirectionManager();
  std::atomic<int32_t> users_{0};
};

// Creates the instance through its class when there is none (eNotInitializedYet while the class
// is not registered, NotThatKindOfClass when the class makes something else), then counts one
// more user.
KvGsCacheRedirectionManager* acquireRedirectionManager();
// One user less; the last one releases the instance. Nothing without an instance.
void releaseRedirectionManager();
// The instance, or null.
KvGsCacheRedirectionManager* redirectionManager();

#endif  // KV_GS_CACHE_REDIRECTION_H

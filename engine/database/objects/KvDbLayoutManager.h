// The host's layout manager: it tells attached reactors of layout events. There is one per host
// (KvDbHostAppServices::layoutManager makes it through this class).
#pragma once

#include <cstdint>

#include "KvArray.h"
#include "KvDbObjectId.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbDatabase;

// Hears of layout events; every notification does nothing unless overridden.
class KvDbLayoutManagerReactor : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbLayoutManagerReactor)
 public:
  virtual void onLayoutCreated(const KvString& name, KvDbObjectId layoutId);
};

using KvDbLayoutManagerReactorPtr = KvSmartPtr<KvDbLayoutManagerReactor>;

class KvDbLayoutManager : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbLayoutManager)
 public:
  static KvRxObjectPtr pseudoConstructor();

  // The id stored under the name in the layout dictionary (made when missing), compared without
  // regard to case; null when there is none.
  virtual KvDbObjectId layoutIdByName(KvDbDatabase* database, const KvString& name);
  // The number of entries of the layout dictionary (made when missing).
  virtual int32_t layoutCount(KvDbDatabase* database);
  // Appends the reactor unless it is attached already.
  virtual void attachReactor(KvDbLayoutManagerReactor* reactor);
  // Removes the reactor; nothing when it is not attached.
  virtual void detachReactor(KvDbLayoutManagerReactor* reactor);

  // Calls the reactors attached when the broadcast starts, in order, each only while it is still
  // attached: a reactor detached by an earlier one is skipped, one attached meanwhile is not
  // called.
  void broadcastLayoutCreated(const KvString& name, KvDbObjectId layoutId);

 private:
  KvArray<KvDbLayoutManagerReactorPtr> reactors_;
};

using KvDbLayoutManagerPtr = KvSmartPtr<KvDbLayoutManager>;

// The manager of the database's host, or null when the host has none.
KvDbLayoutManagerPtr kvdbLayoutManagerOf(KvDbDatabase* database);

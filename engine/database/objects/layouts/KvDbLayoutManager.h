// The host's layout manager: it forwards to the database's layout operations, tells attached
// reactors of layout events and duplicates layouts. There is one per host
// (KvDbHostAppServices::layoutManager makes it through this class).
#ifndef KV_DB_LAYOUT_MANAGER_H
#define KV_DB_LAYOUT_MANAGER_H

#include <cstdint>
#include <functional>

#include "KvArray.h"
#include "KvDbObjectId.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbDatabase;

// Hears of layout events; every notification does nothing unless overridden. Each operation
// sends a to-be, a done and an aborted notification.
class KvDbLayoutManagerReactor : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbLayoutManagerReactor)
 public:
  virtual void onLayoutCreated(const KvString& name, KvDbObjectId layoutId);
  virtual void onLayoutToBeErased(const KvString& name, KvDbObjectId layoutId);
  virtual void onLayoutErased(const KvString& name, KvDbObjectId layoutId);
  virtual void onLayoutEraseAborted(const KvString& name, KvDbObjectId layoutId);
  virtual void onLayoutToBeDuplicated(const KvString& name, KvDbObjectId layoutId);
  virtual void onLayoutDuplicated(const KvString& name, KvDbObjectId layoutId,
                                  const KvString& newName, KvDbObjectId newLayoutId);
  virtual void onLayoutDuplicateAborted(const KvString& name, KvDbObjectId layoutId);
  virtual void onLayoutToBeRenamed(const KvString& oldName, const KvString& newName,
                                   KvDbObjectId layoutId);
  virtual void onLayoutRenamed(const KvString& oldName, const KvString& newName,
                               KvDbObjectId layoutId);
  virtual void onLayoutRenameAborted(const KvString& oldName, const KvString& newName,
                                     KvDbObjectId layoutId);
  virtual void onLayoutActivated(const KvString& name, KvDbObjectId layoutId);
  // Never sent; kept for hosts that implement the whole interface.
  virtual void onLayoutReserved(const KvString& name, KvDbObjectId layoutId);
  virtual void onLayoutToBeDeactivated(const KvString& name, KvDbObjectId layoutId);
};

using KvDbLayoutManagerReactorPtr = KvSmartPtr<KvDbLayoutManagerReactor>;

// The attached reactors and the broadcast over them.
class KvDbLayoutManagerImpl {
 public:
  KvArray<KvDbLayoutManagerReactorPtr> reactors;

  // One broadcaster serves all twelve notifications in place of one function per notification.
  // Calls the reactors attached when the broadcast starts, in order, each only while it is
  // still attached: a reactor detached by an earlier one is skipped, one attached meanwhile is
  // not called.
  void broadcast(const std::function<void(KvDbLayoutManagerReactor&)>& notify) const;
};

class KvDbLayoutManager : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbLayoutManager)
 public:
  static KvRxObjectPtr pseudoConstructor();

  // Each forwards to the database operation of the same name (KvDbDatabase).
  virtual void activateLayout(KvDbDatabase* database, KvDbObjectId layoutId);
  virtual KvString activeLayoutName(KvDbDatabase* database, bool includeModel);
  virtual KvDbObjectId currentSpaceBlockId(KvDbDatabase* database);
  virtual KvDbObjectId layoutIdByName(KvDbDatabase* database, const KvString& name);
  virtual void eraseLayout(KvDbDatabase* database, const KvString& name);
  virtual KvDbObjectId addLayout(KvDbDatabase* database, const KvString& name,
                                 KvDbObjectId* blockId = nullptr);
  virtual void changeLayoutName(KvDbDatabase* database, const KvString& oldName,
                                const KvString& newName);
  // A copy of the layout and its block under the new name, in the target database (the
  // layout's own or another); a new tab order of 0 keeps the copied one. The new layout's id,
  // or the null id when the layout is null (nothing sent) or the copy fails (aborted sent).
  virtual KvDbObjectId duplicateLayout(KvDbDatabase* target, KvDbObjectId layoutId,
                                       const KvString& newName, int32_t newTabOrder);
  // Both raise eNotImplementedYet.
  virtual void reservedOperation1();
  virtual void reservedOperation2();
  virtual int32_t layoutCount(KvDbDatabase* database);
  // Appends the reactor unless it is attached already.
  virtual void attachReactor(KvDbLayoutManagerReactor* reactor);
  // Removes the reactor; nothing when it is not attached.
  virtual void detachReactor(KvDbLayoutManagerReactor* reactor);

  const KvDbLayoutManagerImpl& managerImpl() const { return impl_; }
  void broadcastLayoutCreated(const KvString& name, KvDbObjectId layoutId) const;

 private:
  KvDbLayoutManagerImpl impl_;
};

using KvDbLayoutManagerPtr = KvSmartPtr<KvDbLayoutManager>;

// The manager of the database's host, or null when the host has none.
KvDbLayoutManagerPtr kvdbLayoutManagerOf(KvDbDatabase* database);
// Sends the notification through the manager of the database's host; nothing without one.
void kvdbBroadcastLayoutEvent(KvDbDatabase* database,
                              const std::function<void(KvDbLayoutManagerReactor&)>& notify);

#endif  // KV_DB_LAYOUT_MANAGER_H

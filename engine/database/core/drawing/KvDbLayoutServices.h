// The database's layout operations, which belong to the library that has the layout class (above
// the core): it stores one KvDbLayoutServices object in the runtime's service dictionary when
// it loads and takes it out when it unloads; the KvDbDatabase members forward to it.
#ifndef KV_DB_LAYOUT_SERVICES_H
#define KV_DB_LAYOUT_SERVICES_H

#include <cstdint>

#include "KvDbObjectId.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbDatabase;

class KvDbLayoutServices : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbLayoutServices)
 public:
  // The contracts are those of the KvDbDatabase members of the same names.
  virtual void activateLayout(KvDbDatabase* database, KvDbObjectId layoutId) = 0;
  virtual KvString activeLayoutName(KvDbDatabase* database, bool includeModel) = 0;
  virtual KvDbObjectId layoutIdByName(KvDbDatabase* database, const KvString& name) = 0;
  virtual void eraseLayout(KvDbDatabase* database, const KvString& name) = 0;
  virtual KvDbObjectId addLayout(KvDbDatabase* database, const KvString& name,
                                 KvDbObjectId* blockId) = 0;
  virtual int32_t layoutCount(KvDbDatabase* database) = 0;
  virtual void changeLayoutName(KvDbDatabase* database, const KvString& oldName,
                                const KvString& newName) = 0;
  // Tells the layout-manager reactors of the database's host that the layout became current
  // again (the undo of an activation); nothing for an id that does not open as a layout.
  virtual void announceLayoutActivated(KvDbDatabase* database, KvDbObjectId layoutId) = 0;
};

inline constexpr const KvChar* kvdbLayoutServicesName = u"KvDbLayoutServices";

// The provided operations; KvError "KvDbKvDbLayoutis not loaded" (the text of a
// missing layout class) when none are.
KvDbLayoutServices& kvdbLayoutServices();
// The announcement through the provided operations; nothing while none are provided.
void kvdbAnnounceLayoutActivated(KvDbDatabase* database, KvDbObjectId layoutId);
// For the providing library; both need the runtime's service dictionary (eNotInitializedYet).
void kvdbProvideLayoutServices(KvDbLayoutServices* operations);
void kvdbWithdrawLayoutServices();

#endif  // KV_DB_LAYOUT_SERVICES_H

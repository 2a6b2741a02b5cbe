// The drawing's layer states (named snapshots of layer settings): the dictionary that holds
// them and the manager object every database keeps.
#ifndef KV_DB_LAYER_STATE_MANAGER_H
#define KV_DB_LAYER_STATE_MANAGER_H

#include "KvDbObjectId.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvDbDatabase;
class KvDbLayerStateManagerImpl;

// What attaches to a layer state manager to hear of its changes; the manager sends nothing yet.
KV_RX_DECLARE_INTERFACE(KvDbLayerStateManagerReactor, KvRxObject)

// The container a database owns for its layer states. The database makes it at construction
// through the class registered under this name (kept in KvDbDatabaseImpl::layerStateManager_)
// and releases it with itself. The layer states themselves are xrecords of the
// "ACAD_LAYERSTATES" dictionary and travel with the drawing like any dictionary entry.
class KvDbLayerStateManager : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbLayerStateManager)

 public:
  // A manager with no database, no reactors and an empty working set.
  static KvRxObjectPtr pseudoConstructor();
  ~KvDbLayerStateManager() override;

  KvDbLayerStateManagerImpl* impl() const { return impl_; }

 protected:
  KvDbLayerStateManager();

 private:
  KvDbLayerStateManagerImpl* impl_;
};

using KvDbLayerStateManagerPtr = KvSmartPtr<KvDbLayerStateManager>;

// The key under which the layer table's extension dictionary holds the layer states.
inline constexpr const KvChar* kvdbLayerStatesKey = u"ACAD_LAYERSTATES";

// The id of the layer-states dictionary of the database; the null id when there is none. With
// create, the layer table's extension dictionary and the dictionary are made when missing, and
// an entry whose dictionary is erased is replaced by a new one. A layer table or extension
// dictionary of another class raises KvError_NotThatKindOfClass; a layer table that does not
// open raises the open error.
KvDbObjectId kvdbLayerStatesDictionaryId(KvDbDatabase* database, bool create);

#endif  // KV_DB_LAYER_STATE_MANAGER_H

// Parts of entities that editing picks on their own, the grips the grip-data operations hand
// out, and what a graphics-cache node offers for highlighting them and for drawing an entity
// again.
#ifndef KV_DB_SUBENT_PATH_H
#define KV_DB_SUBENT_PATH_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbObjectId.h"
#include "KvGePoint3d.h"

class KvDbEntity;
class KvRxClass;

// A part of an entity: its kind (0 none, 1 face, 2 edge, 3 vertex; classes add their own) and
// its index within that kind.
struct KvDbSubentId {
  int32_t type = 0;
  intptr_t index = 0;
  bool operator==(const KvDbSubentId&) const = default;
};

// A part reached from the outermost object down: the ids of the block references that insert the
// entity, in nesting order, the entity's last; then the part of it.
struct KvDbFullSubentPath {
  KvArray<KvDbObjectId> objectIds;
  KvDbSubentId subentId;
};

// One grip: where it lies, and what its entity keeps with it to move it later (the entity's own
// data, owned by the entity's class; null for none).
struct KvDbGripData {
  KvGePoint3d gripPoint;
  void* appData = nullptr;
  KvRxClass* appDataClass = nullptr;
};

// Implemented beside KvGsCache by graphics-cache nodes whose model can highlight: the path runs
// from the outermost owner down to the drawn object (the cache's path of nodes), and a marker
// picks one part of the last object's drawing (0 the whole).
class KvDbGsHighlightTarget {
 public:
  virtual void highlight(const KvArray<KvDbObjectId>& path, intptr_t marker, bool on) = 0;

 protected:
  ~KvDbGsHighlightTarget() = default;
};

// Implemented beside KvGsCache by graphics-cache nodes that take requests to draw their entity
// again: the entity's graphics changed while its data did not (a highlight, a selection), so no
// change notification will reach the cache's model.
class KvDbGsRedrawTarget {
 public:
  virtual void graphicsModified(const KvDbEntity* entity) = 0;

 protected:
  ~KvDbGsRedrawTarget() = default;
};

// Implemented beside KvGsCache by graphics-cache nodes whose model follows entities that move
// from one block's list to another's without being changed or erased: no other notification
// reaches the model for them.
class KvDbGsEntityMoveTarget {
 public:
  virtual void entityMoved(KvDbObjectId entity, KvDbObjectId fromBlock, KvDbObjectId toBlock) = 0;

 protected:
  ~KvDbGsEntityMoveTarget() = default;
};

// Implemented beside KvGsCache by graphics-cache nodes whose model follows objects that give
// their identity to another object (a conversion for saving, an identity swap): the node stays
// with the id, and the model must draw the object that now holds it.
class KvDbGsReplacementTarget {
 public:
  // The model the node belongs to; two nodes of one model answer the same.
  virtual const void* graphicsModel() const = 0;
  virtual void objectReplaced(const KvDbObject* oldObject, const KvDbObject* newObject) = 0;

 protected:
  ~KvDbGsReplacementTarget() = default;
};

#endif  // KV_DB_SUBENT_PATH_H

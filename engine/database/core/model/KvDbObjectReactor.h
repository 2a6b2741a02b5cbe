// Transient reactors of database objects: told about an object's changes while it lives in
// memory. Every notification does nothing by default.
#ifndef KV_DB_OBJECT_REACTOR_H
#define KV_DB_OBJECT_REACTOR_H

#include "KvDbObjectId.h"
#include "KvRxClass.h"

class KvDbObject;

class KvDbObjectReactor : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbObjectReactor)
 public:
  virtual void onReserved(const KvDbObject* object);
  virtual void onCopied(const KvDbObject* object, const KvDbObject* copy);
  virtual void onEraseChanged(const KvDbObject* object, bool erased);
  // Only transient reactors hear that an object leaves memory.
  virtual void onDeleted(const KvDbObject* object);
  virtual void onFirstChange(const KvDbObject* object);
  virtual void onChanged(const KvDbObject* object);
  virtual void onGraphicsChanged(const KvDbObject* object);
  // An entity of the object's own list (a vertex, an attribute) changed.
  virtual void onSubObjectModified(const KvDbObject* object, const KvDbObject* subObject);
  virtual void onChangeUndone(const KvDbObject* object);
  virtual void onXDataChanged(const KvDbObject* object);
  virtual void onRemovedByUndo(const KvDbObject* object);
  virtual void onRestoredByRedo(const KvDbObject* object);
  virtual void onClosed(KvDbObjectId id);
};

#endif  // KV_DB_OBJECT_REACTOR_H

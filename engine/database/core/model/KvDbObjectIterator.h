// Walks the entries of an entity container. Which implementation a container hands out depends
// on how it stores its entries: ids of resident entities, pointers to entities that are not in a
// database yet, or an unresolved Release 13 to 2000 chain kept in the entities' own links.
#ifndef KV_DB_OBJECT_ITERATOR_H
#define KV_DB_OBJECT_ITERATOR_H

#include "KvDbObject.h"
#include "KvDbObjectId.h"
#include "KvRxObject.h"

class KvDbEntity;

// An iterator refers to its container's storage: it must not outlive the container, and a walk
// goes on only while the container's entries are not inserted or removed by other means.
class KvDbObjectIterator : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbObjectIterator)
 public:
  // At the first entry (atBeginning) or the last; erased entries are passed over when asked.
  virtual void start(bool atBeginning = true, bool skipErased = true) = 0;
  virtual bool done() const = 0;
  // The current id, the null id at the end. Pointer-mode iterators raise eNotApplicable.
  virtual KvDbObjectId objectId() const = 0;
  // The current object opened in the mode; null when it cannot be opened.
  virtual KvDbObjectPtr entity(KvDb::OpenMode mode = KvDb::openForReading,
                               bool openErased = false) = 0;
  virtual void step(bool forward = true, bool skipErased = true) = 0;
  // True when found; the iterator then stands on it, else it is done.
  virtual bool seekEntity(const KvDbEntity* entity) = 0;
  virtual bool seekId(KvDbObjectId id) = 0;
};

using KvDbObjectIteratorPtr = KvSmartPtr<KvDbObjectIterator>;

#endif  // KV_DB_OBJECT_ITERATOR_H

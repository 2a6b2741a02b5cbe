// A database object that only keeps a list of object ids (DXF "IDBUFFER"); the layer and spatial
// indexes keep their sets of objects in it. Ids are kept in the order of addition.
#ifndef KV_DB_ID_BUFFER_H
#define KV_DB_ID_BUFFER_H

#include <cstdint>

#include "KvDbObject.h"
#include "KvDbObjectId.h"
#include "KvRxObject.h"

class KvDbDwgFiler;
class KvDbDxfFiler;
class KvDbIdBuffer;

// Walks an id buffer; it holds the buffer. The buffer's ids must not be changed by other means
// during the walk.
class KvDbIdBufferIterator : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbIdBufferIterator)
 public:
  virtual void start() = 0;
  virtual bool done() const = 0;
  virtual void next() = 0;
  // eInvalidIndex past the end.
  virtual KvDbObjectId id() const = 0;
  // Searches from the first id: false when found (the iterator stands on it), true when the id
  // is not in the buffer (the iterator is then done).
  virtual bool seek(KvDbObjectId id) = 0;
  // Needs the buffer open for write (recorded for undo); the iterator moves onto the next id.
  virtual void removeCurrent() = 0;
};

class KvDbIdBuffer : public KvDbObject {
 public:
  // Registered as "AcDbIdBuffer" (DXF "IDBUFFER", application "ObjectDBX Classes").
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbIdBuffer> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbIdBuffer>::fromObject(object);
  }
  static KvRxObjectPtr pseudoConstructor();

  KvDbIdBuffer();
  ~KvDbIdBuffer() override;

  // Needs the buffer open for read.
  KvSmartPtr<KvDbIdBufferIterator> newIterator() const;
  uint32_t idCount() const;
  // Needs the buffer open for write.
  void appendId(KvDbObjectId id);

  // DWG: an 8-bit value, the number of ids and the ids. A file keeps only the ids of live
  // objects and loses null ones on reading; the in-memory filers keep every id in place.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // DXF: the subclass marker "AcDbIdBuffer", then group 330 for every id, erased ones included.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

#endif  // KV_DB_ID_BUFFER_H

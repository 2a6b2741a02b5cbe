// The per-context representation of an annotative object: a database object of its own, owned
// by its object's context data dictionary and tied to one context (an annotation scale). This is
// the abstract base that the per-object managers work with; the concrete classes belong to the
// entities library.
#ifndef KV_DB_OBJECT_CONTEXT_DATA_H
#define KV_DB_OBJECT_CONTEXT_DATA_H

#include <cstdint>

#include "KvDbObject.h"
#include "KvDbObjectContext.h"
#include "KvDbObjectImpl.h"

class KvDbDwgFiler;

class KvDbObjectContextDataImpl : public KvDbObjectImpl {
 public:
  // Format version of the record; 3 for a new object.
  int16_t version = 3;
  // Filed only by in-memory filers.
  bool transientFlag = true;
  bool isDefault = false;
};

class KvDbObjectContextData : public KvDbObject {
 public:
  // Registered as "AcDbObjectContextData" without constructor or DXF name.
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbObjectContextData> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbObjectContextData>::fromObject(object);
  }
  static KvSmartPtr<KvDbObjectContextData> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbObjectContextData>::queryFrom(object);
  }

  // A new object of the same class with this one's data (assignFrom), in no database.
  KvRxObjectPtr duplicate() const override;
  // Copies the common fields from another context data object; others are ignored.
  void assignFrom(const KvRxObject* source) override;

  bool isDefaultRepresentation() const;
  void setDefaultRepresentation(bool isDefault);

  // The class's own fields after the common object fields, for files and in-memory filers.
  virtual KvResult readDwgData(KvDbDwgFiler& filer) = 0;
  virtual void writeDwgData(KvDbDwgFiler& filer) const = 0;
  // The context the representation belongs to, or null; no reference is added for the caller.
  virtual KvDbObjectContext* context() const = 0;
  // False without a context; else whether both contexts have the same unique identifier.
  virtual bool matchesContext(const KvDbObjectContext* other) const;
  // Ties the representation to the context (not null); no access check, no undo record.
  virtual void setContext(KvDbObjectContext* context) = 0;
  virtual void releaseContext() = 0;
  virtual KvResult getScale(double& scale) const = 0;

  KvDbObjectContextDataImpl* contextDataImpl() const {
    return static_cast<KvDbObjectContextDataImpl*>(impl());
  }

 protected:
  explicit KvDbObjectContextData(KvDbObjectContextDataImpl* impl);
};
using KvDbObjectContextDataPtr = KvSmartPtr<KvDbObjectContextData>;

#endif  // KV_DB_OBJECT_CONTEXT_DATA_H

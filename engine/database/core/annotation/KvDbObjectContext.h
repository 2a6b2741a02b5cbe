// Object contexts: named states in which a database object may keep a representation of its own
// (in this system the annotation scales), the collections that group them by name, and the
// per-database manager that holds the collections. The concrete annotation-scale classes belong
// to the entities library; the database reaches them through these interfaces only.
#ifndef KV_DB_OBJECT_CONTEXT_H
#define KV_DB_OBJECT_CONTEXT_H

#include <map>

#include "KvDbObjectId.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbDatabase;

// The two collections every database registers.
inline constexpr const KvChar* kvdbAnnotationScalesCollection = u"ACDB_ANNOTATIONSCALES";
inline constexpr const KvChar* kvdbAnnotationScaleViewCollection =
    u"ACDB_ANNOTATIONSCALE_VIEW_COLLECTION";

class KvDbObjectContext : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbObjectContext)
 public:
  virtual KvString fetchName() const = 0;
  virtual KvResult putName(const KvString& name) = 0;
  // What per-object data is matched by: for annotation scales the SCALE object's id.
  virtual KvDbObjectId uniqueIdentifier() const = 0;
  virtual KvString collectionName() const = 0;
  // Paper units per drawing unit, for contexts that scale (annotation scales); the others answer
  // eNotApplicable and leave the output alone.
  virtual KvResult getScale(double& scale) const;
};
using KvDbObjectContextPtr = KvSmartPtr<KvDbObjectContext>;

// A cursor over a collection's contexts in name order. It does not keep the collection alive.
class KvDbObjectContextCollectionIterator : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbObjectContextCollectionIterator)
 public:
  virtual void start() = 0;
  // False at the end; otherwise moves on and answers true, also when that reaches the end.
  virtual bool next() = 0;
  virtual bool done() const = 0;
  // Null when done or for an empty entry.
  virtual KvDbObjectContextPtr fetchContext() const = 0;
};

// Names are compared exactly (code units, case-sensitive).
class KvDbObjectContextCollection : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbObjectContextCollection)
 public:
  virtual KvString fetchName() const = 0;
  virtual KvDbObjectContextPtr currentContext() = 0;
  virtual KvResult putCurrentContext(const KvDbObjectContext* context) = 0;
  virtual KvResult addContext(KvDbObjectContext* context) = 0;
  virtual KvResult removeContext(const KvString& name) = 0;
  virtual KvResult lockContext(const KvDbObjectContext* context) = 0;
  virtual KvResult unlockContext() = 0;
  virtual bool fetchLockFlag() const = 0;
  virtual KvDbObjectContextPtr fetchContext(const KvString& name) const = 0;
  virtual bool hasContext(const KvString& name) const = 0;
  virtual KvSmartPtr<KvDbObjectContextCollectionIterator> newIterator() const = 0;
  // Gives a collection made for a database its back reference (never counted: the database's
  // manager owns the collection). The default keeps none.
  virtual void attachDatabase(KvDbDatabase* database);
};
using KvDbObjectContextCollectionPtr = KvSmartPtr<KvDbObjectContextCollection>;

class KvDbObjectContextManager : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbObjectContextManager)
 public:
  static KvRxObjectPtr pseudoConstructor();
  // A new manager through the registered class: eNotInitializedYet while it is not registered.
  static KvSmartPtr<KvDbObjectContextManager> createInstance();
  // A manager made without the class registry, for a database made before the module that
  // registers the class is loaded.
  static KvSmartPtr<KvDbObjectContextManager> createDirect();

  // eInvalidInput for an empty name or a null collection. The first collection registered under
  // a name stays: a second registration changes nothing and answers eOk.
  KvResult registerContextCollection(const KvString& name, KvDbObjectContextCollection* collection);
  // Exact lookup without a new reference (the manager keeps the collection alive); null when the
  // name is not registered.
  KvDbObjectContextCollection* contextCollection(const KvString& name) const;

 private:
  std::map<KvString, KvDbObjectContextCollectionPtr> collections_;
};
using KvDbObjectContextManagerPtr = KvSmartPtr<KvDbObjectContextManager>;

#endif  // KV_DB_OBJECT_CONTEXT_H

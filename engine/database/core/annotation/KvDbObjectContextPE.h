// The object-context protocol extension: what an object's class says about its per-context
// representations. Every database object answers through the default extension attached to
// KvDbObject, which supports nothing; annotative classes attach an extension derived from
// KvDbObjectContextPE, whose shared operations work on the entity's context data manager and
// leave only the making of a new representation to the class.
#ifndef KV_DB_OBJECT_CONTEXT_PE_H
#define KV_DB_OBJECT_CONTEXT_PE_H

#include "KvDbObjectContext.h"
#include "KvDbObjectContextData.h"
#include "KvResult.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbDatabase;
class KvDbObject;

// The creation every concrete extension class offers beside its runtime-class members: an
// instance through the registered class; eNotInitializedYet while the class is not registered.
#define KV_DB_DECLARE_CONTEXT_PE_CREATION(Name) static KvSmartPtr<Name> createInstance();
#define KV_DB_DEFINE_CONTEXT_PE_CREATION(Name)                                   \
  KvSmartPtr<Name> Name::createInstance() {                                      \
    KvRxClass* registered = Name::staticClass();                                 \
    if (!registered) throw KvError(eNotInitializedYet);                          \
    return KvSmartPtr<Name>::fromObject(registered->newInstance().get());        \
  }

class KvDbObjectContextInterface : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbObjectContextInterface)
 public:
  virtual bool isCollectionSupported(const KvDbObject* object,
                                     const KvString& collectionName) const = 0;
  virtual bool hasContextData(const KvDbObject* object, const KvDbObjectContext* context) const = 0;
  // Gives the object a representation for the context.
  virtual KvResult attachContext(KvDbObject* object, const KvDbObjectContext* context) = 0;
  // Takes the object's representation for the context away.
  virtual KvResult detachContext(KvDbObject* object, const KvDbObjectContext* context) = 0;
};
using KvDbObjectContextInterfacePtr = KvSmartPtr<KvDbObjectContextInterface>;

// Answers every object without an extension of its own: it supports no collection and refuses
// every change with eNotApplicable.
class KvDbObjectContextDefaultPE : public KvDbObjectContextInterface {
  KV_RX_DECLARE_MEMBERS(KvDbObjectContextDefaultPE)
 public:
  KV_DB_DECLARE_CONTEXT_PE_CREATION(KvDbObjectContextDefaultPE)
  bool isCollectionSupported(const KvDbObject* object,
                             const KvString& collectionName) const override;
  bool hasContextData(const KvDbObject* object, const KvDbObjectContext* context) const override;
  KvResult attachContext(KvDbObject* object, const KvDbObjectContext* context) override;
  KvResult detachContext(KvDbObject* object, const KvDbObjectContext* context) override;
};

// The base of the annotative classes' extensions. Entries are matched to a context by its unique
// identifier, never by the context object. Objects without a context data manager (everything
// but annotative entities) support nothing: queries answer false or null, changes
// eNotImplementedYet.
class KvDbObjectContextPE : public KvDbObjectContextInterface {
  KV_RX_DECLARE_MEMBERS(KvDbObjectContextPE)
 public:
  bool isCollectionSupported(const KvDbObject* object,
                             const KvString& collectionName) const override;
  bool hasContextData(const KvDbObject* object, const KvDbObjectContext* context) const override;
  // An existing representation of the context is kept (eOk). Otherwise the class makes one
  // (newContextData, relative to the default representation when there is one); the first of a
  // collection becomes the default. The object must be open for write; a resident object's
  // representations are then stored in its extension dictionary.
  KvResult attachContext(KvDbObject* object, const KvDbObjectContext* context) override;
  // Removes the context's representation (eKeyNotFound without one; eNotImplementedYet without
  // a manager or a list for its collection). An annotation scale's default passes to the first
  // remaining representation, which the object then takes. The object must be open for write; a
  // resident object's representations are then stored again.
  KvResult detachContext(KvDbObject* object, const KvDbObjectContext* context) override;
  // Marks the context's representation the only default (none: nothing changes); the object's
  // geometry stays. eNotImplementedYet without a manager.
  virtual KvResult makeDefaultContext(KvDbObject* object, const KvDbObjectContext* context);
  // The representation marked default, else the first; null without any.
  virtual KvDbObjectContextDataPtr defaultContextData(const KvDbObject* object,
                                                      const KvString& collectionName) const;
  virtual KvDbObjectContextDataPtr contextDataFor(const KvDbObject* object,
                                                  const KvDbObjectContext* context) const;
  // A new representation of the object for the context, not yet the object's; referenceContext
  // is the context of the representation it is made relative to (the context itself for the
  // first one).
  virtual KvDbObjectContextDataPtr newContextData(KvDbObject* object,
                                                  const KvDbObjectContext* context,
                                                  const KvDbObjectContext* referenceContext) = 0;
  // After a drawing was read: an entity that a save for an older version put on a per-scale
  // layer goes back to its layer with that scale as representation
  // (KvDbEntityImpl::restoreAnnotativeLayer); an object with annotation-scale representations is
  // then annotative and takes its default representation. The object must be open for write.
  virtual void reconcileAnnotativeState(KvDbObject* object);
};
using KvDbObjectContextPEPtr = KvSmartPtr<KvDbObjectContextPE>;

// The object's extension as the shared operations need it: null for an object that answers only
// with the default extension (or none); an extension of another kind raises
// KvError_NotThatKindOfClass.
KvDbObjectContextPEPtr kvdbObjectContextPE(const KvDbObject* object);

// The context of the database's annotation scale collection whose unique identifier is the id
// (a SCALE object's); null when the collection holds none or the database has no collection.
KvDbObjectContextPtr kvdbAnnotationScaleContextOf(KvDbDatabase* database, KvDbObjectId scaleId);

// Composes one object (open for write) through its extension when it has a context data manager;
// nothing otherwise. KvError_NotThatKindOfClass when its extension is not a KvDbObjectContextPE.
void kvdbComposeAnnotativeObject(KvDbObject* object);

// After a drawing was read: every object of the database's set awaiting composition, in
// ascending handle order, is opened for write and composed; erased objects are skipped, and a
// KvError of one object leaves it as it was and the next one follows.
void kvdbComposeAnnotativeObjects(KvDbDatabase* database);

// The core module's registration of the three extension classes, with the default extension
// attached to KvDbObject; the removal takes both back.
void kvdbRegisterObjectContextExtensions();
void kvdbUnregisterObjectContextExtensions();

#endif  // KV_DB_OBJECT_CONTEXT_PE_H

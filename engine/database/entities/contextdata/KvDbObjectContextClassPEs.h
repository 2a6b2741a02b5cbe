// The object-context extensions of the annotative entity classes: each builds a new
// representation of its class from the entity's current state, sized for the new scale
// relative to the representation it is made from; attaching, removing and the default follow
// the shared behaviour of KvDbObjectContextPE unless a class says otherwise.
#ifndef KV_DB_OBJECT_CONTEXT_CLASS_PES_H
#define KV_DB_OBJECT_CONTEXT_CLASS_PES_H

#include "KvDbObjectContextPE.h"

#define KV_DB_DECLARE_CONTEXT_PE(Name, Parent)                                                    \
  class Name : public Parent {                                                                    \
    KV_RX_DECLARE_MEMBERS(Name)                                                                   \
   public:                                                                                        \
    KV_DB_DECLARE_CONTEXT_PE_CREATION(Name)                                                       \
    KvDbObjectContextDataPtr newContextData(KvDbObject* object, const KvDbObjectContext* context, \
                                            const KvDbObjectContext* referenceContext) override;  \
  };

// Multiline text: sizes by s_ref / s_new.
KV_DB_DECLARE_CONTEXT_PE(KvDbObjectContextMTextPE, KvDbObjectContextPE)
// Text and attribute definitions (a definition's embedded multiline text sized as above).
KV_DB_DECLARE_CONTEXT_PE(KvDbObjectContextTextPE, KvDbObjectContextPE)
// Attributes: a multiline attribute's held multiline text takes the scale as well, through its
// own extension, whatever that answers; the attribute's own attach gives the result.
class KvDbObjectContextAttributePE : public KvDbObjectContextTextPE {
  KV_RX_DECLARE_MEMBERS(KvDbObjectContextAttributePE)
 public:
  KV_DB_DECLARE_CONTEXT_PE_CREATION(KvDbObjectContextAttributePE)
  KvDbObjectContextDataPtr newContextData(KvDbObject* object, const KvDbObjectContext* context,
                                          const KvDbObjectContext* referenceContext) override;
  KvResult attachContext(KvDbObject* object, const KvDbObjectContext* context) override;
};
KV_DB_DECLARE_CONTEXT_PE(KvDbObjectContextLeaderPE, KvDbObjectContextPE)
KV_DB_DECLARE_CONTEXT_PE(KvDbObjectContextFcfPE, KvDbObjectContextPE)
// Block references: the first representation at a scale other than 1 also scales the reference.
// After a read, a reference that stands for an object decomposed into per-scale copies gives way
// to the object put back together.
class KvDbObjectContextBlkRefPE : public KvDbObjectContextPE {
  KV_RX_DECLARE_MEMBERS(KvDbObjectContextBlkRefPE)
 public:
  KV_DB_DECLARE_CONTEXT_PE_CREATION(KvDbObjectContextBlkRefPE)
  KvDbObjectContextDataPtr newContextData(KvDbObject* object, const KvDbObjectContext* context,
                                          const KvDbObjectContext* referenceContext) override;
  void reconcileAnnotativeState(KvDbObject* object) override;
  // The reference's attributes take the scale too (those on locked layers excepted); a
  // representation other than an attribute's default is placed where the block's definition of
  // its tag lies under the reference's placement at that scale. The database's current
  // annotation scale is the new one meanwhile, and is put back.
  KvResult attachContext(KvDbObject* object, const KvDbObjectContext* context) override;
  // The reference and then each of its attributes.
  KvResult detachContext(KvDbObject* object, const KvDbObjectContext* context) override;
  KvResult makeDefaultContext(KvDbObject* object, const KvDbObjectContext* context) override;
};

// Dimensions: a later representation starts without a block of its own, and the manager is not
// written at once; eInvalidInput without a manager.
class KvDbObjectContextDimPE : public KvDbObjectContextPE {
  KV_RX_DECLARE_MEMBERS(KvDbObjectContextDimPE)
 public:
  KvResult attachContext(KvDbObject* object, const KvDbObjectContext* context) override;
};
// Hatches: scale data for annotation scales, view data for the view collection. A new
// representation's pattern is scaled by 1 / s about the pattern origin (the first 1010 of the
// hatch's "ACAD" data); a scale whose factor does not count leaves it as copied, and a scale the
// hatch has already is kept (eOk). eInvalidInput without a manager.
class KvDbObjectContextHatchPE : public KvDbObjectContextPE {
  KV_RX_DECLARE_MEMBERS(KvDbObjectContextHatchPE)
 public:
  KV_DB_DECLARE_CONTEXT_PE_CREATION(KvDbObjectContextHatchPE)
  KvDbObjectContextDataPtr newContextData(KvDbObject* object, const KvDbObjectContext* context,
                                          const KvDbObjectContext* referenceContext) override;
  KvResult attachContext(KvDbObject* object, const KvDbObjectContext* context) override;
};

KV_DB_DECLARE_CONTEXT_PE(KvDbObjectContextAlDimPE, KvDbObjectContextDimPE)
KV_DB_DECLARE_CONTEXT_PE(KvDbObjectContextAngDimPE, KvDbObjectContextDimPE)
KV_DB_DECLARE_CONTEXT_PE(KvDbObjectContextDmDimPE, KvDbObjectContextDimPE)
KV_DB_DECLARE_CONTEXT_PE(KvDbObjectContextOrdDimPE, KvDbObjectContextDimPE)
KV_DB_DECLARE_CONTEXT_PE(KvDbObjectContextRaDimPE, KvDbObjectContextDimPE)
KV_DB_DECLARE_CONTEXT_PE(KvDbObjectContextRaDimLrgPE, KvDbObjectContextRaDimPE)

// The entities module's registration of the extension classes and their attachment to the
// entity classes; the removal detaches and unregisters them in reverse.
void kvdbRegisterContextClassExtensions();
void kvdbUnregisterContextClassExtensions();

#endif  // KV_DB_OBJECT_CONTEXT_CLASS_PES_H

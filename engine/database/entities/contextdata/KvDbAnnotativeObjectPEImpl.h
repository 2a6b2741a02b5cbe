// The annotative extension of the annotative entity classes: the flag lives in the object's
// "AcadAnnotative" extended data (1000 "AnnotativeData", 1002 "{", 1070 1, 1070 flag, an optional
// 1070 trailing flag, 1002 "}"); making an object annotative gives it a representation of the
// current annotation scale, making it non-annotative folds the current one back and drops them.
#ifndef KV_DB_ANNOTATIVE_OBJECT_PEIMPL_H
#define KV_DB_ANNOTATIVE_OBJECT_PEIMPL_H

#include "KvDbEntityExtensions.h"
#include "KvResult.h"

class KvDbObject;

// Repairs the chain in place item by item (a missing item is inserted, an item 3 other than 1
// gets a new 1 in front of it) with the flag as item 4, and stores it; in a database the
// application is registered first.
void kvdbWriteAnnotativeXData(KvDbObject* object, bool annotative);
// The same repair with item 5 set to the flag; the application is not registered.
void kvdbWriteTrailingAnnotativeFlag(KvDbObject* object, bool flag);
// Item 5 is a 1070 of 1.
bool kvdbTrailingAnnotativeFlag(const KvDbObject* object);

class KvDbAnnotativeObjectPEImpl : public KvDbAnnotativeObjectPE {
  KV_RX_DECLARE_MEMBERS(KvDbAnnotativeObjectPEImpl)
 public:
  // A block reference is annotative when it keeps annotation-scale representations and its
  // block is annotative (or its own data says so); every other object by its data.
  bool isAnnotative(const KvDbObject* object) const override;
  // eNotApplicable for a block reference (it follows its block), eNoDatabase outside a
  // database, eInvalidInput for an object that keeps no representations.
  KvResult setAnnotative(KvDbObject* object, bool annotative) override;
  // Only a class that derives its state from elsewhere (the multileader from its style) can
  // evaluate it: the shared answer is false with eNotImplementedYet.
  virtual KvResult evaluateAnnotative(KvDbObject* object, bool& annotative);
  // Item 5 of the "AcadAnnotative" data: a 1070 of 1; false without it.
  virtual bool trailingAnnotativeFlag(const KvDbObject* object) const;
  // Writes item 5, repairing the chain before it (the object open for write); eOk.
  virtual KvResult setTrailingAnnotativeFlag(KvDbObject* object, bool flag);
  // Per-scale copies for versions without annotation scaling (KvDbAnnotativeDecomposition.h).
  bool decomposeForSave(KvDbObject* object, int32_t fileType, int32_t version) override;
  // For the extension the module shares out only: another instance, or a class derived from
  // this one, may decompose otherwise.
  bool leavesAsIs(const KvDbObject* object, int32_t fileType, int32_t version) const override;
  // kvdbWriteAnnotativeXData; eOk.
  KvResult writeAnnotativeXData(KvDbObject* object, bool annotative) override;
  // Every representation of an annotation scale made anew from the object's current state (the
  // object open for write): the default one a plain copy of the object, each other one sized
  // from the default's scale; each keeps its identity and default flag. eOk, also for an object
  // without such representations.
  virtual KvResult refreshContextData(KvDbObject* object);
};

// Dimensions: made annotative at a scale, their sizes become paper sizes (DIMTXT, DIMASZ, DIMEXE,
// DIMEXO, DIMCEN, DIMGAP, and DIMTSZ with DIMDLE when ticks are drawn, multiplied by DIMSCALE
// times the scale's factor) and DIMSCALE 0; made non-annotative, DIMSCALE becomes one over the
// current scale's factor and the dimension takes that scale's representation.
class KvDbAnnotativeDimensionPE : public KvDbAnnotativeObjectPEImpl {
  KV_RX_DECLARE_MEMBERS(KvDbAnnotativeDimensionPE)
 public:
  KvResult setAnnotative(KvDbObject* object, bool annotative) override;
};

// Text and dimension style records: the flag alone.
class KvDbAnnotativeStylePE : public KvDbAnnotativeObjectPEImpl {
  KV_RX_DECLARE_MEMBERS(KvDbAnnotativeStylePE)
 public:
  KvResult setAnnotative(KvDbObject* object, bool annotative) override;
};

// Block table records: the flag, and every reference to the block gains a representation of the
// current scale, or gives its representations up taking the current one.
class KvDbAnnotativeBlockPE : public KvDbAnnotativeObjectPEImpl {
  KV_RX_DECLARE_MEMBERS(KvDbAnnotativeBlockPE)
 public:
  // An anonymous representation of a dynamic block answers for its definition.
  bool isAnnotative(const KvDbObject* object) const override;
  KvResult setAnnotative(KvDbObject* object, bool annotative) override;
};

// Whether the object's "AcadAnnotative" data says annotative; a change of that answer raises or
// lowers the database's count of annotative objects (its ANNOTATIVEDWG lock), so that a flag
// written twice counts once.
void kvdbWriteAnnotativeXDataCounted(KvDbObject* object, bool annotative);

// The entities module attaches the extensions to multiline text, text, hatches, block
// references, leaders, tolerances, dimensions, the two style records and block table records,
// and takes them off again.
void kvdbRegisterAnnotativeExtensions();
void kvdbUnregisterAnnotativeExtensions();

#endif  // KV_DB_ANNOTATIVE_OBJECT_PEIMPL_H

// The annotative extension of the annotative entity classes: the flag lives in the object's
// "AcadAnnotative" extended data (1000 "AnnotativeData", 1002 "{", 1070 1, 1070 flag, an optional
// 1070 trailing flag, 1002 "}"); making an object annotative gives it a representation of the
// current annotation scale, making it non-annotative folds the current one back and drops them.
#pragma once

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
  // eNotApplicable for a block reference (it follows its block), eNoDatabase outside a
  // database, eInvalidInput for an object that keeps no representations.
  KvResult setAnnotative(KvDbObject* object, bool annotative) override;
  // Per-scale copies for versions without annotation scaling (KvDbAnnotativeDecomposition.h).
  bool decomposeForSave(KvDbObject* object, int32_t fileType, int32_t version) override;
};

// The entities module attaches the extension to multiline text, text, leaders and tolerances,
// and takes it off again.
void kvdbRegisterAnnotativeExtensions();
void kvdbUnregisterAnnotativeExtensions();

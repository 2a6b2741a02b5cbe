// The field object ("AcDbField", DXF "FIELD"): a field code with the evaluator that computes it,
// its child fields and the objects it refers to, and the value of its last evaluation. Objects
// keep fields under keys (KvDbObject::setField). Here are its data and its filing; parsing codes
// and evaluating them belong to the field engine.
#pragma once

#include <cstdint>
#include <utility>

#include "KvArray.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvValue.h"

class KvDbFieldImpl : public KvDbObjectImpl {
 public:
  KvString evaluatorId;
  KvString fieldCode;
  // Child fields, owned hard.
  KvArray<KvDbObjectId> children;
  KvArray<KvDbObjectId> objectIds;
  // Filed only up to version 25 (AC1018); later files keep it in the cached value.
  KvString format;
  int32_t evaluationOption = 0;
  int32_t filingOption = 0;
  int32_t state = 0;
  int32_t evaluationStatus = 0;
  int32_t errorCode = 0;
  KvString errorMessage;
  KvValue value;
  KvString valueText;
  // Named values of the field, in file order (duplicate keys stay).
  KvArray<std::pair<KvString, KvValue>> dataSet;
};

class KvDbField : public KvDbObject {
 public:
  static KvRxClass* staticClass();
  // eExtendedError when registered already; the removal eNotInitializedYet when it is not.
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbField> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbField>::fromObject(object);
  }
  static KvSmartPtr<KvDbField> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbField>::queryFrom(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  // Through the registered class: eNotInitializedYet while it is not registered.
  static KvSmartPtr<KvDbField> createInstance();

  KvDbField();

  KvString fetchFieldCode() const;
  void putFieldCode(const KvString& code);
  KvString fetchEvaluatorId() const;
  void putEvaluatorId(const KvString& id);
  KvValue fetchValue() const;
  void putValue(const KvValue& value);
  int32_t childCount() const;
  KvDbObjectId childIdAt(int32_t index) const;

  KvDbFieldImpl* fieldImpl() const { return static_cast<KvDbFieldImpl*>(impl()); }

  // DWG: evaluator id, code, child count and hard-owner references, object-id count and
  // references, the format up to version 25, five integers, the error message, the cached value,
  // the value text and its length, the data set. DXF: subclass "AcDbField" with groups 1, 3/2,
  // 4, 90, 360, 97, 331, 91, 92, 94, 95, 96, 300, 93, 6 and 7 with their values, 301, 98. Counts
  // from a file size nothing: lists grow with the entries actually read.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};
using KvDbFieldPtr = KvSmartPtr<KvDbField>;

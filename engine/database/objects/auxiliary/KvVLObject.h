// Data of a LISP-based application carried through a drawing uninterpreted (class "vlo_VL", DXF
// "VLO-VL", registered by name): a narrow text and a list of values, each a real or an object id.
#ifndef KV_VLOBJECT_H
#define KV_VLOBJECT_H

#include <cstdint>

#include "KvAnsiString.h"
#include "KvArray.h"
#include "KvDbObject.h"
#include "KvDbObjectId.h"

class KvDbDwgFiler;
class KvDbDxfFiler;

class KvVLObject : public KvDbObject {
 public:
  // A value of the list. kOther stands for anything the files cannot hold; it is filed as 0.0.
  struct Value {
    enum Kind : uint8_t { kOther = 0, kReal = 1, kObjectId = 2 };
    Kind kind = kOther;
    double real = 0.0;
    KvDbObjectId id;

    static Value ofReal(double r) { return {kReal, r, KvDbObjectId()}; }
    static Value ofId(const KvDbObjectId& i) { return {kObjectId, 0.0, i}; }
    bool operator==(const Value& other) const {
      return kind == other.kind && real == other.real && id == other.id;
    }
  };

  static KvRxClass* staticClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvVLObject> cast(const KvRxObject* object) {
    return KvSmartPtr<KvVLObject>::fromObject(object);
  }
  // Registering twice raises eExtendedError; removing it unregistered eNotInitializedYet.
  static void registerClass();
  static void unregisterClass();
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvVLObject> createInstance();

  KvVLObject();
  ~KvVLObject() override;

  KvAnsiString text() const;
  void setText(const KvAnsiString& text);
  KvArray<Value> values() const;
  void setValues(const KvArray<Value>& values);

  // DWG: -64512 (32 bits, ignored when read), the text length n; when n is 0 nothing follows;
  // else the value count, per value a tag (2 and a double, 1 and a hard pointer), the n text
  // bytes. A tag other than 1 or 2 raises eMakeMeProxy. Counts come from the file: the arrays
  // grow only as values and bytes are actually read, so a count beyond the record fails on the
  // data's end (eDwgObjectImproperlyRead), as does a negative one.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // DXF: 100 "vlo_VL", 90 -64512, 91 text length; when 0 nothing follows; else 92 count, 40 or
  // 340 per value, 300 the text. Without the marker reading answers eBadDxfSequence.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

#endif  // KV_VLOBJECT_H

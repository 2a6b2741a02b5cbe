// An object with no data of its own that other objects point to where a reference must exist;
// the entries of the plot-style name dictionary are such objects. Its class is the built-in DWG
// class 80, "AcDbPlaceHolder" (DXF "ACDBPLACEHOLDER").
#ifndef KV_DB_PLACE_HOLDER_H
#define KV_DB_PLACE_HOLDER_H

#include <cstdint>

#include "KvDbBuiltinClassTable.h"
#include "KvDbObject.h"

class KvDbDxfFiler;

class KvDbPlaceHolder : public KvDbObject {
 public:
  static constexpr uint16_t kBuiltinNumber = KvDbBuiltinType::kPlaceHolder;

  // The class registered under the built-in number, or null while none is.
  static KvRxClass* staticClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbPlaceHolder> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbPlaceHolder>::fromObject(object);
  }

  // Enters the class into the DWG class map of the loaded core module under number 80, and takes
  // it out again: the errors of kvdbRegisterBuiltinClass and kvdbUnregisterBuiltinClass.
  static void registerClass();
  static void unregisterClass();

  // The pseudo-constructor of the class: a new placeholder with one reference.
  static KvRxObjectPtr pseudoConstructor();
  // A new placeholder through the registered class; KvError "KvDbKvDbPlaceHolderis not loaded"
  // without one.
  static KvSmartPtr<KvDbPlaceHolder> createInstance();

  KvDbPlaceHolder();
  ~KvDbPlaceHolder() override;

  // DWG files carry the common object fields only, so the object base files it whole.
  //
  // DXF: the common groups, then the subclass marker "AcDbPlaceHolder" for files up to "AC1014"
  // only. Reading takes the common groups and skips whatever follows the marker up to the end of
  // the subclass data.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  // Release 12 DXF knows no placeholder: nothing is written and reading answers eNotApplicable.
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;
};

#endif  // KV_DB_PLACE_HOLDER_H

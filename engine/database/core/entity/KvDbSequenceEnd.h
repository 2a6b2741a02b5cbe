// The SEQEND entity: a marker without data of its own that closes an owned list of sub-entities
// (the attributes of a block reference, the vertices of a polyline or mesh). Its owner's
// container keeps its id beside the listed entities. Built-in DWG class 6, "AcDbSequenceEnd".
#ifndef KV_DB_SEQUENCE_END_H
#define KV_DB_SEQUENCE_END_H

#include <cstdint>

#include "KvDbBuiltinClassTable.h"
#include "KvDbEntity.h"

class KvDbSequenceEnd : public KvDbEntity {
 public:
  static constexpr uint16_t kBuiltinNumber = KvDbBuiltinType::kSequenceEnd;

  // The class registered under the built-in number, or null while none is.
  static KvRxClass* staticClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbSequenceEnd> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbSequenceEnd>::fromObject(object);
  }
  // Enters the class into the DWG class map of the loaded core module, and takes it out again.
  static void registerClass();
  static void unregisterClass();
  static KvRxObjectPtr pseudoConstructor();
  // Through the registered class; KvError "KvDbKvDbSequenceEndis not loaded" without one.
  static KvSmartPtr<KvDbSequenceEnd> createInstance();

  KvDbSequenceEnd();
  ~KvDbSequenceEnd() override;

  // An owner's sequence end stays as long as the owner: erasing is refused with
  // eCannotBeErasedByCaller, un-erasing is allowed.
  KvResult eraseHook(bool erasing) override;

  // The common entity groups; a bag filer also gets the owner's id in group -2, which reading
  // turns back into the owner (eNotInDatabase for a sequence end without id).
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  // The entity's record; read through a bag filer, it also gives the vertices of an owning 2D
  // polyline whose widths are unset the polyline's default widths, as reading the polyline's
  // whole record from a file does.
  KvResult readDxf(KvDbDxfFiler& filer) override;
};

#endif  // KV_DB_SEQUENCE_END_H

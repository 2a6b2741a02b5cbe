// The bytes of an embedded VBA project, carried through a drawing uninterpreted (DXF
// "VBA_PROJECT", built-in DWG class 81). The drawing keeps it under "VBAProject" in the
// named-objects dictionary. From the 2004 format on a DWG file keeps the bytes in a section of
// their own ("AcDb:VBAProject") and the object's record holds only their length.
#ifndef KV_DB_VBA_PROJECT_H
#define KV_DB_VBA_PROJECT_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbObject.h"

class KvDbDwgFiler;
class KvDbDxfFiler;

class KvDbVbaProject : public KvDbObject {
 public:
  static constexpr uint16_t kBuiltinNumber = KvDbBuiltinType::kVbaProject;
  // The first file version whose DWG files keep the bytes in their own section.
  static constexpr int kSectionVersion = 24;

  static KvRxClass* staticClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbVbaProject> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbVbaProject>::fromObject(object);
  }
  static void registerClass();
  static void unregisterClass();
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbVbaProject> createInstance();

  KvDbVbaProject();
  ~KvDbVbaProject() override;

  // A copy of the bytes; needs the object open for read.
  virtual void projectData(KvBinaryData& data) const;
  // Needs the object open for write.
  void setProjectData(const KvBinaryData& data);

  // DWG: the length (32 bits), then the bytes, except in a file of version 24 or later, where
  // writing gives the length only and reading takes the bytes from the file's VBA project
  // section through the filer's controller (KvDbFilerController::readVbaProject; without a
  // controller eNotApplicable). A length beyond the record's data fails on the data's end
  // (eDwgObjectImproperlyRead) without reserving memory for it; a negative one raises the same
  // error.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // DXF from version 22: 100 "AcDbVbaProject", 90 the length, the bytes as 310 chunks. Older
  // DXF gets nothing, not even the common groups. Reading takes every 310 chunk after the
  // marker and ignores 90.
  void writeDxf(KvDbDxfFiler& filer) const override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;
};

// The project access service (KvDbVbaProjectAccess) over this class, for the objects module's
// load and unload.
void kvdbProvideVbaProjectBytes();
void kvdbWithdrawVbaProjectBytes();

#endif  // KV_DB_VBA_PROJECT_H
